#include "Application.h"

#include "Config.h"
#include "RadioInterface.h"
#include "Task.h"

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
    return assemble();
}

bool Application::assemble()
{
    RadioInterface *from = fromGui();
    RadioInterface *to = toGui();
    if (!from || !to) {
        LOG4CPLUS_FATAL(appLogger(), "Cannot find the panel's radio interfaces");
        return false;
    }
    announceStoredStep(to);
    if (Config *config = Config::instance())
        connect(to, &RadioInterface::step, config, &Config::setStep);
    startThreads();
    return true;
}

void Application::announceStoredStep(RadioInterface *toGui)
{
    if (Config *config = Config::instance())
        emit toGui->step(config->step());
}

void Application::startThreads() {}

QList<QObject *> Application::stopList() const
{
    return {};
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
