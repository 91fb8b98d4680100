#pragma once

#include "Task.h"
#include "TaskStreamReader.h"

#include <QAbstractSocket>
#include <QObject>
#include <QString>

#include <log4cplus/logger.h>

class QTcpSocket;
class QTimer;

// The control connection to the remote box: version check, login, then MessagePack tasks
// back to back in both directions. Lives in its own thread; retries forever.
class TcpClient : public QObject
{
    Q_OBJECT

public:
    static constexpr int defaultRetryIntervalMs = 3000;
    static constexpr int defaultConnectTimeoutMs = 5000;

    // Oldest and newest box software accepted, as major << 16 | minor << 8 | patch.
    static constexpr int oldestBoxVersion = 0x000200;
    static constexpr int newestBoxVersion = 0x0002FF;

    // Longest message taken from the box; one still incomplete beyond this is malformed.
    static constexpr qint64 largestMessageBytes = 65 * 1024 * 1024;
    static_assert(largestMessageBytes == TaskStreamReader::Limits{}.messageBytes);

    explicit TcpClient(QObject *parent = nullptr);
    ~TcpClient() override;

    // Pause between a failed or lost connection and the next attempt.
    void setRetryInterval(int milliseconds);
    // Longest time one connection attempt may take.
    void setConnectTimeout(int milliseconds);

signals:
    void receiveClientTask(TaskPtr task);
    void receiveServerTask(TaskPtr task);
    void receiveAntennaSwitcherTask(TaskPtr task);
    void receiveRemoteSettingsTask(TaskPtr task);
    void receiveCwxTask(TaskPtr task);
    void receiveRadioSettingsTask(TaskPtr task);
    void receiveRadioMeasurementTask(TaskPtr task);
    void receivePinsTask(TaskPtr task);
    void receiveUserTask(TaskPtr task);
    void disconnectedRadio();
    void versionNotSupported(QString info_message);
    void availableStopThread();

public slots:
    void sendTask(TaskPtr task);
    void readData();
    void connectToRadio();
    void disconnectFromRadio();
    void finalise();

private slots:
    void handleSocketError(QAbstractSocket::SocketError error);
    void handleConnectTimeout();

private:
    void createConnection();
    // Reads the three version bytes; true when the box's version is accepted and login was sent.
    bool checkVersion();
    void login();
    // Feeds what the socket holds to the unpacker and hands out every complete task.
    void readTasks();
    // Hands out every complete task; false when the stream had to be given up.
    bool handOutTasks();
    void dispatch(const TaskPtr &task);
    void dropMalformedStream(const char *reason);
    void setKeepAlive();

    QTcpSocket *m_socket = nullptr;
    TaskStreamReader m_stream;
    QTimer *m_reconnectTimer = nullptr;
    QTimer *m_connectTimer = nullptr;
    bool m_awaitingVersion = true;

    int m_retryIntervalMs = defaultRetryIntervalMs;
    int m_connectTimeoutMs = defaultConnectTimeoutMs;
    log4cplus::Logger m_logger;
};
