#pragma once

#include <QMetaObject>
#include <QObject>
#include <QThread>

#include <condition_variable>
#include <functional>
#include <list>
#include <mutex>
#include <utility>

// Runs a job in the thread of an object and waits until it has run, as a blocking queued call
// does, for tests that reach into a worker's thread.
//
// A blocking queued call hands the job over, and the results back, through Qt's event queue and
// semaphore, which the thread sanitizer cannot see into: the captured variables, written here and
// read there, and the results, written there and read here, would be reported as races. Here the
// job waits in a mailbox under a mutex, and the queued call that wakes the thread carries nothing
// (a lambda without captures), so every hand-over runs under locks the sanitizer sees.
namespace CrossThreadCall {

struct Call
{
    QThread *thread;
    std::function<void()> job;
    bool done = false;
};

inline std::mutex mailboxMutex;
inline std::condition_variable callDone;
inline std::list<Call *> mailbox;

// Runs, in the current thread, the calls mailed to it.
inline void runMailedCalls()
{
    QThread *here = QThread::currentThread();
    std::unique_lock lock(mailboxMutex);
    for (auto it = mailbox.begin(); it != mailbox.end();) {
        Call *call = *it;
        if (call->thread != here) {
            ++it;
            continue;
        }
        mailbox.erase(it);
        lock.unlock();
        call->job();
        lock.lock();
        call->done = true;
        callDone.notify_all();
        it = mailbox.begin();
    }
}

} // namespace CrossThreadCall

inline void callInThreadOf(QObject *context, std::function<void()> job)
{
    using namespace CrossThreadCall;
    if (context->thread() == QThread::currentThread()) {
        job();
        return;
    }
    Call call{context->thread(), std::move(job)};
    {
        std::lock_guard lock(mailboxMutex);
        mailbox.push_back(&call);
    }
    QMetaObject::invokeMethod(
            context, [] { runMailedCalls(); }, Qt::QueuedConnection);
    std::unique_lock lock(mailboxMutex);
    callDone.wait(lock, [&call] { return call.done; });
}
