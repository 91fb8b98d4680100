// Costs of the audio path: one stream callback, transmit (capture blocks to Opus frames) and
// receive (Opus frames into the jitter buffer) against bare libopus, and heap allocations in the
// callback. With DZ_BENCH_JACK set (scripts/bench starts "jackd -d dummy"), a minute of real,
// paced callbacks also runs on virtual ALSA devices over JACK, with TCI blocks coming in and every
// core loaded: allocations, the 99.9th percentile of the callback's own time, the longest wait for
// a lock inside it, and the xruns.
#include "AudioApi.h"
#include "AudioManager.h"
#include "BenchSummary.h"
#include "PortAudioSound.h"
#include "TransmitPump.h"
#include "UdpClient.h"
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

#include <pthread.h>
#include <sys/resource.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <cmath>
#include <cstdlib>
#include <ctime>
#include <thread>
#include <vector>

// ---- Allocation hook: every malloc family call of a thread that asked to be counted. ----

namespace {
// Set only on threads whose allocations should be counted; each thread has its own copy, so any
// other thread's malloc calls pass through untouched.
thread_local bool t_countAllocations = false;
// Shared across threads and zeroed by the measuring code before each counted stretch, so its value
// afterwards is the count for that stretch alone.
std::atomic<long> g_allocations{0};
} // namespace

extern "C" {
// glibc's own allocator entry points; the overrides below forward to them so that counting never
// calls back into itself.
void *__libc_malloc(size_t size);
void *__libc_calloc(size_t count, size_t size);
void *__libc_realloc(void *pointer, size_t size);

// Replaces the C library's malloc for the whole process. The flag check is the only extra work
// when counting is off.
void *malloc(size_t size)
{
    if (t_countAllocations)
        g_allocations.fetch_add(1, std::memory_order_relaxed);
    return __libc_malloc(size);
}

// calloc and realloc are counted as one allocation per call, just like malloc. free is not
// counted.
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

// ---- Lock hook: how long a callback waits for a mutex another thread holds. ----

namespace {
thread_local bool t_inCallback = false;
std::atomic<long long> g_longestLockWaitNs{0};
std::atomic<long> g_lockWaits{0};
} // namespace

// glibc's own lock, under the name it also exports it by.
__asm__(".symver glibcMutexLock, __pthread_mutex_lock@GLIBC_2.2.5");

extern "C" {
// Bound by the .symver directive above to glibc's versioned lock, so the override below can take
// the real lock without calling itself.
int glibcMutexLock(pthread_mutex_t *mutex);

// Replaces pthread_mutex_lock for the whole process. Threads outside a measured callback go
// straight to glibc's lock.
int pthread_mutex_lock(pthread_mutex_t *mutex)
{
    if (!t_inCallback)
        return glibcMutexLock(mutex);
    // A free mutex is taken at once and not counted, so only real contention shows up as a wait.
    // Any result other than EBUSY, success or error, is returned unchanged.
    const int tried = pthread_mutex_trylock(mutex);
    if (tried != EBUSY)
        return tried;
    // Only the blocking lock is timed, from the moment the try failed until the lock is held.
    const auto start = std::chrono::steady_clock::now();
    const int result = glibcMutexLock(mutex);
    const long long waited
            = std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::steady_clock::now() - start)
                      .count();
    g_lockWaits.fetch_add(1, std::memory_order_relaxed);
    long long longest = g_longestLockWaitNs.load(std::memory_order_relaxed);
    // Raises the shared maximum without a lock, which matters because this runs inside the
    // callback. When another thread stores a larger value first, compare_exchange_weak reloads
    // `longest` and the loop ends once `waited` is no longer larger.
    while (waited > longest && !g_longestLockWaitNs.compare_exchange_weak(longest, waited)) {
    }
    return result;
}
}

namespace {

using Clock = std::chrono::steady_clock;
// 48 frames per callback at 48 kHz is 1 ms of audio, so a paced stream calls back about 1000 times
// a second.
constexpr int frames = 48;
constexpr double pi = 3.14159265358979323846;

// Two sines, 1 kHz at amplitude 12000 and 2.75 kHz at 3000. Their peaks add up to at most 15000,
// well inside the int16 range, so there is no clipping.
std::vector<std::int16_t> tone(int samples)
{
    std::vector<std::int16_t> out(static_cast<std::size_t>(samples));
    for (int i = 0; i < samples; ++i)
        out[static_cast<std::size_t>(i)]
                = static_cast<std::int16_t>(std::lround(12000 * std::sin(2 * pi * 1000 * i / 48000.0)
                                                        + 3000 * std::sin(2 * pi * 2750 * i / 48000.0)));
    return out;
}

// One second of mono tone at 48 kHz, 48000 samples or 96000 bytes, built once on first use and
// shared by every measurement.
const std::vector<std::int16_t> &second()
{
    static const std::vector<std::int16_t> samples = tone(48000);
    return samples;
}

double nanoseconds(Clock::duration d)
{
    return static_cast<double>(std::chrono::duration_cast<std::chrono::nanoseconds>(d).count());
}

// CPU time of the calling thread only, so time spent in other threads or while this thread is
// descheduled does not count.
double threadCpuSeconds()
{
    timespec ts{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &ts);
    return static_cast<double>(ts.tv_sec) + static_cast<double>(ts.tv_nsec) / 1e9;
}

// Returns 0 on no values. Takes the element at floor(share × (n − 1)) after a partial sort. For
// 60000 costs and 0.999 that is index 59939.
double percentile(std::vector<double> values, double share)
{
    if (values.empty())
        return 0;
    const auto at = static_cast<std::size_t>(share * static_cast<double>(values.size() - 1));
    std::nth_element(values.begin(), values.begin() + static_cast<std::ptrdiff_t>(at), values.end());
    return values[at];
}

// Upper median for an even count: with 4 values it picks index 2, the third smallest. Returns 0
// when there are no values.
double median(std::vector<double> values)
{
    if (values.empty())
        return 0;
    std::nth_element(values.begin(), values.begin() + static_cast<std::ptrdiff_t>(values.size() / 2),
                     values.end());
    return values[values.size() / 2];
}

// Mono encoder at 48 kHz in the low-delay mode. Every encoding figure in this file, through the
// manager or bare, uses this setup.
OpusEncoder *newEncoder()
{
    return opus_encoder_create(48000, 1, OPUS_APPLICATION_RESTRICTED_LOWDELAY, nullptr);
}

// Fifty 960-sample frames (20 ms each) cover the 48000 samples of second() exactly. A failed
// encode returns a negative size, which leaves an empty packet.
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

    // Pulls one encoded frame per ready signal, as the datagram channel would, so the manager's
    // transmit queue keeps draining.
    void take(AudioStreamType) { m_manager->getOpusFrame(); }

    // Drains every waiting raw frame. It stops at the first empty one.
    void takeChunks(AudioStreamType)
    {
        while (!m_manager->getPCMFrame().empty()) {
        }
    }

private:
    AudioManager *m_manager;
};

// The state every measurement shares: the manager, a receiving thread, the main stream.
struct Rig
{
    // The process-wide manager. Its main stream is what the callbacks drive.
    AudioManager *manager = nullptr;
    PortAudioSound *stream = nullptr;
    // Output buffers for the two channels, one callback long. They are written on every call and
    // never read.
    std::array<std::int16_t, frames> left{};
    std::array<std::int16_t, frames> right{};
    // Sample index into second() where the next callback's microphone input starts.
    std::size_t position = 0;

    int callback()
    {
        // The manager's stream reads 48 mono input samples from here. Because 48000 is a whole
        // multiple of 48, the window never runs past the end before position wraps.
        const std::int16_t *input[1] = {second().data() + position};
        std::int16_t *output[2] = {left.data(), right.data()};
        // Wraps to 0 after 1000 callbacks, which is one second of input.
        position = (position + frames) % second().size();
        return stream->portAudioPlayCallback(input, output, frames, nullptr, 0);
    }

    // Receive audio waiting, so each callback plays a piece.
    void refill(int pieces)
    {
        // Resets the stream's buffer length before new receive audio is written, so each refill
        // starts from the same state.
        stream->setAudioBufferLen(0);
        const Buffer block(reinterpret_cast<const unsigned char *>(second().data()),
                           reinterpret_cast<const unsigned char *>(second().data()) + frames * 2 * pieces);
        stream->writeRemoteAudioData(block);
    }
};

Rig *g_rig = nullptr;

// Each iteration is one direct call of the main stream's callback with the microphone as the
// capture source.
void BM_StreamCallback(benchmark::State &state)
{
    g_rig->manager->setAudioCaptureTypeToMic();
    int left = 0;
    for (auto _ : state) {
        // `left` counts the callbacks still covered by the last refill. Refilling happens with the
        // timer paused, so only the callbacks are measured.
        if (left == 0) {
            state.PauseTiming();
            g_rig->refill(5000);
            left = 5000;
            state.ResumeTiming();
        }
        benchmark::DoNotOptimize(g_rig->callback());
        --left;
    }
    // Put back after the run so the next benchmark starts without a capture source set.
    g_rig->manager->resetAudioCaptureType();
}

BENCHMARK(BM_StreamCallback);

// Handing over a second of TCI audio while the datagram channel's stand-in frames it: a TCI thread
// waits for room when the framing falls behind, so the wall time is the slower of the two.
void BM_AddPcmDataOneSecond(benchmark::State &state)
{
    // While this runs, the FrameTaker on the datagram thread drains the frames that these blocks
    // produce.
    AudioManager *manager = g_rig->manager;
    manager->setAudioCaptureTypeToTCI();
    const auto *bytes = reinterpret_cast<const unsigned char *>(second().data());
    for (auto _ : state) {
        // 1000 blocks of 96 bytes, 48 samples each, add up to the 96000 bytes of one second.
        for (int block = 0; block < 1000; ++block)
            manager->addPcmData(bytes + block * 96, 96, Tci);
    }
    manager->resetAudioCaptureType();
}

BENCHMARK(BM_AddPcmDataOneSecond)->Unit(benchmark::kMicrosecond);

// Baseline for the transmit path: the same fifty frames encoded with libopus alone into a 600-byte
// buffer.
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

// Each iteration plays one second of packets through the manager's receive path.
void BM_PlayOpusFiftyFrames(benchmark::State &state)
{
    const std::vector<Buffer> packets = encodedSecond();
    AudioManager *manager = g_rig->manager;
    for (auto _ : state) {
        // The buffer lengths of both streams are reset with the timer paused, so every iteration
        // starts from the same jitter-buffer state.
        state.PauseTiming();
        manager->mainStream()->setAudioBufferLen(5);
        manager->cableStream()->setAudioBufferLen(5);
        state.ResumeTiming();
        for (const Buffer &packet : packets)
            manager->playOpus(packet);
    }
}

BENCHMARK(BM_PlayOpusFiftyFrames)->Unit(benchmark::kMicrosecond);

// Baseline for the receive path: the same packets decoded with libopus alone.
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
    // The median of 10000 single callbacks in 10 batches. A refill happens before each batch of
    // 1000, so every batch has receive audio waiting.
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

// Direct calls, while the datagram channel's stand-in frames on its thread.
double callbackAllocationsDirect(Rig &rig, bool compress)
{
    rig.manager->needCompressAudio(compress);
    rig.manager->setAudioCaptureTypeToMic();
    rig.refill(2000);
    // One-time allocations such as first-use buffers happen in these warm-up calls and are left
    // out of the count.
    for (int i = 0; i < 1000; ++i) // warm
        rig.callback();
    g_allocations = 0;
    // Counting is per thread, so only this thread's allocations are counted. Frames taken on the
    // datagram thread are not.
    t_countAllocations = true;
    for (int i = 0; i < 1000; ++i)
        rig.callback();
    t_countAllocations = false;
    rig.manager->resetAudioCaptureType();
    // Compression is turned back on because the later measurements expect the Opus path.
    rig.manager->needCompressAudio(true);
    return static_cast<double>(g_allocations.load()) / 1000.0;
}

// Hand-over and framing on this thread (the stand-in of the datagram channel is stopped), against
// encoding the same frames with bare libopus.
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
        for (int block = 0; block < 1000; ++block) {
            manager->addPcmData(bytes + block * 96, 96, Tci);
            // 20 blocks of 96 bytes are 960 samples, one 20 ms frame, so framing happens once per
            // frame as in the bare loop. That gives 50 frames per second.
            if (block % 20 == 19)
                manager->frameCapturedAudio();
        }
        throughManager.push_back(nanoseconds(Clock::now() - start));
        manager->resetAudioCaptureType();

        start = Clock::now();
        for (int f = 0; f < 50; ++f)
            benchmark::DoNotOptimize(
                    opus_encode(encoder, second().data() + f * 960, 960, packet.data(), 600));
        bare.push_back(nanoseconds(Clock::now() - start));
    }
    opus_encoder_destroy(encoder);
    // The fastest of 30 rounds on each side, which leaves out rounds disturbed by other work. For
    // example, 1.2 ms through the manager against 1.0 ms bare gives 1.2.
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
        // Reset before every round, as in BM_PlayOpusFiftyFrames, so each round starts from the
        // same buffer state.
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
    // Fastest manager round over fastest bare decode round, taken from the same 30 rounds.
    return *std::min_element(throughManager.begin(), throughManager.end())
           / *std::min_element(bare.begin(), bare.end());
}

// Encodes 10 s of audio and divides by the thread's CPU time. For example, 0.05 s of CPU gives 200
// times real time.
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

// Work beside the audio: one thread per core spinning at ordinary priority, so the callback's
// thread competes for every core.
class CoreLoad
{
public:
    CoreLoad()
    {
        // hardware_concurrency may return 0 when unknown. At least one load thread is always
        // started.
        const unsigned cores = std::max(1u, std::thread::hardware_concurrency());
        for (unsigned i = 0; i < cores; ++i) {
            m_threads.emplace_back([this] {
                // volatile keeps the arithmetic from being optimised away. The stop flag is read
                // once per 10000 steps.
                volatile double sink = 1;
                while (!m_stop.load(std::memory_order_relaxed))
                    for (int k = 0; k < 10000; ++k)
                        sink = sink * 1.0000001 + 1e-9;
            });
        }
    }

    ~CoreLoad()
    {
        // Stops and joins every spinner, so the load ends exactly when the object goes out of
        // scope.
        m_stop = true;
        for (std::thread &thread : m_threads)
            thread.join();
    }

private:
    std::atomic<bool> m_stop{false};
    std::vector<std::thread> m_threads;
};

// Calls f every period on a thread of its own until destroyed.
class Every
{
public:
    // m_stop is declared before m_thread, so it is initialised before the thread starts reading
    // it.
    template<typename F>
    Every(std::chrono::microseconds period, F f)
        : m_thread([this, period, f]() mutable {
            auto next = Clock::now();
            while (!m_stop.load()) {
                f();
                // Deadlines advance by whole periods from the first call, so the rate does not
                // drift with f's run time. After an overrun, sleep_until returns at once and the
                // missed calls catch up.
                next += period;
                std::this_thread::sleep_until(next);
            }
        })
    {}

    // The flag is checked once per period, so destruction can wait up to one period and one call
    // of f.
    ~Every()
    {
        m_stop = true;
        m_thread.join();
    }

private:
    std::atomic<bool> m_stop{false};
    std::thread m_thread;
};

// Results of one paced run. The allocation averages are -1 when a phase saw no callbacks.
struct PacedFigures
{
    double callbacksPerSecond = 0;
    double medianNs = 0;
    double p999Us = 0;
    double maxWaitUs = 0;
    long lockWaits = 0;
    long blockingSwitches = 0;
    long preemptions = 0;
    long pageFaults = 0;
    double longestGapMs = 0;
    double opusAllocations = 0;
    double pcmAllocations = 0;
    int xruns = 0;
    double seconds = 0;
};

// Real callbacks paced by JACK's dummy driver through the virtual devices: the microphone is the
// capture source, receive audio waits in the jitter buffer, the datagram channel's stand-in frames
// on its own thread, a TCI thread hands in 2048-byte blocks every 21 ms and every core is busy.
// Half the time transmit audio is Opus encoded, half the time sent raw.
class PacedRun
{
public:
    explicit PacedRun(Rig &rig)
        : m_rig(rig)
    {
        // Room for 10% more than the expected 1000 callbacks a second over both phases, 66000
        // costs. The vector is never grown inside the callback.
        m_costs.reserve(static_cast<std::size_t>(phaseSeconds * 2 * 1100));
    }

    int callback(const void *input, void *output, unsigned long count,
                 const PaStreamCallbackTimeInfo *timeInfo, PaStreamCallbackFlags flags)
    {
        const Phase phase = m_phase.load(std::memory_order_relaxed);
        // Warm-up and the end pass straight through without measuring, so the start and the
        // stopping of the stream do not enter the figures.
        if (phase == Phase::Warm || phase == Phase::Done)
            return m_rig.stream->portAudioPlayCallback(input, output, count, timeInfo, flags);
        // Any over- or underflow flag PortAudio reports for this buffer counts as one xrun.
        if (flags & (paInputOverflow | paInputUnderflow | paOutputUnderflow | paOutputOverflow))
            ++m_xruns;
        const auto arrived = Clock::now();
        // The longest time between two measured arrivals. This catches stalls from scheduling as
        // well as from the callback itself.
        if (m_lastArrival != Clock::time_point())
            m_longestGapNs = std::max(m_longestGapNs, nanoseconds(arrived - m_lastArrival));
        m_lastArrival = arrived;
        // Taken before counting starts, so any allocation inside getrusage stays out of the count.
        rusage before{};
        getrusage(RUSAGE_THREAD, &before);
        t_countAllocations = true;
        t_inCallback = true;
        const auto start = Clock::now();
        // Only this call is timed and hooked. Locks and allocations of the measuring code around
        // it are not included.
        const int result = m_rig.stream->portAudioPlayCallback(input, output, count, timeInfo, flags);
        const double cost = nanoseconds(Clock::now() - start);
        t_inCallback = false;
        t_countAllocations = false;
        rusage after{};
        getrusage(RUSAGE_THREAD, &after);
        // ru_nvcsw counts the times the thread gave up the processor, for example by blocking.
        // ru_nivcsw counts times the scheduler took it away. ru_minflt counts faults served
        // without disk.
        m_blockingSwitches += after.ru_nvcsw - before.ru_nvcsw;
        m_preemptions += after.ru_nivcsw - before.ru_nivcsw;
        m_pageFaults += after.ru_minflt - before.ru_minflt;
        // Costs past the capacity are dropped, so push_back never reallocates here.
        if (m_costs.size() < m_costs.capacity())
            m_costs.push_back(cost);
        ++m_callbacks[phase == Phase::Opus ? 0 : 1];
        // Stores the running total. g_allocations was zeroed when the phase began, so the last
        // value stored in a phase is that phase's count.
        m_allocations[phase == Phase::Opus ? 0 : 1] = g_allocations.load(std::memory_order_relaxed);
        return result;
    }

    bool run(PacedFigures &figures)
    {
        AudioApi *catalogue = AudioApi::instance();
        // The virtual devices that main installs. Without them the run does not start.
        portaudio::Device *in = catalogue->getInput(AudioDeviceInfo("dz_mic", "ALSA"));
        portaudio::Device *out = catalogue->getOutput(AudioDeviceInfo("dz_speaker", "ALSA"));
        if (!in || !out)
            return false;
        // One mono int16 input and one stereo int16 output at each device's default low latency,
        // without interleaving.
        const portaudio::DirectionSpecificStreamParameters input(*in, 1, portaudio::INT16, false,
                                                                 in->defaultLowInputLatency(), nullptr);
        const portaudio::DirectionSpecificStreamParameters output(*out, 2, portaudio::INT16, false,
                                                                  out->defaultLowOutputLatency(), nullptr);
        AudioManager *manager = m_rig.manager;
        // Errors thrown while opening or running the stream are reported and turn into false.
        try {
            portaudio::MemFunCallbackStream<PacedRun> stream(
                    portaudio::StreamParameters(input, output, 48000.0, frames, paClipOff), *this,
                    &PacedRun::callback);
            // As the program opens its streams.
            m_rig.stream->preferRealtimeCallback(stream.paStream());
            // Set before start so the first callbacks already find the settings in place.
            m_rig.stream->setAudioBufferLen(1);
            manager->needCompressAudio(true);
            manager->setAudioCaptureTypeToMic();
            stream.start();
            // Receive audio as the datagram channel writes it: 20 ms every 20 ms.
            Every receive(std::chrono::milliseconds(20), [this] {
                // The static offset persists across calls. 1920 bytes are 20 ms; 96000 is a
                // multiple of 1920, so the slice never runs past the end.
                static std::size_t at = 0;
                const auto *bytes = reinterpret_cast<const unsigned char *>(second().data());
                m_rig.stream->writeRemoteAudioData(Buffer(bytes + at, bytes + at + 1920));
                at = (at + 1920) % (second().size() * 2);
            });
            // The TCI server's blocks, through the same entry as in the program.
            Every tci(std::chrono::microseconds(21333), [manager] {
                // 2048 bytes are 1024 samples, 21.333 ms at 48 kHz, so the blocks arrive at the
                // rate of audio. Wrapping at 96000 − 2048 keeps every block inside second().
                static std::size_t at = 0;
                const auto *bytes = reinterpret_cast<const unsigned char *>(second().data());
                manager->addPcmData(bytes + at, 2048, Tci);
                at = (at + 2048) % (second().size() * 2 - 2048);
            });
            // Started last and destroyed first when the scope ends, together with the feeders and
            // then the stream.
            CoreLoad load;
            // One second of warm-up under full load, not measured.
            QThread::msleep(1000);

            const auto start = Clock::now();
            g_allocations = 0;
            m_phase = Phase::Opus;
            QThread::msleep(phaseSeconds * 1000);
            // Read before the counter is zeroed for the raw phase.
            const long opusAllocations = m_allocations[0];
            manager->needCompressAudio(false);
            // Switched while callbacks keep running. The phase flag changes only after this, so
            // the raw phase is measured with these settings.
            manager->mtuSize(1300);
            g_allocations = 0;
            m_phase = Phase::Pcm;
            QThread::msleep(phaseSeconds * 1000);
            m_phase = Phase::Done;
            // The time of both measured phases together, stopped before the stream is stopped.
            figures.seconds = nanoseconds(Clock::now() - start) / 1e9;
            stream.stop();
            stream.close();
            manager->resetAudioCaptureType();
            manager->needCompressAudio(true);

            // Callbacks per second should come to about 1000 when the dummy driver keeps pace.
            const long callbacks = m_callbacks[0] + m_callbacks[1];
            figures.callbacksPerSecond = static_cast<double>(callbacks) / figures.seconds;
            figures.opusAllocations = m_callbacks[0] ? double(opusAllocations) / double(m_callbacks[0]) : -1;
            figures.pcmAllocations = m_callbacks[1] ? double(m_allocations[1]) / double(m_callbacks[1]) : -1;
            figures.medianNs = median(m_costs);
            figures.p999Us = percentile(m_costs, 0.999) / 1000.0;
            // The hook's totals are process-wide and are not reset here, so they also include any
            // contended locks inside callbacks measured earlier in the process.
            figures.maxWaitUs = double(g_longestLockWaitNs.load()) / 1000.0;
            figures.lockWaits = g_lockWaits.load();
            figures.blockingSwitches = m_blockingSwitches;
            figures.preemptions = m_preemptions;
            figures.pageFaults = m_pageFaults;
            figures.longestGapMs = m_longestGapNs / 1e6;
            figures.xruns = m_xruns;
            // The run counts as failed when not one measured callback arrived.
            return callbacks > 0;
        } catch (const std::exception &e) {
            std::fprintf(stderr, "paced run failed: %s\n", e.what());
            return false;
        }
    }

    // Each measured phase, Opus and raw, lasts this long, 60 s in all.
    static constexpr int phaseSeconds = 30;

private:
    enum class Phase { Warm, Opus, Pcm, Done };

    Rig &m_rig;
    std::atomic<Phase> m_phase{Phase::Warm};
    // Index 0 is the Opus phase and index 1 the raw phase.
    long m_callbacks[2] = {0, 0};
    long m_allocations[2] = {0, 0};
    long m_blockingSwitches = 0;
    long m_preemptions = 0;
    long m_pageFaults = 0;
    int m_xruns = 0;
    Clock::time_point m_lastArrival;
    double m_longestGapNs = 0;
    std::vector<double> m_costs;
};

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    log4cplus::Initializer logging;
    // Log output goes to a null appender, so logging stays out of the measurements.
    log4cplus::Logger::getRoot().addAppender(log4cplus::SharedAppenderPtr(new log4cplus::NullAppender));

    // The paced run happens only when this variable is set. Otherwise JACK is kept from starting a
    // server on its own.
    const bool paced = qEnvironmentVariableIsSet("DZ_BENCH_JACK");
    if (!paced)
        qputenv("JACK_NO_START_SERVER", "1");
    QTemporaryDir folder;
    // Settings go to a temporary folder that is removed at exit.
    qputenv("XDG_CONFIG_HOME", (folder.path() + "/config").toUtf8());
    VirtualSoundDevices devices(folder.path(),
                                paced ? VirtualSoundDevices::Pace::Jack : VirtualSoundDevices::Pace::Unpaced);
    std::vector<std::int16_t> mic;
    // Five seconds of the tone for the virtual microphone to play.
    for (int s = 0; s < 5; ++s)
        mic.insert(mic.end(), second().begin(), second().end());
    VirtualSoundDevices::writeSamples(devices.micFile(), QVector<std::int16_t>(mic.begin(), mic.end()));
    // Installed before PortAudio starts, so the device list it builds can include them.
    devices.install();
    portaudio::System::initialize();
    AudioApi::instance()->refresh();

    // No settings store: the manager's streams stay closed and the benchmark drives them.
    Rig rig;
    rig.manager = AudioManager::getInstance();
    rig.stream = rig.manager->mainStream();
    // An empty buffer written once before any measurement.
    rig.stream->writeRemoteAudioData(Buffer()); // the stream's own reset request
    g_rig = &rig;
    // The datagram channel's stand-in: frames, encodes and takes transmit audio on its thread.
    QThread udpThread;
    FrameTaker taker(rig.manager);
    auto *pump = new TransmitPump(rig.manager, &taker);
    (void)pump;
    // Only the taker moves. Its slots then run on the datagram thread through queued connections,
    // while the manager stays on the main thread.
    taker.moveToThread(&udpThread);
    QObject::connect(rig.manager, &AudioManager::readyOpusAudioData, &taker, &FrameTaker::take);
    QObject::connect(rig.manager, &AudioManager::readyPcmAudioData, &taker, &FrameTaker::takeChunks);
    udpThread.start();
    // At the datagram channel's priority, where the system allows it.
    QMetaObject::invokeMethod(
            &taker,
            [] {
                // SCHED_RR at the channel's priority. The call's result is ignored, so without the
                // right to raise priority the thread keeps its ordinary one.
                sched_param param{};
                param.sched_priority = UdpClient::realtimePriority;
                pthread_setschedparam(pthread_self(), SCHED_RR, &param);
            },
            Qt::BlockingQueuedConnection);

    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();

    // The direct figures are measured after Google Benchmark's runs, on the same rig.
    reportFigure("callback_ns", callbackMedianNs(rig), "ns");
    double allocations = callbackAllocationsDirect(rig, true);
    double pcmAllocations = callbackAllocationsDirect(rig, false);
    if (paced) {
        PacedRun run(rig);
        PacedFigures figures;
        // A successful paced run replaces the direct allocation figures with the ones from real
        // callbacks.
        if (run.run(figures)) {
            allocations = figures.opusAllocations;
            pcmAllocations = figures.pcmAllocations;
            std::printf("paced: %.0f s (%d s Opus, %d s raw) with TCI blocks and every core loaded; inside "
                        "callbacks %ld lock waits, %ld blocking switches, %ld preemptions, %ld page faults; "
                        "longest gap between two callbacks %.2f ms\n",
                        figures.seconds, PacedRun::phaseSeconds, PacedRun::phaseSeconds, figures.lockWaits,
                        figures.blockingSwitches, figures.preemptions, figures.pageFaults,
                        figures.longestGapMs);
            reportFigure("paced_callbacks_per_s", figures.callbacksPerSecond, "1/s");
            // The xrun count is reported with an empty unit.
            reportFigure("paced_xruns", figures.xruns, "");
            reportFigure("paced_callback_ns", figures.medianNs, "ns");
            reportFigure("callback_p999_us", figures.p999Us, "us");
            reportFigure("callback_max_wait_us", figures.maxWaitUs, "us");
            reportFigure("callback_blocking_switches", double(figures.blockingSwitches), "");
        }
    }
    reportFigure("callback_allocs", allocations, "allocs/callback");
    reportFigure("callback_allocs_pcm", pcmAllocations, "allocs/callback");
    // Stopped here because the overhead ratios frame on this thread and must have no competing
    // taker.
    udpThread.quit();
    udpThread.wait();
    reportFigure("tx_opus_overhead_ratio", txOverheadRatio(rig.manager), "x");
    reportFigure("rx_opus_overhead_ratio", rxOverheadRatio(rig.manager), "x");
    reportFigure("opus_encode_x_realtime", encodeTimesRealtime(), "x");

    // The manager is reset before PortAudio terminates. The ratios before it still use the
    // manager.
    AudioManager::resetInstance();
    portaudio::System::terminate();
    benchmark::Shutdown();
    return 0;
}
