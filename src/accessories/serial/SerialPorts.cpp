/*
 * Decides which port errors mean the device is gone, and tears a port down.
 */
#include "SerialPorts.h"

bool serialPortIsGone(QSerialPort::SerialPortError error)
{
    return error == QSerialPort::DeviceNotFoundError || error == QSerialPort::ResourceError
           || error == QSerialPort::ReadError;
}

void disposeOfSerialPort(QSerialPort *&port)
{
    if (!port)
        return;
    // Disconnecting first keeps signals from close() and later errors away from the owner's slots.
    port->disconnect();
    if (port->isOpen())
        port->close();
    port->deleteLater();
    port = nullptr;
}
