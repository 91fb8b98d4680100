// The receive buffer's "Auto" depth: its rules on crafted arrival schedules (no clock), and a
// stream fed blocks at crafted times while its callback is called as the sound device would.
#include "AdaptiveJitterBuffer.h"
#include "LogCapture.h"
#include "PieceSplice.h"
#include "PortAudioSound.h"

#include <QtTest>

#include <algorithm>
#include <array>
#include <cstring>
#include <random>
#include <vector>

namespace {

constexpr std::int64_t ms = 1000;
constexpr int framePieces = 20;

// A playout that takes one piece a millisecond once started, as the stream's callback does.
class Playout
{
public:
    explicit Playout(AdaptiveJitterBuffer &buffer)
        : m_buffer(buffer)
    {}

    // A 20 ms frame (or `frames` of them, the first ones concealed) arrives at atUs.
    AdaptiveJitterBuffer::Arrival arrive(std::int64_t atUs, int frames = 1)
    {
        drainUntil(atUs);
        // The stream's writer learns of it when the next block comes.
        if (m_dried)
            m_buffer.ranDry(atUs);
        m_dried = false;
        lowestWaiting = std::min(lowestWaiting, m_waiting);
        // The concealed frames are written first, one block each, as the receive path does.
        AdaptiveJitterBuffer::Arrival arrival;
        for (int frame = 0; frame < frames; ++frame) {
            const bool concealed = frame < frames - 1;
            arrival = m_buffer.arrived(atUs, framePieces, std::size_t(m_waiting), concealed);
            m_waiting += framePieces - (arrival.spliceOnePiece ? 1 : 0);
            splices += arrival.spliceOnePiece ? 1 : 0;
        }
        if (!m_playing && m_waiting > arrival.depthPieces)
            m_playing = true;
        return arrival;
    }

    int waiting() const { return m_waiting; }

    int splices = 0;
    int dryOuts = 0;
    // The least audio that waited when a frame came, since the test last set it.
    int lowestWaiting = 1 << 30;

private:
    void drainUntil(std::int64_t atUs)
    {
        for (; m_clockUs + ms <= atUs; m_clockUs += ms) {
            if (!m_playing)
                continue;
            if (m_waiting == 0) {
                m_playing = false;
                ++dryOuts;
                m_dried = true;
                continue;
            }
            --m_waiting;
        }
    }

    AdaptiveJitterBuffer &m_buffer;
    std::int64_t m_clockUs = 0;
    int m_waiting = 0;
    bool m_playing = false;
    bool m_dried = false;
};

// Frame n is sent at n × 20 ms and arrives after a delay of 0..jitter ms (fixed seed).
class Schedule
{
public:
    explicit Schedule(int jitterMs, unsigned seed = 35)
        : m_jitterMs(jitterMs)
        , m_random(seed)
    {}

    std::int64_t arrivalUs(int frame)
    {
        const int delay = m_jitterMs > 0 ? int(m_random() % unsigned(m_jitterMs * ms + 1)) : 0;
        return std::int64_t(frame) * 20 * ms + delay;
    }

private:
    int m_jitterMs;
    std::mt19937 m_random;
};

// Jittered arrivals can overtake each other on the wire; the client plays them in order, so
// each frame is taken as arriving no earlier than the one before it.
int runFrames(Playout &playout, Schedule &schedule, int from, int count, std::int64_t &lastUs)
{
    int depth = 0;
    for (int frame = from; frame < from + count; ++frame) {
        lastUs = std::max(lastUs, schedule.arrivalUs(frame));
        depth = playout.arrive(lastUs).depthPieces;
    }
    return depth;
}

Buffer rampBlock(std::int16_t &next, int samples)
{
    Buffer bytes(std::size_t(samples) * 2);
    for (int i = 0; i < samples; ++i) {
        const std::int16_t value = next++;
        std::memcpy(bytes.data() + 2 * i, &value, 2);
    }
    return bytes;
}

} // namespace

class TestAdaptiveJitterBuffer : public QObject
{
    Q_OBJECT

private slots:

    void initTestCase() { LogCapture::initialise(); }

    void depthFollowsTheJitter_data();
    void depthFollowsTheJitter();
    void startsDeepUntilTheLinkIsKnown();
    void growsAtOnceOnALateFrame();
    void shrinksSlowlyAfterTheLateFramesEnd();
    void aLoneOutlierIsHeldThreeSecondsRepeatedOnesTwenty();
    void runningDryGrowsTheDepth();
    void aConcealedFrameCountsAsLateness();
    void lossyLinkCoversRunsOfLossesNotYetSeen_data();
    void lossyLinkCoversRunsOfLossesNotYetSeen();
    void anOvertakenFrameIsNoLoss();
    void aPauseForgetsTheLosses();
    void comesBackAfterAStepOfReorderingJitter();
    void aPauseStartsTheTimingAfresh();
    void spliceTakesOutThePieceLeastHeard_data();
    void spliceTakesOutThePieceLeastHeard();
    void streamPlaysInOrderNothingTwice();
    void streamPrimesByTheAgeOfTheWaitingAudio();
    void autoSettingAndNumericLengths();
};

void TestAdaptiveJitterBuffer::depthFollowsTheJitter_data()
{
    QTest::addColumn<int>("jitterMs");
    QTest::addColumn<int>("lowest");
    QTest::addColumn<int>("highest");
    // The greatest lateness of twenty seconds plus the 6 ms margin.
    QTest::newRow("clean") << 0 << 6 << 6;
    QTest::newRow("5 ms") << 5 << 9 << 11;
    QTest::newRow("20 ms") << 20 << 23 << 26;
    QTest::newRow("40 ms") << 40 << 42 << 46;
}

void TestAdaptiveJitterBuffer::depthFollowsTheJitter()
{
    QFETCH(int, jitterMs);
    QFETCH(int, lowest);
    QFETCH(int, highest);
    AdaptiveJitterBuffer buffer;
    Playout playout(buffer);
    Schedule schedule(jitterMs);
    std::int64_t lastUs = 0;
    runFrames(playout, schedule, 0, 1400, lastUs);
    playout.lowestWaiting = 1 << 30;
    const int depth = runFrames(playout, schedule, 1400, 100, lastUs); // 30 s in all
    QVERIFY2(depth >= lowest && depth <= highest, qPrintable(QString::number(depth)));
    // Nothing ran dry, and the waiting audio came down to the depth.
    QCOMPARE(playout.dryOuts, 0);
    QVERIFY2(playout.lowestWaiting <= depth + AdaptiveJitterBuffer::shrinkHysteresisPieces + 1,
             qPrintable(QString::number(playout.lowestWaiting)));
}

void TestAdaptiveJitterBuffer::startsDeepUntilTheLinkIsKnown()
{
    AdaptiveJitterBuffer buffer;
    QCOMPARE(buffer.depthPieces(), AdaptiveJitterBuffer::initialPieces);
    Playout playout(buffer);
    Schedule clean(0);
    std::int64_t lastUs = 0;
    QCOMPARE(runFrames(playout, clean, 0, AdaptiveJitterBuffer::settledArrivals - 1, lastUs),
             AdaptiveJitterBuffer::initialPieces);
    QCOMPARE(runFrames(playout, clean, AdaptiveJitterBuffer::settledArrivals - 1, 1, lastUs),
             AdaptiveJitterBuffer::marginPieces);
}

void TestAdaptiveJitterBuffer::growsAtOnceOnALateFrame()
{
    AdaptiveJitterBuffer buffer;
    Playout playout(buffer);
    Schedule clean(0);
    std::int64_t lastUs = 0;
    runFrames(playout, clean, 0, 250, lastUs);
    QCOMPARE(buffer.depthPieces(), AdaptiveJitterBuffer::marginPieces);
    // Frame 250 comes 35 ms late, the next ones on time again (a burst behind it).
    const auto late = playout.arrive(250 * 20 * ms + 35 * ms);
    QVERIFY2(late.depthPieces >= 35 + AdaptiveJitterBuffer::marginPieces,
             qPrintable(QString::number(late.depthPieces)));
    QVERIFY(!late.spliceOnePiece);
}

void TestAdaptiveJitterBuffer::shrinksSlowlyAfterTheLateFramesEnd()
{
    AdaptiveJitterBuffer buffer;
    Playout playout(buffer);
    Schedule jittery(40);
    std::int64_t lastUs = 0;
    const int deep = runFrames(playout, jittery, 0, 500, lastUs);
    QVERIFY(deep >= 42);
    const int waitingBefore = playout.waiting();
    const int splicesBefore = playout.splices;
    // The link turns clean: the depth stays while the late frames are in the window.
    Schedule clean(0);
    std::int64_t cleanUs = 0;
    int frame = 500;
    for (; frame < 500 + 400; ++frame) {
        cleanUs = std::max(lastUs, clean.arrivalUs(frame));
        QVERIFY(playout.arrive(cleanUs).depthPieces >= 40);
    }
    // Then the depth falls, and the waiting audio follows it one piece in 50 ms at most.
    const std::int64_t shrinkStartUs = cleanUs;
    for (; frame < 500 + 1800; ++frame)
        playout.arrive(std::max(lastUs, clean.arrivalUs(frame)));
    QCOMPARE(buffer.depthPieces(), AdaptiveJitterBuffer::marginPieces);
    const int spliced = playout.splices - splicesBefore;
    QVERIFY2(spliced > 0, "nothing was taken out");
    QVERIFY(spliced <= int((frame * 20 * ms - shrinkStartUs) / AdaptiveJitterBuffer::shrinkIntervalUs) + 1);
    QVERIFY(playout.waiting() < waitingBefore);
    QCOMPARE(playout.dryOuts, 0);
}

void TestAdaptiveJitterBuffer::aLoneOutlierIsHeldThreeSecondsRepeatedOnesTwenty()
{
    constexpr int margin = AdaptiveJitterBuffer::marginPieces;
    AdaptiveJitterBuffer buffer;
    int frame = 0;
    const auto clean = [&](int frames) {
        int depth = 0;
        for (int end = frame + frames; frame < end; ++frame)
            depth = buffer.arrived(frame * 20 * ms, framePieces, 100).depthPieces;
        return depth;
    };
    const auto late
            = [&](int lateMs) { return buffer.arrived(frame++ * 20 * ms + lateMs * ms, framePieces, 100); };
    QCOMPARE(clean(100), margin);
    QCOMPARE(late(50).depthPieces, 50 + margin);
    // Held for two to three seconds, wherever it fell in its second.
    QCOMPARE(clean(99), 50 + margin);
    QCOMPARE(clean(51), margin);
    // Twice in twenty seconds (a fresh start): held until the first of them has left the window.
    AdaptiveJitterBuffer twice;
    for (int arrival = 0; arrival < 1152; ++arrival) {
        const int lateMs = arrival == 100 ? 50 : arrival == 401 ? 40 : 0;
        const int depth = twice.arrived(arrival * 20 * ms + lateMs * ms, framePieces, 100).depthPieces;
        if (arrival == 1001)
            QCOMPARE(depth, 40 + margin);
        if (arrival == 1151)
            QCOMPARE(depth, margin);
    }

    // A stall holds up many blocks at once: one event, let go of as soon.
    AdaptiveJitterBuffer stalled;
    int depth = 0;
    for (int arrival = 0; arrival < 500; ++arrival) {
        const int lateMs = arrival >= 100 && arrival < 104 ? 80 - 20 * (arrival - 100) : 0;
        depth = stalled.arrived(arrival * 20 * ms + lateMs * ms, framePieces, 100).depthPieces;
        if (arrival == 103 + 99)
            QCOMPARE(depth, 80 + margin);
    }
    QCOMPARE(depth, margin);
}

void TestAdaptiveJitterBuffer::runningDryGrowsTheDepth()
{
    AdaptiveJitterBuffer buffer;
    Playout playout(buffer);
    Schedule clean(0);
    std::int64_t lastUs = 0;
    runFrames(playout, clean, 0, 100, lastUs);
    const int before = buffer.depthPieces();
    buffer.ranDry(lastUs);
    QCOMPARE(buffer.depthPieces(), before + AdaptiveJitterBuffer::dryStepPieces);
    buffer.ranDry(lastUs);
    QCOMPARE(buffer.depthPieces(), before + 2 * AdaptiveJitterBuffer::dryStepPieces);
    // The step fades by a piece in 200 ms.
    runFrames(playout, clean, 100, 30, lastUs);
    QCOMPARE(buffer.depthPieces(), before + 2 * AdaptiveJitterBuffer::dryStepPieces - 3);
    runFrames(playout, clean, 250, 1500, lastUs);
    QCOMPARE(buffer.depthPieces(), before);
}

void TestAdaptiveJitterBuffer::aConcealedFrameCountsAsLateness()
{
    AdaptiveJitterBuffer buffer;
    Playout playout(buffer);
    Schedule clean(0);
    std::int64_t lastUs = 0;
    runFrames(playout, clean, 0, 100, lastUs);
    // Frame 100 was lost: frame 101 comes on time with the concealed frame before it.
    QVERIFY(playout.arrive(101 * 20 * ms, 2).depthPieces >= 20 + AdaptiveJitterBuffer::marginPieces);
    QCOMPARE(playout.dryOuts, 0);
}

void TestAdaptiveJitterBuffer::lossyLinkCoversRunsOfLossesNotYetSeen_data()
{
    QTest::addColumn<double>("lossShare");
    QTest::addColumn<int>("shortestRun");
    QTest::addColumn<int>("longestRun");
    QTest::addColumn<int>("dryOuts");
    // Runs longer than the covered one come less than once in ten minutes (3000 frames a minute);
    // at 15 % the rate seen in twenty seconds lies either side of a step.
    // A link that loses a frame in ten seconds may run dry at its first loss, before any was seen.
    QTest::newRow("clean") << 0.0 << 0 << 0 << 0;
    QTest::newRow("0.2 %") << 0.002 << 1 << 1 << 1;
    QTest::newRow("1 %") << 0.01 << 2 << 2 << 0;
    QTest::newRow("5 %") << 0.05 << 3 << 3 << 0;
    QTest::newRow("15 %") << 0.15 << 5 << 6 << 0;
}

void TestAdaptiveJitterBuffer::lossyLinkCoversRunsOfLossesNotYetSeen()
{
    QFETCH(double, lossShare);
    QFETCH(int, shortestRun);
    QFETCH(int, longestRun);
    QFETCH(int, dryOuts);
    // Ten minutes of 20 ms of jitter with independent losses (fixed seeds).
    AdaptiveJitterBuffer buffer;
    Playout playout(buffer);
    Schedule schedule(20);
    std::mt19937 losses(37);
    std::int64_t lastUs = 0;
    int lost = 0;
    int longestLost = 0;
    for (int frame = 0; frame < 30'000; ++frame) {
        if (double(losses()) / double(std::mt19937::max()) < lossShare) {
            longestLost = std::max(longestLost, ++lost);
            continue;
        }
        lastUs = std::max(lastUs, schedule.arrivalUs(frame));
        playout.arrive(lastUs, lost + 1);
        lost = 0;
    }
    const int covered = buffer.coveredLossRun();
    QVERIFY2(covered >= shortestRun && covered <= longestRun, qPrintable(QString::number(covered)));
    // The runs the window had not seen did not run the buffer dry.
    QVERIFY2(playout.dryOuts <= dryOuts,
             qPrintable(QStringLiteral("%1 dry, longest run %2").arg(playout.dryOuts).arg(longestLost)));
    // And the depth is no more than the jitter, the covered run and the margin.
    const int most = 20 + 20 * covered + AdaptiveJitterBuffer::marginPieces + 2;
    QVERIFY2(buffer.depthPieces() <= most, qPrintable(QString::number(buffer.depthPieces())));
}

void TestAdaptiveJitterBuffer::anOvertakenFrameIsNoLoss()
{
    // One frame in ten is overtaken by the next: concealed when the next comes, then left out
    // when it turns up. Only frames that never come count as losses.
    for (const bool cameLate : {true, false}) {
        AdaptiveJitterBuffer buffer;
        Playout playout(buffer);
        for (int frame = 0; frame < 1000; ++frame) {
            if (frame % 10 == 5)
                continue;
            playout.arrive(frame * 20 * ms, frame % 10 == 6 ? 2 : 1);
            if (frame % 10 == 6 && cameLate)
                buffer.concealedFrameCameLate();
        }
        QCOMPARE(buffer.coveredLossRun() == 0, cameLate);
        // The lateness it brought is still covered.
        QVERIFY(buffer.depthPieces() >= 20 + AdaptiveJitterBuffer::marginPieces);
    }
}

void TestAdaptiveJitterBuffer::aPauseForgetsTheLosses()
{
    // One frame in ten lost, a pause of the sender, the link clean for a while, another pause,
    // then lossy again: after each pause the losses count from nothing, as on a fresh stream.
    AdaptiveJitterBuffer buffer;
    Playout playout(buffer);
    const auto run = [&](int from, int count, bool lossy) {
        for (int frame = from; frame < from + count; ++frame) {
            if (lossy && frame % 10 == 5)
                continue;
            playout.arrive(frame * 20 * ms, lossy && frame % 10 == 6 ? 2 : 1);
        }
    };
    run(0, 3000, true);
    const int lossyRun = buffer.coveredLossRun();
    QVERIFY(lossyRun > 0);
    // Ten clean seconds would not outweigh a minute of losses; the pause before them does.
    run(3100, 500, false);
    QCOMPARE(buffer.coveredLossRun(), 0);
    run(3700, 3000, true);
    QCOMPARE(buffer.coveredLossRun(), lossyRun);
}

void TestAdaptiveJitterBuffer::comesBackAfterAStepOfReorderingJitter()
{
    // Clean for 10 s, 40 ms of jitter for 20 s (frames overtake each other: the client conceals
    // a frame when the next comes first and leaves it out when it turns up), clean again.
    AdaptiveJitterBuffer buffer;
    Playout playout(buffer);
    std::mt19937 random(41);
    std::vector<std::pair<std::int64_t, int>> arrivals;
    for (int frame = 0; frame < 3500; ++frame) {
        const bool jittery = frame >= 500 && frame < 1500;
        const std::int64_t delay = jittery ? std::int64_t(random() % (40 * ms + 1)) : 0;
        arrivals.emplace_back(frame * 20 * ms + delay, frame);
    }
    std::stable_sort(arrivals.begin(), arrivals.end());
    int expected = 0;
    int before = 0;
    double backAtS = -1;
    for (const auto &[atUs, frame] : arrivals) {
        if (frame < expected) {
            buffer.concealedFrameCameLate();
            continue;
        }
        const int depth = playout.arrive(atUs, frame - expected + 1).depthPieces;
        expected = frame + 1;
        if (frame == 499)
            before = depth;
        if (frame > 1500 && backAtS < 0 && depth <= before + 5)
            backAtS = (frame - 1500) * 0.02;
    }
    // Back within 30 s: the late frames leave the twenty seconds' window, the overtaken ones
    // count as no loss, and the waiting audio follows.
    QVERIFY2(backAtS >= 0 && backAtS <= 30, qPrintable(QString::number(backAtS)));
    QCOMPARE(buffer.coveredLossRun(), 0);
    // The step itself runs it dry at most twice (the buffer only grows by priming).
    QVERIFY2(playout.dryOuts <= 2, qPrintable(QString::number(playout.dryOuts)));
}

void TestAdaptiveJitterBuffer::aPauseStartsTheTimingAfresh()
{
    AdaptiveJitterBuffer buffer;
    Playout playout(buffer);
    Schedule jittery(30);
    std::int64_t lastUs = 0;
    const int deep = runFrames(playout, jittery, 0, 200, lastUs);
    // Two seconds of nothing; the next frames come on time: the depth is kept until the new
    // timing is known, then follows it.
    Schedule clean(0);
    std::int64_t cleanUs = 0;
    for (int frame = 300; frame < 300 + AdaptiveJitterBuffer::settledArrivals - 1; ++frame) {
        cleanUs = clean.arrivalUs(frame);
        QCOMPARE(playout.arrive(cleanUs).depthPieces, deep);
    }
    QCOMPARE(playout.arrive(cleanUs + 20 * ms).depthPieces, AdaptiveJitterBuffer::marginPieces);
}

void TestAdaptiveJitterBuffer::spliceTakesOutThePieceLeastHeard_data()
{
    QTest::addColumn<QVector<std::int16_t>>("block");
    QTest::addColumn<int>("quietAt");
    // 20 pieces of a loud tone with one silent stretch of two pieces: the splice falls there.
    QVector<std::int16_t> tone(960);
    for (int i = 0; i < tone.size(); ++i)
        tone[i] = std::int16_t(8000 * std::sin(2 * M_PI * 700 * i / 48000.0));
    for (int quiet : {0, 7, 18}) {
        QVector<std::int16_t> block = tone;
        std::fill(block.begin() + quiet * 48, block.begin() + (quiet + 2) * 48, 0);
        QTest::addRow("quiet at piece %d", quiet) << block << quiet;
    }
}

void TestAdaptiveJitterBuffer::spliceTakesOutThePieceLeastHeard()
{
    QFETCH(QVector<std::int16_t>, block);
    QFETCH(int, quietAt);
    QVector<std::int16_t> spliced = block;
    QCOMPARE(int(PieceSplice::removeOnePiece(spliced.data(), std::size_t(spliced.size()), 48)), 960 - 48);
    spliced.resize(960 - 48);
    // Everything before the quiet stretch and after it is untouched, one piece of silence left.
    QCOMPARE(spliced.mid(0, quietAt * 48), block.mid(0, quietAt * 48));
    QCOMPARE(spliced.mid(quietAt * 48, 48), QVector<std::int16_t>(48, 0));
    QCOMPARE(spliced.mid((quietAt + 1) * 48), block.mid((quietAt + 2) * 48));
    // A block of one piece is left alone.
    std::array<std::int16_t, 48> one{};
    QCOMPARE(int(PieceSplice::removeOnePiece(one.data(), one.size(), 48)), 48);
}

void TestAdaptiveJitterBuffer::streamPlaysInOrderNothingTwice()
{
    PortAudioSound stream(AudioStreamType::Mic);
    stream.setAudioBufferLen(Audio::autoBufferLen);
    QVERIFY(stream.isAdaptiveDepth());
    // A ramp: each piece played starts above where the one before it ended (the splice's
    // cross-fade of a ramp is a ramp too), unless something played twice or out of order. The
    // piece faded in after a wait is left out of the comparison.
    std::int16_t next = 1;
    std::array<std::int16_t, 48> left{};
    std::array<std::int16_t, 48> right{};
    std::int16_t *channels[2] = {left.data(), right.data()};
    int lastPlayed = 0;
    bool silentBefore = true;
    int played = 0;
    int backwards = 0;
    // Five seconds of 40 ms jitter, then clean: after twenty seconds the depth comes down and
    // pieces are spliced out.
    Schedule jittery(40);
    std::int64_t lastUs = 0;
    int nextFrame = 0;
    for (std::int64_t nowUs = 0; nowUs < 40'000 * ms; nowUs += ms) {
        for (;;) {
            const std::int64_t due = nextFrame < 250 ? jittery.arrivalUs(nextFrame) : nextFrame * 20 * ms;
            if (due > nowUs)
                break;
            lastUs = std::max(lastUs, due);
            if (next > 30000)
                next = 1;
            stream.writeRemoteAudioDataAt(rampBlock(next, 960), lastUs);
            ++nextFrame;
        }
        stream.portAudioPlayCallback(nullptr, channels, 48, nullptr, 0);
        QCOMPARE(left, right);
        const bool silent = left[47] == 0;
        if (!silent && !silentBefore) {
            const bool rampRestarted = lastPlayed > 29000 && left[0] < 1000;
            if (left[0] <= lastPlayed && !rampRestarted)
                ++backwards;
        }
        if (!silent) {
            lastPlayed = left[47];
            played += 48;
        }
        silentBefore = silent;
    }
    QCOMPARE(backwards, 0);
    // Nearly everything was played; what is missing went in splices or waits in the buffer.
    QVERIFY2(played > (40'000 - 250) * 48, qPrintable(QString::number(played)));
    QVERIFY2(stream.waitingPieces() < 60, qPrintable(QString::number(stream.waitingPieces())));
}

void TestAdaptiveJitterBuffer::streamPrimesByTheAgeOfTheWaitingAudio()
{
    PortAudioSound stream(AudioStreamType::Mic);
    stream.setAudioBufferLen(Audio::autoBufferLen);
    std::array<std::int16_t, 48> left{};
    std::array<std::int16_t, 48> right{};
    std::int16_t *channels[2] = {left.data(), right.data()};
    std::int16_t next = 1;
    stream.writeRemoteAudioDataAt(rampBlock(next, 960), 0);
    QCOMPARE(stream.audioBufferLen(), AdaptiveJitterBuffer::initialPieces);
    // Silence until the first piece has waited the depth, though less than that waits.
    int silent = 0;
    for (std::int64_t nowUs = 0; !stream.isPrimed() && nowUs < 200 * ms; nowUs += ms) {
        if (nowUs > 0 && nowUs % (20 * ms) == 0)
            stream.writeRemoteAudioDataAt(rampBlock(next, 960), nowUs);
        stream.portAudioPlayCallback(nullptr, channels, 48, nullptr, 0);
        silent += left[47] == 0 ? 1 : 0;
    }
    QCOMPARE(silent, AdaptiveJitterBuffer::initialPieces);
    QVERIFY(stream.waitingPieces() >= std::size_t(AdaptiveJitterBuffer::initialPieces));
}

void TestAdaptiveJitterBuffer::autoSettingAndNumericLengths()
{
    PortAudioSound stream(AudioStreamType::Mic);
    stream.setAudioBufferLen(Audio::autoBufferLen);
    QVERIFY(stream.isAdaptiveDepth());
    stream.setAudioBufferLen(5);
    QVERIFY(!stream.isAdaptiveDepth());
    QCOMPARE(stream.audioBufferLen(), 100);
    stream.setAudioBufferLen(0);
    QCOMPARE(stream.audioBufferLen(), 0);
}

QTEST_GUILESS_MAIN(TestAdaptiveJitterBuffer)
#include "tst_adaptivejitterbuffer.moc"
