#include "Application.h"
#include "AudioApi.h"
#include "BoxOption.h"
#include "Config.h"
#include "DisplayGuard.h"
#include "InformationOptions.h"
#include "LogSetup.h"
#include "QtMessageBridge.h"
#include "TerminationSignals.h"

#include <QDBusConnection>
#include <QNetworkProxy>
#include <QQuickWindow>
#include <QThreadPool>
#include <QtQml/qqmlextensionplugin.h>

#include <portaudiocpp/System.hxx>

#include <log4cplus/logger.h>
#include <log4cplus/loggingmacros.h>

#include <cstdio>
#include <memory>

// The allocator's settings (MALLOC_CONF still overrides them). One arena for all threads and a
// smaller cache per thread: the panel allocates little once it runs, and the audio paths reuse
// their buffers, so sharing costs nothing measurable, while every arena and thread cache keeps
// pages of its own. Pages the allocator has given up go back to the system at once instead of
// staying counted against the process until the kernel wants them.
extern "C" {
extern const char *malloc_conf;
const char *malloc_conf = "narenas:1,tcache_max:1024,muzzy_decay_ms:0";
}

Q_IMPORT_QML_PLUGIN(contentPlugin)
Q_IMPORT_QML_PLUGIN(BackendInterfacePlugin)

namespace {

constexpr int failedStartExitCode = 50;

void setToolkitEnvironment()
{
    qputenv("QT_ENABLE_HIGHDPI_SCALING", "0");
    qputenv("QT_LOGGING_RULES", "qt.qml.connections=false");
    qputenv("QML_COMPAT_RESOLVE_URLS_ON_ASSIGNMENT", "1");
    qputenv("QT_AUTO_SCREEN_SCALE_FACTOR", "1");
    // The panel is flat 2D: the software scene graph draws it without loading a GPU driver,
    // which halves the start-up time and the resident memory. QT_QUICK_BACKEND or
    // QSG_RHI_BACKEND (for instance "opengl") still decide when the user sets them.
    if (qEnvironmentVariableIsEmpty("QT_QUICK_BACKEND") && qEnvironmentVariableIsEmpty("QSG_RHI_BACKEND"))
        QQuickWindow::setGraphicsApi(QSGRendererInterface::Software);
    // Every peer is the remote box or a program on this machine: no connection goes through a
    // proxy, and asking the system for one at every reconnection costs a thread of its own.
    QNetworkProxy::setApplicationProxy(QNetworkProxy::NoProxy);
}

// "--box HOST[:PORT]" points the program at a box; the choice stays in the settings.
void useBoxFromCommandLine(const QStringList &arguments)
{
    QString error;
    const BoxOption box = BoxOption::fromArguments(arguments, &error);
    const log4cplus::Logger logger = log4cplus::Logger::getInstance("Application");
    if (!error.isEmpty()) {
        std::fprintf(stderr, "Ignoring --box: %s\n", qPrintable(error));
        LOG4CPLUS_WARN(logger, "Ignoring --box: " << error.toStdString());
        return;
    }
    if (box.host.isEmpty())
        return;
    box.store();
    const QString port = box.port ? QString(" port %1").arg(box.port) : QString();
    LOG4CPLUS_INFO(logger,
                   "Remote box set from the command line: " << box.host.toStdString() << port.toStdString());
}

// "--window NAME" shows a secondary window of the panel at start: "settings", "remote" (the remote
// box settings), "cw" or "about".
void openWindowFromCommandLine(Application &app)
{
    const QStringList arguments = app.arguments();
    const qsizetype at = arguments.indexOf(QStringLiteral("--window"));
    if (at < 0)
        return;
    const QString name = arguments.value(at + 1);
    const auto roots = app.engine().rootObjects();
    for (QObject *root : roots) {
        QVariant opened;
        if (QMetaObject::invokeMethod(root, "openWindow", Q_RETURN_ARG(QVariant, opened),
                                      Q_ARG(QVariant, name))
            && opened.toBool())
            return;
    }
    std::fprintf(stderr, "Ignoring --window: no window named \"%s\"\n", qPrintable(name));
}

// The accessibility bridge joins the session bus while the panel is being built, and holds the
// panel's thread until it has (where no bus runs, that means trying to start one). Reached on
// another thread as soon as the application exists, the bus is ready by the time it is asked for.
void reachSessionBusInBackground()
{
    QThreadPool::globalInstance()->start([] { QDBusConnection::sessionBus(); });
}

int runApplication(int argc, char **argv)
{
    auto displayGuard = std::make_unique<DisplayGuard>(failedStartExitCode,
                                                       DisplayGuard::requestedPlatform(argc, argv));
    Application app(argc, argv);
    displayGuard.reset();
    reachSessionBusInBackground();
    TerminationSignals termination;
    useBoxFromCommandLine(app.arguments());
    if (!app.init())
        return failedStartExitCode;
    openWindowFromCommandLine(app);
    // A stop requested while the panel was loading skips the event loop but not the shutdown.
    const int result = TerminationSignals::requested() ? 0 : app.exec();
    app.finalize();
    return result;
}

// Answers "--version" or "--help" when asked; true when the program has nothing more to do.
bool answeredInformationRequest(int argc, char **argv)
{
    QStringList arguments;
    for (int i = 0; i < argc; ++i)
        arguments << QString::fromLocal8Bit(argv[i]);
    const QString answer = InformationOptions::answer(arguments, QStringLiteral(DZ_VERSION));
    if (answer.isEmpty())
        return false;
    std::fputs(answer.toLocal8Bit().constData(), stdout);
    return true;
}

} // namespace

int main(int argc, char **argv)
{
    if (answeredInformationRequest(argc, argv))
        return 0;
    TerminationSignals::install();
    LogSetup log;
    qInstallMessageHandler(qtLog);

    QCoreApplication::setOrganizationName("ZarerOruviv");
    QCoreApplication::setApplicationName("DezavUzavazIzirer");
    QCoreApplication::setApplicationVersion(QStringLiteral(DZ_VERSION));
    log.useStoredLevel(Config::storedLogLevel());
    // Desktops match the running window to the installed menu entry and icon by this name.
    QGuiApplication::setDesktopFileName(QStringLiteral(DZ_APP_ID));
    // Probing the sound devices takes longer than loading the panel: it runs beside it, and the
    // streams open once both are done. With no stream set to a sound device it waits until the
    // devices are asked for.
    AudioApi::instance()->prepare(Config::storedHostApis());
    setToolkitEnvironment();

    const int exitCode = runApplication(argc, argv);

    AudioApi::instance()->waitUntilLoaded();
    while (portaudio::System::exists())
        portaudio::System::terminate();
    qInstallMessageHandler(nullptr);
    return exitCode;
}
