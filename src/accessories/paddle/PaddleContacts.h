#pragma once

#include <QSerialPort>

// The paddle's two contacts at one moment: dot on CTS, dash on DSR of the keyer's serial port.
struct PaddleContacts
{
    bool dot = false;
    bool dash = false;

    static PaddleContacts fromModemLines(QSerialPort::PinoutSignals lines);
};
