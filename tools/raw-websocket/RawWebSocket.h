#pragma once

#include <QByteArray>
#include <QHostAddress>
#include <QList>

#include <optional>

// A WebSocket client that does only what it is told, on a plain blocking socket: no event loop
// reads for it, and nothing answers the server's pings unless asked. So it can play a program
// that has frozen (it stops reading and its receive window closes), one that never answers a
// ping, or a browser page (it sends whatever Origin and Host it is given).
class RawWebSocket
{
public:
    struct Frame
    {
        int opcode = -1; // -1: the connection ended
        QByteArray payload;
    };

    static constexpr int opText = 0x1;
    static constexpr int opBinary = 0x2;
    static constexpr int opClose = 0x8;
    static constexpr int opPing = 0x9;
    static constexpr int opPong = 0xA;

    RawWebSocket() = default;
    ~RawWebSocket();

    RawWebSocket(const RawWebSocket &) = delete;
    RawWebSocket &operator=(const RawWebSocket &) = delete;

    // Connects; receiveBufferBytes > 0 makes the receive buffer that small before the connection
    // is made, so the window the server sees stays small too.
    bool connectTo(const QHostAddress &address, quint16 port, int receiveBufferBytes = 0);
    // Sends the opening handshake with these header lines ("Host: ...", "Origin: ...") besides
    // the WebSocket ones, and returns the response's status line ("HTTP/1.1 101 Switching
    // Protocols"); empty when nothing came within the time.
    QByteArray handshake(const QList<QByteArray> &headers, int timeoutMs = 5000);
    // A masked text message, as a client sends it.
    bool sendText(const QByteArray &text);
    bool sendFrame(int opcode, const QByteArray &payload);
    // The next frame from the server; nothing when none came within the time.
    std::optional<Frame> readFrame(int timeoutMs);
    // The close code of a close frame, 0 when it has none.
    static int closeCodeOf(const Frame &frame);
    void close();

    bool isOpen() const { return m_fd >= 0; }

private:
    // Waits for more bytes; false on time-out or the end of the connection (then m_ended).
    bool receiveMore(int timeoutMs);

    int m_fd = -1;
    QByteArray m_received;
    bool m_ended = false;
};
