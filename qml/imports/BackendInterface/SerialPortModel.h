#pragma once

#include "QmlAbstractModel.h"

#include <QList>
#include <QString>
#include <QStringList>
#include <QtQml/qqmlregistration.h>

#include <functional>

// The serial ports to choose from for the paddle, the foot switch and the keyer and CAT
// emulators: first the "disabled" row (no port), then every serial port of the system, the links
// to pseudo-terminals (the ends of virtual serial pairs) in the usual folders, and the ports
// named by path (the ones the accessories are set to) that are there now. A port that cannot be
// opened (held by another program, or not ours to open) shows a "*" in front of its name; its
// value is still the bare name.
class SerialPortModel : public QmlAbstractModel
{
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(QStringList namedPorts READ namedPorts WRITE setNamedPorts NOTIFY namedPortsChanged)

public:
    using PortLister = std::function<QStringList()>;

    explicit SerialPortModel(QObject *parent = nullptr);

    int rowCount(const QModelIndex &parent = QModelIndex()) const override;
    QVariant data(const QModelIndex &index, int role) const override;

    // The row of the port of that name; 0 (the "disabled" row) for an empty name and for a port
    // the list does not hold.
    int indexOf(const QString &name) const override;

    // Lists the system's serial ports again and tries to open each one.
    Q_INVOKABLE void refresh();

    // Ports named by their paths (empty names are left out); listed whenever they are there.
    QStringList namedPorts() const { return m_namedPorts; }

    void setNamedPorts(const QStringList &ports);

    // The serial ports the toolkit finds on the system.
    static QStringList systemPorts();
    // Where the names of the ports come from; the system's ports and the links to
    // pseudo-terminals in the usual folders and in the named ports' folders unless set. Tests
    // name their ports here. An empty lister restores the default.
    static void setPortLister(PortLister lister);

signals:
    void namedPortsChanged();

private:
    struct Port
    {
        QString name;
        bool openable;

        bool operator==(const Port &other) const = default;
    };

    static bool canOpen(const QString &name);
    QStringList discoveredPorts() const;

    QList<Port> m_ports;
    QStringList m_namedPorts;
};
