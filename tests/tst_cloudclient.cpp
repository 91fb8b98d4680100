#include "CloudClient.h"
#include "HappensBefore.h"
#include "LogCapture.h"
#include "RunningTimers.h"

#include <QDeadlineTimer>
#include <QMetaType>
#include <QSignalSpy>
#include <QTcpServer>
#include <QTcpSocket>
#include <QThread>
#include <QtTest>

#include <memory>

#include <msgpack.hpp>

namespace {

// Short looks so a test sees several of them; the waits are the tests' patience, not timings.
constexpr int firstLookMs = 10;
constexpr int connectedLookMs = 30;
constexpr int retryMs = 100;
constexpr int connectWaitMs = 2000;
constexpr int waitMs = 10000;

QByteArray hex(const char *text)
{
    return QByteArray::fromHex(text);
}

// Never the start of any MessagePack value: the client reports it only once everything before
// it has been taken as complete messages.
const QByteArray marker = hex("c1");

template<typename T>
QByteArray packed(const T &value)
{
    msgpack::sbuffer buffer;
    msgpack::pack(buffer, value);
    return QByteArray(buffer.data(), static_cast<qsizetype>(buffer.size()));
}

QByteArray manyMessages(int count)
{
    QByteArray bytes;
    for (int i = 0; i < count; ++i)
        bytes += packed(std::make_tuple(i, std::string("relay"), std::map<std::string, int>{{"n", i}}));
    return bytes;
}

} // namespace

class TestCloudClient : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();

    void isCreatedByName();
    void retriesUntilTheRelayListens();
    void consumesTheStreamAndKeepsTheConnection_data();
    void consumesTheStreamAndKeepsTheConnection();
    void startsOverAfterAMalformedStream_data();
    void startsOverAfterAMalformedStream();
    void finaliseClosesTheConnectionAndEndsItsThread();
    void defaultRelayAndIntervals();

private:
    void startClient(quint16 port);
    QTcpSocket *nextPeer();
    int attempts() const;
    void send(QTcpSocket *peer, const QByteArray &bytes, int pieces);

    std::unique_ptr<LogCapture> m_log;
    QTcpServer *m_server = nullptr;
    QThread *m_thread = nullptr;
    CloudClient *m_client = nullptr;
    quint16 m_port = 0;
};

void TestCloudClient::initTestCase()
{
    LogCapture::initialise();
    m_log = std::make_unique<LogCapture>("CloudClient");
    CloudClient::registerMetaType();
}

void TestCloudClient::init()
{
    m_log->clear();
    m_server = new QTcpServer(this);
    QVERIFY(m_server->listen(QHostAddress::LocalHost, 0));
    m_port = m_server->serverPort();
}

void TestCloudClient::cleanup()
{
    if (m_thread) {
        if (m_thread->isRunning())
            QMetaObject::invokeMethod(m_client, &CloudClient::finalise);
        QVERIFY(joinThread(m_thread, QDeadlineTimer(waitMs)));
        delete m_client;
        delete m_thread;
    }
    m_client = nullptr;
    m_thread = nullptr;
    delete m_server;
    m_server = nullptr;
}

void TestCloudClient::startClient(quint16 port)
{
    m_client = new CloudClient();
    m_client->setRelay(QStringLiteral("127.0.0.1"), port);
    m_client->setIntervals(firstLookMs, connectedLookMs, retryMs, connectWaitMs);
    m_thread = new QThread();
    m_thread->setObjectName("cloudThread");
    m_client->moveToThread(m_thread);
    connect(m_thread, &QThread::started, m_client, &CloudClient::startConnections);
    handOverWhenFinished(m_thread);
    m_thread->start();
}

QTcpSocket *TestCloudClient::nextPeer()
{
    if (!m_server->hasPendingConnections() && !m_server->waitForNewConnection(waitMs))
        return nullptr;
    return m_server->nextPendingConnection();
}

int TestCloudClient::attempts() const
{
    return m_log->count(QStringLiteral("Connect to host 127.0.0.1 %1").arg(m_port));
}

void TestCloudClient::send(QTcpSocket *peer, const QByteArray &bytes, int pieces)
{
    const qsizetype size = (bytes.size() + pieces - 1) / pieces;
    for (qsizetype at = 0; at < bytes.size(); at += size) {
        peer->write(bytes.mid(at, size));
        peer->flush();
        if (pieces > 1)
            QTest::qWait(1);
    }
}

void TestCloudClient::isCreatedByName()
{
    QVERIFY(QMetaType::fromName("CloudClient").isValid());
    const QMetaType pointer = QMetaType::fromName("CloudClient*");
    QVERIFY(pointer.isValid() && pointer.metaObject());
    std::unique_ptr<QObject> made(pointer.metaObject()->newInstance());
    QVERIFY(qobject_cast<CloudClient *>(made.get()));
}

void TestCloudClient::retriesUntilTheRelayListens()
{
    m_server->close();
    startClient(m_port);
    // Refused attempts are retried, each one logged.
    QTRY_VERIFY_WITH_TIMEOUT(attempts() >= 3, waitMs);
    QVERIFY(m_log->contains(QStringLiteral("Connect to host 127.0.0.1 %1").arg(m_port),
                            log4cplus::DEBUG_LOG_LEVEL));

    // The relay comes up on its port: the client connects and, connected, tries no more.
    QVERIFY(m_server->listen(QHostAddress::LocalHost, m_port));
    QTcpSocket *peer = nextPeer();
    QVERIFY(peer);
    QTRY_VERIFY_WITH_TIMEOUT(peer->state() == QAbstractSocket::ConnectedState, waitMs);
    const int afterConnecting = attempts();
    QTest::qWait(10 * connectedLookMs + retryMs);
    QCOMPARE(attempts(), afterConnecting);
    QCOMPARE(peer->state(), QAbstractSocket::ConnectedState);
}

void TestCloudClient::consumesTheStreamAndKeepsTheConnection_data()
{
    QTest::addColumn<QByteArray>("stream");
    QTest::addColumn<int>("pieces");

    QTest::newRow("one message") << packed(std::make_tuple(1, 2, std::string("three"))) << 1;
    QTest::newRow("a message byte by byte") << packed(std::make_tuple(1, 2, std::string("three"))) << 12;
    QTest::newRow("a thousand messages back to back") << manyMessages(1000) << 1;
    QTest::newRow("a thousand messages cut anywhere") << manyMessages(1000) << 37;
    QTest::newRow("a message larger than the first buffer")
            << packed(std::vector<char>(200 * 1024, 'x')) + packed(7) << 5;
}

void TestCloudClient::consumesTheStreamAndKeepsTheConnection()
{
    QFETCH(QByteArray, stream);
    QFETCH(int, pieces);

    startClient(m_port);
    QTcpSocket *peer = nextPeer();
    QVERIFY(peer);
    send(peer, stream, pieces);
    QTest::qWait(5 * connectedLookMs);
    QCOMPARE(peer->state(), QAbstractSocket::ConnectedState);
    QCOMPARE(attempts(), 1);
    QVERIFY(!m_log->contains("Malformed"));

    // Everything before the marker was taken as whole messages, so the marker is what the client
    // reads next and refuses.
    send(peer, marker, 1);
    QTRY_VERIFY_WITH_TIMEOUT(m_log->contains("Malformed data from the relay service"), waitMs);
}

void TestCloudClient::startsOverAfterAMalformedStream_data()
{
    QTest::addColumn<QByteArray>("bad");

    QTest::newRow("reserved byte") << hex("c1");
    QTest::newRow("array declaring 2^32-1 elements") << hex("ddffffffff");
    QTest::newRow("map declaring 2^32-1 pairs") << hex("dfffffffff");
    QTest::newRow("nesting deeper than allowed") << QByteArray(200, char(0x91));
    QTest::newRow("garbage in the middle of a message")
            << packed(std::make_tuple(1, 2, 3)).left(2) + hex("c1");
    // Refused once the bytes gathered for it pass the longest message, not after 2 GiB.
    QTest::newRow("string declaring 2 GiB")
            << hex("db7fffffff") + QByteArray(CloudClient::largestMessageBytes + 1024, 'x');
}

void TestCloudClient::startsOverAfterAMalformedStream()
{
    QFETCH(QByteArray, bad);

    startClient(m_port);
    QTcpSocket *peer = nextPeer();
    QVERIFY(peer);
    send(peer, manyMessages(3) + bad, 1);

    // Logged, closed and tried again: the thread goes on.
    QTRY_VERIFY_WITH_TIMEOUT(
            m_log->contains("Malformed data from the relay service", log4cplus::ERROR_LOG_LEVEL), waitMs);
    QTRY_COMPARE_WITH_TIMEOUT(peer->state(), QAbstractSocket::UnconnectedState, waitMs);
    QTcpSocket *again = nextPeer();
    QVERIFY(again);
    QVERIFY(m_thread->isRunning());

    // The new connection starts a fresh stream.
    m_log->clear();
    send(again, manyMessages(5), 1);
    QTest::qWait(5 * connectedLookMs);
    QVERIFY(!m_log->contains("Malformed"));
    QCOMPARE(again->state(), QAbstractSocket::ConnectedState);
    send(again, marker, 1);
    QTRY_VERIFY_WITH_TIMEOUT(m_log->contains("Malformed data from the relay service"), waitMs);
}

void TestCloudClient::finaliseClosesTheConnectionAndEndsItsThread()
{
    startClient(m_port);
    QTcpSocket *peer = nextPeer();
    QVERIFY(peer);
    // Part of a message is still waiting for its end.
    send(peer, packed(std::string(500, 'z')).left(100), 1);

    QMetaObject::invokeMethod(m_client, &CloudClient::finalise);
    QVERIFY(joinThread(m_thread, QDeadlineTimer(waitMs)));
    QTRY_COMPARE_WITH_TIMEOUT(peer->state(), QAbstractSocket::UnconnectedState, waitMs);
    QVERIFY(m_log->contains("void CloudClient::finalise()", log4cplus::DEBUG_LOG_LEVEL));
    QCOMPARE(attempts(), 1);
}

void TestCloudClient::defaultRelayAndIntervals()
{
    // Every other test gives the client a relay and short intervals of its own. Here the
    // program's defaults: the relay at 127.0.0.1 port 7002, a first look 100 ms after the start,
    // up to 5 s for an attempt to connect, 3 s before the next look after an attempt, and a look
    // every 300 ms while connected. The timers are read as the client's thread runs them.
    delete m_server;
    m_server = new QTcpServer(this);
    const bool relayHere
            = m_server->listen(QHostAddress(QStringLiteral("127.0.0.1")), CloudClient::defaultPort);

    m_client = new CloudClient();
    m_thread = new QThread();
    m_client->moveToThread(m_thread);
    handOverWhenFinished(m_thread);
    m_thread->start();
    TimerSteps *steps = nullptr;
    callInThreadOf(m_client, [&] {
        m_client->startConnections();
        steps = new TimerSteps(m_client);
    });
    QVERIFY(m_log->waitFor(QStringLiteral("Connect to host 127.0.0.1 7002"), 1, waitMs));
    // The attempt, then the pause after it, whether it was refused or taken.
    const QStringList attempt{"100 ms", "5000 ms", "3000 ms"};
    QTRY_VERIFY_WITH_TIMEOUT(steps->steps().size() >= 3, waitMs);
    QCOMPARE(steps->steps().mid(0, 3), attempt);
    if (!relayHere)
        QSKIP("127.0.0.1 port 7002 is taken on this machine: the connected client's look is not checked");

    QTcpSocket *peer = nextPeer();
    QVERIFY(peer);
    QTRY_COMPARE_WITH_TIMEOUT(steps->steps(), attempt + QStringList{"300 ms"}, waitMs);
    QCOMPARE(m_log->count("Connect to host 127.0.0.1 7002"), 1);
}

QTEST_GUILESS_MAIN(TestCloudClient)
#include "tst_cloudclient.moc"
