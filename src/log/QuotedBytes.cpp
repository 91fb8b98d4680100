/*
 * Renders raw bytes for log lines: printable ASCII as is, every other byte as two lowercase hex
 * digits.
 */
#include "QuotedBytes.h"

std::string escapedBytes(const QByteArray &data)
{
    std::string text;
    for (const char byte : data) {
        const auto c = static_cast<unsigned char>(byte);
        // Escaping the backslash and the quote keeps the quoted form unambiguous.
        if (c >= 0x20 && c < 0x7f && c != '\\' && c != '"') {
            text += static_cast<char>(c);
        } else {
            static const char digits[] = "0123456789abcdef";
            text += "\\x";
            text += digits[c >> 4];
            text += digits[c & 0xf];
        }
    }
    return text;
}

std::string quotedBytes(const QByteArray &data, qsizetype limit)
{
    const qsizetype shown = qMin(data.size(), limit);
    std::string text = "\"" + escapedBytes(data.left(shown)) + "\"";
    if (shown < data.size())
        text += " ... (" + std::to_string(data.size()) + " bytes)";
    return text;
}
