#include <QDir>
#include <QFile>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QtTest>

#include <signal.h>

// Starts the real program, headless, in a folder of its own and stops it the way an operator's
// terminal would.
class TestStartup : public QObject
{
    Q_OBJECT

private slots:
    void debugLevelLogFollowsThePattern();
    void logStaysEmptyWithoutLevel_data();
    void logStaysEmptyWithoutLevel();
    void panelThatCannotLoadExitsWith50_data();
    void panelThatCannotLoadExitsWith50();
    void boxFromTheCommandLineIsKept();
    void withoutDisplaySaysWhatToDo_data();
    void withoutDisplaySaysWhatToDo();
    void logLevelChosenIsKeptForTheNextStart_data();
    void logLevelChosenIsKeptForTheNextStart();

private:
    struct Run
    {
        int exitCode = -1;
        QProcess::ExitStatus exitStatus = QProcess::CrashExit;
        QByteArray log;
        bool logExists = false;
        QByteArray errors;
    };

    // Starts the program; once `ready` is in the log (or, when empty, once the log exists) asks
    // it to stop with SIGTERM, unless it ends by itself first. `settings` holds the settings
    // file's lines to start with, and gets the file as the program left it.
    static Run run(const QProcessEnvironment &extra, const QByteArray &ready,
                   const QStringList &arguments = {}, QByteArray *settings = nullptr,
                   const QStringList &unset = {});
    static QByteArray readFile(const QString &path);
};

QByteArray TestStartup::readFile(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

TestStartup::Run TestStartup::run(const QProcessEnvironment &extra, const QByteArray &ready,
                                  const QStringList &arguments, QByteArray *settings,
                                  const QStringList &unset)
{
    QTemporaryDir dir;
    Run result;
    if (!dir.isValid())
        return result;
    QDir(dir.path()).mkpath("config/ZarerOruviv");
    {
        // The TCI server on a free port, so runs beside other programs on this machine never clash.
        QFile settingsFile(dir.filePath("config/ZarerOruviv/DezavUzavazIzirer.conf"));
        const QByteArray lines = "[tci]\nport=0\n" + (settings ? *settings : QByteArray());
        if (!settingsFile.open(QIODevice::WriteOnly) || settingsFile.write(lines) < 0)
            return result;
    }
    const QString logPath = dir.filePath("dezavuzavazizirer.log");

    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert("XDG_CONFIG_HOME", dir.filePath("config"));
    environment.insert("QT_QPA_PLATFORM", "offscreen");
    environment.remove("LOG_LEVEL");
    environment.remove("DZ_PANEL_URL");
    for (const QString &key : extra.keys())
        environment.insert(key, extra.value(key));
    for (const QString &key : unset)
        environment.remove(key);

    QProcess program;
    program.setProcessEnvironment(environment);
    program.setWorkingDirectory(dir.path());
    program.setStandardOutputFile(QProcess::nullDevice());
    program.start(DZ_BINARY_DIR "/dezavuzavazizirer", arguments);
    if (!program.waitForStarted(10000))
        return result;

    const auto isReady
            = [&] { return ready.isEmpty() ? QFile::exists(logPath) : readFile(logPath).contains(ready); };
    QDeadlineTimer limit(30000);
    while (program.state() == QProcess::Running && !isReady() && !limit.hasExpired())
        program.waitForFinished(20);
    if (program.state() == QProcess::Running)
        ::kill(static_cast<pid_t>(program.processId()), SIGTERM);
    if (!program.waitForFinished(30000)) {
        program.kill();
        program.waitForFinished();
    }
    result.errors = program.readAllStandardError();
    if (!result.errors.isEmpty())
        qInfo("The program's standard error:\n%s", result.errors.constData());
    result.exitCode = program.exitCode();
    result.exitStatus = program.exitStatus();
    result.logExists = QFile::exists(logPath);
    result.log = readFile(logPath);
    if (settings)
        *settings = readFile(dir.filePath("config/ZarerOruviv/DezavUzavazIzirer.conf"));
    return result;
}

void TestStartup::debugLevelLogFollowsThePattern()
{
    QProcessEnvironment environment;
    environment.insert("LOG_LEVEL", "10000");
    const Run result = run(environment, "Lang connected ");

    QCOMPARE(result.exitStatus, QProcess::NormalExit);
    QCOMPARE(result.exitCode, 0);
    // "%D{%Y-%m-%d %H:%M:%S.%q %z} %-5p %8T [%20c] : %m%n"
    static const QRegularExpression record(
            R"(^\d{4}-\d\d-\d\d \d\d:\d\d:\d\d\.\d{3} [+-]\d{4} (TRACE|DEBUG|INFO |WARN |ERROR|FATAL) )"
            R"([ \d]{7}\d+ \[[ ]*[^ \]][^\]]*\] : .*$)");
    const QList<QByteArray> lines = result.log.split('\n');
    QVERIFY(result.log.endsWith('\n'));
    for (const QByteArray &line : lines.first(lines.size() - 1)) {
        QVERIFY2(record.match(QString::fromUtf8(line)).hasMatch(), line.constData());
        const qsizetype open = line.indexOf(" [");
        QVERIFY2(line.indexOf("] : ", open) - open - 2 >= 20, line.constData());
    }

    // The start-up and shutdown lines, in this order.
    const QList<QByteArray> expected{
            "[                root] : ##############Start application############",
            "[         Application] : virtual bool BaseApplication::init()",
            "[              Config] : config: ",
            "[         Application] : Lang connected 1",
            "[         Application] : Finilise",
            "[         Application] : virtual void Application::finalize() exited",
    };
    qsizetype at = 0;
    for (const QByteArray &text : expected) {
        const qsizetype found = result.log.indexOf(text, at);
        QVERIFY2(found >= 0, text.constData());
        at = found;
    }
}

void TestStartup::logStaysEmptyWithoutLevel_data()
{
    QTest::addColumn<QString>("level"); // null: not set at all
    QTest::newRow("unset") << QString();
    QTest::newRow("not a number") << "debug";
    QTest::newRow("empty") << "";
}

void TestStartup::logStaysEmptyWithoutLevel()
{
    QFETCH(QString, level);
    QProcessEnvironment environment;
    if (!level.isNull())
        environment.insert("LOG_LEVEL", level);
    const Run result = run(environment, QByteArray());

    QCOMPARE(result.exitStatus, QProcess::NormalExit);
    QCOMPARE(result.exitCode, 0);
    QVERIFY(result.logExists);
    QVERIFY2(result.log.isEmpty(), result.log.constData());
}

void TestStartup::panelThatCannotLoadExitsWith50_data()
{
    QTest::addColumn<QByteArray>("qml"); // empty: the panel file does not exist
    QTest::newRow("missing panel") << QByteArray();
    QTest::newRow("syntax error") << QByteArray("import QtQuick\nItem {\n");
    QTest::newRow("unknown module") << QByteArray("import NoSuchModule\nNoSuchType {}\n");
}

void TestStartup::panelThatCannotLoadExitsWith50()
{
    QFETCH(QByteArray, qml);
    QTemporaryDir panelDir;
    const QString panel = panelDir.filePath("App.qml");
    if (!qml.isEmpty()) {
        QFile file(panel);
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write(qml);
    }
    QProcessEnvironment environment;
    environment.insert("LOG_LEVEL", "10000");
    environment.insert("DZ_PANEL_URL", QUrl::fromLocalFile(panel).toString());
    const Run result = run(environment, "Finilise");

    QCOMPARE(result.exitStatus, QProcess::NormalExit);
    QCOMPARE(result.exitCode, 50);
    QVERIFY(result.log.contains("virtual bool BaseApplication::init()"));
    QVERIFY2(!result.log.contains("Finilise"), "a failed start runs no shutdown");
    QVERIFY(!result.log.contains("Waiting thread: "));
}

void TestStartup::boxFromTheCommandLineIsKept()
{
    QProcessEnvironment environment;
    environment.insert("LOG_LEVEL", "20000");
    QByteArray settings;
    const Run result = run(environment, "Remote box set from the command line", {"--box", "127.0.0.1:7000"},
                           &settings);
    QCOMPARE(result.exitCode, 0);
    QVERIFY(result.log.contains("Remote box set from the command line: 127.0.0.1 port 7000"));
    QVERIFY2(settings.contains("address=127.0.0.1"), settings.constData());
    QVERIFY2(settings.contains("control_port=7000"), settings.constData());
}

void TestStartup::withoutDisplaySaysWhatToDo_data()
{
    QTest::addColumn<QString>("display"); // null: not set
    QTest::addColumn<QString>("level");   // null: no log
    QTest::addColumn<QByteArray>("missing");

    QTest::newRow("no DISPLAY") << QString() << QString() << QByteArray("(DISPLAY is not set)");
    QTest::newRow("no DISPLAY, debug log") << QString() << "10000" << QByteArray("(DISPLAY is not set)");
    // No X server answers on a display of that number here (nor its socket exists).
    QTest::newRow("display not there")
            << ":7391" << QString() << QByteArray("the display DISPLAY=:7391 cannot be reached");
}

// Started over ssh or by a service, where no display is: a plain word on standard error, and
// the failed start's exit code, whatever the log level.
void TestStartup::withoutDisplaySaysWhatToDo()
{
    QFETCH(QString, display);
    QFETCH(QString, level);
    QFETCH(QByteArray, missing);

    QProcessEnvironment environment;
    QStringList unset{"QT_QPA_PLATFORM", "WAYLAND_DISPLAY", "XDG_SESSION_TYPE", "DISPLAY"};
    if (!display.isNull()) {
        environment.insert("DISPLAY", display);
        unset.removeAll("DISPLAY");
    }
    if (!level.isNull())
        environment.insert("LOG_LEVEL", level);
    const Run result = run(environment, "Finilise", {}, nullptr, unset);

    QCOMPARE(result.exitStatus, QProcess::NormalExit);
    QCOMPARE(result.exitCode, 50);
    QVERIFY2(result.errors.contains("cannot show the panel: "), result.errors.constData());
    QVERIFY2(result.errors.contains(missing), result.errors.constData());
    // The toolkit's own word on it, and how to run without a display.
    QVERIFY2(result.errors.contains("The toolkit says: qt.qpa.xcb: could not connect to display"),
             result.errors.constData());
    QVERIFY2(result.errors.contains("\"-platform offscreen\""), result.errors.constData());
    QVERIFY2(result.errors.contains("QT_QPA_PLATFORM=offscreen"), result.errors.constData());
    QVERIFY2(!result.errors.contains("Reinstalling"), result.errors.constData());
    if (level.isNull()) {
        QVERIFY2(result.log.isEmpty(), result.log.constData());
    } else {
        // The log has it too, at the toolkit's own level.
        QVERIFY2(result.log.contains("FATAL"), result.log.constData());
        QVERIFY2(result.log.contains("could not connect to display"), result.log.constData());
    }
}

void TestStartup::logLevelChosenIsKeptForTheNextStart_data()
{
    QTest::addColumn<QString>("environment"); // LOG_LEVEL; null: not set
    QTest::addColumn<bool>("logs");

    QTest::newRow("chosen level") << QString() << true;
    // LOG_LEVEL names the level of one run, over the one chosen.
    QTest::newRow("LOG_LEVEL off over it") << "60000" << false;
}

// The level chosen last in the settings window, as the settings file keeps it, is where the next
// start begins.
void TestStartup::logLevelChosenIsKeptForTheNextStart()
{
    QFETCH(QString, environment);
    QFETCH(bool, logs);

    QByteArray settings = "[main]\nlog_level=10000\n";
    QProcessEnvironment extra;
    if (!environment.isNull())
        extra.insert("LOG_LEVEL", environment);
    const Run result = run(extra, "Lang connected ", {}, &settings);

    QCOMPARE(result.exitStatus, QProcess::NormalExit);
    QCOMPARE(result.exitCode, 0);
    // Still kept for the start after.
    QVERIFY2(settings.contains("log_level=10000"), settings.constData());
    if (!logs) {
        QVERIFY2(result.log.isEmpty(), result.log.constData());
        return;
    }
    // From the first line on, once.
    QVERIFY2(result.log.split('\n').first().endsWith("##############Start application############"),
             result.log.constData());
    QCOMPARE(result.log.count("Start application"), 1);
    QVERIFY(result.log.contains("[         Application] : virtual bool BaseApplication::init()"));
    QVERIFY(result.log.contains("[         Application] : Lang connected 1"));
}

QTEST_GUILESS_MAIN(TestStartup)
#include "tst_startup.moc"
