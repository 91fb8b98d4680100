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
    root.removeAllAppenders();
    root.setLogLevel(levelFromEnvironment());

    log4cplus::SharedAppenderPtr file(new log4cplus::RollingFileAppender(properties));
    file->setLayout(std::make_unique<log4cplus::PatternLayout>(pattern));
    m_appender = log4cplus::SharedAppenderPtr(new RepeatLimitingAppender(file, repeats));
    root.addAppender(m_appender);

    LOG4CPLUS_INFO(root, "##############Start application############");
}

LogSetup::~LogSetup()
{
    log4cplus::Logger::getRoot().removeAllAppenders();
    m_appender = nullptr;
}

int LogSetup::levelFromEnvironment()
{
    bool ok = false;
    const int level = qEnvironmentVariable("LOG_LEVEL").trimmed().toInt(&ok, 10);
    return ok ? level : log4cplus::OFF_LOG_LEVEL;
}
