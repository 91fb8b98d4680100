#include "CrossThreadCall.h"
#include "HappensBefore.h"
#include "ReadingPacer.h"

#include <QElapsedTimer>
#include <QList>
#include <QThread>
#include <QtTest>

namespace {

constexpr int shortInterval = 30;

// The values a pacer released, in order, with the threads they were released on.
struct Released
{
    QList<int> values;
    QList<QThread *> threads;
};

void record(ReadingPacer &pacer, Released &released, QObject *context)
{
    QObject::connect(&pacer, &ReadingPacer::released, context, [&released](int value) {
        released.values.append(value);
        released.threads.append(QThread::currentThread());
    });
}

} // namespace

class TestReadingPacer : public QObject
{
    Q_OBJECT

private slots:
    void burstShowsFirstAndLast_data();
    void burstShowsFirstAndLast();
    void readingAfterAnIntervalPassesAtOnce();
    void neverFasterThanTheInterval();
    void dropForgetsTheHeldReading();
    void pacesInTheThreadOfTheReadings();
};

// Readings that come faster than the interval: the first passes at once, the last of the burst
// follows once the readings pause, and nothing in between.
void TestReadingPacer::burstShowsFirstAndLast_data()
{
    QTest::addColumn<QList<int>>("readings");
    QTest::addColumn<QList<int>>("expected");
    QTest::newRow("single") << QList<int>{40} << QList<int>{40};
    QTest::newRow("burst") << QList<int>{10, 20, 30} << QList<int>{10, 30};
    QTest::newRow("back to the first") << QList<int>{25, 60, 25} << QList<int>{25, 25};
    QTest::newRow("long burst") << QList<int>{1, 2, 3, 4, 5, 6, 7, 8, 9, 99} << QList<int>{1, 99};
    QTest::newRow("negative") << QList<int>{-5, -128} << QList<int>{-5, -128};
}

void TestReadingPacer::burstShowsFirstAndLast()
{
    QFETCH(QList<int>, readings);
    QFETCH(QList<int>, expected);

    ReadingPacer pacer;
    pacer.setInterval(shortInterval);
    Released released;
    record(pacer, released, this);
    for (int reading : readings)
        pacer.offer(reading);
    QCOMPARE(released.values.value(0), readings.first());
    QTRY_COMPARE(released.values, expected);
    QVERIFY(!pacer.isHolding());
    QTest::qWait(2 * shortInterval);
    QCOMPARE(released.values, expected);
}

void TestReadingPacer::readingAfterAnIntervalPassesAtOnce()
{
    ReadingPacer pacer;
    pacer.setInterval(shortInterval);
    Released released;
    record(pacer, released, this);
    pacer.offer(1);
    QTest::qWait(shortInterval + 5);
    pacer.offer(2);
    QCOMPARE(released.values, (QList<int>{1, 2}));
    QVERIFY(!pacer.isHolding());
}

// A steady flow of readings faster than the interval is passed on no more often than once an
// interval, however slowly the machine runs.
void TestReadingPacer::neverFasterThanTheInterval()
{
    ReadingPacer pacer;
    pacer.setInterval(shortInterval);
    Released released;
    record(pacer, released, this);
    QElapsedTimer flowing;
    flowing.start();
    for (int reading = 0; reading < 30; ++reading) {
        pacer.offer(reading);
        QTest::qWait(5);
    }
    const qint64 elapsed = flowing.elapsed();
    const qsizetype duringFlow = released.values.size();
    QVERIFY2(duringFlow <= elapsed / shortInterval + 1,
             qPrintable(QStringLiteral("%1 readings passed in %2 ms").arg(duringFlow).arg(elapsed)));
    QTRY_COMPARE(released.values.last(), 29);
}

void TestReadingPacer::dropForgetsTheHeldReading()
{
    ReadingPacer pacer;
    pacer.setInterval(shortInterval);
    Released released;
    record(pacer, released, this);
    pacer.offer(50);
    pacer.offer(80);
    QVERIFY(pacer.isHolding());
    pacer.drop();
    QVERIFY(!pacer.isHolding());
    QTest::qWait(3 * shortInterval);
    QCOMPARE(released.values, QList<int>{50});
}

// As the application runs it: the pacer is a child of a worker moved to its own thread, readings
// arrive there, and released readings cross to this thread by a queued connection. The held
// reading needs the pacer's timer, which must have moved with it.
void TestReadingPacer::pacesInTheThreadOfTheReadings()
{
    QThread thread;
    auto *worker = new QObject;
    auto *pacer = new ReadingPacer(worker);
    pacer->setInterval(shortInterval);
    worker->moveToThread(&thread);
    connect(&thread, &QThread::finished, worker, &QObject::deleteLater);
    Released released;
    record(*pacer, released, this);
    handOverWhenFinished(&thread);
    thread.start();

    callInThreadOf(pacer, [pacer] {
        for (int reading : {10, 20, 30})
            pacer->offer(reading);
    });
    QTRY_COMPARE(released.values, (QList<int>{10, 30}));
    QCOMPARE(released.threads, (QList<QThread *>{QThread::currentThread(), QThread::currentThread()}));

    // Transmitting starts on another thread: dropping from there forgets the reading held back.
    callInThreadOf(pacer, [pacer] {
        pacer->setInterval(60000);
        pacer->offer(50);
    });
    callInThreadOf(pacer, [pacer] { pacer->drop(); });
    bool holding = true;
    callInThreadOf(pacer, [pacer, &holding] { holding = pacer->isHolding(); });
    QVERIFY(!holding);
    QCOMPARE(released.values, (QList<int>{10, 30}));

    thread.quit();
    QVERIFY(joinThread(&thread, QDeadlineTimer(5000)));
}

QTEST_GUILESS_MAIN(TestReadingPacer)
#include "tst_readingpacer.moc"
