#pragma once

#include <QByteArray>
#include <QtGlobal>

// The text a logging program gave the keyer that the box has not keyed yet, bounded as a real
// WinKeyer's buffer is. Counts only the characters the box keys (the CW window's set: letters,
// digits, the blank and . , = / ? !); other bytes pass on and are dropped by the CW model.
//
// The box reports each character once it has keyed it; a box that gives no reports is taken to
// have keyed the text by the time the text takes at the current speed, plus a grace for the
// link. No clock inside: the caller passes the time in milliseconds.
class KeyerBuffer
{
public:
    static constexpr int defaultCapacity = 240;
    // What the link may add to the keying time before a box without reports counts as done.
    static constexpr qint64 graceMs = 2000;

    explicit KeyerBuffer(int capacity = defaultCapacity);

    struct Taken
    {
        // The bytes to hand on, in order.
        QByteArray text;
        // Characters that did not fit and were dropped.
        int dropped = 0;
    };

    // Takes what fits of text at the given speed (words a minute).
    Taken take(const QByteArray &text, int wpm, qint64 nowMs);
    // The box reports characters keyed; returns how many of them were this buffer's.
    int keyed(int characters, qint64 nowMs);
    void clear();

    // Characters not keyed yet, as far as known at this time.
    int pending(qint64 nowMs) const;

    bool isBusy(qint64 nowMs) const { return pending(nowMs) > 0; }

    // Two thirds full: the host is asked to stop sending (XOFF), as a WinKeyer does.
    bool isNearlyFull(qint64 nowMs) const;
    // The WinKeyer status byte: 0xC0 with the busy bit (0x04) and the XOFF bit (0x01).
    char status(qint64 nowMs) const;
    // When a buffer without reports from the box will count as keyed; -1 when it is empty.
    qint64 estimatedEndMs() const;

    int capacity() const { return m_capacity; }

    static bool isKeyed(char c);
    // How long the box keys c at the speed, its gap after it included.
    static qint64 keyingMs(char c, int wpm);

private:
    int m_capacity;
    int m_pending = 0;
    qint64 m_endMs = 0;
};
