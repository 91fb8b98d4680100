#pragma once

#include "SimOptions.h"
#include "Task.h"

#include <QHostAddress>
#include <QObject>
#include <QPointer>
#include <QString>

#include <memory>

#include <msgpack.hpp>

class QTcpServer;
class QTcpSocket;
class QTimer;
class SimRadioState;

// The box's control port: announces the box's version, checks the login, serves one operator
// at a time, applies the operator's commands to the radio state and reports the results.
class SimControlServer : public QObject
{
    Q_OBJECT

public:
    SimControlServer(const SimOptions &options, SimRadioState &state, QObject *parent = nullptr);
    ~SimControlServer() override;

    // Starts listening; false (with a message) when the address cannot be bound.
    bool start();
    quint16 port() const;

signals:
    // An operator logged in from this address; the datagram side sends to it from now on.
    void operatorLoggedIn(const QHostAddress &address);
    // The operator's connection is gone (closed, refused login, power-off or reboot).
    void operatorLeft();
    // A task from the logged-in operator that this side does not handle itself (for other
    // parts of the box, such as its datagram side).
    void commandReceived(TaskPtr task);

private slots:
    void acceptConnection();
    void readClient();
    void clientGone();
    void sendMeterReadings();
    void cwCharacterKeyed();
    void comeBack();
    void sendDueReports();

private:
    void sendVersion(QTcpSocket &socket);
    void send(QTcpSocket &socket, const Task &task);
    void sendToClient(const QList<TaskPtr> &tasks);
    void writeToClient(const QList<TaskPtr> &tasks);
    void handleTask(const Task &task);
    void handleLogin(const Task &task);
    void handleServerCommand(const Task &task);
    void handleCw(const Task &task);
    void followTransmitState();
    void keyNextCwCharacter();
    void keyPaddleElement(const QString &element);
    // Drops the operator and stops answering, for a power-off or a reboot.
    void goAway(const QString &why);
    void resetStream();

    SimOptions m_options;
    SimRadioState &m_state;
    QTcpServer *m_server;
    QPointer<QTcpSocket> m_client;
    std::unique_ptr<msgpack::unpacker> m_unpacker;
    bool m_loggedIn = false;
    quint16 m_boundPort = 0;

    QTimer *m_meterTimer;
    QTimer *m_cwTimer;
    QTimer *m_rebootTimer;
    // Reports held back by the reply delay, with the time each is due, in order.
    QTimer *m_replyTimer;
    QList<QPair<qint64, TaskPtr>> m_heldReports;
    QString m_cwQueue;
    QChar m_cwKeying;
    // Elements of the character the operator's paddle is keying.
    QString m_paddleElements;
};
