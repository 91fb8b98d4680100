#pragma once

#include <QSerialPort>

// Whether a port's error means its device has gone (unplugged, or the other end of a virtual
// pair has ended). Such a port must be closed: left open, it reports the error again each time
// the event loop turns.
bool serialPortIsGone(QSerialPort::SerialPortError error);
