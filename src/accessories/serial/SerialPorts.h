#pragma once

#include <QSerialPort>

// What every serial accessory does with its port.

// Whether a port's error means its device has gone (unplugged, or the other end of a virtual
// pair has ended). Such a port must be closed: left open, it reports the error again each time
// the event loop turns.
bool serialPortIsGone(QSerialPort::SerialPortError error);

// Closes the port if it is open, disposes of it once its signals are through and forgets it.
// Nothing the port still reports reaches its owner.
void disposeOfSerialPort(QSerialPort *&port);
