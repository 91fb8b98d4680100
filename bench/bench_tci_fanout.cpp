// What each TCI program that takes receive audio costs the client. The real program runs
// headless against the simulated box, which streams receive audio without pause; first one TCI
// program asks for receive audio and reads every frame, then three more join it. The client's
// processor time (user and system, from /proc) is measured over the same span with one program
// and with four, in the same run.
//
//   tci_fanout_cpu_ratio            the client's processor time with 4 programs over that with 1
//   tci_fanout_cpu_percent_1        the client's processor use with one program, % of a core
//   tci_fanout_cpu_percent_4        the same with four
//
// DZ_BENCH_FANOUT_SECONDS measures over another span (20 s by default, each).
#include "BenchSummary.h"
#include "ProcessStatus.h"
#include "RawWebSocket.h"
#include "SimulatedStation.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QThread>

#include <atomic>
#include <cstdio>
#include <memory>
#include <thread>
#include <vector>

namespace {

constexpr unsigned long settleSeconds = 5;

// A TCI program that takes receive audio and reads everything, on a thread of its own.
class ListeningProgram
{
public:
    ~ListeningProgram()
    {
        m_reading = false;
        if (m_reader.joinable())
            m_reader.join();
    }

    bool start(quint16 port)
    {
        if (!m_socket.connectTo(QHostAddress::LocalHost, port)
            || !m_socket.handshake({"Host: 127.0.0.1:" + QByteArray::number(port)}).contains(" 101 ")
            || !m_socket.sendText("audio_start:0;"))
            return false;
        m_reader = std::thread([this] { read(); });
        return true;
    }

    long frames() const { return m_frames; }

private:
    void read()
    {
        while (m_reading) {
            const std::optional<RawWebSocket::Frame> frame = m_socket.readFrame(200);
            if (!frame)
                continue;
            if (frame->opcode < 0)
                return;
            if (frame->opcode == RawWebSocket::opBinary)
                ++m_frames;
            else if (frame->opcode == RawWebSocket::opPing)
                m_socket.sendFrame(RawWebSocket::opPong, frame->payload);
        }
    }

    RawWebSocket m_socket;
    std::thread m_reader;
    std::atomic<bool> m_reading{true};
    std::atomic<long> m_frames{0};
};

// The client's processor time over the span, in seconds; -1 when it ended.
double cpuOver(qint64 pid, int seconds)
{
    const double before = cpuSeconds(pid);
    QThread::sleep(static_cast<unsigned long>(seconds));
    const double after = cpuSeconds(pid);
    return before < 0 || after < 0 ? -1 : after - before;
}

int measure(int seconds)
{
    SimulatedStation station;
    if (!station.start({{"tci/clients_at_once", 4}}))
        return 1;
    QThread::sleep(settleSeconds);
    std::vector<std::unique_ptr<ListeningProgram>> programs;
    const auto join = [&] {
        programs.push_back(std::make_unique<ListeningProgram>());
        return programs.back()->start(station.tciPort());
    };
    if (!join()) {
        std::fprintf(stderr, "the first TCI program was not taken\n");
        return 1;
    }
    QThread::sleep(settleSeconds);
    const qint64 pid = station.clientPid();
    const double one = cpuOver(pid, seconds);
    for (int i = 0; i < 3; ++i) {
        if (!join()) {
            std::fprintf(stderr, "TCI program %d was not taken\n", i + 2);
            return 1;
        }
    }
    QThread::sleep(settleSeconds);
    const long before = programs.back()->frames();
    const double four = cpuOver(pid, seconds);
    const long framesOfTheLast = programs.back()->frames() - before;
    station.stopAll();
    if (one <= 0 || four < 0) {
        std::fprintf(stderr, "the client ended during the run\n");
        return 1;
    }
    std::printf("client processor time over %d s: %.2f s with one TCI program, %.2f s with four "
                "(the last of them got %ld frames)\n",
                seconds, one, four, framesOfTheLast);
    if (framesOfTheLast < seconds * 25) {
        std::fprintf(stderr, "receive audio did not flow to every program\n");
        return 1;
    }
    reportFigure("tci_fanout_cpu_ratio", four / one, "");
    reportFigure("tci_fanout_cpu_percent_1", 100.0 * one / seconds, "%");
    reportFigure("tci_fanout_cpu_percent_4", 100.0 * four / seconds, "%");
    return 0;
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    const int seconds = qEnvironmentVariableIsSet("DZ_BENCH_FANOUT_SECONDS")
                                ? qEnvironmentVariableIntValue("DZ_BENCH_FANOUT_SECONDS")
                                : 20;
    return measure(std::max(seconds, 1));
}
