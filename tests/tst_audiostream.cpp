// The jitter buffer, the sidetone priority path and the stream settings, driven through the
// stream callback directly, one 1 ms block per call.
#include "AudioRing.h"
#include "LogCapture.h"
#include "PieceRing.h"
#include "PortAudioSound.h"

#include <QtTest>

#include <array>
#include <cmath>
#include <cstring>

namespace {

// Forty-eight frames make the 1 ms block that each callback plays, so every count of pieces below
// is also a count of milliseconds.
constexpr int frames = 48;
// One full piece is 48 samples of two bytes, 96 bytes, the same figure the short-piece log lines
// print as m_frame_count*sizeof(qint16)=96.
constexpr int pieceBytes = frames * 2;

// Copies the samples' raw bytes in host byte order, two bytes per sample, so the stream reads back
// exactly the values given.
Buffer block(const QVector<std::int16_t> &samples)
{
    Buffer bytes(static_cast<std::size_t>(samples.size()) * 2);
    std::memcpy(bytes.data(), samples.constData(), bytes.size());
    return bytes;
}

// Takes a count of samples, not bytes: constantBlock(48, 1000) is 96 bytes, one piece, and
// constantBlock(960, v) is 20 pieces.
Buffer constantBlock(int samples, std::int16_t value)
{
    return block(QVector<std::int16_t>(samples, value));
}

// Plays one callback on a stream and returns the left channel. The right one must match it:
// when it does not, both come back one after the other, which no expected block equals.
class Output
{
public:
    // Both channels are refilled with different patterns before each call, so a channel the
    // callback leaves unwritten keeps a value that differs from the other channel and from
    // silence.
    QVector<std::int16_t> play(PortAudioSound &stream)
    {
        left.fill(0x5555);
        right.fill(0x2222);
        std::int16_t *channels[2] = {left.data(), right.data()};
        // The output goes in as an array of two separate channel pointers, with no input, no time
        // info and zero flags, the way the tests drive the callback by hand.
        stream.portAudioPlayCallback(nullptr, channels, frames, nullptr, 0);
        QVector<std::int16_t> played(left.begin(), left.end());
        // When the channels differ, the result is 96 samples long, so it can never compare equal
        // to a 48-sample expected block.
        if (left != right) {
            qWarning("channels differ");
            played += QVector<std::int16_t>(right.begin(), right.end());
        }
        return played;
    }

    // Kept as members so one Output can serve many calls; play overwrites them in full each time.
    std::array<std::int16_t, frames> left{};
    std::array<std::int16_t, frames> right{};
};

QVector<std::int16_t> silence(int samples = frames)
{
    return QVector<std::int16_t>(samples, 0);
}

// Builds the expected fade-in: sample i is scaled by i/100 and rounded, so for 1000 sample 0 is 0
// and sample 47 is 470; the tests see only these 48 samples, and the following block plays at full
// level.
QVector<std::int16_t> fadedIn(QVector<std::int16_t> piece)
{
    for (int i = 0; i < piece.size(); ++i)
        piece[i] = static_cast<std::int16_t>(std::lround(piece[i] * static_cast<double>(i) / 100.0));
    return piece;
}

} // namespace

// Each private slot is a Qt Test function, and each slot ending in _data supplies the rows that
// its partner fetches.
class TestAudioStream : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void ring_data();
    void ring();
    void pieceRing_data();
    void pieceRing();
    void pieceRingWithoutReader();
    void primingAfterMoreThanBufferLength_data();
    void primingAfterMoreThanBufferLength();
    void underrunThenFadeIn();
    void blocksAreCutIntoPieces_data();
    void blocksAreCutIntoPieces();
    void playLevel_data();
    void playLevel();
    void sidetonePreemptsReceiveAudioAndBufferRefills();
    void oddSidetonePieceIsPaddedWithSilence();
    void shortPieceIsReportedWhenCutNotInTheCallback_data();
    void shortPieceIsReportedWhenCutNotInTheCallback();
    void resetRequestDropsNextBlockAndEmptiesRings();
    void bufferLengthChangeEmptiesJitterBuffer();
    void settingsAreStored();
    void settingsAreLogged_data();
    void settingsAreLogged();
    void streamLifeIsLogged();
};

// Qt Test runs this once before the first test, so capture is set up before any test builds a
// LogCapture.
void TestAudioStream::initTestCase()
{
    LogCapture::initialise();
}

// Rows give how many items are put, how many still wait and the value of the oldest; -1 marks a
// row where nothing is taken. With 6000 slots, 12005 puts leave the last 6000, the oldest being
// 12005 - 6000 = 6005.
void TestAudioStream::ring_data()
{
    QTest::addColumn<int>("puts");
    QTest::addColumn<int>("waiting");
    QTest::addColumn<int>("oldest");

    QTest::newRow("empty") << 0 << 0 << -1;
    QTest::newRow("one") << 1 << 1 << 0;
    QTest::newRow("full") << 6000 << 6000 << 0;
    QTest::newRow("one over: oldest dropped") << 6001 << 6000 << 1;
    QTest::newRow("twice round") << 12005 << 6000 << 6005;
}

void TestAudioStream::ring()
{
    QFETCH(int, puts);
    QFETCH(int, waiting);
    QFETCH(int, oldest);

    AudioRing ring;
    QCOMPARE(ring.capacity(), std::size_t(6000));
    for (int i = 0; i < puts; ++i) {
        // Each item is the four bytes of the loop index, so the values taken back show both order
        // and which items were dropped.
        const Buffer item(reinterpret_cast<const unsigned char *>(&i),
                          reinterpret_cast<const unsigned char *>(&i) + 4);
        ring.put(item);
    }
    QCOMPARE(ring.count(), std::size_t(waiting));

    int expected = oldest;
    for (int i = 0; i < waiting; ++i, ++expected) {
        const Buffer item = ring.take();
        QCOMPARE(item.size(), std::size_t(4));
        int value = -1;
        std::memcpy(&value, item.data(), 4);
        QCOMPARE(value, expected);
    }
    QVERIFY(ring.isEmpty());
    // An empty ring gives an empty Buffer from take, and takeInto returns false without touching
    // the buffer it was given.
    QVERIFY(ring.take().empty());
    Buffer untouched{1, 2, 3};
    QVERIFY(!ring.takeInto(untouched));
    QCOMPARE(untouched, (Buffer{1, 2, 3}));
    QCOMPARE(ring.count(), std::size_t(0));

    // reset must empty a ring that still holds something, not only one already drained.
    ring.put(Buffer{9});
    ring.reset();
    QVERIFY(ring.isEmpty());
    QVERIFY(ring.take().empty());
}

// Same rows as for AudioRing, plus whether a reader takes pieces now and then; going twice round
// needs that reader, as the test without one shows.
void TestAudioStream::pieceRing_data()
{
    QTest::addColumn<int>("puts");
    QTest::addColumn<bool>("takenBetween");
    QTest::addColumn<int>("waiting");
    QTest::addColumn<int>("oldest");

    QTest::newRow("empty") << 0 << false << 0 << -1;
    QTest::newRow("one") << 1 << false << 1 << 0;
    QTest::newRow("full") << 6000 << false << 6000 << 0;
    QTest::newRow("one over: oldest dropped") << 6001 << false << 6000 << 1;
    QTest::newRow("twice round while the reader keeps up") << 12005 << true << 6000 << 6005;
}

void TestAudioStream::pieceRing()
{
    QFETCH(int, puts);
    QFETCH(bool, takenBetween);
    QFETCH(int, waiting);
    QFETCH(int, oldest);

    // The jitter buffer's ring: the stream callback reads it without a lock.
    PieceRing ring;
    QCOMPARE(ring.capacity(), std::size_t(6000));
    // One Piece is reused for every take; take overwrites its byte count and data.
    PieceRing::Piece piece{};
    for (int i = 0; i < puts; ++i) {
        // A piece is written into the slot that slotToFill hands out and becomes visible to the
        // reader only after commit.
        PieceRing::Piece *slot = ring.slotToFill();
        QVERIFY(slot);
        slot->bytes = 4;
        std::memcpy(slot->data, &i, 4);
        ring.commit();
        // A reader that takes a piece now and then frees the slots of the dropped ones.
        if (takenBetween && i % 1000 == 999 && ring.count() == 6000)
            QVERIFY(ring.take(piece));
    }
    QCOMPARE(ring.count(), std::size_t(waiting));

    int expected = oldest;
    for (int i = 0; i < waiting; ++i, ++expected) {
        QVERIFY(ring.take(piece));
        // bytes holds the length written into the slot, which take copies back unchanged.
        QCOMPARE(piece.bytes, 4u);
        int value = -1;
        std::memcpy(&value, piece.data, 4);
        QCOMPARE(value, expected);
    }
    QVERIFY(ring.isEmpty());
    QVERIFY(!ring.hasPiece());
    QVERIFY(!ring.take(piece));

    // Any thread may discard what waits; the reader skips it.
    for (int i = 0; i < 3; ++i) {
        ring.slotToFill()->bytes = 2;
        ring.commit();
    }
    ring.discardAll();
    QCOMPARE(ring.count(), std::size_t(0));
    QVERIFY(!ring.take(piece));
    ring.slotToFill()->bytes = 6;
    ring.commit();
    QVERIFY(ring.take(piece));
    QCOMPARE(piece.bytes, 6u);
}

void TestAudioStream::pieceRingWithoutReader()
{
    // A closed stream takes nothing: once every slot is used the writer has nowhere to put a
    // piece, and still at most the capacity waits.
    PieceRing ring(10);
    int put = 0;
    // slotToFill returns null once no slot is free, which ends the loop; the put < 100 check stops
    // a loop that would otherwise never end.
    while (PieceRing::Piece *slot = ring.slotToFill()) {
        slot->bytes = 2;
        ring.commit();
        ++put;
        QVERIFY(put < 100);
    }
    // More than ten puts succeed, with the oldest being dropped, before the slots run out, while
    // the count never goes over the capacity of ten.
    QVERIFY(put > 10);
    QCOMPARE(ring.count(), std::size_t(10));
    ring.dropAll();
    QCOMPARE(ring.count(), std::size_t(0));
    QVERIFY(ring.slotToFill());
}

// Each unit of buffer length is 20 ms, that is 20 pieces, and the stream primes only once more
// than that waits: length n needs 20n + 1 pieces, so 0 primes on the first piece.
void TestAudioStream::primingAfterMoreThanBufferLength_data()
{
    QTest::addColumn<int>("bufferLen");
    QTest::addColumn<int>("piecesToPrime");

    QTest::newRow("0: first piece plays") << 0 << 1;
    QTest::newRow("1: 20 ms") << 1 << 21;
    QTest::newRow("5: 100 ms") << 5 << 101;
    QTest::newRow("20: 400 ms") << 20 << 401;
}

// While the stream is unprimed a callback plays silence and takes nothing, as the unchanged
// waiting count shows; the piece that primes it makes the oldest piece play first, faded in, with
// the next at full level.
void TestAudioStream::primingAfterMoreThanBufferLength()
{
    QFETCH(int, bufferLen);
    QFETCH(int, piecesToPrime);

    PortAudioSound stream(Mic);
    stream.setAudioBufferLen(bufferLen);
    Output out;
    for (int piece = 0; piece < piecesToPrime - 1; ++piece) {
        stream.writeRemoteAudioData(constantBlock(frames, static_cast<std::int16_t>(1000 + piece)));
        QVERIFY(!stream.isPrimed());
    }
    QCOMPARE(out.play(stream), silence());
    QCOMPARE(stream.waitingPieces(), std::size_t(piecesToPrime - 1));

    stream.writeRemoteAudioData(constantBlock(frames, static_cast<std::int16_t>(1000 + piecesToPrime - 1)));
    QVERIFY(stream.isPrimed());
    QCOMPARE(out.play(stream), fadedIn(QVector<std::int16_t>(frames, 1000)));
    if (piecesToPrime > 1)
        QCOMPARE(out.play(stream), QVector<std::int16_t>(frames, 1001));
}

// Length 5 needs 101 pieces, so the single block of 101 pieces primes at once and is played out in
// full before the underrun.
void TestAudioStream::underrunThenFadeIn()
{
    PortAudioSound stream(Mic);
    stream.setAudioBufferLen(5);
    Output out;
    stream.writeRemoteAudioData(constantBlock(101 * frames, 500));
    QCOMPARE(out.play(stream), fadedIn(QVector<std::int16_t>(frames, 500)));
    for (int i = 1; i < 101; ++i)
        QCOMPARE(out.play(stream), QVector<std::int16_t>(frames, 500));

    // Underrun: silence, and the buffer must fill past its length again.
    QCOMPARE(out.play(stream), silence());
    QVERIFY(!stream.isPrimed());
    // 100 pieces are not more than the 100 that length 5 needs, so two callbacks stay silent and
    // take nothing; the 101st piece primes, and 101 - 2 played leaves 99.
    stream.writeRemoteAudioData(constantBlock(100 * frames, 800));
    QCOMPARE(out.play(stream), silence());
    QCOMPARE(out.play(stream), silence());
    stream.writeRemoteAudioData(constantBlock(frames, 900));
    QCOMPARE(out.play(stream), fadedIn(QVector<std::int16_t>(frames, 800)));
    QCOMPARE(out.play(stream), QVector<std::int16_t>(frames, 800));
    QCOMPARE(stream.waitingPieces(), std::size_t(99));
}

// Rows give the bytes in one receive block and the pieces it is cut into, each at most 96 bytes:
// 1920 / 96 = 20, 1248 / 96 = 13, and 100 makes 96 + 4; a stray odd byte makes no sample.
void TestAudioStream::blocksAreCutIntoPieces_data()
{
    QTest::addColumn<int>("bytes");
    QTest::addColumn<int>("pieces");

    QTest::newRow("20 ms frame") << 1920 << 20;
    QTest::newRow("raw chunk of 1248") << 1248 << 13;
    QTest::newRow("100 bytes: 96 and 4") << 100 << 2;
    QTest::newRow("odd 101 bytes: the stray byte is no sample") << 101 << 2;
    QTest::newRow("one byte") << 1 << 0;
    QTest::newRow("empty") << 0 << 0;
}

// Samples count up from 100, so any loss, reorder or repeat in the played output shows up.
void TestAudioStream::blocksAreCutIntoPieces()
{
    QFETCH(int, bytes);
    QFETCH(int, pieces);

    PortAudioSound stream(Mic);
    // Length 0 primes on the first piece, so the pieces play straight away, the first one faded
    // in.
    stream.setAudioBufferLen(0);
    Buffer data(static_cast<std::size_t>(bytes));
    QVector<std::int16_t> samples(bytes / 2);
    for (int i = 0; i < samples.size(); ++i)
        samples[i] = static_cast<std::int16_t>(100 + i);
    if (!samples.isEmpty())
        std::memcpy(data.data(), samples.constData(), static_cast<std::size_t>(samples.size()) * 2);
    if (bytes % 2)
        data.back() = 0x7f;
    stream.writeRemoteAudioData(data);
    QCOMPARE(stream.waitingPieces(), std::size_t(pieces));

    Output out;
    QVector<std::int16_t> played;
    for (int i = 0; i < pieces; ++i)
        played += out.play(stream);
    // Only the first block's samples are faded, and resize pads the short last piece with zeros:
    // for 100 bytes, 2 samples and then 46 zeros.
    QVector<std::int16_t> expected = samples;
    for (int i = 0; i < std::min<int>(frames, expected.size()); ++i)
        expected[i] = static_cast<std::int16_t>(std::lround(expected[i] * static_cast<double>(i) / 100.0));
    expected.resize(pieces * frames); // a short last piece is followed by silence
    QCOMPARE(played, expected);
    QCOMPARE(out.play(stream), silence());
}

void TestAudioStream::playLevel_data()
{
    QTest::addColumn<int>("level");
    QTest::addColumn<int>("in");
    QTest::addColumn<int>("out");

    // The halves show truncation toward zero, not rounding: 1001 at 50% gives 500 and -1001 gives
    // -500, where rounding would give 501 and -501.
    QTest::newRow("50%: 1001") << 50 << 1001 << 500;
    QTest::newRow("50%: -1001") << 50 << -1001 << -500;
    QTest::newRow("25% quarters") << 25 << 1000 << 250;
    QTest::newRow("0% silences") << 0 << 1234 << 0;
    QTest::newRow("100% unchanged") << 100 << -32768 << -32768;
    // 20000 at 200% is 40000, which wraps to 40000 - 65536 = -25536 instead of being clipped.
    QTest::newRow("200% wraps round") << 200 << 20000 << -25536;
}

void TestAudioStream::playLevel()
{
    QFETCH(int, level);
    QFETCH(int, in);
    QFETCH(int, out);

    PortAudioSound stream(Mic);
    stream.setAudioBufferLen(0);
    stream.setPlayLevel(level);
    // Two pieces are written because the first plays faded in; only the second shows the level
    // alone.
    stream.writeRemoteAudioData(constantBlock(2 * frames, static_cast<std::int16_t>(in)));
    // Pieces keep the level they were written with.
    stream.setPlayLevel(100);
    Output output;
    output.play(stream); // faded in
    QCOMPARE(output.play(stream), QVector<std::int16_t>(frames, static_cast<std::int16_t>(out)));
}

void TestAudioStream::sidetonePreemptsReceiveAudioAndBufferRefills()
{
    PortAudioSound stream(Mic);
    stream.setAudioBufferLen(5);
    Output out;
    // 120 pieces pass the 100 that length 5 needs, so the stream is primed before the sidetone
    // starts.
    stream.writeRemoteAudioData(constantBlock(120 * frames, 1000));
    out.play(stream);
    QCOMPARE(out.play(stream), QVector<std::int16_t>(frames, 1000));

    // 30 ms of sidetone: played at once, with no level, and the waiting receive audio goes.
    stream.writePriorityAudio(constantBlock(30 * frames, 7000));
    for (int i = 0; i < 10; ++i)
        QCOMPARE(out.play(stream), QVector<std::int16_t>(frames, 7000));
    QCOMPARE(stream.waitingPieces(), std::size_t(0));
    // 1920 / 2 = 960 samples, 20 pieces, none of which is queued while the sidetone is active.
    stream.writeRemoteAudioData(constantBlock(1920 / 2, 2000)); // arrives during the sidetone: dropped
    QCOMPARE(stream.waitingPieces(), std::size_t(0));
    for (int i = 0; i < 20; ++i)
        QCOMPARE(out.play(stream), QVector<std::int16_t>(frames, 7000));
    QVERIFY(stream.isPriorityActive());
    // The first callback after the 30 sidetone pieces is silent, because the jitter buffer has to
    // prime again from empty.
    QCOMPARE(out.play(stream), silence());

    // Receive audio refills the jitter buffer from empty and then plays, faded in.
    for (int i = 0; i < 5; ++i) {
        stream.writeRemoteAudioData(constantBlock(960, static_cast<std::int16_t>(3000 + i)));
        QCOMPARE(out.play(stream), silence());
    }
    QVERIFY(!stream.isPriorityActive());
    QCOMPARE(stream.waitingPieces(), std::size_t(100));
    // This block takes the count past 100, so the oldest refill piece, 3000, plays first, faded
    // in.
    stream.writeRemoteAudioData(constantBlock(960, 3100));
    QCOMPARE(out.play(stream), fadedIn(QVector<std::int16_t>(frames, 3000)));
    QCOMPARE(out.play(stream), QVector<std::int16_t>(frames, 3000));
}

void TestAudioStream::oddSidetonePieceIsPaddedWithSilence()
{
    PortAudioSound stream(Mic);
    Output out;
    // 51 samples make one full piece and a three-sample piece, which plays followed by 45 zeros.
    stream.writePriorityAudio(constantBlock(frames + 3, 4000));
    QCOMPARE(out.play(stream), QVector<std::int16_t>(frames, 4000));
    QVector<std::int16_t> rest = silence();
    rest[0] = rest[1] = rest[2] = 4000;
    QCOMPARE(out.play(stream), rest);
    QCOMPARE(out.play(stream), silence());
}

// Rows give the path, the byte count, the expected log line (empty for none) and its level: a
// short sidetone piece warns with HHHH, a short receive piece logs at debug with !!!!!. 151 bytes
// use 150: 150 - 96 = 54.
void TestAudioStream::shortPieceIsReportedWhenCutNotInTheCallback_data()
{
    QTest::addColumn<bool>("sidetone");
    QTest::addColumn<int>("bytes");
    QTest::addColumn<QString>("report");
    QTest::addColumn<int>("level");

    // Text of the function signature the log line starts with, as the compiler spells the
    // callback's name.
    const QString signature
            = "int PortAudioSound::portAudioPlayCallback(const void*, void*, long unsigned int, "
              "const PaStreamCallbackTimeInfo*, PaStreamCallbackFlags)";
    QTest::newRow("sidetone of 100 bytes: warning")
            << true << 100
            << signature
                       + " HHHH a.size() != m_frame_count*sizeof(qint16), a.size= 4 "
                         "m_frame_count*sizeof(qint16)=96"
            << int(log4cplus::WARN_LOG_LEVEL);
    QTest::newRow("odd sidetone of 151 bytes") << true << 151
                                               << signature
                                                          + " HHHH a.size() != m_frame_count*sizeof(qint16), "
                                                            "a.size= 54 m_frame_count*sizeof(qint16)=96"
                                               << int(log4cplus::WARN_LOG_LEVEL);
    QTest::newRow("receive block of 100 bytes: debug")
            << false << 100
            << signature
                       + " !!!!! a.size() != m_frame_count*sizeof(qint16), a.size= 4 "
                         "m_frame_count*sizeof(qint16)=96"
            << int(log4cplus::DEBUG_LOG_LEVEL);
    QTest::newRow("whole sidetone milliseconds: nothing") << true << 1920 << QString() << 0;
    QTest::newRow("whole receive milliseconds: nothing") << false << 1248 << QString() << 0;
}

void TestAudioStream::shortPieceIsReportedWhenCutNotInTheCallback()
{
    QFETCH(bool, sidetone);
    QFETCH(int, bytes);
    QFETCH(QString, report);
    QFETCH(int, level);

    LogCapture log("AudioPlay");
    PortAudioSound stream(Mic);
    stream.setAudioBufferLen(0);
    // Clearing here leaves out whatever the constructor and the setter logged.
    log.clear();
    const Buffer data(static_cast<std::size_t>(bytes), 0x11);
    if (sidetone)
        stream.writePriorityAudio(data);
    else
        stream.writeRemoteAudioData(data);

    if (report.isEmpty()) {
        QVERIFY2(log.lines().isEmpty(), qPrintable(log.lines().join('\n')));
    } else {
        QCOMPARE(log.lines().size(), 1);
        QVERIFY2(log.contains(report, level), qPrintable(log.lines().join('\n')));
        // Not finding the line at level + 1 pins it to the row's level.
        QVERIFY(!log.contains(report, level + 1));
    }

    // Playing the pieces, the short one too, leaves nothing in the log: the callback never logs.
    log.clear();
    Output out;
    // Bytes are rounded down to an even count, then divided by 96 rounding up: 151 gives 150, (150
    // + 95) / 96 = 2, and 1920 gives 20.
    const int pieces = (bytes / 2 * 2 + pieceBytes - 1) / pieceBytes;
    for (int i = 0; i < pieces; ++i)
        QCOMPARE(out.play(stream)[0], sidetone || i > 0 ? std::int16_t(0x1111) : std::int16_t(0));
    QCOMPARE(stream.waitingPieces() + stream.waitingPriorityPieces(), std::size_t(0));
    QVERIFY2(log.lines().isEmpty(), qPrintable(log.lines().join('\n')));
}

void TestAudioStream::resetRequestDropsNextBlockAndEmptiesRings()
{
    PortAudioSound stream(Mic);
    stream.setAudioBufferLen(0);
    stream.writeRemoteAudioData(constantBlock(10 * frames, 1000));
    stream.writePriorityAudio(constantBlock(10 * frames, 7000));
    // The reset is only requested here and is carried out by the next receive write.
    stream.stopPlaying(); // no stream is open: only the reset is requested
    QVERIFY(stream.isResetRequested());

    // That write carries out the reset: its own block is dropped, and the silent callback shows
    // the queued sidetone went too.
    stream.writeRemoteAudioData(constantBlock(10 * frames, 2000));
    QVERIFY(!stream.isResetRequested());
    QCOMPARE(stream.waitingPieces(), std::size_t(0));
    Output out;
    QCOMPARE(out.play(stream), silence());

    // After the reset one piece primes again at length 0 and plays faded in, like a fresh start.
    stream.writeRemoteAudioData(constantBlock(frames, 3000));
    QCOMPARE(out.play(stream), fadedIn(QVector<std::int16_t>(frames, 3000)));
}

void TestAudioStream::bufferLengthChangeEmptiesJitterBuffer()
{
    PortAudioSound stream(Mic);
    // 50 pieces stay under the 100 needed at length 5, so none is played before the change.
    stream.setAudioBufferLen(5);
    stream.writeRemoteAudioData(constantBlock(50 * frames, 1000));
    QCOMPARE(stream.waitingPieces(), std::size_t(50));
    // The setting is stored in milliseconds, 20 per unit, so 1 reads back as 20, and the change
    // empties what was waiting.
    stream.setAudioBufferLen(1);
    QCOMPARE(stream.audioBufferLen(), 20);
    QCOMPARE(stream.waitingPieces(), std::size_t(0));
}

void TestAudioStream::settingsAreStored()
{
    // A Vac stream starts with 4800 stored as its buffer length and both levels at 1.0.
    PortAudioSound stream(Vac);
    QCOMPARE(stream.audioBufferLen(), 4800);
    QCOMPARE(stream.playLevel(), 1.0f);
    QCOMPARE(stream.captureLevel(), 1.0f);
    stream.setObjectName("DigiPlay");
    stream.setPlayDeviceName("out");
    stream.setCaptureDeviceName("in");
    LogCapture log("Audio");
    stream.setApi("ALSA");
    // setApi logs on every call, even when the value is unchanged, which the count of 2 checks.
    stream.setApi("ALSA"); // the same value is still stored and logged
    QCOMPARE(log.lines().filter("void Audio::setApi(QString) Object name:DigiPlay HostApi:ALSA").size(), 2);
    // Levels are given in percent and stored as fractions: 25 reads back as 0.25.
    stream.setCaptureLevel(25);
    QCOMPARE(stream.playDeviceName(), QString("out"));
    QCOMPARE(stream.captureDeviceName(), QString("in"));
    QCOMPARE(stream.hostApi(), QString("ALSA"));
    QCOMPARE(stream.captureLevel(), 0.25f);
    QCOMPARE(stream.streamType(), Vac);
    QVERIFY(!stream.isRunning());
}

// Rows give the setter, its argument as text and the single debug line it must log; buffer length
// 5 logs 100, the stored milliseconds.
void TestAudioStream::settingsAreLogged_data()
{
    QTest::addColumn<QString>("setter");
    QTest::addColumn<QString>("value");
    QTest::addColumn<QString>("line");

    QTest::newRow("play level") << "setPlayLevel"
                                << "30"
                                << "void Audio::setPlayLevel(int) Object name:AudioPlay level:30";
    QTest::newRow("capture level") << "setCaptureLevel"
                                   << "25"
                                   << "void Audio::setCaptureLevel(int) Object name:AudioPlay level:25";
    QTest::newRow("playback device")
            << "setPlayDeviceName"
            << "dz_speaker"
            << "void Audio::setPlayDeviceName(QString) Object name:AudioPlay Device:dz_speaker";
    QTest::newRow("capture device")
            << "setCaptureDeviceName"
            << "dz_mic"
            << "void Audio::setCaptureDeviceName(QString) Object name:AudioPlay Device:dz_mic";
    QTest::newRow("host API") << "setApi"
                              << "ALSA"
                              << "void Audio::setApi(QString) Object name:AudioPlay HostApi:ALSA";
    QTest::newRow("buffer length") << "setAudioBufferLen"
                                   << "5"
                                   << "void Audio::setAudioBufferLen(int)m_audioBufferLen =  100";
}

void TestAudioStream::settingsAreLogged()
{
    QFETCH(QString, setter);
    QFETCH(QString, value);
    QFETCH(QString, line);

    PortAudioSound stream(Mic);
    stream.setObjectName("AudioPlay");
    LogCapture log("Audio");
    // Calls the setter by name; every name not matched above falls through to setAudioBufferLen.
    if (setter == "setPlayLevel")
        stream.setPlayLevel(value.toInt());
    else if (setter == "setCaptureLevel")
        stream.setCaptureLevel(value.toInt());
    else if (setter == "setPlayDeviceName")
        stream.setPlayDeviceName(value);
    else if (setter == "setCaptureDeviceName")
        stream.setCaptureDeviceName(value);
    else if (setter == "setApi")
        stream.setApi(value);
    else
        stream.setAudioBufferLen(value.toInt());
    // Each setter call logs exactly one line.
    QCOMPARE(log.lines().size(), 1);
    QVERIFY2(log.contains(line, log4cplus::DEBUG_LOG_LEVEL), qPrintable(log.lines().join('\n')));
}

void TestAudioStream::streamLifeIsLogged()
{
    LogCapture log("AudioPlay");
    {
        PortAudioSound stream(Vac);
        // The constructor logs before setObjectName runs, so only the text up to the empty name is
        // matched.
        QVERIFY(log.contains("PortAudioSound::PortAudioSound(AudioStreamType, QObject*) Object name:",
                             log4cplus::DEBUG_LOG_LEVEL));
        stream.setObjectName("DigiPlay");
        stream.setPlayDeviceName("dz_vac_out");
        stream.setCaptureDeviceName("dz_vac_in");
    }
    // The destructor's line uses the object name and the playback device set after construction.
    QVERIFY2(log.contains("virtual PortAudioSound::~PortAudioSound() Object name:DigiPlay Device:dz_vac_out",
                          log4cplus::DEBUG_LOG_LEVEL),
             qPrintable(log.lines().join('\n')));
}

// Qt Test's main without a GUI application; the moc file included below is needed because the test
// class, with Q_OBJECT, is declared in this .cpp.
QTEST_GUILESS_MAIN(TestAudioStream)
#include "tst_audiostream.moc"
