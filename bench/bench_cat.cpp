// How long a frequency typed into a CAT program takes to leave for the box: from the "FA...;"
// bytes written on the CAT program's end of a pty pair to the task's bytes arriving at the box's
// end of the control connection. The whole program runs as usual (the panel included, offscreen):
// the emulator in "catThread", the panel and the event manager in the main thread, the control
// channel in "TcpThread". The box is a plain socket played by the benchmark's own thread.
//
//   cat_command_to_wire_p99_us      99th percentile of that time
//   cat_command_to_wire_median_us   its median: the work itself, where the 99th percentile
//                                   also holds the time spent waiting for a core

#include "BenchSummary.h"
#include "LoopbackBox.h"
#include "ProgramBench.h"
#include "PtyPair.h"
#include "Task.h"

#include <QtQml/qqmlextensionplugin.h>

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <vector>

#include <fcntl.h>
#include <poll.h>
#include <unistd.h>

Q_IMPORT_QML_PLUGIN(contentPlugin)
Q_IMPORT_QML_PLUGIN(BackendInterfacePlugin)

namespace {

using Clock = std::chrono::steady_clock;

// The CAT program's end of the pty pair, and the box's end of the control connection.
struct Station
{
    PtyPair catLine;
    LoopbackBox box;
    int catProgram = -1;

    ~Station()
    {
        if (catProgram >= 0)
            ::close(catProgram);
    }

    // What the emulator wrote to the CAT program (its reports), read and dropped.
    void drainCatLine() const
    {
        char bytes[256];
        while (::read(catProgram, bytes, sizeof bytes) > 0) {
        }
    }

    bool writeCat(const QByteArray &command) const
    {
        return ::write(catProgram, command.constData(), size_t(command.size())) == command.size();
    }

    // Asks "ID;" until the emulator answers, which it does once it has opened its port.
    bool waitForEmulator() const
    {
        const Clock::time_point deadline = Clock::now() + std::chrono::milliseconds(LoopbackBox::ioTimeoutMs);
        QByteArray answer;
        while (Clock::now() < deadline) {
            if (!writeCat("ID;"))
                return false;
            pollfd waiting{catProgram, POLLIN, 0};
            if (::poll(&waiting, 1, 100) == 1) {
                char bytes[64];
                const ssize_t n = ::read(catProgram, bytes, sizeof bytes);
                if (n > 0)
                    answer.append(bytes, n);
            }
            if (answer.contains("ID019;"))
                return true;
        }
        return false;
    }

    // The box's side of the start: version, then the client's login.
    bool acceptClient() { return box.acceptLogin(ProgramBench::loginTask()); }
};

Station *theStation = nullptr;
std::vector<double> catToWireUs;
// Counts across runs of the benchmark: the panel passes on changes only, so a run must never
// start with the frequency the previous one ended on.
int64_t commandsSent = 0;

void BM_CatCommandToWire(benchmark::State &state)
{
    catToWireUs.clear();
    for (auto _ : state) {
        theStation->drainCatLine();
        // A new frequency each time, always the same wire size.
        const int frequency = 14000000 + static_cast<int>(commandsSent++ % 300000);
        const QByteArray command = "FA" + QByteArray::number(frequency).rightJustified(11, '0') + ';';
        const QByteArray task = Task(Protocol::Destination::RadioSettings,
                                     Protocol::CommandsRadioSettings::FreqVfoA, frequency)
                                        .serialize();
        const Clock::time_point start = Clock::now();
        if (!theStation->writeCat(command)) {
            state.SkipWithError("cannot write to the CAT line");
            return;
        }
        const QByteArray arrived = theStation->box.receive(int(task.size()));
        const Clock::duration took = Clock::now() - start;
        if (arrived != task) {
            state.SkipWithError("the task did not reach the box");
            return;
        }
        state.SetIterationTime(std::chrono::duration<double>(took).count());
        catToWireUs.push_back(std::chrono::duration<double, std::micro>(took).count());
    }
}

BENCHMARK(BM_CatCommandToWire)->UseManualTime()->Unit(benchmark::kMicrosecond);

// The benchmark's thread: the box and the CAT program, while the program runs in the main thread.
void playStation(Station &station, int &result)
{
    station.catProgram = ::open(qPrintable(station.catLine.peerEnd()), O_RDWR | O_NOCTTY | O_NONBLOCK);
    if (station.catProgram < 0 || !station.acceptClient() || !station.waitForEmulator()) {
        std::fprintf(stderr, "cannot set up the station\n");
        result = 1;
    } else {
        benchmark::RunSpecifiedBenchmarks();
    }
}

} // namespace

int main(int argc, char **argv)
{
    int result = 0;
    {
        ProgramBench bench(argc, argv);
        Station station;
        theStation = &station;
        if (!station.catLine.isPlugged() || !station.box.listen()) {
            std::fprintf(stderr, "cannot start the pty pair or the box's socket\n");
            return 1;
        }
        if (!ProgramBench::run(argc, argv, station.box.port(),
                               {{"serial/cat/port", station.catLine.deviceEnd()}},
                               [&] { playStation(station, result); }))
            return 1;
    }
    if (!catToWireUs.empty()) {
        reportFigure("cat_command_to_wire_p99_us", p99(catToWireUs), "us");
        reportFigure("cat_command_to_wire_median_us", percentile(catToWireUs, 0.5), "us");
    }
    return result;
}
