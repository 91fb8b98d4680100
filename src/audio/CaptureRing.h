#pragma once

#include "Buffer.h"

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <memory>

// Captured blocks on their way from one writer thread to one reader thread, each with the
// settings it was captured under. Writing copies the block into the ring and never allocates,
// takes a lock or waits; a block that does not fit is not stored. The reader takes blocks in the
// order they were written.
class CaptureRing
{
public:
    struct Header
    {
        std::uint32_t bytes = 0;
        // Which transmission the block belongs to (see AudioManager).
        std::uint32_t transmission = 0;
        // Raw chunk size, or 0 when the block is to be Opus encoded.
        std::uint32_t rawChunkBytes = 0;
    };

    // The capacity is rounded up to a power of two; a block takes its bytes plus a header.
    explicit CaptureRing(std::size_t capacityBytes);

    std::size_t capacity() const { return m_size; }

    // The largest block that fits into the empty ring.
    std::size_t largestBlock() const { return m_size - sizeof(Header); }

    // Writer: false when the block does not fit now.
    bool write(const Header &header, const unsigned char *data);

    // Reader: where the writer stands now; blocks written later lie beyond it.
    std::uint64_t end() const { return m_written.load(std::memory_order_acquire); }

    // Reader: the header of the oldest block written before end; false when none waits.
    bool front(Header &header, std::uint64_t end) const;
    // Reader: appends the oldest block's bytes to out.
    void appendFront(const Header &header, Buffer &out) const;
    // Reader: releases the oldest block.
    void pop(const Header &header);
    // Reader: drops every block written so far; returns their bytes.
    std::uint64_t clear();

private:
    void copyIn(std::uint64_t position, const void *from, std::size_t bytes);
    void copyOut(std::uint64_t position, void *to, std::size_t bytes) const;

    const std::size_t m_size;
    std::unique_ptr<unsigned char[]> m_bytes;
    alignas(64) std::atomic<std::uint64_t> m_written{0};
    alignas(64) std::atomic<std::uint64_t> m_read{0};
};
