#include "Application.h"

#include "Config.h"
#include "RadioInterface.h"
#include "Task.h"

#include <QQmlEngine>
#include <QThread>

#include <log4cplus/logger.h>
#include <log4cplus/loggingmacros.h>

namespace {

const log4cplus::Logger &appLogger()
{
    static const log4cplus::Logger logger = log4cplus::Logger::getInstance("Application");
    return logger;
}

} // namespace

Application::Application(int &argc, char **argv)
    : BaseApplication(argc, argv)
{
    setImportPath("qrc:/qt/qml/");
}

Application::~Application() = default;

bool Application::init()
{
    Task::registerMetaType();
    RadioInterface::registerMetaTypes();
    if (!BaseApplication::init())
        return false;
    // The workers read their settings through Config::instance(): the engine creates the store
    // now even if the panel has not used it yet.
    if (!Config::instance())
        engine().singletonInstance<Config *>(qmlTypeId("BackendInterface", 1, 0, "Config"));
    return assemble();
}

bool Application::assemble()
{
    createWorkers();
    RadioInterface *from = fromGui();
    RadioInterface *to = toGui();
    if (!createEventManager(from, to))
        return false;
    connectControlLink(from, to);
    connectSettings(to);
    connectDatagramLink(to);
    connectAudio(from);
    connectFinalisation();
    startThreads();
    return true;
}

QThread *Application::moveToNewThread(QObject *worker, const QString &objectName, const QString &threadName,
                                      QObject *threadParent)
{
    auto *thread = new QThread(threadParent);
    thread->setObjectName(threadName);
    worker->setObjectName(objectName);
    worker->moveToThread(thread);
    return thread;
}

void Application::createWorkers() {}

bool Application::createEventManager(RadioInterface *fromGui, RadioInterface *toGui)
{
    if (!fromGui || !toGui) {
        LOG4CPLUS_FATAL(appLogger(), "Cannot find the panel's radio interfaces");
        return false;
    }
    return true;
}

void Application::connectControlLink(RadioInterface *fromGui, RadioInterface *toGui) {}

void Application::connectSettings(RadioInterface *toGui)
{
    announceStoredStep(toGui);
    if (Config *config = Config::instance())
        connect(toGui, &RadioInterface::step, config, &Config::setStep);
}

void Application::announceStoredStep(RadioInterface *toGui)
{
    if (Config *config = Config::instance())
        emit toGui->step(config->step());
}

void Application::connectDatagramLink(RadioInterface *toGui) {}

void Application::connectAudio(RadioInterface *fromGui) {}

void Application::connectFinalisation() {}

void Application::startThreads() {}

QList<QObject *> Application::stopList() const
{
    // Stop order: TCIServer, UdpClient, FootSwitch, CwComKeyer, CatTS2000Emulator,
    // WinkeyEmulator, FlexControl, TcpClient; workers never created are skipped.
    const QList<QObject *> inOrder{};
    QList<QObject *> created;
    for (QObject *worker : inOrder) {
        if (worker)
            created.append(worker);
    }
    return created;
}

void Application::finalize()
{
    const QList<QObject *> workers = stopList();
    QList<QThread *> threads;
    for (QObject *worker : workers)
        threads.append(worker->thread());

    emit stopApplication();
    LOG4CPLUS_INFO(appLogger(), "Finilise");

    for (QThread *thread : threads) {
        const std::string name = thread->objectName().toStdString();
        LOG4CPLUS_DEBUG(appLogger(), "Waiting thread: " << name << " " << static_cast<const void *>(thread));
        thread->wait();
        LOG4CPLUS_DEBUG(appLogger(), "Stopped thread: " << name);
        delete thread;
        LOG4CPLUS_DEBUG(appLogger(), "Deleted thread: " << name);
    }
    for (QObject *worker : workers) {
        const std::string name = worker->objectName().toStdString();
        delete worker;
        LOG4CPLUS_DEBUG(appLogger(), "Deleted object: " << name);
    }
    LOG4CPLUS_DEBUG(appLogger(), Q_FUNC_INFO << " exited");
}
