// The paddle's latency as the operator feels it, against the simulated box on loopback:
//   cw_paddle_to_wire_p99_ms  from the poll that sees a contact to the element task's bytes
//                             written on the control socket (the write call returning);
//   cw_sidetone_onset_ms      from the poll that sees a contact to the first sample of its
//                             sidetone leaving the playback callback (99th percentile), on
//                             PortAudio's JACK host API with a dummy JACK server at 64 frames.
// The paddle is played on the keyer's modem lines; its port is one end of a pty pair.
#include "BenchSummary.h"
#include "PtyPair.h"

#include "AudioApi.h"
#include "AudioManager.h"
#include "Config.h"
#include "CwComKeyer.h"
#include "PortAudioSound.h"
#include "TcpClient.h"

#include <QCoreApplication>
#include <QFile>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QThread>

#include <benchmark/benchmark.h>
#include <log4cplus/initializer.h>
#include <log4cplus/logger.h>
#include <log4cplus/nullappender.h>
#include <portaudiocpp/Device.hxx>
#include <portaudiocpp/DirectionSpecificStreamParameters.hxx>
#include <portaudiocpp/MemFunCallbackStream.hxx>
#include <portaudiocpp/StreamParameters.hxx>
#include <portaudiocpp/System.hxx>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <condition_variable>
#include <csignal>
#include <cstdio>
#include <mutex>
#include <thread>
#include <vector>

#include <sys/prctl.h>
#include <sys/socket.h>
#include <sys/syscall.h>
#include <unistd.h>

namespace {

using Clock = std::chrono::steady_clock;
using namespace std::chrono_literals;

constexpr int wpm = 100; // 12 ms dots: many elements in little time
constexpr int elementsMeasured = 400;
constexpr int onsetsMeasured = 200;

std::atomic<bool> g_watchWrites{false};
std::atomic<std::int64_t> g_written{0}; // when the last element task was written
std::atomic<int> g_writes{0};

// The first bytes of a paddle element's task: array of 3, destination Cwx, SequenceDashDot.
bool isElementTask(const void *data, size_t size)
{
    const auto *bytes = static_cast<const unsigned char *>(data);
    return size >= 3 && bytes[0] == 0x93 && bytes[1] == 0x05 && bytes[2] == 0x04;
}

void noteWrite(const void *data, ssize_t written)
{
    if (written > 0 && g_watchWrites.load(std::memory_order_relaxed)
        && isElementTask(data, static_cast<size_t>(written))) {
        g_written = Clock::now().time_since_epoch().count();
        ++g_writes;
    }
}

} // namespace

// The socket writes of the whole process pass here: the control channel writes its tasks with
// send() (or write()), and the moment the call returns is the moment the bytes are written.
extern "C" {
ssize_t send(int fd, const void *data, size_t size, int flags)
{
    const auto written = static_cast<ssize_t>(syscall(SYS_sendto, fd, data, size, flags, nullptr, 0));
    noteWrite(data, written);
    return written;
}

ssize_t write(int fd, const void *data, size_t size)
{
    const auto written = static_cast<ssize_t>(syscall(SYS_write, fd, data, size));
    noteWrite(data, written);
    return written;
}
}

namespace {

double milliseconds(std::int64_t from, std::int64_t to)
{
    return std::chrono::duration<double, std::milli>(Clock::duration(to - from)).count();
}

// The operator's paddle on the port's modem lines: the dot contact (CTS) closed for as many
// polls as the bench asks, stamping each poll that sees it closed.
class Paddle : public ModemLines
{
public:
    QSerialPort::PinoutSignals read(int) override
    {
        if (m_polls.load() <= 0)
            return QSerialPort::DataTerminalReadySignal;
        --m_polls;
        std::lock_guard lock(m_mutex);
        m_seen.push_back(Clock::now().time_since_epoch().count());
        m_changed.notify_all();
        return QSerialPort::DataTerminalReadySignal | QSerialPort::ClearToSendSignal;
    }

    void close(int polls) { m_polls = polls; }

    // When the poll-th closed poll happened; 0 when it has not in time.
    std::int64_t seen(std::size_t poll)
    {
        std::unique_lock lock(m_mutex);
        m_changed.wait_for(lock, 5s, [&] { return m_seen.size() > poll; });
        return m_seen.size() > poll ? m_seen[poll] : 0;
    }

    std::size_t count()
    {
        std::lock_guard lock(m_mutex);
        return m_seen.size();
    }

private:
    std::atomic<int> m_polls{0};
    std::mutex m_mutex;
    std::condition_variable m_changed;
    std::vector<std::int64_t> m_seen;
};

// A playback stream on JACK's system output that runs the main stream's callback and notes when
// the first non-silent sample leaves it.
class Speaker
{
public:
    explicit Speaker(PortAudioSound *stream)
        : m_stream(stream)
    {}

    int callback(const void *input, void *output, unsigned long frames, const PaStreamCallbackTimeInfo *time,
                 PaStreamCallbackFlags flags)
    {
        const int result = m_stream->portAudioPlayCallback(input, output, frames, time, flags);
        if (m_waiting.load(std::memory_order_acquire)) {
            const auto *left = static_cast<const std::int16_t *const *>(output)[0];
            if (std::any_of(left, left + frames, [](std::int16_t sample) { return sample != 0; })) {
                m_sounded = Clock::now().time_since_epoch().count();
                m_waiting = false;
            }
        }
        return result;
    }

    bool open()
    {
        portaudio::Device *out
                = AudioApi::instance()->getOutput(AudioDeviceInfo("system", "JACK Audio Connection Kit"));
        if (!out)
            return false;
        const portaudio::DirectionSpecificStreamParameters output(*out, 2, portaudio::INT16, false,
                                                                  out->defaultLowOutputLatency(), nullptr);
        try {
            m_paStream = std::make_unique<portaudio::MemFunCallbackStream<Speaker>>(
                    portaudio::StreamParameters(portaudio::DirectionSpecificStreamParameters::null(), output,
                                                48000.0, 48, paClipOff),
                    *this, &Speaker::callback);
            m_paStream->start();
            return true;
        } catch (const std::exception &e) {
            std::fprintf(stderr, "cannot open JACK's output: %s\n", e.what());
            return false;
        }
    }

    void close()
    {
        if (m_paStream) {
            m_paStream->stop();
            m_paStream->close();
        }
    }

    void expectSound() { m_waiting = true; }

    // When the awaited sound left the callback; 0 when it did not in time.
    std::int64_t sounded()
    {
        const auto until = Clock::now() + 5s;
        while (m_waiting.load() && Clock::now() < until)
            std::this_thread::sleep_for(1ms);
        return m_waiting.load() ? 0 : m_sounded.load();
    }

private:
    PortAudioSound *m_stream;
    std::unique_ptr<portaudio::MemFunCallbackStream<Speaker>> m_paStream;
    std::atomic<bool> m_waiting{false};
    std::atomic<std::int64_t> m_sounded{0};
};

struct Rig
{
    QProcess box;
    QString boxOutput;
    PtyPair pair;
    std::shared_ptr<Paddle> paddle = std::make_shared<Paddle>();
    TcpClient *client = nullptr;
    CwComKeyer *keyer = nullptr;
    std::unique_ptr<Speaker> speaker;
    std::vector<double> toWire;
    std::vector<double> onset;
};

Rig *g_rig = nullptr;

void BM_PaddleToWire(benchmark::State &state)
{
    Rig &rig = *g_rig;
    rig.toWire.clear();
    // The dot paddle held: each round of the keyer sees it closed and keys one element.
    std::size_t first = rig.paddle->count();
    const int before = g_writes.load();
    g_watchWrites = true;
    rig.paddle->close(static_cast<int>(state.max_iterations) + 1);
    int element = 0;
    for (auto _ : state) {
        const std::int64_t seen = rig.paddle->seen(first + static_cast<std::size_t>(element));
        const auto until = Clock::now() + 5s;
        while (g_writes.load() <= before + element && Clock::now() < until)
            std::this_thread::sleep_for(50us);
        if (!seen || g_writes.load() <= before + element) {
            state.SkipWithError("the element did not reach the box");
            break;
        }
        const double took = milliseconds(seen, g_written.load());
        state.SetIterationTime(took / 1000.0);
        rig.toWire.push_back(took);
        ++element;
    }
    rig.paddle->close(0);
    g_watchWrites = false;
    std::this_thread::sleep_for(100ms);
}

BENCHMARK(BM_PaddleToWire)->UseManualTime()->Iterations(elementsMeasured)->Unit(benchmark::kMillisecond);

void BM_SidetoneOnset(benchmark::State &state)
{
    Rig &rig = *g_rig;
    if (!rig.speaker) {
        state.SkipWithError("no paced sound device (jackd)");
        return;
    }
    rig.onset.clear();
    for (auto _ : state) {
        // Silence first: the last element's tone and space have been played.
        std::this_thread::sleep_for(50ms);
        const std::size_t poll = rig.paddle->count();
        rig.speaker->expectSound();
        rig.paddle->close(1);
        const std::int64_t seen = rig.paddle->seen(poll);
        const std::int64_t sounded = rig.speaker->sounded();
        if (!seen || !sounded) {
            state.SkipWithError("the sidetone was not played");
            break;
        }
        const double took = milliseconds(seen, sounded);
        state.SetIterationTime(took / 1000.0);
        rig.onset.push_back(took);
    }
}

BENCHMARK(BM_SidetoneOnset)->UseManualTime()->Iterations(onsetsMeasured)->Unit(benchmark::kMillisecond);

// Starts the box on a free port and waits for it to say which.
quint16 startBox(Rig &rig, const QString &folder)
{
    const QString output = folder + "/box.log";
    rig.box.setStandardOutputFile(output);
    rig.box.setProcessChannelMode(QProcess::MergedChannels);
    rig.box.start(QStringLiteral(DZ_BOX_PATH), {"--address", "127.0.0.2", "--port", "0", "--audio-port", "0",
                                                "--user", "bench", "--password", "bench"});
    static const QRegularExpression listening(QStringLiteral("Listening on [0-9.]+:(\\d+)"));
    for (int i = 0; i < 100; ++i) {
        QFile file(output);
        if (file.open(QIODevice::ReadOnly)) {
            const QRegularExpressionMatch match = listening.match(QString::fromUtf8(file.readAll()));
            if (match.hasMatch())
                return static_cast<quint16>(match.captured(1).toUInt());
        }
        std::this_thread::sleep_for(50ms);
    }
    return 0;
}

// Waits, serving the event loop, until the condition holds; false when it does not in time.
template<typename Condition>
bool await(Condition condition)
{
    const auto until = Clock::now() + 10s;
    while (!condition() && Clock::now() < until)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    return condition();
}

// A dummy JACK server of this benchmark's own at 64 frames a period, close to the 48 frames
// of the client's callbacks. Its name stays the same from run to run (JACK keeps server names).
QProcess *startJack()
{
    auto *jack = new QProcess();
    jack->setProgram(QStringLiteral("jackd"));
    jack->setArguments({"-n", "dzbench-cw", "-d", "dummy", "-r", "48000", "-p", "64"});
    jack->setStandardOutputFile(QProcess::nullDevice());
    jack->setStandardErrorFile(QProcess::nullDevice());
    // The server ends with the benchmark, also when the benchmark is killed before it can stop it.
    jack->setChildProcessModifier([] { ::prctl(PR_SET_PDEATHSIG, SIGTERM); });
    jack->start();
    if (!jack->waitForStarted(3000) || jack->waitForFinished(1000)) {
        delete jack;
        return nullptr;
    }
    return jack;
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    QCoreApplication::setOrganizationName("ZarerOruviv");
    QCoreApplication::setApplicationName("DezavUzavazIzirer");
    log4cplus::Initializer logging;
    log4cplus::Logger::getRoot().addAppender(log4cplus::SharedAppenderPtr(new log4cplus::NullAppender));
    log4cplus::Logger::getRoot().setLogLevel(log4cplus::OFF_LOG_LEVEL);
    Task::registerMetaType();
    benchmark::Initialize(&argc, argv);

    QTemporaryDir folder;
    qputenv("XDG_CONFIG_HOME", (folder.path() + "/config").toUtf8());
    qputenv("JACK_DEFAULT_SERVER", "dzbench-cw");
    qputenv("JACK_NO_START_SERVER", "1");
    qputenv("JACK_NO_AUDIO_RESERVATION", "1");
    std::unique_ptr<QProcess> jack(startJack());
    // With PortAudio's JACK host API: the sidetone plays through it.
    AudioApi::instance()->load(true);

    Rig rig;
    g_rig = &rig;
    Config config;
    const quint16 port = startBox(rig, folder.path());
    if (!port || !rig.pair.isPlugged()) {
        std::fprintf(stderr, "cannot start the simulated box or the pty pair\n");
        return 1;
    }
    config.setAddress("127.0.0.2");
    config.setTcpPort(port);
    config.setUser("bench");
    config.setPassword("bench");
    // The bench's own stream plays the main stream's callback, on JACK, which stays open.
    config.setAudioApi(AudioApi::jackApiName);
    config.setPlayback("");
    config.setMicrophone("");
    config.setVacInput("");
    config.setVacOutput("");
    config.setCwxWPM(wpm);
    config.setcwxPitchLevel(50);
    config.setCwKeyComPort(rig.pair.deviceEnd());
    AudioManager *audio = AudioManager::getInstance();
    audio->mainStream()->writeRemoteAudioData(Buffer()); // the stream's own reset request
    if (jack) {
        rig.speaker = std::make_unique<Speaker>(audio->mainStream());
        if (!rig.speaker->open())
            rig.speaker.reset();
    }

    // The control channel and the keyer in their threads, as start-up makes them.
    QThread tcpThread;
    QThread keyerThread;
    rig.client = new TcpClient();
    rig.client->moveToThread(&tcpThread);
    QObject::connect(&tcpThread, &QThread::started, rig.client, &TcpClient::connectToRadio,
                     Qt::QueuedConnection);
    QObject::connect(rig.client, &TcpClient::availableStopThread, &tcpThread, &QThread::quit,
                     Qt::DirectConnection);
    std::atomic<bool> loggedIn{false};
    QObject::connect(rig.client, &TcpClient::receiveClientTask, &app, [&loggedIn] { loggedIn = true; });
    rig.keyer = new CwComKeyer();
    rig.keyer->setModemLines(rig.paddle);
    rig.keyer->setSupervisionInterval(20);
    rig.keyer->moveToThread(&keyerThread);
    QObject::connect(&keyerThread, &QThread::started, rig.keyer, &CwComKeyer::initialize);
    QObject::connect(rig.keyer, &CwComKeyer::sendTask, rig.client, &TcpClient::sendTask);
    tcpThread.start();
    keyerThread.start();
    if (!await([&] { return loggedIn.load() && rig.keyer->isPolling(); })) {
        std::fprintf(stderr, "the client did not log in to the box\n");
        return 1;
    }
    // The pause the keyer reports when it starts polling goes out before measuring.
    std::this_thread::sleep_for(200ms);

    // Nothing the benchmarks wait for passes through the main thread's events.
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();

    if (!rig.toWire.empty()) {
        reportFigure("cw_paddle_to_wire_p99_ms", p99(rig.toWire), "ms");
        reportFigure("cw_paddle_to_wire_median_ms", percentile(rig.toWire, 0.5), "ms");
    }
    if (!rig.onset.empty()) {
        reportFigure("cw_sidetone_onset_ms", p99(rig.onset), "ms");
        reportFigure("cw_sidetone_onset_median_ms", percentile(rig.onset, 0.5), "ms");
    }

    QMetaObject::invokeMethod(rig.keyer, &CwComKeyer::finalise, Qt::QueuedConnection);
    QMetaObject::invokeMethod(rig.client, &TcpClient::finalise, Qt::QueuedConnection);
    keyerThread.wait(5000);
    tcpThread.wait(5000);
    delete rig.keyer;
    delete rig.client;
    if (rig.speaker)
        rig.speaker->close();
    rig.speaker.reset();
    AudioManager::resetInstance();
    portaudio::System::terminate();
    rig.box.kill();
    rig.box.waitForFinished(5000);
    if (jack) {
        jack->terminate();
        if (!jack->waitForFinished(5000))
            jack->kill();
    }
    return 0;
}
