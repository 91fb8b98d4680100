/*
 * Tests a simulated box's datagram server over loopback. Each test gets a fresh SimDatagramServer
 * from init, listening on a free loopback port with a long client timeout, and cleanup deletes it.
 * A Peer on its own loopback socket sends client datagrams and records every datagram that comes
 * back together with its arrival time. Each test sets the box's behaviour first, then greets it
 * and waits, through QTRY macros or runUntil, until enough datagrams have arrived to judge their
 * sequences, sizes, Opus content and the box's counters.
 */
#include "BoxDatagram.h"
#include "ClientDatagram.h"
#include "NtpPacket.h"
#include "SanitizerSlowdown.h"
#include "SimDatagramServer.h"

#include <QDateTime>
#include <QNetworkDatagram>
#include <QSignalSpy>
#include <QUdpSocket>
#include <QtTest>

#include <algorithm>
#include <optional>

#include <opus.h>

namespace {

// A bare client on loopback that speaks the datagram format by hand.
class Peer : public QObject
{
public:
    explicit Peer(quint16 boxPort)
        : m_boxPort(boxPort)
    {
        // Port 0 lets the system pick a free port, so several peers or test runs never collide.
        m_socket.bind(QHostAddress::LocalHost, 0);
        connect(&m_socket, &QUdpSocket::readyRead, this, [this] {
            while (m_socket.hasPendingDatagrams()) {
                // Each datagram's bytes and its UTC arrival time are appended together, so
                // received and arrived stay parallel lists with equal indices.
                const QByteArray data = m_socket.receiveDatagram().data();
                received.append(data);
                arrived.append(QDateTime::currentDateTimeUtc());
            }
        });
    }

    void send(PayloadType type, const QByteArray &payload, bool flag = false, qint32 sequence = 0)
    {
        // Every datagram carries the current milliseconds since the epoch as its time stamp; flag
        // and sequence default to false and 0.
        m_socket.writeDatagram(
                ClientDatagram{type, flag, sequence, QDateTime::currentMSecsSinceEpoch(), payload}.encode(),
                QHostAddress::LocalHost, m_boxPort);
    }

    void sendRaw(const QByteArray &bytes)
    {
        m_socket.writeDatagram(bytes, QHostAddress::LocalHost, m_boxPort);
    }

    QList<BoxDatagram> ofType(PayloadType type) const
    {
        // Decodes the whole received list on every call and skips what fails to decode, so the
        // QTRY loops that call it pick up datagrams that arrived since the last try.
        QList<BoxDatagram> found;
        for (const QByteArray &data : received) {
            const auto datagram = BoxDatagram::decode(data);
            if (datagram && datagram->type == type)
                found.append(*datagram);
        }
        return found;
    }

    QList<QByteArray> received;
    QList<QDateTime> arrived;

private:
    QUdpSocket m_socket;
    quint16 m_boxPort;
};

// Runs the event loop without pausing until done() holds, so a box on this thread streams at
// its own pace; false when the time runs out first.
template<typename Done>
bool runUntil(Done done, int milliseconds)
{
    QDeadlineTimer deadline(milliseconds);
    QEventLoop loop;
    // The deadline is checked only between batches of events, so a wait in which nothing arrives
    // is not cut short by it.
    while (!done()) {
        if (deadline.hasExpired())
            return false;
        loop.processEvents(QEventLoop::WaitForMoreEvents);
    }
    return true;
}

} // namespace

class TestBoxSimDatagram : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();
    void acknowledgesHandshake();
    void answersTimeWithOffsetAndDelay_data();
    void answersTimeWithOffsetAndDelay();
    void streamsOpusWithMeter();
    void streamResumesWhenTheClientSpeaksAgain();
    void cutsPcmToMtu_data();
    void cutsPcmToMtu();
    void dropsAShare();
    void misbehavesLikeTheInternet_data();
    void misbehavesLikeTheInternet();
    void echoesTransmitAudio();
    void survivesGarbage();

private:
    SimDatagramServer *m_box = nullptr;
};

void TestBoxSimDatagram::init()
{
    m_box = new SimDatagramServer;
    // A minute-long timeout keeps a slow run from losing its client mid-test;
    // streamResumesWhenTheClientSpeaksAgain lowers it on purpose.
    m_box->setClientTimeout(60000);
    // Port 0 makes the box take a free port, which the tests read back through port().
    QVERIFY(m_box->listen(QHostAddress::LocalHost, 0));
}

void TestBoxSimDatagram::cleanup()
{
    delete m_box;
    m_box = nullptr;
}

void TestBoxSimDatagram::acknowledgesHandshake()
{
    // With streaming off, the handshake reply is the only datagram, so received.first() below is
    // that reply.
    m_box->setStreaming(false);
    Peer peer(m_box->port());
    peer.send(PayloadType::Handshake, "handshake");
    QTRY_COMPARE_WITH_TIMEOUT(peer.ofType(PayloadType::Handshake).size(), 1, 2000);
    QCOMPARE(quint8(peer.received.first().at(0)), quint8(0x96));
    QCOMPARE(m_box->counters().handshakes, 1);
    QVERIFY(m_box->hasClient());
}

void TestBoxSimDatagram::answersTimeWithOffsetAndDelay_data()
{
    QTest::addColumn<int>("offset");
    QTest::addColumn<int>("delay");

    // Offsets and one-way delays are in milliseconds; a positive offset puts the box's clock
    // ahead.
    QTest::newRow("same clock") << 0 << 0;
    QTest::newRow("box 250 ms ahead") << 250 << 0;
    QTest::newRow("box 4 s behind, 30 ms each way") << -4000 << 30;
}

void TestBoxSimDatagram::answersTimeWithOffsetAndDelay()
{
    QFETCH(int, offset);
    QFETCH(int, delay);

    m_box->setStreaming(false);
    m_box->setClockOffset(offset);
    m_box->setOneWayDelay(delay);
    Peer peer(m_box->port());
    // A loaded machine can wake either side late and skew one exchange, so judge the exchange
    // with the shortest round trip of a few, as a clock client would.
    std::optional<NtpPacket> best;
    for (int exchange = 0; exchange < 5; ++exchange) {
        // Both lists are cleared so that arrived.first() is this exchange's reply; with streaming
        // off, no other datagram arrives.
        peer.received.clear();
        peer.arrived.clear();
        const NtpPacket request;
        peer.send(PayloadType::Ntp, request.toJson());
        QTRY_COMPARE_WITH_TIMEOUT(peer.ofType(PayloadType::Ntp).size(), 1, 2000);
        NtpPacket reply = NtpPacket::fromJson(peer.ofType(PayloadType::Ntp).first().payload);
        // The reply is given the time it was measured to arrive, so offset and way time can be
        // derived from all of its stamps.
        reply.setArrive(peer.arrived.first());
        QVERIFY(reply.isComplete());
        // The box must echo the request's originate stamp unchanged; the stamps are compared in
        // their formatted form.
        QCOMPARE(NtpPacket::formatStamp(reply.originate()), NtpPacket::formatStamp(request.originate()));
        if (!best || reply.getWayTime() < best->getWayTime())
            best = reply;
    }
    const NtpPacket &reply = *best;
    // For the row with -4000 and 30, the difference must lie within -4005 to -3995 and the way
    // time within 29 to 55.
    QVERIFY2(qAbs(reply.getTimeDifferent() - offset) <= 5,
             qPrintable(QString::number(reply.getTimeDifferent())));
    QVERIFY2(reply.getWayTime() >= delay - 1 && reply.getWayTime() <= delay + 25,
             qPrintable(QString::number(reply.getWayTime())));
}

void TestBoxSimDatagram::streamsOpusWithMeter()
{
    // Frames every 5 ms make the forty frames come in well within the timeout.
    m_box->setFramePeriod(5);
    Peer peer(m_box->port());
    peer.send(PayloadType::Handshake, "handshake");
    QTRY_VERIFY_WITH_TIMEOUT(peer.ofType(PayloadType::Opus).size() >= 40, 5000);

    int error = 0;
    OpusDecoder *decoder = opus_decoder_create(48000, 1, &error);
    QCOMPARE(error, OPUS_OK);
    const QList<BoxDatagram> frames = peer.ofType(PayloadType::Opus);
    int meterSum = 0;
    for (qsizetype i = 0; i < frames.size(); ++i) {
        const BoxDatagram &frame = frames[i];
        QVERIFY(!frame.flag);
        QVERIFY(frame.meter >= 0 && frame.meter <= 100);
        meterSum += frame.meter;
        if (i > 0)
            QCOMPARE(frame.sequence, frames[i - 1].sequence + 1);
        opus_int16 pcm[960];
        // One decoder is used for all frames in arrival order, and each frame must decode to 960
        // samples at 48 kHz.
        QCOMPARE(opus_decode(decoder, reinterpret_cast<const unsigned char *>(frame.payload.data()),
                             opus_int32(frame.payload.size()), pcm, 960, 0),
                 960);
    }
    opus_decoder_destroy(decoder);
    // A zero sum would mean every frame reported silence.
    QVERIFY(meterSum > 0);
}

// A client that goes quiet for longer than the box waits (a machine too busy to run it) loses
// its stream; its next datagram, a keep-alive say, brings the stream back without a handshake.
void TestBoxSimDatagram::streamResumesWhenTheClientSpeaksAgain()
{
    m_box->setFramePeriod(5);
    Peer peer(m_box->port());
    peer.send(PayloadType::Handshake, "handshake");
    QTRY_VERIFY_WITH_TIMEOUT(peer.ofType(PayloadType::Opus).size() >= 10, 5000);
    // Quiet for longer than the box now waits (the wait changes only for the silence itself,
    // so a busy machine cannot end the stream before it is seen).
    m_box->setClientTimeout(100);
    QTRY_VERIFY_WITH_TIMEOUT(!m_box->hasClient(), 5000);
    m_box->setClientTimeout(60000);

    // Counted after the box has dropped the client, so the ten further frames must come after the
    // ping.
    const qsizetype before = peer.ofType(PayloadType::Opus).size();
    peer.send(PayloadType::Ping, QByteArray());
    QTRY_VERIFY_WITH_TIMEOUT(peer.ofType(PayloadType::Opus).size() >= before + 10, 5000);
    // Still one handshake: the ping alone brought the stream back.
    QCOMPARE(m_box->counters().handshakes, 1);
}

void TestBoxSimDatagram::cutsPcmToMtu_data()
{
    QTest::addColumn<int>("mtu");
    QTest::addColumn<int>("chunk");

    // Each expected chunk is a multiple of 96 bytes (768 = 8 × 96, 1248 = 13 × 96, 1440 = 15 × 96)
    // and lies below its MTU by 32, 52 and 60 bytes, room the datagram's other bytes must fit in.
    QTest::newRow("800") << 800 << 768;
    QTest::newRow("1300") << 1300 << 1248;
    QTest::newRow("1500") << 1500 << 1440;
}

void TestBoxSimDatagram::cutsPcmToMtu()
{
    QFETCH(int, mtu);
    QFETCH(int, chunk);

    m_box->setCompressAudio(false);
    m_box->setMtuSize(mtu);
    m_box->setFramePeriod(5);
    // Checked before any client exists: the chunk size follows from the MTU alone.
    QCOMPARE(m_box->pcmChunkSize(), chunk);
    Peer peer(m_box->port());
    peer.send(PayloadType::Handshake, "handshake");
    QTRY_VERIFY_WITH_TIMEOUT(peer.ofType(PayloadType::Pcm).size() >= 20, 5000);
    QVERIFY(peer.ofType(PayloadType::Opus).isEmpty());
    // Every datagram, PCM or not, must fit the MTU and decode.
    for (const QByteArray &data : std::as_const(peer.received)) {
        QVERIFY2(data.size() <= mtu, qPrintable(QString::number(data.size())));
        const auto datagram = BoxDatagram::decode(data);
        QVERIFY(datagram);
        if (datagram->type == PayloadType::Pcm)
            QCOMPARE(int(datagram->payload.size()), chunk);
    }
}

void TestBoxSimDatagram::dropsAShare()
{
    m_box->setDropShare(0.2);
    m_box->setReorderShare(0.1);
    m_box->setFramePeriod(2);
    Peer peer(m_box->port());
    peer.send(PayloadType::Handshake, "handshake");
    QTRY_VERIFY_WITH_TIMEOUT(peer.ofType(PayloadType::Opus).size() >= 400, 10000);
    const auto &counters = m_box->counters();
    // The share comes from the box's own counters, so late arrivals at the peer do not skew it;
    // the test accepts 0.2 ± 0.06.
    const double share = double(counters.droppedAudio) / double(counters.droppedAudio + counters.sentAudio);
    QVERIFY2(share > 0.14 && share < 0.26, qPrintable(QString::number(share)));
    int backwards = 0;
    const QList<BoxDatagram> frames = peer.ofType(PayloadType::Opus);
    for (qsizetype i = 1; i < frames.size(); ++i)
        backwards += frames[i].sequence < frames[i - 1].sequence ? 1 : 0;
    // At least one frame arriving after a higher-numbered one shows the reorder share took effect.
    QVERIFY(backwards > 0);
}

void TestBoxSimDatagram::misbehavesLikeTheInternet_data()
{
    QTest::addColumn<int>("jitter");
    QTest::addColumn<double>("dropShare");
    QTest::addColumn<int>("burst");
    QTest::addColumn<int>("frames");

    // Columns: jitter in ms, drop share, burst length in frames, and the number of datagrams to
    // wait for.
    QTest::newRow("jitter: late, overtaken, none lost") << 40 << 0.0 << 1 << 200;
    QTest::newRow("bursts of 4 within a 20 % share") << 0 << 0.2 << 4 << 250;
    QTest::newRow("bursts of 3 now and then") << 0 << 0.0 << 3 << 600;
}

void TestBoxSimDatagram::misbehavesLikeTheInternet()
{
    QFETCH(int, jitter);
    QFETCH(double, dropShare);
    QFETCH(int, burst);
    QFETCH(int, frames);

    // A sanitized box sends its frames several times further apart than it is asked to: the
    // delays spread as much wider, so that frames overtake each other as often as they would.
    m_box->setJitter(jitter * sanitizerSlowdown);
    m_box->setDropShare(dropShare);
    m_box->setBurstLength(burst);
    // Jitter rows send every 5 ms so that jitter, not the period, decides the order; the other
    // rows send every millisecond to reach their count quickly.
    m_box->setFramePeriod(jitter > 0 ? 5 : 1);
    Peer peer(m_box->port());
    peer.send(PayloadType::Handshake, "handshake");
    // Counts datagrams of any type, not only Opus.
    QVERIFY(runUntil([&] { return peer.received.size() >= frames; }, 30000 * sanitizerSlowdown));
    m_box->setStreaming(false);
    // What is still on its way arrives.
    QVERIFY(runUntil([&] { return peer.ofType(PayloadType::Opus).size() == m_box->counters().sentAudio; },
                     5000 * sanitizerSlowdown));

    QList<qint32> sequences;
    for (const BoxDatagram &frame : peer.ofType(PayloadType::Opus))
        sequences.append(frame.sequence);
    QList<qint32> sorted = sequences;
    std::sort(sorted.begin(), sorted.end());
    // After sorting, two equal neighbours mean a frame arrived twice.
    QVERIFY2(std::adjacent_find(sorted.cbegin(), sorted.cend()) == sorted.cend(), "a frame came twice");
    int overtaken = 0;
    // Counts each frame that arrived after a higher-numbered one.
    for (qsizetype i = 1; i < sequences.size(); ++i)
        overtaken += sequences[i] < sequences[i - 1] ? 1 : 0;
    int runs = 0;
    for (qsizetype i = 1; i < sorted.size(); ++i) {
        // For example, with bursts of 3, sorted neighbours 5 and 12 leave 6 missing, two whole
        // bursts; a gap of 4 would fail. Frames lost before the first or after the last received
        // one are not seen here.
        const int missing = sorted[i] - sorted[i - 1] - 1;
        if (missing == 0)
            continue;
        ++runs;
        // Runs may follow each other, so a gap is a whole number of them.
        QVERIFY2(missing % burst == 0, qPrintable(QString("a gap of %1 frames").arg(missing)));
    }
    const auto &counters = m_box->counters();
    if (jitter > 0) {
        // Delays differ by up to 40 ms, frames leave about 5 ms apart (both five times that in a
        // sanitizer build): many overtake each other.
        QVERIFY2(overtaken > frames / 20, qPrintable(QString::number(overtaken)));
        QCOMPARE(counters.droppedAudio, 0);
        QCOMPARE(runs, 0);
    } else {
        // Without jitter the frames keep their order, and some gap must show that bursts were
        // dropped.
        QCOMPARE(overtaken, 0);
        QVERIFY(runs > 0);
    }
    if (dropShare > 0) {
        const double share
                = double(counters.droppedAudio) / double(counters.droppedAudio + counters.sentAudio);
        // The share must lie within 40 % of the setting: 0.12 to 0.28 for 0.2.
        QVERIFY2(share > dropShare * 0.6 && share < dropShare * 1.4, qPrintable(QString::number(share)));
    }
}

void TestBoxSimDatagram::echoesTransmitAudio()
{
    m_box->setEchoMode(true);
    // Echoes come back 50 ms after the audio reaches the box.
    m_box->setEchoDelay(50);
    Peer peer(m_box->port());
    peer.send(PayloadType::Handshake, "handshake");

    int error = 0;
    OpusEncoder *encoder = opus_encoder_create(48000, 1, OPUS_APPLICATION_RESTRICTED_LOWDELAY, &error);
    QCOMPARE(error, OPUS_OK);
    opus_int16 pcm[960];
    for (int i = 0; i < 960; ++i)
        pcm[i] = opus_int16(8000 * std::sin(2 * M_PI * 700 * i / 48000.0));
    QList<QByteArray> sent;
    for (int n = 0; n < 5; ++n) {
        unsigned char packet[600];
        const int bytes = opus_encode(encoder, pcm, 960, packet, sizeof packet);
        QVERIFY(bytes > 0);
        sent.append(QByteArray(reinterpret_cast<const char *>(packet), bytes));
        peer.send(PayloadType::Opus, sent.last(), true, n);
    }
    opus_encoder_destroy(encoder);
    QTRY_COMPARE_WITH_TIMEOUT(peer.ofType(PayloadType::Opus).size(), 5, 3000);
    const QList<BoxDatagram> back = peer.ofType(PayloadType::Opus);
    for (qsizetype i = 0; i < back.size(); ++i) {
        // Echoes must return in the order sent with unchanged bytes and the flag cleared, and the
        // last one must carry a non-zero meter.
        QCOMPARE(back[i].payload.toByteArray(), sent[i]);
        QVERIFY(!back[i].flag);
    }
    QVERIFY(back.last().meter > 0);
    QCOMPARE(m_box->counters().validOpusFrames, 5);
}

void TestBoxSimDatagram::survivesGarbage()
{
    m_box->setStreaming(false);
    Peer peer(m_box->port());
    // An empty datagram, short raw byte sequences, 2000 bytes of filler, a time request that is
    // not JSON and an Opus datagram that is not Opus all come before the handshake, which must
    // still be answered.
    peer.sendRaw(QByteArray());
    peer.sendRaw(QByteArray::fromHex("95c3c3c3c3c3"));
    peer.sendRaw(QByteArray::fromHex("9502c200cf"));
    peer.sendRaw(QByteArray(2000, '\xdd'));
    peer.send(PayloadType::Ntp, "not json at all");
    peer.send(PayloadType::Opus, "not opus", true, 1);
    peer.send(PayloadType::Handshake, "handshake");
    QTRY_COMPARE_WITH_TIMEOUT(peer.ofType(PayloadType::Handshake).size(), 1, 2000);
    // At least three of the raw datagrams must count as malformed, and only the one Opus datagram
    // as invalid Opus.
    QTRY_VERIFY_WITH_TIMEOUT(m_box->counters().malformed >= 3, 2000);
    QCOMPARE(m_box->counters().invalidOpusFrames, 1);
}

QTEST_GUILESS_MAIN(TestBoxSimDatagram)
#include "tst_boxsimdatagram.moc"
