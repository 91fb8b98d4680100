/*
 * Turns the terminal's modem bits into Qt's pinout flags and passes line changes straight to
 * QSerialPort. Lines are read by descriptor so that a thread that does not own the port can poll
 * them.
 */
#include "ModemLines.h"

#include <sys/ioctl.h>

QSerialPort::PinoutSignals ModemLines::read(int fd)
{
    int lines = 0;
    // A negative descriptor and a failed TIOCMGET both give NoSignal, so the caller cannot tell a
    // closed port from a port with no lines set.
    if (fd < 0 || ::ioctl(fd, TIOCMGET, &lines) != 0)
        return QSerialPort::NoSignal;
    QSerialPort::PinoutSignals result = QSerialPort::NoSignal;
    if (lines & TIOCM_CTS)
        result |= QSerialPort::ClearToSendSignal;
    if (lines & TIOCM_DSR)
        result |= QSerialPort::DataSetReadySignal;
    if (lines & TIOCM_CAR)
        result |= QSerialPort::DataCarrierDetectSignal;
    if (lines & TIOCM_RNG)
        result |= QSerialPort::RingIndicatorSignal;
    if (lines & TIOCM_DTR)
        result |= QSerialPort::DataTerminalReadySignal;
    if (lines & TIOCM_RTS)
        result |= QSerialPort::RequestToSendSignal;
    return result;
}

void ModemLines::setDataTerminalReady(QSerialPort &port, bool on)
{
    port.setDataTerminalReady(on);
}

void ModemLines::setRequestToSend(QSerialPort &port, bool on)
{
    port.setRequestToSend(on);
}

int ModemLines::descriptorOf(const QSerialPort &port)
{
    // handle() is taken only while the port is open. A closed port yields -1, which read() turns
    // into NoSignal.
    return port.isOpen() ? static_cast<int>(port.handle()) : -1;
}
