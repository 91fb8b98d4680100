// The secret store answering late: the panel must show at once and the login must wait for the
// store's answer, then carry the stored password.
//
// Runs with a secret service of its own (tests/with-secret-service) and starts a second private
// bus, on which a relay owns the secret service's name: it passes every call on to the real
// service and its answers back, but holds them while the test says so.
#include "Config.h"
#include "LogCapture.h"

#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusPendingCallWatcher>
#include <QDBusPendingReply>
#include <QDBusVirtualObject>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QRegularExpression>
#include <QSettings>
#include <QSignalSpy>
#include <QtTest>

#include <signal.h>

#include <memory>
#include <vector>

namespace {

constexpr int waitMs = 20000;
// How long the relay holds the store's answers while the test watches the program.
constexpr int heldMs = 2000;
const QString storedPassword = QStringLiteral("kept-in-the-store");

// Owns "org.freedesktop.secrets" on the client's bus and relays each call to the real service.
class SecretServiceRelay : public QDBusVirtualObject
{
public:
    SecretServiceRelay(const QDBusConnection &clientBus, const QDBusConnection &serviceBus)
        : m_clientBus(clientBus)
        , m_serviceBus(serviceBus)
    {}

    QString introspect(const QString &) const override { return {}; }

    bool handleMessage(const QDBusMessage &message, const QDBusConnection &) override
    {
        ++m_calls;
        m_callTimes.push_back(QDateTime::currentDateTime());
        if (m_holding)
            m_held.push_back(message);
        else
            relay(message);
        return true;
    }

    void hold() { m_holding = true; }

    void release()
    {
        m_holding = false;
        std::vector<QDBusMessage> held;
        held.swap(m_held);
        for (const QDBusMessage &message : held)
            relay(message);
    }

    int calls() const { return m_calls; }

    // When the call of that number (counted from 0) came.
    QDateTime callTime(int call) const { return m_callTimes.at(static_cast<std::size_t>(call)); }

    int heldCalls() const { return static_cast<int>(m_held.size()); }

private:
    void relay(const QDBusMessage &message)
    {
        QDBusMessage call
                = QDBusMessage::createMethodCall(QStringLiteral("org.freedesktop.secrets"), message.path(),
                                                 message.interface(), message.member());
        call.setArguments(message.arguments());
        auto *watcher = new QDBusPendingCallWatcher(m_serviceBus.asyncCall(call), nullptr);
        QObject::connect(watcher, &QDBusPendingCallWatcher::finished, watcher,
                         [this, message](QDBusPendingCallWatcher *done) {
                             const QDBusMessage reply = done->reply();
                             if (reply.type() == QDBusMessage::ErrorMessage)
                                 m_clientBus.send(
                                         message.createErrorReply(reply.errorName(), reply.errorMessage()));
                             else
                                 m_clientBus.send(message.createReply(reply.arguments()));
                             done->deleteLater();
                         });
    }

    QDBusConnection m_clientBus;
    QDBusConnection m_serviceBus;
    bool m_holding = false;
    std::vector<QDBusMessage> m_held;
    int m_calls = 0;
    std::vector<QDateTime> m_callTimes;
};

QByteArray readFile(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// The time of the first log line holding `text`, to the millisecond the log gives.
QDateTime loggedAt(const QByteArray &log, const QByteArray &text)
{
    for (const QByteArray &line : log.split('\n')) {
        if (line.contains(text))
            return QDateTime::fromString(QString::fromUtf8(line.left(23)), "yyyy-MM-dd HH:mm:ss.zzz");
    }
    return {};
}

} // namespace

class TestSlowSecretStore : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanupTestCase();
    void passwordIsUnknownUntilTheStoreAnswers();
    void panelShowsAndLoginWaitsForTheStore();

private:
    QString settingsPath() const;

    QProcess m_clientBusDaemon;
    QString m_clientBusAddress;
    std::unique_ptr<SecretServiceRelay> m_relay;
};

QString TestSlowSecretStore::settingsPath() const
{
    return QSettings(QSettings::NativeFormat, QSettings::UserScope, "ZarerOruviv", "DezavUzavazIzirer")
            .fileName();
}

void TestSlowSecretStore::initTestCase()
{
    QCoreApplication::setOrganizationName("ZarerOruviv");
    QCoreApplication::setApplicationName("DezavUzavazIzirer");
    QVERIFY2(QDBusConnection::sessionBus().isConnected(), "run through tests/with-secret-service");

    m_clientBusDaemon.start("dbus-daemon", {"--session", "--nofork", "--print-address"});
    QVERIFY(m_clientBusDaemon.waitForStarted(waitMs));
    QTRY_VERIFY_WITH_TIMEOUT(m_clientBusDaemon.canReadLine(), waitMs);
    m_clientBusAddress = QString::fromUtf8(m_clientBusDaemon.readLine()).trimmed();
    QDBusConnection clientBus = QDBusConnection::connectToBus(m_clientBusAddress, "client-bus");
    QVERIFY2(clientBus.isConnected(), qPrintable(m_clientBusAddress));
    m_relay = std::make_unique<SecretServiceRelay>(clientBus, QDBusConnection::sessionBus());
    QVERIFY(clientBus.registerService("org.freedesktop.secrets"));
    QVERIFY(clientBus.registerVirtualObject("/org/freedesktop/secrets", m_relay.get(),
                                            QDBusConnection::SubPath));

    // From here on this process, like the program, knows the secret store only through the relay.
    qputenv("DBUS_SESSION_BUS_ADDRESS", m_clientBusAddress.toUtf8());
    {
        Config config;
        QTRY_VERIFY_WITH_TIMEOUT(config.isPasswordKnown(), waitMs);
        config.setPassword(storedPassword);
    }
    QVERIFY(m_relay->calls() > 0);
    QVERIFY2(!readFile(settingsPath()).contains("password"), readFile(settingsPath()).constData());
}

void TestSlowSecretStore::cleanupTestCase()
{
    if (m_relay)
        m_relay->release();
    QDBusConnection::connectToBus(m_clientBusAddress, "client-bus")
            .unregisterObject("/org/freedesktop/secrets");
    QDBusConnection::disconnectFromBus("client-bus");
    m_clientBusDaemon.kill();
    m_clientBusDaemon.waitForFinished(waitMs);
}

void TestSlowSecretStore::passwordIsUnknownUntilTheStoreAnswers()
{
    m_relay->hold();
    Config config;
    QSignalSpy known(&config, &Config::passwordKnown);
    QSignalSpy changed(&config, &Config::passwordChanged);
    QTRY_VERIFY_WITH_TIMEOUT(m_relay->heldCalls() > 0, waitMs);
    // Nobody waits: the event loop runs on while the answer is held.
    QTest::qWait(300);
    QVERIFY(!config.isPasswordKnown());
    QCOMPARE(known.count(), 0);

    m_relay->release();
    QTRY_VERIFY_WITH_TIMEOUT(config.isPasswordKnown(), waitMs);
    QCOMPARE(known.count(), 1);
    QVERIFY(changed.count() >= 1);
    QCOMPARE(config.password(), storedPassword);
}

void TestSlowSecretStore::panelShowsAndLoginWaitsForTheStore()
{
    QProcess box;
    box.setProgram(QStringLiteral(DZ_BINARY_DIR "/remote-box-sim"));
    box.setArguments({"--address", "127.0.0.2", "--port", "0", "--user", "op", "--password", storedPassword});
    box.setProcessChannelMode(QProcess::MergedChannels);
    box.start();
    QVERIFY(box.waitForStarted(waitMs));
    QByteArray boxOutput;
    static const QRegularExpression listening(QStringLiteral("Listening on [0-9.]+:(\\d+)"));
    QTRY_VERIFY_WITH_TIMEOUT(
            (boxOutput += box.readAll(), listening.match(QString::fromUtf8(boxOutput)).hasMatch()), waitMs);
    const QString port = listening.match(QString::fromUtf8(boxOutput)).captured(1);
    {
        QSettings settings(settingsPath(), QSettings::IniFormat);
        settings.setValue("main/address", "127.0.0.2");
        settings.setValue("main/control_port", port.toInt());
        settings.setValue("main/user", "op");
    }

    m_relay->hold();
    const int callsBefore = m_relay->calls();
    QProcess program;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert("LOG_LEVEL", "20000");
    environment.insert("DBUS_SESSION_BUS_ADDRESS", m_clientBusAddress);
    program.setProcessEnvironment(environment);
    program.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    program.setStandardOutputFile(QProcess::nullDevice());
    program.start(DZ_BINARY_DIR "/dezavuzavazizirer");
    QVERIFY(program.waitForStarted(waitMs));
    const QString log = QDir::current().filePath("dezavuzavazizirer.log");

    // The panel is on screen while the store's answer is held; the box has seen no login.
    QTRY_VERIFY_WITH_TIMEOUT(readFile(log).contains("Panel shown"), waitMs);
    QTRY_VERIFY_WITH_TIMEOUT(m_relay->calls() > callsBefore, waitMs);
    // The store is first asked once the panel is on screen: its library and the session bus
    // never hold the first frame up.
    const QDateTime shown = loggedAt(readFile(log), "Panel shown");
    QVERIFY(shown.isValid());
    QVERIFY2(m_relay->callTime(callsBefore) >= shown,
             qPrintable(m_relay->callTime(callsBefore).toString(Qt::ISODateWithMs) + " before "
                        + shown.toString(Qt::ISODateWithMs)));
    QTRY_VERIFY_WITH_TIMEOUT(readFile(log).contains("Waiting for the secret store before logging in"),
                             waitMs);
    QTest::qWait(heldMs);
    boxOutput += box.readAll();
    QVERIFY2(!boxOutput.contains(".Login"), boxOutput.constData());
    QVERIFY(m_relay->heldCalls() > 0);

    // Once it answers, the login carries the stored password and the box lets the operator in.
    m_relay->release();
    QTRY_VERIFY_WITH_TIMEOUT((boxOutput += box.readAll(), boxOutput.contains("AuthState [true")), waitMs);
    QCOMPARE(boxOutput.count(".Login"), 1);
    QVERIFY2(!boxOutput.contains("Wrong user or password"), boxOutput.constData());

    ::kill(static_cast<pid_t>(program.processId()), SIGTERM);
    QVERIFY(program.waitForFinished(waitMs));
    QCOMPARE(program.exitCode(), 0);
    box.kill();
    box.waitForFinished(waitMs);
    QVERIFY(!readFile(log).contains(storedPassword.toUtf8()));
}

QTEST_GUILESS_MAIN(TestSlowSecretStore)
#include "tst_slow_secret_store.moc"
