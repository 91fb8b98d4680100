#pragma once

#include <QDeadlineTimer>
#include <QThread>

// Hand-overs between threads that the thread sanitizer cannot see. The system's Qt is not
// instrumented, and its waits (QThread::wait, the posted-event queue, QSemaphore) run on futexes
// that the sanitizer knows nothing of: an access before such a hand-over and one after it look
// unordered. Where our code relies on one, the handing thread calls happensBefore(token) after
// its last access and the taking thread happensAfter(token) before its first, with the same
// token. Both do nothing outside the thread sanitizer build.
#if defined(__SANITIZE_THREAD__)
#define DZ_THREAD_SANITIZER 1
#elif defined(__has_feature)
#if __has_feature(thread_sanitizer)
#define DZ_THREAD_SANITIZER 1
#endif
#endif

#ifdef DZ_THREAD_SANITIZER
#include <sanitizer/tsan_interface.h>
#endif

inline void happensBefore(const void *token)
{
#ifdef DZ_THREAD_SANITIZER
    __tsan_release(const_cast<void *>(token));
#else
    static_cast<void>(token);
#endif
}

inline void happensAfter(const void *token)
{
#ifdef DZ_THREAD_SANITIZER
    __tsan_acquire(const_cast<void *>(token));
#else
    static_cast<void>(token);
#endif
}

// A thread's last turn, as it ends, happens before joinThread() returns. Connect before the
// thread starts.
inline void handOverWhenFinished(QThread *thread)
{
    QObject::connect(
            thread, &QThread::finished, thread, [thread] { happensBefore(thread); }, Qt::DirectConnection);
}

// Waits for a thread that handOverWhenFinished() marked, and takes over what it left behind:
// its objects may then be deleted here.
inline bool joinThread(QThread *thread, QDeadlineTimer deadline = QDeadlineTimer(QDeadlineTimer::Forever))
{
    const bool ended = thread->wait(deadline);
    if (ended)
        happensAfter(thread);
    return ended;
}
