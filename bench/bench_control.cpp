// Command latency of the control link on loopback: from the panel's signal to the task's bytes
// arriving at the box, and from the box's bytes to the panel's signal. The box is played by a
// plain socket in this process speaking the box's bytes (version, login, tasks).
#include "BenchSummary.h"
#include "LoopbackBox.h"

#include "Config.h"
#include "RadioEventManager.h"
#include "RadioInterface.h"
#include "Task.h"
#include "TcpClient.h"

#include <QCoreApplication>
#include <QTemporaryDir>
#include <QThread>

#include <benchmark/benchmark.h>

#include <log4cplus/logger.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;

// Bounds both the box's reads in BM_CommandToWire and BM_WireToGui and the wait for the control
// thread to end in disconnectLink.
constexpr int ioTimeoutMs = LoopbackBox::ioTimeoutMs;

// fromGui carries the panel's requests into the manager and toGui carries its reports back out.
// The client runs in its own thread, while the manager stays in the main thread.
struct Link
{
    LoopbackBox box;
    RadioInterface fromGui;
    RadioInterface toGui;
    RadioEventManager manager;
    TcpClient *client = nullptr;
    QThread *thread = nullptr;
    bool shown = false;
    Clock::time_point shownAt;
};

Link *theLink = nullptr;
std::vector<double> cmdToWireUs;
std::vector<double> wireToGuiUs;

double microseconds(Clock::duration duration)
{
    return std::chrono::duration<double, std::micro>(duration).count();
}

// Cycles through 300000 values, so i = 0 gives 14000000, i = 299999 gives 14299999, and i = 300000
// wraps back to 14000000.
int frequency(int64_t i)
{
    // Always the same four-byte wire form.
    return 14000000 + static_cast<int>(i % 300000);
}

// Each iteration times one request from the signal on fromGui, through the manager and the
// client's sendTask in TcpThread, to the box having read the whole task.
void BM_CommandToWire(benchmark::State &state)
{
    cmdToWireUs.clear();
    int64_t i = 0;
    for (auto _ : state) {
        const int f = frequency(i++);
        const Clock::time_point start = Clock::now();
        emit theLink->fromGui.changeFreqVfoA(f);
        // Eight bytes is the serialized frequency task. Anything shorter means the box's read gave
        // up at ioTimeoutMs.
        const QByteArray bytes = theLink->box.receive(8);
        const Clock::duration took = Clock::now() - start;
        // Only the size is checked here, not the bytes themselves.
        if (bytes.size() != 8) {
            state.SkipWithError("the task did not reach the box");
            return;
        }
        state.SetIterationTime(std::chrono::duration<double>(took).count());
        cmdToWireUs.push_back(microseconds(took));
    }
}

BENCHMARK(BM_CommandToWire)->UseManualTime()->Unit(benchmark::kMicrosecond);

void BM_WireToGui(benchmark::State &state)
{
    wireToGuiUs.clear();
    int64_t i = 0;
    for (auto _ : state) {
        const QByteArray bytes = Task(Protocol::Destination::RadioSettings,
                                      Protocol::CommandsRadioSettings::FreqVfoA, frequency(i++))
                                         .serialize();
        // This is cleared before sending, so a report left over from the previous iteration cannot
        // end this one early.
        theLink->shown = false;
        const Clock::time_point start = Clock::now();
        if (!theLink->box.send(bytes)) {
            state.SkipWithError("cannot write to the client");
            return;
        }
        const Clock::time_point deadline = start + std::chrono::milliseconds(ioTimeoutMs);
        // The report reaches the manager through a queued connection from TcpThread, so it only
        // arrives while this thread serves events. Each call blocks at most 100 ms, so the
        // deadline is checked at least that often.
        while (!theLink->shown && Clock::now() < deadline)
            QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 100);
        if (!theLink->shown) {
            state.SkipWithError("the report did not reach the panel");
            return;
        }
        // The time is taken from the slot's own stamp, so the time processEvents takes to return
        // is left out.
        const Clock::duration took = theLink->shownAt - start;
        state.SetIterationTime(std::chrono::duration<double>(took).count());
        wireToGuiUs.push_back(microseconds(took));
    }
}

BENCHMARK(BM_WireToGui)->UseManualTime()->Unit(benchmark::kMicrosecond);

// The box must listen before Config is given its port. The client is moved to its thread before
// the thread starts, so connectToRadio, queued on started, runs in TcpThread.
bool connectLink()
{
    if (!theLink->box.listen())
        return false;
    Config::instance()->setAddress("127.0.0.1");
    Config::instance()->setTcpPort(theLink->box.port());
    Config::instance()->setUser("bench");
    Config::instance()->setPassword("bench");

    theLink->manager.init(&theLink->fromGui, &theLink->toGui);
    QObject::connect(&theLink->toGui, &RadioInterface::changeFreqVfoA, &theLink->toGui, []() {
        theLink->shownAt = Clock::now();
        theLink->shown = true;
    });
    theLink->client = new TcpClient();
    theLink->thread = new QThread();
    theLink->thread->setObjectName("TcpThread");
    theLink->client->moveToThread(theLink->thread);
    QObject::connect(theLink->thread, &QThread::started, theLink->client, &TcpClient::connectToRadio,
                     Qt::QueuedConnection);
    // The client asks its own thread to quit directly, so the thread's event loop ends without
    // going through the main thread.
    QObject::connect(theLink->client, &TcpClient::availableStopThread, theLink->thread, &QThread::quit,
                     Qt::DirectConnection);
    QObject::connect(&theLink->manager, &RadioEventManager::sendTask, theLink->client, &TcpClient::sendTask);
    QObject::connect(theLink->client, &TcpClient::receiveRadioSettingsTask, &theLink->manager,
                     &RadioEventManager::handleTask);
    theLink->thread->start();

    // The user and password must match the ones set in Config above, or acceptLogin sees different
    // bytes.
    const QByteArray login = Task(Protocol::Destination::Server, Protocol::CommandsToServerApp::Login,
                                  QStringList{"bench", "bench"})
                                     .serialize();
    // The login goes out once the version check is through: from then on tasks flow.
    return theLink->box.acceptLogin(login);
}

// finalise is queued into TcpThread, which quits through availableStopThread. Both objects are
// deleted only after the bounded wait.
void disconnectLink()
{
    QMetaObject::invokeMethod(theLink->client, &TcpClient::finalise, Qt::QueuedConnection);
    theLink->thread->wait(ioTimeoutMs);
    delete theLink->thread;
    delete theLink->client;
}

} // namespace

int main(int argc, char **argv)
{
    // Settings of its own, so the user's are never touched.
    QTemporaryDir settings;
    // This must happen before Config is constructed, so the settings are read and written in the
    // temporary directory.
    qputenv("XDG_CONFIG_HOME", settings.path().toUtf8());
    log4cplus::Logger::getRoot().setLogLevel(log4cplus::OFF_LOG_LEVEL);

    QCoreApplication app(argc, argv);
    QCoreApplication::setOrganizationName("ZarerOruviv");
    QCoreApplication::setApplicationName("DezavUzavazIzirer");
    // The queued connections across TcpThread carry these types, so they are registered before any
    // connection is made.
    Task::registerMetaType();
    RadioInterface::registerMetaTypes();
    Config config;

    benchmark::Initialize(&argc, argv);
    Link connected;
    theLink = &connected;
    if (!connectLink()) {
        std::fprintf(stderr, "cannot set up the loopback link\n");
        return 1;
    }
    // The benchmarks run on the main thread, which is why BM_WireToGui serves its events itself.
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    disconnectLink();

    // A benchmark that was skipped or not selected leaves its samples empty, and then no figure is
    // reported for it.
    if (!cmdToWireUs.empty())
        reportFigure("cmd_to_wire_p99_us", p99(cmdToWireUs), "us");
    if (!wireToGuiUs.empty())
        reportFigure("wire_to_gui_p99_us", p99(wireToGuiUs), "us");
    return 0;
}
