// scripts/launch, the part of scripts/run that starts the simulated box and the client, on a
// build folder of the test's own: the real simulated box, and in place of the client a small
// script that shows the settings it was started with.
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QRandomGenerator>
#include <QRegularExpression>
#include <QTcpServer>
#include <QTemporaryDir>
#include <QUdpSocket>
#include <QtTest>

namespace {

constexpr int waitMs = 60000;

struct Launch
{
    int exitCode = -1;
    QProcess::ExitStatus exitStatus = QProcess::CrashExit;
    QByteArray output;
    QByteArray errors;
};

} // namespace

class TestLaunch : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void boxThatCannotListenStopsTheRun();
    void portsTheBoxTookReachTheClient();
    void settingsCarryOverUnlessFresh_data();
    void settingsCarryOverUnlessFresh();

private:
    Launch launch(const QString &simArguments, bool fresh = false);

    QString settingsPath() const
    {
        return m_build->filePath("run/config/ZarerOruviv/DezavUzavazIzirer.conf");
    }

    std::unique_ptr<QTemporaryDir> m_build;
    // A loopback address of this test's own, so that no other box on this machine is in the way.
    QHostAddress m_address;
};

void TestLaunch::init()
{
    m_build = std::make_unique<QTemporaryDir>();
    QVERIFY(m_build->isValid());
    QVERIFY(QFile::link(DZ_BINARY_DIR "/remote-box-sim", m_build->filePath("remote-box-sim")));
    // The client: shows its settings file and ends, which ends the run.
    QFile client(m_build->filePath("dezavuzavazizirer"));
    QVERIFY(client.open(QIODevice::WriteOnly));
    client.write("#!/bin/sh\n"
                 "echo \"client started in $(pwd)\"\n"
                 "cat \"$XDG_CONFIG_HOME/ZarerOruviv/DezavUzavazIzirer.conf\"\n");
    client.close();
    QVERIFY(client.setPermissions(client.permissions() | QFileDevice::ExeOwner));
    const auto random = QRandomGenerator::global();
    m_address = QHostAddress(
            QStringLiteral("127.0.%1.%2").arg(random->bounded(1, 250)).arg(random->bounded(2, 250)));
}

Launch TestLaunch::launch(const QString &simArguments, bool fresh)
{
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert("DZ_SIM_ARGS", simArguments);
    // A display is there: the run needs no virtual one of its own (the client here shows nothing).
    environment.insert("DISPLAY", ":dz-launch-test");
    QProcess process;
    process.setProcessEnvironment(environment);
    process.start("bash", {DZ_SOURCE_DIR "/scripts/launch", m_build->path(), "", "", "5", fresh ? "1" : ""});
    Launch result;
    if (!process.waitForFinished(waitMs)) {
        process.kill();
        process.waitForFinished();
    }
    result.exitCode = process.exitCode();
    result.exitStatus = process.exitStatus();
    result.output = process.readAllStandardOutput();
    result.errors = process.readAllStandardError();
    return result;
}

// The box cannot take its port: the run stops there, with the box's own word on the terminal,
// rather than a client that never gets through.
void TestLaunch::boxThatCannotListenStopsTheRun()
{
    QTcpServer holder;
    QVERIFY(holder.listen(m_address, 0));
    const Launch result = launch(QStringLiteral("--address %1 --port %2 --audio-port 0")
                                         .arg(m_address.toString())
                                         .arg(holder.serverPort()));
    QCOMPARE(result.exitStatus, QProcess::NormalExit);
    QCOMPARE(result.exitCode, 1);
    QVERIFY2(result.errors.contains("The simulated remote box did not start"), result.errors.constData());
    const QString refused
            = QStringLiteral("cannot listen on %1:%2").arg(m_address.toString()).arg(holder.serverPort());
    QVERIFY2(result.errors.contains(refused.toUtf8()), result.errors.constData());
    QVERIFY2(!result.output.contains("client started"), result.output.constData());
}

// "--port 0" and "--audio-port 0": the client is pointed at the ports the box took.
void TestLaunch::portsTheBoxTookReachTheClient()
{
    const Launch result
            = launch(QStringLiteral("--address %1 --port 0 --audio-port 0").arg(m_address.toString()));
    QCOMPARE(result.exitStatus, QProcess::NormalExit);
    QVERIFY2(result.exitCode == 0, result.errors.constData());
    QVERIFY2(result.output.contains("client started"), result.output.constData());

    QFile boxLog(m_build->filePath("run/remote-box-sim.log"));
    QVERIFY(boxLog.open(QIODevice::ReadOnly));
    const QString log = QString::fromUtf8(boxLog.readAll());
    const QRegularExpressionMatch listening
            = QRegularExpression("Listening on " + QRegularExpression::escape(m_address.toString())
                                 + ":(\\d+)")
                      .match(log);
    QVERIFY2(listening.hasMatch(), qPrintable(log));
    const QString output = QString::fromUtf8(result.output);
    QVERIFY2(output.contains("address=" + m_address.toString()), qPrintable(output));
    QVERIFY2(output.contains("control_port=" + listening.captured(1) + "\n"), qPrintable(output));
    QVERIFY(listening.captured(1).toInt() > 0);
    const QRegularExpressionMatch audio = QRegularExpression("audio_port=(\\d+)").match(output);
    QVERIFY2(audio.hasMatch() && audio.captured(1).toInt() > 0, qPrintable(output));
}

void TestLaunch::settingsCarryOverUnlessFresh_data()
{
    QTest::addColumn<bool>("fresh");
    QTest::newRow("kept") << false;
    QTest::newRow("fresh") << true;
}

// What an earlier run left in the settings (a theme, a serial port) stays for the next run;
// a fresh run starts from the defaults, pointed at the box all the same.
void TestLaunch::settingsCarryOverUnlessFresh()
{
    QFETCH(bool, fresh);
    QVERIFY(QDir().mkpath(QFileInfo(settingsPath()).absolutePath()));
    {
        QFile earlier(settingsPath());
        QVERIFY(earlier.open(QIODevice::WriteOnly));
        earlier.write("[General]\ntheme=alternate\n\n[serial]\ncat\\port=/tmp/dz-earlier-run\n");
    }
    const Launch result
            = launch(QStringLiteral("--address %1 --port 0 --audio-port 0").arg(m_address.toString()), fresh);
    QVERIFY2(result.exitCode == 0, result.errors.constData());
    const QByteArray &output = result.output;
    QCOMPARE(output.contains("theme=alternate"), !fresh);
    QCOMPARE(output.contains("/tmp/dz-earlier-run"), !fresh);
    QVERIFY2(output.contains("address=" + m_address.toString().toUtf8()), output.constData());
    QVERIFY2(output.contains("user=operator"), output.constData());
}

QTEST_GUILESS_MAIN(TestLaunch)
#include "tst_launch.moc"
