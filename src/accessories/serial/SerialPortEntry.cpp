/*
 * Copies Qt's list of available ports into plain entries that device discovery and test listers
 * both use.
 */
#include "SerialPortEntry.h"

#include <QSerialPortInfo>

QList<SerialPortEntry> SerialPortEntry::systemPorts()
{
    QList<SerialPortEntry> entries;
    const QList<QSerialPortInfo> ports = QSerialPortInfo::availablePorts();
    for (const QSerialPortInfo &port : ports) {
        SerialPortEntry entry{port.portName(), port.serialNumber(), std::nullopt, std::nullopt};
        // Vendor and product ids stay empty unless Qt reports them, so an unreported id never
        // reads as zero.
        if (port.hasVendorIdentifier())
            entry.vendorId = port.vendorIdentifier();
        if (port.hasProductIdentifier())
            entry.productId = port.productIdentifier();
        entries.append(entry);
    }
    return entries;
}
