// What a TCI program that stops reading costs the client. The real program runs headless against
// the simulated box, which streams receive audio without pause; a program connects to its TCI
// server, asks for receive audio and, once the first frame has come, reads nothing more, with a
// small receive buffer (a frozen program).
//
//   tci_stalled_client_growth_mb   the client's resident memory 60 s later, minus at that moment
//   tci_stalled_client_peak_mb     its highest resident memory meanwhile, minus at that moment
//
// DZ_BENCH_STALLED_SECONDS measures over another span.
#include "BenchSummary.h"
#include "ProcessStatus.h"
#include "SimulatedStation.h"
#include "StalledTciProgram.h"

#include <QCoreApplication>
#include <QThread>

#include <algorithm>
#include <cstdio>

namespace {

constexpr unsigned long settleSeconds = 10;

int measure(int seconds)
{
    SimulatedStation station;
    if (!station.start())
        return 1;
    // Logged in and hearing the box, settled for a while: what it allocates at start is not counted.
    QThread::sleep(settleSeconds);
    QString why;
    const std::unique_ptr<RawWebSocket> program = connectAndStall(station.tciPort(), why);
    if (!program) {
        std::fprintf(stderr, "%s\n", qPrintable(why));
        return 1;
    }
    const qint64 pid = station.clientPid();
    const double before = statusMegabytes(pid, "VmRSS");
    double peak = before;
    for (int second = 0; second < seconds; ++second) {
        QThread::sleep(1);
        peak = std::max(peak, statusMegabytes(pid, "VmRSS"));
    }
    const double after = statusMegabytes(pid, "VmRSS");
    const bool letGo = station.log().contains("letting it go");
    std::printf(
            "client resident %.1f MB when the program stopped reading, %.1f MB %d s later (peak %.1f MB); "
            "the program was %s\n",
            before, after, seconds, peak, letGo ? "let go" : "kept");
    station.stopAll();
    if (before < 0 || after < 0) {
        std::fprintf(stderr, "the client ended during the run\n");
        return 1;
    }
    reportFigure("tci_stalled_client_growth_mb", after - before, "MB");
    reportFigure("tci_stalled_client_peak_mb", peak - before, "MB");
    return 0;
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    const int seconds = qEnvironmentVariableIsSet("DZ_BENCH_STALLED_SECONDS")
                                ? qEnvironmentVariableIntValue("DZ_BENCH_STALLED_SECONDS")
                                : 60;
    return measure(std::max(seconds, 1));
}
