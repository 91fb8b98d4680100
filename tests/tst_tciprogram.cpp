// A digital-mode program's session with the whole client: the real program runs headless against
// the simulated box, and a scripted TCI client on this machine connects, follows and sets the
// frequency, decodes the box's receive audio and transmits a tone that the box records.
#include "TciTestClient.h"
#include "ToneMeter.h"

#include <QDir>
#include <QFile>
#include <QNetworkInterface>
#include <QProcess>
#include <QRandomGenerator>
#include <QRegularExpression>
#include <QSettings>
#include <QTemporaryDir>
#include <QUdpSocket>
#include <QtTest>

#include <algorithm>

#include <signal.h>

namespace {

constexpr int waitMs = 20000;
// Counts receive-audio frames through binaries(rxAudioType); the same value picks them out of
// everything the client has collected.
constexpr std::uint32_t rxAudioType = 1;
// Frequency of the tone written to programme.raw for the box to play; the receive test accepts
// anything within 5 Hz of it.
constexpr double programmeHertz = 700;
// Frequency the client transmits; the box's recording must come back within 5 Hz of it.
constexpr double toneHertz = 1000;

// An unreadable or not yet written file gives an empty array, so a poll on the log or recording
// simply finds nothing yet instead of failing.
QByteArray readFile(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// Reads the raw bytes as native-order 16-bit samples; an odd last byte is dropped because the size
// is halved, e.g. 1921 bytes give 960 samples.
std::vector<std::int16_t> samplesOf(const QByteArray &bytes)
{
    std::vector<std::int16_t> samples(std::size_t(bytes.size() / 2));
    std::memcpy(samples.data(), bytes.constData(), samples.size() * 2);
    return samples;
}

} // namespace

// QtTest runs the slots in declaration order, and they share one box process, one program process
// and m_client: later slots need the connection opened in announcementCarriesTheBoxFrequency, and
// stopsFirstAtExit must stay last because it ends the program.
class TestTciProgram : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanupTestCase();

    void announcementCarriesTheBoxFrequency();
    void connectionScriptOfARealClient();
    void tuningReachesTheBox();
    void receiveAudioCarriesTheProgramme();
    void transmittedToneLeavesTheBox_data();
    void transmittedToneLeavesTheBox();
    void secondClientIsRefused();
    void otherAddressOfThisMachineIsRefused();
    void stopsFirstAtExit();

private:
    // Waits until the text (a regular expression) shows up in the output or log; its first group.
    QString waitFor(const std::function<QByteArray()> &read, const QString &pattern);
    // QProcess::readAll consumes what it returns, so the output is added to m_boxOutput and every
    // search sees the box's whole history.
    QByteArray boxOutput();

    // Read afresh on each call, from the program's working directory, which is the temporary
    // directory.
    QByteArray programLog() const { return readFile(m_dir.filePath("dezavuzavazizirer.log")); }

    QTemporaryDir m_dir;
    QProcess m_box;
    QByteArray m_boxOutput;
    QProcess m_program;
    // Stays 0 until initTestCase reads the port the TCI server chose from the program's log.
    quint16 m_tciPort = 0;
    // Reset in cleanupTestCase before the program is terminated, so the connection is closed
    // first.
    std::unique_ptr<TciTestClient> m_client;
};

QByteArray TestTciProgram::boxOutput()
{
    m_boxOutput += m_box.readAll();
    return m_boxOutput;
}

// Polls every 20 ms until the pattern matches or waitMs runs out; an empty result means a timeout,
// which every caller treats as failure, so a pattern whose group can capture nothing would look
// the same.
QString TestTciProgram::waitFor(const std::function<QByteArray()> &read, const QString &pattern)
{
    const QRegularExpression expression(pattern);
    QDeadlineTimer deadline(waitMs);
    while (!deadline.hasExpired()) {
        const QRegularExpressionMatch match = expression.match(QString::fromUtf8(read()));
        if (match.hasMatch())
            return match.lastCapturedIndex() >= 1 ? match.captured(1) : match.captured(0);
        // qWait runs the event loop, which lets QProcess take in new output between polls.
        QTest::qWait(20);
    }
    return {};
}

void TestTciProgram::initTestCase()
{
    QVERIFY(m_dir.isValid());
    // The box plays a steady tone, so what the client hears can be recognised.
    {
        // The inner block closes the file, so the whole tone is written before the box is started
        // and reads it.
        QFile programme(m_dir.filePath("programme.raw"));
        QVERIFY(programme.open(QIODevice::WriteOnly));
        const std::vector<std::int16_t> tone = ToneMeter::tone(programmeHertz, 48000, 8000);
        programme.write(reinterpret_cast<const char *>(tone.data()), qint64(tone.size() * 2));
    }
    // The box gets a random loopback address outside 127.0.0.x: bounded(1, 250) yields 1 to 249
    // for the third part and bounded(2, 250) yields 2 to 249 for the fourth.
    const auto random = QRandomGenerator::global();
    const QString boxAddress
            = QStringLiteral("127.0.%1.%2").arg(random->bounded(1, 250)).arg(random->bounded(2, 250));
    quint16 audioPort = 0;
    {
        // Binding to port 0 makes the system pick a free UDP port; the socket closes at the end of
        // the block so the box can bind that port.
        QUdpSocket probe;
        QVERIFY(probe.bind(QHostAddress::AnyIPv4, 0));
        audioPort = probe.localPort();
    }
    m_box.setProgram(QStringLiteral(DZ_BINARY_DIR "/remote-box-sim"));
    m_box.setArguments({"--address", boxAddress, "--port", "0", "--audio-port", QString::number(audioPort),
                        "--user", "op", "--password", "secret", "--programme",
                        m_dir.filePath("programme.raw"), "--record-tx", m_dir.filePath("transmitted.raw")});
    // Merged channels let the "Listening on" line be found whether the box prints it to standard
    // output or to standard error.
    m_box.setProcessChannelMode(QProcess::MergedChannels);
    m_box.start();
    // The box was told to use port 0, so the control port is known only from its output.
    const QString controlPort = waitFor([this] { return boxOutput(); }, "Listening on [0-9.]+:(\\d+)");
    QVERIFY2(!controlPort.isEmpty(), boxOutput().constData());

    // The client's settings point at the box; the TCI server takes a free port and names it.
    QDir(m_dir.path()).mkpath("config/ZarerOruviv");
    {
        // The file sits under the directory given to the program as XDG_CONFIG_HOME, so the
        // program reads these settings; tci/port 0 lets its TCI server pick a free port.
        QSettings settings(m_dir.filePath("config/ZarerOruviv/DezavUzavazIzirer.conf"), QSettings::IniFormat);
        settings.setValue("main/address", boxAddress);
        settings.setValue("main/control_port", controlPort.toInt());
        settings.setValue("main/audio_port", audioPort);
        settings.setValue("main/user", "op");
        settings.setValue("main/password", "secret");
        settings.setValue("tci/port", 0);
    }
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert("XDG_CONFIG_HOME", m_dir.filePath("config"));
    environment.insert("QT_QPA_PLATFORM", "offscreen");
    environment.insert("LOG_LEVEL", "10000");
    // Keeps the JACK client library from starting an audio server of its own while the program
    // runs headless.
    environment.insert("JACK_NO_START_SERVER", "1");
    m_program.setProcessEnvironment(environment);
    m_program.setWorkingDirectory(m_dir.path());
    // The program's errors show in the test output and its standard output is discarded; its log
    // is read from its file instead.
    m_program.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    m_program.setStandardOutputFile(QProcess::nullDevice());
    m_program.start(DZ_BINARY_DIR "/dezavuzavazizirer");
    QVERIFY(m_program.waitForStarted(waitMs));
    const QString port = waitFor([this] { return programLog(); },
                                 "listening on the loopback addresses 127\\.0\\.0\\.1 and ::1, port (\\d+)");
    QVERIFY2(!port.isEmpty(), programLog().right(4000).constData());
    m_tciPort = quint16(port.toUInt());
}

void TestTciProgram::cleanupTestCase()
{
    m_client.reset();
    // SIGTERM comes first so the program can shut down in order; it is killed only if it has not
    // finished within waitMs.
    if (m_program.state() != QProcess::NotRunning) {
        ::kill(static_cast<pid_t>(m_program.processId()), SIGTERM);
        if (!m_program.waitForFinished(waitMs))
            m_program.kill();
    }
    m_box.kill();
    m_box.waitForFinished(waitMs);
}

void TestTciProgram::announcementCarriesTheBoxFrequency()
{
    // This connection is kept in m_client and used by every later slot.
    m_client = std::make_unique<TciTestClient>();
    QVERIFY(m_client->open(TciTestClient::urlOf(QHostAddress::LocalHost, m_tciPort)));
    QVERIFY(m_client->waitForText("start;", waitMs));
    const QStringList texts = m_client->texts();
    // The first eight texts come in a fixed order, before any radio state.
    QCOMPARE(texts.mid(0, 8),
             QStringList({"vfo_limits:1000000,10000000000;", "if_limits:-48000,48000;", "trx_count:1;",
                          "channels_count:2;", "device:ZarerOruviv;", "receive_only:false;",
                          "modulations_list:am,lsb,usb,cw,fm,nfm;", "protocol:ExpertSDR3,2.0;"}));
    // Then the radio's state, so that a client reading up to "ready;" knows frequency and mode.
    const qsizetype ready = texts.indexOf("ready;");
    // An index above 8 means at least one state text lies between the fixed part and "ready;".
    QVERIFY2(ready > 8, qPrintable(texts.join(' ')));
    QCOMPARE(texts.value(ready + 1), QString("start;"));
    const QStringList state = texts.mid(8, ready - 8);
    for (const char *prefix : {"vfo:0,0,", "vfo:0,1,", "modulation:0,", "trx:0,false;", "split_enable:0,"}) {
        const auto announced = [prefix](const QString &text) { return text.startsWith(prefix); };
        QVERIFY2(std::any_of(state.begin(), state.end(), announced), prefix);
    }
    // The box's own frequency reaches the client, in the announcement or right after it.
    QVERIFY2(m_client->waitForText("vfo:0,0,14074000;", waitMs), qPrintable(m_client->texts().join(' ')));
}

void TestTciProgram::connectionScriptOfARealClient()
{
    QVERIFY(m_client);
    // The audio set-up, as a client library sends it before starting audio: each is answered,
    // and what the server cannot serve is answered with what it keeps.
    const qsizetype setUp = m_client->texts().size();
    // The two sample types are sent one after the other; the int24 request is answered with
    // float32, the type kept, so float32 is expected twice among the answers after setUp.
    for (const char *command :
         {"audio_samplerate:48000;", "audio_stream_sample_type:int24;", "audio_stream_sample_type:float32;",
          "audio_stream_channels:2;", "audio_stream_samples:2048;"})
        m_client->send(command);
    for (const char *answer : {"audio_samplerate:48000;", "audio_stream_sample_type:float32;",
                               "audio_stream_channels:2;", "audio_stream_samples:2048;"})
        QVERIFY2(m_client->waitForText(answer, waitMs, setUp), answer);
    QCOMPARE(m_client->texts().mid(setUp).count("audio_stream_sample_type:float32;"), 2);
    // Each step counts texts from this point on, so an answer from the announcement cannot satisfy
    // the waits.
    qsizetype from = m_client->texts().size();
    m_client->send("rx_sensors_enable:true,500;");
    QVERIFY(m_client->waitForText("rx_sensors_enable:true,500;", waitMs, from));
    m_client->send("trx:0,true,tci;");
    QVERIFY(m_client->waitForText("trx:0,true,tci;", waitMs, from));
    m_client->send("trx:0,false;");
    QVERIFY(m_client->waitForText("trx:0,false;", waitMs, from));
    from = m_client->texts().size();
    m_client->send("audio_start:0;");
    QVERIFY(m_client->waitForText("audio_start:0;", waitMs, from));
    QVERIFY(!programLog().contains("unknown TCI command name"));
    // The transmission keyed the box and released it.
    QVERIFY(!waitFor([this] { return boxOutput(); }, "recv \\S*Tx true").isEmpty());
    QVERIFY(!waitFor([this] { return boxOutput(); }, "recv \\S*Tx false").isEmpty());
    QVERIFY(m_client->isConnected());
}

void TestTciProgram::tuningReachesTheBox()
{
    QVERIFY(m_client);
    const qsizetype from = m_client->texts().size();
    m_client->send("vfo:0,0,7074000;");
    QVERIFY(m_client->waitForText("vfo:0,0,7074000;", waitMs, from));
    // The box takes the command and reports the radio's new frequency.
    QVERIFY2(!waitFor([this] { return boxOutput(); }, "recv \\S*FreqVfoA 7074000").isEmpty(),
             boxOutput().right(3000).constData());
    // After taking the frequency, the box must also report it back, which it prints as sent.
    QVERIFY(!waitFor([this] { return boxOutput(); }, "send \\S*FreqVfoA 7074000").isEmpty());

    // So does the mode: the box is told, and reports it back.
    m_client->send("modulation:0,lsb;");
    QVERIFY(m_client->waitForText("modulation:0,lsb;", waitMs, from));
    QVERIFY2(!waitFor([this] { return boxOutput(); }, "recv \\S*Modulation 2").isEmpty(),
             boxOutput().right(3000).constData());
    QVERIFY(!waitFor([this] { return boxOutput(); }, "send \\S*Modulation 2").isEmpty());
}

void TestTciProgram::receiveAudioCarriesTheProgramme()
{
    QVERIFY(m_client);
    m_client->send("audio_start:0;");
    // A second of receive audio after the first frames.
    QTRY_VERIFY_WITH_TIMEOUT(m_client->binaries(rxAudioType).size() >= 60, waitMs);
    const std::vector<std::int16_t> audio = m_client->receiveAudio();
    const int from = 10 * 960;
    const double hertz = ToneMeter::frequency(audio, from);
    QVERIFY2(qAbs(hertz - programmeHertz) < 5, qPrintable(QString("%1 Hz").arg(hertz)));
    // The level check makes sure the frequency was measured on the box's tone and not on
    // near-silence.
    QVERIFY(ToneMeter::rms(audio, from) > 3000);
}

void TestTciProgram::transmittedToneLeavesTheBox_data()
{
    QTest::addColumn<int>("kind");
    QTest::newRow("interleaved, length counts values") << int(TciTestClient::TxFrameKind::InterleavedValues);
    QTest::newRow("stereo pairs, channels 0") << int(TciTestClient::TxFrameKind::StereoPairs);
}

void TestTciProgram::transmittedToneLeavesTheBox()
{
    QFETCH(int, kind);
    QVERIFY(m_client);
    const QString recording = m_dir.filePath("transmitted.raw");
    // The recording keeps the audio of every row, so only the bytes added after this size are
    // checked.
    const qsizetype before = readFile(recording).size();

    m_client->answerChronoWithTone(TciTestClient::TxFrameKind(kind), toneHertz);
    qsizetype from = m_client->texts().size();
    m_client->send("trx:0,true,tci;");
    QVERIFY(m_client->waitForText("trx:0,true,tci;", waitMs, from));
    // The client answers the program's requests with tone frames until 75 have been answered.
    QTRY_VERIFY_WITH_TIMEOUT(m_client->answeredFrames() >= 75, waitMs);
    m_client->stopAnswering();
    from = m_client->texts().size();
    m_client->send("trx:0,false;");
    QVERIFY(m_client->waitForText("trx:0,false;", waitMs, from));
    const int sent = m_client->answeredFrames();

    // The start may lose a few frames while the program's main thread switches the capture over
    // (more on a loaded machine), the end the one still queued when it switches back; everything
    // between arrives, whole.
    const qsizetype least = qsizetype(sent - 10) * 1920;
    QTRY_VERIFY_WITH_TIMEOUT(readFile(recording).size() - before >= least, waitMs);
    const std::vector<std::int16_t> tone = samplesOf(readFile(recording).mid(before));
    // No more samples may arrive than were sent, 960 per frame.
    QVERIFY(tone.size() <= std::size_t(sent) * 960);
    const double hertz = ToneMeter::frequency(tone, 960);
    QVERIFY2(qAbs(hertz - toneHertz) < 5, qPrintable(QString("%1 Hz").arg(hertz)));
    // Any quiet block would mean audio went missing in the middle of the transmission.
    QCOMPARE(ToneMeter::quietBlocks(tone, 480, 8000, 960), 0);
}

void TestTciProgram::secondClientIsRefused()
{
    QVERIFY(m_client);
    TciTestClient second;
    // The second client must be closed with a normal close code, and the first must still be
    // served, as its frequency change shows.
    second.open(TciTestClient::urlOf(QHostAddress::LocalHost, m_tciPort));
    QVERIFY(second.waitForClose(waitMs));
    QCOMPARE(second.closeCode(), QWebSocketProtocol::CloseCodeNormal);
    const qsizetype from = m_client->texts().size();
    m_client->send("vfo:0,1,7076000;");
    QVERIFY(m_client->waitForText("vfo:0,1,7076000;", waitMs, from));
}

void TestTciProgram::otherAddressOfThisMachineIsRefused()
{
    QHostAddress other;
    // The last non-loopback IPv4 address found is used; the TCI server listens only on loopback,
    // so connecting there must be refused.
    for (const QHostAddress &address : QNetworkInterface::allAddresses()) {
        if (address.protocol() == QAbstractSocket::IPv4Protocol && !address.isLoopback())
            other = address;
    }
    if (other.isNull())
        QSKIP("this machine has no network address besides loopback");
    TciTestClient client;
    QVERIFY(!client.open(TciTestClient::urlOf(other, m_tciPort)));
    QCOMPARE(client.socket().error(), QAbstractSocket::ConnectionRefusedError);
}

void TestTciProgram::stopsFirstAtExit()
{
    m_client->close();
    ::kill(static_cast<pid_t>(m_program.processId()), SIGTERM);
    QVERIFY(m_program.waitForFinished(waitMs));
    QCOMPARE(m_program.exitCode(), 0);
    const QByteArray log = programLog();
    // The order of these log lines shows the shutdown order: the TCI worker thread is waited for
    // before the UDP thread, the UDP thread before the TCP thread, and the TCIServer object is
    // deleted only after the TCP thread.
    const qsizetype tci = log.indexOf("Waiting thread: TCIServerWorker");
    const qsizetype udp = log.indexOf("Waiting thread: udp_thread");
    const qsizetype tcp = log.indexOf("Waiting thread: TcpThread");
    QVERIFY(tci >= 0 && udp > tci && tcp > udp);
    QVERIFY(log.indexOf("Deleted object: TCIServer") > log.indexOf("Deleted thread: TcpThread"));
    QVERIFY(log.contains("stopping server"));
    QVERIFY(!log.contains("destroying while server is running"));
    // Clients that left were let go without writing to their closed connections.
    QVERIFY(log.contains("client disconnected: 127.0.0.1:"));
    QVERIFY2(!log.contains("device not open"), log.constData());
}

QTEST_GUILESS_MAIN(TestTciProgram)
#include "tst_tciprogram.moc"
