#include "Config.h"
#include "LogCapture.h"
#include "PasswordStore.h"

#include <QDBusConnection>
#include <QDBusVirtualObject>
#include <QFile>
#include <QSettings>
#include <QSignalSpy>
#include <QtTest>

#include <sys/stat.h>

#include <memory>

namespace {

// Owns the secret service's name on a private bus and never answers: a store that hangs.
class SilentSecretService : public QDBusVirtualObject
{
public:
    QString introspect(const QString &) const override { return {}; }

    bool handleMessage(const QDBusMessage &, const QDBusConnection &) override
    {
        ++calls;
        return true; // taken, and left without a reply
    }

    std::atomic<int> calls{0};
};

int fileMode(const QString &path)
{
    struct stat status
    {};

    if (::stat(QFile::encodeName(path).constData(), &status) != 0)
        return -1;
    return static_cast<int>(status.st_mode & 07777);
}

} // namespace

// Runs on a private session bus (dbus-run-session) where the secret service takes calls and
// never answers: start-up must not hang and the password must not be lost.
class TestSilentSecretStore : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void passwordSurvivesAStoreThatNeverAnswers();

private:
    SilentSecretService m_service;
};

void TestSilentSecretStore::initTestCase()
{
    QCoreApplication::setOrganizationName("ZarerOruviv");
    QCoreApplication::setApplicationName("DezavUzavazIzirer");
    QDBusConnection bus = QDBusConnection::sessionBus();
    QVERIFY2(bus.isConnected(), "run through dbus-run-session");
    QVERIFY(bus.registerService("org.freedesktop.secrets"));
    QVERIFY(bus.registerVirtualObject("/org/freedesktop/secrets", &m_service, QDBusConnection::SubPath));
    PasswordStore::setDefaultWaitLimit(std::chrono::milliseconds(300));
}

void TestSilentSecretStore::passwordSurvivesAStoreThatNeverAnswers()
{
    const QString path
            = QSettings(QSettings::NativeFormat, QSettings::UserScope, "ZarerOruviv", "DezavUzavazIzirer")
                      .fileName();
    {
        QSettings settings(path, QSettings::IniFormat);
        settings.setValue("main/password", "from-the-file");
    }
    LogCapture log;
    {
        Config config;
        QSignalSpy known(&config, &Config::passwordKnown);
        QTRY_VERIFY_WITH_TIMEOUT(m_service.calls > 0, 5000);
        // The store was asked without waiting; after the wait limit it counts as failed and the
        // file's password stands.
        QTRY_VERIFY_WITH_TIMEOUT(config.isPasswordKnown(), 5000);
        QCOMPARE(known.count(), 1);
        QCOMPARE(config.password(), QString("from-the-file"));
        QCOMPARE(log.matching("The secret store has not answered yet", "Config").size(), 1);

        config.setPassword("typed-later");
        QCOMPARE(config.password(), QString("typed-later"));
    } // the store took nothing in time: the file keeps the password, for its owner only

    QCOMPARE(QSettings(path, QSettings::IniFormat).value("main/password").toString(), QString("typed-later"));
    QCOMPARE(fileMode(path), 0600);
    const auto warnings = log.matching("No secret store available", "Config");
    QCOMPARE(warnings.size(), 1);
    QVERIFY(warnings.first().message.contains("did not take the password in time"));
    for (const LogCapture::Record &record : log.records()) {
        QVERIFY2(!record.message.contains("typed-later"), qPrintable(record.message));
        QVERIFY2(!record.message.contains("from-the-file"), qPrintable(record.message));
    }
}

QTEST_GUILESS_MAIN(TestSilentSecretStore)
#include "tst_silent_secret_store.moc"
