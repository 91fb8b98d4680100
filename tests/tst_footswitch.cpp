// The PTT foot switch in a thread of its own, on a real pty pair. A pty has no modem lines, so
// the switch's contacts are played through the lines seam; opening, failing and closing the
// port are real.
#include "Config.h"
#include "FootSwitch.h"
#include "HappensBefore.h"
#include "LogCapture.h"
#include "PtyPair.h"
#include "RunningTimers.h"

#include <QMutex>
#include <QSignalSpy>
#include <QThread>
#include <QtTest>

#include <atomic>
#include <memory>

namespace {

// The longest any test waits for the switch's thread, its log or its events, and the deadline for
// joining that thread.
constexpr int waitMs = 5000;
// The last of the short intervals; tests wait six of these, 300 ms, to show that nothing is
// retried.
constexpr int idleMs = 50;

// Bit flags for the played contacts; Both is Cts | Dsr.
enum Lines { None = 0, Cts = 1, Dsr = 2, Both = 3 };

// The switch's contacts as the test sets them, and what the foot switch did to DTR and RTS.
class PlayedLines : public ModemLines
{
public:
    // Counts every call, so tests can wait for polls. Only CTS and DSR follow the played contacts;
    // the port argument is ignored.
    QSerialPort::PinoutSignals read(int) override
    {
        ++reads;
        QSerialPort::PinoutSignals signals_ = QSerialPort::NoSignal;
        if (lines & Cts)
            signals_ |= QSerialPort::ClearToSendSignal;
        if (lines & Dsr)
            signals_ |= QSerialPort::DataSetReadySignal;
        // Lines the switch does not use never count.
        return signals_ | QSerialPort::RingIndicatorSignal | QSerialPort::DataCarrierDetectSignal;
    }

    // Records the last value asked for; -1 means the foot switch never set it.
    void setDataTerminalReady(QSerialPort &, bool on) override { dtr = on; }

    void setRequestToSend(QSerialPort &, bool on) override { rts = on; }

    // Atomics, because the test thread writes lines while the switch's thread reads it and writes
    // the others.
    std::atomic<int> lines{None};
    std::atomic<int> reads{0};
    std::atomic<int> dtr{-1};
    std::atomic<int> rts{-1};
};

// The foot switch as the application runs it, in "FootSwitchThread".
class SwitchBench
{
public:
    // Short polls with {10, 10, idleMs}; Default leaves the program's own intervals.
    enum class Intervals { Short, Default };

    // The port name is stored before FootSwitch is made, and the lines, intervals and thread are
    // set before start, so initialize, run on QThread::started, sees all of them. The lambdas use
    // footSwitch as context, so they run in FootSwitchThread; record therefore locks.
    explicit SwitchBench(const QString &portName, Intervals intervals = Intervals::Short)
        : log("FootSwitch")
    {
        Config::instance()->setFootSwitchPortName(portName);
        footSwitch = new FootSwitch();
        footSwitch->setModemLines(lines);
        if (intervals == Intervals::Short)
            footSwitch->setIntervals({10, 10, idleMs});
        footSwitch->moveToThread(&thread);
        thread.setObjectName("FootSwitchThread");
        QObject::connect(&thread, &QThread::started, footSwitch, &FootSwitch::initialize);
        QObject::connect(footSwitch, &FootSwitch::footSwitchPressed, footSwitch,
                         [this] { record("pressed"); });
        QObject::connect(footSwitch, &FootSwitch::footSwitchUnpressed, footSwitch,
                         [this] { record("released"); });
        handOverWhenFinished(&thread);
        thread.start();
    }

    // Joined first, then deleted, so nothing in the switch's thread can still be using the object.
    ~SwitchBench()
    {
        stop();
        delete footSwitch;
    }

    // Returns at once if the thread has already finished. This lets a test stop the switch itself
    // and still have the destructor call stop.
    void stop()
    {
        if (!thread.isRunning())
            return;
        QMetaObject::invokeMethod(footSwitch, &FootSwitch::finalise, Qt::QueuedConnection);
        joinThread(&thread, QDeadlineTimer(waitMs));
    }

    // Sets the contacts and waits until the switch has read them twice, so one whole poll has
    // seen them.
    bool play(int contacts)
    {
        // Two reads: the first may already be under way when the contacts change.
        lines->lines = contacts;
        return waitForReads(2);
    }

    // The target is counted from the reads made so far. It checks every millisecond until the
    // deadline; a count of 0 returns true at once.
    bool waitForReads(int count)
    {
        const int target = lines->reads + count;
        QDeadlineTimer deadline(waitMs);
        while (lines->reads < target && !deadline.hasExpired())
            QThread::msleep(1);
        return lines->reads >= target;
    }

    // Returns a copy taken under the lock, since the switch's thread may be appending.
    QStringList events() const
    {
        QMutexLocker lock(&mutex);
        return recorded;
    }

    void record(const QString &event)
    {
        QMutexLocker lock(&mutex);
        recorded << event;
    }

    LogCapture log;
    // Shared with the foot switch through setModemLines, and read by the test after the switch is
    // deleted.
    std::shared_ptr<PlayedLines> lines = std::make_shared<PlayedLines>();
    FootSwitch *footSwitch = nullptr;
    QThread thread;
    mutable QMutex mutex;
    QStringList recorded;
};

} // namespace

class TestFootSwitch : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();

    void followsTheContacts_data();
    void followsTheContacts();
    void feedsTheSwitchFromDtr();
    void releasesAHeldSwitchWhenItsPortGoes_data();
    void releasesAHeldSwitchWhenItsPortGoes();
    void logsAPortThatCannotOpenOnce();
    void idlesWithoutAPort();
    void pollsAtTheDefaultIntervals();
    void aSwitchReleasedByTheClientMustBePressedAgain_data();
    void aSwitchReleasedByTheClientMustBePressedAgain();

private:
    std::unique_ptr<Config> m_config;
};

void TestFootSwitch::initTestCase()
{
    QCoreApplication::setOrganizationName("ZarerOruviv");
    QCoreApplication::setApplicationName("DezavUzavazIzirer");
    LogCapture::initialise();
    m_config = std::make_unique<Config>();
}

void TestFootSwitch::followsTheContacts_data()
{
    QTest::addColumn<QList<int>>("contacts");
    QTest::addColumn<QStringList>("events");

    using C = QList<int>;
    // Each value is held for a whole poll; an event follows only when held changes to not held or
    // back.
    QTest::newRow("DSR pressed and released") << C{Dsr, None} << QStringList{"pressed", "released"};
    QTest::newRow("CTS works as well") << C{Cts, None} << QStringList{"pressed", "released"};
    QTest::newRow("held long, one press")
            << C{Dsr, Dsr, Dsr, Dsr, None} << QStringList{"pressed", "released"};
    // Either line down counts as held, so letting go of one line while the other is held produces
    // nothing.
    QTest::newRow("both lines, one let go, still held")
            << C{Both, Cts, Both, Dsr, None} << QStringList{"pressed", "released"};
    QTest::newRow("moving from one line to the other")
            << C{Cts, Dsr, Cts, None} << QStringList{"pressed", "released"};
    QTest::newRow("bounce longer than a poll, one event per change")
            << C{Dsr, None, Dsr, None} << QStringList{"pressed", "released", "pressed", "released"};
    QTest::newRow("never pressed") << C{None, None} << QStringList();
}

void TestFootSwitch::followsTheContacts()
{
    QFETCH(QList<int>, contacts);
    QFETCH(QStringList, events);

    PtyPair pty;
    SwitchBench bench(pty.deviceEnd());
    // The first read means the port is open and polling before any contact is played.
    QVERIFY(bench.waitForReads(1));
    for (int lines : contacts)
        QVERIFY(bench.play(lines));
    QTRY_COMPARE_WITH_TIMEOUT(bench.events(), events, waitMs);
}

void TestFootSwitch::feedsTheSwitchFromDtr()
{
    PtyPair pty;
    SwitchBench bench(pty.deviceEnd());
    QVERIFY(bench.waitForReads(1));
    // DTR on and RTS off: DTR is the line that feeds the switch.
    QCOMPARE(bench.lines->dtr.load(), 1);
    QCOMPARE(bench.lines->rts.load(), 0);
    // The wiring hint is logged exactly once.
    QVERIFY(bench.log.matching("connect PTT pin to DSR (com port pin 6)").size() == 1);
}

void TestFootSwitch::releasesAHeldSwitchWhenItsPortGoes_data()
{
    QTest::addColumn<QString>("how");
    QTest::addColumn<QStringList>("events");

    QTest::newRow("the setting is cleared") << "clear" << QStringList{"pressed", "released"};
    // Still held on the new port: pressed again there.
    QTest::newRow("another port is chosen") << "change" << QStringList{"pressed", "released", "pressed"};
    QTest::newRow("the port fails") << "unplug" << QStringList{"pressed", "released"};
    QTest::newRow("the program stops") << "stop" << QStringList{"pressed", "released"};
}

void TestFootSwitch::releasesAHeldSwitchWhenItsPortGoes()
{
    QFETCH(QString, how);
    QFETCH(QStringList, events);

    PtyPair pty;
    PtyPair other;
    SwitchBench bench(pty.deviceEnd());
    QVERIFY(bench.waitForReads(1));
    // DSR stays held through what follows.
    QVERIFY(bench.play(Dsr));
    QTRY_COMPARE_WITH_TIMEOUT(bench.events(), QStringList{"pressed"}, waitMs);

    if (how == "clear") {
        m_config->setFootSwitchPortName(QString());
    } else if (how == "change") {
        m_config->setFootSwitchPortName(other.deviceEnd());
    } else if (how == "unplug") {
        pty.unplug();
        // The port fails only once the pty is gone and an error has been logged.
        QTRY_VERIFY_WITH_TIMEOUT(!bench.log.matching("error(").isEmpty(), waitMs);
    } else {
        bench.stop();
    }
    QTRY_COMPARE_WITH_TIMEOUT(bench.events(), events, waitMs);
    // Nothing more follows while the switch stays down.
    if (how != "stop")
        QVERIFY(bench.waitForReads(how == "change" ? 3 : 0));
    QCOMPARE(bench.events(), events);
    // A port that failed is not read in a loop.
    QVERIFY(bench.log.count("error(") < 5);
}

void TestFootSwitch::aSwitchReleasedByTheClientMustBePressedAgain_data()
{
    // The contacts played after the client released the held switch, and what follows.
    QTest::addColumn<QList<int>>("after");
    QTest::addColumn<QStringList>("events");

    using C = QList<int>;
    QTest::newRow("still held: nothing") << C{Dsr, Dsr, Dsr} << QStringList{"pressed"};
    QTest::newRow("held on the other line: nothing") << C{Both, Cts} << QStringList{"pressed"};
    // The client's release already counts as the release, so letting go emits nothing.
    QTest::newRow("let go: no second release") << C{Dsr, None} << QStringList{"pressed"};
    // After letting go, the next press keys anew: pressed, then released.
    QTest::newRow("let go and pressed again: keys anew")
            << C{None, Dsr, None} << QStringList{"pressed", "pressed", "released"};
}

void TestFootSwitch::aSwitchReleasedByTheClientMustBePressedAgain()
{
    QFETCH(QList<int>, after);
    QFETCH(QStringList, events);

    PtyPair pty;
    SwitchBench bench(pty.deviceEnd());
    QVERIFY(bench.waitForReads(1));
    QVERIFY(bench.play(Dsr));
    QTRY_COMPARE_WITH_TIMEOUT(bench.events(), QStringList{"pressed"}, waitMs);
    // Queued, so it runs in the switch's thread while DSR is still held.
    QMetaObject::invokeMethod(bench.footSwitch, &FootSwitch::releaseUntilLifted, Qt::QueuedConnection);
    QVERIFY(bench.log.waitFor("Released while held"));
    for (int lines : after)
        QVERIFY(bench.play(lines));
    // Three more polls after the last contacts, so a late event would already have arrived.
    QVERIFY(bench.waitForReads(3));
    QCOMPARE(bench.events(), events);
}

void TestFootSwitch::logsAPortThatCannotOpenOnce()
{
    SwitchBench bench("/nonexistent/ttyFOOT");
    QTRY_COMPARE_WITH_TIMEOUT(bench.log.matching("open device error: ").size(), 1, waitMs);
    const LogCapture::Record failure = bench.log.matching("open device error: ").first();
    QCOMPARE(failure.level, int(log4cplus::ERROR_LOG_LEVEL));
    QVERIFY(failure.message.startsWith("open device error: "));
    // The log line ends with ". Device path" followed by the port name.
    QVERIFY(failure.message.endsWith(". Device path/nonexistent/ttyFOOT"));
    // The name is not tried again while the setting stays.
    QTest::qWait(6 * idleMs);
    QCOMPARE(bench.log.matching("open device error: ").size(), 1);

    // A change of the setting tries again.
    m_config->setFootSwitchPortName("/nonexistent/ttyFOOT");
    QTRY_COMPARE_WITH_TIMEOUT(bench.log.matching("open device error: ").size(), 2, waitMs);
}

void TestFootSwitch::idlesWithoutAPort()
{
    // With an empty name nothing is opened, so the lines are never read.
    SwitchBench bench{QString()};
    QTest::qWait(6 * idleMs);
    QCOMPARE(bench.lines->reads.load(), 0);
    QVERIFY(bench.log.matching("open device error").isEmpty());
    QVERIFY(bench.events().isEmpty());
}

void TestFootSwitch::pollsAtTheDefaultIntervals()
{
    // Every other test polls faster. Here the program's own intervals, as the switch's thread
    // runs them: the first look 100 ms after a start, the lines every 10 ms while the port is
    // open, once a second without one.
    PtyPair pty;
    SwitchBench bench(pty.deviceEnd(), SwitchBench::Intervals::Default);
    QStringList started;
    // initialize runs a second time, inside the switch's thread, and its timers are read before
    // that thread can fire them.
    callInThreadOf(bench.footSwitch, [&] {
        bench.footSwitch->initialize();
        started = runningTimers(bench.footSwitch);
    });
    QCOMPARE(started, QStringList{"100 ms"});
    // Once the port is open, only the 10 ms line poll is left running.
    QTRY_COMPARE_WITH_TIMEOUT(runningTimersInThreadOf(bench.footSwitch), QStringList{"10 ms"}, waitMs);
    QVERIFY(bench.play(Dsr));
    QTRY_COMPARE_WITH_TIMEOUT(bench.events(), QStringList{"pressed"}, waitMs);

    m_config->setFootSwitchPortName(QString());
    // Without a port, the switch waits once a second.
    QTRY_COMPARE_WITH_TIMEOUT(runningTimersInThreadOf(bench.footSwitch), QStringList{"1000 ms"}, waitMs);
    m_config->setFootSwitchPortName("/nonexistent/ttyFOOT");
    QTRY_VERIFY_WITH_TIMEOUT(!bench.log.matching("open device error: ").isEmpty(), waitMs);
    // A name that cannot open keeps the one-second wait.
    QCOMPARE(runningTimersInThreadOf(bench.footSwitch), QStringList{"1000 ms"});
}

// Runs the tests under a QCoreApplication, with no GUI.
QTEST_GUILESS_MAIN(TestFootSwitch)
#include "tst_footswitch.moc"
