/*
 * Runs the rigctld network service. One TCP listener, or two on loopback, accepts up to maxClients
 * sockets; m_clients keeps each one's line framer, selected VFO and identity. Every complete line
 * is cut into commands, each answered from a fresh snapshot of m_state with the client's VFO. Once
 * a reply is written, perform records the request in m_state and emits the matching signal; the
 * box's reports come back through the state slots. Nothing listens until start(); after that, each
 * settings change drops every client and listens again.
 */
#include "RigctlServer.h"

#include "QuotedBytes.h"

#include <QCoreApplication>
#include <QTcpServer>
#include <QTcpSocket>
#include <QThread>

#include <log4cplus/loggingmacros.h>

namespace {

// The peer as 'address:port', used in every log line about the client.
std::string identityOf(const QTcpSocket *socket)
{
    return (socket->peerAddress().toString() + ':' + QString::number(socket->peerPort())).toStdString();
}

} // namespace

RigctlServer::RigctlServer(QObject *parent)
    : QObject(parent)
    , m_logger(log4cplus::Logger::getInstance("RigctlServer"))
{}

// Clients are dropped before the listeners close, so a client that keyed the transmitter still
// switches it off as it goes.
RigctlServer::~RigctlServer()
{
    dropAllClients();
    closeListeners();
}

void RigctlServer::setRequestHold(int milliseconds)
{
    m_state.setHold(milliseconds);
}

// Settings given before start are only stored; this is the first call that listens.
void RigctlServer::start()
{
    m_started = true;
    listenAnew();
}

// m_started is cleared first, so a settings change arriving later does not listen again.
void RigctlServer::finalise()
{
    LOG4CPLUS_DEBUG(m_logger, Q_FUNC_INFO);
    m_started = false;
    dropAllClients();
    closeListeners();
    // Served from the main thread (a test), it has no thread of its own to end.
    if (thread() != QCoreApplication::instance()->thread())
        thread()->quit();
}

// An unchanged value returns early and keeps the clients connected; setPort and
// setListenOnAllAddresses do the same.
void RigctlServer::setEnabled(bool enabled)
{
    if (m_enabled == enabled)
        return;
    m_enabled = enabled;
    listenAnew();
}

void RigctlServer::setPort(quint16 port)
{
    if (m_port == port)
        return;
    m_port = port;
    listenAnew();
}

void RigctlServer::setListenOnAllAddresses(bool all)
{
    if (m_allAddresses == all)
        return;
    m_allAddresses = all;
    listenAnew();
}

void RigctlServer::listenAnew()
{
    if (!m_started)
        return;
    // A program admitted under the old settings may not be under the new ones.
    dropAllClients();
    closeListeners();
    if (m_enabled)
        listen();
    else
        emit listeningChanged(false, m_port, QString());
}

bool RigctlServer::listen()
{
    m_server = new QTcpServer(this);
    // Each listener's lambda passes that listener, so acceptFrom drains the one that fired.
    connect(m_server, &QTcpServer::newConnection, this, [this] { acceptFrom(m_server); });
    const QHostAddress address(m_allAddresses ? QHostAddress::Any : QHostAddress::LocalHost);
    if (!m_server->listen(address, m_port)) {
        LOG4CPLUS_ERROR(m_logger, "cannot listen on " << address.toString().toStdString() << " port "
                                                      << m_port << ": "
                                                      << m_server->errorString().toStdString());
        closeListeners();
        return false;
    }
    // The port actually bound, which differs from m_port when m_port is 0. The ::1 listener then
    // takes that same port.
    const quint16 port = m_server->serverPort();
    if (m_allAddresses) {
        LOG4CPLUS_INFO(m_logger, "rigctld server listening on every address, port " << port);
    } else {
        m_ipv6Loopback = new QTcpServer(this);
        connect(m_ipv6Loopback, &QTcpServer::newConnection, this, [this] { acceptFrom(m_ipv6Loopback); });
        if (m_ipv6Loopback->listen(QHostAddress::LocalHostIPv6, port)) {
            LOG4CPLUS_INFO(m_logger,
                           "rigctld server listening on the loopback addresses 127.0.0.1 and ::1, port "
                                   << port);
        } else {
            LOG4CPLUS_INFO(m_logger,
                           "rigctld server listening on the loopback address 127.0.0.1, port " << port);
            delete m_ipv6Loopback;
            m_ipv6Loopback = nullptr;
        }
    }
    // Stored before the signal, so listeningPort() already gives this port to any thread that
    // reacts to it.
    m_listeningPort = port;
    emit listeningChanged(true, port, QString());
    return true;
}

void RigctlServer::closeListeners()
{
    delete m_server;
    m_server = nullptr;
    delete m_ipv6Loopback;
    m_ipv6Loopback = nullptr;
    // exchange(0) logs 'closed' only when a port was held, so repeated closes log once.
    if (m_listeningPort.exchange(0) != 0)
        LOG4CPLUS_INFO(m_logger, "rigctld server closed");
}

void RigctlServer::acceptFrom(QTcpServer *server)
{
    // Takes every pending connection. Past maxClients, each one is aborted and freed later without
    // becoming a client.
    while (QTcpSocket *socket = server->nextPendingConnection()) {
        if (m_clients.size() >= maxClients) {
            LOG4CPLUS_WARN(m_logger, "refusing the rigctld client " << identityOf(socket) << ": "
                                                                    << maxClients
                                                                    << " programs are connected already");
            socket->abort();
            socket->deleteLater();
            continue;
        }
        // operator[] inserts a default Client: a fresh framer and VFO A; the identity is set next.
        Client &client = m_clients[socket];
        client.identity = identityOf(socket);
        LOG4CPLUS_INFO(m_logger, "rigctld client connected: " << client.identity << " (" << m_clients.size()
                                                              << " at once)");
        connect(socket, &QTcpSocket::readyRead, this, [this, socket] { readFrom(socket); });
        connect(socket, &QTcpSocket::disconnected, this, [this, socket] { forget(socket); });
    }
}

void RigctlServer::dropAllClients()
{
    // A copy of the keys, as forget erases from m_clients during the loop.
    const QList<QTcpSocket *> sockets = m_clients.keys();
    for (QTcpSocket *socket : sockets) {
        // This object's handlers are detached first, so the abort's signals reach neither forget
        // nor readFrom.
        socket->disconnect(this);
        forget(socket);
        // The socket is still valid here: forget only scheduled its deletion.
        socket->abort();
    }
}

void RigctlServer::forget(QTcpSocket *socket)
{
    // A socket already forgotten is ignored, so a second call does nothing.
    const auto found = m_clients.constFind(socket);
    if (found == m_clients.cend())
        return;
    LOG4CPLUS_INFO(m_logger, "rigctld client disconnected: " << found->identity);
    // Only the leaving keyer switches transmit off; any other client leaves it as it is.
    if (m_keyer == socket) {
        LOG4CPLUS_WARN(m_logger, "the rigctld client " << found->identity << " left while transmitting; "
                                                       << "transmit off");
        unkey();
    }
    m_clients.erase(found);
    socket->deleteLater();
}

void RigctlServer::readFrom(QTcpSocket *socket)
{
    const auto found = m_clients.find(socket);
    if (found == m_clients.end())
        return;
    const CommandFramer::Result read = found->reader.feed(socket->readAll());
    if (!read.dropped.isEmpty())
        LOG4CPLUS_WARN(m_logger, "dropped " << read.dropped.size() << " bytes of an overlong line from "
                                            << found->identity << ": " << quotedBytes(read.dropped, 64));
    for (const QByteArray &line : read.texts) {
        // A client gone inside the loop (quit, or it sent without reading) reads no more.
        const auto client = m_clients.find(socket);
        if (client == m_clients.end())
            return;
        handleLine(socket, *client, line);
    }
}

void RigctlServer::handleLine(QTcpSocket *socket, Client &client, const QByteArray &line)
{
    LOG4CPLUS_TRACE(m_logger, client.identity << " " << quotedBytes(line));
    for (const RigctlProtocol::Command &command : RigctlProtocol::commandsOf(line)) {
        // Taken anew for each command, after the previous command's request went into m_state.
        const RigctlProtocol::Radio radio{m_state.current(), client.vfo};
        const RigctlProtocol::Outcome outcome = RigctlProtocol::handle(command, radio);
        // The reply goes out before the action, so quit's 'RPRT 0' is written ahead of the close.
        socket->write(outcome.reply);
        if (!perform(socket, client, command, outcome))
            return;
    }
    // Checked once per line, after all its commands. A client with more than 1 MiB of answers
    // unread is aborted.
    if (socket->bytesToWrite() > maxUnreadAnswerBytes) {
        LOG4CPLUS_WARN(m_logger, "letting go of the rigctld client " << client.identity
                                                                     << ": it does not read its answers");
        socket->abort();
    }
}

bool RigctlServer::perform(QTcpSocket *socket, Client &client, const RigctlProtocol::Command &command,
                           const RigctlProtocol::Outcome &outcome)
{
    using Action = RigctlProtocol::Action;
    switch (outcome.action) {
    case Action::None:
        break;
    case Action::SetFrequency:
        // Recorded in the mirror before the signal goes out.
        m_state.request(outcome.field, outcome.value);
        if (outcome.field == RadioState::Field::VfoA)
            emit freqVfoA(outcome.value);
        else
            emit freqVfoB(outcome.value);
        break;
    case Action::SetMode:
        m_state.request(RadioState::Field::Modulation, outcome.value);
        // The value came from RigctlProtocol::modulationOf, so the cast gives back a Modulation.
        emit setModulation(static_cast<RadioInterface::Modulation>(outcome.value));
        break;
    case Action::SetSplit:
        m_state.request(RadioState::Field::Split, outcome.value);
        if (outcome.value)
            emit setSplitOn();
        else
            emit setSplitOff();
        break;
    case Action::PttOn:
        // The keying client becomes the holder; a later keyer replaces an earlier one.
        keyFor(socket);
        break;
    case Action::PttOff:
        // Any client's 'T 0' unkeys, not only the holder's.
        unkey();
        break;
    case Action::SelectVfo:
        client.vfo = outcome.value;
        break;
    case Action::Quit:
        // Closes once the queued reply is written; false skips the rest of the line.
        socket->disconnectFromHost();
        return false;
    case Action::Unknown:
        LOG4CPLUS_WARN(m_logger, "unknown rigctld command from " << client.identity << ": "
                                                                 << quotedBytes(command.name));
        break;
    }
    return true;
}

void RigctlServer::keyFor(QTcpSocket *socket)
{
    m_keyer = socket;
    m_state.request(RadioState::Field::Transmit, 1);
    emit setTxOn();
}

void RigctlServer::unkey()
{
    m_keyer = nullptr;
    m_state.request(RadioState::Field::Transmit, 0);
    emit setTxOff();
}

void RigctlServer::releaseTransmit()
{
    // Only forgets the holder: nothing is emitted and m_state is left as it is.
    m_keyer = nullptr;
}

void RigctlServer::setVfoA(int freq)
{
    // Each report slot passes the box's value to the mirror, from which the next command's
    // snapshot is taken.
    m_state.report(RadioState::Field::VfoA, freq);
}

void RigctlServer::setVfoB(int freq)
{
    m_state.report(RadioState::Field::VfoB, freq);
}

void RigctlServer::setModeA(RadioInterface::Modulation mode)
{
    m_state.report(RadioState::Field::Modulation, mode);
}

void RigctlServer::txOn()
{
    m_state.report(RadioState::Field::Transmit, 1);
}

void RigctlServer::txOff()
{
    m_state.report(RadioState::Field::Transmit, 0);
    // Switched off from elsewhere (the panel, another program): the client that keyed holds
    // nothing any more, and its leaving must not switch off a later transmission.
    if (m_keyer && !m_state.isRequested(RadioState::Field::Transmit)) {
        m_keyer = nullptr;
        emit keyingEnded();
    }
}

void RigctlServer::splitOn()
{
    m_state.report(RadioState::Field::Split, 1);
}

void RigctlServer::splitOff()
{
    m_state.report(RadioState::Field::Split, 0);
}

void RigctlServer::radioIsOn()
{
    m_state.report(RadioState::Field::Power, 1);
}

void RigctlServer::radioIsOff()
{
    m_state.report(RadioState::Field::Power, 0);
}
