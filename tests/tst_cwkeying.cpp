// CW end to end against the simulated box: text from the CW window, text and speed from a
// logging program through the keyer emulator on a pty, and a paddle keying the box element by
// element while its sidetone plays on a real playback stream (a virtual sound device paced by a
// dummy JACK server of this test's own).
#include "HappensBefore.h"
#include "LogCapture.h"
#include "PtyPair.h"
#include "SimulatedBox.h"
#include "VirtualSoundDevices.h"

#include "AudioApi.h"
#include "AudioManager.h"
#include "CWModel.h"
#include "Config.h"
#include "CwComKeyer.h"
#include "PortAudioSound.h"
#include "RadioEventManager.h"
#include "RadioInterface.h"
#include "TcpClient.h"
#include "WinkeyEmulator.h"

#include <QElapsedTimer>
#include <QSerialPort>
#include <QSignalSpy>
#include <QThread>
#include <QtTest>

#include <portaudiocpp/System.hxx>

#include <atomic>
#include <csignal>
#include <memory>
#include <mutex>
#include <vector>

#include <sys/prctl.h>

namespace {

constexpr int waitMs = 10000;
const QString boxAddress = QStringLiteral("127.0.0.2");

// The lines the box printed so far that contain the text, without their time stamps.
QStringList boxLines(SimulatedBox &box, const QString &containing)
{
    QStringList found;
    const QStringList all = box.output().split(QLatin1Char('\n'));
    for (const QString &line : all) {
        if (line.contains(containing))
            found.append(line.section(QLatin1Char(' '), 1));
    }
    return found;
}

QByteArray hex(const char *text)
{
    return QByteArray::fromHex(text);
}

// What the box received of one command, in order (the recv lines of its output).
QStringList received(SimulatedBox &box, const QString &command)
{
    QStringList values;
    for (const QString &line : boxLines(box, "recv Cwx." + command + " "))
        values.append(line.section(QLatin1Char(' '), 2));
    return values;
}

QStringList unquoted(QStringList values)
{
    for (QString &value : values)
        value = value.mid(1, value.size() - 2);
    return values;
}

// A paddle that keys a script on the port's CTS (dot) and DSR (dash), one entry per poll of
// the keyer, once armed; open otherwise.
class ScriptedPaddle : public ModemLines
{
public:
    explicit ScriptedPaddle(std::vector<PaddleContacts> polls)
        : m_polls(std::move(polls))
    {}

    QSerialPort::PinoutSignals read(int) override
    {
        QSerialPort::PinoutSignals lines = QSerialPort::DataTerminalReadySignal;
        if (!m_armed.load() || m_next >= m_polls.size())
            return lines;
        const PaddleContacts contacts = m_polls[m_next++];
        if (contacts.dot)
            lines |= QSerialPort::ClearToSendSignal;
        if (contacts.dash)
            lines |= QSerialPort::DataSetReadySignal;
        return lines;
    }

    void arm() { m_armed = true; }

private:
    std::vector<PaddleContacts> m_polls;
    std::size_t m_next = 0;
    std::atomic<bool> m_armed{false};
};

template<typename Worker>
QThread *inThread(Worker *worker, const char *name)
{
    auto *thread = new QThread();
    thread->setObjectName(name);
    worker->moveToThread(thread);
    return thread;
}

} // namespace

class TestCwKeying : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();
    void cleanupTestCase();

    void typedTextTurnsGreenAsTheBoxKeysIt();
    void escapeStopsTheBox();
    void loggingProgramSendsCqTestAt30Wpm();
    void paddleKeysTheBoxWithALocalSidetone();

private:
    // The client's side as start-up assembles it for CW.
    void startClient();
    void stopClient();
    QString shownStates() const;

    QProcess m_jack;
    bool m_jackRunning = false;
    std::unique_ptr<VirtualSoundDevices> m_devices;
    std::unique_ptr<Config> m_config;
    std::unique_ptr<SimulatedBox> m_box;
    std::unique_ptr<PtyPair> m_winkeyPair;
    std::unique_ptr<PtyPair> m_paddlePair;
    std::shared_ptr<ScriptedPaddle> m_paddle;

    RadioInterface *m_fromGui = nullptr;
    RadioInterface *m_toGui = nullptr;
    RadioEventManager *m_manager = nullptr;
    CWModel *m_model = nullptr;
    TcpClient *m_client = nullptr;
    WinkeyEmulator *m_winkey = nullptr;
    CwComKeyer *m_keyer = nullptr;
    QList<QObject *> m_workers;
};

void TestCwKeying::initTestCase()
{
    LogCapture::initialise();
    QCoreApplication::setOrganizationName("ZarerOruviv");
    QCoreApplication::setApplicationName("DezavUzavazIzirer");
    Task::registerMetaType();
    RadioInterface::registerMetaTypes();

    const QString folder = qEnvironmentVariable("DZ_TEST_DIR", QDir::tempPath()) + "/dz-cw-sound";
    const QString server = QStringLiteral("dz-cw-%1").arg(QCoreApplication::applicationPid());
    qputenv("JACK_DEFAULT_SERVER", server.toLocal8Bit());
    qputenv("JACK_NO_AUDIO_RESERVATION", "1");
    qputenv("JACK_NO_START_SERVER", "1");
    m_jack.setProgram(QStringLiteral("jackd"));
    m_jack.setArguments({"--no-realtime", "-n", server, "-d", "dummy", "-r", "48000", "-p", "256"});
    m_jack.setStandardOutputFile(QProcess::nullDevice());
    m_jack.setStandardErrorFile(QProcess::nullDevice());
    // The server ends with the test, also when the test is killed before it can stop it.
    m_jack.setChildProcessModifier([] { ::prctl(PR_SET_PDEATHSIG, SIGTERM); });
    m_jack.start();
    m_jackRunning = m_jack.waitForStarted(3000) && !m_jack.waitForFinished(700);
    QVERIFY(QDir().mkpath(folder));
    m_devices = std::make_unique<VirtualSoundDevices>(
            folder, m_jackRunning ? VirtualSoundDevices::Pace::Jack : VirtualSoundDevices::Pace::Unpaced);
    QVERIFY(m_devices->install());
    portaudio::System::initialize();
    AudioApi::instance()->refresh();

    m_config = std::make_unique<Config>();
    m_config->setAddress(boxAddress);
    m_config->setUser("op");
    m_config->setPassword("secret");
    m_config->setAudioApi("ALSA");
    m_config->setMicrophone("");
    m_config->setPlayback("");
    m_config->setVacInput("");
    m_config->setVacOutput("");
    m_config->setcwxPitchFreq(600);
    m_config->setcwxPitchLevel(40);
    AudioManager::getInstance();
}

void TestCwKeying::cleanupTestCase()
{
    AudioManager::resetInstance();
    portaudio::System::terminate();
    if (m_jackRunning) {
        m_jack.terminate();
        if (!m_jack.waitForFinished(5000))
            m_jack.kill();
    }
}

void TestCwKeying::init()
{
    m_box = std::make_unique<SimulatedBox>(QStringList{"--address", boxAddress, "--port", "0", "--audio-port",
                                                       QString::number(SimulatedBox::freeUdpPort()), "--user",
                                                       "op", "--password", "secret"});
    const quint16 port = m_box->waitUntilListening();
    QVERIFY2(port != 0, qPrintable(m_box->output()));
    m_config->setTcpPort(port);
    m_winkeyPair = std::make_unique<PtyPair>();
    m_paddlePair = std::make_unique<PtyPair>();
    QVERIFY(m_winkeyPair->isPlugged() && m_paddlePair->isPlugged());
    m_config->setWinkeyPort(m_winkeyPair->deviceEnd());
    m_config->setCwKeyComPort(m_paddlePair->deviceEnd());
    m_config->setCwxWPM(40);
}

void TestCwKeying::cleanup()
{
    stopClient();
    m_paddle.reset();
    m_paddlePair.reset();
    m_winkeyPair.reset();
    m_box.reset();
}

void TestCwKeying::startClient()
{
    m_fromGui = new RadioInterface();
    m_toGui = new RadioInterface();
    m_manager = new RadioEventManager();
    m_model = new CWModel();
    m_client = new TcpClient();
    m_client->setRetryInterval(100);
    m_winkey = new WinkeyEmulator();
    m_keyer = new CwComKeyer();
    m_keyer->setSupervisionInterval(20);
    if (m_paddle)
        m_keyer->setModemLines(m_paddle);
    QVERIFY(m_manager->init(m_fromGui, m_toGui));

    QThread *tcp = inThread(m_client, "TcpThread");
    connect(m_client, &TcpClient::availableStopThread, tcp, &QThread::quit, Qt::DirectConnection);
    connect(tcp, &QThread::started, m_client, &TcpClient::connectToRadio, Qt::QueuedConnection);
    connect(m_manager, &RadioEventManager::sendTask, m_client, &TcpClient::sendTask);
    connect(m_client, &TcpClient::receiveClientTask, m_manager, &RadioEventManager::handleTask);
    connect(m_client, &TcpClient::disconnectedRadio, m_manager, &RadioEventManager::handleConnectOff);
    // The CW rows of the assembly.
    connect(m_model, &CWModel::sendTask, m_client, &TcpClient::sendTask);
    connect(m_client, &TcpClient::receiveCwxTask, m_model, &CWModel::handleTask);
    connect(m_config.get(), &Config::cwxWPMChanged, m_model, &CWModel::sendWpm);
    connect(m_manager, &RadioInterface::connectOn, m_model, &CWModel::sendCurrentWpm);
    connect(m_manager, &RadioInterface::connectOn, m_model, &CWModel::handleConnectOn);
    connect(m_manager, &RadioInterface::connectOff, m_model, &CWModel::handleConnectOff);
    QThread *keyer = inThread(m_keyer, "CwComKeyerThread");
    connect(keyer, &QThread::started, m_keyer, &CwComKeyer::initialize);
    connect(m_keyer, &CwComKeyer::sendTask, m_client, &TcpClient::sendTask);
    QThread *winkey = inThread(m_winkey, "wkThread");
    connect(winkey, &QThread::started, m_winkey, &WinkeyEmulator::initialize);
    connect(m_winkey, &WinkeyEmulator::winkeyText, m_model, &CWModel::addText);
    connect(m_winkey, &WinkeyEmulator::winkeyClearBuffer, m_model, qOverload<>(&CWModel::clean));
    connect(m_client, &TcpClient::receiveCwxTask, m_winkey, &WinkeyEmulator::handleCwxTask);

    m_workers = {m_keyer, m_winkey, m_client};
    for (QThread *thread : {winkey, tcp, keyer}) {
        handOverWhenFinished(thread);
        thread->start();
    }
}

void TestCwKeying::stopClient()
{
    if (m_workers.isEmpty())
        return;
    QMetaObject::invokeMethod(m_keyer, &CwComKeyer::finalise, Qt::QueuedConnection);
    QMetaObject::invokeMethod(m_winkey, &WinkeyEmulator::finilase, Qt::QueuedConnection);
    QMetaObject::invokeMethod(m_client, &TcpClient::finalise, Qt::QueuedConnection);
    for (QObject *worker : std::as_const(m_workers)) {
        QThread *thread = worker->thread();
        QVERIFY(joinThread(thread, QDeadlineTimer(waitMs)));
        delete thread;
        delete worker;
    }
    m_workers.clear();
    delete m_model;
    delete m_manager;
    delete m_toGui;
    delete m_fromGui;
}

QString TestCwKeying::shownStates() const
{
    QString states;
    for (const CWModel::Symbol &symbol : m_model->symbols())
        states += symbol.state == CWModel::Sent ? 's' : symbol.state == CWModel::Queued ? 'q' : 'm';
    return states;
}

void TestCwKeying::typedTextTurnsGreenAsTheBoxKeysIt()
{
    startClient();
    QSignalSpy connected(m_toGui, &RadioInterface::connectOn);
    QTRY_COMPARE_WITH_TIMEOUT(connected.count(), 1, waitMs);
    // The stored speed goes out when the link comes up, and the box takes it.
    QTRY_COMPARE_WITH_TIMEOUT(received(*m_box, "Wpm"), QStringList{"40"}, waitMs);

    QList<qint64> keyedAt;
    QElapsedTimer clock;
    connect(m_model, &CWModel::dataChanged, this, [&](const QModelIndex &row) {
        QCOMPARE(row.row(), keyedAt.size());
        keyedAt.append(clock.elapsed());
    });
    clock.start();
    m_model->addText("test");
    QTRY_COMPARE_WITH_TIMEOUT(unquoted(received(*m_box, "Text")), QStringList{"TEST"}, waitMs);
    QTRY_COMPARE_WITH_TIMEOUT(keyedAt.size(), 4, waitMs);
    QCOMPARE(shownStates(), QString("ssss"));

    // One character after the other, at the speed given: T, E, S and T take 6, 4, 8 and 6 dots
    // of 30 ms with the space after them.
    const QList<int> dots{6, 4, 8, 6};
    for (int i = 1; i < keyedAt.size(); ++i)
        QVERIFY2(keyedAt[i] - keyedAt[i - 1] >= dots[i] * 30 * 8 / 10,
                 qPrintable(QString("%1 ms after the one before").arg(keyedAt[i] - keyedAt[i - 1])));
}

void TestCwKeying::escapeStopsTheBox()
{
    startClient();
    QSignalSpy connected(m_toGui, &RadioInterface::connectOn);
    QTRY_COMPARE_WITH_TIMEOUT(connected.count(), 1, waitMs);
    m_model->addText("test test test");
    QTRY_VERIFY_WITH_TIMEOUT(m_model->echoPosition() >= 2, waitMs);
    m_model->clean(false);
    // A character the box keyed just before it stopped may still be on its way; the speed's
    // report comes after it, here as there.
    bool reported = false;
    connect(m_client, &TcpClient::receiveCwxTask, this,
            [&reported](const TaskPtr &task) { reported = reported || task->command() == 1; });
    m_model->sendCurrentWpm();
    QTRY_VERIFY_WITH_TIMEOUT(reported, waitMs);
    QVERIFY(!boxLines(*m_box, "recv Cwx.StopClearBuffer").isEmpty());
    const int keyed = m_model->echoPosition();
    QCOMPARE(m_model->rowCount(), keyed);

    // What the box keys next is the new text, not the rest of the old one.
    m_model->addText("e");
    QTRY_COMPARE_WITH_TIMEOUT(m_model->echoPosition(), keyed + 1, waitMs);
    QCOMPARE(m_model->symbols().last().state, CWModel::Sent);
    QCOMPARE(shownStates(), QString(keyed + 1, 's'));
}

void TestCwKeying::loggingProgramSendsCqTestAt30Wpm()
{
    startClient();
    QSignalSpy connected(m_toGui, &RadioInterface::connectOn);
    QTRY_COMPARE_WITH_TIMEOUT(connected.count(), 1, waitMs);

    QSerialPort host(m_winkeyPair->peerEnd());
    host.setBaudRate(QSerialPort::Baud9600);
    host.setStopBits(QSerialPort::TwoStop);
    QVERIFY(host.open(QIODevice::ReadWrite));
    const auto ask = [&host](const QByteArray &bytes, int count) {
        host.write(bytes);
        host.waitForBytesWritten(waitMs);
        QByteArray answer;
        QDeadlineTimer deadline(waitMs);
        while (answer.size() < count && !deadline.hasExpired()) {
            if (host.bytesAvailable() > 0 || host.waitForReadyRead(20))
                answer += host.readAll();
        }
        return answer;
    };
    QCOMPARE(ask(hex("0002"), 1).toHex(), QByteArray("0a"));
    host.write(hex("021e"));
    // Busy at once, each character echoed as the box reports it keyed, then idle. The CW model
    // runs in this thread: the events go on while the host waits.
    host.write("CQ TEST");
    QByteArray answer;
    QDeadlineTimer keying(waitMs);
    while (!answer.endsWith(char(0xC0)) && !keying.hasExpired()) {
        QTest::qWait(20);
        answer += host.readAll();
    }
    QCOMPARE(answer.toHex(' '), (hex("c4") + "CQ TEST" + hex("c0")).toHex(' '));

    // The box takes the speed and the text, and reports the speed back.
    QTRY_VERIFY_WITH_TIMEOUT(received(*m_box, "Wpm").contains("30"), waitMs);
    QTRY_COMPARE_WITH_TIMEOUT(unquoted(received(*m_box, "Text")).join(QString()), QString("CQ TEST"), waitMs);
    QTRY_VERIFY_WITH_TIMEOUT(!boxLines(*m_box, "send Cwx.Wpm 30").isEmpty(), waitMs);
    QCOMPARE(m_config->cwxWPM(), 30);
    // And the CW window shows it turning green.
    QTRY_COMPARE_WITH_TIMEOUT(shownStates(), QString("sssssss"), waitMs);

    // Host close answers busy; the idle status follows, as the keyer has keyed everything.
    QCOMPARE(ask(hex("0003"), 2).toHex(' '), hex("c4c0").toHex(' '));
}

void TestCwKeying::paddleKeysTheBoxWithALocalSidetone()
{
    m_config->setCwxWPM(30); // 40 ms dots
    m_config->setPlayback("dz_speaker");
    PortAudioSound *main = AudioManager::getInstance()->mainStream();
    QTRY_VERIFY_WITH_TIMEOUT(main->isRunning(), waitMs);

    // C (-.-.), a pause the box takes as the end of the character, then Q (--.-).
    const PaddleContacts dot{true, false};
    const PaddleContacts dash{false, true};
    std::vector<PaddleContacts> polls{dash, dot, dash, dot};
    polls.insert(polls.end(), 15, PaddleContacts{});
    polls.insert(polls.end(), {dash, dash, dot, dash});
    m_paddle = std::make_shared<ScriptedPaddle>(polls);
    startClient();
    QSignalSpy connected(m_toGui, &RadioInterface::connectOn);
    QTRY_COMPARE_WITH_TIMEOUT(connected.count(), 1, waitMs);
    QTRY_VERIFY_WITH_TIMEOUT(m_keyer->isPolling(), waitMs);
    const qint64 speakerBefore = VirtualSoundDevices::fileSize(m_devices->speakerFile());
    m_paddle->arm();

    // Element by element at the box, which decodes the two characters.
    QTRY_COMPARE_WITH_TIMEOUT(boxLines(*m_box, "paddle keyed"),
                              (QStringList{"paddle keyed C (-.-.)", "paddle keyed Q (--.-)"}), waitMs);
    QStringList sequence = unquoted(received(*m_box, "SequenceDashDot"));
    // The keyer reports the pause it finds when it starts polling, before any element.
    while (sequence.value(0).startsWith(']'))
        sequence.removeFirst();
    // "]" goes out on each poll of the short pause after an element, as many as fall into it.
    sequence.removeAll("]");
    QCOMPARE(sequence, (QStringList{"-", ".", "-", ".", "]]", "-", "-", ".", "-", "]]"}));

    // The sidetone on the playback device: each element's tone unchanged (600 Hz, ramped in and
    // out), then at least one dot of silence.
    const CwSidetone sidetone = CwSidetone::build(30, 600, 0.4f);
    const auto tone = [](const Buffer &buffer, std::size_t samples) {
        QVector<std::int16_t> out(static_cast<qsizetype>(samples));
        std::memcpy(out.data(), buffer.data(), samples * 2);
        return out;
    };
    const QVector<std::int16_t> dotTone = tone(sidetone.dotSoundBuffer, 1920);
    const QVector<std::int16_t> dashTone = tone(sidetone.dashSoundBuffer, 5760);
    const QString elements = "-.-.--.-";
    // Looks for the elements in what the device played so far; empty once all are there.
    const auto playedAsKeyed = [&]() -> QString {
        const QVector<std::int16_t> left
                = VirtualSoundDevices::channel(VirtualSoundDevices::readSamples(m_devices->speakerFile()), 0)
                          .mid(speakerBefore / 4);
        qsizetype at = 0;
        qsizetype previousEnd = -1;
        for (int i = 0; i < elements.size(); ++i) {
            const QVector<std::int16_t> &expected = elements[i] == '.' ? dotTone : dashTone;
            const qsizetype found = VirtualSoundDevices::find(left, expected, at);
            if (found < 0)
                return QString("element %1 (%2) is not in the playback").arg(i).arg(elements[i]);
            if (previousEnd >= 0) {
                const qsizetype gap = found - previousEnd;
                if (!VirtualSoundDevices::isSilent(left, previousEnd, found) || gap < 1920)
                    return QString("%1 samples before element %2, not all silent").arg(gap).arg(i);
                // Within a character the next element follows its space at once; the device's
                // period (256 frames) and a loaded machine give it some slack.
                if (i != 4 && m_jackRunning && gap > 1920 + 48 * 60)
                    return QString("%1 samples before element %2").arg(gap).arg(i);
            }
            previousEnd = found + expected.size();
            at = previousEnd;
        }
        return QString();
    };
    QTRY_COMPARE_WITH_TIMEOUT(playedAsKeyed(), QString(), waitMs);
    m_config->setPlayback("");
}

QTEST_GUILESS_MAIN(TestCwKeying)
#include "tst_cwkeying.moc"
