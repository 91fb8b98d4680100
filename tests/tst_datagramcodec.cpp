/*
 * Checks the client and box datagram codecs and the sequence check against hand-built MessagePack
 * bytes. A client datagram is a five-element array of type, flag, sequence, time and payload, and
 * its encoder must pick the shortest integer and bin forms. A box datagram adds a meter as a sixth
 * element, and its decoder must take any form whose value fits the field but refuse wrong kinds,
 * out-of-range values, lengths past the end and every truncation. Decoded payloads are views into
 * the input, and the random-bytes test checks that they stay inside it. SequenceCheck is fed
 * numbers one at a time, and each step's loss count, going-back flag and last number are compared.
 */
#include "BoxDatagram.h"
#include "ClientDatagram.h"
#include "SequenceCheck.h"

#include <QRandomGenerator>
#include <QtTest>

namespace {

// Expected bytes are written as hex text so that each row reads like the wire.
QByteArray hex(const char *text)
{
    return QByteArray::fromHex(text);
}

// Eight bytes, most significant first, as they follow a 0xcf or 0xd3 marker; negatives go through
// quint64, so -1 gives eight 0xff bytes.
QByteArray timeBytes(qint64 ms)
{
    QByteArray out(8, '\0');
    for (int i = 0; i < 8; ++i)
        out[7 - i] = char((quint64(ms) >> (8 * i)) & 0xff);
    return out;
}

// A well-formed box datagram with every element in a chosen form.
QByteArray boxBytes(const QByteArray &type, const QByteArray &flag, const QByteArray &sequence,
                    const QByteArray &time, const QByteArray &meter, const QByteArray &payload,
                    const QByteArray &arrayHeader = hex("96"))
{
    // Each element is passed already encoded, so a row can pick any form; the default header 0x96
    // is a six-element fixarray, and rows override it to try array 16 or seven elements.
    return arrayHeader + type + flag + sequence + time + meter + payload;
}

} // namespace

class TestDatagramCodec : public QObject
{
    Q_OBJECT

private slots:
    void clientEncodesShortestForms_data();
    void clientEncodesShortestForms();
    void clientRoundTrips_data();
    void clientRoundTrips();
    void boxRoundTrips_data();
    void boxRoundTrips();
    void boxAcceptsEveryFittingForm_data();
    void boxAcceptsEveryFittingForm();
    void boxRejectsMalformed_data();
    void boxRejectsMalformed();
    void boxRejectsEveryTruncation();
    void survivesArbitraryBytes();
    void encodeReusesTheBuffer();
    void sequenceLoss_data();
    void sequenceLoss();
};

void TestDatagramCodec::clientEncodesShortestForms_data()
{
    QTest::addColumn<int>("type");
    QTest::addColumn<bool>("flag");
    QTest::addColumn<int>("sequence");
    QTest::addColumn<qint64>("time");
    QTest::addColumn<QByteArray>("payload");
    QTest::addColumn<QByteArray>("expected");

    // Above the uint32 range, so the time takes 0xcf and eight bytes.
    const qint64 now = 1765540000123;
    const QByteArray opus(80, '\x5a');
    // Traced: 0x95 for five elements, type fixint 1, 0xc3 true, sequence fixint 5, 0xcf and the
    // time, then 0xc4 0x50, bin 8 of 80 bytes.
    QTest::newRow("opus 80 bytes, sequence 5")
            << 1 << true << 5 << now << opus << hex("9501c305cf") + timeBytes(now) + hex("c450") + opus;
    QTest::newRow("handshake") << 2 << false << 0 << now << QByteArray("handshake")
                               << hex("9502c200cf") + timeBytes(now) + hex("c409") + "handshake";
    QTest::newRow("ping") << 5 << false << 0 << now << QByteArray("pingping")
                          << hex("9505c200cf") + timeBytes(now) + hex("c408") + "pingping";
    // -2 is the negative fixint 0xfe; time 0 is fixint 0, and an empty payload is still written as
    // bin 8 of length 0 (c400).
    QTest::newRow("sequence -2 (4294967294)")
            << 1 << true << -2 << qint64(0) << QByteArray() << hex("9501c3fe00c400");
    // 127 is the largest positive fixint; 128 needs uint8 (cc) and 65536 needs uint32 (ce), while
    // 65535 still fits uint16 (cd).
    QTest::newRow("sequence 127") << 6 << true << 127 << qint64(1) << QByteArray() << hex("9506c37f01c400");
    QTest::newRow("sequence 128") << 6 << true << 128 << qint64(1) << QByteArray() << hex("9506c3cc8001c400");
    QTest::newRow("sequence 65535") << 6 << true << 65535 << qint64(1) << QByteArray()
                                    << hex("9506c3cdffff01c400");
    QTest::newRow("sequence 65536") << 6 << true << 65536 << qint64(1) << QByteArray()
                                    << hex("9506c3ce0001000001c400");
    // -33 is just below the negative fixint range, which ends at -32, so it takes int8 (d0); -129
    // takes int16 and INT32_MIN takes int32.
    QTest::newRow("sequence -33") << 7 << true << -33 << qint64(1) << QByteArray() << hex("9507c3d0df01c400");
    QTest::newRow("sequence -129") << 8 << true << -129 << qint64(1) << QByteArray()
                                   << hex("9508c3d1ff7f01c400");
    QTest::newRow("sequence int32 min")
            << 8 << true << int(INT32_MIN) << qint64(1) << QByteArray() << hex("9508c3d28000000001c400");
    QTest::newRow("type -1") << -1 << false << 0 << qint64(0) << QByteArray() << hex("95ffc20000c400");
    // 4000000000 fits uint32 (ce); -5000000000 is below int32, so it takes int64 (d3).
    QTest::newRow("time uint32") << 3 << false << 0 << qint64(4000000000) << QByteArray()
                                 << hex("9503c200ceee6b2800c400");
    QTest::newRow("time negative int64") << 3 << false << 0 << qint64(-5000000000) << QByteArray()
                                         << hex("9503c200d3fffffffed5fa0e00c400");
    // Payload length boundaries: 255 is the last bin 8, 256 the first bin 16 (c5), and 65536 needs
    // bin 32 (c6).
    QTest::newRow("payload 255 bytes") << 6 << true << 1 << qint64(0) << QByteArray(255, 'p')
                                       << hex("9506c30100c4ff") + QByteArray(255, 'p');
    QTest::newRow("payload 256 bytes") << 6 << true << 1 << qint64(0) << QByteArray(256, 'p')
                                       << hex("9506c30100c50100") + QByteArray(256, 'p');
    QTest::newRow("payload 65535 bytes") << 6 << true << 1 << qint64(0) << QByteArray(65535, 'p')
                                         << hex("9506c30100c5ffff") + QByteArray(65535, 'p');
    QTest::newRow("payload 65536 bytes") << 6 << true << 1 << qint64(0) << QByteArray(65536, 'p')
                                         << hex("9506c30100c600010000") + QByteArray(65536, 'p');
}

void TestDatagramCodec::clientEncodesShortestForms()
{
    QFETCH(int, type);
    QFETCH(bool, flag);
    QFETCH(int, sequence);
    QFETCH(qint64, time);
    QFETCH(QByteArray, payload);
    QFETCH(QByteArray, expected);

    const ClientDatagram datagram{PayloadType(type), flag, sequence, time, payload};
    // Comparing hex makes a mismatch show as readable bytes.
    QCOMPARE(datagram.encode().toHex(), expected.toHex());
}

void TestDatagramCodec::clientRoundTrips_data()
{
    // Reuses the same rows; the round trip ignores the `expected` column.
    clientEncodesShortestForms_data();
}

void TestDatagramCodec::clientRoundTrips()
{
    QFETCH(int, type);
    QFETCH(bool, flag);
    QFETCH(int, sequence);
    QFETCH(qint64, time);
    QFETCH(QByteArray, payload);

    const QByteArray bytes = ClientDatagram{PayloadType(type), flag, sequence, time, payload}.encode();
    const auto decoded = ClientDatagram::decode(bytes);
    QVERIFY(decoded);
    QCOMPARE(int(decoded->type), type);
    QCOMPARE(decoded->flag, flag);
    QCOMPARE(decoded->sequence, sequence);
    QCOMPARE(decoded->timestampMs, time);
    // The payload is a view into `bytes`, turned into a QByteArray for the comparison.
    QCOMPARE(decoded->payload.toByteArray(), payload);
}

void TestDatagramCodec::boxRoundTrips_data()
{
    QTest::addColumn<int>("type");
    QTest::addColumn<bool>("flag");
    QTest::addColumn<int>("sequence");
    QTest::addColumn<qint64>("time");
    QTest::addColumn<int>("meter");
    QTest::addColumn<QByteArray>("payload");

    QTest::newRow("opus with s-meter")
            << 1 << false << 1234 << qint64(1765540000123) << -5 << QByteArray(80, 'o');
    // Sequence INT32_MAX and meter 127, with -128 and INT32_MIN and INT64_MIN in the later rows,
    // cover the ends of each field's range.
    QTest::newRow("pcm, meter not used")
            << 6 << true << INT32_MAX << qint64(1) << 127 << QByteArray(1248, 'p');
    QTest::newRow("handshake ack") << 2 << false << 0 << qint64(0) << 0 << QByteArray();
    QTest::newRow("time reply") << 3 << false << 0 << qint64(-1) << -128 << QByteArray("{\"o\": \"\"}");
    QTest::newRow("extreme time") << 5 << false << INT32_MIN << qint64(INT64_MIN) << 0 << QByteArray("x");
}

void TestDatagramCodec::boxRoundTrips()
{
    QFETCH(int, type);
    QFETCH(bool, flag);
    QFETCH(int, sequence);
    QFETCH(qint64, time);
    QFETCH(int, meter);
    QFETCH(QByteArray, payload);

    const BoxDatagram original{PayloadType(type), flag, sequence, time, std::int8_t(meter), payload};
    const QByteArray bytes = original.encode();
    // The box encoding starts with the six-element header 0x96.
    QCOMPARE(quint8(bytes.at(0)), quint8(0x96));
    const auto decoded = BoxDatagram::decode(bytes);
    QVERIFY(decoded);
    QCOMPARE(int(decoded->type), type);
    QCOMPARE(decoded->flag, flag);
    QCOMPARE(decoded->sequence, sequence);
    QCOMPARE(decoded->timestampMs, time);
    QCOMPARE(int(decoded->meter), meter);
    QCOMPARE(decoded->payload.toByteArray(), payload);
}

void TestDatagramCodec::boxAcceptsEveryFittingForm_data()
{
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<int>("type");
    QTest::addColumn<int>("sequence");
    QTest::addColumn<qint64>("time");
    QTest::addColumn<int>("meter");
    QTest::addColumn<QByteArray>("payload");

    // Shortest forms throughout; the meter 0xfb is the negative fixint -5.
    QTest::newRow("shortest forms") << boxBytes(hex("01"), hex("c2"), hex("07"), hex("05"), hex("fb"),
                                                hex("c402abcd"))
                                    << 1 << 7 << qint64(5) << -5 << hex("abcd");
    // Every field is in a wider form than needed (int64 type, uint64 sequence, int32 time, int16
    // meter, bin 16 payload), and the decoder must still take the values because they fit.
    QTest::newRow("wide forms of small values")
            << boxBytes(hex("d30000000000000001"), hex("c3"), hex("cf0000000000000007"), hex("d200000005"),
                        hex("d1fffb"), hex("c5000101"))
            << 1 << 7 << qint64(5) << -5 << hex("01");
    // A str payload, fixstr or str 8, is taken as payload bytes just like bin.
    QTest::newRow("str payload") << boxBytes(hex("03"), hex("c2"), hex("00"), hex("00"), hex("00"),
                                             hex("a3") + "abc")
                                 << 3 << 0 << qint64(0) << 0 << QByteArray("abc");
    QTest::newRow("str 8 payload") << boxBytes(hex("03"), hex("c2"), hex("00"), hex("00"), hex("00"),
                                               hex("d903") + "abc")
                                   << 3 << 0 << qint64(0) << 0 << QByteArray("abc");
    // uint8 127 fits the type's int8 range; the uint8 128 row below must be refused.
    QTest::newRow("uint8 type 127") << boxBytes(hex("cc7f"), hex("c2"), hex("00"), hex("00"), hex("00"),
                                                hex("c400"))
                                    << 127 << 0 << qint64(0) << 0 << QByteArray();
    // Bytes after the array are ignored.
    QTest::newRow("bytes after the array")
            << boxBytes(hex("06"), hex("c3"), hex("01"), hex("02"), hex("03"), hex("c401ee")) + "trailing"
            << 6 << 1 << qint64(2) << 3 << hex("ee");
    // Header 0x97 with a seventh element, nil, which the decoder skips.
    QTest::newRow("seven elements") << boxBytes(hex("06"), hex("c3"), hex("01"), hex("02"), hex("03"),
                                                hex("c401ee"), hex("97"))
                                               + hex("c0")
                                    << 6 << 1 << qint64(2) << 3 << hex("ee");
    // An array 16 header (dc 0006) that counts six elements.
    QTest::newRow("array 16 header") << boxBytes(hex("06"), hex("c3"), hex("01"), hex("02"), hex("03"),
                                                 hex("c401ee"), hex("dc0006"))
                                     << 6 << 1 << qint64(2) << 3 << hex("ee");
    // INT64_MAX given as uint64 is the largest time that fits.
    QTest::newRow("time int64 max") << boxBytes(hex("05"), hex("c2"), hex("00"), hex("cf7fffffffffffffff"),
                                                hex("00"), hex("c400"))
                                    << 5 << 0 << qint64(INT64_MAX) << 0 << QByteArray();
}

void TestDatagramCodec::boxAcceptsEveryFittingForm()
{
    QFETCH(QByteArray, bytes);
    QFETCH(int, type);
    QFETCH(int, sequence);
    QFETCH(qint64, time);
    QFETCH(int, meter);
    QFETCH(QByteArray, payload);

    const auto decoded = BoxDatagram::decode(bytes);
    QVERIFY(decoded);
    QCOMPARE(int(decoded->type), type);
    QCOMPARE(decoded->sequence, sequence);
    QCOMPARE(decoded->timestampMs, time);
    QCOMPARE(int(decoded->meter), meter);
    QCOMPARE(decoded->payload.toByteArray(), payload);
}

void TestDatagramCodec::boxRejectsMalformed_data()
{
    QTest::addColumn<QByteArray>("bytes");

    // A valid type, so each row breaks only the field it names.
    const QByteArray ok = hex("01");
    QTest::newRow("empty") << QByteArray();
    QTest::newRow("not an array") << hex("a5") + "hello";
    QTest::newRow("map root") << hex("81a161a162");
    // A client-shaped five-element array is not a box datagram.
    QTest::newRow("five elements") << hex("9501c20000c400");
    // The flag must be a bool, not an integer.
    QTest::newRow("flag is integer 1")
            << boxBytes(ok, hex("01"), hex("00"), hex("00"), hex("00"), hex("c400"));
    QTest::newRow("payload is an array")
            << boxBytes(ok, hex("c2"), hex("00"), hex("00"), hex("00"), hex("9101"));
    QTest::newRow("payload is nil") << boxBytes(ok, hex("c2"), hex("00"), hex("00"), hex("00"), hex("c0"));
    // 128 and -129 are each one past the type's int8 range.
    QTest::newRow("type 128") << boxBytes(hex("cc80"), hex("c2"), hex("00"), hex("00"), hex("00"),
                                          hex("c400"));
    QTest::newRow("type -129") << boxBytes(hex("d1ff7f"), hex("c2"), hex("00"), hex("00"), hex("00"),
                                           hex("c400"));
    QTest::newRow("type is a float") << boxBytes(hex("ca3f800000"), hex("c2"), hex("00"), hex("00"),
                                                 hex("00"), hex("c400"));
    // The sequence must fit int32: both values are one past its ends.
    QTest::newRow("sequence 2^31") << boxBytes(ok, hex("c2"), hex("ce80000000"), hex("00"), hex("00"),
                                               hex("c400"));
    QTest::newRow("sequence -2^31-1")
            << boxBytes(ok, hex("c2"), hex("d3ffffffff7fffffff"), hex("00"), hex("00"), hex("c400"));
    // One past INT64_MAX, as uint64.
    QTest::newRow("time above int64")
            << boxBytes(ok, hex("c2"), hex("00"), hex("cf8000000000000000"), hex("00"), hex("c400"));
    QTest::newRow("meter 128") << boxBytes(ok, hex("c2"), hex("00"), hex("00"), hex("cc80"), hex("c400"));
    QTest::newRow("meter is a string")
            << boxBytes(ok, hex("c2"), hex("00"), hex("00"), hex("a13f"), hex("c400"));
    // Bin 8 claims 16 bytes but only 5 follow.
    QTest::newRow("payload longer than the datagram")
            << boxBytes(ok, hex("c2"), hex("00"), hex("00"), hex("00"), hex("c410") + "short");
    // A declared length far past the end must be refused without the length check overflowing.
    QTest::newRow("bin 32 claiming 4 GiB")
            << boxBytes(ok, hex("c2"), hex("00"), hex("00"), hex("00"), hex("c6ffffffff") + "x");
    // Array 32 with only two of its four length bytes.
    QTest::newRow("array 32 header cut") << hex("dd0000");
    QTest::newRow("reserved byte c1") << hex("c1");
}

void TestDatagramCodec::boxRejectsMalformed()
{
    QFETCH(QByteArray, bytes);
    QVERIFY(!BoxDatagram::decode(bytes));
}

void TestDatagramCodec::boxRejectsEveryTruncation()
{
    // Sequence 70000 needs uint32 and the 300-byte payload needs bin 16, so the cuts fall inside
    // multi-byte forms too.
    const QByteArray box
            = BoxDatagram{PayloadType::Opus, false, 70000, 1765540000123, -7, QByteArray(300, 'a')}.encode();
    const QByteArray client
            = ClientDatagram{PayloadType::Opus, true, 70000, 1765540000123, QByteArray(300, 'a')}.encode();
    QVERIFY(BoxDatagram::decode(box));
    QVERIFY(ClientDatagram::decode(client));
    // Every proper prefix, the empty one included, must be refused.
    for (qsizetype length = 0; length < box.size(); ++length) {
        // A copy of exactly `length` bytes, so a read past it is caught by the sanitizers too.
        const QByteArray cut = box.left(length);
        QVERIFY2(!BoxDatagram::decode(cut), qPrintable(QString::number(length)));
    }
    for (qsizetype length = 0; length < client.size(); ++length) {
        const QByteArray cut = client.left(length);
        QVERIFY2(!ClientDatagram::decode(cut), qPrintable(QString::number(length)));
    }
}

void TestDatagramCodec::survivesArbitraryBytes()
{
    // A fixed seed keeps every run the same.
    QRandomGenerator random(4711);
    const QByteArray valid = BoxDatagram{PayloadType::Pcm, true, 5, 6, 7, QByteArray(40, 'z')}.encode();
    int accepted = 0;
    for (int i = 0; i < 50000; ++i) {
        QByteArray bytes;
        // Odd rounds use 0 to 63 random bytes; even rounds change a valid datagram.
        if (i % 2) {
            bytes.resize(random.bounded(0, 64));
            for (auto &c : bytes)
                c = char(random.bounded(256));
        } else {
            // Valid datagrams with a few bytes changed reach deeper into the decoder.
            bytes = valid;
            // bounded(1, 4) gives 1 to 3 changes; positions may repeat and a new byte may equal
            // the old one.
            for (int n = random.bounded(1, 4); n > 0; --n)
                bytes[random.bounded(int(bytes.size()))] = char(random.bounded(256));
        }
        if (const auto box = BoxDatagram::decode(bytes)) {
            ++accepted;
            // An accepted payload view must lie wholly inside the input bytes.
            QVERIFY(box->payload.data() >= bytes.constData());
            QVERIFY(box->payload.data() + box->payload.size() <= bytes.constData() + bytes.size());
        }
        if (const auto client = ClientDatagram::decode(bytes))
            QVERIFY(client->payload.data() + client->payload.size() <= bytes.constData() + bytes.size());
    }
    // At least one input must decode, so the accept path also ran; a change that lands only in the
    // payload, for instance, leaves the datagram valid.
    QVERIFY(accepted > 0);
}

void TestDatagramCodec::encodeReusesTheBuffer()
{
    QByteArray out;
    // The 500-byte payload sizes `out` for more than the next, shorter encoding needs.
    ClientDatagram{PayloadType::Opus, true, 1, 2, QByteArray(500, 'x')}.encodeInto(out);
    const char *storage = out.constData();
    ClientDatagram{PayloadType::Opus, true, 3, 4, QByteArray(80, 'y')}.encodeInto(out);
    // Unchanged storage means the second encoding reused the buffer without reallocating.
    QCOMPARE(out.constData(), storage);
    // The reused buffer must hold exactly a fresh encoding, with nothing left over from the longer
    // one.
    QCOMPARE(out, ClientDatagram({PayloadType::Opus, true, 3, 4, QByteArray(80, 'y')}).encode());
}

void TestDatagramCodec::sequenceLoss_data()
{
    QTest::addColumn<QList<int>>("numbers");
    QTest::addColumn<QList<int>>("lost");
    QTest::addColumn<int>("wentBack");

    // `lost` is the count each step reports: 11 after 8 skips 9 and 10.
    QTest::newRow("7 8 11 loses two") << QList<int>{7, 8, 11} << QList<int>{0, 0, 2} << 0;
    // 9 after 11 reports 1 lost and counts as going back; 10 after 9 then loses nothing.
    QTest::newRow("9 after 11 counts one") << QList<int>{7, 8, 11, 9, 10} << QList<int>{0, 0, 2, 1, 0} << 1;
    QTest::newRow("in order") << QList<int>{1, 2, 3, 4} << QList<int>{0, 0, 0, 0} << 0;
    QTest::newRow("repeat loses nothing") << QList<int>{5, 5, 6} << QList<int>{0, 0, 0} << 0;
    QTest::newRow("first number is the reference") << QList<int>{1000, 1001} << QList<int>{0, 0} << 0;
    // The gap holds 4294967293 missing numbers, which does not fit an int; the expected count is
    // INT32_MAX.
    QTest::newRow("whole range does not overflow")
            << QList<int>{-2147483647, 2147483647} << QList<int>{0, 2147483647} << 0;
    // The step from INT32_MAX to INT32_MIN counts as going back, with 1 lost.
    QTest::newRow("negative numbers after wrap")
            << QList<int>{2147483647, -2147483647 - 1, -2147483647} << QList<int>{0, 1, 0} << 1;
}

void TestDatagramCodec::sequenceLoss()
{
    QFETCH(QList<int>, numbers);
    QFETCH(QList<int>, lost);
    QFETCH(int, wentBack);

    // A fresh check per row, so each row's first number is its reference and loses nothing.
    SequenceCheck check;
    int back = 0;
    for (qsizetype i = 0; i < numbers.size(); ++i) {
        const auto result = check.accept(numbers[i]);
        QCOMPARE(result.lost, lost[i]);
        back += result.wentBack ? 1 : 0;
        // last() follows every accepted number, including one that went back.
        QCOMPARE(check.last(), numbers[i]);
    }
    QCOMPARE(back, wentBack);
}

QTEST_APPLESS_MAIN(TestDatagramCodec)
#include "tst_datagramcodec.moc"
