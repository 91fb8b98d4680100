// Mouth to ear: a chirp captured from the microphone goes through the client's transmit path
// (capture callback, framing, Opus, datagram channel) to the simulated box, which plays it back at
// once (echo mode), and through the receive path (datagram channel, Opus decoder, jitter buffer)
// to the speaker of the same full-duplex PortAudio stream, on virtual sound devices paced by a
// dummy JACK server. The microphone reads a file of 50 chirps; the speaker writes a file; each
// chirp is found in what was played by cross-correlation. Sample positions in both files count
// from the stream's start, so their difference is the delay in the stream's own clock, the
// output's buffering included (the speaker file starts with the silence that fills it).
//
// Each link (clean, then 20 ms of jitter with 5 % loss) is measured with the default buffer
// length and with "Auto" in the same run.
//
// Needs the JACK server scripts/bench starts (DZ_BENCH_JACK): unpaced devices would run as fast
// as the machine goes and fill the disk, so without one nothing is measured.
#include "AudioApi.h"
#include "AudioManager.h"
#include "BenchSummary.h"
#include "Config.h"
#include "PortAudioSound.h"
#include "SimDatagramLink.h"
#include "UdpClient.h"
#include "VirtualSoundDevices.h"

#include <portaudiocpp/System.hxx>

#include <QCoreApplication>
#include <QFile>
#include <QTemporaryDir>
#include <QThread>

#include <log4cplus/initializer.h>
#include <log4cplus/logger.h>
#include <log4cplus/nullappender.h>

#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <thread>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;

constexpr int rate = 48000;
const int clicks = qEnvironmentVariableIsSet("DZ_BENCH_CHIRPS")
                           ? qMax(2, qEnvironmentVariableIntValue("DZ_BENCH_CHIRPS"))
                           : 50;
// The first chirp comes after the adaptive depth has learnt the link.
constexpr int leadInMs = 5000;
// Not a whole number of 20 ms frames: the chirps fall at every place within a frame.
constexpr int spacingMs = 407;
constexpr int tailMs = 1500;
constexpr int chirpSamples = 240;
// The dummy JACK server's period (scripts/bench: -p 256).
constexpr double outputPeriodMs = 256.0 * 1000.0 / rate;
// One Opus frame and the encoder's look-ahead, on the way out and on the way back.
constexpr double codecFloorMs = 2 * (20.0 + 2.5);

// 5 ms rising from 400 Hz to 3 kHz under a Hann window: one sharp peak of correlation, well
// inside the voice band the codec keeps.
std::vector<double> chirp()
{
    std::vector<double> samples(chirpSamples);
    const double seconds = double(chirpSamples) / rate;
    for (int i = 0; i < chirpSamples; ++i) {
        const double t = double(i) / rate;
        const double phase = 2 * M_PI * (400.0 * t + (3000.0 - 400.0) * t * t / (2 * seconds));
        const double window = 0.5 - 0.5 * std::cos(2 * M_PI * i / (chirpSamples - 1));
        samples[std::size_t(i)] = std::sin(phase) * window;
    }
    return samples;
}

qsizetype clickAt(int click)
{
    return qsizetype(leadInMs + click * spacingMs) * rate / 1000;
}

QVector<std::int16_t> microphone()
{
    QVector<std::int16_t> samples(qsizetype(leadInMs + clicks * spacingMs + tailMs) * rate / 1000, 0);
    const std::vector<double> shape = chirp();
    for (int click = 0; click < clicks; ++click) {
        for (int i = 0; i < chirpSamples; ++i)
            samples[clickAt(click) + i] = std::int16_t(std::lround(16000 * shape[std::size_t(i)]));
    }
    return samples;
}

// The delay of each chirp that was found, in ms; a chirp whose best match is poor (lost, or
// concealed beyond recognition) is left out.
std::vector<double> delaysMs(const QVector<std::int16_t> &played)
{
    const std::vector<double> shape = chirp();
    double shapeEnergy = 0;
    for (double s : shape)
        shapeEnergy += s * s;
    std::vector<double> delays;
    const qsizetype window = qsizetype(spacingMs) * rate / 1000;
    for (int click = 0; click < clicks; ++click) {
        const qsizetype from = clickAt(click);
        double best = 0;
        qsizetype bestAt = -1;
        double bestEnergy = 0;
        for (qsizetype at = from; at < from + window && at + chirpSamples < played.size(); ++at) {
            double product = 0;
            double energy = 0;
            for (int i = 0; i < chirpSamples; ++i) {
                const double sample = played[at + i];
                product += sample * shape[std::size_t(i)];
                energy += sample * sample;
            }
            if (product > best) {
                best = product;
                bestAt = at;
                bestEnergy = energy;
            }
        }
        if (bestAt < 0 || bestEnergy <= 0)
            continue;
        if (best / std::sqrt(bestEnergy * shapeEnergy) < 0.6)
            continue;
        delays.push_back(double(bestAt - from) * 1000.0 / rate);
    }
    return delays;
}

// The box sends every frame straight back.
struct Link : SimDatagramLink
{
    bool open(Config &config)
    {
        return SimDatagramLink::open(config, 79, [](SimDatagramServer *echo) {
            echo->setEchoMode(true);
            echo->setEchoDelay(0);
        });
    }
};

struct Pass
{
    const char *name;
    int bufferLen;
    int jitterMs;
    double dropShare;
};

struct PassFigures
{
    std::vector<double> delays;
    double median = NAN;
    double p99 = NAN;
    // The adaptive depth while the chirps played (the length setting for a fixed one), in ms.
    double depthMs = NAN;
};

PassFigures run(Link &link, Config &config, AudioManager *audio, const VirtualSoundDevices &devices,
                const Pass &pass)
{
    PassFigures figures;
    PortAudioSound *main = audio->mainStream();
    main->stopPlaying();
    QFile::remove(devices.speakerFile());
    config.setAudioBufferLen(pass.bufferLen);
    link.atBox([&] {
        link.box->setJitter(pass.jitterMs);
        link.box->setDropShare(pass.dropShare);
    });
    try {
        main->startPlaying();
    } catch (const std::exception &e) {
        std::fprintf(stderr, "the stream did not open: %s\n", e.what());
    }
    if (!main->isRunning())
        return figures;
    const auto start = Clock::now();
    const auto end = start + std::chrono::milliseconds(leadInMs + clicks * spacingMs + tailMs);
    double depthSum = 0;
    long depthSamples = 0;
    while (Clock::now() < end) {
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
        if (Clock::now() > start + std::chrono::milliseconds(leadInMs)) {
            depthSum += main->audioBufferLen();
            ++depthSamples;
        }
    }
    main->stopPlaying();
    link.atBox([&] {
        const SimDatagramServer::Counters &counters = link.box->counters();
        std::printf("box: %d audio datagrams heard, %d sent back, %d lost on purpose\n",
                    counters.audioDatagrams, counters.sentAudio, counters.droppedAudio);
    });
    figures.depthMs = depthSamples > 0 ? depthSum / double(depthSamples) : NAN;
    figures.delays = delaysMs(
            VirtualSoundDevices::channel(VirtualSoundDevices::readSamples(devices.speakerFile()), 0));
    // The file is read; nothing of it is kept on the disk.
    QFile::remove(devices.speakerFile());
    figures.median = percentile(figures.delays, 0.5);
    figures.p99 = p99(figures.delays);
    std::printf("%s (buffer %s, jitter %d ms, loss %.0f %%): %zu of %d chirps found, mouth to ear median "
                "%.1f ms, p99 %.1f ms, min %.1f ms; depth %.1f ms; floor %.1f ms\n",
                pass.name,
                pass.bufferLen < 0 ? "Auto" : qPrintable(QString::number(pass.bufferLen * 20) + " ms"),
                pass.jitterMs, pass.dropShare * 100, figures.delays.size(), clicks, figures.median,
                figures.p99, percentile(figures.delays, 0.0), figures.depthMs,
                codecFloorMs + outputPeriodMs + (pass.bufferLen < 0 ? figures.depthMs : pass.bufferLen * 20));
    return figures;
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    log4cplus::Initializer logging;
    log4cplus::Logger::getRoot().addAppender(log4cplus::SharedAppenderPtr(new log4cplus::NullAppender));
    if (!qEnvironmentVariableIsSet("DZ_BENCH_JACK")) {
        std::printf("mouth to ear not measured: it needs the JACK server of scripts/bench\n");
        return 0;
    }

    QTemporaryDir folder;
    qputenv("XDG_CONFIG_HOME", (folder.path() + "/config").toUtf8());
    QCoreApplication::setOrganizationName(QStringLiteral("ZarerOruviv"));
    QCoreApplication::setApplicationName(QStringLiteral("DezavUzavazIzirer"));
    VirtualSoundDevices devices(folder.path(), VirtualSoundDevices::Pace::Jack);
    if (!VirtualSoundDevices::writeSamples(devices.micFile(), microphone()) || !devices.install()) {
        std::fprintf(stderr, "the virtual sound devices could not be written\n");
        return 0;
    }
    portaudio::System::initialize();
    AudioApi::instance()->refresh();

    // A fresh installation's settings (the buffer length too) on the virtual devices.
    Config config;
    const int defaultLength = config.audioBufferLen();
    config.setAudioApi(QStringLiteral("ALSA"));
    config.setMicrophone(QStringLiteral("dz_mic"));
    config.setPlayback(QStringLiteral("dz_speaker"));
    AudioManager *audio = AudioManager::getInstance();

    Link link;
    if (!link.open(config)) {
        std::fprintf(stderr, "mouth to ear not measured: the link to the simulated box did not come up\n");
        std::_Exit(0);
    }
    // The program is half duplex: it plays no receive audio while it transmits. The box sends the
    // transmission straight back, so the measurement hears it while transmitting.
    audio->setHearOwnTransmit(true);
    audio->setAudioCaptureTypeToMic();

    std::printf("floor: 2 x (20 ms frame + 2.5 ms look-ahead) + %.2f ms output period + the buffer's depth\n",
                outputPeriodMs);
    const PassFigures clean = run(link, config, audio, devices, {"clean link", defaultLength, 0, 0});
    const PassFigures cleanAuto
            = run(link, config, audio, devices, {"clean link", Audio::autoBufferLen, 0, 0});
    const PassFigures poor = run(link, config, audio, devices, {"poor link", defaultLength, 20, 0.05});
    const PassFigures poorAuto
            = run(link, config, audio, devices, {"poor link", Audio::autoBufferLen, 20, 0.05});

    audio->resetAudioCaptureType();
    link.close();
    AudioManager::resetInstance();
    portaudio::System::terminate();

    const auto report = [](const char *name, double value) {
        if (!std::isnan(value))
            reportFigure(name, value, "ms");
    };
    report("mouth_to_ear_ms", clean.median);
    report("mouth_to_ear_p99_ms", clean.p99);
    report("mouth_to_ear_poor_link_ms", poor.median);
    report("mouth_to_ear_floor_ms", codecFloorMs + outputPeriodMs + defaultLength * 20);
    report("mouth_to_ear_auto_ms", cleanAuto.median);
    report("mouth_to_ear_auto_p99_ms", cleanAuto.p99);
    report("mouth_to_ear_auto_poor_link_ms", poorAuto.median);
    if (!std::isnan(clean.median) && !std::isnan(cleanAuto.median))
        reportFigure("mouth_to_ear_auto_share_pct", 100.0 * cleanAuto.median / clean.median, "%");
    return 0;
}
