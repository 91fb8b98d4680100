/*
 * Three counters only grow: the writer's m_written, the reader's m_read, and m_discardedBefore,
 * which any thread may raise. Pieces below m_discardedBefore count as gone at once. Their slots
 * come free only when the reader's readerPosition() moves m_read up to that mark. A slot is found
 * by masking a counter with m_slotCount - 1.
 */
#include "PieceRing.h"

#include <algorithm>
#include <bit>
#include <cstring>

// With the default capacity of 6000, there are 6000 + 1500 + 2 = 7502 slots, rounded up to 8192.
PieceRing::PieceRing(std::size_t capacity)
    : m_capacity(std::max<std::size_t>(capacity, 1))
    // Room beyond the capacity, so a reader a few pieces behind never makes the writer drop.
    , m_slotCount(std::bit_ceil(m_capacity + m_capacity / 4 + 2))
    , m_slots(new Piece[m_slotCount])
{}

PieceRing::Piece *PieceRing::slotToFill()
{
    const std::uint64_t written = m_written.load(std::memory_order_relaxed);
    // m_read lags the discards until the reader next looks, so a stopped reader makes this test
    // fail once every slot is used.
    if (written - m_read.load(std::memory_order_acquire) >= m_slotCount)
        return nullptr;
    return &m_slots[written & (m_slotCount - 1)];
}

void PieceRing::commit()
{
    const std::uint64_t written = m_written.load(std::memory_order_relaxed) + 1;
    m_written.store(written, std::memory_order_release);
    // With capacity 4, the fifth commit discards before position 1, which drops the first piece.
    if (written > m_capacity)
        discardBefore(written - m_capacity);
}

void PieceRing::discardAll()
{
    discardBefore(m_written.load(std::memory_order_acquire));
}

void PieceRing::discardBefore(std::uint64_t position)
{
    std::uint64_t current = m_discardedBefore.load(std::memory_order_relaxed);
    // The loop only ever raises the mark. When a commit and a discardAll race, the larger position
    // remains. A failed exchange reloads current and retries only while current is still lower.
    while (current < position
           && !m_discardedBefore.compare_exchange_weak(current, position, std::memory_order_release,
                                                       std::memory_order_relaxed)) {
    }
}

std::size_t PieceRing::count() const
{
    const std::uint64_t written = m_written.load(std::memory_order_acquire);
    // A read or discard made after written was loaded can put read past it; that case counts as
    // nothing waiting.
    const std::uint64_t read = std::max(m_read.load(std::memory_order_acquire),
                                        m_discardedBefore.load(std::memory_order_acquire));
    return read < written ? static_cast<std::size_t>(written - read) : 0;
}

std::uint64_t PieceRing::readerPosition()
{
    const std::uint64_t read = m_read.load(std::memory_order_relaxed);
    const std::uint64_t discarded = m_discardedBefore.load(std::memory_order_acquire);
    if (discarded <= read)
        return read;
    // m_read is stored only by reader methods, and publishing it here lets slotToFill() see the
    // discarded slots as free.
    m_read.store(discarded, std::memory_order_release);
    return discarded;
}

bool PieceRing::take(Piece &out)
{
    const std::uint64_t read = readerPosition();
    if (read >= m_written.load(std::memory_order_acquire))
        return false;
    const Piece &slot = m_slots[read & (m_slotCount - 1)];
    // The clamp keeps a bytes value above pieceBytes from copying past the piece.
    out.bytes = std::min<std::uint32_t>(slot.bytes, pieceBytes);
    std::memcpy(out.data, slot.data, out.bytes);
    m_read.store(read + 1, std::memory_order_release);
    return true;
}

bool PieceRing::hasPiece()
{
    return readerPosition() < m_written.load(std::memory_order_acquire);
}

void PieceRing::dropAll()
{
    const std::uint64_t written = m_written.load(std::memory_order_acquire);
    if (readerPosition() < written)
        m_read.store(written, std::memory_order_release);
}
