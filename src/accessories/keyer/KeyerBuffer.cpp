/*
 * Keeps a count of keyed characters not yet sent, and an estimated end time m_endMs. take() adds
 * characters up to the capacity and pushes the end time out by their keying time. keyed()
 * subtracts what the box reports. pending() counts everything as done once the clock passes
 * m_endMs plus graceMs.
 */
#include "KeyerBuffer.h"

#include <QByteArrayView>

#include <algorithm>

namespace {

constexpr char statusIdle = char(0xC0);
constexpr char busyBit = 0x04;
constexpr char xoffBit = 0x01;

// Morse units of the longest signs, with the gap between characters: letters take up to 16,
// digits and marks up to 22; a blank adds a word's gap.
constexpr qint64 letterUnits = 16;
constexpr qint64 signUnits = 22;
constexpr qint64 blankUnits = 4;

} // namespace

// A capacity below 3 is raised to 3; there XOFF starts at 2 pending characters.
KeyerBuffer::KeyerBuffer(int capacity)
    : m_capacity(std::max(capacity, 3))
{}

bool KeyerBuffer::isKeyed(char c)
{
    // Lowercase letters count as their uppercase forms; other bytes pass through take() uncounted.
    const char upper = (c >= 'a' && c <= 'z') ? char(c - 'a' + 'A') : c;
    return (upper >= 'A' && upper <= 'Z') || (upper >= '0' && upper <= '9')
           || QByteArrayView(" .,=/?!").contains(upper);
}

qint64 KeyerBuffer::keyingMs(char c, int wpm)
{
    // One unit is 1200 ms over the speed clamped to 5..99, integer division. At 20 wpm a unit is
    // 60 ms, so a letter takes 960 ms, a digit or mark 1320 ms and a blank 240 ms.
    const qint64 unitMs = 1200 / std::clamp(wpm, 5, 99);
    if (c == ' ')
        return blankUnits * unitMs;
    const bool letter = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z');
    return (letter ? letterUnits : signUnits) * unitMs;
}

KeyerBuffer::Taken KeyerBuffer::take(const QByteArray &text, int wpm, qint64 nowMs)
{
    // A box that never reports has keyed what the estimate says by now.
    m_pending = pending(nowMs);
    Taken taken;
    qint64 keying = 0;
    for (char c : text) {
        if (!isKeyed(c)) {
            taken.text.append(c);
            continue;
        }
        // Once full, keyed characters are dropped while uncounted bytes still pass in order.
        if (m_pending >= m_capacity) {
            ++taken.dropped;
            continue;
        }
        taken.text.append(c);
        ++m_pending;
        keying += keyingMs(c, wpm);
    }
    if (keying > 0)
        m_endMs = std::max(m_endMs, nowMs) + keying;
    return taken;
}

int KeyerBuffer::keyed(int characters, qint64 nowMs)
{
    // Reports beyond the pending count are not this buffer's; after the estimate has expired,
    // pending is 0 and a late report returns 0.
    const int ours = std::min(characters, pending(nowMs));
    m_pending = pending(nowMs) - ours;
    return ours;
}

void KeyerBuffer::clear()
{
    m_pending = 0;
    m_endMs = 0;
}

int KeyerBuffer::pending(qint64 nowMs) const
{
    // With m_endMs 5000, the counted value holds up to 7000 ms and reads 0 after.
    return nowMs > m_endMs + graceMs ? 0 : m_pending;
}

bool KeyerBuffer::isNearlyFull(qint64 nowMs) const
{
    // Integer form of pending at least two thirds of capacity: with 240, XOFF starts at 160
    // pending.
    return 3 * pending(nowMs) >= 2 * m_capacity;
}

char KeyerBuffer::status(qint64 nowMs) const
{
    char status = statusIdle;
    if (isBusy(nowMs))
        status |= busyBit;
    if (isNearlyFull(nowMs))
        status |= xoffBit;
    return status;
}

qint64 KeyerBuffer::estimatedEndMs() const
{
    // Uses the raw count, not pending(), so an expired estimate still gives a time, already past.
    return m_pending > 0 ? m_endMs + graceMs : -1;
}
