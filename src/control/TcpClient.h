#pragma once

#include "Task.h"
#include "TaskStreamReader.h"

#include <QAbstractSocket>
#include <QObject>
#include <QString>

#include <atomic>
#include <memory>

#include <log4cplus/logger.h>

class QTcpSocket;
class QTimer;
class UnkeyHandshake;

// The control connection to the remote box: version check, login, then MessagePack tasks
// back to back in both directions. Lives in its own thread; retries forever.
class TcpClient : public QObject
{
    Q_OBJECT

public:
    static constexpr int defaultRetryIntervalMs = 3000;
    // How long the box's address, ports and login must stay unchanged before the channel goes
    // to them: an address is typed a character at a time.
    static constexpr int defaultSettleIntervalMs = 1000;
    static constexpr int defaultConnectTimeoutMs = 5000;

    // Oldest and newest box software accepted, as major << 16 | minor << 8 | patch.
    static constexpr int oldestBoxVersion = 0x000200;
    static constexpr int newestBoxVersion = 0x0002FF;

    // Longest message taken from the box; a longer one is skipped.
    static constexpr qint64 largestMessageBytes = 65 * 1024 * 1024;
    static_assert(largestMessageBytes == TaskStreamReader::Limits{}.messageBytes);

    // Decoded tasks handed out and not yet done with, in bytes: past this the channel stops
    // reading until the receivers catch up, and the box waits (flow control of the connection).
    static constexpr qint64 defaultHandOutBudget = 16 * 1024 * 1024;
    // Bytes the socket takes from the connection ahead of the reading.
    static constexpr qint64 socketReadBuffer = 1024 * 1024;

    explicit TcpClient(QObject *parent = nullptr);
    ~TcpClient() override;

    // Pause between a failed or lost connection and the next attempt.
    void setRetryInterval(int milliseconds);
    // Longest time one connection attempt may take.
    void setConnectTimeout(int milliseconds);
    void setHandOutBudget(qint64 bytes);
    // Where unkeyBeforeLeaving() answers; set before the thread starts.
    void setUnkeyHandshake(std::shared_ptr<UnkeyHandshake> handshake);
    void setSettleInterval(int milliseconds);

    // Bytes of decoded tasks that receivers still hold.
    qint64 handedOutBytes() const { return m_handedOut->load(); }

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
    // The way out: stops the box's CW keying and switches its transmitter off, and from then on
    // drops every task that would key it again. The outcome goes to the unkey handshake, once
    // the box has reported receive when the handshake asks for that.
    void unkeyBeforeLeaving();
    void finalise();
    // The box's address, a port or the login changed in the settings: once they settle, the
    // channel connects anew if they are not those it uses.
    void handleSettingsChanged();

private slots:
    void handleSocketError(QAbstractSocket::SocketError error);
    void handleConnectTimeout();
    void handlePasswordKnown();
    void handleDisconnected();
    void applySettledSettings();

private:
    // Where and as whom the channel connects.
    struct Target
    {
        QString address;
        quint16 tcpPort = 0;
        quint16 udpPort = 0;
        QString user;
        QString password;

        bool operator==(const Target &) const = default;
    };

    static Target targetInSettings();

    void createConnection();
    // Reads the three version bytes; true when the box's version is accepted and login was sent.
    bool checkVersion();
    // Logs in now, or once the password is known: never with a password the secret store is
    // still to confirm.
    void loginWhenPasswordKnown();
    void login();
    // Feeds what the socket holds to the unpacker and hands out every complete task.
    void readTasks();
    // Hands out complete tasks while the budget allows; false when the stream had to be given up.
    bool handOutTasks();

    bool overBudget() const { return m_handedOut->load() > m_handOutBudget; }

    // The task, counted against the budget until its last holder lets it go.
    TaskPtr counted(const TaskPtr &task, qint64 cost);
    void dispatch(const TaskPtr &task);
    // Follows the box's reports of its transmitter; the one of receive answers the way out.
    void followTransmitReport(const Task &task);
    bool loggedIn() const;
    // Past unkeyBeforeLeaving(): transmit on, CW text and paddle elements.
    static bool keysTransmitter(const Task &task);
    void dropMalformedStream(const char *reason);
    void setKeepAlive();

    QTcpSocket *m_socket = nullptr;
    TaskStreamReader m_stream;
    QTimer *m_reconnectTimer = nullptr;
    QTimer *m_connectTimer = nullptr;
    QTimer *m_resumeTimer = nullptr;
    QTimer *m_settleTimer = nullptr;
    // What the current (or last) connection was made to; the password as logged in with.
    Target m_target;
    bool m_awaitingVersion = true;
    // The box accepted our version; the login waits for the password.
    bool m_awaitingPassword = false;
    // Closed for good at exit: tasks still on their way are expected, not a fault.
    bool m_finalised = false;
    // Transmit off has been sent on the way out: nothing keys the transmitter any more.
    bool m_leaving = false;
    // The box's report of receive is awaited for the way out.
    bool m_awaitingReceive = false;
    // The box's last report on this connection said it transmits.
    bool m_boxTransmits = false;
    std::shared_ptr<UnkeyHandshake> m_unkeyHandshake;

    int m_retryIntervalMs = defaultRetryIntervalMs;
    int m_connectTimeoutMs = defaultConnectTimeoutMs;
    int m_settleIntervalMs = defaultSettleIntervalMs;
    qint64 m_handOutBudget = defaultHandOutBudget;
    // Shared with the tasks handed out, which may outlive the channel.
    std::shared_ptr<std::atomic<qint64>> m_handedOut = std::make_shared<std::atomic<qint64>>(0);
    log4cplus::Logger m_logger;
};
