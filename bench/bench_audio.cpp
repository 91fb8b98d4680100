// Costs of the audio path: one stream callback, transmit (capture blocks to Opus frames) and
// receive (Opus frames into the jitter buffer) against bare libopus, and heap allocations in the
// callback. With DZ_BENCH_JACK set (scripts/bench starts "jackd -d dummy"), one second of real,
// paced callbacks also runs on virtual ALSA devices over JACK.
#include "AudioApi.h"
#include "AudioManager.h"
#include "BenchSummary.h"
#include "PortAudioSound.h"
#include "VirtualSoundDevices.h"

#include <QCoreApplication>
#include <QTemporaryDir>
#include <QThread>

#include <benchmark/benchmark.h>
#include <log4cplus/initializer.h>
#include <log4cplus/logger.h>
#include <log4cplus/nullappender.h>
#include <opus/opus.h>
#include <portaudiocpp/Device.hxx>
#include <portaudiocpp/DirectionSpecificStreamParameters.hxx>
#include <portaudiocpp/MemFunCallbackStream.hxx>
#include <portaudiocpp/StreamParameters.hxx>
#include <portaudiocpp/System.hxx>

#include <algorithm>
#include <array>
#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdlib>
#include <ctime>
#include <vector>

// ---- Allocation hook: every malloc family call of a thread that asked to be counted. ----

namespace {
thread_local bool t_countAllocations = false;
std::atomic<long> g_allocations{0};
} // namespace

extern "C" {
void *__libc_malloc(size_t size);
void *__libc_calloc(size_t count, size_t size);
void *__libc_realloc(void *pointer, size_t size);

void *malloc(size_t size)
{
    if (t_countAllocations)
        g_allocations.fetch_add(1, std::memory_order_relaxed);
    return __libc_malloc(size);
}

void *calloc(size_t count, size_t size)
{
    if (t_countAllocations)
        g_allocations.fetch_add(1, std::memory_order_relaxed);
    return __libc_calloc(count, size);
}

void *realloc(void *pointer, size_t size)
{
    if (t_countAllocations)
        g_allocations.fetch_add(1, std::memory_order_relaxed);
    return __libc_realloc(pointer, size);
}
}

namespace {

using Clock = std::chrono::steady_clock;
constexpr int frames = 48;
constexpr double pi = 3.14159265358979323846;

std::vector<std::int16_t> tone(int samples)
{
    std::vector<std::int16_t> out(static_cast<std::size_t>(samples));
    for (int i = 0; i < samples; ++i)
        out[static_cast<std::size_t>(i)]
                = static_cast<std::int16_t>(std::lround(12000 * std::sin(2 * pi * 1000 * i / 48000.0)
                                                        + 3000 * std::sin(2 * pi * 2750 * i / 48000.0)));
    return out;
}

const std::vector<std::int16_t> &second()
{
    static const std::vector<std::int16_t> samples = tone(48000);
    return samples;
}

double nanoseconds(Clock::duration d)
{
    return static_cast<double>(std::chrono::duration_cast<std::chrono::nanoseconds>(d).count());
}

double threadCpuSeconds()
{
    timespec ts{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &ts);
    return static_cast<double>(ts.tv_sec) + static_cast<double>(ts.tv_nsec) / 1e9;
}

double median(std::vector<double> values)
{
    if (values.empty())
        return 0;
    std::nth_element(values.begin(), values.begin() + static_cast<std::ptrdiff_t>(values.size() / 2),
                     values.end());
    return values[values.size() / 2];
}

OpusEncoder *newEncoder()
{
    return opus_encoder_create(48000, 1, OPUS_APPLICATION_RESTRICTED_LOWDELAY, nullptr);
}

std::vector<Buffer> encodedSecond()
{
    OpusEncoder *encoder = newEncoder();
    std::vector<Buffer> packets;
    for (int f = 0; f < 50; ++f) {
        Buffer packet(AudioManager::maxOpusPacket);
        const int bytes = opus_encode(encoder, second().data() + f * 960, 960, packet.data(),
                                      AudioManager::maxOpusPacket);
        packet.resize(static_cast<std::size_t>(std::max(bytes, 0)));
        packets.push_back(std::move(packet));
    }
    opus_encoder_destroy(encoder);
    return packets;
}

// Stands for the datagram channel: takes each frame on a thread of its own.
class FrameTaker : public QObject
{
public:
    explicit FrameTaker(AudioManager *manager)
        : m_manager(manager)
    {}

    void take(AudioStreamType) { m_manager->getOpusFrame(); }

private:
    AudioManager *m_manager;
};

// The state every measurement shares: the manager, a receiving thread, the main stream.
struct Rig
{
    AudioManager *manager = nullptr;
    PortAudioSound *stream = nullptr;
    std::array<std::int16_t, frames> left{};
    std::array<std::int16_t, frames> right{};
    std::size_t position = 0;

    int callback()
    {
        const std::int16_t *input[1] = {second().data() + position};
        std::int16_t *output[2] = {left.data(), right.data()};
        position = (position + frames) % second().size();
        return stream->portAudioPlayCallback(input, output, frames, nullptr, 0);
    }

    // Receive audio waiting, so each callback plays a piece.
    void refill(int pieces)
    {
        stream->setAudioBufferLen(0);
        const Buffer block(reinterpret_cast<const unsigned char *>(second().data()),
                           reinterpret_cast<const unsigned char *>(second().data()) + frames * 2 * pieces);
        stream->writeRemoteAudioData(block);
    }
};

Rig *g_rig = nullptr;

void BM_StreamCallback(benchmark::State &state)
{
    g_rig->manager->setAudioCaptureTypeToMic();
    int left = 0;
    for (auto _ : state) {
        if (left == 0) {
            state.PauseTiming();
            g_rig->refill(5000);
            left = 5000;
            state.ResumeTiming();
        }
        benchmark::DoNotOptimize(g_rig->callback());
        --left;
    }
    g_rig->manager->resetAudioCaptureType();
}

BENCHMARK(BM_StreamCallback);

void BM_AddPcmDataOneSecond(benchmark::State &state)
{
    AudioManager *manager = g_rig->manager;
    manager->setAudioCaptureTypeToTCI();
    const auto *bytes = reinterpret_cast<const unsigned char *>(second().data());
    for (auto _ : state) {
        for (int block = 0; block < 1000; ++block)
            manager->addPcmData(bytes + block * 96, 96, Tci);
    }
    manager->resetAudioCaptureType();
}

BENCHMARK(BM_AddPcmDataOneSecond)->Unit(benchmark::kMicrosecond);

void BM_OpusEncodeFiftyFrames(benchmark::State &state)
{
    OpusEncoder *encoder = newEncoder();
    std::array<unsigned char, 600> packet{};
    for (auto _ : state) {
        for (int f = 0; f < 50; ++f)
            benchmark::DoNotOptimize(
                    opus_encode(encoder, second().data() + f * 960, 960, packet.data(), 600));
    }
    opus_encoder_destroy(encoder);
}

BENCHMARK(BM_OpusEncodeFiftyFrames)->Unit(benchmark::kMicrosecond);

void BM_PlayOpusFiftyFrames(benchmark::State &state)
{
    const std::vector<Buffer> packets = encodedSecond();
    AudioManager *manager = g_rig->manager;
    for (auto _ : state) {
        state.PauseTiming();
        manager->mainStream()->setAudioBufferLen(5);
        manager->cableStream()->setAudioBufferLen(5);
        state.ResumeTiming();
        for (const Buffer &packet : packets)
            manager->playOpus(packet);
    }
}

BENCHMARK(BM_PlayOpusFiftyFrames)->Unit(benchmark::kMicrosecond);

void BM_OpusDecodeFiftyFrames(benchmark::State &state)
{
    const std::vector<Buffer> packets = encodedSecond();
    OpusDecoder *decoder = opus_decoder_create(48000, 1, nullptr);
    std::array<opus_int16, 960> pcm{};
    for (auto _ : state) {
        for (const Buffer &packet : packets)
            benchmark::DoNotOptimize(opus_decode(decoder, packet.data(),
                                                 static_cast<opus_int32>(packet.size()), pcm.data(), 960, 0));
    }
    opus_decoder_destroy(decoder);
}

BENCHMARK(BM_OpusDecodeFiftyFrames)->Unit(benchmark::kMicrosecond);

// ---- The figures, measured once each after the benchmarks. ----

double callbackMedianNs(Rig &rig)
{
    rig.manager->setAudioCaptureTypeToMic();
    std::vector<double> costs;
    costs.reserve(10000);
    for (int batch = 0; batch < 10; ++batch) {
        rig.refill(1000);
        for (int i = 0; i < 1000; ++i) {
            const auto start = Clock::now();
            rig.callback();
            costs.push_back(nanoseconds(Clock::now() - start));
        }
    }
    rig.manager->resetAudioCaptureType();
    return median(costs);
}

double callbackAllocationsDirect(Rig &rig)
{
    rig.manager->setAudioCaptureTypeToMic();
    rig.refill(2000);
    for (int i = 0; i < 1000; ++i) // warm: rings, accumulator and the signal's queue
        rig.callback();
    g_allocations = 0;
    t_countAllocations = true;
    for (int i = 0; i < 1000; ++i)
        rig.callback();
    t_countAllocations = false;
    rig.manager->resetAudioCaptureType();
    return static_cast<double>(g_allocations.load()) / 1000.0;
}

double txOverheadRatio(AudioManager *manager)
{
    const auto *bytes = reinterpret_cast<const unsigned char *>(second().data());
    OpusEncoder *encoder = newEncoder();
    std::array<unsigned char, 600> packet{};
    std::vector<double> throughManager;
    std::vector<double> bare;
    for (int round = 0; round < 30; ++round) {
        manager->setAudioCaptureTypeToTCI();
        auto start = Clock::now();
        for (int block = 0; block < 1000; ++block)
            manager->addPcmData(bytes + block * 96, 96, Tci);
        throughManager.push_back(nanoseconds(Clock::now() - start));
        manager->resetAudioCaptureType();

        start = Clock::now();
        for (int f = 0; f < 50; ++f)
            benchmark::DoNotOptimize(
                    opus_encode(encoder, second().data() + f * 960, 960, packet.data(), 600));
        bare.push_back(nanoseconds(Clock::now() - start));
    }
    opus_encoder_destroy(encoder);
    return *std::min_element(throughManager.begin(), throughManager.end())
           / *std::min_element(bare.begin(), bare.end());
}

double rxOverheadRatio(AudioManager *manager)
{
    const std::vector<Buffer> packets = encodedSecond();
    OpusDecoder *decoder = opus_decoder_create(48000, 1, nullptr);
    std::array<opus_int16, 960> pcm{};
    std::vector<double> throughManager;
    std::vector<double> bare;
    for (int round = 0; round < 30; ++round) {
        manager->mainStream()->setAudioBufferLen(5);
        manager->cableStream()->setAudioBufferLen(5);
        auto start = Clock::now();
        for (const Buffer &packet : packets)
            manager->playOpus(packet);
        throughManager.push_back(nanoseconds(Clock::now() - start));

        start = Clock::now();
        for (const Buffer &packet : packets)
            benchmark::DoNotOptimize(opus_decode(decoder, packet.data(),
                                                 static_cast<opus_int32>(packet.size()), pcm.data(), 960, 0));
        bare.push_back(nanoseconds(Clock::now() - start));
    }
    opus_decoder_destroy(decoder);
    return *std::min_element(throughManager.begin(), throughManager.end())
           / *std::min_element(bare.begin(), bare.end());
}

double encodeTimesRealtime()
{
    OpusEncoder *encoder = newEncoder();
    std::array<unsigned char, 600> packet{};
    constexpr int seconds = 10;
    const double start = threadCpuSeconds();
    for (int s = 0; s < seconds; ++s) {
        for (int f = 0; f < 50; ++f)
            benchmark::DoNotOptimize(
                    opus_encode(encoder, second().data() + f * 960, 960, packet.data(), 600));
    }
    const double cpu = threadCpuSeconds() - start;
    opus_encoder_destroy(encoder);
    return seconds / cpu;
}

// One second of real callbacks, paced by JACK's dummy driver through the virtual devices.
class PacedRun
{
public:
    explicit PacedRun(PortAudioSound *stream)
        : m_stream(stream)
    {
        m_costs.reserve(4000);
    }

    int callback(const void *input, void *output, unsigned long count,
                 const PaStreamCallbackTimeInfo *timeInfo, PaStreamCallbackFlags flags)
    {
        if (flags & (paInputOverflow | paOutputUnderflow))
            ++m_xruns;
        t_countAllocations = m_counting.load(std::memory_order_relaxed);
        const auto start = Clock::now();
        const int result = m_stream->portAudioPlayCallback(input, output, count, timeInfo, flags);
        const double cost = nanoseconds(Clock::now() - start);
        t_countAllocations = false;
        if (m_counting.load(std::memory_order_relaxed)) {
            if (m_costs.size() < m_costs.capacity())
                m_costs.push_back(cost);
            ++m_callbacks;
        }
        return result;
    }

    bool run(double &callbacksPerSecond, double &allocationsPerCallback, double &medianNs, int &xruns)
    {
        AudioApi *catalogue = AudioApi::instance();
        portaudio::Device *in = catalogue->getInput(AudioDeviceInfo("dz_mic", "ALSA"));
        portaudio::Device *out = catalogue->getOutput(AudioDeviceInfo("dz_speaker", "ALSA"));
        if (!in || !out)
            return false;
        const portaudio::DirectionSpecificStreamParameters input(*in, 1, portaudio::INT16, false,
                                                                 in->defaultLowInputLatency(), nullptr);
        const portaudio::DirectionSpecificStreamParameters output(*out, 2, portaudio::INT16, false,
                                                                  out->defaultLowOutputLatency(), nullptr);
        try {
            portaudio::MemFunCallbackStream<PacedRun> stream(
                    portaudio::StreamParameters(input, output, 48000.0, frames, paClipOff), *this,
                    &PacedRun::callback);
            stream.start();
            QThread::msleep(1000); // warm
            g_allocations = 0;
            m_counting = true;
            const auto start = Clock::now();
            QThread::msleep(1000);
            m_counting = false;
            const double elapsed = nanoseconds(Clock::now() - start) / 1e9;
            stream.stop();
            stream.close();
            callbacksPerSecond = static_cast<double>(m_callbacks) / elapsed;
            allocationsPerCallback
                    = m_callbacks ? static_cast<double>(g_allocations.load()) / m_callbacks : 0;
            medianNs = median(m_costs);
            xruns = m_xruns;
            return m_callbacks > 0;
        } catch (const std::exception &e) {
            std::fprintf(stderr, "paced run failed: %s\n", e.what());
            return false;
        }
    }

private:
    PortAudioSound *m_stream;
    std::atomic<bool> m_counting{false};
    long m_callbacks = 0;
    int m_xruns = 0;
    std::vector<double> m_costs;
};

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    log4cplus::Initializer logging;
    log4cplus::Logger::getRoot().addAppender(log4cplus::SharedAppenderPtr(new log4cplus::NullAppender));

    const bool paced = qEnvironmentVariableIsSet("DZ_BENCH_JACK");
    if (!paced)
        qputenv("JACK_NO_START_SERVER", "1");
    QTemporaryDir folder;
    qputenv("XDG_CONFIG_HOME", (folder.path() + "/config").toUtf8());
    VirtualSoundDevices devices(folder.path(),
                                paced ? VirtualSoundDevices::Pace::Jack : VirtualSoundDevices::Pace::Unpaced);
    std::vector<std::int16_t> mic;
    for (int s = 0; s < 5; ++s)
        mic.insert(mic.end(), second().begin(), second().end());
    VirtualSoundDevices::writeSamples(devices.micFile(), QVector<std::int16_t>(mic.begin(), mic.end()));
    devices.install();
    portaudio::System::initialize();
    AudioApi::instance()->refresh();

    // No settings store: the manager's streams stay closed and the benchmark drives them.
    Rig rig;
    rig.manager = AudioManager::getInstance();
    rig.stream = rig.manager->mainStream();
    rig.stream->writeRemoteAudioData(Buffer()); // the stream's own reset request
    g_rig = &rig;
    QThread udpThread;
    FrameTaker taker(rig.manager);
    taker.moveToThread(&udpThread);
    QObject::connect(rig.manager, &AudioManager::readyOpusAudioData, &taker, &FrameTaker::take);
    udpThread.start();

    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();

    reportFigure("callback_ns", callbackMedianNs(rig), "ns");
    double allocations = callbackAllocationsDirect(rig);
    if (paced) {
        rig.refill(3000);
        rig.manager->setAudioCaptureTypeToMic();
        PacedRun run(rig.stream);
        double perSecond = 0;
        double pacedAllocations = 0;
        double pacedMedian = 0;
        int xruns = 0;
        if (run.run(perSecond, pacedAllocations, pacedMedian, xruns)) {
            allocations = pacedAllocations;
            reportFigure("paced_callbacks_per_s", perSecond, "1/s");
            reportFigure("paced_xruns", xruns, "");
            reportFigure("paced_callback_ns", pacedMedian, "ns");
        }
        rig.manager->resetAudioCaptureType();
    }
    reportFigure("callback_allocs", allocations, "allocs/callback");
    reportFigure("tx_opus_overhead_ratio", txOverheadRatio(rig.manager), "x");
    reportFigure("rx_opus_overhead_ratio", rxOverheadRatio(rig.manager), "x");
    reportFigure("opus_encode_x_realtime", encodeTimesRealtime(), "x");

    udpThread.quit();
    udpThread.wait();
    AudioManager::resetInstance();
    portaudio::System::terminate();
    benchmark::Shutdown();
    return 0;
}
