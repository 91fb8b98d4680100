#pragma once

#include <QByteArray>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

// The remote box's end of a control connection on loopback: a plain socket in the benchmark's
// own process that speaks the box's bytes (version, login, tasks).
class LoopbackBox
{
public:
    static constexpr int ioTimeoutMs = 5000;

    bool listen()
    {
        m_listenFd = ::socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t length = sizeof address;
        return m_listenFd >= 0 && ::bind(m_listenFd, reinterpret_cast<sockaddr *>(&address), length) == 0
               && ::listen(m_listenFd, 1) == 0
               && ::getsockname(m_listenFd, reinterpret_cast<sockaddr *>(&address), &length) == 0
               && (m_port = ntohs(address.sin_port)) != 0;
    }

    bool accept()
    {
        pollfd waiting{m_listenFd, POLLIN, 0};
        if (::poll(&waiting, 1, ioTimeoutMs) != 1)
            return false;
        m_fd = ::accept(m_listenFd, nullptr, nullptr);
        const int on = 1;
        ::setsockopt(m_fd, IPPROTO_TCP, TCP_NODELAY, &on, sizeof on);
        return m_fd >= 0;
    }

    bool send(const QByteArray &bytes) const
    {
        return ::send(m_fd, bytes.constData(), static_cast<size_t>(bytes.size()), 0) == bytes.size();
    }

    // Blocks until exactly size bytes have arrived.
    QByteArray receive(int size) const
    {
        QByteArray bytes(size, '\0');
        int got = 0;
        while (got < size) {
            pollfd waiting{m_fd, POLLIN, 0};
            if (::poll(&waiting, 1, ioTimeoutMs) != 1)
                return {};
            const ssize_t n = ::recv(m_fd, bytes.data() + got, static_cast<size_t>(size - got), 0);
            if (n <= 0)
                return {};
            got += static_cast<int>(n);
        }
        return bytes;
    }

    quint16 port() const { return m_port; }

    // The connection's socket, to be told when bytes arrive.
    int descriptor() const { return m_fd; }

    // Accepts the client, sends the box's version and waits for exactly `login`.
    bool acceptLogin(const QByteArray &login)
    {
        return accept() && send(QByteArray::fromHex("000200")) && receive(int(login.size())) == login;
    }

    ~LoopbackBox()
    {
        if (m_fd >= 0)
            ::close(m_fd);
        if (m_listenFd >= 0)
            ::close(m_listenFd);
    }

private:
    int m_listenFd = -1;
    int m_fd = -1;
    quint16 m_port = 0;
};
