#pragma once

#include "CommandFramer.h"
#include "RadioInterface.h"
#include "RadioStateMirror.h"
#include "RigctlProtocol.h"

#include <QHash>
#include <QObject>

#include <atomic>

#include <log4cplus/logger.h>

class QTcpServer;
class QTcpSocket;

// Serves the remote radio to any Hamlib program over the network protocol of Hamlib's rigctld
// ("Hamlib NET rigctl", `rigctl -m 2`), to several programs at once: a digital-mode program, a
// logger and a spotting map need no serial port and no splitter.
//
// Off unless the operator turns it on; it listens on the loopback addresses unless told to admit
// other computers, as any client may key the transmitter. Answers come from the radio's state as
// the box reports it, with what a program has just set answered until the box confirms it. What
// programs set goes out as signals, which the assembly wires to the box's paths like the CAT
// emulator's. The client that keyed the transmitter holds it: when it leaves, transmit ends.
//
// Lives in its own thread; the state slots arrive there as queued calls.
class RigctlServer : public QObject
{
    Q_OBJECT

public:
    static constexpr quint16 defaultPort = 4532;
    static constexpr int maxClients = 16;
    // Answers a client has not read; past this the client is let go (it sends without reading).
    static constexpr qint64 maxUnreadAnswerBytes = 1024 * 1024;

    explicit RigctlServer(QObject *parent = nullptr);
    ~RigctlServer() override;

    // The port it listens on (the one taken when asked for port 0); 0 while not listening.
    // Safe from any thread.
    quint16 listeningPort() const { return m_listeningPort.load(); }

    int clientCount() const { return int(m_clients.size()); }

    // How long a value a program set is answered before the box has reported it (test seam).
    void setRequestHold(int milliseconds);

signals:
    void freqVfoA(int freq);
    void freqVfoB(int freq);
    void setModulation(RadioInterface::Modulation mode);
    void setSplitOn();
    void setSplitOff();
    void setTxOn();
    void setTxOff();
    // The box went to receive while a client held the transmitter: it holds it no longer.
    void keyingEnded();
    // Whether it listens, on which port, and why not (empty when it is turned off).
    void listeningChanged(bool listening, quint16 port, QString problem);

public slots:
    // Listens when turned on; connected to the thread's start.
    void start();
    // Closes every connection and the listening sockets, then ends the thread.
    void finalise();

    // The settings; a running server follows them at once.
    void setEnabled(bool enabled);
    void setPort(quint16 port);
    void setListenOnAllAddresses(bool all);

    // The radio's state as the box reports it.
    void setVfoA(int freq);
    void setVfoB(int freq);
    void setModeA(RadioInterface::Modulation mode);
    void txOn();
    void txOff();
    void splitOn();
    void splitOff();
    void radioIsOn();
    void radioIsOff();

    // The transmitter was switched off from elsewhere (time-out, way out): nobody holds it now.
    void releaseTransmit();

private:
    // Longest command line taken; a longer one is no command and is dropped.
    static constexpr qsizetype longestLine = 1024;

    struct Client
    {
        CommandFramer reader{longestLine, '\n'};
        int vfo = 0;
        std::string identity;
    };

    void listenAnew();
    bool listen();
    void closeListeners();
    void acceptFrom(QTcpServer *server);
    void dropAllClients();
    void readFrom(QTcpSocket *socket);
    void handleLine(QTcpSocket *socket, Client &client, const QByteArray &line);
    // False when the client is to be let go.
    bool perform(QTcpSocket *socket, Client &client, const RigctlProtocol::Command &command,
                 const RigctlProtocol::Outcome &outcome);
    void forget(QTcpSocket *socket);
    void keyFor(QTcpSocket *socket);
    void unkey();

    bool m_started = false;
    bool m_enabled = false;
    quint16 m_port = defaultPort;
    bool m_allAddresses = false;
    std::atomic<quint16> m_listeningPort{0};
    QTcpServer *m_server = nullptr;
    // Takes connections on ::1 beside the server on 127.0.0.1.
    QTcpServer *m_ipv6Loopback = nullptr;
    QHash<QTcpSocket *, Client> m_clients;
    // The client whose "T 1" keyed the transmitter, while it is keyed.
    QTcpSocket *m_keyer = nullptr;
    RadioStateMirror m_state;
    log4cplus::Logger m_logger;
};
