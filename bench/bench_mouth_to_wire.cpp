// Time from the capture block that completes a 20 ms frame to that frame's datagram leaving the
// socket for the simulated box on loopback: the hand-over to "udp_thread", which wakes, frames and
// encodes the frame, then the datagram's encoding and the socket write. The arrival at the box is
// measured as well.
#include "AudioManager.h"
#include "BenchSummary.h"
#include "Config.h"
#include "DatagramLinkStart.h"
#include "PortAudioSound.h"
#include "SimDatagramServer.h"
#include "UdpClient.h"

#include <benchmark/benchmark.h>
#include <portaudiocpp/System.hxx>

#include <QCoreApplication>
#include <QTemporaryDir>
#include <QThread>
#include <QUdpSocket>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <thread>
#include <vector>

#include <pthread.h>
#include <sched.h>

namespace {

using Clock = std::chrono::steady_clock;

constexpr int frames = 600;
constexpr int blocksPerFrame = 20;

struct Link
{
    Config *config = nullptr;
    SimDatagramServer *box = nullptr;
    QThread boxThread;
    UdpClient *client = nullptr;
    QThread clientThread;
    std::vector<std::atomic<std::int64_t>> arrived = std::vector<std::atomic<std::int64_t>>(frames);
    std::vector<std::atomic<std::int64_t>> written = std::vector<std::atomic<std::int64_t>>(frames);
    // The moment "udp_thread" announces each frame it has encoded, before the client's slot runs.
    std::vector<std::atomic<std::int64_t>> announced = std::vector<std::atomic<std::int64_t>>(frames);
    std::atomic<int> announcedFrames = 0;
    QObject *announceProbe = nullptr;

    bool open()
    {
        const QHostAddress boxAddress(
                QStringLiteral("127.0.77.%1").arg(2 + QCoreApplication::applicationPid() % 250));
        quint16 port = 0;
        {
            QUdpSocket probe;
            if (!probe.bind(QHostAddress::AnyIPv4, 0))
                return false;
            port = probe.localPort();
        }
        config = new Config;
        config->setAddress(boxAddress.toString());
        config->setUdpPort(port);

        box = new SimDatagramServer;
        box->setStreaming(false);
        box->setClientTimeout(600000);
        // Arrival is taken in the box's thread the moment the datagram is read.
        QObject::connect(
                box, &SimDatagramServer::clientDatagram, box,
                [this](PayloadType type, bool, qint32 sequence, qint64, QByteArray) {
                    if (type == PayloadType::Opus && sequence >= 0 && sequence < frames)
                        arrived[std::size_t(sequence)] = Clock::now().time_since_epoch().count();
                },
                Qt::DirectConnection);
        box->moveToThread(&boxThread);
        boxThread.start();
        bool listening = false;
        QMetaObject::invokeMethod(
                box, [&] { listening = box->listen(boxAddress, port); }, Qt::BlockingQueuedConnection);
        if (!listening)
            return false;

        // Connected before the client's own slot, so it runs first.
        announceProbe = new QObject;
        announceProbe->moveToThread(&clientThread);
        QObject::connect(
                AudioManager::getInstance(), &AudioManager::readyOpusAudioData, announceProbe,
                [this](AudioStreamType) {
                    const int frame = announcedFrames++;
                    if (frame < frames)
                        announced[std::size_t(frame)] = Clock::now().time_since_epoch().count();
                },
                Qt::DirectConnection);
        client = new UdpClient;
        // Taken in "udp_thread" the moment the write returns.
        QObject::connect(
                client, &UdpClient::audioSent, client,
                [this](quint32 sequence) {
                    if (sequence < quint32(frames))
                        written[sequence] = Clock::now().time_since_epoch().count();
                },
                Qt::DirectConnection);
        return startDatagramLink(client, clientThread);
    }

    void close()
    {
        QMetaObject::invokeMethod(client, &UdpClient::finalise, Qt::QueuedConnection);
        clientThread.wait();
        delete client;
        delete announceProbe;
        QMetaObject::invokeMethod(
                box, [this] { box->close(); }, Qt::BlockingQueuedConnection);
        boxThread.quit();
        boxThread.wait();
        delete box;
        delete config;
    }
};

// The capture callback's work: 1 ms blocks of a voice-band tone.
void fillBlock(Buffer &block, std::uint64_t &sample)
{
    auto *samples = reinterpret_cast<std::int16_t *>(block.data());
    for (int i = 0; i < 48; ++i, ++sample)
        samples[i] = std::int16_t(8000 * std::sin(2 * M_PI * 440.0 * double(sample) / 48000.0));
}

struct Figures
{
    double median = -1;
    double p99 = -1;
    double arrivalP99 = -1;
};

// Milliseconds from capture to the given moments; empty when too few frames made it.
std::vector<double> latenciesMs(const std::vector<std::int64_t> &captured,
                                const std::vector<std::atomic<std::int64_t>> &moments)
{
    std::vector<double> latencies;
    for (int frame = 0; frame < frames; ++frame) {
        const std::int64_t at = moments[std::size_t(frame)];
        if (at > 0)
            latencies.push_back(double(at - captured[std::size_t(frame)]) / 1e6);
    }
    if (latencies.size() < frames * 9 / 10) {
        std::fprintf(stderr, "only %zu of %d frames measured\n", latencies.size(), frames);
        return {};
    }
    std::sort(latencies.begin(), latencies.end());
    return latencies;
}

// Milliseconds between two moments of each frame that has both, in order.
std::vector<double> gapsMs(const std::vector<std::atomic<std::int64_t>> &from,
                           const std::vector<std::atomic<std::int64_t>> &to)
{
    std::vector<double> gaps;
    for (int frame = 0; frame < frames; ++frame) {
        const std::int64_t start = from[std::size_t(frame)];
        const std::int64_t end = to[std::size_t(frame)];
        if (start > 0 && end > 0)
            gaps.push_back(double(end - start) / 1e6);
    }
    std::sort(gaps.begin(), gaps.end());
    return gaps;
}

// Clears what an earlier pass measured; the next frame is number 0 again.
void restart(Link &link)
{
    for (auto *moments : {&link.arrived, &link.written, &link.announced})
        for (auto &moment : *moments)
            moment = 0;
    link.announcedFrames = 0;
    QMetaObject::invokeMethod(
            link.client, [&link] { link.client->setSequenceNumber(0); }, Qt::BlockingQueuedConnection);
}

Figures mouthToWire(Link &link)
{
    restart(link);
    AudioManager *audio = AudioManager::getInstance();
    audio->needCompressAudio(true);
    audio->setAudioCaptureTypeToMic();
    std::vector<std::int64_t> captured(frames);
    std::vector<std::atomic<std::int64_t>> handedOver(frames);
    Buffer block(96);
    std::uint64_t sample = 0;
    auto next = Clock::now();
    for (int frame = 0; frame < frames; ++frame) {
        for (int b = 0; b < blocksPerFrame; ++b) {
            fillBlock(block, sample);
            if (b == blocksPerFrame - 1)
                captured[std::size_t(frame)] = Clock::now().time_since_epoch().count();
            audio->addPcmData(block, AudioStreamType::Mic);
            if (b == blocksPerFrame - 1)
                handedOver[std::size_t(frame)] = Clock::now().time_since_epoch().count();
            // Blocks come at the sound card's pace, 1 ms apart.
            next += std::chrono::milliseconds(1);
            std::this_thread::sleep_until(next);
        }
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    audio->resetAudioCaptureType();

    const std::vector<double> toWire = latenciesMs(captured, link.written);
    const std::vector<double> toBox = latenciesMs(captured, link.arrived);
    if (toWire.empty() || toBox.empty())
        return {};
    // Where the time goes: the hand-over in the capturing thread, the wake-up of "udp_thread" and
    // its framing and encoding, and the client's own work up to the write's return.
    const std::vector<double> toHandedOver = latenciesMs(captured, handedOver);
    const std::vector<double> toAnnounced = latenciesMs(captured, link.announced);
    const auto p99 = [](const std::vector<double> &sorted) { return sorted[sorted.size() * 99 / 100]; };
    std::printf("mouth to wire: median %.3f ms, p99 %.3f ms, max %.3f ms; at the box: median %.3f ms, p99 "
                "%.3f ms\n",
                toWire[toWire.size() / 2], p99(toWire), toWire.back(), toBox[toBox.size() / 2], p99(toBox));
    const std::vector<double> clientWork = gapsMs(link.announced, link.written);
    if (!toHandedOver.empty() && !toAnnounced.empty() && !clientWork.empty()) {
        std::printf("  addPcmData returned: median %.3f ms, p99 %.3f ms; woken, framed and encoded on "
                    "udp_thread: "
                    "median %.3f ms, p99 %.3f ms; client's work: median %.3f ms, p99 %.3f ms\n",
                    toHandedOver[toHandedOver.size() / 2], p99(toHandedOver),
                    toAnnounced[toAnnounced.size() / 2], p99(toAnnounced), clientWork[clientWork.size() / 2],
                    p99(clientWork));
    }
    return {toWire[toWire.size() / 2], p99(toWire), p99(toBox)};
}

// The hand-over, framing and encoding alone, for comparison: one 20 ms frame through the audio
// manager, framed on the same thread.
void BM_CaptureFrameToQueue(benchmark::State &state)
{
    AudioManager *audio = AudioManager::getInstance();
    audio->needCompressAudio(true);
    audio->setAudioCaptureTypeToMic();
    Buffer block(96);
    std::uint64_t sample = 0;
    for (auto _ : state) {
        for (int b = 0; b < blocksPerFrame; ++b) {
            fillBlock(block, sample);
            audio->addPcmData(block, AudioStreamType::Mic);
        }
        audio->frameCapturedAudio();
        benchmark::DoNotOptimize(audio->getOpusFrame());
    }
    audio->resetAudioCaptureType();
}

BENCHMARK(BM_CaptureFrameToQueue);

} // namespace

int main(int argc, char **argv)
{
    // Settings go to a folder of this run, never to the user's own file.
    QTemporaryDir settingsDir;
    qputenv("XDG_CONFIG_HOME", settingsDir.path().toLocal8Bit());
    QCoreApplication app(argc, argv);
    QCoreApplication::setOrganizationName(QStringLiteral("ZarerOruviv"));
    QCoreApplication::setApplicationName(QStringLiteral("DezavUzavazIzirer"));
    qRegisterMetaType<AudioStreamType>("AudioStreamType");
    // As at start-up: the sound streams need PortAudio, even with no device chosen.
    portaudio::System::initialize();

    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();

    // A link that does not come up is reported, not fatal: the other benchmarks still run.
    Link link;
    if (!link.open()) {
        std::fprintf(stderr, "mouth_to_wire not measured: the link to the simulated box did not come up\n");
        // The link's threads may still run; a report needs no tidying.
        std::_Exit(0);
    }
    // First with the capture block handed over from an ordinary thread (which the woken
    // "udp_thread" may then hold off its core until the frame is sent); then from a thread at the
    // real-time priority the program's stream callbacks run at, when allowed.
    std::printf("capture thread at ordinary priority\n");
    const Figures figures = mouthToWire(link);
    Figures realtimeFigures;
    sched_param param{};
    param.sched_priority = PortAudioSound::callbackPriority;
    if (pthread_setschedparam(pthread_self(), SCHED_FIFO, &param) == 0) {
        std::printf("capture thread at real-time priority %d\n", param.sched_priority);
        realtimeFigures = mouthToWire(link);
        param.sched_priority = 0;
        pthread_setschedparam(pthread_self(), SCHED_OTHER, &param);
    } else {
        std::printf("no right to real-time priority; the capture thread's pass is left out\n");
    }
    link.close();
    AudioManager::resetInstance();
    portaudio::System::terminate();
    if (figures.p99 < 0)
        return 0;
    reportFigure("mouth_to_wire_p99_ms", figures.p99, "ms");
    reportFigure("mouth_to_wire_median_ms", figures.median, "ms");
    reportFigure("mouth_to_box_p99_ms", figures.arrivalP99, "ms");
    if (realtimeFigures.p99 >= 0) {
        reportFigure("mouth_to_wire_realtime_capture_p99_ms", realtimeFigures.p99, "ms");
        reportFigure("mouth_to_wire_realtime_capture_median_ms", realtimeFigures.median, "ms");
    }
    return 0;
}
