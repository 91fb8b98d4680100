#pragma once

#include <QList>
#include <QString>

#include <functional>
#include <optional>

// One serial port of the system as device discovery sees it.
struct SerialPortEntry
{
    QString portName;
    QString serialNumber;
    std::optional<quint16> vendorId;
    std::optional<quint16> productId;

    // The ports the system lists now.
    static QList<SerialPortEntry> systemPorts();
};

// Where discovery gets its list of ports; tests offer their own.
using SerialPortLister = std::function<QList<SerialPortEntry>()>;
