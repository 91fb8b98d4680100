#pragma once

#include "RawWebSocket.h"

#include <QByteArray>
#include <QHostAddress>
#include <QString>

#include <memory>

// A TCI program that asks for receive audio and then reads nothing more, as a program does
// that has frozen: its receive buffer is small, so the client soon cannot hand it anything.
// Null, with the reason in `why`, when the server did not take it or no audio came.
inline std::unique_ptr<RawWebSocket> connectAndStall(quint16 port, QString &why)
{
    auto program = std::make_unique<RawWebSocket>();
    if (!program->connectTo(QHostAddress::LocalHost, port, 4096)) {
        why = QStringLiteral("cannot connect to TCI port %1").arg(port);
        return nullptr;
    }
    const QByteArray status = program->handshake({"Host: 127.0.0.1:" + QByteArray::number(port)});
    if (!status.contains(" 101 ")) {
        why = QStringLiteral("handshake refused: ") + QString::fromLatin1(status);
        return nullptr;
    }
    program->sendText("audio_start:0;");
    // Read until the first receive audio: it flows, and from now on nothing is read.
    for (;;) {
        const std::optional<RawWebSocket::Frame> frame = program->readFrame(20000);
        if (!frame || frame->opcode < 0) {
            why = QStringLiteral("no receive audio came");
            return nullptr;
        }
        if (frame->opcode == RawWebSocket::opBinary)
            return program;
    }
}
