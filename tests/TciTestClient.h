#pragma once

#include <QByteArray>
#include <QElapsedTimer>
#include <QHostAddress>
#include <QList>
#include <QObject>
#include <QStringList>
#include <QUrl>
#include <QWebSocket>

#include <cstdint>
#include <vector>

// A TCI client as a digital-mode program is one: a real QWebSocket that keeps every message it
// gets, and can answer the server's transmit-chrono frames with a tone, written the way one
// kind of client or another writes its transmit frames.
class TciTestClient : public QObject
{
    Q_OBJECT

public:
    enum class TxFrameKind {
        // Interleaved stereo; the length field counts every value, channels says 2.
        InterleavedValues,
        // Interleaved stereo; the length field counts stereo pairs, channels is left 0.
        StereoPairs,
        // One channel; length counts samples.
        Mono,
        // 16-bit integer samples, a format the server does not take.
        Int16,
        // Two seconds of audio in one frame.
        TwoSeconds,
    };

    struct Binary
    {
        std::uint32_t type = 0;
        QByteArray bytes;
        qint64 atMs = 0;
    };

    explicit TciTestClient(QObject *parent = nullptr);

    // ws://address:port, with IPv6 addresses in brackets.
    static QUrl urlOf(const QHostAddress &address, quint16 port);

    // Connects and waits for the handshake; false when the server refused or did not answer.
    bool open(const QUrl &url, int timeoutMs = 10000);
    void send(const QString &text);
    void sendBinary(const QByteArray &frame);
    void close();

    QWebSocket &socket() { return m_socket; }

    bool isConnected() const { return m_socket.state() == QAbstractSocket::ConnectedState; }

    QStringList texts() const { return m_texts; }

    // Waits until a text message equal to `text` arrived after the first `from` ones.
    bool waitForText(const QString &text, int timeoutMs = 5000, qsizetype from = 0);
    // Waits until the socket has been closed; the close code is then closeCode().
    bool waitForClose(int timeoutMs = 5000);

    QWebSocketProtocol::CloseCode closeCode() const { return m_socket.closeCode(); }

    // Binary messages of one stream type, in order.
    QList<Binary> binaries(std::uint32_t type) const;
    // The left channel of every receive-audio frame so far, as 16-bit samples.
    std::vector<std::int16_t> receiveAudio() const;
    void forgetMessages();

    // Every chrono frame from now on is answered with one frame of `samples` samples of a tone.
    void answerChronoWithTone(TxFrameKind kind, double hertz, int samples = 960);

    void stopAnswering() { m_answering = false; }

    int answeredFrames() const { return m_answered; }

    // One transmit frame of the kind, carrying `samples` samples of a tone going on from `phase`.
    static QByteArray toneFrame(TxFrameKind kind, double hertz, int samples, double &phase);

private:
    void keepBinary(const QByteArray &message);

    QWebSocket m_socket;
    QElapsedTimer m_clock;
    QStringList m_texts;
    QList<Binary> m_binaries;
    bool m_answering = false;
    TxFrameKind m_kind = TxFrameKind::InterleavedValues;
    double m_hertz = 1000;
    int m_samples = 960;
    double m_phase = 0;
    int m_answered = 0;
};
