/*
 * Runs the TCI WebSocket server for one client at a time: it listens on loopback or on all
 * addresses, admits a connection after origin and host checks, wraps it in a TCIClientConnection
 * and announces the radio's state. Commands are answered through reply(), which changes the kept
 * radio state and emits signals toward the radio side; updates from the radio side change the same
 * state and forward only changes. Receive PCM is framed and handed through a queued signal so it
 * is sent from the server's thread. Detaching a client whose TCI transmission runs turns transmit
 * off.
 */
#include "TCIServer.h"

#include "AudioManager.h"
#include "StreamHeader.h"

#include <QMutexLocker>
#include <QPointer>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTimerEvent>
#include <QWebSocket>
#include <QWebSocketCorsAuthenticator>

#include <log4cplus/loggingmacros.h>

#include <utility>

#include <sys/socket.h>

namespace {

// Refused origins and hosts logged by name; past this many, a page trying names is not worth more lines.
constexpr qsizetype refusalsLoggedByName = 256;

// The system's send buffer of a client's connection (it doubles the figure): a few audio frames.
// Grown on its own it would take megabytes of a program that stops reading, which it then gets
// seconds late once it reads again.
constexpr int sendBufferBytes = 32 * 1024;

// Connections accepted on the listening socket inherit its send buffer.
void limitSendBuffer(qintptr listening)
{
    ::setsockopt(int(listening), SOL_SOCKET, SO_SNDBUF, &sendBufferBytes, sizeof sendBufferBytes);
}

} // namespace

// Subscribed from construction, so newPcmData can arrive before any client; it returns early until
// one is attached and audio is started.
TCIServer::TCIServer(quint16 port)
    : QWebSocketServer(QStringLiteral("DezavUzavazIzirer"), QWebSocketServer::NonSecureMode, nullptr)
    , m_port(port)
    , m_logger(log4cplus::Logger::getInstance("TCIServer"))
{
    AudioManager::getInstance()->subscribePcmObserver(this);
    connect(this, &QWebSocketServer::newConnection, this, &TCIServer::createTCIClient);
    // Asked in the middle of the handshake: the answer decides between "101" and "403".
    connect(this, &QWebSocketServer::originAuthenticationRequired, this, &TCIServer::checkOrigin,
            Qt::DirectConnection);
    // Queued: each packed buffer is sent from the server's own thread, whichever thread emitted
    // it.
    connect(this, &TCIServer::readyAudioForClient, this, &TCIServer::sendData, Qt::QueuedConnection);
}

TCIServer::~TCIServer()
{
    LOG4CPLUS_DEBUG(m_logger, Q_FUNC_INFO);
    // Unsubscribed first, so no PCM arrives while the server winds down.
    AudioManager::getInstance()->unsubscribePcmObserver(this);
    // stop() also closes the listeners and lets the client go.
    if (isListening()) {
        stop();
        LOG4CPLUS_WARN(m_logger, "destroying while server is running");
    }
}

// Starting and stopping

void TCIServer::start()
{
    // Set even when listening fails, so a later port or scope change retries through listenAnew.
    m_started = true;
    if (!listenOnScope())
        return;
    LOG4CPLUS_INFO(m_logger, "server started");
}

bool TCIServer::listenOnScope()
{
    // Set before listen, so the first handshake already sees the scope in force.
    m_handshakePolicy.setLoopbackOnly(!m_allAddresses);
    const QHostAddress address(m_allAddresses ? QHostAddress::Any : QHostAddress::LocalHost);
    if (!listen(address, m_port)) {
        LOG4CPLUS_ERROR(m_logger, "server start failed");
        LOG4CPLUS_ERROR(m_logger, "cannot listen on " << address.toString().toStdString() << " port "
                                                      << m_port << ": " << errorString().toStdString());
        emit listeningChanged(false, m_port, errorString());
        return false;
    }
    // Set on the listening socket so the connections it accepts inherit it.
    limitSendBuffer(socketDescriptor());
    // A free port taken once stays this server's port when it listens anew.
    const quint16 port = serverPort();
    // A later setPort with this same number then returns early.
    m_port = port;
    if (m_allAddresses) {
        LOG4CPLUS_INFO(m_logger, "listening on every address, port " << port);
    } else if (listenOnIpv6Loopback(port)) {
        LOG4CPLUS_INFO(m_logger, "listening on the loopback addresses 127.0.0.1 and ::1, port " << port);
    } else {
        LOG4CPLUS_INFO(m_logger, "listening on the loopback address 127.0.0.1, port " << port);
    }
    emit listeningChanged(true, port, QString());
    return true;
}

bool TCIServer::listenOnIpv6Loopback(quint16 port)
{
    // Created once and kept across restarts; its sockets go to QWebSocketServer::handleConnection,
    // so they pass the same handshake and arrive through newConnection like the others.
    if (!m_ipv6Loopback) {
        m_ipv6Loopback = new QTcpServer(this);
        connect(m_ipv6Loopback, &QTcpServer::newConnection, this, [this] {
            while (QTcpSocket *socket = m_ipv6Loopback->nextPendingConnection())
                handleConnection(socket);
        });
    }
    // Binds the same port the IPv4 listener got.
    if (m_ipv6Loopback->listen(QHostAddress::LocalHostIPv6, port)) {
        limitSendBuffer(m_ipv6Loopback->socketDescriptor());
        return true;
    }
    LOG4CPLUS_INFO(m_logger, "no TCI on ::1: " << m_ipv6Loopback->errorString().toStdString());
    return false;
}

void TCIServer::closeListeners()
{
    if (m_ipv6Loopback)
        m_ipv6Loopback->close();
    // Emits closed(), which drops the client.
    close();
}

void TCIServer::stop()
{
    // Cleared first, so a later listenAnew does nothing until start() runs again.
    m_started = false;
    stopChrono();
    closeListeners();
    // The listeners report closed() through the event queue, which the thread's loop, quit on
    // stopped(), no longer runs: the client is closed and let go here, or its socket stays
    // open and is never deleted.
    cleanClientGarbage();
    LOG4CPLUS_DEBUG(m_logger, "stopping server");
    emit stopped();
}

void TCIServer::setListenOnAllAddresses(bool all)
{
    // An unchanged value returns early, so writing the same setting never drops the connected
    // client.
    if (all == m_allAddresses)
        return;
    m_allAddresses = all;
    listenAnew();
}

void TCIServer::setPort(quint16 port)
{
    if (port == m_port)
        return;
    m_port = port;
    listenAnew();
}

void TCIServer::setAllowedOrigins(const QStringList &origins)
{
    // Only handshakes from now on are checked against the new list; a connected client stays.
    m_handshakePolicy.setAllowedOrigins(origins);
}

void TCIServer::listenAnew()
{
    // Before start() only the setting changes; start() then listens with it.
    if (!m_started)
        return;
    closeListeners();
    listenOnScope();
}

// The one client

void TCIServer::createTCIClient()
{
    // Held for the whole loop; detachClient takes the same mutex, so it cannot run between a
    // client's attach and its announcement.
    QMutexLocker lock(&m_clientMutex);
    // Drains every pending socket: each is refused by host, refused because a client is already
    // attached, or attached.
    while (QWebSocket *socket = nextPendingConnection()) {
        if (!admitHost(socket))
            continue;
        if (m_client) {
            LOG4CPLUS_WARN(m_logger, "server already has one client");
            // The extra program gets a normal close; the attached client is untouched.
            socket->close(QWebSocketProtocol::CloseCodeNormal, QString());
            socket->deleteLater();
            continue;
        }
        attachClient(socket);
    }
}

void TCIServer::checkOrigin(QWebSocketCorsAuthenticator *authenticator)
{
    // Runs inside the handshake; returning without setAllowed(false) leaves the authenticator's
    // own default answer.
    const QString origin = authenticator->origin();
    if (m_handshakePolicy.admitsOrigin(origin))
        return;
    authenticator->setAllowed(false);
    if (firstRefusalOf(QStringLiteral("origin ") + origin))
        LOG4CPLUS_WARN(m_logger,
                       "refused a web page from origin "
                               << origin.toStdString()
                               << ": only origins listed in the setting tci/allowed_origins may connect");
}

bool TCIServer::admitHost(QWebSocket *client)
{
    // Checked once the handshake is done, from the host of the request URL; a refused socket is
    // closed as a policy violation and deleted later.
    const QString host = client->request().url().host();
    if (m_handshakePolicy.admitsHost(host))
        return true;
    if (firstRefusalOf(QStringLiteral("host ") + host))
        LOG4CPLUS_WARN(m_logger, "refused a client that asked for host "
                                         << host.toStdString()
                                         << ": the server listens on the loopback addresses only");
    client->close(QWebSocketProtocol::CloseCodePolicyViolated, QStringLiteral("host not allowed"));
    client->deleteLater();
    return false;
}

bool TCIServer::firstRefusalOf(const QString &what)
{
    // Origins and hosts share one set and one cap, the prefix keeping "origin x" and "host x"
    // apart; past 256 names refusals go on but are no longer logged.
    if (m_refusalsLogged.contains(what) || m_refusalsLogged.size() >= refusalsLoggedByName)
        return false;
    m_refusalsLogged.insert(what);
    return true;
}

void TCIServer::attachClient(QWebSocket *client)
{
    // Both caps are set before the first message can be read.
    client->setMaxAllowedIncomingMessageSize(maxIncomingMessageBytes);
    client->setMaxAllowedIncomingFrameSize(maxIncomingMessageBytes);
    // Owned by the server, and the connection reparents the socket to itself, so deleting the
    // connection deletes both.
    m_client = new TCIClientConnection(client, m_clientLimits, this);
    // newPcmData reads this flag rather than m_client.
    m_clientAttached = true;
    // Each new client gets its own one transmit-refusal log line.
    m_txRefusalLogged = false;
    connect(client, &QWebSocket::disconnected, this, &TCIServer::cleanClientGarbage);
    // UniqueConnection keeps a single handler across many attaches.
    connect(this, &QWebSocketServer::closed, this, &TCIServer::cleanClientGarbage, Qt::UniqueConnection);
    connect(client, &QWebSocket::textMessageReceived, this, &TCIServer::parseTCICommand);
    connect(client, &QWebSocket::binaryMessageReceived, this, &TCIServer::handleBinaryMessage);
    // Queued: the connection says so in the middle of sending, maybe while the client is announced.
    connect(
            m_client, &TCIClientConnection::stuck, this,
            [this, connection = QPointer(m_client)](const QString &why) {
                // The QPointer and the comparison drop a stuck() that arrives after this
                // connection was detached or replaced.
                if (connection && connection == m_client)
                    letGoOfStuckClient(why);
            },
            Qt::QueuedConnection);
    LOG4CPLUS_DEBUG(m_logger, "new client created: " << m_client->identity());
    // Announced while createTCIClient still holds the mutex, so no detach comes before "ready".
    announce();
}

void TCIServer::announce()
{
    // The device first, then the radio's state, then "ready": a client that reads up to
    // "ready;" knows the frequencies, the mode and whether it transmits.
    sendCommand(makeVfoLimitsCommand(m_vfoMin, m_vfoMax));
    sendCommand(makeIfLimitsCommand(m_sampleRate));
    sendCommand(makeTrxCountCommand(m_trxCount));
    sendCommand(makeChannelCountCommand(m_channelCount));
    sendCommand(makeDeviceCommand(QStringLiteral("ZarerOruviv")));
    sendCommand(makeReceiveOnlyCommand(m_receiveOnly));
    sendCommand(makeModulationListCommand(modulationNames()));
    sendCommand(makeProtocolCommand());
    sendCommand(makeVfoCommand(m_trx, 0, m_radio.vfoA));
    sendCommand(makeVfoCommand(m_trx, 1, m_radio.vfoB));
    sendCommand(makeModulationCommand(m_trx, modulationName(m_radio.modulation)));
    sendCommand(makeTrxCommand(m_trx, m_transmit));
    sendCommand(makeSplitEnableCommand(m_trx, m_radio.split));
    sendCommand(makeReadyCommand());
    sendCommand(makeStartCommand());
}

void TCIServer::cleanClientGarbage()
{
    // A normal close, reached on the socket's disconnect and on the server's closed().
    detachClient(false);
}

void TCIServer::letGoOfStuckClient(const QString &why)
{
    // Logged before detaching, while m_client still points at the stuck connection.
    LOG4CPLUS_WARN(m_logger,
                   "client " << m_client->identity() << " " << why.toStdString() << ": letting it go");
    // A closing handshake would wait behind everything the client does not read.
    detachClient(true);
}

void TCIServer::detachClient(bool abort)
{
    QMutexLocker lock(&m_clientMutex);
    if (!m_client)
        return;
    // Taken out of m_client first, so sendCommand and sendData have no target from here on.
    TCIClientConnection *connection = std::exchange(m_client, nullptr);
    m_clientAttached = false;
    QWebSocket *client = connection->socket();
    // Closing must not call back into this object, whichever signal brought us here.
    disconnect(client, nullptr, this, nullptr);
    disconnect(connection, nullptr, this, nullptr);
    // abort drops the connection at once; otherwise a close handshake is sent only while still
    // connected.
    if (abort)
        client->abort();
    else if (client->state() == QAbstractSocket::ConnectedState)
        client->close(QWebSocketProtocol::CloseCodeNormal, QString());
    // Deleted later, as this may run inside one of the socket's own signals; identity() below is
    // still readable for that reason.
    connection->deleteLater();
    LOG4CPLUS_INFO(m_logger, "client disconnected: " << connection->identity());
    // The parser is cleared so the next client starts from its own data.
    m_parser.clear();
    releaseTransmitOfGoneClient();
}

void TCIServer::releaseTransmitOfGoneClient()
{
    // A running chrono timer marks a transmission started through TCI; a transmission from pttOn
    // starts none and is left alone.
    if (m_chronoTimerId < 0)
        return;
    stopChrono();
    // exchange reads and clears in one step; setTxOff is emitted only if transmit was on.
    if (m_transmit.exchange(false)) {
        LOG4CPLUS_WARN(m_logger, "client left while transmitting: transmit off");
        emit setTxOff();
    }
}

void TCIServer::sendCommand(const TCI::Command &command)
{
    // Without a client the message is dropped; nothing is kept for the next one.
    if (m_client)
        m_client->sendText(command.encode());
}

void TCIServer::sendData(QByteArray data)
{
    if (m_client)
        m_client->sendAudio(data);
}

// Commands from the client

void TCIServer::parseTCICommand(QString data)
{
    // The loop answers every complete command the parser now holds, in order.
    m_parser.addData(data);
    while (const std::optional<TCI::Command> command = m_parser.nextCommand()) {
        // Unknown commands are logged and get no reply.
        if (command->isUnknown()) {
            LOG4CPLUS_ERROR(m_logger, command->toString().toStdString() << " skip unknown command");
            continue;
        }
        const TCI::Command answer = reply(*command);
        // An invalid Command means no reply; Start, Stop and the announced values return one.
        if (answer.isValid())
            sendCommand(answer);
        else
            LOG4CPLUS_WARN(m_logger,
                           "??? command " << command->toString().toStdString() << " reply is unknown");
    }
}

TCI::Command TCIServer::reply(const TCI::Command &command)
{
    using TCI::CommandId;
    switch (command.id) {
    // Start and Stop only emit; the client gets no acknowledgement.
    case CommandId::Start:
        emit startRadio();
        return {};
    case CommandId::Stop:
        emit stopRadio();
        return {};
    case CommandId::SplitEnable:
        return handleSplit(command);
    case CommandId::RxEnable:
        // Both channels of the one receiver are always on.
        return makeRxEnableCommand(command.integer(0), command.hasArguments(2) ? command.boolean(1) : true);
    // Sensor enables are only echoed back.
    case CommandId::RxSensorsEnable:
        return makeRxSensorsEnable(command.boolean(0), command.integer(1));
    case CommandId::TxSensorsEnable:
        return makeTxSensorsEnable(command.boolean(0), command.integer(1));
    case CommandId::Trx:
        return handleTrx(command);
    case CommandId::Vfo:
        return handleVfo(command);
    case CommandId::AudioStart:
        // The flag gates newPcmData: receive audio flows only between AudioStart and AudioStop.
        m_audioStarted = true;
        return makeAudioStartCommand(command.integer(0));
    case CommandId::AudioStop:
        m_audioStarted = false;
        return makeAudioStopCommand(command.integer(0));
    case CommandId::Modulation:
        return handleModulation(command);
    case CommandId::Drive:
        return handleDrive(command);
    case CommandId::AudioSampleRate:
    case CommandId::AudioStreamSampleType:
    case CommandId::AudioStreamChannels:
    case CommandId::AudioStreamSamples:
        return handleAudioSetting(command);
    default:
        // What the server announces itself is not taken from clients.
        return {};
    }
}

TCI::Command TCIServer::handleTrx(const TCI::Command &command)
{
    // With only the receiver given this is a read, answered with m_transmit.
    const int trx = command.integer(0);
    if (!command.hasArguments(2))
        return makeTrxCommand(trx, m_transmit);
    const bool wanted = command.boolean(1);
    const QString source = command.text(2);
    bool tx = wanted;
    // On a receive-only radio a request for TX on becomes TX off, and the attempt is signalled.
    if (wanted && m_receiveOnly) {
        emit attemptTxWhenReadonly();
        tx = false;
    }
    // Checked after the receive-only signal but before any state changes; such a request gets no
    // reply.
    if (!source.isEmpty() && source != QLatin1String("tci")) {
        LOG4CPLUS_WARN(m_logger, "TRX invalid source: " << source.toStdString() << ", 'tci' supported only");
        return {};
    }
    // Only a change emits setTxOn or setTxOff, and chrono frames run exactly while TCI holds TX
    // on.
    if (tx != m_transmit) {
        m_transmit = tx;
        if (tx) {
            startChrono();
            emit setTxOn();
        } else {
            stopChrono();
            emit setTxOff();
        }
    } else if (!tx) {
        // Released on the panel first: the client's own release still ends its chrono frames.
        stopChrono();
    }
    // The reply carries the state applied, so TX on asked of a receive-only radio is answered with
    // off.
    return makeTrxCommand(trx, tx, source);
}

TCI::Command TCIServer::handleVfo(const TCI::Command &command)
{
    const int trx = command.integer(0);
    const int channel = command.integer(1);
    // Any channel other than 0 is taken as VFO B.
    int &vfo = channel == 0 ? m_radio.vfoA : m_radio.vfoB;
    // The read form names the channel only.
    if (!command.hasArguments(3))
        return makeVfoCommand(trx, channel, vfo);
    const int frequency = command.integer(2);
    // Stored before emitting, so when the radio side reports the same value, updateVfoA or
    // updateVfoB does not send it back.
    vfo = frequency;
    if (channel == 0)
        emit vfoAChanged(frequency);
    else
        emit vfoBChanged(frequency);
    return makeVfoCommand(trx, channel, frequency);
}

TCI::Command TCIServer::handleModulation(const TCI::Command &command)
{
    const int trx = command.integer(0);
    const TCI::Command current = makeModulationCommand(trx, modulationName(m_radio.modulation));
    if (!command.hasArguments(2))
        return current;
    const QString name = command.text(1);
    // Names the radio does not know map to UNKN; the mode stays and the current one is the reply.
    const RadioInterface::Modulation modulation = modulationFromName(name);
    if (modulation == RadioInterface::UNKN) {
        LOG4CPLUS_WARN(m_logger, "modulation " << name.toStdString() << " is none the radio has; it stays "
                                               << modulationName(m_radio.modulation).toStdString());
        return current;
    }
    // Sent to the box; the panel and the other programs follow what the box reports.
    m_radio.modulation = modulation;
    emit modulationChanged(modulation);
    // Replies with the name as the client wrote it.
    return makeModulationCommand(trx, name);
}

TCI::Command TCIServer::handleSplit(const TCI::Command &command)
{
    const int trx = command.integer(0);
    // Only a change emits; a repeated set still gets the current state back.
    if (command.hasArguments(2)) {
        const bool on = command.boolean(1);
        if (on != m_radio.split) {
            m_radio.split = on;
            if (on)
                emit setSplitOn();
            else
                emit setSplitOff();
        }
    }
    return makeSplitEnableCommand(trx, m_radio.split);
}

TCI::Command TCIServer::handleDrive(const TCI::Command &command)
{
    // The box has no power setting: the value is kept for the client's reads only.
    if (command.hasArguments(2))
        m_drive = command.real(1);
    return makeDriveCommand(command.integer(0), m_drive);
}

TCI::Command TCIServer::handleAudioSetting(const TCI::Command &command)
{
    // A set carries at least one argument; with none, each case only reports the current value.
    const bool set = command.hasArguments(1);
    switch (command.id) {
    case TCI::CommandId::AudioSampleRate:
        // Receive audio is 48 kHz only; any other rate is answered with it.
        return makeAudioSampleRateCommand(m_sampleRate);
    case TCI::CommandId::AudioStreamSampleType: {
        // Compared lower-cased, so "Float32" and "INT16" are taken; any other name keeps the type
        // and gets the current one back.
        const QString name = command.text(0).toLower();
        if (set && name == QLatin1String("int16"))
            m_rxSampleType = static_cast<std::uint32_t>(TCI::StreamSamplesFormat::Int16);
        else if (set && name == QLatin1String("float32"))
            m_rxSampleType = static_cast<std::uint32_t>(TCI::StreamSamplesFormat::Float32);
        return makeAudioStreamSampleTypeCommand(TCI::streamSamplesFormatName(m_rxSampleType));
    }
    case TCI::CommandId::AudioStreamChannels: {
        const int channels = command.integer(0);
        // Only mono or stereo; any other count is answered with the current one.
        if (set && (channels == 1 || channels == 2))
            m_rxChannels = channels;
        return makeAudioStreamChannelsCommand(m_rxChannels);
    }
    case TCI::CommandId::AudioStreamSamples: {
        const int values = command.integer(0);
        // A value outside the framer's range keeps the previous one.
        if (set && values >= RxAudioFramer::fewestValues && values <= RxAudioFramer::mostValues)
            m_rxValuesPerFrame = values;
        return makeAudioStreamSamplesCommand(m_rxValuesPerFrame);
    }
    default:
        return {};
    }
}

TCI::RxAudioFormat TCIServer::rxAudioFormat() const
{
    // Read through atomic loads, as newPcmData and the chrono ticks both call it.
    return TCI::RxAudioFormat{static_cast<TCI::StreamSamplesFormat>(m_rxSampleType.load()),
                              static_cast<std::uint32_t>(m_rxChannels.load())};
}

// Audio

void TCIServer::startChrono()
{
    // Stopping first keeps at most one chrono timer, whatever the order of calls.
    stopChrono();
    m_txRefusalLogged = false;
    // Each tick sends one chrono frame.
    m_chronoTimerId = startTimer(m_chronoInterval, Qt::PreciseTimer);
}

void TCIServer::stopChrono()
{
    if (m_chronoTimerId < 0)
        return;
    killTimer(m_chronoTimerId);
    m_chronoTimerId = -1;
}

void TCIServer::timerEvent(QTimerEvent *event)
{
    // Timers other than the chrono belong to the base class.
    if (event->timerId() != m_chronoTimerId) {
        QWebSocketServer::timerEvent(event);
        return;
    }
    // Goes through the same queue as receive audio, so a full backlog can drop chrono frames too.
    sendData(TCI::packTxChronoStream(static_cast<std::uint32_t>(m_chronoLength),
                                     static_cast<std::uint32_t>(m_trx), rxAudioFormat()));
}

void TCIServer::newPcmData(const Buffer &pcm)
{
    // No receive audio while transmitting, without an attached client, or before AudioStart.
    if (!m_audioStarted || m_transmit || !m_clientAttached)
        return;
    const TCI::RxAudioFormat format = rxAudioFormat();
    const auto receiver = static_cast<std::uint32_t>(m_trx);
    // The byte count halves into 16-bit values: 1920 bytes feed 960 values. The callback packs
    // each frame the framer hands out in the format read above.
    m_rxFramer.feed(reinterpret_cast<const std::int16_t *>(pcm.data()), pcm.size() / 2, m_rxValuesPerFrame,
                    int(format.channels), [&](const std::int16_t *samples, std::size_t count) {
                        emit readyAudioForClient(TCI::packRxAudioStream(samples, count, receiver, format));
                    });
}

void TCIServer::handleBinaryMessage(QByteArray message)
{
    const TCI::StreamHeader header = TCI::unpackStreamHeader(message);
    // Only TX audio frames are taken, while transmit is on and allowed; anything else is ignored
    // without a log.
    if (header.type != static_cast<std::uint32_t>(TCI::StreamType::TxAudioStream) || !m_transmit
        || m_receiveOnly)
        return;
    const int samples = TCI::unpackTxAudioStreamData(m_txSamples, header, message);
    // A negative count is a refusal code, passed on to dropTxFrame.
    if (samples < 0) {
        dropTxFrame(samples, header.toString());
        return;
    }
    // The samples are 16-bit, so the byte count is twice the sample count; an empty frame adds
    // nothing.
    if (samples > 0)
        AudioManager::getInstance()->addPcmData(reinterpret_cast<const unsigned char *>(m_txSamples.data()),
                                                std::size_t(samples) * 2, Tci);
}

void TCIServer::dropTxFrame(int refusal, const QString &header)
{
    // Once per transmission: a client sending what cannot be taken sends it 50 times a second.
    if (m_txRefusalLogged)
        return;
    m_txRefusalLogged = true;
    // Any refusal other than UnsupportedFormat is reported as an oversized frame.
    const char *why = refusal == TCI::UnsupportedFormat ? "only float32 and int16 samples are taken"
                                                        : "more than a second of audio in one frame";
    LOG4CPLUS_WARN(m_logger, "transmit audio dropped, " << why << ": " << header.toStdString());
}

// Notifications from the radio side

void TCIServer::updateVfoA(int freqHz)
{
    // A value the client already has (it set it, or was told) is not sent again.
    if (freqHz == m_radio.vfoA)
        return;
    m_radio.vfoA = freqHz;
    sendCommand(makeVfoCommand(m_trx, 0, freqHz));
}

void TCIServer::updateVfoB(int freqHz)
{
    // Same rule as VFO A.
    if (freqHz == m_radio.vfoB)
        return;
    m_radio.vfoB = freqHz;
    sendCommand(makeVfoCommand(m_trx, 1, freqHz));
}

void TCIServer::updateModulation(RadioInterface::Modulation modulation)
{
    // An unchanged mode is not resent, as with the VFOs.
    if (modulation == m_radio.modulation)
        return;
    m_radio.modulation = modulation;
    sendCommand(makeModulationCommand(m_trx, modulationName(modulation)));
}

void TCIServer::splitOn()
{
    updateSplit(true);
}

void TCIServer::splitOff()
{
    updateSplit(false);
}

void TCIServer::updateSplit(bool on)
{
    // Also skips the echo of a split the client set itself in handleSplit.
    if (on == m_radio.split)
        return;
    m_radio.split = on;
    sendCommand(makeSplitEnableCommand(m_trx, on));
}

void TCIServer::allowTx(bool isAllow)
{
    // Affects later TRX requests and transmit audio only; a running transmission is not stopped
    // here.
    m_receiveOnly = !isAllow;
}

void TCIServer::pttOn()
{
    // Sets transmit without the chrono timer, so a client leaving does not turn this transmission
    // off.
    m_transmit = true;
    // Sent even when transmit was already on, unlike the VFO and mode updates.
    sendCommand(makeTrxCommand(m_trx, true));
}

void TCIServer::pttOff()
{
    m_transmit = false;
    sendCommand(makeTrxCommand(m_trx, false));
}

void TCIServer::releaseTransmit()
{
    // The chrono stops even when transmit was already off; the client is told only if it was on.
    stopChrono();
    if (!m_transmit.exchange(false))
        return;
    LOG4CPLUS_INFO(m_logger, "transmit released by the client");
    sendCommand(makeTrxCommand(m_trx, false));
}
