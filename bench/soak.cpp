// The soak and fault runs of scripts/soak: the real program against the simulated box for as
// long as it is asked, with the box killed at random moments, a flood of garbage datagrams,
// hostile control messages, hostile local programs (a TCI program that stops reading, a web page
// knocking at the TCI server, random bytes on the keyer port) and kills of the program itself
// while it writes its settings.
// Ends with its figures in the benchmark summary form, "name: value unit".
#include "BenchSummary.h"
#include "ProcessStatus.h"
#include "PtyPair.h"
#include "StalledTciProgram.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QNetworkDatagram>
#include <QProcess>
#include <QRandomGenerator>
#include <QRegularExpression>
#include <QSettings>
#include <QTemporaryDir>
#include <QThread>
#include <QUdpSocket>
#include <QUrl>

#include <csignal>
#include <cstdio>
#include <functional>
#include <memory>
#include <optional>

#include <fcntl.h>
#include <poll.h>
#include <sys/prctl.h>
#include <sys/types.h>
#include <unistd.h>

namespace {

using Check = std::function<bool()>;

const QString jackServer = QStringLiteral("dzsoak");
const QString user = QStringLiteral("operator");
const QString password = QStringLiteral("sim-remote");

void say(const QString &text)
{
    std::printf("%s %s\n", qPrintable(QDateTime::currentDateTime().toString("hh:mm:ss")), qPrintable(text));
    std::fflush(stdout);
}

// Waits until the check holds or the time is up, looking every few milliseconds.
bool waitFor(const Check &check, int timeoutMs, int stepMs = 20)
{
    QElapsedTimer timer;
    timer.start();
    while (!check()) {
        if (timer.elapsed() > timeoutMs)
            return false;
        QThread::msleep(static_cast<unsigned long>(stepMs));
    }
    return true;
}

QByteArray readAll(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

bool writeAll(const QString &path, const QByteArray &bytes)
{
    QFile file(path);
    return file.open(QIODevice::WriteOnly | QIODevice::Truncate) && file.write(bytes) == bytes.size();
}

// The local port of the one IPv4 UDP socket the process holds.
quint16 udpPortOf(qint64 pid)
{
    QSet<QString> inodes;
    const QDir fds(QStringLiteral("/proc/%1/fd").arg(pid));
    for (const QFileInfo &fd : fds.entryInfoList(QDir::System | QDir::NoDotAndDotDot)) {
        const QString target = fd.symLinkTarget();
        const QRegularExpressionMatch match = QRegularExpression("socket:\\[(\\d+)\\]").match(target);
        if (match.hasMatch())
            inodes.insert(match.captured(1));
    }
    const QList<QByteArray> lines = readAll("/proc/net/udp").split('\n');
    for (const QByteArray &line : lines) {
        const QList<QByteArray> fields = line.simplified().split(' ');
        if (fields.size() > 9 && inodes.contains(QString::fromLatin1(fields.at(9))))
            return static_cast<quint16>(fields.at(1).split(':').value(1).toUInt(nullptr, 16));
    }
    return 0;
}

class Soak
{
public:
    // A quick run tries every step on a small scale, to check the soak itself.
    Soak(const QString &client, const QString &box, int minutes, bool quick)
        : m_clientPath(client)
        , m_boxPath(box)
        , m_minutes(minutes)
        , m_quick(quick)
        , m_home(QDir::tempPath() + "/dz-soak-XXXXXX")
    {
        const int tag = static_cast<int>(QCoreApplication::applicationPid());
        m_address = QStringLiteral("127.0.%1.%2").arg(150 + tag % 100).arg(2 + tag % 250);
        m_foreign = QStringLiteral("127.0.%1.%2").arg(150 + tag % 100).arg(3 + tag % 250);
        m_controlPort = static_cast<quint16>(20000 + tag % 20000);
        m_audioPort = static_cast<quint16>(m_controlPort + 1);
    }

    ~Soak() { stopAll(); }

    int run();

private:
    bool prepare();
    bool startJack();
    void startBox(const QStringList &extra = {});
    void killBox();
    void startClient();
    void stopAll();
    int logins() const;
    bool boxLogShowsNewConnection(int connectionsBefore) const;
    int connections() const;
    // The box's last count of audio datagrams it received from the client.
    int boxReceivedAudio() const;
    // When, within one second recorded from the client's sound output, it first plays sound.
    std::optional<int> firstSoundMs(const QString &name);
    void holdReceive(bool hold);
    QString firstLoginLine() const;
    bool logHolds(const QString &line) const;

    int restarts(int count);
    void audioHour(double &rssAfterFirstMinute);
    bool garbage(int count);

    struct Peak
    {
        double before = 0;
        double peak = 0;
    };

    std::optional<Peak> hostileMessages();
    quint16 tciPort() const;
    std::optional<double> stalledTciProgram(int seconds, bool &letGo);
    bool browserPagesRefused();
    std::optional<Peak> keyerFlood(int seconds);
    int settingsKills(int count);
    static QByteArray hostileBytes();

    QString m_clientPath;
    QString m_boxPath;
    int m_minutes;
    bool m_quick;
    QTemporaryDir m_home;
    QString m_address;
    QString m_foreign;
    quint16 m_controlPort;
    quint16 m_audioPort;
    QProcess m_jack;
    QProcess m_box;
    QProcess m_client;
    // The keyer port: the program has one end, the soak's random bytes come in at the other.
    std::unique_ptr<PtyPair> m_keyerLine;
    QRandomGenerator m_random{20240601};
    std::optional<int> m_resumedMs;
};

bool Soak::prepare()
{
    const QString config = m_home.path() + "/config/ZarerOruviv";
    QDir().mkpath(config);
    m_keyerLine = std::make_unique<PtyPair>();
    if (!m_keyerLine->isPlugged())
        return false;
    // The TCI server takes a free port and names it in the log.
    const QString settings = QStringLiteral("[audio]\napi=JACK Audio Connection Kit\naudio_output=system\n"
                                            "audio_input=system\n[main]\naddress=%1\ncontrol_port=%2\n"
                                            "audio_port=%3\nuser=%4\npassword=%5\n[tci]\nport=0\n"
                                            "[serial]\nwinkey\\port=%6\n")
                                     .arg(m_address)
                                     .arg(m_controlPort)
                                     .arg(m_audioPort)
                                     .arg(user, password, m_keyerLine->deviceEnd());
    // The real panel, with push-to-talk pressed and released every two seconds unless the run
    // holds it released (the file "hold" says so).
    const QString panel = QStringLiteral(R"(import QtQuick
import content
App {
    id: app
    property bool transmitting: false
    Timer {
        interval: 2000; repeat: true; running: true
        onTriggered: {
            const request = new XMLHttpRequest()
            request.onreadystatechange = function() {
                if (request.readyState !== XMLHttpRequest.DONE)
                    return
                const hold = request.responseText.trim() === "receive"
                app.transmitting = hold ? false : !app.transmitting
                if (app.transmitting) app.requests.txOn(); else app.requests.txOff()
            }
            request.open("GET", "file://%1/hold")
            request.send()
        }
    }
}
)")
                                  .arg(m_home.path());
    return writeAll(config + "/DezavUzavazIzirer.conf", settings.toUtf8())
           && writeAll(m_home.path() + "/soak.qml", panel.toUtf8())
           && writeAll(m_home.path() + "/hold", "cycle");
}

bool Soak::startJack()
{
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert("JACK_DEFAULT_SERVER", jackServer);
    env.insert("JACK_NO_AUDIO_RESERVATION", "1");
    m_jack.setProcessEnvironment(env);
    m_jack.setStandardOutputFile(QProcess::nullDevice());
    m_jack.setStandardErrorFile(QProcess::nullDevice());
    // The server ends with the soak run, also when the soak run is killed before it can stop it.
    m_jack.setChildProcessModifier([] { ::prctl(PR_SET_PDEATHSIG, SIGTERM); });
    m_jack.start("/usr/bin/jackd", {"-n", jackServer, "-d", "dummy", "-r", "48000", "-p", "1024"});
    return waitFor(
            [] {
                QProcess probe;
                QProcessEnvironment probeEnv = QProcessEnvironment::systemEnvironment();
                probeEnv.insert("JACK_DEFAULT_SERVER", jackServer);
                probeEnv.insert("JACK_NO_START_SERVER", "1");
                probe.setProcessEnvironment(probeEnv);
                probe.start("jack_wait", {"-c"});
                probe.waitForFinished(3000);
                return probe.readAllStandardOutput().startsWith("running");
            },
            10000, 200);
}

void Soak::startBox(const QStringList &extra)
{
    m_box.setStandardOutputFile(m_home.path() + "/box.log", QIODevice::Append);
    m_box.setStandardErrorFile(m_home.path() + "/box.log", QIODevice::Append);
    m_box.start(m_boxPath, QStringList{"--address", m_address, "--port", QString::number(m_controlPort),
                                       "--audio-port", QString::number(m_audioPort), "--drop", "0.05",
                                       "--reorder", "0.02", "--stats-ms", "500"}
                                   + extra);
    m_box.waitForStarted();
}

void Soak::killBox()
{
    if (m_box.state() == QProcess::NotRunning)
        return;
    ::kill(static_cast<pid_t>(m_box.processId()), SIGKILL);
    m_box.waitForFinished(5000);
}

void Soak::startClient()
{
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert("XDG_CONFIG_HOME", m_home.path() + "/config");
    env.insert("XDG_RUNTIME_DIR", m_home.path());
    env.insert("QT_QPA_PLATFORM", "offscreen");
    env.insert("LOG_LEVEL", "20000");
    env.insert("DZ_PANEL_URL", QUrl::fromLocalFile(m_home.path() + "/soak.qml").toString());
    env.insert("QML_XHR_ALLOW_FILE_READ", "1");
    env.insert("JACK_DEFAULT_SERVER", jackServer);
    env.insert("JACK_NO_START_SERVER", "1");
    env.remove("DBUS_SESSION_BUS_ADDRESS");
    m_client.setProcessEnvironment(env);
    m_client.setWorkingDirectory(m_home.path());
    m_client.setStandardOutputFile(m_home.path() + "/client.out", QIODevice::Append);
    m_client.setStandardErrorFile(m_home.path() + "/client.out", QIODevice::Append);
    m_client.start(m_clientPath, {});
    m_client.waitForStarted();
}

void Soak::stopAll()
{
    if (m_client.state() != QProcess::NotRunning) {
        m_client.terminate();
        if (!m_client.waitForFinished(10000))
            m_client.kill();
    }
    killBox();
    if (m_jack.state() != QProcess::NotRunning) {
        m_jack.terminate();
        m_jack.waitForFinished(5000);
    }
}

int Soak::logins() const
{
    return static_cast<int>(readAll(m_home.path() + "/box.log").count("Client.AuthState [true"));
}

int Soak::connections() const
{
    return static_cast<int>(readAll(m_home.path() + "/box.log").count(" connected\n"));
}

int Soak::boxReceivedAudio() const
{
    const QByteArray log = readAll(m_home.path() + "/box.log");
    const qsizetype at = log.lastIndexOf("stats: received audio ");
    if (at < 0)
        return -1;
    return log.mid(at + 22, 12).split(' ').value(0).toInt();
}

void Soak::holdReceive(bool hold)
{
    writeAll(m_home.path() + "/hold", hold ? "receive" : "cycle");
    // The panel looks every two seconds; then the transmission ends with its tail.
    if (hold)
        QThread::msleep(3000);
}

std::optional<int> Soak::firstSoundMs(const QString &name)
{
    const QString file = m_home.path() + "/" + name + ".wav";
    QProcess recorder;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert("JACK_DEFAULT_SERVER", jackServer);
    env.insert("JACK_NO_START_SERVER", "1");
    recorder.setProcessEnvironment(env);
    recorder.start("jack_rec", {"-f", file, "-d", "1", "PortAudio:out_0"});
    if (!recorder.waitForFinished(10000))
        return std::nullopt;
    // 16-bit mono samples at 48 kHz after a 44-byte header; silence is exactly zero.
    const QByteArray wave = readAll(file);
    for (qsizetype at = 44; at + 1 < wave.size(); at += 2) {
        if (wave[at] != 0 || wave[at + 1] != 0)
            return static_cast<int>((at - 44) / 2 / 48);
    }
    return std::nullopt;
}

QString Soak::firstLoginLine() const
{
    const QString log = QString::fromUtf8(readAll(m_home.path() + "/dezavuzavazizirer.log"));
    for (const QString &line : log.split('\n')) {
        if (line.contains("Connected to"))
            return line;
    }
    return {};
}

bool Soak::logHolds(const QString &line) const
{
    const QDir home(m_home.path());
    for (const QString &name : home.entryList({"dezavuzavazizirer.log*"}, QDir::Files)) {
        if (readAll(home.filePath(name)).contains(line.toUtf8()))
            return true;
    }
    return false;
}

// Kills the box at a random moment of a connection, in turn while the client logs in, while
// tasks flow and while audio streams, and restarts it; counts the kills after which the client
// was logged in again within 30 s.
int Soak::restarts(int count)
{
    int reconnected = 0;
    for (int i = 0; i < count; ++i) {
        const char *moment = "";
        switch (i % 3) {
        case 0: {
            // Mid-login: a new box, and the kill comes as the client's connection is accepted,
            // with the version, the login and the first reports on their way.
            moment = "mid-login";
            killBox();
            const int connectionsBefore = connections();
            startBox();
            waitFor([&] { return connections() > connectionsBefore; }, 30000, 1);
            QThread::msleep(static_cast<unsigned long>(m_random.bounded(0, 20)));
            break;
        }
        case 1:
            // Mid-task: the box is busy with the reports and commands of a session.
            moment = "mid-task";
            QThread::msleep(static_cast<unsigned long>(m_random.bounded(0, 300)));
            break;
        default:
            moment = "mid-audio";
            QThread::msleep(static_cast<unsigned long>(m_random.bounded(1000, 3000)));
            break;
        }
        killBox();
        const int loginsAtKill = logins();
        startBox();
        const bool back = waitFor([&] { return logins() > loginsAtKill; }, 30000);
        reconnected += back ? 1 : 0;
        if (i % 10 == 9 || !back)
            say(QStringLiteral("restart %1 (%2): %3 of %4 reconnected")
                        .arg(i + 1)
                        .arg(moment)
                        .arg(reconnected)
                        .arg(i + 1));
    }
    return reconnected;
}

// 1 000 000 random datagrams at the client's port, from the box's address and from another,
// while audio flows; true when the link still runs and receive audio plays again within a second.
bool Soak::garbage(int count)
{
    const quint16 clientPort = udpPortOf(m_client.processId());
    if (clientPort == 0) {
        say("cannot find the client's datagram port");
        return false;
    }
    QUdpSocket fromBox;
    QUdpSocket fromElsewhere;
    if (!fromBox.bind(QHostAddress(m_address), 0) || !fromElsewhere.bind(QHostAddress(m_foreign), 0)) {
        say("cannot bind the garbage senders");
        return false;
    }
    const QHostAddress target(QHostAddress::LocalHost);
    QByteArray bytes;
    QElapsedTimer timer;
    timer.start();
    for (int i = 0; i < count; ++i) {
        bytes.resize(m_random.bounded(0, 1400));
        for (char &c : bytes)
            c = static_cast<char>(m_random.bounded(256));
        // Every fifth one looks like a box datagram up to its payload.
        if (i % 5 == 0 && bytes.size() > 8)
            bytes[0] = char(0x96);
        QUdpSocket &sender = (i % 2) ? fromElsewhere : fromBox;
        sender.writeDatagram(bytes, target, clientPort);
        if (i % 2000 == 1999)
            QThread::usleep(500);
        if (i % 100000 == 99999)
            say(QStringLiteral("garbage: %1 datagrams sent").arg(i + 1));
    }
    say(QStringLiteral("garbage: %1 datagrams in %2 s").arg(count).arg(timer.elapsed() / 1000.0));
    const int heardBefore = boxReceivedAudio();
    m_resumedMs = firstSoundMs("after-garbage");
    holdReceive(false);
    // The link runs: the client still sends its transmit audio to the box.
    QThread::msleep(5000);
    const bool linkRuns = m_client.state() == QProcess::Running && boxReceivedAudio() > heardBefore;
    say(QStringLiteral("after the flood: client %1, receive audio %2")
                .arg(linkRuns ? "running" : "gone or silent",
                     m_resumedMs ? QStringLiteral("back after %1 ms").arg(*m_resumedMs) : "silent for 1 s"));
    return linkRuns && m_resumedMs;
}

QByteArray Soak::hostileBytes()
{
    const auto arrayHeader = [](quint32 n) {
        QByteArray h;
        if (n < 16)
            return QByteArray(1, char(0x90 | n));
        h += char(0xdc);
        h += char(n >> 8);
        h += char(n & 0xff);
        return h;
    };
    const auto strHeader = [](quint32 n) {
        QByteArray h(1, char(0xdb));
        for (int shift = 24; shift >= 0; shift -= 8)
            h += char((n >> shift) & 0xff);
        return h;
    };
    QByteArray nils = QByteArray::fromHex("930603") + arrayHeader(256);
    for (int i = 0; i < 255; ++i)
        nils += arrayHeader(255) + QByteArray(255, char(0xc0));
    const QByteArray atBound = nils + arrayHeader(251) + QByteArray(251, char(0xc0));
    const QByteArray overBound = nils + arrayHeader(252) + QByteArray(252, char(0xc0));
    QByteArray map = QByteArray::fromHex("930414de7fff");
    map += QByteArray(2 * 0x7fff, char(0xc0));
    const QByteArray deep
            = QByteArray::fromHex("930603") + QByteArray(31, char(0x91)) + QByteArray(1, char(0xc0));
    const QByteArray deeper
            = QByteArray::fromHex("930603") + QByteArray(200, char(0x91)) + QByteArray(1, char(0xc0));
    // A control message and a busy message of 1 MiB of text each: shown to the operator.
    const QByteArray text = QByteArray::fromHex("930104") + strHeader(1 << 20) + QByteArray(1 << 20, 'W');
    const QByteArray busy = QByteArray::fromHex("930102") + strHeader(1 << 20) + QByteArray(1 << 20, 'B');

    QByteArray all;
    for (int round = 0; round < 100; ++round)
        all += atBound + overBound + map + deep + deeper;
    all += text + busy;
    return all;
}

// The box sends the costliest messages the bounds allow, and some past them, right after the
// login; the client's peak memory meanwhile.
std::optional<Soak::Peak> Soak::hostileMessages()
{
    const QString file = m_home.path() + "/hostile.bin";
    const QByteArray bytes = hostileBytes();
    if (!writeAll(file, bytes))
        return std::nullopt;
    killBox();
    QThread::msleep(500);
    const qint64 pid = m_client.processId();
    const double before = statusMegabytes(pid, "VmRSS");
    writeAll(QStringLiteral("/proc/%1/clear_refs").arg(pid), "5"); // resets the peak
    const int loginsBefore = logins();
    startBox({"--after-login", file});
    if (!waitFor([&] { return logins() > loginsBefore; }, 30000))
        return std::nullopt;
    // Time for the client to take all of it in, on a busy machine.
    QThread::msleep(15000);
    const double peak = statusMegabytes(pid, "VmHWM");
    say(QStringLiteral("hostile messages: %1 MB sent; client resident %2 MB before, peak %3 MB, %4 MB now")
                .arg(bytes.size() / 1048576.0, 0, 'f', 1)
                .arg(before, 0, 'f', 1)
                .arg(peak, 0, 'f', 1)
                .arg(statusMegabytes(pid, "VmRSS"), 0, 'f', 1));
    if (m_client.state() != QProcess::Running)
        return std::nullopt;
    killBox();
    startBox();
    return Peak{before, peak};
}

quint16 Soak::tciPort() const
{
    // The port the server took at start; it keeps it, and the log may have rolled since.
    const QRegularExpression listening(
            "listening on the loopback addresses 127\\.0\\.0\\.1 and ::1, port (\\d+)");
    const QDir home(m_home.path());
    for (const QString &name : home.entryList({"dezavuzavazizirer.log*"}, QDir::Files)) {
        const QRegularExpressionMatch match
                = listening.match(QString::fromUtf8(readAll(home.filePath(name))));
        if (match.hasMatch())
            return static_cast<quint16>(match.captured(1).toUInt());
    }
    return 0;
}

// A TCI program asks for receive audio and then reads nothing more; the client's growth in
// memory over the seconds after, and whether it let the program go.
std::optional<double> Soak::stalledTciProgram(int seconds, bool &letGo)
{
    QString why;
    const std::unique_ptr<RawWebSocket> program = connectAndStall(tciPort(), why);
    if (!program) {
        say("stalled TCI program: " + why);
        return std::nullopt;
    }
    const qint64 pid = m_client.processId();
    const double before = statusMegabytes(pid, "VmRSS");
    QThread::sleep(static_cast<unsigned long>(seconds));
    const double after = statusMegabytes(pid, "VmRSS");
    letGo = logHolds("letting it go");
    say(QStringLiteral(
                "stalled TCI program: client resident %1 MB as it stopped reading, %2 MB %3 s later; %4")
                .arg(before, 0, 'f', 1)
                .arg(after, 0, 'f', 1)
                .arg(seconds)
                .arg(letGo ? "the program was let go" : "the program was kept"));
    if (before < 0 || after < 0)
        return std::nullopt;
    return after - before;
}

// A web page's handshake (an Origin header) and one for a name pointed at this machine (a Host
// that is not a loopback one) are refused; a program is still welcome after them.
bool Soak::browserPagesRefused()
{
    const quint16 port = tciPort();
    const QByteArray host = "Host: 127.0.0.1:" + QByteArray::number(port);
    RawWebSocket page;
    const QByteArray pageAnswer = page.connectTo(QHostAddress::LocalHost, port)
                                          ? page.handshake({host, "Origin: http://evil.example"})
                                          : QByteArray();
    RawWebSocket rebound;
    QByteArray reboundAnswer
            = rebound.connectTo(QHostAddress::LocalHost, port)
                      ? rebound.handshake({"Host: rebound.example:" + QByteArray::number(port)})
                      : QByteArray();
    const std::optional<RawWebSocket::Frame> closing = rebound.readFrame(5000);
    const bool reboundRefused
            = reboundAnswer.contains(" 101 ") && closing && RawWebSocket::closeCodeOf(*closing) == 1008;
    RawWebSocket program;
    const QByteArray programAnswer
            = program.connectTo(QHostAddress::LocalHost, port) ? program.handshake({host}) : QByteArray();
    say(QStringLiteral("web page: \"%1\"; page under another name: %2; program: \"%3\"")
                .arg(QString::fromLatin1(pageAnswer), reboundRefused ? "closed with 1008" : "not refused",
                     QString::fromLatin1(programAnswer)));
    return pageAnswer.contains(" 403 ") && reboundRefused && programAnswer.contains(" 101 ");
}

// Random bytes on the keyer port, as fast as the line takes them, with the keyer's answers read
// and dropped; the client's peak memory meanwhile over what it held before.
std::optional<Soak::Peak> Soak::keyerFlood(int seconds)
{
    const int line = ::open(qPrintable(m_keyerLine->peerEnd()), O_RDWR | O_NOCTTY | O_NONBLOCK);
    if (line < 0) {
        say("keyer flood: cannot open the keyer line");
        return std::nullopt;
    }
    const qint64 pid = m_client.processId();
    const double before = statusMegabytes(pid, "VmRSS");
    writeAll(QStringLiteral("/proc/%1/clear_refs").arg(pid), "5"); // resets the peak
    QByteArray bytes(4096, '\0');
    qint64 sent = 0;
    QElapsedTimer timer;
    timer.start();
    while (timer.elapsed() < seconds * 1000) {
        pollfd waiting{line, POLLIN | POLLOUT, 0};
        if (::poll(&waiting, 1, 100) <= 0)
            continue;
        char answers[4096];
        if (waiting.revents & POLLIN)
            while (::read(line, answers, sizeof answers) > 0) {
            }
        if (waiting.revents & POLLOUT) {
            for (char &byte : bytes)
                byte = static_cast<char>(m_random.bounded(256));
            const ssize_t wrote = ::write(line, bytes.constData(), static_cast<size_t>(bytes.size()));
            sent += wrote > 0 ? wrote : 0;
        }
    }
    ::close(line);
    const double peak = statusMegabytes(pid, "VmHWM");
    say(QStringLiteral("keyer flood: %1 kB in %2 s; client resident %3 MB before, peak %4 MB, %5 MB now")
                .arg(sent / 1024)
                .arg(seconds)
                .arg(before, 0, 'f', 1)
                .arg(peak, 0, 'f', 1)
                .arg(statusMegabytes(pid, "VmRSS"), 0, 'f', 1));
    if (before < 0 || peak < 0)
        return std::nullopt;
    return Peak{before, peak};
}

// Starts the program (without a box) with a new box address on its command line, which it
// writes into its settings at once, and kills it at a random moment; the settings file must
// always read back whole, with the old address or the new one.
int Soak::settingsKills(int count)
{
    const QString config = m_home.path() + "/settings-run";
    QDir().mkpath(config + "/ZarerOruviv");
    const QString path = config + "/ZarerOruviv/DezavUzavazIzirer.conf";
    writeAll(path,
             QStringLiteral(
                     "theme=alternate\n[main]\naddress=10.0.0.1\ncontrol_port=7001\nuser=%1\npassword=%2\n")
                     .arg(user, password)
                     .toUtf8());
    QString oldAddress = "10.0.0.1";
    int oldPort = 7001;
    int intact = 0;
    for (int i = 0; i < count; ++i) {
        const QString newAddress = QStringLiteral("10.%1.%2.%3")
                                           .arg(m_random.bounded(256))
                                           .arg(m_random.bounded(256))
                                           .arg(i % 250 + 1);
        const int newPort = 1024 + m_random.bounded(60000);
        QProcess client;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert("XDG_CONFIG_HOME", config);
        env.insert("XDG_RUNTIME_DIR", m_home.path());
        env.insert("QT_QPA_PLATFORM", "offscreen");
        env.insert("JACK_NO_START_SERVER", "1");
        env.remove("DBUS_SESSION_BUS_ADDRESS");
        client.setProcessEnvironment(env);
        client.setWorkingDirectory(config);
        client.setStandardOutputFile(QProcess::nullDevice());
        client.setStandardErrorFile(QProcess::nullDevice());
        client.start(m_clientPath, {"--box", QStringLiteral("%1:%2").arg(newAddress).arg(newPort)});
        client.waitForStarted();
        QThread::msleep(static_cast<unsigned long>(m_random.bounded(0, 800)));
        ::kill(static_cast<pid_t>(client.processId()), SIGKILL);
        client.waitForFinished(5000);

        QSettings settings(path, QSettings::IniFormat);
        const QString address = settings.value("main/address").toString();
        const int port = settings.value("main/control_port").toInt();
        const bool whole = settings.status() == QSettings::NoError
                           && settings.value("main/user").toString() == user
                           && settings.value("theme").toString() == "alternate";
        const bool oldOrNew
                = (address == oldAddress && port == oldPort) || (address == newAddress && port == newPort);
        if (whole && oldOrNew) {
            ++intact;
        } else {
            say(QStringLiteral("settings after kill %1: not intact (%2:%3)\n%4")
                        .arg(i + 1)
                        .arg(address)
                        .arg(port)
                        .arg(QString::fromUtf8(readAll(path))));
        }
        oldAddress = address;
        oldPort = port;
        if (i % 50 == 49)
            say(QStringLiteral("settings: %1 of %2 kills left them intact").arg(intact).arg(i + 1));
    }
    return intact;
}

int Soak::run()
{
    // DZ_SOAK_KEEP=1 keeps the folder with the logs of the box and the client.
    m_home.setAutoRemove(!qEnvironmentVariableIsSet("DZ_SOAK_KEEP"));
    if (!m_home.isValid() || !prepare()) {
        say("cannot prepare the soak folder");
        return 1;
    }
    say(QStringLiteral("soak folder %1, box at %2 ports %3/%4")
                .arg(m_home.path(), m_address)
                .arg(m_controlPort)
                .arg(m_audioPort));
    if (!startJack()) {
        say("cannot start the dummy JACK server");
        return 1;
    }
    startBox();
    startClient();
    if (!waitFor([&] { return logins() > 0; }, 60000)) {
        say("the client did not log in");
        return 1;
    }
    const QString firstLogin = firstLoginLine();
    say("logged in: " + firstLogin);

    // The first minute: everything the program keeps is allocated by its end.
    QThread::sleep(m_quick ? 5 : 60);
    const qint64 pid = m_client.processId();
    const double rssAfterFirstMinute = statusMegabytes(pid, "VmRSS");
    say(QStringLiteral("resident after the first minute: %1 MB (anonymous %2, files %3, shared memory %4)")
                .arg(rssAfterFirstMinute, 0, 'f', 1)
                .arg(statusMegabytes(pid, "RssAnon"), 0, 'f', 1)
                .arg(statusMegabytes(pid, "RssFile"), 0, 'f', 1)
                .arg(statusMegabytes(pid, "RssShmem"), 0, 'f', 1));

    const int restartCount = m_quick ? 6 : 100;
    const int reconnected = restarts(restartCount);

    say(QStringLiteral("audio both ways for %1 min (5 % loss, 2 % reordering)").arg(m_minutes));
    const int audioBefore = boxReceivedAudio();
    for (int minute = 0; minute < m_minutes; ++minute) {
        QThread::sleep(60);
        if (minute % 10 == 9 || minute + 1 == m_minutes)
            say(QStringLiteral("minute %1: resident %2 MB, box received %3 audio datagrams")
                        .arg(minute + 1)
                        .arg(statusMegabytes(pid, "VmRSS"), 0, 'f', 1)
                        .arg(boxReceivedAudio()));
    }
    const double rssAfterHour = statusMegabytes(pid, "VmRSS");
    const bool transmitted = boxReceivedAudio() > audioBefore;
    holdReceive(true);
    const bool received = firstSoundMs("after-audio").has_value();
    say(QStringLiteral("audio: transmit %1, receive %2")
                .arg(transmitted ? "reached the box" : "missing", received ? "plays" : "silent"));

    const int garbageCount = m_quick ? 20000 : 1000000;
    const bool survived = garbage(garbageCount);
    const bool firstLoginKept = !firstLogin.isEmpty() && logHolds(firstLogin);
    say(QStringLiteral("the log %1 the session's first login line")
                .arg(firstLoginKept ? "still holds" : "lost"));
    holdReceive(false);

    const std::optional<Peak> hostilePeak = hostileMessages();

    // Hostile local programs. A stalled program is let go within 20 s.
    bool stalledLetGo = false;
    const std::optional<double> stalledGrowth = stalledTciProgram(m_quick ? 25 : 60, stalledLetGo);
    const bool pagesRefused = browserPagesRefused();
    const std::optional<Peak> keyerPeak = keyerFlood(m_quick ? 5 : 60);
    const bool clientAlive = m_client.state() == QProcess::Running;
    stopAll();

    const int killCount = m_quick ? 10 : 200;
    const int settingsIntact = settingsKills(killCount);

    const std::string of = "of ";
    reportFigure("soak_box_restarts_reconnected", reconnected, of + std::to_string(restartCount));
    reportFigure("soak_rss_growth_mb", rssAfterHour - rssAfterFirstMinute, "MB");
    reportFigure("soak_rss_after_first_minute_mb", rssAfterFirstMinute, "MB");
    reportFigure("soak_audio_minutes", m_minutes, "min");
    reportFigure("soak_audio_both_ways", transmitted && received ? 1 : 0, "(1 = yes)");
    reportFigure("soak_garbage_datagrams_survived", survived && firstLoginKept ? garbageCount : 0,
                 of + std::to_string(garbageCount));
    reportFigure("soak_log_kept_first_login", firstLoginKept ? 1 : 0, "(1 = yes)");
    reportFigure("soak_audio_resumed_after_garbage_ms", m_resumedMs.value_or(-1), "ms");
    // What the messages cost: the peak over what the client held just before they came.
    reportFigure("soak_hostile_message_peak_mb", hostilePeak ? hostilePeak->peak - hostilePeak->before : -1,
                 "MB");
    reportFigure("soak_hostile_message_peak_total_mb", hostilePeak ? hostilePeak->peak : -1, "MB");
    reportFigure("soak_tci_stalled_growth_mb", stalledGrowth.value_or(-1), "MB");
    reportFigure("soak_tci_stalled_let_go", stalledLetGo ? 1 : 0, "(1 = yes)");
    reportFigure("soak_tci_browser_refused", pagesRefused ? 1 : 0, "(1 = yes)");
    reportFigure("soak_keyer_flood_peak_mb", keyerPeak ? keyerPeak->peak - keyerPeak->before : -1, "MB");
    reportFigure("soak_client_alive_at_end", clientAlive ? 1 : 0, "(1 = yes)");
    reportFigure("soak_settings_intact", settingsIntact, of + std::to_string(killCount));
    return 0;
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    QStringList arguments = app.arguments().mid(1);
    const bool quick = arguments.removeAll("--quick") > 0;
    const int minutes = arguments.isEmpty() ? 60 : arguments.first().toInt();
    Soak soak(DZ_CLIENT_PATH, DZ_BOX_PATH, minutes > 0 ? minutes : 60, quick);
    return soak.run();
}
