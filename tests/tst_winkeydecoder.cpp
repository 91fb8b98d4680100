// The WinKeyer host protocol without a port: the bytes a logging program writes, and what the
// keyer answers and asks for.
#include "WinkeyDecoder.h"

#include <QtTest>

namespace {

// Rows give bytes as hex text, two digits per byte.
QByteArray hex(const char *text)
{
    return QByteArray::fromHex(text);
}

// decode returns each reply as its own QByteArray. Joining them lets a row compare all the replies
// as one byte string, at the cost of where one write ended.
QByteArray joined(const QList<QByteArray> &writes)
{
    QByteArray all;
    for (const QByteArray &write : writes)
        all += write;
    return all;
}

} // namespace

class TestWinkeyDecoder : public QObject
{
    Q_OBJECT

private slots:
    void commands_data();
    void commands();
    void textIsNotEchoedBeforeItIsKeyed();
    void adminDumpIsWrittenByteByByte();
    void oneClearStopsTheKeying_data();
    void oneClearStopsTheKeying();
    void sessionFedByteByByteGivesTheSameAnswers();
};

// Each row feeds one buffer to decode and states the joined replies, the text to key, the accepted
// and rejected speeds, and the bytes left unconsumed.
void TestWinkeyDecoder::commands_data()
{
    QTest::addColumn<QByteArray>("input");
    QTest::addColumn<QByteArray>("replies");
    QTest::addColumn<QByteArray>("text");
    QTest::addColumn<QList<int>>("speeds");
    QTest::addColumn<QList<int>>("rejected");
    QTest::addColumn<QByteArray>("left");

    const QList<int> none;
    QTest::newRow("host open") << hex("0002") << hex("0a") << QByteArray() << none << none << QByteArray();
    QTest::newRow("echo test") << hex("000455") << hex("55") << QByteArray() << none << none << QByteArray();
    QTest::newRow("version") << hex("0009") << hex("0a") << QByteArray() << none << none << QByteArray();
    QTest::newRow("host close") << hex("0003") << hex("c4") << QByteArray() << none << none << QByteArray();
    QTest::newRow("admin 15") << hex("0015") << hex("32") << QByteArray() << none << none << QByteArray();
    QTest::newRow("admin 1c") << hex("001c07") << hex("c4") << QByteArray() << none << none << QByteArray();
    QTest::newRow("silent admin") << hex("0005001000170018000a000b0011001200140e03") << QByteArray()
                                  << QByteArray() << none << none << QByteArray();
    QTest::newRow("text") << QByteArray("CQ") << QByteArray() << QByteArray("CQ") << none << none
                          << QByteArray();
    QTest::newRow("speed 30") << hex("021e") << QByteArray() << QByteArray() << QList<int>{30} << none
                              << QByteArray();
    QTest::newRow("speed 5 and 99") << hex("02050263") << QByteArray() << QByteArray() << QList<int>{5, 99}
                                    << none << QByteArray();
    // 0x1e is 30, and 0x05 and 0x63 are 5 and 99, all accepted. 0x64 = 100, 0xff = 255 and 0x00 go
    // to rejectedSpeeds instead.
    QTest::newRow("speed above 99") << hex("0264") << QByteArray() << QByteArray() << none << QList<int>{100}
                                    << QByteArray();
    QTest::newRow("speed byte negative")
            << hex("02ff") << QByteArray() << QByteArray() << none << QList<int>{255} << QByteArray();
    QTest::newRow("speed from the pot")
            << hex("0200") << QByteArray() << QByteArray() << none << QList<int>{0} << QByteArray();
    // A command missing its value is not consumed: the lone 02 stays in the input until a later
    // read completes it.
    QTest::newRow("speed waits for its value")
            << hex("02") << QByteArray() << QByteArray() << none << none << hex("02");
    // The 1a and its value 05 between "CQ" and "DE" come out as one space, giving "CQ DE".
    QTest::newRow("wait becomes a space")
            << hex("43511a054445") << QByteArray() << QByteArray("CQ DE") << none << none << QByteArray();
    QTest::newRow("status") << hex("15") << hex("c0") << QByteArray() << none << none << QByteArray();
    QTest::newRow("idle status byte")
            << hex("c0") << hex("c4") << QByteArray() << none << none << QByteArray();
    QTest::newRow("buffered speed") << hex("1c14") << hex("c4") << QByteArray() << none << none
                                    << QByteArray();
    QTest::newRow("pointer commands") << hex("1600160116021603051604") << hex("c4c4c4c4") << QByteArray()
                                      << none << none << QByteArray();
    QTest::newRow("settings with values") << hex("0105030204051e050a1e230906100111051808130e40")
                                          << QByteArray() << QByteArray() << none << none << QByteArray();
    // Load defaults takes 15 value bytes, 01 to 0f here, including a 0a that is not a clear; the
    // 41 after them is the text "A". With only four values, the whole command is left in the
    // input.
    QTest::newRow("load defaults") << hex("0f0102030405060708090a0b0c0d0e0f41") << QByteArray()
                                   << QByteArray("A") << none << none << QByteArray();
    QTest::newRow("load defaults incomplete")
            << hex("0f01020304") << QByteArray() << QByteArray() << none << none << hex("0f01020304");
    // Admin commands the table leaves out, with the parameters a WinKeyer 2 or 3 takes.
    QTest::newRow("admin without parameters") << hex("0000000100060007000c001a001b001d00ff41") << QByteArray()
                                              << QByteArray("A") << none << none << QByteArray();
    QTest::newRow("admin with one parameter")
            << hex("000f05001603001904") << QByteArray() << QByteArray() << none << none << QByteArray();
    QTest::newRow("admin RTTY registers")
            << hex("0013010241") << QByteArray() << QByteArray("A") << none << none << QByteArray();
    // After 000d, 256 bytes are consumed as data and the "B" that follows is text. With 255 bytes
    // the command is incomplete, and nothing is consumed.
    QTest::newRow("admin load EEPROM") << (hex("000d") + QByteArray(256, 'A') + "B") << QByteArray()
                                       << QByteArray("B") << none << none << QByteArray();
    QTest::newRow("admin load EEPROM incomplete")
            << (hex("000d") + QByteArray(255, 'A')) << QByteArray() << QByteArray() << none << none
            << (hex("000d") + QByteArray(255, 'A'));
    QTest::newRow("admin waits for its sub-command")
            << hex("00") << QByteArray() << QByteArray() << none << none << hex("00");
    QTest::newRow("echo waits for its byte")
            << hex("0004") << QByteArray() << QByteArray() << none << none << hex("0004");
    // Commands of a WinKeyer that carry a value: the value is no character to send.
    QTest::newRow("ratio, pause, key, HSCW, Farnsworth")
            << hex("173206000b010c200d12123214011901") << QByteArray() << QByteArray() << none << none
            << QByteArray();
    QTest::newRow("buffered commands without value")
            << hex("1d051e1f1307") << QByteArray() << QByteArray() << none << none << QByteArray();
    // The 1b is not text; the two letters after it are.
    QTest::newRow("merged letters") << hex("1b4152") << QByteArray() << QByteArray("AR") << none << none
                                    << QByteArray();
    // The 08 removes the text byte before it, so A, B, backspace, C gives "AC".
    QTest::newRow("backspace") << hex("41420843") << QByteArray() << QByteArray("AC") << none << none
                               << QByteArray();
    // Bytes 80 and above are taken as text, not as commands.
    QTest::newRow("high bytes are text")
            << hex("80ff") << QByteArray() << hex("80ff") << none << none << QByteArray();
}

void TestWinkeyDecoder::commands()
{
    QFETCH(QByteArray, input);
    QFETCH(QByteArray, replies);
    QFETCH(QByteArray, text);
    QFETCH(QList<int>, speeds);
    QFETCH(QList<int>, rejected);
    QFETCH(QByteArray, left);

    // decode takes the buffer by reference and removes what it consumed.
    const WinkeyDecoder::Result result = WinkeyDecoder::decode(input);
    QCOMPARE(joined(result.replies).toHex(), replies.toHex());
    QCOMPARE(result.text, text);
    QCOMPARE(result.speeds, speeds);
    QCOMPARE(result.rejectedSpeeds, rejected);
    // No row expects a clear, not even rows with a 0a inside a command's values.
    QCOMPARE(result.clears, 0);
    // input now holds only the unconsumed tail, which must equal left.
    QCOMPARE(input.toHex(), left.toHex());
}

void TestWinkeyDecoder::textIsNotEchoedBeforeItIsKeyed()
{
    // A WinKeyer echoes a character once it has keyed it, and says busy meanwhile: the emulator
    // does both from the box's reports, not the decoder.
    QByteArray input("CQ");
    const WinkeyDecoder::Result result = WinkeyDecoder::decode(input);
    QCOMPARE(result.replies, QList<QByteArray>());
    QCOMPARE(result.text, QByteArray("CQ"));
}

// The joined replies are as long as the reply count, 24, so each reply is one byte: the dump goes
// out as separate one-byte writes.
void TestWinkeyDecoder::adminDumpIsWrittenByteByByte()
{
    QByteArray input = hex("0008");
    const WinkeyDecoder::Result result = WinkeyDecoder::decode(input);
    QCOMPARE(result.replies.size(), 24);
    QCOMPARE(joined(result.replies), QByteArray("AAIAAAAMAAAAAAAAAOAAAAAA"));
}

// Text before a clear is dropped: 41 0a 42 0a hands over nothing and counts two clears, while 41
// 42 0a 43 keeps only the "C" after its one clear.
void TestWinkeyDecoder::oneClearStopsTheKeying_data()
{
    QTest::addColumn<QList<QByteArray>>("reads");
    QTest::addColumn<int>("clears");
    QTest::addColumn<QByteArray>("text");

    // fldigi's abort and a contest logger's Escape send one.
    QTest::newRow("single") << QList<QByteArray>{hex("0a")} << 1 << QByteArray();
    QTest::newRow("double") << QList<QByteArray>{hex("0a0a")} << 2 << QByteArray();
    QTest::newRow("one in each of two reads") << QList<QByteArray>{hex("0a"), hex("0a")} << 2 << QByteArray();
    // What came before a clear in the same read is not handed over to be cleared again.
    QTest::newRow("text between") << QList<QByteArray>{hex("410a420a")} << 2 << QByteArray();
    QTest::newRow("text after the clear") << QList<QByteArray>{hex("41420a43")} << 1 << QByteArray("C");
    QTest::newRow("other commands between") << QList<QByteArray>{hex("0a15021e0a")} << 2 << QByteArray();
}

void TestWinkeyDecoder::oneClearStopsTheKeying()
{
    QFETCH(QList<QByteArray>, reads);
    QFETCH(int, clears);
    QFETCH(QByteArray, text);

    int cleared = 0;
    QByteArray handedOver;
    // Each read is copied so that decode can consume it, and every read here must be consumed
    // entirely.
    for (QByteArray read : reads) {
        const WinkeyDecoder::Result result = WinkeyDecoder::decode(read);
        cleared += result.clears;
        handedOver += result.text;
        QVERIFY(read.isEmpty());
    }
    QCOMPARE(cleared, clears);
    QCOMPARE(handedOver, text);
}

// The first value of the load-defaults command is 0a, yet the clears stay at 2, from the 0a0a pair
// alone.
void TestWinkeyDecoder::sessionFedByteByByteGivesTheSameAnswers()
{
    // What a logging program writes from opening to closing.
    const QByteArray session = hex("0002") + hex("000455") + hex("0f0a0000000000000000000000000000")
                               + hex("021e") + QByteArray("CQ TEST") + hex("15") + hex("0a0a") + hex("0003");
    QByteArray whole = session;
    const WinkeyDecoder::Result all = WinkeyDecoder::decode(whole);

    QByteArray input;
    QByteArray replies;
    QByteArray text;
    QList<int> speeds;
    int clears = 0;
    // The buffer grows one byte at a time, and decode consumes only complete commands, leaving a
    // partial one for the next byte. The parts must therefore add up to the decoding of the whole
    // session.
    for (const char byte : session) {
        input.append(byte);
        const WinkeyDecoder::Result part = WinkeyDecoder::decode(input);
        replies += joined(part.replies);
        text += part.text;
        speeds += part.speeds;
        clears += part.clears;
    }
    QVERIFY(input.isEmpty());
    QCOMPARE(replies.toHex(), joined(all.replies).toHex());
    // The first two replies answer host open (0a) and the echo test (55). The last two answer the
    // status request (c0) and host close (c4).
    QCOMPARE(replies.left(2).toHex(), QByteArray("0a55"));
    QCOMPARE(replies.right(2).toHex(), QByteArray("c0c4"));
    QCOMPARE(text, QByteArray("CQ TEST"));
    QCOMPARE(speeds, QList<int>{30});
    QCOMPARE(clears, 2);
    QCOMPARE(all.clears, 2);
}

// decode is called directly, so no application object is created.
QTEST_APPLESS_MAIN(TestWinkeyDecoder)
#include "tst_winkeydecoder.moc"
