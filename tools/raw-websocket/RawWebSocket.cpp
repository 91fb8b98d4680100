/*
 * Speaks the client side of WebSocket over a plain TCP socket with blocking calls. connectTo opens
 * the socket, handshake writes the upgrade request and consumes the response headers, then
 * sendFrame and readFrame exchange frames. Every read goes through receiveMore, which appends to
 * m_received; handshake and readFrame take whole units from its front and leave later bytes for
 * the next call. close resets socket, buffer and end flag, so the object can connect again.
 */
#include "RawWebSocket.h"

#include <QDeadlineTimer>
#include <QtEndian>

#include <algorithm>

#include <arpa/inet.h>
#include <cerrno>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

namespace {

// Any key will do: the server only answers it.
const QByteArray key = "dGhlIHNhbXBsZSBub25jZQ==";

// Loops because send may take only part of the bytes; EINTR is retried, and MSG_NOSIGNAL turns a
// closed peer into an error return instead of SIGPIPE.
bool writeAll(int fd, const QByteArray &bytes)
{
    qsizetype done = 0;
    while (done < bytes.size()) {
        const ssize_t wrote = ::send(fd, bytes.constData() + done, size_t(bytes.size() - done), MSG_NOSIGNAL);
        if (wrote < 0 && errno == EINTR)
            continue;
        if (wrote <= 0)
            return false;
        done += wrote;
    }
    return true;
}

} // namespace

RawWebSocket::~RawWebSocket()
{
    close();
}

bool RawWebSocket::connectTo(const QHostAddress &address, quint16 port, int receiveBufferBytes)
{
    close();
    const bool v6 = address.protocol() == QAbstractSocket::IPv6Protocol;
    m_fd = ::socket(v6 ? AF_INET6 : AF_INET, SOCK_STREAM, 0);
    if (m_fd < 0)
        return false;
    if (receiveBufferBytes > 0)
        ::setsockopt(m_fd, SOL_SOCKET, SO_RCVBUF, &receiveBufferBytes, sizeof receiveBufferBytes);
    int result = -1;
    if (v6) {
        sockaddr_in6 peer{};
        peer.sin6_family = AF_INET6;
        peer.sin6_port = htons(port);
        const Q_IPV6ADDR bytes = address.toIPv6Address();
        // The IPv6 address is already in network byte order and is copied byte for byte, while the
        // IPv4 one comes in host order, hence htonl.
        std::copy(std::begin(bytes.c), std::end(bytes.c), peer.sin6_addr.s6_addr);
        result = ::connect(m_fd, reinterpret_cast<const sockaddr *>(&peer), sizeof peer);
    } else {
        sockaddr_in peer{};
        peer.sin_family = AF_INET;
        peer.sin_port = htons(port);
        peer.sin_addr.s_addr = htonl(address.toIPv4Address());
        result = ::connect(m_fd, reinterpret_cast<const sockaddr *>(&peer), sizeof peer);
    }
    if (result != 0) {
        close();
        return false;
    }
    return true;
}

QByteArray RawWebSocket::handshake(const QList<QByteArray> &headers, int timeoutMs)
{
    QByteArray request = "GET / HTTP/1.1\r\nUpgrade: websocket\r\nConnection: Upgrade\r\n"
                         "Sec-WebSocket-Version: 13\r\nSec-WebSocket-Key: "
                         + key + "\r\n";
    for (const QByteArray &header : headers)
        request += header + "\r\n";
    request += "\r\n";
    if (!isOpen() || !writeAll(m_fd, request))
        return {};
    const QDeadlineTimer deadline(timeoutMs);
    qsizetype end = -1;
    // Reads until the blank line that ends the response headers; the status line is their first
    // line.
    while ((end = m_received.indexOf("\r\n\r\n")) < 0) {
        if (!receiveMore(int(deadline.remainingTime())))
            return m_received.left(m_received.indexOf("\r\n"));
    }
    const QByteArray status = m_received.left(m_received.indexOf("\r\n"));
    // Only the headers are removed, so frames the server sent right behind them stay for
    // readFrame.
    m_received.remove(0, end + 4);
    return status;
}

bool RawWebSocket::sendText(const QByteArray &text)
{
    return sendFrame(opText, text);
}

bool RawWebSocket::sendFrame(int opcode, const QByteArray &payload)
{
    if (!isOpen())
        return false;
    // 0x80 sets the final-fragment bit, so each message goes out as one frame.
    QByteArray frame(1, char(0x80 | opcode));
    const qsizetype size = payload.size();
    // The length carries the mask bit: below 126 in this byte, up to 65535 as 126 plus two
    // big-endian bytes, otherwise 127 plus eight; e.g. 200 bytes give 0xFE 0x00 0xC8.
    if (size < 126) {
        frame += char(0x80 | size);
    } else if (size < 65536) {
        frame += char(0x80 | 126);
        frame += char(size >> 8);
        frame += char(size & 0xff);
    } else {
        frame += char(0x80 | 127);
        for (int shift = 56; shift >= 0; shift -= 8)
            frame += char((quint64(size) >> shift) & 0xff);
    }
    const char mask[4] = {0x12, 0x34, 0x56, 0x78};
    frame.append(mask, 4);
    // Each payload byte is XORed with the mask byte at its position modulo 4.
    for (qsizetype i = 0; i < size; ++i)
        frame += char(payload[i] ^ mask[i % 4]);
    return writeAll(m_fd, frame);
}

std::optional<RawWebSocket::Frame> RawWebSocket::readFrame(int timeoutMs)
{
    const QDeadlineTimer deadline(timeoutMs);
    for (;;) {
        if (m_received.size() >= 2) {
            const auto *p = reinterpret_cast<const unsigned char *>(m_received.constData());
            quint64 size = p[1] & 0x7f;
            qsizetype header = 2;
            // When the extended length bytes have not all arrived, header stays 2 with size 126 or
            // 127, and the check below skips parsing until more bytes come.
            if (size == 126 && m_received.size() >= 4) {
                size = qFromBigEndian<quint16>(p + 2);
                header = 4;
            } else if (size == 127 && m_received.size() >= 10) {
                size = qFromBigEndian<quint64>(p + 2);
                header = 10;
            }
            // Frames from a server are never masked.
            if (size < 126 || header > 2) {
                // A frame is taken only once its whole payload is buffered.
                if (quint64(m_received.size() - header) >= size) {
                    Frame frame{p[0] & 0x0f, m_received.mid(header, qsizetype(size))};
                    m_received.remove(0, header + qsizetype(size));
                    return frame;
                }
            }
        }
        // After the connection ended, a partial frame left in the buffer can never complete, so
        // the end marker with opcode -1 is returned.
        if (m_ended)
            return Frame{};
        if (!receiveMore(int(deadline.remainingTime())))
            return m_ended ? std::optional<Frame>(Frame{}) : std::nullopt;
    }
}

int RawWebSocket::closeCodeOf(const Frame &frame)
{
    if (frame.opcode != opClose || frame.payload.size() < 2)
        return 0;
    // E.g. a payload starting 0x03 0xE8 gives 1000.
    return qFromBigEndian<quint16>(frame.payload.constData());
}

bool RawWebSocket::receiveMore(int timeoutMs)
{
    if (!isOpen() || m_ended)
        return false;
    pollfd waiting{m_fd, POLLIN, 0};
    // A negative time-out, as from an unlimited deadline, becomes 0, so poll only checks without
    // waiting.
    if (::poll(&waiting, 1, qMax(timeoutMs, 0)) <= 0)
        return false;
    char bytes[65536];
    const ssize_t got = ::recv(m_fd, bytes, sizeof bytes, 0);
    // recv gives 0 on an orderly close and a negative value on error; both mark the end, so later
    // calls return at once.
    if (got <= 0) {
        m_ended = true;
        return false;
    }
    m_received.append(bytes, got);
    return true;
}

void RawWebSocket::close()
{
    if (m_fd >= 0)
        ::close(m_fd);
    m_fd = -1;
    m_received.clear();
    m_ended = false;
}
