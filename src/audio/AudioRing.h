#pragma once

#include "Buffer.h"

#include <cstddef>
#include <cstdint>
#include <vector>

// A fixed ring of Buffer slots. Putting into a full ring drops the oldest item, so at most
// slots - 1 items wait; taking from an empty ring yields nothing. Slots keep their capacity, so
// once every slot has held an item of the usual size, putting and taking allocate nothing.
// Not synchronised: the owner guards every operation with its own lock.
class AudioRing
{
public:
    static constexpr std::size_t defaultSlots = 6001;

    // Every slot starts with room for reserveBytes, so items of up to that size never make
    // the ring allocate.
    explicit AudioRing(std::size_t slots = defaultSlots, std::size_t reserveBytes = 0);

    // Copies size bytes into the slot at the write index.
    void put(const unsigned char *data, std::size_t size);

    void put(const Buffer &item) { put(item.data(), item.size()); }

    // The slot at the write index, for the caller to fill in place before commit().
    Buffer &slotToFill() { return m_slots[m_write]; }

    void commit();

    // A copy of the oldest item, which leaves the ring; an empty Buffer when the ring is empty.
    // The slot keeps its storage for the next item.
    Buffer take();
    // Swaps the oldest item into out (out's old storage goes back into the slot); false when
    // the ring is empty, out then left alone.
    bool takeInto(Buffer &out);

    void reset();

    bool isEmpty() const { return m_write == m_read; }

    std::size_t count() const;

    std::size_t capacity() const { return m_slots.size() - 1; }

private:
    std::vector<Buffer> m_slots;
    std::uint32_t m_write = 0;
    std::uint32_t m_read = 0;
};
