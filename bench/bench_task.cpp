/*
 * Times how fast Task values are encoded one at a time and decoded from one concatenated
 * MessagePack stream, with a bare unpack of the same stream as the baseline. A fixed mix of tasks
 * is built once and shared, and its encoded stream is built once from it, so neither is inside a
 * timed loop. A console reporter keeps each benchmark's CPU time per pass. main turns those times
 * into tasks per second and a decode-to-unpack ratio.
 */
#include "BenchSummary.h"
#include "Task.h"
#include "VariantCodec.h"

#include <benchmark/benchmark.h>

#include <cstring>
#include <map>
#include <string>
#include <vector>

using namespace Protocol;

namespace {

// One pass handles this many tasks: each benchmark reports items as iterations times this, and
// main divides it by seconds per pass.
constexpr int taskCount = 10000;
// The control channel reads the socket in pieces of about this size.
constexpr size_t readSize = 4096;

// A stream as the box sends it: frequencies, switches, texts and the lists of its settings.
std::vector<Task> mixedTasks()
{
    std::vector<Task> tasks;
    tasks.reserve(taskCount);
    const QStringList devices{"default", "hw:CARD=CODEC,DEV=0", "USB Audio CODEC", "pulse", "dmix"};
    for (int i = 0; i < taskCount; ++i) {
        // i % 10 sets the mix: three in ten tasks are VFO A frequencies, and each other kind is
        // one in ten. For example, i = 9 takes devices.mid(0, 2 + 9 % 4 = 3), which is the first
        // three device names.
        switch (i % 10) {
        case 0:
        case 1:
        case 2:
            tasks.emplace_back(Destination::RadioSettings, CommandsRadioSettings::FreqVfoA,
                               14000000 + i * 10);
            break;
        case 3:
            tasks.emplace_back(Destination::RadioSettings, CommandsRadioSettings::FreqVfoB, 7000000 + i);
            break;
        case 4:
            tasks.emplace_back(Destination::RadioSettings, CommandsRadioSettings::Att, (i & 1) == 0);
            break;
        case 5:
            tasks.emplace_back(Destination::RadioSettings, CommandsRadioSettings::Tx, (i & 2) == 0);
            break;
        case 6:
            tasks.emplace_back(Destination::RadioMeasurement, CommandsRadioMeasurement::Power, i % 101);
            break;
        case 7:
            tasks.emplace_back(Destination::Cwx, CommandsCWX::Text, QString("CQ CQ DE R%1ABC K").arg(i % 10));
            break;
        case 8:
            tasks.emplace_back(Destination::Client, CommandsToClient::ControlMessage,
                               QString("Radio ready, firmware 1.%1").arg(i % 100));
            break;
        default:
            tasks.emplace_back(Destination::RemoteSettings, CommandsRemoteSettings::SoundInList,
                               devices.mid(0, 2 + i % 4));
            break;
        }
    }
    return tasks;
}

const std::vector<Task> &tasks()
{
    // A function-local static is built on first use only, so each benchmark reuses the same tasks.
    static const std::vector<Task> all = mixedTasks();
    return all;
}

const QByteArray &encodedStream()
{
    // Every task is appended in order, so unpacking the stream must give exactly taskCount
    // objects, which both decoding benchmarks check.
    static const QByteArray stream = [] {
        QByteArray bytes;
        for (const Task &task : tasks())
            task.appendTo(bytes);
        return bytes;
    }();
    return stream;
}

// Feeds the stream to a streaming unpacker in socket-sized pieces, handing every complete
// object to `take`.
template<typename Take>
void unpackStream(const QByteArray &stream, Take &&take)
{
    msgpack::unpacker unpacker;
    msgpack::object_handle handle;
    // The last piece may be shorter. A 10000-byte stream is fed as 4096, 4096 and 1808 bytes.
    for (qsizetype at = 0; at < stream.size(); at += static_cast<qsizetype>(readSize)) {
        const size_t length = std::min(readSize, static_cast<size_t>(stream.size() - at));
        // reserve_buffer makes room before the copy, and buffer_consumed marks those bytes valid.
        // next() then drains every complete object, and an object split across pieces waits for
        // the next piece.
        unpacker.reserve_buffer(length);
        std::memcpy(unpacker.buffer(), stream.constData() + at, length);
        unpacker.buffer_consumed(length);
        while (unpacker.next(handle))
            take(handle.get());
    }
}

void BM_TaskEncode(benchmark::State &state)
{
    // Each task is encoded on its own, as the control channel writes it to the socket.
    for (auto _ : state) {
        for (const Task &task : tasks()) {
            QByteArray bytes = task.serialize();
            benchmark::DoNotOptimize(bytes.constData());
        }
    }
    state.SetItemsProcessed(state.iterations() * taskCount);
}

BENCHMARK(BM_TaskEncode)->Unit(benchmark::kMillisecond);

void BM_TaskDecode(benchmark::State &state)
{
    const QByteArray &stream = encodedStream();
    for (auto _ : state) {
        int decoded = 0;
        unpackStream(stream, [&decoded](const msgpack::object &object) {
            TaskPtr task = Task::parse(object);
            benchmark::DoNotOptimize(task.get());
            // A null TaskPtr counts as a failed parse. If any task fails, the run is skipped with
            // an error, and the reporter then leaves it out of the summary.
            decoded += task ? 1 : 0;
        });
        if (decoded != taskCount)
            state.SkipWithError("not every task decoded");
    }
    state.SetItemsProcessed(state.iterations() * taskCount);
}

BENCHMARK(BM_TaskDecode)->Unit(benchmark::kMillisecond);

void BM_BareUnpack(benchmark::State &state)
{
    const QByteArray &stream = encodedStream();
    for (auto _ : state) {
        int objects = 0;
        unpackStream(stream, [&objects](const msgpack::object &object) {
            // Only objects are counted here, so the time this takes against BM_TaskDecode isolates
            // the cost of Task::parse.
            benchmark::DoNotOptimize(object.via.array.ptr);
            ++objects;
        });
        if (objects != taskCount)
            state.SkipWithError("not every object unpacked");
    }
    state.SetItemsProcessed(state.iterations() * taskCount);
}

BENCHMARK(BM_BareUnpack)->Unit(benchmark::kMillisecond);

// Keeps the CPU time per pass of each benchmark for the summary.
class SummaryReporter : public benchmark::ConsoleReporter
{
public:
    SummaryReporter()
        : ConsoleReporter(OO_Tabular)
    {}

    void ReportRuns(const std::vector<Run> &runs) override
    {
        for (const Run &run : runs) {
            // Only plain iteration runs are kept: aggregates, runs with errors and runs of zero
            // iterations are dropped, which also avoids dividing by zero. Runs are keyed by
            // function name, so a later repetition overwrites an earlier one.
            if (run.run_type == Run::RT_Iteration && !run.error_occurred && run.iterations > 0)
                secondsPerPass[run.run_name.function_name]
                        = run.cpu_accumulated_time / static_cast<double>(run.iterations);
        }
        // The runs are still passed on, so the console table is printed as usual.
        ConsoleReporter::ReportRuns(runs);
    }

    std::map<std::string, double> secondsPerPass;
};

} // namespace

int main(int argc, char **argv)
{
    benchmark::Initialize(&argc, argv);
    // Unknown flags end the program with 1 before any benchmark runs.
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    SummaryReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();

    const auto &seconds = reporter.secondsPerPass;
    const auto encode = seconds.find("BM_TaskEncode");
    const auto decode = seconds.find("BM_TaskDecode");
    const auto bare = seconds.find("BM_BareUnpack");
    if (encode != seconds.end())
        reportFigure("task_encode_per_s", taskCount / encode->second, "tasks/s");
    if (decode != seconds.end())
        reportFigure("task_decode_per_s", taskCount / decode->second, "tasks/s");
    if (decode != seconds.end() && bare != seconds.end())
        reportFigure("task_decode_vs_msgpack_ratio", decode->second / bare->second, "x");
    return 0;
}
