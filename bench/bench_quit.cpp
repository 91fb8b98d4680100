// How soon the transmitter goes off when the operator quits while a TCI program transmits.
//
//   tx_off_on_quit_ms  from the close request (SIGTERM, which closes the program as its window's
//                      close button does) to the simulated box reading transmit off from the
//                      control connection; the 99th percentile over 20 quits
//
// Each quit is the whole program: started headless with fresh settings against the simulated
// box on loopback, logged in, keyed by a TCI program, then asked to close. The box prints a line
// for every task it reads; the time the line reaches this program stands for the box's reading.
#include "BenchSummary.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QDir>
#include <QElapsedTimer>
#include <QHostAddress>
#include <QProcess>
#include <QRandomGenerator>
#include <QSettings>
#include <QTcpServer>
#include <QTemporaryDir>
#include <QUdpSocket>
#include <QWebSocket>

#include <algorithm>
#include <csignal>
#include <cstdio>
#include <vector>

namespace {

constexpr int quits = 20;
constexpr int waitMs = 20000;

// The simulated box, whose printed lines are read as they come.
class Box
{
public:
    bool start(const QHostAddress &address, quint16 audioPort)
    {
        m_process.setProcessChannelMode(QProcess::MergedChannels);
        m_process.start(DZ_BOX_PATH,
                        {"--address", address.toString(), "--port", "0", "--audio-port",
                         QString::number(audioPort), "--user", "operator", "--password", "bench"});
        const QByteArray listening = waitFor("Listening on ", 0);
        if (listening.isEmpty())
            return false;
        const qsizetype colon = listening.lastIndexOf(':');
        m_port = quint16(listening.mid(colon + 1).split(',').first().toUInt());
        return m_port != 0;
    }

    quint16 port() const { return m_port; }

    qsizetype size() const { return m_output.size(); }

    // Waits for a line containing the text after `from`; the rest of that line, or nothing.
    QByteArray waitFor(const QByteArray &text, qsizetype from, int timeoutMs = waitMs)
    {
        for (QDeadlineTimer deadline(timeoutMs);;) {
            const qsizetype at = m_output.indexOf(text, from);
            if (at >= 0) {
                const qsizetype end = m_output.indexOf('\n', at);
                if (end >= 0)
                    return m_output.mid(at, end - at);
            }
            if (deadline.hasExpired() || m_process.state() == QProcess::NotRunning)
                return {};
            // Blocks until the box prints: the line is seen the moment it arrives.
            m_process.waitForReadyRead(int(std::max<qint64>(1, deadline.remainingTime())));
            m_output += m_process.readAll();
        }
    }

    ~Box()
    {
        m_process.kill();
        m_process.waitForFinished();
    }

private:
    QProcess m_process;
    QByteArray m_output;
    quint16 m_port = 0;
};

quint16 freeTcpPort()
{
    QTcpServer probe;
    return probe.listen(QHostAddress::LocalHost, 0) ? probe.serverPort() : 0;
}

quint16 freeUdpPort()
{
    QUdpSocket probe;
    return probe.bind(QHostAddress::AnyIPv4, 0) ? probe.localPort() : 0;
}

// A TCI program that keys the transmitter once it is connected and announced.
bool keyByTci(QWebSocket &tci, quint16 port)
{
    bool started = false;
    QObject::connect(&tci, &QWebSocket::textMessageReceived, &tci, [&started](const QString &text) {
        started = started || text == QLatin1String("start;");
    });
    for (QDeadlineTimer deadline(waitMs); !started;) {
        if (deadline.hasExpired())
            return false;
        if (tci.state() == QAbstractSocket::UnconnectedState)
            tci.open(QUrl(QStringLiteral("ws://127.0.0.1:%1").arg(port)));
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    }
    tci.sendTextMessage(QStringLiteral("trx:0,true;"));
    tci.flush();
    return true;
}

// One quit; the milliseconds from the request to transmit off at the box, or a negative number.
double quitOnce(Box &box, const QHostAddress &boxAddress, quint16 audioPort, int run)
{
    QTemporaryDir home;
    const quint16 tciPort = freeTcpPort();
    {
        QSettings settings(QDir(home.path()).filePath("config/ZarerOruviv/DezavUzavazIzirer.conf"),
                           QSettings::IniFormat);
        settings.setValue("main/address", boxAddress.toString());
        settings.setValue("main/control_port", box.port());
        settings.setValue("main/audio_port", audioPort);
        settings.setValue("main/user", "operator");
        settings.setValue("main/password", "bench");
        settings.setValue("tci/port", tciPort);
    }
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert("XDG_CONFIG_HOME", QDir(home.path()).filePath("config"));
    environment.insert("QT_QPA_PLATFORM", "offscreen");
    environment.insert("JACK_NO_START_SERVER", "1");
    environment.insert("JACK_DEFAULT_SERVER",
                       QStringLiteral("dzbench-none-%1").arg(QCoreApplication::applicationPid()));
    QProcess client;
    client.setProcessEnvironment(environment);
    client.setWorkingDirectory(home.path());
    client.setStandardOutputFile(QProcess::nullDevice());
    client.setStandardErrorFile(QProcess::nullDevice());
    const qsizetype from = box.size();
    client.start(DZ_CLIENT_PATH);
    if (!client.waitForStarted(waitMs) || box.waitFor("send RadioSettings.TurnOn", from).isEmpty()) {
        std::fprintf(stderr, "quit %d: the client did not log in\n", run);
        return -1;
    }
    QWebSocket tci;
    const qsizetype keyedFrom = box.size();
    if (!keyByTci(tci, tciPort) || box.waitFor("recv RadioSettings.Tx true", keyedFrom).isEmpty()) {
        std::fprintf(stderr, "quit %d: the TCI program did not key the box\n", run);
        return -1;
    }
    const qsizetype quitFrom = box.size();
    QElapsedTimer sinceRequest;
    sinceRequest.start();
    ::kill(pid_t(client.processId()), SIGTERM);
    const bool off = !box.waitFor("recv RadioSettings.Tx false", quitFrom).isEmpty();
    const double ms = double(sinceRequest.nsecsElapsed()) / 1e6;
    client.waitForFinished(waitMs);
    if (!off) {
        std::fprintf(stderr, "quit %d: the box never heard transmit off\n", run);
        return -1;
    }
    return ms;
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    const auto random = QRandomGenerator::global();
    const QHostAddress boxAddress(
            QStringLiteral("127.0.%1.%2").arg(random->bounded(1, 250)).arg(random->bounded(2, 250)));
    const quint16 audioPort = freeUdpPort();
    Box box;
    if (!box.start(boxAddress, audioPort)) {
        std::fprintf(stderr, "the simulated box did not start\n");
        return 1;
    }
    std::vector<double> samples;
    for (int run = 1; run <= quits; ++run) {
        const double ms = quitOnce(box, boxAddress, audioPort, run);
        if (ms < 0)
            return 1;
        samples.push_back(ms);
        std::printf("quit %d: transmit off at the box %.2f ms after the close request\n", run, ms);
    }
    std::vector<double> sorted = samples;
    std::sort(sorted.begin(), sorted.end());
    std::printf("median %.2f ms, p99 %.2f ms\n", sorted[sorted.size() / 2], p99(samples));
    reportFigure("tx_off_on_quit_ms", p99(samples), "ms");
    return 0;
}
