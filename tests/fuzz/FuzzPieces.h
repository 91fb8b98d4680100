#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>

// Hands `data` to `take` in pieces as a socket or a port might deliver it: 1 to 2 * spread bytes
// each, in sizes the spread decides, or all at once for spread 0. take(piece, bytes) is called
// for each piece in order.
template<typename Take>
void forEachPiece(const std::uint8_t *data, std::size_t size, std::uint32_t spread, Take take)
{
    std::uint32_t state = spread * 2654435761u + 1;
    std::size_t at = 0;
    while (at < size) {
        state = state * 1103515245u + 12345u;
        std::size_t piece = spread == 0 ? size : 1 + (state >> 16) % (2 * spread);
        piece = std::min(piece, size - at);
        take(data + at, piece);
        at += piece;
    }
}
