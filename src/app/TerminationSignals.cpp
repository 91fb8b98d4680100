#include "TerminationSignals.h"

#include <QCoreApplication>
#include <QSocketNotifier>

#include <log4cplus/logger.h>
#include <log4cplus/loggingmacros.h>

#include <atomic>
#include <csignal>

#include <sys/socket.h>
#include <unistd.h>

namespace {

int wakeFds[2] = {-1, -1};
// The signal may be handled on any of the program's threads, not only the one that asks:
// a lock-free atomic, as sig_atomic_t is safe only within one thread.
std::atomic<int> arrived{0};
static_assert(std::atomic<int>::is_always_lock_free);

extern "C" void onTerminationSignal(int signal)
{
    arrived.store(signal);
    const char byte = static_cast<char>(signal);
    [[maybe_unused]] const ssize_t written = ::write(wakeFds[0], &byte, 1);
}

} // namespace

void TerminationSignals::install()
{
    if (wakeFds[0] >= 0 || ::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, wakeFds) != 0)
        return;

    struct sigaction action
    {};

    action.sa_handler = onTerminationSignal;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESTART;
    ::sigaction(SIGINT, &action, nullptr);
    ::sigaction(SIGTERM, &action, nullptr);
    // Left to its default, a hang-up would end the program on the spot, the transmitter keyed.
    ::sigaction(SIGHUP, &action, nullptr);
}

bool TerminationSignals::requested()
{
    return arrived.load() != 0;
}

TerminationSignals::TerminationSignals(QObject *parent)
    : QObject(parent)
{
    if (wakeFds[1] < 0)
        return;
    m_notifier = new QSocketNotifier(wakeFds[1], QSocketNotifier::Read, this);
    connect(m_notifier, &QSocketNotifier::activated, this, &TerminationSignals::handleSignal);
}

void TerminationSignals::handleSignal()
{
    char byte = 0;
    if (::read(wakeFds[1], &byte, 1) != 1)
        return;
    LOG4CPLUS_INFO(log4cplus::Logger::getInstance("Application"), "Stop requested by signal " << int(byte));
    QCoreApplication::quit();
}
