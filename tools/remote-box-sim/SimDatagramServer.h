#pragma once

#include "PayloadType.h"
#include "SimProgramme.h"

#include <QByteArray>
#include <QElapsedTimer>
#include <QHostAddress>
#include <QObject>
#include <QRandomGenerator>

#include <cstdint>
#include <functional>
#include <map>

struct OpusDecoder;
struct OpusEncoder;
class QTimer;
class QUdpSocket;

// The simulated box's datagram side: acknowledges the handshake, answers time requests (with a
// settable clock offset and one-way delay), streams receive audio with the S-meter as 20 ms
// Opus frames or raw PCM chunks cut to the MTU, and in echo mode plays the client's transmit
// audio back after a delay. It can misbehave like the internet with its audio datagrams: drop a
// share of them, alone or in bursts, hold some back by one, and delay each by a random time.
class SimDatagramServer : public QObject
{
    Q_OBJECT

public:
    // What arrived from the client, for whoever watches the box (tests, the console).
    struct Counters
    {
        int handshakes = 0;
        int timeRequests = 0;
        int pings = 0;
        int audioDatagrams = 0;
        int validOpusFrames = 0;
        int invalidOpusFrames = 0;
        int malformed = 0;
        int sentAudio = 0;
        int droppedAudio = 0;
    };

    explicit SimDatagramServer(QObject *parent = nullptr);
    ~SimDatagramServer() override;

    // Binds with address reuse, so the box can sit on its own loopback address beside a client
    // that holds the same port number on every address.
    bool listen(const QHostAddress &address, quint16 port);
    void close();
    quint16 port() const;

    void setCompressAudio(bool compress);
    void setMtuSize(int mtu);
    void setClockOffset(qint64 milliseconds);
    void setOneWayDelay(int milliseconds);
    void setEchoMode(bool on);
    void setEchoDelay(int milliseconds);
    // Shares in 0..1 of the box's audio datagrams that are dropped or held back by one.
    void setDropShare(double share);
    void setReorderShare(double share);
    // Extra delay of each audio datagram, drawn evenly from 0..milliseconds; datagrams whose
    // delays differ by more than a frame period overtake each other.
    void setJitter(int milliseconds);
    // Losses come as runs of this many frames: the drop share is lost in such runs or, without
    // one, a run now and then (about every burstIntervalFrames frames).
    void setBurstLength(int frames);
    static constexpr int burstIntervalFrames = 250;
    void setStreaming(bool on);
    void setAnswerHandshake(bool on);
    void setAnswerTime(bool on);
    // Idle time after which a client that sent nothing is forgotten and streaming stops.
    void setClientTimeout(int milliseconds);
    // Time between two streamed 20 ms frames; shorter than 20 ms only to hurry tests along.
    void setFramePeriod(int milliseconds);
    // Where the box's CompressAudio and MtuSize settings are read before every streamed frame,
    // so a change the operator makes over the control channel takes effect at once.
    void setSettingsSource(std::function<bool()> compressAudio, std::function<int()> mtuSize);

    SimProgramme &programme() { return m_programme; }

    bool compressAudio() const { return m_compress; }

    int mtuSize() const { return m_mtu; }

    // Bytes of PCM per raw chunk so that a whole datagram fits the MTU.
    int pcmChunkSize() const;

    const Counters &counters() const { return m_counters; }

    bool hasClient() const { return !m_client.isNull(); }

    QHostAddress clientAddress() const { return m_client; }

    // The box's clock: the real one moved by the offset.
    qint64 boxNowMs() const;

signals:
    // One decoded datagram from the client.
    void clientDatagram(PayloadType type, bool flag, qint32 sequence, qint64 timestampMs, QByteArray payload);
    void clientAppeared(QHostAddress address, quint16 port);
    // A receive audio datagram left for the client (after any loss; before any delay).
    void audioStreamed(qint32 sequence);
    // The client's transmit audio as the radio would get it: 16-bit mono PCM, Opus decoded.
    void transmitAudio(QByteArray pcm);

private:
    void readPending();
    void handle(const QByteArray &data, const QHostAddress &sender, quint16 senderPort);
    void answerTime(const QByteArray &request);
    void echo(PayloadType type, const QByteArray &payload);
    void startStream();
    void scheduleNextFrame();
    void streamTick();
    void sendAudio(PayloadType type, const QByteArray &payload, std::int8_t meter, bool meterValid);
    void sendService(PayloadType type, const QByteArray &payload);
    void deliver(const QByteArray &datagram, int extraDelay = 0);
    // Writes the delayed datagrams that are due, in the order they are due.
    void releaseDelayed();
    // Whether the next audio datagram is lost, in runs when bursts are asked for.
    bool loseNext();
    // Decodes one Opus frame; its PCM goes to `pcm` when given.
    int opusFrameLevelMeter(const QByteArray &payload, bool &valid, QByteArray *pcm = nullptr);

    QUdpSocket *m_socket = nullptr;
    QTimer *m_streamTimer = nullptr;

    struct Delayed
    {
        QByteArray datagram;
        QHostAddress client;
        quint16 port = 0;
    };

    // Datagrams on their way, by the time (on m_releaseClock, ms) they are due.
    std::multimap<qint64, Delayed> m_delayed;
    QElapsedTimer m_releaseClock;
    QTimer *m_releaseTimer = nullptr;
    QElapsedTimer m_streamClock;
    qint64 m_framesStreamed = 0;
    QElapsedTimer m_lastHeard;
    OpusEncoder *m_encoder = nullptr;
    OpusDecoder *m_decoder = nullptr;
    SimProgramme m_programme;
    QRandomGenerator m_random{20261212};

    bool m_compress = true;
    int m_mtu = 1300;
    qint64 m_clockOffset = 0;
    int m_oneWayDelay = 0;
    bool m_echo = false;
    int m_echoDelay = 500;
    double m_dropShare = 0;
    double m_reorderShare = 0;
    int m_jitter = 0;
    int m_burstLength = 1;
    int m_burstLeft = 0;
    bool m_streaming = true;
    bool m_answerHandshake = true;
    // The client has had its handshake answered: after a silence, the first datagram heard
    // again from the same address and port (m_quietClient) starts the stream again.
    bool m_handshaken = false;
    QHostAddress m_quietClient;
    quint16 m_quietPort = 0;
    bool m_answerTime = true;
    int m_clientTimeout = 3000;
    int m_framePeriod = 20;

    std::function<bool()> m_compressSource;
    std::function<int()> m_mtuSource;
    QHostAddress m_client;
    quint16 m_clientPort = 0;
    std::int32_t m_sequence = 1;
    QByteArray m_pcmPending;
    QByteArray m_heldBack;
    Counters m_counters;
};
