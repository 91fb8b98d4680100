/*
 * Runs the client side of the control connection to the remote box. connectToRadio creates the
 * socket and its timers on first use and starts each attempt from a clean state. readData first
 * waits for three version bytes; checkVersion accepts the box, turns on keep-alive and logs in
 * once the password is known. Later bytes go through m_stream, and each parsed task is emitted on
 * the signal for its destination. Each handed-out task is charged to a shared budget until its
 * receivers let it go. Errors and timeouts schedule a retry, a settings change reconnects once the
 * changes have settled, and leaving sends transmit off and reports the outcome through the unkey
 * handshake.
 */
#include "TcpClient.h"

#include "Config.h"
#include "UnkeyHandshake.h"

#include <QHostAddress>
#include <QMetaEnum>
#include <QTcpSocket>
#include <QTimer>

#include <log4cplus/loggingmacros.h>

#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/socket.h>

namespace {

// Keep-alive timings of the control connection, in seconds and probes.
constexpr int keepAliveIdle = 5;
// With these values a peer that has gone silent is given up after about 5 + 6 × 6 = 41 seconds:
// the first probe comes after 5 idle seconds, then six unanswered probes follow 6 seconds apart.
constexpr int keepAliveInterval = 6;
constexpr int keepAliveProbes = 6;

// Room given to each read from the socket.
constexpr qint64 readChunk = 64 * 1024;

// How soon reading resumes to look whether the receivers have caught up.
constexpr int resumeIntervalMs = 5;

// Reads the low three bytes as major, minor and patch, so 0x010402 is shown as "1.4.2".
QString versionText(int version)
{
    return QStringLiteral("%1.%2.%3")
            .arg((version >> 16) & 0xFF)
            .arg((version >> 8) & 0xFF)
            .arg(version & 0xFF);
}

} // namespace

TcpClient::TcpClient(QObject *parent)
    : QObject(parent)
    , m_logger(log4cplus::Logger::getInstance("TcpClient"))
{}

// The socket is created without a parent, so only this destructor frees it; any timer not yet
// created is still null, and deleting null does nothing.
TcpClient::~TcpClient()
{
    delete m_socket;
    delete m_reconnectTimer;
    delete m_connectTimer;
    delete m_resumeTimer;
    delete m_settleTimer;
}

// A value set before the first connection is kept until the timer is created; after that it also
// changes the existing timer.
void TcpClient::setRetryInterval(int milliseconds)
{
    m_retryIntervalMs = milliseconds;
    if (m_reconnectTimer)
        m_reconnectTimer->setInterval(milliseconds);
}

void TcpClient::setConnectTimeout(int milliseconds)
{
    m_connectTimeoutMs = milliseconds;
    if (m_connectTimer)
        m_connectTimer->setInterval(milliseconds);
}

void TcpClient::setHandOutBudget(qint64 bytes)
{
    m_handOutBudget = bytes;
}

void TcpClient::setUnkeyHandshake(std::shared_ptr<UnkeyHandshake> handshake)
{
    m_unkeyHandshake = std::move(handshake);
}

void TcpClient::setSettleInterval(int milliseconds)
{
    m_settleIntervalMs = milliseconds;
    if (m_settleTimer)
        m_settleTimer->setInterval(milliseconds);
}

// With no configuration an empty Target comes back. The password is part of the snapshot, so a
// changed password alone counts as a new target.
TcpClient::Target TcpClient::targetInSettings()
{
    const Config *config = Config::instance();
    if (!config)
        return {};
    return {config->address(), config->tcpPort(), config->udpPort(), config->user(), config->password()};
}

void TcpClient::handleSettingsChanged()
{
    // Changes are ignored before the first connection, when there is no socket yet, and after
    // finalise.
    if (m_finalised || !m_socket)
        return;
    if (!m_settleTimer) {
        m_settleTimer = new QTimer(this);
        m_settleTimer->setSingleShot(true);
        m_settleTimer->setInterval(m_settleIntervalMs);
        connect(m_settleTimer, &QTimer::timeout, this, &TcpClient::applySettledSettings);
    }
    // Restarting the single-shot timer folds a burst of changes into one application, made one
    // settle interval after the last change.
    m_settleTimer->start();
}

void TcpClient::applySettledSettings()
{
    if (m_finalised)
        return;
    const Target wanted = targetInSettings();
    // The comparison is against the target actually in use, including credentials that login
    // refreshed.
    if (wanted == m_target)
        return;
    LOG4CPLUS_INFO(m_logger, "Remote box settings changed: connecting to " << wanted.address.toStdString()
                                                                           << ":" << wanted.tcpPort << " as "
                                                                           << wanted.user.toStdString());
    const bool wasConnected = m_socket->state() == QAbstractSocket::ConnectedState;
    m_reconnectTimer->stop();
    m_connectTimer->stop();
    // The link to the old box ends here: the panel and the datagram channel follow it.
    m_socket->blockSignals(true);
    // With signals blocked, the abort triggers neither handleDisconnected nor handleSocketError,
    // which would emit disconnectedRadio again and start a retry to the old box.
    m_socket->abort();
    m_socket->blockSignals(false);
    if (wasConnected)
        emit disconnectedRadio();
    // The new attempt reads its target from the settings again.
    connectToRadio();
}

void TcpClient::createConnection()
{
    m_reconnectTimer = new QTimer(this);
    m_reconnectTimer->setSingleShot(true);
    m_reconnectTimer->setInterval(m_retryIntervalMs);

    // This socket has no parent; the destructor deletes it.
    m_socket = new QTcpSocket();
    // Unread bytes stay in the connection, so a box that sends faster than the tasks are
    // handled is held back by the connection's own flow control.
    m_socket->setReadBufferSize(socketReadBuffer);

    m_resumeTimer = new QTimer(this);
    m_resumeTimer->setSingleShot(true);
    m_resumeTimer->setInterval(resumeIntervalMs);

    m_connectTimer = new QTimer(this);
    m_connectTimer->setSingleShot(true);
    m_connectTimer->setInterval(m_connectTimeoutMs);

    // The connect limit runs on until the box has sent its version: a box that accepts and
    // then says nothing would otherwise hold the client forever, with no retry and, before
    // the version check, no keep-alive to notice that the box has gone.
    connect(m_socket, &QTcpSocket::disconnected, this, &TcpClient::disconnectedRadio);
    // Qt calls slots in the order they were connected, so listeners hear disconnectedRadio before
    // handleDisconnected settles a pending unkey handshake.
    connect(m_socket, &QTcpSocket::disconnected, this, &TcpClient::handleDisconnected);
    connect(m_socket, &QTcpSocket::readyRead, this, &TcpClient::readData);
    connect(m_socket, &QTcpSocket::errorOccurred, this, &TcpClient::handleSocketError);
    connect(m_reconnectTimer, &QTimer::timeout, this, &TcpClient::connectToRadio);
    connect(m_connectTimer, &QTimer::timeout, this, &TcpClient::handleConnectTimeout);
    // The socket announces only new bytes, so bytes left unread while the receivers were behind
    // are picked up again through this timer.
    connect(m_resumeTimer, &QTimer::timeout, this, &TcpClient::readData);
}

void TcpClient::connectToRadio()
{
    Config *config = Config::instance();
    if (!config) {
        LOG4CPLUS_FATAL(m_logger, "Cannot connect, config not inited");
        return;
    }
    // This snapshot is what applySettledSettings later compares against.
    m_target = targetInSettings();
    const QString address = m_target.address;
    const quint16 port = m_target.tcpPort;
    LOG4CPLUS_DEBUG(m_logger, Q_FUNC_INFO << " Connect to host " << address.toStdString() << ":" << port);

    if (!m_socket)
        createConnection();

    // A socket still closing or connecting from the last attempt is dropped, so the new
    // attempt always starts from scratch.
    if (m_socket->state() != QAbstractSocket::UnconnectedState)
        m_socket->abort();
    // Every connection starts with the version bytes and a fresh stream.
    m_awaitingVersion = true;
    m_awaitingPassword = false;
    m_boxTransmits = false;
    m_stream.reset();
    m_resumeTimer->stop();

    // AnyIPProtocol lets the address resolve to either IPv4 or IPv6.
    m_socket->connectToHost(address, port, QIODevice::ReadWrite, QAbstractSocket::AnyIPProtocol);
    // The timer stops only in checkVersion, on a socket error, on a settings change or in
    // disconnectFromRadio; otherwise handleConnectTimeout fires.
    m_connectTimer->start();
}

void TcpClient::handleSocketError(QAbstractSocket::SocketError error)
{
    // valueToKey gives null for a value the enum does not name, hence the fallback text.
    const char *name = QMetaEnum::fromType<QAbstractSocket::SocketError>().valueToKey(error);
    LOG4CPLUS_ERROR(m_logger,
                    "Socket error " << (name ? name : "UnknownSocketError") << ". Try reconnect after 3s.");
    m_connectTimer->stop();
    emit disconnectedRadio();
    // Called directly so the same cleanup runs when the error comes from a socket that never
    // reached the connected state.
    handleDisconnected();
    // The timer is single-shot: one retry per failure, and each failing retry ends up here or in
    // the timeout again.
    m_reconnectTimer->start();
    m_awaitingVersion = true;
    m_awaitingPassword = false;
}

void TcpClient::handleDisconnected()
{
    m_boxTransmits = false;
    // A leave that was waiting for the box to report receive cannot get that report any more, so
    // the handshake is settled as LinkLost.
    if (m_awaitingReceive && m_unkeyHandshake)
        m_unkeyHandshake->settle(UnkeyHandshake::Outcome::LinkLost);
    m_awaitingReceive = false;
}

void TcpClient::handleConnectTimeout()
{
    // Closing a socket that is still connecting would wait for the connection; drop it instead.
    if (m_socket->state() == QAbstractSocket::ConnectedState)
        m_socket->disconnectFromHost();
    else
        m_socket->abort();
    // Both branches schedule exactly one retry.
    m_reconnectTimer->start();
    LOG4CPLUS_ERROR(m_logger, "Connect timeout");
}

void TcpClient::readData()
{
    if (!m_socket)
        return;
    // Bytes arrive in any split: with two bytes nothing is read; the next readyRead brings the
    // third and the version is checked.
    if (m_awaitingVersion) {
        if (m_socket->bytesAvailable() < 3)
            return;
        if (!checkVersion())
            return;
        // The version takes three bytes; if only one or two more are waiting, they stay in the
        // socket until the next readyRead.
        if (m_socket->bytesAvailable() <= 2)
            return;
    }
    readTasks();
}

bool TcpClient::checkVersion()
{
    // The connect limit ends here whatever the version turns out to be, because a rejection
    // schedules its own retry below.
    m_connectTimer->stop();
    char bytes[3] = {0, 0, 0};
    const qint64 got = m_socket->read(bytes, sizeof bytes);
    const int major = static_cast<unsigned char>(bytes[0]);
    const int minor = static_cast<unsigned char>(bytes[1]);
    const int patch = static_cast<unsigned char>(bytes[2]);
    // Each part fits in one byte, so a plain integer compare orders versions by major, then minor,
    // then patch: bytes 1, 4, 2 give 0x010402.
    const int version = (major << 16) | (minor << 8) | patch;
    const std::string shown = versionText(version).toStdString();
    LOG4CPLUS_DEBUG(m_logger, Q_FUNC_INFO << " Remote version softwatre bytes: " << shown);

    // A short read leaves zero bytes in the buffer, so the check on got keeps a partial version
    // from passing the range test.
    if (got == sizeof bytes && version >= oldestBoxVersion && version <= newestBoxVersion) {
        m_awaitingVersion = false;
        LOG4CPLUS_INFO(m_logger, "Connected to " << m_socket->peerAddress().toString().toStdString());
        setKeepAlive();
        loginWhenPasswordKnown();
        return true;
    }

    const QString oldest = versionText(oldestBoxVersion);
    const QString newest = versionText(newestBoxVersion);
    LOG4CPLUS_ERROR(m_logger,
                    "Bad remote box version: " << shown << ", but client support remote version beetwen "
                                               << oldest.toStdString() << " and " << newest.toStdString());
    emit versionNotSupported(
            tr("Version not supported. Please update box version to %1 - %2").arg(oldest, newest));
    m_socket->disconnectFromHost();
    // A retry follows, so a box outside the range raises versionNotSupported again on each
    // attempt.
    m_reconnectTimer->start();
    return false;
}

void TcpClient::setKeepAlive()
{
    // LowDelayOption turns off Nagle's delay, so small control tasks go out at once.
    m_socket->setSocketOption(QAbstractSocket::KeepAliveOption, 1);
    m_socket->setSocketOption(QAbstractSocket::LowDelayOption, 1);
    const int fd = static_cast<int>(m_socket->socketDescriptor());
    // Without a native descriptor, only the Qt-level options above apply.
    if (fd < 0)
        return;
    const int on = 1;
    setsockopt(fd, SOL_SOCKET, SO_KEEPALIVE, &on, sizeof on);
    setsockopt(fd, IPPROTO_TCP, TCP_KEEPIDLE, &keepAliveIdle, sizeof keepAliveIdle);
    setsockopt(fd, IPPROTO_TCP, TCP_KEEPINTVL, &keepAliveInterval, sizeof keepAliveInterval);
    setsockopt(fd, IPPROTO_TCP, TCP_KEEPCNT, &keepAliveProbes, sizeof keepAliveProbes);
}

void TcpClient::loginWhenPasswordKnown()
{
    Config *config = Config::instance();
    // Without a configuration, login runs at once and sends empty credentials.
    if (config && !config->isPasswordKnown()) {
        // Connected first and asked again after: an answer that came in between is not missed.
        connect(config, &Config::passwordKnown, this, &TcpClient::handlePasswordKnown, Qt::UniqueConnection);
        if (!config->isPasswordKnown()) {
            LOG4CPLUS_INFO(m_logger, "Waiting for the secret store before logging in");
            m_awaitingPassword = true;
            return;
        }
    }
    m_awaitingPassword = false;
    login();
}

void TcpClient::handlePasswordKnown()
{
    // An answer that comes after the connection has dropped is ignored; the next connection waits
    // again after its own version check.
    if (!m_awaitingPassword || !m_socket || m_socket->state() != QAbstractSocket::ConnectedState)
        return;
    m_awaitingPassword = false;
    login();
}

void TcpClient::login()
{
    const Config *config = Config::instance();
    const QStringList credentials
            = config ? QStringList{config->user(), config->password()} : QStringList{QString(), QString()};
    // Logged in as these, whatever the settings held when the connection began.
    m_target.user = credentials.at(0);
    m_target.password = credentials.at(1);
    // The flush pushes the login out at once rather than waiting for the event loop.
    Task(Protocol::Destination::Server, Protocol::CommandsToServerApp::Login, credentials).write(*m_socket);
    m_socket->flush();
}

void TcpClient::readTasks()
{
    // Everything the socket holds is taken now, while the receivers keep up: the socket
    // announces only new bytes, so bytes left behind are looked at again by the resume timer.
    for (;;) {
        // A false result means the stream was found malformed and the socket aborted, so nothing
        // more may be read from it.
        if (!handOutTasks())
            return;
        // Receivers are still holding too much: new bytes stay in the socket and reading is looked
        // at again soon.
        if (overBudget()) {
            m_resumeTimer->start();
            return;
        }
        if (m_socket->bytesAvailable() <= 0)
            return;
        // At most 64 KiB is taken per pass, and handOutTasks empties it before the next read.
        char *space = m_stream.appendSpace(readChunk);
        const qint64 got = m_socket->read(space, readChunk);
        m_stream.commit(got);
        if (got <= 0)
            return;
    }
}

bool TcpClient::handOutTasks()
{
    // Parsing also stops at the budget; readTasks then sees overBudget and starts the resume
    // timer.
    while (!overBudget()) {
        TaskPtr task;
        switch (m_stream.next(task)) {
        case TaskStreamReader::Result::NeedMore:
            return true;
        case TaskStreamReader::Result::Task:
            // The charge is the size of the message this task came from, as the stream reports it.
            dispatch(counted(task, static_cast<qint64>(m_stream.lastMessageCost())));
            break;
        // An unreadable task is skipped, but the stream still has its boundaries, so parsing goes
        // on.
        case TaskStreamReader::Result::NotATask:
            LOG4CPLUS_ERROR(m_logger, "recive not valid task data");
            break;
        case TaskStreamReader::Result::Dropped:
            LOG4CPLUS_ERROR(m_logger, "Remote box " << m_stream.problem().toStdString());
            break;
        // Returns at once, because dropMalformedStream has reset the stream and aborted the
        // socket.
        case TaskStreamReader::Result::Malformed:
            dropMalformedStream(m_stream.problem().toStdString().c_str());
            return false;
        }
    }
    return true;
}

// The charge is added now and taken back when the last copy of the returned pointer is released.
// The deleter holds the original task, so the task stays alive as long as any copy does.
TaskPtr TcpClient::counted(const TaskPtr &task, qint64 cost)
{
    m_handedOut->fetch_add(cost);
    return TaskPtr(task.get(), [task, handedOut = m_handedOut, cost](Task *) { handedOut->fetch_sub(cost); });
}

void TcpClient::dispatch(const TaskPtr &task)
{
    using Protocol::Destination;
    // Transmit state is updated before any receiver sees the task.
    followTransmitReport(*task);
    switch (task->destination()) {
    case Destination::Client:
        emit receiveClientTask(task);
        break;
    case Destination::Server:
        emit receiveServerTask(task);
        break;
    case Destination::AntennaSwitcher:
        emit receiveAntennaSwitcherTask(task);
        break;
    case Destination::RemoteSettings:
        emit receiveRemoteSettingsTask(task);
        break;
    case Destination::Cwx:
        emit receiveCwxTask(task);
        break;
    case Destination::RadioSettings:
        emit receiveRadioSettingsTask(task);
        break;
    case Destination::RadioMeasurement:
        emit receiveRadioMeasurementTask(task);
        break;
    case Destination::Pins:
        emit receivePinsTask(task);
        break;
    case Destination::User:
        emit receiveUserTask(task);
        break;
    // A task for any other destination is dropped without a log.
    default:
        break;
    }
}

void TcpClient::followTransmitReport(const Task &task)
{
    if (task.destination() != Protocol::Destination::RadioSettings
        || task.commandAs<Protocol::CommandsRadioSettings>() != Protocol::CommandsRadioSettings::Tx)
        return;
    m_boxTransmits = task.data().toBool();
    // Only a report of transmit off can finish a leave that waits for receive.
    if (m_boxTransmits || !m_awaitingReceive)
        return;
    m_awaitingReceive = false;
    if (m_unkeyHandshake)
        m_unkeyHandshake->settle(UnkeyHandshake::Outcome::ReceiveReported);
}

void TcpClient::dropMalformedStream(const char *reason)
{
    // Past a malformed byte the stream has no recognisable boundary any more: start over.
    LOG4CPLUS_ERROR(m_logger, "Malformed data from the remote box ("
                                      << reason << "). Close connection, try reconnect after 3s.");
    m_stream.reset();
    m_resumeTimer->stop();
    // Each new connection begins again with the version bytes.
    m_awaitingVersion = true;
    m_socket->abort();
    m_reconnectTimer->start();
}

void TcpClient::sendTask(TaskPtr task)
{
    if (!task)
        return;
    // After finalise every task is dropped, so nothing reaches a socket that is closing.
    if (m_finalised) {
        LOG4CPLUS_DEBUG(m_logger, "Closed on the way out, task dropped: " << static_cast<uint32_t>(
                                          task->destination()) << "/" << task->command());
        return;
    }
    // Once transmit off has been sent while leaving, any task that would key the transmitter again
    // is dropped.
    if (m_leaving && keysTransmitter(*task)) {
        LOG4CPLUS_DEBUG(m_logger, "Transmitter switched off on the way out, keying task dropped: "
                                          << static_cast<uint32_t>(task->destination()) << "/"
                                          << task->command());
        return;
    }
    // Before the login the box takes nothing else; a task then is lost like one sent offline.
    if (!loggedIn()) {
        LOG4CPLUS_WARN(m_logger, "Not connected to the remote box, task dropped: " << static_cast<uint32_t>(
                                         task->destination()) << "/" << task->command());
        return;
    }
    // The flush sends the task right away instead of at the next event loop pass.
    task->write(*m_socket);
    m_socket->flush();
}

bool TcpClient::loggedIn() const
{
    // True once the version is accepted and the login has been sent; no reply from the box is
    // waited for.
    return m_socket && m_socket->state() == QAbstractSocket::ConnectedState && !m_awaitingVersion
           && !m_awaitingPassword;
}

bool TcpClient::keysTransmitter(const Task &task)
{
    using namespace Protocol;
    switch (task.destination()) {
    case Destination::RadioSettings:
        // Only a transmit request that switches on counts; transmit off passes.
        return task.commandAs<CommandsRadioSettings>() == CommandsRadioSettings::Tx && task.data().toBool();
    case Destination::Cwx:
        // Sending CW text or a dash-dot sequence keys the transmitter.
        return task.commandAs<CommandsCWX>() == CommandsCWX::Text
               || task.commandAs<CommandsCWX>() == CommandsCWX::SequenceDashDot;
    default:
        return false;
    }
}

void TcpClient::unkeyBeforeLeaving()
{
    using namespace Protocol;
    // Set before the connection check, so keying tasks are refused from now on even if no
    // connection exists.
    m_leaving = true;
    const auto answer = [this](UnkeyHandshake::Outcome outcome) {
        if (m_unkeyHandshake)
            m_unkeyHandshake->settle(outcome);
    };
    if (!loggedIn()) {
        LOG4CPLUS_INFO(m_logger,
                       "Leaving without a connection to the remote box: transmit off cannot be sent");
        answer(UnkeyHandshake::Outcome::NotConnected);
        return;
    }
    QByteArray bytes;
    // Both tasks are written in one buffer, so the box receives the stop for CW keying before the
    // transmit off.
    Task(Destination::Cwx, CommandsCWX::StopClearBuffer).appendTo(bytes);
    Task(Destination::RadioSettings, CommandsRadioSettings::Tx, false).appendTo(bytes);
    m_socket->write(bytes);
    m_socket->flush();
    LOG4CPLUS_INFO(m_logger, "Leaving: the box's CW keying stopped and transmit off sent");
    // The transmitter may be on as far as this side knows, or the box itself last said so.
    if ((m_unkeyHandshake && m_unkeyHandshake->awaitsReceive()) || m_boxTransmits) {
        // The outcome is settled later, by the box's transmit-off report in followTransmitReport
        // or by link loss in handleDisconnected.
        m_awaitingReceive = true;
        return;
    }
    // With no handshake set, answer does nothing.
    answer(UnkeyHandshake::Outcome::Sent);
}

void TcpClient::disconnectFromRadio()
{
    LOG4CPLUS_DEBUG(m_logger, Q_FUNC_INFO);
    // Every timer is stopped, so no retry, resume or settle can start a new connection afterwards.
    if (m_reconnectTimer)
        m_reconnectTimer->stop();
    if (m_connectTimer)
        m_connectTimer->stop();
    if (m_resumeTimer)
        m_resumeTimer->stop();
    if (m_settleTimer)
        m_settleTimer->stop();
    if (m_socket) {
        // A connected socket is closed gracefully, and one still looking up or connecting is
        // dropped at once.
        if (m_socket->state() == QAbstractSocket::ConnectedState)
            m_socket->disconnectFromHost();
        else if (m_socket->state() != QAbstractSocket::UnconnectedState)
            m_socket->abort();
    }
    LOG4CPLUS_DEBUG(m_logger, Q_FUNC_INFO << " before signal");
}

void TcpClient::finalise()
{
    // Set before disconnecting, so sendTask and pending settings changes are refused from this
    // point on.
    m_finalised = true;
    disconnectFromRadio();
    // Emitted only after the socket has been told to close.
    emit availableStopThread();
}
