#include "WorkerThread.h"

#include <QRegularExpression>
#include <QThread>
#include <QTimer>
#include <QtTest>

namespace {

// A worker whose last event, handled after it asked its thread to quit, starts a timer again:
// a reading that reaches a worker in the same turn of the loop as its finalisation does this.
class LateTimerWorker : public QObject
{
    Q_OBJECT

public:
    explicit LateTimerWorker(int depth)
    {
        QObject *owner = this;
        for (int level = 1; level < depth; ++level)
            owner = new QObject(owner);
        timer = new QTimer(owner);
    }

    QTimer *timer = nullptr;

public slots:

    void finaliseThenStartTimer()
    {
        thread()->quit();
        timer->start(60000);
    }
};

} // namespace

class TestWorkerThread : public QObject
{
    Q_OBJECT

private slots:

    void timersStartedInTheLastTurnStopWithTheThread_data()
    {
        QTest::addColumn<int>("depth");
        QTest::newRow("timer of the worker") << 1;
        QTest::newRow("timer of a part of the worker") << 3;
    }

    void timersStartedInTheLastTurnStopWithTheThread()
    {
        QFETCH(int, depth);
        QTest::failOnWarning(QRegularExpression("Timers cannot be stopped"));
        auto *worker = new LateTimerWorker(depth);
        QThread *thread = moveToWorkerThread(worker, "Worker", "WorkerThread");
        thread->start();
        QMetaObject::invokeMethod(worker, &LateTimerWorker::finaliseThenStartTimer, Qt::QueuedConnection);
        QVERIFY(thread->wait(5000));
        QVERIFY(!worker->timer->isActive());
        // As the assembly does at exit: the thread first, then its worker, both from here.
        delete thread;
        delete worker;
    }
};

QTEST_GUILESS_MAIN(TestWorkerThread)
#include "tst_workerthread.moc"
