#include "LogCapture.h"

#include <log4cplus/nullappender.h>
#include <log4cplus/spi/loggingevent.h>

#include <mutex>
#include <utility>
#include <vector>

class LogCapture::Appender : public log4cplus::Appender
{
public:
    ~Appender() override { destructorImpl(); }

    void close() override {}

    std::vector<std::pair<int, QString>> snapshot() const
    {
        std::lock_guard lock(m_mutex);
        return m_lines;
    }

    void clear()
    {
        std::lock_guard lock(m_mutex);
        m_lines.clear();
    }

protected:
    void append(const log4cplus::spi::InternalLoggingEvent &event) override
    {
        std::lock_guard lock(m_mutex);
        m_lines.emplace_back(event.getLogLevel(), QString::fromStdString(event.getMessage()));
    }

private:
    mutable std::mutex m_mutex;
    std::vector<std::pair<int, QString>> m_lines;
};

namespace {

void initialiseLogging()
{
    static log4cplus::Initializer initializer;
    static const bool quiet = [] {
        log4cplus::Logger::getRoot().addAppender(log4cplus::SharedAppenderPtr(new log4cplus::NullAppender));
        return true;
    }();
    (void)quiet;
}

} // namespace

void LogCapture::initialise()
{
    initialiseLogging();
}

LogCapture::LogCapture(const char *loggerName)
    : m_logger((initialiseLogging(), log4cplus::Logger::getInstance(loggerName)))
    , m_previousLevel(m_logger.getLogLevel())
    , m_store(new Appender)
{
    m_appender = log4cplus::SharedAppenderPtr(m_store);
    m_logger.setLogLevel(log4cplus::TRACE_LOG_LEVEL);
    m_logger.addAppender(m_appender);
}

LogCapture::~LogCapture()
{
    m_logger.removeAppender(m_appender);
    m_logger.setLogLevel(m_previousLevel);
}

bool LogCapture::contains(const QString &text, int minimumLevel) const
{
    for (const auto &[level, line] : m_store->snapshot()) {
        if (level >= minimumLevel && line.contains(text))
            return true;
    }
    return false;
}

QStringList LogCapture::lines() const
{
    QStringList out;
    for (const auto &[level, line] : m_store->snapshot())
        out << QString::number(level) + " " + line;
    return out;
}

void LogCapture::clear()
{
    m_store->clear();
}
