/*
 * Tests for the Config settings store, run against the real user-scope settings file of the test's
 * organization and application. Each test writes that file first, either through storeWith,
 * QSettings or QFile, and only then builds a Config. It reads values back through the getters or
 * through the meta-object properties, and checks the raw file with rawValue or fileMode after the
 * store is destroyed. cleanup removes the file and resets the log levels after each test, so no
 * test sees another's settings or logger levels. LogCapture records log output so the tests can
 * check warnings and make sure no secret is ever logged.
 */
#include "Config.h"
#include "LogCapture.h"
#include "PasswordStore.h"

#include <QFile>
#include <QMetaProperty>
#include <QSettings>
#include <QSignalSpy>
#include <QThread>
#include <QtTest>

#include <sys/stat.h>

#include <atomic>
#include <memory>
#include <vector>

namespace {

// Returns the permission bits of the file, including the setuid, setgid and sticky bits, or -1
// when stat fails, for example when the file does not exist.
int fileMode(const QString &path)
{
    // Zero-initialised so no field holds garbage if the call fails part way.
    struct stat status
    {};

    // encodeName turns the QString into the local 8-bit file name encoding that the POSIX call
    // expects.
    if (::stat(QFile::encodeName(path).constData(), &status) != 0)
        return -1;
    // The mask drops the file-type bits: a regular file with st_mode 0100600 gives 0600, so the
    // result compares directly with octal literals.
    return static_cast<int>(status.st_mode & 07777);
}

} // namespace

// Runs headless: no secret service answers, so the password stays in the settings file.
class TestConfig : public QObject
{
    Q_OBJECT

private slots:
    // Sets the organization and application names once for the whole run. Also checks that no
    // settings file is left over, since several tests expect a fresh file.
    void initTestCase();
    // Runs after every test function and every data row, so the next row starts with no settings
    // file and no logger levels left over.
    void cleanup();

    void freshFileGivesDefaults_data();
    void freshFileGivesDefaults();
    void storedValueReads_data();
    void storedValueReads();
    void unsupportedSpeedWarnsOnEveryRead();
    void setterWritesAndAnnounces_data();
    void setterWritesAndAnnounces();
    void instanceIsTheStoreBuiltLast();
    void logLevelReachesEveryLogger_data();
    void logLevelReachesEveryLogger();
    void passwordFallsBackToPrivateSettingsFile();
    void clearTextPasswordIsReadAndFileMadePrivate();
    void workerReadsWhileGuiThreadWrites();
    void serializedObjectsAreDroppedBeforeAnyRead_data();
    void serializedObjectsAreDroppedBeforeAnyRead();
    void storedLanguageSurvivesReopening();

private:
    // The native-format path is reused with IniFormat. This assumes both formats name the same
    // file, which holds on the Unix-like systems this test targets, since it includes sys/stat.h.
    static QString settingsPath();
    // A store over a settings file that holds exactly the given raw values.
    static std::unique_ptr<Config> storeWith(const QVariantMap &raw);
    // Reads the key straight from the file, so the getters' fallbacks are skipped. An absent key
    // gives an invalid QVariant.
    static QVariant rawValue(const QString &key);
};

// These names must match the ones settingsPath passes explicitly, or the store and the test would
// look at different files.
void TestConfig::initTestCase()
{
    QCoreApplication::setOrganizationName("ZarerOruviv");
    QCoreApplication::setApplicationName("DezavUzavazIzirer");
    QVERIFY(!QFile::exists(settingsPath()));
}

void TestConfig::cleanup()
{
    // Removing a file that does not exist is harmless, so cleanup also runs after tests that never
    // wrote one.
    QFile::remove(settingsPath());
    // logLevelReachesEveryLogger changes the levels of existing loggers and of the root. Resetting
    // them here keeps those levels from reaching later tests' log captures.
    for (log4cplus::Logger &logger : log4cplus::Logger::getCurrentLoggers())
        logger.setLogLevel(log4cplus::NOT_SET_LOG_LEVEL);
    log4cplus::Logger::getRoot().setLogLevel(log4cplus::OFF_LOG_LEVEL);
}

QString TestConfig::settingsPath()
{
    return QSettings(QSettings::NativeFormat, QSettings::UserScope, "ZarerOruviv", "DezavUzavazIzirer")
            .fileName();
}

// The inner scope destroys the QSettings before the Config is built, so the raw values are on disk
// by the time the store opens the file.
std::unique_ptr<Config> TestConfig::storeWith(const QVariantMap &raw)
{
    {
        QSettings settings(settingsPath(), QSettings::IniFormat);
        // Clearing first means the file holds only the given values, even if an earlier step left
        // others behind.
        settings.clear();
        for (auto it = raw.cbegin(); it != raw.cend(); ++it)
            settings.setValue(it.key(), it.value());
    }
    return std::make_unique<Config>();
}

QVariant TestConfig::rawValue(const QString &key)
{
    return QSettings(settingsPath(), QSettings::IniFormat).value(key);
}

// One row per property, named after it. Each expected value is the one a store over a missing file
// must return.
void TestConfig::freshFileGivesDefaults_data()
{
    QTest::addColumn<QByteArray>("property");
    QTest::addColumn<QVariant>("expected");

    const QString empty;
    const QList<QPair<const char *, QVariant>> rows{
            {"user", empty},
            {"password", empty},
            {"address", empty},
            {"tcpPort", 6991},
            {"udpPort", 6992},
            {"winkeyPort", empty},
            {"catPort", empty},
            {"step", int(RadioInterface::Step100)},
            {"vacInput", empty},
            {"vacOutput", empty},
            {"vacApi", empty},
            {"footSwitchPortName", empty},
            {"footSwitchPortType", int(Config::DSR)},
            {"cwKeyComPort", empty},
            {"cwxF1", empty},
            {"cwxF5", empty},
            {"cwxF4", empty},
            {"cwxF8", empty},
            {"cwxWPM", 20},
            {"lang", QLocale()},
            {"audioBufferLen", 5},
            {"vacAudioBufferLen", 5},
            {"micLevel", 50},
            {"playbackLevel", 50},
            {"vacInputLevel", 50},
            {"vacOutputLevel", 50},
            {"audioApi", QString("off")},
            {"playback", QString("off")},
            {"microphone", QString("default")},
            {"cwxPitchLevel", 50},
            {"cwxPitchFreq", 600},
            {"tciPort", 40001},
            {"tciListenOnAllAddresses", false},
            {"tciAllowedOrigins", QStringList()},
    };
    // The row name doubles as the property name, so a failing row shows at once which property is
    // wrong.
    for (const auto &[name, value] : rows)
        QTest::newRow(name) << QByteArray(name) << value;
}

void TestConfig::freshFileGivesDefaults()
{
    QFETCH(QByteArray, property);
    QFETCH(QVariant, expected);

    Config config;
    const QVariant actual = config.property(property);
    // An invalid variant means the meta-object has no property by that name. The name is printed
    // as the failure message.
    QVERIFY2(actual.isValid(), property);
    // Integer expectations are compared by value, because properties such as the ports or the
    // enum-backed step may come back as other integer types.
    if (expected.typeId() == QMetaType::Int)
        QCOMPARE(actual.toInt(), expected.toInt());
    else
        QCOMPARE(actual, expected);
    QVERIFY(config.theme().isEmpty());
    QVERIFY2(!QFile::exists(settingsPath()), "reading alone must not create the settings file");
}

// Each row stores one raw value and names the property that must read it back. The rows pin down
// the getters' bounds and fallbacks: the speed accepts 300 but turns 301 into 20, and has no lower
// bound, so 0 and -7 pass through. Unreadable levels give 100, while the unreadable pitch level
// gives 50. The TCI port turns 70000, which is beyond the ushort range, into 40001 but keeps 0. An
// unreadable step gives 0, not the Step100 default.
void TestConfig::storedValueReads_data()
{
    QTest::addColumn<QString>("key");
    QTest::addColumn<QVariant>("stored");
    QTest::addColumn<QByteArray>("property");
    QTest::addColumn<QVariant>("expected");

    QTest::newRow("wpm 301 falls back to 20")
            << "cwx/wpm" << QVariant(301) << QByteArray("cwxWPM") << QVariant(20);
    QTest::newRow("wpm 300 kept") << "cwx/wpm" << QVariant(300) << QByteArray("cwxWPM") << QVariant(300);
    QTest::newRow("wpm 0 kept") << "cwx/wpm" << QVariant(0) << QByteArray("cwxWPM") << QVariant(0);
    QTest::newRow("wpm negative kept") << "cwx/wpm" << QVariant(-7) << QByteArray("cwxWPM") << QVariant(-7);
    QTest::newRow("mic level unreadable gives 100")
            << "audio/mic-level" << QVariant("abc") << QByteArray("micLevel") << QVariant(100);
    QTest::newRow("playback level unreadable gives 100")
            << "audio/playback-level" << QVariant("abc") << QByteArray("playbackLevel") << QVariant(100);
    QTest::newRow("vac input level unreadable gives 100")
            << "audio/vac-in-level" << QVariant("x") << QByteArray("vacInputLevel") << QVariant(100);
    QTest::newRow("vac output level unreadable gives 100")
            << "audio/vac-out-level" << QVariant("x") << QByteArray("vacOutputLevel") << QVariant(100);
    QTest::newRow("mic level stored")
            << "audio/mic-level" << QVariant(73) << QByteArray("micLevel") << QVariant(73);
    QTest::newRow("pitch level unreadable gives 50")
            << "cwx/pitch-level" << QVariant("abc") << QByteArray("cwxPitchLevel") << QVariant(50);
    QTest::newRow("pitch unreadable gives 600")
            << "cwx/pitch" << QVariant("abc") << QByteArray("cwxPitchFreq") << QVariant(600);
    QTest::newRow("pitch stored") << "cwx/pitch" << QVariant(700) << QByteArray("cwxPitchFreq")
                                  << QVariant(700);
    QTest::newRow("buffer length stored")
            << "audio/audio-buffer-len" << QVariant(12) << QByteArray("audioBufferLen") << QVariant(12);
    QTest::newRow("digi buffer length stored")
            << "audio/digi-buffer-len" << QVariant(0) << QByteArray("vacAudioBufferLen") << QVariant(0);
    QTest::newRow("step stored") << "main/step" << QVariant(1000) << QByteArray("step") << QVariant(1000);
    QTest::newRow("step unreadable gives 0")
            << "main/step" << QVariant("abc") << QByteArray("step") << QVariant(0);
    QTest::newRow("foot switch rts") << "serial/foot_switch/type" << QVariant(1)
                                     << QByteArray("footSwitchPortType") << QVariant(1);
    QTest::newRow("foot switch unreadable gives dsr") << "serial/foot_switch/type" << QVariant("abc")
                                                      << QByteArray("footSwitchPortType") << QVariant(0);
    QTest::newRow("control port") << "main/control_port" << QVariant(7000) << QByteArray("tcpPort")
                                  << QVariant(7000);
    QTest::newRow("audio port as text")
            << "main/audio_port" << QVariant("7001") << QByteArray("udpPort") << QVariant(7001);
    QTest::newRow("address") << "main/address" << QVariant("box.example") << QByteArray("address")
                             << QVariant("box.example");
    QTest::newRow("cat port") << "serial/cat/port" << QVariant("/dev/ttyS1") << QByteArray("catPort")
                              << QVariant("/dev/ttyS1");
    QTest::newRow("microphone") << "audio/audio_input" << QVariant("USB") << QByteArray("microphone")
                                << QVariant("USB");
    QTest::newRow("tci port") << "tci/port" << QVariant(50001) << QByteArray("tciPort") << QVariant(50001);
    QTest::newRow("tci port 0 lets the server choose")
            << "tci/port" << QVariant(0) << QByteArray("tciPort") << QVariant(0);
    QTest::newRow("tci port out of range gives 40001")
            << "tci/port" << QVariant(70000) << QByteArray("tciPort") << QVariant(40001);
    QTest::newRow("tci port unreadable gives 40001")
            << "tci/port" << QVariant("x") << QByteArray("tciPort") << QVariant(40001);
    QTest::newRow("tci opened to every address") << "tci/listen_on_all_addresses" << QVariant("true")
                                                 << QByteArray("tciListenOnAllAddresses") << QVariant(true);
    // A single origin written as text must still read back. QVariant::toString of a one-entry
    // string list gives that entry, so the comparison below works whether the getter returns text
    // or a list.
    QTest::newRow("tci origin written as one text")
            << "tci/allowed_origins" << QVariant("http://localhost:8080") << QByteArray("tciAllowedOrigins")
            << QVariant("http://localhost:8080");
    QTest::newRow("language") << "main/language" << QVariant(QLocale(QLocale::Russian, QLocale::Russia))
                              << QByteArray("lang") << QVariant(QLocale(QLocale::Russian, QLocale::Russia));
    // A string list is not a locale, so the language falls back to the default QLocale.
    QTest::newRow("language unreadable gives default") << "main/language" << QVariant(QStringList{"a", "b"})
                                                       << QByteArray("lang") << QVariant(QLocale());
}

void TestConfig::storedValueReads()
{
    QFETCH(QString, key);
    QFETCH(QVariant, stored);
    QFETCH(QByteArray, property);
    QFETCH(QVariant, expected);

    const auto config = storeWith({{key, stored}});
    const QVariant actual = config->property(property);
    // Three comparison branches: integers by value, locales as QLocale, and everything else as
    // text, so "7001" stored as text matches the integer 7001.
    if (expected.typeId() == QMetaType::Int)
        QCOMPARE(actual.toInt(), expected.toInt());
    else if (expected.typeId() == QMetaType::QLocale)
        QCOMPARE(actual.value<QLocale>(), expected.value<QLocale>());
    else
        QCOMPARE(actual.toString(), expected.toString());
}

// The getter logs again on each read rather than once. Two reads must leave two warnings, the
// first at WARN level.
void TestConfig::unsupportedSpeedWarnsOnEveryRead()
{
    const auto config = storeWith({{"cwx/wpm", 301}});
    // The capture starts after the store is built, so only warnings from the two reads are
    // counted.
    LogCapture log;
    QCOMPARE(config->cwxWPM(), 20);
    QCOMPARE(config->cwxWPM(), 20);
    const auto warnings = log.matching("Unsupported wpm value 301. Interpreting as value 20", "Config");
    QCOMPARE(warnings.size(), 2);
    QCOMPARE(warnings.first().level, int(log4cplus::WARN_LOG_LEVEL));
}

// Each row gives a property, its raw key, the raw value before the write (invalid means the key is
// absent), the value written, whether exactly one signal must fire, and the raw value in the file
// afterwards.
void TestConfig::setterWritesAndAnnounces_data()
{
    QTest::addColumn<QByteArray>("property");
    QTest::addColumn<QString>("key");
    QTest::addColumn<QVariant>("before"); // invalid: key absent
    QTest::addColumn<QVariant>("value");
    QTest::addColumn<bool>("announced");
    QTest::addColumn<QVariant>("after"); // raw value in the file afterwards

    // Unconditional setters write and announce even an unchanged value.
    const QList<std::tuple<const char *, const char *, QVariant>> unconditional{
            {"user", "main/user", QString("op")},
            {"address", "main/address", QString("10.0.0.5")},
            {"tcpPort", "main/control_port", 6991},
            {"udpPort", "main/audio_port", 6992},
            {"winkeyPort", "serial/winkey/port", QString("/dev/ttyUSB0")},
            {"catPort", "serial/cat/port", QString("/dev/ttyUSB1")},
            {"footSwitchPortName", "serial/foot_switch/port", QString("/dev/ttyUSB2")},
            {"footSwitchPortType", "serial/foot_switch/type", int(Config::RTS)},
            {"cwKeyComPort", "serial/cw/port", QString("/dev/ttyUSB3")},
            {"cwxF1", "cwx/f1", QString("CQ CQ")},
            {"cwxF4", "cwx/f4", QString("73")},
            {"cwxF5", "cwx/f5", QString("TU")},
            {"cwxF8", "cwx/f8", QString("QRZ?")},
            {"micLevel", "audio/mic-level", 50},
            {"playbackLevel", "audio/playback-level", 50},
            {"vacInputLevel", "audio/vac-in-level", 50},
            {"vacOutputLevel", "audio/vac-out-level", 50},
            {"audioBufferLen", "audio/audio-buffer-len", 5},
            {"vacAudioBufferLen", "audio/digi-buffer-len", 5},
            {"cwxPitchLevel", "cwx/pitch-level", 50},
            {"cwxPitchFreq", "cwx/pitch", 600},
    };
    // addRow builds the row name from the property name, so each unconditional setter gets its own
    // row.
    for (const auto &[name, key, value] : unconditional) {
        QTest::addRow("%s: same value again", name)
                << QByteArray(name) << QString(key) << value << value << true << value;
    }
    // Writing 250 to a level stores 250 as it is, which shows the setter does not clamp to any
    // range.
    QTest::newRow("micLevel: no clamping") << QByteArray("micLevel") << "audio/mic-level" << QVariant()
                                           << QVariant(250) << true << QVariant(250);

    // Compare-first setters judge a change against the raw stored value.
    QTest::newRow("playback: same value") << QByteArray("playback") << "audio/audio_output" << QVariant("dev")
                                          << QVariant("dev") << false << QVariant("dev");
    // Comparison is against the raw stored value, not the getter's default. Writing "off" over an
    // absent key therefore counts as a change and is announced, even though the getter would
    // already return "off".
    QTest::newRow("playback: default to an absent key")
            << QByteArray("playback") << "audio/audio_output" << QVariant() << QVariant("off") << true
            << QVariant("off");
    QTest::newRow("microphone: default to an absent key")
            << QByteArray("microphone") << "audio/audio_input" << QVariant() << QVariant("default") << true
            << QVariant("default");
    QTest::newRow("audioApi: new host api") << QByteArray("audioApi") << "audio/api" << QVariant("ALSA")
                                            << QVariant("JACK") << true << QVariant("JACK");
    QTest::newRow("vacApi: same value") << QByteArray("vacApi") << "audio/vac_api" << QVariant("ALSA")
                                        << QVariant("ALSA") << false << QVariant("ALSA");
    QTest::newRow("vacInput: same value") << QByteArray("vacInput") << "audio/vac_input" << QVariant("in")
                                          << QVariant("in") << false << QVariant("in");
    QTest::newRow("vacOutput: changed") << QByteArray("vacOutput") << "audio/vac_output" << QVariant("out")
                                        << QVariant("other") << true << QVariant("other");
    QTest::newRow("vacOutput: empty to an absent key") << QByteArray("vacOutput") << "audio/vac_output"
                                                       << QVariant() << QVariant("") << true << QVariant("");

    // The TCI settings compare with what the getter returns.
    QTest::newRow("tciPort: changed") << QByteArray("tciPort") << "tci/port" << QVariant() << QVariant(50001)
                                      << true << QVariant(50001);
    // The getter already returns 40001 on a fresh file, so nothing is announced and nothing is
    // written. The expected raw value stays invalid.
    QTest::newRow("tciPort: default on a fresh file")
            << QByteArray("tciPort") << "tci/port" << QVariant() << QVariant(40001) << false << QVariant();
    QTest::newRow("tciListenOnAllAddresses: opened")
            << QByteArray("tciListenOnAllAddresses") << "tci/listen_on_all_addresses" << QVariant()
            << QVariant(true) << true << QVariant(true);
    const QStringList origins{"http://localhost:8080", "https://log.example"};
    QTest::newRow("tciAllowedOrigins: listed")
            << QByteArray("tciAllowedOrigins") << "tci/allowed_origins" << QVariant() << QVariant(origins)
            << true << QVariant(origins);
    QTest::newRow("tciAllowedOrigins: same list")
            << QByteArray("tciAllowedOrigins") << "tci/allowed_origins" << QVariant(origins)
            << QVariant(origins) << false << QVariant(origins);
    QTest::newRow("tciListenOnAllAddresses: same value")
            << QByteArray("tciListenOnAllAddresses") << "tci/listen_on_all_addresses" << QVariant(false)
            << QVariant(false) << false << QVariant(false);

    // The speed compares with what the getter returns.
    QTest::newRow("cwxWPM: 20 on a fresh file")
            << QByteArray("cwxWPM") << "cwx/wpm" << QVariant() << QVariant(20) << false << QVariant();
    QTest::newRow("cwxWPM: 25 on a fresh file")
            << QByteArray("cwxWPM") << "cwx/wpm" << QVariant() << QVariant(25) << true << QVariant(25);
    // The getter turns the stored 301 into 20, so writing 20 counts as no change. The unsupported
    // raw 301 stays in the file.
    QTest::newRow("cwxWPM: 20 over an unsupported 301")
            << QByteArray("cwxWPM") << "cwx/wpm" << QVariant(301) << QVariant(20) << false << QVariant(301);

    // Silent setters write every time and announce nothing.
    QTest::newRow("step") << QByteArray("step") << "main/step" << QVariant() << QVariant(1000) << false
                          << QVariant(1000);
    QTest::newRow("step: same value")
            << QByteArray("step") << "main/step" << QVariant(100) << QVariant(100) << false << QVariant(100);
    QTest::newRow("lang") << QByteArray("lang") << "main/language" << QVariant()
                          << QVariant(QLocale(QLocale::Russian, QLocale::Russia)) << false
                          << QVariant(QLocale(QLocale::Russian, QLocale::Russia));
}

void TestConfig::setterWritesAndAnnounces()
{
    QFETCH(QByteArray, property);
    QFETCH(QString, key);
    QFETCH(QVariant, before);
    QFETCH(QVariant, value);
    QFETCH(bool, announced);
    QFETCH(QVariant, after);

    // The file is written only when the row gives a previous value, so an absent key really is
    // absent.
    QVariantMap raw;
    if (before.isValid())
        raw.insert(key, before);
    auto config = storeWith(raw);

    // Every signal of the store, to see that nothing else is announced.
    const QMetaObject *meta = config->metaObject();
    // Spies on the signals Config itself declares. Starting at methodOffset skips the signals
    // inherited from QObject, such as destroyed.
    std::vector<std::unique_ptr<QSignalSpy>> spies;
    for (int i = meta->methodOffset(); i < meta->methodCount(); ++i) {
        const QMetaMethod method = meta->method(i);
        if (method.methodType() == QMetaMethod::Signal)
            spies.push_back(std::make_unique<QSignalSpy>(config.get(), method));
    }

    // An unknown name gives index -1 and an invalid property, which the next check catches before
    // the write is attempted.
    const QMetaProperty metaProperty = meta->property(meta->indexOfProperty(property));
    QVERIFY(metaProperty.isValid());
    // The write goes through the meta-property, so it exercises the same setter and notify signal
    // that any property binding would use.
    QVERIFY(metaProperty.write(config.get(), value));

    int emitted = 0;
    QList<QVariant> arguments;
    // Counts the signals across all spies. A total of exactly one proves that no other signal
    // fired alongside the property's own.
    for (const auto &spy : spies) {
        emitted += spy->count();
        if (spy->count())
            arguments = spy->first();
    }
    QCOMPARE(emitted, announced ? 1 : 0);
    if (announced) {
        // The signal that fired must be the property's notify signal, for example micLevel and
        // micLevelChanged. Appending an empty QByteArray makes the name a QByteArray so QCOMPARE
        // can take it.
        QCOMPARE(meta->method(metaProperty.notifySignalIndex()).name() + QByteArray(),
                 property + QByteArray("Changed"));
        // Notify signals without arguments skip the argument check.
        if (!arguments.isEmpty())
            QCOMPARE(arguments.first().toString(), value.toString());
    }

    config.reset(); // the destructor saves the file
    // toString alone cannot tell an absent key from an empty text. The isValid comparison below
    // separates the empty-vacOutput row from the rows that must leave nothing written.
    const QVariant stored = rawValue(key);
    if (after.typeId() == QMetaType::QLocale)
        QCOMPARE(stored.value<QLocale>(), after.value<QLocale>());
    else
        QCOMPARE(stored.toString(), after.toString());
    QCOMPARE(stored.isValid(), after.isValid());
}

// The instance pointer follows the most recently built store. Destroying the newest one leaves it
// null, even while the first is still alive.
void TestConfig::instanceIsTheStoreBuiltLast()
{
    // Null here needs every store from earlier tests to be destroyed already.
    QVERIFY(!Config::instance());
    auto first = std::make_unique<Config>();
    QCOMPARE(Config::instance(), first.get());
    auto second = std::make_unique<Config>();
    QCOMPARE(Config::instance(), second.get());
    second.reset();
    QVERIFY(!Config::instance());
}

// log4cplus level values from TRACE (0) through OFF (60000), in steps of 10000.
void TestConfig::logLevelReachesEveryLogger_data()
{
    QTest::addColumn<int>("level");
    for (int level : {0, 10000, 20000, 30000, 40000, 50000, 60000})
        QTest::addRow("%d", level) << level;
}

void TestConfig::logLevelReachesEveryLogger()
{
    QFETCH(int, level);

    Config config;
    // The logger exists before the level is set and starts at a level other than the target: DEBUG
    // when the target is TRACE, TRACE otherwise. Its check below therefore proves the setter
    // changed it.
    log4cplus::Logger existing = log4cplus::Logger::getInstance("TcpClient");
    existing.setLogLevel(log4cplus::TRACE_LOG_LEVEL == level ? log4cplus::DEBUG_LOG_LEVEL
                                                             : log4cplus::TRACE_LOG_LEVEL);
    config.setLogLevel(level);
    QCOMPARE(config.logLevel(), static_cast<unsigned long>(level));
    // The level must reach the root, a logger that already existed, and the store's own logger.
    QCOMPARE(log4cplus::Logger::getRoot().getLogLevel(), level);
    QCOMPARE(existing.getLogLevel(), level);
    QCOMPARE(log4cplus::Logger::getInstance("Config").getLogLevel(), level);
    QVERIFY2(!QFile::exists(settingsPath()), "the log level is not kept in the settings file");
}

// With no secret service, the password is kept in the settings file itself. The three writes each
// announce, even the last one, which returns to an earlier value.
void TestConfig::passwordFallsBackToPrivateSettingsFile()
{
    const QString secret = "s3cr3t-Pa55";
    LogCapture log;
    {
        Config config;
        QSignalSpy changed(&config, &Config::passwordChanged);
        config.setPassword(secret);
        config.setPassword(secret + "2");
        config.setPassword(secret);
        QCOMPARE(changed.count(), 3);
        QCOMPARE(config.password(), secret);
    }
    // The password is stored as clear text in the file, and the file must be readable and writable
    // by its owner only.
    QCOMPARE(rawValue("main/password").toString(), secret);
    QCOMPARE(fileMode(settingsPath()), 0600);

    Config again;
    // isPasswordKnown is polled because the password lookup may finish after construction returns.
    QTRY_VERIFY_WITH_TIMEOUT(again.isPasswordKnown(), 10000);
    QCOMPARE(again.password(), secret);

    // Each of the two stores built in this test logs the missing secret store once.
    QCOMPARE(log.matching("No secret store available").size(), 2); // one per store built
    // No captured record, at any level or from any logger, may contain the password text.
    for (const LogCapture::Record &record : log.records())
        QVERIFY2(!record.message.contains(secret), qPrintable(record.message));
}

void TestConfig::clearTextPasswordIsReadAndFileMadePrivate()
{
    {
        QSettings settings(settingsPath(), QSettings::IniFormat);
        settings.setValue("main/password", "old");
        settings.setValue("main/user", "op");
    }
    // The file is made readable by others first, so the check below shows the store tightening the
    // mode back to 0600.
    QFile::setPermissions(settingsPath(), QFile::permissions(settingsPath()) | QFileDevice::ReadOther);

    Config config;
    QCOMPARE(config.password(), QString("old"));
    QCOMPARE(config.user(), QString("op"));
    QTRY_VERIFY_WITH_TIMEOUT(config.isPasswordKnown(), 10000);
    QCOMPARE(fileMode(settingsPath()), 0600);
}

// A worker thread reads three values in a loop while this thread writes them. Any value that
// matches neither its default nor a written form, such as "box-12", "pw-19" or a port of 7000 or
// more, counts as torn.
void TestConfig::workerReadsWhileGuiThreadWrites()
{
    Config config;
    std::atomic<bool> stop{false};
    std::atomic<int> torn{0};
    std::atomic<int> reads{0};
    std::unique_ptr<QThread> reader(QThread::create([&] {
        while (!stop.load()) {
            const QString address = config.address();
            const QString password = config.password();
            const ushort port = config.tcpPort();
            if (!(address.isEmpty() || address.startsWith("box-"))
                || !(password.isEmpty() || password.startsWith("pw-")) || !(port == 6991 || port >= 7000))
                ++torn;
            ++reads;
            QThread::yieldCurrentThread();
        }
    }));
    reader->start();
    for (int i = 0; i < 200; ++i) {
        config.setAddress(QString("box-%1").arg(i));
        // Passwords are written when i is 19, 39 and so on up to 199: ten writes in all, the last
        // being "pw-199".
        if (i % 20 == 19) // each password write saves the file at once
            config.setPassword(QString("pw-%1").arg(i));
        config.setTcpPort(static_cast<ushort>(7000 + i));
    }
    // Waits until the reader has really run, because the thread may start only after most of the
    // writes.
    QTRY_VERIFY_WITH_TIMEOUT(reads.load() > 100, 5000);
    // The lambda captures locals by reference, so the thread must be stopped and joined before
    // they go out of scope.
    stop = true;
    reader->wait();
    QCOMPARE(torn.load(), 0);
    // Once the writes are done, the last value written for each setting is what the getters
    // return.
    QCOMPARE(config.address(), QString("box-199"));
    QCOMPARE(config.password(), QString("pw-199"));
    QCOMPARE(config.tcpPort(), ushort(7199));
}

// Each row places a variant of a serialized-object value under the language key and says whether
// the store must drop it. The variants cover escapes, a line break and a list item; the last two
// rows show the store's own locale and a plain text that must be kept. A doubled @ is QSettings'
// INI escape for a literal @, so that text is a plain string, not an object.
void TestConfig::serializedObjectsAreDroppedBeforeAnyRead_data()
{
    QTest::addColumn<QByteArray>("line");
    QTest::addColumn<bool>("dropped");

    // A list of a million byte arrays declared in a few bytes; a reader that believes it
    // allocates for all of them.
    const QByteArray list = R"(@Variant(\0\0\0\x31\0\x10\0\0))";
    QTest::newRow("declared list") << "language=" + list << true;
    QTest::newRow("@ written as an escape")
            << QByteArray(R"(language=\x40Variant(\0\0\0\x31\0\x10\0\0))") << true;
    QTest::newRow("@ written in octal")
            << QByteArray(R"(language=\100Variant(\0\0\0\x31\0\x10\0\0))") << true;
    QTest::newRow("carried over a line break")
            << QByteArray("language=@Var\\\niant(\\0\\0\\0\\x31\\0\\x10\\0\\0)") << true;
    QTest::newRow("item of a list") << "language=en, \"" + list + "\"" << true;
    QTest::newRow("trailing spaces") << "language=" + list + "   " << true;
    QTest::newRow("date and time") << QByteArray(R"(language=@DateTime(\0\0\0\0))") << true;
    QTest::newRow("locale longer than it holds")
            << QByteArray(R"(language=@Variant(\0\0\0\x12\0\0\x10\0\0r\0u))") << true;
    QTest::newRow("the program's own locale")
            << QByteArray(R"(language=@Variant(\0\0\0\x12\0\0\0\n\0r\0u\0_\0R\0U))") << false;
    QTest::newRow("text that only starts like one")
            << QByteArray(R"(language=@@Variant(\0\0\0\x31\0\x10\0\0))") << false;
}

// A settings file damaged or written by someone else may hold objects whose stream declares
// far more than it holds; the store drops them before anything is read and keeps the rest.
void TestConfig::serializedObjectsAreDroppedBeforeAnyRead()
{
    QFETCH(QByteArray, line);
    QFETCH(bool, dropped);

    // The tested line sits between other keys of its section and a second section. The test can
    // then check that the values around it survive.
    const QByteArray content = "[main]\naddress=10.1.2.3\n" + line + "\nuser=op\n\n[cwx]\nwpm=25\n";
    {
        QFile file(settingsPath());
        QVERIFY(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        file.write(content);
    }
    // The mode is set to owner-only before the store runs, so the check after a drop shows the
    // rewritten file keeps that mode.
    QFile::setPermissions(settingsPath(), QFileDevice::ReadOwner | QFileDevice::WriteOwner);

    LogCapture log("Config");
    Config config;
    QCOMPARE(config.address(), QString("10.1.2.3"));
    QCOMPARE(config.user(), QString("op"));
    QCOMPARE(config.cwxWPM(), 25);
    const auto warnings = log.matching("is a serialized object, not a setting; dropped");
    QFile file(settingsPath());
    QVERIFY(file.open(QIODevice::ReadOnly));
    const QByteArray after = file.readAll();
    // A dropped value leaves the default locale and one warning naming the key in quotes, and the
    // key is gone from the rewritten file. A kept value leaves the file unchanged byte for byte.
    if (dropped) {
        QCOMPARE(config.lang(), QLocale());
        QCOMPARE(warnings.size(), 1);
        QVERIFY2(warnings.first().message.contains("\"language\""), qPrintable(warnings.first().message));
        QVERIFY2(!after.contains("language"), after.constData());
        QCOMPARE(fileMode(settingsPath()), 0600);
    } else {
        QCOMPARE(warnings.size(), 0);
        QCOMPARE(after, content);
    }
}

// A locale written by setLang must read back after reopening and must not be mistaken for a
// serialized object to drop.
void TestConfig::storedLanguageSurvivesReopening()
{
    const QLocale russian(QLocale::Russian, QLocale::Russia);
    {
        Config config;
        config.setLang(russian);
    }
    LogCapture log("Config");
    Config again;
    QCOMPARE(again.lang(), russian);
    QCOMPARE(log.matching("dropped").size(), 0);
}

QTEST_GUILESS_MAIN(TestConfig)
#include "tst_config.moc"
