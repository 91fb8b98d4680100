#pragma once

#include <QList>
#include <QMutex>
#include <QString>
#include <QStringList>

#include <log4cplus/appender.h>
#include <log4cplus/logger.h>
#include <log4cplus/loglevel.h>

// Collects the log records of one logger and of its children (by default the root logger, so
// every record) while it exists, so tests can check what the program wrote to its log.
class LogCapture
{
public:
    struct Record
    {
        QString logger;
        int level;
        QString message;
        QString file;
    };

    // Sets log4cplus up for a test program: no output, every logger may be captured.
    static void initialise();

    // Captures what reaches loggerName (nullptr: the root logger) at level and above.
    explicit LogCapture(const char *loggerName = nullptr, int level = log4cplus::TRACE_LOG_LEVEL);
    ~LogCapture();

    LogCapture(const LogCapture &) = delete;
    LogCapture &operator=(const LogCapture &) = delete;

    QList<Record> records() const;
    // Records whose message contains the text (and, when given, come from that logger).
    QList<Record> matching(const QString &text, const QString &logger = QString()) const;
    QStringList messages() const;
    // Every record as "LEVEL [logger] message".
    QStringList lines() const;

    // Whether a line at the given level or above contains the text.
    bool contains(const QString &text, int minimumLevel = log4cplus::TRACE_LOG_LEVEL) const;
    // How many lines contain the text.
    int count(const QString &text) const;
    // Waits (without running an event loop) until at least count lines contain the text, as
    // other threads log them; false when they do not within the time.
    bool waitFor(const QString &text, int count = 1, int timeoutMs = 5000) const;
    void clear();

private:
    class Sink;
    friend class Sink;

    mutable QMutex m_mutex;
    QList<Record> m_records;
    log4cplus::Logger m_logger;
    log4cplus::LogLevel m_previousLevel;
    log4cplus::SharedAppenderPtr m_appender;
};
