#pragma once

#include <QSerialPort>

// The modem control lines of an open serial port. Reads and drives the port's own lines; a
// test that has no such lines (a pty has none) overrides it.
class ModemLines
{
public:
    virtual ~ModemLines() = default;

    virtual QSerialPort::PinoutSignals read(QSerialPort &port);
    virtual void setDataTerminalReady(QSerialPort &port, bool on);
    virtual void setRequestToSend(QSerialPort &port, bool on);
};
