#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <memory>

// Pieces of up to 1 ms of audio on their way to a stream callback that plays them, one piece per
// callback. One writer thread at a time puts pieces in (the owner serialises its writers), one
// reader takes them out; neither waits for the other, and the reader never allocates.
//
// At most capacity() pieces wait: a piece put into a full ring drops the oldest. Any thread may
// discard everything waiting; the reader skips the discarded pieces when it next looks. The
// reader applies discards, so a ring whose reader has stopped (a closed stream) keeps its slots
// occupied; once every slot is taken, slotToFill() has nothing to offer and the writer drops its
// piece. Such a ring is emptied when its stream opens again.
class PieceRing
{
public:
    // 48 samples of 16-bit mono audio.
    static constexpr std::size_t pieceBytes = 96;
    static constexpr std::size_t defaultCapacity = 6000;

    struct Piece
    {
        std::uint32_t bytes;
        unsigned char data[pieceBytes];
    };

    explicit PieceRing(std::size_t capacity = defaultCapacity);

    // Writer: the slot the next piece goes into, filled in place and then published by commit();
    // null when no slot is free.
    Piece *slotToFill();
    void commit();

    // Any thread: everything put so far is dropped.
    void discardAll();
    // Any thread: how many pieces wait (a snapshot while the others work on).
    std::size_t count() const;

    bool isEmpty() const { return count() == 0; }

    std::size_t capacity() const { return m_capacity; }

    // Reader: copies the oldest piece into out and releases its slot; false when none waits.
    bool take(Piece &out);
    // Reader: whether a piece waits, after the discards asked for so far.
    bool hasPiece();
    // Reader: drops everything put so far.
    void dropAll();

private:
    // The reader's position with the discards applied, published so the writer sees the slots
    // free.
    std::uint64_t readerPosition();
    void discardBefore(std::uint64_t position);

    const std::size_t m_capacity;
    const std::size_t m_slotCount;
    // Not value-initialised: the memory is only touched as pieces are written.
    std::unique_ptr<Piece[]> m_slots;
    alignas(64) std::atomic<std::uint64_t> m_written{0};
    alignas(64) std::atomic<std::uint64_t> m_read{0};
    alignas(64) std::atomic<std::uint64_t> m_discardedBefore{0};
};
