#pragma once

#include "CrossThreadCall.h"

#include <QAbstractEventDispatcher>
#include <QCoreApplication>
#include <QEvent>
#include <QObject>
#include <QStringList>

#include <mutex>

// The timers a worker has running, as its thread's event loop holds them ("300 ms"): what a
// worker's timer chain does, seen without waiting for any of its timers to fire.

inline QString describeTimer(const QAbstractEventDispatcher::TimerInfo &timer)
{
    return QStringLiteral("%1 ms").arg(timer.interval);
}

// Read in the object's thread, in which the dispatcher lives.
inline QStringList runningTimers(QObject *object)
{
    QStringList timers;
    for (const QAbstractEventDispatcher::TimerInfo &timer :
         QAbstractEventDispatcher::instance(object->thread())->registeredTimers(object))
        timers << describeTimer(timer);
    return timers;
}

inline QStringList runningTimersInThreadOf(QObject *object)
{
    QStringList timers;
    callInThreadOf(object, [&] { timers = runningTimers(object); });
    return timers;
}

// The timers a worker has running after each event it handles (a timer firing, a queued call),
// in order, each set noted once until it changes: the steps of its timer chain. Made in the
// worker's thread, as the worker's child.
class TimerSteps : public QObject
{
public:
    explicit TimerSteps(QObject *worker)
        : QObject(worker)
        , m_worker(worker)
    {
        worker->installEventFilter(this);
        note();
    }

    QStringList steps() const
    {
        std::lock_guard lock(m_mutex);
        return m_steps;
    }

protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        // Noted once the worker has handled the event: this one is posted before anything the
        // worker's handler posts.
        if (watched == m_worker && event->type() != noteEvent)
            QCoreApplication::postEvent(this, new QEvent(noteEvent));
        return false;
    }

    bool event(QEvent *event) override
    {
        if (event->type() != noteEvent)
            return QObject::event(event);
        note();
        return true;
    }

private:
    static constexpr QEvent::Type noteEvent = QEvent::Type(QEvent::User + 731);

    void note()
    {
        const QString timers = runningTimers(m_worker).join(", ");
        std::lock_guard lock(m_mutex);
        if (m_steps.isEmpty() || m_steps.last() != timers)
            m_steps << timers;
    }

    QObject *m_worker;
    mutable std::mutex m_mutex;
    QStringList m_steps;
};
