// The guard that keeps the transmitter from being left on, fed the way the program feeds it: the
// sources' keying and letting go, the box's reports and the link coming and going. What it sends
// to the box, releases and tells the panel is recorded.
#include "TransmitGuard.h"

#include <QElapsedTimer>
#include <QSignalSpy>
#include <QtTest>

#include <chrono>

using namespace std::chrono_literals;
using Protocol::Destination;

namespace {

// Short enough for a test, long enough that the steps of one row run well within it.
constexpr auto shortTimeout = 200ms;

// Renders a task as destination/command data, with "-" when the task has no valid data; a task to
// destination 5 with command 2 and no data reads "5/2 -", the form the expected lists use.
QString describe(const TaskPtr &task)
{
    return QStringLiteral("%1/%2 %3")
            .arg(static_cast<uint32_t>(task->destination()))
            .arg(task->command())
            .arg(task->data().isValid() ? task->data().toString() : QStringLiteral("-"));
}

// CW keying stopped, transmit off.
const QStringList switchedOff{"5/2 -", "6/0 false"};

} // namespace

// init gives each test and each row a new guard, so no keying or timer state carries over from one
// to the next.
class TestTransmitGuard : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();

    void switchesOffWhatTheBoxKeepsUnasked_data();
    void switchesOffWhatTheBoxKeepsUnasked();
    void timesOutContinuousTransmission_data();
    void timesOutContinuousTransmission();
    void aTransmissionUnderTheTimeOutIsLeftAlone();
    void zeroMeansNoTimeOut();
    void aShorterTimeOutAppliesAtOnce();
    void aBoxStillTransmittingIsToldAgain();
    void leavingReleasesAndSwitchesNothingMore();
    void namesWhoHoldsTransmit();

private:
    // Runs the steps: "panel on", "tci off", "paddle .", "cw on", "box on", "link up", ...
    void run(const QStringList &steps);
    // The recorded tasks, each rendered by describe, in the order they were sent.
    QStringList sent() const;

    std::unique_ptr<TransmitGuard> m_guard;
    // Every task the guard emitted through sendTask since init or the last clear.
    QList<TaskPtr> m_sent;
    // Counts releaseSources emissions, the guard letting go of every source.
    std::unique_ptr<QSignalSpy> m_released;
    // Records transmitReleased; its first argument is the RadioInterface::TransmitRelease reason.
    std::unique_ptr<QSignalSpy> m_reasons;
};

void TestTransmitGuard::init()
{
    // Registers the types of the guard's signals before the spies on them are made.
    RadioInterface::registerMetaTypes();
    m_guard = std::make_unique<TransmitGuard>();
    m_sent.clear();
    connect(m_guard.get(), &TransmitGuard::sendTask, this,
            [this](const TaskPtr &task) { m_sent.append(task); });
    m_released = std::make_unique<QSignalSpy>(m_guard.get(), &TransmitGuard::releaseSources);
    m_reasons = std::make_unique<QSignalSpy>(m_guard.get(), &TransmitGuard::transmitReleased);
}

void TestTransmitGuard::cleanup()
{
    // The spies go before the guard whose signals they watch.
    m_released.reset();
    m_reasons.reset();
    m_guard.reset();
}

void TestTransmitGuard::run(const QStringList &steps)
{
    TransmitGuard *g = m_guard.get();
    for (const QString &step : steps) {
        // A second word "on" keys a source and any other word lets it go, so "tci off" releases;
        // the link step uses "up" instead.
        const QStringList words = step.split(' ');
        const QString who = words.value(0);
        const bool on = words.value(1) == "on";
        // The paddle step passes its second word as the data of a Cwx SequenceDashDot task, as in
        // "paddle ." or "paddle ]]"; the cw step's on or off goes to followCwText.
        if (who == "panel")
            on ? g->panelTxOn() : g->panelTxOff();
        else if (who == "tci")
            on ? g->tciTxOn() : g->tciTxOff();
        else if (who == "cat")
            on ? g->catTxOn() : g->catTxOff();
        else if (who == "rigctld")
            on ? g->rigctlTxOn() : g->rigctlTxOff();
        else if (who == "footswitch")
            on ? g->footSwitchPressed() : g->footSwitchReleased();
        else if (who == "paddle")
            g->followPaddle(std::make_shared<Task>(Destination::Cwx, Protocol::CommandsCWX::SequenceDashDot,
                                                   words.value(1)));
        else if (who == "cw")
            g->followCwText(on);
        else if (who == "box")
            on ? g->boxTxOn() : g->boxTxOff();
        else if (who == "link")
            words.value(1) == "up" ? g->linkUp() : g->linkDown();
        else
            QFAIL(qPrintable("no step " + step));
    }
}

QStringList TestTransmitGuard::sent() const
{
    QStringList tasks;
    for (const TaskPtr &task : m_sent)
        tasks.append(describe(task));
    return tasks;
}

void TestTransmitGuard::switchesOffWhatTheBoxKeepsUnasked_data()
{
    QTest::addColumn<QStringList>("steps");
    // True when the guard must send exactly the switch-off pair and report TransmitLeftOn once;
    // false when it sends nothing and reports nothing.
    QTest::addColumn<bool>("switchedOff");

    QTest::newRow("on the air at login, nothing here keyed it") << QStringList{"link up", "box on"} << true;
    QTest::newRow("link dropped while transmitting, let go meanwhile, box still on")
            << QStringList{"link up", "tci on", "box on", "link down", "tci off", "link up", "box on"}
            << true;
    // "paddle ]]" ends the paddle's character before the drop, so nothing of the paddle holds
    // transmit when the box reports again.
    QTest::newRow("a paddle's character ended before the link dropped")
            << QStringList{"link up", "paddle .", "box on", "paddle ]]", "link down", "link up", "box on"}
            << true;
    // A held foot switch or a program still holding transmit survives the drop, so the report
    // after the link returns is theirs.
    QTest::newRow("the foot switch held across the drop")
            << QStringList{"link up", "footswitch on", "box on", "link down", "link up", "box on"} << false;
    QTest::newRow("a program holding transmit across the drop")
            << QStringList{"link up", "tci on", "box on", "link down", "link up", "box on"} << false;
    QTest::newRow("a quick press let go before the box reported it")
            << QStringList{"link up", "panel on", "panel off", "box on", "box off"} << false;
    QTest::newRow("keyed by CAT") << QStringList{"link up", "cat on", "box on"} << false;
    QTest::newRow("keyed by a rigctld program") << QStringList{"link up", "rigctld on", "box on"} << false;
    QTest::newRow("keyed again after the link came back")
            << QStringList{"link up", "tci on",  "box on", "link down",
                           "tci off", "link up", "cat on", "box on"}
            << false;
    // Without "link up" the box's report is not acted on.
    QTest::newRow("a report without a link") << QStringList{"box on"} << false;
    QTest::newRow("off at login") << QStringList{"link up", "box off"} << false;
}

void TestTransmitGuard::switchesOffWhatTheBoxKeepsUnasked()
{
    QFETCH(QStringList, steps);
    QFETCH(bool, switchedOff);
    run(steps);
    // ::switchedOff names the namespace-level list, which the fetched bool of the same name hides.
    QCOMPARE(sent(), switchedOff ? ::switchedOff : QStringList());
    QCOMPARE(m_reasons->size(), switchedOff ? 1 : 0);
    if (switchedOff)
        QCOMPARE(m_reasons->first().first().value<RadioInterface::TransmitRelease>(),
                 RadioInterface::TransmitLeftOn);
    // The sources are not the box's: nothing of theirs is released.
    QCOMPARE(m_released->size(), 0);
}

void TestTransmitGuard::timesOutContinuousTransmission_data()
{
    QTest::addColumn<QStringList>("steps");
    QTest::newRow("a TCI program") << QStringList{"link up", "tci on", "box on"};
    QTest::newRow("the foot switch") << QStringList{"link up", "footswitch on"};
    QTest::newRow("a stuck paddle") << QStringList{"link up", "paddle .", "paddle -", "paddle ."};
    QTest::newRow("a long CW text") << QStringList{"link up", "cw on"};
    QTest::newRow("one source after another") << QStringList{"link up", "tci on", "cat on", "tci off"};
    QTest::newRow("the box alone") << QStringList{"link up", "cat on", "box on", "cat off"};
    QTest::newRow("a rigctld program") << QStringList{"link up", "rigctld on", "box on"};
}

void TestTransmitGuard::timesOutContinuousTransmission()
{
    QFETCH(QStringList, steps);
    // 200 ms, so the time-out fires well within the 5 s the wait below allows.
    m_guard->setTimeout(shortTimeout);
    QElapsedTimer transmitting;
    transmitting.start();
    run(steps);
    QVERIFY(m_guard->transmitting());
    // Polls for up to 5 s until exactly the switch-off pair has been sent.
    QTRY_COMPARE_WITH_TIMEOUT(sent(), switchedOff, 5000);
    // The switch-off must not come before the time-out has run: at least 200 ms after keying
    // began.
    QVERIFY(transmitting.elapsed() >= shortTimeout.count());
    // A time-out, unlike the unasked case, also releases every source, once.
    QCOMPARE(m_released->size(), 1);
    QCOMPARE(m_reasons->size(), 1);
    QCOMPARE(m_reasons->first().at(0).value<RadioInterface::TransmitRelease>(),
             RadioInterface::TransmitTimedOut);
    // Every source is let go; only the box's own report may still hold.
    m_guard->boxTxOff();
    QVERIFY(!m_guard->transmitting());
    // Keying anew starts a new transmission, with a time-out of its own.
    m_sent.clear();
    // No new "link up" step: the link stays up from the first run.
    run({"panel on"});
    QVERIFY(m_guard->transmitting());
    QTRY_COMPARE_WITH_TIMEOUT(sent(), switchedOff, 5000);
}

void TestTransmitGuard::aTransmissionUnderTheTimeOutIsLeftAlone()
{
    m_guard->setTimeout(shortTimeout);
    // Keyed and let go well within 200 ms, so no time-out should remain pending.
    run({"link up", "tci on", "box on", "tci off", "box off"});
    QVERIFY(!m_guard->transmitting());
    // 600 ms, three time-out periods, shows that no time-out fires late.
    QTest::qWait(int(3 * shortTimeout.count()));
    QCOMPARE(sent(), QStringList());
    QCOMPARE(m_released->size(), 0);
}

void TestTransmitGuard::zeroMeansNoTimeOut()
{
    // Zero minutes turns the time-out off: transmission held for 600 ms sends nothing.
    m_guard->setTimeoutMinutes(0);
    run({"link up", "tci on", "box on"});
    QTest::qWait(int(3 * shortTimeout.count()));
    QCOMPARE(sent(), QStringList());
    QCOMPARE(m_guard->timeout(), 0ms);
    m_guard->setTimeoutMinutes(TransmitGuard::defaultTimeoutMinutes);
    // So defaultTimeoutMinutes is 3, which is 180000 ms.
    QCOMPARE(m_guard->timeout(), std::chrono::milliseconds(3min));
}

void TestTransmitGuard::aShorterTimeOutAppliesAtOnce()
{
    // An hour, so only the shortened setting can switch off within the test.
    m_guard->setTimeout(1h);
    run({"link up", "footswitch on"});
    QTest::qWait(int(shortTimeout.count()));
    // Already past the new limit: off at once.
    m_guard->setTimeout(shortTimeout / 2);
    QTRY_COMPARE_WITH_TIMEOUT(sent(), switchedOff, 1000);
}

void TestTransmitGuard::aBoxStillTransmittingIsToldAgain()
{
    m_guard->setTimeout(shortTimeout);
    run({"link up", "tci on", "box on"});
    QTRY_COMPARE_WITH_TIMEOUT(sent(), switchedOff, 5000);
    // The box never reports receive: after another period it is told again.
    QTRY_COMPARE_WITH_TIMEOUT(sent(), switchedOff + switchedOff, 5000);
    // Once the box reports receive, the repeats stop, which the 600 ms wait then confirms.
    m_guard->boxTxOff();
    m_sent.clear();
    QTest::qWait(int(3 * shortTimeout.count()));
    QCOMPARE(sent(), QStringList());
}

void TestTransmitGuard::leavingReleasesAndSwitchesNothingMore()
{
    m_guard->setTimeout(shortTimeout);
    run({"link up", "tci on", "box on"});
    m_guard->leave();
    QCOMPARE(m_released->size(), 1);
    // After leaving, a key and an unasked box report with the link up, steps that would otherwise
    // lead to a switch-off, send and report nothing.
    run({"panel on", "link up", "box on"});
    QTest::qWait(int(3 * shortTimeout.count()));
    QCOMPARE(sent(), QStringList());
    QCOMPARE(m_reasons->size(), 0);
}

void TestTransmitGuard::namesWhoHoldsTransmit()
{
    // With no source and no report holding transmit, holders() reads "nothing".
    QCOMPARE(m_guard->holders(), QStringLiteral("nothing"));
    run({"link up", "tci on", "footswitch on", "paddle -", "box on"});
    QCOMPARE(m_guard->holders(), QStringLiteral("TCI, foot switch, paddle, the box"));
    // "paddle ]]" ends the paddle's character and the link drop removes the box's report, leaving
    // the two sources still held.
    run({"paddle ]]", "link down"});
    QCOMPARE(m_guard->holders(), QStringLiteral("TCI, foot switch"));
    run({"tci off", "footswitch off", "rigctld on"});
    // Once TCI and the foot switch let go, only rigctld is named.
    QCOMPARE(m_guard->holders(), QStringLiteral("rigctld"));
}

QTEST_GUILESS_MAIN(TestTransmitGuard)
#include "tst_transmitguard.moc"
