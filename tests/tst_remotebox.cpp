// The client's control link against the simulated remote box, both as they run for real.
#include "HappensBefore.h"
#include "LogCapture.h"

#include "Config.h"
#include "RadioEventManager.h"
#include "RadioInterface.h"
#include "RemoteConfigModel.h"
#include "SimulatedBox.h"
#include "Task.h"
#include "TcpClient.h"

#include <QProcess>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QThread>
#include <QUrl>
#include <QtTest>

#include <memory>

namespace {

// One bound, in milliseconds, for every wait on the box's replies, on its log and on joining the
// client's thread.
constexpr int waitMs = 5000;
// The box listens on this address and initTestCase points the client's Config at the same one; the
// connection log line checked in logsInAndFollowsTheBox names it too.
const QString boxAddress = QStringLiteral("127.0.0.2");

// A box of this test's own, on free ports.
QStringList boxArguments()
{
    // Port 0 lets the box choose its control port, which pointClientAt reads back. The user and
    // password match what initTestCase stores in the shared Config, so a login succeeds unless a
    // test changes them.
    return QStringList{"--address",    boxAddress,
                       "--port",       "0",
                       "--audio-port", QString::number(SimulatedBox::freeUdpPort()),
                       "--user",       "op",
                       "--password",   "secret",
                       "--reboot-ms",  "300",
                       "--meter-ms",   "50"};
}

// The client's side as the application assembles it: the channel in "TcpThread", the event
// manager between the panel's two interfaces, and the remote settings model.
struct ClientSide
{
    // The test emits this interface's signals as the panel would, and the manager turns them into
    // tasks for the box.
    RadioInterface fromGui;
    // Everything the box reports reaches the panel through this interface, so the tests put their
    // spies on it.
    RadioInterface toGui;
    RadioEventManager manager;
    RemoteConfigModel remote;
    // Created without a parent so it can be moved to TcpThread; the destructor deletes it after
    // the thread has ended.
    TcpClient *client = new TcpClient();
    QThread *thread = new QThread();

    // All connections are made before thread->start(). Connections with no type between the client
    // in TcpThread and the objects in the test's thread are queued by Qt, so tasks cross threads
    // in both directions.
    ClientSide()
    {
        // With a short retry interval the reconnect after a reboot happens well inside waitMs.
        client->setRetryInterval(100);
        client->setConnectTimeout(3000);
        thread->setObjectName("TcpThread");
        client->moveToThread(thread);
        // A direct connection quits the thread at once in the emitting thread, instead of posting
        // the quit to the test's thread, where the QThread object lives.
        QObject::connect(client, &TcpClient::availableStopThread, thread, &QThread::quit,
                         Qt::DirectConnection);
        // Initialised before the task connections below, so the manager is set up before any task
        // can reach it.
        manager.init(&fromGui, &toGui);
        // Queued because started is emitted inside the new thread; connectToRadio then runs from
        // the client's own event loop once that loop is running.
        QObject::connect(thread, &QThread::started, client, &TcpClient::connectToRadio, Qt::QueuedConnection);
        QObject::connect(&manager, &RadioEventManager::sendTask, client, &TcpClient::sendTask);
        QObject::connect(client, &TcpClient::receiveAntennaSwitcherTask, &manager,
                         &RadioEventManager::handleTask);
        QObject::connect(client, &TcpClient::receivePinsTask, &manager, &RadioEventManager::handleTask);
        QObject::connect(client, &TcpClient::receiveRadioSettingsTask, &manager,
                         &RadioEventManager::handleTask);
        QObject::connect(client, &TcpClient::receiveRadioMeasurementTask, &manager,
                         &RadioEventManager::handleTask);
        QObject::connect(client, &TcpClient::receiveClientTask, &manager, &RadioEventManager::handleTask);
        QObject::connect(client, &TcpClient::receiveRemoteSettingsTask, &remote,
                         &RemoteConfigModel::handleTask);
        QObject::connect(&remote, &RemoteConfigModel::sendTask, client, &TcpClient::sendTask);
        QObject::connect(client, &TcpClient::disconnectedRadio, &manager,
                         &RadioEventManager::handleConnectOff);
        QObject::connect(client, &TcpClient::versionNotSupported, &toGui, &RadioInterface::infoMessage);
        // The manager emits the meter signals itself, so they are forwarded to toGui, where the
        // tests' spies are attached.
        QObject::connect(&manager, &RadioInterface::power_meter, &toGui, &RadioInterface::power_meter);
        QObject::connect(&manager, &RadioInterface::swr_meter, &toGui, &RadioInterface::swr_meter);
        handOverWhenFinished(thread);
        thread->start();
    }

    // Order matters: finalise is queued into TcpThread, then the thread is joined with a bounded
    // wait, and only after that are the thread and the client deleted.
    ~ClientSide()
    {
        QMetaObject::invokeMethod(client, &TcpClient::finalise, Qt::QueuedConnection);
        joinThread(thread, QDeadlineTimer(waitMs));
        delete thread;
        delete client;
    }
};

} // namespace

// Each test starts its own box and its own ClientSide. The one Config is shared across tests: each
// test sets the box's port through pointClientAt before it builds ClientSide.
class TestRemoteBox : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();

    void logsInAndFollowsTheBox();
    void refusesAWrongPassword();
    void turnsAwayASecondOperator();
    void reconnectsAfterTheBoxReboots();
    void transmitterAfterTheOperatorLeft_data();
    void transmitterAfterTheOperatorLeft();
    void takesOneWayWithTheTransmitter();
    void keysCwAndSendsItsLogs();

private:
    // Once the box listens, the client's settings lead to it; false when it never listens.
    bool pointClientAt(SimulatedBox &box);

    Config *m_config = nullptr;
    std::unique_ptr<LogCapture> m_log;
};

// Registering the metatypes lets TaskPtr and the interface's types cross queued connections and be
// read back from QSignalSpy arguments. Capturing at INFO level keeps the connection line checked
// in logsInAndFollowsTheBox.
void TestRemoteBox::initTestCase()
{
    QCoreApplication::setOrganizationName("ZarerOruviv");
    QCoreApplication::setApplicationName("DezavUzavazIzirer");
    Task::registerMetaType();
    RadioInterface::registerMetaTypes();
    m_log = std::make_unique<LogCapture>(nullptr, log4cplus::INFO_LOG_LEVEL);
    m_config = new Config(this);
    m_config->setAddress(boxAddress);
    m_config->setUser("op");
    m_config->setPassword("secret");
}

void TestRemoteBox::init()
{
    // Clearing the capture makes each test's contains() checks see only its own log lines.
    m_log->clear();
}

bool TestRemoteBox::pointClientAt(SimulatedBox &box)
{
    // Zero means the box never started listening; in that case the configured port is left as it
    // was.
    const quint16 port = box.waitUntilListening();
    if (port)
        m_config->setTcpPort(port);
    return port != 0;
}

void TestRemoteBox::logsInAndFollowsTheBox()
{
    SimulatedBox box(boxArguments());
    // On failure the box's own output becomes the message.
    QVERIFY2(pointClientAt(box), qPrintable(box.output()));

    ClientSide side;
    QSignalSpy connected(&side.toGui, &RadioInterface::connectOn);
    QSignalSpy vfoA(&side.toGui, &RadioInterface::changeFreqVfoA);
    QSignalSpy mode(&side.toGui, &RadioInterface::modulation);
    QSignalSpy turnedOn(&side.toGui, &RadioInterface::turnOn);
    QSignalSpy version(&side.remote, &RemoteConfigModel::remoteBoxVersionChanged);
    QSignalSpy mtu(&side.remote, &RemoteConfigModel::mtuSizeChanged);

    QTRY_COMPARE_WITH_TIMEOUT(connected.count(), 1, waitMs);
    QVERIFY(m_log->contains("INFO [TcpClient] Connected to 127.0.0.2"));

    // The box's whole state arrives after the login.
    QTRY_VERIFY_WITH_TIMEOUT(mtu.count() >= 1, waitMs);
    QTRY_VERIFY_WITH_TIMEOUT(vfoA.count() >= 1, waitMs);
    // Values from the simulated box's starting state. last() is used because the state may be
    // reported more than once.
    QCOMPARE(vfoA.last().first().toInt(), 14074000);
    QCOMPARE(mode.last().first().value<RadioInterface::Modulation>(), RadioInterface::USB);
    QCOMPARE(turnedOn.count(), 1);
    QCOMPARE(version.count(), 1);
    QCOMPARE(side.remote.remoteBoxVersion(), QString("0.2.0"));
    QVERIFY(side.remote.radioTypesModel()->rowCount() > 0);
    // The current speed must be one of the entries in the speed list the box sent.
    QVERIFY(side.remote.ttySpeedModel()->indexOf(side.remote.ttySpeed().toString()) >= 0);

    // A command goes out, the box applies it and the panel shows what the box reports.
    vfoA.clear();
    emit side.fromGui.changeFreqVfoA(7050000);
    QTRY_COMPARE_WITH_TIMEOUT(vfoA.count(), 1, waitMs);
    QCOMPARE(vfoA.first().first().toInt(), 7050000);

    // The same for a setting of the box itself.
    mtu.clear();
    // The setter only sends the task; the mtu spy fires when the box's report comes back.
    side.remote.setMtuSize(1400);
    QTRY_COMPARE_WITH_TIMEOUT(mtu.count(), 1, waitMs);
    QCOMPARE(mtu.first().first().toInt(), 1400);
    QCOMPARE(side.remote.mtuSize(), 1400);

    // While transmitting, the box sends power and SWR readings.
    QSignalSpy power(&side.toGui, &RadioInterface::power_meter);
    QSignalSpy swr(&side.toGui, &RadioInterface::swr_meter);
    QSignalSpy txOn(&side.toGui, &RadioInterface::txOn);
    emit side.fromGui.txOn();
    QTRY_COMPARE_WITH_TIMEOUT(txOn.count(), 1, waitMs);
    QTRY_VERIFY_WITH_TIMEOUT(power.count() >= 1 && swr.count() >= 1, waitMs);
    // A power reading must lie in (0, 100] and an SWR reading cannot be below 1.0.
    QVERIFY(power.last().first().toInt() > 0 && power.last().first().toInt() <= 100);
    QVERIFY(swr.last().first().toDouble() >= 1.0);

    const QString boxLog = box.output();
    // The box logs the password masked and never in plain text. The recv and send lines show that
    // the box applied the frequency and then reported it back.
    QVERIFY(boxLog.contains("recv Server.Login [\"op\", \"***\"]"));
    QVERIFY(!boxLog.contains("secret"));
    QVERIFY(boxLog.contains("recv RadioSettings.FreqVfoA 7050000"));
    QVERIFY(boxLog.contains("send RadioSettings.FreqVfoA 7050000"));
}

void TestRemoteBox::refusesAWrongPassword()
{
    SimulatedBox box(boxArguments());
    QVERIFY2(pointClientAt(box), qPrintable(box.output()));
    // The shared Config gets a wrong password for this test; the last line puts the right one back
    // so later tests can log in.
    m_config->setPassword("wrong");

    ClientSide side;
    QSignalSpy messages(&side.toGui, &RadioInterface::infoMessage);
    QSignalSpy connected(&side.toGui, &RadioInterface::connectOn);
    QTRY_VERIFY_WITH_TIMEOUT(!messages.isEmpty(), waitMs);
    QCOMPARE(messages.first().first().toString(), QString("Authorisation error. Wrong user or password"));
    QCOMPARE(connected.count(), 0);
    m_config->setPassword("secret");
}

void TestRemoteBox::turnsAwayASecondOperator()
{
    SimulatedBox box(boxArguments());
    QVERIFY2(pointClientAt(box), qPrintable(box.output()));

    ClientSide first;
    QSignalSpy firstConnected(&first.toGui, &RadioInterface::connectOn);
    QTRY_COMPARE_WITH_TIMEOUT(firstConnected.count(), 1, waitMs);

    // The second client comes while the first is still connected, so the box refuses it.
    ClientSide second;
    QSignalSpy messages(&second.toGui, &RadioInterface::infoMessage);
    QSignalSpy secondConnected(&second.toGui, &RadioInterface::connectOn);
    QTRY_VERIFY_WITH_TIMEOUT(!messages.isEmpty(), waitMs);
    QCOMPARE(messages.first().first().toString(), QString("Radio by BUSY. Another operator is connected"));
    QCOMPARE(secondConnected.count(), 0);
}

void TestRemoteBox::reconnectsAfterTheBoxReboots()
{
    SimulatedBox box(boxArguments());
    QVERIFY2(pointClientAt(box), qPrintable(box.output()));

    ClientSide side;
    QSignalSpy connected(&side.toGui, &RadioInterface::connectOn);
    QSignalSpy lost(&side.toGui, &RadioInterface::connectOff);
    QTRY_COMPARE_WITH_TIMEOUT(connected.count(), 1, waitMs);

    // The reboot is asked for through the settings model. The client must see the link drop and
    // then log in again on its own, which brings connectOn to a count of two.
    side.remote.reboot();
    QTRY_VERIFY_WITH_TIMEOUT(lost.count() >= 1, waitMs);
    QTRY_COMPARE_WITH_TIMEOUT(connected.count(), 2, waitMs);
    QVERIFY(box.output().contains("box is back"));
}

void TestRemoteBox::transmitterAfterTheOperatorLeft_data()
{
    QTest::addColumn<QStringList>("options");
    QTest::addColumn<bool>("stillOnAir");
    QTest::addColumn<QString>("says");
    // With neither option given, the box behaves as in the "kept" row.
    QTest::newRow("by default, as a real box may") << QStringList() << true << "still transmitting";
    QTest::newRow("kept") << QStringList{"--keep-tx-on-disconnect"} << true << "still transmitting";
    QTest::newRow("dropped") << QStringList{"--drop-tx-on-disconnect"} << false << "transmit off";
}

void TestRemoteBox::transmitterAfterTheOperatorLeft()
{
    QFETCH(QStringList, options);
    QFETCH(bool, stillOnAir);
    QFETCH(QString, says);
    SimulatedBox box(boxArguments() + options);
    QVERIFY2(pointClientAt(box), qPrintable(box.output()));
    {
        // An operator keys the radio and goes without a word.
        ClientSide side;
        QSignalSpy connected(&side.toGui, &RadioInterface::connectOn);
        QSignalSpy txOn(&side.toGui, &RadioInterface::txOn);
        QTRY_COMPARE_WITH_TIMEOUT(connected.count(), 1, waitMs);
        emit side.fromGui.txOn();
        // Leaving the block runs ClientSide's destructor, which closes the link while the radio is
        // still keyed.
        QTRY_COMPARE_WITH_TIMEOUT(txOn.count(), 1, waitMs);
    }
    // Only the last 1000 characters of the box log go into the failure message.
    QTRY_VERIFY2_WITH_TIMEOUT(box.output().contains("operator gone while transmitting: " + says),
                              qPrintable(box.output().right(1000)), waitMs);

    // The next operator finds the radio as the box left it.
    ClientSide next;
    QSignalSpy txOn(&next.toGui, &RadioInterface::txOn);
    QSignalSpy txOff(&next.toGui, &RadioInterface::txOff);
    // After login the next client is told the transmit state once, as exactly one of txOn or
    // txOff.
    QTRY_COMPARE_WITH_TIMEOUT(txOn.count() + txOff.count(), 1, waitMs);
    QCOMPARE(txOn.count(), stillOnAir ? 1 : 0);
}

void TestRemoteBox::takesOneWayWithTheTransmitter()
{
    // Runs the simulator binary directly with both transmitter options. It must exit within waitMs
    // with code 2 and say on standard error that the options exclude each other.
    QProcess box;
    box.start(QStringLiteral(DZ_BINARY_DIR "/remote-box-sim"),
              boxArguments() + QStringList{"--keep-tx-on-disconnect", "--drop-tx-on-disconnect"});
    QVERIFY(box.waitForFinished(waitMs));
    QCOMPARE(box.exitCode(), 2);
    QVERIFY(box.readAllStandardError().contains("exclude each other"));
}

void TestRemoteBox::keysCwAndSendsItsLogs()
{
    // A keyer that keys fast, to keep the test short.
    SimulatedBox box(boxArguments() << "--wpm-range"
                                    << "5-300");
    QVERIFY2(pointClientAt(box), qPrintable(box.output()));

    ClientSide side;
    QSignalSpy connected(&side.toGui, &RadioInterface::connectOn);
    QTRY_COMPARE_WITH_TIMEOUT(connected.count(), 1, waitMs);

    // The keyer takes its speed, reports it, and echoes each character once keyed.
    QStringList keyer;
    // Having this as context makes the lambda run queued in the test's thread, so keyer is only
    // touched there.
    QObject::connect(side.client, &TcpClient::receiveCwxTask, this, [&keyer](const TaskPtr &task) {
        keyer.append(QStringLiteral("%1 %2").arg(task->command()).arg(task->data().toString()));
    });
    // sendTask is invoked by name with a queued call, so it runs in TcpThread. Q_ARG with TaskPtr
    // works only because initTestCase registered the metatype.
    const auto cw = [&side](Protocol::CommandsCWX command, const QVariant &value) {
        QMetaObject::invokeMethod(
                side.client, "sendTask", Qt::QueuedConnection,
                Q_ARG(TaskPtr, std::make_shared<Task>(Protocol::Destination::Cwx, command, value)));
    };
    cw(Protocol::CommandsCWX::Wpm, 200);
    cw(Protocol::CommandsCWX::Text, QString("TE5"));
    QTRY_COMPARE_WITH_TIMEOUT(keyer.size(), 4, waitMs);
    // Each entry is the command number and its data: one entry for the speed, then one per keyed
    // character, so the three-character text gives four entries in all.
    QCOMPARE(keyer, (QStringList{"1 200", "3 T", "3 E", "3 5"}));

    // The log archive lands in the file the operator chose, as a tar archive.
    QTemporaryDir dir;
    const QString file = dir.filePath("box-logs.tar");
    QSignalSpy messages(&side.toGui, &RadioInterface::infoMessage);
    // The panel hands over the target as a URL string, while the message shows the plain local
    // path.
    emit side.fromGui.saveLogs(QUrl::fromLocalFile(file).toString());
    QTRY_COMPARE_WITH_TIMEOUT(messages.count(), 1, waitMs);
    QCOMPARE(messages.first().first().toString(), "Received logs. " + file);
    QProcess tar;
    // tar -tf lists the archive's members; exactly one member, the box's log file, is expected.
    tar.start("tar", {"-tf", file});
    QVERIFY(tar.waitForFinished(waitMs));
    QCOMPARE(tar.exitCode(), 0);
    QCOMPARE(tar.readAllStandardOutput().trimmed(), QByteArray("remote-box.log"));
}

QTEST_GUILESS_MAIN(TestRemoteBox)
#include "tst_remotebox.moc"
