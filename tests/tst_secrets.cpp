/*
 * Checks, against a private secret service, that Config keeps the password in the secret store and
 * out of the settings file. Each slot builds a Config and waits for isPasswordKnown(), because the
 * stored password is read back in the background. It then inspects the raw bytes of the settings
 * file through settingsPath() and fileBytes(). cleanup() runs after each slot and data row,
 * blanking the stored secret and deleting the file so that no row sees another's state. LogCapture
 * gathers the log records, so the tests can check that no message holds the password and that a
 * secret store was found.
 */
#include "Config.h"
#include "LogCapture.h"

#include <QFile>
#include <QSettings>
#include <QSignalSpy>
#include <QThread>
#include <QtTest>

#include <memory>

namespace {

// Generous: the private secret service shares the machine with other builds.
constexpr int answerMs = 10000;

} // namespace

// Runs with a secret service of its own (tests/with-secret-service): the password must live in
// the secret store and never in the settings file.
class TestSecrets : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanup();
    void passwordLivesInTheSecretStore_data();
    void passwordLivesInTheSecretStore();
    void clearTextPasswordMovesIntoTheSecretStore();

private:
    static QString settingsPath();
    static QByteArray fileBytes();
};

void TestSecrets::initTestCase()
{
    QCoreApplication::setOrganizationName("ZarerOruviv");
    QCoreApplication::setApplicationName("DezavUzavazIzirer");
    // Without a session bus address there is no secret service to reach, so the whole test stops
    // here instead of failing slot by slot.
    QVERIFY2(qEnvironmentVariableIsSet("DBUS_SESSION_BUS_ADDRESS"), "run through tests/with-secret-service");
}

void TestSecrets::cleanup()
{
    // Clears the stored secret too, so every row starts from nothing.
    {
        // The Config lives in its own block so that it is gone before the settings file is removed
        // below.
        Config config;
        config.setPassword(QString());
    }
    QFile::remove(settingsPath());
}

QString TestSecrets::settingsPath()
{
    // It uses the same organization and application names that initTestCase sets, so it names the
    // file the application's default QSettings uses; only fileName() is taken, and nothing is
    // read.
    return QSettings(QSettings::NativeFormat, QSettings::UserScope, "ZarerOruviv", "DezavUzavazIzirer")
            .fileName();
}

QByteArray TestSecrets::fileBytes()
{
    QFile file(settingsPath());
    // An absent or unreadable file gives an empty array, so the contains() checks then find
    // nothing.
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

void TestSecrets::passwordLivesInTheSecretStore_data()
{
    QTest::addColumn<QString>("secret");
    QTest::newRow("ascii") << "s3cr3t-Pa55";
    QTest::newRow("non-ascii and separators") << QString::fromUtf8("пароль = ; \"x\" [main]");
}

void TestSecrets::passwordLivesInTheSecretStore()
{
    QFETCH(QString, secret);
    LogCapture log;
    {
        Config config;
        // setPassword runs only once the stored value is known, so the spy below counts only the
        // change that the set causes.
        QTRY_VERIFY_WITH_TIMEOUT(config.isPasswordKnown(), answerMs);
        config.setUser("op");
        QSignalSpy changed(&config, &Config::passwordChanged);
        config.setPassword(secret);
        // Each row's secret differs from the blank that cleanup leaves, so exactly one change is
        // expected.
        QCOMPARE(changed.count(), 1);
        QCOMPARE(config.password(), secret);
    }
    QVERIFY(QFile::exists(settingsPath()));
    // Neither the key name nor the secret's bytes may appear anywhere in the file; on failure the
    // file's content is printed.
    QVERIFY2(!fileBytes().contains("password"), fileBytes().constData());
    QVERIFY(!fileBytes().contains(secret.toUtf8()));

    // A fresh store reads it back in the background; a worker thread then reads the kept copy
    // without an event loop.
    Config again;
    QSignalSpy known(&again, &Config::passwordKnown);
    QTRY_VERIFY_WITH_TIMEOUT(again.isPasswordKnown(), answerMs);
    QCOMPARE(known.count(), 1);
    QCOMPARE(again.password(), secret);
    QString fromWorker;
    // The lambda captures by reference, and wait() below joins the thread while fromWorker and
    // again still exist.
    std::unique_ptr<QThread> worker(QThread::create([&] { fromWorker = again.password(); }));
    worker->start();
    QVERIFY(worker->wait(5000));
    QCOMPARE(fromWorker, secret);

    QVERIFY(log.matching("No secret store available").isEmpty());
    for (const LogCapture::Record &record : log.records())
        QVERIFY2(!record.message.contains(secret), qPrintable(record.message));
}

void TestSecrets::clearTextPasswordMovesIntoTheSecretStore()
{
    {
        QSettings settings(settingsPath(), QSettings::IniFormat);
        // Seeds the INI file with a clear-text password beside another key, which must survive the
        // move.
        settings.setValue("main/password", "old-clear-text");
        settings.setValue("main/address", "box");
    }
    LogCapture log;
    {
        Config config;
        QTRY_VERIFY_WITH_TIMEOUT(config.isPasswordKnown(), answerMs);
        // The first Config picks up the clear-text value; once it is destroyed, the file no longer
        // holds the password but still holds the address.
        QCOMPARE(config.password(), QString("old-clear-text"));
        QCOMPARE(config.address(), QString("box"));
    }
    QVERIFY(!fileBytes().contains("old-clear-text"));
    QVERIFY(!QSettings(settingsPath(), QSettings::IniFormat).contains("main/password"));
    QCOMPARE(QSettings(settingsPath(), QSettings::IniFormat).value("main/address").toString(),
             QString("box"));

    Config again;
    QTRY_VERIFY_WITH_TIMEOUT(again.isPasswordKnown(), answerMs);
    QCOMPARE(again.password(), QString("old-clear-text"));
    // Exactly one move message appears across both Configs, because the second finds no clear-text
    // entry and reads from the store.
    QCOMPARE(
            log.matching("Moving the password from the settings file into the secret store", "Config").size(),
            1);
    QVERIFY(log.matching("No secret store available").isEmpty());
    for (const LogCapture::Record &record : log.records())
        QVERIFY2(!record.message.contains("old-clear-text"), qPrintable(record.message));
}

QTEST_GUILESS_MAIN(TestSecrets)
#include "tst_secrets.moc"
