#pragma once

#include <cstdint>

// The kind of a datagram on the audio link, carried as a signed byte.
enum class PayloadType : std::int8_t {
    Unknown = 0,
    Opus = 1,
    Handshake = 2,
    Ntp = 3,
    Reserved = 4,
    Ping = 5,
    Pcm = 6,
    TciOpus = 7,
    TciPcm = 8,
};
