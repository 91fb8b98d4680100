/*
 * Encodes a Task as a three-element MessagePack array (destination, command, value) and decodes
 * one back from an already unpacked MessagePack object. The value is packed and unpacked by
 * VariantCodec. parse() logs each rejected input and returns null for it.
 */
#include "Task.h"

#include "VariantCodec.h"

#include <QIODevice>

#include <log4cplus/logger.h>
#include <log4cplus/loggingmacros.h>

namespace {

constexpr uint32_t userCommandOnWire = 65535;

// The packer writes straight into the caller's bytes.
struct ByteArrayStream
{
    QByteArray &bytes;

    void write(const char *data, size_t size) { bytes.append(data, static_cast<qsizetype>(size)); }
};

const log4cplus::Logger &taskLogger()
{
    static const log4cplus::Logger logger = log4cplus::Logger::getInstance("Task");
    return logger;
}

bool readInteger(const msgpack::object &element, uint32_t &out)
{
    // Both integer kinds are truncated to 32 bits, so a wire value of -1 arrives as 4294967295.
    if (element.type == msgpack::type::POSITIVE_INTEGER)
        out = static_cast<uint32_t>(element.via.u64);
    else if (element.type == msgpack::type::NEGATIVE_INTEGER)
        out = static_cast<uint32_t>(element.via.i64);
    else
        return false;
    return true;
}

} // namespace

QByteArray Task::serialize() const
{
    QByteArray bytes;
    // Room for a small task; larger values grow the array as they are packed.
    bytes.reserve(16);
    appendTo(bytes);
    return bytes;
}

void Task::appendTo(QByteArray &bytes) const
{
    // The stream holds a reference, so every packed byte lands directly after what the caller's
    // array already held.
    ByteArrayStream stream{bytes};
    msgpack::packer<ByteArrayStream> packer(stream);
    packer.pack_array(3);
    packer.pack_uint32(static_cast<uint32_t>(m_destination));
    // A User task always goes out with 65535 as its command, whatever m_command holds.
    if (m_destination == Protocol::Destination::User)
        packer.pack_uint16(userCommandOnWire);
    else
        packer.pack_uint32(m_command);
    VariantCodec::pack(packer, m_data);
}

qint64 Task::write(QIODevice &device) const
{
    return device.write(serialize());
}

TaskPtr Task::parse(const msgpack::object &object)
{
    // Arrays longer than three are accepted; elements past the third are ignored.
    if (object.type != msgpack::type::ARRAY || object.via.array.size < 3) {
        LOG4CPLUS_WARN(taskLogger(), "recive not valid task data");
        return nullptr;
    }
    const msgpack::object *elements = object.via.array.ptr;
    uint32_t destination = 0;
    if (!readInteger(elements[0], destination)) {
        LOG4CPLUS_WARN(taskLogger(), "recive not valid task data");
        return nullptr;
    }
    uint32_t command = 0;
    // User is refused before its command is read.
    if (destination == static_cast<uint32_t>(Protocol::Destination::User)) {
        LOG4CPLUS_WARN(taskLogger(), "Users destination is not supported commands");
        return nullptr;
    }
    // Only destinations 1 through 8 have element 1 read; any other destination keeps command 0,
    // whatever element 1 holds.
    if (destination >= 1 && destination <= 8 && !readInteger(elements[1], command)) {
        LOG4CPLUS_WARN(taskLogger(), "recive not valid task data");
        return nullptr;
    }
    return std::make_shared<Task>(static_cast<Protocol::Destination>(destination), command,
                                  VariantCodec::unpack(elements[2]));
}

void Task::registerMetaType()
{
    qRegisterMetaType<TaskPtr>("TaskPtr");
}
