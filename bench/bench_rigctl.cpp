// How long a frequency set by a Hamlib program on the rigctld server takes to leave for the box:
// from "F ...\n" (the bytes `rigctl -m 2` writes, after its open sequence) written on the
// program's connection to the task's bytes arriving at the box's end of the control connection,
// while three other programs poll frequency, mode, PTT and split, each a hundred times a second
// (loggers and digital-mode programs poll once or a few times a second).
// The whole program runs as usual (the panel included, offscreen): the server in "rigctlThread",
// the panel and the event manager in the main thread, the control channel in "TcpThread".
//
//   rigctld_command_to_wire_p99_us      99th percentile of that time, over 1000 rounds
//   rigctld_command_to_wire_median_us   its median
//   rigctld_polls_per_second            what the three polling programs got answered meanwhile
//                                       (1200 a second when every poll is answered in time)

#include "BenchSummary.h"
#include "LoopbackBox.h"
#include "ProgramBench.h"
#include "Task.h"

#include <QtQml/qqmlextensionplugin.h>

#include <benchmark/benchmark.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <thread>
#include <vector>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

Q_IMPORT_QML_PLUGIN(contentPlugin)
Q_IMPORT_QML_PLUGIN(BackendInterfacePlugin)

namespace {

using Clock = std::chrono::steady_clock;
constexpr int rounds = 1000;
constexpr int pollers = 3;
constexpr std::chrono::milliseconds pollEvery{10};

// A Hamlib program's connection to the server: writes a line, reads answers line by line.
class RigctlConnection
{
public:
    RigctlConnection() = default;
    RigctlConnection(const RigctlConnection &) = delete;
    RigctlConnection &operator=(const RigctlConnection &) = delete;

    ~RigctlConnection() { reset(); }

    bool connectTo(quint16 port)
    {
        m_fd = ::socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        address.sin_port = htons(port);
        const int on = 1;
        ::setsockopt(m_fd, IPPROTO_TCP, TCP_NODELAY, &on, sizeof on);
        return m_fd >= 0 && ::connect(m_fd, reinterpret_cast<sockaddr *>(&address), sizeof address) == 0;
    }

    bool write(const QByteArray &line) const
    {
        return ::send(m_fd, line.constData(), size_t(line.size()), 0) == line.size();
    }

    // Reads until `lines` more line ends have come; false on a time-out or a closed connection.
    bool readLines(int lines)
    {
        while (m_buffer.count('\n') < lines) {
            pollfd waiting{m_fd, POLLIN, 0};
            if (::poll(&waiting, 1, LoopbackBox::ioTimeoutMs) != 1)
                return false;
            char bytes[4096];
            const ssize_t n = ::recv(m_fd, bytes, sizeof bytes, 0);
            if (n <= 0)
                return false;
            m_buffer.append(bytes, n);
        }
        // Everything up to the last line asked for is consumed.
        qsizetype end = -1;
        for (int i = 0; i < lines; ++i)
            end = m_buffer.indexOf('\n', end + 1);
        m_last = m_buffer.left(end + 1);
        m_buffer.remove(0, end + 1);
        return true;
    }

    const QByteArray &last() const { return m_last; }

    // What `rigctl -m 2` asks when it opens the rig.
    bool openAsHamlib()
    {
        if (!write("\\chk_vfo\n") || !readLines(1) || !write("\\dump_state\n"))
            return false;
        do {
            if (!readLines(1))
                return false;
        } while (m_last != "done\n");
        return true;
    }

    void reset()
    {
        if (m_fd >= 0)
            ::close(m_fd);
        m_fd = -1;
        m_buffer.clear();
    }

private:
    int m_fd = -1;
    QByteArray m_buffer;
    QByteArray m_last;
};

struct Station
{
    LoopbackBox box;
    quint16 rigctlPort = 0;
    RigctlConnection setter;
    std::atomic<bool> polling{true};
    std::atomic<long> polls{0};

    bool acceptClient() { return box.acceptLogin(ProgramBench::loginTask()); }

    // The server listens once its thread has started: tried until it answers.
    bool connectSetter()
    {
        const Clock::time_point deadline = Clock::now() + std::chrono::milliseconds(LoopbackBox::ioTimeoutMs);
        while (Clock::now() < deadline) {
            if (setter.connectTo(rigctlPort))
                return setter.openAsHamlib();
            setter.reset();
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
        return false;
    }

    void poll()
    {
        RigctlConnection program;
        if (!program.connectTo(rigctlPort) || !program.openAsHamlib())
            return;
        // f, m (two lines), t, s (two lines): one round of a logger's polling.
        Clock::time_point next = Clock::now();
        while (polling) {
            if (!program.write("f\nm\nt\ns\n") || !program.readLines(6))
                return;
            polls += 4;
            next += pollEvery;
            std::this_thread::sleep_until(next);
        }
    }
};

Station *theStation = nullptr;
std::vector<double> setToWireUs;
int64_t commandsSent = 0;

void BM_RigctldCommandToWire(benchmark::State &state)
{
    setToWireUs.clear();
    for (auto _ : state) {
        const int frequency = 7000000 + static_cast<int>(commandsSent++ % 300000);
        const QByteArray command = "F " + QByteArray::number(frequency) + ".000000\n";
        const QByteArray task = Task(Protocol::Destination::RadioSettings,
                                     Protocol::CommandsRadioSettings::FreqVfoA, frequency)
                                        .serialize();
        const Clock::time_point start = Clock::now();
        if (!theStation->setter.write(command)) {
            state.SkipWithError("cannot write to the rigctld server");
            return;
        }
        const QByteArray arrived = theStation->box.receive(int(task.size()));
        const Clock::duration took = Clock::now() - start;
        if (arrived != task || !theStation->setter.readLines(1) || theStation->setter.last() != "RPRT 0\n") {
            state.SkipWithError("the task did not reach the box, or the server did not answer");
            return;
        }
        state.SetIterationTime(std::chrono::duration<double>(took).count());
        setToWireUs.push_back(std::chrono::duration<double, std::micro>(took).count());
    }
}

BENCHMARK(BM_RigctldCommandToWire)->UseManualTime()->Unit(benchmark::kMicrosecond)->Iterations(rounds);

void playStation(Station &station, int &result, double &pollsPerSecond)
{
    if (!station.acceptClient() || !station.connectSetter()) {
        std::fprintf(stderr, "cannot set up the station\n");
        result = 1;
        return;
    }
    std::vector<std::thread> programs;
    for (int i = 0; i < pollers; ++i)
        programs.emplace_back([&station] { station.poll(); });
    const Clock::time_point start = Clock::now();
    benchmark::RunSpecifiedBenchmarks();
    const double seconds = std::chrono::duration<double>(Clock::now() - start).count();
    station.polling = false;
    for (std::thread &program : programs)
        program.join();
    pollsPerSecond = double(station.polls) / seconds;
}

} // namespace

int main(int argc, char **argv)
{
    int result = 0;
    double pollsPerSecond = 0;
    {
        ProgramBench bench(argc, argv);
        Station station;
        theStation = &station;
        QTcpServer probe;
        probe.listen(QHostAddress::LocalHost, 0);
        station.rigctlPort = probe.serverPort();
        probe.close();
        if (!station.box.listen()) {
            std::fprintf(stderr, "cannot start the box's socket\n");
            return 1;
        }
        if (!ProgramBench::run(argc, argv, station.box.port(),
                               {{"rigctl/enabled", true}, {"rigctl/port", station.rigctlPort}},
                               [&] { playStation(station, result, pollsPerSecond); }))
            return 1;
    }
    if (!setToWireUs.empty()) {
        reportFigure("rigctld_command_to_wire_p99_us", p99(setToWireUs), "us");
        reportFigure("rigctld_command_to_wire_median_us", percentile(setToWireUs, 0.5), "us");
        reportFigure("rigctld_polls_per_second", pollsPerSecond, "1/s");
    }
    return result;
}
