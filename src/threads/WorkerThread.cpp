#include "WorkerThread.h"

#include "HappensBefore.h"

#include <QThread>
#include <QTimer>

namespace {

void stopTimersOf(QObject *worker)
{
    const QList<QTimer *> timers = worker->findChildren<QTimer *>();
    for (QTimer *timer : timers)
        timer->stop();
}

} // namespace

QThread *moveToWorkerThread(QObject *worker, const QString &objectName, const QString &threadName,
                            QObject *threadParent)
{
    auto *thread = new QThread(threadParent);
    thread->setObjectName(threadName);
    worker->setObjectName(objectName);
    worker->moveToThread(thread);
    // Emitted in the ending thread itself, after its event loop has returned.
    QObject::connect(
            thread, &QThread::finished, worker, [worker] { stopTimersOf(worker); }, Qt::DirectConnection);
    // The worker is deleted on another thread once this one has ended (joinThread()).
    handOverWhenFinished(thread);
    return thread;
}
