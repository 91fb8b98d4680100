// The paddle keyer's element timing and sidetone buffers.
#include "CwSidetone.h"

#include <QtTest>

#include <cmath>
#include <cstdint>
#include <numbers>

namespace {

// Sample `index` is two bytes, low byte first, taken as a signed 16-bit value: bytes 0x00, 0x80
// give -32768.
std::int16_t sampleAt(const Buffer &buffer, std::size_t index)
{
    return static_cast<std::int16_t>(buffer[2 * index] | (buffer[2 * index + 1] << 8));
}

// Two bytes per sample, so an odd trailing byte is not counted.
std::size_t samples(const Buffer &buffer)
{
    return buffer.size() / 2;
}

// True when every sample from `from` to the end is zero, and also when `from` is at or past the
// end.
bool silentFrom(const Buffer &buffer, std::size_t from)
{
    for (std::size_t i = from; i < samples(buffer); ++i) {
        if (sampleAt(buffer, i) != 0)
            return false;
    }
    return true;
}

// The tone before its ramps: the sine at the level, truncated toward zero.
double plainTone(std::size_t i, int hertz, double level)
{
    // At 600 Hz a period is 80 samples, so i = 20 is a quarter period and sin is 1; at level 0.5
    // that gives trunc(16383.5) = 16383.
    return std::trunc(std::sin(static_cast<double>(i) * hertz * 2 * std::numbers::pi / 48000) * 32767
                      * level);
}

// Counts steps from a negative sample to a zero or positive one inside [from, to), one per period
// of the tone; the first sample only serves as the one before.
int risingZeroCrossings(const Buffer &buffer, std::size_t from, std::size_t to)
{
    int crossings = 0;
    for (std::size_t i = from + 1; i < to; ++i) {
        if (sampleAt(buffer, i - 1) < 0 && sampleAt(buffer, i) >= 0)
            ++crossings;
    }
    return crossings;
}

} // namespace

class TestCwSidetone : public QObject
{
    Q_OBJECT

private slots:
    void timing_data();
    void timing();
    void buffersHoldToneThenOneDotOfSilence_data();
    void buffersHoldToneThenOneDotOfSilence();
    void toneIsRampedAtBothEnds();
    void levelZeroIsSilent();
    void levelAboveFullScaleSaturates();
    void toneShorterThanItsRamps();
};

void TestCwSidetone::timing_data()
{
    QTest::addColumn<int>("wpm");
    QTest::addColumn<int>("dot");

    // The dot is 1200 / wpm in whole ms, cut toward zero: 28 wpm gives 42.86, so 42, and 300 wpm
    // gives 4.
    QTest::newRow("20 wpm") << 20 << 60;
    QTest::newRow("28 wpm, truncated") << 28 << 42;
    QTest::newRow("30 wpm") << 30 << 40;
    // 1.2 / 3 * 1000 in floating point is 399.99...; whole milliseconds say 400.
    QTest::newRow("3 wpm") << 3 << 400;
    QTest::newRow("1 wpm") << 1 << 1200;
    QTest::newRow("300 wpm") << 300 << 4;
}

void TestCwSidetone::timing()
{
    QFETCH(int, wpm);
    QFETCH(int, dot);
    const CwElementTiming timing = CwElementTiming::fromWpm(wpm);
    // Every longer length is a multiple of the truncated dot, so 28 wpm gives a 126 ms dash, not
    // 128.
    QCOMPARE(timing.dotLen, dot);
    QCOMPARE(timing.dotLen2, 2 * dot);
    QCOMPARE(timing.dashLen, 3 * dot);
    QCOMPARE(timing.dashLenDotLen, 4 * dot);
}

void TestCwSidetone::buffersHoldToneThenOneDotOfSilence_data()
{
    QTest::addColumn<int>("wpm");
    QTest::addColumn<int>("dotSamples");

    // Samples per dot are the dot's ms times 48 at 48 kHz: 45 wpm gives a 26 ms dot, so 1248
    // samples.
    QTest::newRow("20 wpm") << 20 << 2880;
    QTest::newRow("28 wpm") << 28 << 2016;
    QTest::newRow("45 wpm") << 45 << 1248;
}

void TestCwSidetone::buffersHoldToneThenOneDotOfSilence()
{
    QFETCH(int, wpm);
    QFETCH(int, dotSamples);
    const auto dot = static_cast<std::size_t>(dotSamples);
    const CwSidetone sidetone = CwSidetone::build(wpm, 600, 0.5f);

    // The silence buffer is one dot long, the dot buffer two dots and the dash buffer four, each
    // being tone followed by one dot of silence.
    QCOMPARE(samples(sidetone.dotEmtyBuffer), dot);
    QVERIFY(silentFrom(sidetone.dotEmtyBuffer, 0));
    QCOMPARE(samples(sidetone.dotSoundBuffer), 2 * dot);
    QCOMPARE(samples(sidetone.dashSoundBuffer), 4 * dot);
    QVERIFY(silentFrom(sidetone.dotSoundBuffer, dot));
    QVERIFY(silentFrom(sidetone.dashSoundBuffer, 3 * dot));

    // The tone itself, between the ramps: the sine at half scale, at 600 Hz.
    for (std::size_t i = 144; i < dot - 145; ++i)
        QCOMPARE(sampleAt(sidetone.dotSoundBuffer, i), static_cast<std::int16_t>(plainTone(i, 600, 0.5)));
    // At 20 wpm the dash tone is 8640 samples, and 8640 * 600 / 48000 = 108 periods; the tolerance
    // of one allows for a crossing falling at either edge.
    const std::size_t dash = 3 * dot;
    const int periods = static_cast<int>(dash * 600 / 48000);
    QVERIFY(std::abs(risingZeroCrossings(sidetone.dashSoundBuffer, 0, dash) - periods) <= 1);
}

void TestCwSidetone::toneIsRampedAtBothEnds()
{
    const Buffer tone = CwSidetone::generateSine(600, 2880, 1.0f);
    QCOMPARE(samples(tone), std::size_t(2880));
    // Rising ramp: sample i is the plain tone times i / 144, rounded, so the first 144 samples
    // climb from zero.
    for (std::size_t i = 0; i < 144; ++i)
        QCOMPARE(sampleAt(tone, i),
                 static_cast<std::int16_t>(std::round(plainTone(i, 600, 1.0) * i / 144.0)));
    // Falling ramp mirrors it: k counts back from the last sample, so k = 0 at i = 2879 gives
    // zero.
    for (std::size_t k = 0; k <= 144; ++k) {
        const std::size_t i = 2879 - k;
        QCOMPARE(sampleAt(tone, i),
                 static_cast<std::int16_t>(std::round(plainTone(i, 600, 1.0) * k / 144.0)));
    }
    QCOMPARE(sampleAt(tone, 0), std::int16_t(0));
    QCOMPARE(sampleAt(tone, 2879), std::int16_t(0));
    // Full scale in the middle.
    std::int16_t peak = 0;
    // A peak above 32000 between the ramps shows that level 1 reaches full scale.
    for (std::size_t i = 144; i < 2735; ++i)
        peak = std::max(peak, sampleAt(tone, i));
    QVERIFY(peak > 32000);
}

void TestCwSidetone::levelZeroIsSilent()
{
    const CwSidetone sidetone = CwSidetone::build(20, 600, 0.0f);
    // At 20 wpm a dot is 2880 samples, so the buffers keep their full lengths of 5760 and 11520
    // even when silent.
    QCOMPARE(samples(sidetone.dotSoundBuffer), std::size_t(5760));
    QCOMPARE(samples(sidetone.dashSoundBuffer), std::size_t(11520));
    QVERIFY(silentFrom(sidetone.dotSoundBuffer, 0));
    QVERIFY(silentFrom(sidetone.dashSoundBuffer, 0));
}

void TestCwSidetone::levelAboveFullScaleSaturates()
{
    // A level above 100 % in a hand-edited settings file: clipped, never wrapped round.
    const Buffer tone = CwSidetone::generateSine(600, 2880, 2.0f);
    // Only samples where |sin| > 0.6 are checked, since at level 2 they would exceed 1.2 * 32767
    // and must sit at the limit; samples nearer zero still fit and are left alone.
    for (std::size_t i = 144; i < 2735; ++i) {
        const double expected = std::sin(static_cast<double>(i) * 600 * 2 * std::numbers::pi / 48000);
        const std::int16_t sample = sampleAt(tone, i);
        if (expected > 0.6)
            QCOMPARE(sample, std::int16_t(32767));
        else if (expected < -0.6)
            QCOMPARE(sample, std::int16_t(-32768));
    }
}

void TestCwSidetone::toneShorterThanItsRamps()
{
    // 100 samples is shorter than the two 144-sample ramps together; the length is still kept and
    // both ends still start and finish at zero.
    const Buffer tone = CwSidetone::generateSine(600, 100, 1.0f);
    QCOMPARE(samples(tone), std::size_t(100));
    QCOMPARE(sampleAt(tone, 0), std::int16_t(0));
    QCOMPARE(sampleAt(tone, 99), std::int16_t(0));
    // A zero length yields an empty buffer rather than a failure.
    QVERIFY(CwSidetone::generateSine(600, 0, 1.0f).empty());
}

// These tests need no QApplication, only the test runner.
QTEST_APPLESS_MAIN(TestCwSidetone)
#include "tst_cwsidetone.moc"
