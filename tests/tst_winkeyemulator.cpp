// The keyer emulator on a real serial port (one end of a pty pair), driven from the other end by
// a test host that speaks the WinKeyer host protocol byte for byte, as a logging program does.
#include "HappensBefore.h"
#include "LogCapture.h"
#include "PtyPair.h"
#include "SerialLineSettings.h"

#include "Config.h"
#include "WinkeyEmulator.h"

#include <QSerialPort>
#include <QSignalSpy>
#include <QThread>
#include <QtTest>

#include <memory>

namespace {

constexpr int waitMs = 5000;

QByteArray hex(const char *text)
{
    return QByteArray::fromHex(text);
}

// The logging program's end of the cable.
class Host
{
public:
    explicit Host(const QString &name)
    {
        m_port.setPortName(name);
        m_port.setBaudRate(QSerialPort::Baud9600);
        m_port.setStopBits(QSerialPort::TwoStop);
        m_opened = m_port.open(QIODevice::ReadWrite);
    }

    bool isOpen() const { return m_opened; }

    void write(const QByteArray &bytes)
    {
        m_port.write(bytes);
        m_port.waitForBytesWritten(waitMs);
    }

    // Writes the bytes and returns the answer once it has count bytes (or the time is up).
    QByteArray ask(const QByteArray &bytes, int count)
    {
        write(bytes);
        return read(count);
    }

    QByteArray read(int count)
    {
        QDeadlineTimer deadline(waitMs);
        while (m_received.size() < count && !deadline.hasExpired()) {
            if (m_port.bytesAvailable() > 0 || m_port.waitForReadyRead(20))
                m_received += m_port.readAll();
        }
        const QByteArray answer = m_received.left(count);
        m_received.remove(0, answer.size());
        return answer;
    }

    // Everything up to and including the first `last` byte (or what came before the time is up).
    QByteArray readUntil(char last)
    {
        QDeadlineTimer deadline(waitMs);
        while (!m_received.contains(last) && !deadline.hasExpired()) {
            if (m_port.bytesAvailable() > 0 || m_port.waitForReadyRead(20))
                m_received += m_port.readAll();
        }
        const qsizetype end = m_received.indexOf(last);
        const QByteArray answer = m_received.left(end < 0 ? m_received.size() : end + 1);
        m_received.remove(0, answer.size());
        return answer;
    }

private:
    QSerialPort m_port;
    QByteArray m_received;
    bool m_opened = false;
};

} // namespace

class TestWinkeyEmulator : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();

    void loggingProgramSession();
    void recordedHostSessionReplays_data();
    void recordedHostSessionReplays();
    void sessionWrittenByteByByte();
    void unknownSettingsAreTakenSilently();
    void textIsHandedOverOncePerRead();
    void aFloodIsBoundedWithXoff();
    void aStreamOfSpeedsSetsTheLast();
    void changingThePortReopensIt();
    void portThatCannotOpenIsLogged();
    void portThatGoesAwayIsOpenedAgain();
    void opensItsLineAt9600Baud8N2_data();
    void opensItsLineAt9600Baud8N2();

private:
    std::unique_ptr<Config> m_config;
    std::unique_ptr<PtyPair> m_pair;

    // The box reports characters it has keyed.
    void boxKeyed(const QString &characters)
    {
        auto task
                = std::make_shared<Task>(Protocol::Destination::Cwx, Protocol::CommandsCWX::Text, characters);
        QMetaObject::invokeMethod(
                m_emulator, [this, task] { m_emulator->handleCwxTask(task); }, Qt::QueuedConnection);
    }

    WinkeyEmulator *m_emulator = nullptr;
    QThread *m_thread = nullptr;
    std::unique_ptr<LogCapture> m_log;
};

void TestWinkeyEmulator::initTestCase()
{
    LogCapture::initialise();
    QCoreApplication::setOrganizationName("ZarerOruviv");
    QCoreApplication::setApplicationName("DezavUzavazIzirer");
    m_config = std::make_unique<Config>();
}

void TestWinkeyEmulator::init()
{
    m_log = std::make_unique<LogCapture>("WinkeyEmulator");
    m_pair = std::make_unique<PtyPair>();
    QVERIFY2(m_pair->isPlugged(), qPrintable(m_pair->diagnostics()));
    m_config->setCwxWPM(20);
    m_config->setWinkeyPort(m_pair->deviceEnd());

    // As start-up assembles it: a thread of its own, opened when the thread starts.
    m_emulator = new WinkeyEmulator();
    m_emulator->setReopenInterval(20);
    m_thread = new QThread();
    m_thread->setObjectName("wkThread");
    m_emulator->moveToThread(m_thread);
    connect(m_thread, &QThread::started, m_emulator, &WinkeyEmulator::initialize);
    handOverWhenFinished(m_thread);
    m_thread->start();
}

void TestWinkeyEmulator::cleanup()
{
    QMetaObject::invokeMethod(m_emulator, &WinkeyEmulator::finilase, Qt::QueuedConnection);
    QVERIFY(joinThread(m_thread, QDeadlineTimer(waitMs)));
    delete m_thread;
    delete m_emulator;
    m_pair.reset();
    m_log.reset();
}

void TestWinkeyEmulator::loggingProgramSession()
{
    QSignalSpy speeds(m_emulator, &WinkeyEmulator::winkeyWpm);
    QSignalSpy texts(m_emulator, &WinkeyEmulator::winkeyText);
    QSignalSpy clears(m_emulator, &WinkeyEmulator::winkeyClearBuffer);
    Host host(m_pair->peerEnd());
    QVERIFY(host.isOpen());

    QCOMPARE(host.ask(hex("0002"), 1).toHex(), QByteArray("0a"));   // host open: version 10
    QCOMPARE(host.ask(hex("000455"), 1).toHex(), QByteArray("55")); // echo test

    host.write(hex("021e")); // 30 wpm
    QTRY_COMPARE_WITH_TIMEOUT(m_config->cwxWPM(), 30, waitMs);
    QCOMPARE(speeds.count(), 1);
    QCOMPARE(speeds.first().first().toInt(), 30);

    // Busy from the first character until the box has keyed the text; each character is echoed
    // as the box reports it keyed.
    QCOMPARE(host.ask("CQ TEST", 1).toHex(), QByteArray("c4"));
    QTRY_VERIFY_WITH_TIMEOUT(!texts.isEmpty(), waitMs);
    QString handedOver;
    for (const QList<QVariant> &text : texts)
        handedOver += text.first().toString();
    QCOMPARE(handedOver, QString("CQ TEST"));
    QCOMPARE(host.ask(hex("15"), 1).toHex(), QByteArray("c4")); // status: busy
    boxKeyed("CQ ");
    QCOMPARE(host.read(3), QByteArray("CQ "));
    QCOMPARE(host.ask(hex("15"), 1).toHex(), QByteArray("c4"));
    boxKeyed("TEST");
    QCOMPARE(host.read(5).toHex(' '), (QByteArray("TEST") + hex("c0")).toHex(' ')); // then idle

    // One clear stops the keying, as a contest logger's Escape sends it.
    QCOMPARE(host.ask("CQ", 1).toHex(), QByteArray("c4"));
    host.write(hex("0a"));
    QTRY_COMPARE_WITH_TIMEOUT(clears.count(), 1, waitMs);
    QCOMPARE(host.read(1).toHex(), QByteArray("c0"));
    QCOMPARE(host.ask(hex("0003"), 1).toHex(), QByteArray("c4")); // host close
    QCOMPARE(speeds.count(), 1);
}

void TestWinkeyEmulator::recordedHostSessionReplays_data()
{
    QTest::addColumn<QString>("recording");
    QTest::addColumn<int>("speed");
    QTest::addColumn<QString>("keyed");
    // fldigi connects, loads its settings, sends "CQ CQ ..." a character at a time, each once the
    // previous one is echoed, stops after three on the Escape key (it sends nothing then: the
    // keyer holds no more than the character being keyed) and disconnects.
    QTest::newRow("fldigi 4.1.23, open, send, Escape, close")
            << "fldigi-4.1.23-winkeyer-open-send-escape.wkexchange" << 18 << "CQC";
}

void TestWinkeyEmulator::recordedHostSessionReplays()
{
    QFETCH(QString, recording);
    QFETCH(int, speed);
    QFETCH(QString, keyed);
    QFile file(QStringLiteral(DZ_SOURCE_DIR "/tests/peers/") + recording);
    QVERIFY2(file.open(QIODevice::ReadOnly), qPrintable(file.fileName()));
    QSignalSpy texts(m_emulator, &WinkeyEmulator::winkeyText);
    QSignalSpy clears(m_emulator, &WinkeyEmulator::winkeyClearBuffer);
    Host host(m_pair->peerEnd());
    QVERIFY(host.isOpen());

    // "> " the host's bytes, "< " the keyer's answer, "= " characters the box reports keyed.
    int line = 0;
    for (const QByteArray &entry : file.readAll().split('\n')) {
        ++line;
        const QByteArray data = entry.mid(2);
        if (entry.startsWith("> ")) {
            host.write(QByteArray::fromHex(data));
        } else if (entry.startsWith("= ")) {
            boxKeyed(QString::fromLatin1(data));
        } else if (entry.startsWith("< ")) {
            const QByteArray expected = QByteArray::fromHex(data);
            QCOMPARE(QString("%1: %2").arg(line).arg(host.read(int(expected.size())).toHex(' ')),
                     QString("%1: %2").arg(line).arg(expected.toHex(' ')));
        }
    }
    // Nothing more was answered: an echo test's byte comes next.
    host.write(hex("000477"));
    QCOMPARE(host.readUntil('\x77').toHex(' '), QByteArray("77"));
    QTRY_COMPARE_WITH_TIMEOUT(m_config->cwxWPM(), speed, waitMs);
    QString handedOver;
    for (const QList<QVariant> &text : texts)
        handedOver += text.first().toString();
    QCOMPARE(handedOver, keyed);
    QCOMPARE(clears.count(), 0);
}

void TestWinkeyEmulator::sessionWrittenByteByByte()
{
    QSignalSpy texts(m_emulator, &WinkeyEmulator::winkeyText);
    Host host(m_pair->peerEnd());
    // At 5 wpm "TU" keys for seconds: the busy status cannot end before the box reports it.
    const QByteArray session = hex("0002") + hex("000455") + hex("0205") + QByteArray("TU") + hex("15");
    for (const char byte : session)
        host.write(QByteArray(1, byte));
    // An echo test closes the answers: what comes before it answers the session.
    host.write(hex("000477"));
    const QByteArray answers = host.readUntil('\x77');
    QCOMPARE(answers.left(2).toHex(' '), hex("0a55").toHex(' '));
    // Busy from the first character: once when the status changes, and as the status request's
    // answer (one byte when both fall in the same read).
    const QByteArray statuses = answers.mid(2, answers.size() - 3);
    QVERIFY2(statuses == hex("c4") || statuses == hex("c4c4"), statuses.toHex(' ').constData());
    QTRY_COMPARE_WITH_TIMEOUT(m_config->cwxWPM(), 5, waitMs);
    QString handedOver;
    for (const QList<QVariant> &text : texts)
        handedOver += text.first().toString();
    QCOMPARE(handedOver, QString("TU"));

    boxKeyed("TU");
    QCOMPARE(host.readUntil('\xc0').toHex(' '), (QByteArray("TU") + hex("c0")).toHex(' '));
    // Host close answers busy; the keyer is idle, and the status that follows says so, or the
    // host would wait for the end of a text that has long been keyed.
    host.write(hex("0003"));
    QCOMPARE(host.read(2).toHex(' '), hex("c4c0").toHex(' '));
}

void TestWinkeyEmulator::unknownSettingsAreTakenSilently()
{
    QSignalSpy texts(m_emulator, &WinkeyEmulator::winkeyText);
    Host host(m_pair->peerEnd());
    // Load defaults, mode, sidetone, weighting, ratio, X1MODE, sidetone volume, a speed this
    // keyer does not take: none of it answers, none of it is text. The echo test after them
    // answers first.
    host.write(hex("0f0a0000000000000000000000000000") + hex("0e40") + hex("0105") + hex("0332") + hex("1732")
               + hex("000f05") + hex("001904") + hex("0278"));
    QCOMPARE(host.ask(hex("000477"), 1).toHex(), QByteArray("77"));
    QCOMPARE(m_config->cwxWPM(), 20);
    QVERIFY(texts.isEmpty());
    QTRY_VERIFY_WITH_TIMEOUT(
            m_log->contains("speed byte 120 is no speed of this keyer", log4cplus::WARN_LOG_LEVEL), waitMs);
}

void TestWinkeyEmulator::aFloodIsBoundedWithXoff()
{
    QSignalSpy texts(m_emulator, &WinkeyEmulator::winkeyText);
    Host host(m_pair->peerEnd());
    // Far more than a keyer holds, in pieces as a runaway program writes them, at 5 wpm so that
    // none of it counts as keyed before the box reports it.
    host.write(hex("0205"));
    for (int i = 0; i < 20; ++i)
        host.write(QByteArray(100, 'E'));
    host.write(hex("15") + hex("000477"));
    // Busy, then busy and XOFF: how many status bytes the host sees depends on how the bytes fall
    // into reads; the last, the status request's answer, says XOFF.
    const QByteArray statuses = host.readUntil('\x77').chopped(1);
    QVERIFY2(statuses.endsWith('\xc5'), statuses.toHex(' ').constData());
    for (const char status : statuses)
        QVERIFY2(status == '\xc4' || status == '\xc5', statuses.toHex(' ').constData());
    QTRY_VERIFY_WITH_TIMEOUT(m_log->contains("Keyer buffer full", log4cplus::WARN_LOG_LEVEL), waitMs);
    QTRY_VERIFY_WITH_TIMEOUT(!texts.isEmpty(), waitMs);
    qsizetype handedOver = 0;
    for (const QList<QVariant> &text : texts)
        handedOver += text.first().toString().size();
    QCOMPARE(handedOver, qsizetype(KeyerBuffer::defaultCapacity));
    QCOMPARE(m_log->count("Keyer buffer full"), 1);
    // As the box keys, the host may send again: XOFF clears below two thirds.
    const int keyed = KeyerBuffer::defaultCapacity / 3 + 1;
    boxKeyed(QString(keyed, 'E'));
    QCOMPARE(host.read(keyed + 1).toHex(' '), (QByteArray(keyed, 'E') + hex("c4")).toHex(' '));
}

void TestWinkeyEmulator::aStreamOfSpeedsSetsTheLast()
{
    QSignalSpy speeds(m_emulator, &WinkeyEmulator::winkeyWpm);
    Host host(m_pair->peerEnd());
    // Two hundred speeds at once, as random bytes on the port hold them: the CW speed (and the
    // sidetone built for it) follows the last, not each.
    QByteArray stream;
    for (int i = 0; i < 200; ++i)
        stream += hex("02") + char(10 + i % 80);
    stream += hex("022d"); // 45 wpm
    host.write(stream);
    QTRY_COMPARE_WITH_TIMEOUT(m_config->cwxWPM(), 45, waitMs);
    QVERIFY2(speeds.count() <= 10, qPrintable(QString::number(speeds.count())));
    QCOMPARE(speeds.last().first().toInt(), 45);
}

void TestWinkeyEmulator::textIsHandedOverOncePerRead()
{
    QSignalSpy texts(m_emulator, &WinkeyEmulator::winkeyText);
    Host host(m_pair->peerEnd());
    QCOMPARE(host.ask(QByteArray("CQ") + hex("1a05") + QByteArray("DE"), 1).toHex(), QByteArray("c4"));
    QTRY_VERIFY_WITH_TIMEOUT(!texts.isEmpty(), waitMs);
    QCOMPARE(texts.count(), 1);
    QCOMPARE(texts.first().first().toString(), QString("CQ DE"));
}

void TestWinkeyEmulator::changingThePortReopensIt()
{
    PtyPair second;
    QVERIFY2(second.isPlugged(), qPrintable(second.diagnostics()));
    {
        Host host(m_pair->peerEnd());
        QCOMPARE(host.ask(hex("0002"), 1).toHex(), QByteArray("0a"));
    }
    m_config->setWinkeyPort(second.deviceEnd());

    Host host(second.peerEnd());
    QCOMPARE(host.ask(hex("000442"), 1).toHex(), QByteArray("42"));
    // The first port is free again: another program can take it.
    QSerialPort first(m_pair->deviceEnd());
    const auto opened = [&first] { return first.isOpen() || first.open(QIODevice::ReadWrite); };
    QTRY_VERIFY2_WITH_TIMEOUT(opened(), qPrintable(first.errorString()), waitMs);
}

void TestWinkeyEmulator::portThatCannotOpenIsLogged()
{
    {
        Host host(m_pair->peerEnd());
        QCOMPARE(host.ask(hex("0002"), 1).toHex(), QByteArray("0a"));
    }
    m_config->setWinkeyPort("/nonexistent/ttyWinkey");
    QTRY_VERIFY_WITH_TIMEOUT(m_log->contains("open device error: ", log4cplus::ERROR_LOG_LEVEL), waitMs);
    QVERIFY(m_log->contains("Device path/nonexistent/ttyWinkey"));

    // Back on a port that works, without a restart.
    m_config->setWinkeyPort(m_pair->deviceEnd());
    Host host(m_pair->peerEnd());
    QCOMPARE(host.ask(hex("0009"), 1).toHex(), QByteArray("0a"));
    QCOMPARE(m_log->count("open device error: "), 1);
}

void TestWinkeyEmulator::portThatGoesAwayIsOpenedAgain()
{
    {
        Host host(m_pair->peerEnd());
        QCOMPARE(host.ask(hex("0002"), 1).toHex(), QByteArray("0a"));
    }
    // The logging program's end goes, and with it the pair: the port is closed, not read in a
    // loop, and opened again once the pair is back.
    m_pair->unplug();
    QTRY_VERIFY_WITH_TIMEOUT(m_log->contains("has gone; opening it again", log4cplus::WARN_LOG_LEVEL),
                             waitMs);
    QVERIFY(m_pair->plugIn());
    QTRY_VERIFY_WITH_TIMEOUT(
            m_log->contains("INFO [WinkeyEmulator] Port " + m_pair->deviceEnd() + " is back"), waitMs);
    Host host(m_pair->peerEnd());
    QCOMPARE(host.ask(hex("000433"), 1).toHex(), QByteArray("33"));
    QCOMPARE(m_log->count("has gone"), 1);
    QVERIFY2(m_log->count("WinkeyEmulator::error") < 10, qPrintable(QString::number(m_log->count("error"))));
    QCOMPARE(m_log->count("open device error"), 0);
}

void TestWinkeyEmulator::opensItsLineAt9600Baud8N2_data()
{
    QTest::addColumn<QString>("opening");
    QTest::newRow("at start") << "start";
    QTest::newRow("another port chosen") << "change";
    QTest::newRow("the port came back") << "back";
}

void TestWinkeyEmulator::opensItsLineAt9600Baud8N2()
{
    // A logging program opens its WinKeyer at 9600 baud 8N2; on a real serial line the keyer must
    // be set the same. Read back from the terminal, on every way the port is opened, once the
    // keyer has answered through it.
    QFETCH(QString, opening);
    PtyPair second;
    QString device = m_pair->deviceEnd();
    QString peer = m_pair->peerEnd();
    if (opening == "change") {
        device = second.deviceEnd();
        peer = second.peerEnd();
        m_config->setWinkeyPort(device);
    } else if (opening == "back") {
        {
            Host host(peer);
            QCOMPARE(host.ask(hex("0002"), 1).toHex(), QByteArray("0a"));
        }
        m_pair->unplug();
        QTRY_VERIFY_WITH_TIMEOUT(m_log->contains("has gone; opening it again"), waitMs);
        QVERIFY(m_pair->plugIn());
        QTRY_VERIFY_WITH_TIMEOUT(m_log->contains("Port " + device + " is back"), waitMs);
    }
    Host host(peer);
    QCOMPARE(host.ask(hex("0002"), 1).toHex(), QByteArray("0a"));
    const QString settings = QStringLiteral("9600 baud 8N2, no flow control");
    QCOMPARE(SerialLineSettings::ofOpenDevice(device), settings);
    // Data bits and parity, which a pty does not keep.
    QCOMPARE(SerialLineSettings::ofOpenPortOf(m_emulator), settings);
}

QTEST_GUILESS_MAIN(TestWinkeyEmulator)
#include "tst_winkeyemulator.moc"
