#pragma once

#include <QString>
#include <QStringList>

#include <log4cplus/appender.h>
#include <log4cplus/initializer.h>
#include <log4cplus/logger.h>

#include <memory>

// Collects the log lines of one logger (and of its children) while it exists, so tests can
// check that bad input was logged.
class LogCapture
{
public:
    // Sets log4cplus up for a test program: no output, every logger may be captured.
    static void initialise();

    explicit LogCapture(const char *loggerName);
    ~LogCapture();

    // Lines at the given level or above that contain text.
    bool contains(const QString &text, int minimumLevel = 0) const;
    QStringList lines() const;
    void clear();

private:
    class Appender;
    log4cplus::Logger m_logger;
    log4cplus::LogLevel m_previousLevel;
    log4cplus::SharedAppenderPtr m_appender;
    Appender *m_store;
};
