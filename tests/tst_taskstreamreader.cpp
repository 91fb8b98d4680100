#include "LogCapture.h"
#include "Task.h"
#include "TaskStreamReader.h"

#include <QtTest>

using namespace Protocol;
using Result = TaskStreamReader::Result;

namespace {

QByteArray hex(const char *text)
{
    return QByteArray::fromHex(text);
}

const QByteArray attOn = hex("93060ac3");        // RadioSettings Att true
const QByteArray vfoA = hex("930601ce00d6c090"); // RadioSettings FreqVfoA 14074000

// Small bounds, so the rows can reach them with a few bytes.
TaskStreamReader::Limits smallLimits()
{
    TaskStreamReader::Limits limits;
    limits.messageBytes = 4096;
    limits.skippedBytes = 8192;
    limits.elementBytes = 1024;
    limits.values = 100;
    limits.depth = 4;
    return limits;
}

QByteArray arrayHeader(quint32 count)
{
    if (count < 16)
        return QByteArray(1, char(0x90 | count));
    if (count <= 0xffff)
        return hex("dc") + QByteArray(1, char(count >> 8)) + QByteArray(1, char(count & 0xff));
    QByteArray header = hex("dd");
    for (int shift = 24; shift >= 0; shift -= 8)
        header += char((count >> shift) & 0xff);
    return header;
}

// [6, 3, [[nil x inner] x outer]]: the shape that costs the most per byte once decoded.
QByteArray nestedNils(quint32 outer, quint32 inner)
{
    QByteArray list = arrayHeader(inner) + QByteArray(int(inner), char(0xc0));
    QByteArray bytes = hex("930603") + arrayHeader(outer);
    for (quint32 i = 0; i < outer; ++i)
        bytes += list;
    return bytes;
}

// [6, 3, [count strings of 100 bytes]]: a message long by the sum of its values.
QByteArray stringsOf(quint32 count)
{
    QByteArray bytes = hex("930603") + arrayHeader(count);
    for (quint32 i = 0; i < count; ++i)
        bytes += hex("d964") + QByteArray(100, 'x');
    return bytes;
}

// What the reader hands out for the bytes, fed in pieces of `chunk`: one entry per message,
// "task d/c" or the result's name, and "malformed" at the end if the stream was given up.
QStringList readAll(TaskStreamReader &reader, const QByteArray &bytes, qsizetype chunk)
{
    QStringList out;
    for (qsizetype at = 0; at < bytes.size(); at += chunk) {
        reader.append(QByteArrayView(bytes).sliced(at, qMin(chunk, bytes.size() - at)));
        for (;;) {
            TaskPtr task;
            const Result result = reader.next(task);
            if (result == Result::NeedMore)
                break;
            if (result == Result::Malformed) {
                out << "malformed";
                return out;
            }
            if (result == Result::Task)
                out << QStringLiteral("task %1/%2").arg(uint(task->destination())).arg(task->command());
            else
                out << (result == Result::Dropped ? "dropped" : "not a task");
        }
    }
    return out;
}

} // namespace

class TestTaskStreamReader : public QObject
{
    Q_OBJECT

private slots:
    void findsTasksInAnySplit_data();
    void findsTasksInAnySplit();
    void dropsMessagesOverABoundAndGoesOn_data();
    void dropsMessagesOverABoundAndGoesOn();
    void givesUpWhereNoBoundaryRemains_data();
    void givesUpWhereNoBoundaryRemains();
    void keepsNothingOfADroppedMessage();
    void takesTheWorstShapeAtTheBound();
    void takesALogArchiveAtFullSize();
    void startsOverAfterReset();
};

void TestTaskStreamReader::findsTasksInAnySplit_data()
{
    QTest::addColumn<int>("chunk");
    for (int chunk : {1, 2, 3, 5, 8, 64, 100000})
        QTest::newRow(qPrintable(QStringLiteral("%1 bytes at a time").arg(chunk))) << chunk;
}

void TestTaskStreamReader::findsTasksInAnySplit()
{
    QFETCH(int, chunk);
    const QList<Task> sent{
            Task(Destination::RadioSettings, CommandsRadioSettings::FreqVfoA, 14074000),
            Task(Destination::RemoteSettings, CommandsRemoteSettings::SoundInList, QStringList{"hw:0", "Ж"}),
            Task(Destination::Cwx, CommandsCWX::Text, QString(300, 'e')),
            Task(Destination::Client, CommandsToClient::Logs, QByteArray(70000, 'z')),
            Task(Destination::RadioSettings, CommandsRadioSettings::TurnOff),
    };
    QByteArray stream;
    for (const Task &task : sent)
        stream += task.serialize();
    // Not tasks, but whole messages: handed out as such, and the stream goes on.
    stream += hex("07") + hex("920601") + hex("930901a178");
    stream += attOn;
    // A task cut short at the end waits for the rest.
    const QByteArray busy
            = Task(Destination::Client, CommandsToClient::RadioBusy, QString("busy")).serialize();
    stream += busy.left(busy.size() - 2);

    TaskStreamReader reader;
    const QStringList expected{"task 6/1",   "task 4/13",  "task 5/3",   "task 1/3", "task 6/24",
                               "not a task", "not a task", "not a task", "task 6/10"};
    QCOMPARE(readAll(reader, stream, chunk), expected);

    QCOMPARE(readAll(reader, busy.right(2), chunk), QStringList{"task 1/2"});
    QCOMPARE(reader.bufferedBytes(), 0);
}

void TestTaskStreamReader::dropsMessagesOverABoundAndGoesOn_data()
{
    QTest::addColumn<QByteArray>("message");
    QTest::addColumn<QString>("problem");

    // Within the small bounds: 100 values, 4 levels, elements of 1024 bytes.
    QTest::newRow("values: a flat list")
            << hex("930603") + arrayHeader(97) + QByteArray(97, char(0xc0)) << "more than 100 values";
    QTest::newRow("values: nested lists of nils") << nestedNils(10, 9) << "more than 100 values";
    QTest::newRow("values: map pairs count twice")
            << hex("930603") + hex("de0031") + QByteArray(98, char(0xc0)) << "more than 100 values";
    QTest::newRow("depth: five levels") << hex("930603") + hex("91919191c0") << "nested deeper than 4 levels";
    QTest::newRow("element: string") << hex("930603da0401") + QByteArray(1025, 's')
                                     << "an element of 1025 bytes";
    QTest::newRow("element: byte string")
            << hex("930603c50401") + QByteArray(1025, 'b') << "an element of 1025 bytes";
    QTest::newRow("element: extension")
            << hex("930603c8040107") + QByteArray(1025, 'x') << "an element of 1025 bytes";
    QTest::newRow("element: deep inside a dropped message")
            << hex("930603") + hex("91919191") + hex("92c0d961") + QByteArray(0x61, 'a')
            << "nested deeper than 4 levels";
    // Longer than the longest message taken, shorter than the longest one skipped.
    QTest::newRow("length: an element past both bounds")
            << hex("930103db00001770") + QByteArray(6000, 'l') << "an element of 6000 bytes";
    QTest::newRow("length: values that arrive past the longest message")
            << stringsOf(60) << "more than 4096 bytes";
}

void TestTaskStreamReader::dropsMessagesOverABoundAndGoesOn()
{
    QFETCH(QByteArray, message);
    QFETCH(QString, problem);
    for (const qsizetype chunk : {qsizetype(1), qsizetype(7), message.size() + 100}) {
        TaskStreamReader reader(smallLimits());
        QCOMPARE(readAll(reader, attOn + message + vfoA, chunk),
                 QStringList({"task 6/10", "dropped", "task 6/1"}));
        QVERIFY2(reader.problem().contains(problem), qPrintable(reader.problem()));
    }
}

void TestTaskStreamReader::givesUpWhereNoBoundaryRemains_data()
{
    QTest::addColumn<QByteArray>("bad");
    QTest::addColumn<QString>("problem");

    QTest::newRow("reserved byte 0xc1") << hex("c1") << "byte 0xc1 is not MessagePack";
    QTest::newRow("reserved byte inside a task") << hex("9306c1") << "byte 0xc1 is not MessagePack";
    // Refused at the header: the values or bytes it declares cannot fit the longest message skipped.
    QTest::newRow("array declaring 2^32-1 elements") << hex("ddffffffff") << "longer than 8192 bytes";
    QTest::newRow("map declaring 2^32-1 pairs") << hex("dfffffffff") << "longer than 8192 bytes";
    QTest::newRow("string declaring 4 GiB") << hex("dbffffffff") << "longer than 8192 bytes";
    QTest::newRow("byte string declaring 4 GiB inside a task")
            << hex("930103c6ffffffff") << "longer than 8192 bytes";
    QTest::newRow("values that arrive past the longest message skipped")
            << stringsOf(100) << "longer than 8192 bytes";
}

void TestTaskStreamReader::givesUpWhereNoBoundaryRemains()
{
    QFETCH(QByteArray, bad);
    QFETCH(QString, problem);
    TaskStreamReader reader(smallLimits());
    // Whatever follows is not read any more.
    QCOMPARE(readAll(reader, attOn + bad + vfoA, 3), QStringList({"task 6/10", "malformed"}));
    QVERIFY2(reader.problem().contains(problem), qPrintable(reader.problem()));
    TaskPtr task;
    QCOMPARE(reader.next(task), Result::Malformed);
    QCOMPARE(reader.bufferedBytes(), 0);
}

void TestTaskStreamReader::keepsNothingOfADroppedMessage()
{
    // A message over its bound is scanned as it passes, not gathered: whatever its length, the
    // reader holds no more than the last piece read.
    TaskStreamReader reader;
    const QByteArray message = nestedNils(2000, 2000); // 4 million values, 4 MB
    const qsizetype chunk = 64 * 1024;
    qsizetype mostHeld = 0;
    QStringList out;
    for (qsizetype at = 0; at < message.size(); at += chunk) {
        reader.append(QByteArrayView(message).sliced(at, qMin(chunk, message.size() - at)));
        TaskPtr task;
        Result result;
        while ((result = reader.next(task)) != Result::NeedMore)
            out << (result == Result::Dropped ? "dropped" : "other");
        mostHeld = qMax(mostHeld, reader.bufferedBytes());
    }
    QCOMPARE(out, QStringList{"dropped"});
    QVERIFY2(mostHeld <= chunk, qPrintable(QString::number(mostHeld)));
    QVERIFY(reader.problem().contains("more than 65536 values"));
}

void TestTaskStreamReader::takesTheWorstShapeAtTheBound()
{
    // Nested lists of nils are as costly as a message can get per byte. 65536 values in all:
    // the message array and its two numbers, a list of 256 lists, 255 of them holding 255 nils
    // and the last one `last` nils. At the bound it is still a task; one value more is dropped.
    const auto message = [](int last) {
        QByteArray bytes = hex("930603") + arrayHeader(256);
        for (int i = 0; i < 255; ++i)
            bytes += arrayHeader(255) + QByteArray(255, char(0xc0));
        return bytes + arrayHeader(quint32(last)) + QByteArray(last, char(0xc0));
    };
    TaskStreamReader reader;
    reader.append(message(251));
    TaskPtr task;
    QCOMPARE(reader.next(task), Result::Task);
    const QVariantList lists = task->data().toList();
    QCOMPARE(lists.size(), 256);
    QCOMPARE(lists.first().toList().size(), 255);
    QCOMPARE(lists.last().toList().size(), 251);

    reader.append(message(252));
    QCOMPARE(reader.next(task), Result::Dropped);
}

void TestTaskStreamReader::takesALogArchiveAtFullSize()
{
    // The box's log archive is the longest message it sends: one byte string (or string) of up
    // to 64 MiB, arriving in the pieces the socket gives.
    const qsizetype size = 64 * 1024 * 1024;
    TaskStreamReader reader;
    {
        QByteArray archive(size, Qt::Uninitialized);
        char *bytes = archive.data();
        for (qsizetype i = 0; i < size; ++i)
            bytes[i] = char((i * 7919) >> 8);
        reader.append(hex("930103c604000000"));
        TaskPtr task;
        Result result = Result::NeedMore;
        for (qsizetype at = 0; at < size && result == Result::NeedMore; at += 65536) {
            reader.append(QByteArrayView(archive).sliced(at, 65536));
            result = reader.next(task);
        }
        QCOMPARE(result, Result::Task);
        QCOMPARE(task->destination(), Destination::Client);
        QCOMPARE(task->commandAs<CommandsToClient>(), CommandsToClient::Logs);
        QVERIFY(task->data().toByteArray() == archive);
        QCOMPARE(reader.bufferedBytes(), 0);
    }

    // A string of the same length is taken too.
    reader.append(hex("930103db04000000"));
    reader.append(QByteArray(size, 'l'));
    TaskPtr task;
    QCOMPARE(reader.next(task), Result::Task);
    QCOMPARE(task->data().toString().size(), size);
}

void TestTaskStreamReader::startsOverAfterReset()
{
    TaskStreamReader reader;
    reader.append(vfoA.left(5));
    TaskPtr task;
    QCOMPARE(reader.next(task), Result::NeedMore);
    reader.reset();
    reader.append(attOn);
    QCOMPARE(reader.next(task), Result::Task);
    QCOMPARE(task->command(), 10u);

    reader.append(hex("c1"));
    QCOMPARE(reader.next(task), Result::Malformed);
    reader.reset();
    reader.append(vfoA);
    QCOMPARE(reader.next(task), Result::Task);
    QCOMPARE(task->data().toInt(), 14074000);
}

QTEST_GUILESS_MAIN(TestTaskStreamReader)
#include "tst_taskstreamreader.moc"
