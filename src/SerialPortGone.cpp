/*
 * Three Qt serial-port errors count as a vanished device; all others don't.
 */
#include "SerialPortGone.h"

bool serialPortIsGone(QSerialPort::SerialPortError error)
{
    return error == QSerialPort::DeviceNotFoundError || error == QSerialPort::ResourceError
           || error == QSerialPort::ReadError;
}
