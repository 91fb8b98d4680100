/*
 * Builds the port list from a lister set for tests, or else from the system's ports plus
 * pseudo-terminal links, then adds the named ports that exist, sorts the names numerically and
 * tries to open each port. Row 0 is always the "disabled" row with an empty value. refresh resets
 * the model only when a name or its openability differs from the held list. The named ports decide
 * both the extra link folders and the extra names, so setting them refreshes the list.
 */
#include "SerialPortModel.h"

#include "LanguageChangeWatcher.h"
#include "PseudoTerminals.h"

#include <QCollator>
#include <QFileInfo>
#include <QSerialPort>
#include <QSerialPortInfo>

#include <algorithm>

namespace {

// A function-local static shared by every model, so a lister set for one instance applies to all
// of them until it is replaced.
SerialPortModel::PortLister &portLister()
{
    static SerialPortModel::PortLister lister;
    return lister;
}

} // namespace

SerialPortModel::SerialPortModel(QObject *parent)
    : QmlAbstractModel(parent)
{
    new LanguageChangeWatcher(this, [this] {
        // The first row's text is translated when it is asked for.
        emit dataChanged(index(0), index(0));
    });
    refresh();
}

int SerialPortModel::rowCount(const QModelIndex &parent) const
{
    return parent.isValid() ? 0 : static_cast<int>(m_ports.size());
}

QVariant SerialPortModel::data(const QModelIndex &index, int role) const
{
    const int row = index.row();
    if (row < 0 || row >= m_ports.size() || (role != Text && role != Value))
        return {};
    if (row == 0)
        return role == Text ? tr("disabled") : QString();
    const Port &port = m_ports.at(row);
    if (role == Value)
        return port.name;
    // Example: a port "ttyUSB0" that cannot be opened shows "*ttyUSB0" as its text, while its
    // value stays "ttyUSB0".
    return port.openable ? port.name : QStringLiteral("*") + port.name;
}

int SerialPortModel::indexOf(const QString &name) const
{
    const auto found = std::find_if(m_ports.cbegin(), m_ports.cend(),
                                    [&name](const Port &port) { return port.name == name; });
    // Row 0 holds an empty name, so an empty name finds it directly, and an unknown name falls
    // back to 0 as well.
    return found == m_ports.cend() ? 0 : static_cast<int>(found - m_ports.cbegin());
}

void SerialPortModel::setNamedPorts(const QStringList &ports)
{
    QStringList named;
    for (const QString &port : ports) {
        // Empty names and repeats are dropped, so ["a", "", "a"] equals ["a"] and causes no signal
        // and no refresh.
        if (!port.isEmpty() && !named.contains(port))
            named.append(port);
    }
    if (named == m_namedPorts)
        return;
    m_namedPorts = named;
    emit namedPortsChanged();
    refresh();
}

QStringList SerialPortModel::discoveredPorts() const
{
    QStringList folders = PseudoTerminals::usualFolders();
    // Links made beside the one a port is set to, such as the other end of its pair.
    for (const QString &named : m_namedPorts) {
        if (named.contains('/'))
            folders.append(QFileInfo(named).absolutePath());
    }
    folders.removeDuplicates();
    return systemPorts() + PseudoTerminals::linksIn(folders);
}

void SerialPortModel::refresh()
{
    // An empty std::function tests false, so an empty lister means the default discovery.
    QStringList names = portLister() ? portLister()() : discoveredPorts();
    for (const QString &named : std::as_const(m_namedPorts)) {
        if (PseudoTerminals::isDevice(named) && !names.contains(named))
            names.append(named);
    }
    // ttyUSB2 before ttyUSB10, whatever order the system found them in.
    QCollator collator;
    collator.setNumericMode(true);
    std::sort(names.begin(), names.end(), collator);

    QList<Port> ports{{QString(), true}};
    for (const QString &name : std::as_const(names))
        ports.append({name, canOpen(name)});
    // The defaulted == of Port compares both the name and openable, so a port that only becomes
    // openable still resets the model.
    if (ports == m_ports)
        return;
    // Ports come and go: the views must drop the rows they hold.
    beginResetModel();
    m_ports = ports;
    endResetModel();
}

bool SerialPortModel::canOpen(const QString &name)
{
    // The only test of openability is to open the port; refresh does this for every listed name.
    QSerialPort port(name);
    if (!port.open(QIODevice::ReadWrite))
        return false;
    port.close();
    return true;
}

QStringList SerialPortModel::systemPorts()
{
    QStringList names;
    const auto ports = QSerialPortInfo::availablePorts();
    for (const QSerialPortInfo &info : ports)
        names.append(info.portName());
    return names;
}

void SerialPortModel::setPortLister(PortLister lister)
{
    portLister() = std::move(lister);
}
