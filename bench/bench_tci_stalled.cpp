// What a TCI program that stops reading costs the client. The real program runs headless against
// the simulated box, which streams receive audio without pause; a program connects to its TCI
// server, asks for receive audio and, once the first frame has come, reads nothing more, with a
// small receive buffer (a frozen program).
//
//   tci_stalled_client_growth_mb   the client's resident memory 60 s later, minus at that moment
//   tci_stalled_client_peak_mb     its highest resident memory meanwhile, minus at that moment
//
// DZ_BENCH_STALLED_SECONDS measures over another span.
#include "BenchSummary.h"
#include "ProcessStatus.h"
#include "StalledTciProgram.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QRandomGenerator>
#include <QRegularExpression>
#include <QSettings>
#include <QTemporaryDir>
#include <QThread>
#include <QUdpSocket>

#include <algorithm>
#include <cstdio>

#include <signal.h>

namespace {

constexpr int startMs = 30000;
constexpr unsigned long settleSeconds = 10;

QByteArray readFile(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// The first group of the pattern once the text holds it; empty when the time runs out.
QString waitFor(const std::function<QByteArray()> &read, const QString &pattern)
{
    const QRegularExpression expression(pattern);
    const QDeadlineTimer deadline(startMs);
    while (!deadline.hasExpired()) {
        const QRegularExpressionMatch match = expression.match(QString::fromUtf8(read()));
        if (match.hasMatch())
            return match.captured(1);
        QThread::msleep(50);
    }
    return {};
}

void stop(QProcess &process)
{
    if (process.state() == QProcess::NotRunning)
        return;
    ::kill(static_cast<pid_t>(process.processId()), SIGTERM);
    if (!process.waitForFinished(10000))
        process.kill();
}

class StalledProgramRun
{
public:
    int run(int seconds);

private:
    bool startBox();
    bool startClient();
    // What the box has printed so far.
    QByteArray boxOutput();

    QTemporaryDir m_dir;
    QProcess m_box;
    QByteArray m_boxOutput;
    QProcess m_client;
    QString m_boxAddress;
    quint16 m_controlPort = 0;
    quint16 m_audioPort = 0;
};

bool StalledProgramRun::startBox()
{
    const auto random = QRandomGenerator::global();
    m_boxAddress = QStringLiteral("127.0.%1.%2").arg(random->bounded(1, 250)).arg(random->bounded(2, 250));
    {
        QUdpSocket probe;
        if (!probe.bind(QHostAddress::AnyIPv4, 0))
            return false;
        m_audioPort = probe.localPort();
    }
    m_box.setProgram(QStringLiteral(DZ_BOX_PATH));
    m_box.setArguments({"--address", m_boxAddress, "--port", "0", "--audio-port",
                        QString::number(m_audioPort), "--user", "bench", "--password", "bench"});
    m_box.setProcessChannelMode(QProcess::MergedChannels);
    m_box.start();
    const QString port = waitFor([this] { return boxOutput(); }, "Listening on [0-9.]+:(\\d+)");
    m_controlPort = quint16(port.toUInt());
    return m_controlPort != 0;
}

QByteArray StalledProgramRun::boxOutput()
{
    m_box.waitForReadyRead(10);
    m_boxOutput += m_box.readAll();
    return m_boxOutput;
}

bool StalledProgramRun::startClient()
{
    QDir(m_dir.path()).mkpath("config/ZarerOruviv");
    {
        QSettings settings(m_dir.filePath("config/ZarerOruviv/DezavUzavazIzirer.conf"), QSettings::IniFormat);
        settings.setValue("main/address", m_boxAddress);
        settings.setValue("main/control_port", m_controlPort);
        settings.setValue("main/audio_port", m_audioPort);
        settings.setValue("main/user", "bench");
        settings.setValue("main/password", "bench");
        settings.setValue("tci/port", 0);
    }
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert("XDG_CONFIG_HOME", m_dir.filePath("config"));
    environment.insert("QT_QPA_PLATFORM", "offscreen");
    environment.insert("LOG_LEVEL", "20000");
    environment.insert("JACK_NO_START_SERVER", "1");
    environment.remove("DBUS_SESSION_BUS_ADDRESS");
    m_client.setProcessEnvironment(environment);
    m_client.setWorkingDirectory(m_dir.path());
    m_client.setStandardOutputFile(QProcess::nullDevice());
    m_client.setStandardErrorFile(QProcess::nullDevice());
    m_client.start(QStringLiteral(DZ_CLIENT_PATH), {});
    return m_client.waitForStarted(startMs);
}

int StalledProgramRun::run(int seconds)
{
    if (!m_dir.isValid() || !startBox() || !startClient()) {
        std::fprintf(stderr, "cannot start the simulated box and the client\n");
        return 1;
    }
    const auto log = [this] { return readFile(m_dir.filePath("dezavuzavazizirer.log")); };
    const quint16 tciPort
            = quint16(waitFor(log, "listening on the loopback addresses 127\\.0\\.0\\.1 and ::1, port (\\d+)")
                              .toUInt());
    if (tciPort == 0) {
        std::fprintf(stderr, "the client's TCI server did not start\n");
        return 1;
    }
    // Logged in and hearing the box, settled for a while: what it allocates at start is not counted.
    if (waitFor([this] { return boxOutput(); }, "(AuthState \\[true)").isEmpty()) {
        std::fprintf(stderr, "the client did not log in\n");
        return 1;
    }
    QThread::sleep(settleSeconds);
    QString why;
    const std::unique_ptr<RawWebSocket> program = connectAndStall(tciPort, why);
    if (!program) {
        std::fprintf(stderr, "%s\n", qPrintable(why));
        return 1;
    }
    const qint64 pid = m_client.processId();
    const double before = statusMegabytes(pid, "VmRSS");
    double peak = before;
    for (int second = 0; second < seconds; ++second) {
        QThread::sleep(1);
        peak = std::max(peak, statusMegabytes(pid, "VmRSS"));
    }
    const double after = statusMegabytes(pid, "VmRSS");
    const bool letGo = log().contains("letting it go");
    std::printf(
            "client resident %.1f MB when the program stopped reading, %.1f MB %d s later (peak %.1f MB); "
            "the program was %s\n",
            before, after, seconds, peak, letGo ? "let go" : "kept");
    stop(m_client);
    stop(m_box);
    if (before < 0 || after < 0) {
        std::fprintf(stderr, "the client ended during the run\n");
        return 1;
    }
    reportFigure("tci_stalled_client_growth_mb", after - before, "MB");
    reportFigure("tci_stalled_client_peak_mb", peak - before, "MB");
    return 0;
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    const int seconds = qEnvironmentVariableIsSet("DZ_BENCH_STALLED_SECONDS")
                                ? qEnvironmentVariableIntValue("DZ_BENCH_STALLED_SECONDS")
                                : 60;
    StalledProgramRun run;
    return run.run(std::max(seconds, 1));
}
