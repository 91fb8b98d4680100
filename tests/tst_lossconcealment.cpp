// Receive audio over a bad link: crafted sequences of Opus frames (lost, late, reordered, a new
// stream) go through the real decoder into a real PortAudio stream on a virtual sound device,
// and what the device played is read back: every 20 ms in its place, no frame twice, none out of
// order, the gaps filled by the decoder's concealment.
#include "AudioApi.h"
#include "AudioManager.h"
#include "Config.h"
#include "LogCapture.h"
#include "PlayoutOrder.h"
#include "PortAudioSound.h"
#include "VirtualSoundDevices.h"

#include <QtTest>

#include <opus/opus.h>
#include <portaudiocpp/System.hxx>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>
#include <map>

namespace {

constexpr int waitMs = 10000;
constexpr int frameSamples = 960;
constexpr double pi = 3.14159265358979323846;

// Each frame of a crafted sequence is a tone of its own, so the played audio shows which frame
// filled which 20 ms.
double toneFor(int index)
{
    return 600.0 + 250.0 * index;
}

// Power of one frequency in a block of samples (Goertzel).
double powerAt(const QVector<std::int16_t> &samples, double hertz)
{
    const double coefficient = 2 * std::cos(2 * pi * hertz / 48000.0);
    double previous = 0;
    double beforePrevious = 0;
    for (std::int16_t sample : samples) {
        const double current = sample + coefficient * previous - beforePrevious;
        beforePrevious = previous;
        previous = current;
    }
    return previous * previous + beforePrevious * beforePrevious - coefficient * previous * beforePrevious;
}

double rms(const QVector<std::int16_t> &samples)
{
    double sum = 0;
    for (std::int16_t s : samples)
        sum += double(s) * s;
    return samples.isEmpty() ? 0 : std::sqrt(sum / double(samples.size()));
}

// One Opus packet per sequence number, encoded in the order of the numbers as a box would.
std::map<int, Buffer> encodeFrames(const QList<int> &sequences, std::map<int, int> &toneIndex)
{
    QList<int> distinct = sequences;
    std::sort(distinct.begin(), distinct.end());
    distinct.erase(std::unique(distinct.begin(), distinct.end()), distinct.end());
    int error = 0;
    OpusEncoder *encoder = opus_encoder_create(48000, 1, OPUS_APPLICATION_AUDIO, &error);
    std::map<int, Buffer> packets;
    std::int64_t sample = 0;
    for (qsizetype i = 0; i < distinct.size(); ++i) {
        toneIndex[distinct[i]] = int(i);
        std::int16_t pcm[frameSamples];
        for (int s = 0; s < frameSamples; ++s, ++sample)
            pcm[s] = static_cast<std::int16_t>(
                    std::lround(8000 * std::sin(2 * pi * toneFor(int(i)) * double(sample) / 48000.0)));
        unsigned char packet[600];
        const int bytes = encoder ? opus_encode(encoder, pcm, frameSamples, packet, int(sizeof packet)) : -1;
        packets[distinct[i]] = bytes > 0 ? Buffer(packet, packet + bytes) : Buffer();
    }
    if (encoder)
        opus_encoder_destroy(encoder);
    return packets;
}

} // namespace

class TestLossConcealment : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();
    void cleanupTestCase();

    void playoutOrder_data();
    void playoutOrder();
    void pauseStartsANewStream_data();
    void pauseStartsANewStream();
    void craftedSequencesOnTheDevice_data();
    void craftedSequencesOnTheDevice();
    void lateFrameLeavesNoTraceInTheLog();

private:
    std::unique_ptr<VirtualSoundDevices> m_devices;
    std::unique_ptr<Config> m_config;
};

void TestLossConcealment::initTestCase()
{
    qputenv("JACK_NO_START_SERVER", "1");
    LogCapture::initialise();
    QCoreApplication::setOrganizationName("ZarerOruviv");
    QCoreApplication::setApplicationName("DezavUzavazIzirer");
    m_devices = std::make_unique<VirtualSoundDevices>(QDir::currentPath());
    QVERIFY2(m_devices->install(),
             "run through tests/isolated: the devices need a settings folder of their own");
    portaudio::System::initialize();
    AudioApi::instance()->refresh();
    m_config = std::make_unique<Config>();
}

void TestLossConcealment::init()
{
    m_config->setAudioApi("ALSA");
    m_config->setMicrophone("");
    m_config->setPlayback("dz_speaker");
    m_config->setVacApi("ALSA");
    m_config->setVacInput("");
    m_config->setVacOutput("");
    m_config->setPlaybackLevel(100);
    // Playback starts with the first piece: short sequences play too.
    m_config->setAudioBufferLen(0);
}

void TestLossConcealment::cleanup()
{
    AudioManager::resetInstance();
}

void TestLossConcealment::cleanupTestCase()
{
    m_config.reset();
    if (portaudio::System::exists())
        portaudio::System::terminate();
}

void TestLossConcealment::playoutOrder_data()
{
    QTest::addColumn<QList<int>>("sequences");
    QTest::addColumn<bool>("concealment");
    // One letter a frame: p played, s a stream started, l left out as late (L where concealment
    // had filled its place in: late, not lost); then the number of frames filled in before it.
    QTest::addColumn<QString>("expected");

    constexpr int top = std::numeric_limits<std::int32_t>::max();
    QTest::newRow("in order") << QList<int>{7, 8, 9} << true << "s0 p0 p0";
    QTest::newRow("one lost") << QList<int>{7, 8, 10} << true << "s0 p0 p1";
    QTest::newRow("five lost: the longest gap filled") << QList<int>{7, 13} << true << "s0 p5";
    QTest::newRow("six lost: a new stream") << QList<int>{7, 14, 15} << true << "s0 s0 p0";
    QTest::newRow("one lost, concealment off") << QList<int>{7, 8, 10} << false << "s0 p0 p0";
    QTest::newRow("late after its place was filled") << QList<int>{7, 9, 8, 10} << true << "s0 p1 L0 p0";
    QTest::newRow("late twice: the second a duplicate") << QList<int>{7, 9, 8, 8} << true << "s0 p1 L0 l0";
    QTest::newRow("late behind later gaps")
            << QList<int>{7, 10, 12, 9, 11, 8, 13} << true << "s0 p2 p1 L0 L0 L0 p0";
    QTest::newRow("late, concealment off") << QList<int>{7, 9, 8} << false << "s0 p0 l0";
    QTest::newRow("late across a new stream") << QList<int>{7, 9, 20, 8} << true << "s0 p1 s0 l0";
    QTest::newRow("twice") << QList<int>{7, 8, 8, 9} << true << "s0 p0 l0 p0";
    QTest::newRow("fifty back: still late") << QList<int>{100, 50, 101} << true << "s0 l0 p0";
    QTest::newRow("fifty-one back: numbering restarted") << QList<int>{100, 49, 50} << true << "s0 s0 p0";
    QTest::newRow("restart at 1") << QList<int>{5000, 1, 2} << true << "s0 s0 p0";
    QTest::newRow("wrap to 1 after the top") << QList<int>{top - 1, top, 1, 2} << true << "s0 p0 s0 p0";
    QTest::newRow("negative numbers") << QList<int>{-3, -2, 0} << true << "s0 p0 p1";
}

void TestLossConcealment::playoutOrder()
{
    QFETCH(QList<int>, sequences);
    QFETCH(bool, concealment);
    QFETCH(QString, expected);

    PlayoutOrder order;
    order.setConcealment(concealment);
    QStringList decisions;
    std::int64_t now = 5000;
    for (int sequence : sequences) {
        const PlayoutOrder::Decision decision = order.next(sequence, now += 20);
        const char *action = decision.action == PlayoutOrder::Action::Play ? "p"
                             : decision.action == PlayoutOrder::Action::DropLate
                                     ? (decision.filledIn ? "L" : "l")
                                     : "s";
        decisions << QString("%1%2").arg(action).arg(decision.conceal);
    }
    QCOMPARE(decisions.join(' '), expected);
}

void TestLossConcealment::pauseStartsANewStream_data()
{
    QTest::addColumn<int>("pauseMs");
    QTest::addColumn<int>("action");

    // The box restarted its numbering at 1 after a short stream of 30 frames.
    QTest::newRow("a second: still the old stream, frame late")
            << 1000 << int(PlayoutOrder::Action::DropLate);
    QTest::newRow("just over a second: a new stream") << 1001 << int(PlayoutOrder::Action::StartStream);
}

void TestLossConcealment::pauseStartsANewStream()
{
    QFETCH(int, pauseMs);
    QFETCH(int, action);

    PlayoutOrder order;
    for (int sequence = 1; sequence <= 30; ++sequence)
        order.next(sequence, sequence * 20);
    QCOMPARE(int(order.next(1, 30 * 20 + pauseMs).action), action);
}

void TestLossConcealment::craftedSequencesOnTheDevice_data()
{
    QTest::addColumn<QList<int>>("sequences");
    QTest::addColumn<bool>("concealment");
    // What fills each 20 ms of the played audio: a frame's sequence number, or C for a frame
    // filled in by concealment.
    QTest::addColumn<QString>("played");
    QTest::addColumn<int>("concealed");
    QTest::addColumn<int>("late");
    // The buffer's depth follows the link ("Auto") instead of starting with the first piece.
    QTest::addColumn<bool>("autoDepth");

    QTest::newRow("clean") << QList<int>{1, 2, 3, 4} << true << "1 2 3 4" << 0 << 0 << false;
    QTest::newRow("one lost") << QList<int>{1, 2, 3, 5, 6, 7} << true << "1 2 3 C 5 6 7" << 1 << 0 << false;
    QTest::newRow("three lost") << QList<int>{1, 2, 3, 7, 8} << true << "1 2 3 C C C 7 8" << 3 << 0 << false;
    QTest::newRow("five lost") << QList<int>{1, 2, 8, 9} << true << "1 2 C C C C C 8 9" << 5 << 0 << false;
    QTest::newRow("six lost: a new stream")
            << QList<int>{1, 2, 9, 10} << true << "1 2 9 10" << 0 << 0 << false;
    QTest::newRow("one late") << QList<int>{1, 2, 4, 3, 5, 6} << true << "1 2 C 4 5 6" << 1 << 1 << false;
    QTest::newRow("reordered pairs") << QList<int>{1, 3, 2, 5, 4, 6} << true << "1 C 3 C 5 6" << 2 << 2
                                     << false;
    QTest::newRow("one twice") << QList<int>{1, 2, 2, 3} << true << "1 2 3" << 0 << 1 << false;
    QTest::newRow("sequence restart")
            << QList<int>{100, 101, 102, 1, 2, 3} << true << "100 101 102 1 2 3" << 0 << 0 << false;
    QTest::newRow("one lost, auto depth")
            << QList<int>{1, 2, 3, 5, 6, 7} << true << "1 2 3 C 5 6 7" << 1 << 0 << true;
    QTest::newRow("three lost, one late, auto depth")
            << QList<int>{1, 2, 3, 7, 8, 6, 9} << true << "1 2 3 C C C 7 8 9" << 3 << 1 << true;
    QTest::newRow("one lost, concealment off")
            << QList<int>{1, 2, 3, 5, 6} << false << "1 2 3 5 6" << 0 << 0 << false;
    QTest::newRow("one late, concealment off")
            << QList<int>{1, 2, 4, 3, 5} << false << "1 2 4 5" << 0 << 1 << false;
}

void TestLossConcealment::craftedSequencesOnTheDevice()
{
    QFETCH(QList<int>, sequences);
    QFETCH(bool, concealment);
    QFETCH(QString, played);
    QFETCH(int, concealed);
    QFETCH(int, late);
    QFETCH(bool, autoDepth);

    m_config->setAudioBufferLen(autoDepth ? Audio::autoBufferLen : 0);
    std::map<int, int> toneIndex;
    const std::map<int, Buffer> packets = encodeFrames(sequences, toneIndex);
    const QStringList places = played.split(' ');

    AudioManager *audio = AudioManager::getInstance();
    PortAudioSound *main = audio->mainStream();
    QVERIFY(main->isRunning());
    QCOMPARE(main->isAdaptiveDepth(), autoDepth);
    // The frames wait in the jitter buffer while the stream is closed, then play in one go.
    main->stopPlaying();
    audio->playPcm(Buffer()); // the stop's buffer reset
    audio->setLossConcealment(concealment);
    for (int sequence : sequences)
        audio->playOpus(packets.at(sequence), sequence);
    QCOMPARE(int(audio->concealedFrames()), concealed);
    QCOMPARE(int(audio->lateFramesDropped()), late);
    // Every frame and every filled-in one takes 20 ms, no more, no less.
    QCOMPARE(int(main->waitingPieces()), int(places.size()) * 20);

    main->startPlaying();
    QTRY_VERIFY_WITH_TIMEOUT(main->waitingPieces() == 0, waitMs);
    main->stopPlaying();

    const QVector<std::int16_t> left
            = VirtualSoundDevices::channel(VirtualSoundDevices::readSamples(m_devices->speakerFile()), 0);
    qsizetype last = left.size() - 1;
    while (last >= 0 && left[last] == 0)
        --last;
    QVERIFY2(last >= 0, "nothing was played");
    const qsizetype start = last + 1 - places.size() * frameSamples;
    QVERIFY2(start >= 0, "less played than the frames hold");
    // Silence before, then sound within the first 5 ms (the codec's delay, the fade-in): the
    // played audio is exactly as long as the frames.
    QVERIFY(VirtualSoundDevices::isSilent(left, 0, start));
    QVERIFY2(!VirtualSoundDevices::isSilent(left, start, start + 240), "played audio longer than expected");

    for (qsizetype place = 0; place < places.size(); ++place) {
        // The middle of the 20 ms, clear of the codec's delay and the next frame's onset.
        const QVector<std::int16_t> middle = left.mid(start + place * frameSamples + 240, 480);
        const QString what = places[place];
        if (what == "C") {
            QVERIFY2(rms(middle) > 50, qPrintable(QString("a hole at %1 ms").arg(place * 20)));
            continue;
        }
        const int expectedTone = toneIndex.at(what.toInt());
        int loudest = -1;
        double loudestPower = -1;
        for (int tone = 0; tone < int(toneIndex.size()); ++tone) {
            const double power = powerAt(middle, toneFor(tone));
            if (power > loudestPower) {
                loudestPower = power;
                loudest = tone;
            }
        }
        QVERIFY2(loudest == expectedTone, qPrintable(QString("at %1 ms: frame of tone %2 where %3 belongs")
                                                             .arg(place * 20)
                                                             .arg(loudest)
                                                             .arg(what)));
    }
}

void TestLossConcealment::lateFrameLeavesNoTraceInTheLog()
{
    // Late and concealed frames are counted, not logged: a bad link must not flood the log.
    std::map<int, int> toneIndex;
    const std::map<int, Buffer> packets = encodeFrames({1, 2, 3, 4}, toneIndex);
    AudioManager *audio = AudioManager::getInstance();
    LogCapture log("AudioManager");
    for (int sequence : {1, 3, 2, 4})
        audio->playOpus(packets.at(sequence), sequence);
    QCOMPARE(int(audio->concealedFrames()), 1);
    QCOMPARE(int(audio->lateFramesDropped()), 1);
    QVERIFY2(log.lines().isEmpty(), qPrintable(log.lines().join('\n')));
}

QTEST_GUILESS_MAIN(TestLossConcealment)
#include "tst_lossconcealment.moc"
