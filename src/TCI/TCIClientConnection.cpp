/*
 * Queues each outgoing message and hands it to the WebSocket only while fewer than socketRoom
 * bytes wait inside the socket, refilling from the socket's bytesWritten signal. After each
 * enqueue the oldest binary frames are dropped while the queue exceeds the limit. A queue still
 * more than four times over the limit, a backlog full for longer than fullFor, or silence beyond
 * silentFor at a ping check calls giveUp, which clears the queue, stops pinging, makes later sends
 * do nothing and emits stuck().
 */
#include "TCIClientConnection.h"

#include <QWebSocket>

#include <log4cplus/loggingmacros.h>

#include <algorithm>

namespace {

// Bytes handed to the socket at a time; the rest waits here, where the oldest audio can still
// be dropped. A program that reads keeps the socket empty, and nothing waits here at all.
constexpr qint64 socketRoom = 32 * 1024;

// Text beyond this many times the bound means a program that reads none of its replies.
constexpr qint64 textOverBound = 4;

std::string identityOf(const QWebSocket &socket)
{
    // Taken once at construction, so the identity no longer depends on the socket's later state.
    return QStringLiteral("%1:%2").arg(socket.peerAddress().toString()).arg(socket.peerPort()).toStdString();
}

QString seconds(std::chrono::milliseconds interval)
{
    // Three significant digits: 10000 ms gives "10", 15500 ms gives "15.5".
    return QString::number(double(interval.count()) / 1000.0, 'g', 3);
}

} // namespace

TCIClientConnection::TCIClientConnection(QWebSocket *socket, const Limits &limits, QObject *parent)
    : QObject(parent)
    , m_socket(socket)
    , m_limits(limits)
    , m_identity(identityOf(*socket))
    , m_logger(log4cplus::Logger::getInstance("TCIServer"))
{
    // With the connection as parent, the socket is deleted together with it.
    socket->setParent(this);
    // Each bytesWritten lets the queue move on as the socket drains.
    connect(socket, &QWebSocket::bytesWritten, this, &TCIClientConnection::writeWhileTheSocketTakesIt);
    // Any pong or incoming message counts as a sign of life.
    connect(socket, &QWebSocket::pong, this, &TCIClientConnection::heardFrom);
    connect(socket, &QWebSocket::textMessageReceived, this, &TCIClientConnection::heardFrom);
    connect(socket, &QWebSocket::binaryMessageReceived, this, &TCIClientConnection::heardFrom);
    m_sinceHeard.start();
    // Single-shot and restarted by checkAndPing only after its checks pass, so giving up also ends
    // the pings.
    m_pingTimer.setSingleShot(true);
    m_pingTimer.setInterval(m_limits.pingEvery);
    connect(&m_pingTimer, &QTimer::timeout, this, &TCIClientConnection::checkAndPing);
    m_pingTimer.start();
}

TCIClientConnection::~TCIClientConnection() = default;

void TCIClientConnection::sendText(const QString &text)
{
    enqueue({text, {}});
}

void TCIClientConnection::sendAudio(const QByteArray &frame)
{
    enqueue({{}, frame});
}

void TCIClientConnection::enqueue(Outgoing message)
{
    if (m_gaveUp)
        return;
    // Counted before the write attempt; the write subtracts what it hands over, so the bound below
    // sees only what still waits.
    m_queuedBytes += message.size();
    m_queue.push_back(std::move(message));
    writeWhileTheSocketTakesIt();
    dropOldestAudioBeyondTheBound();
}

void TCIClientConnection::writeWhileTheSocketTakesIt()
{
    // socketRoom is checked before each send, so one large message can carry the socket past it;
    // the check only holds back the next one.
    while (!m_gaveUp && !m_queue.empty() && m_socket->bytesToWrite() < socketRoom) {
        const Outgoing message = std::move(m_queue.front());
        m_queue.pop_front();
        m_queuedBytes -= message.size();
        // A null text marks a binary frame, as Outgoing defines it.
        if (message.text.isNull())
            m_socket->sendBinaryMessage(message.audio);
        else
            m_socket->sendTextMessage(message.text);
    }
    // Half the bound as hysteresis: with the default 193600 bytes, the full state ends only once
    // fewer than 96800 bytes wait.
    if (m_fullSince.isValid() && m_queuedBytes < m_limits.backlogBytes / 2)
        noteCaughtUp();
}

void TCIClientConnection::dropOldestAudioBeyondTheBound()
{
    quint64 dropped = 0;
    // The search always finds the oldest binary frame; text is never removed, so the loop stops
    // when only text remains over the bound.
    while (m_queuedBytes > m_limits.backlogBytes) {
        const auto oldest = std::find_if(m_queue.begin(), m_queue.end(),
                                         [](const Outgoing &message) { return message.text.isNull(); });
        if (oldest == m_queue.end())
            break;
        m_queuedBytes -= oldest->size();
        m_queue.erase(oldest);
        ++dropped;
    }
    // With the default limits, 774400 bytes still waiting after the drops ends the connection.
    if (m_queuedBytes > textOverBound * m_limits.backlogBytes) {
        giveUp(QStringLiteral("reads none of its replies"));
        return;
    }
    if (dropped == 0)
        return;
    m_droppedFrames += dropped;
    // The first drop starts the full period and logs once; later drops only check how long it has
    // lasted.
    if (!m_fullSince.isValid()) {
        m_fullSince.start();
        LOG4CPLUS_WARN(m_logger,
                       "client " << m_identity << " is not reading: its oldest audio is dropped to keep "
                                 << "what waits for it under " << m_limits.backlogBytes << " bytes");
    } else if (fullTooLong()) {
        giveUpForBeingFull();
    }
}

bool TCIClientConnection::fullTooLong() const
{
    // False whenever the backlog is not full, since the timer is invalid then.
    return m_fullSince.isValid() && std::chrono::milliseconds(m_fullSince.elapsed()) >= m_limits.fullFor;
}

void TCIClientConnection::giveUpForBeingFull()
{
    giveUp(QStringLiteral("has not read its audio for %1 s").arg(seconds(m_limits.fullFor)));
}

void TCIClientConnection::noteCaughtUp()
{
    LOG4CPLUS_INFO(m_logger, "client " << m_identity << " reads again; " << m_droppedFrames
                                       << " audio frames were dropped");
    // Invalidated so the next overflow starts its own timing and warning.
    m_fullSince.invalidate();
    m_droppedFrames = 0;
}

void TCIClientConnection::heardFrom()
{
    m_sinceHeard.start();
}

void TCIClientConnection::checkAndPing()
{
    if (m_gaveUp)
        return;
    // Elapsed since the last pong or message, or since construction when none came.
    if (std::chrono::milliseconds(m_sinceHeard.elapsed()) >= m_limits.silentFor) {
        giveUp(QStringLiteral("has not answered for %1 s").arg(seconds(m_limits.silentFor)));
        return;
    }
    if (fullTooLong()) {
        giveUpForBeingFull();
        return;
    }
    // The reply pong, if any, restarts m_sinceHeard before the next check.
    m_socket->ping();
    m_pingTimer.start();
}

void TCIClientConnection::giveUp(const QString &why)
{
    // Set first so every entry point returns early from here on; the socket itself is left to
    // whoever handles stuck().
    m_gaveUp = true;
    m_pingTimer.stop();
    m_queue.clear();
    m_queuedBytes = 0;
    emit stuck(why);
}
