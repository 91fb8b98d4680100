/*
 * Tests RadioEventManager, which sits between two RadioInterface objects: fromGui carries what the
 * panel asks for, and toGui carries what the panel should show. Panel commands become Tasks
 * emitted through sendTask, and tasks passed to handleTask become state signals. init() builds a
 * fresh manager and pair of interfaces for every test, and collects the sent tasks in m_sent.
 * Tests then compare the serialized task bytes, the ordered lists of emitted signals, and the log
 * lines that LogCapture collects. Other tests cover how echoed frequency reports are filtered and
 * where a requested log archive is written.
 */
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

// Turns hex text into raw bytes, so a row can state the exact wire bytes it expects.
QByteArray hex(const char *text)
{
    return QByteArray::fromHex(text);
}

// Builds the expected bytes by serializing a Task the same way the manager's tasks are compared.
// Rows using this helper check destination, command and data rather than a fixed byte string.
template<typename Command>
QByteArray wire(Destination destination, Command command, const QVariant &data = {})
{
    return Task(destination, command, data).serialize();
}

// The task the control channel would hand out for these bytes.
TaskPtr received(const QByteArray &bytes)
{
    // The handle owns the memory the unpacked object refers to, and it is destroyed when this
    // function returns. The returned task is built by Task::parse from handle.get() while the
    // handle is still alive.
    msgpack::object_handle handle = msgpack::unpack(bytes.constData(), static_cast<size_t>(bytes.size()));
    return Task::parse(handle.get());
}

// Writes every state signal of the interface as one line: "name argument".
void recordSignals(RadioInterface *radio, QStringList &out)
{
    // Connects a signal without arguments. radio is the context object, so each connection ends
    // when the interface is deleted in cleanup().
    const auto plain = [radio, &out](auto signal, const char *name) {
        QObject::connect(radio, signal, radio, [&out, name]() { out.append(QString::fromLatin1(name)); });
    };
    // Formats the argument through QVariant::toString and is used for the string signals. For
    // example, infoMessage("hello") records "infoMessage hello".
    const auto withValue = [radio, &out](auto signal, const char *name) {
        QObject::connect(radio, signal, radio, [&out, name](auto value) {
            out.append(
                    QStringLiteral("%1 %2").arg(QLatin1String(name), QVariant::fromValue(value).toString()));
        });
    };
    // Ints, enums and doubles are all cast to double and printed with 'g' and 12 significant
    // digits, so they share one format. 14074000 records "changeFreqVfoA 14074000" without an
    // exponent, 1.5 records "swr_meter 1.5", and Step500 records "step 500".
    const auto withNumber = [radio, &out](auto signal, const char *name) {
        QObject::connect(radio, signal, radio, [&out, name](auto value) {
            out.append(QStringLiteral("%1 %2")
                               .arg(QLatin1String(name))
                               .arg(static_cast<double>(value), 0, 'g', 12));
        });
    };
    // Each signal gets exactly one connection, so the list order follows the order of emission. A
    // signal left out of this list would never appear in any expected list.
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
    withValue(&RadioInterface::loginRefused, "loginRefused");
}

// Emits a signal of the panel's interface by name, as QML does.
bool emitSignal(QObject *object, const QString &name, const QVariant &argument)
{
    // Invoking the signal with Qt::DirectConnection makes it fire before the call returns, so any
    // task is already in m_sent. The result is false when the name or the argument's type name
    // matches no signal, and callers check it with QVERIFY.
    const QByteArray method = name.toLatin1();
    if (!argument.isValid())
        return QMetaObject::invokeMethod(object, method.constData(), Qt::DirectConnection);
    // argument.typeName() must match the signal's parameter type. This is why enum rows wrap their
    // values with QVariant::fromValue and integer rows use plain ints.
    return QMetaObject::invokeMethod(object, method.constData(), Qt::DirectConnection,
                                     QGenericArgument(argument.typeName(), argument.constData()));
}

} // namespace

// Each test function runs between init() and cleanup(), so every row starts with a new manager,
// new interfaces, no sent tasks and a cleared log.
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
    void frequencyReportsNeverGoBack_data();
    void frequencyReportsNeverGoBack();
    void writesTheLogArchiveToTheChosenFile();
    void logArchiveFileFromTheDialog_data();
    void logArchiveFileFromTheDialog();

private:
    // Created once for the whole run and cleared in init(), so count() and contains() see only the
    // current test's lines.
    std::unique_ptr<LogCapture> m_log;
    // Stands in for the panel's outgoing side: tests emit commands on it.
    RadioInterface *m_fromGui = nullptr;
    // Receives what the manager forwards for display; tests record or react to its signals.
    RadioInterface *m_toGui = nullptr;
    RadioEventManager *m_manager = nullptr;
    // Every task the manager sends, in the order sent.
    QList<TaskPtr> m_sent;
};

void TestRadioEventManager::initTestCase()
{
    // Runs once, before init() first uses tasks or interface values.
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
    // If init() fails here, the test fails before its body runs.
    QVERIFY(m_manager->init(m_fromGui, m_toGui));
    // Connected after init(), so only tasks caused by the test's own steps are recorded.
    connect(m_manager, &RadioEventManager::sendTask, this,
            [this](const TaskPtr &task) { m_sent.append(task); });
}

void TestRadioEventManager::cleanup()
{
    // Deletes the manager first, then the two interfaces it was bound to.
    delete m_manager;
    delete m_fromGui;
    delete m_toGui;
}

// Uses its own manager, separate from the fixture. A null input or a null output interface each
// make init() fail and log the fatal line once, which gives a count of 2.
void TestRadioEventManager::refusesMissingInterfaces()
{
    RadioEventManager manager;
    RadioInterface radio;
    QVERIFY(!manager.init(nullptr, &radio));
    QVERIFY(!manager.init(&radio, nullptr));
    QCOMPARE(m_log->count("FATAL [RadioEventManager] Cannot init with nullptr of input or output interface"),
             2);
}

// Each row names a fromGui signal, its argument (invalid for none), and the serialized task
// expected. An empty QByteArray means no task may be sent at all.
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
    // The expected bytes are shorter than the path, so the path never reaches the box. It is only
    // used once an archive arrives, as the log archive tests below show.
    QTest::newRow("log request") << "saveLogs" << QVariant(QString("file:///tmp/box.tar")) << hex("930206c0");
    // Step, connect, and microphone or volume changes stay local: emitting them must send nothing.
    QTest::newRow("step stays local")
            << "step" << QVariant::fromValue(RadioInterface::Step1k) << QByteArray();
    QTest::newRow("connect on sends nothing") << "connectOn" << QVariant() << QByteArray();
    QTest::newRow("connect off sends nothing") << "connectOff" << QVariant() << QByteArray();
    QTest::newRow("microphone is not the box's") << "microphoneOff" << QVariant() << QByteArray();
}

// An empty expected value requires zero tasks. Otherwise exactly one task is required, and it is
// compared as hex text so a failure prints readable bytes.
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

// Each row gives bytes as the control channel delivers them, the signals the manager must emit in
// order, and a log line that must be present. An empty logLine skips the log check.
void TestRadioEventManager::reportsBecomeState_data()
{
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<QStringList>("expected");
    QTest::addColumn<QString>("logLine");

    QTest::newRow("login accepted") << hex("930101") + hex("92c3a26f6b") << QStringList{"connectOn"}
                                    << "INFO [RadioEventManager] Autrhorization state changed to: ok";
    // A refusal emits connectOff, an infoMessage and loginRefused, in that order, and logs at
    // ERROR rather than INFO.
    QTest::newRow("login refused") << hex("930101") + hex("92c2a664656e696564")
                                   << QStringList{"connectOff", "infoMessage Authorisation error. denied",
                                                  "loginRefused denied"}
                                   << "ERROR [RadioEventManager] Autrhorization state changed to: denied";
    QTest::newRow("login refused without text")
            << hex("93010191c2")
            << QStringList{"connectOff", "infoMessage Authorisation error. ", "loginRefused "}
            << "ERROR [RadioEventManager] Autrhorization state changed to: ";
    // This login report emits nothing and is not checked in the log.
    QTest::newRow("login state empty") << hex("93010190") << QStringList{} << QString();
    QTest::newRow("radio busy") << hex("930102a3626f62") << QStringList{"infoMessage Radio by BUSY. bob"}
                                << QString();
    QTest::newRow("control message") << hex("930104a26869") << QStringList{"infoMessage TavroControl: hi"}
                                     << QString();
    // A megabyte of text would cost the panel gigabytes to lay out: the operator sees the start.
    const QByteArray megabyte = hex("db00100000") + QByteArray(1 << 20, 'w');
    // The expected text for any longer message: the first 1000 characters followed by one ellipsis
    // character. The megabyte rows check this for control, busy and refusal texts, including the
    // refusal's log line.
    const QString shown = QString(1000, 'w') + QChar(0x2026);
    QTest::newRow("long control message")
            << hex("930104") + megabyte << QStringList{"infoMessage TavroControl: " + shown} << QString();
    QTest::newRow("long busy message")
            << hex("930102") + megabyte << QStringList{"infoMessage Radio by BUSY. " + shown} << QString();
    QTest::newRow("long refusal") << hex("93010192c2") + megabyte
                                  << QStringList{"connectOff", "infoMessage Authorisation error. " + shown,
                                                 "loginRefused " + shown}
                                  << "ERROR [RadioEventManager] Autrhorization state changed to: " + shown;
    // Exactly 1000 characters are kept whole, which puts the cut-off above 1000.
    QTest::newRow("text of 1000 characters kept whole")
            << hex("930104da03e8") + QByteArray(1000, 'k')
            << QStringList{"infoMessage TavroControl: " + QString(1000, 'k')} << QString();
    // An archive with no pending saveLogs request emits nothing.
    QTest::newRow("log archive nobody asked for") << hex("930103c4024142") << QStringList{} << QString();
    QTest::newRow("antenna 5") << hex("93030105") << QStringList{"antenna 5"} << QString();
    // Automatic antenna on and off are forwarded as the numeric antenna values 241 and 240, as
    // recorded by withNumber.
    QTest::newRow("antenna auto on") << hex("930302c3") << QStringList{"antenna 241"} << QString();
    QTest::newRow("antenna auto off") << hex("930302c2") << QStringList{"antenna 240"} << QString();
    QTest::newRow("tx on") << hex("930600c3") << QStringList{"txOn"} << QString();
    QTest::newRow("tx off") << hex("930600c2") << QStringList{"txOff"} << QString();
    QTest::newRow("vfo a") << hex("930601ce00d6c090") << QStringList{"changeFreqVfoA 14074000"} << QString();
    QTest::newRow("vfo b") << hex("930602ce006bf0d0") << QStringList{"changeFreqVfoB 7074000"} << QString();
    QTest::newRow("mode") << hex("93060304") << QStringList{"modulation 4"} << QString();
    // This report emits no signal and only logs a warning.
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
    // These radio commands are accepted but produce no signal.
    QTest::newRow("radio command 22") << hex("930616c3") << QStringList{} << QString();
    QTest::newRow("radio command 25") << hex("930619c0") << QStringList{} << QString();
    QTest::newRow("radio command 30") << hex("93061ec3") << QStringList{} << QString();
    // The forwarded power_meter value is capped at 100, and the log records the capped value.
    QTest::newRow("power limited to 100")
            << hex("930702cc96") << QStringList{"power_meter 100"} << "Received PWR 100";
    QTest::newRow("power 42") << hex("9307022a") << QStringList{"power_meter 42"} << "Received PWR 42";
    // A double-valued SWR report is forwarded as 1.5.
    QTest::newRow("swr") << hex("930705cb3ff8000000000000") << QStringList{"swr_meter 1.5"} << QString();
    QTest::newRow("pins ignored") << hex("930801c3") << QStringList{} << QString();
    // A string where a frequency belongs is still forwarded, with the value 0.
    QTest::newRow("string where a number belongs")
            << hex("930601a3616263") << QStringList{"changeFreqVfoA 0"} << QString();
}

// The manager itself is a RadioInterface, so its own signals are recorded here rather than those
// of toGui.
void TestRadioEventManager::reportsBecomeState()
{
    QFETCH(QByteArray, bytes);
    QFETCH(QStringList, expected);
    QFETCH(QString, logLine);

    QStringList emitted;
    recordSignals(m_manager, emitted);
    const TaskPtr task = received(bytes);
    // A null task would mean parsing failed; every row is expected to parse.
    QVERIFY(task);
    m_manager->handleTask(task);
    QCOMPARE(emitted, expected);
    // Reports from the box never cause tasks to be sent back.
    QVERIFY(m_sent.isEmpty());
    if (!logLine.isEmpty())
        QVERIFY2(m_log->contains(logLine), qPrintable(m_log->lines().join('\n')));
}

// Emits the manager's own state signals and checks which ones it repeats on toGui. Enum arguments
// appear as numbers, so USB records "modulation 3" and Band20 records "band 4".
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
    emit m_manager->loginRefused("denied");
    // Meters reach the panel through the application's own connections; these never do.
    emit m_manager->power_meter(50);
    // These signals, like the meters, are left out of the expected list, so the manager must not
    // forward them.
    emit m_manager->swr_meter(1.5);
    emit m_manager->s_meter(9);
    emit m_manager->microphoneOn();
    emit m_manager->volumeOff();
    emit m_manager->saveLogs("x");

    QCOMPARE(shown,
             (QStringList{"turnOn", "changeFreqVfoA 14074000", "changeFreqVfoB 7074000", "attOn", "preOff",
                          "splitOn", "ab", "aTob", "step 500", "modulation 3", "band 4", "antenna 3", "txOn",
                          "connectOn", "signalLevel 1", "infoMessage hello", "loginRefused denied"}));
    // What the box reports is shown, never sent back as a command.
    QVERIFY(m_sent.isEmpty());

    // A lost connection resets the panel.
    shown.clear();
    // handleConnectOff emits connectOff on toGui.
    m_manager->handleConnectOff();
    QCOMPARE(shown, QStringList{"connectOff"});
}

// The "box" steps build tasks directly. "lost" has no VFO or value, so words.value() gives empty
// text and the step only resets the connection.
void TestRadioEventManager::frequencyReportsNeverGoBack_data()
{
    // Steps: "operator A f" turns the VFO A display to f; "program A f" is a local program or
    // device setting f on toGui; "box A f" is the box reporting f; "lost" the connection dropping.
    QTest::addColumn<QStringList>("steps");
    // Listed as "A f" or "B f" in the order sent.
    QTest::addColumn<QStringList>("sent");  // frequency tasks for the box
    QTest::addColumn<QStringList>("shown"); // box reports forwarded to the panel
    QTest::addColumn<QString>("display");   // both displays at the end, "A B"

    // Three operator changes send three tasks. Only the box's answer to the newest request is
    // forwarded, so the display stays at 103 instead of stepping back through 101 and 102.
    QTest::newRow("operator burst answered in order")
            << QStringList{"operator A 101", "operator A 102", "operator A 103",
                           "box A 101",      "box A 102",      "box A 103"}
            << QStringList{"A 101", "A 102", "A 103"} << QStringList{"A 103"} << "103 0";
    // The echo of 101 arrives after the operator has already gone back to 100, and it must not be
    // forwarded.
    QTest::newRow("turned up and back down")
            << QStringList{"operator A 101", "operator A 100", "box A 101", "box A 100"}
            << QStringList{"A 101", "A 100"} << QStringList{"A 100"} << "100 0";
    QTest::newRow("vfo b burst") << QStringList{"operator B 7", "operator B 8", "box B 7", "box B 8"}
                                 << QStringList{"B 7", "B 8"} << QStringList{"B 8"} << "0 8";
    // Pending requests are kept per VFO: B 2 matches the only B request, and A 3 matches the
    // newest A request.
    QTest::newRow("both vfos at once")
            << QStringList{"operator A 1", "operator B 2", "operator A 3", "box A 1", "box B 2", "box A 3"}
            << QStringList{"A 1", "B 2", "A 3"} << QStringList{"B 2", "A 3"} << "3 2";
    // With nothing pending, every report is forwarded. Those values reach the display, which does
    // not re-announce them, since they are equal to what it now holds.
    QTest::newRow("box tuned at the site") << QStringList{"box A 555", "box B 666"} << QStringList{}
                                           << QStringList{"A 555", "B 666"} << "555 666";
    // The box skips the older requests; the newest answer is forwarded.
    QTest::newRow("box answers only the newest")
            << QStringList{"operator A 1", "operator A 2", "operator A 3", "box A 3"}
            << QStringList{"A 1", "A 2", "A 3"} << QStringList{"A 3"} << "3 0";
    // An unrequested 50 is forwarded, and so are the later answers 1 and 2, so the display ends at
    // 2.
    QTest::newRow("box changes the vfo itself mid-burst")
            << QStringList{"operator A 1", "operator A 2", "box A 50", "box A 1", "box A 2"}
            << QStringList{"A 1", "A 2"} << QStringList{"A 50", "A 1", "A 2"} << "2 0";
    // Values set on toGui reach the display, which announces them on fromGui. They are therefore
    // sent to the box just like operator changes.
    QTest::newRow("local program burst reaches the box")
            << QStringList{"program A 11", "program A 12", "program A 13", "box A 11", "box A 12", "box A 13"}
            << QStringList{"A 11", "A 12", "A 13"} << QStringList{"A 13"} << "13 0";
    // The first report of 20 is forwarded. Both program values are then sent, the answer 21 is
    // held back, and the final 20 is forwarded again.
    QTest::newRow("local program sets what the box reported")
            << QStringList{"box A 20", "program A 21", "program A 20", "box A 21", "box A 20"}
            << QStringList{"A 21", "A 20"} << QStringList{"A 20", "A 20"} << "20 0";
    // After handleConnectOff, the late answer A 1 is treated as new and forwarded, so the display
    // ends at 1.
    QTest::newRow("lost connection forgets the requests")
            << QStringList{"operator A 1", "operator A 2", "lost", "box A 1"} << QStringList{"A 1", "A 2"}
            << QStringList{"A 1"} << "1 0";
}

void TestRadioEventManager::frequencyReportsNeverGoBack()
{
    QFETCH(QStringList, steps);
    QFETCH(QStringList, sent);
    QFETCH(QStringList, shown);
    QFETCH(QString, display);

    // The panel as it behaves: a display shows every value it is given on toGui and announces
    // every change of its value on fromGui.
    int displays[2] = {0, 0};
    // Mimics the panel's display: it only announces a change of value. A forwarded report equal to
    // the displayed value therefore sends nothing back, while a different one would send a new
    // task.
    const auto setDisplay = [this, &displays](int vfo, int freq) {
        if (displays[vfo] == freq)
            return;
        displays[vfo] = freq;
        vfo == 0 ? emit m_fromGui->changeFreqVfoA(freq) : emit m_fromGui->changeFreqVfoB(freq);
    };
    // What the manager forwards on toGui lands in the displays. The "program" steps also enter
    // here.
    connect(m_toGui, &RadioInterface::changeFreqVfoA, this, [&setDisplay](int f) { setDisplay(0, f); });
    connect(m_toGui, &RadioInterface::changeFreqVfoB, this, [&setDisplay](int f) { setDisplay(1, f); });
    QStringList forwarded;
    // Records the manager's own frequency signals, which are the reports it chose to forward.
    connect(m_manager, &RadioInterface::changeFreqVfoA, this,
            [&forwarded](int f) { forwarded.append(QStringLiteral("A %1").arg(f)); });
    connect(m_manager, &RadioInterface::changeFreqVfoB, this,
            [&forwarded](int f) { forwarded.append(QStringLiteral("B %1").arg(f)); });

    for (const QString &step : steps) {
        const QStringList words = step.split(' ');
        // Anything other than "B" selects VFO A, and missing words give an empty string, so vfo is
        // 0 and freq is 0.
        const int vfo = words.value(1) == "B" ? 1 : 0;
        const int freq = words.value(2).toInt();
        if (words.first() == "operator") {
            setDisplay(vfo, freq);
        } else if (words.first() == "program") {
            // Acts as if something local had set the value for display, without the manager being
            // involved.
            vfo == 0 ? emit m_toGui->changeFreqVfoA(freq) : emit m_toGui->changeFreqVfoB(freq);
        } else if (words.first() == "box") {
            const auto command = vfo == 0 ? CommandsRadioSettings::FreqVfoA : CommandsRadioSettings::FreqVfoB;
            m_manager->handleTask(std::make_shared<Task>(Destination::RadioSettings, command, freq));
        } else if (words.first() == "lost") {
            m_manager->handleConnectOff();
        }
    }

    QStringList tasks;
    // Every task must be a radio setting. Each is turned into "A f" or "B f" so it can be compared
    // with the row.
    for (const TaskPtr &task : std::as_const(m_sent)) {
        QCOMPARE(task->destination(), Destination::RadioSettings);
        const bool isA = task->commandAs<CommandsRadioSettings>() == CommandsRadioSettings::FreqVfoA;
        tasks.append(QStringLiteral("%1 %2").arg(isA ? "A" : "B").arg(task->data().toInt()));
    }
    QCOMPARE(tasks, sent);
    QCOMPARE(forwarded, shown);
    // The final display values, formatted as "A B".
    QCOMPARE(QStringLiteral("%1 %2").arg(displays[0]).arg(displays[1]), display);
}

void TestRadioEventManager::writesTheLogArchiveToTheChosenFile()
{
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QString first = dir.filePath("first.tar");
    const QString second = dir.filePath("second.tar");
    // The folders in this path do not exist, so writing to it fails.
    const QString unwritable = dir.filePath("missing/folder/box.tar");
    QStringList shown;
    recordSignals(m_toGui, shown);
    const auto archive = [](const QByteArray &bytes) {
        return std::make_shared<Task>(Destination::Client, CommandsToClient::Logs, bytes);
    };

    // An empty archive keeps the request pending; the next one lands in the chosen file.
    emit m_fromGui->saveLogs(QUrl::fromLocalFile(first).toString());
    QCOMPARE(m_sent.size(), 1);
    // An empty archive writes nothing and shows nothing, and the request stays pending.
    m_manager->handleTask(archive(QByteArray()));
    QVERIFY(!QFile::exists(first));
    QVERIFY(shown.isEmpty());
    // The second archive arrives as wire bytes and is written to the file. The message shows the
    // local path, not the URL.
    m_manager->handleTask(received(hex("930103c403") + "tar"));
    QFile written(first);
    QVERIFY(written.open(QIODevice::ReadOnly));
    QCOMPARE(written.readAll(), QByteArray("tar"));
    QCOMPARE(shown, QStringList{"infoMessage Received logs. " + first});
    QVERIFY(m_log->contains("Received logs"));

    // Nothing pending any more: a further archive is dropped.
    shown.clear();
    // With no request pending, this archive is dropped silently.
    m_manager->handleTask(archive("other"));
    QVERIFY(shown.isEmpty());

    // A newer request replaces the older one.
    emit m_fromGui->saveLogs(QUrl::fromLocalFile(first).toString());
    // Only the second path is kept, so the archive must not touch the first file.
    emit m_fromGui->saveLogs(QUrl::fromLocalFile(second).toString());
    m_manager->handleTask(archive("second"));
    QFile secondFile(second);
    QVERIFY(secondFile.open(QIODevice::ReadOnly));
    QCOMPARE(secondFile.readAll(), QByteArray("second"));
    // The first file still holds the earlier archive.
    QVERIFY(written.seek(0));
    QCOMPARE(written.readAll(), QByteArray("tar"));

    // A file that cannot be written is reported, and the request is over.
    shown.clear();
    emit m_fromGui->saveLogs(QUrl::fromLocalFile(unwritable).toString());
    // A write failure is shown with the local path and ends the request: the next archive is
    // dropped, and no file appears.
    m_manager->handleTask(archive("lost"));
    QCOMPARE(shown, QStringList{"infoMessage Cannot write logs to " + unwritable});
    shown.clear();
    m_manager->handleTask(archive("late"));
    QVERIFY(shown.isEmpty());
    QVERIFY(!QFile::exists(unwritable));
}

// DIR is replaced with a fresh temporary folder for each row. An empty written value means no file
// may be created.
void TestRadioEventManager::logArchiveFileFromTheDialog_data()
{
    // What a save dialog gives, with DIR for a folder of the test's own; the file written
    // (empty when none may be) and the message shown.
    QTest::addColumn<QString>("chosen");
    QTest::addColumn<QString>("written");
    QTest::addColumn<QString>("message");

    QTest::newRow("file url") << "file://DIR/box.log"
                              << "DIR/box.log"
                              << "Received logs. DIR/box.log";
    // A file URL is percent-decoded: %20 becomes a blank.
    QTest::newRow("file url with a blank") << "file://DIR/my%20box.log"
                                           << "DIR/my box.log"
                                           << "Received logs. DIR/my box.log";
    // A bare path is used as given.
    QTest::newRow("bare path") << "DIR/new.log"
                               << "DIR/new.log"
                               << "Received logs. DIR/new.log";
    QTest::newRow("bare path with a blank") << "DIR/new box.log"
                                            << "DIR/new box.log"
                                            << "Received logs. DIR/new box.log";
    // A bare path is percent-decoded too, so "50%25.log" is written as "50%.log".
    QTest::newRow("bare path with a percent sign") << "DIR/50%25.log"
                                                   << "DIR/50%.log"
                                                   << "Received logs. DIR/50%.log";
    QTest::newRow("name without a folder") << ".log" << QString() << "Cannot write logs to .log";
    // A URL that is not a local file is refused and shown as given.
    QTest::newRow("not a local file")
            << "http://example.org/box.log" << QString() << "Cannot write logs to http://example.org/box.log";
}

void TestRadioEventManager::logArchiveFileFromTheDialog()
{
    QFETCH(QString, chosen);
    QFETCH(QString, written);
    QFETCH(QString, message);

    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    // Takes the text by value, so replace() edits a copy and not the fetched row data.
    const auto inDir = [&dir](QString text) { return text.replace("DIR", dir.path()); };
    QStringList shown;
    recordSignals(m_toGui, shown);

    // The chosen text is emitted as is, whether it is a URL or a bare path, and an archive arrives
    // straight after.
    emit m_fromGui->saveLogs(inDir(chosen));
    m_manager->handleTask(received(hex("930103c403") + "tar"));
    QCOMPARE(shown, QStringList{"infoMessage " + inDir(message)});
    if (!written.isEmpty()) {
        QFile file(inDir(written));
        QVERIFY2(file.open(QIODevice::ReadOnly), qPrintable(file.fileName()));
        QCOMPARE(file.readAll(), QByteArray("tar"));
    }
    // The temporary folder holds exactly the one written file, or nothing when the row forbids
    // writing.
    QCOMPARE(QDir(dir.path()).entryList(QDir::Files).size(), written.isEmpty() ? 0 : 1);
    QVERIFY(!QFile::exists(".log"));
}

// Runs the tests with a QCoreApplication only.
QTEST_GUILESS_MAIN(TestRadioEventManager)
#include "tst_radioeventmanager.moc"
