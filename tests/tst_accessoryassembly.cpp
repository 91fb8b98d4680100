// The serial accessories in the running program: the whole Application with its panel, against
// the simulated box, with a real CAT program (Hamlib's rigctl) on a pty pair, a knob offered on
// another pair and a foot switch on a third.
#include "Application.h"
#include "AudioApi.h"
#include "AudioManager.h"
#include "Config.h"
#include "FlexControlDial.h"
#include "LogCapture.h"
#include "ModemLines.h"
#include "PtyPair.h"
#include "RadioInterface.h"
#include "SanitizerSlowdown.h"
#include "SerialPeer.h"
#include "SimulatedBox.h"
#include "TciTestClient.h"

#include <QFile>
#include <QProcess>
#include <QRandomGenerator>
#include <QRegularExpression>
#include <QSettings>
#include <QSignalSpy>
#include <QTcpServer>
#include <QTcpSocket>
#include <QtQml/qqmlextensionplugin.h>
#include <QtTest>

#include <portaudiocpp/System.hxx>

#include <algorithm>
#include <atomic>
#include <memory>

Q_IMPORT_QML_PLUGIN(contentPlugin)
Q_IMPORT_QML_PLUGIN(BackendInterfacePlugin)

namespace {

constexpr int waitMs = 10000;
constexpr int rounds = 20;
// The simulated box's radio starts here, in USB.
constexpr int boxStartFrequency = 14074000;

// The foot switch's contacts, played by the test (a pty has no modem lines).
class PlayedLines : public ModemLines
{
public:
    QSerialPort::PinoutSignals read(int) override
    {
        return held ? QSerialPort::DataSetReadySignal : QSerialPort::NoSignal;
    }

    void setDataTerminalReady(QSerialPort &, bool) override {}

    void setRequestToSend(QSerialPort &, bool) override {}

    std::atomic<bool> held{false};
};

// Hamlib's rigctl driving the emulator as a TS-2000 on model 2014, one command at a time.
class CatProgram
{
public:
    explicit CatProgram(const QString &port)
    {
        // Caching off, so every read goes to the radio; verbose enough to show every exchange.
        // The backend's serial timeout (about 200 ms) is shorter than a busy machine or a
        // sanitizer build may take to answer: a longer one, so that only a wrong or missing
        // answer counts as trouble, never a slow one.
        const QString config = QStringLiteral("cache_timeout=0,timeout=%1").arg(2000 * sanitizerSlowdown);
        m_rigctl.start("rigctl", {"-m", "2014", "-r", port, "-s", "57600", "-C", config, "-vvvvv"});
    }

    // Another Hamlib program: rigctld, or rigctl through rigctld (model 2).
    CatProgram(const QString &program, const QStringList &arguments) { m_rigctl.start(program, arguments); }

    ~CatProgram()
    {
        if (m_rigctl.state() == QProcess::NotRunning)
            return;
        // rigctld reads no commands: it is ended by a signal.
        if (m_rigctl.program() == QLatin1String("rigctld"))
            m_rigctl.terminate();
        m_rigctl.write("q\n");
        m_rigctl.closeWriteChannel();
        if (!m_rigctl.waitForFinished(waitMs))
            m_rigctl.kill();
        m_rigctl.waitForFinished(waitMs);
    }

    // Waits for the prompt after the rig has been opened.
    bool waitUntilReady() { return waitForPrompts(1); }

    // Runs the commands, written at once, and returns what each printed once rigctl asks for
    // the next.
    QStringList run(const QList<QByteArray> &commands) { return answers(send(commands)); }

    struct Sent
    {
        int prompts = 0;
        qsizetype from = 0;
    };

    // Writes the commands and returns at once; answers() waits for what they printed.
    Sent send(const QList<QByteArray> &commands)
    {
        collect();
        const Sent sent{promptsSeen() + int(commands.size()), m_output.size()};
        QByteArray lines;
        for (const QByteArray &command : commands)
            lines += command + '\n';
        m_rigctl.write(lines);
        return sent;
    }

    QStringList answers(const Sent &sent)
    {
        const qsizetype from = sent.from;
        if (!waitForPrompts(sent.prompts))
            return {"<no answer: " + QString::fromUtf8(m_output.mid(from)) + ">"};
        QStringList answers = QString::fromUtf8(m_output.mid(from)).split("Rig command:");
        answers.removeLast(); // the prompt for the next command
        for (QString &answer : answers)
            answer = answer.trimmed();
        return answers;
    }

    // Every exchange with the radio whose reply was not the first thing read for it, or that
    // was read again, timed out or retried.
    QStringList troubledExchanges()
    {
        collect();
        QStringList troubles;
        static const QRegularExpression transaction("kenwood_transaction called cmd=(\\S*) datasize=(\\d+)");
        static const QRegularExpression reply("kenwood_transaction: read_string\\(.*\\)='(.*)'");
        QString command;
        bool expectsData = false;
        int replies = 0;
        for (const QString &line : QString::fromUtf8(m_errors).split('\n')) {
            if (line.contains("retry", Qt::CaseInsensitive) || line.contains("timed out", Qt::CaseInsensitive)
                || line.contains("wrong", Qt::CaseInsensitive))
                troubles << line;
            const QRegularExpressionMatch started = transaction.match(line);
            if (started.hasMatch()) {
                command = started.captured(1);
                expectsData = started.captured(2).toInt() > 0;
                replies = 0;
                continue;
            }
            const QRegularExpressionMatch answered = reply.match(line);
            if (!answered.hasMatch())
                continue;
            // A command without reply is followed by "ID;", whose answer shows that it was taken.
            const QString expected = expectsData ? command.left(2) : QString("ID");
            if (++replies > 1 || !answered.captured(1).startsWith(expected))
                troubles << command + " answered " + answered.captured(1);
        }
        return troubles;
    }

    QString errors()
    {
        collect();
        return QString::fromUtf8(m_errors);
    }

private:
    void collect()
    {
        m_output += m_rigctl.readAllStandardOutput();
        m_errors += m_rigctl.readAllStandardError();
    }

    int promptsSeen() const { return int(m_output.count("Rig command:")); }

    bool waitForPrompts(int count)
    {
        QDeadlineTimer deadline(waitMs);
        for (collect(); promptsSeen() < count && !deadline.hasExpired(); collect()) {
            if (m_rigctl.state() == QProcess::NotRunning)
                return false;
            // The program goes on meanwhile: the panel, the box, the operator's actions.
            QTest::qWait(2);
        }
        return promptsSeen() >= count;
    }

    QProcess m_rigctl;
    QByteArray m_output;
    QByteArray m_errors;
};

// The machine the program runs on: the box and the three serial lines.
struct Station
{
    QHostAddress boxAddress{QStringLiteral("127.0.%1.%2")
                                    .arg(QRandomGenerator::global()->bounded(1, 250))
                                    .arg(QRandomGenerator::global()->bounded(2, 250))};
    quint16 audioPort = SimulatedBox::freeUdpPort();
    quint16 tciPort = 0;
    SimulatedBox box{{"--address", boxAddress.toString(), "--port", "0", "--audio-port",
                      QString::number(audioPort), "--user", "op", "--password", "secret"}};
    PtyPair catLine;
    PtyPair knobLine;
    PtyPair footSwitchLine;
    std::shared_ptr<PlayedLines> footSwitch = std::make_shared<PlayedLines>();

    // How many of the box's lines contain the text.
    int boxLines(const QString &text) { return int(box.output().count(text)); }

    // The client's settings, written before the program starts, as an operator leaves them.
    bool configureClient()
    {
        const quint16 controlPort = box.waitUntilListening();
        QSettings settings;
        settings.setValue("main/address", boxAddress.toString());
        settings.setValue("main/control_port", controlPort);
        settings.setValue("main/audio_port", audioPort);
        settings.setValue("main/user", "op");
        settings.setValue("main/password", "secret");
        settings.setValue("main/step", 100);
        QTcpServer probe;
        probe.listen(QHostAddress::LocalHost, 0);
        tciPort = probe.serverPort();
        settings.setValue("tci/port", tciPort);
        settings.setValue("serial/cat/port", catLine.deviceEnd());
        settings.setValue("serial/foot_switch/port", footSwitchLine.deviceEnd());
        return controlPort != 0;
    }

    SerialPortLister knobPorts() const
    {
        const SerialPortEntry knob{knobLine.deviceEnd(), "FLEX-7", FlexControlDial::vendorId,
                                   FlexControlDial::productId};
        return [knob] { return QList<SerialPortEntry>{knob}; };
    }
};

} // namespace

// What the workers the test watches log; the rest of the program logs nothing here.
struct WorkerLogs
{
    LogCapture cat{"CatTS2000Emulator"};
    LogCapture knob{"FlexControl"};
    LogCapture application{"Application", log4cplus::DEBUG_LOG_LEVEL};
};

class TestAccessoryAssembly : public QObject
{
    Q_OBJECT

public:
    TestAccessoryAssembly(Application &app, Station &station, WorkerLogs &logs)
        : m_app(app)
        , m_station(station)
        , m_logs(logs)
    {}

    // Stops the program unless the last test has done so.
    void finalize()
    {
        if (!m_finalized)
            m_app.finalize();
        m_finalized = true;
    }

private slots:
    void initTestCase();
    void catProgramRunsItsRounds();
    void catProgramRunsWithoutPause();
    void catProgramPollsWhileTheOperatorTunes();
    void catProgramReadsBackWhatItSets();
    void twoProgramsPollThroughRigctld();
    void recordedProgramSessionReplays_data();
    void recordedProgramSessionReplays();
    void knobTunesTheBox();
    void footSwitchKeysTheBoxWithTheMicrophone();
    void stopsTheWorkersInOrder();

private:
    // The last frequency the panel was given.
    int panelFrequency() const { return m_panelFrequencies.isEmpty() ? 0 : m_panelFrequencies.last(); }

    Application &m_app;
    Station &m_station;
    WorkerLogs &m_logs;
    QList<int> m_panelFrequencies;
    bool m_finalized = false;
};

void TestAccessoryAssembly::initTestCase()
{
    connect(m_app.toGui(), &RadioInterface::changeFreqVfoA, this, [this](int f) { m_panelFrequencies << f; });
    QTRY_VERIFY_WITH_TIMEOUT(m_station.boxLines("send RadioSettings.FreqVfoA") >= 1, waitMs);
    QTRY_VERIFY_WITH_TIMEOUT(m_station.boxLines("send RadioSettings.TurnOn") >= 1, waitMs);
    QTRY_COMPARE_WITH_TIMEOUT(panelFrequency(), boxStartFrequency, waitMs);
    QTRY_VERIFY_WITH_TIMEOUT(!m_logs.cat.matching(" opened " + m_station.catLine.deviceEnd()).isEmpty(),
                             waitMs);
}

void TestAccessoryAssembly::catProgramRunsItsRounds()
{
    CatProgram rigctl(m_station.catLine.peerEnd());
    QVERIFY2(rigctl.waitUntilReady(), qPrintable(rigctl.errors()));
    // A TCI client hears what the CAT program does.
    TciTestClient tci;
    QVERIFY(tci.open(TciTestClient::urlOf(QHostAddress::LocalHost, m_station.tciPort)));

    int frequency = panelFrequency();
    const int txRequests = m_station.boxLines("recv RadioSettings.Tx true");
    const int txReports = m_station.boxLines("send RadioSettings.Tx true");
    const int rxReports = m_station.boxLines("send RadioSettings.Tx false");
    for (int round = 0; round < rounds; ++round) {
        const QString name = QString("round %1: ").arg(round);
        // Read, set and read the mode back to back: the reports of the new frequency come
        // while the program is still talking.
        const int previous = frequency;
        frequency = 7000000 + 1000 * round + 100;
        qsizetype heard = tci.texts().size();
        const QStringList answers = rigctl.run({"f", "F " + QByteArray::number(frequency), "m"});
        QCOMPARE(name + answers.join('|'),
                 name + QString("Frequency: %1||Mode: USB\nPassband: 2200").arg(previous));

        // The box receives the task and reports back; the panel shows the report.
        const QString task = QString("RadioSettings.FreqVfoA %1").arg(frequency);
        QTRY_VERIFY_WITH_TIMEOUT(m_station.boxLines("recv " + task) >= 1, waitMs);
        QTRY_VERIFY_WITH_TIMEOUT(m_station.boxLines("send " + task) >= 1, waitMs);
        QTRY_COMPARE_WITH_TIMEOUT(panelFrequency(), frequency, waitMs);
        QVERIFY(tci.waitForText(QString("vfo:0,0,%1;").arg(frequency), waitMs, heard));

        // Keyed by CAT: the box transmits, with the virtual audio cable as the source.
        heard = tci.texts().size();
        QCOMPARE(name + rigctl.run({"T 1"}).join('|'), name);
        QVERIFY(tci.waitForText("trx:0,true;", waitMs, heard));
        QTRY_COMPARE_WITH_TIMEOUT(m_station.boxLines("recv RadioSettings.Tx true"), txRequests + round + 1,
                                  waitMs);
        QTRY_COMPARE_WITH_TIMEOUT(m_station.boxLines("send RadioSettings.Tx true"), txReports + round + 1,
                                  waitMs);
        QCOMPARE(AudioManager::getInstance()->captureType(), Vac);
        heard = tci.texts().size();
        QCOMPARE(name + rigctl.run({"T 0"}).join('|'), name);
        QVERIFY(tci.waitForText("trx:0,false;", waitMs, heard));
        QTRY_COMPARE_WITH_TIMEOUT(m_station.boxLines("send RadioSettings.Tx false"), rxReports + round + 1,
                                  waitMs);
        QCOMPARE(AudioManager::getInstance()->captureType(), Off);
    }
    const QStringList troubles = rigctl.troubledExchanges();
    QVERIFY2(troubles.isEmpty(), qPrintable(troubles.join('\n')));
}

void TestAccessoryAssembly::catProgramRunsWithoutPause()
{
    CatProgram rigctl(m_station.catLine.peerEnd());
    QVERIFY2(rigctl.waitUntilReady(), qPrintable(rigctl.errors()));
    const int txRequests = m_station.boxLines("recv RadioSettings.Tx true");
    const int rxRequests = m_station.boxLines("recv RadioSettings.Tx false");

    // Every round written at once, as a busy logging program polls: reports of the radio come
    // in the middle of other commands.
    QList<QByteArray> commands;
    for (int round = 0; round < rounds; ++round)
        commands << "f"
                 << "F " + QByteArray::number(3500000 + 100 * round) << "m"
                 << "T 1"
                 << "T 0";
    const QStringList answers = rigctl.run(commands);
    QCOMPARE(answers.size(), commands.size());
    for (qsizetype i = 0; i < answers.size(); ++i) {
        if (commands[i] == "m")
            QCOMPARE(answers[i], QString("Mode: USB\nPassband: 2200"));
        else if (commands[i] == "f")
            QVERIFY2(answers[i].startsWith("Frequency: "), qPrintable(answers[i]));
        else
            QCOMPARE(answers[i], QString());
    }
    const QStringList troubles = rigctl.troubledExchanges();
    QVERIFY2(troubles.isEmpty(), qPrintable(troubles.join('\n')));

    // The box went through every keying and ends on the last frequency, receiving.
    const int last = 3500000 + 100 * (rounds - 1);
    QTRY_COMPARE_WITH_TIMEOUT(m_station.boxLines("recv RadioSettings.Tx true"), txRequests + rounds, waitMs);
    QTRY_COMPARE_WITH_TIMEOUT(m_station.boxLines("recv RadioSettings.Tx false"), rxRequests + rounds, waitMs);
    QTRY_VERIFY_WITH_TIMEOUT(m_station.boxLines(QString("send RadioSettings.FreqVfoA %1").arg(last)) >= 1,
                             waitMs);
    QTRY_COMPARE_WITH_TIMEOUT(panelFrequency(), last, waitMs);
    QCOMPARE(AudioManager::getInstance()->captureType(), Off);
}

void TestAccessoryAssembly::catProgramPollsWhileTheOperatorTunes()
{
    CatProgram rigctl(m_station.catLine.peerEnd());
    QVERIFY2(rigctl.waitUntilReady(), qPrintable(rigctl.errors()));

    // The operator turns the panel's dial while the program polls: the radio's reports of each
    // new frequency come at any moment of the program's exchanges.
    QList<int> tuned{panelFrequency()};
    QTimer dial;
    connect(&dial, &QTimer::timeout, this, [&] {
        tuned << 10100000 + 100 * int(tuned.size());
        emit m_app.fromGui()->changeFreqVfoA(tuned.last());
    });
    dial.start(3);
    QList<QByteArray> polls;
    for (int poll = 0; poll < 5 * rounds; ++poll)
        polls << "f"
              << "m";
    const QStringList answers = rigctl.run(polls);
    dial.stop();

    const QStringList troubles = rigctl.troubledExchanges();
    QVERIFY2(troubles.isEmpty(), qPrintable(troubles.join('\n')));
    QCOMPARE(answers.size(), polls.size());
    QVERIFY(tuned.size() > 10);
    for (qsizetype i = 0; i < answers.size(); i += 2) {
        QVERIFY2(answers[i].startsWith("Frequency: "), qPrintable(answers[i]));
        QVERIFY2(tuned.contains(answers[i].mid(11).toInt()), qPrintable(answers[i]));
        QCOMPARE(answers[i + 1], QString("Mode: USB\nPassband: 2200"));
    }
    QTRY_COMPARE_WITH_TIMEOUT(panelFrequency(), tuned.last(), waitMs);
}

void TestAccessoryAssembly::catProgramReadsBackWhatItSets()
{
    // Hamlib keeps the answer to "IF" (VFO, split, transmit) for half a second whatever its cache
    // setting: each read-back is made by a program opened afresh, as the next poll of a logging
    // program would find the radio.
    const auto session = [this](const QList<QByteArray> &commands) {
        CatProgram rigctl(m_station.catLine.peerEnd());
        if (!rigctl.waitUntilReady())
            return QStringList{"<not ready: " + rigctl.errors().right(2000) + ">"};
        QStringList answers = rigctl.run(commands);
        const QStringList troubles = rigctl.troubledExchanges();
        if (!troubles.isEmpty())
            answers << "<troubles: " + troubles.join('\n') + ">";
        return answers;
    };
    const auto boxTook = [this](const QString &task) {
        return m_station.boxLines("recv RadioSettings." + task) >= 1
               && m_station.boxLines("send RadioSettings." + task) >= 1;
    };

    // Frequency, mode, split with its transmit frequency, transmit.
    QCOMPARE(session({"F 7074000", "M LSB 0", "S 1 VFOB"}).join('|'), QString("||"));
    // Hamlib sets the transmit frequency on the VFO its last "IF" named for transmitting.
    QCOMPARE(session({"I 7076000", "T 1"}).join('|'), QString("|"));
    QCOMPARE(session({"f", "m", "s", "i", "t", "_"}).join('|'),
             QStringList({"Frequency: 7074000", "Mode: LSB\nPassband: 2200", "Split: 1\nTX VFO: VFOB",
                          "TX Frequency: 7076000", "PTT: 1", "Info: Firmware: Overseas type"})
                     .join('|'));
    for (const char *task : {"FreqVfoA 7074000", "Modulation 2", "Split true", "FreqVfoB 7076000", "Tx true"})
        QTRY_VERIFY2_WITH_TIMEOUT(boxTook(task), task, waitMs);

    // Back, and receiving on VFO B: the box swaps its VFOs, the program's VFO B is read.
    QCOMPARE(session({"T 0", "S 0 VFOA", "M USB 0", "V VFOB"}).join('|'), QString("|||"));
    QStringList onB = session({"v", "f", "s", "m", "t"});
    // Without split Hamlib names a transmit VFO of its own choosing; the split is what counts.
    onB[2] = onB.value(2).section('\n', 0, 0);
    QCOMPARE(onB.join('|'),
             QString("VFO: VFOB|Frequency: 7076000|Split: 0|Mode: USB\nPassband: 2200|PTT: 0"));
    QTRY_COMPARE_WITH_TIMEOUT(panelFrequency(), 7076000, waitMs);
    QCOMPARE(session({"V VFOA"}).join('|'), QString());
    QCOMPARE(session({"v", "f", "i"}).join('|'),
             QString("VFO: VFOA|Frequency: 7074000|TX Frequency: 7074000"));
    QTRY_COMPARE_WITH_TIMEOUT(panelFrequency(), 7074000, waitMs);
    QCOMPARE(AudioManager::getInstance()->captureType(), Off);
}

void TestAccessoryAssembly::twoProgramsPollThroughRigctld()
{
    QTcpServer probe;
    QVERIFY(probe.listen(QHostAddress::LocalHost, 0));
    const QString port = QString::number(probe.serverPort());
    probe.close();
    CatProgram daemon("rigctld",
                      {"-m", "2014", "-r", m_station.catLine.peerEnd(), "-s", "57600", "-T", "127.0.0.1",
                       "-t", port, "-C",
                       QStringLiteral("cache_timeout=0,timeout=%1").arg(1000 * sanitizerSlowdown), "-vvvvv"});
    const QString address = "127.0.0.1:" + port;
    const auto listening = [&address] {
        QTcpSocket socket;
        socket.connectToHost(QHostAddress::LocalHost, quint16(address.section(':', 1).toUInt()));
        return socket.waitForConnected(100);
    };
    QTRY_VERIFY2_WITH_TIMEOUT(listening(), qPrintable(daemon.errors().right(2000)), waitMs);

    // Two programs poll at once, as a logger and a digital-mode program share the radio; one
    // of them tunes now and then.
    CatProgram logger("rigctl", {"-m", "2", "-r", address, "-C", "cache_timeout=0"});
    CatProgram digital("rigctl", {"-m", "2", "-r", address, "-C", "cache_timeout=0"});
    QVERIFY2(logger.waitUntilReady(), qPrintable(logger.errors()));
    QVERIFY2(digital.waitUntilReady(), qPrintable(digital.errors()));
    QList<QByteArray> polls;
    QList<QByteArray> pollsAndTuning;
    for (int round = 0; round < rounds; ++round) {
        for (const QByteArray poll : {"f", "m", "t", "s", "v"}) {
            polls << poll;
            pollsAndTuning << poll;
        }
        pollsAndTuning << "F " + QByteArray::number(7050000 + 100 * round);
    }
    const CatProgram::Sent loggerSent = logger.send(polls);
    const CatProgram::Sent digitalSent = digital.send(pollsAndTuning);
    const QStringList loggerAnswers = logger.answers(loggerSent);
    const QStringList digitalAnswers = digital.answers(digitalSent);

    QCOMPARE(loggerAnswers.size(), polls.size());
    QCOMPARE(digitalAnswers.size(), pollsAndTuning.size());
    const auto expect = [](const QByteArray &command, const QString &answer) {
        static const QHash<QByteArray, QString> begins{{"f", "Frequency: "}, {"m", "Mode: USB"},
                                                       {"t", "PTT: 0"},      {"s", "Split: 0"},
                                                       {"v", "VFO: VFOA"},   {"F", ""}};
        const QString begin = begins.value(command.left(1));
        return command.startsWith('F') ? answer.isEmpty() : answer.startsWith(begin);
    };
    for (qsizetype i = 0; i < polls.size(); ++i)
        QVERIFY2(expect(polls[i], loggerAnswers[i]), qPrintable(polls[i] + " => " + loggerAnswers[i]));
    for (qsizetype i = 0; i < pollsAndTuning.size(); ++i)
        QVERIFY2(expect(pollsAndTuning[i], digitalAnswers[i]),
                 qPrintable(pollsAndTuning[i] + " => " + digitalAnswers[i]));
    const QStringList troubles = daemon.troubledExchanges();
    QVERIFY2(troubles.isEmpty(), qPrintable(troubles.join('\n')));
    const int last = 7050000 + 100 * (rounds - 1);
    QTRY_COMPARE_WITH_TIMEOUT(panelFrequency(), last, waitMs);
    QCOMPARE(logger.run({"f"}), QStringList{QString("Frequency: %1").arg(last)});
}

void TestAccessoryAssembly::recordedProgramSessionReplays_data()
{
    QTest::addColumn<QString>("recording");
    QTest::addColumn<int>("releases");
    QTest::addColumn<QStringList>("boxCommands");
    // WSJT-X with Split Operation "Rig": opens the rig, polls, turns split on, tries its data
    // mode, keys and unkeys.
    QTest::newRow("WSJT-X 2.6.1, split by the rig, tune")
            << "wsjtx-2.6.1-ts2000-split-tune.exchange" << 1 << QStringList{"send RadioSettings.Split true"};
    // fldigi through Hamlib: opens the rig (unkeying it three times on the way), polls, tunes,
    // sets LSB, tries its data mode (PKTUSB), sets AM, keys and unkeys, sets USB. fldigi does
    // no split through Hamlib.
    QTest::newRow("fldigi 4.1.23, Hamlib TS-2000, tune, modes, PTT")
            << "fldigi-4.1.23-ts2000-hamlib-mode-ptt.exchange" << 4
            << QStringList{"recv RadioSettings.FreqVfoA 14070000", "recv RadioSettings.Modulation 2",
                           "recv RadioSettings.Modulation 1", "recv RadioSettings.Modulation 3"};
}

void TestAccessoryAssembly::recordedProgramSessionReplays()
{
    QFETCH(QString, recording);
    QFETCH(int, releases);
    QFETCH(QStringList, boxCommands);
    QFile file(QStringLiteral(DZ_SOURCE_DIR "/tests/peers/") + recording);
    QVERIFY2(file.open(QIODevice::ReadOnly), qPrintable(file.fileName()));

    // The program's writes, each with the answer it read before writing again.
    struct Exchange
    {
        QByteArray written;
        QByteArray answer;
    };

    QList<Exchange> exchanges;
    for (const QByteArray &line : file.readAll().split('\n')) {
        if (line.startsWith("> ")) {
            if (exchanges.isEmpty() || !exchanges.last().answer.isEmpty())
                exchanges.append(Exchange{});
            exchanges.last().written += line.mid(2);
        } else if (line.startsWith("< ") && !exchanges.isEmpty()) {
            exchanges.last().answer += line.mid(2);
        }
    }
    QVERIFY(exchanges.size() > 100);

    // The radio as it was when the program was recorded.
    emit m_app.fromGui()->splitOff();
    emit m_app.fromGui()->modulation(RadioInterface::USB);
    emit m_app.fromGui()->changeFreqVfoA(14074000);
    emit m_app.fromGui()->changeFreqVfoB(7074000);
    QTRY_COMPARE_WITH_TIMEOUT(panelFrequency(), 14074000, waitMs);
    QTRY_VERIFY_WITH_TIMEOUT(m_station.boxLines("send RadioSettings.FreqVfoB 7074000") >= 1, waitMs);
    const int keyed = m_station.boxLines("recv RadioSettings.Tx true");
    const int released = m_station.boxLines("recv RadioSettings.Tx false");
    QList<int> commandsBefore;
    for (const QString &command : boxCommands)
        commandsBefore << m_station.boxLines(command);

    SerialPeer program(m_station.catLine.peerEnd());
    QVERIFY2(program.isOpen(), qPrintable(program.errorString()));
    // The emulator answers the status the program read first (frequency, mode, VFO, split, transmit)
    // once the box's reports of an earlier session have settled.
    const auto firstStatus = std::find_if(exchanges.cbegin(), exchanges.cend(),
                                          [](const Exchange &exchange) { return exchange.written == "IF;"; });
    QVERIFY(firstStatus != exchanges.cend());
    const auto status = [&program, expected = firstStatus->answer] {
        program.write("IF;");
        QByteArray answer;
        QDeadlineTimer deadline(waitMs);
        while (answer.size() < expected.size() && !deadline.hasExpired())
            answer += program.readAvailable(20);
        return answer;
    };
    QTRY_COMPARE_WITH_TIMEOUT(status(), firstStatus->answer, waitMs);
    for (qsizetype i = 0; i < exchanges.size(); ++i) {
        const Exchange &exchange = exchanges.at(i);
        QVERIFY(program.write(exchange.written));
        QByteArray answer;
        QDeadlineTimer deadline(waitMs);
        while (answer.size() < exchange.answer.size() && !deadline.hasExpired())
            answer += program.readAvailable(20);
        QCOMPARE(QString("%1: %2 => %3").arg(i).arg(exchange.written, answer),
                 QString("%1: %2 => %3").arg(i).arg(exchange.written, exchange.answer));
    }
    // Keyed once and released, and what the program set reached the box.
    QTRY_COMPARE_WITH_TIMEOUT(m_station.boxLines("recv RadioSettings.Tx true"), keyed + 1, waitMs);
    QTRY_COMPARE_WITH_TIMEOUT(m_station.boxLines("recv RadioSettings.Tx false"), released + releases, waitMs);
    for (qsizetype i = 0; i < boxCommands.size(); ++i)
        QTRY_VERIFY2_WITH_TIMEOUT(m_station.boxLines(boxCommands[i]) > commandsBefore[i],
                                  qPrintable(boxCommands[i]), waitMs);
    QCOMPARE(program.readAvailable(), QByteArray());
}

void TestAccessoryAssembly::knobTunesTheBox()
{
    SerialPeer knob(m_station.knobLine.peerEnd());
    QTRY_VERIFY_WITH_TIMEOUT(!m_logs.knob.matching(" opened " + m_station.knobLine.deviceEnd()).isEmpty(),
                             waitMs);
    const int start = panelFrequency();

    // One detent, one step (100 Hz) at the box.
    QVERIFY(knob.write("U;"));
    const QString oneStep = QString("RadioSettings.FreqVfoA %1").arg(start + 100);
    QTRY_VERIFY_WITH_TIMEOUT(m_station.boxLines("recv " + oneStep) >= 1, waitMs);
    QTRY_COMPARE_WITH_TIMEOUT(panelFrequency(), start + 100, waitMs);

    // A quick spin, each detent a read of its own while the panel goes on working: every detent
    // counts, and the box ends where the knob stopped.
    const auto knobReads = [this] { return m_logs.knob.count("FlexControl::readyRead()"); };
    for (int detent = 0; detent < 10; ++detent) {
        QVERIFY(knob.writeInReads({"U;"}, knobReads));
        QCoreApplication::processEvents();
    }
    const QString spun = QString("RadioSettings.FreqVfoA %1").arg(start + 1100);
    QTRY_VERIFY_WITH_TIMEOUT(m_station.boxLines("send " + spun) >= 1, waitMs);
    QTRY_COMPARE_WITH_TIMEOUT(panelFrequency(), start + 1100, waitMs);
}

void TestAccessoryAssembly::footSwitchKeysTheBoxWithTheMicrophone()
{
    const int keyed = m_station.boxLines("send RadioSettings.Tx true");
    const int released = m_station.boxLines("send RadioSettings.Tx false");
    m_station.footSwitch->held = true;
    QTRY_COMPARE_WITH_TIMEOUT(m_station.boxLines("send RadioSettings.Tx true"), keyed + 1, waitMs);
    QCOMPARE(AudioManager::getInstance()->captureType(), Mic);
    m_station.footSwitch->held = false;
    QTRY_COMPARE_WITH_TIMEOUT(m_station.boxLines("send RadioSettings.Tx false"), released + 1, waitMs);
    QCOMPARE(AudioManager::getInstance()->captureType(), Off);
}

void TestAccessoryAssembly::stopsTheWorkersInOrder()
{
    m_logs.application.clear();
    finalize();
    QStringList waited;
    for (const LogCapture::Record &record : m_logs.application.matching("Waiting thread: "))
        waited << record.message.section(' ', 2, 2);
    QCOMPARE(waited, (QStringList{"TCIServerWorker", "udp_thread", "FootSwitchThread", "CwComKeyerThread",
                                  "catThread", "wkThread", "flexcontrol_th", "TcpThread"}));
    QStringList deleted;
    for (const LogCapture::Record &record : m_logs.application.matching("Deleted object: "))
        deleted << record.message.section(' ', 2, 2);
    QCOMPARE(deleted, (QStringList{"TCIServer", "UdpClient", "FootSwitch", "CwComKeyer", "catTS2000Emulator",
                                   "WinkeyEmulator", "FlexControl", "TcpClient"}));
}

int main(int argc, char **argv)
{
    QCoreApplication::setOrganizationName("ZarerOruviv");
    QCoreApplication::setApplicationName("DezavUzavazIzirer");
    LogCapture::initialise();
    WorkerLogs logs;
    // As the program starts: the sound devices are probed beside the panel (none is chosen).
    AudioApi::instance()->startLoading(AudioApi::needsJack(Config::storedHostApis()));
    Application app(argc, argv);
    // Made once the event loop exists, so the box's lines are read as they come.
    Station station;
    if (!station.configureClient()) {
        qWarning("The simulated box does not listen: %s", qPrintable(station.box.output()));
        return 1;
    }
    app.setKnobPortLister(station.knobPorts());
    app.setFootSwitchLines(station.footSwitch);
    if (!app.init())
        return 50;
    TestAccessoryAssembly test(app, station, logs);
    const int failures = QTest::qExec(&test, argc, argv);
    test.finalize();
    AudioApi::instance()->waitUntilLoaded();
    while (portaudio::System::exists())
        portaudio::System::terminate();
    return failures;
}

#include "tst_accessoryassembly.moc"
