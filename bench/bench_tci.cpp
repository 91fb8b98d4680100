// The TCI server's costs and delays:
// - tci_rx_frame_us: building one receive frame from a 20 ms block;
// - tci_rx_audio_latency_p99_ms: from a receive datagram reaching the datagram channel to its
//   frame reaching the TCI client (the datagram channel, Opus decoding, the server's thread and
//   the WebSocket on loopback);
// - tci_command_to_wire_p99_us: from a client's "vfo:" text to the task's bytes on the control
//   socket (the server's thread, the panel's forwarding, the event manager, the control channel).
// Every worker runs in its own thread as the program runs them; the box's ends are plain sockets.
#include "AudioManager.h"
#include "BenchSummary.h"
#include "BoxDatagram.h"
#include "Config.h"
#include "LoopbackBox.h"
#include "RadioEventManager.h"
#include "RadioInterface.h"
#include "StreamHeader.h"
#include "TCIServer.h"
#include "Task.h"
#include "TcpClient.h"
#include "UdpClient.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QNetworkDatagram>
#include <QTemporaryDir>
#include <QThread>
#include <QTimer>
#include <QUdpSocket>
#include <QWebSocket>
#include <QtEndian>

#include <benchmark/benchmark.h>
#include <opus/opus.h>
#include <portaudiocpp/System.hxx>

#include <log4cplus/logger.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <thread>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;

constexpr int waitMs = 5000;
constexpr std::uint32_t rxAudioType = 1;
constexpr int opusFrames = 50;

double microseconds(Clock::duration duration)
{
    return std::chrono::duration<double, std::micro>(duration).count();
}

// Runs the event loop until done() or the time is up; false when the time ran out. The thread
// sleeps while nothing happens, so the workers have the cores to themselves, as in the program.
template<typename Done>
bool waitUntil(Done done)
{
    QTimer limit;
    limit.setSingleShot(true);
    limit.start(waitMs);
    while (!done()) {
        if (!limit.isActive())
            return false;
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
    }
    return true;
}

template<typename T, typename F>
void inThread(T *object, F f)
{
    QMetaObject::invokeMethod(object, f, Qt::BlockingQueuedConnection);
}

// 20 ms Opus frames of a tone, as the box sends them.
std::vector<QByteArray> opusTone()
{
    int error = 0;
    OpusEncoder *encoder = opus_encoder_create(48000, 1, OPUS_APPLICATION_RESTRICTED_LOWDELAY, &error);
    std::vector<QByteArray> frames;
    std::vector<opus_int16> pcm(960);
    int sample = 0;
    for (int f = 0; f < opusFrames && encoder; ++f) {
        for (opus_int16 &s : pcm)
            s = opus_int16(8000 * std::sin(2 * M_PI * 700.0 * sample++ / 48000.0));
        unsigned char packet[600];
        const int bytes = opus_encode(encoder, pcm.data(), 960, packet, sizeof packet);
        if (bytes > 0)
            frames.emplace_back(reinterpret_cast<const char *>(packet), bytes);
    }
    if (encoder)
        opus_encoder_destroy(encoder);
    return frames;
}

// The client's workers, each in its thread, with the panel's forwarding of a frequency typed in
// a TCI program (the panel shows it on "toGui" and passes it on as a request on "fromGui").
struct Station
{
    RadioInterface fromGui;
    RadioInterface toGui;
    RadioEventManager manager;
    LoopbackBox controlBox;
    TcpClient *tcp = new TcpClient();
    QThread tcpThread;
    UdpClient *udp = new UdpClient();
    QThread udpThread;
    TCIServer *tci = new TCIServer(0);
    QThread tciThread;
    QUdpSocket datagramBox;
    QWebSocket program;

    bool start()
    {
        if (!controlBox.listen())
            return false;
        Config *config = Config::instance();
        config->setAddress("127.0.0.1");
        config->setTcpPort(controlBox.port());
        config->setUser("bench");
        config->setPassword("bench");
        if (!datagramBox.bind(QHostAddress::LocalHost, 0))
            return false;
        // The channel's handshakes and pings are read and dropped: unread they would keep the
        // event loop busy.
        QObject::connect(&datagramBox, &QUdpSocket::readyRead, [this] {
            while (datagramBox.hasPendingDatagrams())
                datagramBox.receiveDatagram();
        });
        config->setUdpPort(datagramBox.localPort());

        manager.init(&fromGui, &toGui);
        QObject::connect(&toGui, &RadioInterface::changeFreqVfoA, &fromGui, &RadioInterface::changeFreqVfoA);
        QObject::connect(&manager, &RadioEventManager::sendTask, tcp, &TcpClient::sendTask);
        QObject::connect(&tcpThread, &QThread::started, tcp, &TcpClient::connectToRadio,
                         Qt::QueuedConnection);
        QObject::connect(tcp, &TcpClient::availableStopThread, &tcpThread, &QThread::quit,
                         Qt::DirectConnection);
        tcp->moveToThread(&tcpThread);
        tcpThread.start();
        const QByteArray login = Task(Protocol::Destination::Server, Protocol::CommandsToServerApp::Login,
                                      QStringList{"bench", "bench"})
                                         .serialize();
        if (!controlBox.acceptLogin(login))
            return false;

        udp->moveToThread(&udpThread);
        udpThread.start();
        QMetaObject::invokeMethod(udp, &UdpClient::startUdp, Qt::BlockingQueuedConnection);

        QObject::connect(tci, &TCIServer::stopped, &tciThread, &QThread::quit, Qt::DirectConnection);
        QObject::connect(&tciThread, &QThread::started, tci, &TCIServer::start);
        QObject::connect(tci, &TCIServer::vfoAChanged, &toGui, &RadioInterface::changeFreqVfoA);
        QObject::connect(&fromGui, &RadioInterface::changeFreqVfoA, tci, &TCIServer::updateVfoA);
        tci->allowTx(true);
        tci->moveToThread(&tciThread);
        tciThread.start();
        quint16 port = 0;
        if (!waitUntil([&] {
                inThread(tci, [&] { port = tci->serverPort(); });
                return port != 0;
            }))
            return false;
        int texts = 0;
        QObject::connect(&program, &QWebSocket::textMessageReceived, [&texts](const QString &) { ++texts; });
        program.open(QUrl(QStringLiteral("ws://127.0.0.1:%1").arg(port)));
        // The announcement, then the reply to audio_start.
        if (!waitUntil([&] { return texts >= 14; }))
            return false;
        program.sendTextMessage("audio_start:0;");
        return waitUntil([&] { return texts >= 15; });
    }

    quint16 datagramChannelPort()
    {
        quint16 port = 0;
        inThread(udp, [&] { port = udp->localPort(); });
        return port;
    }

    ~Station()
    {
        program.close();
        QMetaObject::invokeMethod(tci, &TCIServer::stop, Qt::QueuedConnection);
        tciThread.wait(waitMs);
        QMetaObject::invokeMethod(udp, &UdpClient::finalise, Qt::QueuedConnection);
        udpThread.wait(waitMs);
        QMetaObject::invokeMethod(tcp, &TcpClient::finalise, Qt::QueuedConnection);
        tcpThread.wait(waitMs);
        delete tci;
        delete udp;
        delete tcp;
    }
};

Station *theStation = nullptr;
std::vector<double> rxLatencyMs;
std::vector<double> commandToWireUs;
// Of the last run, the one with the most iterations.
double rxFrameUs = NAN;

void BM_RxFrame(benchmark::State &state)
{
    Buffer block(1920);
    for (std::size_t i = 0; i < block.size(); i += 2)
        qToLittleEndian<std::int16_t>(std::int16_t(i * 13), block.data() + i);
    std::int64_t frames = 0;
    const Clock::time_point start = Clock::now();
    for (auto _ : state) {
        QByteArray frame = TCI::packRxAudioStreamFloat32(reinterpret_cast<const std::int16_t *>(block.data()),
                                                         block.size() / 2, 0);
        benchmark::DoNotOptimize(frame.data());
        ++frames;
    }
    rxFrameUs = microseconds(Clock::now() - start) / double(frames);
    state.counters["frame_us"] = rxFrameUs;
}

BENCHMARK(BM_RxFrame)->Unit(benchmark::kMicrosecond);

void BM_RxAudioLatency(benchmark::State &state)
{
    static const std::vector<QByteArray> frames = opusTone();
    rxLatencyMs.clear();
    const quint16 clientPort = theStation->datagramChannelPort();
    bool arrived = false;
    Clock::time_point arrivedAt;
    const QMetaObject::Connection watch = QObject::connect(
            &theStation->program, &QWebSocket::binaryMessageReceived, [&](const QByteArray &message) {
                if (message.size() >= 64
                    && qFromLittleEndian<std::uint32_t>(message.constData() + 24) == rxAudioType) {
                    arrivedAt = Clock::now();
                    arrived = true;
                }
            });
    std::int32_t sequence = 1;
    for (auto _ : state) {
        BoxDatagram datagram;
        datagram.type = PayloadType::Opus;
        datagram.flag = true;
        datagram.sequence = sequence;
        datagram.timestampMs = QDateTime::currentMSecsSinceEpoch();
        datagram.payload = frames[std::size_t(sequence) % frames.size()];
        const QByteArray bytes = datagram.encode();
        ++sequence;
        arrived = false;
        const Clock::time_point sent = Clock::now();
        theStation->datagramBox.writeDatagram(bytes, QHostAddress::LocalHost, clientPort);
        if (!waitUntil([&] { return arrived; })) {
            state.SkipWithError("the frame did not reach the TCI client");
            break;
        }
        const Clock::duration took = arrivedAt - sent;
        state.SetIterationTime(std::chrono::duration<double>(took).count());
        rxLatencyMs.push_back(microseconds(took) / 1000.0);
    }
    QObject::disconnect(watch);
}

BENCHMARK(BM_RxAudioLatency)->UseManualTime()->Unit(benchmark::kMicrosecond)->Iterations(1000);

void BM_CommandToWire(benchmark::State &state)
{
    commandToWireUs.clear();
    // The box reads in a thread of its own and stamps each task as its last byte arrives.
    std::atomic<bool> reading{true};
    std::atomic<bool> arrived{false};
    std::atomic<Clock::rep> arrivedAt{0};
    std::thread box([&] {
        while (reading) {
            if (theStation->controlBox.receive(8).size() != 8)
                continue;
            arrivedAt = Clock::now().time_since_epoch().count();
            arrived = true;
            // Wakes the benchmark's thread.
            QMetaObject::invokeMethod(
                    QCoreApplication::instance(), [] {}, Qt::QueuedConnection);
        }
    });
    std::int64_t i = 0;
    for (auto _ : state) {
        // Always the same four-byte wire form of the frequency.
        const int frequency = 14000000 + static_cast<int>(i++ % 300000);
        arrived = false;
        const Clock::time_point sent = Clock::now();
        theStation->program.sendTextMessage(QStringLiteral("vfo:0,0,%1;").arg(frequency));
        theStation->program.flush();
        if (!waitUntil([&] { return arrived.load(); })) {
            state.SkipWithError("the task did not reach the box");
            break;
        }
        const Clock::duration took = Clock::time_point(Clock::duration(arrivedAt.load())) - sent;
        state.SetIterationTime(std::chrono::duration<double>(took).count());
        commandToWireUs.push_back(microseconds(took));
    }
    // One more task lets the box's thread see that it is done.
    reading = false;
    theStation->program.sendTextMessage(QStringLiteral("vfo:0,0,14000000;"));
    theStation->program.flush();
    box.join();
}

BENCHMARK(BM_CommandToWire)->UseManualTime()->Unit(benchmark::kMicrosecond)->Iterations(1000);

} // namespace

int main(int argc, char **argv)
{
    // Settings of its own, so the user's are never touched; no sound devices.
    QTemporaryDir settings;
    qputenv("XDG_CONFIG_HOME", settings.path().toUtf8());
    qputenv("JACK_NO_START_SERVER", "1");
    log4cplus::Logger::getRoot().setLogLevel(log4cplus::OFF_LOG_LEVEL);

    QCoreApplication app(argc, argv);
    QCoreApplication::setOrganizationName("ZarerOruviv");
    QCoreApplication::setApplicationName("DezavUzavazIzirer");
    Task::registerMetaType();
    RadioInterface::registerMetaTypes();
    portaudio::System::initialize();
    Config config;
    config.setPlayback(QString());
    config.setMicrophone(QString());
    config.setVacInput(QString());
    config.setVacOutput(QString());
    AudioManager::getInstance();

    benchmark::Initialize(&argc, argv);
    int result = 0;
    {
        Station station;
        theStation = &station;
        if (!station.start()) {
            std::fprintf(stderr, "cannot set up the station on loopback\n");
            result = 1;
        } else {
            benchmark::RunSpecifiedBenchmarks();
        }
        theStation = nullptr;
    }
    benchmark::Shutdown();
    AudioManager::resetInstance();
    portaudio::System::terminate();

    if (!std::isnan(rxFrameUs))
        reportFigure("tci_rx_frame_us", rxFrameUs, "us");
    // The medians show the work itself; on a loaded machine the tail is time spent waiting for a core.
    if (!rxLatencyMs.empty()) {
        reportFigure("tci_rx_audio_latency_p99_ms", p99(rxLatencyMs), "ms");
        reportFigure("tci_rx_audio_latency_median_ms", percentile(rxLatencyMs, 0.5), "ms");
    }
    if (!commandToWireUs.empty()) {
        reportFigure("tci_command_to_wire_p99_us", p99(commandToWireUs), "us");
        reportFigure("tci_command_to_wire_median_us", percentile(commandToWireUs, 0.5), "us");
    }
    return result;
}
