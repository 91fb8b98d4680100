/*
 * Runs TcpClient against a local QTcpServer that stands in for the remote box. Each test starts
 * the client, accepts its connection as a peer socket, writes raw bytes to it (version bytes,
 * serialized tasks, malformed or oversized data) and then checks what the client hands out, logs
 * and sends back. init gives every test a fresh server on a free port, points the shared Config at
 * it, and creates a fresh client with short intervals; cleanup deletes both. The helpers poll with
 * deadlines through qWait instead of blocking, so the client's socket, which lives in the same
 * thread, keeps running.
 */
#include "HappensBefore.h"
#include "LogCapture.h"

#include "Config.h"
#include "Task.h"
#include "TcpClient.h"

#include <QDeadlineTimer>
#include <QElapsedTimer>
#include <QSignalSpy>
#include <QTcpServer>
#include <QTcpSocket>
#include <QThread>
#include <QtTest>

#include <memory>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

using namespace Protocol;

namespace {

// Short intervals so reconnect and timeout tests finish quickly; waitMs is the bound every polling
// helper and QTRY macro waits before failing.
constexpr int retryMs = 100;
constexpr int connectTimeoutMs = 1000;
constexpr int waitMs = 3000;

QByteArray hex(const char *text)
{
    return QByteArray::fromHex(text);
}

// The exact bytes the client must send once it accepts the version: a Login task carrying the user
// and password set in initTestCase. Tests compare these byte for byte, so a change to the Config
// credentials must be made here too.
QByteArray loginBytes()
{
    return Task(Destination::Server, CommandsToServerApp::Login, QStringList{"abc", "pw"}).serialize();
}

// Major, minor and patch bytes; 0.2.0 is the lowest version checksTheBoxVersion accepts.
const QByteArray version020 = hex("000200");
const QByteArray vfoA = hex("930601ce00d6c090");             // RadioSettings FreqVfoA 14074000
const QByteArray attOn = hex("93060ac3");                    // RadioSettings Att true
const QByteArray authOk = hex("930101") + hex("92c3a26f6b"); // Client AuthState [true, "ok"]
const QByteArray mtu = hex("93041fcd04b0");                  // RemoteSettings MtuSize 1200

// Renders a task's data for m_received: lists go through toStringList and are joined inside
// brackets, and anything else uses toString. For example, AuthState [true, "ok"] becomes
// "[true,ok]".
QString valueText(const QVariant &value)
{
    if (value.typeId() == QMetaType::QVariantList)
        return QLatin1Char('[') + value.toStringList().join(QLatin1Char(',')) + QLatin1Char(']');
    return value.toString();
}

} // namespace

class TestTcpClient : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();

    void waitsForAllThreeVersionBytes();
    void handsOutTasksFromTheStream_data();
    void handsOutTasksFromTheStream();
    void checksTheBoxVersion_data();
    void checksTheBoxVersion();
    void retriesAnUnreachableBox();
    void limitsEachConnectionAttempt();
    void givesUpOnABoxThatNeverSendsItsVersion();
    void startsOverAfterMalformedBytes_data();
    void startsOverAfterMalformedBytes();
    void dropsAMessageOverItsBoundsAndStaysConnected_data();
    void dropsAMessageOverItsBoundsAndStaysConnected();
    void holdsTheBoxBackWhileReceiversAreBehind();
    void startsEachConnectionWithACleanStream();
    void sendsTasksOnlyOnceLoggedIn();
    void dropsTasksQuietlyOnTheWayOut();
    void runsAndStopsInItsOwnThread();
    void waitsTheDefaultIntervals();

private:
    void record(TcpClient *client, QObject *context);
    QTcpSocket *nextPeer();
    QByteArray readExactly(QTcpSocket *peer, int size);
    // A connected peer whose client has checked the version and logged in.
    QTcpSocket *loggedInPeer();

    // m_config and m_log live across the whole run, and only the port changes per test; m_server,
    // m_client and m_received are rebuilt or cleared in init.
    Config *m_config = nullptr;
    std::unique_ptr<LogCapture> m_log;
    QTcpServer *m_server = nullptr;
    TcpClient *m_client = nullptr;
    QStringList m_received;
};

void TestTcpClient::initTestCase()
{
    QCoreApplication::setOrganizationName("ZarerOruviv");
    QCoreApplication::setApplicationName("DezavUzavazIzirer");
    // Registered before any client exists, so TaskPtr can travel through queued connections such
    // as those in runsAndStopsInItsOwnThread.
    Task::registerMetaType();
    m_log = std::make_unique<LogCapture>();
    m_config = new Config(this);
    m_config->setAddress("127.0.0.1");
    m_config->setUser("abc");
    m_config->setPassword("pw");
}

void TestTcpClient::init()
{
    m_log->clear();
    m_received.clear();
    m_server = new QTcpServer(this);
    // Port 0 lets the system pick a free port. That port is written to Config before the client is
    // created, so each test's client reaches its own server.
    QVERIFY(m_server->listen(QHostAddress::LocalHost, 0));
    m_config->setTcpPort(m_server->serverPort());
    // The client has no parent, so cleanup deletes it explicitly.
    m_client = new TcpClient();
    m_client->setRetryInterval(retryMs);
    m_client->setConnectTimeout(connectTimeoutMs);
    record(m_client, this);
}

void TestTcpClient::cleanup()
{
    // Guarded because some tests delete the client themselves and set it to null.
    if (m_client)
        m_client->disconnectFromRadio();
    delete m_client;
    m_client = nullptr;
    // Accepted peer sockets are children of the server, so they go with it.
    delete m_server;
    m_server = nullptr;
}

void TestTcpClient::record(TcpClient *client, QObject *context)
{
    // The outer lambda captures the signal name, so each connection tags its own lines. For
    // example, a RadioSettings task with command 1 and data 14074000 becomes "radio 6/1 14074000".
    const auto keep = [this](const char *signal) {
        return [this, signal](const TaskPtr &task) {
            m_received.append(QStringLiteral("%1 %2/%3 %4")
                                      .arg(QLatin1String(signal))
                                      .arg(static_cast<uint32_t>(task->destination()))
                                      .arg(task->command())
                                      .arg(valueText(task->data())));
        };
    };
    // Each slot runs in context's thread, so when the client lives in another thread, m_received
    // is still only touched in the test thread.
    connect(client, &TcpClient::receiveClientTask, context, keep("client"));
    connect(client, &TcpClient::receiveServerTask, context, keep("server"));
    connect(client, &TcpClient::receiveAntennaSwitcherTask, context, keep("antenna"));
    connect(client, &TcpClient::receiveRemoteSettingsTask, context, keep("remote"));
    connect(client, &TcpClient::receiveCwxTask, context, keep("cwx"));
    connect(client, &TcpClient::receiveRadioSettingsTask, context, keep("radio"));
    connect(client, &TcpClient::receiveRadioMeasurementTask, context, keep("measurement"));
    connect(client, &TcpClient::receivePinsTask, context, keep("pins"));
    connect(client, &TcpClient::receiveUserTask, context, keep("user"));
}

QTcpSocket *TestTcpClient::nextPeer()
{
    // Polls in 5 ms steps so the event loop keeps serving the client; after waitMs with no
    // connection it returns null and the caller's QVERIFY fails.
    const QDeadlineTimer deadline(waitMs);
    while (!m_server->hasPendingConnections() && !deadline.hasExpired())
        QTest::qWait(5);
    QTcpSocket *peer = m_server->nextPendingConnection();
    if (peer)
        peer->setSocketOption(QAbstractSocket::LowDelayOption, 1);
    return peer;
}

QByteArray TestTcpClient::readExactly(QTcpSocket *peer, int size)
{
    const QDeadlineTimer deadline(waitMs);
    while (peer->bytesAvailable() < size && !deadline.hasExpired())
        QTest::qWait(5);
    // On timeout this returns fewer bytes than asked for, so the comparison in the caller fails
    // instead of hanging.
    return peer->read(size);
}

QTcpSocket *TestTcpClient::loggedInPeer()
{
    QTcpSocket *peer = nextPeer();
    if (!peer)
        return nullptr;
    peer->write(version020);
    peer->flush();
    // Null when the client sent anything other than the login after the version.
    return readExactly(peer, static_cast<int>(loginBytes().size())) == loginBytes() ? peer : nullptr;
}

void TestTcpClient::waitsForAllThreeVersionBytes()
{
    m_client->connectToRadio();
    QTcpSocket *peer = nextPeer();
    QVERIFY(peer);

    // Sends the first two version bytes one at a time. After each one, the client must neither
    // answer nor log a version, which shows it waits for all three bytes.
    for (int i = 0; i < 2; ++i) {
        peer->write(version020.mid(i, 1));
        peer->flush();
        QTest::qWait(30);
        QCOMPARE(peer->bytesAvailable(), qint64(0));
        QVERIFY(!m_log->contains("Remote version softwatre bytes"));
    }
    peer->write(version020.mid(2, 1));
    peer->flush();
    QCOMPARE(readExactly(peer, static_cast<int>(loginBytes().size())), loginBytes());
    QVERIFY(m_log->contains("Remote version softwatre bytes: 0.2.0"));
    QVERIFY(m_log->contains("INFO [TcpClient] Connected to 127.0.0.1"));
    QVERIFY(m_received.isEmpty());
}

void TestTcpClient::handsOutTasksFromTheStream_data()
{
    // segments are written in order; countAfterSegment is how many entries m_received must hold
    // after each write; expected is the final list.
    QTest::addColumn<QList<QByteArray>>("segments");
    QTest::addColumn<QList<int>>("countAfterSegment");
    QTest::addColumn<QStringList>("expected");

    QTest::newRow("version and first task in one segment")
            << QList<QByteArray>{version020 + vfoA} << QList<int>{1} << QStringList{"radio 6/1 14074000"};
    QTest::newRow("two bytes of a task behind the version")
            << QList<QByteArray>{version020 + vfoA.left(2), vfoA.mid(2)} << QList<int>{0, 1}
            << QStringList{"radio 6/1 14074000"};
    QTest::newRow("task split over two segments") << QList<QByteArray>{version020, vfoA.left(4), vfoA.mid(4)}
                                                  << QList<int>{0, 0, 1} << QStringList{"radio 6/1 14074000"};
    QTest::newRow("several tasks in one segment, each to its destination")
            << QList<QByteArray>{version020, authOk + attOn + mtu + hex("930701cc96") + hex("930801c3")}
            << QList<int>{0, 5}
            << QStringList{"client 1/1 [true,ok]", "radio 6/10 true", "remote 4/31 1200",
                           "measurement 7/1 150", "pins 8/1 true"};
    QTest::newRow("destination outside the table dropped")
            << QList<QByteArray>{version020, hex("930a0101") + hex("93000101") + attOn} << QList<int>{0, 1}
            << QStringList{"radio 6/10 true"};
    QTest::newRow("user destination dropped, stream goes on")
            << QList<QByteArray>{version020, hex("9309cdffffc0") + attOn} << QList<int>{0, 1}
            << QStringList{"radio 6/10 true"};
    QTest::newRow("objects that are no task dropped, stream goes on")
            << QList<QByteArray>{version020, hex("05") + hex("920606") + hex("93a1780101") + attOn}
            << QList<int>{0, 1} << QStringList{"radio 6/10 true"};
    // A payload of 65535 bytes cannot arrive in one read, so it must be gathered before it is
    // handed out; the task behind it still follows.
    QTest::newRow("large task beyond one read")
            << QList<QByteArray>{version020, hex("930103c5ffff") + QByteArray(65535, 'x') + attOn}
            << QList<int>{0, 2}
            << QStringList{QStringLiteral("client 1/3 ") + QString(65535, 'x'), "radio 6/10 true"};
}

void TestTcpClient::handsOutTasksFromTheStream()
{
    QFETCH(QList<QByteArray>, segments);
    QFETCH(QList<int>, countAfterSegment);
    QFETCH(QStringList, expected);

    m_client->connectToRadio();
    QTcpSocket *peer = nextPeer();
    QVERIFY(peer);
    for (int i = 0; i < segments.size(); ++i) {
        peer->write(segments.at(i));
        peer->flush();
        // When no new task is due, waits 30 ms first, so a hand-out that came too early would show
        // up in the count.
        if (countAfterSegment.at(i) == 0)
            QTest::qWait(30);
        QTRY_COMPARE_WITH_TIMEOUT(m_received.size(), countAfterSegment.at(i), waitMs);
    }
    QCOMPARE(m_received, expected);
    // The login went out before anything else.
    QCOMPARE(readExactly(peer, static_cast<int>(loginBytes().size())), loginBytes());
    QVERIFY(!m_log->contains("ERROR [TcpClient] Malformed"));
}

void TestTcpClient::checksTheBoxVersion_data()
{
    QTest::addColumn<QByteArray>("version");
    QTest::addColumn<bool>("accepted");
    QTest::addColumn<QString>("shown");

    // Taken together, these rows accept only major 0, minor 2, with any patch byte.
    QTest::newRow("0.3.0") << hex("000300") << false << "0.3.0";
    QTest::newRow("0.1.255") << hex("0001ff") << false << "0.1.255";
    QTest::newRow("1.2.0") << hex("010200") << false << "1.2.0";
    QTest::newRow("0.2.0") << hex("000200") << true << "0.2.0";
    QTest::newRow("0.2.7") << hex("000207") << true << "0.2.7";
    QTest::newRow("0.2.255") << hex("0002ff") << true << "0.2.255";
}

void TestTcpClient::checksTheBoxVersion()
{
    QFETCH(QByteArray, version);
    QFETCH(bool, accepted);
    QFETCH(QString, shown);

    QSignalSpy refused(m_client, &TcpClient::versionNotSupported);
    m_client->connectToRadio();
    QTcpSocket *peer = nextPeer();
    QVERIFY(peer);
    peer->write(version);
    peer->flush();

    // An accepted version is answered with the login and no refusal; a refused one gets neither of
    // these.
    if (accepted) {
        QCOMPARE(readExactly(peer, static_cast<int>(loginBytes().size())), loginBytes());
        QCOMPARE(refused.count(), 0);
        return;
    }

    QTRY_COMPARE_WITH_TIMEOUT(refused.count(), 1, waitMs);
    QCOMPARE(refused.at(0).at(0).toString(),
             QString("Version not supported. Please update box version to 0.2.0 - 0.2.255"));
    QVERIFY(m_log->contains("ERROR [TcpClient] Bad remote box version: " + shown
                            + ", but client support remote version beetwen 0.2.0 and 0.2.255"));
    // A refused connection is closed without the login ever being written.
    QTRY_COMPARE_WITH_TIMEOUT(peer->state(), QAbstractSocket::UnconnectedState, waitMs);
    QCOMPARE(peer->readAll(), QByteArray());

    // The client comes back after the retry interval and checks the version again.
    QTcpSocket *again = nextPeer();
    QVERIFY(again);
    again->write(version);
    again->flush();
    QTRY_COMPARE_WITH_TIMEOUT(refused.count(), 2, waitMs);
}

void TestTcpClient::retriesAnUnreachableBox()
{
    // Kept so the server can listen again on the same port that the client keeps dialing.
    const quint16 port = m_server->serverPort();
    m_server->close();
    QSignalSpy lost(m_client, &TcpClient::disconnectedRadio);

    m_client->connectToRadio();
    // Each refused attempt emits disconnectedRadio, so three of them within waitMs show the client
    // retrying at retryMs.
    QTRY_VERIFY_WITH_TIMEOUT(lost.count() >= 3, waitMs);
    QVERIFY(m_log->count("ERROR [TcpClient] Socket error ConnectionRefusedError. Try reconnect after 3s.")
            >= 3);
    QVERIFY(m_log->count("Connect to host 127.0.0.1:" + QString::number(port)) >= 3);

    // The box appears: the next attempt gets through.
    QVERIFY(m_server->listen(QHostAddress::LocalHost, port));
    QVERIFY(loggedInPeer());
}

void TestTcpClient::limitsEachConnectionAttempt()
{
    // A box whose accept queue is full never answers the connection request.
    m_server->close();
    // A raw socket that listens with backlog 0 and never accepts. The four filler connections take
    // up its queue, so the client's handshake is left unanswered.
    const int box = ::socket(AF_INET, SOCK_STREAM, 0);
    QVERIFY(box >= 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof address;
    QVERIFY(::bind(box, reinterpret_cast<sockaddr *>(&address), length) == 0);
    QVERIFY(::listen(box, 0) == 0);
    // The kernel chose the port because sin_port stayed zero; getsockname reads it back.
    QVERIFY(::getsockname(box, reinterpret_cast<sockaddr *>(&address), &length) == 0);
    QList<QTcpSocket *> fillers;
    for (int i = 0; i < 4; ++i) {
        fillers.append(new QTcpSocket(this));
        fillers.last()->connectToHost(QHostAddress::LocalHost, ntohs(address.sin_port));
    }
    // Gives the fillers time to occupy the queue before the client dials.
    QTest::qWait(100);
    m_config->setTcpPort(ntohs(address.sin_port));

    // A 200 ms limit: two timeouts within waitMs show that each attempt is cut off and retried.
    m_client->setConnectTimeout(200);
    m_client->connectToRadio();
    QTRY_VERIFY_WITH_TIMEOUT(m_log->count("ERROR [TcpClient] Connect timeout") >= 2, waitMs);
    QVERIFY(m_log->count("Connect to host 127.0.0.1") >= 2);
    QVERIFY(!m_log->contains("Connected to"));
    // The fillers are parented to the test object but are deleted here, before the listening
    // socket closes.
    qDeleteAll(fillers);
    ::close(box);
}

void TestTcpClient::givesUpOnABoxThatNeverSendsItsVersion()
{
    QSignalSpy lost(m_client, &TcpClient::disconnectedRadio);
    // The connect limit also covers the wait for the version after the TCP connection is accepted.
    m_client->setConnectTimeout(200);
    m_client->connectToRadio();
    QTcpSocket *silent = nextPeer();
    QVERIFY(silent);

    // The box accepted but says nothing: the attempt ends at the connect limit and the
    // client tries again.
    QTRY_COMPARE_WITH_TIMEOUT(silent->state(), QAbstractSocket::UnconnectedState, waitMs);
    QVERIFY(m_log->contains("ERROR [TcpClient] Connect timeout"));
    QVERIFY(lost.count() >= 1);
    QVERIFY(loggedInPeer());

    // Once the version is through, a quiet box is no reason to leave.
    m_log->clear();
    QTest::qWait(400);
    QVERIFY(!m_log->contains("Connect timeout"));
    // No pending connection means the client did not drop the quiet link and redial.
    QVERIFY(!m_server->hasPendingConnections());
}

void TestTcpClient::startsOverAfterMalformedBytes_data()
{
    QTest::addColumn<QByteArray>("bad");

    QTest::newRow("reserved byte 0xc1") << hex("c1");
    QTest::newRow("array declaring 2^32-1 elements") << hex("ddffffffff");
    QTest::newRow("map declaring 2^32-1 pairs") << hex("dfffffffff");
    // Refused at its header, which declares more than the longest message skipped (130 MiB):
    // a damaged length, whose skipping would swallow the tasks behind it.
    QTest::newRow("string declaring 4 GiB") << hex("dbffffffff");
    QTest::newRow("byte string declaring 131 MiB") << hex("c608300000");
}

void TestTcpClient::startsOverAfterMalformedBytes()
{
    QFETCH(QByteArray, bad);

    QSignalSpy lost(m_client, &TcpClient::disconnectedRadio);
    m_client->connectToRadio();
    QTcpSocket *peer = loggedInPeer();
    QVERIFY(peer);

    // One good task before the bad bytes and one after. Only the first reaches the receivers; the
    // bytes behind the bad ones are thrown away with the connection.
    peer->write(attOn + bad + vfoA);
    peer->flush();
    // Long enough for the largest row's tens of megabytes to cross a busy machine.
    QTRY_COMPARE_WITH_TIMEOUT(peer->state(), QAbstractSocket::UnconnectedState, 10 * waitMs);
    QTRY_VERIFY_WITH_TIMEOUT(lost.count() >= 1, waitMs);
    QCOMPARE(m_received, QStringList{"radio 6/10 true"});
    QVERIFY(m_log->contains("ERROR [TcpClient] Malformed data from the remote box"));

    // A new connection, with the version check and the login again, and a clean stream.
    QTcpSocket *again = loggedInPeer();
    QVERIFY(again);
    again->write(vfoA);
    again->flush();
    // Two entries, because m_received still holds the task from the first connection.
    QTRY_COMPARE_WITH_TIMEOUT(m_received.size(), 2, waitMs);
    QCOMPARE(m_received.last(), QString("radio 6/1 14074000"));
}

void TestTcpClient::dropsAMessageOverItsBoundsAndStaysConnected_data()
{
    QTest::addColumn<QByteArray>("message");
    QTest::addColumn<QString>("logged");

    // 30 MB of nested lists of nils: within every size limit, but decoded list by list it
    // would cost gigabytes.
    QByteArray nils = hex("930603dc0200");
    const QByteArray list = hex("dcffff") + QByteArray(0xffff, char(0xc0));
    // 512 lists of 65535 values each, about 33.5 million values, far past the 65536-value bound
    // named in the log line.
    for (int i = 0; i < 0x200; ++i)
        nils += list;
    QTest::newRow("nested lists of nils") << nils << "message with more than 65536 values dropped";
    QTest::newRow("nesting deeper than any task") << hex("930603") + QByteArray(200, char(0x91)) + hex("c0")
                                                  << "message with nested deeper than 32 levels dropped";
    // Longer than any message the box sends, each skipped as it passes.
    QTest::newRow("a log archive of 70 MiB") << hex("930103c604600000") + QByteArray(70 * 1024 * 1024, 'a')
                                             << "message with an element of 73400320 bytes dropped";
    // 0x411 = 1041 strings of 65536 bytes each, 68222976 bytes in all, which passes the 68157440
    // (1040 × 65536) in the expected log line.
    QTest::newRow("list of strings longer than any message") << hex("930103dc0411") + [] {
        QByteArray strings;
        for (int i = 0; i < 0x411; ++i)
            strings += hex("db00010000") + QByteArray(0x10000, 's');
        return strings;
    }() << "message with more than 68157440 bytes dropped";
}

void TestTcpClient::dropsAMessageOverItsBoundsAndStaysConnected()
{
    QFETCH(QByteArray, message);
    QFETCH(QString, logged);

    QSignalSpy lost(m_client, &TcpClient::disconnectedRadio);
    m_client->connectToRadio();
    QTcpSocket *peer = loggedInPeer();
    QVERIFY(peer);

    peer->write(attOn + message + vfoA);
    peer->flush();
    // The wider timeout leaves room for tens of megabytes to be read and skipped.
    QTRY_COMPARE_WITH_TIMEOUT(m_received.size(), 2, 10 * waitMs);
    QCOMPARE(m_received, QStringList({"radio 6/10 true", "radio 6/1 14074000"}));
    // Exactly one matching line at error level: the message is reported once, not once per
    // element.
    QCOMPARE(m_log->matching(logged, "TcpClient").size(), 1);
    QCOMPARE(m_log->matching(logged, "TcpClient").first().level, int(log4cplus::ERROR_LOG_LEVEL));
    // Dropping an over-bound message keeps the connection; malformed bytes, by contrast, close it.
    QCOMPARE(peer->state(), QAbstractSocket::ConnectedState);
    QCOMPARE(lost.count(), 0);
}

void TestTcpClient::holdsTheBoxBackWhileReceiversAreBehind()
{
    // Each task costs about 2 kB once decoded; the receivers may hold 4 kB of them.
    m_client->setHandOutBudget(4096);
    QList<TaskPtr> held;
    int handedOut = 0;
    // held keeps each TaskPtr alive, so the client counts its bytes as still handed out; clearing
    // the list releases them.
    connect(m_client, &TcpClient::receiveCwxTask, this, [&](const TaskPtr &task) {
        held.append(task);
        ++handedOut;
    });
    m_client->connectToRadio();
    QTcpSocket *peer = loggedInPeer();
    QVERIFY(peer);

    const int count = 300;
    QByteArray tasks;
    // Each text starts with the index padded to four characters, so the order check below can
    // match its exact prefix.
    for (int i = 0; i < count; ++i)
        tasks += Task(Destination::Cwx, CommandsCWX::Text,
                      QStringLiteral("%1 ").arg(i, 4) + QString(995, 'c'))
                         .serialize();
    peer->write(tasks);
    peer->flush();

    // Two tasks are out and held: nothing more comes while they are.
    QTRY_COMPARE_WITH_TIMEOUT(handedOut, 2, waitMs);
    QTest::qWait(200);
    QCOMPARE(handedOut, 2);
    // The two held tasks already exceed the 4096 budget, which is why the third is held back.
    QVERIFY(m_client->handedOutBytes() > 4096);

    // As the receivers let go, the rest follows, in order, and the count goes back to zero.
    QDeadlineTimer deadline(10 * waitMs);
    // Releases whatever is held every 10 ms, so the client can hand out the next tasks until all
    // 300 are out or time runs out.
    while (handedOut < count && !deadline.hasExpired()) {
        held.clear();
        QTest::qWait(10);
    }
    held.clear();
    QCOMPARE(handedOut, count);
    // Back to zero once everything is released, so every release is subtracted from the count.
    QCOMPARE(m_client->handedOutBytes(), 0);
    QCOMPARE(m_received.size(), count);
    for (int i = 0; i < count; ++i)
        QVERIFY(m_received.at(i).startsWith(QStringLiteral("cwx 5/3 %1 ").arg(i, 4)));
    QCOMPARE(peer->state(), QAbstractSocket::ConnectedState);
}

void TestTcpClient::startsEachConnectionWithACleanStream()
{
    m_client->connectToRadio();
    QTcpSocket *peer = loggedInPeer();
    QVERIFY(peer);

    // The box goes away in the middle of a task; what it had sent of it is forgotten.
    peer->write(vfoA.left(4));
    peer->flush();
    QTest::qWait(30);
    peer->disconnectFromHost();

    // A second connection, which must again check the version and log in before the new task is
    // read.
    QTcpSocket *again = loggedInPeer();
    QVERIFY(again);
    again->write(attOn);
    again->flush();
    QTRY_COMPARE_WITH_TIMEOUT(m_received.size(), 1, waitMs);
    QCOMPARE(m_received, QStringList{"radio 6/10 true"});
    // If the leftover four bytes had been kept, they would have run into attOn; no Malformed log
    // and the clean "radio 6/10 true" show the buffer was emptied.
    QVERIFY(!m_log->contains("Malformed"));
}

void TestTcpClient::sendsTasksOnlyOnceLoggedIn()
{
    const auto task
            = std::make_shared<Task>(Destination::RadioSettings, CommandsRadioSettings::FreqVfoA, 14074000);

    m_client->sendTask(task); // no socket yet
    QVERIFY(m_log->contains("task dropped"));

    m_client->connectToRadio();
    QTcpSocket *peer = nextPeer();
    QVERIFY(peer);
    // Waits for the connection attempt, then 30 ms more, so the send below happens while connected
    // but before any version arrives.
    QTRY_VERIFY_WITH_TIMEOUT(m_log->contains("Connect to host"), waitMs);
    QTest::qWait(30);
    m_client->sendTask(task); // connected, version not yet checked
    peer->write(version020);
    peer->flush();
    // The login is first on the wire: the task sent before the version check was not queued ahead
    // of it.
    QCOMPARE(readExactly(peer, static_cast<int>(loginBytes().size())), loginBytes());

    m_client->sendTask(task);
    QCOMPARE(readExactly(peer, static_cast<int>(vfoA.size())), vfoA);
    QTest::qWait(30);
    // Only the task sent after the login arrives; the two earlier sends left nothing behind.
    QCOMPARE(peer->bytesAvailable(), qint64(0));
}

void TestTcpClient::dropsTasksQuietlyOnTheWayOut()
{
    // At exit the workers still send what they had under way after the channel has closed.
    m_client->connectToRadio();
    QTcpSocket *peer = loggedInPeer();
    QVERIFY(peer);
    // After finalise, a send counts as being on the way out: it is dropped with the quiet message
    // instead of the not-connected error.
    m_client->finalise();
    m_client->sendTask(
            std::make_shared<Task>(Destination::RadioSettings, CommandsRadioSettings::FreqVfoA, 14074000));
    QVERIFY(m_log->contains("Closed on the way out, task dropped: 6/"));
    QVERIFY(!m_log->contains("Not connected to the remote box"));
    QTRY_COMPARE_WITH_TIMEOUT(peer->state(), QAbstractSocket::UnconnectedState, waitMs);
    QCOMPARE(peer->bytesAvailable(), qint64(0));
}

void TestTcpClient::runsAndStopsInItsOwnThread()
{
    // This test builds its own client in a worker thread; m_client is nulled so cleanup leaves it
    // alone.
    delete m_client;
    m_client = nullptr;

    auto *client = new TcpClient();
    client->setRetryInterval(retryMs);
    auto *thread = new QThread();
    thread->setObjectName("TcpThread");
    client->moveToThread(thread);
    // connectToRadio runs in the worker thread once the thread starts.
    connect(thread, &QThread::started, client, &TcpClient::connectToRadio, Qt::QueuedConnection);
    // Direct, so quit runs at once in the client's thread when the signal fires; QThread::quit may
    // be called from any thread.
    connect(client, &TcpClient::availableStopThread, thread, &QThread::quit, Qt::DirectConnection);
    QThread *receivedIn = nullptr;
    // The receiver is the test object, so the queued slot must run in the test thread, which
    // receivedIn records.
    connect(client, &TcpClient::receiveRadioSettingsTask, this,
            [&receivedIn]() { receivedIn = QThread::currentThread(); });
    handOverWhenFinished(thread);
    thread->start();

    QTcpSocket *peer = loggedInPeer();
    QVERIFY(peer);
    peer->write(vfoA);
    peer->flush();
    QTRY_VERIFY_WITH_TIMEOUT(receivedIn, waitMs);
    QCOMPARE(receivedIn, QThread::currentThread());

    // Queued, so finalise runs in the worker thread where the client lives.
    QMetaObject::invokeMethod(client, &TcpClient::finalise, Qt::QueuedConnection);
    QVERIFY(joinThread(thread, QDeadlineTimer(waitMs)));
    QTRY_COMPARE_WITH_TIMEOUT(peer->state(), QAbstractSocket::UnconnectedState, waitMs);
    // No pending connection shows that after finalise the client did not dial again.
    QVERIFY(!m_server->hasPendingConnections());
    delete thread;
    delete client;
}

void TestTcpClient::waitsTheDefaultIntervals()
{
    // The one test at the program's own intervals: a box that accepts and never says its
    // version is left after the 5 s connect limit, and tried again 3 s later. (The timers are
    // coarse: they may fire up to 5 % early.)
    delete m_client;
    // A client with no setters, so it runs at its own retry interval and connect limit.
    m_client = new TcpClient();
    QElapsedTimer clock;
    clock.start();
    m_client->connectToRadio();
    QTcpSocket *silent = nextPeer();
    QVERIFY(silent);
    // Time at which the connection was seen as accepted; the connect limit is measured from here.
    const qint64 accepted = clock.elapsed();
    QTRY_COMPARE_WITH_TIMEOUT(silent->state(), QAbstractSocket::UnconnectedState, 10000);
    const qint64 left = clock.elapsed();
    QTRY_VERIFY_WITH_TIMEOUT(m_server->hasPendingConnections(), 10000);
    const qint64 again = clock.elapsed();

    // 4750 is 95 % of the 5000 ms limit, and 2850 is 95 % of the 3000 ms retry; the upper bounds
    // leave room for a slow machine.
    QVERIFY2(left - accepted >= 4750 && left - accepted < 6500, qPrintable(QString::number(left - accepted)));
    QVERIFY2(again - left >= 2850 && again - left < 4500, qPrintable(QString::number(again - left)));
}

QTEST_GUILESS_MAIN(TestTcpClient)
#include "tst_tcpclient.moc"
