/*
 * Sends all log4cplus output into one rolling file, at the level that LOG_LEVEL gives, and
 * detaches the file again on destruction.
 */
#include "LogSetup.h"

#include <log4cplus/fileappender.h>
#include <log4cplus/helpers/property.h>
#include <log4cplus/layout.h>
#include <log4cplus/loggingmacros.h>

#include <QString>
#include <QtGlobal>

LogSetup::LogSetup()
{
    log4cplus::helpers::Properties properties;
    properties.setProperty("File", fileName);
    properties.setProperty("ReopenDelay", "0");

    log4cplus::Logger root = log4cplus::Logger::getRoot();
    // Clears any appenders already on the root, so that this file alone gets the output.
    root.removeAllAppenders();
    // With no level given the root is off, so even the start line below is dropped.
    root.setLogLevel(levelFromEnvironment());

    m_appender = log4cplus::SharedAppenderPtr(new log4cplus::RollingFileAppender(properties));
    m_appender->setLayout(std::make_unique<log4cplus::PatternLayout>(pattern));
    root.addAppender(m_appender);

    LOG4CPLUS_INFO(root, "##############Start application############");
}

LogSetup::~LogSetup()
{
    // Detached in the body, before the members, including the initializer, are destroyed.
    log4cplus::Logger::getRoot().removeAllAppenders();
    m_appender = nullptr;
}

int LogSetup::levelFromEnvironment()
{
    bool ok = false;
    const int level = qEnvironmentVariable("LOG_LEVEL").trimmed().toInt(&ok, 10);
    // For example, " 10000 " gives 10000 after trimming, and "debug" gives off.
    return ok ? level : log4cplus::OFF_LOG_LEVEL;
}
