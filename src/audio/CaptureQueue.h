#pragma once

#include "AudioStreamType.h"
#include "CaptureRing.h"

#include <array>
#include <atomic>
#include <chrono>
#include <cstddef>
#include <cstdint>

// Captured audio on its way from the capture sources to the thread that frames and encodes it.
// Each source (microphone, virtual cable, TCI) has a ring of its own, so every ring has one
// writer: the sound stream's callback thread or the TCI server's thread. Writers never lock,
// allocate or log; they wake the reader through an event descriptor, and only when enough audio
// waits for the reader's next frame or chunk (or when told to), so the reader wakes once a frame
// rather than once a block.
class CaptureQueue
{
public:
    using Header = CaptureRing::Header;

    // About 2.5 s of 1 ms blocks for each source.
    static constexpr std::size_t ringBytes = 256 * 1024;
    // Larger blocks are handed over in parts of this size.
    static constexpr std::size_t largestPart = 16 * 1024;

    CaptureQueue();
    ~CaptureQueue();

    CaptureQueue(const CaptureQueue &) = delete;
    CaptureQueue &operator=(const CaptureQueue &) = delete;

    // Writer of source (one thread at a time for each source). A block that finds no room waits
    // up to patience for the reader to make some, sleeping a millisecond at a time, and is lost
    // after that. False when it was lost (counted for takeLostBytes()).
    bool put(AudioStreamType source, const Header &header, const unsigned char *data,
             std::chrono::milliseconds patience = std::chrono::milliseconds(0));

    // Any thread: the reader runs now, whatever waits.
    void wake();

    // Becomes readable when the reader is to run.
    int descriptor() const { return m_event; }

    // Reader (one thread at a time). First clears the wake-up, then takes the blocks that wait
    // now (not those written meanwhile, so a writer faster than the reader cannot hold it here),
    // ring by ring, calling handle(source, header, ring) for each before releasing it.
    template<typename Handle>
    void readAll(Handle &&handle)
    {
        clearWakeUp();
        for (std::size_t source = 0; source < m_rings.size(); ++source) {
            CaptureRing &ring = m_rings[source];
            const std::uint64_t end = ring.end();
            Header header;
            while (ring.front(header, end)) {
                handle(static_cast<AudioStreamType>(source), header, ring);
                m_taken += header.bytes;
                ring.pop(header);
            }
        }
    }

    // Reader: the next wake-up comes once bytes more are handed over (at once when they already
    // are).
    void wakeAfter(std::size_t bytes);
    // Reader: drops everything waiting; returns how many bytes that was.
    std::uint64_t discardAll();
    // Bytes lost because a ring was full, since the last call.
    std::uint64_t takeLostBytes();

private:
    void clearWakeUp();

    std::array<CaptureRing, 3> m_rings;
    int m_event = -1;
    // Bytes put into the rings so far, and bytes the reader has taken (its own count).
    alignas(64) std::atomic<std::uint64_t> m_handedOver{0};
    alignas(64) std::atomic<std::uint64_t> m_wakeAt{0};
    alignas(64) std::atomic<bool> m_wakePending{false};
    std::atomic<std::uint64_t> m_lostBytes{0};
    std::uint64_t m_taken = 0;
};
