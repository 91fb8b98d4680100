#include "Application.h"

#include "AudioManager.h"
#include "CwComKeyer.h"
#include "WinkeyEmulator.h"

#include "CWModel.h"
#include "Config.h"
#include "RadioEventManager.h"
#include "RadioInterface.h"
#include "ReadingPacer.h"
#include "RemoteConfigModel.h"
#include "Task.h"
#include "TcpClient.h"
#include "UdpClient.h"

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

Application::~Application()
{
    delete m_eventManager;
}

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
    connectCwKeying(cwInput());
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

void Application::createWorkers()
{
    // 1a: the control channel; only its thread has the application as parent, and the
    // channel quits that thread itself once it has closed its connection.
    m_tcpClient = new TcpClient();
    QThread *tcpThread = moveToNewThread(m_tcpClient, "TcpClient", "TcpThread", this);
    connect(m_tcpClient, &TcpClient::availableStopThread, tcpThread, &QThread::quit, Qt::DirectConnection);

    // 1b: the datagram channel; its constructor joins it to the audio manager's ready signals.
    m_udpClient = new UdpClient();
    m_sMeterPacer = new ReadingPacer(m_udpClient);
    moveToNewThread(m_udpClient, "UdpClient", "udp_thread");

    // 1d: the paddle keyer; its constructor follows the CW speed, pitch and level settings.
    m_cwComKeyer = new CwComKeyer();
    moveToNewThread(m_cwComKeyer, "CwComKeyer", "CwComKeyerThread");

    // 1f: the keyer emulator; its constructor follows the port setting and stores the speeds
    // a logging program sets.
    m_winkeyEmulator = new WinkeyEmulator();
    moveToNewThread(m_winkeyEmulator, "WinkeyEmulator", "wkThread");
}

bool Application::createEventManager(RadioInterface *fromGui, RadioInterface *toGui)
{
    m_eventManager = new RadioEventManager();
    if (!m_eventManager->init(fromGui, toGui) || !fromGui || !toGui) {
        LOG4CPLUS_FATAL(appLogger(), "Cannot find the panel's radio interfaces");
        return false;
    }
    return true;
}

void Application::connectControlLink(RadioInterface *fromGui, RadioInterface *toGui)
{
    connect(m_tcpClient->thread(), &QThread::started, m_tcpClient, &TcpClient::connectToRadio,
            Qt::QueuedConnection);
    connect(m_eventManager, &RadioEventManager::sendTask, m_tcpClient, &TcpClient::sendTask);
    connect(m_tcpClient, &TcpClient::receiveAntennaSwitcherTask, m_eventManager,
            &RadioEventManager::handleTask);
    connect(m_tcpClient, &TcpClient::receivePinsTask, m_eventManager, &RadioEventManager::handleTask);
    connect(m_tcpClient, &TcpClient::receiveRadioSettingsTask, m_eventManager,
            &RadioEventManager::handleTask);
    connect(m_tcpClient, &TcpClient::receiveRadioMeasurementTask, m_eventManager,
            &RadioEventManager::handleTask);
    connect(m_tcpClient, &TcpClient::receiveClientTask, m_eventManager, &RadioEventManager::handleTask);
    if (RemoteConfigModel *remote = remoteConfig()) {
        connect(m_tcpClient, &TcpClient::receiveRemoteSettingsTask, remote, &RemoteConfigModel::handleTask);
        connect(remote, &RemoteConfigModel::sendTask, m_tcpClient, &TcpClient::sendTask);
    } else {
        LOG4CPLUS_WARN(appLogger(), "Cannot find the remote configuration model RemoteModel");
    }
    connect(m_tcpClient, &TcpClient::disconnectedRadio, m_eventManager, &RadioEventManager::handleConnectOff);
    connect(m_tcpClient, &TcpClient::versionNotSupported, toGui, &RadioInterface::infoMessage);
}

void Application::connectCwKeying(CWModel *cw)
{
    // The CW window's text and the paddle's elements go to the box's keyer; the box's echo and
    // speed come back to the CW window, and the stored speed goes out on every change and
    // whenever the link comes up. A keyer program's text and clear requests reach the CW model.
    if (cw) {
        connect(cw, &CWModel::sendTask, m_tcpClient, &TcpClient::sendTask);
        connect(m_tcpClient, &TcpClient::receiveCwxTask, cw, &CWModel::handleTask);
        if (Config *config = Config::instance())
            connect(config, &Config::cwxWPMChanged, cw, &CWModel::sendWpm);
        connect(m_eventManager, &RadioInterface::connectOn, cw, &CWModel::sendCurrentWpm);
    } else {
        LOG4CPLUS_WARN(appLogger(), "Cannot find the CW model");
    }
    connect(m_cwComKeyer->thread(), &QThread::started, m_cwComKeyer, &CwComKeyer::initialize);
    connect(m_cwComKeyer, &CwComKeyer::sendTask, m_tcpClient, &TcpClient::sendTask);
    connect(m_winkeyEmulator->thread(), &QThread::started, m_winkeyEmulator, &WinkeyEmulator::initialize);
    if (cw) {
        connect(m_winkeyEmulator, &WinkeyEmulator::winkeyText, cw, &CWModel::addText);
        connect(m_winkeyEmulator, &WinkeyEmulator::winkeyClearBuffer, cw, qOverload<>(&CWModel::clean));
    }
}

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

void Application::connectDatagramLink(RadioInterface *toGui)
{
    // The link quality goes to the panel; set before the thread starts.
    m_udpClient->setGuiInterface(toGui);
    connect(m_eventManager, &RadioInterface::connectOn, m_udpClient, &UdpClient::startUdp);
    connect(m_eventManager, &RadioInterface::connectOff, m_udpClient, &UdpClient::stopUdp);
    // The S-meter comes with every audio datagram, 50 times a second. The panel gets the latest
    // reading at most every 40 ms; paced on the datagram channel's thread, a reading held back
    // never wakes the panel's thread, and one held back when transmitting starts is forgotten.
    connect(m_udpClient, &UdpClient::s_meter, m_sMeterPacer, &ReadingPacer::offer);
    connect(m_sMeterPacer, &ReadingPacer::released, toGui, &RadioInterface::s_meter);
    connect(toGui, &RadioInterface::txOn, m_sMeterPacer, &ReadingPacer::drop);
    connect(m_udpClient, &UdpClient::power_meter, toGui, &RadioInterface::power_meter);
    connect(m_eventManager, &RadioInterface::power_meter, toGui, &RadioInterface::power_meter);
    connect(m_eventManager, &RadioInterface::swr_meter, toGui, &RadioInterface::swr_meter);
}

void Application::connectAudio(RadioInterface *fromGui)
{
    AudioManager *audio = AudioManager::getInstance();
    connect(fromGui, &RadioInterface::txOn, audio, &AudioManager::setAudioCaptureTypeToMic);
    connect(fromGui, &RadioInterface::txOff, audio, &AudioManager::resetAudioCaptureType);
    connect(fromGui, &RadioInterface::volumeOff, audio, &AudioManager::muteOn);
    connect(fromGui, &RadioInterface::volumeOn, audio, &AudioManager::muteOff);
    connect(fromGui, &RadioInterface::microphoneOff, audio, &AudioManager::micOff);
    connect(fromGui, &RadioInterface::microphoneOn, audio, &AudioManager::micOn);
    if (RemoteConfigModel *remote = remoteConfig()) {
        connect(remote, &RemoteConfigModel::compressAudioChanged, audio, &AudioManager::needCompressAudio);
        connect(remote, &RemoteConfigModel::mtuSizeChanged, audio, &AudioManager::mtuSize);
    }
}

void Application::connectFinalisation()
{
    connect(this, &Application::stopApplication, m_tcpClient, &TcpClient::finalise);
    // Before the channel quits its thread: a reading still held back must not leave the pacer's
    // timer running in a thread that is gone.
    connect(this, &Application::stopApplication, m_sMeterPacer, &ReadingPacer::drop);
    connect(this, &Application::stopApplication, m_udpClient, &UdpClient::finalise);
    connect(this, &Application::stopApplication, m_cwComKeyer, &CwComKeyer::finalise);
    connect(this, &Application::stopApplication, m_winkeyEmulator, &WinkeyEmulator::finilase);
}

void Application::startThreads()
{
    // Order: "wkThread", "catThread", "TcpThread", "udp_thread", "FootSwitchThread", "CwComKeyerThread".
    m_winkeyEmulator->thread()->start(QThread::InheritPriority);
    m_tcpClient->thread()->start(QThread::InheritPriority);
    m_udpClient->thread()->start(QThread::InheritPriority);
    m_cwComKeyer->thread()->start(QThread::InheritPriority);
}

QList<QObject *> Application::stopList() const
{
    // Stop order: TCIServer, UdpClient, FootSwitch, CwComKeyer, CatTS2000Emulator,
    // WinkeyEmulator, FlexControl, TcpClient; workers never created are skipped.
    const QList<QObject *> inOrder{m_udpClient, m_cwComKeyer, m_winkeyEmulator, m_tcpClient};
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
    AudioManager::getInstance()->stopAll();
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
