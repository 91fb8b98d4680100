/*
 * Drives one end of a serial line at 57600 baud with blocking calls, so no event loop is needed.
 * Bytes that were read but not yet handed out wait in m_buffer. That lets readThrough stop at a
 * marker and keep the rest for the next readThrough or readAvailable.
 */
#include "SerialPeer.h"

#include <QDeadlineTimer>
#include <QThread>

SerialPeer::SerialPeer(const QString &portName)
    : m_port(portName)
{
    m_port.setBaudRate(QSerialPort::Baud57600);
    // A failed open is not reported here; isOpen() and errorString() tell the caller.
    m_port.open(QIODevice::ReadWrite);
}

bool SerialPeer::write(const QByteArray &bytes)
{
    // A short write counts as a failure.
    if (m_port.write(bytes) != bytes.size())
        return false;
    // Each wait lasts at most 5 s, and the loop goes on until the port's own queue is empty.
    while (m_port.bytesToWrite() > 0) {
        if (!m_port.waitForBytesWritten(5000))
            return false;
    }
    return true;
}

bool SerialPeer::writeInReads(const QList<QByteArray> &pieces, const std::function<int()> &readsSoFar)
{
    for (const QByteArray &piece : pieces) {
        const int readsBefore = readsSoFar();
        if (!write(piece))
            return false;
        QDeadlineTimer deadline(5000);
        // This polls the reader's count every millisecond for up to 5 s; a piece that is never
        // taken fails the call, and the pieces after it are not written.
        while (readsSoFar() == readsBefore && !deadline.hasExpired())
            QThread::msleep(1);
        if (readsSoFar() == readsBefore)
            return false;
    }
    return true;
}

QByteArray SerialPeer::readThrough(const QByteArray &marker, int timeoutMs)
{
    const QDeadlineTimer deadline(timeoutMs);
    qsizetype at = m_buffer.indexOf(marker);
    while (at < 0 && !deadline.hasExpired()) {
        // The wait is at least 1 ms, because the remaining time can already be 0 just before the
        // deadline.
        if (m_port.waitForReadyRead(int(qMax<qint64>(1, deadline.remainingTime()))))
            m_buffer += m_port.readAll();
        at = m_buffer.indexOf(marker);
    }
    // For example, a 2-byte marker found at index 3 takes 5 bytes; with no marker found, the whole
    // buffer is taken.
    const qsizetype end = at < 0 ? m_buffer.size() : at + marker.size();
    const QByteArray taken = m_buffer.left(end);
    m_buffer.remove(0, end);
    return taken;
}

QByteArray SerialPeer::readAvailable(int waitMs)
{
    // The wait happens only when nothing is buffered and nothing is pending at the port.
    if (m_buffer.isEmpty() && m_port.bytesAvailable() == 0 && waitMs > 0)
        m_port.waitForReadyRead(waitMs);
    m_buffer += m_port.readAll();
    QByteArray taken;
    taken.swap(m_buffer);
    return taken;
}
