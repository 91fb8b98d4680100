#include "LogCapture.h"

#include "RadioEventManager.h"
#include "RadioInterface.h"
#include "Task.h"

#include <QDir>

#include <QFile>
#include <QTemporaryDir>
#include <QUrl>
#include <QtTest>

#include <memory>
#include <msgpack.hpp>

using namespace Protocol;

namespace {

QByteArray hex(const char *text)
{
    return QByteArray::fromHex(text);
}

template<typename Command>
QByteArray wire(Destination destination, Command command, const QVariant &data = {})
{
    return Task(destination, command, data).serialize();
}

// The task the control channel would hand out for these bytes.
TaskPtr received(const QByteArray &bytes)
{
    msgpack::object_handle handle = msgpack::unpack(bytes.constData(), static_cast<size_t>(bytes.size()));
    return Task::parse(handle.get());
}

// Writes every state signal of the interface as one line: "name argument".
void recordSignals(RadioInterface *radio, QStringList &out)
{
    const auto plain = [radio, &out](auto signal, const char *name) {
        QObject::connect(radio, signal, radio, [&out, name]() { out.append(QString::fromLatin1(name)); });
    };
    const auto withValue = [radio, &out](auto signal, const char *name) {
        QObject::connect(radio, signal, radio, [&out, name](auto value) {
            out.append(
                    QStringLiteral("%1 %2").arg(QLatin1String(name), QVariant::fromValue(value).toString()));
        });
    };
    const auto withNumber = [radio, &out](auto signal, const char *name) {
        QObject::connect(radio, signal, radio, [&out, name](auto value) {
            out.append(QStringLiteral("%1 %2")
                               .arg(QLatin1String(name))
                               .arg(static_cast<double>(value), 0, 'g', 12));
        });
    };
    plain(&RadioInterface::turnOn, "turnOn");
    plain(&RadioInterface::turnOff, "turnOff");
    withNumber(&RadioInterface::changeFreqVfoA, "changeFreqVfoA");
    withNumber(&RadioInterface::changeFreqVfoB, "changeFreqVfoB");
    plain(&RadioInterface::attOn, "attOn");
    plain(&RadioInterface::attOff, "attOff");
    plain(&RadioInterface::preOn, "preOn");
    plain(&RadioInterface::preOff, "preOff");
    plain(&RadioInterface::splitOn, "splitOn");
    plain(&RadioInterface::splitOff, "splitOff");
    plain(&RadioInterface::ab, "ab");
    plain(&RadioInterface::aTob, "aTob");
    withNumber(&RadioInterface::step, "step");
    withNumber(&RadioInterface::modulation, "modulation");
    withNumber(&RadioInterface::band, "band");
    withNumber(&RadioInterface::antenna, "antenna");
    plain(&RadioInterface::microphoneOff, "microphoneOff");
    plain(&RadioInterface::microphoneOn, "microphoneOn");
    plain(&RadioInterface::volumeOff, "volumeOff");
    plain(&RadioInterface::volumeOn, "volumeOn");
    plain(&RadioInterface::txOn, "txOn");
    plain(&RadioInterface::txOff, "txOff");
    plain(&RadioInterface::connectOn, "connectOn");
    plain(&RadioInterface::connectOff, "connectOff");
    withNumber(&RadioInterface::s_meter, "s_meter");
    withNumber(&RadioInterface::power_meter, "power_meter");
    withNumber(&RadioInterface::swr_meter, "swr_meter");
    withNumber(&RadioInterface::signalLevel, "signalLevel");
    withValue(&RadioInterface::infoMessage, "infoMessage");
    withValue(&RadioInterface::saveLogs, "saveLogs");
}

// Emits a signal of the panel's interface by name, as QML does.
bool emitSignal(QObject *object, const QString &name, const QVariant &argument)
{
    const QByteArray method = name.toLatin1();
    if (!argument.isValid())
        return QMetaObject::invokeMethod(object, method.constData(), Qt::DirectConnection);
    return QMetaObject::invokeMethod(object, method.constData(), Qt::DirectConnection,
                                     QGenericArgument(argument.typeName(), argument.constData()));
}

} // namespace

class TestRadioEventManager : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();

    void refusesMissingInterfaces();
    void commandsBecomeTasks_data();
    void commandsBecomeTasks();
    void reportsBecomeState_data();
    void reportsBecomeState();
    void forwardsStateButNeverSendsIt();
    void writesTheLogArchiveToTheChosenFile();

private:
    std::unique_ptr<LogCapture> m_log;
    RadioInterface *m_fromGui = nullptr;
    RadioInterface *m_toGui = nullptr;
    RadioEventManager *m_manager = nullptr;
    QList<TaskPtr> m_sent;
};

void TestRadioEventManager::initTestCase()
{
    Task::registerMetaType();
    RadioInterface::registerMetaTypes();
    m_log = std::make_unique<LogCapture>();
}

void TestRadioEventManager::init()
{
    m_log->clear();
    m_sent.clear();
    m_fromGui = new RadioInterface();
    m_toGui = new RadioInterface();
    m_manager = new RadioEventManager();
    QVERIFY(m_manager->init(m_fromGui, m_toGui));
    connect(m_manager, &RadioEventManager::sendTask, this,
            [this](const TaskPtr &task) { m_sent.append(task); });
}

void TestRadioEventManager::cleanup()
{
    delete m_manager;
    delete m_fromGui;
    delete m_toGui;
}

void TestRadioEventManager::refusesMissingInterfaces()
{
    RadioEventManager manager;
    RadioInterface radio;
    QVERIFY(!manager.init(nullptr, &radio));
    QVERIFY(!manager.init(&radio, nullptr));
    QCOMPARE(m_log->count("FATAL [RadioEventManager] Cannot init with nullptr of input or output interface"),
             2);
}

void TestRadioEventManager::commandsBecomeTasks_data()
{
    QTest::addColumn<QString>("signal");
    QTest::addColumn<QVariant>("argument");
    QTest::addColumn<QByteArray>("expected");

    const Destination radio = Destination::RadioSettings;
    using C = CommandsRadioSettings;
    QTest::newRow("turn on") << "turnOn" << QVariant() << hex("930617c0");
    QTest::newRow("turn off") << "turnOff" << QVariant() << wire(radio, C::TurnOff);
    QTest::newRow("vfo a") << "changeFreqVfoA" << QVariant(14074000) << hex("930601ce00d6c090");
    QTest::newRow("vfo b") << "changeFreqVfoB" << QVariant(7074000) << wire(radio, C::FreqVfoB, 7074000);
    QTest::newRow("att on") << "attOn" << QVariant() << hex("93060ac3");
    QTest::newRow("att off") << "attOff" << QVariant() << hex("93060ac2");
    QTest::newRow("pre on") << "preOn" << QVariant() << hex("93060bc3");
    QTest::newRow("pre off") << "preOff" << QVariant() << hex("93060bc2");
    QTest::newRow("split on") << "splitOn" << QVariant() << hex("930614c3");
    QTest::newRow("split off") << "splitOff" << QVariant() << hex("930614c2");
    QTest::newRow("a/b") << "ab" << QVariant() << hex("930619c0");
    QTest::newRow("a to b") << "aTob" << QVariant() << hex("93061ac0");
    QTest::newRow("mode cw") << "modulation" << QVariant::fromValue(RadioInterface::CW) << hex("93060304");
    QTest::newRow("band 40") << "band" << QVariant::fromValue(RadioInterface::Band40) << hex("93061502");
    QTest::newRow("band unknown") << "band" << QVariant::fromValue(RadioInterface::BandUNKN)
                                  << hex("930615ff");
    QTest::newRow("tx on") << "txOn" << QVariant() << hex("930600c3");
    QTest::newRow("tx off") << "txOff" << QVariant() << hex("930600c2");
    QTest::newRow("antenna auto on") << "antenna" << QVariant::fromValue(RadioInterface::AUTO_ON)
                                     << hex("930302c3");
    QTest::newRow("antenna auto off")
            << "antenna" << QVariant::fromValue(RadioInterface::AUTO_OFF) << hex("930302c2");
    QTest::newRow("antenna 5") << "antenna" << QVariant::fromValue(RadioInterface::A5) << hex("93030105");
    QTest::newRow("antennas off") << "antenna" << QVariant::fromValue(RadioInterface::A_OFF_ALL)
                                  << hex("93030100");
    QTest::newRow("log request") << "saveLogs" << QVariant(QString("file:///tmp/box.tar")) << hex("930206c0");
    QTest::newRow("step stays local")
            << "step" << QVariant::fromValue(RadioInterface::Step1k) << QByteArray();
    QTest::newRow("connect on sends nothing") << "connectOn" << QVariant() << QByteArray();
    QTest::newRow("connect off sends nothing") << "connectOff" << QVariant() << QByteArray();
    QTest::newRow("microphone is not the box's") << "microphoneOff" << QVariant() << QByteArray();
}

void TestRadioEventManager::commandsBecomeTasks()
{
    QFETCH(QString, signal);
    QFETCH(QVariant, argument);
    QFETCH(QByteArray, expected);

    QVERIFY(emitSignal(m_fromGui, signal, argument));
    if (expected.isEmpty()) {
        QCOMPARE(m_sent.size(), 0);
        return;
    }
    QCOMPARE(m_sent.size(), 1);
    QCOMPARE(m_sent.first()->serialize().toHex(), expected.toHex());
}

void TestRadioEventManager::reportsBecomeState_data()
{
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<QStringList>("expected");
    QTest::addColumn<QString>("logLine");

    QTest::newRow("login accepted") << hex("930101") + hex("92c3a26f6b") << QStringList{"connectOn"}
                                    << "ERROR [RadioEventManager] Autrhorization state changed to: ok";
    QTest::newRow("login refused") << hex("930101") + hex("92c2a664656e696564")
                                   << QStringList{"connectOff", "infoMessage Authiorisation error. denied"}
                                   << "Autrhorization state changed to: denied";
    QTest::newRow("login refused without text")
            << hex("93010191c2") << QStringList{"connectOff", "infoMessage Authiorisation error. "}
            << "Autrhorization state changed to: ";
    QTest::newRow("login state empty") << hex("93010190") << QStringList{} << QString();
    QTest::newRow("radio busy") << hex("930102a3626f62") << QStringList{"infoMessage Radio by BUSY. bob"}
                                << QString();
    QTest::newRow("control message") << hex("930104a26869") << QStringList{"infoMessage TavroControl: hi"}
                                     << QString();
    // A megabyte of text would cost the panel gigabytes to lay out: the operator sees the start.
    const QByteArray megabyte = hex("db00100000") + QByteArray(1 << 20, 'w');
    const QString shown = QString(1000, 'w') + QChar(0x2026);
    QTest::newRow("long control message")
            << hex("930104") + megabyte << QStringList{"infoMessage TavroControl: " + shown} << QString();
    QTest::newRow("long busy message")
            << hex("930102") + megabyte << QStringList{"infoMessage Radio by BUSY. " + shown} << QString();
    QTest::newRow("long refusal") << hex("93010192c2") + megabyte
                                  << QStringList{"connectOff", "infoMessage Authiorisation error. " + shown}
                                  << "Autrhorization state changed to: " + shown;
    QTest::newRow("text of 1000 characters kept whole")
            << hex("930104da03e8") + QByteArray(1000, 'k')
            << QStringList{"infoMessage TavroControl: " + QString(1000, 'k')} << QString();
    QTest::newRow("log archive nobody asked for") << hex("930103c4024142") << QStringList{} << QString();
    QTest::newRow("antenna 5") << hex("93030105") << QStringList{"antenna 5"} << QString();
    QTest::newRow("antenna auto on") << hex("930302c3") << QStringList{"antenna 241"} << QString();
    QTest::newRow("antenna auto off") << hex("930302c2") << QStringList{"antenna 240"} << QString();
    QTest::newRow("tx on") << hex("930600c3") << QStringList{"txOn"} << QString();
    QTest::newRow("tx off") << hex("930600c2") << QStringList{"txOff"} << QString();
    QTest::newRow("vfo a") << hex("930601ce00d6c090") << QStringList{"changeFreqVfoA 14074000"} << QString();
    QTest::newRow("vfo b") << hex("930602ce006bf0d0") << QStringList{"changeFreqVfoB 7074000"} << QString();
    QTest::newRow("mode") << hex("93060304") << QStringList{"modulation 4"} << QString();
    QTest::newRow("mode of vfo b") << hex("93060404") << QStringList{}
                                   << "WARN [RadioEventManager] input modulation VfoB not released";
    QTest::newRow("att on") << hex("93060ac3") << QStringList{"attOn"} << QString();
    QTest::newRow("att off") << hex("93060ac2") << QStringList{"attOff"} << QString();
    QTest::newRow("pre on") << hex("93060bc3") << QStringList{"preOn"} << QString();
    QTest::newRow("pre off") << hex("93060bc2") << QStringList{"preOff"} << QString();
    QTest::newRow("split on") << hex("930614c3") << QStringList{"splitOn"} << QString();
    QTest::newRow("split off") << hex("930614c2") << QStringList{"splitOff"} << QString();
    QTest::newRow("band") << hex("93061502") << QStringList{"band 2"} << QString();
    QTest::newRow("turned on") << hex("930617c0") << QStringList{"turnOn"} << QString();
    QTest::newRow("turned off") << hex("930618c0") << QStringList{"turnOff"} << QString();
    QTest::newRow("radio command 22") << hex("930616c3") << QStringList{} << QString();
    QTest::newRow("radio command 25") << hex("930619c0") << QStringList{} << QString();
    QTest::newRow("radio command 30") << hex("93061ec3") << QStringList{} << QString();
    QTest::newRow("power limited to 100")
            << hex("930702cc96") << QStringList{"power_meter 100"} << "Received PWR 100";
    QTest::newRow("power 42") << hex("9307022a") << QStringList{"power_meter 42"} << "Received PWR 42";
    QTest::newRow("swr") << hex("930705cb3ff8000000000000") << QStringList{"swr_meter 1.5"} << QString();
    QTest::newRow("pins ignored") << hex("930801c3") << QStringList{} << QString();
    QTest::newRow("string where a number belongs")
            << hex("930601a3616263") << QStringList{"changeFreqVfoA 0"} << QString();
}

void TestRadioEventManager::reportsBecomeState()
{
    QFETCH(QByteArray, bytes);
    QFETCH(QStringList, expected);
    QFETCH(QString, logLine);

    QStringList emitted;
    recordSignals(m_manager, emitted);
    const TaskPtr task = received(bytes);
    QVERIFY(task);
    m_manager->handleTask(task);
    QCOMPARE(emitted, expected);
    QVERIFY(m_sent.isEmpty());
    if (!logLine.isEmpty())
        QVERIFY2(m_log->contains(logLine), qPrintable(m_log->lines().join('\n')));
}

void TestRadioEventManager::forwardsStateButNeverSendsIt()
{
    QStringList shown;
    recordSignals(m_toGui, shown);

    emit m_manager->turnOn();
    emit m_manager->changeFreqVfoA(14074000);
    emit m_manager->changeFreqVfoB(7074000);
    emit m_manager->attOn();
    emit m_manager->preOff();
    emit m_manager->splitOn();
    emit m_manager->ab();
    emit m_manager->aTob();
    emit m_manager->step(RadioInterface::Step500);
    emit m_manager->modulation(RadioInterface::USB);
    emit m_manager->band(RadioInterface::Band20);
    emit m_manager->antenna(RadioInterface::A3);
    emit m_manager->txOn();
    emit m_manager->connectOn();
    emit m_manager->signalLevel(RadioInterface::Good);
    emit m_manager->infoMessage("hello");
    // Meters reach the panel through the application's own connections; these never do.
    emit m_manager->power_meter(50);
    emit m_manager->swr_meter(1.5);
    emit m_manager->s_meter(9);
    emit m_manager->microphoneOn();
    emit m_manager->volumeOff();
    emit m_manager->saveLogs("x");

    QCOMPARE(shown, (QStringList{"turnOn", "changeFreqVfoA 14074000", "changeFreqVfoB 7074000", "attOn",
                                 "preOff", "splitOn", "ab", "aTob", "step 500", "modulation 3", "band 4",
                                 "antenna 3", "txOn", "connectOn", "signalLevel 1", "infoMessage hello"}));
    // What the box reports is shown, never sent back as a command.
    QVERIFY(m_sent.isEmpty());

    // A lost connection resets the panel.
    shown.clear();
    m_manager->handleConnectOff();
    QCOMPARE(shown, QStringList{"connectOff"});
}

void TestRadioEventManager::writesTheLogArchiveToTheChosenFile()
{
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QString first = dir.filePath("first.tar");
    const QString second = dir.filePath("second.tar");
    const QString unwritable = dir.filePath("missing/folder/box.tar");
    QStringList shown;
    recordSignals(m_toGui, shown);
    const auto archive = [](const QByteArray &bytes) {
        return std::make_shared<Task>(Destination::Client, CommandsToClient::Logs, bytes);
    };

    // An empty archive keeps the request pending; the next one lands in the chosen file.
    emit m_fromGui->saveLogs(QUrl::fromLocalFile(first).toString());
    QCOMPARE(m_sent.size(), 1);
    m_manager->handleTask(archive(QByteArray()));
    QVERIFY(!QFile::exists(first));
    QVERIFY(shown.isEmpty());
    m_manager->handleTask(received(hex("930103c403") + "tar"));
    QFile written(first);
    QVERIFY(written.open(QIODevice::ReadOnly));
    QCOMPARE(written.readAll(), QByteArray("tar"));
    QCOMPARE(shown, QStringList{"infoMessage Received logs. " + first});
    QVERIFY(m_log->contains("Received logs"));

    // Nothing pending any more: a further archive is dropped.
    shown.clear();
    m_manager->handleTask(archive("other"));
    QVERIFY(shown.isEmpty());

    // A newer request replaces the older one.
    emit m_fromGui->saveLogs(QUrl::fromLocalFile(first).toString());
    emit m_fromGui->saveLogs(QUrl::fromLocalFile(second).toString());
    m_manager->handleTask(archive("second"));
    QFile secondFile(second);
    QVERIFY(secondFile.open(QIODevice::ReadOnly));
    QCOMPARE(secondFile.readAll(), QByteArray("second"));
    QVERIFY(written.seek(0));
    QCOMPARE(written.readAll(), QByteArray("tar"));

    // A file that cannot be written is reported, and the request is over.
    shown.clear();
    emit m_fromGui->saveLogs(QUrl::fromLocalFile(unwritable).toString());
    m_manager->handleTask(archive("lost"));
    QCOMPARE(shown, QStringList{"infoMessage Cannot write logs to " + unwritable});
    shown.clear();
    m_manager->handleTask(archive("late"));
    QVERIFY(shown.isEmpty());
    QVERIFY(!QFile::exists(unwritable));
}

QTEST_GUILESS_MAIN(TestRadioEventManager)
#include "tst_radioeventmanager.moc"
