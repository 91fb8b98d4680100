/*
 * Tests RemoteConfigModel in isolation. Each test gets a fresh model whose sendTask emissions are
 * collected in m_sent. Outgoing tasks are serialized and compared as hex with the expected bytes.
 * Incoming tasks are built from raw bytes with msgpack and Task::parse, the way the control
 * channel does it, and passed to handleTask. Together the tests check that setters send only
 * changes and never notify, that the box's reports always notify and never send, that lists keep
 * the box's order, that unknown commands change nothing, and that the model can be created from
 * QML.
 */
#include "LogCapture.h"

#include "RemoteConfigModel.h"
#include "RemoteItemModel.h"
#include "Task.h"

#include <QMetaProperty>
#include <QQmlComponent>
#include <QQmlEngine>
#include <QSignalSpy>
#include <QtQml/qqmlextensionplugin.h>
#include <QtTest>

#include <memory>
#include <vector>

#include <msgpack.hpp>

// Links the QML module in statically, so "import BackendInterface" resolves in isCreatableFromQml
// without searching for a plugin at run time.
Q_IMPORT_QML_PLUGIN(BackendInterfacePlugin)

using namespace Protocol;

namespace {

QByteArray hex(const char *text)
{
    // The tables write expected and incoming bytes as hex text; comparing toHex() output makes
    // mismatches readable.
    return QByteArray::fromHex(text);
}

// The task as the control channel hands it out after decoding the box's bytes.
TaskPtr decoded(const QByteArray &bytes)
{
    // The whole buffer is unpacked as one object. The handle owns the memory behind handle.get(),
    // so it must outlive the call to parse.
    msgpack::object_handle handle = msgpack::unpack(bytes.constData(), static_cast<size_t>(bytes.size()));
    return Task::parse(handle.get());
}

// Properties may read back as a type other than the table's QVariant, for example an enum against
// an int. Converting to the type of like first lets the two compare equal.
QVariant valueAs(const QVariant &value, const QVariant &like)
{
    QVariant converted = value;
    if (converted.metaType() != like.metaType())
        converted.convert(like.metaType());
    return converted;
}

} // namespace

class TestRemoteConfigModel : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();

    void startsEmptyWithFixedLineRoles();
    void settersSendOnlyChanges_data();
    void settersSendOnlyChanges();
    void actionsSendServerCommands_data();
    void actionsSendServerCommands();
    void reportsUpdateTheScreen_data();
    void reportsUpdateTheScreen();
    void listsKeepTheBoxOrder_data();
    void listsKeepTheBoxOrder();
    void unknownCommandsChangeNothing_data();
    void unknownCommandsChangeNothing();
    void itemModelSortsWhenAskedTo();
    void isCreatableFromQml();

private:
    std::unique_ptr<LogCapture> m_log;
    RemoteConfigModel *m_model = nullptr;
    // Tasks in the order the model emitted them; cleared in init.
    QList<TaskPtr> m_sent;
};

void TestRemoteConfigModel::initTestCase()
{
    Task::registerMetaType();
    m_log = std::make_unique<LogCapture>();
}

void TestRemoteConfigModel::init()
{
    m_log->clear();
    m_sent.clear();
    // A new model for each test, connected before the test runs, so no state or sent task carries
    // over from an earlier test.
    m_model = new RemoteConfigModel();
    connect(m_model, &RemoteConfigModel::sendTask, this,
            [this](const TaskPtr &task) { m_sent.append(task); });
}

void TestRemoteConfigModel::cleanup()
{
    delete m_model;
}

void TestRemoteConfigModel::startsEmptyWithFixedLineRoles()
{
    // A fresh model has empty lists, zero or disabled values and no radio type chosen.
    QCOMPARE(m_model->defaultValue(), QVariant(QString("IS_DEFAULT")));
    QCOMPARE(m_model->radioTypesModel()->objectName(), QString("RadioTypes"));
    QCOMPARE(m_model->ttySpeedModel()->rowCount(), 0);
    QCOMPARE(m_model->mtuSize(), 0);
    QCOMPARE(m_model->rts(), RemoteConfigModel::Disable);
    QVERIFY(!m_model->radioType().isValid());

    // The RTS and DTR line models have the same three fixed rows, and each row's value equals its
    // row number.
    for (RemoteItemModel *lines : {m_model->rtsModel(), m_model->dtrModel()}) {
        QCOMPARE(lines->rowCount(), 3);
        const QStringList texts{"Disabled", "PTT", "CW"};
        for (int row = 0; row < 3; ++row) {
            QCOMPARE(lines->data(lines->index(row), RemoteItemModel::Text).toString(), texts.at(row));
            QCOMPARE(lines->data(lines->index(row), RemoteItemModel::Value).toInt(), row);
            // No EditRole data, and an invalid index gives " " as text and no value.
            QVERIFY(!lines->data(lines->index(row), Qt::EditRole).isValid());
        }
        QCOMPARE(lines->data(QModelIndex(), RemoteItemModel::Text), QVariant(QString(" ")));
        QVERIFY(!lines->data(QModelIndex(), RemoteItemModel::Value).isValid());
        // Role numbers 0 and 1 carry the names QML uses for text and value.
        QCOMPARE(lines->roleNames().value(0), QByteArray("txt"));
        QCOMPARE(lines->roleNames().value(1), QByteArray("value"));
    }
}

void TestRemoteConfigModel::settersSendOnlyChanges_data()
{
    QTest::addColumn<QString>("property");
    QTest::addColumn<QVariant>("value");
    QTest::addColumn<QByteArray>("expected");

    QTest::newRow("tty port") << "ttyPort" << QVariant("/dev/ttyUSB1")
                              << hex("930407ac2f6465762f74747955534231");
    QTest::newRow("tty stop bits") << "ttyStopBits" << QVariant("2") << hex("930408a132");
    QTest::newRow("tty parity") << "ttyParity" << QVariant("Even") << hex("930409a44576656e");
    QTest::newRow("tty bits") << "ttyBits" << QVariant("7") << hex("93040aa137");
    QTest::newRow("tty speed") << "ttySpeed" << QVariant("9600") << hex("93040ba439363030");
    QTest::newRow("power off timeout") << "timeoutPowerOff" << QVariant(5) << hex("93040c05");
    QTest::newRow("sound in") << "soundIn" << QVariant("USB Audio") << hex("93040fa955534220417564696f");
    QTest::newRow("sound out") << "soundOut" << QVariant("IS_DEFAULT") << hex("930410aa49535f44454641554c54");
    QTest::newRow("ptt by cat") << "pttByCat" << QVariant(true) << hex("930411c3");
    QTest::newRow("rts") << "rts" << QVariant(int(RemoteConfigModel::PTT)) << hex("93041201");
    QTest::newRow("dtr") << "dtr" << QVariant(int(RemoteConfigModel::CW)) << hex("93041302");
    QTest::newRow("radio type") << "radioType" << QVariant("IC-705") << hex("930415a649432d373035");
    QTest::newRow("power pin time") << "remPinUpTimeOn" << QVariant(3) << hex("93041703");
    QTest::newRow("audio in tx") << "sendAudioWhenTx" << QVariant(true) << hex("93041ac3");
    QTest::newRow("cw lead time") << "cwLeadTime" << QVariant(100) << hex("93041b64");
    QTest::newRow("cw tail time") << "cwTailTime" << QVariant(200) << hex("93041cccc8");
    QTest::newRow("audio buffer") << "audioBufLen" << QVariant(6) << hex("93041d06");
    QTest::newRow("compress audio") << "compressAudio" << QVariant(true) << hex("93041ec3");
    QTest::newRow("mtu") << "mtuSize" << QVariant(1400) << hex("93041fcd0578");
    QTest::newRow("rts invert") << "rtsInvert" << QVariant(true) << hex("930420c3");
    QTest::newRow("dtr invert") << "dtrInvert" << QVariant(true) << hex("930421c3");
}

void TestRemoteConfigModel::settersSendOnlyChanges()
{
    QFETCH(QString, property);
    QFETCH(QVariant, value);
    QFETCH(QByteArray, expected);

    // An unknown name gives index -1 and an invalid property, so isWritable() fails and the row
    // fails too, instead of silently testing nothing.
    const QMetaProperty meta = m_model->metaObject()->property(
            m_model->metaObject()->indexOfProperty(property.toLatin1().constData()));
    QVERIFY(meta.isWritable());
    QSignalSpy notified(m_model, meta.notifySignal());

    // The first set sends exactly one task and stores the value in the model, without emitting the
    // notify signal.
    QVERIFY(m_model->setProperty(property.toLatin1().constData(), value));
    QCOMPARE(m_sent.size(), 1);
    QCOMPARE(m_sent.first()->serialize().toHex(), expected.toHex());
    QCOMPARE(valueAs(m_model->property(property.toLatin1().constData()), value), value);
    // The screen changes only when the box answers.
    QCOMPARE(notified.count(), 0);

    // Setting the same value again sends nothing, so only changes go out.
    QVERIFY(m_model->setProperty(property.toLatin1().constData(), value));
    QCOMPARE(m_sent.size(), 1);
}

void TestRemoteConfigModel::actionsSendServerCommands_data()
{
    QTest::addColumn<QString>("action");
    QTest::addColumn<QByteArray>("expected");
    QTest::addColumn<QString>("logLine");

    // An empty log line means this row's log is not checked.
    QTest::newRow("power off") << "powerOff" << hex("930201c0") << QString();
    QTest::newRow("reset") << "reset" << hex("930202c0") << "Send hardware rebooot";
    QTest::newRow("reboot") << "reboot" << hex("930203c0") << "Send software rebooot";
}

void TestRemoteConfigModel::actionsSendServerCommands()
{
    QFETCH(QString, action);
    QFETCH(QByteArray, expected);
    QFETCH(QString, logLine);

    // invokeMethod by name returns false when the model has no invokable with that name.
    QVERIFY(QMetaObject::invokeMethod(m_model, action.toLatin1().constData()));
    QCOMPARE(m_sent.size(), 1);
    QCOMPARE(m_sent.first()->serialize().toHex(), expected.toHex());
    if (!logLine.isEmpty())
        QVERIFY(m_log->contains("DEBUG [RemoteConfig]") && m_log->contains(logLine));
}

void TestRemoteConfigModel::reportsUpdateTheScreen_data()
{
    QTest::addColumn<QByteArray>("bytes"); // the box's task on the wire
    QTest::addColumn<QString>("property");
    QTest::addColumn<QVariant>("shown");

    QTest::newRow("version") << hex("930400a5302e322e39") << "remoteBoxVersion" << QVariant("0.2.9");
    QTest::newRow("tty port") << hex("930407aa2f6465762f7474795330") << "ttyPort" << QVariant("/dev/ttyS0");
    QTest::newRow("tty stop bits") << hex("930408a131") << "ttyStopBits" << QVariant("1");
    QTest::newRow("tty parity") << hex("930409a34f6464") << "ttyParity" << QVariant("Odd");
    QTest::newRow("tty bits") << hex("93040aa138") << "ttyBits" << QVariant("8");
    QTest::newRow("tty speed") << hex("93040ba53139323030") << "ttySpeed" << QVariant("19200");
    QTest::newRow("power off timeout") << hex("93040c07") << "timeoutPowerOff" << QVariant(7);
    QTest::newRow("sound in default")
            << hex("93040faa49535f44454641554c54") << "soundIn" << QVariant("IS_DEFAULT");
    QTest::newRow("sound out") << hex("930410a3555342") << "soundOut" << QVariant("USB");
    QTest::newRow("ptt by cat") << hex("930411c3") << "pttByCat" << QVariant(true);
    QTest::newRow("rts") << hex("93041202") << "rts" << QVariant(2);
    QTest::newRow("dtr") << hex("93041301") << "dtr" << QVariant(1);
    QTest::newRow("radio type") << hex("930415a746542d39393141") << "radioType" << QVariant("FT-991A");
    QTest::newRow("power pin time") << hex("93041704") << "remPinUpTimeOn" << QVariant(4);
    QTest::newRow("audio in tx") << hex("93041ac3") << "sendAudioWhenTx" << QVariant(true);
    QTest::newRow("cw lead time") << hex("93041b50") << "cwLeadTime" << QVariant(80);
    QTest::newRow("cw tail time") << hex("93041c5a") << "cwTailTime" << QVariant(90);
    QTest::newRow("audio buffer") << hex("93041d03") << "audioBufLen" << QVariant(3);
    QTest::newRow("compress audio") << hex("93041ec3") << "compressAudio" << QVariant(true);
    QTest::newRow("mtu") << hex("93041fcd04b0") << "mtuSize" << QVariant(1200);
    QTest::newRow("rts invert") << hex("930420c3") << "rtsInvert" << QVariant(true);
    QTest::newRow("dtr invert") << hex("930421c3") << "dtrInvert" << QVariant(true);
}

void TestRemoteConfigModel::reportsUpdateTheScreen()
{
    QFETCH(QByteArray, bytes);
    QFETCH(QString, property);
    QFETCH(QVariant, shown);

    const QMetaProperty meta = m_model->metaObject()->property(
            m_model->metaObject()->indexOfProperty(property.toLatin1().constData()));
    QSignalSpy notified(m_model, meta.notifySignal());
    const TaskPtr task = decoded(bytes);
    QVERIFY(task);

    // Each report emits the property's notify signal exactly once and updates the value the
    // property reads back.
    m_model->handleTask(task);
    QCOMPARE(notified.count(), 1);
    QCOMPARE(valueAs(m_model->property(property.toLatin1().constData()), shown), shown);
    // Some notify signals carry no argument; their value is checked only through the property.
    if (!notified.first().isEmpty())
        QCOMPARE(valueAs(notified.first().first(), shown), shown);

    // The box's word counts every time, also when nothing changed; nothing goes back to it.
    m_model->handleTask(task);
    // A second, identical report notifies again; a report sends nothing back to the box.
    QCOMPARE(notified.count(), 2);
    QVERIFY(m_sent.isEmpty());
}

void TestRemoteConfigModel::listsKeepTheBoxOrder_data()
{
    QTest::addColumn<QByteArray>("head"); // the task's bytes before its value
    QTest::addColumn<QString>("list");

    QTest::newRow("tty ports") << hex("930402") << "ttyPortModel";
    QTest::newRow("stop bits") << hex("930403") << "ttyStopBitsModel";
    QTest::newRow("parities") << hex("930404") << "ttyParityModel";
    QTest::newRow("data bits") << hex("930405") << "ttyBitsModel";
    QTest::newRow("speeds") << hex("930406") << "ttySpeedModel";
    QTest::newRow("capture devices") << hex("93040d") << "soundInModel";
    QTest::newRow("playback devices") << hex("93040e") << "soundOutModel";
    QTest::newRow("radio types") << hex("930414") << "radioTypesModel";
}

void TestRemoteConfigModel::listsKeepTheBoxOrder()
{
    QFETCH(QByteArray, head);
    QFETCH(QString, list);

    auto *items = m_model->property(list.toLatin1().constData()).value<RemoteItemModel *>();
    QVERIFY(items);
    QSignalSpy layout(items, &QAbstractItemModel::layoutChanged);
    // A speed is chosen before the list arrives, to show that a new list keeps the selection; the
    // task that setter sent is then discarded.
    m_model->setTtySpeed("19200"); // a selection is left alone by a new list
    m_sent.clear();

    // The same two-entry value follows each row's head bytes, and it must appear in the box's
    // order, with value equal to text.
    m_model->handleTask(decoded(head + hex("92a439363030a53139323030"))); // ["9600", "19200"]
    QCOMPARE(layout.count(), 1);
    QCOMPARE(items->rowCount(), 2);
    QCOMPARE(items->data(items->index(0), RemoteItemModel::Text).toString(), QString("9600"));
    QCOMPARE(items->data(items->index(0), RemoteItemModel::Value).toString(), QString("9600"));
    QCOMPARE(items->data(items->index(1), RemoteItemModel::Text).toString(), QString("19200"));
    QCOMPARE(items->indexOf("19200"), 1);
    // indexOf gives -1 for text not in the list.
    QCOMPARE(items->indexOf("4800"), -1);
    QCOMPARE(m_model->ttySpeed(), QVariant(QString("19200")));
    QVERIFY(m_sent.isEmpty());

    // A value that is no list of texts empties the list.
    m_model->handleTask(decoded(head + hex("05")));
    QCOMPARE(items->rowCount(), 0);
    QCOMPARE(layout.count(), 2);
}

void TestRemoteConfigModel::unknownCommandsChangeNothing_data()
{
    QTest::addColumn<int>("command");
    // Command numbers the model must ignore under the remote-settings destination.
    QTest::newRow("1") << 1;
    QTest::newRow("22") << 22;
    QTest::newRow("24") << 24;
    QTest::newRow("25") << 25;
    QTest::newRow("34") << 34;
}

void TestRemoteConfigModel::unknownCommandsChangeNothing()
{
    QFETCH(int, command);

    std::vector<std::unique_ptr<QSignalSpy>> spies;
    QVariantMap before;
    const QMetaObject *meta = m_model->metaObject();
    // Starting at propertyOffset snapshots only the model's own properties, not inherited ones
    // such as objectName. Only properties with a notify signal get a spy.
    for (int i = meta->propertyOffset(); i < meta->propertyCount(); ++i) {
        const QMetaProperty property = meta->property(i);
        before.insert(property.name(), property.read(m_model));
        if (property.hasNotifySignal())
            spies.push_back(std::make_unique<QSignalSpy>(m_model, property.notifySignal()));
    }

    // Every row sends the same data, 5, with only the command number changing.
    m_model->handleTask(
            std::make_shared<Task>(Destination::RemoteSettings, static_cast<uint32_t>(command), 5));
    for (int i = meta->propertyOffset(); i < meta->propertyCount(); ++i)
        QCOMPARE(meta->property(i).read(m_model), before.value(meta->property(i).name()));
    for (const auto &spy : spies)
        QCOMPARE(spy->count(), 0);
    QVERIFY(m_sent.isEmpty());
}

void TestRemoteConfigModel::itemModelSortsWhenAskedTo()
{
    RemoteItemModel items;
    QSignalSpy layout(&items, &QAbstractItemModel::layoutChanged);
    // setItems sorts by text: "B" comes before "a", as in a case-sensitive comparison. indexOf
    // then reports positions in the sorted order.
    items.setItems({{"b", "b"}, {"B", "B"}, {"a", "a"}});
    QCOMPARE(layout.count(), 1);
    QStringList texts;
    for (int row = 0; row < items.rowCount(); ++row)
        texts.append(items.data(items.index(row), RemoteItemModel::Text).toString());
    QCOMPARE(texts, (QStringList{"B", "a", "b"}));
    QCOMPARE(items.indexOf("a"), 1);
}

void TestRemoteConfigModel::isCreatableFromQml()
{
    QQmlEngine engine;
    QQmlComponent component(&engine);
    // Inline QML with an empty base URL. The properties read rtsModel's row count, the -1 that
    // indexOf gives for absent text, and a strict comparison with defaultValue.
    component.setData("import BackendInterface\n"
                      "RemoteConfigModel {\n"
                      "    objectName: \"RemoteModel\"\n"
                      "    property int roles: rtsModel.rowCount()\n"
                      "    property int firstRts: rtsModel.indexOf(\"x\")\n"
                      "    property bool isDefault: defaultValue === \"IS_DEFAULT\"\n"
                      "}\n",
                      QUrl());
    // The created object has no parent, so the unique_ptr owns it and deletes it at the end of the
    // test.
    std::unique_ptr<QObject> object(component.create());
    QVERIFY2(object, qPrintable(component.errorString()));
    auto *model = qobject_cast<RemoteConfigModel *>(object.get());
    QVERIFY(model);
    QCOMPARE(model->objectName(), QString("RemoteModel"));
    QCOMPARE(object->property("roles").toInt(), 3);
    QCOMPARE(object->property("firstRts").toInt(), -1);
    QVERIFY(object->property("isDefault").toBool());
}

QTEST_GUILESS_MAIN(TestRemoteConfigModel)
#include "tst_remoteconfigmodel.moc"
