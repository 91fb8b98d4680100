// The TCI server as a local program meets it: a real WebSocket client on loopback talks to the
// server running in its own thread, receive audio comes in through the audio manager, and
// transmit audio goes out through the datagram channel to the simulated box.
#include "AudioManager.h"
#include "Config.h"
#include "CrossThreadCall.h"
#include "HappensBefore.h"
#include "LogCapture.h"
#include "RadioInterface.h"
#include "RawWebSocket.h"
#include "SimDatagramServer.h"
#include "SimulatedBox.h"
#include "StreamHeader.h"
#include "TCIServer.h"
#include "TciTestClient.h"
#include "ToneMeter.h"
#include "UdpClient.h"

#include <QNetworkInterface>
#include <QRandomGenerator>
#include <QTcpServer>
#include <QThread>
#include <QUdpSocket>
#include <QtEndian>
#include <QtTest>

#include <portaudiocpp/System.hxx>

#include <cstring>
#include <memory>
#include <mutex>
#include <thread>

// Lets TCIClientConnection::Limits be a QTest data column in
// stuckClientIsLetGoAndItsTransmitReleased_data.
Q_DECLARE_METATYPE(TCIClientConnection::Limits)

namespace {

// The longest any single wait for the server, a frame or a log line may take, in milliseconds.
constexpr int waitMs = 10000;
// Values of the header's type field: 1 marks receive-audio frames and 3 chrono frames, as in the
// protocol tests.
constexpr std::uint32_t rxAudioType = 1;
constexpr std::uint32_t chronoType = 3;
// Sent after a row's messages: once its reply is back, every earlier message has been handled.
const QString sentinel = QStringLiteral("rx_enable:9,true;");

// The samples' bytes in host order, two per sample, as playPcm takes them; an empty vector gives
// an empty buffer.
Buffer bytesOf(const std::vector<std::int16_t> &samples)
{
    Buffer bytes(samples.size() * 2);
    std::memcpy(bytes.data(), samples.data(), bytes.size());
    return bytes;
}

// Plays a block of receive audio the way the datagram channel does: from a thread of its own.
void playFromAnotherThread(const Buffer &block)
{
    // The lambda holds block by reference; joining before returning keeps block alive while it
    // plays and makes the call complete before the test goes on.
    std::thread player([&block] { AudioManager::getInstance()->playPcm(block); });
    player.join();
}

// Plays 20 ms blocks tagged first, first + 1, ... (every sample of a block holds its tag).
void playTaggedBlocks(int first, int count)
{
    // Each block is 960 samples, 20 ms at 48000 Hz, all equal to its tag. The blocks are played
    // one after another from one thread, so tags go out in ascending order.
    std::thread player([first, count] {
        for (int tag = first; tag < first + count; ++tag)
            AudioManager::getInstance()->playPcm(bytesOf(std::vector<std::int16_t>(960, std::int16_t(tag))));
    });
    player.join();
}

// The tag of a receive-audio frame built from a tagged block.
int tagOf(const QByteArray &frame)
{
    // The first float after the 64-byte header, times 32767, undoes the receive-frame scaling, and
    // lround absorbs the float's rounding: tag 5, sent as 5/32767, comes back as 5.
    return int(std::lround(qFromLittleEndian<float>(frame.constData() + 64) * 32767.0f));
}

// Reads until the text message arrives; false when the connection ends first or it does not come.
bool readUntil(RawWebSocket &client, const QByteArray &text)
{
    for (;;) {
        // An empty result means nothing came within waitMs, and a negative opcode means the
        // connection ended; any other frame, audio included, is skipped.
        const std::optional<RawWebSocket::Frame> frame = client.readFrame(waitMs);
        if (!frame || frame->opcode < 0)
            return false;
        if (frame->opcode == RawWebSocket::opText && frame->payload == text)
            return true;
    }
}

// Reads what is left until the server ends the connection; false when it stays open.
bool readsToTheEnd(RawWebSocket &client)
{
    for (;;) {
        const std::optional<RawWebSocket::Frame> frame = client.readFrame(waitMs);
        // A time-out while the connection is still open counts as not ended.
        if (!frame)
            return false;
        if (frame->opcode < 0)
            return true;
    }
}

// A program's receive buffer, made small so that a program that stops reading soon stops
// taking anything at all.
constexpr int smallReceiveBuffer = 4096;

// An address of this machine that is not a loopback address, or a null address.
QHostAddress otherAddressOfThisMachine(QAbstractSocket::NetworkLayerProtocol protocol)
{
    // Takes the first address of the wanted family that is neither loopback nor link-local, in the
    // order QNetworkInterface lists them.
    for (const QHostAddress &address : QNetworkInterface::allAddresses()) {
        if (address.protocol() == protocol && !address.isLoopback() && !address.isLinkLocal())
            return address;
    }
    return {};
}

// The datagram channel and a simulated box that listens to it, for transmit audio.
struct DatagramLink
{
    // open moves the box and the UDP client each to a thread of its own, and the destructor
    // deletes them once their threads have ended.
    SimDatagramServer *box = new SimDatagramServer;
    QThread boxThread;
    UdpClient *client = new UdpClient;
    QThread clientThread;
    // What the box decoded and which kinds of datagram carried it, kept in the box's thread.
    std::mutex mutex;
    std::vector<std::int16_t> received;
    QList<PayloadType> types;
    // Set once the box has seen the client; open waits for it.
    bool appeared = false;

    // Returns a copy taken under the lock, so the caller can read it while the box goes on
    // appending.
    std::vector<std::int16_t> receivedSamples()
    {
        std::lock_guard lock(mutex);
        return received;
    }

    QList<PayloadType> payloadTypes()
    {
        std::lock_guard lock(mutex);
        return QList<PayloadType>(types.cbegin(), types.cend());
    }

    // Clears what earlier rows left, because one link serves every row of
    // transmitToneReachesTheBox.
    void forget()
    {
        std::lock_guard lock(mutex);
        received.clear();
        types.clear();
    }

    bool open(Config &config, QObject *context)
    {
        const auto random = QRandomGenerator::global();
        const QHostAddress boxAddress(
                QStringLiteral("127.0.%1.%2").arg(random->bounded(1, 250)).arg(random->bounded(2, 250)));
        // 0 means no free port was found, and the link cannot open.
        const quint16 port = SimulatedBox::freeUdpPort();
        if (port == 0)
            return false;
        // The configuration now names the box's address and port; this happens before the UDP
        // client starts.
        config.setAddress(boxAddress.toString());
        config.setUdpPort(port);
        box->setStreaming(false);
        box->setClientTimeout(600000);
        box->moveToThread(&boxThread);
        handOverWhenFinished(&boxThread);
        boxThread.start();
        bool listening = false;
        // listening is read as soon as callInThreadOf returns, so listen has already run in the
        // box's thread by then.
        callInThreadOf(box, [&] { listening = box->listen(boxAddress, port); });
        if (!listening)
            return false;
        // Direct connections run the lambdas in the box's thread as the signals fire, which is why
        // each takes the lock; context only bounds how long the connections last.
        QObject::connect(
                box, &SimDatagramServer::transmitAudio, context,
                [this](const QByteArray &pcm) {
                    // The PCM bytes are read as 16-bit samples; size / 2 leaves out an odd
                    // trailing byte.
                    const auto *samples = reinterpret_cast<const std::int16_t *>(pcm.constData());
                    std::lock_guard lock(mutex);
                    received.insert(received.end(), samples, samples + pcm.size() / 2);
                },
                Qt::DirectConnection);
        QObject::connect(
                box, &SimDatagramServer::clientDatagram, context,
                [this](PayloadType type, bool, qint32, qint64, const QByteArray &) {
                    // Handshake, time and ping datagrams are left out, so types holds only the
                    // kinds that carry data.
                    if (type == PayloadType::Handshake || type == PayloadType::Ntp
                        || type == PayloadType::Ping)
                        return;
                    std::lock_guard lock(mutex);
                    types.append(type);
                },
                Qt::DirectConnection);
        // Noted in the box's thread, under the lock: a signal spy is not meant for another thread.
        QObject::connect(
                box, &SimDatagramServer::clientAppeared, context,
                [this] {
                    std::lock_guard lock(mutex);
                    appeared = true;
                },
                Qt::DirectConnection);
        client->setServiceInterval(30);
        client->moveToThread(&clientThread);
        clientThread.setObjectName(QStringLiteral("udp_thread"));
        handOverWhenFinished(&clientThread);
        clientThread.start();
        callInThreadOf(client, [this] { client->startUdp(); });
        // Succeeds only if the box reports the client within waitMs; appeared is read under the
        // lock at each try.
        return QTest::qWaitFor(
                [this] {
                    std::lock_guard lock(mutex);
                    return appeared;
                },
                waitMs);
    }

    // Client first, then box: each is told to end in its own thread, its thread is joined, and
    // only then is the object deleted.
    ~DatagramLink()
    {
        callInThreadOf(client, [this] { client->finalise(); });
        joinThread(&clientThread, QDeadlineTimer(waitMs));
        delete client;
        callInThreadOf(box, [this] { box->close(); });
        boxThread.quit();
        joinThread(&boxThread, QDeadlineTimer(waitMs));
        delete box;
    }
};

} // namespace

// Each test gets a fresh server in its own thread from init, and cleanup stops it; the audio
// manager, the configuration and the datagram link last for the whole run.
class TestTciServer : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();
    void cleanupTestCase();

    void announcementWordForWord_data();
    void announcementWordForWord();
    void commandsFromTheClient_data();
    void commandsFromTheClient();
    void notificationsFromTheRadioSide_data();
    void notificationsFromTheRadioSide();
    void secondClientIsRefusedWhileTheFirstWorks();
    void stoppingTheServerClosesTheClient();
    void listensOnLoopbackUnlessOpened_data();
    void listensOnLoopbackUnlessOpened();
    void scopeChangesWhileRunning();
    void portTakenIsLoggedAndReported();
    void receiveAudioFrames_data();
    void receiveAudioFrames();
    void chronoFramesWhileTheClientTransmits_data();
    void chronoFramesWhileTheClientTransmits();
    void chronoFramesComeFiftyTimesASecond();
    void aClientReleasedHearsOfItAndAsksAnew();
    void transmitToneReachesTheBox_data();
    void transmitToneReachesTheBox();
    void replyToASetComesOnce();
    void clientOfTheProtocolDocument();

    void backlogOfAClientThatStopsReadingIsBounded();
    void stuckClientIsLetGoAndItsTransmitReleased_data();
    void stuckClientIsLetGoAndItsTransmitReleased();
    void clientThatAnswersPingsStays();
    void handshakeOfWebPagesAndForeignHosts_data();
    void handshakeOfWebPagesAndForeignHosts();

private:
    // Ends any running server first; allAddresses opens the new server beyond the loopback
    // addresses.
    void startServer(bool allowTx, bool allAddresses = false);
    quint16 serverPort();
    // Connects a client and waits for the whole announcement.
    std::unique_ptr<TciTestClient> connectClient();
    // Sends the messages and then the sentinel; the replies that came before the sentinel's.
    QStringList exchange(TciTestClient &client, const QStringList &messages);
    // A program on a bare socket with a small receive buffer, past the handshake and the announcement.
    std::unique_ptr<RawWebSocket> connectRawClient();

    // Applied in the server's thread; the tests that use it call it before any client connects.
    void setClientLimits(const TCIClientConnection::Limits &limits)
    {
        atServer([this, limits] { m_server->setClientLimits(limits); });
    }

    // Runs f in the server's thread; callers read f's results right after it returns, as
    // serverPort does.
    void atServer(std::function<void()> f) { callInThreadOf(m_server, std::move(f)); }

    // Kept for the whole run; the datagram link writes the box's address and port into it.
    std::unique_ptr<Config> m_config;
    // Replaced for each test by init, so log checks see only that test's lines.
    std::unique_ptr<LogCapture> m_log;
    // Owned by the test and deleted in cleanup once its thread has ended; null between tests.
    TCIServer *m_server = nullptr;
    QThread *m_thread = nullptr;
    // The current server's signals, written as text in the order they reach the test's thread, and
    // compared as lists.
    QStringList m_signals;
    // Made on the first row of transmitToneReachesTheBox and kept until cleanupTestCase.
    std::unique_ptr<DatagramLink> m_link;
};

void TestTciServer::initTestCase()
{
    LogCapture::initialise();
    // Set before the Config below is made.
    QCoreApplication::setOrganizationName("ZarerOruviv");
    QCoreApplication::setApplicationName("DezavUzavazIzirer");
    // Registers the radio types so signals carrying them can be queued across threads; PayloadType
    // is registered by name for the box's clientDatagram signal.
    RadioInterface::registerMetaTypes();
    qRegisterMetaType<PayloadType>("PayloadType");
    // The audio manager without sound devices: only its frames and observers are used here.
    qputenv("JACK_NO_START_SERVER", "1");
    // PortAudio is initialised before the audio manager is first made, and cleanupTestCase
    // terminates it.
    portaudio::System::initialize();
    m_config = std::make_unique<Config>();
    // Empty device names for playback, microphone and both virtual-cable directions.
    m_config->setPlayback(QString());
    m_config->setMicrophone(QString());
    m_config->setVacInput(QString());
    m_config->setVacOutput(QString());
    // Creates the audio manager now, in the test's thread, before any server runs.
    AudioManager::getInstance();
}

void TestTciServer::init()
{
    // A fresh capture for each test, made before the server so that its start-up lines are caught.
    m_log = std::make_unique<LogCapture>();
    startServer(true);
}

void TestTciServer::startServer(bool allowTx, bool allAddresses)
{
    if (m_server)
        cleanup();
    // What the last server sent as it went (a client leaving while transmitting) is not this
    // server's doing.
    QCoreApplication::sendPostedEvents(this);
    QCoreApplication::sendPostedEvents(AudioManager::getInstance());
    m_signals.clear();
    // Each server starts with audio capture reset, whatever the last test left behind.
    AudioManager::getInstance()->resetAudioCaptureType();
    // Port 0; the port actually listened on is read back through serverPort.
    m_server = new TCIServer(0);
    m_server->setListenOnAllAddresses(allAddresses);
    m_thread = new QThread;
    m_thread->setObjectName("TCIServerWorker");
    m_server->setObjectName("TCIServer");
    m_server->moveToThread(m_thread);
    handOverWhenFinished(m_thread);
    // Direct: the thread is told to quit from the server's own thread as stopped fires, so joining
    // it in cleanup returns once the server has stopped.
    connect(m_server, &TCIServer::stopped, m_thread, &QThread::quit, Qt::DirectConnection);
    // start runs in the new thread once that thread is running.
    connect(m_thread, &QThread::started, m_server, &TCIServer::start);
    AudioManager *audio = AudioManager::getInstance();
    // The audio manager follows transmit on and off; the connections below only record the
    // signals.
    connect(m_server, &TCIServer::setTxOn, audio, &AudioManager::setAudioCaptureTypeToTCI);
    connect(m_server, &TCIServer::setTxOff, audio, &AudioManager::resetAudioCaptureType);

    // Every signal, in the order the test's thread receives them.
    const auto note = [this](const QString &text) { m_signals.append(text); };
    // The test object is the context, so each note is queued and appended only when the test's
    // thread handles events, as exchange's processEvents does.
    connect(m_server, &TCIServer::vfoAChanged, this,
            [note](int f) { note(QString("vfoAChanged %1").arg(f)); });
    connect(m_server, &TCIServer::vfoBChanged, this,
            [note](int f) { note(QString("vfoBChanged %1").arg(f)); });
    connect(m_server, &TCIServer::modulationChanged, this,
            [note](RadioInterface::Modulation m) { note(QString("modulationChanged %1").arg(int(m))); });
    connect(m_server, &TCIServer::setTxOn, this, [note] { note("setTxOn"); });
    connect(m_server, &TCIServer::setTxOff, this, [note] { note("setTxOff"); });
    connect(m_server, &TCIServer::startRadio, this, [note] { note("startRadio"); });
    connect(m_server, &TCIServer::stopRadio, this, [note] { note("stopRadio"); });
    connect(m_server, &TCIServer::attemptTxWhenReadonly, this, [note] { note("attemptTxWhenReadonly"); });
    connect(m_server, &TCIServer::setSplitOn, this, [note] { note("setSplitOn"); });
    connect(m_server, &TCIServer::setSplitOff, this, [note] { note("setSplitOff"); });

    // Called directly, because the thread has not started yet and nothing else touches the server.
    m_server->allowTx(allowTx);
    m_thread->start();
}

void TestTciServer::cleanup()
{
    if (!m_server)
        return;
    // Queued into the server's thread; stop ends with stopped, which quits the thread.
    QMetaObject::invokeMethod(m_server, &TCIServer::stop, Qt::QueuedConnection);
    // The server is deleted only after its thread is joined, when nothing runs in it any more.
    QVERIFY(joinThread(m_thread, QDeadlineTimer(waitMs)));
    delete m_server;
    delete m_thread;
    m_server = nullptr;
    m_thread = nullptr;
    // Leaves no TCI capture behind for the next test.
    AudioManager::getInstance()->resetAudioCaptureType();
}

void TestTciServer::cleanupTestCase()
{
    // Torn down in this order: link, log capture, audio manager, configuration, then PortAudio if
    // it still exists.
    m_link.reset();
    m_log.reset();
    AudioManager::resetInstance();
    m_config.reset();
    if (portaudio::System::exists())
        portaudio::System::terminate();
}

quint16 TestTciServer::serverPort()
{
    quint16 port = 0;
    // Read in the server's thread, where the server lives.
    atServer([&] { port = m_server->serverPort(); });
    return port;
}

std::unique_ptr<TciTestClient> TestTciServer::connectClient()
{
    auto client = std::make_unique<TciTestClient>();
    if (!client->open(TciTestClient::urlOf(QHostAddress::LocalHost, serverPort())))
        return nullptr;
    // The announcement ends with "start;".
    if (!client->waitForText("start;", waitMs))
        return nullptr;
    return client;
}

QStringList TestTciServer::exchange(TciTestClient &client, const QStringList &messages)
{
    // Only texts that arrive after this index belong to this exchange.
    const qsizetype from = client.texts().size();
    for (const QString &message : messages)
        client.send(message);
    client.send(sentinel);
    // Looks for the sentinel's reply only from from onward, so an identical earlier reply cannot
    // end the wait.
    if (!client.waitForText(sentinel, waitMs, from))
        return {QStringLiteral("no answer to the sentinel")};
    // Signals were posted before the sentinel's reply left the server.
    QCoreApplication::processEvents();
    const QStringList texts = client.texts().mid(from);
    // Cut at the sentinel's reply, keeping what came before it, in order. Sending
    // {"vfo:0,0,7074000;"} gives the texts {"vfo:0,0,7074000;", sentinel}, and the result is
    // {"vfo:0,0,7074000;"}.
    return texts.first(texts.indexOf(sentinel));
}

std::unique_ptr<RawWebSocket> TestTciServer::connectRawClient()
{
    auto client = std::make_unique<RawWebSocket>();
    const quint16 port = serverPort();
    // The small receive buffer fills quickly once the program stops reading.
    if (!client->connectTo(QHostAddress::LocalHost, port, smallReceiveBuffer))
        return nullptr;
    // The Host header names the loopback address and the port, and the handshake counts as taken
    // only when the status line contains " 101 ".
    if (!client->handshake({"Host: 127.0.0.1:" + QByteArray::number(port)}).contains(" 101 "))
        return nullptr;
    // The announcement ends with the modulation.
    if (!readUntil(*client, "modulation:0,am;"))
        return nullptr;
    return client;
}

// The announcement

void TestTciServer::announcementWordForWord_data()
{
    // reportsFirst makes the radio side report before the client connects.
    QTest::addColumn<bool>("reportsFirst");
    QTest::addColumn<QStringList>("expected");

    // The device, then the radio's state, then "ready;": what a client reads up to "ready;" tells
    // it the frequencies and the mode.
    const QStringList device{"vfo_limits:1000000,10000000000;", "if_limits:-48000,48000;", "trx_count:1;",
                             "channels_count:2;", "device:ZarerOruviv;"};
    const QString modes = "modulations_list:am,lsb,usb,cw,fm,nfm;";
    // A fresh server: frequencies 0, mode am, no split, transmit allowed.
    QTest::newRow("as started") << false << device + QStringList{"receive_only:false;",
                                                                 modes,
                                                                 "protocol:ExpertSDR3,2.0;",
                                                                 "vfo:0,0,0;",
                                                                 "vfo:0,1,0;",
                                                                 "modulation:0,am;",
                                                                 "trx:0,false;",
                                                                 "split_enable:0,false;",
                                                                 "ready;",
                                                                 "start;"};
    // The client sees the reported frequencies, mode, split and transmit bar, in the same order as
    // from a fresh server.
    QTest::newRow("after the radio reported, transmit barred")
            << true << device + QStringList{"receive_only:true;",
                                            modes,
                                            "protocol:ExpertSDR3,2.0;",
                                            "vfo:0,0,7074000;",
                                            "vfo:0,1,7075500;",
                                            "modulation:0,usb;",
                                            "trx:0,false;",
                                            "split_enable:0,true;",
                                            "ready;",
                                            "start;"};
}

void TestTciServer::announcementWordForWord()
{
    QFETCH(bool, reportsFirst);
    QFETCH(QStringList, expected);
    // All of these are posted to the server's thread before the client connects, so the
    // announcement carries them.
    if (reportsFirst) {
        // The server lives in another thread, so invokeMethod posts the call instead of making it.
        QMetaObject::invokeMethod(m_server, "updateVfoA", Q_ARG(int, 7074000));
        QMetaObject::invokeMethod(m_server, "updateVfoB", Q_ARG(int, 7075500));
        // A value of our own type crosses in the mailbox: Qt would copy it for its event queue here
        // and read it in the server's thread, a hand-over the thread sanitizer cannot see.
        atServer([this] { m_server->updateModulation(RadioInterface::USB); });
        atServer([this] { m_server->splitOn(); });
        atServer([this] { m_server->allowTx(false); });
    }
    const std::unique_ptr<TciTestClient> client = connectClient();
    QVERIFY(client);
    QCOMPARE(client->texts(), expected);
    // The log names the client by address and port.
    QVERIFY(m_log->contains("new client created: 127.0.0.1:"));
}

// Commands from the client

void TestTciServer::commandsFromTheClient_data()
{
    QTest::addColumn<bool>("allowTx");
    QTest::addColumn<QStringList>("messages");
    QTest::addColumn<QStringList>("replies");
    QTest::addColumn<QStringList>("emitted");
    QTest::addColumn<QStringList>("logged");

    // Adds one row; logged defaults to nothing and allowTx to transmit allowed.
    const auto row = [](const char *name, QStringList messages, QStringList replies, QStringList emitted,
                        QStringList logged = {}, bool allowTx = true) {
        QTest::newRow(name) << allowTx << messages << replies << emitted << logged;
    };
    row("vfo A", {"vfo:0,0,7074000;"}, {"vfo:0,0,7074000;"}, {"vfoAChanged 7074000"});
    row("vfo B", {"vfo:0,1,7074000;"}, {"vfo:0,1,7074000;"}, {"vfoBChanged 7074000"});
    // Channel 2 of receiver 1 is taken as VFO B as well.
    row("vfo of another channel is B", {"vfo:1,2,3573000;"}, {"vfo:1,2,3573000;"}, {"vfoBChanged 3573000"});
    // The read form of each command answers the value and changes nothing.
    row("vfo read", {"vfo:0,0,7074000;", "vfo:0,0;", "vfo:0,1;"},
        {"vfo:0,0,7074000;", "vfo:0,0,7074000;", "vfo:0,1,0;"}, {"vfoAChanged 7074000"});
    row("modulation read", {"modulation:0;"}, {"modulation:0,am;"}, {});
    row("trx read", {"trx:0;"}, {"trx:0,false;"}, {});
    // A transmit request is remembered: reading trx afterwards answers true.
    row("trx read while transmitting", {"trx:0,true;", "trx:0;"}, {"trx:0,true;", "trx:0,true;"},
        {"setTxOn"});
    row("split read", {"split_enable:0;"}, {"split_enable:0,false;"}, {});
    // Drive reads 100 until a client sets it.
    row("drive read", {"drive:0;", "drive:0,30;", "drive:0;"}, {"drive:0,100;", "drive:0,30;", "drive:0,30;"},
        {});
    row("rx enable read", {"rx_enable:0;"}, {"rx_enable:0,true;"}, {});
    // A frequency beyond int range reads as 0 and is passed on as 0, the same as the parser's
    // integer.
    row("vfo beyond 32 bits", {"vfo:0,0,99999999999;"}, {"vfo:0,0,0;"}, {"vfoAChanged 0"});
    row("upper case, as the document writes it", {"VFO:0,0,7074000;"}, {"vfo:0,0,7074000;"},
        {"vfoAChanged 7074000"});
    // The reply echoes the client's spelling, while the signal carries the matched modulation.
    row("modulation kept as sent", {"modulation:0,USB;"}, {"modulation:0,USB;"}, {"modulationChanged 3"});
    // A name that matches nothing changes nothing: the reply gives the current mode, and a log
    // line explains why.
    row("modulation outside the list is refused", {"modulation:0,digu;"}, {"modulation:0,am;"}, {},
        {"modulation digu is none the radio has; it stays am"});
    // start and stop reach the radio but get no reply; start is also logged as having none.
    row("start", {"start;"}, {}, {"startRadio"},
        {"??? command TCICommand(start, args: QList{}) reply is unknown"});
    row("stop", {"stop;"}, {}, {"stopRadio"});
    row("split", {"split_enable:0,true;", "split_enable:0;", "split_enable:0,false;"},
        {"split_enable:0,true;", "split_enable:0,true;", "split_enable:0,false;"},
        {"setSplitOn", "setSplitOff"});
    row("audio set-up taken",
        {"audio_samplerate:48000;", "audio_stream_sample_type:int16;", "audio_stream_channels:1;",
         "audio_stream_samples:512;"},
        {"audio_samplerate:48000;", "audio_stream_sample_type:int16;", "audio_stream_channels:1;",
         "audio_stream_samples:512;"},
        {});
    // Refused settings are answered with the value in force: 48000 Hz, float32, two channels, 1920
    // samples. 99 is refused just like 4096.
    row("audio set-up refused with the current value",
        {"audio_samplerate:12000;", "audio_stream_sample_type:int24;", "audio_stream_channels:3;",
         "audio_stream_samples:4096;", "audio_stream_samples:99;"},
        {"audio_samplerate:48000;", "audio_stream_sample_type:float32;", "audio_stream_channels:2;",
         "audio_stream_samples:1920;", "audio_stream_samples:1920;"},
        {});
    row("rx enable", {"rx_enable:0,true;"}, {"rx_enable:0,true;"}, {});
    row("rx sensors", {"rx_sensors_enable:true,500;"}, {"rx_sensors_enable:true,500;"}, {});
    // A non-numeric sensor interval is echoed as 0.
    row("tx sensors", {"tx_sensors_enable:false,abc;"}, {"tx_sensors_enable:false,0;"}, {});
    row("drive", {"drive:0,37.5;"}, {"drive:0,37.5;"}, {});
    row("drive not a number", {"drive:0,lots;"}, {"drive:0,0;"}, {});
    row("audio start and stop", {"audio_start:0;", "audio_stop:0;"}, {"audio_start:0;", "audio_stop:0;"}, {});
    // Commands only the server sends are not acted on: ready and protocol are logged as having no
    // reply, and vfo_limits gets no reply either.
    row("what the server announces is not taken", {"ready;protocol:x,1;vfo_limits:0,1;"}, {}, {},
        {"??? command TCICommand(ready, args: QList{}) reply is unknown",
         "??? command TCICommand(protocol, args: QList{x; 1; }) reply is unknown"});
    row("two in one message", {"vfo:0,0,7000000;modulation:0,cw;"}, {"vfo:0,0,7000000;", "modulation:0,cw;"},
        {"vfoAChanged 7000000", "modulationChanged 4"});
    row("split across messages", {"vfo:0,0,70", "00000;"}, {"vfo:0,0,7000000;"}, {"vfoAChanged 7000000"});
    row("split in three", {"modu", "lation:0,l", "sb;"}, {"modulation:0,lsb;"}, {"modulationChanged 2"});
    // Malformed names get no reply, only a warning.
    row("empty commands", {";;"}, {}, {}, {"unknown TCI command name: "});
    row("leading blank", {" vfo:0,0,7000000;"}, {}, {}, {"unknown TCI command name:  vfo"});
    row("transmit", {"trx:0,true;"}, {"trx:0,true;"}, {"setTxOn"});
    // A second request while already transmitting is echoed but keys nothing again, so there is
    // one setTxOn.
    row("transmit twice", {"trx:0,true;", "trx:0,true;"}, {"trx:0,true;", "trx:0,true;"}, {"setTxOn"});
    row("transmit and release", {"trx:0,true;trx:0,false;"}, {"trx:0,true;", "trx:0,false;"},
        {"setTxOn", "setTxOff"});
    // Releasing while not transmitting is echoed, with no setTxOff.
    row("release without transmit", {"trx:0,false;"}, {"trx:0,false;"}, {});
    row("transmit from tci", {"trx:0,true,tci;"}, {"trx:0,true,tci;"}, {"setTxOn"});
    // Only the source "tci" is taken: "mic" gets no reply, only a log line.
    row("transmit from the microphone is refused", {"trx:0,true,mic;"}, {}, {},
        {"TRX invalid source: mic, 'tci' supported only"});
    // With transmit barred, the reply reports false, and the program hears attemptTxWhenReadonly
    // instead of setTxOn.
    row("transmit barred", {"trx:0,true;"}, {"trx:0,false;"}, {"attemptTxWhenReadonly"}, {}, false);
    row("transmit barred, other source", {"trx:0,true,mic;"}, {}, {"attemptTxWhenReadonly"},
        {"TRX invalid source: mic"}, false);
}

void TestTciServer::commandsFromTheClient()
{
    QFETCH(bool, allowTx);
    QFETCH(QStringList, messages);
    QFETCH(QStringList, replies);
    QFETCH(QStringList, emitted);
    QFETCH(QStringList, logged);

    // Rows with transmit barred need a server started that way, in place of the one init made.
    if (!allowTx)
        startServer(false);
    const std::unique_ptr<TciTestClient> client = connectClient();
    QVERIFY(client);
    QCOMPARE(exchange(*client, messages), replies);
    QCOMPARE(m_signals, emitted);
    for (const QString &line : logged)
        QVERIFY2(m_log->contains(line), qPrintable(line + "\n" + m_log->lines().join('\n')));
    // None of the rows' input makes the server drop the client.
    QVERIFY(client->isConnected());
}

void TestTciServer::notificationsFromTheRadioSide_data()
{
    QTest::addColumn<QString>("slot");
    QTest::addColumn<int>("argument"); // -1: the slot takes none
    QTest::addColumn<QString>("expected");
    QTest::newRow("vfo A") << "updateVfoA" << 7074000 << "vfo:0,0,7074000;";
    QTest::newRow("vfo B") << "updateVfoB" << 14074000 << "vfo:0,1,14074000;";
    QTest::newRow("usb") << "updateModulation" << int(RadioInterface::USB) << "modulation:0,usb;";
    QTest::newRow("nfm") << "updateModulation" << int(RadioInterface::NFM) << "modulation:0,nfm;";
    QTest::newRow("unknown mode") << "updateModulation" << int(RadioInterface::UNKN)
                                  << "modulation:0,unknown;";
    QTest::newRow("panel transmits") << "pttOn" << -1 << "trx:0,true;";
    QTest::newRow("panel releases") << "pttOff" << -1 << "trx:0,false;";
    QTest::newRow("split on") << "splitOn" << -1 << "split_enable:0,true;";
}

void TestTciServer::notificationsFromTheRadioSide()
{
    QFETCH(QString, slot);
    QFETCH(int, argument);
    QFETCH(QString, expected);
    const std::unique_ptr<TciTestClient> client = connectClient();
    QVERIFY(client);
    const qsizetype before = client->texts().size();
    const QByteArray name = slot.toLatin1();
    // A negative argument picks the slots that take no parameters.
    if (argument < 0)
        QMetaObject::invokeMethod(m_server, name.constData());
    else if (slot == "updateModulation")
        atServer([this, argument] { m_server->updateModulation(RadioInterface::Modulation(argument)); });
    else
        QMetaObject::invokeMethod(m_server, name.constData(), Q_ARG(int, argument));
    // Waits for the expected text among those arriving after before.
    QVERIFY(client->waitForText(expected, waitMs, before));
    // Exactly one text arrives: the notification and nothing else.
    QCOMPARE(client->texts().size(), before + 1);
    // Nothing of it goes back out as a request of the client.
    QCOMPARE(m_signals, QStringList());
}

// Clients and addresses

void TestTciServer::secondClientIsRefusedWhileTheFirstWorks()
{
    const std::unique_ptr<TciTestClient> first = connectClient();
    QVERIFY(first);
    TciTestClient second;
    // The first client still holds the server when this one connects.
    second.open(TciTestClient::urlOf(QHostAddress::LocalHost, serverPort()));
    // The second client is closed with a normal code and gets no text, not even the announcement.
    QVERIFY(second.waitForClose());
    QCOMPARE(second.closeCode(), QWebSocketProtocol::CloseCodeNormal);
    QCOMPARE(second.texts(), QStringList());
    // QTRY is needed because the log line is written from the server's thread.
    QTRY_VERIFY(m_log->contains("server already has one client", log4cplus::WARN_LOG_LEVEL));

    // The first client keeps working after the refusal.
    QCOMPARE(exchange(*first, {"vfo:0,0,7000000;"}), QStringList{"vfo:0,0,7000000;"});
    QVERIFY(first->isConnected());

    // Once the first leaves, the next one is welcome.
    first->close();
    QTRY_VERIFY(m_log->contains("client disconnected: 127.0.0.1:", log4cplus::INFO_LOG_LEVEL));
    const std::unique_ptr<TciTestClient> third = connectClient();
    QVERIFY(third);
    // A full announcement is 15 texts. Index 8 is VFO A (after the 5 device lines, receive_only,
    // modulations_list and protocol), and it carries the frequency the first client set.
    QCOMPARE(third->texts().size(), 15);
    QCOMPARE(third->texts().at(8), QString("vfo:0,0,7000000;"));
}

void TestTciServer::stoppingTheServerClosesTheClient()
{
    const std::unique_ptr<TciTestClient> client = connectClient();
    QVERIFY(client);

    // The program stops the server and ends its thread: the client is told goodbye, not left
    // hanging on a socket nobody serves any more.
    QMetaObject::invokeMethod(m_server, &TCIServer::stop, Qt::QueuedConnection);
    // The join succeeds only if the server emitted stopped, which quits its thread.
    QVERIFY(joinThread(m_thread, QDeadlineTimer(waitMs)));
    QVERIFY(client->waitForClose(waitMs));
    QCOMPARE(client->closeCode(), QWebSocketProtocol::CloseCodeNormal);
    QVERIFY(m_log->contains("client disconnected: 127.0.0.1:", log4cplus::INFO_LOG_LEVEL));
}

void TestTciServer::listensOnLoopbackUnlessOpened_data()
{
    QTest::addColumn<bool>("allAddresses");
    QTest::addColumn<QString>("address"); // "other4"/"other6": an address of this machine's network
    QTest::addColumn<bool>("accepted");
    QTest::addColumn<QString>("logged");

    const QString loopback = QStringLiteral("listening on the loopback addresses 127.0.0.1 and ::1, port ");
    const QString every = QStringLiteral("listening on every address, port ");
    // Rows with allAddresses false use the server init started; the others restart it open.
    QTest::newRow("127.0.0.1") << false << "127.0.0.1" << true << loopback;
    QTest::newRow("::1") << false << "::1" << true << loopback;
    QTest::newRow("network address refused") << false << "other4" << false << loopback;
    QTest::newRow("network IPv6 address refused") << false << "other6" << false << loopback;
    QTest::newRow("network address when opened") << true << "other4" << true << every;
    QTest::newRow("network IPv6 address when opened") << true << "other6" << true << every;
    QTest::newRow("127.0.0.1 when opened") << true << "127.0.0.1" << true << every;
}

void TestTciServer::listensOnLoopbackUnlessOpened()
{
    QFETCH(bool, allAddresses);
    QFETCH(QString, address);
    QFETCH(bool, accepted);
    QFETCH(QString, logged);

    QHostAddress target(address);
    // The placeholders are replaced by a real address of this machine; if it has none, the row is
    // skipped.
    if (address == "other4" || address == "other6") {
        target = otherAddressOfThisMachine(address == "other4" ? QAbstractSocket::IPv4Protocol
                                                               : QAbstractSocket::IPv6Protocol);
        if (target.isNull())
            QSKIP("this machine has no such network address");
    }
    if (allAddresses)
        startServer(true, true);
    const quint16 port = serverPort();
    QVERIFY(port != 0);
    // The log line names the scope and ends with the port.
    QVERIFY2(m_log->contains(logged + QString::number(port), log4cplus::INFO_LOG_LEVEL),
             qPrintable(m_log->lines().join('\n')));
    QVERIFY(m_log->contains("server started", log4cplus::INFO_LOG_LEVEL));

    TciTestClient client;
    // open reports whether the connection was made; a refused one shows ConnectionRefusedError,
    // meaning nothing listens on that address at that port.
    QCOMPARE(client.open(TciTestClient::urlOf(target, port)), accepted);
    if (accepted)
        QVERIFY(client.waitForText("start;"));
    else
        QCOMPARE(client.socket().error(), QAbstractSocket::ConnectionRefusedError);
}

void TestTciServer::scopeChangesWhileRunning()
{
    const QHostAddress other = otherAddressOfThisMachine(QAbstractSocket::IPv4Protocol);
    if (other.isNull())
        QSKIP("this machine has no network address");
    const quint16 port = serverPort();
    const std::unique_ptr<TciTestClient> local = connectClient();
    QVERIFY(local);

    // Opened: the same port on every address; the client is let go, and may come back.
    QMetaObject::invokeMethod(m_server, "setListenOnAllAddresses", Q_ARG(bool, true));
    // Changing the scope drops the connected client with a normal close.
    QVERIFY(local->waitForClose(waitMs));
    QCOMPARE(local->closeCode(), QWebSocketProtocol::CloseCodeNormal);
    QTRY_VERIFY(m_log->contains("listening on every address, port " + QString::number(port)));
    TciTestClient remote;
    QVERIFY(remote.open(TciTestClient::urlOf(other, port)));
    QVERIFY(remote.waitForText("start;"));
    remote.close();
    QVERIFY(remote.waitForClose());

    // Closed again: only this machine.
    QMetaObject::invokeMethod(m_server, "setListenOnAllAddresses", Q_ARG(bool, false));
    // The loopback line now appears twice: once from when the server started, and once after the
    // scope is narrowed again.
    QTRY_VERIFY(m_log->count("listening on the loopback addresses 127.0.0.1 and ::1, port "
                             + QString::number(port))
                == 2);
    TciTestClient refused;
    // The network address is refused again, while loopback still connects.
    QVERIFY(!refused.open(TciTestClient::urlOf(other, port)));
    TciTestClient again;
    QVERIFY(again.open(TciTestClient::urlOf(QHostAddress::LocalHost, port)));
}

void TestTciServer::portTakenIsLoggedAndReported()
{
    // holder keeps a loopback port busy for the whole test, so the server below cannot take it.
    QTcpServer holder;
    QVERIFY(holder.listen(QHostAddress::LocalHost, 0));
    // Removes the server init started, and clears its log lines so that its "server started" line
    // cannot satisfy the check below.
    cleanup();
    m_log->clear();
    // Built by hand instead of through startServer: only listeningChanged is watched here.
    m_server = new TCIServer(holder.serverPort());
    // The server reports from its own thread: the reports are collected on this one, by a
    // receiver whose end takes any report still on its way with it.
    QList<QVariantList> reported;
    QObject collector;
    connect(m_server, &TCIServer::listeningChanged, &collector,
            [&reported](bool listening, quint16 port, const QString &problem) {
                reported.append({listening, port, problem});
            });
    m_thread = new QThread;
    m_server->moveToThread(m_thread);
    handOverWhenFinished(m_thread);
    connect(m_server, &TCIServer::stopped, m_thread, &QThread::quit, Qt::DirectConnection);
    connect(m_thread, &QThread::started, m_server, &TCIServer::start);
    m_thread->start();
    // The failure is logged at error level, and no "server started" line follows it.
    QTRY_VERIFY(m_log->contains("server start failed", log4cplus::ERROR_LOG_LEVEL));
    QVERIFY(!m_log->contains("server started"));
    QTRY_COMPARE(reported.size(), 1);
    // The first report: not listening, the taken port, and a non-empty description of the problem.
    QCOMPARE(reported.at(0).at(0).toBool(), false);
    QCOMPARE(reported.at(0).at(1).value<quint16>(), holder.serverPort());
    QVERIFY(!reported.at(0).at(2).toString().isEmpty());

    // Another port: listened on at once, without a restart, and a program reaches it there.
    QTcpServer probe;
    QVERIFY(probe.listen(QHostAddress::LocalHost, 0));
    const quint16 free = probe.serverPort();
    probe.close();
    // Posted to the server's thread; the change takes effect while the server runs, and it reports
    // listening on the new port.
    QMetaObject::invokeMethod(m_server, "setPort", Q_ARG(quint16, free));
    QTRY_COMPARE(reported.size(), 2);
    QCOMPARE(reported.at(1).at(0).toBool(), true);
    QCOMPARE(reported.at(1).at(1).value<quint16>(), free);
    TciTestClient program;
    QVERIFY(program.open(TciTestClient::urlOf(QHostAddress::LocalHost, free)));
    // m_server is left running, and cleanup stops it like any other.
    QVERIFY(program.waitForText("start;"));
}

// Audio

void TestTciServer::receiveAudioFrames_data()
{
    QTest::addColumn<QStringList>("messages");
    QTest::addColumn<bool>("panelTransmits");
    QTest::addColumn<bool>("flows");

    QTest::newRow("audio started") << QStringList{"audio_start:0;"} << false << true;
    QTest::newRow("not started") << QStringList{} << false << false;
    // Audio stops after audio_stop, while the client transmits and while the panel transmits, and
    // it flows again once the client releases.
    QTest::newRow("stopped again") << QStringList{"audio_start:0;", "audio_stop:0;"} << false << false;
    QTest::newRow("client transmits") << QStringList{"audio_start:0;", "trx:0,true;"} << false << false;
    QTest::newRow("panel transmits") << QStringList{"audio_start:0;"} << true << false;
    QTest::newRow("transmission over")
            << QStringList{"audio_start:0;", "trx:0,true;", "trx:0,false;"} << false << true;
}

void TestTciServer::receiveAudioFrames()
{
    QFETCH(QStringList, messages);
    QFETCH(bool, panelTransmits);
    QFETCH(bool, flows);

    const std::unique_ptr<TciTestClient> client = connectClient();
    QVERIFY(client);
    // pttOn is posted before the exchange starts.
    if (panelTransmits)
        QMetaObject::invokeMethod(m_server, &TCIServer::pttOn);
    exchange(*client, messages);

    // One 20 ms block with every kind of value, as the audio manager hands it over.
    std::vector<std::int16_t> samples(960);
    // i * 68 - 32768 runs from -32768 at i = 0 to 32444 at i = 959; samples 1 and 2 are then set
    // to 32767 and 0, so both extremes and zero appear.
    for (int i = 0; i < 960; ++i)
        samples[std::size_t(i)] = std::int16_t(i * 68 - 32768);
    samples[1] = 32767;
    samples[2] = 0;
    playFromAnotherThread(bytesOf(samples));

    // Then audio that surely flows: the first frame the client gets tells which block it was.
    const std::vector<std::int16_t> marker(960, 1234);
    // Whatever the row did, transmit is released on both sides and audio is started, so the marker
    // block reaches the client; the first receive frame then shows whether the earlier block did
    // too.
    QMetaObject::invokeMethod(m_server, &TCIServer::pttOff);
    exchange(*client, {"trx:0,false;", "audio_start:0;"});
    playFromAnotherThread(bytesOf(marker));
    // Frames are delivered from the server's thread, so QTRY waits for the first one.
    QTRY_VERIFY_WITH_TIMEOUT(!client->binaries(rxAudioType).isEmpty(), waitMs);

    const QByteArray frame = client->binaries(rxAudioType).first().bytes;
    // One block: 64 + 960 * 8 = 7744 bytes.
    QCOMPARE(frame.size(), 7744);
    // The header of one block for receiver 0: 48000 Hz, float32, 1920 values, type 1, two
    // channels. These are the same bytes packRxAudioStreamFloat32 builds for such a block.
    QCOMPARE(frame.left(64).toHex(), QByteArray("0000000080bb000003000000000000000000000080070000"
                                                "0100000002000000")
                                             + QByteArray(64, '0'));
    const std::vector<std::int16_t> &expected = flows ? samples : marker;
    for (int i = 0; i < 960; ++i) {
        // Each sample is divided by 32767, and the same float appears in both channels.
        const float value = float(expected[std::size_t(i)]) / 32767.0f;
        const char *at = frame.constData() + 64 + 8 * i;
        QCOMPARE(qFromLittleEndian<float>(at), value);
        QCOMPARE(qFromLittleEndian<float>(at + 4), value);
    }
}

void TestTciServer::chronoFramesWhileTheClientTransmits_data()
{
    QTest::addColumn<QString>("release");
    QTest::newRow("client releases") << "client";
    QTest::newRow("panel released first") << "panel";
    QTest::newRow("client leaves") << "leave";
}

void TestTciServer::chronoFramesWhileTheClientTransmits()
{
    QFETCH(QString, release);
    std::unique_ptr<TciTestClient> client = connectClient();
    QVERIFY(client);
    // Once transmit is on, the server sends chrono frames until transmit ends.
    QCOMPARE(exchange(*client, {"trx:0,true;"}), QStringList{"trx:0,true;"});

    // One every 20 ms at most: a busy machine may deliver fewer, never more.
    QElapsedTimer window;
    window.start();
    // Waits for ten frames, counting from the moment transmit was confirmed.
    QTRY_VERIFY_WITH_TIMEOUT(client->binaries(chronoType).size() >= 10, waitMs);
    const QList<TciTestClient::Binary> chrono = client->binaries(chronoType);
    // due is the number of 20 ms periods that have passed, and three frames of slack are allowed:
    // after 200 ms, up to 13.
    const double due = double(window.elapsed()) / 20.0;
    QVERIFY2(chrono.size() <= due + 3,
             qPrintable(QString("%1 chrono frames in %2 ms").arg(chrono.size()).arg(window.elapsed())));
    for (const TciTestClient::Binary &frame : chrono)
        QCOMPARE(frame.bytes, TCI::packTxChronoStreamFloat32(960, 0));

    // Leaving while transmitting must release transmit on the program's side: setTxOff, a warning,
    // and capture back to Off. A new client is then connected to check that no chrono frames reach
    // it.
    if (release == "leave") {
        client->close();
        client.reset();
        QTRY_VERIFY_WITH_TIMEOUT(m_signals.contains("setTxOff"), waitMs);
        QVERIFY(m_log->contains("client left while transmitting: transmit off", log4cplus::WARN_LOG_LEVEL));
        QTRY_COMPARE(AudioManager::getInstance()->captureType(), Off);
        client = connectClient();
        QVERIFY(client);
    } else {
        // The panel releases first, and the client's own release still follows.
        if (release == "panel")
            QMetaObject::invokeMethod(m_server, &TCIServer::pttOff);
        exchange(*client, {"trx:0,false;"});
    }
    // After the release, no chrono frames arrive for 120 ms, six periods.
    const qsizetype after = client->binaries(chronoType).size();
    QTest::qWait(120);
    QCOMPARE(client->binaries(chronoType).size(), after);
}

void TestTciServer::chronoFramesComeFiftyTimesASecond()
{
    // A digital-mode program sends one frame of transmit audio for each chrono frame, so the
    // chrono's rate is the rate of the transmitted audio: 50 frames of 960 samples a second. At
    // 40 ms the program would send half of what the radio plays, at 10 ms twice. Judged on the
    // count over two seconds (however long the wait took), which a busy machine's late frame
    // does not change.
    std::unique_ptr<TciTestClient> client = connectClient();
    QVERIFY(client);
    QCOMPARE(exchange(*client, {"trx:0,true;"}), QStringList{"trx:0,true;"});
    QTRY_VERIFY_WITH_TIMEOUT(!client->binaries(chronoType).isEmpty(), waitMs);
    const qsizetype before = client->binaries(chronoType).size();
    QElapsedTimer window;
    window.start();
    QTest::qWait(2000);
    const qsizetype frames = client->binaries(chronoType).size() - before;
    const qint64 elapsed = window.elapsed();
    // Transmit is released before judging, so the server is idle for the next test.
    exchange(*client, {"trx:0,false;"});
    // For example, 100 frames over 2000 ms give 50 a second; anything from 45 to 55 passes.
    const double perSecond = double(frames) * 1000.0 / double(elapsed);
    QVERIFY2(perSecond >= 45 && perSecond <= 55,
             qPrintable(QString("%1 chrono frames in %2 ms").arg(frames).arg(elapsed)));
}

void TestTciServer::aClientReleasedHearsOfItAndAsksAnew()
{
    std::unique_ptr<TciTestClient> client = connectClient();
    QVERIFY(client);
    QCOMPARE(exchange(*client, {"trx:0,true;"}), QStringList{"trx:0,true;"});
    // Two chrono frames show that transmit is running.
    QTRY_VERIFY_WITH_TIMEOUT(client->binaries(chronoType).size() >= 2, waitMs);
    // Only signals from here on count.
    m_signals.clear();

    // The client switched the transmitter off by itself (the time-out): the program hears it,
    // and its chrono frames end.
    qsizetype from = client->texts().size();
    // Queued into the server's thread.
    QMetaObject::invokeMethod(m_server, &TCIServer::releaseTransmit, Qt::QueuedConnection);
    QVERIFY(client->waitForText("trx:0,false;", waitMs, from));
    const qsizetype after = client->binaries(chronoType).size();
    QTest::qWait(120);
    QCOMPARE(client->binaries(chronoType).size(), after);
    // The release came from the client's side: nothing is switched back at it.
    QCOMPARE(m_signals, QStringList());

    // Asking again keys anew.
    QCOMPARE(exchange(*client, {"trx:0,true;"}), QStringList{"trx:0,true;"});
    // The release reset the server's transmit state, so the new request emits setTxOn again.
    QCOMPARE(m_signals, QStringList{"setTxOn"});
    exchange(*client, {"trx:0,false;"});
    // Nothing to release: nothing said.
    QMetaObject::invokeMethod(m_server, &TCIServer::releaseTransmit, Qt::QueuedConnection);
    // With no messages, only the sentinel goes out; an empty result means the second release sent
    // the client nothing.
    QCOMPARE(exchange(*client, {}), QStringList());
}

void TestTciServer::transmitToneReachesTheBox_data()
{
    // The kind of transmit frame the client builds, and whether the box should receive its audio.
    QTest::addColumn<int>("kind");
    QTest::addColumn<bool>("taken");
    QTest::newRow("interleaved, length counts values")
            << int(TciTestClient::TxFrameKind::InterleavedValues) << true;
    QTest::newRow("stereo pairs, channels 0") << int(TciTestClient::TxFrameKind::StereoPairs) << true;
    QTest::newRow("mono") << int(TciTestClient::TxFrameKind::Mono) << true;
    QTest::newRow("int16") << int(TciTestClient::TxFrameKind::Int16) << true;
    QTest::newRow("two seconds in a frame is dropped")
            << int(TciTestClient::TxFrameKind::TwoSeconds) << false;
}

void TestTciServer::transmitToneReachesTheBox()
{
    QFETCH(int, kind);
    QFETCH(bool, taken);
    // The link is opened on the first row and kept for the others.
    if (!m_link) {
        m_link = std::make_unique<DatagramLink>();
        QVERIFY(m_link->open(*m_config, this));
    }
    m_link->forget();

    const std::unique_ptr<TciTestClient> client = connectClient();
    QVERIFY(client);
    // The client answers each chrono frame with one frame of the given kind carrying a 1000 Hz
    // tone.
    client->answerChronoWithTone(TciTestClient::TxFrameKind(kind), 1000);
    QCOMPARE(exchange(*client, {"trx:0,true,tci;"}), QStringList{"trx:0,true,tci;"});
    // setTxOn is connected to setAudioCaptureTypeToTCI, so capture moves to Tci.
    QTRY_COMPARE(AudioManager::getInstance()->captureType(), Tci);
    // 50 frames are one second at 20 ms each; the dropped kind needs only a few.
    const int frames = taken ? 50 : 10;
    QTRY_VERIFY_WITH_TIMEOUT(client->answeredFrames() >= frames, waitMs);
    client->stopAnswering();
    exchange(*client, {"trx:0,false;"});
    // Read after answering has stopped and transmit has ended, so no later frame is counted.
    const int sent = client->answeredFrames();

    if (!taken) {
        QTest::qWait(100);
        // Nothing reaches the box, and the drop is logged once, not once per frame.
        QCOMPARE(m_link->receivedSamples().size(), std::size_t(0));
        QCOMPARE(m_log->count("transmit audio dropped"), 1);
        return;
    }
    // Every frame the client sent reaches the box, whole and in order; only the last may still be
    // on its way when the end of the transmission empties the queue.
    QTRY_VERIFY_WITH_TIMEOUT(int(m_link->receivedSamples().size()) >= (sent - 1) * 960, waitMs);
    // A short wait for anything still on its way, then one snapshot of the samples and the kinds.
    QTest::qWait(50);
    const std::vector<std::int16_t> received = m_link->receivedSamples();
    const QList<PayloadType> types = m_link->payloadTypes();
    // Never more than was sent, and always whole blocks of 960.
    QVERIFY(int(received.size()) <= sent * 960);
    QCOMPARE(received.size() % 960, std::size_t(0));
    QVERIFY(!types.isEmpty());
    // Each data datagram carried TCI audio as Opus.
    QCOMPARE(types.count(PayloadType::TciOpus), types.size());
    const double hertz = ToneMeter::frequency(received, 960);
    // The tone must measure within 5 Hz of the 1000 Hz sent.
    QVERIFY2(qAbs(hertz - 1000) < 5, qPrintable(QString("%1 Hz").arg(hertz)));
    // No holes: every 10 ms after the encoder's first frame carries the tone (RMS about 11600).
    QCOMPARE(ToneMeter::quietBlocks(received, 480, 8000, 960), 0);
}

void TestTciServer::replyToASetComesOnce()
{
    const std::unique_ptr<TciTestClient> client = connectClient();
    QVERIFY(client);
    // Each set is echoed once.
    QCOMPARE(exchange(*client, {"vfo:0,0,7074000;", "modulation:0,usb;"}),
             QStringList({"vfo:0,0,7074000;", "modulation:0,usb;"}));
    // The panel shows the new frequency and the box reports the mode: the client has them.
    QMetaObject::invokeMethod(m_server, "updateVfoA", Q_ARG(int, 7074000));
    atServer([this] { m_server->updateModulation(RadioInterface::USB); });
    // The confirmations match what the client set, so nothing is sent again.
    QCOMPARE(exchange(*client, {}), QStringList());
    // The box keeps another mode than the one asked for: the client is told.
    atServer([this] { m_server->updateModulation(RadioInterface::LSB); });
    // Only a difference is reported.
    QCOMPARE(exchange(*client, {}), QStringList{"modulation:0,lsb;"});
}

// A client as the protocol document describes one: it reads the announcement up to "ready;",
// queries, sets, chooses its audio format and starts audio.
void TestTciServer::clientOfTheProtocolDocument()
{
    TciTestClient client;
    QVERIFY(client.open(TciTestClient::urlOf(QHostAddress::LocalHost, serverPort())));
    QVERIFY(client.waitForText("ready;"));
    // The texts before "ready;", which is all a client of the document waits for.
    const QStringList announced = client.texts().first(client.texts().indexOf("ready;"));
    // Only presence is checked here, not order.
    for (const char *expected : {"trx_count:1;", "channels_count:2;", "receive_only:false;", "vfo:0,0,0;",
                                 "vfo:0,1,0;", "modulation:0,am;", "trx:0,false;", "split_enable:0,false;"})
        QVERIFY2(announced.contains(expected), expected);
    QVERIFY(client.waitForText("start;"));

    // Upper-case reads get lower-case answers and change nothing on the radio side.
    QCOMPARE(exchange(client, {"VFO:0,0;", "MODULATION:0;", "TRX:0;"}),
             QStringList({"vfo:0,0,0;", "modulation:0,am;", "trx:0,false;"}));
    QCOMPARE(m_signals, QStringList());
    // Sets echo the client's spelling, and each emits one signal.
    QCOMPARE(exchange(client, {"VFO:0,0,14074000;", "MODULATION:0,USB;"}),
             QStringList({"vfo:0,0,14074000;", "modulation:0,USB;"}));
    QCOMPARE(m_signals, QStringList({"vfoAChanged 14074000", "modulationChanged 3"}));

    // Each audio setting within range is taken and echoed, and then audio starts.
    QCOMPARE(exchange(client, {"AUDIO_SAMPLERATE:48000;", "AUDIO_STREAM_SAMPLE_TYPE:int16;",
                               "AUDIO_STREAM_CHANNELS:1;", "AUDIO_STREAM_SAMPLES:512;", "AUDIO_START:0;"}),
             QStringList({"audio_samplerate:48000;", "audio_stream_sample_type:int16;",
                          "audio_stream_channels:1;", "audio_stream_samples:512;", "audio_start:0;"}));
    // Two blocks of 20 ms: three frames of 512 mono int16 samples, the rest waits.
    const std::vector<std::int16_t> tone = ToneMeter::tone(700, 1920, 8000);
    playFromAnotherThread(bytesOf(std::vector<std::int16_t>(tone.begin(), tone.begin() + 960)));
    playFromAnotherThread(bytesOf(std::vector<std::int16_t>(tone.begin() + 960, tone.end())));
    // 1920 samples fill three frames of 512 (1536 samples); the other 384 wait.
    QTRY_COMPARE(client.binaries(rxAudioType).size(), 3);
    QByteArray samples;
    for (const TciTestClient::Binary &frame : client.binaries(rxAudioType)) {
        const TCI::StreamHeader header = TCI::unpackStreamHeader(frame.bytes);
        QCOMPARE(header.format, std::uint32_t(TCI::StreamSamplesFormat::Int16));
        QCOMPARE(header.channels, 1u);
        QCOMPARE(header.length, 512u);
        QCOMPARE(header.sampleRate, 48000u);
        QCOMPARE(frame.bytes.size(), TCI::StreamHeader::bytes + 512 * 2);
        samples += frame.bytes.mid(TCI::StreamHeader::bytes);
    }
    // The 1536 samples arrive in order, byte for byte as they were produced.
    QCOMPARE(samples, QByteArray(reinterpret_cast<const char *>(tone.data()), 1536 * 2));
    QVERIFY(client.isConnected());
}

// Programs that misbehave

void TestTciServer::backlogOfAClientThatStopsReadingIsBounded()
{
    // Pings unanswered and a full backlog are borne for long here: only the backlog is looked at.
    setClientLimits({.fullFor = std::chrono::minutes(1), .silentFor = std::chrono::minutes(1)});
    const std::unique_ptr<RawWebSocket> client = connectRawClient();
    QVERIFY(client);
    // The echo of audio_start confirms it before any audio is played.
    QVERIFY(client->sendText("audio_start:0;"));
    QVERIFY(readUntil(*client, "audio_start:0;"));

    // Six seconds of receive audio at once, and the program reads nothing of it.
    const int played = 300;
    playTaggedBlocks(1, played);
    // 193600 bytes are 25 receive frames of 7744 bytes each.
    QVERIFY(m_log->waitFor("is not reading: its oldest audio is dropped to keep what waits for it under "
                           "193600 bytes",
                           1, waitMs));

    // Reading again, it gets the newest audio in order; what it missed was dropped, all counted.
    QList<int> tags;
    // Reads until the frame of the last block, tag 300, arrives; an end or a time-out fails the
    // test.
    while (tags.isEmpty() || tags.last() != played) {
        const std::optional<RawWebSocket::Frame> frame = client->readFrame(waitMs);
        QVERIFY2(frame && frame->opcode >= 0, "the newest audio never came");
        if (frame->opcode == RawWebSocket::opBinary)
            tags.append(tagOf(frame->payload));
    }
    // Dropping takes the oldest frames, so what arrives stays in order.
    QVERIFY(std::is_sorted(tags.cbegin(), tags.cend()));
    // Half a second waited in the server (25 frames), and a few frames in the sockets' buffers.
    QVERIFY2(tags.size() <= 45, qPrintable(QString("%1 frames of %2 came").arg(tags.size()).arg(played)));
    QVERIFY(m_log->waitFor(" reads again; ", 1, waitMs));
    const QString caughtUp = m_log->matching(" reads again; ").first().message;
    // The number of dropped frames is taken from the log line: the text after the first "; ", up
    // to the next space.
    const int dropped = caughtUp.section("; ", 1).section(' ', 0, 0).toInt();
    // Each block played either arrived or was counted as dropped.
    QCOMPARE(tags.size() + dropped, played);
    // One warning for the whole stretch of not reading.
    QCOMPARE(m_log->count("is not reading"), 1);
    QVERIFY(client->sendText("rx_enable:0,true;"));
    // After all that, the connection still serves commands.
    QVERIFY2(readUntil(*client, "rx_enable:0,true;"), "the program was let go");
}

void TestTciServer::stuckClientIsLetGoAndItsTransmitReleased_data()
{
    using std::chrono::milliseconds;
    QTest::addColumn<QString>("stuck");
    QTest::addColumn<TCIClientConnection::Limits>("limits");
    QTest::addColumn<QString>("logged");

    // Each row bears the other ways of being stuck for long, so only its own one lets go.
    const milliseconds bearable = std::chrono::minutes(1);
    // Only fullFor is short here: one second with the backlog full.
    QTest::newRow("stops reading its audio")
            << "reading" << TCIClientConnection::Limits{.fullFor = milliseconds(1000), .silentFor = bearable}
            << "has not read its audio for 1 s: letting it go";
    // Pings go out every 100 ms, and one second without an answer lets the client go.
    QTest::newRow("stops answering pings") << "answering"
                                           << TCIClientConnection::Limits{.fullFor = bearable,
                                                                          .pingEvery = milliseconds(100),
                                                                          .silentFor = milliseconds(1000)}
                                           << "has not answered for 1 s: letting it go";
    // A backlog of 4096 bytes, and the program never reads the replies it provokes.
    QTest::newRow("reads none of its replies")
            << "replies"
            << TCIClientConnection::Limits{.backlogBytes = 4096, .fullFor = bearable, .silentFor = bearable}
            << "reads none of its replies: letting it go";
}

void TestTciServer::stuckClientIsLetGoAndItsTransmitReleased()
{
    QFETCH(QString, stuck);
    QFETCH(TCIClientConnection::Limits, limits);
    QFETCH(QString, logged);

    setClientLimits(limits);
    const std::unique_ptr<RawWebSocket> client = connectRawClient();
    QVERIFY(client);

    if (stuck == "reading") {
        // Audio fills what waits for it; the transmit it asks for then keeps the backlog full.
        QVERIFY(client->sendText("audio_start:0;"));
        QVERIFY(readUntil(*client, "audio_start:0;"));
        QDeadlineTimer deadline(waitMs);
        // Blocks are played 25 at a time until the server reports that the client is not reading,
        // or until waitMs passes.
        while (!m_log->contains("is not reading") && !deadline.hasExpired())
            playTaggedBlocks(1, 25);
    }
    // Transmit is requested so that its release on letting go can be checked.
    QVERIFY(client->sendText("trx:0,true;"));
    QTRY_VERIFY_WITH_TIMEOUT(m_signals.contains("setTxOn"), waitMs);
    if (stuck == "replies") {
        // Until the server lets it go and the sending fails.
        for (int i = 0; i < 20000 && client->sendText("rx_enable:0,true;"); ++i) {
        }
    }

    // Letting go ends the transmit with setTxOff.
    QTRY_VERIFY_WITH_TIMEOUT(m_signals.contains("setTxOff"), waitMs);
    QVERIFY2(m_log->contains(logged, log4cplus::WARN_LOG_LEVEL), qPrintable(m_log->lines().join('\n')));
    QVERIFY(m_log->contains("client left while transmitting: transmit off"));
    QTRY_COMPARE(AudioManager::getInstance()->captureType(), Off);

    // Its connection is gone, and the next program is welcome.
    QVERIFY2(readsToTheEnd(*client), "the connection is still open");
    // The client place is free again.
    QVERIFY(connectClient());
}

void TestTciServer::clientThatAnswersPingsStays()
{
    // Pings every 50 ms, and one second of silence allowed.
    setClientLimits(
            {.pingEvery = std::chrono::milliseconds(50), .silentFor = std::chrono::milliseconds(1000)});
    const std::unique_ptr<TciTestClient> client = connectClient();
    QVERIFY(client);
    // Silent itself for three times as long as a program may be, it answers every ping.
    QTest::qWait(3000);
    QVERIFY(client->isConnected());
    QCOMPARE(exchange(*client, {"vfo:0,0,7000000;"}), QStringList{"vfo:0,0,7000000;"});
    // No client was let go.
    QVERIFY(!m_log->contains("letting it go"));
}

void TestTciServer::handshakeOfWebPagesAndForeignHosts_data()
{
    QTest::addColumn<QList<QByteArray>>("headers"); // %1 stands for the port
    QTest::addColumn<QStringList>("allowedOrigins");
    QTest::addColumn<bool>("allAddresses");
    QTest::addColumn<QByteArray>("answer"); // "101", "403", or "1008": taken, then closed with that code
    QTest::addColumn<QString>("logged");

    using H = QList<QByteArray>;
    const QByteArray host = "Host: 127.0.0.1:%1";
    // No Origin header, as a program sends: taken.
    QTest::newRow("a program sends no origin")
            << H{host} << QStringList() << false << QByteArray("101") << "";
    // An Origin not on the list is refused with 403, and so is the literal "null".
    QTest::newRow("a web page") << H{host, "Origin: http://evil.example"} << QStringList() << false
                                << QByteArray("403") << "refused a web page from origin http://evil.example";
    QTest::newRow("a page opened from a file") << H{host, "Origin: null"} << QStringList() << false
                                               << QByteArray("403") << "refused a web page from origin null";
    // The listed origin matches even though the list writes it with a trailing slash.
    QTest::newRow("a listed page") << H{host, "Origin: http://localhost:8080"}
                                   << QStringList{"https://log.example", "http://localhost:8080/"} << false
                                   << QByteArray("101") << "";
    QTest::newRow("a page listed elsewhere")
            << H{host, "Origin: http://localhost:8081"} << QStringList{"http://localhost:8080"} << false
            << QByteArray("403") << "refused a web page from origin http://localhost:8081";
    // Hosts that name this machine by loopback are taken: localhost, [::1] and a 127.x.y.z
    // address.
    QTest::newRow("host localhost") << H{"Host: localhost:%1"} << QStringList() << false << QByteArray("101")
                                    << "";
    QTest::newRow("host ::1") << H{"Host: [::1]:%1"} << QStringList() << false << QByteArray("101") << "";
    QTest::newRow("host of another loopback address")
            << H{"Host: 127.1.2.3:%1"} << QStringList() << false << QByteArray("101") << "";
    // While only loopback is listened on, another name or address in Host passes the WebSocket
    // upgrade and is then closed with 1008.
    QTest::newRow("a name pointed at this machine")
            << H{"Host: rebound.example:%1"} << QStringList() << false << QByteArray("1008")
            << "refused a client that asked for host rebound.example";
    QTest::newRow("a network address")
            << H{"Host: 192.0.2.7:%1"} << QStringList() << false << QByteArray("1008")
            << "refused a client that asked for host 192.0.2.7";
    // Open to other computers, any Host is taken, but origins are still checked.
    QTest::newRow("any host when open to other computers")
            << H{"Host: radio-pc.example:%1"} << QStringList() << true << QByteArray("101") << "";
    QTest::newRow("no web page when open to other computers")
            << H{"Host: radio-pc.example:%1", "Origin: http://evil.example"} << QStringList() << true
            << QByteArray("403") << "refused a web page from origin http://evil.example";
}

void TestTciServer::handshakeOfWebPagesAndForeignHosts()
{
    QFETCH(QList<QByteArray>, headers);
    QFETCH(QStringList, allowedOrigins);
    QFETCH(bool, allAddresses);
    QFETCH(QByteArray, answer);
    QFETCH(QString, logged);

    if (allAddresses)
        startServer(true, true);
    // Posted to the server's thread; with an empty list, any page that sends an Origin is refused.
    QMetaObject::invokeMethod(m_server, "setAllowedOrigins", Q_ARG(QStringList, allowedOrigins));
    const quint16 port = serverPort();
    // Puts the port into each header.
    for (QByteArray &header : headers)
        header.replace("%1", QByteArray::number(port));

    // A page may knock again and again: it is logged once.
    for (int attempt = 0; attempt < 2; ++attempt) {
        RawWebSocket client;
        QVERIFY(client.connectTo(QHostAddress::LocalHost, port));
        const QByteArray status = client.handshake(headers);
        // The 1008 rows pass the upgrade, so they expect " 101 " too.
        QVERIFY2(status.contains(answer == "403" ? " 403 " : " 101 "), status.constData());
        QStringList texts;
        RawWebSocket::Frame last;
        // Collects texts until a frame that is not text, or until "start;", which ends the
        // announcement.
        for (;;) {
            const std::optional<RawWebSocket::Frame> frame = client.readFrame(waitMs);
            QVERIFY2(frame, "the server neither answered nor closed");
            last = *frame;
            if (last.opcode != RawWebSocket::opText || last.payload == "start;")
                break;
            texts.append(QString::fromUtf8(last.payload));
        }
        if (answer == "101") {
            // An accepted program gets the whole announcement, and one attempt is enough.
            QCOMPARE(last.payload, QByteArray("start;"));
            break;
        }
        // Nothing reached the program but its refusal.
        QCOMPARE(texts, QStringList());
        if (answer == "1008") {
            QCOMPARE(last.opcode, RawWebSocket::opClose);
            QCOMPARE(RawWebSocket::closeCodeOf(last), 1008);
        } else {
            // A 403 ends the connection without a close frame.
            QCOMPARE(last.opcode, -1);
        }
        // Exactly one log line after each attempt, so the second knock adds none.
        QTRY_COMPARE(m_log->count(logged), 1);
    }
    // Refusals are logged as warnings; accepted rows log no refusal at all.
    if (!logged.isEmpty())
        QVERIFY(m_log->contains(logged, log4cplus::WARN_LOG_LEVEL));
    else
        QVERIFY(!m_log->contains("refused"));
    // A refused page never took the place of a program.
    QVERIFY(connectClient());
}

QTEST_GUILESS_MAIN(TestTciServer)
#include "tst_tciserver.moc"
