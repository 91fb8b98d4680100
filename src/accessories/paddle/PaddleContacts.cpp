/*
 * Reads the dot contact from CTS and the dash contact from DSR.
 */
#include "PaddleContacts.h"

PaddleContacts PaddleContacts::fromModemLines(QSerialPort::PinoutSignals lines)
{
    return {lines.testFlag(QSerialPort::ClearToSendSignal), lines.testFlag(QSerialPort::DataSetReadySignal)};
}
