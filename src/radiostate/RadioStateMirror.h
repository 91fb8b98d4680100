#pragma once

#include "RadioState.h"

#include <QDeadlineTimer>

#include <array>
#include <optional>

// The radio's state as the box last reported it, overlaid with what a local program has just
// asked for. A real radio answers a read right after a set with the new value; the box reports
// it a round trip later. So a request is answered as if done until the box reports the value
// asked for, or until the request is older than the hold time (the box never answered, or it
// refused: what it reports is the truth from then on). Reports of other values meanwhile are
// stored but do not end the request: they may have been on their way before the box took it.
//
// A value type without sockets or threads: each emulator keeps one in its own thread, fed by
// queued signals, and answers its programs from current().
class RadioStateMirror
{
public:
    static constexpr int defaultHoldMs = 2000;

    explicit RadioStateMirror(int holdMs = defaultHoldMs)
        : m_holdMs(holdMs)
    {}

    void setHold(int milliseconds) { m_holdMs = milliseconds; }

    // The box reported a field: stored; a request of that value is over.
    void report(RadioState::Field field, int value);
    // A program asked for a value: answered as current until reported or held too long.
    void request(RadioState::Field field, int value);

    // What to answer now.
    RadioState current() const;

    const RadioState &reported() const { return m_reported; }

    bool isRequested(RadioState::Field field) const;

private:
    struct Request
    {
        int value = 0;
        QDeadlineTimer expiry;
    };

    int m_holdMs;
    RadioState m_reported;
    std::array<std::optional<Request>, RadioState::fieldCount> m_requests;
};
