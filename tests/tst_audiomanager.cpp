// The audio manager: capture source selection, 20 ms Opus frames and raw chunks, receive routing,
// observers, settings reaching the streams, and the whole path through real PortAudio streams on
// the virtual ALSA devices.
#include "AudioApi.h"
#include "AudioManager.h"
#include "Config.h"
#include "HappensBefore.h"
#include "LogCapture.h"
#include "PortAudioSound.h"
#include "SanitizerSlowdown.h"
#include "TransmitPump.h"
#include "VirtualSoundDevices.h"

#include <QtTest>

#include <opus/opus.h>
#include <portaudiocpp/System.hxx>

#include <poll.h>
#include <pthread.h>
#include <sched.h>

#include <array>
#include <cmath>
#include <cstring>
#include <mutex>
#include <thread>

namespace {

// Timeout in milliseconds for waits on real streams and threads, multiplied by sanitizerSlowdown
// so that slowed builds get a proportionally longer wait.
constexpr int waitMs = 5000 * sanitizerSlowdown;
// Samples in one stream callback, which is 1 ms at 48000 Hz; one such block is 96 bytes of 16-bit
// audio, the unit that many block and chunk sizes below are multiples of.
constexpr int frames = 48;
constexpr double pi = 3.14159265358979323846;

// Samples are taken at 48000 Hz and rounded to the nearest integer, with phase moving the start
// index; for example sine(960, 440, 8000) is 20 ms of 440 Hz peaking at 8000, exactly one Opus
// frame.
QVector<std::int16_t> sine(int samples, double hertz, double amplitude, int phase = 0)
{
    QVector<std::int16_t> out(samples);
    for (int i = 0; i < samples; ++i)
        out[i] = static_cast<std::int16_t>(
                std::lround(amplitude * std::sin(2 * pi * hertz * (i + phase) / 48000.0)));
    return out;
}

// Two bytes per sample in native byte order, so 960 samples become 1920 bytes.
Buffer bytesOf(const QVector<std::int16_t> &samples)
{
    Buffer bytes(static_cast<std::size_t>(samples.size()) * 2);
    std::memcpy(bytes.data(), samples.constData(), bytes.size());
    return bytes;
}

// The size is halved with integer division, so an odd trailing byte is ignored: 1921 bytes give
// 960 samples.
QVector<std::int16_t> samplesOf(const Buffer &bytes)
{
    QVector<std::int16_t> samples(static_cast<qsizetype>(bytes.size() / 2));
    std::memcpy(samples.data(), bytes.data(), static_cast<std::size_t>(samples.size()) * 2);
    return samples;
}

// Scales only the first min(48, size) samples, by i/100: sample 0 becomes 0 and sample 47 keeps 47
// % of its value, while the rest is untouched. This builds the expected start of playback that the
// tests compare against.
QVector<std::int16_t> fadedIn(QVector<std::int16_t> piece)
{
    for (int i = 0; i < std::min<int>(frames, piece.size()); ++i)
        piece[i] = static_cast<std::int16_t>(std::lround(piece[i] * static_cast<double>(i) / 100.0));
    return piece;
}

// Drives the stream's callback directly for one 48-frame block with two output channels and, when
// input is given, one capture channel; a null input passes no input array at all, and only the
// left channel is returned.
QVector<std::int16_t> playOneCallback(PortAudioSound *stream, const std::int16_t *input = nullptr)
{
    std::array<std::int16_t, frames> left{};
    std::array<std::int16_t, frames> right{};
    std::int16_t *channels[2] = {left.data(), right.data()};
    const std::int16_t *inputs[1] = {input};
    stream->portAudioPlayCallback(input ? inputs : nullptr, channels, frames, nullptr, 0);
    return QVector<std::int16_t>(left.begin(), left.end());
}

// An empty vector returns 0 instead of dividing by zero.
double rms(const QVector<std::int16_t> &samples)
{
    double sum = 0;
    for (std::int16_t s : samples)
        sum += double(s) * s;
    return samples.isEmpty() ? 0 : std::sqrt(sum / samples.size());
}

// Counts upward zero crossings, one per cycle, and scales them by 48000 / size; for example 600 ms
// of 1 kHz (28800 samples) has about 600 crossings and gives 1000 Hz.
double frequency(const QVector<std::int16_t> &samples)
{
    int rising = 0;
    for (int i = 1; i < samples.size(); ++i) {
        if (samples[i - 1] < 0 && samples[i] >= 0)
            ++rising;
    }
    return rising * 48000.0 / samples.size();
}

// Hands a block over as a capturing thread does, then frames it as the datagram channel's thread
// does once woken.
void captureAndFrame(AudioManager *audio, const Buffer &block, AudioStreamType source)
{
    // The order matters: framing only sees what addPcmData has already handed over.
    audio->addPcmData(block, source);
    audio->frameCapturedAudio();
}

// Same as above for a raw pointer and a byte count, which lets a test hand over an odd number of
// bytes or a slice of a longer signal.
void captureAndFrame(AudioManager *audio, const unsigned char *data, std::size_t size, AudioStreamType source)
{
    audio->addPcmData(data, size, source);
    audio->frameCapturedAudio();
}

// Threads of this process that the kernel runs first-in first-out at real-time priority, with
// the priority they run at.
QList<int> realtimeThreads()
{
    // Reads /proc/self/task/<tid>/stat for each thread and keeps only those whose policy is
    // SCHED_FIFO.
    QList<int> priorities;
    const QStringList tasks
            = QDir(QStringLiteral("/proc/self/task")).entryList(QDir::Dirs | QDir::NoDotAndDotDot);
    for (const QString &task : tasks) {
        QFile stat(QStringLiteral("/proc/self/task/%1/stat").arg(task));
        if (!stat.open(QIODevice::ReadOnly))
            continue;
        // Threads that ended between the listing and the open are skipped by the failed open
        // above.
        const QByteArray line = stat.readAll();
        // Fields after the command name; the scheduling policy is the 41st of the line.
        const QList<QByteArray> fields = line.mid(line.lastIndexOf(')') + 2).split(' ');
        // The size check keeps a truncated line from being indexed past its end.
        if (fields.size() > 38 && fields.at(38).toInt() == SCHED_FIFO)
            priorities.append(fields.at(37).toInt());
    }
    return priorities;
}

// Probes on a throwaway thread so that the test thread's own scheduling never changes; priority 1
// is the lowest FIFO priority, so only permission decides the result.
bool realtimeAllowed()
{
    bool allowed = false;
    std::thread probe([&allowed] {
        sched_param param{};
        param.sched_priority = 1;
        allowed = pthread_setschedparam(pthread_self(), SCHED_FIFO, &param) == 0;
    });
    // Joining before reading makes the probe's write to allowed visible to this thread.
    probe.join();
    return allowed;
}

// Whether the framing thread has been woken (without clearing it).
bool framingWoken(AudioManager *audio)
{
    // A zero timeout makes poll return at once; POLLIN reports that a wake-up is pending without
    // reading it.
    pollfd descriptor{audio->captureDescriptor(), POLLIN, 0};
    return poll(&descriptor, 1, 0) == 1 && (descriptor.revents & POLLIN);
}

// Keeps a copy of each block it receives; when given a call list, it also appends its id, so a
// test can check the order across several observers.
class RecordingObserver : public PcmObserver
{
public:
    explicit RecordingObserver(QList<int> *calls = nullptr, int id = 0)
        : m_calls(calls)
        , m_id(id)
    {}

    void newPcmData(const Buffer &pcm) override
    {
        blocks.push_back(pcm);
        if (m_calls)
            m_calls->append(m_id);
    }

    // Every block seen so far, in delivery order.
    std::vector<Buffer> blocks;

private:
    // Optional shared list; null means only blocks is recorded.
    QList<int> *m_calls;
    int m_id;
};

// Opus frames made and taken on the test's thread, as the datagram channel does on its own.
// Stops the streams when it goes, so no callback is still delivering to it.
class FrameCollector
{
public:
    // The direct connection runs the lambda on whichever thread emits readyOpusAudioData, so each
    // frame is taken at once and stored under the mutex; m_context as the receiver ends the
    // connection when the collector is destroyed.
    explicit FrameCollector(AudioManager *manager)
        : m_manager(manager)
        , m_pump(manager)
    {
        QObject::connect(
                manager, &AudioManager::readyOpusAudioData, &m_context,
                [this, manager](AudioStreamType source) {
                    // The frame is taken outside the lock; only the two lists are shared with the
                    // test's thread.
                    Buffer frame = manager->getOpusFrame();
                    std::lock_guard lock(m_mutex);
                    m_frames.push_back(std::move(frame));
                    m_sources.push_back(source);
                },
                Qt::DirectConnection);
    }

    // Runs before any member is destroyed, so the streams stop while the pump and the connection
    // still exist; members go in reverse order afterwards, m_context (and with it the connection)
    // before m_pump.
    ~FrameCollector() { m_manager->stopAll(); }

    // Returns a copy made under the lock, since frames may still be arriving.
    std::vector<Buffer> frames() const
    {
        std::lock_guard lock(m_mutex);
        return m_frames;
    }

    std::size_t count() const
    {
        std::lock_guard lock(m_mutex);
        return m_frames.size();
    }

    // A copy of the test's own, made under the lock: one still shared with the list the pump's
    // thread appends to would be copied apart outside it.
    QList<AudioStreamType> sources() const
    {
        std::lock_guard lock(m_mutex);
        QList<AudioStreamType> copy = m_sources;
        copy.detach();
        return copy;
    }

private:
    // Not owned; it must outlive the collector because the destructor calls it.
    AudioManager *m_manager;
    TransmitPump m_pump;
    QObject m_context;
    // Mutable so that the const accessors can lock it.
    mutable std::mutex m_mutex;
    std::vector<Buffer> m_frames;
    QList<AudioStreamType> m_sources;
};

} // namespace

// Each test gets a fresh manager: init resets every setting and cleanup destroys the singleton,
// while the virtual devices, PortAudio and Config live for the whole run.
class TestAudioManager : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();
    void cleanupTestCase();

    void captureSourceSelection_data();
    void captureSourceSelection();
    void everyOpusFrameIs20ms_data();
    void everyOpusFrameIs20ms();
    void encoderDelaysByTheLowDelayLookahead();
    void rawChunksFitTheMtu_data();
    void rawChunksFitTheMtu();
    void framingWakesOncePerFrameOrChunk_data();
    void framingWakesOncePerFrameOrChunk();
    void blocksBeyondAFullCaptureRingAreLostAndLogged();
    void largeTciBlockWaitsForTheFraming();
    void switchingModeResetsTheOtherRing();
    void resetAudioCaptureTypeEmptiesRings();
    void resetWhileCapturingLeavesNothingQueued_data();
    void resetWhileCapturingLeavesNothingQueued();
    void receiveRouting_data();
    void receiveRouting();
    void sidetoneFollowsVolume_data();
    void sidetoneFollowsVolume();
    void observersSubscribedTwiceGetEachBlockTwice();
    void garbageOpusPayloadIsLoggedAndDropped_data();
    void garbageOpusPayloadIsLoggedAndDropped();
    void captureLevelFromSettings_data();
    void captureLevelFromSettings();
    void settingsReachTheStreams();
    void eachSettingReachesOnlyItsStream_data();
    void eachSettingReachesOnlyItsStream();
    void settingsChangeReopensStreamAtOnce();
    void failedReopenIsLoggedAndLeavesStreamClosed();
    void streamThatCannotOpenAtStartStaysClosed_data();
    void streamThatCannotOpenAtStartStaysClosed();
    void captureOnlyDeviceStillDeliversMicrophone();
    void callbackThreadRunsAtRealtimePriority();
    void signalGoesRoundTheWholePath();
    void sidetonePreemptsReceiveAudioOnTheDevice();

private:
    // Returns the singleton after clearing any pending buffer reset, so the first received block
    // is not swallowed by it.
    AudioManager *manager();
    // Every stream asks for a buffer reset when it stops; the first receive block honours it.
    void settleStreams(AudioManager *audio);

    // Virtual ALSA devices installed once for the whole run; micFile, speakerFile and brokenFolder
    // come from it.
    std::unique_ptr<VirtualSoundDevices> m_devices;
    std::unique_ptr<Config> m_config;
    // The tone written to the microphone file; its RMS is the reference for the captured level.
    QVector<std::int16_t> m_micSignal;
};

void TestAudioManager::initTestCase()
{
    // A JACK client must not start a server of its own.
    qputenv("JACK_NO_START_SERVER", "1");
    // Choosing JACK reopens PortAudio with its JACK host API: never on another test's server.
    qputenv("JACK_DEFAULT_SERVER",
            QByteArray("dz-none-") + QByteArray::number(QCoreApplication::applicationPid()));
    // Set up before any object that logs is made, so that LogCapture can see its output.
    LogCapture::initialise();
    // The application names are set before Config is created.
    QCoreApplication::setOrganizationName("ZarerOruviv");
    QCoreApplication::setApplicationName("DezavUzavazIzirer");
    m_devices = std::make_unique<VirtualSoundDevices>(QDir::currentPath());
    // Two seconds of 1 kHz at peak 16000.
    m_micSignal = sine(2 * 48000, 1000, 16000);
    QVERIFY(VirtualSoundDevices::writeSamples(m_devices->micFile(), m_micSignal));
    QVERIFY2(m_devices->install(),
             "run through tests/isolated: the devices need a settings folder of their own");
    // PortAudio is initialised before the API list is refreshed and before Config, which the
    // streams read their devices from.
    portaudio::System::initialize();
    AudioApi::instance()->refresh();
    m_config = std::make_unique<Config>();
    // Config registers itself: the instance the streams will read is this one.
    QCOMPARE(Config::instance(), m_config.get());
}

// Runs before every test, so device names, levels or buffer lengths from an earlier test never
// carry over; a buffer length of 5 gives 100 pieces, as settingsReachTheStreams checks.
void TestAudioManager::init()
{
    // No devices: the streams exist but stay closed unless a test names devices.
    m_config->setAudioApi("ALSA");
    m_config->setMicrophone("");
    m_config->setPlayback("");
    m_config->setVacApi("ALSA");
    m_config->setVacInput("");
    m_config->setVacOutput("");
    m_config->setMicLevel(100);
    m_config->setPlaybackLevel(100);
    m_config->setVacInputLevel(100);
    m_config->setVacOutputLevel(100);
    m_config->setAudioBufferLen(5);
    m_config->setVacAudioBufferLen(5);
}

void TestAudioManager::cleanup()
{
    // Destroys the singleton so the next getInstance builds a new manager with new streams.
    AudioManager::resetInstance();
}

void TestAudioManager::cleanupTestCase()
{
    // Config goes before PortAudio is terminated, and terminate is only called if the system still
    // exists.
    m_config.reset();
    if (portaudio::System::exists())
        portaudio::System::terminate();
}

AudioManager *TestAudioManager::manager()
{
    AudioManager *audio = AudioManager::getInstance();
    settleStreams(audio);
    return audio;
}

// Writing an empty block to a stream that has a pending reset consumes the request without
// queueing audio; null streams are skipped.
void TestAudioManager::settleStreams(AudioManager *audio)
{
    for (PortAudioSound *stream : {audio->mainStream(), audio->cableStream()}) {
        if (stream && stream->isResetRequested())
            stream->writeRemoteAudioData(Buffer());
    }
}

void TestAudioManager::captureSourceSelection_data()
{
    // The enum values Mic, Vac, Tci and Off are carried as int so they can pass through the data
    // table.
    QTest::addColumn<int>("selected");
    QTest::addColumn<bool>("microphoneOn");
    QTest::addColumn<int>("source");
    QTest::addColumn<bool>("taken");

    QTest::newRow("cable selected: microphone dropped") << int(Vac) << true << int(Mic) << false;
    QTest::newRow("cable selected: cable taken") << int(Vac) << true << int(Vac) << true;
    QTest::newRow("microphone selected: microphone taken") << int(Mic) << true << int(Mic) << true;
    QTest::newRow("microphone selected but switched off") << int(Mic) << false << int(Mic) << false;
    QTest::newRow("microphone selected: TCI dropped") << int(Mic) << true << int(Tci) << false;
    QTest::newRow("TCI selected: TCI taken") << int(Tci) << true << int(Tci) << true;
    QTest::newRow("TCI selected, microphone off: TCI taken") << int(Tci) << false << int(Tci) << true;
    QTest::newRow("TCI selected: cable dropped") << int(Tci) << true << int(Vac) << false;
    QTest::newRow("nothing selected: microphone dropped") << int(Off) << true << int(Mic) << false;
    QTest::newRow("nothing selected: TCI dropped") << int(Off) << true << int(Tci) << false;
}

// A transmit source takes a block only when it is the selected source, and the microphone also
// needs micOn; a TCI source is taken even with the microphone off.
void TestAudioManager::captureSourceSelection()
{
    QFETCH(int, selected);
    QFETCH(bool, microphoneOn);
    QFETCH(int, source);
    QFETCH(bool, taken);

    AudioManager *audio = manager();
    switch (selected) {
    case Mic:
        audio->setAudioCaptureTypeToMic();
        break;
    case Vac:
        audio->setAudioCaptureTypeToVAC();
        break;
    case Tci:
        audio->setAudioCaptureTypeToTCI();
        break;
    // Off, and any other value, clears the selection.
    default:
        audio->resetAudioCaptureType();
        break;
    }
    if (microphoneOn)
        audio->micOn();
    else
        audio->micOff();
    QCOMPARE(int(audio->captureType()), selected);

    QSignalSpy ready(audio, &AudioManager::readyOpusAudioData);
    // One 960-sample block is exactly one Opus frame, so the spy sees either one signal or none.
    captureAndFrame(audio, bytesOf(sine(960, 440, 8000)), static_cast<AudioStreamType>(source));
    QCOMPARE(ready.count(), taken ? 1 : 0);
    if (taken)
        QCOMPARE(ready.at(0).at(0).value<AudioStreamType>(), static_cast<AudioStreamType>(source));
    // A frame is queued only when the block was taken; the second call then shows that at most one
    // frame was queued.
    QCOMPARE(audio->getOpusFrame().empty(), !taken);
    QVERIFY(audio->getOpusFrame().empty());
}

// Block sizes are in bytes and a frame is 1920 bytes. 20 × 96 = 1920 is one frame and 19 × 96 is
// 96 short; 3 × 2048 = 6144 gives three frames with 384 bytes left; 5760 gives three; 4800 gives
// two with 960 left; 1921 gives one frame and drops the odd byte.
void TestAudioManager::everyOpusFrameIs20ms_data()
{
    QTest::addColumn<QList<int>>("blocks");
    QTest::addColumn<int>("frames");

    QTest::newRow("twenty 1 ms stream blocks") << QList<int>(20, 96) << 1;
    QTest::newRow("two blocks of 960 bytes: the first waits") << QList<int>{960, 960} << 1;
    QTest::newRow("one block short of a frame") << QList<int>(19, 96) << 0;
    QTest::newRow("TCI blocks of 2048 bytes") << QList<int>{2048, 2048, 2048} << 3;
    QTest::newRow("one block of 60 ms") << QList<int>{5760} << 3;
    QTest::newRow("one block of 50 ms") << QList<int>{4800} << 2;
    QTest::newRow("odd block: the stray byte is dropped") << QList<int>{1921} << 1;
}

void TestAudioManager::everyOpusFrameIs20ms()
{
    QFETCH(QList<int>, blocks);
    QFETCH(int, frames);

    AudioManager *audio = manager();
    audio->setAudioCaptureTypeToTCI();
    QSignalSpy ready(audio, &AudioManager::readyOpusAudioData);
    const QVector<std::int16_t> signal = sine(48000, 440, 8000);
    int offset = 0;
    int total = 0;
    // offset advances in samples; total counts only whole samples, so a stray odd byte never
    // counts towards a frame.
    for (int bytes : blocks) {
        captureAndFrame(audio, reinterpret_cast<const unsigned char *>(signal.constData() + offset),
                        std::size_t(bytes), Tci);
        offset += bytes / 2;
        total += bytes / 2 * 2;
    }
    QCOMPARE(ready.count(), frames);
    for (int i = 0; i < frames; ++i) {
        const Buffer frame = audio->getOpusFrame();
        QVERIFY(!frame.empty());
        // Every frame must fit the manager's largest Opus packet and decode to 960 samples (20 ms
        // at 48 kHz).
        QVERIFY(frame.size() <= std::size_t(AudioManager::maxOpusPacket));
        QCOMPARE(opus_packet_get_nb_samples(frame.data(), opus_int32(frame.size()), 48000), 960);
    }
    QVERIFY(audio->getOpusFrame().empty());

    // What is left waits for the rest of its frame.
    const int rest = total % 1920;
    captureAndFrame(audio, reinterpret_cast<const unsigned char *>(signal.constData() + offset),
                    std::size_t(1920 - rest), Tci);
    QCOMPARE(ready.count(), frames + 1);
    QCOMPARE(opus_packet_get_nb_samples(audio->getOpusFrame().data(), 600, 48000), 960);
}

void TestAudioManager::encoderDelaysByTheLowDelayLookahead()
{
    // The encoder's application shows in its delay: a click 480 samples into the first frame
    // comes out of a decoder 120 samples later with the restricted low delay application, and
    // 312 samples later with the others (which add 4 ms of delay compensation).
    AudioManager *audio = manager();
    audio->setAudioCaptureTypeToTCI();
    // Three frames of silence with an eight-sample click of alternating ±20000 starting at sample
    // 480.
    QVector<std::int16_t> click(3 * 960, 0);
    for (int i = 0; i < 8; ++i)
        click[480 + i] = std::int16_t(i % 2 ? -20000 : 20000);
    // All 2880 samples are handed over in one block, so three frames are queued at once.
    captureAndFrame(audio, reinterpret_cast<const unsigned char *>(click.constData()),
                    std::size_t(click.size() * 2), Tci);

    int error = OPUS_OK;
    OpusDecoder *decoder = opus_decoder_create(48000, 1, &error);
    QCOMPARE(error, OPUS_OK);
    QVector<std::int16_t> decoded(3 * 960, 0);
    // Each packet decodes into its own 960-sample slot, so an index in decoded is a sample
    // position in the original signal.
    for (int frame = 0; frame < 3; ++frame) {
        const Buffer packet = audio->getOpusFrame();
        QVERIFY(!packet.empty());
        QCOMPARE(opus_decode(decoder, packet.data(), opus_int32(packet.size()), decoded.data() + 960 * frame,
                             960, 0),
                 960);
    }
    opus_decoder_destroy(decoder);
    // The sample with the largest magnitude marks where the click came out.
    const auto loudest
            = std::max_element(decoded.cbegin(), decoded.cend(),
                               [](std::int16_t a, std::int16_t b) { return std::abs(a) < std::abs(b); });
    const auto at = int(loudest - decoded.cbegin());
    // Accepts a peak 120 to 159 samples after the click's start; the eight-sample click and the
    // decoder's smearing explain the 40-sample window, while a 312-sample delay would fall outside
    // it.
    QVERIFY2(at >= 480 + 120 && at < 480 + 120 + 40, qPrintable(QString::number(at)));
}

// Every applied row fits floor((mtu − 17) / 96) × 96: 800 gives 768, 1300 gives 1248, 1500 gives
// 1440 and 113 gives 96. At 112 that is 0, so the value is refused and the chunk stays at the 1300
// default of 1248.
void TestAudioManager::rawChunksFitTheMtu_data()
{
    QTest::addColumn<int>("mtu");
    QTest::addColumn<int>("chunkSize");
    QTest::addColumn<bool>("applied");

    QTest::newRow("800") << 800 << 768 << true;
    QTest::newRow("1300 (the default)") << 1300 << 1248 << true;
    QTest::newRow("1500") << 1500 << 1440 << true;
    QTest::newRow("113: one block") << 113 << 96 << true;
    QTest::newRow("112: no room for a block") << 112 << 1248 << false;
    QTest::newRow("17: header only") << 17 << 1248 << false;
    QTest::newRow("0") << 0 << 1248 << false;
    QTest::newRow("negative") << -5 << 1248 << false;
}

void TestAudioManager::rawChunksFitTheMtu()
{
    QFETCH(int, mtu);
    QFETCH(int, chunkSize);
    QFETCH(bool, applied);

    LogCapture log("AudioManager");
    AudioManager *audio = manager();
    audio->needCompressAudio(false);
    audio->mtuSize(mtu);
    // A refused MTU leaves both the chunk size and mtu() at their defaults and logs a warning.
    QCOMPARE(audio->pcmChunkSize(), chunkSize);
    QCOMPARE(audio->mtu(), applied ? mtu : 1300);
    QCOMPARE(log.contains("leaves no room", log4cplus::WARN_LOG_LEVEL), !applied);

    audio->setAudioCaptureTypeToMic();
    QSignalSpy ready(audio, &AudioManager::readyPcmAudioData);
    // 1500 samples are 3000 bytes, more than two chunks at every size in the table.
    const QVector<std::int16_t> signal = sine(1500, 440, 8000);
    captureAndFrame(audio, bytesOf(signal), Mic);
    QCOMPARE(ready.count(), 1);
    QCOMPARE(ready.at(0).at(0).value<AudioStreamType>(), Mic);

    // For example 3000 / 1248 = 2 chunks with 504 bytes left; 3000 / 96 = 31 chunks with 24 left.
    const int chunks = 3000 / chunkSize;
    for (int i = 0; i < chunks; ++i) {
        const Buffer chunk = audio->getPCMFrame();
        QCOMPARE(int(chunk.size()), chunkSize);
        // Chunks come out in capture order: chunk i holds samples i × chunkSize / 2 onward.
        QCOMPARE(samplesOf(chunk), signal.mid(i * chunkSize / 2, chunkSize / 2));
    }
    QVERIFY(audio->getPCMFrame().empty());

    // The rest stays for the next block. A block that completes no chunk is not announced: the
    // datagram channel would find nothing to send.
    const int rest = 3000 - chunks * chunkSize;
    // Guarantees that the two samples (4 bytes) below do not complete a chunk, e.g. 504 + 4 <
    // 1248.
    QVERIFY(rest + 4 < chunkSize);
    const QVector<std::int16_t> twoSamples(2, 1);
    captureAndFrame(audio, bytesOf(twoSamples), Mic);
    QCOMPARE(ready.count(), 1);
    QVERIFY(audio->getPCMFrame().empty());

    // Half a chunk's worth of samples is enough to complete one chunk on top of the leftover.
    const QVector<std::int16_t> more = sine(chunkSize / 2, 700, 5000);
    captureAndFrame(audio, bytesOf(more), Mic);
    QCOMPARE(ready.count(), 2);
    // The next chunk starts with the leftover of the first block, then the two samples, then the
    // start of the new tone.
    const QVector<std::int16_t> waiting = signal.mid(chunks * chunkSize / 2) + twoSamples + more;
    QCOMPARE(samplesOf(audio->getPCMFrame()), waiting.mid(0, chunkSize / 2));
}

void TestAudioManager::framingWakesOncePerFrameOrChunk_data()
{
    QTest::addColumn<bool>("compress");
    QTest::addColumn<int>("mtu");
    QTest::addColumn<int>("blocksPerItem");

    // A frame is 960 samples, that is 20 blocks of 48; a raw chunk is 1248 / 96 = 13 blocks at MTU
    // 1300 and 768 / 96 = 8 at MTU 800.
    QTest::newRow("Opus: every 20th block") << true << 1300 << 20;
    QTest::newRow("raw, MTU 1300: every 13th block") << false << 1300 << 13;
    QTest::newRow("raw, MTU 800: every 8th block") << false << 800 << 8;
}

void TestAudioManager::framingWakesOncePerFrameOrChunk()
{
    QFETCH(bool, compress);
    QFETCH(int, mtu);
    QFETCH(int, blocksPerItem);

    // The callback wakes the framing thread when a frame or chunk is complete, not for every
    // millisecond: each wake-up costs the datagram channel's thread a turn.
    AudioManager *audio = manager();
    audio->needCompressAudio(compress);
    audio->mtuSize(mtu);
    audio->setAudioCaptureTypeToMic();
    // Framing once first clears any wake-up left over, so the loop starts from not woken.
    audio->frameCapturedAudio();
    QVERIFY(!framingWoken(audio));
    QSignalSpy opus(audio, &AudioManager::readyOpusAudioData);
    QSignalSpy pcm(audio, &AudioManager::readyPcmAudioData);
    const QVector<std::int16_t> signal = sine(48 * 3 * blocksPerItem, 440, 8000);
    for (int item = 0; item < 3; ++item) {
        for (int block = 0; block < blocksPerItem; ++block) {
            QCOMPARE(framingWoken(audio), false);
            // Each callback captures the next 48 samples of the signal through the stream's input
            // channel.
            playOneCallback(audio->mainStream(),
                            signal.constData() + (item * blocksPerItem + block) * frames);
        }
        // Only the block that completes a frame or chunk wakes the framing thread, and framing
        // clears the wake and announces exactly one item.
        QVERIFY(framingWoken(audio));
        audio->frameCapturedAudio();
        QCOMPARE((compress ? opus : pcm).count(), item + 1);
    }
    // Only the signal for the chosen mode is ever emitted.
    QCOMPARE((compress ? pcm : opus).count(), 0);
    audio->resetAudioCaptureType();
}

void TestAudioManager::blocksBeyondAFullCaptureRingAreLostAndLogged()
{
    // Nothing frames: the microphone's ring fills, and a callback never waits for room.
    LogCapture log("AudioManager");
    AudioManager *audio = manager();
    audio->needCompressAudio(false);
    // An MTU of 113 makes a chunk exactly one 96-byte block, so each chunk read back is one block.
    audio->mtuSize(113);
    audio->setAudioCaptureTypeToMic();
    // Enough blocks to fill the ring if blocks took only their samples; the header each one also
    // takes means that the last ones do not fit.
    const int blocks = int(CaptureQueue::ringBytes / 96);
    for (int block = 0; block < blocks; ++block) {
        // Each block is filled with its own index, so both order and loss can be seen in what
        // comes out.
        const Buffer samples = bytesOf(QVector<std::int16_t>(frames, static_cast<std::int16_t>(block)));
        audio->addPcmData(samples, Mic);
    }
    // Nothing is logged while blocks are added; the loss is reported by the framing step.
    QVERIFY(log.lines().isEmpty());
    audio->frameCapturedAudio();
    QVERIFY2(log.contains("bytes of captured audio lost: the framing fell behind", log4cplus::WARN_LOG_LEVEL),
             qPrintable(log.lines().join('\n')));

    // What fitted comes out whole and in order; the blocks that did not are the newest.
    int kept = 0;
    // kept is both the count and the index the next chunk must carry, so any gap or reordering
    // fails the comparison.
    for (Buffer chunk = audio->getPCMFrame(); !chunk.empty(); chunk = audio->getPCMFrame(), ++kept)
        QCOMPARE(samplesOf(chunk), QVector<std::int16_t>(frames, static_cast<std::int16_t>(kept)));
    // Each block keeps a short header beside its 96 bytes.
    QVERIFY2(kept > blocks * 3 / 4 && kept < blocks, qPrintable(QString::number(kept)));
    audio->resetAudioCaptureType();
}

void TestAudioManager::largeTciBlockWaitsForTheFraming()
{
    // A TCI client may hand over far more than a ring holds at once; its thread waits while the
    // datagram channel's thread frames, and nothing is lost.
    LogCapture log("AudioManager");
    AudioManager *audio = manager();
    audio->setAudioCaptureTypeToTCI();
    // The framing runs on its own thread while a separate thread hands over the whole block.
    QThread framingThread;
    framingThread.setObjectName("udp_thread");
    auto *pump = new TransmitPump(audio);
    // Atomic because it is incremented on the framing thread and read on this one.
    std::atomic<int> frames{0};
    QObject::connect(
            audio, &AudioManager::readyOpusAudioData, pump,
            [&](AudioStreamType) {
                if (!audio->getOpusFrame().empty())
                    ++frames;
            },
            Qt::DirectConnection);
    pump->moveToThread(&framingThread);
    // The pump is deleted on its own thread once that thread's event loop has ended.
    QObject::connect(&framingThread, &QThread::finished, pump, &QObject::deleteLater);
    handOverWhenFinished(&framingThread);
    framingThread.start();
    // The guard stops and joins the thread even when a check below returns early.
    const auto stopFraming = qScopeGuard([&] {
        framingThread.quit();
        joinThread(&framingThread);
    });

    // Six seconds are 288000 samples (576000 bytes), which the test expects to be far more than a
    // ring holds.
    constexpr int seconds = 6;
    const QVector<std::int16_t> signal = sine(seconds * 48000, 440, 8000);
    // The handing-over thread is joined before the frames are counted.
    std::thread tci([&] { audio->addPcmData(bytesOf(signal), Tci); });
    tci.join();
    // 6 s of 20 ms frames makes 300.
    QTRY_COMPARE_WITH_TIMEOUT(frames.load(), seconds * 50, waitMs);
    QVERIFY2(!log.contains("lost"), qPrintable(log.lines().join('\n')));
    audio->resetAudioCaptureType();
}

void TestAudioManager::switchingModeResetsTheOtherRing()
{
    AudioManager *audio = manager();
    audio->setAudioCaptureTypeToMic();
    audio->needCompressAudio(false);
    // 1248 samples are 2496 bytes, two raw chunks at the default MTU, queued but not taken.
    captureAndFrame(audio, bytesOf(sine(1248, 440, 8000)), Mic);
    audio->needCompressAudio(true);
    // After switching to Opus the earlier raw chunks must be gone, while the new frame is queued.
    captureAndFrame(audio, bytesOf(sine(960, 440, 8000)), Mic);
    QVERIFY(!audio->getOpusFrame().empty());
    QVERIFY(audio->getPCMFrame().empty());

    // This frame stays queued; the switch back to raw must then drop it.
    captureAndFrame(audio, bytesOf(sine(960, 440, 8000)), Mic);
    audio->needCompressAudio(false);
    captureAndFrame(audio, bytesOf(sine(10, 440, 8000)), Mic);
    QVERIFY(audio->getOpusFrame().empty());
}

void TestAudioManager::resetAudioCaptureTypeEmptiesRings()
{
    AudioManager *audio = manager();
    audio->setAudioCaptureTypeToMic();
    // Three frames queued plus 100 samples waiting for a fourth, all of which the reset must drop.
    captureAndFrame(audio, bytesOf(sine(3 * 960 + 100, 440, 8000)), Mic);
    audio->resetAudioCaptureType();
    QCOMPARE(audio->captureType(), Off);
    QVERIFY(audio->getOpusFrame().empty());
    // A reset also asks both streams for a buffer reset.
    QVERIFY(audio->mainStream()->isResetRequested());
    QVERIFY(audio->cableStream()->isResetRequested());

    audio->needCompressAudio(false);
    audio->setAudioCaptureTypeToVAC();
    // 3744 samples are 7488 bytes, six raw chunks of 1248 bytes.
    captureAndFrame(audio, bytesOf(sine(3 * 1248, 440, 8000)), Vac);
    audio->resetAudioCaptureType();
    QVERIFY(audio->getPCMFrame().empty());

    // The next transmission starts with its own audio: a whole chunk and nothing before it.
    audio->setAudioCaptureTypeToVAC();
    // 624 samples are 1248 bytes, exactly one chunk at the default MTU; if any old byte were left,
    // the chunk would not equal this tone.
    const QVector<std::int16_t> next = sine(624, 1000, 4000);
    captureAndFrame(audio, bytesOf(next), Vac);
    QCOMPARE(samplesOf(audio->getPCMFrame()), next);
}

void TestAudioManager::resetWhileCapturingLeavesNothingQueued_data()
{
    QTest::addColumn<bool>("compress");
    QTest::newRow("Opus frames") << true;
    QTest::newRow("raw chunks") << false;
}

void TestAudioManager::resetWhileCapturingLeavesNothingQueued()
{
    QFETCH(bool, compress);

    // The TCI server keeps delivering blocks on its own thread while transmitting ends on the
    // main thread: whatever was under way then must not be queued after the reset.
    AudioManager *audio = manager();
    audio->needCompressAudio(compress);
    // One block is exactly one frame (960 samples) or one raw chunk (624 samples, 1248 bytes), so
    // every block completes an item.
    const Buffer block = bytesOf(sine(compress ? 960 : 624, 440, 8000));
    std::atomic<bool> stop{false};
    std::atomic<int> calls{0};
    std::thread feeder([&] {
        while (!stop.load()) {
            audio->addPcmData(block, Tci);
            calls.fetch_add(1);
        }
    });
    // The guards run in reverse order of declaration: the framing thread is joined first, then the
    // feeder; either one sets stop.
    const auto joinFeeder = qScopeGuard([&] {
        stop = true;
        feeder.join();
    });

    int leftBehind = 0;
    // The datagram channel's thread frames as the blocks come.
    std::thread framing([&] {
        while (!stop.load())
            audio->frameCapturedAudio();
    });
    const auto joinFraming = qScopeGuard([&] {
        stop = true;
        framing.join();
    });

    // Forty rounds of starting and stopping TCI capture while both threads keep running.
    for (int round = 0; round < 40; ++round) {
        audio->setAudioCaptureTypeToTCI();
        const int before = calls.load();
        const QDeadlineTimer deadline(waitMs);
        // Waits until at least two blocks have been handed over after TCI was selected, so the
        // reset always meets blocks in flight.
        while (calls.load() < before + 2 && !deadline.hasExpired())
            QThread::yieldCurrentThread();
        QVERIFY(calls.load() >= before + 2);
        audio->resetAudioCaptureType();
        // A block handed over while the reset ran is framed after it, or never.
        audio->frameCapturedAudio();
        if (!audio->getOpusFrame().empty() || !audio->getPCMFrame().empty())
            ++leftBehind;
    }
    QCOMPARE(leftBehind, 0);
}

void TestAudioManager::receiveRouting_data()
{
    QTest::addColumn<bool>("muted");
    QTest::addColumn<bool>("transmitting");
    QTest::addColumn<bool>("opus");
    QTest::addColumn<int>("mainPieces");
    QTest::addColumn<int>("cablePieces");
    QTest::addColumn<int>("observerBlocks");

    // A piece is 48 samples, so a 960-sample block is 20 pieces, and observers get it as one
    // 1920-byte block. Muting silences only the main stream; Opus received while transmitting
    // reaches nothing, while PCM is still played.
    QTest::newRow("Opus while listening") << false << false << true << 20 << 20 << 1;
    QTest::newRow("Opus while muted: cable and observers still fed") << true << false << true << 0 << 20 << 1;
    QTest::newRow("Opus while transmitting: dropped") << false << true << true << 0 << 0 << 0;
    QTest::newRow("PCM while transmitting: still played") << false << true << false << 20 << 20 << 1;
    QTest::newRow("PCM while muted") << true << false << false << 0 << 20 << 1;
}

void TestAudioManager::receiveRouting()
{
    QFETCH(bool, muted);
    QFETCH(bool, transmitting);
    QFETCH(bool, opus);
    QFETCH(int, mainPieces);
    QFETCH(int, cablePieces);
    QFETCH(int, observerBlocks);

    AudioManager *audio = manager();
    RecordingObserver observer;
    audio->subscribePcmObserver(&observer);
    if (muted)
        audio->muteOn();
    if (transmitting)
        audio->setAudioCaptureTypeToMic();

    const QVector<std::int16_t> signal = sine(960, 440, 8000);
    if (opus) {
        // Encodes one 20 ms frame; the 600-byte buffer is cut to the length opus_encode returns.
        OpusEncoder *encoder = opus_encoder_create(48000, 1, OPUS_APPLICATION_RESTRICTED_LOWDELAY, nullptr);
        Buffer packet(600);
        packet.resize(std::size_t(opus_encode(encoder, signal.constData(), 960, packet.data(), 600)));
        opus_encoder_destroy(encoder);
        audio->playOpus(packet);
    } else {
        audio->playPcm(bytesOf(signal));
    }
    QCOMPARE(int(audio->mainStream()->waitingPieces()), mainPieces);
    QCOMPARE(int(audio->cableStream()->waitingPieces()), cablePieces);
    QCOMPARE(int(observer.blocks.size()), observerBlocks);
    if (observerBlocks)
        QCOMPARE(observer.blocks.front().size(), std::size_t(1920));
    // Only PCM is compared sample by sample, since Opus decoding is lossy.
    if (!opus && observerBlocks)
        QCOMPARE(samplesOf(observer.blocks.front()), signal);

    // The observer lives on this function's stack, so it must be unsubscribed before it goes out
    // of scope.
    audio->muteOff();
    audio->unsubscribePcmObserver(&observer);
}

void TestAudioManager::sidetoneFollowsVolume_data()
{
    QTest::addColumn<bool>("muted");
    QTest::newRow("volume on: sidetone heard") << false;
    QTest::newRow("volume off: sidetone silent") << true;
}

void TestAudioManager::sidetoneFollowsVolume()
{
    QFETCH(bool, muted);

    AudioManager *audio = manager();
    if (muted)
        audio->muteOn();
    // 48 samples of 6000 make one callback's worth of sidetone.
    audio->playCwKey(bytesOf(QVector<std::int16_t>(frames, 6000)));
    // The main stream plays the sidetone, or silence when muted; the cable stream gets none of it.
    QCOMPARE(playOneCallback(audio->mainStream()), QVector<std::int16_t>(frames, muted ? 0 : 6000));
    QCOMPARE(playOneCallback(audio->cableStream()), QVector<std::int16_t>(frames, 0));
}

void TestAudioManager::observersSubscribedTwiceGetEachBlockTwice()
{
    AudioManager *audio = manager();
    QList<int> calls;
    RecordingObserver a(&calls, 1);
    RecordingObserver b(&calls, 2);
    RecordingObserver c(&calls, 3);
    audio->subscribePcmObserver(&a);
    // Subscribing the same observer twice makes two entries; the null subscription adds no calls,
    // as the first comparison shows.
    audio->subscribePcmObserver(&a);
    audio->subscribePcmObserver(nullptr);
    audio->playPcm(bytesOf(sine(960, 440, 8000)));
    QCOMPARE(calls, (QList<int>{1, 1}));

    // One unsubscribe removes one of a's two entries, so it is still called once.
    audio->unsubscribePcmObserver(&a);
    audio->unsubscribePcmObserver(&c); // not subscribed: nothing happens
    audio->unsubscribePcmObserver(nullptr);
    calls.clear();
    audio->playPcm(bytesOf(sine(960, 440, 8000)));
    QCOMPARE(calls, (QList<int>{1}));

    // Removing an entry moves the last one into its place.
    audio->subscribePcmObserver(&b);
    audio->subscribePcmObserver(&c);
    audio->unsubscribePcmObserver(&a);
    calls.clear();
    audio->playPcm(bytesOf(sine(960, 440, 8000)));
    QCOMPARE(calls, (QList<int>{3, 2}));
    audio->unsubscribePcmObserver(&b);
    audio->unsubscribePcmObserver(&c);
}

void TestAudioManager::garbageOpusPayloadIsLoggedAndDropped_data()
{
    QTest::addColumn<QByteArray>("payload");

    QTest::newRow("empty") << QByteArray();
    QTest::newRow("code 3 without frames") << QByteArray::fromHex("0300");
    QTest::newRow("63 frames of 20 ms") << QByteArray(200, char(0xff));
    QTest::newRow("frame length past the end") << QByteArray::fromHex("01ff");
    QTest::newRow("far larger than any datagram") << QByteArray(70000, char(0x7c));

    // A valid 60 ms packet does not fit the 20 ms that one datagram carries.
    OpusEncoder *encoder = opus_encoder_create(48000, 1, OPUS_APPLICATION_RESTRICTED_LOWDELAY, nullptr);
    const QVector<std::int16_t> pcm = sine(2880, 440, 8000);
    QByteArray packet(1000, 0);
    packet.resize(opus_encode(encoder, pcm.constData(), 2880,
                              reinterpret_cast<unsigned char *>(packet.data()), 1000));
    opus_encoder_destroy(encoder);
    QTest::newRow("60 ms packet") << packet;
}

void TestAudioManager::garbageOpusPayloadIsLoggedAndDropped()
{
    QFETCH(QByteArray, payload);

    LogCapture log("AudioManager");
    AudioManager *audio = manager();
    RecordingObserver observer;
    audio->subscribePcmObserver(&observer);
    audio->playOpus(Buffer(payload.cbegin(), payload.cend()));
    // The error text starts with the function's full signature.
    QVERIFY2(log.contains("void AudioManager::playOpus(const Buffer&)Error decode opus payload",
                          log4cplus::ERROR_LOG_LEVEL),
             qPrintable(log.lines().join('\n')));
    // A bad payload reaches neither the observers nor the main stream.
    QVERIFY(observer.blocks.empty());
    QCOMPARE(audio->mainStream()->waitingPieces(), std::size_t(0));
    audio->unsubscribePcmObserver(&observer);

    // The decoder goes on with the next good frame.
    OpusEncoder *encoder = opus_encoder_create(48000, 1, OPUS_APPLICATION_RESTRICTED_LOWDELAY, nullptr);
    const QVector<std::int16_t> pcm = sine(960, 440, 8000);
    Buffer packet(600);
    packet.resize(std::size_t(opus_encode(encoder, pcm.constData(), 960, packet.data(), 600)));
    opus_encoder_destroy(encoder);
    audio->playOpus(packet);
    // A good 20 ms packet after the bad one still decodes to 20 pieces.
    QCOMPARE(audio->mainStream()->waitingPieces(), std::size_t(20));
}

void TestAudioManager::captureLevelFromSettings_data()
{
    QTest::addColumn<int>("level");
    QTest::addColumn<int>("in");
    QTest::addColumn<int>("out");

    // Scaling truncates toward zero: 1001 × 0.5 = 500.5 becomes 500 and −1001 becomes −500; at 100
    // % even −32768 is kept.
    QTest::newRow("50%: 1001") << 50 << 1001 << 500;
    QTest::newRow("50%: -1001") << 50 << -1001 << -500;
    QTest::newRow("25%") << 25 << 1000 << 250;
    QTest::newRow("0%") << 0 << 1234 << 0;
    QTest::newRow("100%") << 100 << -32768 << -32768;
}

void TestAudioManager::captureLevelFromSettings()
{
    QFETCH(int, level);
    QFETCH(int, in);
    QFETCH(int, out);

    AudioManager *audio = manager();
    m_config->setMicLevel(level);
    // The stream's capture level follows micLevel at once, as a fraction of 1.
    QCOMPARE(audio->mainStream()->captureLevel(), level / 100.0f);
    audio->needCompressAudio(false);
    // 96-byte chunks, so the one callback below fills exactly one chunk.
    audio->mtuSize(113);
    audio->setAudioCaptureTypeToMic();
    const std::array<std::int16_t, frames> input = [in] {
        std::array<std::int16_t, frames> a;
        a.fill(static_cast<std::int16_t>(in));
        return a;
    }();
    // The callback captures the constant block and applies the capture level.
    playOneCallback(audio->mainStream(), input.data());
    audio->frameCapturedAudio();
    QCOMPARE(samplesOf(audio->getPCMFrame()), QVector<std::int16_t>(frames, static_cast<std::int16_t>(out)));
}

void TestAudioManager::settingsReachTheStreams()
{
    AudioManager *audio = manager();
    PortAudioSound *main = audio->mainStream();
    PortAudioSound *cable = audio->cableStream();
    QVERIFY(main && cable);
    QCOMPARE(main->objectName(), QString("AudioPlay"));
    QCOMPARE(cable->objectName(), QString("DigiPlay"));
    QCOMPARE(main->streamType(), Mic);
    QCOMPARE(cable->streamType(), Vac);
    // Buffer lengths become pieces at 20 per unit: 5 gives 100, 2 gives 40 and 7 gives 140.
    QCOMPARE(main->audioBufferLen(), 100);

    m_config->setPlaybackLevel(30);
    m_config->setAudioBufferLen(2);
    m_config->setVacOutputLevel(70);
    m_config->setVacInputLevel(60);
    m_config->setVacAudioBufferLen(7);
    QCOMPARE(main->playLevel(), 0.30f);
    QCOMPARE(main->audioBufferLen(), 40);
    QCOMPARE(cable->playLevel(), 0.70f);
    QCOMPARE(cable->captureLevel(), 0.60f);
    QCOMPARE(cable->audioBufferLen(), 140);
    // micLevel was not changed, so it keeps the 100 % that init set.
    QCOMPARE(main->captureLevel(), 1.0f);
}

namespace {

// What a stream is configured with, one field a line.
QStringList streamSettings(const PortAudioSound *stream)
{
    // The order is the field index used by eachSettingReachesOnlyItsStream_data: 0 playback
    // device, 1 host API, 2 capture device, 3 play level, 4 capture level, 5 buffer length.
    return {stream->playDeviceName(),
            stream->hostApi(),
            stream->captureDeviceName(),
            QString::number(stream->playLevel()),
            QString::number(stream->captureLevel()),
            QString::number(stream->audioBufferLen())};
}

} // namespace

void TestAudioManager::eachSettingReachesOnlyItsStream_data()
{
    QTest::addColumn<QString>("setting");
    QTest::addColumn<bool>("main");
    QTest::addColumn<int>("field");
    QTest::addColumn<QString>("value");

    // value is the expected text of the field: levels are set to 20 and read back as 0.2, buffer
    // lengths to 3 and read back as 60.
    QTest::newRow("playback") << "playback" << true << 0 << "elsewhere";
    QTest::newRow("audioApi") << "audioApi" << true << 1 << "JACK Audio Connection Kit";
    QTest::newRow("microphone") << "microphone" << true << 2 << "elsewhere";
    QTest::newRow("playbackLevel") << "playbackLevel" << true << 3 << "0.2";
    QTest::newRow("micLevel") << "micLevel" << true << 4 << "0.2";
    QTest::newRow("audioBufferLen") << "audioBufferLen" << true << 5 << "60";
    QTest::newRow("vacOutput") << "vacOutput" << false << 0 << "elsewhere";
    QTest::newRow("vacApi") << "vacApi" << false << 1 << "JACK Audio Connection Kit";
    QTest::newRow("vacInput") << "vacInput" << false << 2 << "elsewhere";
    QTest::newRow("vacOutputLevel") << "vacOutputLevel" << false << 3 << "0.2";
    QTest::newRow("vacInputLevel") << "vacInputLevel" << false << 4 << "0.2";
    QTest::newRow("vacAudioBufferLen") << "vacAudioBufferLen" << false << 5 << "60";
}

void TestAudioManager::eachSettingReachesOnlyItsStream()
{
    QFETCH(QString, setting);
    QFETCH(bool, main);
    QFETCH(int, field);
    QFETCH(QString, value);

    AudioManager *audio = manager();
    PortAudioSound *target = main ? audio->mainStream() : audio->cableStream();
    PortAudioSound *other = main ? audio->cableStream() : audio->mainStream();
    QStringList expected = streamSettings(target);
    const QStringList otherBefore = streamSettings(other);

    // QObject::setProperty returns true only for a declared property, so a misspelt setting name
    // fails here.
    if (setting.endsWith("Level"))
        QVERIFY(m_config->setProperty(qPrintable(setting), 20));
    else if (setting.endsWith("BufferLen"))
        QVERIFY(m_config->setProperty(qPrintable(setting), 3));
    else
        QVERIFY(m_config->setProperty(qPrintable(setting), value));

    // Only the named field may change on the target, and nothing may change on the other stream.
    expected[field] = value;
    QCOMPARE(streamSettings(target), expected);
    QCOMPARE(streamSettings(other), otherBefore);
}

void TestAudioManager::settingsChangeReopensStreamAtOnce()
{
    // Devices are named before the manager exists, so the main stream opens when it is created.
    m_config->setMicrophone("dz_mic");
    m_config->setPlayback("dz_speaker");
    AudioManager *audio = manager();
    PortAudioSound *main = audio->mainStream();
    QVERIFY(main->isRunning());
    QCOMPARE(main->openings(), 1);
    QVERIFY(!audio->cableStream()->isRunning());

    // A change of device reopens the running stream straight away, which the opening count shows.
    m_config->setPlayback("dz_speaker2");
    QVERIFY(main->isRunning());
    QCOMPARE(main->openings(), 2);
    QCOMPARE(main->playDeviceName(), QString("dz_speaker2"));
    QVERIFY(main->hasInput() && main->hasOutput());

    // The same name again does not reopen.
    main->userSelectOtherPlaybacDevice("dz_speaker2");
    QCOMPARE(main->openings(), 2);

    // Audio now lands on the new device.
    settleStreams(audio);
    // A buffer of one frame and a tone of two: the callback starts once a frame waits, so the
    // writer has 20 ms in hand for the rest. With no buffer, a writer held up for a millisecond
    // (a loaded or sanitized build) would let it run dry inside the tone and fade the rest in.
    m_config->setAudioBufferLen(1);
    const QVector<std::int16_t> tone = sine(1920, 500, 9000);
    audio->playPcm(bytesOf(tone));
    QTRY_VERIFY_WITH_TIMEOUT(main->waitingPieces() == 0, waitMs);
    main->stopPlaying();
    const QVector<std::int16_t> left = VirtualSoundDevices::channel(
            VirtualSoundDevices::readSamples(m_devices->speakerFile("dz_speaker2")), 0);
    // The search starts one millisecond into the tone because the start of playback is ramped.
    QVERIFY(VirtualSoundDevices::find(left, tone.mid(48)) >= 0);

    // The cable stream follows its own settings: an output-only stream.
    m_config->setVacOutput("dz_vac_out");
    QVERIFY(audio->cableStream()->isRunning());
    QVERIFY(!audio->cableStream()->hasInput());
    QVERIFY(audio->cableStream()->hasOutput());

    // A microphone that is not there: the stream reopens without it and says so.
    LogCapture log("AudioPlay");
    m_config->setMicrophone("dz_gone");
    QVERIFY(main->isRunning());
    QVERIFY(!main->hasInput());
    // The exact error text is matched, including its leading space.
    QVERIFY(log.contains(" Device INPUT:dz_gone HostApi:ALSA not found", log4cplus::ERROR_LOG_LEVEL));

    // Another host API: nothing of the names is found there, so the stream stays closed.
    m_config->setAudioApi("JACK Audio Connection Kit");
    QVERIFY(!main->isRunning());
    QVERIFY(log.contains(" Input and outout device cannot be open.", log4cplus::ERROR_LOG_LEVEL));
}

void TestAudioManager::failedReopenIsLoggedAndLeavesStreamClosed()
{
    m_config->setMicrophone("dz_mic");
    m_config->setPlayback("dz_speaker");
    AudioManager *audio = manager();
    PortAudioSound *main = audio->mainStream();
    QVERIFY(main->isRunning());

    // The device is in the catalogue, but the file it reads is gone: PortAudio cannot open it.
    QVERIFY(QDir(m_devices->brokenFolder()).removeRecursively());
    LogCapture log("AudioPlay");
    m_config->setMicrophone("dz_broken_in");
    QVERIFY(!main->isRunning());
    QVERIFY2(log.contains("userSelectOtherCaptureDevice(QString) cannot open the stream",
                          log4cplus::ERROR_LOG_LEVEL),
             qPrintable(log.lines().join('\n')));
    // The failed choice is still kept in the settings.
    QCOMPARE(m_config->microphone(), QString("dz_broken_in"));

    // Choosing a working device again reopens the stream.
    m_config->setMicrophone("dz_mic");
    QVERIFY(main->isRunning());
    // Puts the broken device's folder back for the tests that follow.
    QVERIFY(m_devices->install());
}

void TestAudioManager::streamThatCannotOpenAtStartStaysClosed_data()
{
    QTest::addColumn<bool>("mainBroken");
    QTest::newRow("main stream") << true;
    QTest::newRow("cable stream") << false;
}

void TestAudioManager::streamThatCannotOpenAtStartStaysClosed()
{
    QFETCH(bool, mainBroken);

    // The device is in the catalogue, but the file it reads is gone: PortAudio cannot open it.
    QVERIFY(QDir(m_devices->brokenFolder()).removeRecursively());
    // The guard reinstalls the devices even when a check returns early.
    const auto restore = qScopeGuard([this] { QVERIFY(m_devices->install()); });
    // The broken stream also names a playback device and the other stream names none:
    // PortAudio's ALSA layer itself may crash when a device fails to open while another stream
    // runs, or when it is the one device of a capture-only stream.
    if (mainBroken) {
        m_config->setPlayback("dz_speaker");
        m_config->setMicrophone("dz_broken_in");
    } else {
        m_config->setVacOutput("dz_vac_out");
        m_config->setVacInput("dz_broken_in");
    }
    LogCapture log("AudioManager");
    // Created after the settings, so both streams try to open at construction.
    AudioManager *audio = manager();
    PortAudioSound *survivor = mainBroken ? audio->cableStream() : audio->mainStream();
    PortAudioSound *broken = mainBroken ? audio->mainStream() : audio->cableStream();
    // The stream stays, closed: the other threads may hold it, and it opens once its device is
    // usable and chosen again.
    QVERIFY(survivor && broken);
    QVERIFY(!broken->isRunning());
    // The error names which stream failed.
    QVERIFY2(log.contains(mainBroken ? " main stream: " : " cable stream: ", log4cplus::ERROR_LOG_LEVEL),
             qPrintable(log.lines().join('\n')));

    // The manager goes on with the other stream and the observers.
    RecordingObserver observer;
    audio->subscribePcmObserver(&observer);
    // Stopped so that received audio stays queued and can be counted.
    survivor->stopPlaying();
    settleStreams(audio);
    // 960 samples give 20 pieces, plus one priority piece of sidetone, which only the main stream
    // gets.
    audio->playPcm(bytesOf(sine(960, 440, 8000)));
    audio->playCwKey(bytesOf(QVector<std::int16_t>(frames, 6000)));
    QCOMPARE(observer.blocks.size(), std::size_t(1));
    QCOMPARE(survivor->waitingPieces(), std::size_t(20));
    QCOMPARE(survivor->waitingPriorityPieces(), std::size_t(mainBroken ? 0 : 1));
    audio->resetAudioCaptureType();
    // The reset still reaches the surviving stream.
    QVERIFY(survivor->isResetRequested());
    audio->stopAll();
    audio->unsubscribePcmObserver(&observer);

    // With the folder back, choosing the device again opens the stream that had failed, with its
    // input.
    QVERIFY(m_devices->install());
    if (mainBroken)
        m_config->setMicrophone("dz_mic");
    else
        m_config->setVacInput("dz_vac_in");
    QVERIFY(broken->isRunning());
    QVERIFY(broken->hasInput());
}

void TestAudioManager::captureOnlyDeviceStillDeliversMicrophone()
{
    m_config->setMicrophone("dz_capture_only");
    // getInstance is used directly: the capture-only stream has no output to settle.
    AudioManager *audio = AudioManager::getInstance();
    FrameCollector collector(audio);
    QVERIFY(audio->mainStream()->isRunning());
    QVERIFY(audio->mainStream()->hasInput());
    QVERIFY(!audio->mainStream()->hasOutput());
    audio->setAudioCaptureTypeToMic();
    // At least five frames prove that the microphone alone keeps delivering.
    QTRY_VERIFY_WITH_TIMEOUT(collector.count() >= 5, waitMs);
    audio->resetAudioCaptureType();
    // The sources are copied under the collector's lock before being read.
    QCOMPARE(collector.sources().first(), Mic);
}

void TestAudioManager::callbackThreadRunsAtRealtimePriority()
{
    // The callback must never wait for ordinary work: like a sound server's, its thread runs at
    // real-time priority where the system allows it, above the thread that frames its audio.
    if (!realtimeAllowed())
        QSKIP("this process may not use real-time priority");
    AudioManager *audio = manager();
    // No FIFO thread exists before any stream runs.
    QCOMPARE(realtimeThreads(), QList<int>());
    m_config->setMicrophone("dz_mic");
    m_config->setPlayback("dz_speaker");
    QVERIFY(audio->mainStream()->isRunning());
    // The thread is raised by its first callback: on a loaded machine that can come late, so the
    // priority is judged once the stream has delivered audio.
    FrameCollector collector(audio);
    audio->setAudioCaptureTypeToMic();
    QTRY_VERIFY_WITH_TIMEOUT(collector.count() >= 2, 2 * waitMs);
    audio->resetAudioCaptureType();
    // Exactly one thread, the callback's, runs at callbackPriority.
    QTRY_COMPARE_WITH_TIMEOUT(realtimeThreads(), QList<int>{PortAudioSound::callbackPriority}, waitMs);
    audio->stopAll();
    // Stopping the streams leaves no real-time thread behind.
    QCOMPARE(realtimeThreads(), QList<int>());
}

void TestAudioManager::signalGoesRoundTheWholePath()
{
    m_config->setMicrophone("dz_mic");
    m_config->setPlayback("dz_speaker");
    AudioManager *audio = AudioManager::getInstance();
    PortAudioSound *main = audio->mainStream();
    QVERIFY(main->isRunning());
    FrameCollector collector(audio);

    // Transmit: 1 kHz from the microphone file, captured 1 ms at a time, becomes 20 ms frames.
    constexpr int sent = 41;
    audio->setAudioCaptureTypeToMic();
    QTRY_VERIFY_WITH_TIMEOUT(collector.count() >= std::size_t(sent), waitMs);
    audio->resetAudioCaptureType();
    // Stopped so that the receive side queues instead of playing at once.
    main->stopPlaying();
    std::vector<Buffer> frames = collector.frames();
    // The collector may have more frames than needed; only the first 41 are used.
    frames.resize(sent);
    QVERIFY(collector.sources().count(Mic) == collector.sources().size());

    // What the far end decodes from them.
    OpusDecoder *decoder = opus_decoder_create(48000, 1, nullptr);
    QVector<std::int16_t> decoded;
    for (const Buffer &frame : frames) {
        // Each frame must fit one 600-byte datagram payload.
        QVERIFY(!frame.empty() && frame.size() <= 600);
        std::array<std::int16_t, 960> pcm{};
        QCOMPARE(opus_decode(decoder, frame.data(), opus_int32(frame.size()), pcm.data(), 960, 0), 960);
        decoded += QVector<std::int16_t>(pcm.begin(), pcm.end());
    }
    opus_decoder_destroy(decoder);

    // Receive: the same frames come back. The stream was stopped, so the first block only
    // clears the stale buffer; the other 40 (800 pieces) fill it past its 100 pieces.
    audio->playOpus(frames[0]);
    QCOMPARE(main->waitingPieces(), std::size_t(0));
    for (int i = 1; i < sent; ++i)
        audio->playOpus(frames[std::size_t(i)]);
    QCOMPARE(main->waitingPieces(), std::size_t(800));
    // 800 pieces are well past the 100 that a buffer length of 5 gives, so the stream is primed.
    QVERIFY(main->isPrimed());
    main->startPlaying();
    QVERIFY(main->isRunning());
    QTRY_VERIFY_WITH_TIMEOUT(main->waitingPieces() == 0, waitMs);
    main->stopPlaying();

    const QVector<std::int16_t> recorded = VirtualSoundDevices::readSamples(m_devices->speakerFile());
    const QVector<std::int16_t> left = VirtualSoundDevices::channel(recorded, 0);
    const QVector<std::int16_t> right = VirtualSoundDevices::channel(recorded, 1);
    QCOMPARE(left.size(), right.size());
    // The mono signal is written identically to both channels.
    QVERIFY(left == right);

    // The first decoded frame was dropped by the reset, and playback starts ramped.
    const QVector<std::int16_t> expected = fadedIn(decoded.mid(960));
    // A 10 ms stretch that begins after the ramp is searched for, then the position is moved back
    // 48 samples to the start of the block.
    const qsizetype start = VirtualSoundDevices::find(left, expected.mid(48, 480)) - 48;
    QVERIFY2(start >= 0, "the decoded audio is not in the playback file");
    QVERIFY(VirtualSoundDevices::isSilent(left, 0, start));
    // No gap after priming: all 800 ms in one piece, the first millisecond ramped up.
    QCOMPARE(left.mid(start, expected.size()), expected);
    // The played audio ends with at least a millisecond of silence after it.
    QVERIFY(VirtualSoundDevices::isSilent(left, start + expected.size(), start + expected.size() + 48));

    // And it is still the microphone's signal: 1 kHz at the level it was captured with.
    const QVector<std::int16_t> steady = left.mid(start + 4800, 28800);
    QVERIFY2(std::abs(frequency(steady) - 1000.0) < 10.0, qPrintable(QString::number(frequency(steady))));
    const double level = rms(steady) / rms(m_micSignal);
    // The level must be within 10 % of the microphone file's RMS.
    QVERIFY2(level > 0.9 && level < 1.1, qPrintable(QString::number(level)));
}

void TestAudioManager::sidetonePreemptsReceiveAudioOnTheDevice()
{
    m_config->setPlayback("dz_speaker");
    AudioManager *audio = AudioManager::getInstance();
    PortAudioSound *main = audio->mainStream();
    QVERIFY(main->isRunning());
    // Stopped so the receive audio queues.
    main->stopPlaying();

    // Receive audio waits in the jitter buffer when 30 ms of sidetone come.
    audio->playPcm(Buffer());
    // Six 20 ms blocks of constant 1000 make 120 pieces, past the 100 needed for priming.
    for (int i = 0; i < 6; ++i)
        audio->playPcm(bytesOf(QVector<std::int16_t>(960, 1000)));
    QVERIFY(main->isPrimed());
    // 1440 samples are 30 ms of sidetone.
    const QVector<std::int16_t> sidetone = sine(1440, 700, 8000);
    audio->playCwKey(bytesOf(sidetone));
    main->startPlaying();
    // Waits until the sidetone has taken over and played out; the receive pieces are gone too,
    // dropped rather than played after it.
    QTRY_VERIFY_WITH_TIMEOUT(main->isPriorityActive() && main->waitingPriorityPieces() == 0, waitMs);
    QCOMPARE(main->waitingPieces(), std::size_t(0));

    // Then receive audio comes back and refills the buffer before it plays. Opening the stream
    // asked for a buffer reset, which the first block honours.
    audio->playPcm(Buffer());
    // The 997-sample pattern makes each position recognisable, so the search cannot match the
    // wrong place.
    QVector<std::int16_t> receive(6 * 960);
    for (int i = 0; i < receive.size(); ++i)
        receive[i] = static_cast<std::int16_t>(2000 + i % 997);
    for (int i = 0; i < 6; ++i)
        audio->playPcm(bytesOf(receive.mid(i * 960, 960)));
    QTRY_VERIFY_WITH_TIMEOUT(main->waitingPieces() == 0, waitMs);
    main->stopPlaying();

    const QVector<std::int16_t> left
            = VirtualSoundDevices::channel(VirtualSoundDevices::readSamples(m_devices->speakerFile()), 0);
    const qsizetype sidetoneAt = VirtualSoundDevices::find(left, sidetone);
    QVERIFY2(sidetoneAt >= 0, "the sidetone was not played unchanged");
    QVERIFY(VirtualSoundDevices::isSilent(left, 0, sidetoneAt));
    // No millisecond of the constant-1000 receive audio reached the device.
    QCOMPARE(VirtualSoundDevices::find(left, QVector<std::int16_t>(frames, 1000)), qsizetype(-1));

    const QVector<std::int16_t> expected = fadedIn(receive);
    // Searched for only after the sidetone's position, and moved back past the ramped first
    // millisecond.
    const qsizetype receiveAt = VirtualSoundDevices::find(left, expected.mid(48, 480), sidetoneAt) - 48;
    QVERIFY2(receiveAt >= sidetoneAt + sidetone.size(), "receive audio did not come back after the sidetone");
    QVERIFY(VirtualSoundDevices::isSilent(left, sidetoneAt + sidetone.size(), receiveAt));
    QCOMPARE(left.mid(receiveAt, expected.size()), expected);
}

QTEST_GUILESS_MAIN(TestAudioManager)
#include "tst_audiomanager.moc"
