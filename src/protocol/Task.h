#pragma once

#include "Protocol.h"

#include <QByteArray>
#include <QMetaType>
#include <QVariant>

#include <memory>

#include <msgpack/object_fwd.hpp>

class QIODevice;

class Task;
using TaskPtr = std::shared_ptr<Task>;

// One message of the control channel: an addressee, an operation and one value.
// Built once, emitted as a TaskPtr and never changed afterwards.
class Task
{
public:
    template<typename Command>
    Task(Protocol::Destination destination, Command command)
        : m_destination(destination)
        , m_command(static_cast<uint32_t>(command))
    {}

    template<typename Command>
    Task(Protocol::Destination destination, Command command, const QVariant &data)
        : m_destination(destination)
        , m_command(static_cast<uint32_t>(command))
        , m_data(data)
    {}

    Protocol::Destination destination() const { return m_destination; }

    uint32_t command() const { return m_command; }

    template<typename Command>
    Command commandAs() const
    {
        return static_cast<Command>(m_command);
    }

    const QVariant &data() const { return m_data; }

    // The task as one MessagePack array of three elements.
    QByteArray serialize() const;
    // Appends serialize() to the bytes, for writing several tasks at once.
    void appendTo(QByteArray &bytes) const;
    // Writes serialize() to the device in one call.
    qint64 write(QIODevice &device) const;

    // A task from a decoded MessagePack object, or null when it is not an acceptable task.
    static TaskPtr parse(const msgpack::object &object);

    static void registerMetaType();

private:
    Protocol::Destination m_destination;
    uint32_t m_command;
    QVariant m_data;
};

Q_DECLARE_METATYPE(TaskPtr)
