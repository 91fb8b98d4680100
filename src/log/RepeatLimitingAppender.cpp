/*
 * Filters each record through a RepeatLimiter guarded by a mutex and forwards admitted ones to the
 * target outside the lock. A thread waits on a condition variable until the limiter's next due
 * time and writes the due summaries as records of their own. close stops and joins that thread
 * before writing the remaining counts and closing the target.
 */
#include "RepeatLimitingAppender.h"

#include <log4cplus/spi/loggingevent.h>

RepeatLimitingAppender::RepeatLimitingAppender(log4cplus::SharedAppenderPtr target,
                                               const RepeatLimiter::Policy &policy)
    : m_target(std::move(target))
    , m_limiter(policy)
    , m_summaries([this] { writeSummaries(); })
{}

RepeatLimitingAppender::~RepeatLimitingAppender()
{
    destructorImpl();
}

void RepeatLimitingAppender::close()
{
    {
        std::lock_guard lock(m_mutex);
        if (m_stopping)
            return;
        m_stopping = true;
    }
    m_changed.notify_all();
    // Joining before takeAll keeps the thread from writing summaries alongside the final ones.
    if (m_summaries.joinable())
        m_summaries.join();
    std::vector<RepeatLimiter::Summary> rest;
    {
        std::lock_guard lock(m_mutex);
        rest = m_limiter.takeAll(RepeatLimiter::Clock::now());
    }
    write(rest);
    m_target->close();
    closed = true;
}

void RepeatLimitingAppender::append(const log4cplus::spi::InternalLoggingEvent &event)
{
    const RepeatLimiter::Place place{event.getLoggerName(), event.getLogLevel(), event.getFile(),
                                     event.getLine()};
    bool admitted = false;
    bool firstHeldBack = false;
    {
        std::lock_guard lock(m_mutex);
        const bool wasDue = m_limiter.nextDue().has_value();
        admitted = m_limiter.admit(place, event.getMessage(), RepeatLimiter::Clock::now());
        // Notifying only when this record creates the first due time is enough: until then the
        // thread waits without a deadline, and after it the thread already waits for a due time.
        firstHeldBack = !admitted && !wasDue;
    }
    if (firstHeldBack)
        m_changed.notify_all();
    if (admitted)
        m_target->doAppend(event);
}

void RepeatLimitingAppender::writeSummaries()
{
    std::unique_lock lock(m_mutex);
    while (!m_stopping) {
        const auto next = m_limiter.nextDue();
        if (next)
            m_changed.wait_until(lock, *next);
        else
            m_changed.wait(lock);
        if (m_stopping)
            break;
        std::vector<RepeatLimiter::Summary> due = m_limiter.takeDue(RepeatLimiter::Clock::now());
        // A notify or a spurious wake before the due time finds nothing due and waits again.
        if (due.empty())
            continue;
        lock.unlock();
        write(due);
        lock.lock();
    }
}

void RepeatLimitingAppender::write(const std::vector<RepeatLimiter::Summary> &summaries)
{
    for (const RepeatLimiter::Summary &summary : summaries) {
        const log4cplus::spi::InternalLoggingEvent event(summary.place.logger, summary.place.level,
                                                         RepeatLimiter::describe(summary), nullptr, 0);
        m_target->doAppend(event);
    }
}
