#include "Application.h"

#include "AudioManager.h"
#include "CloudClient.h"
#include "CwComKeyer.h"
#include "WinkeyEmulator.h"

#include "CWModel.h"
#include "CatTS2000Emulator.h"
#include "Config.h"
#include "FlexControl.h"
#include "FootSwitch.h"
#include "HappensBefore.h"
#include "ListenerState.h"
#include "RadioEventManager.h"
#include "RadioInterface.h"
#include "ReadingPacer.h"
#include "RemoteConfigModel.h"
#include "TCIServer.h"
#include "Task.h"
#include "TcpClient.h"
#include "TransmitGuard.h"
#include "UdpClient.h"
#include "UnkeyHandshake.h"
#include "WorkerThread.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QQmlEngine>
#include <QThread>
#include <QTimer>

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
    delete m_transmitGuard;
    delete m_eventManager;
}

void Application::setKnobPortLister(SerialPortLister lister)
{
    m_knobPortLister = std::move(lister);
}

void Application::setFootSwitchLines(std::shared_ptr<ModemLines> lines)
{
    m_footSwitchLines = std::move(lines);
}

void Application::setPaddleLines(std::shared_ptr<ModemLines> lines)
{
    m_paddleLines = std::move(lines);
}

bool Application::init()
{
    Task::registerMetaType();
    RadioInterface::registerMetaTypes();
    // Not part of the assembly: known by name so that it can be created when it is wanted.
    CloudClient::registerMetaType();
    // The settings store the panel builds asks the secret store only once the panel shows.
    Config::setPasswordReadOnRequest(true);
    const bool loaded = BaseApplication::init();
    Config::setPasswordReadOnRequest(false);
    if (!loaded)
        return false;
    // The workers read their settings through Config::instance(): the engine creates the store
    // now even if the panel has not used it yet.
    if (!Config::instance())
        engine().singletonInstance<Config *>(qmlTypeId("BackendInterface", 1, 0, "Config"));
    readPasswordOncePanelShows();
    return assemble();
}

void Application::readPasswordOncePanelShows()
{
    Config *config = Config::instance();
    if (!config)
        return;
    connect(this, &BaseApplication::panelShown, config, &Config::readPassword, Qt::SingleShotConnection);
    // A window the desktop never exposes paints no frame; the login must not wait for one.
    QTimer::singleShot(passwordReadLatestMs, config, &Config::readPassword);
}

bool Application::assemble()
{
    createWorkers();
    RadioInterface *from = fromGui();
    RadioInterface *to = toGui();
    if (!createEventManager(from, to))
        return false;
    CWModel *cw = cwInput();
    if (!cw)
        LOG4CPLUS_WARN(appLogger(), "Cannot find the CW model");
    connectControlLink(from, to, cw);
    // The panel starts with the stored tuning step; only later changes are stored.
    announceStoredStep(to);
    connectSettings(to, cw);
    connectDatagramLink(cw);
    connectAudio(from);
    connectMeters(to);
    connectFootSwitchAndPaddle();
    connectCatEmulator(from, to);
    connectKeyerEmulator(cw);
    connectTransmitGuard(from, to, cw);
    connectFinalisation();
    startThreads();
    createFlexControl(from, to);
    createTciServer();
    return true;
}

QThread *Application::moveToNewThread(QObject *worker, const QString &objectName, const QString &threadName,
                                      QObject *threadParent)
{
    return moveToWorkerThread(worker, objectName, threadName, threadParent);
}

void Application::createWorkers()
{
    // The control channel; only its thread has the application as parent, and the
    // channel quits that thread itself once it has closed its connection.
    m_tcpClient = new TcpClient();
    // The way out hands its unkeying to the channel's thread and waits for the answer here.
    m_unkeyHandshake = std::make_shared<UnkeyHandshake>();
    m_tcpClient->setUnkeyHandshake(m_unkeyHandshake);
    QThread *tcpThread = moveToNewThread(m_tcpClient, "TcpClient", "TcpThread", this);
    DZ_WIRE(m_wiring, m_tcpClient, &TcpClient::availableStopThread, tcpThread, &QThread::quit,
            Qt::DirectConnection);

    // The datagram channel; its constructor joins it to the audio manager's ready signals.
    m_udpClient = new UdpClient();
    m_sMeterPacer = new ReadingPacer(m_udpClient);
    moveToNewThread(m_udpClient, "UdpClient", "udp_thread");

    // The serial accessories; each follows its port setting.
    m_footSwitch = new FootSwitch();
    if (m_footSwitchLines)
        m_footSwitch->setModemLines(m_footSwitchLines);
    moveToNewThread(m_footSwitch, "FootSwitch", "FootSwitchThread");

    // The paddle keyer's constructor follows the CW speed, pitch and level settings too.
    m_cwComKeyer = new CwComKeyer();
    if (m_paddleLines)
        m_cwComKeyer->setModemLines(m_paddleLines);
    moveToNewThread(m_cwComKeyer, "CwComKeyer", "CwComKeyerThread");

    m_catEmulator = new CatTS2000Emulator();
    moveToNewThread(m_catEmulator, "catTS2000Emulator", "catThread");

    // The keyer emulator's constructor also stores the speeds a logging program sets.
    m_winkeyEmulator = new WinkeyEmulator();
    moveToNewThread(m_winkeyEmulator, "WinkeyEmulator", "wkThread");
}

bool Application::createEventManager(RadioInterface *fromGui, RadioInterface *toGui)
{
    m_eventManager = new RadioEventManager();
    m_eventManager->setObjectName("RadioEventManager");
    if (!m_eventManager->init(fromGui, toGui) || !fromGui || !toGui) {
        LOG4CPLUS_FATAL(appLogger(), "Cannot find the panel's radio interfaces");
        return false;
    }
    m_transmitGuard = new TransmitGuard();
    m_transmitGuard->setObjectName("TransmitGuard");
    return true;
}

void Application::connectControlLink(RadioInterface *fromGui, RadioInterface *toGui, CWModel *cw)
{
    DZ_WIRE(m_wiring, m_tcpClient->thread(), &QThread::started, m_tcpClient, &TcpClient::connectToRadio,
            Qt::QueuedConnection);
    // The CW window's text goes to the box's keyer, whose echo and speed come back to it.
    if (cw) {
        DZ_WIRE(m_wiring, cw, &CWModel::sendTask, m_tcpClient, &TcpClient::sendTask);
        DZ_WIRE(m_wiring, m_tcpClient, &TcpClient::receiveCwxTask, cw, &CWModel::handleTask);
    }
    DZ_WIRE(m_wiring, m_eventManager, &RadioEventManager::sendTask, m_tcpClient, &TcpClient::sendTask);
    DZ_WIRE(m_wiring, m_tcpClient, &TcpClient::receiveAntennaSwitcherTask, m_eventManager,
            &RadioEventManager::handleTask);
    DZ_WIRE(m_wiring, m_tcpClient, &TcpClient::receivePinsTask, m_eventManager,
            &RadioEventManager::handleTask);
    DZ_WIRE(m_wiring, m_tcpClient, &TcpClient::receiveRadioSettingsTask, m_eventManager,
            &RadioEventManager::handleTask);
    DZ_WIRE(m_wiring, m_tcpClient, &TcpClient::receiveRadioMeasurementTask, m_eventManager,
            &RadioEventManager::handleTask);
    DZ_WIRE(m_wiring, m_tcpClient, &TcpClient::receiveClientTask, m_eventManager,
            &RadioEventManager::handleTask);
    if (RemoteConfigModel *remote = remoteConfig()) {
        DZ_WIRE(m_wiring, m_tcpClient, &TcpClient::receiveRemoteSettingsTask, remote,
                &RemoteConfigModel::handleTask);
        DZ_WIRE(m_wiring, remote, &RemoteConfigModel::sendTask, m_tcpClient, &TcpClient::sendTask);
    } else {
        LOG4CPLUS_WARN(appLogger(), "Cannot find the remote configuration model RemoteModel");
    }
    DZ_WIRE(m_wiring, m_tcpClient, &TcpClient::disconnectedRadio, m_eventManager,
            &RadioEventManager::handleConnectOff);
    DZ_WIRE(m_wiring, m_tcpClient, &TcpClient::versionNotSupported, toGui, &RadioInterface::infoMessage);
}

void Application::connectSettings(RadioInterface *toGui, CWModel *cw)
{
    Config *config = Config::instance();
    if (!config)
        return;
    // A speed stored from anywhere (the CW window, a keyer program, the box) goes to the box.
    if (cw)
        DZ_WIRE(m_wiring, config, &Config::cwxWPMChanged, cw, &CWModel::sendWpm);
    DZ_WIRE(m_wiring, toGui, &RadioInterface::step, config, &Config::setStep);
    // Another box, login or port: the control channel goes to it at once.
    DZ_WIRE(m_wiring, config, &Config::addressChanged, m_tcpClient, &TcpClient::handleSettingsChanged);
    DZ_WIRE(m_wiring, config, &Config::tcpPortChanged, m_tcpClient, &TcpClient::handleSettingsChanged);
    DZ_WIRE(m_wiring, config, &Config::udpPortChanged, m_tcpClient, &TcpClient::handleSettingsChanged);
    DZ_WIRE(m_wiring, config, &Config::userChanged, m_tcpClient, &TcpClient::handleSettingsChanged);
    DZ_WIRE(m_wiring, config, &Config::passwordChanged, m_tcpClient, &TcpClient::handleSettingsChanged);
}

void Application::announceStoredStep(RadioInterface *toGui)
{
    if (Config *config = Config::instance())
        emit toGui->step(config->step());
}

void Application::connectDatagramLink(CWModel *cw)
{
    DZ_WIRE(m_wiring, m_eventManager, &RadioInterface::connectOn, m_udpClient, &UdpClient::startUdp);
    DZ_WIRE(m_wiring, m_eventManager, &RadioInterface::connectOff, m_udpClient, &UdpClient::stopUdp);
    // The stored keying speed goes out whenever the link comes up; text goes out only while it is.
    if (cw) {
        DZ_WIRE(m_wiring, m_eventManager, &RadioInterface::connectOn, cw, &CWModel::sendCurrentWpm);
        DZ_WIRE(m_wiring, m_eventManager, &RadioInterface::connectOn, cw, &CWModel::handleConnectOn);
        DZ_WIRE(m_wiring, m_eventManager, &RadioInterface::connectOff, cw, &CWModel::handleConnectOff);
    }
}

void Application::connectAudio(RadioInterface *fromGui)
{
    AudioManager *audio = AudioManager::getInstance();
    DZ_WIRE(m_wiring, fromGui, &RadioInterface::txOn, audio, &AudioManager::setAudioCaptureTypeToMic);
    DZ_WIRE(m_wiring, fromGui, &RadioInterface::txOff, audio, &AudioManager::resetAudioCaptureType);
    DZ_WIRE(m_wiring, fromGui, &RadioInterface::volumeOff, audio, &AudioManager::muteOn);
    DZ_WIRE(m_wiring, fromGui, &RadioInterface::volumeOn, audio, &AudioManager::muteOff);
    DZ_WIRE(m_wiring, fromGui, &RadioInterface::microphoneOff, audio, &AudioManager::micOff);
    DZ_WIRE(m_wiring, fromGui, &RadioInterface::microphoneOn, audio, &AudioManager::micOn);
    if (RemoteConfigModel *remote = remoteConfig()) {
        DZ_WIRE(m_wiring, remote, &RemoteConfigModel::compressAudioChanged, audio,
                &AudioManager::needCompressAudio);
        DZ_WIRE(m_wiring, remote, &RemoteConfigModel::mtuSizeChanged, audio, &AudioManager::mtuSize);
    }
}

void Application::connectMeters(RadioInterface *toGui)
{
    // The link quality goes to the panel; set before the thread starts.
    m_udpClient->setGuiInterface(toGui);
    // The S-meter comes with every audio datagram, 50 times a second. The panel gets the latest
    // reading at most every 40 ms; paced on the datagram channel's thread, a reading held back
    // never wakes the panel's thread, and one held back when transmitting starts is forgotten.
    DZ_WIRE(m_wiring, m_udpClient, &UdpClient::s_meter, m_sMeterPacer, &ReadingPacer::offer);
    DZ_WIRE(m_wiring, m_sMeterPacer, &ReadingPacer::released, toGui, &RadioInterface::s_meter);
    DZ_WIRE(m_wiring, toGui, &RadioInterface::txOn, m_sMeterPacer, &ReadingPacer::drop);
    // A reading held back when the link goes is no longer the radio's.
    DZ_WIRE(m_wiring, m_eventManager, &RadioInterface::connectOff, m_sMeterPacer, &ReadingPacer::drop);
    DZ_WIRE(m_wiring, m_udpClient, &UdpClient::power_meter, toGui, &RadioInterface::power_meter);
    DZ_WIRE(m_wiring, m_eventManager, &RadioInterface::power_meter, toGui, &RadioInterface::power_meter);
    DZ_WIRE(m_wiring, m_eventManager, &RadioInterface::swr_meter, toGui, &RadioInterface::swr_meter);
}

void Application::connectFootSwitchAndPaddle()
{
    AudioManager *audio = AudioManager::getInstance();
    DZ_WIRE(m_wiring, m_footSwitch->thread(), &QThread::started, m_footSwitch, &FootSwitch::initialize);
    DZ_WIRE(m_wiring, m_cwComKeyer->thread(), &QThread::started, m_cwComKeyer, &CwComKeyer::initialize);
    DZ_WIRE(m_wiring, m_cwComKeyer, &CwComKeyer::sendTask, m_tcpClient, &TcpClient::sendTask);
    // The foot switch transmits with the microphone, as the panel's push-to-talk does.
    DZ_WIRE(m_wiring, m_footSwitch, &FootSwitch::footSwitchPressed, m_eventManager,
            &RadioEventManager::handleTxOn);
    DZ_WIRE(m_wiring, m_footSwitch, &FootSwitch::footSwitchUnpressed, m_eventManager,
            &RadioEventManager::handleTxOff);
    DZ_WIRE(m_wiring, m_footSwitch, &FootSwitch::footSwitchPressed, audio,
            &AudioManager::setAudioCaptureTypeToMic);
    DZ_WIRE(m_wiring, m_footSwitch, &FootSwitch::footSwitchUnpressed, audio,
            &AudioManager::resetAudioCaptureType);
}

void Application::connectCatEmulator(RadioInterface *fromGui, RadioInterface *toGui)
{
    CatTS2000Emulator *cat = m_catEmulator;
    DZ_WIRE(m_wiring, cat->thread(), &QThread::started, cat, &CatTS2000Emulator::initialize);
    // The frequencies as the panel shows them; the rest as the box reports it.
    DZ_WIRE(m_wiring, fromGui, &RadioInterface::changeFreqVfoA, cat, &CatTS2000Emulator::setVfoA);
    DZ_WIRE(m_wiring, fromGui, &RadioInterface::changeFreqVfoB, cat, &CatTS2000Emulator::setVfoB);
    DZ_WIRE(m_wiring, toGui, &RadioInterface::modulation, cat, &CatTS2000Emulator::setModeA);
    DZ_WIRE(m_wiring, toGui, &RadioInterface::changeFreqVfoA, cat, &CatTS2000Emulator::setVfoA);
    DZ_WIRE(m_wiring, toGui, &RadioInterface::changeFreqVfoB, cat, &CatTS2000Emulator::setVfoB);
    DZ_WIRE(m_wiring, toGui, &RadioInterface::turnOn, cat, &CatTS2000Emulator::radioIsOn);
    DZ_WIRE(m_wiring, toGui, &RadioInterface::turnOff, cat, &CatTS2000Emulator::radioIsOff);
    DZ_WIRE(m_wiring, m_eventManager, &RadioInterface::txOn, cat, &CatTS2000Emulator::txOn);
    DZ_WIRE(m_wiring, m_eventManager, &RadioInterface::txOff, cat, &CatTS2000Emulator::txOff);
    DZ_WIRE(m_wiring, m_eventManager, &RadioInterface::splitOn, cat, &CatTS2000Emulator::splitOn);
    DZ_WIRE(m_wiring, m_eventManager, &RadioInterface::splitOff, cat, &CatTS2000Emulator::splitOff);
    // A frequency typed into the CAT program is shown on the panel, which sends it to the radio.
    DZ_WIRE(m_wiring, cat, &CatTS2000Emulator::freqVfoA, toGui, &RadioInterface::changeFreqVfoA);
    DZ_WIRE(m_wiring, cat, &CatTS2000Emulator::freqVfoB, toGui, &RadioInterface::changeFreqVfoB);
    // Mode, split and the choice of VFO go to the box; the panel shows what the box reports.
    DZ_WIRE(m_wiring, cat, &CatTS2000Emulator::setModulation, m_eventManager,
            &RadioEventManager::handleModulation);
    DZ_WIRE(m_wiring, cat, &CatTS2000Emulator::setSplitOn, m_eventManager, &RadioEventManager::handleSplitOn);
    DZ_WIRE(m_wiring, cat, &CatTS2000Emulator::setSplitOff, m_eventManager,
            &RadioEventManager::handleSplitOff);
    DZ_WIRE(m_wiring, cat, &CatTS2000Emulator::swapVfos, m_eventManager, &RadioEventManager::handleAb);
    // A transmitter keyed by CAT takes its audio from the virtual audio cable.
    AudioManager *audio = AudioManager::getInstance();
    DZ_WIRE(m_wiring, cat, &CatTS2000Emulator::setTxOn, m_eventManager, &RadioEventManager::handleTxOn);
    DZ_WIRE(m_wiring, cat, &CatTS2000Emulator::setTxOff, m_eventManager, &RadioEventManager::handleTxOff);
    DZ_WIRE(m_wiring, cat, &CatTS2000Emulator::setTxOn, audio, &AudioManager::setAudioCaptureTypeToVAC);
    DZ_WIRE(m_wiring, cat, &CatTS2000Emulator::setTxOff, audio, &AudioManager::resetAudioCaptureType);
}

void Application::connectKeyerEmulator(CWModel *cw)
{
    DZ_WIRE(m_wiring, m_winkeyEmulator->thread(), &QThread::started, m_winkeyEmulator,
            &WinkeyEmulator::initialize);
    // A keyer program's text and clear requests reach the CW window.
    if (cw) {
        DZ_WIRE(m_wiring, m_winkeyEmulator, &WinkeyEmulator::winkeyText, cw, &CWModel::addText);
        DZ_WIRE(m_wiring, m_winkeyEmulator, &WinkeyEmulator::winkeyClearBuffer, cw,
                qOverload<>(&CWModel::clean));
    }
    // What the box has keyed: the keyer's status stays busy until then.
    DZ_WIRE(m_wiring, m_tcpClient, &TcpClient::receiveCwxTask, m_winkeyEmulator,
            &WinkeyEmulator::handleCwxTask);
}

void Application::connectTransmitGuard(RadioInterface *fromGui, RadioInterface *toGui, CWModel *cw)
{
    TransmitGuard *guard = m_transmitGuard;
    // Every source of transmit but the TCI server, which comes last; then the box's reports.
    DZ_WIRE(m_wiring, fromGui, &RadioInterface::txOn, guard, &TransmitGuard::panelTxOn);
    DZ_WIRE(m_wiring, fromGui, &RadioInterface::txOff, guard, &TransmitGuard::panelTxOff);
    DZ_WIRE(m_wiring, m_footSwitch, &FootSwitch::footSwitchPressed, guard, &TransmitGuard::footSwitchPressed);
    DZ_WIRE(m_wiring, m_footSwitch, &FootSwitch::footSwitchUnpressed, guard,
            &TransmitGuard::footSwitchReleased);
    DZ_WIRE(m_wiring, m_catEmulator, &CatTS2000Emulator::setTxOn, guard, &TransmitGuard::catTxOn);
    DZ_WIRE(m_wiring, m_catEmulator, &CatTS2000Emulator::setTxOff, guard, &TransmitGuard::catTxOff);
    DZ_WIRE(m_wiring, m_cwComKeyer, &CwComKeyer::sendTask, guard, &TransmitGuard::followPaddle);
    if (cw)
        DZ_WIRE(m_wiring, cw, &CWModel::keyingChanged, guard, &TransmitGuard::followCwText);
    DZ_WIRE(m_wiring, m_eventManager, &RadioInterface::txOn, guard, &TransmitGuard::boxTxOn);
    DZ_WIRE(m_wiring, m_eventManager, &RadioInterface::txOff, guard, &TransmitGuard::boxTxOff);
    DZ_WIRE(m_wiring, m_eventManager, &RadioInterface::connectOn, guard, &TransmitGuard::linkUp);
    DZ_WIRE(m_wiring, m_eventManager, &RadioInterface::connectOff, guard, &TransmitGuard::linkDown);
    // What it switches off goes to the box; every source lets go; the panel shows why.
    DZ_WIRE(m_wiring, guard, &TransmitGuard::sendTask, m_tcpClient, &TcpClient::sendTask);
    DZ_WIRE(m_wiring, guard, &TransmitGuard::releaseSources, AudioManager::getInstance(),
            &AudioManager::resetAudioCaptureType);
    DZ_WIRE(m_wiring, guard, &TransmitGuard::releaseSources, m_footSwitch, &FootSwitch::releaseUntilLifted);
    DZ_WIRE(m_wiring, guard, &TransmitGuard::releaseSources, m_cwComKeyer, &CwComKeyer::releaseUntilLifted);
    if (cw)
        DZ_WIRE(m_wiring, guard, &TransmitGuard::releaseSources, cw, &CWModel::forgetUnkeyed);
    DZ_WIRE(m_wiring, guard, &TransmitGuard::transmitReleased, toGui, &RadioInterface::transmitReleased);
    if (Config *config = Config::instance()) {
        guard->setTimeoutMinutes(config->txTimeoutMinutes());
        DZ_WIRE(m_wiring, config, &Config::txTimeoutMinutesChanged, guard, &TransmitGuard::setTimeoutMinutes);
    }
}

void Application::connectFinalisation()
{
    DZ_WIRE(m_wiring, this, &Application::stopApplication, m_tcpClient, &TcpClient::finalise);
    // A reading still held back is not shown after the panel has asked to stop.
    DZ_WIRE(m_wiring, this, &Application::stopApplication, m_sMeterPacer, &ReadingPacer::drop);
    DZ_WIRE(m_wiring, this, &Application::stopApplication, m_udpClient, &UdpClient::finalise);
    DZ_WIRE(m_wiring, this, &Application::stopApplication, m_footSwitch, &FootSwitch::finalise);
    DZ_WIRE(m_wiring, this, &Application::stopApplication, m_cwComKeyer, &CwComKeyer::finalise);
    DZ_WIRE(m_wiring, this, &Application::stopApplication, m_catEmulator, &CatTS2000Emulator::finilase);
    DZ_WIRE(m_wiring, this, &Application::stopApplication, m_winkeyEmulator, &WinkeyEmulator::finilase);
}

void Application::startThreads()
{
    // Order: "wkThread", "catThread", "TcpThread", "udp_thread", "FootSwitchThread", "CwComKeyerThread".
    m_winkeyEmulator->thread()->start(QThread::InheritPriority);
    m_catEmulator->thread()->start(QThread::InheritPriority);
    m_tcpClient->thread()->start(QThread::InheritPriority);
    m_udpClient->thread()->start(QThread::InheritPriority);
    m_footSwitch->thread()->start(QThread::InheritPriority);
    m_cwComKeyer->thread()->start(QThread::InheritPriority);
}

void Application::createFlexControl(RadioInterface *fromGui, RadioInterface *toGui)
{
    m_flexControl = new FlexControl();
    if (m_knobPortLister)
        m_flexControl->setPortLister(m_knobPortLister);
    QThread *thread = moveToNewThread(m_flexControl, "FlexControl", "flexcontrol_th");
    DZ_WIRE(m_wiring, thread, &QThread::started, m_flexControl, &FlexControl::initialize);
    thread->start(QThread::InheritPriority);
    DZ_WIRE(m_wiring, fromGui, &RadioInterface::changeFreqVfoA, m_flexControl, &FlexControl::currentFreq);
    DZ_WIRE(m_wiring, fromGui, &RadioInterface::step, m_flexControl, &FlexControl::step);
    DZ_WIRE(m_wiring, m_flexControl, &FlexControl::freqVfoAChanged, toGui, &RadioInterface::changeFreqVfoA);
    DZ_WIRE(m_wiring, this, &Application::stopApplication, m_flexControl, &FlexControl::finilase);
}

void Application::createTciServer()
{
    Config *config = Config::instance();
    m_tciServer = new TCIServer(config ? config->tciPort() : TCIServer::defaultPort);
    QThread *thread = moveToNewThread(m_tciServer, "TCIServer", "TCIServerWorker");
    if (config) {
        // Where it listens: the loopback addresses unless the operator opens it.
        m_tciServer->setListenOnAllAddresses(config->tciListenOnAllAddresses());
        DZ_WIRE(m_wiring, config, &Config::tciListenOnAllAddressesChanged, m_tciServer,
                &TCIServer::setListenOnAllAddresses);
        DZ_WIRE(m_wiring, config, &Config::tciPortChanged, m_tciServer, &TCIServer::setPort);
        // Web pages only where the operator has listed them.
        m_tciServer->setAllowedOrigins(config->tciAllowedOrigins());
        DZ_WIRE(m_wiring, config, &Config::tciAllowedOriginsChanged, m_tciServer,
                &TCIServer::setAllowedOrigins);
    }
    // Whether it listens, for the settings window.
    if (auto *state = findInPanel<ListenerState>("tciState"))
        DZ_WIRE(m_wiring, m_tciServer, &TCIServer::listeningChanged, state, &ListenerState::update);
    RadioInterface *from = fromGui();
    RadioInterface *to = toGui();
    AudioManager *audio = AudioManager::getInstance();

    DZ_WIRE(m_wiring, m_tciServer, &TCIServer::stopped, thread, &QThread::quit, Qt::DirectConnection);
    DZ_WIRE(m_wiring, thread, &QThread::started, m_tciServer, &TCIServer::start);
    DZ_WIRE(m_wiring, m_tciServer, &TCIServer::setTxOn, audio, &AudioManager::setAudioCaptureTypeToTCI);
    DZ_WIRE(m_wiring, m_tciServer, &TCIServer::setTxOff, audio, &AudioManager::resetAudioCaptureType);
    // A frequency typed into a CAT program reaches the TCI clients too.
    DZ_WIRE(m_wiring, m_catEmulator, &CatTS2000Emulator::freqVfoA, m_tciServer, &TCIServer::updateVfoA);
    DZ_WIRE(m_wiring, from, &RadioInterface::changeFreqVfoA, m_tciServer, &TCIServer::updateVfoA);
    DZ_WIRE(m_wiring, from, &RadioInterface::changeFreqVfoB, m_tciServer, &TCIServer::updateVfoB);
    DZ_WIRE(m_wiring, m_tciServer, &TCIServer::vfoAChanged, to, &RadioInterface::changeFreqVfoA);
    DZ_WIRE(m_wiring, m_tciServer, &TCIServer::vfoBChanged, to, &RadioInterface::changeFreqVfoB);
    // ... and so does a CAT program keying the transmitter.
    DZ_WIRE(m_wiring, m_catEmulator, &CatTS2000Emulator::setTxOn, m_tciServer, &TCIServer::pttOn);
    DZ_WIRE(m_wiring, m_catEmulator, &CatTS2000Emulator::setTxOff, m_tciServer, &TCIServer::pttOff);
    DZ_WIRE(m_wiring, m_tciServer, &TCIServer::setTxOn, m_eventManager, &RadioEventManager::handleTxOn);
    DZ_WIRE(m_wiring, m_tciServer, &TCIServer::setTxOff, m_eventManager, &RadioEventManager::handleTxOff);
    DZ_WIRE(m_wiring, from, &RadioInterface::txOn, m_tciServer, &TCIServer::pttOn);
    DZ_WIRE(m_wiring, from, &RadioInterface::txOff, m_tciServer, &TCIServer::pttOff);
    DZ_WIRE(m_wiring, m_tciServer, &TCIServer::setTxOn, to, &RadioInterface::txOn);
    DZ_WIRE(m_wiring, m_tciServer, &TCIServer::setTxOff, to, &RadioInterface::txOff);
    // Mode and split go to the box; the clients follow what the box reports.
    DZ_WIRE(m_wiring, to, &RadioInterface::modulation, m_tciServer, &TCIServer::updateModulation);
    DZ_WIRE(m_wiring, m_tciServer, &TCIServer::modulationChanged, m_eventManager,
            &RadioEventManager::handleModulation);
    DZ_WIRE(m_wiring, m_eventManager, &RadioInterface::splitOn, m_tciServer, &TCIServer::splitOn);
    DZ_WIRE(m_wiring, m_eventManager, &RadioInterface::splitOff, m_tciServer, &TCIServer::splitOff);
    DZ_WIRE(m_wiring, m_tciServer, &TCIServer::setSplitOn, m_eventManager, &RadioEventManager::handleSplitOn);
    DZ_WIRE(m_wiring, m_tciServer, &TCIServer::setSplitOff, m_eventManager,
            &RadioEventManager::handleSplitOff);
    DZ_WIRE(m_wiring, this, &Application::stopApplication, m_tciServer, &TCIServer::stop);
    // A transmit request while transmitting is barred tells the operator why nothing happens.
    const auto infoMessage = [to] {
        emit to->infoMessage(QCoreApplication::translate("TCIServer", "Tranciever is RX only"));
    };
    DZ_WIRE(m_wiring, m_tciServer, &TCIServer::attemptTxWhenReadonly, to, infoMessage);
    // The TCI program keys and is released like every other source of transmit.
    DZ_WIRE(m_wiring, m_tciServer, &TCIServer::setTxOn, m_transmitGuard, &TransmitGuard::tciTxOn);
    DZ_WIRE(m_wiring, m_tciServer, &TCIServer::setTxOff, m_transmitGuard, &TransmitGuard::tciTxOff);
    DZ_WIRE(m_wiring, m_transmitGuard, &TransmitGuard::releaseSources, m_tciServer,
            &TCIServer::releaseTransmit);

    m_tciServer->allowTx(true);
    thread->start(QThread::InheritPriority);
}

QList<QObject *> Application::stopList() const
{
    // Stop order: TCIServer, UdpClient, FootSwitch, CwComKeyer, CatTS2000Emulator,
    // WinkeyEmulator, FlexControl, TcpClient; workers never created are skipped.
    const QList<QObject *> inOrder{m_tciServer,   m_udpClient,      m_footSwitch,  m_cwComKeyer,
                                   m_catEmulator, m_winkeyEmulator, m_flexControl, m_tcpClient};
    QList<QObject *> created;
    for (QObject *worker : inOrder) {
        if (worker)
            created.append(worker);
    }
    return created;
}

void Application::unkeyBeforeLeaving()
{
    if (!m_tcpClient || !m_transmitGuard)
        return;
    const bool transmitting = m_transmitGuard->transmitting();
    LOG4CPLUS_INFO(appLogger(), "Leaving; transmit held by "
                                        << m_transmitGuard->holders().toStdString()
                                        << "; stopping CW keying, switching transmit off");
    // The sources let go first (a TCI program hears of it), and key nothing any more.
    m_transmitGuard->leave();
    m_unkeyHandshake->request(transmitting);
    QElapsedTimer waited;
    waited.start();
    QMetaObject::invokeMethod(m_tcpClient, &TcpClient::unkeyBeforeLeaving, Qt::QueuedConnection);
    using Outcome = UnkeyHandshake::Outcome;
    const Outcome outcome = m_unkeyHandshake->waitFor(receiveReportWait);
    const qint64 ms = waited.elapsed();
    switch (outcome) {
    case Outcome::ReceiveReported:
        LOG4CPLUS_INFO(appLogger(), "The box reported receive " << ms << " ms after transmit off");
        break;
    case Outcome::Sent:
        LOG4CPLUS_INFO(appLogger(), "Transmit off sent; nothing was transmitting");
        break;
    case Outcome::NotConnected:
        LOG4CPLUS_INFO(appLogger(), "Not connected to the box: transmit off could not be sent");
        break;
    case Outcome::LinkLost:
        LOG4CPLUS_INFO(appLogger(), "The connection to the box went before it reported receive");
        break;
    case Outcome::Pending:
        LOG4CPLUS_INFO(appLogger(), "No report of receive from the box within "
                                            << receiveReportWait.count() << " ms; leaving all the same");
        break;
    }
}

void Application::finalize()
{
    // Before any worker stops: the transmitter must not be left on.
    unkeyBeforeLeaving();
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
        joinThread(thread);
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
