/*
 * Qt Test cases for NetworkStatistics, driven only through its public calls and signals. Most
 * cases feed in latencies, datagram counts and byte counts, then read the getters, the text report
 * or the map from publishFigures, and count emissions with QSignalSpy. Level changes that depend
 * on time use setClock with a fixed or test-advanced millisecond value, so the level hold is
 * checked without sleeping. Cases built on RadioInterface check what reaches the panel after init
 * connects the two objects.
 */
#include "NetworkStatistics.h"

#include <QSignalSpy>
#include <QtTest>

#include <cmath>

class TestNetworkStatistics : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void levelBoundaries_data();
    void levelBoundaries();
    void levelHold_data();
    void levelHold();
    void lossPercent_data();
    void lossPercent();
    void noLossBeforeFirstDatagram();
    void rate();
    void clearKeepsLevel();
    void lostLinkShowsNoneAtOnce();
    void report();
    void initJoinsPanelOnce();
    void countersSaturate();
    void figuresForThePanel();
    void jitterFollowsTheLatencies_data();
    void jitterFollowsTheLatencies();
};

void TestNetworkStatistics::initTestCase()
{
    // Registers the metatypes so the spies below can record RadioInterface::NetworkQuality
    // arguments and value<>() can read them back.
    RadioInterface::registerMetaTypes();
}

void TestNetworkStatistics::levelBoundaries_data()
{
    QTest::addColumn<int>("ms");
    QTest::addColumn<int>("level");

    // Bands include their upper bound: up to 10 ms is Excelent, 11 to 50 Good, 51 to 100 Mid,
    // above 100 Bad; a negative latency still falls in the best band.
    QTest::newRow("-5") << -5 << int(RadioInterface::Excelent);
    QTest::newRow("10") << 10 << int(RadioInterface::Excelent);
    QTest::newRow("11") << 11 << int(RadioInterface::Good);
    QTest::newRow("50") << 50 << int(RadioInterface::Good);
    QTest::newRow("51") << 51 << int(RadioInterface::Mid);
    QTest::newRow("100") << 100 << int(RadioInterface::Mid);
    QTest::newRow("101") << 101 << int(RadioInterface::Bad);
}

void TestNetworkStatistics::levelBoundaries()
{
    QFETCH(int, ms);
    QFETCH(int, level);

    NetworkStatistics statistics;
    // A fixed clock: the first latency is shown at once, so exactly one signalLevel is expected
    // whatever the band.
    statistics.setClock([] { return qint64(1765540000000); });
    QSignalSpy spy(&statistics, &NetworkStatistics::signalLevel);
    statistics.newLattency(ms);
    QCOMPARE(spy.size(), 1);
    QCOMPARE(int(spy.at(0).at(0).value<RadioInterface::NetworkQuality>()), level);
    QCOMPARE(int(statistics.level()), level);
}

void TestNetworkStatistics::levelHold_data()
{
    QTest::addColumn<int>("stepMs");
    QTest::addColumn<QList<int>>("emitted");
    QTest::addColumn<int>("finalLevel");

    // Latencies 5, 30, 80 and 150 fall in four different bands, so every step asks for a change;
    // stepMs sets how far the fake clock moves between them.
    QTest::newRow("2 s apart: every change shown")
            << 2000
            << QList<int>{RadioInterface::Excelent, RadioInterface::Good, RadioInterface::Mid,
                          RadioInterface::Bad}
            << int(RadioInterface::Bad);
    // At 300 ms steps the last call lands at 900 ms, so every change after the first stays inside
    // the hold.
    QTest::newRow("within one second: only the first")
            << 300 << QList<int>{RadioInterface::Excelent} << int(RadioInterface::Excelent);
    // The rows assume a hold of 1500 ms, and a gap exactly equal to it is enough to show the
    // change.
    QTest::newRow("exactly the hold apart") << 1500
                                            << QList<int>{RadioInterface::Excelent, RadioInterface::Good,
                                                          RadioInterface::Mid, RadioInterface::Bad}
                                            << int(RadioInterface::Bad);
    // Calls land at 0, 1499, 2998 and 4497 ms: Good at 1499 is held back, Mid at 2998 is 2998 ms
    // after the last shown change and passes, and Bad at 4497 is only 1499 ms after Mid and is
    // held. The hold counts from the last emitted level, not from the last latency.
    QTest::newRow("just under the hold")
            << 1499 << QList<int>{RadioInterface::Excelent, RadioInterface::Mid} << int(RadioInterface::Mid);
}

void TestNetworkStatistics::levelHold()
{
    QFETCH(int, stepMs);
    QFETCH(QList<int>, emitted);
    QFETCH(int, finalLevel);

    qint64 now = 1765540000000;
    NetworkStatistics statistics;
    // The lambda captures now by reference, so advancing now moves the time NetworkStatistics
    // sees.
    statistics.setClock([&now] { return now; });
    QSignalSpy spy(&statistics, &NetworkStatistics::signalLevel);
    const QList<int> latencies{5, 30, 80, 150};
    for (int ms : latencies) {
        statistics.newLattency(ms);
        // The current latency follows every sample even while the shown level is held.
        QCOMPARE(statistics.getLattency(), ms);
        now += stepMs;
    }
    QCOMPARE(statistics.getMax_lattency(), 150);
    QList<int> seen;
    for (const auto &arguments : spy)
        seen.append(int(arguments.at(0).value<RadioInterface::NetworkQuality>()));
    QCOMPARE(seen, emitted);
    QCOMPARE(int(statistics.level()), finalLevel);
}

void TestNetworkStatistics::lostLinkShowsNoneAtOnce()
{
    qint64 now = 1765540000000;
    NetworkStatistics statistics;
    statistics.setClock([&now] { return now; });
    QSignalSpy spy(&statistics, &NetworkStatistics::signalLevel);
    statistics.newLattency(5);
    now += 100;
    // Within the hold, and said once however often.
    statistics.linkLost();
    statistics.linkLost();
    // Loss of link skips the hold: None is shown 100 ms after Excelent, and the second linkLost
    // adds no emission because the level is already None, so the count is 2 (Excelent, None).
    QCOMPARE(int(statistics.level()), int(RadioInterface::None));
    QCOMPARE(spy.size(), 2);
    QCOMPARE(int(spy.at(1).at(0).value<RadioInterface::NetworkQuality>()), int(RadioInterface::None));

    // The link back: the next latency past the hold shows its level.
    now += NetworkStatistics::levelHoldMs;
    statistics.newLattency(30);
    QCOMPARE(int(statistics.level()), int(RadioInterface::Good));
    QCOMPARE(spy.size(), 3);
}

void TestNetworkStatistics::lossPercent_data()
{
    QTest::addColumn<int>("received");
    QTest::addColumn<int>("dropped");
    QTest::addColumn<double>("errors");

    // Loss is dropped over received, not over the total: 3/200 gives 1.5 and 5/95 gives 5.26,
    // where 5/100 would give 5.0. Results are cut to two decimals, not rounded: 2/3 gives 66.66.
    QTest::newRow("200 received, 3 dropped") << 200 << 3 << 1.5;
    QTest::newRow("3 received, 1 dropped") << 3 << 1 << 33.33;
    QTest::newRow("3 received, 2 dropped") << 3 << 2 << 66.66;
    QTest::newRow("none dropped") << 50 << 0 << 0.0;
    QTest::newRow("95 received, 5 dropped") << 95 << 5 << 5.26;
}

void TestNetworkStatistics::lossPercent()
{
    QFETCH(int, received);
    QFETCH(int, dropped);
    QFETCH(double, errors);

    NetworkStatistics statistics;
    QSignalSpy errorsSpy(&statistics, &NetworkStatistics::errorsChanged);
    for (int i = 0; i < received; ++i)
        statistics.incrementReceivedDatagrams();
    statistics.droppedDatagramsCount(dropped);
    QCOMPARE(statistics.getReceivedDatagrams(), received);
    QCOMPARE(statistics.getDroppedDatagrams(), dropped);
    QCOMPARE(statistics.getErrors(), errors);
    // errorsChanged fires on each received datagram plus once for the drop count, so the first row
    // expects 201 emissions.
    QCOMPARE(errorsSpy.size(), received + 1);
}

void TestNetworkStatistics::noLossBeforeFirstDatagram()
{
    NetworkStatistics statistics;
    // Drops with nothing received would divide by zero; the expected 0, the finite check and the
    // report text pin that case.
    statistics.droppedDatagramsCount(3);
    QCOMPARE(statistics.getErrors(), 0.0);
    QVERIFY(qIsFinite(statistics.getErrors()));
    QVERIFY(statistics.toByteArray().contains("Errors,% 0 )"));
}

void TestNetworkStatistics::rate()
{
    NetworkStatistics statistics;
    QSignalSpy rxSpy(&statistics, &NetworkStatistics::rxRateChanged);
    // Received and sent bytes are counted apart, each turned into a rate over the 0.3 s interval
    // given to calculateRate.
    statistics.receivedBytes(16 * 300);
    statistics.sendedBytes(16 * 1000);
    statistics.calculateRate(0.3f);
    QCOMPARE(statistics.getRxRate(), 13);
    QCOMPARE(statistics.getTxRate(), 53);
    QCOMPARE(rxSpy.size(), 1);
    // Counters start again with every interval.
    statistics.calculateRate(0.3f);
    QCOMPARE(statistics.getRxRate(), 0);
    QCOMPARE(statistics.getTxRate(), 0);
}

void TestNetworkStatistics::clearKeepsLevel()
{
    NetworkStatistics statistics;
    statistics.newLattency(150);
    statistics.incrementReceivedDatagrams();
    statistics.droppedDatagramsCount(1);
    statistics.receivedBytes(100000);
    statistics.calculateRate(0.3f);
    QSignalSpy spy(&statistics, &NetworkStatistics::maxLattencyChanged);
    // clearCounters zeroes latency, maximum, datagram counts, loss and rate and announces the
    // reset maximum once, yet the level shown stays Bad from the 150 ms latency.
    statistics.clearCounters();
    QCOMPARE(spy.size(), 1);
    QCOMPARE(statistics.getLattency(), 0);
    QCOMPARE(statistics.getMax_lattency(), 0);
    QCOMPARE(statistics.getReceivedDatagrams(), 0);
    QCOMPARE(statistics.getDroppedDatagrams(), 0);
    QCOMPARE(statistics.getErrors(), 0.0);
    QCOMPARE(statistics.getRxRate(), 0);
    QCOMPARE(int(statistics.level()), int(RadioInterface::Bad));
}

void TestNetworkStatistics::report()
{
    NetworkStatistics statistics;
    statistics.newLattency(42);
    for (int i = 0; i < 3; ++i)
        statistics.incrementReceivedDatagrams();
    statistics.droppedDatagramsCount(1);
    // The report is fixed text with one line per figure; the loss of 1 dropped in 3 received is
    // cut to 33.33.
    QCOMPARE(statistics.toByteArray(), QByteArray("Lattency42\nMax lattency42\nrx rate0\ntx rate0\n"
                                                  "Received 3(Dropped 1, Errors,% 33.33 )\n"));
}

void TestNetworkStatistics::initJoinsPanelOnce()
{
    RadioInterface gui;
    NetworkStatistics statistics;
    statistics.setClock([] { return qint64(1765540000000); });
    QSignalSpy spy(&gui, &RadioInterface::signalLevel);
    // init is called twice with the same panel and once with nullptr; the single Good signal on
    // the panel shows the link is made only once and a null panel leaves it in place.
    statistics.init(&gui);
    statistics.init(&gui);
    statistics.init(nullptr);
    statistics.newLattency(30);
    QCOMPARE(spy.size(), 1);
    QCOMPARE(spy.at(0).at(0).value<RadioInterface::NetworkQuality>(), RadioInterface::Good);
}

void TestNetworkStatistics::figuresForThePanel()
{
    RadioInterface gui;
    NetworkStatistics statistics;
    statistics.init(&gui);
    QSignalSpy spy(&gui, &RadioInterface::linkFigures);
    // 200 received and 3 dropped give the 1.5 % loss checked below.
    for (int i = 0; i < 200; ++i)
        statistics.incrementReceivedDatagrams();
    statistics.droppedDatagramsCount(3);
    // 4800 counted bytes (300 bytes of datagrams) in 0.3 s: 8 kbit/s, a rate of 13; 9600 make 29.
    statistics.receivedBytes(4800);
    statistics.sendedBytes(9600);
    statistics.calculateRate(0.3f);
    // The clock offset reaches clockOffsetMs unchanged.
    statistics.newClockOffset(-25);
    for (int ms : {20, 20, 24, 24})
        statistics.newLattency(ms);

    // The argument comes back as bufferDepthMs; the same map is also emitted to the panel through
    // linkFigures.
    const QVariantMap figures = statistics.publishFigures(46);
    QCOMPARE(figures.value("roundTripMs").toInt(), 44);
    QCOMPARE(figures.value("lossPercent").toDouble(), 1.5);
    QCOMPARE(figures.value("bufferDepthMs").toInt(), 46);
    QCOMPARE(figures.value("rxKbps").toInt(), 6);
    QCOMPARE(figures.value("txKbps").toInt(), 14);
    QCOMPARE(figures.value("clockOffsetMs").toInt(), -25);
    // After only four samples the smoothed jitter is expected at 0.2, well under the 4 ms jumps
    // between them.
    QCOMPARE(figures.value("jitterMs").toDouble(), 0.2);
    QCOMPARE(spy.size(), 1);
    QCOMPARE(spy.at(0).at(0).toMap(), figures);

    // A second without datagrams: the last latency stands for the round trip.
    QCOMPARE(statistics.publishFigures(46).value("roundTripMs").toInt(), 48);
    statistics.clearCounters();
    // After clearCounters there is no latency left to fall back on, so round trip, jitter and loss
    // all read zero.
    const QVariantMap cleared = statistics.publishFigures(0);
    QCOMPARE(cleared.value("roundTripMs").toInt(), 0);
    QCOMPARE(cleared.value("jitterMs").toDouble(), 0.0);
    QCOMPARE(cleared.value("lossPercent").toDouble(), 0.0);
}

void TestNetworkStatistics::jitterFollowsTheLatencies_data()
{
    QTest::addColumn<QList<int>>("pattern");
    QTest::addColumn<double>("jitter");
    QTest::newRow("steady") << QList<int>{30} << 0.0;
    // Jitter settles at the mean absolute change between successive latencies: alternating 20 and
    // 30 change by 10 each time.
    QTest::newRow("alternating by 10 ms") << QList<int>{20, 30} << 10.0;
    // 20, 20, 20, 40 repeated change by 0, 0, 20 and 20, again a mean of 10.
    QTest::newRow("one late in four") << QList<int>{20, 20, 20, 40} << 10.0;
}

void TestNetworkStatistics::jitterFollowsTheLatencies()
{
    QFETCH(QList<int>, pattern);
    QFETCH(double, jitter);
    NetworkStatistics statistics;
    // Long enough for the smoothing to forget its start.
    for (int i = 0; i < 400; ++i)
        statistics.newLattency(pattern.at(i % pattern.size()));
    // The tolerance is 10 % of the target plus 0.05, so the steady case must come within 0.05 of
    // zero.
    QVERIFY2(std::fabs(statistics.jitterMs() - jitter) < 0.1 * jitter + 0.05,
             qPrintable(QString::number(statistics.jitterMs())));
}

void TestNetworkStatistics::countersSaturate()
{
    NetworkStatistics statistics;
    statistics.incrementReceivedDatagrams();
    // Two drops of INT_MAX must stay at INT_MAX instead of wrapping negative.
    statistics.droppedDatagramsCount(std::numeric_limits<int>::max());
    statistics.droppedDatagramsCount(std::numeric_limits<int>::max());
    QCOMPARE(statistics.getDroppedDatagrams(), std::numeric_limits<int>::max());
    // A byte count already at INT_MAX plus 16 more must still give a positive rate.
    statistics.receivedBytes(std::numeric_limits<int>::max());
    statistics.receivedBytes(16);
    statistics.calculateRate(0.3f);
    QVERIFY(statistics.getRxRate() > 0);
    // A zero interval is only exercised; no value is checked after it.
    statistics.calculateRate(0.0f);
}

QTEST_GUILESS_MAIN(TestNetworkStatistics)
#include "tst_networkstatistics.moc"
