#pragma once

#include "AudioManager.h"
#include "NetworkStatistics.h"
#include "PayloadType.h"

#include <QByteArray>
#include <QHostAddress>
#include <QObject>
#include <QString>

#include <cstdint>
#include <functional>

#include <log4cplus/logger.h>

class QHostInfo;
class QNetworkDatagram;
class QTimerEvent;
class QUdpSocket;
class RadioInterface;

// The audio link to the remote box over UDP: transmit audio out, receive audio and the S-meter
// in, and the service traffic that keeps the link alive and measured (handshake, clock
// synchronisation, keep-alive ping) on a chain of single-shot timer steps. Lives in
// "udp_thread"; driven only through its slots.
class UdpClient : public QObject
{
    Q_OBJECT

public:
    using PayloadType = ::PayloadType;

    enum class LinkState { Stopped, Handshaking, Synchronising, Running };
    Q_ENUM(LinkState)

    static constexpr int defaultServiceIntervalMs = 300;
    // Consecutive time replies within the tolerance that settle the clock offset.
    static constexpr int agreeingRepliesNeeded = 10;
    static constexpr qint64 offsetToleranceMs = 5;
    // Datagrams handled per turn of the event loop, so a flood cannot starve the timer chain.
    static constexpr int datagramsPerTurn = 256;
    // Scheduling asked for "udp_thread" when the link starts: a low real-time priority (round
    // robin), or else this nice value.
    static constexpr int realtimePriority = 5;
    static constexpr int niceValue = -10;
    // With nothing from the box for this long the link is shown as lost.
    static constexpr qint64 silenceLimitMs = 1500;
    // How often the panel is given the link's figures.
    static constexpr qint64 figuresIntervalMs = 1000;

    // Milliseconds since the epoch; replaceable so tests can craft time replies and silences.
    using Clock = std::function<qint64()>;

    explicit UdpClient(QObject *parent = nullptr);
    ~UdpClient() override;

    // The panel's interface that the link quality is shown on; set before the thread starts.
    void setGuiInterface(RadioInterface *gui);
    // Length of one step of the service timer chain (300 ms unless a test shortens it).
    void setServiceInterval(int milliseconds);
    // Number that the next outgoing audio datagram gets.
    void setSequenceNumber(quint32 number);
    void setClock(Clock clock);

    quint32 sequenceNumber() const { return m_sequenceNumber; }

    NetworkStatistics &statistics() { return m_statistics; }

    LinkState linkState() const;

    qint64 timeDifference() const { return m_timeDifference; }

    QHostAddress boxAddress() const { return m_boxAddress; }

    quint16 localPort() const;

    // One datagram as read from the socket: dropped unless it comes from the box, logged
    // and dropped when it is not a box datagram. (Also how bytes are fed without a socket.)
    void handleDatagram(QNetworkDatagram datagram);

public slots:
    void startUdp();
    void stopUdp();
    void readPendingDatagramms();
    void sendOpus(AudioStreamType source);
    void sendPcm(AudioStreamType source);
    void finalise();

signals:
    void s_meter(int procent);
    void power_meter(int procent);
    void stopCaptute();
    void linkStateChanged(UdpClient::LinkState state);
    // An audio datagram with this sequence number has just been written to the socket.
    void audioSent(quint32 sequence);

protected:
    void timerEvent(QTimerEvent *event) override;

private:
    void closeSocket();
    // Puts "udp_thread" ahead of ordinary work, where the system allows it (see the source).
    void raiseThreadPriority();
    void startServiceTimer();
    void stopServiceTimer();
    void useBoxAddress(const QHostAddress &address);
    void handleLookup(const QHostInfo &info);
    void announceState();
    // Builds and writes one datagram; false when there is no socket or no box address yet.
    bool sendDatagramm(PayloadType type, const char *data, qsizetype size, bool flag, quint32 sequence);
    bool sendAudio(PayloadType type, const Buffer &frame);
    // False when the bytes are not a box datagram.
    bool processTheDatagram(QNetworkDatagram &datagram);
    void handleTimeReply(QByteArrayView payload, qint64 now);
    void logBadDatagram(bool atErrorLevel, const QByteArray &data);

    AudioManager *m_audioManager = nullptr;
    QUdpSocket *m_socket = nullptr;
    bool m_handshakeDone = false;
    int m_timerId = 0;
    qint64 m_timeDifference = 0;
    bool m_timeSynchronised = false;
    NetworkStatistics m_statistics;
    QString m_address;
    quint16 m_port = 6992;
    qint64 m_lastSendTime = 0;
    qint64 m_lastReceiveTime = 0;
    qint64 m_lastFiguresTime = 0;
    quint32 m_sequenceNumber = 0;

    QHostAddress m_boxAddress;
    int m_lookupId = -1;
    int m_serviceIntervalMs = defaultServiceIntervalMs;
    RadioInterface *m_gui = nullptr;
    Clock m_clock;
    LinkState m_announcedState = LinkState::Stopped;
    bool m_priorityRaised = false;
    QByteArray m_sendBuffer;
    Buffer m_playBuffer;
    log4cplus::Logger m_logger;
};
