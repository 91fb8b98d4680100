#include "Application.h"
#include "AudioApi.h"
#include "LogSetup.h"
#include "QtMessageBridge.h"

#include <QNetworkProxy>
#include <QQuickWindow>
#include <QtQml/qqmlextensionplugin.h>

#include <portaudiocpp/System.hxx>

Q_IMPORT_QML_PLUGIN(contentPlugin)
Q_IMPORT_QML_PLUGIN(BackendInterfacePlugin)

namespace {

constexpr int failedStartExitCode = 50;

void setToolkitEnvironment()
{
    qputenv("QT_ENABLE_HIGHDPI_SCALING", "0");
    qputenv("QT_LOGGING_RULES", "qt.qml.connections=false");
    qputenv("QML_COMPAT_RESOLVE_URLS_ON_ASSIGNMENT", "1");
    qputenv("QT_QUICK_CONTROLS_CONF", ":/qtquickcontrols2.conf");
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

int runApplication(int argc, char **argv)
{
    Application app(argc, argv);
    if (!app.init())
        return failedStartExitCode;
    const int result = app.exec();
    app.finalize();
    return result;
}

} // namespace

int main(int argc, char **argv)
{
    LogSetup log;
    qInstallMessageHandler(qtLog);

    portaudio::System::initialize();
    AudioApi::instance()->refresh();

    QCoreApplication::setOrganizationName("ZarerOruviv");
    QCoreApplication::setApplicationName("DezavUzavazIzirer");
    setToolkitEnvironment();

    const int exitCode = runApplication(argc, argv);

    if (portaudio::System::exists())
        portaudio::System::terminate();
    qInstallMessageHandler(nullptr);
    return exitCode;
}
