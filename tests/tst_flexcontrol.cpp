// The FlexControl tuning knob: its arithmetic as pure functions, then the knob's object in a
// thread of its own, finding a knob offered on a real pty pair and reading what the test writes
// there as the knob would.
#include "Config.h"
#include "CrossThreadCall.h"
#include "FlexControl.h"
#include "FlexControlDial.h"
#include "HappensBefore.h"
#include "LogCapture.h"
#include "PtyPair.h"
#include "SerialLineSettings.h"
#include "SerialPeer.h"

#include <QFileInfo>
#include <QMutex>
#include <QSignalSpy>
#include <QThread>
#include <QtTest>

#include <memory>
#include <optional>

namespace {

// The longest any test waits for the knob's thread, its log or its signals, and the deadline for
// joining that thread when a bench is torn down.
constexpr int waitMs = 5000;
// Handed to setDiscoveryInterval; listsPortsOnlyWhenDevicesChange waits ten of these, 500 ms, to
// show that discovery does not list ports on this clock alone.
constexpr int discoveryMs = 50;
// A button's message: it re-emits the frequency, so its emission closes every exchange.
const QByteArray sentinel = "S1;";

// A port entry carrying the knob's vendor and product ids. Its second field, FLEX-0042, is the
// name the "Found flex control at port FLEX-0042" log line reports, which waitUntilFound and
// findsTheKnobAmongOtherPorts look for.
SerialPortEntry knobAt(const QString &portName)
{
    return {portName, "FLEX-0042", FlexControlDial::vendorId, FlexControlDial::productId};
}

// The ports discovery is offered; changed by the test, read in the knob's thread.
class OfferedPorts
{
public:
    // Replaces the whole list under the mutex, so a listing taken in the knob's thread sees either
    // the old list or the new one, never a mix.
    void set(const QList<SerialPortEntry> &ports)
    {
        QMutexLocker lock(&m_mutex);
        m_ports = ports;
    }

    // Each call counts as one listing, so listings() tells how often discovery asked for ports. It
    // is const for the lister's sake, hence the mutable counter and mutex.
    QList<SerialPortEntry> get() const
    {
        QMutexLocker lock(&m_mutex);
        ++m_listings;
        return m_ports;
    }

    // Read from the test thread while discovery may be counting in the knob's thread, so it takes
    // the same lock.
    int listings() const
    {
        QMutexLocker lock(&m_mutex);
        return m_listings;
    }

private:
    mutable QMutex m_mutex;
    QList<SerialPortEntry> m_ports;
    mutable int m_listings = 0;
};

// The knob's object as the application runs it, in "flexcontrol_th"; the test plays the knob
// at the far end of a pty pair.
class KnobBench
{
public:
    // Every setting is made before the object moves and the thread starts, so
    // FlexControl::initialize, run on QThread::started inside "flexcontrol_th", already sees the
    // lister, the interval and the folder. With knobOffered false the list stays empty, which
    // listsPortsOnlyWhenDevicesChange relies on.
    explicit KnobBench(bool knobOffered = true)
        : log("FlexControl")
    {
        if (knobOffered)
            offered->set({knobAt(pty.deviceEnd())});
        // The lambda holds its own shared_ptr, so the lister can keep reading the offered ports
        // from the knob's thread whatever the test does with the bench's pointer.
        knob->setPortLister([ports = offered] { return ports->get(); });
        knob->setDiscoveryInterval(discoveryMs);
        // The pty pair's ends come and go in their own folder, as a USB knob's node does in /dev.
        knob->setDeviceFolder(QFileInfo(pty.deviceEnd()).path());
        thread.setObjectName("flexcontrol_th");
        // Moved before start, so the started connection runs initialize in the knob's thread and
        // not in the test's.
        knob->moveToThread(&thread);
        QObject::connect(&thread, &QThread::started, knob, &FlexControl::initialize);
        handOverWhenFinished(&thread);
        thread.start();
        // Made last: the test's side of the pty, where it writes what a real knob would send.
        device = std::make_unique<SerialPeer>(pty.peerEnd());
    }

    // finilase is queued so it runs in the knob's own thread before that thread is joined. The
    // object is deleted only after the join, so nothing in the knob's thread can still be using
    // it.
    ~KnobBench()
    {
        QMetaObject::invokeMethod(knob, &FlexControl::finilase, Qt::QueuedConnection);
        joinThread(&thread, QDeadlineTimer(waitMs));
        delete knob;
    }

    // times is how many "Found" lines must be logged, so a second find after replugging can be
    // awaited with 2.
    bool waitUntilFound(int times = 1) const
    {
        return log.waitFor("Found flex control at port FLEX-0042", times);
    }

    // Whether the knob's port has been opened the given number of times.
    bool waitUntilOpen(int times = 1) const { return log.waitFor(" opened " + pty.deviceEnd(), times); }

    // Runs the slot with its argument inside the knob's thread. Slot and argument are captured by
    // value, so the knob's state is set from its own thread, as currentFreq and step are when the
    // application runs it.
    template<typename Slot, typename Arg>
    void call(Slot slot, Arg arg)
    {
        callInThreadOf(knob, [this, slot, arg] { (knob->*slot)(arg); });
    }

    // Hands the peer the pieces together with a count of "readyRead()" lines logged so far. The
    // peer can watch that count between pieces, which is what lets rows such as "a detent split
    // across reads" place each piece in a read of its own.
    bool writeInReads(const QList<QByteArray> &pieces)
    {
        return device->writeInReads(pieces, [this] { return log.count("readyRead()"); });
    }

    // Members are built in this order. log comes first, so it catches lines from the moment the
    // thread starts, and pty comes before the constructor body, which reads its ends.
    LogCapture log;
    PtyPair pty;
    std::shared_ptr<OfferedPorts> offered = std::make_shared<OfferedPorts>();
    // A raw pointer, because it lives in another thread until the destructor joins it and deletes
    // it.
    FlexControl *knob = new FlexControl();
    QThread thread;
    std::unique_ptr<SerialPeer> device;
};

// The first argument of each freqVfoAChanged emission, in the order they were emitted.
QList<int> frequencies(const QSignalSpy &spy)
{
    QList<int> values;
    for (const QList<QVariant> &call : spy)
        values << call.first().toInt();
    return values;
}

} // namespace

class TestFlexControl : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();

    void turnsTheDial_data();
    void turnsTheDial();
    void recognisesTheKnob_data();
    void recognisesTheKnob();

    void tunesThroughItsPort_data();
    void tunesThroughItsPort();
    void aStepOfZeroLeavesTheFrequency();
    void keepsEveryDetentOfAQuickTurn_data();
    void keepsEveryDetentOfAQuickTurn();
    void findsTheKnobAmongOtherPorts();
    void picksTheKnobUpAgainAfterReplugging();
    void triesAgainAKnobThatCannotOpen();
    void listsPortsOnlyWhenDevicesChange();
    void takesTheStoredStepAtStart();
    void opensItsLineAt57600Baud8N2_data();
    void opensItsLineAt57600Baud8N2();

private:
    // Holds the stored step that a bench's knob takes when it starts, as takesTheStoredStepAtStart
    // shows.
    std::unique_ptr<Config> m_config;
};

void TestFlexControl::initTestCase()
{
    // The names are set first, before Config is built.
    QCoreApplication::setOrganizationName("ZarerOruviv");
    QCoreApplication::setApplicationName("DezavUzavazIzirer");
    RadioInterface::registerMetaTypes();
    LogCapture::initialise();
    m_config = std::make_unique<Config>();
    // The stored step is 10 Hz by default, so every bench starts with it;
    // keepsEveryDetentOfAQuickTurn gets 7074000 → 7074010 without setting a step.
    m_config->setStep(RadioInterface::Step10);
}

void TestFlexControl::turnsTheDial_data()
{
    QTest::addColumn<QByteArray>("message");
    QTest::addColumn<int>("frequency");
    QTest::addColumn<int>("step");
    QTest::addColumn<int>("expected"); // -1: the step cannot move the frequency

    // The letter gives the direction and any digits give the count of detents: U03 at 7074000 with
    // step 10 moves 3×10 to 7074030.
    QTest::newRow("U") << QByteArray("U") << 7074000 << 10 << 7074010;
    QTest::newRow("U03") << QByteArray("U03") << 7074000 << 10 << 7074030;
    QTest::newRow("D") << QByteArray("D") << 7074000 << 10 << 7073990;
    QTest::newRow("D03") << QByteArray("D03") << 7074000 << 10 << 7073970;
    // Digits that are not a number count as one detent.
    QTest::newRow("U with a count that is no number") << QByteArray("Ux") << 7074000 << 10 << 7074010;
    // The result is aligned down to a multiple of the step: 7074050 + 100 = 7074150, aligned to
    // 7074100.
    QTest::newRow("aligned after the step") << QByteArray("U") << 7074050 << 100 << 7074100;
    QTest::newRow("D aligned down") << QByteArray("D") << 7074050 << 100 << 7073900;
    // 20 − 5×10 = −30, which clamps to 1 and then aligns down to 0.
    QTest::newRow("D05 below zero clamps to 1, aligns to 0") << QByteArray("D05") << 20 << 10 << 0;
    QTest::newRow("D to exactly zero") << QByteArray("D02") << 20 << 10 << 0;
    QTest::newRow("below one step becomes 0") << QByteArray("S1") << 5 << 10 << 0;
    // A message that is not a turn does not move the frequency; it only aligns it: 7074003 →
    // 7074000.
    QTest::newRow("a button re-emits the aligned frequency") << QByteArray("S1") << 7074003 << 10 << 7074000;
    QTest::newRow("a button on an aligned frequency") << QByteArray("C") << 7074000 << 10 << 7074000;
    // 531000 + 9000 = 540000, already a multiple of 9000 (60×9000).
    QTest::newRow("step 9k") << QByteArray("U") << 531000 << 9000 << 540000;
    QTest::newRow("step 1") << QByteArray("D") << 7074000 << 1 << 7073999;
    // 7074000 + 999999999×9000 would overflow int. The result is the largest multiple of 9000 not
    // above 2147483647, that is 238609×9000.
    QTest::newRow("no overflow beyond the largest frequency")
            << QByteArray("U999999999") << 7074000 << 9000 << 2147481000;
    // A step of zero or below yields no value, so the result is never divided by it.
    QTest::newRow("step 0 never divides") << QByteArray("U") << 7074000 << 0 << -1;
    QTest::newRow("button with step 0") << QByteArray("S1") << 7074000 << 0 << -1;
    QTest::newRow("negative step") << QByteArray("U") << 7074000 << -10 << -1;
}

void TestFlexControl::turnsTheDial()
{
    QFETCH(QByteArray, message);
    QFETCH(int, frequency);
    QFETCH(int, step);
    QFETCH(int, expected);

    const std::optional<int> turned = FlexControlDial::turn(message, frequency, step);
    // turn returns nothing when the step cannot move the frequency; value_or(-1) maps that to the
    // -1 rows.
    QCOMPARE(turned.value_or(-1), expected);
}

void TestFlexControl::recognisesTheKnob_data()
{
    QTest::addColumn<int>("vendor"); // -1: the port has no such identifier
    QTest::addColumn<int>("product");
    QTest::addColumn<bool>("knob");

    // The ids are compared as the hex values 0x2192 and 0x0010; the decimal look-alikes below must
    // not match.
    QTest::newRow("FlexControl") << 0x2192 << 0x0010 << true;
    QTest::newRow("other product") << 0x2192 << 0x0011 << false;
    QTest::newRow("product 10 decimal") << 0x2192 << 10 << false;
    QTest::newRow("vendor 2192 decimal") << 2192 << 0x0010 << false;
    QTest::newRow("other vendor") << 0x0403 << 0x0010 << false;
    // The port counts as the knob only when both ids are present.
    QTest::newRow("no vendor") << -1 << 0x0010 << false;
    QTest::newRow("no product") << 0x2192 << -1 << false;
    QTest::newRow("no identifiers") << -1 << -1 << false;
}

void TestFlexControl::recognisesTheKnob()
{
    QFETCH(int, vendor);
    QFETCH(int, product);
    QFETCH(bool, knob);

    // Both ids start absent and are filled only for columns that are not negative.
    SerialPortEntry port{"ttyACM0", "1", std::nullopt, std::nullopt};
    if (vendor >= 0)
        port.vendorId = quint16(vendor);
    if (product >= 0)
        port.productId = quint16(product);
    QCOMPARE(FlexControlDial::isKnob(port), knob);
}

void TestFlexControl::tunesThroughItsPort_data()
{
    QTest::addColumn<int>("frequency");
    QTest::addColumn<int>("step");
    // Each element of reads is meant to arrive as one read on the knob's port.
    QTest::addColumn<QList<QByteArray>>("reads");
    QTest::addColumn<QList<int>>("emitted");

    using L = QList<QByteArray>;
    using F = QList<int>;
    QTest::newRow("U;") << 7074000 << 10 << L{"U;"} << F{7074010};
    QTest::newRow("U03;") << 7074000 << 10 << L{"U03;"} << F{7074030};
    QTest::newRow("D;") << 7074000 << 10 << L{"D;"} << F{7073990};
    // Every message ended by ';' emits, even when several share one read.
    QTest::newRow("U;D;U; in one read emits three times")
            << 7074000 << 10 << L{"U;D;U;"} << F{7074010, 7074000, 7074010};
    // The two halves are joined before the message is read: one emission of +30, not two.
    QTest::newRow("a detent split across reads counts once") << 7074000 << 10 << L{"U0", "3;"} << F{7074030};
    QTest::newRow("three detents in three reads")
            << 7074000 << 100 << L{"U;", "U;", "U;"} << F{7074100, 7074200, 7074300};
    QTest::newRow("step 100 aligns") << 7074050 << 100 << L{"U;"} << F{7074100};
    QTest::newRow("D05; at 20 clamps and aligns to 0") << 20 << 10 << L{"D05;"} << F{0};
    QTest::newRow("a button re-emits") << 7074003 << 10 << L{"X1S;"} << F{7074000};
    // Only one of the two later "U;" messages counts, 7074000 → 7074010. So the first ';' ends the
    // 300 bytes of noise, and that whole message is dropped.
    QTest::newRow("noise without an end is dropped")
            << 7074000 << 10 << L{QByteArray(300, 'U'), "U;U;"} << F{7074010};
}

void TestFlexControl::tunesThroughItsPort()
{
    QFETCH(int, frequency);
    QFETCH(int, step);
    QFETCH(QList<QByteArray>, reads);
    QFETCH(QList<int>, emitted);

    KnobBench bench;
    QVERIFY(bench.waitUntilOpen());
    // Frequency and step are set in the knob's thread before the spy exists, so the spy only
    // records what the writes cause.
    bench.call(&FlexControl::currentFreq, frequency);
    bench.call(&FlexControl::step, static_cast<RadioInterface::Step>(step));
    QSignalSpy spy(bench.knob, &FlexControl::freqVfoAChanged);

    QVERIFY(bench.writeInReads(reads));
    // The sentinel emits once more after all the pieces. Its arrival means every earlier piece has
    // been handled.
    QVERIFY(bench.device->write(sentinel));
    QTRY_COMPARE_WITH_TIMEOUT(spy.size(), emitted.size() + 1, waitMs);
    QList<int> values = frequencies(spy);
    // The sentinel re-emits the frequency it found, which must be the last one the pieces
    // produced.
    QCOMPARE(values.takeLast(), emitted.last());
    QCOMPARE(values, emitted);
}

void TestFlexControl::aStepOfZeroLeavesTheFrequency()
{
    KnobBench bench;
    QVERIFY(bench.waitUntilOpen());
    bench.call(&FlexControl::currentFreq, 7074000);
    // A step of zero is cast straight to RadioInterface::Step, reaching the knob's check for steps
    // that cannot move.
    bench.call(&FlexControl::step, static_cast<RadioInterface::Step>(0));
    QSignalSpy spy(bench.knob, &FlexControl::freqVfoAChanged);

    QVERIFY(bench.writeInReads({"U;"}));
    QVERIFY(bench.log.waitFor("Tuning step 0 cannot move the frequency"));
    // The refused detent is logged as a warning and emits nothing.
    QCOMPARE(bench.log.matching("Tuning step 0").first().level, int(log4cplus::WARN_LOG_LEVEL));

    bench.call(&FlexControl::step, RadioInterface::Step50);
    QVERIFY(bench.writeInReads({"U;"}));
    // Only one emission means the zero-step detent emitted nothing. Its value, 7074000 + 50, shows
    // the frequency was left as it was.
    QTRY_COMPARE_WITH_TIMEOUT(spy.size(), 1, waitMs);
    QCOMPARE(frequencies(spy), QList<int>{7074050});
}

void TestFlexControl::keepsEveryDetentOfAQuickTurn_data()
{
    // "U;" is a detent read by the knob; "=f" the panel announcing frequency f back.
    QTest::addColumn<QStringList>("events");
    QTest::addColumn<QList<int>>("emitted");

    using F = QList<int>;
    // The knob keeps counting from its own emissions; announcements of values it emitted itself do
    // not pull it back. After two detents it is at 7074020, so the late =7074010 is ignored and
    // the next detent gives 7074030.
    QTest::newRow("announcements of its own come late")
            << QStringList{"U;", "U;", "=7074010", "U;", "=7074020", "=7074030", "U;"}
            << F{7074010, 7074020, 7074030, 7074040};
    QTest::newRow("each announced before the next detent")
            << QStringList{"U;", "=7074010", "U;", "=7074020", "D;"} << F{7074010, 7074020, 7074010};
    // An announced value the knob did not emit replaces its frequency: 3500000 + 10.
    QTest::newRow("a change made elsewhere is taken over")
            << QStringList{"U;", "=7074010", "=3500000", "U;"} << F{7074010, 3500010};
    // A foreign value wins even while the knob's own values are still being announced: 14000000 +
    // 10.
    QTest::newRow("also while its own are on their way")
            << QStringList{"U;", "U;", "=7074010", "=14000000", "U;"} << F{7074010, 7074020, 14000010};
}

void TestFlexControl::keepsEveryDetentOfAQuickTurn()
{
    QFETCH(QStringList, events);
    QFETCH(QList<int>, emitted);

    KnobBench bench;
    QVERIFY(bench.waitUntilOpen());
    bench.call(&FlexControl::currentFreq, 7074000);
    QSignalSpy spy(bench.knob, &FlexControl::freqVfoAChanged);
    for (const QString &event : events) {
        // "=" events reach the knob through currentFreq in its own thread, in order with the
        // writes.
        if (event.startsWith('='))
            bench.call(&FlexControl::currentFreq, event.mid(1).toInt());
        else
            QVERIFY(bench.writeInReads({event.toLatin1()}));
    }
    // The whole list is compared, so a missing, extra or reordered emission fails.
    QTRY_COMPARE_WITH_TIMEOUT(frequencies(spy), emitted, waitMs);
}

void TestFlexControl::findsTheKnobAmongOtherPorts()
{
    KnobBench bench;
    PtyPair other;
    // The first port that is the knob is taken, whatever comes before it.
    bench.offered->set(
            {{other.deviceEnd(), "OTHER", FlexControlDial::vendorId, 0x0011},
             {other.deviceEnd(), "BARE", std::nullopt, std::nullopt},
             knobAt(bench.pty.deviceEnd()),
             {other.deviceEnd(), "SECOND", FlexControlDial::vendorId, FlexControlDial::productId}});
    QVERIFY(bench.waitUntilOpen());
    // The found line is logged at INFO level and ends with the knob's entry name.
    const LogCapture::Record found = bench.log.matching("Found flex control at port ").first();
    QCOMPARE(found.level, int(log4cplus::INFO_LOG_LEVEL));
    QVERIFY(found.message.endsWith(" Found flex control at port FLEX-0042"));
    QVERIFY(bench.log.matching("SECOND").isEmpty());

    QSignalSpy spy(bench.knob, &FlexControl::freqVfoAChanged);
    bench.call(&FlexControl::currentFreq, 14074000);
    QVERIFY(bench.device->write("U;"));
    QTRY_COMPARE_WITH_TIMEOUT(spy.size(), 1, waitMs);
    QCOMPARE(frequencies(spy), QList<int>{14074010});
    // While the knob is open it is not looked for again.
    QCOMPARE(bench.log.count("Found flex control at port FLEX-0042"), 1);
}

void TestFlexControl::picksTheKnobUpAgainAfterReplugging()
{
    KnobBench bench;
    QVERIFY(bench.waitUntilOpen());
    QSignalSpy spy(bench.knob, &FlexControl::freqVfoAChanged);
    bench.call(&FlexControl::currentFreq, 7074000);

    // The peer is closed before unplugging so the pty pair can go away.
    bench.device.reset();
    bench.pty.unplug();
    // The knob has noticed the port is gone before the pair is plugged in again.
    QTRY_VERIFY_WITH_TIMEOUT(!bench.log.matching("Device not found").isEmpty(), waitMs);
    QVERIFY(bench.pty.plugIn());
    // A second open is what shows the knob came back.
    QVERIFY(bench.waitUntilOpen(2));

    SerialPeer device(bench.pty.peerEnd());
    QVERIFY(device.write("U;"));
    QTRY_COMPARE_WITH_TIMEOUT(spy.size(), 1, waitMs);
    // The frequency given before unplugging survives the reopening: 7074000 + 10.
    QCOMPARE(frequencies(spy), QList<int>{7074010});
}

void TestFlexControl::triesAgainAKnobThatCannotOpen()
{
    KnobBench bench;
    QVERIFY(bench.waitUntilOpen());
    bench.device.reset();
    bench.pty.unplug();
    QTRY_VERIFY_WITH_TIMEOUT(!bench.log.matching("Device not found").isEmpty(), waitMs);
    // Offers a knob whose path cannot be opened, while the real pair stays unplugged.
    bench.offered->set(
            {{"/nonexistent/ttyACM9", "GONE", FlexControlDial::vendorId, FlexControlDial::productId}});

    // An error each time discovery looks, until the knob opens. (Discovery may have tried the
    // unplugged port once before the new list was offered.)
    const QString missingPort = ". Device path/nonexistent/ttyACM9";
    QTRY_VERIFY_WITH_TIMEOUT(bench.log.matching(missingPort).size() >= 2, waitMs);
    const LogCapture::Record failure = bench.log.matching(missingPort).first();
    // The open failure is logged at ERROR level.
    QCOMPARE(failure.level, int(log4cplus::ERROR_LOG_LEVEL));
    QVERIFY(failure.message.contains("open device error: "));

    QVERIFY(bench.pty.plugIn());
    // The list is offered again after plugIn, naming the pair's new device end.
    bench.offered->set({knobAt(bench.pty.deviceEnd())});
    QVERIFY(bench.waitUntilOpen(2));
    QSignalSpy spy(bench.knob, &FlexControl::freqVfoAChanged);
    SerialPeer device(bench.pty.peerEnd());
    // One emission from the sentinel proves data flows on the reopened port.
    QVERIFY(device.write(sentinel));
    QTRY_COMPARE_WITH_TIMEOUT(spy.size(), 1, waitMs);
}

void TestFlexControl::listsPortsOnlyWhenDevicesChange()
{
    KnobBench bench(false);
    // Discovery lists the ports once at start, even with nothing to find.
    QTRY_COMPARE_WITH_TIMEOUT(bench.offered->listings(), 1, waitMs);
    // Idle with no knob: the ports are not listed again on a clock.
    QTest::qWait(10 * discoveryMs);
    QCOMPARE(bench.offered->listings(), 1);

    // Plugging the knob in changes the device folder, and discovery looks once more.
    bench.device.reset();
    bench.pty.unplug();
    bench.offered->set({knobAt(bench.pty.deviceEnd())});
    QVERIFY(bench.pty.plugIn());
    QVERIFY(bench.waitUntilOpen());
    // Once the knob is open, further time passes without a listing.
    const int listingsWhenFound = bench.offered->listings();
    QTest::qWait(10 * discoveryMs);
    QCOMPARE(bench.offered->listings(), listingsWhenFound);
}

void TestFlexControl::takesTheStoredStepAtStart()
{
    // Set before the bench, so the knob takes 1 kHz when it starts.
    m_config->setStep(RadioInterface::Step1k);
    KnobBench bench;
    QVERIFY(bench.waitUntilOpen());
    // Changed back after opening, which the knob does not pick up; this also restores the default
    // for later tests.
    m_config->setStep(RadioInterface::Step10);
    bench.call(&FlexControl::currentFreq, 7074000);
    QSignalSpy spy(bench.knob, &FlexControl::freqVfoAChanged);
    QVERIFY(bench.device->write("U;"));
    QTRY_COMPARE_WITH_TIMEOUT(spy.size(), 1, waitMs);
    // 7074000 + 1000, so the step came from the store at start.
    QCOMPARE(frequencies(spy), QList<int>{7075000});
}

void TestFlexControl::opensItsLineAt57600Baud8N2_data()
{
    QTest::addColumn<bool>("replugged");
    QTest::newRow("found at start") << false;
    QTest::newRow("found again after replugging") << true;
}

void TestFlexControl::opensItsLineAt57600Baud8N2()
{
    // The knob speaks at 57600 baud 8N2: read back from the terminal, each time it is opened.
    QFETCH(bool, replugged);
    KnobBench bench;
    QVERIFY(bench.waitUntilOpen());
    // The replugged row checks that the settings are applied again on the second open, not only
    // the first.
    if (replugged) {
        bench.device.reset();
        bench.pty.unplug();
        QTRY_VERIFY_WITH_TIMEOUT(!bench.log.matching("Device not found").isEmpty(), waitMs);
        QVERIFY(bench.pty.plugIn());
        QVERIFY(bench.waitUntilOpen(2));
    }
    const QString settings = QStringLiteral("57600 baud 8N2, no flow control");
    QCOMPARE(SerialLineSettings::ofOpenDevice(bench.pty.deviceEnd()), settings);
    // Data bits and parity, which a pty does not keep.
    QCOMPARE(SerialLineSettings::ofOpenPortOf(bench.knob), settings);
}

// Runs the tests under a QCoreApplication, with no GUI.
QTEST_GUILESS_MAIN(TestFlexControl)
#include "tst_flexcontrol.moc"
