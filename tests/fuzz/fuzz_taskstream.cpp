// The box's control stream: the bytes of this input, handed to the reader the control channel
// uses in pieces of every size, once with the program's bounds and once with bounds small
// enough for short inputs to reach them. Every task is read the way its receivers read it.
#include "FuzzEnvironment.h"
#include "FuzzPieces.h"
#include "TaskStreamReader.h"

#include <QStringList>

#include <cstdint>
#include <cstdlib>

namespace {

void readLikeAReceiver(const Task &task)
{
    const QVariant &data = task.data();
    (void)data.toInt();
    (void)data.toBool();
    (void)data.toFloat();
    (void)data.toString();
    (void)data.toStringList();
    (void)data.toByteArray();
    (void)data.toList();
}

// Read in the pieces `spread` decides (see forEachPiece).
void readStream(TaskStreamReader &reader, const std::uint8_t *data, std::size_t size, std::uint32_t spread)
{
    forEachPiece(data, size, spread, [&](const std::uint8_t *bytes, std::size_t piece) {
        reader.append(QByteArrayView(bytes, static_cast<qsizetype>(piece)));
        for (;;) {
            TaskPtr task;
            const TaskStreamReader::Result result = reader.next(task);
            if (result == TaskStreamReader::Result::NeedMore)
                break;
            if (result == TaskStreamReader::Result::Malformed) {
                // As after a reconnection: the rest of the input is a new stream.
                reader.reset();
                break;
            }
            if (result == TaskStreamReader::Result::Task)
                readLikeAReceiver(*task);
        }
        // The reader never holds more than the longest message plus the piece just read.
        if (static_cast<std::uint64_t>(reader.bufferedBytes()) > reader.limits().messageBytes + piece)
            std::abort();
    });
}

TaskStreamReader::Limits tightLimits()
{
    TaskStreamReader::Limits limits;
    limits.messageBytes = 4096;
    limits.elementBytes = 1024;
    limits.values = 100;
    limits.depth = 4;
    return limits;
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int *, char ***)
{
    FuzzEnvironment::initialise(FuzzEnvironment::Application::None);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    if (size == 0)
        return 0;
    const std::uint32_t spread = data[0];
    TaskStreamReader program;
    readStream(program, data + 1, size - 1, spread);
    TaskStreamReader tight(tightLimits());
    readStream(tight, data + 1, size - 1, spread);
    return 0;
}
