// The program as `cmake --install` lays it out under a prefix of its own, checked with the
// desktop's own validators and started from there with nothing of the build folder in reach.
#include "CommandRun.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QImageReader>
#include <QProcess>
#include <QRegularExpression>
#include <QSettings>
#include <QTemporaryDir>
#include <QUdpSocket>
#include <QXmlStreamReader>
#include <QtTest>

#include <signal.h>

namespace {

// The one limit for every wait on a process or a log in this file, in milliseconds: thirty seconds
// each for the box to name its port, for the client to log in, and for the client to stop.
constexpr int waitMs = 30000;
const QString boxAddress = QStringLiteral("127.0.0.2");

// Reads a whole file; a file that cannot be opened gives an empty array, so a missing installed
// file shows up as a failed comparison rather than as an error here.
QByteArray readFile(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// The value of KEY= in the main group of a desktop entry.
QString desktopEntryValue(const QByteArray &entry, const QString &key)
{
    // The key is escaped so that it matches literally, and with MultilineOption ^ and $ bind to
    // each line, so "Exec=foo %U" gives "foo %U"; the first matching line in the whole entry wins,
    // and a missing key gives an empty string.
    const QRegularExpression line(QStringLiteral("^%1=(.*)$").arg(QRegularExpression::escape(key)),
                                  QRegularExpression::MultilineOption);
    return line.match(QString::fromUtf8(entry)).captured(1);
}

} // namespace

// Tests one installation made once per run: initTestCase installs into m_prefix, and each test
// then reads files from that tree or starts programs from it.
class TestInstall : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();

    void installsIntoTheXdgPlaces_data();
    void installsIntoTheXdgPlaces();
    void iconsHaveTheirSizes_data();
    void iconsHaveTheirSizes();
    void systemThemeFolderGetsTheBuiltInThemes();
    void programsLoadNothingFromTheBuildFolder_data();
    void programsLoadNothingFromTheBuildFolder();
    void desktopEntryIsValidAndStartsTheProgram();
    void metadataIsValidAndNamesThisVersion();
    void informationOptionsNeedNoDisplayAndWriteNoLog_data();
    void informationOptionsNeedNoDisplayAndWriteNoLog();
    void installedProgramLogsInToTheInstalledBox();

private:
    // Maps a path relative to the prefix, such as "bin/dezavuzavazizirer", to its absolute place
    // under the temporary prefix.
    QString installed(const QString &relative) const { return m_prefix.filePath(relative); }

    // The environment of a user's session with nothing pointing into the build or source tree.
    QProcessEnvironment cleanEnvironment(const QString &home) const;

    // The install prefix; it lives as long as the test object, so every test sees the same
    // installed tree, and it is removed when the object goes.
    QTemporaryDir m_prefix;
};

void TestInstall::initTestCase()
{
    QVERIFY(m_prefix.isValid());
    // Runs the install before any test; a failure here ends the whole test case, since every later
    // test needs the installed tree.
    const CommandRun install
            = CommandRun::of(DZ_CMAKE_COMMAND, {"--install", DZ_BINARY_DIR, "--prefix", m_prefix.path()});
    QVERIFY2(install.succeeded(), install.describe().constData());
}

QProcessEnvironment TestInstall::cleanEnvironment(const QString &home) const
{
    // Starts from the real environment, then drops each variable that could point the programs at
    // the build tree, preload libraries, set language or log level, or give them a display.
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    for (const char *name : {"DZ_PANEL_URL", "LD_LIBRARY_PATH", "LD_PRELOAD", "QML_IMPORT_PATH",
                             "QML2_IMPORT_PATH", "QT_PLUGIN_PATH", "QT_QPA_PLATFORM_PLUGIN_PATH", "LOG_LEVEL",
                             "LANGUAGE", "LC_ALL", "LC_MESSAGES", "DISPLAY", "WAYLAND_DISPLAY"})
        environment.remove(QString::fromLatin1(name));
    // The installed bin comes first and only system folders follow, so a program started by name
    // is the installed one.
    environment.insert("PATH", installed("bin") + ":/usr/bin:/bin");
    environment.insert("HOME", home);
    // Settings and data go under the throwaway home, so nothing a run writes reaches the user's
    // own.
    environment.insert("XDG_CONFIG_HOME", home + "/.config");
    environment.insert("XDG_DATA_HOME", home + "/.local/share");
    return environment;
}

void TestInstall::installsIntoTheXdgPlaces_data()
{
    QTest::addColumn<QString>("path");
    QTest::addColumn<bool>("executable");
    const QString id = QStringLiteral(DZ_APP_ID);
    // Each row is a path relative to the prefix and whether it must be executable: the two
    // programs must be, the data files must not.
    QTest::newRow("program") << "bin/dezavuzavazizirer" << true;
    QTest::newRow("simulated box") << "bin/remote-box-sim" << true;
    QTest::newRow("menu entry") << "share/applications/" + id + ".desktop" << false;
    QTest::newRow("metadata") << "share/metainfo/" + id + ".metainfo.xml" << false;
    QTest::newRow("scalable icon") << "share/icons/hicolor/scalable/apps/" + id + ".svg" << false;
    QTest::newRow("system themes") << "share/DezavUzavazIzirer/themes/default.theme" << false;
}

void TestInstall::installsIntoTheXdgPlaces()
{
    QFETCH(QString, path);
    QFETCH(bool, executable);
    const QFileInfo file(installed(path));
    QVERIFY2(file.isFile(), qPrintable(path));
    QCOMPARE(file.isExecutable(), executable);
    // Every installed file must be readable by other users, as a shared install needs.
    QVERIFY(file.permissions().testFlag(QFileDevice::ReadOther));
}

void TestInstall::iconsHaveTheirSizes_data()
{
    QTest::addColumn<int>("size");
    // One row per size, named like "48x48".
    for (int size : {16, 22, 24, 32, 48, 64, 128, 256})
        QTest::addRow("%dx%d", size, size) << size;
}

void TestInstall::iconsHaveTheirSizes()
{
    QFETCH(int, size);
    // Built from DZ_APP_ID: size 48 gives share/icons/hicolor/48x48/apps/<id>.png.
    const QString path
            = installed(QStringLiteral("share/icons/hicolor/%1x%1/apps/" DZ_APP_ID ".png").arg(size));
    QImageReader reader(path);
    // format() reads the file's header, so a missing or non-PNG file fails here; size() must then
    // match the folder's name.
    QCOMPARE(reader.format(), QByteArray("png"));
    QCOMPARE(reader.size(), QSize(size, size));
}

void TestInstall::systemThemeFolderGetsTheBuiltInThemes()
{
    // The source copy must be nonempty first, so two unreadable files cannot pass by both reading
    // empty.
    const QByteArray builtIn = readFile(DZ_SOURCE_DIR "/themes/default.theme");
    QVERIFY(!builtIn.isEmpty());
    QCOMPARE(readFile(installed("share/DezavUzavazIzirer/themes/default.theme")), builtIn);
}

void TestInstall::programsLoadNothingFromTheBuildFolder_data()
{
    QTest::addColumn<QString>("program");
    QTest::newRow("program") << "bin/dezavuzavazizirer";
    QTest::newRow("simulated box") << "bin/remote-box-sim";
}

void TestInstall::programsLoadNothingFromTheBuildFolder()
{
    QFETCH(QString, program);
    // readelf --dynamic lists the binary's dynamic section; an RPATH or RUNPATH entry would make
    // it search fixed folders, so neither may appear.
    const CommandRun dynamic = CommandRun::of("readelf", {"--dynamic", installed(program)});
    QVERIFY2(dynamic.succeeded(), dynamic.describe().constData());
    QVERIFY2(!dynamic.output.contains("RPATH") && !dynamic.output.contains("RUNPATH"),
             dynamic.output.constData());

    // ldd then resolves each library as a start would: none may be missing and none may come from
    // inside the build folder.
    const CommandRun libraries = CommandRun::of("ldd", {installed(program)});
    QVERIFY2(libraries.succeeded(), libraries.describe().constData());
    QVERIFY2(!libraries.output.contains("not found"), libraries.output.constData());
    QVERIFY2(!libraries.output.contains(DZ_BINARY_DIR), libraries.output.constData());
}

void TestInstall::desktopEntryIsValidAndStartsTheProgram()
{
    const QString path = installed("share/applications/" DZ_APP_ID ".desktop");
    // The validator must both succeed and print nothing, so warnings fail the test as well as
    // errors.
    const CommandRun validate = CommandRun::of("desktop-file-validate", {path});
    QVERIFY2(validate.succeeded(), validate.describe().constData());
    QVERIFY2(validate.output.isEmpty() && validate.errors.isEmpty(), validate.describe().constData());

    // The entry starts the installed program by name and shows the installed icon; the program
    // names this entry to the desktop, so both carry the application's identifier.
    const QByteArray entry = readFile(path);
    const QString exec = desktopEntryValue(entry, "Exec");
    // Only the first word of Exec is compared, so field codes after it such as %U may follow; the
    // program must be named bare, to be found through PATH.
    QCOMPARE(exec.section(' ', 0, 0), QStringLiteral("dezavuzavazizirer"));
    QCOMPARE(desktopEntryValue(entry, "Icon"), QStringLiteral(DZ_APP_ID));
    QCOMPARE(desktopEntryValue(entry, "Terminal"), QStringLiteral("false"));
}

void TestInstall::metadataIsValidAndNamesThisVersion()
{
    // The whole tree: the metadata, and the menu entry and icon it points at.
    const CommandRun validate = CommandRun::of(
            "appstreamcli", {"validate-tree", "--no-net", "--pedantic", "--strict", m_prefix.path()});
    QVERIFY2(validate.succeeded(), validate.describe().constData());

    // Each later id or launchable overwrites the one before, while only the first release is kept,
    // the one the existing comment takes as newest.
    QXmlStreamReader xml(readFile(installed("share/metainfo/" DZ_APP_ID ".metainfo.xml")));
    QString id;
    QString launchable;
    QString newestRelease;
    while (!xml.atEnd()) {
        if (xml.readNext() != QXmlStreamReader::StartElement)
            continue;
        if (xml.name() == QLatin1String("id"))
            id = xml.readElementText();
        else if (xml.name() == QLatin1String("launchable"))
            launchable = xml.readElementText();
        else if (xml.name() == QLatin1String("release") && newestRelease.isEmpty())
            newestRelease = xml.attributes().value("version").toString();
    }
    // An XML error ends the loop early, so it is checked before the values read are trusted.
    QVERIFY2(!xml.hasError(), qPrintable(xml.errorString()));
    QCOMPARE(id, QStringLiteral(DZ_APP_ID));
    QCOMPARE(launchable, QStringLiteral(DZ_APP_ID ".desktop"));
    // The newest release listed is the version the program reports.
    QCOMPARE(newestRelease, QStringLiteral(DZ_VERSION));
}

void TestInstall::informationOptionsNeedNoDisplayAndWriteNoLog_data()
{
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<QString>("expected"); // the whole answer, or with "*" at its end its beginning
    // The version answer is exactly one line: the program's name, the build's version and a
    // newline.
    const QString version = QStringLiteral("dezavuzavazizirer " DZ_VERSION "\n");
    QTest::newRow("--version") << QStringList{"--version"} << version;
    QTest::newRow("-v") << QStringList{"-v"} << version;
    // The answer must come wherever the option stands, even after an option that takes a value.
    QTest::newRow("after --box") << QStringList{"--box", "127.0.0.1:7000", "--version"} << version;
    // Here "-v" may be taken as the window's name, and "--version" must still answer.
    QTest::newRow("after --window") << QStringList{"--window", "-v", "--version"} << version;
    const QString usage = QStringLiteral("Usage: dezavuzavazizirer [--box HOST[:PORT]] [--window NAME]\n*");
    QTest::newRow("--help") << QStringList{"--help"} << usage;
    QTest::newRow("-h") << QStringList{"-h"} << usage;
}

void TestInstall::informationOptionsNeedNoDisplayAndWriteNoLog()
{
    QFETCH(QStringList, arguments);
    QFETCH(QString, expected);
    // A fresh home and working folder for each row show whether the run wrote anything at all.
    QTemporaryDir home;
    QTemporaryDir workingDirectory;
    QProcessEnvironment environment = cleanEnvironment(home.path());
    // Without a display or a platform a window could never open: the answer must come first.
    environment.remove("QT_QPA_PLATFORM");
    const CommandRun run = CommandRun::of(installed("bin/dezavuzavazizirer"), arguments, environment,
                                          workingDirectory.path());
    QVERIFY2(run.succeeded(), run.describe().constData());
    // A correct answer is not enough: nothing may reach standard error either.
    QVERIFY2(run.errors.isEmpty(), run.errors.constData());
    const QString output = QString::fromLocal8Bit(run.output);
    // For "--help" the "*" is cut off by chopped(1), and the output need only start with the usage
    // line.
    if (expected.endsWith('*'))
        QVERIFY2(output.startsWith(expected.chopped(1)), qPrintable(output));
    else
        QCOMPARE(output, expected);
    // The working folder must stay empty and no settings folder may appear in the home, so no log
    // or settings were written.
    QVERIFY(QDir(workingDirectory.path()).isEmpty());
    QVERIFY(!QFileInfo::exists(home.filePath(".config/ZarerOruviv")));
}

void TestInstall::installedProgramLogsInToTheInstalledBox()
{
    QTemporaryDir home;
    QVERIFY(home.isValid());
    const QProcessEnvironment environment = cleanEnvironment(home.path());

    // A datagram port nobody else uses now; the box takes any free control port and names it.
    QUdpSocket probe;
    // Binding port 0 lets the system choose; the chosen number is read back and the socket closed
    // so the box can bind it.
    QVERIFY(probe.bind(QHostAddress(boxAddress), 0));
    const QString audioPort = QString::number(probe.localPort());
    probe.close();
    QProcess box;
    box.setProcessEnvironment(environment);
    box.setWorkingDirectory(home.path());
    // "--port 0" lets the box choose its control port, which it names in a "Listening on" line
    // read back below.
    box.start(installed("bin/remote-box-sim"),
              {"--address", boxAddress, "--port", "0", "--audio-port", audioPort});
    QVERIFY(box.waitForStarted());
    // The guard kills the box on every way out, including a failed check, which returns from the
    // function early.
    const auto boxFinally = qScopeGuard([&box] {
        box.kill();
        box.waitForFinished();
    });
    QByteArray boxOutput;
    const auto announcedPort = [&box, &boxOutput] {
        static const QRegularExpression listening(QStringLiteral("Listening on [0-9.]+:(\\d+)"));
        boxOutput += box.readAllStandardOutput();
        return listening.match(QString::fromUtf8(boxOutput)).captured(1);
    };
    QString controlPort;
    // Polled until the assignment leaves a nonempty port or the wait runs out.
    QTRY_VERIFY_WITH_TIMEOUT(!(controlPort = announcedPort()).isEmpty(), waitMs);

    // As the README tells a user: the installed box writes the client's settings.
    const CommandRun configure = CommandRun::of(installed("bin/remote-box-sim"),
                                                {"--configure-client", home.filePath(".config"), "--port",
                                                 controlPort, "--audio-port", audioPort},
                                                environment);
    QVERIFY2(configure.succeeded(), configure.describe().constData());
    // The TCI server on a free port, so runs beside other programs on this machine never clash.
    {
        // The block ends QSettings before the client starts, so the value is written to the file
        // by then.
        QSettings settings(home.filePath(".config/ZarerOruviv/DezavUzavazIzirer.conf"), QSettings::IniFormat);
        settings.setValue("tci/port", 0);
    }

    // Russian from the locale: the translation must come with the program.
    QProcessEnvironment clientEnvironment = environment;
    clientEnvironment.insert("LANG", "ru_RU.UTF-8");
    // The client runs offscreen, with no display, and in Russian from LANG.
    clientEnvironment.insert("LOG_LEVEL", "10000");
    clientEnvironment.insert("QT_QPA_PLATFORM", "offscreen");
    QProcess client;
    client.setProcessEnvironment(clientEnvironment);
    client.setWorkingDirectory(home.path());
    // Errors pass to the test's own terminal and output is thrown away; the checks read the
    // client's log file instead.
    client.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    client.setStandardOutputFile(QProcess::nullDevice());
    client.start(installed("bin/dezavuzavazizirer"), {});
    QVERIFY(client.waitForStarted());
    const auto clientFinally = qScopeGuard([&client] {
        client.kill();
        client.waitForFinished();
    });
    // The log is read from the home, which is also the client's working folder.
    const QString logPath = home.filePath("dezavuzavazizirer.log");
    // The wait also ends if the client stops, so a crash fails at the next comparison instead of
    // taking the whole wait.
    QTRY_VERIFY_WITH_TIMEOUT(
            client.state() != QProcess::Running
                    || readFile(logPath).contains("Autrhorization state changed to: Welcome"),
            waitMs);
    QCOMPARE(client.state(), QProcess::Running);
    // The box saw the login too; its lines may reach this test a moment after the client's log.
    const QByteArray login = "recv Server.Login [\"operator\", \"***\"]";
    // Read into the same buffer as announcedPort, so earlier output is not lost.
    QTRY_VERIFY_WITH_TIMEOUT((boxOutput += box.readAllStandardOutput()).contains(login), waitMs);
    ::kill(static_cast<pid_t>(client.processId()), SIGTERM);
    QVERIFY(client.waitForFinished(waitMs));
    QCOMPARE(client.exitStatus(), QProcess::NormalExit);
    QCOMPARE(client.exitCode(), 0);

    // Read after the exit, so the log holds the shutdown too.
    const QByteArray log = readFile(logPath);
    // The built-in themes and the Russian translation were found.
    QVERIFY2(log.contains("Loaded theme alternate"), log.constData());
    QVERIFY(!log.contains("default theme is not find"));
    QVERIFY2(log.contains("setLanguage(const QLocale&) ru_RU"), log.constData());
    QVERIFY(!log.contains("Cannot load translate"));
    // The log must show finalize returning, so shutdown ran to its end.
    QVERIFY(log.contains("virtual void Application::finalize() exited"));
}

QTEST_GUILESS_MAIN(TestInstall)
#include "tst_install.moc"
