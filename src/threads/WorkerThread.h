#pragma once

#include <QString>

class QObject;
class QThread;

// Moves a worker to a new thread of its own, named as given. The thread is not started.
//
// When the thread ends, every QTimer the worker owns (its children, grandchildren and so on)
// is stopped in that thread. A worker is deleted after its thread has ended, on another thread,
// and Qt cannot stop a timer there: an event handled in the thread's last turn of its loop,
// after the worker's finalisation, may have started one again. Wait for the thread with
// joinThread() (HappensBefore.h) before deleting the worker.
QThread *moveToWorkerThread(QObject *worker, const QString &objectName, const QString &threadName,
                            QObject *threadParent = nullptr);
