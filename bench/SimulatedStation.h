#pragma once

#include <QByteArray>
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
#include <QVariantMap>

#include <functional>

#include <signal.h>

// The real program, headless, against the simulated box, each in a process of its own, with
// settings and a working folder of their own (the box streams receive audio without pause). For
// benchmarks that measure the program as the operator runs it. Needs DZ_CLIENT_PATH and
// DZ_BOX_PATH.
class SimulatedStation
{
public:
    static constexpr int startMs = 30000;

    ~SimulatedStation()
    {
        stop(m_client);
        stop(m_box);
    }

    // The first group of the pattern once the text holds it; empty when the time runs out.
    static QString waitFor(const std::function<QByteArray()> &read, const QString &pattern)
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

    static void stop(QProcess &process)
    {
        if (process.state() == QProcess::NotRunning)
            return;
        ::kill(static_cast<pid_t>(process.processId()), SIGTERM);
        if (!process.waitForFinished(10000))
            process.kill();
    }

    // Starts the box and the client with these settings beside the box's address and login;
    // waits until the client's TCI server listens and the client has logged in. False, with
    // the reason on standard error, when it does not come to that.
    bool start(const QVariantMap &settings = {})
    {
        if (!m_dir.isValid() || !startBox() || !startClient(settings)) {
            std::fprintf(stderr, "cannot start the simulated box and the client\n");
            return false;
        }
        m_tciPort
                = quint16(waitFor([this] { return log(); },
                                  "listening on the loopback addresses 127\\.0\\.0\\.1 and ::1, port (\\d+)")
                                  .toUInt());
        if (m_tciPort == 0) {
            std::fprintf(stderr, "the client's TCI server did not start\n");
            return false;
        }
        if (waitFor([this] { return boxOutput(); }, "(AuthState \\[true)").isEmpty()) {
            std::fprintf(stderr, "the client did not log in\n");
            return false;
        }
        return true;
    }

    quint16 tciPort() const { return m_tciPort; }

    qint64 clientPid() const { return m_client.processId(); }

    QByteArray log() const
    {
        QFile file(m_dir.filePath("dezavuzavazizirer.log"));
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
    }

    void stopAll()
    {
        stop(m_client);
        stop(m_box);
    }

private:
    bool startBox()
    {
        const auto random = QRandomGenerator::global();
        m_boxAddress
                = QStringLiteral("127.0.%1.%2").arg(random->bounded(1, 250)).arg(random->bounded(2, 250));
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

    QByteArray boxOutput()
    {
        m_box.waitForReadyRead(10);
        m_boxOutput += m_box.readAll();
        return m_boxOutput;
    }

    bool startClient(const QVariantMap &extra)
    {
        QDir(m_dir.path()).mkpath("config/ZarerOruviv");
        {
            QSettings settings(m_dir.filePath("config/ZarerOruviv/DezavUzavazIzirer.conf"),
                               QSettings::IniFormat);
            settings.setValue("main/address", m_boxAddress);
            settings.setValue("main/control_port", m_controlPort);
            settings.setValue("main/audio_port", m_audioPort);
            settings.setValue("main/user", "bench");
            settings.setValue("main/password", "bench");
            settings.setValue("tci/port", 0);
            for (auto setting = extra.begin(); setting != extra.end(); ++setting)
                settings.setValue(setting.key(), setting.value());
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

    QTemporaryDir m_dir;
    QProcess m_box;
    QByteArray m_boxOutput;
    QProcess m_client;
    QString m_boxAddress;
    quint16 m_controlPort = 0;
    quint16 m_audioPort = 0;
    quint16 m_tciPort = 0;
};
