// Settings changed in the settings window while the program runs, against two simulated boxes:
// a login mended and another box's port take effect at once, and the TCI server shows where it
// listens and moves to a new port at once, also away from a port another program holds.
#include "Application.h"
#include "Config.h"
#include "RemoteConfigModel.h"
#include "RunningProgram.h"
#include "SimulatedBox.h"
#include "TciTestClient.h"

#include <QQuickItem>
#include <QQuickWindow>
#include <QTcpServer>
#include <QtQml/qqmlextensionplugin.h>
#include <QtTest>

Q_IMPORT_QML_PLUGIN(contentPlugin)
Q_IMPORT_QML_PLUGIN(BackendInterfacePlugin)

namespace {

constexpr int waitMs = 15000;
const QString boxAddress = QStringLiteral("127.0.0.2");
const QString boxPassword = QStringLiteral("live-right");

quint16 freeTcpPort()
{
    QTcpServer probe;
    return probe.listen(QHostAddress::LocalHost, 0) ? probe.serverPort() : 0;
}

} // namespace

using namespace RunningProgram;

class TestLiveSettings : public QObject
{
    Q_OBJECT

public:
    TestLiveSettings(Application &app, SimulatedBox &first, SimulatedBox &second, quint16 secondPort)
        : m_app(app)
        , m_first(first)
        , m_second(second)
        , m_secondPort(secondPort)
    {}

private slots:
    void initTestCase();
    void mendedLoginIsUsedAtOnce();
    void anotherBoxIsReachedAtOnce();
    void tciServerShowsAndMovesItsPort();

private:
    QQuickWindow *panelWindow() const { return mainWindow(m_app); }

    QQuickItem *panel(const char *name) const { return panelItem(m_app, QString::fromLatin1(name)); }

    QQuickWindow *settingsWindow() const { return window(m_app, "settingsWindow"); }

    QQuickItem *settingsItem(const char *name) const
    {
        return item(settingsWindow(), QString::fromLatin1(name));
    }

    // Types into a field of the settings window, as the operator does: all of its text replaced.
    void typeInto(const char *field, const QString &text);
    QString panelState() const;

    Application &m_app;
    SimulatedBox &m_first;
    SimulatedBox &m_second;
    quint16 m_secondPort;
};

QString TestLiveSettings::panelState() const
{
    return panel("panel")->property("state").toString();
}

void TestLiveSettings::typeInto(const char *field, const QString &text)
{
    QQuickItem *item = settingsItem(field);
    QVERIFY(item);
    // A number field's text is its content item.
    QQuickItem *input
            = item->inherits("QQuickSpinBox") ? item->property("contentItem").value<QQuickItem *>() : item;
    settingsWindow()->requestActivate();
    QTRY_VERIFY_WITH_TIMEOUT(settingsWindow()->isActive(), waitMs);
    input->forceActiveFocus();
    QVERIFY(QMetaObject::invokeMethod(input, "selectAll"));
    QTest::keyClick(settingsWindow(), Qt::Key_Delete);
    typeText(settingsWindow(), text);
    QTest::keyClick(settingsWindow(), Qt::Key_Return);
}

void TestLiveSettings::initTestCase()
{
    QVERIFY(panelWindow());
    // Opened from the panel's settings button.
    clickOn(panelWindow(), panel("settingsButton"));
    QTRY_VERIFY_WITH_TIMEOUT(settingsWindow() && settingsWindow()->isVisible(), waitMs);
}

void TestLiveSettings::mendedLoginIsUsedAtOnce()
{
    // The stored password is wrong: the box says so, and the panel shows it.
    QTRY_VERIFY_WITH_TIMEOUT(m_first.output().contains("AuthState [false"), waitMs);
    QQuickWindow *info = nullptr;
    QTRY_VERIFY_WITH_TIMEOUT((info = panelWindow()->property("infoWindow").value<QQuickWindow *>())
                                     && info->isVisible(),
                             waitMs);
    QVERIFY(findNamed(info, "infoText")->property("text").toString().startsWith("Authorisation error. "));
    QCOMPARE(panelState(), QString("unconnected"));

    typeInto("passwordField", boxPassword);
    QTRY_COMPARE_WITH_TIMEOUT(panelState(), QString("PowerOn"), waitMs);
    // The message about the login has had its day.
    QTRY_VERIFY_WITH_TIMEOUT(!info->isVisible(), waitMs);
}

void TestLiveSettings::anotherBoxIsReachedAtOnce()
{
    QTRY_COMPARE_WITH_TIMEOUT(panelState(), QString("PowerOn"), waitMs);
    const qsizetype firstFrom = m_first.output().size();
    QVERIFY(!m_second.output().contains("AuthState [true"));

    typeInto("tcpPortBox", QString::number(m_secondPort));
    QCOMPARE(Config::instance()->tcpPort(), m_secondPort);
    QTRY_VERIFY_WITH_TIMEOUT(m_second.output().contains("AuthState [true"), waitMs);
    QTRY_COMPARE_WITH_TIMEOUT(panelState(), QString("PowerOn"), waitMs);
    // The first box lost its operator.
    QTRY_VERIFY_WITH_TIMEOUT(m_first.output().mid(firstFrom).contains("disconnected"), waitMs);
}

void TestLiveSettings::tciServerShowsAndMovesItsPort()
{
    QQuickItem *state = settingsItem("tciStateText");
    const quint16 start = Config::instance()->tciPort();
    QTRY_COMPARE_WITH_TIMEOUT(state->property("text").toString(),
                              QStringLiteral("TCI server: listening on port %1").arg(start), waitMs);

    // A port another program holds: the server says it cannot listen there.
    QTcpServer holder;
    QVERIFY(holder.listen(QHostAddress::LocalHost, 0));
    typeInto("tciPortBox", QString::number(holder.serverPort()));
    QTRY_VERIFY_WITH_TIMEOUT(
            state->property("text").toString().startsWith(
                    QStringLiteral("TCI server: cannot listen on port %1 (").arg(holder.serverPort())),
            waitMs);

    // A free one: listened on at once, and a program reaches it there.
    const quint16 free = freeTcpPort();
    typeInto("tciPortBox", QString::number(free));
    QTRY_COMPARE_WITH_TIMEOUT(state->property("text").toString(),
                              QStringLiteral("TCI server: listening on port %1").arg(free), waitMs);
    TciTestClient program;
    QVERIFY(program.open(TciTestClient::urlOf(QHostAddress::LocalHost, free)));
    QVERIFY(program.waitForText("start;", waitMs));
}

int main(int argc, char **argv)
{
    QCoreApplication::setOrganizationName("ZarerOruviv");
    QCoreApplication::setApplicationName("DezavUzavazIzirer");
    const auto boxArguments = [](quint16 audioPort) {
        return QStringList{
                "--address", boxAddress, "--port",     "0",        "--audio-port", QString::number(audioPort),
                "--user",    "op",       "--password", boxPassword};
    };
    const quint16 audioPort = SimulatedBox::freeUdpPort();
    SimulatedBox first(boxArguments(audioPort));
    SimulatedBox second(boxArguments(audioPort));
    const quint16 firstPort = first.waitUntilListening();
    const quint16 secondPort = second.waitUntilListening();
    if (!firstPort || !secondPort) {
        std::fprintf(stderr, "the simulated boxes did not start:\n%s\n%s\n", qPrintable(first.output()),
                     qPrintable(second.output()));
        return 1;
    }
    // The password stored is wrong.
    const QVariantMap settings{{"main/address", boxAddress},    {"main/control_port", firstPort},
                               {"main/audio_port", audioPort},  {"main/user", "op"},
                               {"main/password", "live-wrong"}, {"tci/port", freeTcpPort()}};
    return RunningProgram::run(argc, argv, settings, [&](Application &app) {
        TestLiveSettings test(app, first, second, secondPort);
        return QTest::qExec(&test, argc, argv);
    });
}

#include "tst_livesettings.moc"
