/*
 * A log4cplus appender that formats each event as a line and keeps it in a mutex-guarded list.
 * attach() installs a new one as the root logger's only appender; tests then read, search, count
 * or clear the lines while logging threads keep appending.
 */
#pragma once

#include <QMutex>
#include <QMutexLocker>
#include <QString>
#include <QStringList>

#include <log4cplus/appender.h>
#include <log4cplus/logger.h>
#include <log4cplus/spi/loggingevent.h>

// Collects every log line ("LEVEL [logger] message") while it is attached to the root logger,
// so tests can check what the program tells the operator's log.
class LogCapture : public log4cplus::Appender
{
public:
    // Every appender already on the root is dropped, and the root's level is set (0 is log4cplus's
    // TRACE level, so every record passes). The raw pointer is handed back through capture for
    // queries; the returned shared pointer and the root each hold a reference.
    static log4cplus::SharedAppenderPtr attach(LogCapture *&capture, int level = 0)
    {
        capture = new LogCapture();
        log4cplus::SharedAppenderPtr pointer(capture);
        log4cplus::Logger root = log4cplus::Logger::getRoot();
        root.removeAllAppenders();
        root.setLogLevel(level);
        root.addAppender(pointer);
        return pointer;
    }

    ~LogCapture() override { destructorImpl(); }

    void close() override {}

    QStringList lines() const
    {
        QMutexLocker lock(&m_mutex);
        return m_lines;
    }

    void clear()
    {
        QMutexLocker lock(&m_mutex);
        m_lines.clear();
    }

    bool contains(const QString &text) const
    {
        // Searches a copy taken under the lock, so the search itself never holds up appending
        // threads.
        const QStringList all = lines();
        for (const QString &line : all) {
            if (line.contains(text))
                return true;
        }
        return false;
    }

    int count(const QString &text) const
    {
        int found = 0;
        // Each line counts once, however often text occurs in it.
        const QStringList all = lines();
        for (const QString &line : all)
            found += line.contains(text) ? 1 : 0;
        return found;
    }

protected:
    void append(const log4cplus::spi::InternalLoggingEvent &event) override
    {
        // The line is formatted before the lock is taken, so the locked part is only the append.
        const QString line = QStringLiteral("%1 [%2] %3")
                                     .arg(QString::fromStdString(log4cplus::getLogLevelManager().toString(
                                                  event.getLogLevel())),
                                          QString::fromStdString(event.getLoggerName()),
                                          QString::fromStdString(event.getMessage()));
        QMutexLocker lock(&m_mutex);
        m_lines.append(line);
    }

private:
    mutable QMutex m_mutex;
    QStringList m_lines;
};
