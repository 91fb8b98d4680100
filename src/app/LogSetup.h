#pragma once

#include <log4cplus/appender.h>
#include <log4cplus/initializer.h>
#include <log4cplus/logger.h>

#include <memory>

// The process log: a rolling file in the working directory, off until a level is chosen.
class LogSetup
{
public:
    static constexpr const char *fileName = "dezavuzavazizirer.log";
    static constexpr const char *pattern = "%D{%Y-%m-%d %H:%M:%S.%q %z} %-5p %8T [%20c] : %m%n";

    LogSetup();
    ~LogSetup();

    LogSetup(const LogSetup &) = delete;
    LogSetup &operator=(const LogSetup &) = delete;

    // The level named by the environment variable LOG_LEVEL, or off when it is missing or not a number.
    static int levelFromEnvironment();

private:
    log4cplus::Initializer m_initializer;
    log4cplus::SharedAppenderPtr m_appender;
};
