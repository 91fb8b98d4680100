/*
 * Plays a remote box's control port over TCP: each accepted socket first gets three version bytes,
 * then exchanges msgpack-encoded tasks. Only one client is served; later ones are told the radio
 * is busy and closed. Until a login task with the right user and password arrives, other tasks are
 * ignored; afterwards server and CW commands are handled here and the rest go to SimRadioState,
 * whose reports return through sendToClient, optionally held back by a reply delay. Timers drive
 * meter readings while transmitting, the keying time of each CW character and the return after a
 * reset or reboot.
 */
#include "SimControlServer.h"

#include "SimRadioState.h"
#include "SimWire.h"

#include <QDateTime>
#include <QHash>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTimer>

#include <cstdio>
#include <exception>

using namespace Protocol;

namespace {

// The same bounds the client puts on a message: nothing from the network may make the box
// allocate without end or nest deeper than the decoder recurses.
const msgpack::unpack_limit streamLimits(65536, 65536, 1024u * 1024u, 1024u * 1024u, 65536, 32);

// Flushing after each line keeps the log in order and visible at once when stdout is a pipe.
void logLine(const QString &line)
{
    const QString stamp = QDateTime::currentDateTime().toString(QStringLiteral("hh:mm:ss.zzz"));
    std::fprintf(stdout, "%s %s\n", qPrintable(stamp), qPrintable(line));
    std::fflush(stdout);
}

QString peerName(const QTcpSocket &socket)
{
    return QStringLiteral("%1:%2").arg(socket.peerAddress().toString()).arg(socket.peerPort());
}

const QHash<QChar, QString> &morseCodes()
{
    static const QHash<QChar, QString> codes{
            {'A', ".-"},     {'B', "-..."},   {'C', "-.-."},   {'D', "-.."},   {'E', "."},
            {'F', "..-."},   {'G', "--."},    {'H', "...."},   {'I', ".."},    {'J', ".---"},
            {'K', "-.-"},    {'L', ".-.."},   {'M', "--"},     {'N', "-."},    {'O', "---"},
            {'P', ".--."},   {'Q', "--.-"},   {'R', ".-."},    {'S', "..."},   {'T', "-"},
            {'U', "..-"},    {'V', "...-"},   {'W', ".--"},    {'X', "-..-"},  {'Y', "-.--"},
            {'Z', "--.."},   {'0', "-----"},  {'1', ".----"},  {'2', "..---"}, {'3', "...--"},
            {'4', "....-"},  {'5', "....."},  {'6', "-...."},  {'7', "--..."}, {'8', "---.."},
            {'9', "----."},  {'.', ".-.-.-"}, {',', "--..--"}, {'=', "-...-"}, {'/', "-..-."},
            {'?', "..--.."}, {'!', "-.-.--"},
    };
    return codes;
}

// Length of one character in Morse dot units, the gap after it included.
int morseUnits(QChar c)
{
    if (c == QLatin1Char(' '))
        return 7;
    const QString code = morseCodes().value(c.toUpper());
    if (code.isEmpty())
        return 10;
    int units = 0;
    for (QChar element : code)
        units += (element == QLatin1Char('.') ? 1 : 3) + 1;
    return units + 2;
}

// The character a paddle keyed with these elements; a null character when none has them.
QChar morseCharacter(const QString &elements)
{
    const QHash<QChar, QString> &codes = morseCodes();
    // A linear search over the values, as the table is keyed by character.
    for (auto it = codes.cbegin(); it != codes.cend(); ++it) {
        if (it.value() == elements)
            return it.key();
    }
    return {};
}

} // namespace

SimControlServer::SimControlServer(const SimOptions &options, SimRadioState &state, QObject *parent)
    : QObject(parent)
    , m_options(options)
    , m_state(state)
    , m_server(new QTcpServer(this))
    , m_meterTimer(new QTimer(this))
    , m_cwTimer(new QTimer(this))
    , m_rebootTimer(new QTimer(this))
    , m_replyTimer(new QTimer(this))
{
    // The unpacker must exist before the first readClient.
    resetStream();
    m_meterTimer->setInterval(m_options.meterIntervalMs);
    m_cwTimer->setSingleShot(true);
    m_rebootTimer->setSingleShot(true);
    m_rebootTimer->setInterval(m_options.rebootMs);
    m_replyTimer->setSingleShot(true);
    // PreciseTimer keeps the reply delay close to the requested milliseconds.
    m_replyTimer->setTimerType(Qt::PreciseTimer);
    connect(m_server, &QTcpServer::newConnection, this, &SimControlServer::acceptConnection);
    connect(m_meterTimer, &QTimer::timeout, this, &SimControlServer::sendMeterReadings);
    connect(m_cwTimer, &QTimer::timeout, this, &SimControlServer::cwCharacterKeyed);
    connect(m_rebootTimer, &QTimer::timeout, this, &SimControlServer::comeBack);
    connect(m_replyTimer, &QTimer::timeout, this, &SimControlServer::sendDueReports);
}

SimControlServer::~SimControlServer() = default;

bool SimControlServer::start()
{
    // After the first start the bound port is reused, so a box coming back from a reboot listens
    // on the same port even when the option asked for any free one (0).
    const quint16 wanted = m_boundPort ? m_boundPort : m_options.controlPort;
    if (!m_server->listen(m_options.address, wanted)) {
        logLine(QStringLiteral("cannot listen on %1:%2: %3")
                        .arg(m_options.address.toString())
                        .arg(wanted)
                        .arg(m_server->errorString()));
        return false;
    }
    m_boundPort = m_server->serverPort();
    logLine(QStringLiteral("Listening on %1:%2, box version %3")
                    .arg(m_options.address.toString())
                    .arg(m_boundPort)
                    .arg(m_options.versionText()));
    return true;
}

quint16 SimControlServer::port() const
{
    return m_boundPort;
}

void SimControlServer::resetStream()
{
    m_unpacker = std::make_unique<msgpack::unpacker>(nullptr, nullptr, MSGPACK_UNPACKER_INIT_BUFFER_SIZE,
                                                     streamLimits);
}

void SimControlServer::acceptConnection()
{
    while (QTcpSocket *socket = m_server->nextPendingConnection()) {
        // A second operator still gets the version and a RadioBusy task so its client can report
        // why; the socket deletes itself once disconnected.
        if (m_client) {
            logLine(QStringLiteral("refused %1: another operator is connected").arg(peerName(*socket)));
            sendVersion(*socket);
            send(*socket, Task(Destination::Client, CommandsToClient::RadioBusy,
                               QStringLiteral("Another operator is connected")));
            socket->disconnectFromHost();
            connect(socket, &QTcpSocket::disconnected, socket, &QObject::deleteLater);
            continue;
        }
        m_client = socket;
        m_loggedIn = false;
        // A fresh unpacker keeps a partial message left by the previous client from corrupting the
        // new stream.
        resetStream();
        socket->setSocketOption(QAbstractSocket::LowDelayOption, 1);
        connect(socket, &QTcpSocket::readyRead, this, &SimControlServer::readClient);
        connect(socket, &QTcpSocket::disconnected, this, &SimControlServer::clientGone);
        logLine(QStringLiteral("client %1 connected").arg(peerName(*socket)));
        sendVersion(*socket);
    }
}

void SimControlServer::sendVersion(QTcpSocket &socket)
{
    // Three raw bytes sent before any msgpack data.
    const char bytes[3] = {static_cast<char>(m_options.version[0]), static_cast<char>(m_options.version[1]),
                           static_cast<char>(m_options.version[2])};
    socket.write(bytes, sizeof bytes);
    logLine(QStringLiteral("send version %1").arg(m_options.versionText()));
}

void SimControlServer::send(QTcpSocket &socket, const Task &task)
{
    socket.write(SimWire::encode(task));
    logLine(QStringLiteral("send ") + SimWire::describe(task));
}

void SimControlServer::sendToClient(const QList<TaskPtr> &tasks)
{
    if (!m_client || !m_loggedIn || tasks.isEmpty())
        return;
    // Without a delay the tasks go out at once. With one, every task of this call gets the same
    // due time; as the delay is constant, m_heldReports stays sorted by due time, so a running
    // timer already covers the earliest entry.
    if (m_options.replyDelayMs <= 0) {
        writeToClient(tasks);
        return;
    }
    const qint64 due = QDateTime::currentMSecsSinceEpoch() + m_options.replyDelayMs;
    for (const TaskPtr &task : tasks)
        m_heldReports.append({due, task});
    if (!m_replyTimer->isActive())
        m_replyTimer->start(m_options.replyDelayMs);
}

void SimControlServer::sendDueReports()
{
    const qint64 now = QDateTime::currentMSecsSinceEpoch();
    QList<TaskPtr> due;
    // Takes every entry that is due from the front; those held for a client that has since gone
    // are dropped.
    while (!m_heldReports.isEmpty() && m_heldReports.first().first <= now)
        due.append(m_heldReports.takeFirst().second);
    if (m_client && m_loggedIn)
        writeToClient(due);
    if (!m_heldReports.isEmpty())
        m_replyTimer->start(int(qMax<qint64>(0, m_heldReports.first().first - now)));
}

void SimControlServer::writeToClient(const QList<TaskPtr> &tasks)
{
    for (const TaskPtr &task : tasks)
        send(*m_client, *task);
    m_client->flush();
}

void SimControlServer::readClient()
{
    QTcpSocket *socket = m_client;
    if (!socket)
        return;
    try {
        while (socket->bytesAvailable() > 0) {
            // Reading straight into the unpacker's buffer avoids a copy; reserving 1024 bytes
            // ensures room for at least one read.
            m_unpacker->reserve_buffer(1024);
            const qint64 got
                    = socket->read(m_unpacker->buffer(), static_cast<qint64>(m_unpacker->buffer_capacity()));
            if (got <= 0)
                break;
            m_unpacker->buffer_consumed(static_cast<std::size_t>(got));
            msgpack::object_handle handle;
            // One read may complete several messages, or none when a message is still partial.
            while (m_unpacker->next(handle)) {
                const TaskPtr task = Task::parse(handle.get());
                if (!task) {
                    logLine(QStringLiteral("recv something that is not a task, dropped"));
                    continue;
                }
                logLine(QStringLiteral("recv ") + SimWire::describe(*task));
                handleTask(*task);
                // Handling a task may drop the connection (rejected login, power-off), clearing
                // m_client; the socket's stream is then no longer read.
                if (socket != m_client)
                    return;
            }
        }
    } catch (const std::exception &error) {
        // Exceptions come from the unpacker, including exceeded streamLimits; abort closes the
        // socket at once.
        logLine(QStringLiteral("malformed data from %1 (%2), closing").arg(peerName(*socket), error.what()));
        socket->abort();
    }
}

void SimControlServer::clientGone()
{
    auto *socket = qobject_cast<QTcpSocket *>(sender());
    if (!socket)
        return;
    logLine(QStringLiteral("client %1 disconnected").arg(peerName(*socket)));
    socket->deleteLater();
    // Only the current client's departure resets the session; transmitting continues unless
    // dropTxOnDisconnect is set.
    if (socket == m_client) {
        const bool wasLoggedIn = m_loggedIn;
        m_client = nullptr;
        m_loggedIn = false;
        if (wasLoggedIn)
            emit operatorLeft();
        if (wasLoggedIn && m_state.transmitting()) {
            if (m_options.dropTxOnDisconnect) {
                m_state.stopTransmitting();
                logLine(QStringLiteral("operator gone while transmitting: transmit off"));
            } else {
                logLine(QStringLiteral("operator gone while transmitting: still transmitting"));
            }
        }
        m_cwQueue.clear();
        m_cwTimer->stop();
        m_meterTimer->stop();
        m_paddleElements.clear();
        m_heldReports.clear();
        m_replyTimer->stop();
    }
}

void SimControlServer::handleTask(const Task &task)
{
    // Login is the only task accepted before logging in.
    if (task.destination() == Destination::Server
        && task.commandAs<CommandsToServerApp>() == CommandsToServerApp::Login) {
        handleLogin(task);
        return;
    }
    if (!m_loggedIn) {
        logLine(QStringLiteral("ignored before login"));
        return;
    }
    switch (task.destination()) {
    case Destination::Server:
        handleServerCommand(task);
        return;
    case Destination::Cwx:
        handleCw(task);
        return;
    default:
        break;
    }
    // A task that produced no reports is passed on through commandReceived for other parts of the
    // box.
    const QList<TaskPtr> reports = m_state.apply(task);
    if (reports.isEmpty())
        emit commandReceived(std::make_shared<Task>(task));
    sendToClient(reports);
    // Any command may have switched transmitting, so the meter timer is started or stopped after
    // each one.
    followTransmitState();
}

void SimControlServer::handleLogin(const Task &task)
{
    const QVariantList credentials = task.data().toList();
    // The credentials must be a list of exactly two entries, user then password.
    const bool accepted = credentials.size() == 2 && credentials.at(0).toString() == m_options.user
                          && credentials.at(1).toString() == m_options.password;
    if (!accepted) {
        send(*m_client, Task(Destination::Client, CommandsToClient::AuthState,
                             QVariantList{false, QStringLiteral("Wrong user or password")}));
        m_client->disconnectFromHost();
        return;
    }
    m_loggedIn = true;
    // AuthState is sent directly, so the reply delay never holds it back; the initial reports that
    // follow do go through sendToClient.
    send(*m_client, Task(Destination::Client, CommandsToClient::AuthState,
                         QVariantList{true, QStringLiteral("Welcome")}));
    emit operatorLoggedIn(m_client->peerAddress());
    sendToClient(m_state.initialReports());
    if (!m_options.greeting.isEmpty())
        sendToClient({std::make_shared<Task>(Destination::Client, CommandsToClient::ControlMessage,
                                             m_options.greeting)});
    if (!m_options.afterLogin.isEmpty()) {
        logLine(QStringLiteral("send %1 raw bytes").arg(m_options.afterLogin.size()));
        // The extra bytes are written raw, bypassing the msgpack encoding.
        m_client->write(m_options.afterLogin);
    }
    if (m_options.wpmTurnedAfterMs >= 0) {
        // Using the socket as context drops the timer if the socket is destroyed first; m_loggedIn
        // is checked again because the operator may have left meanwhile.
        QTimer::singleShot(m_options.wpmTurnedAfterMs, m_client, [this] {
            if (m_loggedIn) {
                logLine(QStringLiteral("keyer speed turned at the box to %1 wpm").arg(m_options.wpmTurnedTo));
                sendToClient(m_state.turnWpm(m_options.wpmTurnedTo));
            }
        });
    }
    followTransmitState();
}

void SimControlServer::handleServerCommand(const Task &task)
{
    switch (task.commandAs<CommandsToServerApp>()) {
    case CommandsToServerApp::GetLogs:
        sendToClient(
                {std::make_shared<Task>(Destination::Client, CommandsToClient::Logs, m_state.logArchive())});
        break;
    case CommandsToServerApp::PowerOff:
        // Power-off starts no reboot timer, so the box stays away until the simulator restarts.
        goAway(QStringLiteral("powered off; start the simulator again to power it on"));
        break;
    case CommandsToServerApp::Reset:
        goAway(QStringLiteral("hardware reset, back in %1 ms").arg(m_options.rebootMs));
        // The reboot timer calls comeBack, which listens again after rebootMs.
        m_rebootTimer->start();
        break;
    case CommandsToServerApp::Reboot:
        goAway(QStringLiteral("rebooting, back in %1 ms").arg(m_options.rebootMs));
        m_rebootTimer->start();
        break;
    case CommandsToServerApp::Login:
        break;
    }
}

void SimControlServer::handleCw(const Task &task)
{
    switch (task.commandAs<CommandsCWX>()) {
    case CommandsCWX::Text:
        m_cwQueue += task.data().toString();
        // An active timer means a character is being keyed, and its timeout takes the next from
        // the queue.
        if (!m_cwTimer->isActive())
            keyNextCwCharacter();
        break;
    case CommandsCWX::StopClearBuffer:
        m_cwQueue.clear();
        m_cwTimer->stop();
        break;
    case CommandsCWX::SequenceDashDot:
        keyPaddleElement(task.data().toString());
        break;
    default:
        sendToClient(m_state.apply(task));
        break;
    }
}

void SimControlServer::keyPaddleElement(const QString &element)
{
    // Dots and dashes build a character, "]" is the space after an element and "]]" the longer
    // pause that ends the character.
    if (element == QLatin1String(".") || element == QLatin1String("-")) {
        m_paddleElements += element;
    } else if (element == QLatin1String("]]")) {
        // A character pause without elements keys nothing.
        if (m_paddleElements.isEmpty())
            return;
        const QChar keyed = morseCharacter(m_paddleElements);
        logLine(keyed.isNull() ? QStringLiteral("paddle keyed an unknown sign %1").arg(m_paddleElements)
                               : QStringLiteral("paddle keyed %1 (%2)").arg(keyed).arg(m_paddleElements));
        m_paddleElements.clear();
    } else if (element != QLatin1String("]")) {
        logLine(QStringLiteral("paddle element \"%1\" is none, ignored").arg(element));
    }
}

void SimControlServer::keyNextCwCharacter()
{
    if (m_cwQueue.isEmpty() || !m_loggedIn)
        return;
    m_cwKeying = m_cwQueue.front();
    m_cwQueue.remove(0, 1);
    // A character is reported once it has been keyed, at the speed the keyer was given.
    const int unitMs = 1200 / std::max(1, m_state.wpm());
    m_cwTimer->start(morseUnits(m_cwKeying) * unitMs);
}

void SimControlServer::cwCharacterKeyed()
{
    // The keyed character is echoed to the client as a CW text task, then the next one starts.
    sendToClient({std::make_shared<Task>(Destination::Cwx, CommandsCWX::Text, QString(m_cwKeying))});
    keyNextCwCharacter();
}

void SimControlServer::followTransmitState()
{
    if (m_state.transmitting() && m_loggedIn) {
        if (!m_meterTimer->isActive())
            m_meterTimer->start();
    } else {
        m_meterTimer->stop();
    }
}

void SimControlServer::sendMeterReadings()
{
    sendToClient(m_state.meterReadings());
}

void SimControlServer::goAway(const QString &why)
{
    logLine(QStringLiteral("box ") + why);
    m_meterTimer->stop();
    m_cwTimer->stop();
    m_cwQueue.clear();
    // Closing the listening socket refuses new connections until comeBack.
    m_server->close();
    if (m_client) {
        // operatorLeft is emitted here and m_loggedIn cleared before disconnecting, so clientGone
        // does not emit it again.
        if (m_loggedIn)
            emit operatorLeft();
        m_loggedIn = false;
        m_client->disconnectFromHost();
    }
}

void SimControlServer::comeBack()
{
    logLine(QStringLiteral("box is back"));
    start();
}
