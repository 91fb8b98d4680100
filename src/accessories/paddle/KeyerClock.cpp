/*
 * Gives the paddle keyer's clock on the steady clock; sleeps wait on a condition variable that
 * wake() cuts short by setting a flag under the mutex.
 */
#include "KeyerClock.h"

#include <condition_variable>
#include <mutex>

namespace {

class SteadyKeyerClock : public KeyerClock
{
public:
    TimePoint now() override { return std::chrono::steady_clock::now(); }

    void sleepUntil(TimePoint until) override
    {
        std::unique_lock lock(m_mutex);
        m_woken.wait_until(lock, until, [this] { return m_wake; });
        // The flag is cleared however the wait ended. A wake() that comes before a sleep ends only
        // that one sleep.
        m_wake = false;
    }

    void wake() override
    {
        {
            std::lock_guard lock(m_mutex);
            m_wake = true;
        }
        m_woken.notify_all();
    }

private:
    std::mutex m_mutex;
    std::condition_variable m_woken;
    bool m_wake = false;
};

} // namespace

std::shared_ptr<KeyerClock> KeyerClock::steady()
{
    return std::make_shared<SteadyKeyerClock>();
}
