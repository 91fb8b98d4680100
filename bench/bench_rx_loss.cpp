// Receive audio over a bad link, as the operator hears it: the simulated box streams its
// programme to the real client (datagram channel, audio manager, Opus decoder, jitter buffer) on
// loopback, with a share of the datagrams lost and every one delayed by a random time, and the
// client plays it through a real PortAudio stream on a virtual sound device paced by a dummy JACK
// server. What the stream wrote is then read back: the holes in it, and how often the jitter
// buffer ran dry and primed again. Each pass runs with the client's loss concealment on and then
// off; a clean link measures what concealment costs in delay. The buffer length "Auto" then plays
// the bad and the clean link again, and a link that turns from clean to 40 ms of jitter for 20 s
// and back: its depth, how soon it settles and comes back (within 5 ms of the clean link's), and
// the holes it leaves.
//
// Needs the JACK server scripts/bench starts (DZ_BENCH_JACK); without one only the receive path's
// own cost per frame is measured.
// DZ_BENCH_RX_SECONDS sets the length of the lossy passes (45 s each by default); the step takes
// 70 s.
#include "AudioApi.h"
#include "AudioManager.h"
#include "BenchSummary.h"
#include "Config.h"
#include "PcmObserver.h"
#include "PortAudioSound.h"
#include "SimDatagramLink.h"
#include "SimProgramme.h"
#include "UdpClient.h"
#include "VirtualSoundDevices.h"

#include <benchmark/benchmark.h>
#include <opus/opus.h>
#include <portaudiocpp/System.hxx>

#include <QCoreApplication>
#include <QFile>
#include <QTemporaryDir>
#include <QThread>

#include <log4cplus/initializer.h>
#include <log4cplus/logger.h>
#include <log4cplus/nullappender.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <optional>
#include <thread>
#include <utility>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;

// The buffer length of a fresh installation, read from the settings at the start.
int defaultBufferLen = 5;

// Frames whose timing a clean pass records: far more than it streams.
constexpr std::size_t timedFrames = 1 << 16;

// Decoded receive blocks as they enter the jitter buffer (the observers are fed just before the
// stream), timed; counted from the start of a pass.
class BlockTimes : public PcmObserver
{
public:
    void newPcmData(const Buffer &) override
    {
        const std::size_t index = count.fetch_add(1);
        if (index < timedFrames)
            at[index] = Clock::now().time_since_epoch().count();
    }

    std::vector<std::int64_t> at = std::vector<std::int64_t>(timedFrames);
    std::atomic<std::size_t> count{0};
};

// The box streams its programme when told to; when each datagram left it is kept.
struct Link : SimDatagramLink
{
    // When each streamed datagram left the box, counted from the start of a pass.
    std::vector<std::int64_t> streamedAt = std::vector<std::int64_t>(timedFrames);
    std::atomic<std::size_t> streamed{0};

    bool open(Config &config)
    {
        return SimDatagramLink::open(config, 78, [this](SimDatagramServer *streamer) {
            streamer->setStreaming(false);
            QObject::connect(
                    streamer, &SimDatagramServer::audioStreamed, streamer,
                    [this](qint32) {
                        const std::size_t index = streamed.fetch_add(1);
                        if (index < timedFrames)
                            streamedAt[index] = Clock::now().time_since_epoch().count();
                    },
                    Qt::DirectConnection);
        });
    }
};

struct Conditions
{
    double dropShare = 0;
    int jitterMs = 0;
    bool concealment = true;
    int seconds = 20;
    // The buffer length setting (in 20 ms steps, or Audio::autoBufferLen); the default when unset.
    std::optional<int> bufferLen;
    // The jitter changes to the second value at the first one's second of the pass.
    std::vector<std::pair<int, int>> jitterSteps;
};

// The adaptive depth as it went, in ms, sampled every 10 ms from the start of a pass.
struct DepthTrace
{
    static constexpr double periodS = 0.01;
    std::vector<int> depths;

    double at(std::size_t sample) const { return double(sample) * periodS; }

    // The median depth between two moments of the pass (seconds).
    double median(double from, double to) const
    {
        std::vector<double> in;
        for (std::size_t i = 0; i < depths.size(); ++i) {
            if (at(i) >= from && at(i) < to)
                in.push_back(depths[i]);
        }
        return percentile(in, 0.5);
    }

    // The first moment after `from` the depth is within `band` ms of `target`; NaN when it never
    // comes so near before `to`.
    double reachedAt(double from, double to, double target, double band) const
    {
        for (std::size_t i = 0; i < depths.size() && at(i) < to; ++i) {
            if (at(i) >= from && std::fabs(depths[i] - target) <= band)
                return at(i);
        }
        return NAN;
    }
};

struct PassFigures
{
    bool measured = false;
    double playedSeconds = 0;
    double silentMsPerMinute = 0;
    double reprimesPerMinute = 0;
    double longestGapMs = 0;
    int holes = 0;
    DepthTrace depth;
    // Mean time from the box sending a frame to its audio entering the jitter buffer (clean
    // passes only), and the buffer's mean depth.
    double sendToBufferMs = -1;
    double bufferDepthMs = 0;
    std::uint64_t concealed = 0;
    std::uint64_t late = 0;
    int lostByBox = 0;
    // Times the device found the output empty because the callback came late: holes of the
    // machine's, not of the jitter buffer.
    std::uint64_t outputUnderflows = 0;
};

// The holes in what the stream played: runs of at least 1 ms of digital silence between the
// first and the last sound. The programme never falls silent (it carries a receiver's hiss), so
// every such run is a hole; the jitter buffer leaves one whenever it runs dry, until it has
// primed again.
void analyse(const QVector<std::int16_t> &left, PassFigures &figures)
{
    constexpr qsizetype minimumRun = 48;
    qsizetype first = 0;
    while (first < left.size() && left[first] == 0)
        ++first;
    qsizetype last = left.size() - 1;
    while (last > first && left[last] == 0)
        --last;
    if (last - first < 48000)
        return;
    qsizetype silentSamples = 0;
    int holes = 0;
    qsizetype longest = 0;
    for (qsizetype i = first; i <= last;) {
        if (left[i] != 0) {
            ++i;
            continue;
        }
        qsizetype end = i;
        while (end <= last && left[end] == 0)
            ++end;
        if (end - i >= minimumRun) {
            ++holes;
            silentSamples += end - i;
            longest = std::max(longest, end - i);
        }
        i = end;
    }
    const double minutes = double(last - first + 1) / 48000.0 / 60.0;
    figures.measured = true;
    figures.playedSeconds = minutes * 60.0;
    figures.silentMsPerMinute = double(silentSamples) / 48.0 / minutes;
    figures.reprimesPerMinute = double(holes) / minutes;
    figures.holes = holes;
    figures.longestGapMs = double(longest) / 48.0;
}

PassFigures runPass(Link &link, AudioManager *audio, const VirtualSoundDevices &devices,
                    const Conditions &pass)
{
    PassFigures figures;
    PortAudioSound *main = audio->mainStream();
    main->stopPlaying();
    QFile::remove(devices.speakerFile());
    audio->setLossConcealment(pass.concealment);
    main->setAudioBufferLen(pass.bufferLen.value_or(defaultBufferLen));
    const std::uint64_t concealedBefore = audio->concealedFrames();
    const std::uint64_t lateBefore = audio->lateFramesDropped();
    const std::uint64_t underflowsBefore = main->outputUnderflows();
    BlockTimes blocks;
    audio->subscribePcmObserver(&blocks);
    link.streamed = 0;
    int lostBefore = 0;
    link.atBox([&] { lostBefore = link.box->counters().droppedAudio; });
    try {
        main->startPlaying();
    } catch (const std::exception &e) {
        std::fprintf(stderr, "the playback stream did not open: %s\n", e.what());
    }
    if (!main->isRunning()) {
        audio->unsubscribePcmObserver(&blocks);
        return figures;
    }
    link.atBox([&] {
        link.box->setDropShare(pass.dropShare);
        link.box->setJitter(pass.jitterMs);
        link.box->setStreaming(true);
    });

    // The jitter buffer's depth, sampled every 2 ms once playback has settled.
    double depthSum = 0;
    long depthSamples = 0;
    const auto start = Clock::now();
    const auto end = start + std::chrono::seconds(pass.seconds);
    const auto settled = start + std::chrono::seconds(2);
    std::size_t step = 0;
    auto nextDepthSample = start;
    while (Clock::now() < end) {
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
        const auto now = Clock::now();
        if (step < pass.jitterSteps.size()
            && now >= start + std::chrono::seconds(pass.jitterSteps[step].first)) {
            const int jitter = pass.jitterSteps[step++].second;
            link.atBox([&] { link.box->setJitter(jitter); });
        }
        while (nextDepthSample <= now) {
            figures.depth.depths.push_back(main->audioBufferLen());
            nextDepthSample += std::chrono::milliseconds(10);
        }
        if (now > settled && main->isPrimed()) {
            depthSum += double(main->waitingPieces());
            ++depthSamples;
        }
    }
    link.atBox([&] { link.box->setStreaming(false); });
    // What is on its way arrives and plays out.
    std::this_thread::sleep_for(std::chrono::milliseconds(600));
    main->stopPlaying();
    audio->unsubscribePcmObserver(&blocks);

    analyse(VirtualSoundDevices::channel(VirtualSoundDevices::readSamples(devices.speakerFile()), 0),
            figures);
    link.atBox([&] { figures.lostByBox = link.box->counters().droppedAudio - lostBefore; });
    figures.concealed = audio->concealedFrames() - concealedBefore;
    figures.late = audio->lateFramesDropped() - lateBefore;
    figures.outputUnderflows = main->outputUnderflows() - underflowsBefore;
    figures.bufferDepthMs = depthSamples > 0 ? depthSum / double(depthSamples) : 0;
    // On a clean link every streamed frame becomes one decoded block, in order.
    const std::size_t frames = std::min({link.streamed.load(), blocks.count.load(), timedFrames});
    if (pass.dropShare == 0 && pass.jitterMs == 0 && frames > 0 && frames == link.streamed.load()) {
        double sum = 0;
        for (std::size_t i = 0; i < frames; ++i)
            sum += double(blocks.at[i] - link.streamedAt[i]) / 1e6;
        figures.sendToBufferMs = sum / double(frames);
    }
    return figures;
}

void print(const char *name, const Conditions &pass, const PassFigures &figures)
{
    std::printf(
            "%s (buffer %s, loss %.0f %%, jitter %d ms, concealment %s): %.1f s played, %.1f ms silent a "
            "minute, %.1f "
            "reprimes a minute, longest hole %.1f ms; %d frames lost, %llu concealed (a frame overtaken by "
            "the next is concealed, then left out as late), %llu late left out; %.1f ms waiting; %llu output "
            "underflows",
            name, pass.bufferLen == Audio::autoBufferLen ? "Auto" : "the default", pass.dropShare * 100,
            pass.jitterMs, pass.concealment ? "on" : "off", figures.playedSeconds, figures.silentMsPerMinute,
            figures.reprimesPerMinute, figures.longestGapMs, figures.lostByBox,
            static_cast<unsigned long long>(figures.concealed), static_cast<unsigned long long>(figures.late),
            figures.bufferDepthMs, static_cast<unsigned long long>(figures.outputUnderflows));
    if (figures.sendToBufferMs >= 0)
        std::printf("; box to jitter buffer %.3f ms", figures.sendToBufferMs);
    std::printf("\n");
}

// Frames of the programme, encoded as the box encodes them.
std::vector<Buffer> programmeFrames(int count)
{
    SimProgramme programme;
    OpusEncoder *encoder = opus_encoder_create(SimProgramme::sampleRate, 1, OPUS_APPLICATION_AUDIO, nullptr);
    std::vector<Buffer> frames;
    for (int i = 0; i < count; ++i) {
        const QByteArray pcm = programme.nextFrame();
        unsigned char packet[1500];
        const int bytes = opus_encode(encoder, reinterpret_cast<const opus_int16 *>(pcm.constData()),
                                      SimProgramme::frameSamples, packet, int(sizeof packet));
        frames.emplace_back(packet, packet + std::max(bytes, 0));
    }
    opus_encoder_destroy(encoder);
    return frames;
}

// The receive path's work on "udp_thread" for one arriving frame: in order, and after one lost
// frame (which is concealed first). The stream is closed, so the pieces go nowhere.
void playFrames(benchmark::State &state, int step)
{
    AudioManager *audio = AudioManager::getInstance();
    audio->mainStream()->stopPlaying();
    static const std::vector<Buffer> frames = programmeFrames(250);
    std::int32_t sequence = 1;
    std::size_t next = 0;
    for (auto _ : state) {
        audio->playOpus(frames[next], sequence);
        sequence += step;
        next = (next + 1) % frames.size();
    }
    state.SetItemsProcessed(state.iterations());
}

void BM_PlayOpusInOrder(benchmark::State &state)
{
    playFrames(state, 1);
}

void BM_PlayOpusAfterOneLost(benchmark::State &state)
{
    playFrames(state, 2);
}

BENCHMARK(BM_PlayOpusInOrder);
BENCHMARK(BM_PlayOpusAfterOneLost);

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    log4cplus::Initializer logging;
    log4cplus::Logger::getRoot().addAppender(log4cplus::SharedAppenderPtr(new log4cplus::NullAppender));
    const bool paced = qEnvironmentVariableIsSet("DZ_BENCH_JACK");
    if (!paced)
        qputenv("JACK_NO_START_SERVER", "1");
    const int lossySeconds = qEnvironmentVariableIsSet("DZ_BENCH_RX_SECONDS")
                                     ? qMax(10, qEnvironmentVariableIntValue("DZ_BENCH_RX_SECONDS"))
                                     : 45;

    // Settings and sound devices in a folder of this run's own, never the user's.
    QTemporaryDir folder;
    qputenv("XDG_CONFIG_HOME", (folder.path() + "/config").toUtf8());
    QCoreApplication::setOrganizationName(QStringLiteral("ZarerOruviv"));
    QCoreApplication::setApplicationName(QStringLiteral("DezavUzavazIzirer"));
    VirtualSoundDevices devices(folder.path(),
                                paced ? VirtualSoundDevices::Pace::Jack : VirtualSoundDevices::Pace::Unpaced);
    if (!devices.install()) {
        std::fprintf(stderr, "the virtual sound devices could not be written\n");
        return 0;
    }
    portaudio::System::initialize();
    AudioApi::instance()->refresh();

    // The operator's settings as a fresh installation has them, the buffer length too.
    Config config;
    config.setAudioApi(QStringLiteral("ALSA"));
    config.setPlayback(QStringLiteral("dz_speaker"));
    defaultBufferLen = config.audioBufferLen();
    std::printf("jitter buffer %d ms (the default)\n", defaultBufferLen * 20);
    AudioManager *audio = AudioManager::getInstance();

    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    if (!paced) {
        std::printf(
                "receive audio over a bad link not measured: it needs the JACK server of scripts/bench\n");
        AudioManager::resetInstance();
        portaudio::System::terminate();
        return 0;
    }

    Link link;
    if (!link.open(config)) {
        std::fprintf(stderr, "receive audio not measured: the link to the simulated box did not come up\n");
        std::_Exit(0);
    }

    const Conditions lossyOn{0.05, 20, true, lossySeconds, std::nullopt, {}};
    Conditions lossyOff = lossyOn;
    lossyOff.concealment = false;
    const Conditions cleanOn{0, 0, true, 20, std::nullopt, {}};
    Conditions cleanOff = cleanOn;
    cleanOff.concealment = false;

    const PassFigures lossy = runPass(link, audio, devices, lossyOn);
    print("bad link", lossyOn, lossy);
    const PassFigures lossyWithout = runPass(link, audio, devices, lossyOff);
    print("bad link", lossyOff, lossyWithout);
    const PassFigures clean = runPass(link, audio, devices, cleanOn);
    print("clean link", cleanOn, clean);
    const PassFigures cleanWithout = runPass(link, audio, devices, cleanOff);
    print("clean link", cleanOff, cleanWithout);

    // The same links with the buffer length "Auto", and a step from clean to 40 ms of jitter and
    // back.
    Conditions lossyAuto = lossyOn;
    lossyAuto.bufferLen = Audio::autoBufferLen;
    const PassFigures autoLossy = runPass(link, audio, devices, lossyAuto);
    print("bad link", lossyAuto, autoLossy);
    Conditions cleanAuto = cleanOn;
    cleanAuto.bufferLen = Audio::autoBufferLen;
    const PassFigures autoClean = runPass(link, audio, devices, cleanAuto);
    print("clean link", cleanAuto, autoClean);
    constexpr int stepAt = 10;
    constexpr int stepBack = 30;
    Conditions stepAuto{0, 0, true, 70, Audio::autoBufferLen, {{stepAt, 40}, {stepBack, 0}}};
    const PassFigures autoStep = runPass(link, audio, devices, stepAuto);
    print("clean, 40 ms of jitter from 10 s to 30 s, clean", stepAuto, autoStep);

    link.close();
    AudioManager::resetInstance();
    portaudio::System::terminate();

    if (lossy.measured && lossyWithout.measured) {
        reportFigure("rx_silent_gap_ms_per_min", lossy.silentMsPerMinute, "ms/min");
        reportFigure("rx_silent_gap_ms_per_min_concealment_off", lossyWithout.silentMsPerMinute, "ms/min");
        reportFigure("rx_reprimes_per_min", lossy.reprimesPerMinute, "1/min");
        reportFigure("rx_reprimes_per_min_concealment_off", lossyWithout.reprimesPerMinute, "1/min");
    }
    if (autoLossy.measured && lossy.measured) {
        reportFigure("rx_auto_silent_gap_ms_per_min", autoLossy.silentMsPerMinute, "ms/min");
        reportFigure("rx_auto_reprimes_per_min", autoLossy.reprimesPerMinute, "1/min");
        reportFigure("rx_auto_output_underflows", double(autoLossy.outputUnderflows), "");
        const double final = autoLossy.depth.median(lossySeconds / 2.0, lossySeconds);
        // Settled: once past the first second (the depth it starts with), the depth comes within a
        // quarter of what it keeps in the second half.
        const double settle
                = autoLossy.depth.reachedAt(1.0, lossySeconds, final, std::max(5.0, final * 0.25));
        std::printf("bad link, Auto: depth %.0f ms (median of the second half), settled after %.1f s\n",
                    final, settle);
        reportFigure("rx_auto_poor_link_depth_ms", final, "ms");
        reportFigure("rx_auto_settle_s", settle, "s");
    }
    if (autoClean.measured && clean.measured) {
        reportFigure("rx_auto_depth_ms", autoClean.depth.median(10, 20), "ms");
        reportFigure("rx_auto_waiting_ms", autoClean.bufferDepthMs, "ms");
        reportFigure("rx_waiting_ms", clean.bufferDepthMs, "ms");
    }
    if (autoStep.measured) {
        const double before = autoStep.depth.median(stepAt - 4, stepAt);
        const double during = autoStep.depth.median(stepAt + 5, stepBack);
        // Back where a clean link keeps it: ten seconds into a stream the window has seen fewer of
        // the machine's own stalls than the clean pass's twenty, so the depth before the step can
        // lie a few ms below that.
        const double clean = autoClean.measured ? std::max(before, autoClean.depth.median(10, 20)) : before;
        const double back = autoStep.depth.reachedAt(stepBack, 70, clean, 5.0) - stepBack;
        std::printf(
                "step: depth %.0f ms before (%.0f ms on the clean link), %.0f ms at 40 ms of jitter, back "
                "within 5 ms after %.1f s\n",
                before, clean, during, back);
        std::printf("step: depth from the step back on, every 4 s:");
        for (int at = stepBack; at < 70; at += 4)
            std::printf(" %.0f", autoStep.depth.median(at, at + 1));
        std::printf(" ms\n");
        reportFigure("rx_auto_step_reprimes", autoStep.holes, "");
        reportFigure("rx_auto_step_depth_ms", during, "ms");
        reportFigure("rx_auto_step_back_s", back, "s");
    }
    if (clean.sendToBufferMs >= 0 && cleanWithout.sendToBufferMs >= 0) {
        reportFigure("rx_added_latency_ms", clean.sendToBufferMs - cleanWithout.sendToBufferMs, "ms");
        reportFigure("rx_box_to_buffer_ms", clean.sendToBufferMs, "ms");
        reportFigure("rx_box_to_buffer_ms_concealment_off", cleanWithout.sendToBufferMs, "ms");
    }
    return 0;
}
