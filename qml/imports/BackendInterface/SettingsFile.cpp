#include "SettingsFile.h"

#include "QuotedBytes.h"

#include <QCoreApplication>
#include <QFile>
#include <QSaveFile>
#include <QSettings>
#include <QStringDecoder>
#include <QtEndian>

#include <log4cplus/logger.h>
#include <log4cplus/loggingmacros.h>

#include <algorithm>
#include <vector>

namespace {

// The settings reader's own way of cutting the file into lines (it is followed exactly, so that
// a line found here is the line the reader sees): a line ends at a line break outside quotes,
// a backslash carries it over a line break, and a ';' starts a comment. `equals` is where the
// first '=' outside quotes is, or -1.
struct Line
{
    qsizetype start = 0;
    qsizetype length = 0;
    qsizetype equals = -1;
};

bool isSpace(char c)
{
    return c == ' ' || c == '\t' || c == '\n' || c == '\r';
}

bool isSpecial(char c)
{
    return c == '\n' || c == '\r' || c == '"' || c == ';' || c == '=' || c == '\\';
}

bool nextLine(QByteArrayView data, qsizetype &pos, Line &line)
{
    const qsizetype size = data.size();
    bool inQuotes = false;
    line.equals = -1;
    line.start = pos;
    while (line.start < size && isSpace(data[line.start]))
        ++line.start;
    qsizetype i = line.start;
    while (i < size) {
        char c = data[i];
        while (!isSpecial(c)) {
            if (++i == size)
                goto done;
            c = data[i];
        }
        ++i;
        if (c == '=') {
            if (!inQuotes && line.equals == -1)
                line.equals = i - 1;
        } else if (c == '\n' || c == '\r') {
            if (i == line.start + 1) {
                ++line.start;
            } else if (!inQuotes) {
                --i;
                goto done;
            }
        } else if (c == '\\') {
            if (i < size) {
                const char escaped = data[i++];
                if (i < size) {
                    const char next = data[i];
                    if ((escaped == '\n' && next == '\r') || (escaped == '\r' && next == '\n'))
                        ++i;
                }
            }
        } else if (c == '"') {
            inQuotes = !inQuotes;
        } else { // ';'
            if (i == line.start + 1) {
                while (i < size && data[i] != '\n' && data[i] != '\r')
                    ++i;
                while (i < size && isSpace(data[i]))
                    ++i;
                line.start = i;
            } else if (!inQuotes) {
                --i;
                goto done;
            }
        }
    }
done:
    pos = i;
    line.length = i - line.start;
    return line.length > 0;
}

int hexDigit(char c)
{
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    return -1;
}

int octalDigit(char c)
{
    return c >= '0' && c <= '7' ? c - '0' : -1;
}

// The strings a value reads back as, unescaped exactly as the settings reader does: quotes,
// backslash escapes, a comma between the items of a list, spaces trimmed where it trims them,
// and the text between escapes decoded from UTF-8 by one decoder, as it does.
std::vector<QString> unescapedItems(QByteArrayView value)
{
    static constexpr char escapes[][2]
            = {{'a', '\a'}, {'b', '\b'}, {'f', '\f'}, {'n', '\n'},  {'r', '\r'}, {'t', '\t'},
               {'v', '\v'}, {'"', '"'},  {'?', '?'},  {'\'', '\''}, {'\\', '\\'}};
    std::vector<QString> items;
    QString current;
    QStringDecoder fromUtf8(QStringDecoder::Utf8);
    bool inQuotes = false;
    bool quoted = false;
    qsizetype chopLimit = 0;
    const qsizetype size = value.size();
    qsizetype i = 0;
    const auto skipSpaces = [&] {
        while (i < size && (value[i] == ' ' || value[i] == '\t'))
            ++i;
        chopLimit = current.size();
    };
    const auto chopTrailingSpaces = [&] {
        qsizetype n = current.size() - 1;
        while (n >= chopLimit && (current.at(n) == u' ' || current.at(n) == u'\t'))
            current.truncate(n--);
    };
    // A numeric escape: its digits as long as they come, the value kept to 16 bits.
    const auto numeric = [&](char16_t start, int shift, int (*digit)(char)) {
        char16_t code = start;
        while (i < size && digit(value[i]) >= 0) {
            code = static_cast<char16_t>((code << shift) + digit(value[i]));
            ++i;
        }
        current += QChar(code);
        chopLimit = current.size();
    };
    skipSpaces();
    while (i < size) {
        const char c = value[i];
        if (c == '\\') {
            ++i;
            if (i >= size)
                break;
            const char e = value[i++];
            bool known = false;
            for (const auto &escape : escapes) {
                if (e == escape[0]) {
                    current += QLatin1Char(escape[1]);
                    known = true;
                    break;
                }
            }
            if (known) {
                chopLimit = current.size();
                continue;
            }
            if (e == 'x' && i < size && hexDigit(value[i]) >= 0) {
                numeric(0, 4, hexDigit);
                continue;
            }
            if (e != 'x' && octalDigit(e) >= 0) {
                numeric(static_cast<char16_t>(octalDigit(e)), 3, octalDigit);
                continue;
            }
            if ((e == '\n' || e == '\r') && i < size && (value[i] == '\n' || value[i] == '\r')
                && value[i] != e)
                ++i;
            chopLimit = current.size();
        } else if (c == '"') {
            ++i;
            quoted = true;
            inQuotes = !inQuotes;
            if (!inQuotes)
                skipSpaces();
        } else if (c == ',' && !inQuotes) {
            if (!quoted)
                chopTrailingSpaces();
            items.push_back(current);
            current.clear();
            quoted = false;
            ++i;
            skipSpaces();
        } else {
            qsizetype end = i + 1;
            while (end < size && value[end] != '\\' && value[end] != '"' && value[end] != ',')
                ++end;
            current += fromUtf8(value.sliced(i, end - i));
            i = end;
        }
    }
    if (!quoted)
        chopTrailingSpaces();
    items.push_back(current);
    return items;
}

// What the program itself stores as an object: a locale, written as its name. In the stream
// inside "@Variant(...)": the type (a locale), then the name's length in bytes and its UTF-16
// characters, all of them there.
bool isStoredLocale(const QByteArray &stream)
{
    constexpr quint32 localeType = 18;
    constexpr quint32 longestName = 256;
    if (stream.size() < 8)
        return false;
    const auto word = [&](int at) {
        return qFromBigEndian<quint32>(reinterpret_cast<const uchar *>(stream.constData()) + at);
    };
    const quint32 nameBytes = word(4);
    return word(0) == localeType && nameBytes % 2 == 0 && nameBytes <= longestName
           && stream.size() == 8 + qsizetype(nameBytes);
}

// Whether the reader would turn this item into an object by reading a stream, other than the
// program's own locale.
bool isHarmfulObject(const QString &item)
{
    static const QString variant = QStringLiteral("@Variant(");
    static const QString dateTime = QStringLiteral("@DateTime(");
    if (!item.endsWith(u')'))
        return false;
    if (item.startsWith(dateTime))
        return true;
    if (!item.startsWith(variant))
        return false;
    return !isStoredLocale(item.mid(variant.size(), item.size() - variant.size() - 1).toLatin1());
}

log4cplus::Logger logger()
{
    return log4cplus::Logger::getInstance("Config");
}

} // namespace

bool SettingsFile::holdsSerializedObject(QByteArrayView value)
{
    const std::vector<QString> items = unescapedItems(value);
    return std::any_of(items.cbegin(), items.cend(), isHarmfulObject);
}

QByteArray SettingsFile::withoutSerializedValues(QByteArrayView content, QStringList *dropped)
{
    QByteArray kept;
    qsizetype copiedTo = 0;
    qsizetype pos = content.startsWith("\xef\xbb\xbf") ? 3 : 0;
    Line line;
    while (nextLine(content, pos, line)) {
        if (content[line.start] == '[' || line.equals < 0)
            continue;
        const qsizetype valueStart = line.equals + 1;
        if (!holdsSerializedObject(content.sliced(valueStart, line.start + line.length - valueStart)))
            continue;
        if (dropped)
            dropped->append(QString::fromUtf8(content.sliced(line.start, line.equals - line.start)));
        kept += content.sliced(copiedTo, line.start - copiedTo);
        copiedTo = line.start + line.length;
    }
    if (copiedTo == 0)
        return content.toByteArray();
    kept += content.sliced(copiedTo);
    return kept;
}

QStringList SettingsFile::dropSerializedValues(const QString &path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return {};
    const QByteArray content = file.readAll();
    const QFileDevice::Permissions permissions = file.permissions();
    file.close();
    QStringList dropped;
    const QByteArray kept = withoutSerializedValues(content, &dropped);
    if (dropped.isEmpty())
        return {};
    for (const QString &key : std::as_const(dropped)) {
        LOG4CPLUS_WARN(logger(), "Settings file " << path.toStdString() << ": the value of "
                                                  << quotedBytes(key.toUtf8(), 64)
                                                  << " is a serialized object, not a setting; dropped");
    }
    QSaveFile replacement(path);
    if (!replacement.open(QIODevice::WriteOnly) || replacement.write(kept) != kept.size()
        || !replacement.commit()) {
        LOG4CPLUS_ERROR(logger(), "Cannot rewrite the settings file "
                                          << path.toStdString() << ": "
                                          << replacement.errorString().toStdString());
        return dropped;
    }
    QFile::setPermissions(path, permissions);
    return dropped;
}

std::unique_ptr<QSettings> SettingsFile::open()
{
    auto settings = std::make_unique<QSettings>(QSettings::NativeFormat, QSettings::UserScope,
                                                QCoreApplication::organizationName(),
                                                QCoreApplication::applicationName());
    // Opening reads the file's lines but turns none of its values into objects yet; once the
    // file has changed, sync() reads it again.
    if (!dropSerializedValues(settings->fileName()).isEmpty())
        settings->sync();
    return settings;
}
