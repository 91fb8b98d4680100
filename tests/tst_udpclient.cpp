#include "AudioApi.h"
#include "AudioManager.h"
#include "BoxDatagram.h"
#include "ClientDatagram.h"
#include "Config.h"
#include "CrossThreadCall.h"
#include "HappensBefore.h"
#include "LogCapture.h"
#include "LoopbackBox.h"
#include "NtpPacket.h"
#include "PortAudioSound.h"
#include "RadioEventManager.h"
#include "RadioInterface.h"
#include "SanitizerSlowdown.h"
#include "SimDatagramServer.h"
#include "UdpClient.h"
#include "VirtualSoundDevices.h"

#include <QAbstractEventDispatcher>
#include <QDir>
#include <QJsonDocument>
#include <QJsonObject>
#include <QNetworkDatagram>
#include <QProcess>
#include <QRandomGenerator>
#include <QSemaphore>
#include <QSignalSpy>
#include <QThread>
#include <QUdpSocket>
#include <QtTest>

#include <opus/opus.h>
#include <portaudiocpp/System.hxx>

#include <log4cplus/logger.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <cmath>
#include <csignal>
#include <memory>
#include <mutex>
#include <thread>

#include <sys/prctl.h>

namespace {

constexpr int serviceStepMs = 30;
// 2024-05-01 12:00:00.000 UTC: the client's clock in the tests that set it.
constexpr qint64 fixedNowMs = 1714564800000;

// Receive audio as the TCI server sees it: every decoded block.
class PcmCollector : public PcmObserver
{
public:
    void newPcmData(const Buffer &pcm) override
    {
        ++blocks;
        double sum = 0;
        const auto *samples = reinterpret_cast<const std::int16_t *>(pcm.data());
        for (std::size_t i = 0; i < pcm.size() / 2; ++i)
            sum += double(samples[i]) * samples[i];
        const double rms = pcm.size() >= 2 ? std::sqrt(sum / double(pcm.size() / 2)) : 0;
        if (rms > 300)
            ++loudBlocks;
    }

    std::atomic<int> blocks{0};
    std::atomic<int> loudBlocks{0};
};

// Keeps a collector subscribed for as long as it lives, also when a test fails half-way.
class Subscription
{
public:
    explicit Subscription(PcmObserver *observer)
        : m_observer(observer)
    {
        AudioManager::getInstance()->subscribePcmObserver(m_observer);
    }

    ~Subscription() { AudioManager::getInstance()->unsubscribePcmObserver(m_observer); }

private:
    PcmObserver *m_observer;
};

// A capture callback's worth of audio: 1 ms blocks of a 700 Hz tone, as fast as a sound card.
class Capture
{
public:
    explicit Capture(AudioStreamType source)
        : m_source(source)
    {}

    ~Capture() { stop(); }

    void start()
    {
        m_running = true;
        m_thread = std::thread([this] {
            Buffer block(96);
            auto next = std::chrono::steady_clock::now();
            while (m_running) {
                auto *samples = reinterpret_cast<std::int16_t *>(block.data());
                for (int i = 0; i < 48; ++i, ++m_sample)
                    samples[i] = std::int16_t(9000 * std::sin(2 * M_PI * 700.0 * double(m_sample) / 48000.0));
                AudioManager::getInstance()->addPcmData(block, m_source);
                next += std::chrono::milliseconds(1);
                std::this_thread::sleep_until(next);
            }
        });
    }

    void stop()
    {
        m_running = false;
        if (m_thread.joinable())
            m_thread.join();
    }

private:
    AudioStreamType m_source;
    std::atomic<bool> m_running{false};
    std::thread m_thread;
    std::uint64_t m_sample = 0;
};

struct Sent
{
    PayloadType type;
    bool flag;
    qint32 sequence;
    QByteArray payload;
    // The client's clock when it built the datagram.
    qint64 timestampMs = 0;
};

// The datagram channel's service steps, noted in its thread as each begins, on the clock the
// channel stamps its datagrams with. Made in that thread, as the channel's child.
class ServiceSteps : public QObject
{
public:
    ServiceSteps(UdpClient *client, int stepMs)
        : QObject(client)
        , m_client(client)
        , m_stepMs(stepMs)
    {
        client->installEventFilter(this);
    }

    QList<qint64> times() const
    {
        std::lock_guard lock(m_mutex);
        return m_times;
    }

protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (watched != m_client || event->type() != QEvent::Timer)
            return false;
        const int id = static_cast<QTimerEvent *>(event)->timerId();
        for (const QAbstractEventDispatcher::TimerInfo &timer :
             QAbstractEventDispatcher::instance()->registeredTimers(m_client)) {
            if (timer.timerId == id && timer.interval == m_stepMs) {
                std::lock_guard lock(m_mutex);
                m_times << QDateTime::currentMSecsSinceEpoch();
            }
        }
        return false;
    }

private:
    UdpClient *m_client;
    int m_stepMs;
    mutable std::mutex m_mutex;
    QList<qint64> m_times;
};

// The keep-alive rule, judged on what was sent and when the steps came, not on how long anything
// took: a step that begins a whole step after the last datagram sends a ping, and a ping goes
// out only a whole step after the datagram before it. Steps are judged from `from` on, and only
// while all that they could have sent has been seen.
struct KeepAlive
{
    QStringList faults;
    // Steps that sent nothing because audio had gone out within the step before.
    int stepsKeptAliveByAudio = 0;

    static KeepAlive judge(const QList<qint64> &steps, const QList<Sent> &sent, int stepMs, qint64 from)
    {
        KeepAlive result;
        for (qsizetype i = 1; i < sent.size(); ++i) {
            const qint64 gap = sent[i].timestampMs - sent[i - 1].timestampMs;
            if (sent[i].type == PayloadType::Ping && sent[i].timestampMs >= from && gap < stepMs)
                result.faults << QStringLiteral("a ping %1 ms after the datagram before it").arg(gap);
        }
        const qint64 seenUntil = sent.isEmpty() ? 0 : sent.last().timestampMs;
        for (qsizetype s = 0; s + 1 < steps.size() && steps[s + 1] <= seenUntil; ++s) {
            if (steps[s] < from)
                continue;
            // The last datagram before the step: any but this step's own ping.
            const Sent *last = nullptr;
            bool pinged = false;
            for (const Sent &d : sent) {
                const bool ownPing = d.type == PayloadType::Ping && d.timestampMs >= steps[s];
                if (!ownPing && d.timestampMs <= steps[s] && (!last || d.timestampMs >= last->timestampMs))
                    last = &d;
                pinged = pinged || (ownPing && d.timestampMs < steps[s + 1]);
            }
            const qint64 quiet = last ? steps[s] - last->timestampMs : stepMs;
            if (quiet >= stepMs && !pinged)
                result.faults << QStringLiteral("no ping at a step %1 ms after the last datagram").arg(quiet);
            else if (quiet < stepMs && last->type == PayloadType::Opus)
                ++result.stepsKeptAliveByAudio;
        }
        return result;
    }
};

qint64 residentBytes()
{
    QFile statm(QStringLiteral("/proc/self/statm"));
    if (!statm.open(QIODevice::ReadOnly))
        return 0;
    const QList<QByteArray> fields = statm.readAll().split(' ');
    return fields.size() > 1 ? fields.at(1).toLongLong() * 4096 : 0;
}

int openDescriptors()
{
    return int(QDir(QStringLiteral("/proc/self/fd")).entryList(QDir::NoDotAndDotDot | QDir::System).size());
}

} // namespace

class TestUdpClient : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();
    void cleanupTestCase();

    void handshakeRepeatsUntilAcknowledged();
    void synchronisesWithinTenthAgreeingReply_data();
    void synchronisesWithinTenthAgreeingReply();
    void pingsOnlyWhileNoAudioGoesOut();
    void receiveAudioReachesPlaybackAndMeter_data();
    void receiveAudioReachesPlaybackAndMeter();
    void receiveAudioPlaysThroughTheJitterBuffer();
    void transmitAudioReachesBox_data();
    void transmitAudioReachesBox();
    void echoBringsTheVoiceBack();
    void lossShownInStatistics();
    void lostFramesConcealedLateOnesLeftOut();
    void connectOffStopsTheLink();
    void secondStartClosesFirstSocket();
    void takenPortIsAnExpectedFallback();
    void boxFoundByName();
    void audioWithoutSocketIsDropped();
    void frameTakenAwayByTheEndOfTransmissionIsNotSent();
    void sequenceNumberWraps();
    void foreignSenderIsDropped();
    void badDatagramsAreLoggedAndDropped_data();
    void badDatagramsAreLoggedAndDropped();
    void garbageFloodLeavesLinkWorking();
    void meterReadingOnlyWhenTheFlagIsFalse_data();
    void meterReadingOnlyWhenTheFlagIsFalse();
    void clockSettlesOnTheTenthAgreeingReply_data();
    void clockSettlesOnTheTenthAgreeingReply();
    void ratesCountSixteenTimesEveryByte();
    void linkShownLostAfterSilence_data();
    void linkShownLostAfterSilence();

private:
    // Runs f in the datagram channel's thread and waits for it.
    template<typename F>
    void inClientThread(F f)
    {
        callInThreadOf(m_client, f);
    }

    // Runs f in the box's thread and waits for it.
    template<typename F>
    void atBox(F f)
    {
        callInThreadOf(m_box, f);
    }

    void startLink();
    bool hasReached(UdpClient::LinkState state) const;
    void waitForState(UdpClient::LinkState state, int timeoutMs = 20000 * sanitizerSlowdown);
    quint16 clientPort();
    // The clock offsets of the time replies, in order, up to the one that settled the clock.
    QList<qint64> offsetsUntilSynchronised() const;
    // Where the first run of ten replies within 5 ms of the held offset ends, or -1.
    static qsizetype agreeingRunEnd(const QList<qint64> &offsets);
    // Whether the channel logged a line containing text at exactly that level.
    bool logged(const QString &text, int level) const;
    QList<Sent> sentOfType(PayloadType type) const;
    void sendFromBoxAddress(const QByteArray &bytes);
    // Runs the client on a clock that stands still at `fixedNowMs` unless the test moves it.
    void useTestClock();
    // Brings the link to Running with time replies of the test's own, on the test clock.
    void synchroniseWithCraftedReplies();
    void sendTimeReply(qint64 offsetMs);
    int timeRepliesHandled() const;

    std::unique_ptr<VirtualSoundDevices> m_devices;
    QProcess m_jack;
    bool m_jackRunning = false;
    Config *m_config = nullptr;
    QHostAddress m_boxAddress;
    quint16 m_port = 0;
    QThread *m_thread = nullptr;
    UdpClient *m_client = nullptr;
    std::unique_ptr<LoopbackBox> m_loopbackBox;
    SimDatagramServer *m_box = nullptr;
    // The states the link went through, noted in its thread: a signal spy is not meant for
    // another thread.
    mutable std::mutex m_statesMutex;
    QList<UdpClient::LinkState> m_states;
    QList<Sent> m_sent;
    int m_generation = 0;
    QUdpSocket *m_boxSideSocket = nullptr;
    quint16 m_clientPort = 0;
    std::atomic<qint64> m_now{0};
    // What the datagram channel logs, so a test can see what it did with bad input.
    std::unique_ptr<LogCapture> m_log;
};

void TestUdpClient::initTestCase()
{
    QCoreApplication::setOrganizationName("ZarerOruviv");
    QCoreApplication::setApplicationName("DezavUzavazIzirer");
    RadioInterface::registerMetaTypes();
    qRegisterMetaType<UdpClient::LinkState>("UdpClient::LinkState");
    qRegisterMetaType<AudioStreamType>("AudioStreamType");
    // Sound devices without sound hardware, paced by a dummy JACK server of this test's own
    // when one can be started; the main stream opens on the virtual speaker only in the test
    // that listens to it.
    const QString folder = (qEnvironmentVariableIsSet("DZ_TEST_DIR") ? qEnvironmentVariable("DZ_TEST_DIR")
                                                                     : QDir::tempPath())
                           + "/dz-udp-sound";
    const QString server = QStringLiteral("dz-udp-%1").arg(QCoreApplication::applicationPid());
    qputenv("JACK_DEFAULT_SERVER", server.toLocal8Bit());
    qputenv("JACK_NO_AUDIO_RESERVATION", "1");
    m_jack.setProgram(QStringLiteral("jackd"));
    m_jack.setArguments({"--no-realtime", "-n", server, "-d", "dummy", "-r", "48000", "-p", "256"});
    m_jack.setProcessChannelMode(QProcess::MergedChannels);
    m_jack.setStandardOutputFile(QProcess::nullDevice());
    // The server ends with the test, also when the test is killed before it can stop it.
    m_jack.setChildProcessModifier([] { ::prctl(PR_SET_PDEATHSIG, SIGTERM); });
    m_jack.start();
    m_jackRunning = m_jack.waitForStarted(3000);
    if (m_jackRunning) {
        // The server is up once it stays up for a moment.
        m_jackRunning = !m_jack.waitForFinished(700);
    }
    m_devices = std::make_unique<VirtualSoundDevices>(
            folder, m_jackRunning ? VirtualSoundDevices::Pace::Jack : VirtualSoundDevices::Pace::Unpaced);
    QVERIFY(m_devices->install());
    portaudio::System::initialize();
    AudioApi::instance()->refresh();
    m_config = new Config;
    m_config->setAudioApi(QStringLiteral("ALSA"));
    m_config->setPlayback(QString());
    m_config->setMicrophone(QString());
    m_config->setVacInput(QString());
    m_config->setVacOutput(QString());
    m_log = std::make_unique<LogCapture>("UdpClient");
    AudioManager::getInstance();
}

void TestUdpClient::init()
{
    m_loopbackBox = std::make_unique<LoopbackBox>();
    QVERIFY(m_loopbackBox->start(m_config));
    m_box = m_loopbackBox->server();
    m_boxAddress = m_loopbackBox->address();
    m_port = m_loopbackBox->port();
    // Calls still queued from an earlier test's box carry an older generation and are ignored.
    m_sent.clear();
    ++m_generation;
    connect(m_box, &SimDatagramServer::clientDatagram, this,
            [this, generation = m_generation](PayloadType type, bool flag, qint32 sequence,
                                              qint64 timestampMs, QByteArray payload) {
                if (generation == m_generation)
                    m_sent.append({type, flag, sequence, payload, timestampMs});
            });

    m_thread = new QThread;
    m_thread->setObjectName("udp_thread");
    m_client = new UdpClient;
    m_client->setObjectName("UdpClient");
    m_client->setServiceInterval(serviceStepMs);
    m_client->moveToThread(m_thread);
    m_states.clear();
    connect(
            m_client, &UdpClient::linkStateChanged, this,
            [this](UdpClient::LinkState state) {
                std::lock_guard lock(m_statesMutex);
                m_states.append(state);
            },
            Qt::DirectConnection);
    handOverWhenFinished(m_thread);
    m_thread->start();

    m_boxSideSocket = new QUdpSocket;
    QVERIFY(m_boxSideSocket->bind(m_boxAddress, 0));
    m_clientPort = 0;
    AudioManager::getInstance()->resetAudioCaptureType();
    AudioManager::getInstance()->needCompressAudio(true);
    m_log->clear();
}

void TestUdpClient::cleanup()
{
    QMetaObject::invokeMethod(m_client, &UdpClient::finalise, Qt::QueuedConnection);
    QVERIFY(joinThread(m_thread, QDeadlineTimer(5000)));
    delete m_client;
    delete m_thread;
    m_loopbackBox.reset();
    m_box = nullptr;
    delete m_boxSideSocket;
    m_client = nullptr;
}

void TestUdpClient::cleanupTestCase()
{
    m_log.reset();
    AudioManager::resetInstance();
    delete m_config;
    if (portaudio::System::exists())
        portaudio::System::terminate();
    if (m_jack.state() != QProcess::NotRunning) {
        m_jack.terminate();
        if (!m_jack.waitForFinished(3000))
            m_jack.kill();
    }
}

void TestUdpClient::startLink()
{
    QMetaObject::invokeMethod(m_client, &UdpClient::startUdp, Qt::QueuedConnection);
}

bool TestUdpClient::hasReached(UdpClient::LinkState state) const
{
    std::lock_guard lock(m_statesMutex);
    return m_states.contains(state);
}

void TestUdpClient::waitForState(UdpClient::LinkState state, int timeoutMs)
{
    QTRY_VERIFY_WITH_TIMEOUT(hasReached(state), timeoutMs);
}

QList<Sent> TestUdpClient::sentOfType(PayloadType type) const
{
    QList<Sent> found;
    for (const Sent &sent : m_sent) {
        if (sent.type == type)
            found.append(sent);
    }
    return found;
}

quint16 TestUdpClient::clientPort()
{
    quint16 port = 0;
    inClientThread([&] { port = m_client->localPort(); });
    return port;
}

void TestUdpClient::sendFromBoxAddress(const QByteArray &bytes)
{
    if (!m_clientPort)
        m_clientPort = clientPort();
    m_boxSideSocket->writeDatagram(bytes, QHostAddress(QHostAddress::LocalHost), m_clientPort);
}

bool TestUdpClient::logged(const QString &text, int level) const
{
    const QList<LogCapture::Record> found = m_log->matching(text);
    return std::any_of(found.cbegin(), found.cend(),
                       [level](const LogCapture::Record &r) { return r.level == level; });
}

QList<qint64> TestUdpClient::offsetsUntilSynchronised() const
{
    QList<qint64> offsets;
    for (const QString &message : m_log->messages()) {
        const std::string line = message.toStdString();
        const auto at = line.find(" DIff: ");
        if (at != std::string::npos)
            offsets.append(std::stoll(line.substr(at + 7)));
        if (line.find("Time is synchronised.") != std::string::npos)
            break;
    }
    return offsets;
}

qsizetype TestUdpClient::agreeingRunEnd(const QList<qint64> &offsets)
{
    qint64 held = 0;
    int agreeing = 0;
    for (qsizetype i = 0; i < offsets.size(); ++i) {
        if (qAbs(held - offsets[i]) > 5) {
            agreeing = 0;
            held = offsets[i];
        } else if (++agreeing == 10) {
            return i;
        }
    }
    return -1;
}

void TestUdpClient::handshakeRepeatsUntilAcknowledged()
{
    atBox([&] { m_box->setAnswerHandshake(false); });
    startLink();
    QTRY_VERIFY_WITH_TIMEOUT(sentOfType(PayloadType::Handshake).size() >= 4, 3000);
    QVERIFY(sentOfType(PayloadType::Ntp).isEmpty());
    for (const Sent &sent : sentOfType(PayloadType::Handshake)) {
        QCOMPARE(sent.payload, QByteArray("handshake"));
        QVERIFY(!sent.flag);
        QCOMPARE(sent.sequence, 0);
    }

    atBox([&] { m_box->setAnswerHandshake(true); });
    atBox([&] { m_box->setAnswerTime(false); });
    QTRY_VERIFY_WITH_TIMEOUT(!sentOfType(PayloadType::Ntp).isEmpty(), 3000);
    const QJsonObject request
            = QJsonDocument::fromJson(sentOfType(PayloadType::Ntp).first().payload).object();
    QVERIFY(NtpPacket::parseStamp(request.value("o").toString()).isValid());
    QCOMPARE(request.value("r").toString(), QString());
    QCOMPARE(request.value("t").toString(), QString());
    QVERIFY(!request.contains("a"));
    waitForState(UdpClient::LinkState::Synchronising);
}

void TestUdpClient::synchronisesWithinTenthAgreeingReply_data()
{
    QTest::addColumn<int>("offset");
    QTest::addColumn<int>("delay");

    QTest::newRow("same clock") << 0 << 0;
    QTest::newRow("box 250 ms ahead, 10 ms each way") << 250 << 10;
    QTest::newRow("box 4 s behind, 20 ms each way") << -4000 << 20;
}

void TestUdpClient::synchronisesWithinTenthAgreeingReply()
{
    QFETCH(int, offset);
    QFETCH(int, delay);

    atBox([&] { m_box->setClockOffset(offset); });
    atBox([&] { m_box->setOneWayDelay(delay); });
    QSignalSpy cleared(&m_client->statistics(), &NetworkStatistics::maxLattencyChanged);
    startLink();
    // On a busy machine the replies' offsets scatter by several milliseconds, and ten in a row
    // within 5 ms may not come at all. Then the rule must still have held: no run of ten agreeing
    // replies was let pass.
    if (!QTest::qWaitFor([this] { return hasReached(UdpClient::LinkState::Running); }, 60000)) {
        if (agreeingRunEnd(offsetsUntilSynchronised()) < 0)
            QSKIP("The real clocks never agreed ten times in a row: the machine is too busy");
        waitForState(UdpClient::LinkState::Running, 5000);
    }

    // Replaying the replies' offsets: the clock settles exactly at the tenth consecutive reply
    // within 5 ms of the held offset, and not before.
    const QList<qint64> offsets = offsetsUntilSynchronised();
    QVERIFY(offsets.size() >= 10);
    QCOMPARE(agreeingRunEnd(offsets), offsets.size() - 1);
    qint64 difference = 0;
    inClientThread([&] { difference = m_client->timeDifference(); });
    // (A reply still under way when the clock settled may have moved the held offset since.)
    QVERIFY2(qAbs(difference - offset) <= 10, qPrintable(QString::number(difference)));
    QCOMPARE(cleared.size(), 1);

    // Latency of receive audio is the one-way delay, whatever the clocks say.
    QTRY_VERIFY_WITH_TIMEOUT(m_client->statistics().getReceivedDatagrams() >= 10, 3000);
    const int latency = m_client->statistics().getLattency();
    QVERIFY2(latency >= delay - 10 && latency <= delay + 60, qPrintable(QString::number(latency)));
}

void TestUdpClient::pingsOnlyWhileNoAudioGoesOut()
{
    // The real step: 300 ms against 20 ms frames. Judged on what was sent and when each step
    // began, on the client's own clock, so a slow machine's late step or frame breaks nothing.
    // The clock is settled with replies of the test's own (a loaded machine's round trips may
    // never agree within 5 ms ten times running), then the client runs on the real clock.
    useTestClock();
    synchroniseWithCraftedReplies();
    const int step = UdpClient::defaultServiceIntervalMs;
    ServiceSteps *steps = nullptr;
    inClientThread([&] {
        m_client->setClock([] { return QDateTime::currentMSecsSinceEpoch(); });
        m_client->setServiceInterval(step);
        steps = new ServiceSteps(m_client, step);
    });
    const auto stepsSoFar = [steps] { return steps->times().size(); };
    const int patience = 30 * step * sanitizerSlowdown;

    // Idle: a ping at every step.
    QTRY_VERIFY_WITH_TIMEOUT(stepsSoFar() >= 1, patience);
    const qint64 idleFrom = steps->times().first();
    const int pingsBefore = sentOfType(PayloadType::Ping).size();
    QTRY_VERIFY_WITH_TIMEOUT(sentOfType(PayloadType::Ping).size() >= pingsBefore + 3, patience);

    // Transmitting: audio datagrams keep the link alive and no ping goes out, for six steps.
    AudioManager::getInstance()->setAudioCaptureTypeToMic();
    Capture capture(AudioStreamType::Mic);
    capture.start();
    QTRY_VERIFY_WITH_TIMEOUT(sentOfType(PayloadType::Opus).size() >= 3, patience);
    const qsizetype stepsAtAudio = stepsSoFar();
    QTRY_VERIFY_WITH_TIMEOUT(stepsSoFar() >= stepsAtAudio + 6, patience);
    capture.stop();
    AudioManager::getInstance()->resetAudioCaptureType();

    // Idle again: pings come back.
    const int afterAudio = sentOfType(PayloadType::Ping).size();
    QTRY_VERIFY_WITH_TIMEOUT(sentOfType(PayloadType::Ping).size() >= afterAudio + 3, patience);

    const KeepAlive keepAlive = KeepAlive::judge(steps->times(), m_sent, step, idleFrom);
    QVERIFY2(keepAlive.faults.isEmpty(), qPrintable(keepAlive.faults.join("; ")));
    // The audio did keep the link alive: steps came while it flowed and found it recent.
    QVERIFY2(keepAlive.stepsKeptAliveByAudio >= 3,
             qPrintable(QString::number(keepAlive.stepsKeptAliveByAudio)));
}

void TestUdpClient::receiveAudioReachesPlaybackAndMeter_data()
{
    QTest::addColumn<bool>("compress");
    QTest::newRow("opus") << true;
    QTest::newRow("pcm") << false;
}

void TestUdpClient::receiveAudioReachesPlaybackAndMeter()
{
    QFETCH(bool, compress);

    RadioInterface toGui;
    connect(m_client, &UdpClient::s_meter, &toGui, &RadioInterface::s_meter);
    QSignalSpy meter(&toGui, &RadioInterface::s_meter);
    PcmCollector collector;
    Subscription subscription(&collector);
    atBox([&] { m_box->setCompressAudio(compress); });
    atBox([&] { m_box->setFramePeriod(10); });

    startLink();
    QTRY_VERIFY_WITH_TIMEOUT(collector.loudBlocks >= 20, 5000);
    QTRY_VERIFY_WITH_TIMEOUT(meter.size() >= 20, 3000);
    bool moved = false;
    for (const auto &arguments : std::as_const(meter)) {
        const int value = arguments.at(0).toInt();
        QVERIFY(value >= 0 && value <= 100);
        moved = moved || value != meter.first().at(0).toInt();
    }
    QVERIFY2(moved || meter.first().at(0).toInt() > 0, "the S-meter follows the programme's level");
}

void TestUdpClient::receiveAudioPlaysThroughTheJitterBuffer()
{
    if (!m_jackRunning)
        QSKIP("no JACK server could be started: the virtual speaker cannot run at the real rate");
    PortAudioSound *speaker = AudioManager::getInstance()->mainStream();
    QVERIFY(speaker);
    m_config->setPlayback(QStringLiteral("dz_speaker"));
    QTRY_VERIFY_WITH_TIMEOUT(speaker->isRunning(), 5000);

    startLink();
    // The box's audio fills the jitter buffer until it primes, and is then played.
    QTRY_VERIFY_WITH_TIMEOUT(speaker->isPrimed(), 10000);
    const QString file = m_devices->speakerFile();
    const auto loudSamples = [&file] {
        const QVector<std::int16_t> left
                = VirtualSoundDevices::channel(VirtualSoundDevices::readSamples(file), 0);
        return std::count_if(left.cbegin(), left.cend(), [](std::int16_t s) { return std::abs(s) > 1000; });
    };
    QTRY_VERIFY_WITH_TIMEOUT(loudSamples() > 4800, 10000);
    m_config->setPlayback(QString());
    QTRY_VERIFY_WITH_TIMEOUT(!speaker->isRunning(), 5000);
}

void TestUdpClient::transmitAudioReachesBox_data()
{
    QTest::addColumn<int>("source");
    QTest::addColumn<bool>("compress");
    QTest::addColumn<int>("type");
    QTest::addColumn<int>("payloadSize");

    QTest::newRow("microphone, opus") << int(AudioStreamType::Mic) << true << int(PayloadType::Opus) << 0;
    QTest::newRow("cable, opus") << int(AudioStreamType::Vac) << true << int(PayloadType::Opus) << 0;
    QTest::newRow("tci, opus") << int(AudioStreamType::Tci) << true << int(PayloadType::TciOpus) << 0;
    QTest::newRow("microphone, pcm") << int(AudioStreamType::Mic) << false << int(PayloadType::Pcm) << 1248;
    QTest::newRow("tci, pcm") << int(AudioStreamType::Tci) << false << int(PayloadType::TciPcm) << 1248;
}

void TestUdpClient::transmitAudioReachesBox()
{
    QFETCH(int, source);
    QFETCH(bool, compress);
    QFETCH(int, type);
    QFETCH(int, payloadSize);

    atBox([&] { m_box->setStreaming(false); });
    startLink();
    waitForState(UdpClient::LinkState::Running);

    AudioManager *audio = AudioManager::getInstance();
    audio->needCompressAudio(compress);
    audio->mtuSize(1300);
    const auto capturing = AudioStreamType(source);
    if (capturing == AudioStreamType::Mic)
        audio->setAudioCaptureTypeToMic();
    else if (capturing == AudioStreamType::Vac)
        audio->setAudioCaptureTypeToVAC();
    else
        audio->setAudioCaptureTypeToTCI();
    Capture capture(capturing);
    capture.start();
    QTRY_VERIFY_WITH_TIMEOUT(sentOfType(PayloadType(type)).size() >= 25, 5000);
    capture.stop();
    audio->resetAudioCaptureType();

    const QList<Sent> frames = sentOfType(PayloadType(type));
    for (qsizetype i = 0; i < frames.size(); ++i) {
        QVERIFY(frames[i].flag);
        if (i > 0)
            QCOMPARE(frames[i].sequence, frames[i - 1].sequence + 1);
        if (payloadSize)
            QCOMPARE(int(frames[i].payload.size()), payloadSize);
    }
    if (compress) {
        int invalid = -1;
        atBox([&] { invalid = m_box->counters().invalidOpusFrames; });
        QCOMPARE(invalid, 0);
    }
    if (compress) {
        int valid = 0;
        atBox([&] { valid = m_box->counters().validOpusFrames; });
        QVERIFY(valid >= 25);
    }
}

void TestUdpClient::echoBringsTheVoiceBack()
{
    atBox([&] { m_box->setEchoMode(true); });
    atBox([&] { m_box->setEchoDelay(600); });
    startLink();
    waitForState(UdpClient::LinkState::Running);

    PcmCollector collector;
    AudioManager *audio = AudioManager::getInstance();
    Subscription subscription(&collector);
    // Half a second of voice; the box plays it back once the operator has let go.
    audio->setAudioCaptureTypeToMic();
    Capture capture(AudioStreamType::Mic);
    capture.start();
    QTest::qWait(500);
    capture.stop();
    audio->resetAudioCaptureType();
    const int spoken = sentOfType(PayloadType::Opus).size();
    QVERIFY(spoken >= 15);
    QTRY_VERIFY_WITH_TIMEOUT(collector.loudBlocks >= spoken - 3, 5000);
}

void TestUdpClient::lossShownInStatistics()
{
    startLink();
    waitForState(UdpClient::LinkState::Running);
    atBox([&] { m_box->setDropShare(0.05); });
    atBox([&] { m_box->setFramePeriod(4); });
    QTRY_VERIFY_WITH_TIMEOUT(m_client->statistics().getReceivedDatagrams() >= 1000, 30000);
    const double errors = m_client->statistics().getErrors();
    // Dropped over received: 5 in 95 is 5.26 %.
    QVERIFY2(errors > 3.5 && errors < 7.5, qPrintable(QString::number(errors)));
}

void TestUdpClient::lostFramesConcealedLateOnesLeftOut()
{
    // The clock never settles, so the statistics are never cleared while the test counts.
    atBox([&] { m_box->setStreaming(false); });
    atBox([&] { m_box->setAnswerTime(false); });
    startLink();
    waitForState(UdpClient::LinkState::Synchronising);
    PcmCollector collector;
    Subscription subscription(&collector);
    AudioManager *audio = AudioManager::getInstance();

    OpusEncoder *encoder = opus_encoder_create(48000, 1, OPUS_APPLICATION_AUDIO, nullptr);
    const auto frame = [&](qint32 sequence) {
        std::array<opus_int16, 960> pcm{};
        for (std::size_t i = 0; i < pcm.size(); ++i)
            pcm[i] = opus_int16(6000 * std::sin(double(i) * 0.09));
        unsigned char packet[600];
        const int bytes = opus_encode(encoder, pcm.data(), 960, packet, int(sizeof packet));
        return BoxDatagram{PayloadType::Opus,
                           true,
                           sequence,
                           QDateTime::currentMSecsSinceEpoch(),
                           0,
                           QByteArray(reinterpret_cast<const char *>(packet), qMax(bytes, 0))}
                .encode();
    };
    // Far from any number an earlier test left behind, in the statistics or in the order of play.
    constexpr qint32 base = 5000000;
    sendFromBoxAddress(frame(base));
    QTRY_COMPARE_WITH_TIMEOUT(collector.blocks.load(), 1, 2000);
    const int droppedBefore = m_client->statistics().getDroppedDatagrams();
    const int receivedBefore = m_client->statistics().getReceivedDatagrams();
    const std::uint64_t concealedBefore = audio->concealedFrames();
    const std::uint64_t lateBefore = audio->lateFramesDropped();
    m_log->clear();

    // 2 and 3 lost, 2 late, then 5 after 4 (the order of play goes on from 4).
    for (qint32 step : {1, 4, 2, 5})
        sendFromBoxAddress(frame(base + step));
    QTRY_COMPARE_WITH_TIMEOUT(m_client->statistics().getReceivedDatagrams(), receivedBefore + 4, 2000);
    opus_encoder_destroy(encoder);

    // Played: 1, two filled in, 4, 5; the late 2 left out.
    QTRY_COMPARE_WITH_TIMEOUT(collector.blocks.load(), 1 + 5, 2000);
    QCOMPARE(audio->concealedFrames() - concealedBefore, std::uint64_t(2));
    QCOMPARE(audio->lateFramesDropped() - lateBefore, std::uint64_t(1));
    // The statistics count as before: 2 missing before 4, 1 for going back to 2, 2 between 2 and 5.
    QCOMPARE(m_client->statistics().getDroppedDatagrams() - droppedBefore, 5);
    QVERIFY(logged("Received datagram number < lastDatagram number", log4cplus::WARN_LOG_LEVEL));
    QCOMPARE(m_log->count("Received datagram number < lastDatagram number"), 1);
}

void TestUdpClient::connectOffStopsTheLink()
{
    RadioEventManager manager;
    connect(&manager, &RadioInterface::connectOn, m_client, &UdpClient::startUdp);
    connect(&manager, &RadioInterface::connectOff, m_client, &UdpClient::stopUdp);

    emit manager.connectOn();
    waitForState(UdpClient::LinkState::Running);
    QTRY_VERIFY_WITH_TIMEOUT(m_client->statistics().getReceivedDatagrams() > 0, 3000);

    emit manager.connectOff();
    waitForState(UdpClient::LinkState::Stopped);
    QTest::qWait(2 * serviceStepMs);
    const int sentAtStop = m_sent.size();
    QTest::qWait(8 * serviceStepMs);
    QCOMPARE(m_sent.size(), sentAtStop);

    // And the next connection starts over with a handshake.
    emit manager.connectOn();
    QTRY_VERIFY_WITH_TIMEOUT(
            m_sent.size() > sentAtStop && m_sent.at(sentAtStop).type == PayloadType::Handshake, 3000);
}

void TestUdpClient::secondStartClosesFirstSocket()
{
    inClientThread([&] { m_client->startUdp(); });
    const int descriptors = openDescriptors();
    inClientThread([&] { m_client->startUdp(); });
    inClientThread([&] { m_client->startUdp(); });
    QCOMPARE(openDescriptors(), descriptors);
    QVERIFY(clientPort() != 0);
    waitForState(UdpClient::LinkState::Running);
}

// The box on this machine holds the datagram port's number on its own address: the client takes
// a free port, which the box answers to. That is the normal course of such a run, told at info
// level with what was done instead.
void TestUdpClient::takenPortIsAnExpectedFallback()
{
    inClientThread([&] { m_client->startUdp(); });
    const quint16 used = clientPort();
    QVERIFY(used != 0 && used != m_port);
    const QList<LogCapture::Record> fallback
            = m_log->matching(QStringLiteral("Datagram port %1 ").arg(m_port));
    QCOMPARE(fallback.size(), 1);
    QCOMPARE(fallback.first().level, int(log4cplus::INFO_LOG_LEVEL));
    QVERIFY2(fallback.first().message.endsWith(
                     QStringLiteral("; using port %1, the box answers there").arg(used)),
             qPrintable(fallback.first().message));
    QVERIFY(m_log->matching("Cannot bind").isEmpty());
}

void TestUdpClient::boxFoundByName()
{
    // The box's address may be a name; it is looked up without blocking the link, and only
    // the address it names is listened to.
    bool listening = false;
    atBox([&] {
        m_box->close();
        listening = m_box->listen(QHostAddress(QHostAddress::LocalHost), m_port);
    });
    QVERIFY(listening);
    m_config->setAddress(QStringLiteral("localhost"));
    startLink();
    waitForState(UdpClient::LinkState::Running);
    QHostAddress box;
    inClientThread([&] { box = m_client->boxAddress(); });
    QCOMPARE(box, QHostAddress(QHostAddress::LocalHost));
}

void TestUdpClient::frameTakenAwayByTheEndOfTransmissionIsNotSent()
{
    // The transmission ends at the worst moment: after a frame was announced, before the channel
    // takes it. The end empties the queue, so the channel finds no frame: nothing goes out for
    // it, and no sequence number is spent on it.
    atBox([&] { m_box->setStreaming(false); });
    startLink();
    QTRY_VERIFY_WITH_TIMEOUT(!m_sent.isEmpty(), 5000);
    AudioManager *audio = AudioManager::getInstance();
    const auto announced = std::make_shared<std::atomic<int>>(0);
    // The end runs on the channel's thread between the announcement and the client's own slot.
    disconnect(audio, &AudioManager::readyOpusAudioData, m_client, &UdpClient::sendOpus);
    const QMetaObject::Connection end = connect(
            audio, &AudioManager::readyOpusAudioData, m_client,
            [audio, announced](AudioStreamType) {
                ++*announced;
                audio->resetAudioCaptureType();
            },
            Qt::DirectConnection);
    connect(audio, &AudioManager::readyOpusAudioData, m_client, &UdpClient::sendOpus);

    audio->setAudioCaptureTypeToMic();
    Capture capture(AudioStreamType::Mic);
    capture.start();
    QTRY_VERIFY_WITH_TIMEOUT(*announced >= 1, 5000);
    capture.stop();
    // The next service datagrams come only after all that went before them.
    const qsizetype sent = m_sent.size();
    QTRY_VERIFY_WITH_TIMEOUT(m_sent.size() > sent + 1, 5000);
    QCOMPARE(sentOfType(PayloadType::Opus).size(), 0);

    // The next transmission's first frame is the first audio datagram.
    disconnect(end);
    audio->setAudioCaptureTypeToMic();
    capture.start();
    QTRY_VERIFY_WITH_TIMEOUT(!sentOfType(PayloadType::Opus).isEmpty(), 5000);
    capture.stop();
    audio->resetAudioCaptureType();
    const Sent first = sentOfType(PayloadType::Opus).first();
    QCOMPARE(first.sequence, 0);
    QVERIFY(!first.payload.isEmpty());
}

void TestUdpClient::audioWithoutSocketIsDropped()
{
    atBox([&] { m_box->setStreaming(false); });
    AudioManager *audio = AudioManager::getInstance();
    audio->setAudioCaptureTypeToMic();
    Capture capture(AudioStreamType::Mic);
    capture.start();
    QTest::qWait(200);
    capture.stop();
    // Everything announced so far was taken and dropped; nothing waits for the link.
    inClientThread([&] { QVERIFY(audio->getOpusFrame().empty()); });
    quint32 sequence = 1;
    inClientThread([&] { sequence = m_client->sequenceNumber(); });
    QCOMPARE(sequence, 0u);

    startLink();
    waitForState(UdpClient::LinkState::Handshaking);
    capture.start();
    QTRY_VERIFY_WITH_TIMEOUT(!sentOfType(PayloadType::Opus).isEmpty(), 3000);
    capture.stop();
    audio->resetAudioCaptureType();
    QCOMPARE(sentOfType(PayloadType::Opus).first().sequence, 0);
}

void TestUdpClient::sequenceNumberWraps()
{
    atBox([&] { m_box->setStreaming(false); });
    inClientThread([&] { m_client->setSequenceNumber(0xFFFFFFFDu); });
    startLink();
    AudioManager *audio = AudioManager::getInstance();
    audio->setAudioCaptureTypeToMic();
    Capture capture(AudioStreamType::Mic);
    capture.start();
    QTRY_VERIFY_WITH_TIMEOUT(sentOfType(PayloadType::Opus).size() >= 4, 3000);
    capture.stop();
    audio->resetAudioCaptureType();
    const QList<Sent> frames = sentOfType(PayloadType::Opus);
    QCOMPARE(frames[0].sequence, -3);
    QCOMPARE(frames[1].sequence, -2);
    QCOMPARE(frames[2].sequence, 0);
    QCOMPARE(frames[3].sequence, 1);
}

void TestUdpClient::foreignSenderIsDropped()
{
    atBox([&] { m_box->setStreaming(false); });
    QSignalSpy meter(m_client, &UdpClient::s_meter);
    startLink();
    waitForState(UdpClient::LinkState::Running);

    const QByteArray reading
            = BoxDatagram{PayloadType::Pcm,    false, 5, QDateTime::currentMSecsSinceEpoch(), 42,
                          QByteArray(96, '\0')}
                      .encode();
    QUdpSocket stranger;
    QHostAddress strangerAddress(m_boxAddress.toIPv4Address() + 1);
    QVERIFY(stranger.bind(strangerAddress, 0));
    for (int i = 0; i < 5; ++i)
        stranger.writeDatagram(reading, QHostAddress(QHostAddress::LocalHost), clientPort());
    QTRY_VERIFY_WITH_TIMEOUT(logged("is not from the box; dropped", log4cplus::DEBUG_LOG_LEVEL), 2000);
    QTest::qWait(3 * serviceStepMs);
    QCOMPARE(meter.size(), 0);
    QCOMPARE(m_client->statistics().getReceivedDatagrams(), 0);

    // The same datagram from the box's own address is taken.
    sendFromBoxAddress(reading);
    QTRY_COMPARE_WITH_TIMEOUT(meter.size(), 1, 2000);
    QCOMPARE(meter.first().at(0).toInt(), 42);
}

void TestUdpClient::badDatagramsAreLoggedAndDropped_data()
{
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<QByteArray>("logged");
    QTest::addColumn<int>("level");

    const QByteArray head = QByteArray::fromHex("9601");
    const QByteArray tail = QByteArray::fromHex("0000") + QByteArray::fromHex("00");
    QTest::newRow("flag is the integer 1")
            << head + QByteArray::fromHex("01") + tail + QByteArray::fromHex("c400")
            << QByteArray("Bad datagram data. Data: \"") << int(log4cplus::ERROR_LOG_LEVEL);
    QTest::newRow("payload is an array")
            << head + QByteArray::fromHex("c2") + tail + QByteArray::fromHex("9101")
            << QByteArray("Bad datagram data. Data: \"") << int(log4cplus::ERROR_LOG_LEVEL);
    QTest::newRow("five elements") << QByteArray::fromHex("9501c20000c400")
                                   << QByteArray("Bad datagram data. Data: \"")
                                   << int(log4cplus::ERROR_LOG_LEVEL);
    QTest::newRow("not messagepack") << QByteArray("hello box")
                                     << QByteArray("Bad datagram data. Data: \"hello box\"")
                                     << int(log4cplus::ERROR_LOG_LEVEL);
    QTest::newRow("type 7 from the box")
            << BoxDatagram{PayloadType::TciOpus, false, 1, 1, 3, QByteArray("x")}.encode()
            << QByteArray("Unknown payload \x07") << int(log4cplus::DEBUG_LOG_LEVEL);
    QTest::newRow("type -1 from the box")
            << BoxDatagram{PayloadType(-1), false, 1, 1, 3, QByteArray("x")}.encode()
            << QByteArray("Unknown payload \xff") << int(log4cplus::DEBUG_LOG_LEVEL);
    QByteArray huge(65507, '\0');
    for (qsizetype i = 0; i < huge.size(); ++i)
        huge[i] = char(QRandomGenerator::global()->bounded(256));
    huge[0] = char(0xc1);
    QTest::newRow("65507 random bytes")
            << huge << QByteArray("(65507 bytes)") << int(log4cplus::ERROR_LOG_LEVEL);
}

void TestUdpClient::badDatagramsAreLoggedAndDropped()
{
    QFETCH(QByteArray, bytes);
    QFETCH(QByteArray, logged);
    QFETCH(int, level);

    atBox([&] { m_box->setStreaming(false); });
    QSignalSpy meter(m_client, &UdpClient::s_meter);
    startLink();
    waitForState(UdpClient::LinkState::Running);
    sendFromBoxAddress(bytes);
    QTRY_VERIFY_WITH_TIMEOUT(this->logged(QString::fromUtf8(logged), level), 2000);
    QCOMPARE(meter.size(), 0);
    QCOMPARE(m_client->statistics().getReceivedDatagrams(), 0);

    // An empty datagram is counted and otherwise ignored; the link goes on.
    sendFromBoxAddress(QByteArray());
    const int pings = sentOfType(PayloadType::Ping).size();
    QTRY_VERIFY_WITH_TIMEOUT(sentOfType(PayloadType::Ping).size() > pings + 2, 2000);
}

void TestUdpClient::garbageFloodLeavesLinkWorking()
{
    atBox([&] { m_box->setAnswerHandshake(false); });
    startLink();
    waitForState(UdpClient::LinkState::Handshaking);
    // Quiet the log for the flood: 100 000 error lines tell nothing new.
    log4cplus::Logger::getInstance("UdpClient").setLogLevel(log4cplus::OFF_LOG_LEVEL);

    const QByteArray valid = BoxDatagram{PayloadType::Opus, false, 9, 1, 5, QByteArray(80, 'o')}.encode();
    QRandomGenerator random(99);
    const auto garbage = [&](int i) {
        QByteArray bytes;
        switch (i % 5) {
        case 0: // arbitrary bytes
            bytes.resize(random.bounded(1, 200));
            for (auto &c : bytes)
                c = char(random.bounded(256));
            break;
        case 1: // a box datagram with bytes changed, cut or not
            bytes = valid.left(random.bounded(1, int(valid.size())));
            bytes[random.bounded(int(bytes.size()))] = char(random.bounded(256));
            break;
        case 2:
            bytes = QByteArray::fromHex("96010100000000c400"); // flag is an integer
            break;
        case 3:
            bytes = BoxDatagram{PayloadType(random.bounded(7, 127)), false, 1, 1, 1, QByteArray("?")}
                            .encode();
            break;
        default:
            bytes = QByteArray(random.bounded(0, 1400), char(random.bounded(256)));
            break;
        }
        return bytes;
    };

    // A first round lets every allocation the handling needs settle before memory is measured.
    for (int i = 0; i < 5000; ++i) {
        sendFromBoxAddress(garbage(i));
        if (i % 200 == 199)
            QTest::qWait(2);
    }
    QTest::qWait(200);
    const qint64 residentBefore = residentBytes();
    for (int i = 0; i < 100000; ++i) {
        sendFromBoxAddress(garbage(i));
        if (i % 200 == 199)
            QTest::qWait(2);
    }
    sendFromBoxAddress(QByteArray(65507, 'g'));
    sendFromBoxAddress(QByteArray());
    QTest::qWait(200);
    const qint64 grown = residentBytes() - residentBefore;
    log4cplus::Logger::getInstance("UdpClient").setLogLevel(log4cplus::TRACE_LOG_LEVEL);
#ifndef __SANITIZE_ADDRESS__
    // (Under the address sanitizer freed memory is held back on purpose; the figure says nothing.)
    QVERIFY2(grown < 4 * 1024 * 1024, qPrintable(QString::number(grown)));
#else
    Q_UNUSED(grown);
#endif

    // The link still synchronises and plays.
    PcmCollector collector;
    Subscription subscription(&collector);
    atBox([&] { m_box->setAnswerHandshake(true); });
    waitForState(UdpClient::LinkState::Running);
    QTRY_VERIFY_WITH_TIMEOUT(collector.loudBlocks >= 10, 5000);
}

void TestUdpClient::useTestClock()
{
    m_now = fixedNowMs;
    inClientThread([this] { m_client->setClock([this] { return m_now.load(); }); });
}

void TestUdpClient::sendTimeReply(qint64 offsetMs)
{
    // A reply that left the client at the test clock's time and arrives at that same time,
    // stamped by a box whose clock is offsetMs ahead: the offset measured is exactly offsetMs.
    const QDateTime sent = QDateTime::fromMSecsSinceEpoch(m_now.load(), Qt::UTC);
    const auto stamp = [](const QDateTime &time) { return time.toString("yyyy-MM-dd hh:mm:ss.zzz"); };
    const QByteArray json = QStringLiteral("{\"o\": \"%1\", \"r\": \"%2\", \"t\": \"%2\"}")
                                    .arg(stamp(sent), stamp(sent.addMSecs(offsetMs)))
                                    .toUtf8();
    // [3 (time), false, 0, 0, 0, bin json]
    sendFromBoxAddress(QByteArray::fromHex("9603c2000000c4") + char(json.size()) + json);
}

int TestUdpClient::timeRepliesHandled() const
{
    return m_log->count(" DIff: ");
}

void TestUdpClient::synchroniseWithCraftedReplies()
{
    atBox([&] { m_box->setAnswerTime(false); });
    startLink();
    waitForState(UdpClient::LinkState::Synchronising);
    // The first reply moves the held offset, the ten after it agree.
    for (int reply = 0; reply < 11; ++reply) {
        sendTimeReply(1000);
        QTRY_COMPARE_WITH_TIMEOUT(timeRepliesHandled(), reply + 1, 3000);
    }
    waitForState(UdpClient::LinkState::Running);
}

void TestUdpClient::meterReadingOnlyWhenTheFlagIsFalse_data()
{
    QTest::addColumn<QByteArray>("datagram");
    QTest::addColumn<QList<int>>("readings");

    // [type, flag, sequence 5, timestamp 0, meter, bin payload]
    QTest::newRow("pcm, flag false") << QByteArray::fromHex("9606c205002ac4020000") << QList<int>{42};
    QTest::newRow("pcm, flag true") << QByteArray::fromHex("9606c305002ac4020000") << QList<int>{};
    QTest::newRow("negative reading") << QByteArray::fromHex("9606c20500fbc4020000") << QList<int>{-5};
    QTest::newRow("reading of 127") << QByteArray::fromHex("9606c205007fc4020000") << QList<int>{127};
    QTest::newRow("opus, flag false") << QByteArray::fromHex("9601c2050011c400") << QList<int>{17};
    QTest::newRow("opus, flag true") << QByteArray::fromHex("9601c3050011c400") << QList<int>{};
}

void TestUdpClient::meterReadingOnlyWhenTheFlagIsFalse()
{
    QFETCH(QByteArray, datagram);
    QFETCH(QList<int>, readings);

    atBox([&] { m_box->setStreaming(false); });
    // Never synchronised: settling the clock would clear the count this test reads.
    atBox([&] { m_box->setAnswerTime(false); });
    QList<int> meter;
    connect(m_client, &UdpClient::s_meter, this, [&meter](int value) { meter.append(value); });
    startLink();
    waitForState(UdpClient::LinkState::Handshaking);
    sendFromBoxAddress(datagram);
    QTRY_VERIFY_WITH_TIMEOUT(m_client->statistics().getReceivedDatagrams() >= 1, 5000);
    QCOMPARE(m_client->statistics().getReceivedDatagrams(), 1);
    // The reading, if any, was emitted before the count moved; let its queued call arrive.
    QTRY_COMPARE_WITH_TIMEOUT(meter, readings, 1000);
    QTest::qWait(2 * serviceStepMs);
    QCOMPARE(meter, readings);
}

void TestUdpClient::clockSettlesOnTheTenthAgreeingReply_data()
{
    QTest::addColumn<QList<qint64>>("offsets");
    QTest::addColumn<int>("settlesAt"); // 1-based number of the reply; 0 for never
    QTest::addColumn<qint64>("held");   // the offset held at the end

    QTest::newRow("ten in a row after the first")
            << QList<qint64>{1000} + QList<qint64>(10, 1000) << 11 << qint64(1000);
    QTest::newRow("nine in a row are not enough")
            << QList<qint64>{1000} + QList<qint64>(9, 1000) << 0 << qint64(1000);
    QTest::newRow("within 5 ms agrees")
            << QList<qint64>{1000, 1005, 995, 1005, 995, 1005, 995, 1005, 995, 1005, 995} << 11
            << qint64(1000);
    QTest::newRow("a 6 ms jump starts the count again")
            << QList<qint64>{1000, 1000, 1000, 1000, 1000, 1000, 1006} + QList<qint64>(10, 1006) << 17
            << qint64(1006);
    QTest::newRow("a 6 ms jump back, too")
            << QList<qint64>{1000} + QList<qint64>(9, 1000) + QList<qint64>{994} + QList<qint64>(9, 994) << 0
            << qint64(994);
}

void TestUdpClient::clockSettlesOnTheTenthAgreeingReply()
{
    QFETCH(QList<qint64>, offsets);
    QFETCH(int, settlesAt);
    QFETCH(qint64, held);

    useTestClock();
    atBox([&] { m_box->setAnswerTime(false); });
    startLink();
    waitForState(UdpClient::LinkState::Synchronising);
    for (int reply = 1; reply <= offsets.size(); ++reply) {
        sendTimeReply(offsets.at(reply - 1));
        QTRY_COMPARE_WITH_TIMEOUT(timeRepliesHandled(), reply, 3000);
        UdpClient::LinkState state = UdpClient::LinkState::Stopped;
        inClientThread([&] { state = m_client->linkState(); });
        const bool settled = settlesAt > 0 && reply >= settlesAt;
        QVERIFY2(state == (settled ? UdpClient::LinkState::Running : UdpClient::LinkState::Synchronising),
                 qPrintable(QStringLiteral("after reply %1").arg(reply)));
    }
    qint64 difference = 0;
    inClientThread([&] { difference = m_client->timeDifference(); });
    QCOMPARE(difference, held);
}

void TestUdpClient::ratesCountSixteenTimesEveryByte()
{
    atBox([&] { m_box->setStreaming(false); });
    useTestClock();
    synchroniseWithCraftedReplies();
    m_clientPort = clientPort();

    // The rates the first step after the datagrams below computes; steps run in the client's
    // thread, so nothing else is counted between the datagrams and that step.
    std::atomic<int> rxRate{-1};
    std::atomic<int> txRate{-1};
    bool armed = false;
    connect(
            &m_client->statistics(), &NetworkStatistics::rxRateChanged, m_client,
            [&] {
                if (!armed)
                    return;
                armed = false;
                // (The signal comes with the statistics' lock held: read once it is let go.)
                QMetaObject::invokeMethod(
                        m_client,
                        [&] {
                            rxRate = m_client->statistics().getRxRate();
                            txRate = m_client->statistics().getTxRate();
                        },
                        Qt::QueuedConnection);
            },
            Qt::DirectConnection);

    // Twenty raw chunks of 1 ms (an MTU that leaves room for one): 111 bytes each,
    // [6, true, n, time, bin 96 bytes].
    AudioManager *audio = AudioManager::getInstance();
    audio->needCompressAudio(false);
    audio->mtuSize(AudioManager::datagramHeaderBytes + AudioManager::blockBytes);
    audio->setAudioCaptureTypeToMic();
    // The client's thread waits while the datagrams are written, so that none is read (and
    // counted by an earlier step) before the step this test reads.
    QSemaphore waiting;
    QSemaphore written;
    QMetaObject::invokeMethod(
            m_client,
            [&] {
                waiting.release();
                written.acquire();
                m_client->readPendingDatagramms();
                audio->addPcmData(Buffer(20 * AudioManager::blockBytes), AudioStreamType::Mic);
                audio->frameCapturedAudio();
                armed = true;
            },
            Qt::QueuedConnection);
    if (!waiting.tryAcquire(1, 5000)) {
        written.release();
        QFAIL("the client's thread did not take the queued call");
    }
    // Ten PCM datagrams of 108 bytes: [6, true, n, 0, 0, bin 100 bytes].
    for (int n = 1; n <= 10; ++n)
        sendFromBoxAddress(QByteArray::fromHex("9606c3") + char(n) + QByteArray::fromHex("0000c464")
                           + QByteArray(100, '\x01'));
    written.release();
    QTRY_VERIFY_WITH_TIMEOUT(rxRate >= 0, 3000);
    audio->resetAudioCaptureType();
    audio->mtuSize(1300);
    QTRY_COMPARE_WITH_TIMEOUT(sentOfType(PayloadType::Pcm).size(), 20, 3000);
    // 10 * 108 * 16 = 17280, in thousands 17, over the 0.03 s step 566; 20 * 111 * 16 = 35520:
    // 1166.
    QCOMPARE(rxRate.load(), 566);
    QCOMPARE(txRate.load(), 1166);
    QCOMPARE(m_client->statistics().getReceivedDatagrams(), 10);
}

void TestUdpClient::linkShownLostAfterSilence_data()
{
    QTest::addColumn<int>("silenceMs");
    QTest::addColumn<bool>("lost");

    QTest::newRow("1.499 s") << 1499 << false;
    QTest::newRow("1.5 s") << 1500 << true;
    QTest::newRow("a minute") << 60000 << true;
}

void TestUdpClient::linkShownLostAfterSilence()
{
    QFETCH(int, silenceMs);
    QFETCH(bool, lost);

    RadioInterface toGui;
    inClientThread([&] { m_client->setGuiInterface(&toGui); });
    QList<int> levels;
    connect(&toGui, &RadioInterface::signalLevel, this,
            [&levels](RadioInterface::NetworkQuality level) { levels.append(level); });
    startLink();
    QTRY_VERIFY_WITH_TIMEOUT(!levels.isEmpty() && levels.last() != RadioInterface::None, 5000);

    // The clock stops while audio still comes, then the box goes quiet.
    const int before = m_client->statistics().getReceivedDatagrams();
    useTestClock();
    QTRY_VERIFY_WITH_TIMEOUT(m_client->statistics().getReceivedDatagrams() >= before + 3, 3000);
    atBox([&] { m_box->close(); });
    // Datagrams the box sent before it closed may still be on their way on a busy machine: the
    // box is quiet once the count stays put for a few service steps.
    int received = -1;
    for (int round = 0; round < 100 && m_client->statistics().getReceivedDatagrams() != received; ++round) {
        received = m_client->statistics().getReceivedDatagrams();
        QTest::qWait(3 * serviceStepMs);
    }
    QCOMPARE(m_client->statistics().getReceivedDatagrams(), received);

    m_now = fixedNowMs + silenceMs;
    const qsizetype shown = levels.size();
    if (lost) {
        QTRY_COMPARE_WITH_TIMEOUT(levels.last(), int(RadioInterface::None), 3000);
    } else {
        QTest::qWait(5 * serviceStepMs);
        QCOMPARE(levels.size(), shown);
        QVERIFY(m_client->statistics().level() != RadioInterface::None);
    }

    // Stopping the link shows it lost, too.
    inClientThread([&] { m_client->stopUdp(); });
    QTRY_COMPARE_WITH_TIMEOUT(levels.last(), int(RadioInterface::None), 3000);
}

QTEST_GUILESS_MAIN(TestUdpClient)
#include "tst_udpclient.moc"
