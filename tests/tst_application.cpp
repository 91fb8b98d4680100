/*
 * Runs the application's frame without its workers and checks what the panel, the language, the
 * log and the radio interface do once it has started. main stores Russian and a password in the
 * settings, builds one PanelApplication and initialises it, then hands it and the log captured
 * during start-up to TestApplication. Every case shares that one application, so rows and cases
 * see the language and windows the earlier ones left. initTestCase makes a QML probe whose text is
 * bound to a translation, and several cases read it to see which language is in force. The
 * settings window case runs last because the window it opens stays made.
 */
#include "BaseApplication.h"
#include "BoxOption.h"
#include "Config.h"
#include "HappensBefore.h"
#include "LanguageModel.h"
#include "LogCapture.h"
#include "QtMessageBridge.h"
#include "RadioInterface.h"
#include "RemoteConfigModel.h"
#include "RemoteItemModel.h"
#include "TcpClient.h"

#include <QMutex>
#include <QQmlComponent>
#include <QSettings>
#include <QSignalSpy>
#include <QTcpServer>
#include <QTcpSocket>
#include <QThread>
#include <QtQml/qqmlextensionplugin.h>
#include <QtTest>

#include <memory>

// Registers the statically linked QML modules, so the engine can resolve the panel's content and
// the BackendInterface import that enumerationsReachQml uses.
Q_IMPORT_QML_PLUGIN(contentPlugin)
Q_IMPORT_QML_PLUGIN(BackendInterfacePlugin)

namespace {

// The frame alone, without the workers of the full application.
class PanelApplication : public BaseApplication
{
public:
    PanelApplication(int &argc, char **argv)
        : BaseApplication(argc, argv)
    {
        // QML modules compiled into the resources sit under this prefix, so the panel's imports
        // resolve from there.
        setImportPath("qrc:/qt/qml/");
    }
};

} // namespace

// Holds references to the application and start-up log that main owns and keeps alive for the
// whole run; only the probe object is owned here.
class TestApplication : public QObject
{
    Q_OBJECT

public:
    TestApplication(PanelApplication &app, LogCapture &startLog)
        : m_app(app)
        , m_startLog(startLog)
    {}

private slots:
    void initTestCase();
    void panelObjectsAreFound();
    void storedLanguageIsRestored();
    void languageSwitchesAtRunTime_data();
    void languageSwitchesAtRunTime();
    void toolkitMessagesReachTheLog_data();
    void toolkitMessagesReachTheLog();
    void boxOptionIsRead_data();
    void boxOptionIsRead();
    void enumerationsReachQml_data();
    void enumerationsReachQml();
    void radioSignalsCrossThreads();
    void programAndToolkitTextsFollowTheLanguage_data();
    void programAndToolkitTextsFollowTheLanguage();
    // Last: the settings window it opens stays made.
    void settingsOpenedAtStartShowThePassword();

private:
    LanguageModel *languageModel() const;
    QString translatedText() const;

    // Recording began before init ran, so it holds the start-up messages that
    // storedLanguageIsRestored checks.
    PanelApplication &m_app;
    LogCapture &m_startLog;
    // Made in initTestCase and deleted with the test object; translatedText reads its text
    // property.
    std::unique_ptr<QObject> m_probe;
};

void TestApplication::initTestCase()
{
    // A binding that follows the language, as the panel's texts do.
    QQmlComponent component(&m_app.engine());
    // The text is a binding on qsTranslate, so when the engine retranslates it is evaluated again,
    // and each language change shows up in translatedText.
    component.setData(
            "import QtQml\nQtObject { property string text: qsTranslate(\"App\", \"Information message\") }",
            QUrl("qrc:/probe.qml"));
    m_probe.reset(component.create());
    // A QML error leaves create() returning null; the error string tells why.
    QVERIFY2(m_probe, qPrintable(component.errorString()));
}

// Searches the children of each root object for the object named "lanModel" and returns the first
// one found, or null. languageSwitchesAtRunTime dereferences the result, and panelObjectsAreFound
// checks that it is there.
LanguageModel *TestApplication::languageModel() const
{
    const auto roots = m_app.engine().rootObjects();
    for (QObject *root : roots) {
        if (auto *model = root->findChild<LanguageModel *>("lanModel"))
            return model;
    }
    return nullptr;
}

QString TestApplication::translatedText() const
{
    return m_probe->property("text").toString();
}

// "--window settings" opens the settings as the program starts, before the password has been
// read (the program reads it once the panel shows): the field shows it as soon as it is read, as
// a window opened later does.
void TestApplication::settingsOpenedAtStartShowThePassword()
{
    // value(0) gives null when the engine has no roots, which the next check catches.
    QObject *root = m_app.engine().rootObjects().value(0);
    QVERIFY(root);
    QVariant opened;
    QVERIFY(QMetaObject::invokeMethod(root, "openWindow", Q_RETURN_ARG(QVariant, opened),
                                      Q_ARG(QVariant, QVariant(QStringLiteral("settings")))));
    QVERIFY(opened.toBool());
    auto *window = root->property("settingsWindow").value<QObject *>();
    QVERIFY(window);
    // Closes the window on every way out, including an early return from a failed QVERIFY.
    const auto scope = qScopeGuard([window] { QMetaObject::invokeMethod(window, "close"); });
    QObject *field = window->findChild<QObject *>("passwordField");
    QVERIFY(field);
    // The field is still empty because readPassword has not been called yet.
    QCOMPARE(field->property("text").toString(), QString());

    Config::instance()->readPassword();
    // QTRY_COMPARE keeps the event loop running until the field shows the value main stored under
    // main/password or the wait times out.
    QTRY_COMPARE(field->property("text").toString(), QStringLiteral("hunter2"));
    // Shown, not written back; nor is the log level in use stored by showing it.
    QCOMPARE(Config::instance()->password(), QStringLiteral("hunter2"));
    QVERIFY(!QSettings().contains(Config::logLevelKey));
}

void TestApplication::panelObjectsAreFound()
{
    QVERIFY(m_app.fromGui());
    QVERIFY(m_app.toGui());
    QCOMPARE(m_app.fromGui()->objectName(), QString("fromGui"));
    QCOMPARE(m_app.toGui()->objectName(), QString("toGui"));
    QVERIFY(m_app.fromGui() != m_app.toGui());
    QVERIFY(Config::instance());
    QVERIFY(languageModel());
    // Only the main thread is expected to carry this name once the application has started.
    QCOMPARE(QThread::currentThread()->objectName(), QString("MainTh"));
}

void TestApplication::storedLanguageIsRestored()
{
    // main sets Russian in the settings before the panel loads.
    QCOMPARE(translatedText(), QString::fromUtf8("Сообщение"));
    // Exactly one such line from start-up: the stored language was connected once and no load
    // error was logged.
    QCOMPARE(m_startLog.matching("Lang connected 1", "Application").size(), 1);
    QVERIFY(m_startLog.matching("Cannot load translate for ").isEmpty());
}

void TestApplication::languageSwitchesAtRunTime_data()
{
    QTest::addColumn<int>("modelRow"); // -1: the locale is set directly
    QTest::addColumn<QLocale>("locale");
    QTest::addColumn<QString>("expected");
    QTest::addColumn<bool>("fails");

    const QLocale english(QLocale::English);
    const QLocale russian(QLocale::Russian, QLocale::Russia);
    // Rows run in order against the same application. The German row has no translation, so the
    // source text stays and one error naming de_DE is logged. The next row then checks that
    // Russian comes back after the failure.
    QTest::newRow("english from the list") << 0 << english << "Information" << false;
    QTest::newRow("russian from the list") << 1 << russian << QString::fromUtf8("Сообщение") << false;
    QTest::newRow("german has no translation")
            << -1 << QLocale(QLocale::German, QLocale::Germany) << "Information message" << true;
    QTest::newRow("russian again") << -1 << russian << QString::fromUtf8("Сообщение") << false;
    QTest::newRow("back to english") << -1 << english << "Information" << false;
}

void TestApplication::languageSwitchesAtRunTime()
{
    QFETCH(int, modelRow);
    QFETCH(QLocale, locale);
    QFETCH(QString, expected);
    QFETCH(bool, fails);

    // A fresh capture for each row, so only this switch's messages are counted.
    LogCapture log;
    if (modelRow >= 0) {
        languageModel()->setCurrent(modelRow);
        QCOMPARE(Config::instance()->lang(), locale); // the choice is kept in the settings
    } else {
        m_app.setLanguage(locale);
    }
    QCOMPARE(translatedText(), expected);
    // Compiled code translates through the same installed translators as the QML binding.
    QCOMPARE(QCoreApplication::translate("App", "Information message"), expected);
    const auto errors = log.matching("Cannot load translate for ", "Application");
    QCOMPARE(errors.size(), fails ? 1 : 0);
    if (fails) {
        QCOMPARE(errors.first().message, "Cannot load translate for " + locale.name());
        QCOMPARE(errors.first().level, int(log4cplus::ERROR_LOG_LEVEL));
    }
}

void TestApplication::toolkitMessagesReachTheLog_data()
{
    QTest::addColumn<int>("type");
    QTest::addColumn<QByteArray>("file"); // empty: no file in the context
    QTest::addColumn<int>("line");
    QTest::addColumn<QByteArray>("category"); // empty: uncategorised
    QTest::addColumn<QString>("origin");      // the extra line on the root logger, if any
    QTest::addColumn<QString>("logger");
    QTest::addColumn<QString>("loggedFile");
    QTest::addColumn<int>("level");

    // The levels are log4cplus values: 10000 debug, 20000 info, 30000 warning, 40000 error, 50000
    // fatal. A non-empty origin means qtLog first writes a debug line on the root logger: "from
    // file:line" when a file is known, "from source" when it is not.
    QTest::newRow("warning from a qml file")
            << int(QtWarningMsg) << QByteArray("qrc:/qt/qml/content/App.qml") << 12 << QByteArray("qml")
            << QString() << "qml" << QString() << 30000;
    QTest::newRow("qml category with a source file")
            << int(QtWarningMsg) << QByteArray("src/Thing.cpp") << 7 << QByteArray("qml")
            << "Qt based msg from src/Thing.cpp:7"
            << "qml" << QString() << 30000;
    QTest::newRow("compiled code without context")
            << int(QtWarningMsg) << QByteArray() << 0 << QByteArray("default") << "Qt based msg from source"
            << "default" << QString() << 30000;
    QTest::newRow("uncategorised") << int(QtDebugMsg) << QByteArray() << 0 << QByteArray()
                                   << "Qt based msg from source"
                                   << "default" << QString() << 10000;
    QTest::newRow("critical from compiled code")
            << int(QtCriticalMsg) << QByteArray("src/gui/kernel/qguiapplication.cpp") << 42
            << QByteArray("qt.qpa") << "Qt based msg from src/gui/kernel/qguiapplication.cpp:42"
            << "qt.qpa"
            << "src/gui/kernel/qguiapplication.cpp" << 40000;
    QTest::newRow("negative line drops the file") << int(QtDebugMsg) << QByteArray("main.cpp") << -1
                                                  << QByteArray("x") << "Qt based msg from main.cpp:-1"
                                                  << "x" << QString() << 10000;
    QTest::newRow("short file name") << int(QtInfoMsg) << QByteArray("a.h") << 3 << QByteArray("x")
                                     << QString() << "x"
                                     << "a.h" << 20000;
    QTest::newRow("qml file in another category") << int(QtWarningMsg) << QByteArray("Main.qml") << 9
                                                  << QByteArray("qt.quick") << QString() << "qt.quick"
                                                  << "Main.qml" << 30000;
    QTest::newRow("fatal") << int(QtFatalMsg) << QByteArray() << 0 << QByteArray("default")
                           << "Qt based msg from source"
                           << "default" << QString() << 50000;
}

void TestApplication::toolkitMessagesReachTheLog()
{
    QFETCH(int, type);
    QFETCH(QByteArray, file);
    QFETCH(int, line);
    QFETCH(QByteArray, category);
    QFETCH(QString, origin);
    QFETCH(QString, logger);
    QFETCH(QString, loggedFile);
    QFETCH(int, level);

    // The data tag makes each row's message distinct, and the Cyrillic text checks that UTF-8
    // survives the trip.
    const QString message = QString::fromUtf8("сообщение %1").arg(QTest::currentDataTag());
    // An empty column becomes a null pointer, which is how a context with no file or no category
    // looks.
    const QMessageLogContext context(file.isEmpty() ? nullptr : file.constData(), line, "void f()",
                                     category.isEmpty() ? nullptr : category.constData());
    LogCapture log;
    qtLog(static_cast<QtMsgType>(type), context, message); // never ends the process itself

    // Copied so that takeFirst can drop the origin line before the main record is checked.
    QList<LogCapture::Record> records = log.records();
    if (!origin.isEmpty()) {
        QVERIFY(!records.isEmpty());
        const LogCapture::Record first = records.takeFirst();
        QCOMPARE(first.logger, QString("root"));
        // Where it came from is a detail for debugging; the message carries its own level.
        QCOMPARE(first.level, int(log4cplus::DEBUG_LOG_LEVEL));
        QCOMPARE(first.message, origin);
    }
    // With the origin line removed, exactly one record is left for the message itself.
    QCOMPARE(records.size(), 1);
    QCOMPARE(records.first().logger, logger);
    QCOMPARE(records.first().message, message);
    QCOMPARE(records.first().file, loggedFile);
    QCOMPARE(records.first().level, level);
}

void TestApplication::boxOptionIsRead_data()
{
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<QString>("host");
    QTest::addColumn<int>("port");
    QTest::addColumn<bool>("malformed");

    // On any malformed row both host and port come back empty or zero, and the error text is set.
    // A bare IPv6 address carries no port, while a bracketed one can carry one; a port of 0,
    // 70000, non-digits or nothing is refused.
    QTest::newRow("absent") << QStringList{"prog"} << QString() << 0 << false;
    QTest::newRow("host") << QStringList{"prog", "--box", "box.lan"} << "box.lan" << 0 << false;
    QTest::newRow("host and port") << QStringList{"prog", "--box", "10.0.0.7:7000"} << "10.0.0.7" << 7000
                                   << false;
    QTest::newRow("equals form") << QStringList{"prog", "--box=box.lan:6991"} << "box.lan" << 6991 << false;
    QTest::newRow("bare ipv6") << QStringList{"prog", "--box", "fe80::1"} << "fe80::1" << 0 << false;
    QTest::newRow("bracketed ipv6 and port")
            << QStringList{"prog", "--box", "[::1]:7001"} << "::1" << 7001 << false;
    QTest::newRow("missing value") << QStringList{"prog", "--box"} << QString() << 0 << true;
    QTest::newRow("empty host") << QStringList{"prog", "--box", ":7000"} << QString() << 0 << true;
    QTest::newRow("port not a number") << QStringList{"prog", "--box", "box:http"} << QString() << 0 << true;
    QTest::newRow("port out of range") << QStringList{"prog", "--box", "box:70000"} << QString() << 0 << true;
    QTest::newRow("port zero") << QStringList{"prog", "--box", "box:0"} << QString() << 0 << true;
    QTest::newRow("empty port") << QStringList{"prog", "--box", "box:"} << QString() << 0 << true;
    QTest::newRow("unclosed bracket") << QStringList{"prog", "--box", "[::1:7000"} << QString() << 0 << true;
    QTest::newRow("space in host") << QStringList{"prog", "--box", "my box"} << QString() << 0 << true;
}

void TestApplication::boxOptionIsRead()
{
    QFETCH(QStringList, arguments);
    QFETCH(QString, host);
    QFETCH(int, port);
    QFETCH(bool, malformed);

    QString error;
    const BoxOption box = BoxOption::fromArguments(arguments, &error);
    // The error string is filled exactly when the argument is malformed.
    QCOMPARE(!error.isEmpty(), malformed);
    QCOMPARE(box.host, host);
    QCOMPARE(box.port, port);
}

void TestApplication::enumerationsReachQml_data()
{
    QTest::addColumn<QString>("expression");
    QTest::addColumn<int>("expected");

    // Each QML expression is paired with the integer the enumerator has in C++. For example,
    // BandUNKN is -1 and Step9k is 9000, so negative and large values cross intact.
    const QList<QPair<const char *, int>> rows{
            {"RadioInterface.AM", 1},
            {"RadioInterface.NFM", 6},
            {"RadioInterface.UNKN", 255},
            {"RadioInterface.Band160", 0},
            {"RadioInterface.Band70", 11},
            {"RadioInterface.BandLW", 100},
            {"RadioInterface.Band11", 105},
            {"RadioInterface.BandUNKN", -1},
            {"RadioInterface.AUTO_ON", 241},
            {"RadioInterface.AUTO_OFF", 240},
            {"RadioInterface.A_OFF_ALL", 0},
            {"RadioInterface.A8", 8},
            {"RadioInterface.Step1", 1},
            {"RadioInterface.Step9k", 9000},
            {"RadioInterface.Excelent", 0},
            {"RadioInterface.None", 4},
            {"Config.DSR", 0},
            {"Config.RTS", 1},
    };
    for (const auto &[expression, value] : rows)
        QTest::newRow(expression) << QString(expression) << value;
}

void TestApplication::enumerationsReachQml()
{
    QFETCH(QString, expression);
    QFETCH(int, expected);

    QQmlComponent component(&m_app.engine());
    // The expression is substituted into a property of a RadioInterface made from QML, so the
    // value comes through the registered type.
    component.setData(QString("import BackendInterface 1.0\nRadioInterface { property int value: %1 }")
                              .arg(expression)
                              .toUtf8(),
                      QUrl("qrc:/enum-probe.qml"));
    std::unique_ptr<QObject> probe(component.create());
    QVERIFY2(probe, qPrintable(component.errorString()));
    // Confirms that QML built the C++ type rather than some other object.
    QVERIFY(qobject_cast<RadioInterface *>(probe.get()));
    QCOMPARE(probe->property("value").toInt(), expected);
}

void TestApplication::radioSignalsCrossThreads()
{
    // Registers the argument types, which queued connections need in order to copy the signals'
    // values across threads.
    RadioInterface::registerMetaTypes();
    RadioInterface toGui;
    QThread worker;
    QObject receiver;
    receiver.moveToThread(&worker);
    handOverWhenFinished(&worker);

    // received and threads are written on the worker and read from the main thread while it polls,
    // so both go under this lock.
    QMutex mutex;
    QList<int> received;
    QList<QThread *> threads;
    const auto keep = [&](int value) {
        QMutexLocker lock(&mutex);
        received.append(value);
        threads.append(QThread::currentThread());
    };
    connect(
            &toGui, &RadioInterface::band, &receiver, [&](RadioInterface::Band v) { keep(v); },
            Qt::QueuedConnection);
    connect(
            &toGui, &RadioInterface::modulation, &receiver, [&](RadioInterface::Modulation v) { keep(v); },
            Qt::QueuedConnection);
    connect(
            &toGui, &RadioInterface::antenna, &receiver, [&](RadioInterface::Antenna v) { keep(v); },
            Qt::QueuedConnection);
    connect(
            &toGui, &RadioInterface::step, &receiver, [&](RadioInterface::Step v) { keep(v); },
            Qt::QueuedConnection);
    connect(
            &toGui, &RadioInterface::signalLevel, &receiver,
            [&](RadioInterface::NetworkQuality v) { keep(v); }, Qt::QueuedConnection);
    // Values that are not integers are mapped onto an int: an SWR of 1.5 gives 15, and "abc" gives
    // its length, 3.
    connect(
            &toGui, &RadioInterface::swr_meter, &receiver, [&](double v) { keep(int(v * 10)); },
            Qt::QueuedConnection);
    connect(
            &toGui, &RadioInterface::infoMessage, &receiver, [&](const QString &v) { keep(int(v.size())); },
            Qt::QueuedConnection);

    emit toGui.band(RadioInterface::BandUNKN);
    emit toGui.modulation(RadioInterface::UNKN);
    emit toGui.antenna(RadioInterface::AUTO_ON);
    emit toGui.step(RadioInterface::Step5k);
    emit toGui.signalLevel(RadioInterface::Bad);
    emit toGui.swr_meter(1.5);
    emit toGui.infoMessage("abc");
    // Queued before the thread starts, so that what Qt copies for the queue is handed over by the
    // thread's start, which the thread sanitizer sees, rather than by Qt's own event queue.
    worker.start();

    // Traced from the emits in order: BandUNKN -1, UNKN 255, AUTO_ON 241, Step5k 5000, Bad 3, SWR
    // 15, "abc" 3. Queued calls to one receiver arrive in the order they were emitted.
    const QList<int> expected{-1, 255, 241, 5000, 3, 15, 3};
    QTRY_COMPARE_WITH_TIMEOUT(
            [&] {
                QMutexLocker lock(&mutex);
                return received;
            }(),
            expected, 5000);
    // Every slot ran on the worker, the thread the receiver was moved to.
    for (QThread *thread : threads)
        QCOMPARE(thread, &worker);
    // Asks the loop to stop, then waits for the thread to finish before the objects on this stack
    // are destroyed.
    worker.quit();
    joinThread(&worker);
}

void TestApplication::programAndToolkitTextsFollowTheLanguage_data()
{
    QTest::addColumn<QLocale>("locale");
    QTest::addColumn<QString>("lineRole");    // a text of the remote configuration model
    QTest::addColumn<QString>("versionText"); // the control channel's message on a box too new
    QTest::addColumn<QString>("cancel");      // a standard button of the toolkit

    QTest::newRow("russian") << QLocale(QLocale::Russian, QLocale::Russia) << QString::fromUtf8("Отключено")
                             << QString::fromUtf8("Версия блока не поддерживается. Обновите программу блока "
                                                  "до версии от 0.2.0 до 0.2.255")
                             << QString::fromUtf8("Отмена");
    QTest::newRow("english") << QLocale(QLocale::English) << "Disabled"
                             << "Version not supported. Please update box version to 0.2.0 - 0.2.255"
                             << "Cancel";
}

void TestApplication::programAndToolkitTextsFollowTheLanguage()
{
    QFETCH(QLocale, locale);
    QFETCH(QString, lineRole);
    QFETCH(QString, versionText);
    QFETCH(QString, cancel);

    m_app.setLanguage(locale);

    // The panel's remote configuration model was made before any language was chosen.
    RemoteConfigModel *remote = m_app.remoteConfig();
    QVERIFY(remote);
    // Row 0 of both line models must give the current language's text even though the models
    // existed before any language was chosen.
    QCOMPARE(remote->rtsModel()->data(remote->rtsModel()->index(0), RemoteItemModel::Text).toString(),
             lineRole);
    QCOMPARE(remote->dtrModel()->data(remote->dtrModel()->index(0), RemoteItemModel::Text).toString(),
             lineRole);

    // A box of a version the client does not speak.
    QTcpServer box;
    // Port 0 lets the system pick a free port, which is then handed to the client through Config.
    QVERIFY(box.listen(QHostAddress::LocalHost, 0));
    connect(&box, &QTcpServer::newConnection, &box, [&box] {
        QTcpSocket *peer = box.nextPendingConnection();
        // Each connection gets a fixed three-byte reply, which the client answers with
        // versionNotSupported.
        peer->write(QByteArray::fromHex("000300"));
    });
    Config::instance()->setAddress("127.0.0.1");
    Config::instance()->setTcpPort(box.serverPort());
    TcpClient client;
    // A long retry interval keeps the client from reconnecting while the test waits for the one
    // refusal.
    client.setRetryInterval(60000);
    QSignalSpy refused(&client, &TcpClient::versionNotSupported);
    client.connectToRadio();
    QTRY_COMPARE_WITH_TIMEOUT(refused.size(), 1, 5000);
    QCOMPARE(refused.first().first().toString(), versionText);
    client.disconnectFromRadio();

    // The text of a standard toolkit button, which follows the chosen language only if the
    // toolkit's own translations were loaded too.
    QCOMPARE(QCoreApplication::translate("QPlatformTheme", "Cancel"), cancel);
}

// The order matters. The locale variable is set before anything reads it, the names before any
// QSettings is opened, the stored values before init, and password reading on request only around
// init.
int main(int argc, char **argv)
{
    // A desktop in Russian, whatever this machine's locale (before anything reads it): the
    // toolkit's own texts must still follow the language the operator chose.
    qputenv("LANGUAGE", "ru_RU:ru");
    // QSettings finds its store from these names, so the test's values stay apart from the
    // program's own.
    QCoreApplication::setOrganizationName("ZarerOruviv");
    QCoreApplication::setApplicationName("DezavUzavazIzirer");
    {
        // Scoped so the settings object is destroyed, and its values written, before the
        // application reads them.
        QSettings settings;
        settings.setValue("main/language", QLocale(QLocale::Russian, QLocale::Russia));
        settings.setValue("main/password", "hunter2");
    }
    // Made before the application, so the messages logged during init are captured for
    // storedLanguageIsRestored.
    LogCapture startLog;
    PanelApplication app(argc, argv);
    // As the program starts: the password is read once the panel shows.
    Config::setPasswordReadOnRequest(true);
    const bool started = app.init();
    Config::setPasswordReadOnRequest(false);
    // A failed start returns 50, which keeps it apart from the count of failed tests that qExec
    // returns.
    if (!started)
        return 50;
    TestApplication test(app, startLog);
    return QTest::qExec(&test, argc, argv);
}

#include "tst_application.moc"
