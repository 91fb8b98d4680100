/*
 * Keeps one slot always empty so that equal indices mean an empty ring. commit() pushes the read
 * index ahead when the write index catches up, dropping the oldest item; put() fills the write
 * slot and then commits.
 */
#include "AudioRing.h"

AudioRing::AudioRing(std::size_t slots, std::size_t reserveBytes)
    : m_slots(slots < 2 ? 2 : slots)
{
    if (reserveBytes > 0) {
        for (Buffer &slot : m_slots)
            slot.reserve(reserveBytes);
    }
}

void AudioRing::put(const unsigned char *data, std::size_t size)
{
    Buffer &slot = m_slots[m_write];
    if (size == 0)
        slot.clear();
    else
        slot.assign(data, data + size);
    commit();
}

void AudioRing::commit()
{
    m_write = static_cast<std::uint32_t>((m_write + 1) % m_slots.size());
    // With 3 slots, write 2 and read 0, the write index wraps to 0 and meets read, so read moves
    // to 1. The item in slot 0 is lost and two remain.
    if (m_write == m_read)
        m_read = static_cast<std::uint32_t>((m_read + 1) % m_slots.size());
}

Buffer AudioRing::take()
{
    if (isEmpty())
        return {};
    Buffer item = m_slots[m_read];
    m_read = static_cast<std::uint32_t>((m_read + 1) % m_slots.size());
    return item;
}

bool AudioRing::takeInto(Buffer &out)
{
    if (isEmpty())
        return false;
    out.swap(m_slots[m_read]);
    m_read = static_cast<std::uint32_t>((m_read + 1) % m_slots.size());
    return true;
}

void AudioRing::reset()
{
    m_write = 0;
    m_read = 0;
}

std::size_t AudioRing::count() const
{
    // Adding the slot count keeps the unsigned difference from wrapping once write has passed the
    // end: with 6 slots, write 1 and read 4 give (1 + 6 - 4) % 6 = 3.
    return (m_write + m_slots.size() - m_read) % m_slots.size();
}
