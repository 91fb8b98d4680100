#pragma once

#include <QSerialPort>

// The modem control lines of an open serial port: the one seam through which every serial
// accessory reads its contacts (paddle, foot switch) and drives the lines that feed them. A
// pseudo-terminal has no such lines, so tests play them by overriding this class.
//
// The lines are read by the port's descriptor, because a polling thread that does not own the
// port (the paddle's) may read them while the port's own thread drives it.
class ModemLines
{
public:
    virtual ~ModemLines() = default;

    // The lines set now; none when they cannot be read (a closed descriptor, or no terminal).
    virtual QSerialPort::PinoutSignals read(int fd);
    virtual void setDataTerminalReady(QSerialPort &port, bool on);
    virtual void setRequestToSend(QSerialPort &port, bool on);

    // The descriptor of an open port, for read(); -1 when it has none.
    static int descriptorOf(const QSerialPort &port);
};
