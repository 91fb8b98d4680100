#pragma once

#include <QByteArray>
#include <QElapsedTimer>
#include <QObject>
#include <QString>
#include <QTimer>

#include <chrono>
#include <deque>
#include <string>

#include <log4cplus/logger.h>

class QWebSocket;

// One TCI program's connection: what waits to be sent to it, and whether it is still there.
//
// A program that stops reading (frozen, or stuck with its socket full) must not make the server
// hold ever more of its receive audio: what waits for it is bounded, and past the bound its
// oldest audio goes first. Text is never dropped, as it carries the radio's state. A backlog that
// stays full, or a program that has answered nothing, not even the pings sent to it, for a long
// time, ends the connection: stuck() says why, and the server lets the program go as if it had
// left, which releases its transmitter.
//
// Lives in the server's thread and owns its socket.
class TCIClientConnection : public QObject
{
    Q_OBJECT

public:
    struct Limits
    {
        // What may wait for the program: half a second of receive audio (25 frames of 20 ms).
        qint64 backlogBytes = 25 * 7744;
        // How long the backlog may stay full before the program is let go.
        std::chrono::milliseconds fullFor{10000};
        std::chrono::milliseconds pingEvery{5000};
        // How long the program may stay silent, its pings unanswered, before it is let go.
        std::chrono::milliseconds silentFor{15000};
    };

    TCIClientConnection(QWebSocket *socket, const Limits &limits, QObject *parent = nullptr);
    ~TCIClientConnection() override;

    QWebSocket *socket() const { return m_socket; }

    // "address:port" of the program, as it connected.
    const std::string &identity() const { return m_identity; }

    void sendText(const QString &text);
    // Audio and chrono frames: the oldest of them go first when the backlog is full.
    void sendAudio(const QByteArray &frame);

    // Bytes waiting here (not those already handed to the socket).
    qint64 backlogBytes() const { return m_queuedBytes; }

signals:
    void stuck(const QString &why);

private:
    struct Outgoing
    {
        QString text;
        QByteArray audio; // when the text is null

        qint64 size() const { return text.isNull() ? audio.size() : 2 * text.size(); }
    };

    void enqueue(Outgoing message);
    void writeWhileTheSocketTakesIt();
    void dropOldestAudioBeyondTheBound();
    void noteCaughtUp();
    bool fullTooLong() const;
    void giveUpForBeingFull();
    void heardFrom();
    void checkAndPing();
    void giveUp(const QString &why);

    QWebSocket *m_socket;
    const Limits m_limits;
    const std::string m_identity;
    std::deque<Outgoing> m_queue;
    qint64 m_queuedBytes = 0;
    // Running while the backlog is full, from its first dropped frame until it drains.
    QElapsedTimer m_fullSince;
    quint64 m_droppedFrames = 0;
    QElapsedTimer m_sinceHeard;
    QTimer m_pingTimer;
    bool m_gaveUp = false;
    log4cplus::Logger m_logger;
};
