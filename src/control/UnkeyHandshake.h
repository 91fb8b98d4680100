#pragma once

#include <chrono>
#include <condition_variable>
#include <mutex>

// The hand-over between the thread that leaves the program and the control channel, which
// switches the box's transmitter off on the way out: the leaving thread asks, the channel
// answers with what became of it, and the leaving thread waits for that answer for a while.
// Both sides run under one mutex, which the thread sanitizer sees.
class UnkeyHandshake
{
public:
    enum class Outcome {
        // No answer yet.
        Pending,
        // Transmit off was sent; no report of the box was waited for.
        Sent,
        // The box reported receive after transmit off.
        ReceiveReported,
        // No connection to the box: nothing could be sent.
        NotConnected,
        // The connection went before the box reported receive.
        LinkLost,
    };

    // The leaving thread, before it asks the channel: whether the box's report of receive is
    // to be waited for (the transmitter may be on) or transmit off only sent (nothing transmits).
    void request(bool awaitReceive);
    bool awaitsReceive() const;

    // The channel's answer; the first one counts.
    void settle(Outcome outcome);
    // Waits for the answer at most that long; Pending when none came.
    Outcome waitFor(std::chrono::milliseconds longest);

private:
    mutable std::mutex m_mutex;
    std::condition_variable m_settled;
    bool m_awaitReceive = false;
    Outcome m_outcome = Outcome::Pending;
};
