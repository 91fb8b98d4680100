#pragma once

#include <QByteArray>
#include <QList>
#include <QSerialPort>
#include <QString>

#include <functional>

// The far end of a serial line as a test drives it: what a CAT program or a knob writes, and
// what it reads back.
class SerialPeer
{
public:
    explicit SerialPeer(const QString &portName);

    bool isOpen() const { return m_port.isOpen(); }

    QString errorString() const { return m_port.errorString(); }

    // Writes and waits until the bytes have left.
    bool write(const QByteArray &bytes);
    // Writes each piece only once the reader has taken the one before, so every piece is a
    // read of its own; readsSoFar counts the reader's reads (as its log shows them).
    bool writeInReads(const QList<QByteArray> &pieces, const std::function<int()> &readsSoFar);
    // Everything read up to and including the first occurrence of marker, or what came before
    // the time ran out. What follows the marker stays for the next read.
    QByteArray readThrough(const QByteArray &marker, int timeoutMs = 5000);
    // What has arrived so far, waiting at most the given time for the first bytes.
    QByteArray readAvailable(int waitMs = 0);

private:
    QSerialPort m_port;
    QByteArray m_buffer;
};
