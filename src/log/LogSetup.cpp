/*
 * Installs one root appender chain at the environment's level and writes a start line: the rolling
 * file behind a RepeatLimitingAppender. useStoredLevel may raise the level later. The destructor
 * detaches the chain while the log4cplus initializer, declared first, is still alive.
 */
#include "LogSetup.h"

#include "RepeatLimitingAppender.h"

#include <log4cplus/fileappender.h>
#include <log4cplus/helpers/property.h>
#include <log4cplus/layout.h>
#include <log4cplus/loggingmacros.h>

#include <QString>
#include <QtGlobal>

LogSetup::LogSetup()
    : LogSetup(Rolling{}, RepeatLimiter::Policy{})
{}

LogSetup::LogSetup(const Rolling &rolling, const RepeatLimiter::Policy &repeats)
{
    log4cplus::helpers::Properties properties;
    properties.setProperty("File", fileName);
    properties.setProperty("ReopenDelay", "0");
    properties.setProperty("MaxFileSize", std::to_string(rolling.maxFileBytes));
    properties.setProperty("MaxBackupIndex", std::to_string(rolling.backups));

    log4cplus::Logger root = log4cplus::Logger::getRoot();
    // Clearing first keeps a second setup in one process from writing every line twice.
    root.removeAllAppenders();
    root.setLogLevel(levelFromEnvironment());

    log4cplus::SharedAppenderPtr file(new log4cplus::RollingFileAppender(properties));
    file->setLayout(std::make_unique<log4cplus::PatternLayout>(pattern));
    m_appender = log4cplus::SharedAppenderPtr(new RepeatLimitingAppender(file, repeats));
    root.addAppender(m_appender);

    logStart();
}

void LogSetup::logStart()
{
    LOG4CPLUS_INFO(log4cplus::Logger::getRoot(), "##############Start application############");
}

void LogSetup::useStoredLevel(std::optional<int> stored)
{
    // A LOG_LEVEL that parses as a number wins over the stored choice; with no stored choice the
    // level stays as it is.
    if (environmentLevel() || !stored)
        return;
    log4cplus::Logger::getRoot().setLogLevel(*stored);
    // The first line was written at the level of the environment, which was off.
    logStart();
}

LogSetup::~LogSetup()
{
    log4cplus::Logger::getRoot().removeAllAppenders();
    m_appender = nullptr;
}

std::optional<int> LogSetup::environmentLevel()
{
    bool ok = false;
    // Example: " 20 " gives 20 after trimming, while a word or an empty variable fails the base-10
    // parse and gives no level.
    const int level = qEnvironmentVariable("LOG_LEVEL").trimmed().toInt(&ok, 10);
    if (!ok)
        return std::nullopt;
    return level;
}

int LogSetup::levelFromEnvironment()
{
    return environmentLevel().value_or(log4cplus::OFF_LOG_LEVEL);
}
