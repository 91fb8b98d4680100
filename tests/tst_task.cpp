/*
 * Checks how tasks, each a destination, a command and one value packed as a three-element
 * MessagePack array, are written to bytes and read back. Encoding rows compare serialize() with
 * exact bytes, and decoding rows pass bytes through decode() to Task::parse, then check the fields
 * or that parse returned null. LogCapture collects the warnings that rejected or unsupported
 * values log, so a test can demand exactly one, from a named logger and with a given text. Other
 * tests feed a byte stream in chunks through a msgpack unpacker, carry a task through a queued
 * connection into another thread, and check that deep nesting stops at 32 levels.
 */
#include "HappensBefore.h"
#include "LogCapture.h"
#include "Task.h"
#include "VariantCodec.h"

#include <QBuffer>
#include <QMutex>
#include <QThread>
#include <QtTest>

using namespace Protocol;

namespace {

// Unpacks the first object in the bytes and parses it while the handle, which owns the zone the
// object points into, is still alive.
TaskPtr decode(const QByteArray &bytes)
{
    msgpack::object_handle handle = msgpack::unpack(bytes.constData(), static_cast<size_t>(bytes.size()));
    return Task::parse(handle.get());
}

} // namespace

// Emits a task so that a queued connection can carry it to a sink living in another thread.
class TaskSource : public QObject
{
    Q_OBJECT

signals:
    void send(TaskPtr task);
};

// Keeps the last task it took and the thread that ran take. The mutex guards both, because take
// runs in the worker thread while the test polls the getters from the main thread.
class TaskSink : public QObject
{
    Q_OBJECT

public:
    TaskPtr received() const
    {
        QMutexLocker lock(&m_mutex);
        return m_task;
    }

    QThread *receivedIn() const
    {
        QMutexLocker lock(&m_mutex);
        return m_thread;
    }

public slots:

    // Called through the queued connection, so it runs in the thread the sink was moved to;
    // recording currentThread lets the test check that this was the worker.
    void take(TaskPtr task)
    {
        QMutexLocker lock(&m_mutex);
        m_task = task;
        m_thread = QThread::currentThread();
    }

private:
    // Mutable so that the const getters can lock it.
    mutable QMutex m_mutex;
    TaskPtr m_task;
    // Stays null until take has run once.
    QThread *m_thread = nullptr;
};

// Each slot ending in _data supplies the rows for the slot of the same name without the suffix.
class TestTask : public QObject
{
    Q_OBJECT

private slots:
    void encodesExactBytes_data();
    void encodesExactBytes();
    void writesToDevice();
    void decodesIntegersByTheirSign();
    void rejectsUserDestination();
    void rejectsWhatIsNotATask_data();
    void rejectsWhatIsNotATask();
    void decodesNestedListsWithMaps();
    void encodesIntegerAndLengthBoundaries_data();
    void encodesIntegerAndLengthBoundaries();
    void unsupportedValueBecomesNilWithOneWarning_data();
    void unsupportedValueBecomesNilWithOneWarning();
    void decodesEveryValueType_data();
    void decodesEveryValueType();
    void parsesDestinationsAndCommands_data();
    void parsesDestinationsAndCommands();
    void rejectionsAreLogged_data();
    void rejectionsAreLogged();
    void streamWaitsForTruncatedTask_data();
    void streamWaitsForTruncatedTask();
    void parsesObjectsTooShortForATask_data();
    void parsesObjectsTooShortForATask();
    void travelsThroughQueuedConnections();
    void deeplyNestedValueIsCutNotFollowed();
};

// Each row serializes its task here, so the test itself only compares. For example, "930617c0" is
// 0x93 for an array of three, 06 for the destination, 0x17 for the command and c0 for nil, since
// no data was given.
void TestTask::encodesExactBytes_data()
{
    QTest::addColumn<QByteArray>("encoded");
    QTest::addColumn<QByteArray>("expected");

    QTest::newRow("turn on, no data")
            << Task(Destination::RadioSettings, CommandsRadioSettings::TurnOn).serialize()
            << QByteArray::fromHex("930617c0");
    QTest::newRow("attenuator on")
            << Task(Destination::RadioSettings, CommandsRadioSettings::Att, true).serialize()
            << QByteArray::fromHex("93060ac3");
    // 14074000 is above 65535, so it needs the uint 32 form: ce followed by its four bytes
    // 00d6c090.
    QTest::newRow("vfo a 14074000")
            << Task(Destination::RadioSettings, CommandsRadioSettings::FreqVfoA, 14074000).serialize()
            << QByteArray::fromHex("930601ce00d6c090");
    // The string list becomes an array of two (92): "abc" with the fixstr header a3, then the
    // empty password as a0.
    QTest::newRow("login abc, empty password")
            << Task(Destination::Server, CommandsToServerApp::Login, QStringList{"abc", ""}).serialize()
            << QByteArray::fromHex("930204") + QByteArray::fromHex("92a3") + "abc"
                       + QByteArray::fromHex("a0");
    // A double has no encoding here, so it goes out as nil (c0).
    // unsupportedValueBecomesNilWithOneWarning checks the warning this logs.
    QTest::newRow("double sent as nil")
            << Task(Destination::RadioSettings, CommandsRadioSettings::FreqVfoA, 1.5).serialize()
            << QByteArray::fromHex("930601c0");
    QTest::newRow("bytes sent as string")
            << Task(Destination::Cwx, CommandsCWX::Text, QByteArray("cq")).serialize()
            << QByteArray::fromHex("930503a2") + "cq";
    // The expected bytes hold destination 9, then a command written as a 16-bit 0xffff (cd ffff),
    // then nil data.
    QTest::newRow("user destination command")
            << Task(Destination::User, 1u).serialize() << QByteArray::fromHex("9309cdffffc0");
    // Each integer sits just past the short form: 200 needs cc (uint 8), 1500 needs cd (uint 16),
    // -3 still fits a negative fixint (fd), and -100, -1000 and -100000 need d0, d1 and d2.
    QTest::newRow("int 200")
            << Task(Destination::RemoteSettings, CommandsRemoteSettings::MtuSize, 200).serialize()
            << QByteArray::fromHex("93041fccc8");
    QTest::newRow("int 1500")
            << Task(Destination::RemoteSettings, CommandsRemoteSettings::MtuSize, 1500).serialize()
            << QByteArray::fromHex("93041fcd05dc");
    QTest::newRow("int -3")
            << Task(Destination::RemoteSettings, CommandsRemoteSettings::MtuSize, -3).serialize()
            << QByteArray::fromHex("93041ffd");
    QTest::newRow("int -100")
            << Task(Destination::RemoteSettings, CommandsRemoteSettings::MtuSize, -100).serialize()
            << QByteArray::fromHex("93041fd09c");
    QTest::newRow("int -1000")
            << Task(Destination::RemoteSettings, CommandsRemoteSettings::MtuSize, -1000).serialize()
            << QByteArray::fromHex("93041fd1fc18");
    QTest::newRow("int -100000")
            << Task(Destination::RemoteSettings, CommandsRemoteSettings::MtuSize, -100000).serialize()
            << QByteArray::fromHex("93041fd2fffe7960");
    // 40 bytes is past the 31 a fixstr can hold, so the str 8 header d9 carries the length 0x28.
    // 300 is 0x012c and takes str 16 (da).
    QTest::newRow("string of 40") << Task(Destination::Cwx, CommandsCWX::Text, QString(40, 'e')).serialize()
                                  << QByteArray::fromHex("930503d928") + QByteArray(40, 'e');
    QTest::newRow("string of 300") << Task(Destination::Cwx, CommandsCWX::Text, QString(300, 'e')).serialize()
                                   << QByteArray::fromHex("930503da012c") + QByteArray(300, 'e');
}

void TestTask::encodesExactBytes()
{
    QFETCH(QByteArray, encoded);
    QFETCH(QByteArray, expected);
    // Compares hex so that a failure prints readable bytes.
    QCOMPARE(encoded.toHex(), expected.toHex());
}

// Writing to a device must produce the same bytes as serialize does for the attenuator row.
void TestTask::writesToDevice()
{
    QBuffer buffer;
    buffer.open(QIODevice::WriteOnly);
    Task(Destination::RadioSettings, CommandsRadioSettings::Att, true).write(buffer);
    QCOMPARE(buffer.data().toHex(), QByteArray("93060ac3"));
}

// Decoded integers arrive as ULongLong when not negative and LongLong when negative, whatever
// width they were encoded in: 07 is a positive fixint and fd is -3.
void TestTask::decodesIntegersByTheirSign()
{
    const TaskPtr positive = decode(QByteArray::fromHex("93060107"));
    QVERIFY(positive);
    QCOMPARE(positive->data().typeId(), QMetaType::ULongLong);
    QCOMPARE(positive->data().toInt(), 7);

    const TaskPtr negative = decode(QByteArray::fromHex("930601fd"));
    QVERIFY(negative);
    QCOMPARE(negative->data().typeId(), QMetaType::LongLong);
    QCOMPARE(negative->data().toInt(), -3);

    const TaskPtr att = decode(QByteArray::fromHex("93060ac3"));
    QVERIFY(att);
    QCOMPARE(att->destination(), Destination::RadioSettings);
    QCOMPARE(att->commandAs<CommandsRadioSettings>(), CommandsRadioSettings::Att);
    QCOMPARE(att->data(), QVariant(true));
}

// Destination 9, which serialize writes for Destination::User, is refused even though the command
// and the data ("x") are well formed.
void TestTask::rejectsUserDestination()
{
    QVERIFY(!decode(QByteArray::fromHex("930901a178")));
}

// Each row fails a different check: a bare integer, arrays of zero or two elements, a map, and a
// destination that is a string.
void TestTask::rejectsWhatIsNotATask_data()
{
    QTest::addColumn<QByteArray>("bytes");
    QTest::newRow("integer") << QByteArray::fromHex("07");
    QTest::newRow("empty array") << QByteArray::fromHex("90");
    QTest::newRow("two elements") << QByteArray::fromHex("920601");
    QTest::newRow("map") << QByteArray::fromHex("81a161a162");
    QTest::newRow("string destination") << QByteArray::fromHex("93a17801c3");
}

void TestTask::rejectsWhatIsNotATask()
{
    QFETCH(QByteArray, bytes);
    QVERIFY(!decode(bytes));
}

// The map inside the list decodes to an invalid QVariant, while its neighbours keep their values
// and their places.
void TestTask::decodesNestedListsWithMaps()
{
    // [4, 2, [1, {"a": 1}, "x"]]
    const TaskPtr task = decode(QByteArray::fromHex("93040293"
                                                    "01"
                                                    "81a16101"
                                                    "a178"));
    QVERIFY(task);
    const QVariantList list = task->data().toList();
    QCOMPARE(list.size(), 3);
    QCOMPARE(list.at(0).toInt(), 1);
    QVERIFY(!list.at(1).isValid());
    QCOMPARE(list.at(2).toString(), QString("x"));
}

namespace {

// mid(3) drops 0x93, destination 6 and command 1, each a single byte because both are below 128.
QByteArray encodedValue(const QVariant &value)
{
    // The value alone: a task's bytes without its three-byte head.
    return Task(Destination::RadioSettings, CommandsRadioSettings::FreqVfoA, value).serialize().mid(3);
}

// Expected bytes for long values: a hex header followed by count copies of fill.
QByteArray repeated(const char *hexHead, qsizetype count, char fill)
{
    return QByteArray::fromHex(hexHead) + QByteArray(count, fill);
}

} // namespace

// Each pair of rows sits on both sides of a change of format. Positive integers move from fixint
// to uint 8 at 128, to uint 16 at 256 and to uint 32 at 65536. Negative ones move to int 8 at -33,
// to int 16 at -129 and to int 32 at -32769. Strings move at 32, 256 and 65536 bytes, and lists at
// 16 and 65536 elements.
void TestTask::encodesIntegerAndLengthBoundaries_data()
{
    QTest::addColumn<QVariant>("value");
    QTest::addColumn<QByteArray>("expected");

    QTest::newRow("int 0") << QVariant(0) << QByteArray::fromHex("00");
    QTest::newRow("int 127") << QVariant(127) << QByteArray::fromHex("7f");
    QTest::newRow("int 128") << QVariant(128) << QByteArray::fromHex("cc80");
    QTest::newRow("int 255") << QVariant(255) << QByteArray::fromHex("ccff");
    QTest::newRow("int 256") << QVariant(256) << QByteArray::fromHex("cd0100");
    QTest::newRow("int 65535") << QVariant(65535) << QByteArray::fromHex("cdffff");
    QTest::newRow("int 65536") << QVariant(65536) << QByteArray::fromHex("ce00010000");
    QTest::newRow("int max") << QVariant(2147483647) << QByteArray::fromHex("ce7fffffff");
    QTest::newRow("int -1") << QVariant(-1) << QByteArray::fromHex("ff");
    QTest::newRow("int -32") << QVariant(-32) << QByteArray::fromHex("e0");
    QTest::newRow("int -33") << QVariant(-33) << QByteArray::fromHex("d0df");
    QTest::newRow("int -128") << QVariant(-128) << QByteArray::fromHex("d080");
    QTest::newRow("int -129") << QVariant(-129) << QByteArray::fromHex("d1ff7f");
    QTest::newRow("int -32768") << QVariant(-32768) << QByteArray::fromHex("d18000");
    QTest::newRow("int -32769") << QVariant(-32769) << QByteArray::fromHex("d2ffff7fff");
    QTest::newRow("int min") << QVariant(int(-2147483647 - 1)) << QByteArray::fromHex("d280000000");
    QTest::newRow("false") << QVariant(false) << QByteArray::fromHex("c2");
    QTest::newRow("true") << QVariant(true) << QByteArray::fromHex("c3");
    QTest::newRow("empty") << QVariant() << QByteArray::fromHex("c0");
    QTest::newRow("empty string") << QVariant(QString()) << QByteArray::fromHex("a0");
    QTest::newRow("string of 31") << QVariant(QString(31, 'a')) << repeated("bf", 31, 'a');
    QTest::newRow("string of 32") << QVariant(QString(32, 'a')) << repeated("d920", 32, 'a');
    QTest::newRow("string of 255") << QVariant(QString(255, 'a')) << repeated("d9ff", 255, 'a');
    QTest::newRow("string of 256") << QVariant(QString(256, 'a')) << repeated("da0100", 256, 'a');
    QTest::newRow("string of 65535") << QVariant(QString(65535, 'a')) << repeated("daffff", 65535, 'a');
    QTest::newRow("string of 65536") << QVariant(QString(65536, 'a')) << repeated("db00010000", 65536, 'a');
    // "Ж" is two bytes in UTF-8, so the header a2 counts bytes rather than characters.
    QTest::newRow("utf-8 counts bytes") << QVariant(QString::fromUtf8("Ж")) << QByteArray::fromHex("a2d096");
    // A QByteArray is sent with a string header (d9), not as bin, as in the "bytes sent as string"
    // row.
    QTest::newRow("bytes of 40 as str 8") << QVariant(QByteArray(40, 'b')) << repeated("d928", 40, 'b');
    QTest::newRow("list of 0") << QVariant(QStringList{}) << QByteArray::fromHex("90");
    QTest::newRow("list of 15") << QVariant(QStringList(15, "x"))
                                << QByteArray::fromHex("9f") + QByteArray::fromHex("a178").repeated(15);
    QTest::newRow("list of 16") << QVariant(QStringList(16, "x"))
                                << QByteArray::fromHex("dc0010") + QByteArray::fromHex("a178").repeated(16);
    // 65536 elements is more than a 16-bit count holds, so the array 32 header dd carries
    // 00010000.
    QTest::newRow("list of 65536") << QVariant(QStringList(65536, ""))
                                   << QByteArray::fromHex("dd00010000")
                                              + QByteArray::fromHex("a0").repeated(65536);
}

void TestTask::encodesIntegerAndLengthBoundaries()
{
    QFETCH(QVariant, value);
    QFETCH(QByteArray, expected);
    const QByteArray encoded = encodedValue(value);
    // Sizes are compared first so that a length mismatch fails with a short message. The byte
    // check prints only the first 16 bytes, because some rows run past 65536 bytes.
    QCOMPARE(encoded.size(), expected.size());
    QVERIFY2(encoded == expected, encoded.left(16).toHex().constData());
}

// typeName is the name QVariant gives the type, which the warning quotes.
void TestTask::unsupportedValueBecomesNilWithOneWarning_data()
{
    QTest::addColumn<QVariant>("value");
    QTest::addColumn<QString>("typeName");
    QTest::newRow("double") << QVariant(1.5) << "double";
    QTest::newRow("float") << QVariant(1.5f) << "float";
    QTest::newRow("unsigned") << QVariant(7u) << "uint";
    QTest::newRow("64-bit") << QVariant(qlonglong(7)) << "qlonglong";
    QTest::newRow("unsigned 64-bit") << QVariant(qulonglong(7)) << "qulonglong";
    QTest::newRow("variant list") << QVariant(QVariantList{1, 2}) << "QVariantList";
    QTest::newRow("map") << QVariant(QVariantMap{{"a", 1}}) << "QVariantMap";
}

// LogCapture records only while it lives, so exactly the serialize call's records are counted. The
// warning comes from logger "TcpClient", not "Task".
void TestTask::unsupportedValueBecomesNilWithOneWarning()
{
    QFETCH(QVariant, value);
    QFETCH(QString, typeName);
    LogCapture log;
    const QByteArray bytes = Task(Destination::RadioSettings, CommandsRadioSettings::Att, value).serialize();
    QCOMPARE(bytes.toHex(), QByteArray("93060ac0"));
    QCOMPARE(log.records().size(), 1);
    const LogCapture::Record warning = log.records().first();
    QCOMPARE(warning.logger, QString("TcpClient"));
    QCOMPARE(warning.level, int(log4cplus::WARN_LOG_LEVEL));
    QCOMPARE(warning.message, "attempt send unsupported format '" + typeName + "'. Sending is null");
}

// The value bytes follow the head 930603. Integers come back as 64-bit types chosen by sign, float
// 32 and float 64 both as double, bin as QByteArray, and maps and ext types as an invalid
// QVariant.
void TestTask::decodesEveryValueType_data()
{
    QTest::addColumn<QByteArray>("value");
    QTest::addColumn<QVariant>("expected");

    QTest::newRow("nil") << QByteArray::fromHex("c0") << QVariant();
    QTest::newRow("false") << QByteArray::fromHex("c2") << QVariant(false);
    QTest::newRow("uint 8") << QByteArray::fromHex("ccc8") << QVariant::fromValue<quint64>(200);
    QTest::newRow("uint 32") << QByteArray::fromHex("ce00d6c090") << QVariant::fromValue<quint64>(14074000);
    QTest::newRow("uint 64") << QByteArray::fromHex("cf0000000100000000")
                             << QVariant::fromValue<quint64>(Q_UINT64_C(4294967296));
    QTest::newRow("negative fixint") << QByteArray::fromHex("fd") << QVariant::fromValue<qint64>(-3);
    QTest::newRow("int 16") << QByteArray::fromHex("d1fc18") << QVariant::fromValue<qint64>(-1000);
    QTest::newRow("float 32") << QByteArray::fromHex("ca3fc00000") << QVariant(1.5);
    QTest::newRow("float 64") << QByteArray::fromHex("cb3ff8000000000000") << QVariant(1.5);
    QTest::newRow("str") << QByteArray::fromHex("a3d096") + "x" << QVariant(QString::fromUtf8("Жx"));
    QTest::newRow("str 8") << QByteArray::fromHex("d903") + "abc" << QVariant(QString("abc"));
    QTest::newRow("bin") << QByteArray::fromHex("c40300ff01") << QVariant(QByteArray::fromHex("00ff01"));
    QTest::newRow("array") << QByteArray::fromHex("92c3a178") << QVariant(QVariantList{true, QString("x")});
    QTest::newRow("map") << QByteArray::fromHex("81a16101") << QVariant();
    QTest::newRow("fixext") << QByteArray::fromHex("d40101") << QVariant();
}

void TestTask::decodesEveryValueType()
{
    QFETCH(QByteArray, value);
    QFETCH(QVariant, expected);
    const TaskPtr task = decode(QByteArray::fromHex("930603") + value);
    QVERIFY(task);
    // typeId is checked on its own because Qt 6 compares numeric QVariants by value, so an int 200
    // would equal a quint64 200.
    QCOMPARE(task->data().typeId(), expected.typeId());
    QCOMPARE(task->data(), expected);
}

// The destination and the command are compared as plain unsigned numbers, so any value the enums
// do not name can be tested too.
void TestTask::parsesDestinationsAndCommands_data()
{
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<uint>("destination");
    QTest::addColumn<uint>("command");

    QTest::newRow("client auth state") << QByteArray::fromHex("93010192c3a0") << 1u << 1u;
    QTest::newRow("attenuator") << QByteArray::fromHex("93060ac3") << 6u << 10u;
    QTest::newRow("remote settings version") << QByteArray::fromHex("930400a3312e30") << 4u << 0u;
    QTest::newRow("pins") << QByteArray::fromHex("930805c0") << 8u << 5u;
    // A command written as uint 16 (cd0003) parses to 3, the same as a fixint 03 would.
    QTest::newRow("command in 16 bits") << QByteArray::fromHex("9305cd0003c0") << 5u << 3u;
    // For destinations 0 and 10 the rows expect command 0, even though 07 was sent.
    QTest::newRow("destination 0 keeps command 0") << QByteArray::fromHex("930007c0") << 0u << 0u;
    QTest::newRow("destination 10 keeps command 0") << QByteArray::fromHex("930a07c0") << 10u << 0u;
    // cf gives a 64-bit destination of 0x0000000100000006; only its low 32 bits, 6, are expected
    // to remain.
    QTest::newRow("destination beyond 32 bits keeps low bits")
            << QByteArray::fromHex("93cf000000010000000607c0") << 6u << 7u;
    // 0x94 opens an array of four; the fourth element is expected to be ignored.
    QTest::newRow("extra elements ignored") << QByteArray::fromHex("940601c3c3") << 6u << 1u;
}

void TestTask::parsesDestinationsAndCommands()
{
    QFETCH(QByteArray, bytes);
    QFETCH(uint, destination);
    QFETCH(uint, command);
    const TaskPtr task = decode(bytes);
    QVERIFY(task);
    QCOMPARE(static_cast<uint>(task->destination()), destination);
    QCOMPARE(task->command(), command);
}

// Each refusal must log exactly one warning under logger "Task", with the text given here.
void TestTask::rejectionsAreLogged_data()
{
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<QString>("warning");
    QTest::newRow("user destination")
            << QByteArray::fromHex("930901a178") << "Users destination is not supported commands";
    QTest::newRow("not an array") << QByteArray::fromHex("07") << "recive not valid task data";
    QTest::newRow("two elements") << QByteArray::fromHex("920601") << "recive not valid task data";
    QTest::newRow("command not a number")
            << QByteArray::fromHex("9306a178c3") << "recive not valid task data";
}

void TestTask::rejectionsAreLogged()
{
    QFETCH(QByteArray, bytes);
    QFETCH(QString, warning);
    LogCapture log;
    QVERIFY(!decode(bytes));
    QCOMPARE(log.records().size(), 1);
    QCOMPARE(log.records().first().logger, QString("Task"));
    QCOMPARE(log.records().first().message, warning);
    QCOMPARE(log.records().first().level, int(log4cplus::WARN_LOG_LEVEL));
}

// A chunk of 1 splits every object, 3 splits headers in the middle, and 4096 is longer than the
// whole stream, so it all goes in one feed.
void TestTask::streamWaitsForTruncatedTask_data()
{
    QTest::addColumn<int>("chunk");
    QTest::newRow("byte by byte") << 1;
    QTest::newRow("three bytes at a time") << 3;
    QTest::newRow("all at once") << 4096;
}

// Four whole tasks are followed by a fifth missing its last two bytes; every chunking must yield
// the four and hold the fifth until the rest arrives.
void TestTask::streamWaitsForTruncatedTask()
{
    QFETCH(int, chunk);
    const QList<Task> sent{
            Task(Destination::RadioSettings, CommandsRadioSettings::FreqVfoA, 14074000),
            Task(Destination::RemoteSettings, CommandsRemoteSettings::SoundInList, QStringList{"hw:0", "Ж"}),
            Task(Destination::Cwx, CommandsCWX::Text, QString(300, 'e')),
            Task(Destination::RadioSettings, CommandsRadioSettings::TurnOff),
    };
    QByteArray stream;
    for (const Task &task : sent)
        stream += task.serialize();
    // A task cut short at the end: the decoder must wait for the rest, not read past the end.
    const QByteArray truncated
            = Task(Destination::Client, CommandsToClient::RadioBusy, QString("busy")).serialize();
    stream += truncated.left(truncated.size() - 2);

    // The unpacker keeps incomplete bytes between feeds. Each feed reserves room, copies the bytes
    // into buffer(), then reports the count with buffer_consumed, in that order.
    msgpack::unpacker unpacker;
    QList<TaskPtr> received;
    for (qsizetype at = 0; at < stream.size(); at += chunk) {
        // The last chunk may be shorter than chunk.
        const qsizetype length = qMin<qsizetype>(chunk, stream.size() - at);
        unpacker.reserve_buffer(static_cast<size_t>(length));
        memcpy(unpacker.buffer(), stream.constData() + at, static_cast<size_t>(length));
        unpacker.buffer_consumed(static_cast<size_t>(length));
        msgpack::object_handle handle;
        // next returns false once the bytes left do not make a whole object, so each feed drains
        // every task it completed and leaves the rest waiting.
        while (unpacker.next(handle)) {
            if (TaskPtr task = Task::parse(handle.get()))
                received.append(task);
        }
    }
    // The truncated fifth task must not have been returned yet, so exactly the four sent ones are
    // counted.
    QCOMPARE(received.size(), sent.size());
    for (qsizetype i = 0; i < sent.size(); ++i) {
        QCOMPARE(received.at(i)->destination(), sent.at(i).destination());
        QCOMPARE(received.at(i)->command(), sent.at(i).command());
        QCOMPARE(received.at(i)->data().toString(), sent.at(i).data().toString());
    }

    // The rest arrives: the waiting task completes.
    unpacker.reserve_buffer(2);
    // The missing two bytes go through the same reserve, copy and consume steps as the chunks did.
    memcpy(unpacker.buffer(), truncated.constData() + truncated.size() - 2, 2);
    unpacker.buffer_consumed(2);
    msgpack::object_handle handle;
    QVERIFY(unpacker.next(handle));
    const TaskPtr last = Task::parse(handle.get());
    QVERIFY(last);
    QCOMPARE(last->data().toString(), QString("busy"));
    // The unpacker is empty once the fifth task is out.
    QVERIFY(!unpacker.next(handle));
}

void TestTask::parsesObjectsTooShortForATask_data()
{
    QTest::addColumn<int>("elements");
    QTest::newRow("none") << 0;
    QTest::newRow("one") << 1;
    QTest::newRow("two") << 2;
}

// Task::parse must read the array's size before touching any element, for every size below three.
void TestTask::parsesObjectsTooShortForATask()
{
    // An array object whose storage ends where its size says: reading a third element would
    // run past it (and past the zone's allocation, which the sanitizer builds catch).
    QFETCH(int, elements);
    msgpack::zone zone;
    // Room for exactly two objects, so for a size of 2 a third element would lie beyond the
    // allocation.
    auto *items = static_cast<msgpack::object *>(zone.allocate_align(sizeof(msgpack::object) * 2));
    items[0] = msgpack::object(6);
    items[1] = msgpack::object(1);
    msgpack::object array;
    array.type = msgpack::type::ARRAY;
    array.via.array.size = static_cast<uint32_t>(elements);
    // With no elements there is no storage at all, so the pointer is null.
    array.via.array.ptr = elements ? items : nullptr;
    QVERIFY(!Task::parse(array));
}

void TestTask::travelsThroughQueuedConnections()
{
    // A queued connection copies its arguments through the meta-type system, so TaskPtr has to be
    // registered first.
    Task::registerMetaType();
    QThread worker;
    TaskSink sink;
    sink.moveToThread(&worker);
    handOverWhenFinished(&worker);
    TaskSource source;
    connect(&source, &TaskSource::send, &sink, &TaskSink::take, Qt::QueuedConnection);

    const TaskPtr task
            = std::make_shared<Task>(Destination::RadioSettings, CommandsRadioSettings::Split, true);
    // Queued before the thread starts, so that the copy Qt makes of the task for the queue is
    // handed over by the thread's start, which the thread sanitizer sees, rather than by Qt's own
    // event queue, which it cannot see into.
    emit source.send(task);
    worker.start();
    QTRY_VERIFY_WITH_TIMEOUT(sink.received(), 5000);
    // The queued copy is of the shared pointer, so the sink holds the very Task that was sent.
    QCOMPARE(sink.received().get(), task.get());
    // take ran in the worker, the thread the sink was moved to.
    QCOMPARE(sink.receivedIn(), &worker);
    // The thread must stop and be joined before the QThread on the stack is destroyed; destroying
    // a running QThread aborts.
    worker.quit();
    joinThread(&worker);
}

void TestTask::deeplyNestedValueIsCutNotFollowed()
{
    // A hostile peer nests arrays a hundred thousand levels deep inside a task's value.
    const int levels = 100000;
    // Head 930403, then 100000 bytes of 0x91 (an array of one) each nesting the next, and 01 at
    // the bottom.
    const QByteArray bytes
            = QByteArray::fromHex("930403") + QByteArray(levels, char(0x91)) + QByteArray::fromHex("01");
    LogCapture log;
    const TaskPtr task = decode(bytes);
    QVERIFY(task);
    QVariant level = task->data();
    int depth = 0;
    while (level.typeId() == QMetaType::QVariantList) {
        QCOMPARE(level.toList().size(), 1);
        level = level.toList().first();
        ++depth;
    }
    // Parsing keeps 32 list levels and puts an invalid QVariant where the deeper part was, so the
    // innermost value is not the 1. The cut is reported by exactly one warning.
    QCOMPARE(depth, 32);
    QVERIFY(!level.isValid());
    QCOMPARE(log.matching("nested deeper than 32 levels", "Task").size(), 1);
}

QTEST_GUILESS_MAIN(TestTask)
#include "tst_task.moc"
