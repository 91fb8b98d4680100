#include "UdpClient.h"

#include "BoxDatagram.h"
#include "ClientDatagram.h"
#include "Config.h"
#include "NtpPacket.h"
#include "PortAudioSound.h"
#include "QuotedBytes.h"
#include "RadioInterface.h"
#include "SequenceCheck.h"
#include "TransmitPump.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QHostInfo>
#include <QNetworkDatagram>
#include <QThread>
#include <QTimerEvent>
#include <QUdpSocket>

#include <log4cplus/loggingmacros.h>

#include <cerrno>
#include <cstring>
#include <exception>

#ifdef Q_OS_LINUX
#include <pthread.h>
#include <sched.h>
#include <sys/resource.h>
#include <unistd.h>
#endif

namespace {

// One reference number and one agreement count for the whole program: a new link goes on
// from where the last one stopped.
SequenceCheck &lastReceived()
{
    static SequenceCheck check;
    return check;
}

int agreeingReplies = 0;

constexpr char handshakeText[] = "handshake";
constexpr char pingText[] = "pingping";
// Longest part of a bad datagram written to the log.
constexpr qsizetype loggedBytesLimit = 512;

// The bytes between double quotes, unprintable ones escaped, long ones cut.
std::string quoted(const QByteArray &data)
{
    return quotedBytes(data, loggedBytesLimit);
}

} // namespace

// Encoding transmit audio on this thread must never take the core from the stream callback that
// handed the audio over.
static_assert(PortAudioSound::callbackPriority > UdpClient::realtimePriority);

UdpClient::UdpClient(QObject *parent)
    : QObject(parent)
    , m_audioManager(AudioManager::getInstance())
    , m_statistics(this)
    , m_clock([] { return QDateTime::currentMSecsSinceEpoch(); })
    , m_logger(log4cplus::Logger::getInstance("UdpClient"))
{
    // The ready signals carry the source; they come from this thread's TransmitPump.
    qRegisterMetaType<AudioStreamType>("AudioStreamType");
    if (m_audioManager) {
        connect(m_audioManager, &AudioManager::readyOpusAudioData, this, &UdpClient::sendOpus);
        connect(m_audioManager, &AudioManager::readyPcmAudioData, this, &UdpClient::sendPcm);
        // Transmit audio is framed and encoded on this thread, and each frame sent as it is made.
        new TransmitPump(m_audioManager, this);
    }
    LOG4CPLUS_DEBUG(m_logger, Q_FUNC_INFO << " UdpClient(), thread " << static_cast<const void *>(thread()));
}

UdpClient::~UdpClient()
{
    closeSocket();
    LOG4CPLUS_DEBUG(m_logger, Q_FUNC_INFO << " ~udp_client()");
}

void UdpClient::setGuiInterface(RadioInterface *gui)
{
    m_gui = gui;
}

void UdpClient::setServiceInterval(int milliseconds)
{
    m_serviceIntervalMs = qMax(1, milliseconds);
}

void UdpClient::setSequenceNumber(quint32 number)
{
    m_sequenceNumber = number;
}

void UdpClient::setClock(Clock clock)
{
    m_clock = std::move(clock);
}

UdpClient::LinkState UdpClient::linkState() const
{
    if (!m_socket)
        return LinkState::Stopped;
    if (!m_handshakeDone)
        return LinkState::Handshaking;
    if (!m_timeSynchronised)
        return LinkState::Synchronising;
    return LinkState::Running;
}

quint16 UdpClient::localPort() const
{
    return m_socket ? m_socket->localPort() : 0;
}

void UdpClient::announceState()
{
    const LinkState state = linkState();
    if (state == m_announcedState)
        return;
    m_announcedState = state;
    emit linkStateChanged(state);
}

void UdpClient::raiseThreadPriority()
{
    if (m_priorityRaised)
        return;
    m_priorityRaised = true;
#ifdef Q_OS_LINUX
    // Each finished transmit frame wakes this thread once. On a busy machine an ordinary thread
    // waits for a core for up to tens of milliseconds, which is most of the audio's delay; the
    // work itself is a tenth of a millisecond. A low real-time priority (below the sound
    // server's) ends that wait; without the right to it a better nice value still helps.
    // QThread's priorities do not reach the scheduler for ordinary Linux threads.
    sched_param param{};
    param.sched_priority
            = qBound(sched_get_priority_min(SCHED_RR), realtimePriority, sched_get_priority_max(SCHED_RR));
    const int rrError = pthread_setschedparam(pthread_self(), SCHED_RR | SCHED_RESET_ON_FORK, &param);
    if (rrError == 0) {
        LOG4CPLUS_INFO(m_logger, "udp_thread runs at real-time priority " << param.sched_priority);
        return;
    }
    if (setpriority(PRIO_PROCESS, static_cast<id_t>(gettid()), niceValue) == 0) {
        LOG4CPLUS_INFO(m_logger, "udp_thread runs at nice value " << niceValue);
        return;
    }
    LOG4CPLUS_INFO(m_logger, "udp_thread keeps the ordinary priority (real-time priority: " << std::strerror(
                                     rrError) << "; nice value: " << std::strerror(errno) << ")");
#endif
}

void UdpClient::startUdp()
{
    LOG4CPLUS_DEBUG(m_logger, Q_FUNC_INFO);
    raiseThreadPriority();
    // A second start without a stop must not leave the first socket open.
    closeSocket();
    m_handshakeDone = false;
    m_timeSynchronised = false;
    m_statistics.init(m_gui);
    m_lastReceiveTime = m_clock();

    if (Config *config = Config::instance()) {
        m_port = config->udpPort();
        m_address = config->address();
    }

    // The port is held exclusively (default bind mode): with a shared port another program on
    // this machine could take the box's audio. When the port is taken (a simulated box on this
    // machine holds it), a free port is used; the box answers to the port a datagram came from.
    m_socket = new QUdpSocket();
    if (!m_socket->bind(QHostAddress::AnyIPv4, m_port)) {
        const std::string reason = m_socket->errorString().toStdString();
        if (m_socket->bind(QHostAddress::AnyIPv4, 0))
            LOG4CPLUS_INFO(m_logger, "Datagram port " << m_port << " is not free (" << reason
                                                      << "); using port " << m_socket->localPort()
                                                      << ", the box answers there");
        else
            LOG4CPLUS_ERROR(m_logger,
                            "Cannot bind a datagram port: " << m_socket->errorString().toStdString());
    }
    connect(m_socket, &QUdpSocket::readyRead, this, &UdpClient::readPendingDatagramms);

    // Only the box may talk to us: its address is fixed now, from a literal at once or from a
    // name lookup that does not block the link.
    const QHostAddress literal(m_address);
    if (!literal.isNull()) {
        useBoxAddress(literal);
    } else {
        m_lookupId = QHostInfo::lookupHost(m_address, this, &UdpClient::handleLookup);
    }

    stopServiceTimer();
    startServiceTimer();
    announceState();
}

void UdpClient::useBoxAddress(const QHostAddress &address)
{
    // The socket speaks IPv4; an IPv4-mapped form of the address compares equal.
    bool isIpv4 = false;
    const quint32 ipv4 = address.toIPv4Address(&isIpv4);
    m_boxAddress = isIpv4 ? QHostAddress(ipv4) : address;
}

void UdpClient::handleLookup(const QHostInfo &info)
{
    if (info.lookupId() != m_lookupId || !m_socket)
        return;
    m_lookupId = -1;
    for (const QHostAddress &address : info.addresses()) {
        if (address.protocol() == QAbstractSocket::IPv4Protocol) {
            useBoxAddress(address);
            LOG4CPLUS_DEBUG(m_logger, Q_FUNC_INFO << " " << m_address.toStdString() << " is "
                                                  << address.toString().toStdString());
            return;
        }
    }
    LOG4CPLUS_ERROR(m_logger, "Cannot resolve the box address " << m_address.toStdString() << ": "
                                                                << info.errorString().toStdString());
}

void UdpClient::stopUdp()
{
    LOG4CPLUS_DEBUG(m_logger, Q_FUNC_INFO);
    stopServiceTimer();
    closeSocket();
    m_statistics.linkLost();
    announceState();
}

void UdpClient::closeSocket()
{
    if (m_lookupId >= 0) {
        QHostInfo::abortHostLookup(m_lookupId);
        m_lookupId = -1;
    }
    m_boxAddress.clear();
    if (!m_socket)
        return;
    m_socket->close();
    delete m_socket;
    m_socket = nullptr;
}

void UdpClient::finalise()
{
    stopUdp();
    // Only a worker thread of our own is ended; the main thread's loop is not ours to stop.
    if (QCoreApplication::instance() && thread() != QCoreApplication::instance()->thread())
        thread()->quit();
}

void UdpClient::startServiceTimer()
{
    m_timerId = startTimer(m_serviceIntervalMs, Qt::CoarseTimer);
}

void UdpClient::stopServiceTimer()
{
    if (m_timerId != 0) {
        killTimer(m_timerId);
        m_timerId = 0;
    }
}

void UdpClient::timerEvent(QTimerEvent *event)
{
    if (event->timerId() != m_timerId) {
        // A timer of an earlier chain; it has no business firing again.
        killTimer(event->timerId());
        return;
    }
    stopServiceTimer();

    // A safety net under the socket's own notification: nothing waits longer than one step.
    if (m_socket && m_socket->hasPendingDatagrams())
        readPendingDatagramms();

    if (m_clock() - m_lastReceiveTime >= silenceLimitMs)
        m_statistics.linkLost();

    if (!m_handshakeDone) {
        sendDatagramm(PayloadType::Handshake, handshakeText, qsizetype(sizeof(handshakeText) - 1), false, 0);
    } else if (!m_timeSynchronised) {
        const QByteArray request = NtpPacket().toJson();
        sendDatagramm(PayloadType::Ntp, request.constData(), request.size(), false, 0);
    } else {
        if (m_clock() - m_lastSendTime > m_serviceIntervalMs - 1)
            sendDatagramm(PayloadType::Ping, pingText, qsizetype(sizeof(pingText) - 1), false, 0);
        m_statistics.calculateRate(float(m_serviceIntervalMs) / 1000.0f);
        if (m_clock() - m_lastFiguresTime >= figuresIntervalMs) {
            m_lastFiguresTime = m_clock();
            const PortAudioSound *speaker = m_audioManager ? m_audioManager->mainStream() : nullptr;
            m_statistics.publishFigures(speaker ? speaker->audioBufferLen() : 0);
        }
    }

    if (m_socket)
        startServiceTimer();
}

bool UdpClient::sendDatagramm(PayloadType type, const char *data, qsizetype size, bool flag, quint32 sequence)
{
    if (!m_socket || m_boxAddress.isNull())
        return false;
    const qint64 now = m_clock();
    ClientDatagram{type, flag, static_cast<std::int32_t>(sequence), now, QByteArrayView(data, size)}
            .encodeInto(m_sendBuffer);
    m_statistics.sendedBytes(16 * int(m_sendBuffer.size()));
    m_socket->writeDatagram(m_sendBuffer, m_boxAddress, m_port);
    m_lastSendTime = now;
    return true;
}

bool UdpClient::sendAudio(PayloadType type, const Buffer &frame)
{
    if (!sendDatagramm(type, reinterpret_cast<const char *>(frame.data()), qsizetype(frame.size()), true,
                       m_sequenceNumber))
        return false;
    emit audioSent(m_sequenceNumber);
    m_sequenceNumber = m_sequenceNumber == 0xFFFFFFFEu ? 0 : m_sequenceNumber + 1;
    return true;
}

void UdpClient::sendOpus(AudioStreamType source)
{
    if (!m_audioManager)
        return;
    try {
        // Taken also without a socket, so nothing stale waits for the next link.
        const Buffer frame = m_audioManager->getOpusFrame();
        // A transmission that ended after this frame was announced has emptied the queue: an
        // empty payload is no Opus packet, and nothing goes out for it.
        if (frame.empty())
            return;
        sendAudio(source == AudioStreamType::Tci ? PayloadType::TciOpus : PayloadType::Opus, frame);
    } catch (const std::exception &e) {
        LOG4CPLUS_ERROR(m_logger, "Sending audio failed: " << e.what());
    }
}

void UdpClient::sendPcm(AudioStreamType source)
{
    if (!m_audioManager)
        return;
    const PayloadType type = source == AudioStreamType::Tci ? PayloadType::TciPcm : PayloadType::Pcm;
    try {
        for (Buffer chunk = m_audioManager->getPCMFrame(); !chunk.empty();
             chunk = m_audioManager->getPCMFrame())
            sendAudio(type, chunk);
    } catch (const std::exception &e) {
        LOG4CPLUS_ERROR(m_logger, "Sending audio failed: " << e.what());
    }
}

void UdpClient::readPendingDatagramms()
{
    int handled = 0;
    while (m_socket && m_socket->hasPendingDatagrams()) {
        if (handled++ == datagramsPerTurn) {
            // Let the timer chain and the other slots run. Every datagram read re-arms the
            // socket's read notification, so the rest is announced again on the next turn.
            break;
        }
        handleDatagram(m_socket->receiveDatagram());
    }
    announceState();
}

void UdpClient::handleDatagram(QNetworkDatagram datagram)
{
    if (!datagram.isValid()) {
        logBadDatagram(false, datagram.data());
        return;
    }
    bool isIpv4 = false;
    const QHostAddress sender(datagram.senderAddress().toIPv4Address(&isIpv4));
    if (m_boxAddress.isNull() || !isIpv4 || sender != m_boxAddress) {
        LOG4CPLUS_DEBUG(m_logger, Q_FUNC_INFO << " Datagram from "
                                              << datagram.senderAddress().toString().toStdString()
                                              << " is not from the box; dropped");
        return;
    }
    try {
        if (!processTheDatagram(datagram))
            logBadDatagram(true, datagram.data());
    } catch (const std::exception &e) {
        LOG4CPLUS_ERROR(m_logger, "Handling a datagram failed: " << e.what());
    } catch (...) {
        logBadDatagram(true, datagram.data());
    }
}

void UdpClient::logBadDatagram(bool atErrorLevel, const QByteArray &data)
{
    if (atErrorLevel) {
        LOG4CPLUS_ERROR(m_logger, "Bad datagram data. Data: " << quoted(data));
    } else {
        LOG4CPLUS_DEBUG(m_logger, Q_FUNC_INFO << " Bad datagram. Data: " << quoted(data));
    }
}

bool UdpClient::processTheDatagram(QNetworkDatagram &datagram)
{
    const QByteArray data = datagram.data();
    m_statistics.receivedBytes(16 * int(data.size()));
    if (data.isEmpty())
        return true;

    const std::optional<BoxDatagram> decoded = BoxDatagram::decode(data);
    if (!decoded)
        return false;
    const qint64 now = m_clock();
    m_lastReceiveTime = now;
    const auto type = static_cast<quint8>(decoded->type);

    switch (type) {
    case quint8(PayloadType::Opus):
    case quint8(PayloadType::Pcm): {
        if (m_audioManager) {
            const auto *bytes = reinterpret_cast<const unsigned char *>(decoded->payload.data());
            m_playBuffer.assign(bytes, bytes + decoded->payload.size());
            if (type == quint8(PayloadType::Opus))
                m_audioManager->playOpus(m_playBuffer, decoded->sequence);
            else
                m_audioManager->playPcm(m_playBuffer);
        }
        m_statistics.incrementReceivedDatagrams();
        // One-way delay corrected by the clock offset; wraps like the 32-bit value it is.
        const quint64 delay = quint64(m_timeDifference) + quint64(now) - quint64(decoded->timestampMs);
        m_statistics.newLattency(static_cast<std::int32_t>(static_cast<quint32>(delay)));
        if (!decoded->flag)
            emit s_meter(decoded->meter);
        const SequenceCheck::Result result = lastReceived().accept(decoded->sequence);
        if (result.lost > 0)
            m_statistics.droppedDatagramsCount(result.lost);
        if (result.wentBack)
            LOG4CPLUS_WARN(m_logger, "Received datagram number < lastDatagram number");
        break;
    }
    case quint8(PayloadType::Handshake):
        LOG4CPLUS_DEBUG(m_logger, Q_FUNC_INFO << " Receive hanshake OK");
        m_handshakeDone = true;
        break;
    case quint8(PayloadType::Ntp):
        handleTimeReply(decoded->payload, now);
        break;
    case quint8(PayloadType::Reserved):
    case quint8(PayloadType::Ping):
        break;
    default:
        LOG4CPLUS_DEBUG(m_logger, Q_FUNC_INFO << " Unknown payload " << static_cast<char>(type));
        break;
    }
    return true;
}

void UdpClient::handleTimeReply(QByteArrayView payload, qint64 now)
{
    NtpPacket reply = NtpPacket::fromJson(payload);
    reply.setArrive(QDateTime::fromMSecsSinceEpoch(now, Qt::UTC));
    LOG4CPLUS_DEBUG(m_logger,
                    Q_FUNC_INFO << " DIff: " << reply.getTimeDifferent() << " Way: " << reply.getWayTime());
    if (!reply.isComplete()) {
        // Without all four stamps the offset is meaningless; it must not move the clock.
        LOG4CPLUS_WARN(m_logger, "Time reply without all time stamps dropped");
        return;
    }
    const qint64 offset = reply.getTimeDifferent();
    m_statistics.newClockOffset(offset);
    if (qAbs(m_timeDifference - offset) > offsetToleranceMs) {
        agreeingReplies = 0;
        m_timeDifference = offset;
        return;
    }
    if (++agreeingReplies == agreeingRepliesNeeded) {
        m_timeSynchronised = true;
        agreeingReplies = 0;
        LOG4CPLUS_DEBUG(m_logger, Q_FUNC_INFO << " Time is synchronised.");
        m_statistics.clearCounters();
    }
}
