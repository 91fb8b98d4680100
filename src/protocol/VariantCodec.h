#pragma once

#include <QStringList>
#include <QVariant>

#include <msgpack.hpp>

// MessagePack form of the values that tasks carry.
namespace VariantCodec {

// Logs that a value of this type has no wire form and is sent as nil.
void warnUnsupported(const QVariant &value);

// Writes the value in the smallest MessagePack form; a type the protocol has no form for
// is written as nil with a warning, so the surrounding array keeps its length.
template<typename Stream>
void pack(msgpack::packer<Stream> &packer, const QVariant &value)
{
    const auto packString = [&packer](const QByteArray &utf8) {
        packer.pack_str(static_cast<uint32_t>(utf8.size()));
        packer.pack_str_body(utf8.constData(), static_cast<uint32_t>(utf8.size()));
    };
    switch (value.typeId()) {
    case QMetaType::UnknownType:
        packer.pack_nil();
        return;
    case QMetaType::Bool:
        value.toBool() ? packer.pack_true() : packer.pack_false();
        return;
    case QMetaType::Int:
        packer.pack_int32(value.toInt());
        return;
    case QMetaType::QString:
        packString(value.toString().toUtf8());
        return;
    case QMetaType::QByteArray:
        packString(value.toByteArray());
        return;
    case QMetaType::QStringList: {
        const QStringList list = value.toStringList();
        packer.pack_array(static_cast<uint32_t>(list.size()));
        for (const QString &item : list)
            packString(item.toUtf8());
        return;
    }
    default:
        warnUnsupported(value);
        packer.pack_nil();
        return;
    }
}

// Positive integers become quint64, negative ones qint64, floats double, strings QString,
// bin QByteArray, arrays QVariantList; maps, extensions and nil become an empty variant, and so
// do arrays nested more than 32 levels deep (with a warning).
QVariant unpack(const msgpack::object &object);

} // namespace VariantCodec

namespace msgpack {
MSGPACK_API_VERSION_NAMESPACE(MSGPACK_DEFAULT_API_NS)
{
    namespace adaptor {

    template<>
    struct pack<QVariant>
    {
        template<typename Stream>
        msgpack::packer<Stream> &operator()(msgpack::packer<Stream> &packer, const QVariant &value) const
        {
            VariantCodec::pack(packer, value);
            return packer;
        }
    };

    template<>
    struct convert<QVariant>
    {
        const msgpack::object &operator()(const msgpack::object &object, QVariant &value) const
        {
            value = VariantCodec::unpack(object);
            return object;
        }
    };

    } // namespace adaptor
}
} // namespace msgpack
