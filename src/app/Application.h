#pragma once

#include "BaseApplication.h"
#include "SerialPortEntry.h"
#include "Wiring.h"

#include <QList>

#include <chrono>
#include <memory>

class RadioInterface;
class TcpClient;
class UdpClient;
class ReadingPacer;
class FootSwitch;
class CwComKeyer;
class CatTS2000Emulator;
class RigctlServer;
class WinkeyEmulator;
class FlexControl;
class RadioEventManager;
class TransmitGuard;
class UnkeyHandshake;
class TCIServer;
class ModemLines;
class CWModel;
class QThread;

// The running system: the panel plus every worker in a thread of its own.
class Application : public BaseApplication
{
    Q_OBJECT

public:
    Application(int &argc, char **argv);
    ~Application() override;

    bool init() override;
    void finalize() override;

    // Where the tuning knob is looked for and how the foot switch's lines are read; the
    // system's ports and the port's own lines unless set before init().
    void setKnobPortLister(SerialPortLister lister);
    void setFootSwitchLines(std::shared_ptr<ModemLines> lines);
    void setPaddleLines(std::shared_ptr<ModemLines> lines);

    // What keeps the transmitter from being left on; null before init().
    TransmitGuard *transmitGuard() const { return m_transmitGuard; }

    // Every connection the assembly made, in the order it made them.
    const Wiring &wiring() const { return m_wiring; }

    // The workers in the order finalize() stops them; those never created are left out.
    QList<QObject *> stopList() const;

signals:
    void stopApplication();

private:
    // The latest the password is asked for when no frame has been painted by then.
    static constexpr int passwordReadLatestMs = 1000;
    // The longest the way out waits for the box to report receive after transmit off.
    static constexpr std::chrono::milliseconds receiveReportWait{500};

    bool assemble();
    void readPasswordOncePanelShows();

    // The assembly runs these in order. First the workers and their threads.
    void createWorkers();
    // Then the event manager and the transmit guard; false when the panel's interfaces are missing.
    bool createEventManager(RadioInterface *fromGui, RadioInterface *toGui);
    // Then the wiring, one function per link, in the order its connections are made.
    void connectControlLink(RadioInterface *fromGui, RadioInterface *toGui, CWModel *cw);
    void connectSettings(RadioInterface *toGui, CWModel *cw);
    void connectDatagramLink(CWModel *cw);
    void connectAudio(RadioInterface *fromGui);
    void connectMeters(RadioInterface *toGui);
    void connectFootSwitchAndPaddle();
    void connectCatEmulator(RadioInterface *fromGui, RadioInterface *toGui);
    void connectRigctlServer(RadioInterface *fromGui, RadioInterface *toGui);
    void connectKeyerEmulator(CWModel *cw);
    void connectTransmitGuard(RadioInterface *fromGui, RadioInterface *toGui, CWModel *cw);
    void connectFinalisation();
    void announceStoredStep(RadioInterface *toGui);
    // Then the threads start.
    void startThreads();
    // Then the tuning knob, whose thread starts at once.
    void createFlexControl(RadioInterface *fromGui, RadioInterface *toGui);
    // Last the TCI server in its own thread, wired and started.
    void createTciServer();

    // First of the way out: the box's CW keying stopped and its transmitter switched off, and
    // its report of receive waited for, before any worker stops.
    void unkeyBeforeLeaving();

    // A worker thread named as given; only the control channel's thread has a parent.
    static QThread *moveToNewThread(QObject *worker, const QString &objectName, const QString &threadName,
                                    QObject *threadParent = nullptr);

    TcpClient *m_tcpClient = nullptr;
    UdpClient *m_udpClient = nullptr;
    // Child of the datagram channel, in its thread.
    ReadingPacer *m_sMeterPacer = nullptr;
    FootSwitch *m_footSwitch = nullptr;
    CwComKeyer *m_cwComKeyer = nullptr;
    CatTS2000Emulator *m_catEmulator = nullptr;
    RigctlServer *m_rigctlServer = nullptr;
    WinkeyEmulator *m_winkeyEmulator = nullptr;
    FlexControl *m_flexControl = nullptr;
    RadioEventManager *m_eventManager = nullptr;
    TransmitGuard *m_transmitGuard = nullptr;
    TCIServer *m_tciServer = nullptr;
    Wiring m_wiring;

    SerialPortLister m_knobPortLister;
    std::shared_ptr<ModemLines> m_footSwitchLines;
    std::shared_ptr<ModemLines> m_paddleLines;
    std::shared_ptr<UnkeyHandshake> m_unkeyHandshake;
};
