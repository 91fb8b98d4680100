/*
 * Writes and reads the box-to-client datagram as a six-element MessagePack array through the
 * DatagramWire helpers. encodeInto reserves room for the worst-case header plus the payload,
 * writes each field in its shortest form and trims the buffer to what was written. decode reads
 * the same fields in the same order with a bounds-checked reader. It rejects the whole datagram
 * when any field is missing, has the wrong form or falls outside its range.
 */
#include "BoxDatagram.h"

#include "DatagramWire.h"

void BoxDatagram::encodeInto(QByteArray &out) const
{
    // Sizing for the worst case first lets the put helpers write through a raw pointer with no
    // checks. The 25 header bytes cover a 6-element array, an int8 type, a bool, an int32
    // sequence, an int64 time, an int8 meter and a bin 32 header.
    out.resize(static_cast<qsizetype>(DatagramWire::maxHeaderSize) + payload.size());
    char *const start = out.data();
    char *p = DatagramWire::putArrayHeader(start, 6);
    p = DatagramWire::putInt(p, static_cast<std::int8_t>(type));
    p = DatagramWire::putBool(p, flag);
    p = DatagramWire::putInt(p, sequence);
    p = DatagramWire::putInt(p, timestampMs);
    p = DatagramWire::putInt(p, meter);
    p = DatagramWire::putBin(p, payload.data(), static_cast<std::uint32_t>(payload.size()));
    // Trims to the bytes actually written. With a small type, sequence and meter, an epoch
    // timestamp (9 bytes) and a 10-byte payload, the 35 reserved bytes shrink to 26.
    out.resize(p - start);
}

QByteArray BoxDatagram::encode() const
{
    QByteArray out;
    encodeInto(out);
    return out;
}

std::optional<BoxDatagram> BoxDatagram::decode(QByteArrayView bytes)
{
    DatagramWire::Reader reader(bytes.data(), static_cast<std::size_t>(bytes.size()));
    std::uint32_t count = 0;
    // An array with more than six elements is accepted, and the extra elements are left unread.
    if (!reader.readArrayHeader(count) || count < 6)
        return std::nullopt;
    BoxDatagram datagram;
    std::int64_t type = 0;
    std::int64_t sequence = 0;
    std::int64_t meter = 0;
    const char *data = nullptr;
    std::uint32_t size = 0;
    // Each read also bounds the value to its C++ field type, so the narrowing casts below cannot
    // alter it.
    if (!reader.readInt(type, INT8_MIN, INT8_MAX) || !reader.readBool(datagram.flag)
        || !reader.readInt(sequence, INT32_MIN, INT32_MAX)
        || !reader.readInt(datagram.timestampMs, INT64_MIN, INT64_MAX)
        || !reader.readInt(meter, INT8_MIN, INT8_MAX) || !reader.readBytes(data, size, true, true))
        return std::nullopt;
    datagram.type = static_cast<PayloadType>(type);
    datagram.sequence = static_cast<std::int32_t>(sequence);
    datagram.meter = static_cast<std::int8_t>(meter);
    // The payload view points into `bytes`, which must outlive the returned datagram.
    datagram.payload = QByteArrayView(data, size);
    return datagram;
}
