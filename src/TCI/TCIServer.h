#pragma once

#include "CommandParser.h"
#include "HandshakePolicy.h"
#include "PcmObserver.h"
#include "RadioInterface.h"
#include "RadioState.h"
#include "RxAudioFramer.h"
#include "StreamHeader.h"
#include "TCIClientConnection.h"
#include "TCIProtocol.h"

#include <QByteArray>
#include <QMutex>
#include <QSet>
#include <QStringList>
#include <QWebSocketServer>

#include <atomic>
#include <cstdint>
#include <vector>

#include <log4cplus/logger.h>

class QTcpServer;
class QWebSocket;
class QWebSocketCorsAuthenticator;

// Lets one local program (a digital-mode decoder, a logger, a contest program) work the remote
// radio as if it were a local software-defined radio, over TCI: frequencies, modulation,
// transmit, receive audio to it and its transmit audio to the box.
//
// Lives in its own thread. The slots fed by the panel and the CAT emulator arrive as queued
// calls; newPcmData runs on the thread that plays receive audio and only reads flags, handing
// its frame over by a queued signal, so the sockets are touched on the server's thread alone.
// Any client that reaches the server can key the transmitter, so it listens on the loopback
// addresses unless told to listen on every address, and turns away web pages (a handshake with an
// Origin not listed in the settings, or one naming a host that is not a loopback one). A client
// that stops reading, or stops answering, is let go after a while, and its transmitter with it.
class TCIServer
    : public QWebSocketServer
    , public PcmObserver
{
    Q_OBJECT

public:
    static constexpr quint16 defaultPort = 40001;
    // The largest message a client may send: a second of stereo float32 audio fits well.
    static constexpr qint64 maxIncomingMessageBytes = 1024 * 1024;

    explicit TCIServer(quint16 port);
    ~TCIServer() override;

    // Whether start() opens the server to every address instead of the loopback addresses.
    bool listensOnAllAddresses() const { return m_allAddresses; }

    // What may wait for a client and how long it may stay silent; for clients that connect later.
    void setClientLimits(const TCIClientConnection::Limits &limits) { m_clientLimits = limits; }

signals:
    void stopped();
    // After each attempt to listen: whether the server listens, on which port, and why not.
    void listeningChanged(bool listening, quint16 port, QString problem);
    void attemptTxWhenReadonly();
    void stopRadio();
    void startRadio();
    void vfoAChanged(int freqHz);
    void vfoBChanged(int freqHz);
    void setTxOn();
    void setTxOff();
    void modulationChanged(RadioInterface::Modulation modulation);
    void setSplitOn();
    void setSplitOff();
    void readyAudioForClient(QByteArray data);

public slots:
    void start();
    void stop();
    void updateVfoA(int freqHz);
    void updateVfoB(int freqHz);
    void updateModulation(RadioInterface::Modulation modulation);
    void allowTx(bool isAllow);
    void pttOn();
    void pttOff();
    // Split as the box reports it.
    void splitOn();
    void splitOff();
    // The client switched the transmitter off by itself (time-out, way out): the client hears
    // "trx" false and must ask again to transmit.
    void releaseTransmit();
    // Listen on every address (true) or on the loopback addresses only; a running server listens
    // anew at once, which drops a client that the new scope no longer admits.
    void setListenOnAllAddresses(bool all);
    // Another port; a started server listens anew at once (the client is dropped), also when it
    // could not listen on the port before.
    void setPort(quint16 port);
    // The web pages (origins, "http://localhost:8080") that may connect; none by default.
    void setAllowedOrigins(const QStringList &origins);

protected slots:
    void createTCIClient();
    void cleanClientGarbage();
    void parseTCICommand(QString data);
    void handleBinaryMessage(QByteArray message);

protected:
    void timerEvent(QTimerEvent *event) override;

private:
    void sendCommand(const TCI::Command &command);
    void sendData(QByteArray data);
    void newPcmData(const Buffer &pcm) override;

    bool listenOnScope();
    bool listenOnIpv6Loopback(quint16 port);
    void closeListeners();
    void listenAnew();
    void checkOrigin(QWebSocketCorsAuthenticator *authenticator);
    // False, with the client turned away, when the host it asked for is not admitted.
    bool admitHost(QWebSocket *client);
    // True the first time a refusal of this origin or host is seen.
    bool firstRefusalOf(const QString &what);
    void attachClient(QWebSocket *client);
    void announce();
    void letGoOfStuckClient(const QString &why);
    void detachClient(bool abort);
    // The reply to a client's command; an invalid command when there is none.
    TCI::Command reply(const TCI::Command &command);
    TCI::Command handleTrx(const TCI::Command &command);
    TCI::Command handleVfo(const TCI::Command &command);
    TCI::Command handleModulation(const TCI::Command &command);
    TCI::Command handleSplit(const TCI::Command &command);
    TCI::Command handleDrive(const TCI::Command &command);
    TCI::Command handleAudioSetting(const TCI::Command &command);
    TCI::RxAudioFormat rxAudioFormat() const;
    void updateSplit(bool on);
    void startChrono();
    void stopChrono();
    // A client that keyed the transmitter and went away must not leave it keyed.
    void releaseTransmitOfGoneClient();
    void dropTxFrame(int refusal, const QString &header);

    // What the client has been told of the radio: each change is sent once.
    RadioState m_radio{0, 0, RadioInterface::AM};
    float m_drive = 100;
    const qint32 m_vfoMin = 1000000;
    const qint64 m_vfoMax = 10000000000;
    std::atomic<bool> m_transmit{false};
    std::atomic<bool> m_receiveOnly{true};
    const std::int32_t m_sampleRate = 48000;
    const std::int32_t m_trx = 0;
    // One transceiver, receiving on two channels (VFO A and B).
    const std::int32_t m_trxCount = 1;
    const std::int32_t m_channelCount = 2;
    const std::int32_t m_chronoLength = 960;
    const std::int32_t m_chronoInterval = 20;
    QMutex m_clientMutex;
    TCI::CommandParser m_parser;
    TCIClientConnection *m_client = nullptr;
    quint16 m_port;
    std::atomic<bool> m_audioStarted{false};
    // The client's receive audio: sample type, channels and values a frame, read by the thread
    // that plays receive audio, which alone touches the framer.
    std::atomic<std::uint32_t> m_rxSampleType{static_cast<std::uint32_t>(TCI::StreamSamplesFormat::Float32)};
    std::atomic<int> m_rxChannels{2};
    std::atomic<int> m_rxValuesPerFrame{RxAudioFramer::defaultValues};
    RxAudioFramer m_rxFramer;
    int m_chronoTimerId = -1;

    // Read by the receive-audio thread: no frame is built while nobody would get it.
    std::atomic<bool> m_clientAttached{false};
    bool m_allAddresses = false;
    // Between start() and stop(): a new port or scope is listened on at once.
    bool m_started = false;
    // Takes connections on ::1 beside the server's own socket on 127.0.0.1.
    QTcpServer *m_ipv6Loopback = nullptr;
    // Transmit audio of the last frame, kept to spare an allocation per frame.
    std::vector<std::int16_t> m_txSamples;
    bool m_txRefusalLogged = false;
    TCIClientConnection::Limits m_clientLimits;
    TCI::HandshakePolicy m_handshakePolicy;
    // Each refused origin or host is logged once; a page may knock again and again.
    QSet<QString> m_refusalsLogged;
    log4cplus::Logger m_logger;
};
