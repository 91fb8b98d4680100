#pragma once

#include "PayloadType.h"

#include <QByteArray>
#include <QByteArrayView>

#include <cstdint>
#include <optional>

// A datagram from the remote box to the client: the MessagePack array
// [payloadType, flag, sequence, timestampMs, meter, payload]. Any integer form is accepted
// when its value fits the field; the payload may be str or bin. The payload is a view into
// the decoded bytes.
struct BoxDatagram
{
    PayloadType type = PayloadType::Unknown;
    bool flag = false;
    std::int32_t sequence = 0;
    std::int64_t timestampMs = 0;
    std::int8_t meter = 0;
    QByteArrayView payload;

    // Shortest forms, payload as bin; used by the simulated box and by tests.
    void encodeInto(QByteArray &out) const;
    QByteArray encode() const;

    // Nothing when the bytes are not an array of at least six fitting elements; bytes (and
    // elements) after the sixth are ignored.
    static std::optional<BoxDatagram> decode(QByteArrayView bytes);
};
