// What a runaway program on the keyer port costs the client: random bytes written to the
// WinKeyer emulator's port as fast as it reads them, for a minute, while the whole program runs
// as usual (the panel offscreen, the CW model, the control channel). The box is a plain socket in
// this process that takes the login and reads whatever the client sends.
//
//   keyer_flood_peak_mb   the process's peak resident memory during the flood, over its resident
//                         memory when idle just before (DZ_BENCH_KEYER_SECONDS sets the length)

#include "BenchSummary.h"
#include "LoopbackBox.h"
#include "ProgramBench.h"
#include "PtyPair.h"
#include "Task.h"

#include <QFile>
#include <QRandomGenerator>
#include <QRegularExpression>
#include <QtQml/qqmlextensionplugin.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <thread>

#include <fcntl.h>
#include <poll.h>
#include <unistd.h>

Q_IMPORT_QML_PLUGIN(contentPlugin)
Q_IMPORT_QML_PLUGIN(BackendInterfacePlugin)

namespace {

using Clock = std::chrono::steady_clock;

double ownMegabytes(const char *field)
{
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly))
        return -1;
    const QRegularExpression line(QStringLiteral("%1:\\s+(\\d+) kB").arg(QLatin1String(field)));
    const QRegularExpressionMatch match = line.match(QString::fromLatin1(status.readAll()));
    return match.hasMatch() ? match.captured(1).toDouble() / 1024.0 : -1;
}

// Resets the peak resident memory the kernel keeps (VmHWM) to the present.
void resetPeak()
{
    QFile refs(QStringLiteral("/proc/self/clear_refs"));
    if (refs.open(QIODevice::WriteOnly))
        refs.write("5");
}

int floodSeconds()
{
    bool ok = false;
    const int seconds = qEnvironmentVariableIntValue("DZ_BENCH_KEYER_SECONDS", &ok);
    return ok && seconds > 0 ? seconds : 60;
}

struct Station
{
    PtyPair keyerLine;
    LoopbackBox box;
    int keyerProgram = -1;
    double idleMb = -1;
    double peakMb = -1;
    qint64 bytesWritten = 0;

    ~Station()
    {
        if (keyerProgram >= 0)
            ::close(keyerProgram);
    }

    bool acceptClient() { return box.acceptLogin(ProgramBench::loginTask()); }

    // Asks for the version until the emulator answers, which it does once it has opened its port.
    bool waitForEmulator() const
    {
        const Clock::time_point deadline = Clock::now() + std::chrono::milliseconds(LoopbackBox::ioTimeoutMs);
        while (Clock::now() < deadline) {
            const char hostOpen[] = {0x00, 0x02};
            if (::write(keyerProgram, hostOpen, sizeof hostOpen) != sizeof hostOpen)
                return false;
            pollfd waiting{keyerProgram, POLLIN, 0};
            char answer = 0;
            if (::poll(&waiting, 1, 100) == 1 && ::read(keyerProgram, &answer, 1) == 1 && answer == 0x0A)
                return true;
        }
        return false;
    }

    // Reads and drops what the client sends the box, until told to stop.
    void drainBox(const std::atomic<bool> &stop) const
    {
        char bytes[65536];
        while (!stop) {
            pollfd waiting{box.descriptor(), POLLIN, 0};
            if (::poll(&waiting, 1, 50) == 1 && ::recv(box.descriptor(), bytes, sizeof bytes, 0) <= 0)
                return;
        }
    }

    // Random bytes as fast as the port takes them; the keyer's answers are read and dropped.
    void flood(int seconds)
    {
        QRandomGenerator random(20260101);
        QByteArray chunk(256, '\0');
        char answers[4096];
        const Clock::time_point end = Clock::now() + std::chrono::seconds(seconds);
        Clock::time_point nextSample = Clock::now();
        while (Clock::now() < end) {
            random.fillRange(reinterpret_cast<quint32 *>(chunk.data()), chunk.size() / 4);
            pollfd waiting{keyerProgram, POLLOUT | POLLIN, 0};
            if (::poll(&waiting, 1, 20) > 0) {
                if (waiting.revents & POLLIN)
                    while (::read(keyerProgram, answers, sizeof answers) > 0) {
                    }
                if (waiting.revents & POLLOUT) {
                    const ssize_t n = ::write(keyerProgram, chunk.constData(), size_t(chunk.size()));
                    if (n > 0)
                        bytesWritten += n;
                }
            }
            if (Clock::now() >= nextSample) {
                peakMb = std::max(peakMb, ownMegabytes("VmHWM"));
                nextSample = Clock::now() + std::chrono::milliseconds(200);
            }
        }
        peakMb = std::max(peakMb, ownMegabytes("VmHWM"));
    }
};

// The benchmark's thread: the box and the runaway program, while the client runs in the main thread.
void playStation(Station &station, int &result)
{
    station.keyerProgram = ::open(qPrintable(station.keyerLine.peerEnd()), O_RDWR | O_NOCTTY | O_NONBLOCK);
    if (station.keyerProgram < 0 || !station.acceptClient() || !station.waitForEmulator()) {
        std::fprintf(stderr, "cannot set up the station\n");
        result = 1;
        return;
    }
    std::atomic<bool> stop{false};
    std::thread box([&station, &stop] { station.drainBox(stop); });
    // Settled: the panel is up, the client logged in, the keyer idle.
    std::this_thread::sleep_for(std::chrono::seconds(3));
    station.idleMb = ownMegabytes("VmRSS");
    resetPeak();
    station.flood(floodSeconds());
    stop = true;
    box.join();
}

} // namespace

int main(int argc, char **argv)
{
    int result = 0;
    Station station;
    {
        ProgramBench bench(argc, argv);
        if (!station.keyerLine.isPlugged() || !station.box.listen()) {
            std::fprintf(stderr, "cannot start the pty pair or the box's socket\n");
            return 1;
        }
        if (!ProgramBench::run(argc, argv, station.box.port(),
                               {{"serial/winkey/port", station.keyerLine.deviceEnd()}},
                               [&] { playStation(station, result); }))
            return 1;
    }
    if (result == 0 && station.idleMb > 0 && station.peakMb > 0) {
        std::printf("keyer flood: %lld bytes in %d s, idle %.1f MB, peak %.1f MB\n",
                    static_cast<long long>(station.bytesWritten), floodSeconds(), station.idleMb,
                    station.peakMb);
        reportFigure("keyer_flood_peak_mb", station.peakMb - station.idleMb, "MB");
    }
    return result;
}
