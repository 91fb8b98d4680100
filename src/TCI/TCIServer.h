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
#include <memory>
#include <vector>

#include <log4cplus/logger.h>

class QTcpServer;
class QWebSocket;
class QWebSocketCorsAuthenticator;

// Lets local programs (a digital-mode decoder, a logger, a contest program; one by default, up
// to eight at once) work the remote radio as if it were a local software-defined radio, over
// TCI: frequencies, modulation, transmit, receive audio to them and transmit audio to the box.
// Every program hears every change of the radio's state and gets receive audio once it asks
// for it. Transmit belongs to the program that keyed: while it transmits, another program's
// "trx" is answered with the current state and changes nothing, and its transmit audio is not
// taken; when the keying program leaves, transmit ends.
//
// Lives in its own thread. The slots fed by the panel and the CAT emulator arrive as queued
// calls; newPcmData runs on the thread that plays receive audio and only reads flags, handing
// the block over by a queued signal, so the sockets are touched on the server's thread alone,
// where the block is cut into frames once for each format the programs asked for.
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

    static constexpr int mostClients = 8;

    int maxClients() const { return m_maxClients; }

    int clientCount() const { return int(m_clients.size()); }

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
    // A block of receive audio (16-bit mono samples) for the programs that asked for it.
    void readyAudioForClient(QByteArray pcm);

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
    // How many programs it serves at once (1 to mostClients); those beyond a lowered limit are
    // let go, the latest first.
    void setMaxClients(int clients);

protected slots:
    void createTCIClient();
    void cleanClientGarbage();
    void parseTCICommand(QString data);
    void handleBinaryMessage(QByteArray message);

protected:
    void timerEvent(QTimerEvent *event) override;

private:
    // One program: its connection, its text stream and how it wants its receive audio.
    struct Client
    {
        TCIClientConnection *connection = nullptr;
        TCI::CommandParser parser;
        bool audioStarted = false;
        TCI::RxAudioFormat format;
        int valuesPerFrame = RxAudioFramer::defaultValues;
    };

    // Receive audio cut into frames of one format, shared by the programs that asked for it.
    struct Framing
    {
        TCI::RxAudioFormat format;
        int valuesPerFrame = 0;
        RxAudioFramer framer;
        bool used = false;

        bool serves(const Client &client) const;
    };

    // To every program.
    void sendCommand(const TCI::Command &command);
    // To one program, or to every program but one.
    void sendTo(Client *client, const TCI::Command &command);
    void sendToOthers(const Client *client, const TCI::Command &command);
    // Receive audio to the programs that asked for it.
    void sendData(QByteArray pcm);
    void newPcmData(const Buffer &pcm) override;
    Client *clientOf(const QObject *socket) const;
    void countAudioListeners();
    Framing &framingFor(const Client &client);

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
    void announce(Client *client);
    void letGoOfStuckClient(Client *client, const QString &why);
    void detachClient(Client *client, bool abort);
    void detachEveryClient();
    // The reply to a client's command; an invalid command when there is none.
    TCI::Command reply(const TCI::Command &command);
    TCI::Command handleTrx(const TCI::Command &command);
    TCI::Command handleVfo(const TCI::Command &command);
    TCI::Command handleModulation(const TCI::Command &command);
    TCI::Command handleSplit(const TCI::Command &command);
    TCI::Command handleDrive(const TCI::Command &command);
    TCI::Command handleAudioSetting(const TCI::Command &command);
    // The audio settings of the program speaking, or the defaults.
    TCI::RxAudioFormat rxAudioFormat() const;
    void updateSplit(bool on);
    void startChrono();
    void stopChrono();
    // A client that keyed the transmitter and went away must not leave it keyed.
    void releaseTransmitOfGoneClient(Client *client);
    // Whether a program other than this one holds the transmitter.
    bool keyedByAnother(const Client *client) const;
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
    std::vector<std::unique_ptr<Client>> m_clients;
    int m_maxClients = 1;
    // The program whose command is being handled; commands fed without a connection (a fuzzer)
    // speak through the stand-in.
    Client *m_speaking = nullptr;
    Client m_standIn;
    // The program whose "trx" keyed the transmitter, while it transmits.
    Client *m_txOwner = nullptr;
    quint16 m_port;
    std::vector<Framing> m_framings;
    int m_chronoTimerId = -1;

    // Read by the receive-audio thread: no block is handed over while nobody would get it.
    std::atomic<bool> m_audioWanted{false};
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
