#pragma once

#include <QProcess>
#include <QString>

// Two pseudo-terminals joined by socat, as a null-modem cable between two serial ports: what
// one end writes the other reads. The program opens one end as it opens a serial port.
class SerialPtyPair
{
public:
    SerialPtyPair();
    ~SerialPtyPair();

    SerialPtyPair(const SerialPtyPair &) = delete;
    SerialPtyPair &operator=(const SerialPtyPair &) = delete;

    // Whether socat made both ends.
    bool isReady() const { return !m_first.isEmpty() && !m_second.isEmpty(); }

    // The device paths of the two ends ("/dev/pts/N").
    QString first() const { return m_first; }

    QString second() const { return m_second; }

private:
    QProcess m_socat;
    QString m_first;
    QString m_second;
};
