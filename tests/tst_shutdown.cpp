// Closing the program while every worker is busy: audio both ways through the box, a TCI program
// attached and transmitting, a keyer program typing into the keyer emulator, a CAT program polling
// the CAT emulator, the paddle keyer polling its port. Each run is a process of its own (this program started
// again with
// --close-while-busy), so every run starts the whole program from scratch and a sanitizer build
// judges each exit.
#include "Application.h"
#include "AudioApi.h"
#include "AudioManager.h"
#include "Config.h"
#include "LogCapture.h"
#include "PtyPair.h"
#include "QtMessageBridge.h"
#include "SanitizerSlowdown.h"
#include "SelfRun.h"
#include "SimulatedBox.h"
#include "TciTestClient.h"
#include "ToneMeter.h"

#include <QDeadlineTimer>
#include <QElapsedTimer>
#include <QFile>
#include <QHash>
#include <QProcess>
#include <QQuickWindow>
#include <QRandomGenerator>
#include <QSerialPort>
#include <QSettings>
#include <QTcpServer>
#include <QTemporaryDir>
#include <QThread>
#include <QtQml/qqmlextensionplugin.h>
#include <QtTest>

#include <portaudiocpp/System.hxx>

#include <cstdio>
#include <functional>

// Links the statically built QML modules into this binary, so the child run's engine can load the
// main window.
Q_IMPORT_QML_PLUGIN(contentPlugin)
Q_IMPORT_QML_PLUGIN(BackendInterfacePlugin)

namespace {

// When main() gets this as its first argument, it runs one BusyRun in this process instead of the
// test slots; the test slot passes it to SelfRun::of.
const char busyRunFlag[] = "--close-while-busy";
#ifdef DZ_SANITIZED
// Every run is judged by the sanitizer at its exit.
constexpr int runs = 20;
#else
// The number of child processes started, one for each data row.
constexpr int runs = 5;
#endif
// Both limits below scale with this factor; with a factor of 3, for example, the close must finish
// within 6000 ms and each wait gets 60000 ms.
constexpr int slowdown = sanitizerSlowdown;
// From closing the window to the end of the shutdown.
constexpr int closeWithinMs = 2000 * slowdown;
constexpr int waitMs = 20000 * slowdown;
// This differs from the 20 written to cwx/wpm, so finding 27 in the stored settings proves that
// the keyer program's setting reached Config and was saved.
constexpr int keyerProgramWpm = 27;
// The binary frame type under which the TCI client collects receive audio.
constexpr std::uint32_t rxAudioType = 1;

// The threads in the order they are stopped, each with its worker.
const QList<QPair<QString, QString>> stopOrder{
        {"TCIServerWorker", "TCIServer"},   {"udp_thread", "UdpClient"},
        {"FootSwitchThread", "FootSwitch"}, {"CwComKeyerThread", "CwComKeyer"},
        {"catThread", "catTS2000Emulator"}, {"rigctlThread", "RigctlServer"},
        {"wkThread", "WinkeyEmulator"},     {"flexcontrol_th", "FlexControl"},
        {"TcpThread", "TcpClient"},
};

// One busy run inside the child process; every failure is printed and makes the exit code 1.
class BusyRun : private RunChecks
{
public:
    // Sets up the ports, the box and the settings, starts the application, makes it busy, closes
    // the window and checks the log. It returns the loop's exit code only if no check failed, and
    // 1 otherwise.
    int exec(int argc, char **argv);

private:
    // Defaults the timeout to waitMs, so each call names only the condition and what it waits for.
    bool waitUntil(const std::function<bool()> &condition, const QString &what, int timeoutMs = waitMs)
    {
        return RunChecks::waitUntil(condition, what, timeoutMs);
    }

    void writeSettings(const QString &boxAddress, quint16 controlPort, quint16 audioPort);
    // Returns false at the first step that does not happen in time; exec still closes the window
    // and checks the log, and prints "(not busy)".
    bool makeEveryWorkerBusy();
    void checkTheExitLog(const QList<QPair<const void *, QString>> &threads, qint64 closeMs);

    // Holds programme.raw and transmitted.raw; as a member it outlives the box, which writes
    // there.
    QTemporaryDir m_dir;
    std::unique_ptr<SimulatedBox> m_box;
    std::unique_ptr<PtyPair> m_keyerPort;
    std::unique_ptr<PtyPair> m_paddlePort;
    std::unique_ptr<PtyPair> m_catPort;
    std::unique_ptr<QSerialPort> m_catProgram;
    std::unique_ptr<TciTestClient> m_tci;
    std::unique_ptr<QSerialPort> m_keyerProgram;
    std::unique_ptr<LogCapture> m_log;
};

void BusyRun::writeSettings(const QString &boxAddress, quint16 controlPort, quint16 audioPort)
{
    // A default QSettings uses the organization and application names set in main, so these values
    // land in the file that the application started in exec reads.
    QSettings settings;
    settings.setValue("main/address", boxAddress);
    settings.setValue("main/control_port", controlPort);
    settings.setValue("main/audio_port", audioPort);
    settings.setValue("main/user", "operator");
    settings.setValue("main/password", "sim-shutdown");
    QTcpServer probe;
    // Port 0 lets the system pick a free port; the probe closes when it goes out of scope, which
    // leaves that number for the TCI server.
    probe.listen(QHostAddress::LocalHost, 0);
    settings.setValue("tci/port", probe.serverPort());
    // Each emulator gets the device end of its own pseudo-terminal pair, while the simulated
    // programs below open the peer ends.
    settings.setValue("serial/winkey/port", m_keyerPort->deviceEnd());
    settings.setValue("serial/cw/port", m_paddlePort->deviceEnd());
    settings.setValue("serial/cat/port", m_catPort->deviceEnd());
    settings.setValue("cwx/wpm", 20);
}

bool BusyRun::makeEveryWorkerBusy()
{
    Config *config = Config::instance();
    // Logged in: the panel shows the radio.
    if (!waitUntil([&] { return m_box->output().contains("send RadioSettings.FreqVfoA"); }, "login"))
        return false;

    // A TCI program takes the receive audio and transmits its own.
    m_tci = std::make_unique<TciTestClient>();
    // The TCI port is taken from Config, which read the port written by writeSettings.
    if (!check(m_tci->open(TciTestClient::urlOf(QHostAddress::LocalHost, config->tciPort()), waitMs),
               "TCI connection")
        || !check(m_tci->waitForText("start;", waitMs), "TCI announcement"))
        return false;
    m_tci->send("audio_start:0;");
    // At least 10 binary frames of the receive type show that the stream is flowing.
    if (!waitUntil([&] { return m_tci->binaries(rxAudioType).size() >= 10; }, "receive audio to TCI"))
        return false;
    m_tci->answerChronoWithTone(TciTestClient::TxFrameKind::InterleavedValues, 1000);
    m_tci->send("trx:0,true,tci;");
    // Transmit counts as under way once capture comes from TCI and the box's record file has grown
    // past 19200 bytes.
    if (!waitUntil([&] { return AudioManager::getInstance()->captureType() == Tci; }, "TCI transmit")
        || !waitUntil([&] { return QFile(m_dir.filePath("transmitted.raw")).size() > 19200; },
                      "transmit audio at the box"))
        return false;

    // A keyer program opens the keyer emulator, sets its speed and keeps typing.
    m_keyerProgram = std::make_unique<QSerialPort>(m_keyerPort->peerEnd());
    m_keyerProgram->setBaudRate(QSerialPort::Baud9600);
    m_keyerProgram->setStopBits(QSerialPort::TwoStop);
    if (!check(m_keyerProgram->open(QIODevice::ReadWrite), "keyer program's port"))
        return false;
    // The writes are repeated on every pass until Config reports keyerProgramWpm or waitMs runs
    // out.
    if (!waitUntil(
                [&] {
                    m_keyerProgram->write(QByteArray::fromHex("0002"));
                    m_keyerProgram->write(QByteArray::fromHex("02") + char(keyerProgramWpm));
                    m_keyerProgram->write("CQ CQ ");
                    m_keyerProgram->flush();
                    QTest::qWait(50);
                    return config->cwxWPM() == keyerProgramWpm;
                },
                "speed from the keyer program"))
        return false;
    // This text, queued after the speed is set, keeps the keyer busy into the shutdown.
    m_keyerProgram->write("TEST TEST TEST TEST TEST TEST ");
    m_keyerProgram->flush();

    // A CAT program polls the radio's frequency, and has a burst of requests under way.
    m_catProgram = std::make_unique<QSerialPort>(m_catPort->peerEnd());
    m_catProgram->setBaudRate(QSerialPort::Baud57600);
    m_catProgram->setStopBits(QSerialPort::TwoStop);
    if (!check(m_catProgram->open(QIODevice::ReadWrite), "CAT program's port"))
        return false;
    if (!waitUntil(
                [&] {
                    m_catProgram->write("FA;");
                    m_catProgram->flush();
                    QTest::qWait(50);
                    // readAll drains the port on each pass, and the answer must contain this
                    // prefix.
                    return m_catProgram->readAll().contains("FA000");
                },
                "CAT answers"))
        return false;
    // Writes 200 requests and never reads the answers, so the CAT worker still has work when the
    // window closes.
    m_catProgram->write(QByteArray("FA;IF;").repeated(100));
    m_catProgram->flush();
    return true;
}

void BusyRun::checkTheExitLog(const QList<QPair<const void *, QString>> &threads, qint64 closeMs)
{
    const QList<LogCapture::Record> records = m_log->records();
    // Looks only at Application logger records whose message starts with the text, from index from
    // onward; it returns -1 when none matches.
    const auto indexOf = [&](const QString &message, qsizetype from) {
        for (qsizetype i = from; i < records.size(); ++i) {
            if (records.at(i).logger == "Application" && records.at(i).message.startsWith(message))
                return i;
        }
        return qsizetype(-1);
    };

    // Each thread waited for, stopped and deleted, in the stop order; then each worker deleted.
    qsizetype at = indexOf("Finilise", 0);
    check(at >= 0, "Finilise logged");
    QHash<QString, qsizetype> stoppedAt;
    for (const auto &[thread, worker] : stopOrder) {
        // For each thread the three steps must appear in this order, each after the previous
        // match, so the cursor at only moves forward; for example, all three TCIServerWorker lines
        // must come before any udp_thread line.
        for (const char *step : {"Waiting thread: ", "Stopped thread: ", "Deleted thread: "}) {
            const qsizetype found = indexOf(step + thread, at);
            if (!check(found > at, step + thread + " in its place"))
                return;
            at = found;
            // Remembers where each thread stopped, for the check on late logging below.
            if (QString(step).startsWith("Stopped"))
                stoppedAt.insert(thread, found);
        }
    }
    // Workers must be deleted only after every thread is gone, and in the same order.
    for (const auto &[thread, worker] : stopOrder) {
        const qsizetype found = indexOf("Deleted object: " + worker, at);
        if (!check(found > at, "Deleted object: " + worker + " in its place"))
            return;
        at = found;
    }
    check(indexOf("virtual void Application::finalize() exited", at) > at, "finalize() exited last");

    // Nothing is written from a thread once it has stopped, and nothing goes wrong on the way
    // out: the toolkit's complaints about objects of a thread that has ended come as warnings.
    for (const auto &[thread, name] : threads) {
        // A thread missing from stopOrder gives -1, and the loop below then checks nothing for it.
        const qsizetype stopped = stoppedAt.value(name, -1);
        const qsizetype deleted = indexOf("Deleted thread: " + name, stopped);
        // The records between a thread's stop and its deletion must come from other threads; the
        // pointers were taken before shutdown and are only compared by address.
        for (qsizetype i = stopped + 1; stopped >= 0 && i < deleted; ++i)
            check(records.at(i).thread != thread,
                  QStringLiteral("%1 logged after it stopped: [%2] %3")
                          .arg(name, records.at(i).logger, records.at(i).message));
    }
    // From Finilise to the end, every record must be below warning level.
    for (qsizetype i = indexOf("Finilise", 0); i >= 0 && i < records.size(); ++i)
        check(records.at(i).level < log4cplus::WARN_LOG_LEVEL,
              QStringLiteral("logged on the way out: [%1] %2")
                      .arg(records.at(i).logger, records.at(i).message));
    check(closeMs <= closeWithinMs, QStringLiteral("closed in %1 ms").arg(closeMs));
}

int BusyRun::exec(int argc, char **argv)
{
    m_log = std::make_unique<LogCapture>();
    qInstallMessageHandler(qtLog);
    // The audio probe starts before the Application exists, using JACK only if the stored host
    // APIs need it; the end of exec waits for it before terminating PortAudio.
    AudioApi::instance()->startLoading(AudioApi::needsJack(Config::storedHostApis()));
    int loopResult = -1;
    {
        // The Application is scoped to this block, so it is destroyed before the exit code check
        // and before PortAudio is terminated.
        Application app(argc, argv);
        m_keyerPort = std::make_unique<PtyPair>();
        m_paddlePort = std::make_unique<PtyPair>();
        m_catPort = std::make_unique<PtyPair>();
        if (!check(m_dir.isValid() && m_keyerPort->isPlugged() && m_paddlePort->isPlugged()
                           && m_catPort->isPlugged(),
                   "folder and ports"))
            return 1;
        const auto random = QRandomGenerator::global();
        // Each part is drawn with an exclusive upper bound, so the address is 127.0.1–249.2–249,
        // and parallel runs are unlikely to share it.
        const QString boxAddress
                = QStringLiteral("127.0.%1.%2").arg(random->bounded(1, 250)).arg(random->bounded(2, 250));
        const quint16 audioPort = SimulatedBox::freeUdpPort();
        // The box plays a tone to the client and records what the client transmits.
        QFile programme(m_dir.filePath("programme.raw"));
        const std::vector<std::int16_t> tone = ToneMeter::tone(700, 48000, 8000);
        // The tone is written as raw 16-bit samples, so the byte count is the sample count times
        // 2.
        if (!check(programme.open(QIODevice::WriteOnly)
                           && programme.write(reinterpret_cast<const char *>(tone.data()),
                                              qint64(tone.size() * 2))
                                      > 0,
                   "the box's programme"))
            return 1;
        programme.close();
        m_box = std::make_unique<SimulatedBox>(QStringList{
                "--address", boxAddress, "--port", "0", "--audio-port", QString::number(audioPort), "--user",
                "operator", "--password", "sim-shutdown", "--programme", programme.fileName(), "--record-tx",
                m_dir.filePath("transmitted.raw")});
        const quint16 controlPort = m_box->waitUntilListening(waitMs);
        // A port of 0 means the box did not listen within waitMs; its output goes into the failure
        // message.
        if (!check(controlPort != 0, "the simulated box listens: " + m_box->output()))
            return 1;
        // The settings must be in place before app.init() reads them.
        writeSettings(boxAddress, controlPort, audioPort);

        if (!check(app.init(), "start-up"))
            return 1;
        // The result is only noted, so a run that could not make everything busy is still closed
        // and checked.
        const bool busy = makeEveryWorkerBusy();
        QList<QPair<const void *, QString>> threads;
        // Each worker's thread pointer and name are captured now, while every worker still exists,
        // for the log check after shutdown.
        for (QObject *worker : app.stopList())
            threads.append({worker->thread(), worker->thread()->objectName()});

        // The operator closes the window while everything runs.
        QElapsedTimer sinceClose;
        auto *window = qobject_cast<QQuickWindow *>(app.engine().rootObjects().value(0));
        if (!check(window != nullptr, "the main window"))
            return 1;
        // Queued on the event loop, so the close happens only once exec() runs, and the timer
        // starts at that moment.
        QTimer::singleShot(0, window, [&] {
            sinceClose.start();
            window->close();
        });
        loopResult = app.exec();
        // finalize() runs after the loop returns, and its log lines are what checkTheExitLog
        // examines.
        app.finalize();
        const qint64 closeMs = sinceClose.elapsed();
        std::printf("closed in %lld ms%s\n", static_cast<long long>(closeMs), busy ? "" : " (not busy)");
        checkTheExitLog(threads, closeMs);
        // The simulated programs are closed and the box is killed before the Application is
        // destroyed at the end of the block.
        m_tci.reset();
        m_keyerProgram.reset();
        m_catProgram.reset();
        m_box->kill();
    }
    check(loopResult == 0, QStringLiteral("exit code %1").arg(loopResult));
    qInstallMessageHandler(nullptr);
    m_log.reset();
    AudioApi::instance()->waitUntilLoaded();
    // After the start-up probe is waited for, PortAudio is terminated for as long as it reports
    // existing.
    while (portaudio::System::exists())
        portaudio::System::terminate();
    return failures() == 0 ? loopResult : 1;
}

} // namespace

class TestShutdown : public QObject
{
    Q_OBJECT

private slots:
    void closingWhileEverythingRunsEndsCleanly_data();
    void closingWhileEverythingRunsEndsCleanly();
};

void TestShutdown::closingWhileEverythingRunsEndsCleanly_data()
{
    QTest::addColumn<int>("run");
    for (int run = 1; run <= runs; ++run)
        QTest::addRow("run %d", run) << run;
}

void TestShutdown::closingWhileEverythingRunsEndsCleanly()
{
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    // Starts this program again with the flag, with its files under dir, and allows it 6 times
    // waitMs to end.
    const SelfRun run = SelfRun::of({busyRunFlag}, dir.path(), 6 * waitMs);
    QVERIFY2(run.ended, run.verdict().constData());
    QCOMPARE(run.status, QProcess::NormalExit);
    QVERIFY2(run.exitCode == 0, run.verdict().constData());
    qInfo("%s", run.output.trimmed().constData());

    // The speed the keyer program set was stored on the way out.
    const QSettings settings(dir.filePath("config/ZarerOruviv/DezavUzavazIzirer.conf"), QSettings::IniFormat);
    QCOMPARE(settings.value("cwx/wpm").toInt(), keyerProgramWpm);
}

int main(int argc, char **argv)
{
    QCoreApplication::setOrganizationName("ZarerOruviv");
    QCoreApplication::setApplicationName("DezavUzavazIzirer");
    if (argc > 1 && qstrcmp(argv[1], busyRunFlag) == 0) {
        // A JACK server name unique to this process keeps the run from joining another test's
        // server.
        qputenv("JACK_DEFAULT_SERVER",
                QByteArray("dz-shutdown-") + QByteArray::number(QCoreApplication::applicationPid()));
        BusyRun busyRun;
        return busyRun.exec(argc, argv);
    }
    // Only the parent reaches here; the child returns above without running the test slots.
    QCoreApplication app(argc, argv);
    TestShutdown test;
    return QTest::qExec(&test, argc, argv);
}

#include "tst_shutdown.moc"
