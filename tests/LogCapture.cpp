/*
 * Captures the log4cplus records of one logger through a private Sink appender that copies each
 * event into its owner's mutex-guarded list. The constructor sets the logger's level and attaches
 * the sink, and the destructor detaches it and restores the level. Every query starts from a
 * detached copy made by records(), so logging threads can keep appending while a test filters,
 * formats, counts or waits.
 */
#include "LogCapture.h"

#include <QDeadlineTimer>
#include <QMutexLocker>
#include <QThread>

#include <log4cplus/initializer.h>
#include <log4cplus/nullappender.h>
#include <log4cplus/spi/loggingevent.h>

class LogCapture::Sink : public log4cplus::Appender
{
public:
    explicit Sink(LogCapture *owner)
        : m_owner(owner)
    {}

    ~Sink() override { destructorImpl(); }

    void close() override {}

protected:
    // Runs in whichever thread logs; the owner's mutex orders appends from several threads against
    // each other and against records() and clear().
    void append(const log4cplus::spi::InternalLoggingEvent &event) override
    {
        QMutexLocker lock(&m_owner->m_mutex);
        m_owner->m_records.append({QString::fromStdString(event.getLoggerName()), event.getLogLevel(),
                                   QString::fromStdString(event.getMessage()),
                                   QString::fromStdString(event.getFile()), QThread::currentThread()});
    }

private:
    LogCapture *m_owner;
};

namespace {

QString line(const LogCapture::Record &record)
{
    return QStringLiteral("%1 [%2] %3")
            .arg(QString::fromStdString(log4cplus::getLogLevelManager().toString(record.level)),
                 record.logger, record.message);
}

} // namespace

void LogCapture::initialise()
{
    // Function-local statics: log4cplus is set up once per process, and one appender that writes
    // nothing is added to the root just once, however many captures are made.
    static log4cplus::Initializer initializer;
    static const bool quiet = [] {
        log4cplus::Logger::getRoot().addAppender(log4cplus::SharedAppenderPtr(new log4cplus::NullAppender));
        return true;
    }();
    (void)quiet;
}

// The comma expression runs initialise() before the logger is looked up. m_previousLevel reads
// m_logger, so it must stay declared after it.
LogCapture::LogCapture(const char *loggerName, int level)
    : m_logger((initialise(),
                loggerName ? log4cplus::Logger::getInstance(loggerName) : log4cplus::Logger::getRoot()))
    , m_previousLevel(m_logger.getLogLevel())
    , m_appender(new Sink(this))
{
    m_logger.setLogLevel(level);
    m_logger.addAppender(m_appender);
}

LogCapture::~LogCapture()
{
    // The sink keeps a raw pointer to this object, so it is detached before the object's list and
    // mutex go.
    m_logger.removeAppender(m_appender);
    m_logger.setLogLevel(m_previousLevel);
}

QList<LogCapture::Record> LogCapture::records() const
{
    // A list of the caller's own, copied under the lock: one still shared with the list the
    // logging threads append to would be copied apart outside the lock, while they may move its
    // records into a larger block.
    QMutexLocker lock(&m_mutex);
    QList<Record> copy = m_records;
    copy.detach();
    return copy;
}

QList<LogCapture::Record> LogCapture::matching(const QString &text, const QString &logger) const
{
    QList<Record> found;
    for (const Record &record : records()) {
        if (record.message.contains(text) && (logger.isEmpty() || record.logger == logger))
            found.append(record);
    }
    return found;
}

QStringList LogCapture::messages() const
{
    QStringList out;
    for (const Record &record : records())
        out << record.message;
    return out;
}

QStringList LogCapture::lines() const
{
    QStringList out;
    for (const Record &record : records())
        out << line(record);
    return out;
}

bool LogCapture::contains(const QString &text, int minimumLevel) const
{
    for (const Record &record : records()) {
        // Higher log4cplus levels are more severe. The text is matched against the whole formatted
        // line, so it may hit the level name or the logger name as well as the message.
        if (record.level >= minimumLevel && line(record).contains(text))
            return true;
    }
    return false;
}

int LogCapture::count(const QString &text) const
{
    // Counts formatted lines, as contains() does, so a logger name containing text counts as well.
    return int(lines().filter(text).size());
}

bool LogCapture::waitFor(const QString &text, int count, int timeoutMs) const
{
    QDeadlineTimer deadline(timeoutMs);
    // Polls every 2 ms, copying all records each time; with the default 5000 ms that is at most
    // about 2500 rounds. The check after the loop still counts a line logged just as the deadline
    // passed.
    while (this->count(text) < count && !deadline.hasExpired())
        QThread::msleep(2);
    return this->count(text) >= count;
}

void LogCapture::clear()
{
    QMutexLocker lock(&m_mutex);
    m_records.clear();
}
