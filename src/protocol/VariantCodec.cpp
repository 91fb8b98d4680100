/*
 * Converts decoded MessagePack objects into QVariants, recursing through arrays with a depth
 * count. unpack() logs one warning when the depth cap cut any branch off. The file also holds the
 * warning that pack() logs for a type with no wire form.
 */
#include "VariantCodec.h"

#include <log4cplus/logger.h>
#include <log4cplus/loggingmacros.h>

namespace VariantCodec {

void warnUnsupported(const QVariant &value)
{
    static const log4cplus::Logger logger = log4cplus::Logger::getInstance("TcpClient");
    LOG4CPLUS_WARN(logger, "attempt send unsupported format '" << value.typeName() << "'. Sending is null");
}

namespace {

// Task values nest two levels at most; anything far deeper is not a task's value, and
// following it would only exhaust the stack.
constexpr int maxDepth = 32;

// depth counts the arrays already entered; tooDeep is shared by every call of one unpack(), so a
// single warning covers all branches cut off.
QVariant unpackAt(const msgpack::object &object, int depth, bool &tooDeep)
{
    switch (object.type) {
    case msgpack::type::BOOLEAN:
        return QVariant(object.via.boolean);
    case msgpack::type::POSITIVE_INTEGER:
        return QVariant::fromValue<quint64>(object.via.u64);
    case msgpack::type::NEGATIVE_INTEGER:
        return QVariant::fromValue<qint64>(object.via.i64);
    case msgpack::type::FLOAT32:
    case msgpack::type::FLOAT64:
        // Both float kinds are read from f64 and become a double.
        return QVariant(object.via.f64);
    case msgpack::type::STR:
        return QString::fromUtf8(object.via.str.ptr, static_cast<qsizetype>(object.via.str.size));
    case msgpack::type::BIN:
        return QByteArray(object.via.bin.ptr, static_cast<qsizetype>(object.via.bin.size));
    case msgpack::type::ARRAY: {
        // The top array is depth 0, so arrays at depths 0 to 31 are kept and one at depth 32
        // becomes an empty variant, leaving its parent list's length unchanged.
        if (depth >= maxDepth) {
            tooDeep = true;
            return {};
        }
        QVariantList list;
        list.reserve(static_cast<qsizetype>(object.via.array.size));
        for (uint32_t i = 0; i < object.via.array.size; ++i)
            list.append(unpackAt(object.via.array.ptr[i], depth + 1, tooDeep));
        return list;
    }
    default:
        // Maps, extensions, nil and any other type end here as an empty variant.
        return {};
    }
}

} // namespace

QVariant unpack(const msgpack::object &object)
{
    bool tooDeep = false;
    QVariant value = unpackAt(object, 0, tooDeep);
    if (tooDeep) {
        static const log4cplus::Logger logger = log4cplus::Logger::getInstance("Task");
        LOG4CPLUS_WARN(logger, "recive value nested deeper than " << maxDepth
                                                                  << " levels; the deeper part is dropped");
    }
    return value;
}

} // namespace VariantCodec
