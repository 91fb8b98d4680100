// The paddle keyer: element timing on a clock of the test's own, the sidetone handed to the
// audio manager, and the port it follows (one end of a pty pair). A pty has no modem lines, so
// the paddle's contacts come from a script through the keyer's modem lines.
#include "CrossThreadCall.h"
#include "HappensBefore.h"
#include "LogCapture.h"
#include "PtyPair.h"

#include "AudioManager.h"
#include "Config.h"
#include "CwComKeyer.h"
#include "PortAudioSound.h"

#include <QFileInfo>
#include <QSerialPort>
#include <QThread>
#include <QtTest>
#include <portaudiocpp/System.hxx>

#include <condition_variable>
#include <memory>
#include <mutex>

#include <optional>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

constexpr int waitMs = 5000;
using Ms = std::chrono::milliseconds;

// The paddle as the test plays it: its contacts for the descriptor the keyer reads.
using PaddleReader = std::function<PaddleContacts(int fd)>;

// The port's modem lines with the played paddle on CTS (dot) and DSR (dash), and what the keyer
// last did to the lines that feed it, on which port.
class PlayedPaddle : public ModemLines
{
public:
    explicit PlayedPaddle(PaddleReader reader)
        : m_reader(std::move(reader))
    {}

    QSerialPort::PinoutSignals read(int fd) override
    {
        const PaddleContacts contacts = m_reader(fd);
        QSerialPort::PinoutSignals lines = QSerialPort::DataTerminalReadySignal;
        if (contacts.dot)
            lines |= QSerialPort::ClearToSendSignal;
        if (contacts.dash)
            lines |= QSerialPort::DataSetReadySignal;
        return lines;
    }

    void setDataTerminalReady(QSerialPort &port, bool on) override { feed("DTR", port, on); }

    void setRequestToSend(QSerialPort &port, bool on) override { feed("RTS", port, on); }

    // "DTR on /dev/pts/3", one line for each time a feed line was set, in order.
    QStringList feedLines() const
    {
        std::lock_guard lock(m_mutex);
        return m_feed;
    }

private:
    void feed(const char *line, const QSerialPort &port, bool on)
    {
        std::lock_guard lock(m_mutex);
        m_feed << QStringLiteral("%1 %2 %3").arg(line, on ? "on" : "off", port.portName());
    }

    PaddleReader m_reader;
    mutable std::mutex m_mutex;
    QStringList m_feed;
};

// The steady clock, telling the test when the keyer wakes its polling thread to stop it.
class WakeWatchingClock : public KeyerClock
{
public:
    TimePoint now() override { return m_steady->now(); }

    void sleepUntil(TimePoint until) override { m_steady->sleepUntil(until); }

    void wake() override
    {
        ++m_wakes;
        m_steady->wake();
    }

    int wakes() const { return m_wakes.load(); }

private:
    std::shared_ptr<KeyerClock> m_steady = KeyerClock::steady();
    std::atomic<int> m_wakes{0};
};

// The file a descriptor has open; none once it is closed. A terminal whose other end has gone
// stays the same file until it is closed.
struct FileIdentity
{
    dev_t device;
    ino_t inode;

    static std::optional<FileIdentity> of(int fd)
    {
        struct stat status
        {};

        if (::fstat(fd, &status) != 0)
            return std::nullopt;
        return FileIdentity{status.st_dev, status.st_ino};
    }

    bool operator==(const FileIdentity &other) const
    {
        return device == other.device && inode == other.inode;
    }
};

// Virtual time: a sleep moves the clock on at once, up to a horizon the test sets. At the
// horizon the polling thread waits, so the test looks at a keyer that stands still.
class VirtualClock : public KeyerClock
{
public:
    TimePoint now() override
    {
        std::lock_guard lock(m_mutex);
        return m_now;
    }

    void sleepUntil(TimePoint until) override
    {
        std::unique_lock lock(m_mutex);
        while (!m_woken && until > m_horizon) {
            m_parked = true;
            m_changed.notify_all();
            m_changed.wait(lock);
        }
        m_parked = false;
        if (m_woken) {
            m_woken = false;
            return;
        }
        m_now = std::max(m_now, until);
    }

    void wake() override
    {
        std::lock_guard lock(m_mutex);
        m_woken = true;
        m_changed.notify_all();
    }

    // Milliseconds since the start.
    int elapsed()
    {
        std::lock_guard lock(m_mutex);
        return static_cast<int>(std::chrono::duration_cast<Ms>(m_now - start()).count());
    }

    // Lets the keyer run until it would sleep past `ms` after the start; false when it does not
    // get there in real time.
    bool runUntil(int ms)
    {
        std::unique_lock lock(m_mutex);
        m_horizon = start() + Ms(ms);
        m_parked = false;
        m_changed.notify_all();
        return m_changed.wait_for(lock, Ms(waitMs), [this] { return m_parked; });
    }

    static TimePoint start() { return TimePoint(std::chrono::hours(1)); }

private:
    std::mutex m_mutex;
    std::condition_variable m_changed;
    TimePoint m_now = start();
    TimePoint m_horizon = start();
    bool m_woken = false;
    bool m_parked = false;
};

// When the paddle's contacts are closed, in milliseconds from the start.
struct Closed
{
    int from;
    int to;
    bool dot;
    bool dash;
};

struct Sent
{
    int at;
    QString element;
};

bool operator==(const Sent &a, const Sent &b)
{
    return a.at == b.at && a.element == b.element;
}

} // namespace

namespace QTest {
template<>
char *toString(const Sent &sent)
{
    return qstrdup(qPrintable(QString("%1 ms \"%2\"").arg(sent.at).arg(sent.element)));
}
} // namespace QTest

class TestCwComKeyer : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();
    void cleanupTestCase();

    void elementTiming_data();
    void elementTiming();
    void sidetoneGoesToThePlayback();
    void speedChangeAppliesFromTheNextElement();
    void aPaddleReleasedByTheClientKeysOnlyOnceOpened();
    void speedOfZeroOrBelowIsNotApplied_data();
    void speedOfZeroOrBelowIsNotApplied();
    void followsThePortSetting();
    void portThatCannotOpenIsLoggedOnce();
    void portIsNeverClosedWhileThePaddleIsRead();
    void portThatGoesAwayIsOpenedAgain();
    void settingsChangeWhileKeying();
    void raisesDtrAndDropsRtsToFeedThePaddle_data();
    void raisesDtrAndDropsRtsToFeedThePaddle();
    void portIsClosedOnlyOnceThePollingHasStopped_data();
    void portIsClosedOnlyOnceThePollingHasStopped();

private:
    // A keyer in a thread of its own, as start-up makes it, reading the script's paddle.
    void startKeyer(std::shared_ptr<KeyerClock> clock, PaddleReader reader);
    void stopKeyer();
    void call(const std::function<void()> &inKeyerThread);
    QList<Sent> sent();

    std::unique_ptr<Config> m_config;
    std::unique_ptr<PtyPair> m_pair;
    std::shared_ptr<VirtualClock> m_clock;
    QList<Closed> m_script;
    CwComKeyer *m_keyer = nullptr;
    std::shared_ptr<PlayedPaddle> m_paddle;
    QThread *m_thread = nullptr;
    std::mutex m_sentMutex;
    QList<Sent> m_sent;
    std::unique_ptr<LogCapture> m_log;
};

void TestCwComKeyer::initTestCase()
{
    LogCapture::initialise();
    QCoreApplication::setOrganizationName("ZarerOruviv");
    QCoreApplication::setApplicationName("DezavUzavazIzirer");
    Task::registerMetaType();
    qputenv("JACK_NO_START_SERVER", "1");
    portaudio::System::initialize();
    m_config = std::make_unique<Config>();
    // No sound device: the sidetone waits in the main stream's priority buffer.
    m_config->setPlayback("");
    m_config->setMicrophone("");
    m_config->setVacInput("");
    m_config->setVacOutput("");
    QVERIFY(AudioManager::getInstance()->mainStream());
}

void TestCwComKeyer::init()
{
    m_log = std::make_unique<LogCapture>("CwComKeyer");
    m_pair = std::make_unique<PtyPair>();
    QVERIFY2(m_pair->isPlugged(), qPrintable(m_pair->diagnostics()));
    m_config->setCwxWPM(20);
    m_config->setcwxPitchFreq(600);
    m_config->setcwxPitchLevel(50);
    m_config->setCwKeyComPort(m_pair->deviceEnd());
    m_clock = std::make_shared<VirtualClock>();
    m_script.clear();
    m_sent.clear();
}

void TestCwComKeyer::cleanup()
{
    stopKeyer();
    m_pair.reset();
    m_log.reset();
}

void TestCwComKeyer::cleanupTestCase()
{
    AudioManager::resetInstance();
    portaudio::System::terminate();
}

void TestCwComKeyer::startKeyer(std::shared_ptr<KeyerClock> clock, PaddleReader reader)
{
    m_keyer = new CwComKeyer();
    m_keyer->setClock(std::move(clock));
    m_paddle = std::make_shared<PlayedPaddle>(std::move(reader));
    m_keyer->setModemLines(m_paddle);
    m_keyer->setSupervisionInterval(20);
    connect(
            m_keyer, &CwComKeyer::sendTask, this,
            [this](const TaskPtr &task) {
                std::lock_guard lock(m_sentMutex);
                m_sent.append({m_clock->elapsed(), task->data().toString()});
            },
            Qt::DirectConnection);
    m_thread = new QThread();
    m_thread->setObjectName("CwComKeyerThread");
    m_keyer->moveToThread(m_thread);
    connect(m_thread, &QThread::started, m_keyer, &CwComKeyer::initialize);
    handOverWhenFinished(m_thread);
    m_thread->start();
}

void TestCwComKeyer::stopKeyer()
{
    if (!m_keyer)
        return;
    QMetaObject::invokeMethod(m_keyer, &CwComKeyer::finalise, Qt::QueuedConnection);
    QVERIFY(joinThread(m_thread, QDeadlineTimer(waitMs)));
    QVERIFY(!m_keyer->isPolling());
    delete m_thread;
    delete m_keyer;
    m_keyer = nullptr;
    m_thread = nullptr;
}

void TestCwComKeyer::call(const std::function<void()> &inKeyerThread)
{
    callInThreadOf(m_keyer, inKeyerThread);
}

QList<Sent> TestCwComKeyer::sent()
{
    // Copied under the lock: a list still shared with the one the keyer's thread appends to would
    // be copied apart outside it.
    std::lock_guard lock(m_sentMutex);
    QList<Sent> copy = m_sent;
    copy.detach();
    return copy;
}

// The script's paddle on the virtual clock.
static PaddleReader scripted(const std::shared_ptr<VirtualClock> &clock, const QList<Closed> &script)
{
    return [clock, script](int) {
        const int now = clock->elapsed();
        PaddleContacts contacts;
        for (const Closed &closed : script) {
            if (now >= closed.from && now < closed.to) {
                contacts.dot = contacts.dot || closed.dot;
                contacts.dash = contacts.dash || closed.dash;
            }
        }
        return contacts;
    };
}

void TestCwComKeyer::elementTiming_data()
{
    QTest::addColumn<int>("wpm");
    QTest::addColumn<QList<Closed>>("script");
    QTest::addColumn<int>("until");
    QTest::addColumn<QList<Sent>>("expected");

    // 20 wpm: a dot is 60 ms. After the last element "]" goes out on each 10 ms poll while the
    // pause is over one dot and under one and a half, then "]]" once.
    QTest::newRow("dot held, 20 wpm")
            << 20 << QList<Closed>{{0, 250, true, false}} << 1000
            << QList<Sent>{{0, "."}, {120, "."}, {240, "."}, {430, "]"}, {440, "]"}, {460, "]]"}};
    QTest::newRow("dash held, 20 wpm")
            << 20 << QList<Closed>{{0, 400, false, true}} << 1000
            << QList<Sent>{{0, "-"}, {240, "-"}, {550, "]"}, {560, "]"}, {580, "]]"}};
    QTest::newRow("both held, 20 wpm")
            << 20 << QList<Closed>{{0, 500, true, true}} << 1000
            << QList<Sent>{{0, "."}, {0, "-"}, {360, "."}, {360, "-"}, {790, "]"}, {800, "]"}, {820, "]]"}};
    // 28 wpm: 42 ms; "]" while the pause is 43 to 62 ms.
    QTest::newRow("one dot, 28 wpm") << 28 << QList<Closed>{{0, 5, true, false}} << 1000
                                     << QList<Sent>{{0, "."}, {134, "]"}, {144, "]"}, {154, "]]"}};
    // C: dash, dot, dash, dot, each paddle touched just long enough to be seen.
    QTest::newRow("C, 20 wpm") << 20
                               << QList<Closed>{{0, 5, false, true},
                                                {240, 245, true, false},
                                                {360, 365, false, true},
                                                {600, 605, true, false}}
                               << 1200 << QList<Sent>{{0, "-"},   {240, "."}, {360, "-"}, {600, "."},
                                                      {790, "]"}, {800, "]"}, {820, "]]"}};
    // A contact closed during an element's space is taken at the first poll after it.
    QTest::newRow("dot in a dash's space")
            << 20 << QList<Closed>{{0, 5, false, true}, {200, 260, true, false}} << 1000
            << QList<Sent>{{0, "-"}, {240, "."}, {430, "]"}, {440, "]"}, {460, "]]"}};
    QTest::newRow("touch between polls is not seen")
            << 20 << QList<Closed>{{0, 5, true, false}, {202, 208, true, false}} << 1000
            << QList<Sent>{{0, "."}, {190, "]"}, {200, "]"}, {220, "]]"}};
}

void TestCwComKeyer::elementTiming()
{
    QFETCH(int, wpm);
    QFETCH(QList<Closed>, script);
    QFETCH(int, until);
    QFETCH(QList<Sent>, expected);
    m_config->setCwxWPM(wpm);

    startKeyer(m_clock, scripted(m_clock, script));
    QTRY_VERIFY_WITH_TIMEOUT(m_keyer->isPolling(), waitMs);
    QVERIFY(m_clock->runUntil(until));
    QCOMPARE(sent(), expected);
}

void TestCwComKeyer::sidetoneGoesToThePlayback()
{
    PortAudioSound *main = AudioManager::getInstance()->mainStream();
    const std::size_t before = main->waitingPriorityPieces();
    startKeyer(m_clock, scripted(m_clock, {{0, 5, true, false}, {120, 125, false, true}}));
    QTRY_VERIFY_WITH_TIMEOUT(m_keyer->isPolling(), waitMs);

    // A dot at 20 wpm: 60 ms of tone and 60 ms of silence, in 1 ms pieces.
    QVERIFY(m_clock->runUntil(100));
    QCOMPARE(main->waitingPriorityPieces() - before, std::size_t(120));
    // Then a dash: 180 ms of tone and 60 of silence.
    QVERIFY(m_clock->runUntil(300));
    QCOMPARE(main->waitingPriorityPieces() - before, std::size_t(360));
    QCOMPARE(sent(), (QList<Sent>{{0, "."}, {120, "-"}}));
}

void TestCwComKeyer::speedChangeAppliesFromTheNextElement()
{
    startKeyer(m_clock, scripted(m_clock, {{0, 1000, true, false}}));
    QTRY_VERIFY_WITH_TIMEOUT(m_keyer->isPolling(), waitMs);
    QVERIFY(m_clock->runUntil(200)); // sleeping in the second dot's space
    m_config->setCwxWPM(40);         // 30 ms dots
    QTRY_COMPARE_WITH_TIMEOUT(m_keyer->sidetone()->timing.dotLen, 30, waitMs);
    QCOMPARE(m_keyer->sidetone()->dotSoundBuffer.size(), std::size_t(2 * 60 * 48));
    QVERIFY(m_clock->runUntil(400));
    QCOMPARE(sent(), (QList<Sent>{{0, "."}, {120, "."}, {240, "."}, {300, "."}, {360, "."}}));
}

void TestCwComKeyer::aPaddleReleasedByTheClientKeysOnlyOnceOpened()
{
    // Held (stuck) until 500 ms, touched again at 600 ms; released by the client at 200 ms, in
    // the second dot's space.
    startKeyer(m_clock, scripted(m_clock, {{0, 500, true, false}, {600, 605, true, false}}));
    QTRY_VERIFY_WITH_TIMEOUT(m_keyer->isPolling(), waitMs);
    QVERIFY(m_clock->runUntil(200));
    call([this] { m_keyer->releaseUntilLifted(); });
    QVERIFY(m_clock->runUntil(1000));
    // The closed paddle keys nothing more; its pause is reported as after any last element.
    QCOMPARE(sent(), (QList<Sent>{{0, "."},
                                  {120, "."},
                                  {310, "]"},
                                  {320, "]"},
                                  {340, "]]"},
                                  {600, "."},
                                  {790, "]"},
                                  {800, "]"},
                                  {820, "]]"}}));
}

void TestCwComKeyer::speedOfZeroOrBelowIsNotApplied_data()
{
    QTest::addColumn<int>("wpm");
    QTest::newRow("zero") << 0;
    QTest::newRow("negative") << -5;
}

void TestCwComKeyer::speedOfZeroOrBelowIsNotApplied()
{
    QFETCH(int, wpm);
    startKeyer(m_clock, scripted(m_clock, {{0, 1000, true, false}}));
    QTRY_VERIFY_WITH_TIMEOUT(m_keyer->isPolling(), waitMs);
    m_config->setCwxWPM(wpm);
    QTRY_VERIFY_WITH_TIMEOUT(m_log->contains(QString(" %1 wpm is no speed; keying stays at 20 wpm").arg(wpm),
                                             log4cplus::WARN_LOG_LEVEL),
                             waitMs);
    QCOMPARE(m_keyer->sidetone()->timing.dotLen, 60);
    QVERIFY(m_clock->runUntil(300));
    QCOMPARE(sent(), (QList<Sent>{{0, "."}, {120, "."}, {240, "."}}));
}

void TestCwComKeyer::followsThePortSetting()
{
    // Which device the polling thread reads. Shared with the reader, which the keyer keeps and
    // may still call after this function has returned, until the fixture stops it.
    struct Reading
    {
        std::mutex mutex;
        QString device;
    };

    const auto reading = std::make_shared<Reading>();
    const PaddleReader reader = [reading](int fd) {
        const QString device = QFileInfo(QString("/proc/self/fd/%1").arg(fd)).symLinkTarget();
        std::lock_guard lock(reading->mutex);
        reading->device = device;
        return PaddleContacts{};
    };
    const auto readingNow = [reading] {
        std::lock_guard lock(reading->mutex);
        return reading->device;
    };
    startKeyer(KeyerClock::steady(), reader);
    const QString first = QFileInfo(m_pair->deviceEnd()).symLinkTarget();
    QTRY_COMPARE_WITH_TIMEOUT(readingNow(), first, waitMs);

    // Cleared: the keyer stops and lets the port go.
    m_config->setCwKeyComPort("");
    QTRY_VERIFY_WITH_TIMEOUT(!m_keyer->isPolling(), waitMs);
    {
        QSerialPort port(m_pair->deviceEnd());
        QVERIFY2(port.open(QIODevice::ReadWrite), qPrintable(port.errorString()));
    }

    // Another port: read from the next round on.
    PtyPair second;
    QVERIFY(second.isPlugged());
    m_config->setCwKeyComPort(second.deviceEnd());
    QTRY_COMPARE_WITH_TIMEOUT(readingNow(), QFileInfo(second.deviceEnd()).symLinkTarget(), waitMs);
    m_config->setCwKeyComPort(m_pair->deviceEnd());
    QTRY_COMPARE_WITH_TIMEOUT(readingNow(), first, waitMs);
    QVERIFY(m_keyer->isPolling());
}

void TestCwComKeyer::portThatCannotOpenIsLoggedOnce()
{
    m_config->setCwKeyComPort("/nonexistent/ttyPaddle");
    startKeyer(KeyerClock::steady(), [](int) { return PaddleContacts{}; });
    QTRY_VERIFY_WITH_TIMEOUT(m_log->contains("open device error: ", log4cplus::ERROR_LOG_LEVEL), waitMs);
    QVERIFY(m_log->contains(". Device path/nonexistent/ttyPaddle"));
    // Many supervision rounds later: still the one line, and no polling.
    QTest::qWait(200);
    QCOMPARE(m_log->count("open device error: "), 1);
    QVERIFY(!m_keyer->isPolling());

    m_config->setCwKeyComPort(m_pair->deviceEnd());
    QTRY_VERIFY_WITH_TIMEOUT(m_keyer->isPolling(), waitMs);
    QCOMPARE(m_log->count("open device error: "), 1);
}

void TestCwComKeyer::portIsNeverClosedWhileThePaddleIsRead()
{
    // Every read checks that the descriptor it was given is still an open terminal. The counts
    // are shared with the reader, which the keyer may call until it has been stopped, also when
    // a check below fails and this function returns early.
    const auto reads = std::make_shared<std::atomic<int>>(0);
    const auto closedReads = std::make_shared<std::atomic<int>>(0);
    const PaddleReader reader = [reads, closedReads](int fd) {
        ++*reads;
        if (::fcntl(fd, F_GETFD) == -1 || !::isatty(fd))
            ++*closedReads;
        return PaddleContacts{true, true};
    };
    PtyPair second;
    QVERIFY(second.isPlugged());
    startKeyer(KeyerClock::steady(), reader);
    m_config->setCwxWPM(300); // short elements: many reads
    QTRY_VERIFY_WITH_TIMEOUT(m_keyer->isPolling(), waitMs);
    const QStringList ports{second.deviceEnd(), QString(), m_pair->deviceEnd()};
    for (int round = 0; round < 12; ++round) {
        const int before = *reads;
        m_config->setCwKeyComPort(ports.at(round % ports.size()));
        if (!ports.at(round % ports.size()).isEmpty())
            QTRY_VERIFY_WITH_TIMEOUT(*reads > before + 5, waitMs);
        else
            QTRY_VERIFY_WITH_TIMEOUT(!m_keyer->isPolling(), waitMs);
    }
    // Stopping while the paddle is read.
    stopKeyer();
    QVERIFY(*reads > 0);
    QCOMPARE(closedReads->load(), 0);
}

void TestCwComKeyer::portThatGoesAwayIsOpenedAgain()
{
    // Shared with the reader, which the keyer calls until the fixture stops it after this
    // function has returned: a count on this function's stack would be written after its end.
    const auto reads = std::make_shared<std::atomic<int>>(0);
    startKeyer(KeyerClock::steady(), [reads](int) {
        ++*reads;
        return PaddleContacts{};
    });
    QTRY_VERIFY_WITH_TIMEOUT(m_keyer->isPolling(), waitMs);
    // The adapter goes: the polling stops and the port is closed, not read in a loop.
    m_pair->unplug();
    QTRY_VERIFY_WITH_TIMEOUT(!m_keyer->isPolling(), waitMs);
    QVERIFY(m_log->contains("has gone; opening it again once a second", log4cplus::WARN_LOG_LEVEL));
    // Back under the same name: opened again without a change of the setting.
    QVERIFY(m_pair->plugIn());
    QTRY_VERIFY_WITH_TIMEOUT(m_keyer->isPolling(), waitMs);
    const int before = *reads;
    QTRY_VERIFY_WITH_TIMEOUT(*reads > before, waitMs);
    QCOMPARE(m_log->count("has gone"), 1);
    QVERIFY(m_log->contains("INFO [CwComKeyer] Port " + m_pair->deviceEnd() + " is back"));
    QCOMPARE(m_log->count("open device error"), 0);
}

void TestCwComKeyer::settingsChangeWhileKeying()
{
    // Both paddles held at top speed while speed, pitch and level change under the keyer: every
    // element plays a whole buffer of one setting.
    PortAudioSound *main = AudioManager::getInstance()->mainStream();
    startKeyer(KeyerClock::steady(), [](int) { return PaddleContacts{true, true}; });
    QTRY_VERIFY_WITH_TIMEOUT(m_keyer->isPolling(), waitMs);
    for (int i = 0; i < 40; ++i) {
        m_config->setCwxWPM(200 + i % 2 * 100);
        m_config->setcwxPitchFreq(500 + i * 10);
        m_config->setcwxPitchLevel(i % 100);
        QTest::qWait(2);
    }
    QTRY_COMPARE_WITH_TIMEOUT(m_keyer->sidetone()->timing.dotLen, 4, waitMs);
    QTRY_VERIFY_WITH_TIMEOUT(sent().size() > 20, waitMs);
    stopKeyer();
    QVERIFY(main->waitingPriorityPieces() > 0);
    const QList<Sent> elements = sent();
    for (const Sent &element : elements)
        QVERIFY(element.element == "." || element.element == "-");
}

void TestCwComKeyer::raisesDtrAndDropsRtsToFeedThePaddle_data()
{
    QTest::addColumn<bool>("replugged");
    QTest::newRow("opened at start") << false;
    QTest::newRow("opened again after the adapter came back") << true;
}

void TestCwComKeyer::raisesDtrAndDropsRtsToFeedThePaddle()
{
    // The paddle's common contact hangs on DTR: without it raised no element is ever read. RTS
    // stays dropped. Set on the keyer's own port, each time it is opened.
    QFETCH(bool, replugged);
    startKeyer(KeyerClock::steady(), [](int) { return PaddleContacts{}; });
    QTRY_VERIFY_WITH_TIMEOUT(m_keyer->isPolling(), waitMs);
    const QString port = m_pair->deviceEnd();
    QStringList expected{"RTS off " + port, "DTR on " + port};
    if (replugged) {
        m_pair->unplug();
        QTRY_VERIFY_WITH_TIMEOUT(!m_keyer->isPolling(), waitMs);
        QVERIFY(m_pair->plugIn());
        QTRY_VERIFY_WITH_TIMEOUT(m_keyer->isPolling(), waitMs);
        expected += expected;
    }
    QCOMPARE(m_paddle->feedLines(), expected);
}

void TestCwComKeyer::portIsClosedOnlyOnceThePollingHasStopped_data()
{
    QTest::addColumn<QString>("closing");
    QTest::newRow("the program stops") << "finalise";
    QTest::newRow("the setting is cleared") << "clear";
    QTest::newRow("another port is chosen") << "change";
    QTest::newRow("the adapter goes") << "unplug";
    QTest::newRow("the keyer starts again") << "initialize";
}

void TestCwComKeyer::portIsClosedOnlyOnceThePollingHasStopped()
{
    // The polling thread is held inside a read of the paddle while the port is being closed. It
    // lets go when the keyer wakes it to stop, and then finds its descriptor still open: the
    // port is closed only after the polling thread has been stopped. Closed first, the
    // descriptor is gone before the wake-up.
    struct HeldRead
    {
        std::atomic<bool> hold{false};
        std::atomic<bool> held{false};
        std::atomic<bool> released{false};
        std::mutex mutex;
        QString failure;
    };

    const auto clock = std::make_shared<WakeWatchingClock>();
    const auto read = std::make_shared<HeldRead>();
    const PaddleReader reader = [clock, read](int fd) {
        if (!read->hold.exchange(false))
            return PaddleContacts{};
        const int wakes = clock->wakes();
        const std::optional<FileIdentity> opened = FileIdentity::of(fd);
        read->held = true;
        QDeadlineTimer deadline(waitMs);
        while (clock->wakes() == wakes && FileIdentity::of(fd) == opened && !deadline.hasExpired())
            std::this_thread::sleep_for(Ms(1));
        {
            std::lock_guard lock(read->mutex);
            if (!opened || FileIdentity::of(fd) != opened)
                read->failure = "the port was closed while the paddle was being read";
            else if (clock->wakes() == wakes)
                read->failure = "the polling thread was never woken to stop";
        }
        read->released = true;
        return PaddleContacts{};
    };
    PtyPair other;
    QVERIFY(other.isPlugged());
    startKeyer(clock, reader);
    QTRY_VERIFY_WITH_TIMEOUT(m_keyer->isPolling(), waitMs);

    read->hold = true;
    QTRY_VERIFY_WITH_TIMEOUT(read->held.load(), waitMs);
    QFETCH(QString, closing);
    if (closing == "finalise")
        stopKeyer();
    else if (closing == "clear")
        m_config->setCwKeyComPort(QString());
    else if (closing == "change")
        m_config->setCwKeyComPort(other.deviceEnd());
    else if (closing == "unplug")
        m_pair->unplug();
    else
        QMetaObject::invokeMethod(m_keyer, &CwComKeyer::initialize, Qt::QueuedConnection);
    QTRY_VERIFY_WITH_TIMEOUT(read->released.load(), waitMs);
    std::lock_guard lock(read->mutex);
    QVERIFY2(read->failure.isEmpty(), qPrintable(read->failure));
}

QTEST_GUILESS_MAIN(TestCwComKeyer)
#include "tst_cwcomkeyer.moc"
