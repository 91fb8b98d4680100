#pragma once

#include "ITcpProtocol.h"

#include <QAbstractSocket>
#include <QObject>
#include <QString>

#include <cstddef>
#include <memory>

#include <log4cplus/logger.h>
#include <msgpack.hpp>

class QTcpSocket;

// A standby client of the local relay service: keeps one TCP connection to it open and consumes
// the MessagePack stream it sends. Nothing in the program creates it yet; it is registered by
// name so that it can be. Lives in a thread of its own: startConnections() starts it,
// finalise() closes the connection and quits that thread.
class CloudClient
    : public QObject
    , public ITcpProtocol
{
    Q_OBJECT

public:
    static constexpr quint16 defaultPort = 7002;
    // The chain of single-shot timers: the first look after start, the look while connected, the
    // pause after a failed attempt, and the longest wait for one attempt to connect.
    static constexpr int defaultFirstLookMs = 100;
    static constexpr int defaultConnectedLookMs = 300;
    static constexpr int defaultRetryMs = 3000;
    static constexpr int defaultConnectWaitMs = 5000;
    // Longest message taken from the relay; one still incomplete beyond this is malformed.
    static constexpr std::size_t largestMessageBytes = 16u * 1024u * 1024u;

    Q_INVOKABLE explicit CloudClient(QObject *parent = nullptr);
    ~CloudClient() override;

    // Makes the client known to the toolkit by the name "CloudClient".
    static void registerMetaType();

    void setRelay(const QString &host, quint16 port);
    void setIntervals(int firstLookMs, int connectedLookMs, int retryMs, int connectWaitMs);

    void sendCmd(signed char destination, short command, QString data) override;
    void handleMessage(const MsgFromRadio &message) override;

public slots:
    void startConnections();
    void finalise();

protected:
    void timerEvent(QTimerEvent *event) override;

private slots:
    void readData();
    void errors(QAbstractSocket::SocketError error);
    void socketStateChanged(QAbstractSocket::SocketState state);
    void connectedToServer();
    void disconnectedFromServer();

private:
    void startLook(int milliseconds);
    void stopLook();
    void connectToRelay();
    // An attempt that connected, failed or waited too long: the next look comes after the pause.
    void attemptEnded();
    // Takes every complete message out of what has arrived; false when the stream is malformed.
    bool consumeMessages();
    void dropMalformedStream(const char *reason);
    void resetUnpacker();

    QString m_host = QStringLiteral("127.0.0.1");
    quint16 m_port = defaultPort;
    QTcpSocket *m_socket = nullptr;
    int m_timerId = 0;
    bool m_connecting = false;
    std::unique_ptr<msgpack::unpacker> m_unpacker;

    int m_firstLookMs = defaultFirstLookMs;
    int m_connectedLookMs = defaultConnectedLookMs;
    int m_retryMs = defaultRetryMs;
    int m_connectWaitMs = defaultConnectWaitMs;
    log4cplus::Logger m_logger;
};
