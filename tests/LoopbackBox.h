#pragma once

#include <QHostAddress>
#include <QThread>

#include <functional>

class Config;
class SimDatagramServer;

// The simulated box's datagram side as a real box stands beside the client: on a loopback address
// of its own and on a port number nobody else uses now (the client holds the same number on
// every address), answering from a thread of its own whatever the test is doing.
class LoopbackBox
{
public:
    LoopbackBox();
    ~LoopbackBox();

    LoopbackBox(const LoopbackBox &) = delete;
    LoopbackBox &operator=(const LoopbackBox &) = delete;

    // Picks the address and the port, listens there and points the settings at the box.
    bool start(Config *config);

    SimDatagramServer *server() const { return m_server; }

    QHostAddress address() const { return m_address; }

    quint16 port() const { return m_port; }

    // Runs f in the box's thread and waits for it.
    void run(std::function<void()> f);

private:
    SimDatagramServer *m_server;
    QThread m_thread;
    QHostAddress m_address;
    quint16 m_port = 0;
};
