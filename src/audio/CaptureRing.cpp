/*
 * Both positions are byte counts that only grow. Masking with m_size - 1 maps them into the
 * buffer, and written minus read is the space in use. Each block is stored as its Header followed
 * by its bytes, and either part may wrap past the end. The writer publishes a block by storing
 * m_written after copying it in. The reader frees a block by storing m_read after reading it.
 */
#include "CaptureRing.h"

#include <algorithm>
#include <bit>
#include <cstring>

// A power of two lets copyIn and copyOut mask positions instead of dividing: 256 KiB stays as it
// is, 300000 becomes 524288, and anything under two headers becomes the next power of two at or
// above that size.
CaptureRing::CaptureRing(std::size_t capacityBytes)
    : m_size(std::bit_ceil(std::max<std::size_t>(capacityBytes, 2 * sizeof(Header))))
    // Zeroed, so every page is in memory before a stream callback first writes to it: a page
    // fault inside the callback costs more than the callback's own work.
    , m_bytes(std::make_unique<unsigned char[]>(m_size))
{}

void CaptureRing::copyIn(std::uint64_t position, const void *from, std::size_t bytes)
{
    const std::size_t at = static_cast<std::size_t>(position & (m_size - 1));
    // A copy running past the end is split: with m_size 64, at 60 and 10 bytes, 4 bytes go at the
    // end and 6 at the start. When the block fits, the second memcpy copies nothing.
    const std::size_t first = std::min(bytes, m_size - at);
    std::memcpy(m_bytes.get() + at, from, first);
    std::memcpy(m_bytes.get(), static_cast<const unsigned char *>(from) + first, bytes - first);
}

void CaptureRing::copyOut(std::uint64_t position, void *to, std::size_t bytes) const
{
    const std::size_t at = static_cast<std::size_t>(position & (m_size - 1));
    const std::size_t first = std::min(bytes, m_size - at);
    std::memcpy(to, m_bytes.get() + at, first);
    std::memcpy(static_cast<unsigned char *>(to) + first, m_bytes.get(), bytes - first);
}

bool CaptureRing::write(const Header &header, const unsigned char *data)
{
    const std::uint64_t written = m_written.load(std::memory_order_relaxed);
    // This acquire pairs with pop()'s release, so the reader has finished with freed bytes before
    // they are overwritten.
    const std::uint64_t used = written - m_read.load(std::memory_order_acquire);
    const std::size_t needed = sizeof(Header) + header.bytes;
    // The header counts against the free space too.
    if (used + needed > m_size)
        return false;
    copyIn(written, &header, sizeof(Header));
    copyIn(written + sizeof(Header), data, header.bytes);
    // The release publishes header and data together to a reader that loads end() with acquire.
    m_written.store(written + needed, std::memory_order_release);
    return true;
}

bool CaptureRing::front(Header &header, std::uint64_t end) const
{
    const std::uint64_t read = m_read.load(std::memory_order_relaxed);
    if (read >= end)
        return false;
    copyOut(read, &header, sizeof(Header));
    return true;
}

void CaptureRing::appendFront(const Header &header, Buffer &out) const
{
    const std::size_t start = out.size();
    out.resize(start + header.bytes);
    copyOut(m_read.load(std::memory_order_relaxed) + sizeof(Header), out.data() + start, header.bytes);
}

void CaptureRing::pop(const Header &header)
{
    m_read.store(m_read.load(std::memory_order_relaxed) + sizeof(Header) + header.bytes,
                 std::memory_order_release);
}

std::uint64_t CaptureRing::clear()
{
    std::uint64_t bytes = 0;
    Header header;
    // The end is taken once, so blocks written while clearing stay for the reader.
    const std::uint64_t last = end();
    while (front(header, last)) {
        bytes += header.bytes;
        pop(header);
    }
    return bytes;
}
