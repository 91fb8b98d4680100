#pragma once

#include "RepeatLimiter.h"

#include <log4cplus/appender.h>

#include <condition_variable>
#include <mutex>
#include <thread>

// Passes log records on to another appender (the log file), holding back repeats as
// RepeatLimiter decides; a thread of its own writes the summary lines when they fall due, so
// the count of a flood that has ended is written within an interval, not with the next line.
class RepeatLimitingAppender : public log4cplus::Appender
{
public:
    RepeatLimitingAppender(log4cplus::SharedAppenderPtr target,
                           const RepeatLimiter::Policy &policy = RepeatLimiter::Policy{});
    ~RepeatLimitingAppender() override;

    // Writes what is held back, stops the summary thread and closes the target.
    void close() override;

protected:
    void append(const log4cplus::spi::InternalLoggingEvent &event) override;

private:
    void writeSummaries();
    void write(const std::vector<RepeatLimiter::Summary> &summaries);

    log4cplus::SharedAppenderPtr m_target;
    std::mutex m_mutex;
    std::condition_variable m_changed;
    RepeatLimiter m_limiter;
    bool m_stopping = false;
    std::thread m_summaries;
};
