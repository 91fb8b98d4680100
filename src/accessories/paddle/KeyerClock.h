#pragma once

#include <chrono>
#include <memory>

// The time source of the paddle keyer's polling thread: the steady clock by default, a clock of
// their own in tests. A sleep ends early when wake() is called, so a stop never waits for the
// end of an element.
class KeyerClock
{
public:
    using TimePoint = std::chrono::steady_clock::time_point;

    virtual ~KeyerClock() = default;

    virtual TimePoint now() = 0;
    // Sleeps until the given moment, or until wake() (the next sleep waits again).
    virtual void sleepUntil(TimePoint until) = 0;
    virtual void wake() = 0;

    // The steady clock with real sleeps.
    static std::shared_ptr<KeyerClock> steady();
};
