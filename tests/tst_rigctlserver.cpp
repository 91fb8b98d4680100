// The rigctld server: its command set as pure functions with literal wire bytes, then the server
// on loopback driven by Hamlib's own rigctl (model 2, "NET rigctl") and by WSJT-X's recorded open
// sequence, several programs at once.
#include "CommandFramer.h"
#include "LogCapture.h"
#include "RigctlProtocol.h"
#include "RigctlServer.h"
#include "SanitizerSlowdown.h"

#include <QFile>
#include <QNetworkInterface>
#include <QProcess>
#include <QSignalSpy>
#include <QTcpSocket>
#include <QtTest>

#include <memory>
#include <vector>

using Action = RigctlProtocol::Action;
using Radio = RigctlProtocol::Radio;

// Registers Action with Qt's meta-type system so that actions_data can declare a QTest column of
// that type and actions can fetch it back.
Q_DECLARE_METATYPE(Action)

namespace {

// The one time limit for every wait in this file, in milliseconds, multiplied by sanitizerSlowdown
// so that slower instrumented builds get proportionally longer before a loop or QTRY macro gives
// up.
constexpr int waitMs = 20000 * sanitizerSlowdown;

// Builds the state the pure protocol tests answer from. VFO B is fixed at 14076000 and power is
// on, so only frequency A, mode, split, transmit and the selected VFO vary. vfo 0 selects A and 1
// selects B, as the "f on VFO B" row shows by answering 14076000.
Radio radio(int vfoA = 14074000, RadioInterface::Modulation mode = RadioInterface::USB, bool split = false,
            bool transmit = false, int vfo = 0)
{
    Radio radio;
    radio.state.vfoA = vfoA;
    radio.state.vfoB = 14076000;
    radio.state.modulation = mode;
    radio.state.split = split;
    radio.state.transmit = transmit;
    radio.state.powered = true;
    radio.vfo = vfo;
    return radio;
}

// All answers of one line, as the server writes them.
QByteArray answerOf(const QByteArray &line, const Radio &state)
{
    // Concatenates the replies of every command parsed from the line, in order, so "f m" yields
    // "14074000\n" followed by "USB\n2400\n". The state is passed as const, so each command on the
    // line is answered from the same unchanged input.
    QByteArray answer;
    for (const RigctlProtocol::Command &command : RigctlProtocol::commandsOf(line))
        answer += RigctlProtocol::handle(command, state).reply;
    return answer;
}

// Hamlib's rigctl as a network client of the server, one run with the commands on its command
// line; the event loop serves the server meanwhile.
struct RigctlRun
{
    QByteArray output;
    QByteArray errors;
    // Stays -1 until the stopped process's exit code is read.
    int exitCode = -1;
    // False when the process outlived waitMs and had to be killed; its output and exit code then
    // belong to a killed run.
    bool finished = false;
};

// Starts rigctl as model 2 pointed at the loopback port and polls every 5 ms through QTest::qWait.
// The server lives in this same thread, so it can only answer while this loop spins the event
// loop. If waitMs passes, the process is killed and finished stays false. Output and errors are
// read only once the process has stopped.
RigctlRun runRigctl(quint16 port, const QStringList &commands, const QByteArray &input = {})
{
    QProcess rigctl;
    // Hamlib's cache off, so that every read goes to the server.
    QStringList arguments{"-m", "2", "-r", QStringLiteral("127.0.0.1:%1").arg(port), "-C", "cache_timeout=0"};
    rigctl.start("rigctl", arguments + commands);
    // Standard input is written and then closed only when given, so that rigctl sees its end; a
    // run driven by command-line commands gets none.
    if (!input.isEmpty()) {
        rigctl.write(input);
        rigctl.closeWriteChannel();
    }
    RigctlRun run;
    QDeadlineTimer deadline(waitMs);
    // qWait rather than a blocking waitForFinished, which would stall the event loop so the server
    // could never answer rigctl.
    while (rigctl.state() != QProcess::NotRunning && !deadline.hasExpired())
        QTest::qWait(5);
    run.finished = rigctl.state() == QProcess::NotRunning;
    if (!run.finished) {
        // A hung run is killed and reaped so no stray rigctl outlives the test and its buffered
        // output can still be read.
        rigctl.kill();
        rigctl.waitForFinished();
    }
    run.output = rigctl.readAllStandardOutput();
    run.errors = rigctl.readAllStandardError();
    run.exitCode = rigctl.exitCode();
    return run;
}

// A client on a plain socket: writes one line and reads the answer up to the expected end.
class LineClient
{
public:
    // This only starts connecting; callers must call connected() before ask, since the socket may
    // still be looking up or connecting.
    explicit LineClient(quint16 port) { m_socket.connectToHost(QHostAddress::LocalHost, port); }

    // Spins the event loop in 1 ms steps until connected or waitMs passes, returning false on
    // timeout or on a closed connection.
    bool connected()
    {
        QDeadlineTimer deadline(waitMs);
        while (m_socket.state() != QAbstractSocket::ConnectedState && !deadline.hasExpired())
            QTest::qWait(1);
        return m_socket.state() == QAbstractSocket::ConnectedState;
    }

    // The answer to a line: everything read until `lines` lines have come.
    QByteArray ask(const QByteArray &line, int lines)
    {
        // The newline is appended here, so callers pass the line without its end.
        m_socket.write(line + '\n');
        QByteArray answer;
        QDeadlineTimer deadline(waitMs);
        while (answer.count('\n') < lines && !deadline.hasExpired()) {
            QTest::qWait(1);
            answer += m_socket.readAll();
        }
        return answer;
    }

    // Lets tests disconnect, abort or inspect the connection directly.
    QTcpSocket &socket() { return m_socket; }

private:
    QTcpSocket m_socket;
};

} // namespace

// The first slots test RigctlProtocol and CommandFramer as pure functions on literal bytes. The
// rest start a RigctlServer on a free port and drive it with rigctl processes or LineClient
// sockets, watching its signals toward the box.
class TestRigctlServer : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();

    void answers_data();
    void answers();
    void actions_data();
    void actions();
    void lineReader();

    void offUntilEnabled();
    void rigctlCommands_data();
    void rigctlCommands();
    void rigctlSetsReachTheBox();
    void threeProgramsPollWhileAFourthSets();
    void wsjtxOpenSequence_data();
    void wsjtxOpenSequence();
    void seventeenthClientRefused();
    void keyingClientLeavingUnkeys();
    void releasedTransmitIsNotUnkeyedAgain();
    void loopbackOnlyUnlessForOtherComputers();
    void clientThatDoesNotReadIsLetGo();

private:
    // A server listening on a free loopback port, with the box's state reported.
    std::unique_ptr<RigctlServer> startedServer(bool allAddresses = false);
};

void TestRigctlServer::initTestCase()
{
    // Set up once so that tests constructing a LogCapture("RigctlServer") can check what the
    // server logged.
    LogCapture::initialise();
    // Needed so QSignalSpy can store the setModulation argument and
    // value<RadioInterface::Modulation>() can read it back.
    qRegisterMetaType<RadioInterface::Modulation>();
    // Fails the whole run at once when rigctl is not on the PATH, since most server tests launch
    // it.
    QVERIFY2(!QStandardPaths::findExecutable("rigctl").isEmpty(),
             "Hamlib's rigctl is needed (apt install libhamlib-utils)");
}

// Each row gives the raw line, the state and the exact bytes written back. Rows cover short and
// backslash long forms, and the "+" extended form, with a record per value and a closing RPRT 0.
// They also cover ";" and "|", which replace the newlines inside an extended answer but keep one
// final newline. Refused arguments are answered RPRT -1; unknown or unavailable commands RPRT -11.
void TestRigctlServer::answers_data()
{
    QTest::addColumn<QByteArray>("line");
    QTest::addColumn<Radio>("state");
    QTest::addColumn<QByteArray>("answer");

    const Radio usb = radio();
    QTest::newRow("f") << QByteArray("f") << usb << QByteArray("14074000\n");
    QTest::newRow("get_freq long") << QByteArray("\\get_freq") << usb << QByteArray("14074000\n");
    QTest::newRow("f on VFO B") << QByteArray("f") << radio(14074000, RadioInterface::USB, false, false, 1)
                                << QByteArray("14076000\n");
    QTest::newRow("+f") << QByteArray("+f") << usb << QByteArray("get_freq:\nFrequency: 14074000\nRPRT 0\n");
    QTest::newRow("+\\get_freq") << QByteArray("+\\get_freq") << usb
                                 << QByteArray("get_freq:\nFrequency: 14074000\nRPRT 0\n");
    QTest::newRow(";f") << QByteArray(";f") << usb << QByteArray("get_freq:;Frequency: 14074000;RPRT 0\n");
    QTest::newRow("|m") << QByteArray("|m") << usb
                        << QByteArray("get_mode:|Mode: USB|Passband: 2400|RPRT 0\n");
    QTest::newRow("F") << QByteArray("F 7074000") << usb << QByteArray("RPRT 0\n");
    // The six-decimal form seen on the wire must be taken like the integer one.
    QTest::newRow("F as Hamlib writes it") << QByteArray("F 7074000.000000") << usb << QByteArray("RPRT 0\n");
    QTest::newRow("+F") << QByteArray("+F 7074000") << usb << QByteArray("set_freq: 7074000\nRPRT 0\n");
    QTest::newRow("F no number") << QByteArray("F abc") << usb << QByteArray("RPRT -1\n");
    QTest::newRow("F negative") << QByteArray("F -5") << usb << QByteArray("RPRT -1\n");
    // 1e12 is far beyond the int range, whose largest value is 2147483647, so the value is refused
    // rather than truncated.
    QTest::newRow("F beyond 32 bits") << QByteArray("F 1e12") << usb << QByteArray("RPRT -1\n");
    QTest::newRow("F missing") << QByteArray("F") << usb << QByteArray("RPRT -1\n");
    QTest::newRow("m") << QByteArray("m") << usb << QByteArray("USB\n2400\n");
    QTest::newRow("m CW") << QByteArray("m") << radio(7010000, RadioInterface::CW) << QByteArray("CW\n500\n");
    // NFM goes out under the name FMN, with a 12500 passband; CW above gets 500 and USB 2400.
    QTest::newRow("m NFM") << QByteArray("m") << radio(145500000, RadioInterface::NFM)
                           << QByteArray("FMN\n12500\n");
    QTest::newRow("+m") << QByteArray("+m") << usb
                        << QByteArray("get_mode:\nMode: USB\nPassband: 2400\nRPRT 0\n");
    QTest::newRow("M") << QByteArray("M LSB 2400") << usb << QByteArray("RPRT 0\n");
    QTest::newRow("+M") << QByteArray("+M USB 2400") << usb << QByteArray("set_mode: USB 2400\nRPRT 0\n");
    QTest::newRow("M unknown mode") << QByteArray("M DSTAR 0") << usb << QByteArray("RPRT -1\n");
    // The passband argument is required: "M USB" alone is refused, while actions_data shows 0 and
    // -1 are accepted.
    QTest::newRow("M no passband") << QByteArray("M USB") << usb << QByteArray("RPRT -1\n");
    QTest::newRow("v") << QByteArray("v") << usb << QByteArray("VFOA\n");
    QTest::newRow("+v") << QByteArray("+v") << usb << QByteArray("get_vfo:\nVFO: VFOA\nRPRT 0\n");
    QTest::newRow("V") << QByteArray("V VFOB") << usb << QByteArray("RPRT 0\n");
    QTest::newRow("+V") << QByteArray("+V VFOA") << usb << QByteArray("set_vfo: VFOA\nRPRT 0\n");
    QTest::newRow("V unknown") << QByteArray("V VFOQ") << usb << QByteArray("RPRT -1\n");
    // Split is two lines, the flag then the TX VFO: VFOA when split is off, VFOB when it is on.
    QTest::newRow("s") << QByteArray("s") << usb << QByteArray("0\nVFOA\n");
    QTest::newRow("s split") << QByteArray("s") << radio(14074000, RadioInterface::USB, true)
                             << QByteArray("1\nVFOB\n");
    QTest::newRow("+s") << QByteArray("+s") << usb
                        << QByteArray("get_split_vfo:\nSplit: 0\nTX VFO: VFOA\nRPRT 0\n");
    QTest::newRow("S") << QByteArray("S 1 VFOB") << usb << QByteArray("RPRT 0\n");
    QTest::newRow("+S") << QByteArray("+S 1 VFOB") << usb << QByteArray("set_split_vfo: 1 VFOB\nRPRT 0\n");
    QTest::newRow("S bad") << QByteArray("S 2 VFOB") << usb << QByteArray("RPRT -1\n");
    // The split TX frequency is VFO B's, here the 14076000 radio() fixes.
    QTest::newRow("i") << QByteArray("i") << usb << QByteArray("14076000\n");
    QTest::newRow("+i") << QByteArray("+i") << usb
                        << QByteArray("get_split_freq:\nTX Frequency: 14076000\nRPRT 0\n");
    QTest::newRow("I") << QByteArray("I 14077000") << usb << QByteArray("RPRT 0\n");
    QTest::newRow("+I") << QByteArray("+I 7076000") << usb << QByteArray("set_split_freq: 7076000\nRPRT 0\n");
    // x answers with the same mode and passband as m for this state.
    QTest::newRow("x") << QByteArray("x") << usb << QByteArray("USB\n2400\n");
    QTest::newRow("t") << QByteArray("t") << usb << QByteArray("0\n");
    QTest::newRow("t transmitting") << QByteArray("t") << radio(14074000, RadioInterface::USB, false, true)
                                    << QByteArray("1\n");
    QTest::newRow("+t") << QByteArray("+t") << usb << QByteArray("get_ptt:\nPTT: 0\nRPRT 0\n");
    QTest::newRow("T") << QByteArray("T 1") << usb << QByteArray("RPRT 0\n");
    QTest::newRow("+T") << QByteArray("+T 0") << usb << QByteArray("set_ptt: 0\nRPRT 0\n");
    QTest::newRow("T bad") << QByteArray("T 7") << usb << QByteArray("RPRT -1\n");
    QTest::newRow("get_powerstat") << QByteArray("\\get_powerstat") << usb << QByteArray("1\n");
    QTest::newRow("+get_powerstat") << QByteArray("+\\get_powerstat") << usb
                                    << QByteArray("get_powerstat:\nPower Status: 1\nRPRT 0\n");
    QTest::newRow("chk_vfo") << QByteArray("\\chk_vfo") << usb << QByteArray("0\n");
    // Unlike the other extended answers, this one has no command echo and no RPRT line.
    QTest::newRow("+chk_vfo") << QByteArray("+\\chk_vfo") << usb << QByteArray("ChkVFO: 0\n");
    // get_lock_mode appends RPRT 0 after its value even in the plain form.
    QTest::newRow("get_lock_mode") << QByteArray("\\get_lock_mode") << usb << QByteArray("0\nRPRT 0\n");
    QTest::newRow("level: not available") << QByteArray("l RFPOWER") << usb << QByteArray("RPRT -11\n");
    QTest::newRow("+level: not available")
            << QByteArray("+l RFPOWER") << usb << QByteArray("get_level: RFPOWER\nRPRT -11\n");
    QTest::newRow("set_powerstat: not available")
            << QByteArray("\\set_powerstat 1") << usb << QByteArray("RPRT -11\n");
    QTest::newRow("unknown long") << QByteArray("\\frobnicate 1 2") << usb << QByteArray("RPRT -11\n");
    QTest::newRow("unknown short") << QByteArray("k") << usb << QByteArray("RPRT -11\n");
    // b takes the rest of the line as its text, so the trailing "f" is not run and only one answer
    // comes.
    QTest::newRow("morse text to the line's end")
            << QByteArray("b CQ TEST f") << usb << QByteArray("RPRT -11\n");
    QTest::newRow("two on a line") << QByteArray("f m") << usb << QByteArray("14074000\nUSB\n2400\n");
    // The get answers 0 because both commands see the same input state.
    QTest::newRow("set then get on a line") << QByteArray("F 7000000 t") << usb << QByteArray("RPRT 0\n0\n");
    // q answers RPRT 0; actions_data shows its action is Quit, which is left to the server.
    QTest::newRow("quit") << QByteArray("q") << usb << QByteArray("RPRT 0\n");
    // Spaces and tabs around a command are ignored.
    QTest::newRow("blanks around") << QByteArray("  f\t") << usb << QByteArray("14074000\n");
}

void TestRigctlServer::answers()
{
    QFETCH(QByteArray, line);
    QFETCH(Radio, state);
    QFETCH(QByteArray, answer);
    QCOMPARE(answerOf(line, state), answer);
}

// Checks what handle asks the server to do, apart from its reply: the action, an int value and
// which RadioState field it targets. Rows where the field does not matter give vfoA.
void TestRigctlServer::actions_data()
{
    QTest::addColumn<QByteArray>("line");
    QTest::addColumn<Action>("action");
    QTest::addColumn<int>("value");
    QTest::addColumn<int>("field");

    const int vfoA = int(RadioState::Field::VfoA);
    const int vfoB = int(RadioState::Field::VfoB);
    QTest::newRow("F") << QByteArray("F 7074000.000000") << Action::SetFrequency << 7074000 << vfoA;
    // Fractions are rounded, not truncated: 7074000.6 gives 7074001.
    QTest::newRow("F rounds") << QByteArray("F 7074000.6") << Action::SetFrequency << 7074001 << vfoA;
    QTest::newRow("set_freq") << QByteArray("\\set_freq 3573000") << Action::SetFrequency << 3573000 << vfoA;
    QTest::newRow("I") << QByteArray("I 14076000") << Action::SetFrequency << 14076000 << vfoB;
    QTest::newRow("M USB") << QByteArray("M USB 0") << Action::SetMode << int(RadioInterface::USB) << vfoA;
    // The packet modes map to plain USB and LSB, and the passband, here -1 and 0, does not change
    // the mode.
    QTest::newRow("M PKTUSB") << QByteArray("M PKTUSB -1") << Action::SetMode << int(RadioInterface::USB)
                              << vfoA;
    QTest::newRow("M PKTLSB") << QByteArray("M PKTLSB 0") << Action::SetMode << int(RadioInterface::LSB)
                              << vfoA;
    QTest::newRow("M CW") << QByteArray("\\set_mode CW 500") << Action::SetMode << int(RadioInterface::CW)
                          << vfoA;
    QTest::newRow("M FMN") << QByteArray("M FMN 0") << Action::SetMode << int(RadioInterface::NFM) << vfoA;
    QTest::newRow("X") << QByteArray("X AM 0") << Action::SetMode << int(RadioInterface::AM) << vfoA;
    QTest::newRow("S on") << QByteArray("S 1 VFOB") << Action::SetSplit << 1 << vfoA;
    QTest::newRow("S off") << QByteArray("\\set_split_vfo 0 VFOA") << Action::SetSplit << 0 << vfoA;
    QTest::newRow("T 1") << QByteArray("T 1") << Action::PttOn << 0 << vfoA;
    // T 3 keys just like T 1, while T 7 is refused in answers_data.
    QTest::newRow("T 3 (data)") << QByteArray("T 3") << Action::PttOn << 0 << vfoA;
    QTest::newRow("T 0") << QByteArray("\\set_ptt 0") << Action::PttOff << 0 << vfoA;
    QTest::newRow("V VFOB") << QByteArray("V VFOB") << Action::SelectVfo << 1 << vfoA;
    // Sub means VFO B and Main VFO A, the names Hamlib's dummy rig uses in the wsjtx recording.
    QTest::newRow("V Sub") << QByteArray("V Sub") << Action::SelectVfo << 1 << vfoA;
    QTest::newRow("V Main") << QByteArray("V Main") << Action::SelectVfo << 0 << vfoA;
    QTest::newRow("q") << QByteArray("q") << Action::Quit << 0 << vfoA;
    // An unknown command yields Unknown, which is kept apart from None. None is what a refused or
    // unavailable command gives: no change.
    QTest::newRow("unknown") << QByteArray("\\frobnicate") << Action::Unknown << 0 << vfoA;
    QTest::newRow("refused F") << QByteArray("F x") << Action::None << 0 << vfoA;
    QTest::newRow("not available") << QByteArray("L AF 0.5") << Action::None << 0 << vfoA;
}

void TestRigctlServer::actions()
{
    QFETCH(QByteArray, line);
    QFETCH(Action, action);
    QFETCH(int, value);
    QFETCH(int, field);
    const QList<RigctlProtocol::Command> commands = RigctlProtocol::commandsOf(line);
    // Each line must parse into exactly one command, so first() is the whole line.
    QCOMPARE(commands.size(), 1);
    const RigctlProtocol::Outcome outcome = RigctlProtocol::handle(commands.first(), radio());
    QCOMPARE(outcome.action, action);
    QCOMPARE(outcome.value, value);
    // The field is cast to int to compare with the int column.
    QCOMPARE(int(outcome.field), field);
}

void TestRigctlServer::lineReader()
{
    // At most 16 bytes per line, with newline as the end.
    CommandFramer reader(16, '\n');
    CommandFramer::Result read = reader.feed("f\r\nF 70");
    // The carriage return stays in the text, and the unfinished "F 70" is held until its end
    // arrives.
    QCOMPARE(read.texts, QList<QByteArray>{"f\r"});
    // The protocol tolerates the trailing \r, answering as for "f".
    QCOMPARE(answerOf(read.texts.first(), radio()), QByteArray("14074000\n"));
    read = reader.feed("00000\n\n  \nm\n");
    // The held "F 70" is completed by this feed, the empty line yields nothing, and the blank "  "
    // line is passed on.
    QCOMPARE(read.texts, (QList<QByteArray>{"F 7000000", "  ", "m"}));
    // A blank line parses to no commands, so it gets no answer.
    QVERIFY(RigctlProtocol::commandsOf("  ").isEmpty());
    // A line past the bound is dropped up to its end; the next one is read.
    read = reader.feed(QByteArray(20, 'x'));
    QVERIFY(read.texts.isEmpty());
    // "yyy" still belongs to the overlong line, so its newline only ends the dropping and "t" is
    // the first text read.
    read = reader.feed("yyy\nt\n");
    QCOMPARE(read.texts, QList<QByteArray>{"t"});
}

// Port 0 asks for a free port, read back through listeningPort. After starting, the box's state is
// reported as it would be: 14074000, 14076000, USB, power on. These are the defaults radio()
// builds, so server answers can be compared with answers_data.
std::unique_ptr<RigctlServer> TestRigctlServer::startedServer(bool allAddresses)
{
    auto server = std::make_unique<RigctlServer>();
    server->setPort(0);
    server->setListenOnAllAddresses(allAddresses);
    server->setEnabled(true);
    server->start();
    server->setVfoA(14074000);
    server->setVfoB(14076000);
    server->setModeA(RadioInterface::USB);
    server->radioIsOn();
    return server;
}

// Listening needs both start and enabled. start alone leaves the port at 0, enabling opens a real
// port, and disabling closes it again, with no further start call.
void TestRigctlServer::offUntilEnabled()
{
    RigctlServer server;
    server.setPort(0);
    server.start();
    QCOMPARE(server.listeningPort(), quint16(0));
    server.setEnabled(true);
    QVERIFY(server.listeningPort() != 0);
    server.setEnabled(false);
    QCOMPARE(server.listeningPort(), quint16(0));
}

// rigctl runs its commands in order and prints only what gets return. So each row's output is its
// gets' values, such as 3573000 after set_freq 3573000. That shows the server answers a get with
// the value just set, although nothing from the box confirms it in these runs.
void TestRigctlServer::rigctlCommands_data()
{
    QTest::addColumn<QStringList>("commands");
    QTest::addColumn<QByteArray>("output");

    QTest::newRow("f") << QStringList{"f"} << QByteArray("14074000\n");
    QTest::newRow("get_freq") << QStringList{"get_freq"} << QByteArray("14074000\n");
    QTest::newRow("set_freq then get_freq")
            << QStringList{"set_freq", "3573000", "get_freq"} << QByteArray("3573000\n");
    QTest::newRow("F then f") << QStringList{"F", "7074000", "f"} << QByteArray("7074000\n");
    QTest::newRow("m") << QStringList{"m"} << QByteArray("USB\n2400\n");
    QTest::newRow("M then m") << QStringList{"M", "CW", "500", "m"} << QByteArray("CW\n500\n");
    // PKTUSB is stored as plain USB, so m reads USB with its 2400 passband.
    QTest::newRow("M PKTUSB then m") << QStringList{"M", "PKTUSB", "0", "m"} << QByteArray("USB\n2400\n");
    QTest::newRow("set_mode then get_mode")
            << QStringList{"set_mode", "AM", "0", "get_mode"} << QByteArray("AM\n6000\n");
    QTest::newRow("v") << QStringList{"v"} << QByteArray("VFOA\n");
    // After V VFOB, f reads VFO B's 14076000.
    QTest::newRow("V then v, f") << QStringList{"V", "VFOB", "v", "f"} << QByteArray("VFOB\n14076000\n");
    QTest::newRow("s") << QStringList{"s"} << QByteArray("0\nVFOA\n");
    QTest::newRow("S then s") << QStringList{"S", "1", "VFOB", "s"} << QByteArray("1\nVFOB\n");
    QTest::newRow("i") << QStringList{"i"} << QByteArray("14076000\n");
    QTest::newRow("I then i") << QStringList{"I", "14080000", "i"} << QByteArray("14080000\n");
    QTest::newRow("t") << QStringList{"t"} << QByteArray("0\n");
    // The gets print 1 after T 1 and 0 after T 0, one line each.
    QTest::newRow("T then t") << QStringList{"T", "1", "t", "T", "0", "t"} << QByteArray("1\n0\n");
    QTest::newRow("get_powerstat") << QStringList{"get_powerstat"} << QByteArray("1\n");
    QTest::newRow("get_split_vfo") << QStringList{"get_split_vfo"} << QByteArray("0\nVFOA\n");
    QTest::newRow("set_ptt then get_ptt") << QStringList{"set_ptt", "1", "get_ptt"} << QByteArray("1\n");
}

void TestRigctlServer::rigctlCommands()
{
    QFETCH(QStringList, commands);
    QFETCH(QByteArray, output);
    // Each row starts its own server, so a set in one row never carries into another.
    const std::unique_ptr<RigctlServer> server = startedServer();
    const RigctlRun run = runRigctl(server->listeningPort(), commands);
    QVERIFY2(run.finished, run.errors.constData());
    QCOMPARE(run.output, output);
    // rigctl's error output is shown on failure, and any "error" in it fails the row.
    QVERIFY2(!run.errors.contains("error"), run.errors.constData());
}

void TestRigctlServer::rigctlSetsReachTheBox()
{
    const std::unique_ptr<RigctlServer> server = startedServer();
    QSignalSpy vfoA(server.get(), &RigctlServer::freqVfoA);
    QSignalSpy vfoB(server.get(), &RigctlServer::freqVfoB);
    QSignalSpy mode(server.get(), &RigctlServer::setModulation);
    QSignalSpy splitOn(server.get(), &RigctlServer::setSplitOn);
    QSignalSpy txOn(server.get(), &RigctlServer::setTxOn);
    QSignalSpy txOff(server.get(), &RigctlServer::setTxOff);
    const RigctlRun run = runRigctl(server->listeningPort(), {"F", "3573000", "M", "LSB", "0", "S", "1",
                                                              "VFOB", "I", "3575000", "T", "1", "T", "0"});
    QVERIFY2(run.finished && !run.errors.contains("error"), run.errors.constData());
    QCOMPARE(vfoA.size(), 1);
    QCOMPARE(vfoA.first().first().toInt(), 3573000);
    QCOMPARE(vfoB.size(), 1);
    QCOMPARE(vfoB.first().first().toInt(), 3575000);
    QCOMPARE(mode.size(), 1);
    QCOMPARE(mode.first().first().value<RadioInterface::Modulation>(), RadioInterface::LSB);
    QCOMPARE(splitOn.size(), 1);
    QCOMPARE(txOn.size(), 1);
    QCOMPARE(txOff.size(), 1);
    // The box confirms, then the knob turns: the box's report is the truth.
    server->setVfoA(3573000);
    // The first report confirms what rigctl set, the second differs from it; f must then read
    // 3573100, the box's value.
    server->setVfoA(3573100);
    const RigctlRun after = runRigctl(server->listeningPort(), {"f"});
    QCOMPARE(after.output, QByteArray("3573100\n"));
    // The extended form, which rigctl's command line does not pass on, on a plain connection.
    LineClient client(server->listeningPort());
    QVERIFY(client.connected());
    // Three lines: the command echo, the value and RPRT 0.
    QCOMPARE(client.ask("+\\get_freq", 3), QByteArray("get_freq:\nFrequency: 3573100\nRPRT 0\n"));
}

void TestRigctlServer::threeProgramsPollWhileAFourthSets()
{
    const std::unique_ptr<RigctlServer> server = startedServer();
    server->setRequestHold(60000);
    QSignalSpy vfoA(server.get(), &RigctlServer::freqVfoA);
    QSignalSpy mode(server.get(), &RigctlServer::setModulation);
    // Each of the three pollers asks f, m, t and s this many times, while the setter changes
    // frequency and mode as many times.
    constexpr int rounds = 40;
    QStringList polls;
    QStringList sets;
    for (int i = 0; i < rounds; ++i) {
        polls << "f"
              << "m"
              << "t"
              << "s";
        // Frequencies step by 100 from 7000000, so round 39 sets 7003900; modes alternate, LSB on
        // even rounds and USB on odd ones.
        sets << "F" << QString::number(7000000 + i * 100) << "M" << (i % 2 ? "USB" : "LSB") << "0";
    }
    std::vector<std::unique_ptr<QProcess>> programs;
    const QStringList arguments{"-m", "2",
                                "-r", QStringLiteral("127.0.0.1:%1").arg(server->listeningPort()),
                                "-C", "cache_timeout=0"};
    // All four are started before any wait, so their connections overlap.
    for (const QStringList &commands : {polls, polls, polls, sets}) {
        auto program = std::make_unique<QProcess>();
        program->start("rigctl", arguments + commands);
        programs.push_back(std::move(program));
    }
    // Three times the usual limit, since four processes share the machine and the event loop.
    QTRY_VERIFY_WITH_TIMEOUT(std::all_of(programs.begin(), programs.end(),
                                         [](const auto &p) { return p->state() == QProcess::NotRunning; }),
                             waitMs * 3);
    for (std::size_t i = 0; i < programs.size(); ++i) {
        const QByteArray errors = programs[i]->readAllStandardError();
        QVERIFY2(programs[i]->exitCode() == 0 && !errors.contains("error"), errors.constData());
    }
    // Every poll was answered whole: a frequency, a mode and its passband, PTT, split.
    for (std::size_t i = 0; i < 3; ++i) {
        // Each poll round prints six lines: frequency, mode, passband, PTT, split flag and TX VFO.
        // The loop steps by six and counts only whole groups, so an answer torn or interleaved
        // with another client's fails a check.
        const QList<QByteArray> lines = programs[i]->readAllStandardOutput().split('\n');
        int frequencies = 0;
        for (qsizetype l = 0; l + 5 < lines.size(); l += 6) {
            // The value depends on how far the setter has got, so only the lower bound is checked.
            QVERIFY2(lines[l].toInt() >= 7000000, lines[l].constData());
            QVERIFY2(lines[l + 1] == "USB" || lines[l + 1] == "LSB", lines[l + 1].constData());
            // Both USB and LSB report 2400, so the passband is fixed whichever mode a poll sees.
            QCOMPARE(lines[l + 2], QByteArray("2400"));
            QCOMPARE(lines[l + 3], QByteArray("0"));
            QCOMPARE(lines[l + 4], QByteArray("0"));
            QCOMPARE(lines[l + 5], QByteArray("VFOA"));
            ++frequencies;
        }
        QCOMPARE(frequencies, rounds);
    }
    // Every set reached the box once, and the last was 7000000 + 39 × 100.
    QCOMPARE(vfoA.size(), rounds);
    QCOMPARE(vfoA.last().first().toInt(), 7000000 + (rounds - 1) * 100);
    QCOMPARE(mode.size(), rounds);
    // Once their processes have exited, no client is left on the server.
    QCOMPARE(server->clientCount(), 0);
}

void TestRigctlServer::wsjtxOpenSequence_data()
{
    QTest::addColumn<QString>("recording");
    // Against Hamlib's own rigctld (a dummy rig that names its VFOs Main and Sub), and against
    // this server in the running client (WSJT-X then reads VFO B too).
    QTest::newRow("WSJT-X 2.6.1 on rigctld") << "wsjtx-2.6.1-netrigctl-open.exchange";
    QTest::newRow("WSJT-X 2.6.1 on the client") << "wsjtx-2.6.1-netrigctl-open-on-the-client.exchange";
}

// Replays the "> " lines of a recorded session, in order, on one connection. Each expected answer
// comes from a small model of the state: the selected VFO and the two frequencies. A request
// outside the handled list fails the test, naming it.
void TestRigctlServer::wsjtxOpenSequence()
{
    QFETCH(QString, recording);
    // Recordings are read from the tests/peers directory of the source tree.
    QFile file(QStringLiteral(DZ_SOURCE_DIR "/tests/peers/") + recording);
    QVERIFY(file.open(QIODevice::ReadOnly));
    QList<QByteArray> requests;
    for (const QByteArray &line : file.readAll().split('\n')) {
        if (line.startsWith("> "))
            requests.append(line.mid(2));
    }
    // Fewer than eleven requests means the recording was not read as expected.
    QVERIFY(requests.size() > 10);

    const std::unique_ptr<RigctlServer> server = startedServer();
    server->setRequestHold(60000);
    LineClient wsjtx(server->listeningPort());
    QVERIFY(wsjtx.connected());
    int frequencies[2] = {14074000, 14076000};
    int vfo = 0;
    for (const QByteArray &request : std::as_const(requests)) {
        QByteArray expected;
        if (request == "\\chk_vfo")
            expected = "0\n";
        else if (request == "\\dump_state")
            expected = RigctlProtocol::dumpState();
        else if (request == "v")
            expected = vfo == 0 ? "VFOA\n" : "VFOB\n";
        else if (request == "f")
            expected = QByteArray::number(frequencies[vfo]) + '\n';
        else if (request == "s")
            expected = "0\nVFOA\n";
        else if (request == "m")
            expected = "USB\n2400\n";
        else if (request == "t")
            expected = "0\n";
        else if (request.startsWith("V ")) {
            expected = "RPRT 0\n";
            // V ending in B or Sub selects VFO B; anything else, VFOA or Main, selects A.
            vfo = request.endsWith('B') || request.endsWith("Sub") ? 1 : 0;
        } else if (request.startsWith("F ")) {
            expected = "RPRT 0\n";
            // int() truncates, unlike the server, which rounds. The model therefore agrees with
            // the server for whole values like the .000000 form on the wire.
            frequencies[vfo] = int(request.mid(2).toDouble());
        } else {
            QFAIL(request.constData());
        }
        // The expected line count decides how long ask reads; for \dump_state that is every line
        // dumpState returns.
        QCOMPARE(wsjtx.ask(request, int(expected.count('\n'))), expected);
    }
    // What Hamlib reads at open: every line it parses as numbers, then the settings and "done".
    const QByteArray dump = RigctlProtocol::dumpState();
    // Only the end and the start of the dump are pinned: the capability settings closing with
    // "done", and the three numeric lines it opens with.
    QVERIFY(dump.endsWith("ptt_type=0x1\ntargetable_vfo=0x0\nhas_set_vfo=1\nhas_get_vfo=1\nhas_set_freq=1\n"
                          "has_get_freq=1\ndone\n"));
    QVERIFY(dump.startsWith("1\n2\n0\n"));
}

// Fills the server to maxClients and checks that one more connection is closed and logged as a
// warning. The admitted clients must still get answers, and a freed place must go to the next
// program.
void TestRigctlServer::seventeenthClientRefused()
{
    LogCapture log("RigctlServer");
    const std::unique_ptr<RigctlServer> server = startedServer();
    std::vector<std::unique_ptr<LineClient>> clients;
    for (int i = 0; i < RigctlServer::maxClients; ++i) {
        clients.push_back(std::make_unique<LineClient>(server->listeningPort()));
        QVERIFY(clients.back()->connected());
    }
    QTRY_COMPARE(server->clientCount(), RigctlServer::maxClients);
    LineClient extra(server->listeningPort());
    // The extra socket may be accepted by the system before the server closes it, so the test
    // waits for the unconnected state rather than expecting a refused connect.
    QTRY_VERIFY_WITH_TIMEOUT(extra.socket().state() == QAbstractSocket::UnconnectedState, waitMs);
    QVERIFY(log.contains("16 programs are connected already", log4cplus::WARN_LOG_LEVEL));
    for (const auto &client : clients)
        QCOMPARE(client->ask("f", 1), QByteArray("14074000\n"));
    // One leaves: the next is taken.
    clients.front()->socket().disconnectFromHost();
    // The count must drop before the next client connects, or it would be refused as well.
    QTRY_COMPARE(server->clientCount(), RigctlServer::maxClients - 1);
    LineClient next(server->listeningPort());
    QVERIFY(next.connected());
    QCOMPARE(next.ask("f", 1), QByteArray("14074000\n"));
}

// Only the client that keyed unkeys by leaving. The logger, which only polled, leaves without a
// setTxOff; the digital client's abort emits exactly one. The logger reading 1 shows that PTT
// keyed by one client is seen by all.
void TestRigctlServer::keyingClientLeavingUnkeys()
{
    const std::unique_ptr<RigctlServer> server = startedServer();
    QSignalSpy txOn(server.get(), &RigctlServer::setTxOn);
    QSignalSpy txOff(server.get(), &RigctlServer::setTxOff);
    LineClient logger(server->listeningPort());
    LineClient digital(server->listeningPort());
    QVERIFY(logger.connected() && digital.connected());
    QCOMPARE(digital.ask("T 1", 1), QByteArray("RPRT 0\n"));
    QCOMPARE(txOn.size(), 1);
    QCOMPARE(logger.ask("t", 1), QByteArray("1\n"));
    // A program that only polled leaves: the transmission goes on.
    logger.socket().disconnectFromHost();
    QTRY_COMPARE(server->clientCount(), 1);
    QCOMPARE(txOff.size(), 0);
    // The one that keyed leaves (it crashed): transmit ends.
    digital.socket().abort();
    QTRY_COMPARE(txOff.size(), 1);
    QCOMPARE(server->clientCount(), 0);
}

// Two cases where a keying client's leaving must not emit setTxOff. First, the box reports
// transmit on and then off, which ends the keying once through keyingEnded. Second,
// releaseTransmit is called while the client holds the key. In both, the later abort switches
// nothing.
void TestRigctlServer::releasedTransmitIsNotUnkeyedAgain()
{
    const std::unique_ptr<RigctlServer> server = startedServer();
    QSignalSpy txOff(server.get(), &RigctlServer::setTxOff);
    QSignalSpy ended(server.get(), &RigctlServer::keyingEnded);
    LineClient digital(server->listeningPort());
    QVERIFY(digital.connected());
    QCOMPARE(digital.ask("T 1", 1), QByteArray("RPRT 0\n"));
    // The box reports transmit on, as after obeying the client's T 1.
    server->txOn();
    // The panel switched transmit off, and the box reported it; later the panel keys again.
    server->setRequestHold(0);
    server->txOff();
    // The box's report of transmit off ends the client's keying exactly once.
    QCOMPARE(ended.size(), 1);
    digital.socket().abort();
    QTRY_COMPARE(server->clientCount(), 0);
    QCOMPARE(txOff.size(), 0);

    // Released by the time-out: the client's leaving switches nothing.
    LineClient again(server->listeningPort());
    QVERIFY(again.connected());
    QCOMPARE(again.ask("T 1", 1), QByteArray("RPRT 0\n"));
    server->releaseTransmit();
    again.socket().abort();
    QTRY_COMPARE(server->clientCount(), 0);
    QCOMPARE(txOff.size(), 0);
}

// Takes the last non-loopback IPv4 address of this machine and connects to the server's port
// there. A loopback-only server must leave that socket unconnected with no client; one listening
// on all addresses must accept it. Skipped when the machine has only loopback addresses.
void TestRigctlServer::loopbackOnlyUnlessForOtherComputers()
{
    QHostAddress outside;
    for (const QHostAddress &address : QNetworkInterface::allAddresses()) {
        if (!address.isLoopback() && address.protocol() == QAbstractSocket::IPv4Protocol)
            outside = address;
    }
    if (outside.isNull())
        QSKIP("this machine has no address but loopback ones");
    for (const bool all : {false, true}) {
        // A fresh server for each setting, so the first one's listening socket is gone before the
        // second starts.
        const std::unique_ptr<RigctlServer> server = startedServer(all);
        QTcpSocket socket;
        socket.connectToHost(outside, server->listeningPort());
        if (all) {
            QTRY_VERIFY_WITH_TIMEOUT(socket.state() == QAbstractSocket::ConnectedState, waitMs);
            QTRY_COMPARE(server->clientCount(), 1);
        } else {
            QTRY_VERIFY_WITH_TIMEOUT(socket.state() == QAbstractSocket::UnconnectedState, waitMs);
            QCOMPARE(server->clientCount(), 0);
        }
    }
}

// Sends twenty thousand \dump_state requests without reading any answer. The server's unsent
// output builds up until it logs "does not read its answers" and drops the client, leaving no
// client connected.
void TestRigctlServer::clientThatDoesNotReadIsLetGo()
{
    LogCapture log("RigctlServer");
    const std::unique_ptr<RigctlServer> server = startedServer();
    QTcpSocket socket;
    // With a 1-byte read buffer Qt stops pulling answers from the system, so the kernel buffers
    // fill and the server's writes back up.
    socket.setReadBufferSize(1);
    socket.connectToHost(QHostAddress::LocalHost, server->listeningPort());
    QVERIFY(socket.waitForConnected(waitMs));
    // Thousands of state dumps, none of them read.
    const QByteArray flood = QByteArray("\\dump_state\n").repeated(20000);
    socket.write(flood);
    QTRY_VERIFY_WITH_TIMEOUT(log.contains("does not read its answers"), waitMs);
    QTRY_COMPARE(server->clientCount(), 0);
}

// No GUI is needed: a QCoreApplication event loop serves the sockets, processes and QTRY waits.
QTEST_GUILESS_MAIN(TestRigctlServer)
#include "tst_rigctlserver.moc"
