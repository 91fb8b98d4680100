#include "CloudClient.h"

#include <QMetaType>
#include <QTcpSocket>
#include <QThread>
#include <QTimerEvent>

#include <log4cplus/loggingmacros.h>

#include <exception>

namespace {

// The unpacker's first buffer, and the least free room it gets before each read.
constexpr std::size_t initialBuffer = 65536;
constexpr std::size_t readChunk = 1024;

// Bounds on what one message may declare, so a corrupt header can neither make the unpacker
// allocate without end nor nest deeper than it may recurse.
const msgpack::unpack_limit streamLimits(/*array*/ 65536,
                                         /*map*/ 65536,
                                         /*str*/ CloudClient::largestMessageBytes,
                                         /*bin*/ CloudClient::largestMessageBytes,
                                         /*ext*/ 1024u * 1024u,
                                         /*depth*/ 32);

} // namespace

CloudClient::CloudClient(QObject *parent)
    : QObject(parent)
    , m_logger(log4cplus::Logger::getInstance("CloudClient"))
{
    resetUnpacker();
}

CloudClient::~CloudClient()
{
    delete m_socket;
}

void CloudClient::registerMetaType()
{
    qRegisterMetaType<CloudClient>("CloudClient");
    qRegisterMetaType<CloudClient *>("CloudClient*");
}

void CloudClient::setRelay(const QString &host, quint16 port)
{
    m_host = host;
    m_port = port;
}

void CloudClient::setIntervals(int firstLookMs, int connectedLookMs, int retryMs, int connectWaitMs)
{
    m_firstLookMs = firstLookMs;
    m_connectedLookMs = connectedLookMs;
    m_retryMs = retryMs;
    m_connectWaitMs = connectWaitMs;
}

void CloudClient::resetUnpacker()
{
    m_unpacker = std::make_unique<msgpack::unpacker>(nullptr, nullptr, initialBuffer, streamLimits);
}

void CloudClient::startConnections()
{
    if (m_socket)
        return;
    qRegisterMetaType<QAbstractSocket::SocketError>("QAbstractSocket::SocketError");
    qRegisterMetaType<QAbstractSocket::SocketState>("QAbstractSocket::SocketState");
    m_socket = new QTcpSocket();
    connect(m_socket, &QTcpSocket::connected, this, &CloudClient::connectedToServer, Qt::QueuedConnection);
    connect(m_socket, &QTcpSocket::disconnected, this, &CloudClient::disconnectedFromServer,
            Qt::QueuedConnection);
    connect(m_socket, &QTcpSocket::readyRead, this, &CloudClient::readData, Qt::QueuedConnection);
    connect(m_socket, &QTcpSocket::errorOccurred, this, &CloudClient::errors, Qt::QueuedConnection);
    connect(m_socket, &QTcpSocket::stateChanged, this, &CloudClient::socketStateChanged,
            Qt::QueuedConnection);
    startLook(m_firstLookMs);
}

void CloudClient::startLook(int milliseconds)
{
    stopLook();
    m_timerId = startTimer(milliseconds, Qt::CoarseTimer);
}

void CloudClient::stopLook()
{
    if (m_timerId != 0) {
        killTimer(m_timerId);
        m_timerId = 0;
    }
}

void CloudClient::timerEvent(QTimerEvent *event)
{
    if (event->timerId() != m_timerId) {
        QObject::timerEvent(event);
        return;
    }
    stopLook();
    if (m_connecting) {
        // The attempt has waited as long as it may.
        m_socket->abort();
        attemptEnded();
        return;
    }
    if (m_socket->state() == QAbstractSocket::ConnectedState) {
        startLook(m_connectedLookMs);
        return;
    }
    connectToRelay();
}

void CloudClient::connectToRelay()
{
    LOG4CPLUS_DEBUG(m_logger, "Connect to host " << m_host.toStdString() << " " << m_port);
    // Each attempt starts from a closed socket and a fresh stream.
    if (m_socket->state() != QAbstractSocket::UnconnectedState)
        m_socket->abort();
    resetUnpacker();
    // The attempt runs while the thread goes on with its events, so finalise() is never held
    // up by a relay that does not answer.
    m_connecting = true;
    m_socket->connectToHost(m_host, m_port, QIODevice::ReadWrite, QAbstractSocket::AnyIPProtocol);
    startLook(m_connectWaitMs);
}

void CloudClient::attemptEnded()
{
    m_connecting = false;
    startLook(m_retryMs);
}

void CloudClient::connectedToServer()
{
    if (m_connecting && m_socket && m_socket->state() == QAbstractSocket::ConnectedState)
        attemptEnded();
}

void CloudClient::errors(QAbstractSocket::SocketError)
{
    // A failed attempt leaves the socket closed; an error left over from the connection before
    // arrives while the new attempt is under way and is no answer to it.
    if (m_connecting && m_socket && m_socket->state() == QAbstractSocket::UnconnectedState)
        attemptEnded();
}

void CloudClient::socketStateChanged(QAbstractSocket::SocketState) {}

void CloudClient::disconnectedFromServer() {}

void CloudClient::readData()
{
    if (!m_socket)
        return;
    while (m_socket->bytesAvailable() > 0) {
        qint64 got = 0;
        try {
            m_unpacker->reserve_buffer(readChunk);
            got = m_socket->read(m_unpacker->buffer(), static_cast<qint64>(m_unpacker->buffer_capacity()));
        } catch (const std::exception &error) {
            dropMalformedStream(error.what());
            return;
        }
        if (got <= 0)
            return;
        m_unpacker->buffer_consumed(static_cast<std::size_t>(got));
        if (!consumeMessages())
            return;
    }
}

bool CloudClient::consumeMessages()
{
    try {
        // What the relay's messages mean is not settled: each complete one is taken and dropped.
        msgpack::object_handle handle;
        while (m_unpacker->next(handle)) {
        }
    } catch (const std::exception &error) {
        dropMalformedStream(error.what());
        return false;
    }
    // What is left is the start of one message; beyond the longest accepted, its header
    // declared a size the limits refuse only once all of it has arrived.
    if (m_unpacker->message_size() > largestMessageBytes) {
        dropMalformedStream("message longer than accepted");
        return false;
    }
    return true;
}

void CloudClient::dropMalformedStream(const char *reason)
{
    // Past a malformed byte the stream has no recognisable boundary any more: start over.
    LOG4CPLUS_ERROR(m_logger, "Malformed data from the relay service ("
                                      << reason << "). Close connection, try reconnect after " << m_retryMs
                                      << " ms.");
    resetUnpacker();
    m_socket->abort();
    m_connecting = false;
    startLook(m_retryMs);
}

void CloudClient::sendCmd(signed char, short, QString) {}

void CloudClient::handleMessage(const MsgFromRadio &message)
{
    LOG4CPLUS_DEBUG(m_logger, "Receive message " << message.text.toStdString());
}

void CloudClient::finalise()
{
    LOG4CPLUS_DEBUG(m_logger, "void CloudClient::finalise()");
    stopLook();
    m_connecting = false;
    if (m_socket) {
        m_socket->close();
        delete m_socket;
        m_socket = nullptr;
    }
    thread()->quit();
}
