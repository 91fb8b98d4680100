// The running program: the real Application, its panel and workers, against the simulated box.
#include "Application.h"
#include "AudioApi.h"
#include "AudioManager.h"
#include "Config.h"
#include "HappensBefore.h"
#include "LogCapture.h"
#include "PtyPair.h"
#include "RadioInterface.h"
#include "RemoteConfigModel.h"
#include "RunningProgram.h"
#include "SimulatedBox.h"
#include "TciTestClient.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QQmlProperty>
#include <QQuickItem>
#include <QQuickWindow>
#include <QRegularExpression>
#include <QSerialPort>
#include <QSettings>
#include <QTcpServer>
#include <QTemporaryDir>
#include <QThread>
#include <QtMath>
#include <QtQml/qqmlextensionplugin.h>
#include <QtTest>

#include <portaudiocpp/System.hxx>

#include <memory>

// Runs the whole application (its QML panel, worker threads and settings) against a simulated box
// started in main, and drives it the way an operator and local programs would. main starts the box
// on free ports, writes the box's address, login, ports and tuning step into QSettings, and only
// then builds the Application, so the program finds the box through its stored settings.
// TestAssembly checks the assembly's recorded connections and their threads against the tables
// below. It then exercises tuning, log saving, remote settings, TCI, the S-meter, the keyer
// emulator and reconnection, reading the panel's QML properties and the box's output text. QtTest
// runs the slots in declaration order, so linkStateFallsWhenTheBoxStops, which kills the box, has
// to stay last.
Q_IMPORT_QML_PLUGIN(contentPlugin)
Q_IMPORT_QML_PLUGIN(BackendInterfacePlugin)

namespace {

// The time-out for each QTRY wait in this file; the wait for the box to come back after a reboot
// uses twice this.
constexpr int waitMs = 10000;
// The box reports what it did this long after each command, so a burst of tuning has several
// requests in flight while the box's answers come in.
constexpr int replyDelayMs = 100;
// Longer than the box's datagram side waits before it calls a silent client gone.
constexpr int rebootMs = 5000;
// Not the step the panel starts with when nothing is stored.
constexpr RadioInterface::Step storedStep = RadioInterface::Step500;
// The box's address and login are passed to the simulated box on its command line and also stored
// in the settings main writes, so the application logs in with exactly what the box expects.
const QString boxAddress = QStringLiteral("127.0.0.2");
const QString boxUser = QStringLiteral("operator");
const QString boxPassword = QStringLiteral("sim-assembly");
// The TCI server's port for this run, free when the test starts.
quint16 tciPort = 0;

// One connection of the assembly: its ends by object name (class name when unnamed), the signal
// and the slot or forwarded signal, and the connection type asked for.
struct Connection
{
    // Matched against Wiring::Row text through describe, so each name must be spelled exactly as
    // the assembly records it.
    const char *sender;
    const char *signal;
    const char *receiver;
    const char *slot;
    // Compared with the type the assembly records for the row; the thread columns are checked
    // separately against expectedThreads.
    Qt::ConnectionType type;
};

// Short aliases keep each row of expectedWiring on one line.
constexpr Qt::ConnectionType Auto = Qt::AutoConnection;
constexpr Qt::ConnectionType Queued = Qt::QueuedConnection;
constexpr Qt::ConnectionType Direct = Qt::DirectConnection;

// The wiring of the running assembly, in the order the assembly makes it. A worker joining the
// assembly adds its rows here, at the place where the assembly makes them.
const Connection expectedWiring[] = {
        // The control channel and the event manager.
        {"TcpClient", "availableStopThread", "TcpThread", "quit", Direct},
        {"TcpThread", "started", "TcpClient", "connectToRadio", Queued},
        // The CW window's text to the box's keyer, and its echo and speed back.
        {"cwModel", "sendTask", "TcpClient", "sendTask", Auto},
        {"TcpClient", "receiveCwxTask", "cwModel", "handleTask", Auto},
        {"RadioEventManager", "sendTask", "TcpClient", "sendTask", Auto},
        {"TcpClient", "receiveAntennaSwitcherTask", "RadioEventManager", "handleTask", Auto},
        {"TcpClient", "receivePinsTask", "RadioEventManager", "handleTask", Auto},
        {"TcpClient", "receiveRadioSettingsTask", "RadioEventManager", "handleTask", Auto},
        {"TcpClient", "receiveRadioMeasurementTask", "RadioEventManager", "handleTask", Auto},
        {"TcpClient", "receiveClientTask", "RadioEventManager", "handleTask", Auto},
        {"TcpClient", "receiveRemoteSettingsTask", "RemoteModel", "handleTask", Auto},
        {"RemoteModel", "sendTask", "TcpClient", "sendTask", Auto},
        {"TcpClient", "disconnectedRadio", "RadioEventManager", "handleConnectOff", Auto},
        {"TcpClient", "versionNotSupported", "toGui", "infoMessage", Auto},
        // Settings: a stored keying speed goes to the box; the stored tuning step is announced
        // before its changes are stored.
        {"Config", "cwxWPMChanged", "cwModel", "sendWpm", Auto},
        {"toGui", "step", "Config", "setStep", Auto},
        // Another box, port or login is gone to at once.
        {"Config", "addressChanged", "TcpClient", "handleSettingsChanged", Auto},
        {"Config", "tcpPortChanged", "TcpClient", "handleSettingsChanged", Auto},
        {"Config", "udpPortChanged", "TcpClient", "handleSettingsChanged", Auto},
        {"Config", "userChanged", "TcpClient", "handleSettingsChanged", Auto},
        {"Config", "passwordChanged", "TcpClient", "handleSettingsChanged", Auto},
        // The datagram channel follows the link.
        {"RadioEventManager", "connectOn", "UdpClient", "startUdp", Auto},
        {"RadioEventManager", "connectOff", "UdpClient", "stopUdp", Auto},
        {"RadioEventManager", "connectOn", "cwModel", "sendCurrentWpm", Auto},
        {"RadioEventManager", "connectOn", "cwModel", "handleConnectOn", Auto},
        {"RadioEventManager", "connectOff", "cwModel", "handleConnectOff", Auto},
        // Audio.
        {"fromGui", "txOn", "AudioManager", "setAudioCaptureTypeToMic", Auto},
        {"fromGui", "txOff", "AudioManager", "resetAudioCaptureType", Auto},
        {"fromGui", "volumeOff", "AudioManager", "muteOn", Auto},
        {"fromGui", "volumeOn", "AudioManager", "muteOff", Auto},
        {"fromGui", "microphoneOff", "AudioManager", "micOff", Auto},
        {"fromGui", "microphoneOn", "AudioManager", "micOn", Auto},
        {"RemoteModel", "compressAudioChanged", "AudioManager", "needCompressAudio", Auto},
        {"RemoteModel", "mtuSizeChanged", "AudioManager", "mtuSize", Auto},
        // Meters; the S-meter is paced in the datagram channel's thread on the way to the panel.
        {"UdpClient", "s_meter", "ReadingPacer", "offer", Auto},
        {"ReadingPacer", "released", "toGui", "s_meter", Auto},
        {"toGui", "txOn", "ReadingPacer", "drop", Auto},
        {"RadioEventManager", "connectOff", "ReadingPacer", "drop", Auto},
        {"UdpClient", "power_meter", "toGui", "power_meter", Auto},
        {"RadioEventManager", "power_meter", "toGui", "power_meter", Auto},
        {"RadioEventManager", "swr_meter", "toGui", "swr_meter", Auto},
        // The foot switch (transmits with the microphone) and the paddle keyer, started by their
        // threads.
        {"FootSwitchThread", "started", "FootSwitch", "initialize", Auto},
        {"CwComKeyerThread", "started", "CwComKeyer", "initialize", Auto},
        {"CwComKeyer", "sendTask", "TcpClient", "sendTask", Auto},
        {"FootSwitch", "footSwitchPressed", "RadioEventManager", "handleTxOn", Auto},
        {"FootSwitch", "footSwitchUnpressed", "RadioEventManager", "handleTxOff", Auto},
        {"FootSwitch", "footSwitchPressed", "AudioManager", "setAudioCaptureTypeToMic", Auto},
        {"FootSwitch", "footSwitchUnpressed", "AudioManager", "resetAudioCaptureType", Auto},
        // The CAT emulator: follows the panel's frequencies and the box's reports, tunes through
        // the panel, sends mode, split and the VFO choice to the box, transmits with the virtual
        // audio cable.
        {"catThread", "started", "catTS2000Emulator", "initialize", Auto},
        {"fromGui", "changeFreqVfoA", "catTS2000Emulator", "setVfoA", Auto},
        {"fromGui", "changeFreqVfoB", "catTS2000Emulator", "setVfoB", Auto},
        {"toGui", "modulation", "catTS2000Emulator", "setModeA", Auto},
        {"toGui", "changeFreqVfoA", "catTS2000Emulator", "setVfoA", Auto},
        {"toGui", "changeFreqVfoB", "catTS2000Emulator", "setVfoB", Auto},
        {"toGui", "turnOn", "catTS2000Emulator", "radioIsOn", Auto},
        {"toGui", "turnOff", "catTS2000Emulator", "radioIsOff", Auto},
        {"RadioEventManager", "txOn", "catTS2000Emulator", "txOn", Auto},
        {"RadioEventManager", "txOff", "catTS2000Emulator", "txOff", Auto},
        {"RadioEventManager", "splitOn", "catTS2000Emulator", "splitOn", Auto},
        {"RadioEventManager", "splitOff", "catTS2000Emulator", "splitOff", Auto},
        {"catTS2000Emulator", "freqVfoA", "toGui", "changeFreqVfoA", Auto},
        {"catTS2000Emulator", "freqVfoB", "toGui", "changeFreqVfoB", Auto},
        {"catTS2000Emulator", "setModulation", "RadioEventManager", "handleModulation", Auto},
        {"catTS2000Emulator", "setSplitOn", "RadioEventManager", "handleSplitOn", Auto},
        {"catTS2000Emulator", "setSplitOff", "RadioEventManager", "handleSplitOff", Auto},
        {"catTS2000Emulator", "swapVfos", "RadioEventManager", "handleAb", Auto},
        {"catTS2000Emulator", "setTxOn", "RadioEventManager", "handleTxOn", Auto},
        {"catTS2000Emulator", "setTxOff", "RadioEventManager", "handleTxOff", Auto},
        {"catTS2000Emulator", "setTxOn", "AudioManager", "setAudioCaptureTypeToVAC", Auto},
        {"catTS2000Emulator", "setTxOff", "AudioManager", "resetAudioCaptureType", Auto},
        // The keyer emulator.
        {"wkThread", "started", "WinkeyEmulator", "initialize", Auto},
        {"WinkeyEmulator", "winkeyText", "cwModel", "addText", Auto},
        {"WinkeyEmulator", "winkeyClearBuffer", "cwModel", "clean", Auto},
        {"TcpClient", "receiveCwxTask", "WinkeyEmulator", "handleCwxTask", Auto},
        // The transmit guard: every source of transmit and the box's reports in; transmit off to
        // the box, every source released and the reason to the panel out; the time-out setting.
        {"fromGui", "txOn", "TransmitGuard", "panelTxOn", Auto},
        {"fromGui", "txOff", "TransmitGuard", "panelTxOff", Auto},
        {"FootSwitch", "footSwitchPressed", "TransmitGuard", "footSwitchPressed", Auto},
        {"FootSwitch", "footSwitchUnpressed", "TransmitGuard", "footSwitchReleased", Auto},
        {"catTS2000Emulator", "setTxOn", "TransmitGuard", "catTxOn", Auto},
        {"catTS2000Emulator", "setTxOff", "TransmitGuard", "catTxOff", Auto},
        {"CwComKeyer", "sendTask", "TransmitGuard", "followPaddle", Auto},
        {"cwModel", "keyingChanged", "TransmitGuard", "followCwText", Auto},
        {"RadioEventManager", "txOn", "TransmitGuard", "boxTxOn", Auto},
        {"RadioEventManager", "txOff", "TransmitGuard", "boxTxOff", Auto},
        {"RadioEventManager", "connectOn", "TransmitGuard", "linkUp", Auto},
        {"RadioEventManager", "connectOff", "TransmitGuard", "linkDown", Auto},
        {"TransmitGuard", "sendTask", "TcpClient", "sendTask", Auto},
        {"TransmitGuard", "releaseSources", "AudioManager", "resetAudioCaptureType", Auto},
        {"TransmitGuard", "releaseSources", "FootSwitch", "releaseUntilLifted", Auto},
        {"TransmitGuard", "releaseSources", "CwComKeyer", "releaseUntilLifted", Auto},
        {"TransmitGuard", "releaseSources", "cwModel", "forgetUnkeyed", Auto},
        {"TransmitGuard", "transmitReleased", "toGui", "transmitReleased", Auto},
        {"Config", "txTimeoutMinutesChanged", "TransmitGuard", "setTimeoutMinutes", Auto},
        // Shutdown; a reading the pacer holds is dropped before its thread ends.
        {"Application", "stopApplication", "TcpClient", "finalise", Auto},
        {"Application", "stopApplication", "ReadingPacer", "drop", Auto},
        {"Application", "stopApplication", "UdpClient", "finalise", Auto},
        {"Application", "stopApplication", "FootSwitch", "finalise", Auto},
        {"Application", "stopApplication", "CwComKeyer", "finalise", Auto},
        {"Application", "stopApplication", "catTS2000Emulator", "finilase", Auto},
        {"Application", "stopApplication", "WinkeyEmulator", "finilase", Auto},
        // The tuning knob: its thread starts before it follows the panel.
        {"flexcontrol_th", "started", "FlexControl", "initialize", Auto},
        {"fromGui", "changeFreqVfoA", "FlexControl", "currentFreq", Auto},
        {"fromGui", "step", "FlexControl", "step", Auto},
        {"FlexControl", "freqVfoAChanged", "toGui", "changeFreqVfoA", Auto},
        {"Application", "stopApplication", "FlexControl", "finilase", Auto},
        // The TCI server: where it listens, then its own rows; it stops first.
        {"Config", "tciListenOnAllAddressesChanged", "TCIServer", "setListenOnAllAddresses", Auto},
        {"Config", "tciPortChanged", "TCIServer", "setPort", Auto},
        {"Config", "tciAllowedOriginsChanged", "TCIServer", "setAllowedOrigins", Auto},
        {"TCIServer", "listeningChanged", "tciState", "update", Auto},
        {"TCIServer", "stopped", "TCIServerWorker", "quit", Direct},
        {"TCIServerWorker", "started", "TCIServer", "start", Auto},
        {"TCIServer", "setTxOn", "AudioManager", "setAudioCaptureTypeToTCI", Auto},
        {"TCIServer", "setTxOff", "AudioManager", "resetAudioCaptureType", Auto},
        {"catTS2000Emulator", "freqVfoA", "TCIServer", "updateVfoA", Auto},
        {"fromGui", "changeFreqVfoA", "TCIServer", "updateVfoA", Auto},
        {"fromGui", "changeFreqVfoB", "TCIServer", "updateVfoB", Auto},
        {"TCIServer", "vfoAChanged", "toGui", "changeFreqVfoA", Auto},
        {"TCIServer", "vfoBChanged", "toGui", "changeFreqVfoB", Auto},
        {"catTS2000Emulator", "setTxOn", "TCIServer", "pttOn", Auto},
        {"catTS2000Emulator", "setTxOff", "TCIServer", "pttOff", Auto},
        {"TCIServer", "setTxOn", "RadioEventManager", "handleTxOn", Auto},
        {"TCIServer", "setTxOff", "RadioEventManager", "handleTxOff", Auto},
        {"fromGui", "txOn", "TCIServer", "pttOn", Auto},
        {"fromGui", "txOff", "TCIServer", "pttOff", Auto},
        {"TCIServer", "setTxOn", "toGui", "txOn", Auto},
        {"TCIServer", "setTxOff", "toGui", "txOff", Auto},
        {"toGui", "modulation", "TCIServer", "updateModulation", Auto},
        {"TCIServer", "modulationChanged", "RadioEventManager", "handleModulation", Auto},
        {"RadioEventManager", "splitOn", "TCIServer", "splitOn", Auto},
        {"RadioEventManager", "splitOff", "TCIServer", "splitOff", Auto},
        {"TCIServer", "setSplitOn", "RadioEventManager", "handleSplitOn", Auto},
        {"TCIServer", "setSplitOff", "RadioEventManager", "handleSplitOff", Auto},
        {"Application", "stopApplication", "TCIServer", "stop", Auto},
        {"TCIServer", "attemptTxWhenReadonly", "toGui", "infoMessage", Auto},
        {"TCIServer", "setTxOn", "TransmitGuard", "tciTxOn", Auto},
        {"TCIServer", "setTxOff", "TransmitGuard", "tciTxOff", Auto},
        {"TransmitGuard", "releaseSources", "TCIServer", "releaseTransmit", Auto},
};

// The thread every object at an end of a connection lives in.
const QHash<QString, QString> expectedThreads{
        {"Application", "MainTh"},      {"RadioEventManager", "MainTh"},
        {"fromGui", "MainTh"},          {"toGui", "MainTh"},
        {"RemoteModel", "MainTh"},      {"Config", "MainTh"},
        {"AudioManager", "MainTh"},     {"TcpThread", "MainTh"},
        {"TcpClient", "TcpThread"},     {"UdpClient", "udp_thread"},
        {"ReadingPacer", "udp_thread"}, {"TCIServer", "TCIServerWorker"},
        {"TCIServerWorker", "MainTh"},  {"cwModel", "MainTh"},
        {"CwComKeyerThread", "MainTh"}, {"CwComKeyer", "CwComKeyerThread"},
        {"wkThread", "MainTh"},         {"WinkeyEmulator", "wkThread"},
        {"FootSwitchThread", "MainTh"}, {"FootSwitch", "FootSwitchThread"},
        {"catThread", "MainTh"},        {"catTS2000Emulator", "catThread"},
        {"flexcontrol_th", "MainTh"},   {"FlexControl", "flexcontrol_th"},
        {"TransmitGuard", "MainTh"},    {"tciState", "MainTh"},
};

// Builds the text "sender.signal -> receiver.slot". It serves both as a QtTest row name and as the
// key that matches an expected row to a made one. For example, the row {"TcpThread", "started",
// "TcpClient", "connectToRadio"} becomes "TcpThread.started -> TcpClient.connectToRadio". Type and
// threads are left out, so a wrong type or thread shows up as a failed compare and not as a
// missing connection.
QString describe(const QString &sender, const QString &signal, const QString &receiver, const QString &slot)
{
    return QStringLiteral("%1.%2 -> %3.%4").arg(sender, signal, receiver, slot);
}

// Turns the table's Latin-1 C strings into QStrings so they compare equal to the assembly's rows.
QString describe(const Connection &c)
{
    return describe(QString::fromLatin1(c.sender), QString::fromLatin1(c.signal),
                    QString::fromLatin1(c.receiver), QString::fromLatin1(c.slot));
}

// The same text for a connection the assembly made, so both sides meet in one format.
QString describe(const Wiring::Row &row)
{
    return describe(row.sender, row.signal, row.receiver, row.slot);
}

using RunningProgram::findNamed;

// A local program or device that sets frequencies on toGui from a thread of its own, as the CAT
// emulator, the TCI server and the tuning knob do.
class LocalProgram : public QObject
{
    Q_OBJECT

signals:
    // Emitted in the program's own thread. Because toGui lives in the main thread, the automatic
    // connection made in initTestCase delivers the value there as a queued call.
    void freqVfoA(int freq);
    void freqVfoB(int freq);
};

} // namespace

// Drives the Application and SimulatedBox that main creates and owns; both outlive every test.
// Tests look at the program only through QML properties and object names, and at the box only
// through its output text, and mark the start of each check with the current length of that
// output.
class TestAssembly : public QObject
{
    Q_OBJECT

public:
    // Holds references only; main keeps the application and the box alive until qExec returns.
    TestAssembly(Application &app, SimulatedBox &box)
        : m_app(app)
        , m_box(box)
    {}

private slots:
    // Runs once before every other test: waits for the panel to power on and show a frequency,
    // then starts the local program's thread.
    void initTestCase();

    void panelStartsWithTheStoredStep();

    void assemblyMakesItsConnections_data();
    void assemblyMakesItsConnections();
    void assemblyMakesNoOtherConnections();

    void tuningSettlesOnTheLastValue_data();
    void tuningSettlesOnTheLastValue();

    void logArchiveSavedUnderANewName_data();
    void logArchiveSavedUnderANewName();

    void tciProgramTunesAndKeysTheRadio();

    void remoteSettingGoesToTheBoxAndBack_data();
    void remoteSettingGoesToTheBoxAndBack();

    void sMeterRestsWhileTransmitting();

    void keyerProgramTextReachesTheBox();

    void datagramChannelFollowsTheConnection();

    // Runs last: it stops the box.
    void linkStateFallsWhenTheBoxStops();

private:
    // The application's first QML root object as a window, or null when none is loaded or it is
    // not a window.
    QQuickWindow *window() const;
    // Finds a panel item by object name; "panel" returns the panel itself.
    QQuickItem *panelItem(const char *name) const;
    // The frequency a VFO display shows; 'A' reads vfoA and any other letter reads vfoB.
    int display(char vfo) const;
    // The box's lines "recv|send RadioSettings.FreqVfoX f" after the given output position.
    QList<int> boxFrequencies(const QString &direction, char vfo, qsizetype from);
    // Sends one wheel event per notch over a VFO's kilohertz digit.
    void wheelOverDigits(QQuickItem *spin, int notches);
    // Presses on the tuning dial, moves round it in steps, then releases.
    void dragTheDial(int moves);
    void clickOn(QQuickItem *item);

    Application &m_app;
    SimulatedBox &m_box;
    // Created in initTestCase and moved to m_programThread; deleted with deleteLater once that
    // thread finishes.
    LocalProgram *m_program = nullptr;
    // Started in initTestCase and quit and joined at the end of the last test.
    QThread m_programThread;
};

// Returns null instead of failing when no root is loaded, so initTestCase can check for a window
// with QVERIFY first.
QQuickWindow *TestAssembly::window() const
{
    const auto roots = m_app.engine().rootObjects();
    return roots.isEmpty() ? nullptr : qobject_cast<QQuickWindow *>(roots.first());
}

// Needs a loaded window, since it dereferences window() without a check. Names other than "panel"
// are looked up below the panel with findNamed, and a found object that is not a QQuickItem comes
// back as null.
QQuickItem *TestAssembly::panelItem(const char *name) const
{
    auto *panel = window()->property("panel").value<QQuickItem *>();
    if (qstrcmp(name, "panel") == 0)
        return panel;
    return qobject_cast<QQuickItem *>(findNamed(panel, QString::fromLatin1(name)));
}

// The display's "value" property is read as an int in hertz, the same unit the tests compare with
// the box's frequency lines.
int TestAssembly::display(char vfo) const
{
    return panelItem(vfo == 'A' ? "vfoA" : "vfoB")->property("value").toInt();
}

// No test can run without the window, so its absence stops the run here.
void TestAssembly::initTestCase()
{
    QVERIFY(window());
    // The panel reaches "PowerOn" only once the application has connected to the box, and the
    // display must show the expected frequency before the tuning tests use it as their starting
    // point.
    QTRY_COMPARE_WITH_TIMEOUT(panelItem("panel")->property("state").toString(), QString("PowerOn"), waitMs);
    QTRY_COMPARE_WITH_TIMEOUT(display('A'), 14074000, waitMs);

    // The program object is connected to toGui after the move, so its signals cross threads the
    // way the CAT emulator's, the TCI server's and the tuning knob's do.
    m_program = new LocalProgram;
    m_program->moveToThread(&m_programThread);
    // Deleting in the program's thread when it ends means no test has to delete the object from
    // the main thread.
    connect(&m_programThread, &QThread::finished, m_program, &QObject::deleteLater);
    connect(m_program, &LocalProgram::freqVfoA, m_app.toGui(), &RadioInterface::changeFreqVfoA);
    connect(m_program, &LocalProgram::freqVfoB, m_app.toGui(), &RadioInterface::changeFreqVfoB);
    m_programThread.setObjectName("localProgram");
    handOverWhenFinished(&m_programThread);
    m_programThread.start();
}

// main stored Step500 in the settings, and nothing else changes the step before this test, so the
// panel and Config both holding it shows the stored value was read and not overwritten during
// start-up.
void TestAssembly::panelStartsWithTheStoredStep()
{
    // Announced to the panel before its changes are stored, so the start stores nothing else.
    QCOMPARE(panelItem("panel")->property("step").toInt(), int(storedStep));
    QCOMPARE(Config::instance()->step(), storedStep);
}

// One row per table entry, named by its description, so a failure names the connection; the row
// index lets the test look the entry up again.
void TestAssembly::assemblyMakesItsConnections_data()
{
    QTest::addColumn<int>("row");
    for (int row = 0; row < int(std::size(expectedWiring)); ++row)
        QTest::newRow(qPrintable(describe(expectedWiring[row]))) << row;
}

// Looks up the first connection the assembly recorded with the same description. It then checks
// that the toolkit accepted it, that its type matches, and that both ends live in the threads
// expectedThreads gives. A name missing from expectedThreads fails with its own message before the
// thread compare.
void TestAssembly::assemblyMakesItsConnections()
{
    QFETCH(int, row);
    const Connection &expected = expectedWiring[row];
    const QList<Wiring::Row> &made = m_app.wiring().rows();
    const auto found = std::find_if(made.cbegin(), made.cend(), [&expected](const Wiring::Row &r) {
        return describe(r) == describe(expected);
    });
    QVERIFY2(found != made.cend(), "the assembly does not make this connection");
    QVERIFY2(found->made, "the toolkit refused this connection");
    QCOMPARE(found->type, expected.type);
    QVERIFY2(expectedThreads.contains(found->sender), qPrintable("no thread known for " + found->sender));
    QVERIFY2(expectedThreads.contains(found->receiver), qPrintable("no thread known for " + found->receiver));
    QCOMPARE(found->senderThread, expectedThreads.value(found->sender));
    QCOMPARE(found->receiverThread, expectedThreads.value(found->receiver));
}

// Compares the whole ordered lists, so an extra connection, a missing one or one made out of order
// fails here even when every row of the test above passes.
void TestAssembly::assemblyMakesNoOtherConnections()
{
    QStringList made;
    for (const Wiring::Row &row : m_app.wiring().rows())
        made.append(describe(row));
    QStringList expected;
    for (const Connection &connection : expectedWiring)
        expected.append(describe(connection));
    // Same connections, in the same order.
    QCOMPARE(made, expected);
}

// Collects the frequencies in the box's lines after position from. direction is "recv" for what
// the box received and "send" for what it reported. For example, output after from holding "recv
// RadioSettings.FreqVfoA 7050000" gives [7050000] for ("recv", 'A'). A minus sign is accepted, so
// negative values are captured too.
QList<int> TestAssembly::boxFrequencies(const QString &direction, char vfo, qsizetype from)
{
    const QRegularExpression line(
            QStringLiteral("%1 RadioSettings\\.FreqVfo%2 (-?\\d+)").arg(direction, QChar::fromLatin1(vfo)));
    QList<int> found;
    const QString output = m_box.output().mid(from);
    for (auto match = line.globalMatch(output); match.hasNext();)
        found.append(match.next().captured(1).toInt());
    return found;
}

// The point is left + 6.5 zones across the spin box. For example, a fontSize of 40 and a zoneWidth
// of 20 give left = 8 and x = 8 + 130 = 138, half-way up the item. Each notch is one wheel step of
// 120, up for positive notches. The 25 ms pause between notches is a quarter of the box's reply
// delay, so several requests are still unanswered when the next notch arrives.
void TestAssembly::wheelOverDigits(QQuickItem *spin, int notches)
{
    // Over the kilohertz digit; up for positive notches.
    const qreal zone = spin->property("zoneWidth").toReal();
    const qreal left = std::round(spin->property("fontSize").toReal() / 5);
    const QPointF at = spin->mapToScene(QPointF(left + 6.5 * zone, spin->height() / 2));
    for (int i = 0; i < qAbs(notches); ++i) {
        QWheelEvent wheel(at, window()->mapToGlobal(at), QPoint(), QPoint(0, notches > 0 ? 120 : -120),
                          Qt::NoButton, Qt::NoModifier, Qt::NoScrollPhase, false);
        QGuiApplication::sendEvent(window(), &wheel);
        QTest::qWait(replyDelayMs / 4);
    }
}

// Points lie on a circle of a third of the dial's width, starting at -60 degrees and adding 8
// degrees per move; 8 moves end at +4 degrees. Scene y grows downward, so a growing angle goes
// clockwise on screen. Each move waits a quarter of the reply delay, as the wheel does.
void TestAssembly::dragTheDial(int moves)
{
    // Clockwise round the dial's centre, a few degrees a move.
    QQuickItem *dial = panelItem("valcoder");
    const QPointF centre = dial->mapToScene(QPointF(dial->width() / 2, dial->height() / 2));
    const qreal radius = dial->width() / 3;
    const auto at = [&](int step) {
        const qreal angle = qDegreesToRadians(-60.0 + 8.0 * step);
        return (centre + QPointF(radius * std::cos(angle), radius * std::sin(angle))).toPoint();
    };
    QTest::mousePress(window(), Qt::LeftButton, {}, at(0));
    for (int step = 1; step <= moves; ++step) {
        QTest::mouseMove(window(), at(step));
        QTest::qWait(replyDelayMs / 4);
    }
    QTest::mouseRelease(window(), Qt::LeftButton, {}, at(moves));
}

// Clicks the item's centre in window coordinates.
void TestAssembly::clickOn(QQuickItem *item)
{
    QTest::mouseClick(window(), Qt::LeftButton, {},
                      item->mapToScene(QPointF(item->width() / 2, item->height() / 2)).toPoint());
}

// changes counts wheel notches (negative turns down), dial moves, or frequencies the local program
// sends; each is expected to produce exactly one request to the box.
void TestAssembly::tuningSettlesOnTheLastValue_data()
{
    QTest::addColumn<QString>("how");
    QTest::addColumn<char>("vfo");
    QTest::addColumn<int>("changes");

    QTest::newRow("wheel up over vfo a") << "wheel" << 'A' << 6;
    QTest::newRow("wheel down over vfo a") << "wheel" << 'A' << -6;
    QTest::newRow("wheel over vfo b") << "wheel" << 'B' << 5;
    QTest::newRow("dial dragged") << "dial" << 'A' << 8;
    QTest::newRow("local program tunes vfo a") << "program" << 'A' << 6;
    QTest::newRow("local program tunes vfo b") << "program" << 'B' << 6;
}

// The tuning path picks the chosen value. For the wheel it is before + 1000 per notch, for example
// 14074000 + 6 * 1000 = 14080000. For the dial the step size is not fixed here, so the value is
// read back from the display. For the program each change is before + 500 * i, so six changes end
// on before + 3000.
void TestAssembly::tuningSettlesOnTheLastValue()
{
    QFETCH(QString, how);
    QFETCH(char, vfo);
    QFETCH(int, changes);

    // Only output after this point counts, so earlier tests' frequency lines are ignored.
    const qsizetype start = m_box.output().size();
    const int before = display(vfo);
    int chosen = before;
    if (how == "wheel") {
        wheelOverDigits(panelItem(vfo == 'A' ? "vfoA" : "vfoB"), changes);
        chosen = before + 1000 * changes;
    } else if (how == "dial") {
        dragTheDial(changes);
        chosen = display(vfo);
    } else {
        for (int i = 1; i <= changes; ++i) {
            chosen = before + 500 * i;
            // invokeMethod with a functor on m_program runs it in the program's thread, so the
            // signal leaves from a thread other than the panel's.
            QMetaObject::invokeMethod(m_program, [this, vfo, chosen] {
                vfo == 'A' ? emit m_program->freqVfoA(chosen) : emit m_program->freqVfoB(chosen);
            });
            QTest::qWait(replyDelayMs / 4);
        }
    }
    // Guards against a tuning action that moved nothing, which would let every check below pass
    // trivially.
    QVERIFY(chosen != before);

    // The box ends on the last value chosen, and the panel shows it.
    QTRY_VERIFY_WITH_TIMEOUT(!boxFrequencies("send", vfo, start).isEmpty()
                                     && boxFrequencies("send", vfo, start).last() == chosen,
                             waitMs);
    QCOMPARE(display(vfo), chosen);
    // One "recv" line per change: the box must get each value chosen, even the intermediate ones,
    // and the last request must be the final value.
    const QList<int> asked = boxFrequencies("recv", vfo, start);
    QCOMPARE(asked.size(), qAbs(changes));
    QCOMPARE(asked.last(), chosen);

    // Once the box has reported it, nothing more goes to the box.
    QTest::qWait(4 * replyDelayMs);
    QCOMPARE(boxFrequencies("recv", vfo, start), asked);
    QCOMPARE(display(vfo), chosen);
}

// Saves the log archive by pressing Enter in one row and by clicking the save button in the other.
void TestAssembly::logArchiveSavedUnderANewName_data()
{
    QTest::addColumn<bool>("enter");
    QTest::newRow("Enter") << true;
    QTest::newRow("Save button") << false;
}

// The temporary folder holds one .tar and one .txt file, so a list count of 1 shows the dialog
// lists archives only. The typed name "box archive" has no extension, and the test expects it
// saved as "box archive.tar".
void TestAssembly::logArchiveSavedUnderANewName()
{
    QFETCH(bool, enter);

    QTemporaryDir folder;
    QVERIFY(folder.isValid());
    QFile(folder.filePath("older.tar")).open(QIODevice::WriteOnly);
    QFile(folder.filePath("notes.txt")).open(QIODevice::WriteOnly);

    clickOn(panelItem("logButton"));
    QQuickWindow *dialog = nullptr;
    QTRY_VERIFY_WITH_TIMEOUT((dialog = qobject_cast<QQuickWindow *>(findNamed(window(), "logSaveDialog")))
                                     && dialog->isVisible(),
                             waitMs);
    // Points the dialog at the temporary folder, so the saved file and the listing do not depend
    // on the user's folders.
    dialog->setProperty("folder", QUrl::fromLocalFile(folder.path()));
    // Only the archive is offered.
    QQuickItem *list = qobject_cast<QQuickItem *>(findNamed(dialog->contentItem(), "fileList"));
    QTRY_COMPARE_WITH_TIMEOUT(list->property("count").toInt(), 1, waitMs);

    // Keys go to the active window, so typing waits until the dialog has focus.
    QTRY_VERIFY_WITH_TIMEOUT(dialog->isActive(), waitMs);
    for (const char c : QByteArray("box archive"))
        QTest::keyClick(dialog, c);
    if (enter)
        QTest::keyClick(dialog, Qt::Key_Return);
    else
        QTest::mouseClick(dialog, Qt::LeftButton, {}, [&] {
            auto *save = qobject_cast<QQuickItem *>(findNamed(dialog->contentItem(), "saveButton"));
            return save->mapToScene(QPointF(save->width() / 2, save->height() / 2)).toPoint();
        }());

    const QString saved = folder.filePath("box archive.tar");
    QTRY_VERIFY_WITH_TIMEOUT(QFile::exists(saved) && QFileInfo(saved).size() > 0, waitMs);
    QFile archive(saved);
    QVERIFY(archive.open(QIODevice::ReadOnly));
    // The first 100 bytes of a tar header hold the first member's name.
    QVERIFY(archive.read(100).startsWith("remote-box.log")); // a tar archive's first member
    auto *info = window()->property("infoWindow").value<QObject *>();
    QTRY_VERIFY_WITH_TIMEOUT(info && findNamed(info, "infoText"), waitMs);
    // The info window names the saved path after "Received logs. ", which ties the message to this
    // save.
    QTRY_COMPARE_WITH_TIMEOUT(findNamed(info, "infoText")->property("text").toString(),
                              "Received logs. " + saved, waitMs);
    // Closed so the next test's clicks reach the panel.
    QMetaObject::invokeMethod(info, "close");
}

// typed is what gets entered into a number field; when it is empty the field is a check box and a
// click flips it. setting is the model's property and wireName the name in the box's output.
void TestAssembly::remoteSettingGoesToTheBoxAndBack_data()
{
    QTest::addColumn<QString>("field");
    QTest::addColumn<QString>("typed"); // empty: a check box, clicked
    QTest::addColumn<QString>("setting");
    QTest::addColumn<QString>("wireName");

    QTest::newRow("CW tail time") << "cwTailBox"
                                  << "250"
                                  << "cwTailTime"
                                  << "CwTailTime";
    QTest::newRow("MTU") << "mtuBox"
                         << "1000"
                         << "mtuSize"
                         << "MtuSize";
    QTest::newRow("PTT by CAT") << "pttByCatBox"
                                << ""
                                << "pttByCat"
                                << "PttByCat";
}

// The new value is applied on the box and comes back before the model and the field are checked.
void TestAssembly::remoteSettingGoesToTheBoxAndBack()
{
    QFETCH(QString, field);
    QFETCH(QString, typed);
    QFETCH(QString, setting);
    QFETCH(QString, wireName);

    clickOn(panelItem("remoteSettingsButton"));
    QQuickWindow *remote = nullptr;
    QTRY_VERIFY_WITH_TIMEOUT((remote = window()->property("remoteSettingsWindow").value<QQuickWindow *>())
                                     && remote->isVisible(),
                             waitMs);
    QTRY_VERIFY_WITH_TIMEOUT(remote->isActive(), waitMs);
    auto *model = window()->property("remoteConfig").value<QObject *>();
    auto *item = qobject_cast<QQuickItem *>(findNamed(remote->contentItem(), field));
    QVERIFY(model && item);
    // The value before the change; a check box's expected value is its inverse.
    const QVariant before = model->property(qPrintable(setting));
    // Only box lines after this point count.
    const qsizetype from = m_box.output().size();

    QVariant expected;
    if (typed.isEmpty()) {
        expected = !before.toBool();
        QTest::mouseClick(remote, Qt::LeftButton, {},
                          item->mapToScene(QPointF(item->width() / 2, item->height() / 2)).toPoint());
    } else {
        expected = typed.toInt();
        // A typed value equal to the current one would prove nothing, so the test fails and prints
        // the current value.
        QVERIFY2(before != expected, qPrintable(before.toString()));
        auto *text = item->property("contentItem").value<QQuickItem *>();
        text->forceActiveFocus();
        // Selecting all first makes the typed digits replace the old value instead of joining it.
        QMetaObject::invokeMethod(text, "selectAll");
        for (const QChar c : std::as_const(typed))
            QTest::keyClick(remote, c.toLatin1());
        QTest::keyClick(remote, Qt::Key_Return);
    }

    // The box applies it and reports it; the field shows the box's word.
    const QString line = QStringLiteral("RemoteSettings.%1 %2").arg(wireName, expected.toString());
    QTRY_VERIFY_WITH_TIMEOUT(m_box.output().mid(from).contains("recv " + line), waitMs);
    QTRY_VERIFY_WITH_TIMEOUT(m_box.output().mid(from).contains("send " + line), waitMs);
    // The model and the field must both hold the value the box reported.
    QCOMPARE(model->property(qPrintable(setting)), expected);
    QCOMPARE(item->property(typed.isEmpty() ? "checked" : "value"), expected);
    remote->close();
}

// A TCI client connects to the port main stored, waits for "start;" and for the VFO A frequency
// the panel shows, then tunes and keys the radio through the application.
void TestAssembly::tciProgramTunesAndKeysTheRadio()
{
    TciTestClient program;
    QVERIFY(program.open(TciTestClient::urlOf(QHostAddress::LocalHost, tciPort)));
    QVERIFY(program.waitForText("start;", waitMs));
    // It is told the frequency the panel shows.
    QVERIFY(program.waitForText(QStringLiteral("vfo:0,0,%1;").arg(display('A')), waitMs));

    // A frequency typed in the program is shown on the panel and sent to the radio.
    qsizetype from = m_box.output().size();
    // For example, "vfo:0,0,7050000;" must reach the panel's VFO A display and appear as a "recv"
    // frequency line at the box.
    program.send("vfo:0,0,7050000;");
    QTRY_COMPARE_WITH_TIMEOUT(display('A'), 7050000, waitMs);
    QTRY_VERIFY_WITH_TIMEOUT(boxFrequencies("recv", 'A', from).contains(7050000), waitMs);

    // Its transmit request switches the capture to its audio, keys the radio and lights the
    // panel's transmit state; its release undoes all three.
    QQuickItem *dial = panelItem("valcoder");
    from = m_box.output().size();
    // A transmit request must switch audio capture to Tci, put the dial in its "transmit" state
    // and send Tx true to the box; the release below must undo each of these.
    program.send("trx:0,true;");
    QTRY_COMPARE_WITH_TIMEOUT(AudioManager::getInstance()->captureType(), Tci, waitMs);
    QTRY_COMPARE_WITH_TIMEOUT(dial->property("state").toString(), QString("transmit"), waitMs);
    QTRY_VERIFY_WITH_TIMEOUT(m_box.output().mid(from).contains("recv RadioSettings.Tx true"), waitMs);
    from = m_box.output().size();
    program.send("trx:0,false;");
    QTRY_COMPARE_WITH_TIMEOUT(AudioManager::getInstance()->captureType(), Off, waitMs);
    QTRY_COMPARE_WITH_TIMEOUT(dial->property("state").toString(), QString("recive"), waitMs);
    QTRY_VERIFY_WITH_TIMEOUT(m_box.output().mid(from).contains("recv RadioSettings.Tx false"), waitMs);
}

// Holds the transmit button and checks that the S-meter stays at zero while the box keeps sending
// readings, then comes back after release.
void TestAssembly::sMeterRestsWhileTransmitting()
{
    QQuickItem *panel = panelItem("panel");
    QQuickItem *dial = panelItem("valcoder");
    // A reading above zero first shows the meter is live, so the zero below comes from
    // transmitting and not from a silent meter.
    QTRY_VERIFY_WITH_TIMEOUT(panel->property("sMeterValue").toReal() > 0, waitMs);

    QQuickItem *ptt = panelItem("pttButton");
    // Pressed 20 pixels in from the button's left edge and held through the check; transmit lasts
    // only while the button is down.
    const QPoint digits = ptt->mapToScene(QPointF(20, ptt->height() / 2)).toPoint();
    QTest::mousePress(window(), Qt::LeftButton, {}, digits);
    QTRY_COMPARE_WITH_TIMEOUT(dial->property("state").toString(), QString("transmit"), waitMs);
    // The box's audio goes on with its readings; the meter stays at rest.
    QTest::qWait(300);
    QCOMPARE(panel->property("sMeterValue").toReal(), 0.0);

    QTest::mouseRelease(window(), Qt::LeftButton, {}, digits);
    QTRY_COMPARE_WITH_TIMEOUT(dial->property("state").toString(), QString("recive"), waitMs);
    QTRY_VERIFY_WITH_TIMEOUT(panel->property("sMeterValue").toReal() > 0, waitMs);
}

// Connects the keyer emulator to one end of a pseudo-terminal pair and plays a logging program on
// the other, then follows the text to the box.
void TestAssembly::keyerProgramTextReachesTheBox()
{
    PtyPair pair;
    QVERIFY2(pair.isPlugged(), qPrintable(pair.diagnostics()));
    // The operator names the keyer emulator's port in the settings while the program runs.
    Config::instance()->setWinkeyPort(pair.deviceEnd());

    QSerialPort host(pair.peerEnd());
    host.setBaudRate(QSerialPort::Baud9600);
    host.setStopBits(QSerialPort::TwoStop);
    QVERIFY(host.open(QIODevice::ReadWrite));
    // A logging program opens the keyer until it answers with its version.
    QByteArray answer;
    // Keeps writing the open command until bytes come back or waitMs passes; each round waits up
    // to a second for the write and 200 ms for a reply.
    for (QDeadlineTimer deadline(waitMs); answer.isEmpty() && !deadline.hasExpired();) {
        host.write(QByteArray::fromHex("0002"));
        host.waitForBytesWritten(1000);
        if (host.waitForReadyRead(200))
            answer = host.readAll();
    }
    // An empty answer after the deadline fails here.
    QVERIFY(answer.startsWith(char(0x0a)));

    const qsizetype from = m_box.output().size();
    host.write("CQ DE TEST ");
    host.waitForBytesWritten(1000);
    // Through the CW window's model to the box's keyer, in as many pieces as the program's
    // reads made.
    const QRegularExpression text(QStringLiteral("recv Cwx\\.Text \"([^\"]*)\""));
    const auto sent = [&] {
        QString all;
        for (auto match = text.globalMatch(m_box.output().mid(from)); match.hasNext();)
            all += match.next().captured(1);
        return all;
    };
    // Spaces are removed before comparing, so how they fall between pieces does not matter.
    QTRY_COMPARE_WITH_TIMEOUT(sent().remove(QLatin1Char(' ')), QString("CQDETEST"), waitMs);

    host.close();
    // Clears the port again, so the keyer emulator has none in the later tests.
    Config::instance()->setWinkeyPort(QString());
}

// Reboots the box and checks that the datagram channel stops with the control connection and
// starts again only after a new login.
void TestAssembly::datagramChannelFollowsTheConnection()
{
    QQuickItem *link = panelItem("signalLevel");
    QQuickItem *panel = panelItem("panel");
    // The link must be up and the S-meter live before the reboot, so the changes below come from
    // the reboot.
    QTRY_VERIFY_WITH_TIMEOUT(link->property("state").toString() != "none", waitMs);
    QTRY_VERIFY_WITH_TIMEOUT(panel->property("sMeterValue").toReal() > 0, waitMs);

    // The box reboots: the control connection goes, and the datagram channel stops with it, so
    // the box's datagram side, which stays up, hears nothing more from the client.
    const qsizetype from = m_box.output().size();
    // The reboot is asked through the remote settings model, the same path a panel button would
    // take.
    QVERIFY(QMetaObject::invokeMethod(m_app.remoteConfig(), "reboot"));
    QTRY_COMPARE_WITH_TIMEOUT(link->property("state").toString(), QString("none"), waitMs);
    // The box's datagram side logs this once it has heard nothing from the client for its silence
    // time; rebootMs is longer than that time, so the line can appear only if the client's channel
    // really stopped.
    QTRY_VERIFY_WITH_TIMEOUT(m_box.output().mid(from).contains("client silent; streaming stops"), waitMs);
    const qsizetype silent = m_box.output().indexOf("client silent; streaming stops", from);
    // The box must come back after the silence was noticed.
    QTRY_VERIFY_WITH_TIMEOUT(m_box.output().indexOf("box is back", from) > silent, waitMs);

    // Back and logged in again: the channel starts, and the box's audio and readings return.
    QTRY_VERIFY_WITH_TIMEOUT(m_box.output().indexOf("client at", silent) > silent, 2 * waitMs);
    // The box's "client at" line must follow its "send Client.AuthState" line, so the channel
    // starts only after the login answer.
    QVERIFY(m_box.output().indexOf("client at", silent)
            > m_box.output().indexOf("send Client.AuthState", silent));
    QTRY_VERIFY_WITH_TIMEOUT(link->property("state").toString() != "none", waitMs);
    QTRY_VERIFY_WITH_TIMEOUT(panel->property("sMeterValue").toReal() > 0, waitMs);
}

// Kills the box and checks that the link indicator, the S-meter and the panel state fall back. It
// then stops the local program's thread, which deletes the program object.
void TestAssembly::linkStateFallsWhenTheBoxStops()
{
    QQuickItem *link = panelItem("signalLevel");
    QQuickItem *panel = panelItem("panel");
    QTRY_VERIFY_WITH_TIMEOUT(link->property("state").toString() != "none", waitMs);
    QTRY_VERIFY_WITH_TIMEOUT(panel->property("sMeterValue").toReal() > 0, waitMs);

    m_box.kill();
    // A shorter time-out than elsewhere: the fall must be prompt.
    QTRY_COMPARE_WITH_TIMEOUT(link->property("state").toString(), QString("none"), 3000);
    // The meter must read exactly 0 once the link is down.
    QCOMPARE(panel->property("sMeterValue").toReal(), 0.0);
    QCOMPARE(panel->property("state").toString(), QString("unconnected"));
    m_programThread.quit();
    // The program thread ends here, since this is the last test.
    joinThread(&m_programThread);
}

// Starts the simulated box, stores its settings, starts loading audio devices, then builds the
// Application, runs the tests and closes audio. Returns 1 when the box does not start, 50 when the
// application fails to initialise, and otherwise QtTest's result.
int main(int argc, char **argv)
{
    // The program's own JACK server name, so no other test's server is touched.
    qputenv("JACK_DEFAULT_SERVER",
            QByteArray("dz-assembly-") + QByteArray::number(QCoreApplication::applicationPid()));
    // No JACK server is started on demand, so only the server named above is used.
    qputenv("JACK_NO_START_SERVER", "1");
    // QSettings below is built without arguments, so these names decide where the settings are
    // written and read.
    QCoreApplication::setOrganizationName("ZarerOruviv");
    QCoreApplication::setApplicationName("DezavUzavazIzirer");

    // A free UDP port is found here so the same number can go to both the box and the stored
    // settings.
    const quint16 audioPort = SimulatedBox::freeUdpPort();
    // Port 0 lets the box pick its own control port, which waitUntilListening returns. The reply
    // delay and the reboot time come from the constants above.
    SimulatedBox box(QStringList{"--address", boxAddress, "--port", "0", "--audio-port",
                                 QString::number(audioPort), "--user", boxUser, "--password", boxPassword,
                                 "--reply-delay", QString::number(replyDelayMs), "--reboot-ms",
                                 QString::number(rebootMs)});
    const quint16 port = box.waitUntilListening();
    // A port of 0 means the box did not start listening; its output is printed to show why.
    if (!port) {
        std::fprintf(stderr, "the simulated box did not start:\n%s\n", qPrintable(box.output()));
        return 1;
    }
    {
        // Written in an inner block before the Application exists, so the settings are complete
        // when the program reads them at start-up.
        QSettings settings;
        settings.setValue("main/address", boxAddress);
        settings.setValue("main/control_port", port);
        settings.setValue("main/audio_port", audioPort);
        settings.setValue("main/user", boxUser);
        settings.setValue("main/password", boxPassword);
        settings.setValue("main/step", int(storedStep));
        QTcpServer probe;
        // Listening on port 0 gets a free port from the system; the probe closes at the end of the
        // block, leaving the port for the TCI server.
        probe.listen(QHostAddress::LocalHost, 0);
        tciPort = probe.serverPort();
        settings.setValue("tci/port", tciPort);
    }

    // As the program starts: the sound devices are probed beside the panel.
    AudioApi::instance()->startLoading(AudioApi::needsJack(Config::storedHostApis()));
    int result = 1;
    {
        // The Application lives inside this block, so it is destroyed before audio loading is
        // awaited and PortAudio is closed.
        Application app(argc, argv);
        if (!app.init())
            return 50;
        TestAssembly test(app, box);
        // Passing argc and argv lets QtTest's command-line options pick tests and output.
        result = QTest::qExec(&test, argc, argv);
        // Lets the application stop its workers while the Application object still exists.
        app.finalize();
    }
    // Waits for the background device probing to finish before PortAudio is closed.
    AudioApi::instance()->waitUntilLoaded();
    // Repeats terminate until exists reports no PortAudio system left.
    while (portaudio::System::exists())
        portaudio::System::terminate();
    return result;
}

#include "tst_assembly.moc"
