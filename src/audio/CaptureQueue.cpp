#include "CaptureQueue.h"

#include <sys/eventfd.h>
#include <unistd.h>

#include <algorithm>
#include <thread>

CaptureQueue::CaptureQueue()
    : m_rings{CaptureRing(ringBytes), CaptureRing(ringBytes), CaptureRing(ringBytes)}
    , m_event(eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC))
{}

CaptureQueue::~CaptureQueue()
{
    if (m_event >= 0)
        close(m_event);
}

bool CaptureQueue::put(AudioStreamType source, const Header &header, const unsigned char *data,
                       std::chrono::milliseconds patience)
{
    const auto index = static_cast<std::size_t>(source);
    if (index >= m_rings.size())
        return false;
    CaptureRing &ring = m_rings[index];
    auto waited = std::chrono::milliseconds(0);
    while (!ring.write(header, data)) {
        if (waited >= patience || header.bytes > ring.largestBlock()) {
            m_lostBytes.fetch_add(header.bytes, std::memory_order_relaxed);
            return false;
        }
        wake();
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
        waited += std::chrono::milliseconds(1);
    }
    // Sequentially consistent with the reader's wakeAfter(): either this writer sees the new
    // mark, or the reader sees these bytes; a frame's last block never goes unannounced.
    const std::uint64_t handedOver = m_handedOver.fetch_add(header.bytes) + header.bytes;
    if (handedOver >= m_wakeAt.load())
        wake();
    return true;
}

void CaptureQueue::wake()
{
    // One write until the reader has taken it: a reader that is woken already needs no more.
    if (m_wakePending.exchange(true))
        return;
    const std::uint64_t one = 1;
    // Non-blocking: a counter that could overflow already has the reader awake.
    [[maybe_unused]] const ssize_t written = ::write(m_event, &one, sizeof one);
}

void CaptureQueue::clearWakeUp()
{
    // The write is taken before the flag is cleared. The other way round, a writer could set the
    // flag again in between and have its write taken here: the flag would stay set with nothing
    // left to wake the reader, and no writer would ever wake it again.
    std::uint64_t count = 0;
    [[maybe_unused]] const ssize_t read = ::read(m_event, &count, sizeof count);
    m_wakePending.store(false);
}

void CaptureQueue::wakeAfter(std::size_t bytes)
{
    const std::uint64_t mark = m_taken + std::max<std::size_t>(bytes, 1);
    m_wakeAt.store(mark);
    // Sequentially consistent with put(): a writer that handed over the last bytes before this
    // mark was set may have missed it; then the reader wakes itself.
    if (m_handedOver.load() >= mark)
        wake();
}

std::uint64_t CaptureQueue::discardAll()
{
    std::uint64_t bytes = 0;
    for (CaptureRing &ring : m_rings)
        bytes += ring.clear();
    m_taken += bytes;
    return bytes;
}

std::uint64_t CaptureQueue::takeLostBytes()
{
    return m_lostBytes.exchange(0, std::memory_order_relaxed);
}
