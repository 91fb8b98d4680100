/*
 * Forwards each call unchanged to the port's own QSerialPort line functions; subclasses replace
 * them.
 */
#include "ModemLines.h"

QSerialPort::PinoutSignals ModemLines::read(QSerialPort &port)
{
    return port.pinoutSignals();
}

void ModemLines::setDataTerminalReady(QSerialPort &port, bool on)
{
    port.setDataTerminalReady(on);
}

void ModemLines::setRequestToSend(QSerialPort &port, bool on)
{
    port.setRequestToSend(on);
}
