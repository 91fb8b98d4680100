// The TCI protocol without sockets: command names, builders and their wire form, the parser of a
// client's text stream, and the audio frames in both directions, byte for byte.
#include "CommandParser.h"
#include "LogCapture.h"
#include "StreamHeader.h"
#include "TCIProtocol.h"

#include <QtEndian>
#include <QtTest>

#include <cmath>
#include <limits>

// Registers the sample vector with Qt's meta-type system, so that transmitAudio_data can put it in
// a QTest data column and transmitAudio can QFETCH it back.
Q_DECLARE_METATYPE(std::vector<std::int16_t>)

namespace {

// Builds the body of a float32 frame: each value becomes 4 little-endian bytes, appended in order,
// so {1.0f} gives the bytes 00 00 80 3f that receiveFrameBytes checks. An empty list gives an
// empty array.
QByteArray floats(const QList<float> &values)
{
    QByteArray bytes;
    for (float value : values) {
        char le[4];
        // qToLittleEndian stores the float's bits in little-endian order whatever the host's byte
        // order is, and that is the order the frames use.
        qToLittleEndian(value, le);
        bytes.append(le, 4);
    }
    return bytes;
}

// A transmit frame's header: receiver 0, 48000 Hz, no codec.
QByteArray txHeader(std::uint32_t format, std::uint32_t length, std::uint32_t channels,
                    std::uint32_t type = 2)
{
    // Starts from 64 zero bytes: only the first 32 bytes get fields, and the rest of the header
    // stays zero.
    QByteArray bytes(64, '\0');
    // Field order as the header lays them out: receiver, sample rate, format, codec, crc, length,
    // type, channels. Length lands at byte 20, type at 24 and channels at 28; type 2 is what
    // headerDiagnostic prints as tx_audio_stream.
    const std::uint32_t fields[8] = {0, 48000, format, 0, 0, length, type, channels};
    // Each field takes 4 bytes at offset 4 * i, written little-endian.
    for (int i = 0; i < 8; ++i)
        qToLittleEndian(fields[i], bytes.data() + 4 * i);
    return bytes;
}

} // namespace

// A data-driven QtTest class: each slot with a _data twin runs once per row added there, and reads
// that row's columns with QFETCH.
class TestTciProtocol : public QObject
{
    Q_OBJECT

private slots:

    // Runs once, before any test function makes a LogCapture.
    void initTestCase() { LogCapture::initialise(); }

    void commandNames_data();
    void commandNames();
    void unknownCodeHasNoName();
    void builders_data();
    void builders();
    void diagnosticForm_data();
    void diagnosticForm();
    void modulationNames_data();
    void modulationNames();
    void arguments_data();
    void arguments();
    void parserSplitsTheStream_data();
    void parserSplitsTheStream();
    void parserDropsEndlessText();
    void receiveFrameBytes();
    void receiveFrameOfOneBlock();
    void chronoFrameBytes();
    void headerFromFrame_data();
    void headerFromFrame();
    void headerDiagnostic_data();
    void headerDiagnostic();
    void transmitAudio_data();
    void transmitAudio();
};

void TestTciProtocol::commandNames_data()
{
    QTest::addColumn<int>("id");
    QTest::addColumn<QString>("name");
    // A name's position in this list is the CommandId it is expected to have, so the list follows
    // the enumeration's order: "unknown" is 0 and "audio_stream_samples" is 25.
    const QStringList names{"unknown",
                            "vfo_limits",
                            "if_limits",
                            "trx_count",
                            "channels_count",
                            "device",
                            "receive_only",
                            "modulations_list",
                            "protocol",
                            "ready",
                            "start",
                            "stop",
                            "split_enable",
                            "rx_enable",
                            "rx_sensors_enable",
                            "tx_sensors_enable",
                            "trx",
                            "vfo",
                            "audio_start",
                            "audio_stop",
                            "modulation",
                            "drive",
                            "audio_samplerate",
                            "audio_stream_sample_type",
                            "audio_stream_channels",
                            "audio_stream_samples"};
    // One row per id from 0 to 25, each named after its command.
    for (int id = 0; id < names.size(); ++id)
        QTest::newRow(qPrintable(names.at(id))) << id << names.at(id);
}

void TestTciProtocol::commandNames()
{
    QFETCH(int, id);
    QFETCH(QString, name);
    // Checks both directions: id to name here, then name back to id below, so a misspelt name or
    // one shared by two ids fails.
    QCOMPARE(tciCommandName(static_cast<TCI::CommandId>(id)), name);
    // "unknown" on the wire is no command of the vocabulary.
    QCOMPARE(int(TCI::commandIdFromName(name)), id);
    // The protocol ignores the case of letters: the document's own examples are in capitals.
    QCOMPARE(int(TCI::commandIdFromName(name.toUpper())), id);
}

void TestTciProtocol::unknownCodeHasNoName()
{
    // Collects what the "TCIProtocol" logger writes while this object lives, so the messages can
    // be compared exactly.
    LogCapture log("TCIProtocol");
    // 26 is one past the last id in commandNames_data and -3 is below the first; both fall back to
    // "unknown", and each leaves one log message that names the code.
    QCOMPARE(tciCommandName(static_cast<TCI::CommandId>(26)), QString("unknown"));
    QCOMPARE(tciCommandName(static_cast<TCI::CommandId>(-3)), QString("unknown"));
    QCOMPARE(log.messages(), QStringList({"unknown TCI command code: 26", "unknown TCI command code: -3"}));
    // The fallback is reported at warning level.
    QCOMPARE(log.records().first().level, int(log4cplus::WARN_LOG_LEVEL));
}

void TestTciProtocol::builders_data()
{
    QTest::addColumn<QString>("wire");
    QTest::addColumn<QString>("expected");

    // The upper limit 10000000000 does not fit in 32 bits, so the builder must carry it in a wider
    // integer; it is written out in full.
    QTest::newRow("vfo limits") << makeVfoLimitsCommand(1000000, 10000000000).encode()
                                << "vfo_limits:1000000,10000000000;";
    // One bandwidth argument gives a symmetric pair: 48000 becomes -48000,48000.
    QTest::newRow("if limits") << makeIfLimitsCommand(48000).encode() << "if_limits:-48000,48000;";
    QTest::newRow("trx count") << makeTrxCountCommand(0).encode() << "trx_count:0;";
    QTest::newRow("channel count") << makeChannelCountCommand(2).encode() << "channels_count:2;";
    QTest::newRow("device") << makeDeviceCommand("ZarerOruviv").encode() << "device:ZarerOruviv;";
    QTest::newRow("receive only") << makeReceiveOnlyCommand(true).encode() << "receive_only:true;";
    QTest::newRow("modulations list")
            << makeModulationListCommand({"am", "usb"}).encode() << "modulations_list:am,usb;";
    QTest::newRow("protocol") << makeProtocolCommand().encode() << "protocol:ExpertSDR3,2.0;";
    QTest::newRow("ready") << makeReadyCommand().encode() << "ready;";
    QTest::newRow("start") << makeStartCommand().encode() << "start;";
    QTest::newRow("stop") << makeStopCommand().encode() << "stop;";
    QTest::newRow("split enable") << makeSplitEnableCommand(0, false).encode() << "split_enable:0,false;";
    QTest::newRow("rx enable") << makeRxEnableCommand(1, true).encode() << "rx_enable:1,true;";
    QTest::newRow("rx sensors") << makeRxSensorsEnable(true, 500).encode() << "rx_sensors_enable:true,500;";
    QTest::newRow("tx sensors") << makeTxSensorsEnable(false, 0).encode() << "tx_sensors_enable:false,0;";
    // An empty source leaves out the third argument and its comma.
    QTest::newRow("trx without source") << makeTrxCommand(0, true, {}).encode() << "trx:0,true;";
    QTest::newRow("trx with source") << makeTrxCommand(0, false, "tci").encode() << "trx:0,false,tci;";
    QTest::newRow("vfo") << makeVfoCommand(0, 1, 7074000).encode() << "vfo:0,1,7074000;";
    // A negative receiver and a negative frequency are written with their sign; the builder does
    // not refuse them.
    QTest::newRow("vfo negative") << makeVfoCommand(-1, 0, -5).encode() << "vfo:-1,0,-5;";
    QTest::newRow("audio start") << makeAudioStartCommand(0).encode() << "audio_start:0;";
    QTest::newRow("audio stop") << makeAudioStopCommand(3).encode() << "audio_stop:3;";
    QTest::newRow("modulation") << makeModulationCommand(0, "usb").encode() << "modulation:0,usb;";
    // Drive values are printed with at most six significant digits and no trailing zeros: 37.5
    // stays 37.5, 100.0 becomes 100, and 1234567 needs seven digits, so it turns into 1.23457e+06.
    QTest::newRow("drive fraction") << makeDriveCommand(0, 37.5f).encode() << "drive:0,37.5;";
    QTest::newRow("drive six digits") << makeDriveCommand(0, 1234567.0f).encode() << "drive:0,1.23457e+06;";
    QTest::newRow("drive whole") << makeDriveCommand(1, 100.0f).encode() << "drive:1,100;";
    QTest::newRow("audio sample rate")
            << makeAudioSampleRateCommand(48000).encode() << "audio_samplerate:48000;";
    QTest::newRow("audio sample type")
            << makeAudioStreamSampleTypeCommand("int16").encode() << "audio_stream_sample_type:int16;";
    QTest::newRow("audio channels") << makeAudioStreamChannelsCommand(1).encode()
                                    << "audio_stream_channels:1;";
    QTest::newRow("audio samples") << makeAudioStreamSamplesCommand(512).encode()
                                   << "audio_stream_samples:512;";
}

// The wire strings are built in builders_data; this slot only compares each row's result with its
// expected text.
void TestTciProtocol::builders()
{
    QFETCH(QString, wire);
    QFETCH(QString, expected);
    QCOMPARE(wire, expected);
}

void TestTciProtocol::diagnosticForm_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("expected");
    // The diagnostic form lists each argument followed by "; " inside QList{...}, and a command
    // with no arguments shows QList{}.
    QTest::newRow("with arguments") << makeVfoCommand(0, 0, 7074000).toString()
                                    << "TCICommand(vfo, args: QList{0; 0; 7074000; })";
    QTest::newRow("without arguments") << makeReadyCommand().toString() << "TCICommand(ready, args: QList{})";
    // A command whose id is unknown still shows its arguments.
    QTest::newRow("unknown") << TCI::Command{TCI::CommandId::Unknown, {"48000"}}.toString()
                             << "TCICommand(unknown, args: QList{48000; })";
}

void TestTciProtocol::diagnosticForm()
{
    QFETCH(QString, text);
    QFETCH(QString, expected);
    QCOMPARE(text, expected);
}

void TestTciProtocol::modulationNames_data()
{
    QTest::addColumn<int>("modulation");
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("heard"); // what a client may send for it
    // Each row pairs the name the server writes with a spelling a client may send. Matching
    // ignores case ("Cw" is cw), and a name outside the list ("digu") maps to UNKN, which is
    // written as "unknown".
    QTest::newRow("am") << int(RadioInterface::AM) << "am"
                        << "AM";
    QTest::newRow("lsb") << int(RadioInterface::LSB) << "lsb"
                         << "lsb";
    QTest::newRow("usb") << int(RadioInterface::USB) << "usb"
                         << "USB";
    QTest::newRow("cw") << int(RadioInterface::CW) << "cw"
                        << "Cw";
    QTest::newRow("fm") << int(RadioInterface::FM) << "fm"
                        << "fm";
    QTest::newRow("nfm") << int(RadioInterface::NFM) << "nfm"
                         << "NFM";
    QTest::newRow("unknown") << int(RadioInterface::UNKN) << "unknown"
                             << "digu";
}

void TestTciProtocol::modulationNames()
{
    QFETCH(int, modulation);
    QFETCH(QString, name);
    QFETCH(QString, heard);
    QCOMPARE(modulationName(static_cast<RadioInterface::Modulation>(modulation)), name);
    // The spelling a client sends must come back as the row's modulation.
    QCOMPARE(int(modulationFromName(heard)), modulation);
}

void TestTciProtocol::arguments_data()
{
    QTest::addColumn<QStringList>("args");
    QTest::addColumn<int>("integer");
    QTest::addColumn<bool>("boolean");
    QTest::addColumn<QString>("text");
    // integer(0) gives the argument as an int only when it is a plain decimal within int range;
    // otherwise, and when the argument is missing, it gives 0.
    QTest::newRow("number") << QStringList{"7074000"} << 7074000 << false << "7074000";
    QTest::newRow("negative") << QStringList{"-5"} << -5 << false << "-5";
    QTest::newRow("missing") << QStringList{} << 0 << false << "";
    QTest::newRow("not a number") << QStringList{"abc"} << 0 << false << "abc";
    // 4294967296 is 2^32, beyond int, so it reads as 0 instead of wrapping.
    QTest::newRow("beyond 32 bits") << QStringList{"4294967296"} << 0 << false << "4294967296";
    // 2147483647 is the largest int and is still read as it is.
    QTest::newRow("largest") << QStringList{"2147483647"} << 2147483647 << false << "2147483647";
    // No base prefix is understood: "0x10" reads as 0, not 16.
    QTest::newRow("hexadecimal") << QStringList{"0x10"} << 0 << false << "0x10";
    // boolean(0) is true only for the exact lowercase word "true"; "True" and "1" read as false.
    QTest::newRow("true") << QStringList{"true"} << 0 << true << "true";
    QTest::newRow("True is not true") << QStringList{"True"} << 0 << false << "True";
    QTest::newRow("1 is not true") << QStringList{"1"} << 1 << false << "1";
}

void TestTciProtocol::arguments()
{
    QFETCH(QStringList, args);
    QFETCH(int, integer);
    QFETCH(bool, boolean);
    QFETCH(QString, text);
    // The accessors are tried on a Vfo command built straight from the row's arguments, without
    // the parser.
    const TCI::Command command{TCI::CommandId::Vfo, args};
    QCOMPARE(command.integer(0), integer);
    QCOMPARE(command.boolean(0), boolean);
    QCOMPARE(command.text(0), text);
    // An index past the last argument gives a null QString instead of failing.
    QCOMPARE(command.text(5), QString());
}

void TestTciProtocol::parserSplitsTheStream_data()
{
    QTest::addColumn<QStringList>("messages");
    QTest::addColumn<QStringList>("commands");
    QTest::addColumn<QStringList>("warnings");
    QTest::addColumn<QString>("left"); // unfinished text that waits for more

    // Expected commands are given in their toString form, warnings are the exact log messages in
    // order, and left is the text still waiting after the row's last message.
    QTest::newRow("one") << QStringList{"vfo:0,0,7074000;"}
                         << QStringList{"TCICommand(vfo, args: QList{0; 0; 7074000; })"} << QStringList{}
                         << "";
    QTest::newRow("two in one message") << QStringList{"vfo:0,0,7000000;modulation:0,cw;"}
                                        << QStringList{"TCICommand(vfo, args: QList{0; 0; 7000000; })",
                                                       "TCICommand(modulation, args: QList{0; cw; })"}
                                        << QStringList{} << "";
    QTest::newRow("split across two")
            << QStringList{"vfo:0,0,70", "00000;"}
            << QStringList{"TCICommand(vfo, args: QList{0; 0; 7000000; })"} << QStringList{} << "";
    // The first ';' comes at the start of the third piece and completes "audio_start:0". "ready"
    // after it has no ';' yet, so its 5 characters stay pending.
    QTest::newRow("split across three, end alone")
            << QStringList{"au", "dio_start:0", ";ready"}
            << QStringList{"TCICommand(audio_start, args: QList{0; })"} << QStringList{} << "ready";
    QTest::newRow("without arguments")
            << QStringList{"ready;start;"}
            << QStringList{"TCICommand(ready, args: QList{})", "TCICommand(start, args: QList{})"}
            << QStringList{} << "";
    // An empty argument list still yields one empty argument, and two commas in a row keep an
    // empty one between them, so argument positions never shift.
    QTest::newRow("empty argument kept")
            << QStringList{"vfo:;"} << QStringList{"TCICommand(vfo, args: QList{; })"} << QStringList{} << "";
    QTest::newRow("empty arguments between")
            << QStringList{"trx:0,,tci;"} << QStringList{"TCICommand(trx, args: QList{0; ; tci; })"}
            << QStringList{} << "";
    QTest::newRow("upper case is the same command")
            << QStringList{"VFO:0,0,7074000;"} << QStringList{"TCICommand(vfo, args: QList{0; 0; 7074000; })"}
            << QStringList{} << "";
    // Each ';' ends a command even with nothing before it: two empty names make two unknown
    // commands, each with a warning.
    QTest::newRow("empty commands") << QStringList{";;"}
                                    << QStringList{"TCICommand(unknown, args: QList{})",
                                                   "TCICommand(unknown, args: QList{})"}
                                    << QStringList{"unknown TCI command name: ", "unknown TCI command name: "}
                                    << "";
    // Blanks are not trimmed: the name is " vfo", which is no command, though its arguments are
    // still split off.
    QTest::newRow("leading blank") << QStringList{" vfo:0,0,7000000;"}
                                   << QStringList{"TCICommand(unknown, args: QList{0; 0; 7000000; })"}
                                   << QStringList{"unknown TCI command name:  vfo"} << "";
    // A colon in first place is not taken as the separator: the whole ":vfo" is reported as the
    // name, and there are no arguments.
    QTest::newRow("colon first") << QStringList{":vfo;"} << QStringList{"TCICommand(unknown, args: QList{})"}
                                 << QStringList{"unknown TCI command name: :vfo"} << "";
    // A name outside the vocabulary still yields a command with id unknown, and its arguments are
    // kept.
    QTest::newRow("not in the vocabulary")
            << QStringList{"iq_samplerate:48000;"} << QStringList{"TCICommand(unknown, args: QList{48000; })"}
            << QStringList{"unknown TCI command name: iq_samplerate"} << "";
    // Without any ';' nothing is complete, so all 12 characters wait.
    QTest::newRow("nothing complete")
            << QStringList{"vfo:0,0,7", "074"} << QStringList{} << QStringList{} << "vfo:0,0,7074";
}

void TestTciProtocol::parserSplitsTheStream()
{
    QFETCH(QStringList, messages);
    QFETCH(QStringList, commands);
    QFETCH(QStringList, warnings);
    QFETCH(QString, left);

    LogCapture log("TCIProtocol");
    TCI::CommandParser parser;
    QStringList parsed;
    for (const QString &message : messages) {
        // Drains the parser after each piece, as a socket reader would, so commands are collected
        // in the order they arrive.
        parser.addData(message);
        while (const std::optional<TCI::Command> command = parser.nextCommand())
            parsed.append(command->toString());
    }
    QCOMPARE(parsed, commands);
    QCOMPARE(log.messages(), warnings);
    // Pending text is counted in characters and must equal the length of the row's left text.
    QCOMPARE(parser.pendingChars(), left.size());
    // What is left is the start of the next command.
    parser.addData(";");
    const std::optional<TCI::Command> rest = parser.nextCommand();
    QCOMPARE(rest.has_value(), true);
    // clear drops whatever text is pending.
    parser.clear();
    QCOMPARE(parser.pendingChars(), 0);
}

void TestTciProtocol::parserDropsEndlessText()
{
    LogCapture log("TCIProtocol");
    TCI::CommandParser parser;
    // 100 pieces of 1000 characters without any ';': 100000 characters in all.
    const QString chunk(1000, QLatin1Char('x'));
    for (int i = 0; i < 100; ++i) {
        parser.addData(chunk);
        // There is never a command, since none of the text has a ';'.
        QVERIFY(!parser.nextCommand());
        // After each addData the buffer may exceed the cap by no more than the piece just added,
        // so the cap is enforced as data arrives, not only when a ';' shows up.
        QVERIFY(parser.pendingChars() <= TCI::CommandParser::maxPendingChars + chunk.size());
    }
    // At least one warning about text without ';' is expected; how many depends on how often the
    // cap is reached.
    QVERIFY(log.count("characters of text without a ';'") >= 1);
    // The first ';' ends whatever is left of the x run as one command, and "ready;" follows whole.
    parser.addData(";ready;");
    // The cut falls somewhere in the long text; the command after it is whole.
    QStringList parsed;
    while (const std::optional<TCI::Command> command = parser.nextCommand())
        parsed.append(command->toString());
    // Only the last command is checked, because what comes before it depends on where the run was
    // cut.
    QCOMPARE(parsed.last(), QString("TCICommand(ready, args: QList{})"));
}

void TestTciProtocol::receiveFrameBytes()
{
    // Zero, both int16 extremes and a value between them; -32768 has no positive mirror.
    const std::int16_t samples[] = {0, 32767, -32767, 16384, -32768};
    // Five mono int16 samples for receiver 0. Each sample goes out twice as a float, once per
    // channel, so the body has 8 bytes per sample after the 64-byte header: 104 bytes in all.
    const QByteArray frame = TCI::packRxAudioStreamFloat32(samples, 5, 0);
    QCOMPARE(frame.size(), 64 + 8 * 5);
    QCOMPARE(frame.left(64).toHex(),
             QByteArray("00000000" // receiver
                        "80bb0000" // 48000
                        "03000000" // float32
                        "00000000" // codec
                        "00000000" // crc
                        "0a000000" // length: 10 values
                        "01000000" // rx_audio_stream
                        "02000000" // channels
                        + QByteArray(64, '0')));
    // Samples are divided by 32767, so 32767 maps to exactly 1.0f and -32768 to slightly below
    // -1.0f; the two floats of a pair are equal.
    const QList<float> expected{0.0f,
                                0.0f,
                                1.0f,
                                1.0f,
                                -1.0f,
                                -1.0f,
                                16384.0f / 32767.0f,
                                16384.0f / 32767.0f,
                                -32768.0f / 32767.0f,
                                -32768.0f / 32767.0f};
    QCOMPARE(frame.mid(64), floats(expected));
    // Full scale on the wire: 1.0f is 0x3f800000.
    QCOMPARE(frame.mid(64 + 8, 4).toHex(), QByteArray("0000803f"));
}

void TestTciProtocol::receiveFrameOfOneBlock()
{
    // 960 samples are 20 ms at 48000 Hz, one block as the audio manager delivers it.
    const std::vector<std::int16_t> block(960, 1000);
    const QByteArray frame = TCI::packRxAudioStreamFloat32(block.data(), block.size(), 0);
    // 64 + 960 * 8 = 7744 bytes.
    QCOMPARE(frame.size(), 7744);
    // The length field at byte 20 counts values, not samples: 960 samples in two channels make
    // 1920.
    QCOMPARE(qFromLittleEndian<std::uint32_t>(frame.constData() + 20), 1920u);
}

void TestTciProtocol::chronoFrameBytes()
{
    // A chrono frame is a header with no body, announcing 960 samples for receiver 0.
    const QByteArray frame = TCI::packTxChronoStreamFloat32(960, 0);
    // Same layout as a receive frame; only the length (960, not a count of values) and the type
    // differ, and the frame is exactly 64 bytes.
    QCOMPARE(frame.toHex(), QByteArray("00000000"
                                       "80bb0000"
                                       "03000000"
                                       "00000000"
                                       "00000000"
                                       "c0030000" // 960
                                       "03000000" // tx_chrono
                                       "02000000"
                                       + QByteArray(64, '0')));
}

void TestTciProtocol::headerFromFrame_data()
{
    QTest::addColumn<QByteArray>("frame");
    QTest::addColumn<QList<quint32>>("fields"); // receiver, rate, format, length, type, channels

    // A frame under 64 bytes is not read at all, whatever bytes it holds. The result carries
    // defaults: 48000 Hz and two channels, with format and type 0xFFFFFFFF and length 0.
    QTest::newRow("shorter than a header")
            << QByteArray(63, '\x01') << QList<quint32>{0, 48000, 0xFFFFFFFF, 0, 0xFFFFFFFF, 2};
    QTest::newRow("empty") << QByteArray() << QList<quint32>{0, 48000, 0xFFFFFFFF, 0, 0xFFFFFFFF, 2};
    // Receiver and sample rate are overwritten with values unlike the defaults, to show that both
    // come from the frame and not from the fallback.
    QByteArray sent = txHeader(3, 1920, 1);
    qToLittleEndian<std::uint32_t>(3, sent.data());
    qToLittleEndian<std::uint32_t>(12000, sent.data() + 4);
    QTest::newRow("as sent") << sent << QList<quint32>{3, 12000, 3, 1920, 2, 1};
    // A channel count of 0 or 7 reads as 2; in these rows only 1 and 2 pass through unchanged.
    QTest::newRow("channels 0 is stereo") << txHeader(3, 960, 0) << QList<quint32>{0, 48000, 3, 960, 2, 2};
    QTest::newRow("channels 7 is stereo") << txHeader(0, 5, 7) << QList<quint32>{0, 48000, 0, 5, 2, 2};
    QTest::newRow("chrono type") << txHeader(3, 960, 2, 3) << QList<quint32>{0, 48000, 3, 960, 3, 2};
}

void TestTciProtocol::headerFromFrame()
{
    QFETCH(QByteArray, frame);
    QFETCH(QList<quint32>, fields);
    const TCI::StreamHeader header = TCI::unpackStreamHeader(frame);
    const QList<quint32> got{header.receiver, header.sampleRate, header.format,
                             header.length,   header.type,       header.channels};
    QCOMPARE(got, fields);
    // codec and crc are zero in every row: txHeader writes zeros there, and short frames give
    // zeros too.
    QCOMPARE(header.codec, 0u);
    QCOMPARE(header.crc, 0u);
}

void TestTciProtocol::headerDiagnostic_data()
{
    QTest::addColumn<QByteArray>("frame");
    QTest::addColumn<QString>("text");
    // The text names the type and the format where they are known, then gives receiver, rate,
    // length and channels, in that order.
    QTest::newRow("transmit audio") << txHeader(3, 1920, 2)
                                    << "TCI::StreamHeader(tx_audio_stream, 0, 48000, float32, 1920, 2)";
    QTest::newRow("chrono") << TCI::packTxChronoStreamFloat32(960, 0)
                            << "TCI::StreamHeader(tx_chrono, 0, 48000, float32, 960, 2)";
    // The defaults of a short frame have no names, so both type and format print as unknown.
    QTest::newRow("short") << QByteArray(3, '\0') << "TCI::StreamHeader(unknown, 0, 48000, unknown, 0, 2)";
    // Format 1 and type 4 have names of their own: int24 and lineout_stream.
    QTest::newRow("int24 line out") << txHeader(1, 7, 1, 4)
                                    << "TCI::StreamHeader(lineout_stream, 0, 48000, int24, 7, 1)";
}

void TestTciProtocol::headerDiagnostic()
{
    QFETCH(QByteArray, frame);
    QFETCH(QString, text);
    QCOMPARE(TCI::unpackStreamHeader(frame).toString(), text);
}

void TestTciProtocol::transmitAudio_data()
{
    QTest::addColumn<QByteArray>("frame");
    // Either the number of samples written to out or one of TCI's result codes.
    QTest::addColumn<int>("result");
    QTest::addColumn<std::vector<std::int16_t>>("samples");

    // Three stereo pairs. The output holds one sample per pair: the mean of its two values, times
    // 32767, cut toward zero. 0.5 gives 16383.5 and so 16383; -0.25 gives -8191.75 and so -8191;
    // the pair 1.0, 0.0 averages 0.5 and gives 16383 again.
    const QByteArray stereo = floats({0.5f, 0.5f, -0.25f, -0.25f, 1.0f, 0.0f});
    QTest::newRow("stereo, length counts values")
            << txHeader(3, 6, 2) + stereo << 3 << std::vector<std::int16_t>{16383, -8191, 16383};
    // With channels 0 (read as 2) and a length that counts pairs instead of values, the same six
    // floats give the same three samples.
    QTest::newRow("stereo pairs, length counts pairs, channels 0")
            << txHeader(3, 3, 0) + stereo << 3 << std::vector<std::int16_t>{16383, -8191, 16383};
    // In mono each value is a sample of its own, so 1.0 reaches 32767 here.
    QTest::newRow("mono") << txHeader(3, 3, 1) + floats({0.5f, -0.25f, 1.0f}) << 3
                          << std::vector<std::int16_t>{16383, -8191, 32767};
    // The frame's bytes bound the result, not the length field: 5000 values are claimed, one pair
    // is there, and one sample comes out.
    QTest::newRow("length beyond the frame")
            << txHeader(3, 5000, 2) + floats({0.5f, 0.5f}) << 1 << std::vector<std::int16_t>{16383};
    // A smaller length does not cut the body short either: both mono values present are read.
    QTest::newRow("length short of the frame")
            << txHeader(3, 1, 1) + floats({0.5f, 0.5f}) << 2 << std::vector<std::int16_t>{16383, 16383};
    // A value left without its partner is dropped, and so are trailing bytes that make no whole
    // float.
    QTest::newRow("stray value of a pair")
            << txHeader(3, 3, 2) + floats({0.5f, 0.5f, 0.9f}) << 1 << std::vector<std::int16_t>{16383};
    QTest::newRow("stray bytes") << txHeader(3, 1, 1) + floats({0.5f}) + QByteArray(3, '\x7f') << 1
                                 << std::vector<std::int16_t>{16383};
    // A header with no body gives 0 samples and leaves out empty.
    QTest::newRow("header only") << txHeader(3, 960, 2) << 0 << std::vector<std::int16_t>{};
    const float nan = std::numeric_limits<float>::quiet_NaN();
    // Values are clamped before conversion: 1.5 and 1e30 become 32767 and -1.5 becomes -32768,
    // while -1.0 gives -32767 and NaN becomes 0.
    QTest::newRow("beyond full scale is held at full scale")
            << txHeader(3, 5, 1) + floats({1.5f, -1.5f, -1.0f, nan, 1e30f}) << 5
            << std::vector<std::int16_t>{32767, -32768, -32767, 0, 32767};
    // 0.99999 * 32767 is about 32766.67 and is kept as 32766; -0.00002 * 32767 is about -0.66 and
    // is kept as 0.
    QTest::newRow("truncated toward zero")
            << txHeader(3, 2, 1) + floats({0.99999f, -0.00002f}) << 2 << std::vector<std::int16_t>{32766, 0};
    // 96000 values in two channels are 48000 pairs, exactly one second at 48000 Hz, and are still
    // accepted.
    QTest::newRow("a second of stereo") << txHeader(3, 96000, 2) + QByteArray(96000 * 4, '\0') << 48000
                                        << std::vector<std::int16_t>(48000, 0);
    // 96002 values are 48001 pairs, one past a second, so the frame is refused and out keeps its
    // initial {7}.
    QTest::newRow("more than a second") << txHeader(3, 96002, 2) + QByteArray(96002 * 4, '\0')
                                        << int(TCI::LongerThanASecond) << std::vector<std::int16_t>{7};
    // Format 0 samples are two bytes each: four bytes give two mono samples, and eight bytes give
    // two stereo ones.
    QTest::newRow("int16 mono") << txHeader(0, 2, 1) + QByteArray::fromHex("0040 00e0") << 2
                                << std::vector<std::int16_t>{16384, -8192};
    QTest::newRow("int16 stereo") << txHeader(0, 4, 2) + QByteArray::fromHex("0040 0020 ffff 0100") << 2
                                  << std::vector<std::int16_t>{12288, 0};
    // Format 2 is not converted: the result is UnsupportedFormat and out is left alone.
    QTest::newRow("int32 samples") << txHeader(2, 1, 1) + QByteArray(4, '\x10') << int(TCI::UnsupportedFormat)
                                   << std::vector<std::int16_t>{7};
}

void TestTciProtocol::transmitAudio()
{
    QFETCH(QByteArray, frame);
    QFETCH(int, result);
    QFETCH(std::vector<std::int16_t>, samples);

    // out starts as {7}, so a refused frame can be seen to leave it untouched and an accepted one
    // to replace its contents instead of adding to them.
    std::vector<std::int16_t> out{7};
    QCOMPARE(TCI::unpackTxAudioStreamData(out, TCI::unpackStreamHeader(frame), frame), result);
    QCOMPARE(out, samples);
}

QTEST_GUILESS_MAIN(TestTciProtocol)
#include "tst_tciprotocol.moc"
