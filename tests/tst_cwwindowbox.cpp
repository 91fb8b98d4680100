// The CW window of the running program against the simulated box, as the operator uses it: the
// speed typed into its box, the box turning its own speed, and text typed while the box is away.
// The box keys 5 to 50 wpm and turns its speed knob to 33 wpm a while after each login.
#include "Application.h"
#include "CWModel.h"
#include "Config.h"
#include "RemoteConfigModel.h"
#include "RunningProgram.h"
#include "SimulatedBox.h"

#include <QQuickItem>
#include <QQuickWindow>
#include <QRegularExpression>
#include <QtQml/qqmlextensionplugin.h>
#include <QtTest>

Q_IMPORT_QML_PLUGIN(contentPlugin)
Q_IMPORT_QML_PLUGIN(BackendInterfacePlugin)

namespace {

constexpr int waitMs = 15000;
constexpr int highestBoxWpm = 50;
constexpr int turnedWpm = 33;
constexpr int turnAfterMs = 6000;
const QString boxAddress = QStringLiteral("127.0.0.2");

} // namespace

using namespace RunningProgram;

class TestCwWindowBox : public QObject
{
    Q_OBJECT

public:
    TestCwWindowBox(Application &app, SimulatedBox &box)
        : m_app(app)
        , m_box(box)
    {}

private slots:
    void initTestCase();
    void speedTurnedAtTheBoxIsShownNotAnswered();
    void speedSettlesOnTheBoxWord_data();
    void speedSettlesOnTheBoxWord();
    void textTypedWhileTheBoxIsAwayIsNotSent();

private:
    QQuickWindow *panelWindow() const { return mainWindow(m_app); }

    QQuickItem *panel(const char *name) const { return panelItem(m_app, QString::fromLatin1(name)); }

    QQuickWindow *cwWindow() const { return window(m_app, "cwWindow"); }

    QQuickItem *cwItem(const char *name) const { return item(cwWindow(), QString::fromLatin1(name)); }

    // The speeds the box received ("recv Cwx.Wpm N") after the output position.
    QList<int> speedsReceived(qsizetype from);
    // What the CW window shows: each character with its state's letter (q, s, m, u).
    QString shown() const;

    Application &m_app;
    SimulatedBox &m_box;
};

QList<int> TestCwWindowBox::speedsReceived(qsizetype from)
{
    static const QRegularExpression line(QStringLiteral("recv Cwx\\.Wpm (\\d+)"));
    QList<int> speeds;
    const QString output = m_box.output().mid(from);
    for (auto match = line.globalMatch(output); match.hasNext();)
        speeds.append(match.next().captured(1).toInt());
    return speeds;
}

QString TestCwWindowBox::shown() const
{
    const CWModel *model = m_app.cwInput();
    QString text;
    for (const CWModel::Symbol &symbol : model->symbols())
        text += QString(symbol.character) + "qsmu"[static_cast<int>(symbol.state)];
    return text;
}

void TestCwWindowBox::initTestCase()
{
    QVERIFY(panelWindow());
    QTRY_COMPARE_WITH_TIMEOUT(panel("panel")->property("state").toString(), QString("PowerOn"), waitMs);
    // The radio keys CW; the window opens from the panel's button.
    QTRY_COMPARE_WITH_TIMEOUT(panel("panel")->property("modulation").toInt(), int(RadioInterface::CW),
                              waitMs);
    clickOn(panelWindow(), panel("cwButton"));
    QTRY_VERIFY_WITH_TIMEOUT(cwWindow() && cwWindow()->isVisible(), waitMs);
    QTRY_VERIFY_WITH_TIMEOUT(cwWindow()->isActive(), waitMs);
}

void TestCwWindowBox::speedTurnedAtTheBoxIsShownNotAnswered()
{
    QQuickItem *speed = cwItem("wpmBox");
    QTRY_COMPARE_WITH_TIMEOUT(speed->property("value").toInt(), turnedWpm, turnAfterMs + waitMs);
    QCOMPARE(Config::instance()->cwxWPM(), turnedWpm);
    const qsizetype turned = m_box.output().indexOf("keyer speed turned at the box");
    QVERIFY(turned > 0);
    // Nothing goes back to the box: it knows its speed.
    QTest::qWait(500);
    QCOMPARE(speedsReceived(turned), QList<int>());
}

void TestCwWindowBox::speedSettlesOnTheBoxWord_data()
{
    QTest::addColumn<QString>("typed");
    QTest::addColumn<int>("asked");
    QTest::addColumn<int>("shown");

    QTest::newRow("within the box's range") << "35" << 35 << 35;
    QTest::newRow("above the box's range") << "60" << 60 << highestBoxWpm;
    // The field takes no more than the settings keep.
    QTest::newRow("above every range") << "999" << 300 << highestBoxWpm;
}

void TestCwWindowBox::speedSettlesOnTheBoxWord()
{
    QFETCH(QString, typed);
    QFETCH(int, asked);
    QFETCH(int, shown);
    QQuickItem *speed = cwItem("wpmBox");
    auto *text = speed->property("contentItem").value<QQuickItem *>();
    text->forceActiveFocus();
    QMetaObject::invokeMethod(text, "selectAll");
    const qsizetype from = m_box.output().size();
    typeText(cwWindow(), typed);
    QTest::keyClick(cwWindow(), Qt::Key_Return);

    // The box's word shows, once the box has answered.
    QTRY_COMPARE_WITH_TIMEOUT(speedsReceived(from), QList<int>{asked}, waitMs);
    QTRY_COMPARE_WITH_TIMEOUT(speed->property("value").toInt(), shown, waitMs);
    QCOMPARE(Config::instance()->cwxWPM(), shown);
    // And the exchange is over.
    QTest::qWait(500);
    QCOMPARE(speedsReceived(from), QList<int>{asked});
    QCOMPARE(speed->property("value").toInt(), shown);
}

void TestCwWindowBox::textTypedWhileTheBoxIsAwayIsNotSent()
{
    QQuickItem *input = cwItem("cwInput");
    const qsizetype from = m_box.output().size();
    QVERIFY(QMetaObject::invokeMethod(m_app.remoteConfig(), "reboot"));
    QTRY_COMPARE_WITH_TIMEOUT(panel("panel")->property("state").toString(), QString("unconnected"), waitMs);

    cwWindow()->requestActivate();
    QTRY_VERIFY_WITH_TIMEOUT(cwWindow()->isActive(), waitMs);
    input->forceActiveFocus();
    typeText(cwWindow(), "abc");
    QCOMPARE(shown(), QString("AuBuCu"));
    auto *notice = cwItem("cwNotice");
    QVERIFY(notice->isVisible());

    // Back: what is typed now is keyed, and matched against what the box keys.
    QTRY_COMPARE_WITH_TIMEOUT(panel("panel")->property("state").toString(), QString("PowerOn"), 2 * waitMs);
    QTRY_VERIFY_WITH_TIMEOUT(!notice->isVisible(), waitMs);
    QTRY_VERIFY_WITH_TIMEOUT(cwWindow()->isActive(), waitMs);
    input->forceActiveFocus();
    typeText(cwWindow(), "test");
    QTRY_COMPARE_WITH_TIMEOUT(shown(), QString("AuBuCuTsEsSsTs"), waitMs);
    const QString output = m_box.output().mid(from);
    QVERIFY2(!output.contains(QRegularExpression("recv Cwx\\.Text \"[^\"]*A")), qPrintable(output));
}

int main(int argc, char **argv)
{
    QCoreApplication::setOrganizationName("ZarerOruviv");
    QCoreApplication::setApplicationName("DezavUzavazIzirer");
    const quint16 audioPort = SimulatedBox::freeUdpPort();
    SimulatedBox box(QStringList{"--address", boxAddress, "--port", "0", "--audio-port",
                                 QString::number(audioPort), "--user", "op", "--password", "cw-box", "--mode",
                                 "CW", "--wpm-range", QStringLiteral("5-%1").arg(highestBoxWpm), "--turn-wpm",
                                 QStringLiteral("%1:%2").arg(turnAfterMs).arg(turnedWpm), "--reboot-ms",
                                 "3000"});
    const quint16 port = box.waitUntilListening();
    if (!port) {
        std::fprintf(stderr, "the simulated box did not start:\n%s\n", qPrintable(box.output()));
        return 1;
    }
    const QVariantMap settings{{"main/address", boxAddress},
                               {"main/control_port", port},
                               {"main/audio_port", audioPort},
                               {"main/user", "op"},
                               {"main/password", "cw-box"},
                               {"cwx/wpm", 20},
                               {"tci/port", 0}};
    return RunningProgram::run(argc, argv, settings, [&](Application &app) {
        TestCwWindowBox test(app, box);
        return QTest::qExec(&test, argc, argv);
    });
}

#include "tst_cwwindowbox.moc"
