#include "Task.h"
#include "VariantCodec.h"

#include <QBuffer>
#include <QtTest>

using namespace Protocol;

namespace {

TaskPtr decode(const QByteArray &bytes)
{
    msgpack::object_handle handle = msgpack::unpack(bytes.constData(), static_cast<size_t>(bytes.size()));
    return Task::parse(handle.get());
}

} // namespace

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
};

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
    QTest::newRow("vfo a 14074000")
        << Task(Destination::RadioSettings, CommandsRadioSettings::FreqVfoA, 14074000).serialize()
        << QByteArray::fromHex("930601ce00d6c090");
    QTest::newRow("login abc, empty password")
        << Task(Destination::Server, CommandsToServerApp::Login, QStringList{"abc", ""}).serialize()
        << QByteArray::fromHex("930204") + QByteArray::fromHex("92a3") + "abc" + QByteArray::fromHex("a0");
    QTest::newRow("double sent as nil")
        << Task(Destination::RadioSettings, CommandsRadioSettings::FreqVfoA, 1.5).serialize()
        << QByteArray::fromHex("930601c0");
    QTest::newRow("bytes sent as string")
        << Task(Destination::Cwx, CommandsCWX::Text, QByteArray("cq")).serialize()
        << QByteArray::fromHex("930503a2") + "cq";
    QTest::newRow("user destination command")
        << Task(Destination::User, 1u).serialize() << QByteArray::fromHex("9309cdffffc0");
    QTest::newRow("int 200") << Task(Destination::RemoteSettings, CommandsRemoteSettings::MtuSize, 200).serialize()
                             << QByteArray::fromHex("93041fccc8");
    QTest::newRow("int 1500") << Task(Destination::RemoteSettings, CommandsRemoteSettings::MtuSize, 1500).serialize()
                              << QByteArray::fromHex("93041fcd05dc");
    QTest::newRow("int -3") << Task(Destination::RemoteSettings, CommandsRemoteSettings::MtuSize, -3).serialize()
                            << QByteArray::fromHex("93041ffd");
    QTest::newRow("int -100") << Task(Destination::RemoteSettings, CommandsRemoteSettings::MtuSize, -100).serialize()
                              << QByteArray::fromHex("93041fd09c");
    QTest::newRow("int -1000") << Task(Destination::RemoteSettings, CommandsRemoteSettings::MtuSize, -1000).serialize()
                               << QByteArray::fromHex("93041fd1fc18");
    QTest::newRow("int -100000")
        << Task(Destination::RemoteSettings, CommandsRemoteSettings::MtuSize, -100000).serialize()
        << QByteArray::fromHex("93041fd2fffe7960");
    QTest::newRow("string of 40")
        << Task(Destination::Cwx, CommandsCWX::Text, QString(40, 'e')).serialize()
        << QByteArray::fromHex("930503d928") + QByteArray(40, 'e');
    QTest::newRow("string of 300")
        << Task(Destination::Cwx, CommandsCWX::Text, QString(300, 'e')).serialize()
        << QByteArray::fromHex("930503da012c") + QByteArray(300, 'e');
}

void TestTask::encodesExactBytes()
{
    QFETCH(QByteArray, encoded);
    QFETCH(QByteArray, expected);
    QCOMPARE(encoded.toHex(), expected.toHex());
}

void TestTask::writesToDevice()
{
    QBuffer buffer;
    buffer.open(QIODevice::WriteOnly);
    Task(Destination::RadioSettings, CommandsRadioSettings::Att, true).write(buffer);
    QCOMPARE(buffer.data().toHex(), QByteArray("93060ac3"));
}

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

void TestTask::rejectsUserDestination()
{
    QVERIFY(!decode(QByteArray::fromHex("930901a178")));
}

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

void TestTask::decodesNestedListsWithMaps()
{
    // [4, 2, [1, {"a": 1}, "x"]]
    const TaskPtr task = decode(QByteArray::fromHex("93040293" "01" "81a16101" "a178"));
    QVERIFY(task);
    const QVariantList list = task->data().toList();
    QCOMPARE(list.size(), 3);
    QCOMPARE(list.at(0).toInt(), 1);
    QVERIFY(!list.at(1).isValid());
    QCOMPARE(list.at(2).toString(), QString("x"));
}

QTEST_GUILESS_MAIN(TestTask)
#include "tst_task.moc"
