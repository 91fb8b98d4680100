#pragma once

#include "PayloadType.h"

#include <QByteArray>
#include <QByteArrayView>

#include <cstdint>
#include <optional>

// A datagram from the client to the remote box: the MessagePack array
// [payloadType, flag, sequence, timestampMs, payload] with every integer in its shortest form
// and the payload as bin. The payload is a view; whoever decodes keeps the bytes alive.
struct ClientDatagram
{
    PayloadType type = PayloadType::Unknown;
    bool flag = false;
    std::int32_t sequence = 0;
    std::int64_t timestampMs = 0;
    QByteArrayView payload;

    // Replaces the content of `out` with the encoded datagram; reuses its capacity.
    void encodeInto(QByteArray &out) const;
    QByteArray encode() const;

    // Nothing when the bytes are not such an array; bytes after the array are ignored.
    static std::optional<ClientDatagram> decode(QByteArrayView bytes);
};
