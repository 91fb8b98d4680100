#pragma once

#include <QByteArray>

// The box's end of the control connection, on loopback, with plain blocking sockets: a
// benchmark plays the box with it in its own thread while the client runs as usual.
class LoopbackBox
{
public:
    static constexpr int ioTimeoutMs = 5000;

    LoopbackBox() = default;
    ~LoopbackBox();

    LoopbackBox(const LoopbackBox &) = delete;
    LoopbackBox &operator=(const LoopbackBox &) = delete;

    // Listens on a free port of 127.0.0.1.
    bool listen();
    bool accept();
    bool send(const QByteArray &bytes) const;
    // Blocks until exactly size bytes have arrived; empty when they do not.
    QByteArray receive(int size) const;

    quint16 port() const { return m_port; }

private:
    int m_listenFd = -1;
    int m_fd = -1;
    quint16 m_port = 0;
};
