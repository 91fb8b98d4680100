/*
 * Attaches a nested Sink appender to the log4cplus root logger for the capture's lifetime,
 * lowering the root to TRACE so every record is kept. Each event is copied into a mutex-guarded
 * list that records(), matching() and clear() read or reset, and the destructor removes the sink
 * and puts the previous level back.
 */
#pragma once

#include <QList>
#include <QMutex>
#include <QMutexLocker>
#include <QString>

#include <log4cplus/appender.h>
#include <log4cplus/logger.h>
#include <log4cplus/spi/loggingevent.h>

// Collects every record that reaches the root logger while it exists, at every level.
class RootLogCapture
{
public:
    struct Record
    {
        QString logger;
        int level;
        QString message;
        QString file;
    };

    // The sink is made in the initialiser list, before the body attaches it; the previous level is
    // read from the root before it is overwritten.
    RootLogCapture()
        : m_appender(new Sink(this))
    {
        log4cplus::Logger root = log4cplus::Logger::getRoot();
        m_previousLevel = root.getLogLevel();
        root.setLogLevel(log4cplus::TRACE_LOG_LEVEL);
        root.addAppender(m_appender);
    }

    ~RootLogCapture()
    {
        log4cplus::Logger root = log4cplus::Logger::getRoot();
        root.removeAppender(m_appender);
        root.setLogLevel(m_previousLevel);
    }

    RootLogCapture(const RootLogCapture &) = delete;
    RootLogCapture &operator=(const RootLogCapture &) = delete;

    QList<Record> records() const
    {
        QMutexLocker lock(&m_mutex);
        // Returns a copy made while the lock is held.
        return m_records;
    }

    // Records whose message contains the text (and, when given, come from that logger).
    QList<Record> matching(const QString &text, const QString &logger = QString()) const
    {
        QList<Record> found;
        for (const Record &record : records()) {
            // An empty logger matches every logger; otherwise the name must be equal, so records
            // of a child logger do not match its parent's name.
            if (record.message.contains(text) && (logger.isEmpty() || record.logger == logger))
                found.append(record);
        }
        return found;
    }

    void clear()
    {
        QMutexLocker lock(&m_mutex);
        m_records.clear();
    }

private:
    class Sink : public log4cplus::Appender
    {
    public:
        explicit Sink(RootLogCapture *owner)
            : m_owner(owner)
        {}

        ~Sink() override { destructorImpl(); }

        void close() override {}

    protected:
        // Called in the logging thread. m_owner is a raw pointer, and the owner's destructor
        // detaches the sink before its list and mutex are destroyed.
        void append(const log4cplus::spi::InternalLoggingEvent &event) override
        {
            QMutexLocker lock(&m_owner->m_mutex);
            m_owner->m_records.append({QString::fromStdString(event.getLoggerName()), event.getLogLevel(),
                                       QString::fromStdString(event.getMessage()),
                                       QString::fromStdString(event.getFile())});
        }

    private:
        RootLogCapture *m_owner;
    };

    mutable QMutex m_mutex;
    QList<Record> m_records;
    log4cplus::SharedAppenderPtr m_appender;
    // OFF only until the constructor's body stores the root's real level.
    log4cplus::LogLevel m_previousLevel = log4cplus::OFF_LOG_LEVEL;
};
