#include "FuzzEnvironment.h"

#include <QCoreApplication>
#include <QDir>
#include <QGuiApplication>
#include <QTemporaryDir>

#include <log4cplus/consoleappender.h>
#include <log4cplus/initializer.h>
#include <log4cplus/logger.h>
#include <log4cplus/nullappender.h>

#include <pthread.h>
#include <sched.h>

namespace {

QTemporaryDir *ownFolder()
{
    static QTemporaryDir folder(QDir::tempPath() + "/dz-fuzz-XXXXXX");
    return &folder;
}

} // namespace

void FuzzEnvironment::initialise(Application application)
{
    static log4cplus::Initializer initializer;
    log4cplus::Logger root = log4cplus::Logger::getRoot();
    root.removeAllAppenders();
    if (qEnvironmentVariableIsSet("DZ_FUZZ_LOG")) {
        // To see what an input does: every line on the standard error.
        root.addAppender(log4cplus::SharedAppenderPtr(new log4cplus::ConsoleAppender(true)));
        root.setLogLevel(log4cplus::TRACE_LOG_LEVEL);
    } else {
        root.addAppender(log4cplus::SharedAppenderPtr(new log4cplus::NullAppender));
        // Errors are formatted as in the program (a bad datagram's bytes are quoted, say); the
        // warnings of every stray byte of a broken stream would take most of the time.
        root.setLogLevel(log4cplus::ERROR_LOG_LEVEL);
    }

    qputenv("XDG_CONFIG_HOME", QFile::encodeName(folder() + "/config"));
    qputenv("QT_QPA_PLATFORM", "offscreen");
    // Each run starts from an empty settings folder.
    QDir(folder()).mkpath("config");

    static int argc = 1;
    static char name[] = "fuzz";
    static char *argv[] = {name, nullptr};
    QCoreApplication::setOrganizationName("ZarerOruviv");
    QCoreApplication::setApplicationName("DezavUzavazIzirer");
    if (application == Application::Core)
        new QCoreApplication(argc, argv);
    else if (application == Application::Gui)
        new QGuiApplication(argc, argv);
}

void FuzzEnvironment::ordinaryPriority()
{
    const sched_param ordinary{};
    pthread_setschedparam(pthread_self(), SCHED_OTHER, &ordinary);
}

QString FuzzEnvironment::folder()
{
    return ownFolder()->path();
}
