#pragma once

#include <QString>

class QObject;
class QSerialPort;

// The line settings of a serial port, written as a line's settings are: "57600 baud 8N2, no flow
// control".
//
// Read back from the terminal itself (its termios), they are what the serial driver and the
// program at the other end of the line get. A pty keeps the speed, the stop bits and the flow
// control it is given, but always reports 8 data bits without parity: those two are read from
// the port object the program configured.
class SerialLineSettings
{
public:
    // The terminal settings of the first descriptor of this process that has the device open (a
    // link such as a pty pair's end is followed); "not open" when none has it.
    static QString ofOpenDevice(const QString &device);
    // What the program asked of its port.
    static QString ofPort(const QSerialPort &port);
    // Of the open port among the owner's children, read in the owner's thread; "not open" when
    // none is open.
    static QString ofOpenPortOf(QObject *owner);
};
