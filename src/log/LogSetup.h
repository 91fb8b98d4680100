#pragma once

#include "RepeatLimiter.h"

#include <log4cplus/appender.h>
#include <log4cplus/initializer.h>
#include <log4cplus/logger.h>

#include <optional>

// The process log: a rolling file in the working directory, off until a level is chosen (for
// this run by LOG_LEVEL, or in the settings, where it stays for the next runs).
//
// The file is 10 MB at most, with 5 older files beside it (60 MB in all): at the debug level,
// hours of operation, and with repeats held back (see RepeatLimiter) a flood adds about one
// line a second, so the lines that explain how a session began stay for days.
class LogSetup
{
public:
    static constexpr const char *fileName = "dezavuzavazizirer.log";
    static constexpr const char *pattern = "%D{%Y-%m-%d %H:%M:%S.%q %z} %-5p %8T [%20c] : %m%n";

    struct Rolling
    {
        long maxFileBytes = 10 * 1024 * 1024;
        int backups = 5;
    };

    LogSetup();
    LogSetup(const Rolling &rolling, const RepeatLimiter::Policy &repeats);
    ~LogSetup();

    LogSetup(const LogSetup &) = delete;
    LogSetup &operator=(const LogSetup &) = delete;

    // The level named by the environment variable LOG_LEVEL, or off when it is missing or not a number.
    static int levelFromEnvironment();

    // Logs from now on at the level the operator chose last (`stored`, none when never chosen),
    // unless LOG_LEVEL names one for this run: that one stays.
    void useStoredLevel(std::optional<int> stored);

private:
    static std::optional<int> environmentLevel();
    static void logStart();

    log4cplus::Initializer m_initializer;
    log4cplus::SharedAppenderPtr m_appender;
};
