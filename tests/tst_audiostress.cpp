// The audio paths under contention: the main stream's callback runs on a thread of its own every
// millisecond while other threads do what the program's threads do at the same time: the datagram
// channel's thread frames and takes transmit audio and writes receive audio, the serial keyer's
// thread writes sidetone, the TCI server's thread hands in its blocks, and the main thread starts
// and ends transmissions, switches modes and (un)subscribes an observer.
//
// Every sample says where it came from, so the test sees torn, mixed, reordered or lost audio.
// Built with the thread sanitizer (scripts/tsan) it also sees every access to shared state that
// no lock or atomic orders: take away a lock of these paths and it fails there.
#include "AudioManager.h"
#include "CaptureQueue.h"
#include "LogCapture.h"
#include "PortAudioSound.h"

#include <QtTest>

#include <opus/opus.h>
#include <poll.h>

#include <array>
#include <atomic>
#include <chrono>
#include <cstring>
#include <mutex>
#include <thread>

namespace {

using Clock = std::chrono::steady_clock;
constexpr int frames = 48;
constexpr auto runTime = std::chrono::seconds(3);
// The callbacks a run must see at the least. A busy machine calls back less often than the sound
// card's millisecond: the run then goes on until the callback has been called this often (but
// for no longer than twenty times its time).
constexpr int leastCallbacks = 1000;

// Transmit samples count up from 1 (microphone) or down from -1 (TCI), modulo 16000.
constexpr int captureCycle = 16000;

std::int16_t micSample(std::uint64_t counter)
{
    return static_cast<std::int16_t>(1 + counter % captureCycle);
}

std::int16_t tciSample(std::uint64_t counter)
{
    return static_cast<std::int16_t>(-1 - static_cast<int>(counter % captureCycle));
}

// Receive pieces hold one value from 1000 up, sidetone pieces one value from -1000 down; each
// piece's value is its number modulo 30000.
constexpr int pieceCycle = 30000;

std::int16_t receiveValue(std::uint64_t piece)
{
    return static_cast<std::int16_t>(1000 + piece % pieceCycle);
}

std::int16_t sidetoneValue(std::uint64_t piece)
{
    return static_cast<std::int16_t>(-1000 - static_cast<int>(piece % pieceCycle));
}

Buffer pieces(std::uint64_t &next, int count, std::int16_t (*value)(std::uint64_t))
{
    Buffer bytes(static_cast<std::size_t>(count) * frames * 2);
    auto *samples = reinterpret_cast<std::int16_t *>(bytes.data());
    for (int p = 0; p < count; ++p, ++next)
        std::fill(samples + p * frames, samples + (p + 1) * frames, value(next));
    return bytes;
}

// Whether a piece went forward (by up to half the cycle) from the last one of its kind.
bool movedOn(int last, int now)
{
    if (last == 0)
        return true;
    const int step = ((std::abs(now) - std::abs(last)) % pieceCycle + pieceCycle) % pieceCycle;
    return step > 0 && step < pieceCycle / 2;
}

// What the callback played, judged block by block on the callback's thread.
class PlaybackCheck
{
public:
    void judge(const std::array<std::int16_t, frames> &left, const std::array<std::int16_t, frames> &right)
    {
        if (left != right) {
            fault("the channels differ");
            return;
        }
        if (std::all_of(left.begin(), left.end(), [](std::int16_t s) { return s == 0; }))
            return;
        const bool whole
                = std::all_of(left.begin(), left.end(), [&](std::int16_t s) { return s == left[0]; });
        const QList<int> values = whole ? QList<int>{left[0]} : fadedValues(left);
        if (values.isEmpty()) {
            fault("a piece of mixed audio");
        } else if (values.first() > 0) {
            if (!movedOnToOneOf(m_lastReceive, values))
                fault("receive audio went backwards");
            ++m_receivePieces;
        } else {
            if (!movedOnToOneOf(m_lastSidetone, values))
                fault("sidetone went backwards");
            ++m_sidetonePieces;
        }
    }

    QString faults() const { return m_faults; }

    int receivePieces() const { return m_receivePieces; }

    int sidetonePieces() const { return m_sidetonePieces; }

private:
    // The first piece after silence is ramped up: sample i is the value times i / 100. Over 48
    // samples the ramps of two neighbouring values can be the same (1000 and 999, for one):
    // every value that makes the piece.
    static QList<int> fadedValues(const std::array<std::int16_t, frames> &piece)
    {
        const int estimate = piece[frames - 1] * 100 / (frames - 1);
        QList<int> values;
        for (int value = estimate - 3; value <= estimate + 3; ++value) {
            bool matches = std::abs(value) >= 1000;
            for (int i = 0; i < frames && matches; ++i)
                matches = piece[i] == std::lround(double(value) * i / 100.0);
            if (matches)
                values << value;
        }
        return values;
    }

    // Takes the value the piece moved on to from the last of its kind, if one of its values did.
    static bool movedOnToOneOf(int &last, const QList<int> &values)
    {
        for (const int value : values) {
            if (movedOn(last, value)) {
                last = value;
                return true;
            }
        }
        last = values.first();
        return false;
    }

    void fault(const char *what)
    {
        if (m_faults.size() < 2000)
            m_faults += QString::fromLatin1(what) + "; ";
    }

    int m_lastReceive = 0;
    int m_lastSidetone = 0;
    int m_receivePieces = 0;
    int m_sidetonePieces = 0;
    QString m_faults;
};

// What the datagram channel's thread took: raw chunks must hold one source's samples in order,
// and continue each other within a transmission; Opus frames must be 20 ms packets.
//
// An announced frame may be gone when it is taken: the end of a transmission empties the queue
// at any moment, also between the announcement and the taking, and the channel then sends
// nothing. That is right only when a transmission did end meanwhile.
class TransmitCheck
{
public:
    void chunk(const Buffer &bytes)
    {
        const auto *samples = reinterpret_cast<const std::int16_t *>(bytes.data());
        const std::size_t count = bytes.size() / 2;
        for (std::size_t i = 1; i < count; ++i) {
            if (!follows(samples[i - 1], samples[i])) {
                fault("a raw chunk is not one source's audio in order");
                return;
            }
        }
        if (count > 0 && !(m_last != 0 && follows(m_last, samples[0])))
            ++m_starts;
        if (count > 0)
            m_last = samples[count - 1];
        ++m_chunks;
    }

    // endedMeanwhile: whether a transmission ended since the framing that announced this frame
    // began.
    void frame(const Buffer &packet, bool endedMeanwhile)
    {
        if (packet.empty()) {
            if (!endedMeanwhile)
                fault("an announced Opus frame missing while no transmission ended");
            ++m_framesTakenAway;
            return;
        }
        if (opus_packet_get_nb_samples(packet.data(), static_cast<opus_int32>(packet.size()), 48000) != 960)
            fault("an Opus frame that is not 20 ms");
        ++m_frames;
    }

    QString faults() const { return m_faults; }

    int chunkCount() const { return m_chunks; }

    int frameCount() const { return m_frames; }

    int framesTakenAway() const { return m_framesTakenAway; }

    // How often the raw audio did not continue the chunk before it.
    int starts() const { return m_starts; }

private:
    static bool follows(std::int16_t before, std::int16_t after)
    {
        if (before > 0 && after > 0)
            return after == (before % captureCycle) + 1;
        if (before < 0 && after < 0)
            return after == -((-before) % captureCycle) - 1;
        return false;
    }

    void fault(const char *what)
    {
        if (m_faults.size() < 2000)
            m_faults += QString::fromLatin1(what) + "; ";
    }

    std::int16_t m_last = 0;
    int m_chunks = 0;
    int m_frames = 0;
    int m_framesTakenAway = 0;
    int m_starts = 0;
    QString m_faults;
};

class CountingObserver : public PcmObserver
{
public:
    void newPcmData(const Buffer &pcm) override { bytes += pcm.size(); }

    std::size_t bytes = 0;
};

// Runs f every period on a thread of its own until stopped; a thread that falls far behind
// starts afresh rather than catching up in a burst.
class Paced
{
public:
    template<typename F>
    Paced(std::chrono::microseconds period, F f)
        : m_thread([this, period, f]() mutable {
            auto next = Clock::now();
            while (!m_stop.load()) {
                f();
                next += period;
                if (Clock::now() - next > std::chrono::milliseconds(50))
                    next = Clock::now();
                std::this_thread::sleep_until(next);
            }
        })
    {}

    ~Paced() { stop(); }

    void stop()
    {
        m_stop = true;
        if (m_thread.joinable())
            m_thread.join();
    }

private:
    std::atomic<bool> m_stop{false};
    std::thread m_thread;
};

} // namespace

class TestAudioStress : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanup();
    void callbackAgainstEveryWriter();
    void handOverNeverLosesAWakeUp();
};

void TestAudioStress::initTestCase()
{
    LogCapture::initialise();
}

void TestAudioStress::cleanup()
{
    AudioManager::resetInstance();
}

void TestAudioStress::callbackAgainstEveryWriter()
{
    // No settings store: the streams stay closed, and this test runs the main stream's callback.
    AudioManager *audio = AudioManager::getInstance();
    PortAudioSound *stream = audio->mainStream();
    QVERIFY(stream);
    stream->setAudioBufferLen(1);
    stream->writeRemoteAudioData(Buffer()); // the reset the stream asked for when it was made

    TransmitCheck transmitted; // used on the datagram channel's thread only
    // Counted before each end of a transmission, and read by the datagram channel's thread
    // before each framing.
    std::atomic<int> endings{0};
    int endingsAtFraming = 0; // the datagram channel's thread only
    QObject::connect(
            audio, &AudioManager::readyOpusAudioData, audio,
            [&](AudioStreamType) {
                // The count is read before the frame is taken: an end that empties the queue
                // after that was counted before it.
                const bool endedMeanwhile = endings.load() != endingsAtFraming;
                transmitted.frame(audio->getOpusFrame(), endedMeanwhile);
            },
            Qt::DirectConnection);
    QObject::connect(
            audio, &AudioManager::readyPcmAudioData, audio,
            [&](AudioStreamType) {
                for (Buffer chunk = audio->getPCMFrame(); !chunk.empty(); chunk = audio->getPCMFrame())
                    transmitted.chunk(chunk);
            },
            Qt::DirectConnection);

    // The sound card: one 1 ms block in and out per callback.
    PlaybackCheck played; // used on the callback's thread only
    std::uint64_t micCounter = 0;
    std::atomic<int> callbacks{0};
    Paced callback(std::chrono::milliseconds(1), [&] {
        std::array<std::int16_t, frames> input;
        for (std::int16_t &sample : input)
            sample = micSample(micCounter++);
        std::array<std::int16_t, frames> left{};
        std::array<std::int16_t, frames> right{};
        const std::int16_t *inputs[1] = {input.data()};
        std::int16_t *outputs[2] = {left.data(), right.data()};
        stream->portAudioPlayCallback(inputs, outputs, frames, nullptr, 0);
        played.judge(left, right);
        ++callbacks;
    });

    // The datagram channel's thread: frames transmit audio when woken, and writes 20 ms of
    // receive audio every 20 ms.
    std::atomic<bool> stop{false};
    std::uint64_t receivePiece = 0;
    std::thread datagramChannel([&] {
        auto nextReceive = Clock::now();
        while (!stop.load()) {
            pollfd descriptor{audio->captureDescriptor(), POLLIN, 0};
            if (poll(&descriptor, 1, 1) == 1) {
                endingsAtFraming = endings.load();
                audio->frameCapturedAudio();
            }
            if (Clock::now() >= nextReceive) {
                audio->playPcm(pieces(receivePiece, 20, receiveValue));
                nextReceive += std::chrono::milliseconds(20);
            }
        }
    });

    // The serial keyer: 5 ms of sidetone now and then.
    std::uint64_t sidetonePiece = 0;
    Paced keyer(std::chrono::milliseconds(150),
                [&] { audio->playCwKey(pieces(sidetonePiece, 5, sidetoneValue)); });

    // The TCI server: 1024 samples at a time, a little faster than real time.
    std::uint64_t tciCounter = 0;
    Paced tci(std::chrono::milliseconds(15), [&] {
        Buffer block(2048);
        auto *samples = reinterpret_cast<std::int16_t *>(block.data());
        for (int i = 0; i < 1024; ++i)
            samples[i] = tciSample(tciCounter++);
        audio->addPcmData(block, Tci);
    });

    // The main thread's part: transmissions from the microphone and from TCI, in both modes,
    // with an observer coming and going and the volume switched. On a thread of its own, so the
    // sanitizer's reports never pass through the test framework's frames.
    CountingObserver observer;
    int rawTransmissions = 0;
    int transmissions = 0;
    std::thread control([&] {
        const auto end = Clock::now() + runTime;
        const auto giveUp = Clock::now() + 20 * runTime;
        const auto busyEnough = [&] { return Clock::now() >= end && callbacks.load() > leastCallbacks; };
        for (; !busyEnough() && Clock::now() < giveUp; ++transmissions) {
            const bool opus = transmissions % 4 < 2;
            rawTransmissions += opus ? 0 : 1;
            audio->needCompressAudio(opus);
            audio->mtuSize(transmissions % 2 ? 800 : 1300);
            if (transmissions % 2)
                audio->setAudioCaptureTypeToTCI();
            else
                audio->setAudioCaptureTypeToMic();
            for (int step = 0; step < 6; ++step) {
                if (step % 2)
                    audio->unsubscribePcmObserver(&observer);
                else
                    audio->subscribePcmObserver(&observer);
                if (step == 3)
                    audio->muteOn();
                if (step == 5)
                    audio->muteOff();
                std::this_thread::sleep_for(std::chrono::milliseconds(25));
            }
            ++endings;
            audio->resetAudioCaptureType();
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
        audio->unsubscribePcmObserver(&observer);
    });
    control.join();

    tci.stop();
    keyer.stop();
    stop = true;
    datagramChannel.join();
    callback.stop();

    qInfo("%d callbacks played %d receive and %d sidetone pieces; %d transmissions sent %d Opus frames (%d "
          "taken away by their end) and %d raw chunks",
          callbacks.load(), played.receivePieces(), played.sidetonePieces(), transmissions,
          transmitted.frameCount(), transmitted.framesTakenAway(), transmitted.chunkCount());
    QVERIFY2(played.faults().isEmpty(), qPrintable(played.faults()));
    QVERIFY2(transmitted.faults().isEmpty(), qPrintable(transmitted.faults()));
    // The paths were all busy.
    QVERIFY2(callbacks.load() > leastCallbacks, qPrintable(QString::number(callbacks.load())));
    QVERIFY(played.receivePieces() > 0);
    QVERIFY(played.sidetonePieces() > 0);
    QVERIFY(transmitted.frameCount() > 0);
    QVERIFY(transmitted.chunkCount() > 0);
    // Raw audio breaks off only where a transmission ended, so nothing within one was lost.
    QVERIFY2(transmitted.starts() <= rawTransmissions,
             qPrintable(QStringLiteral("%1 breaks in %2 raw transmissions")
                                .arg(transmitted.starts())
                                .arg(rawTransmissions)));
}

void TestAudioStress::handOverNeverLosesAWakeUp()
{
    // A writer handing blocks over as fast as it can, and a reader that sleeps until it is woken
    // and asks to be woken for the very next block: their steps interleave in every possible way,
    // and the reader must still be woken for every block, the last one too.
    CaptureQueue queue;
    std::atomic<bool> writing{true};
    std::atomic<std::uint64_t> written{0};
    std::uint64_t read = 0;
    bool stalled = false;
    std::thread reader([&] {
        for (;;) {
            pollfd descriptor{queue.descriptor(), POLLIN, 0};
            if (poll(&descriptor, 1, 2000) != 1) {
                stalled = read != written.load();
                return;
            }
            queue.readAll([&](AudioStreamType, const CaptureQueue::Header &header, const CaptureRing &) {
                read += header.bytes;
            });
            queue.wakeAfter(frames * 2);
            if (!writing.load() && read == written.load())
                return;
        }
    });
    std::thread writer([&] {
        const std::array<unsigned char, frames * 2> block{};
        CaptureQueue::Header header;
        header.bytes = block.size();
        const auto end = Clock::now() + std::chrono::seconds(1);
        while (Clock::now() < end) {
            if (queue.put(Mic, header, block.data(), std::chrono::milliseconds(1000)))
                written += block.size();
        }
        writing = false;
    });
    writer.join();
    reader.join();
    QVERIFY2(!stalled, qPrintable(QStringLiteral("%1 of %2 bytes read").arg(read).arg(written.load())));
    QCOMPARE(queue.takeLostBytes(), std::uint64_t(0));
    QCOMPARE(read, written.load());
}

QTEST_GUILESS_MAIN(TestAudioStress)
#include "tst_audiostress.moc"
