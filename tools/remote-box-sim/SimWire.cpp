/*
 * Turns tasks into the box's msgpack frames, brings values received from the client into the forms
 * the box stores, and renders tasks as log lines. encode writes a three-element array of
 * destination, command and data; packValue handles byte arrays, floating point numbers and lists
 * itself and hands every other type to VariantCodec::pack. describe names destination and command
 * through the protocol's name tables, falls back to numbers, and formats the data with valueText.
 */
#include "SimWire.h"

#include "ProtocolNames.h"
#include "VariantCodec.h"

#include <QStringList>

namespace SimWire {

namespace {

// Log text for a value: an invalid variant as "-", bytes only by their count so binary payloads
// stay out of the log, strings quoted, and lists recursively in brackets, e.g. a list of true and
// "x" reads [true, "x"].
QString valueText(const QVariant &value)
{
    switch (value.typeId()) {
    case QMetaType::UnknownType:
        return QStringLiteral("-");
    case QMetaType::QByteArray:
        return QStringLiteral("<%1 bytes>").arg(value.toByteArray().size());
    case QMetaType::QString:
        return QLatin1Char('"') + value.toString() + QLatin1Char('"');
    case QMetaType::QStringList:
    case QMetaType::QVariantList: {
        QStringList parts;
        // QStringList shares this branch: toList turns each text into a QString variant, which
        // then comes out quoted.
        for (const QVariant &item : value.toList())
            parts.append(valueText(item));
        return QLatin1Char('[') + parts.join(QStringLiteral(", ")) + QLatin1Char(']');
    }
    default:
        return value.toString();
    }
}

} // namespace

namespace {

// Recursing over lists makes byte arrays and doubles inside a mixed list get the same bin and
// floating point encoding as at the top level; string lists are not in this switch and go to
// VariantCodec::pack.
void packValue(msgpack::packer<msgpack::sbuffer> &packer, const QVariant &value)
{
    switch (value.typeId()) {
    case QMetaType::QByteArray: {
        const QByteArray bytes = value.toByteArray();
        // The bin header carries the length and the body the bytes; both must give the same size.
        packer.pack_bin(static_cast<uint32_t>(bytes.size()));
        packer.pack_bin_body(bytes.constData(), static_cast<uint32_t>(bytes.size()));
        break;
    }
    case QMetaType::Double:
    case QMetaType::Float:
        packer.pack_double(value.toDouble());
        break;
    case QMetaType::QVariantList: {
        const QVariantList items = value.toList();
        packer.pack_array(static_cast<uint32_t>(items.size()));
        for (const QVariant &item : items)
            packValue(packer, item);
        break;
    }
    default:
        VariantCodec::pack(packer, value);
        break;
    }
}

} // namespace

QByteArray encode(const Task &task)
{
    msgpack::sbuffer buffer(32);
    msgpack::packer<msgpack::sbuffer> packer(buffer);
    // The frame is three elements even when the data is invalid; the invalid value then goes to
    // VariantCodec::pack.
    packer.pack_array(3);
    packer.pack_uint32(static_cast<uint32_t>(task.destination()));
    packer.pack_uint32(task.command());
    packValue(packer, task.data());
    // The bytes are copied out of the sbuffer, which is freed when this function returns.
    return QByteArray(buffer.data(), static_cast<qsizetype>(buffer.size()));
}

// Wider and unsigned integers become int, so 14074000 received as ULongLong is stored as int
// 14074000; a list becomes a QStringList by each item's toString, so [1, "a"] turns into ["1",
// "a"]. Int and other types pass through unchanged.
QVariant normalize(const QVariant &value)
{
    switch (value.typeId()) {
    case QMetaType::ULongLong:
    case QMetaType::LongLong:
    case QMetaType::UInt:
    case QMetaType::Long:
    case QMetaType::ULong:
        return value.toInt();
    case QMetaType::Double:
        return value.toDouble();
    case QMetaType::QVariantList: {
        QStringList texts;
        for (const QVariant &item : value.toList())
            texts.append(item.toString());
        return texts;
    }
    default:
        return value;
    }
}

QString describe(const Task &task)
{
    // Both name lookups give null for values the tables lack; the line then shows the number, e.g.
    // "7.3".
    const char *destination = Protocol::destinationName(task.destination());
    const char *command = Protocol::commandName(task.destination(), task.command());
    QString line = destination ? QString::fromLatin1(destination)
                               : QString::number(static_cast<uint32_t>(task.destination()));
    line += QLatin1Char('.');
    line += command ? QString::fromLatin1(command) : QString::number(task.command());

    QVariant data = task.data();
    // Only the second element of a login list is masked, and only when there is one: ["op",
    // "secret"] logs as ["op", "***"]. The task itself keeps the password, since this works on a
    // copy.
    if (task.destination() == Protocol::Destination::Server
        && task.command() == static_cast<uint32_t>(Protocol::CommandsToServerApp::Login)) {
        QVariantList credentials = data.toList();
        if (credentials.size() > 1)
            credentials[1] = QStringLiteral("***");
        data = credentials;
    }
    return line + QLatin1Char(' ') + valueText(data);
}

} // namespace SimWire
