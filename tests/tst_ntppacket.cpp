/*
 * Qt Test cases for NtpPacket, a four-stamp clock exchange carried as JSON text. Stamps are UTC
 * times written by formatStamp as date, space and time with milliseconds, and read back by
 * parseStamp; toJson writes o, r and t, and fromJson reads them. The client builds a request with
 * originate set at construction, the box stamps receive and transmit, and the client stamps
 * arrival with updateClientReceiveTime. Only then are getTimeDifferent and getWayTime meaningful,
 * and isComplete reports whether all four stamps are set.
 */
#include "NtpPacket.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <QtTest>

namespace {

// Builds expected stamps through parseStamp itself, so the rows can state them as text.
QDateTime utc(const char *text)
{
    return NtpPacket::parseStamp(QString::fromLatin1(text));
}

} // namespace

class TestNtpPacket : public QObject
{
    Q_OBJECT

private slots:
    void requestJsonText();
    void replyJsonText();
    void offsetAndDelay_data();
    void offsetAndDelay();
    void readsStamps_data();
    void readsStamps();
    void roundTrip();
    void completeness();
};

void TestNtpPacket::requestJsonText()
{
    const NtpPacket request;
    const QByteArray json = request.toJson();
    const QString originate = NtpPacket::formatStamp(request.originate());
    // Date, space and time with milliseconds: 10 + 1 + 12 = 23 characters.
    QCOMPARE(originate.size(), 23);
    // Qt's indented JSON layout; unset receive and transmit are written as empty strings, and
    // arrival is never written.
    QCOMPARE(json, QByteArray("{\n    \"o\": \"") + originate.toLatin1()
                           + "\",\n    \"r\": \"\",\n    \"t\": \"\"\n}\n");
    // Originate comes from the current UTC clock at construction; 5 s leaves room for a slow
    // machine.
    QVERIFY(qAbs(request.originate().msecsTo(QDateTime::currentDateTimeUtc())) < 5000);
}

void TestNtpPacket::replyJsonText()
{
    const NtpPacket reply(utc("2026-12-12 12:00:00.000"), utc("2026-12-12 12:00:00.120"),
                          utc("2026-12-12 12:00:00.130"));
    QCOMPARE(reply.toJson(), QByteArray("{\n    \"o\": \"2026-12-12 12:00:00.000\",\n"
                                        "    \"r\": \"2026-12-12 12:00:00.120\",\n"
                                        "    \"t\": \"2026-12-12 12:00:00.130\"\n}\n"));
}

void TestNtpPacket::offsetAndDelay_data()
{
    QTest::addColumn<QString>("o");
    QTest::addColumn<QString>("r");
    QTest::addColumn<QString>("t");
    QTest::addColumn<QString>("a");
    QTest::addColumn<qint64>("offset");
    QTest::addColumn<qint64>("way");

    // Offset is ((r − o) + (t − a)) / 2 and way is ((a − o) − (t − r)) / 2: here (120 + 80) / 2 =
    // 100 and (50 − 10) / 2 = 20.
    QTest::newRow("box 100 ms ahead, 20 ms each way")
            << "2026-12-12 12:00:00.000"
            << "2026-12-12 12:00:00.120"
            << "2026-12-12 12:00:00.130"
            << "2026-12-12 12:00:00.050" << qint64(100) << qint64(20);
    // Across midnight r − o = −995 and t − a = −1005, so the offset is −1000; a − o = 11 and t − r
    // = 1 give a way of 5.
    QTest::newRow("box behind across midnight") << "2026-12-12 23:59:59.990"
                                                << "2026-12-12 23:59:58.995"
                                                << "2026-12-12 23:59:58.996"
                                                << "2026-12-13 00:00:00.001" << qint64(-1000) << qint64(5);
    QTest::newRow("odd sums truncate toward zero") << "2026-12-12 12:00:00.000"
                                                   << "2026-12-12 12:00:00.001"
                                                   << "2026-12-12 12:00:00.001"
                                                   << "2026-12-12 12:00:00.002" << qint64(0) << qint64(1);
    QTest::newRow("negative odd offset truncates toward zero")
            << "2026-12-12 12:00:00.010"
            << "2026-12-12 12:00:00.004"
            << "2026-12-12 12:00:00.004"
            << "2026-12-12 12:00:00.010" << qint64(-6) << qint64(0);
    // Offset (−3 + −4) / 2 = −3.5 becomes −3 and way (1 − 0) / 2 = 0.5 becomes 0, because integer
    // division truncates toward zero.
    QTest::newRow("negative half") << "2026-12-12 12:00:00.003"
                                   << "2026-12-12 12:00:00.000"
                                   << "2026-12-12 12:00:00.000"
                                   << "2026-12-12 12:00:00.004" << qint64(-3) << qint64(0);
}

void TestNtpPacket::offsetAndDelay()
{
    QFETCH(QString, o);
    QFETCH(QString, r);
    QFETCH(QString, t);
    QFETCH(QString, a);
    QFETCH(qint64, offset);
    QFETCH(qint64, way);

    QJsonObject reply{{"o", o}, {"r", r}, {"t", t}};
    NtpPacket packet = NtpPacket::fromJson(QJsonDocument(reply).toJson());
    // Arrival is set after reading, as the client does on receipt, since fromJson never fills it.
    packet.setArrive(NtpPacket::parseStamp(a));
    QVERIFY(packet.isComplete());
    QCOMPARE(packet.getTimeDifferent(), offset);
    QCOMPARE(packet.getWayTime(), way);
}

void TestNtpPacket::readsStamps_data()
{
    QTest::addColumn<QByteArray>("json");
    QTest::addColumn<bool>("originateSet");
    QTest::addColumn<bool>("receiveSet");
    QTest::addColumn<bool>("transmitSet");

    QTest::newRow("all set") << QByteArray(
            R"({"o":"2026-12-12 12:00:00.000","r":"2026-12-12 12:00:00.001","t":"2026-12-12 12:00:00.002"})")
                             << true << true << true;
    QTest::newRow("compact and reordered")
            << QByteArray(R"({"t":"2026-12-12 12:00:00.002","o":"2026-12-12 12:00:00.000"})") << true << false
            << true;
    // Key a is ignored on reading: arrival is only ever set locally.
    QTest::newRow("a is not read") << QByteArray(R"({"a":"2026-12-12 12:00:00.000"})") << false << false
                                   << false;
    // Each field is read on its own, so a bad o still leaves r readable.
    QTest::newRow("number instead of text")
            << QByteArray(R"({"o":5,"r":"2026-12-12 12:00:00.001"})") << false << true << false;
    // Only the exact form is accepted: a zone suffix, missing milliseconds, a T separator, or a
    // month or hour out of range each leave the stamp invalid.
    QTest::newRow("zone designator") << QByteArray(R"({"o":"2026-12-12 12:00:00.000Z"})") << false << false
                                     << false;
    QTest::newRow("no milliseconds") << QByteArray(R"({"o":"2026-12-12 12:00:00"})") << false << false
                                     << false;
    QTest::newRow("T separator") << QByteArray(R"({"o":"2026-12-12T12:00:00.000"})") << false << false
                                 << false;
    QTest::newRow("month 13") << QByteArray(R"({"o":"2026-13-12 12:00:00.000"})") << false << false << false;
    QTest::newRow("hour 25") << QByteArray(R"({"o":"2026-12-12 25:00:00.000"})") << false << false << false;
    // Input that is not a JSON object still yields a packet, with every stamp invalid.
    QTest::newRow("not json") << QByteArray("pingping") << false << false << false;
    QTest::newRow("array root") << QByteArray(R"(["2026-12-12 12:00:00.000"])") << false << false << false;
    QTest::newRow("empty") << QByteArray() << false << false << false;
    QTest::newRow("binary") << QByteArray("\x00\xff\x7b\x22", 4) << false << false << false;
}

void TestNtpPacket::readsStamps()
{
    QFETCH(QByteArray, json);
    QFETCH(bool, originateSet);
    QFETCH(bool, receiveSet);
    QFETCH(bool, transmitSet);

    NtpPacket packet = NtpPacket::fromJson(json);
    QCOMPARE(packet.originate().isValid(), originateSet);
    QCOMPARE(packet.receive().isValid(), receiveSet);
    QCOMPARE(packet.transmit().isValid(), transmitSet);
    QVERIFY(!packet.arrive().isValid());
    packet.updateClientReceiveTime();
    // With arrival set, completeness depends only on the three stamps read.
    QCOMPARE(packet.isComplete(), originateSet && receiveSet && transmitSet);
    if (packet.originate().isValid())
        QCOMPARE(packet.originate().timeSpec(), Qt::UTC);
}

void TestNtpPacket::roundTrip()
{
    // What the box does with a request: read it, stamp receive and transmit, send it back.
    const NtpPacket request;
    NtpPacket atBox = NtpPacket::fromJson(request.toJson());
    // Formatted text is compared, so the check holds at the millisecond precision the wire keeps.
    QCOMPARE(NtpPacket::formatStamp(atBox.originate()), NtpPacket::formatStamp(request.originate()));
    atBox.updateServerReceiveTime();
    atBox.updateServerTransmitTime();
    NtpPacket back = NtpPacket::fromJson(atBox.toJson());
    back.updateClientReceiveTime();
    QVERIFY(back.isComplete());
    // All four stamps come from one clock, so the offset should be near zero; 1 s allows for slow
    // runs.
    QVERIFY(qAbs(back.getTimeDifferent()) < 1000);
    QVERIFY(back.getWayTime() >= 0);
}

void TestNtpPacket::completeness()
{
    NtpPacket request;
    // A fresh request has only originate.
    QVERIFY(!request.isComplete());
    request.updateServerReceiveTime();
    request.updateServerTransmitTime();
    // Box stamps without the client's arrival are still not enough.
    QVERIFY(!request.isComplete());
    request.updateClientReceiveTime();
    QVERIFY(request.isComplete());
}

QTEST_APPLESS_MAIN(TestNtpPacket)
#include "tst_ntppacket.moc"
