#pragma once

#include <QList>
#include <QObject>
#include <QString>

// The connections of the running assembly, each recorded under the names it was written with,
// so that the wiring can be listed and checked against the wiring it is meant to have.
class Wiring
{
public:
    // One connection: the ends by object name (their class name when they have none), the
    // thread each end lives in, the signal and slot (or forwarded signal) by name.
    struct Row
    {
        QString sender;
        QString senderThread;
        QString signal;
        QString receiver;
        QString receiverThread;
        QString slot;
        Qt::ConnectionType type = Qt::AutoConnection;
        bool made = false;
    };

    // Connects as QObject::connect does and records the connection; use DZ_WIRE, which
    // passes the names as written.
    template<typename Sender, typename Signal, typename Receiver, typename Slot>
    QMetaObject::Connection connect(Sender *sender, Signal signal, Receiver *receiver, Slot slot,
                                    const char *signalName, const char *slotName,
                                    Qt::ConnectionType type = Qt::AutoConnection)
    {
        const QMetaObject::Connection connection = QObject::connect(sender, signal, receiver, slot, type);
        record(sender, signalName, receiver, slotName, type, static_cast<bool>(connection));
        return connection;
    }

    const QList<Row> &rows() const { return m_rows; }

    // The member's name in "&Class::member" as written (also inside qOverload<...>(...)).
    static QString memberName(const char *written);
    // An object's name, or its class name when it has none.
    static QString objectLabel(const QObject *object);

private:
    void record(const QObject *sender, const char *signal, const QObject *receiver, const char *slot,
                Qt::ConnectionType type, bool made);

    QList<Row> m_rows;
};

// DZ_WIRE(wiring, sender, &Sender::signal, receiver, &Receiver::slot[, type]): connects and
// records the connection under the names written here.
#define DZ_WIRE(wiring, sender, signal, receiver, slot, ...) \
    (wiring).connect(sender, signal, receiver, slot, #signal, #slot __VA_OPT__(, ) __VA_ARGS__)
