/*
 * Builds the quoted text in one pass over at most limit bytes, then appends the full size only
 * when bytes were cut.
 */
#include "QuotedBytes.h"

std::string quotedBytes(const QByteArray &data, qsizetype limit)
{
    std::string text = "\"";
    const qsizetype shown = qMin(data.size(), limit);
    for (qsizetype i = 0; i < shown; ++i) {
        const auto c = static_cast<unsigned char>(data.at(i));
        // Backslash and double quote are escaped too, so the quoting stays unambiguous; a newline
        // becomes \x0a.
        if (c >= 0x20 && c < 0x7f && c != '\\' && c != '"') {
            text += static_cast<char>(c);
        } else {
            static const char digits[] = "0123456789abcdef";
            text += "\\x";
            text += digits[c >> 4];
            text += digits[c & 0xf];
        }
    }
    text += '"';
    if (shown < data.size())
        text += " ... (" + std::to_string(data.size()) + " bytes)";
    return text;
}
