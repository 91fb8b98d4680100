// Where the panel's windows go on the desktop: a stored place fitted onto the screens, the CW
// window beside the panel, and the panel on a small desktop at twice the scale (a 1600 x 1000
// screen at QT_SCALE_FACTOR=2, as this test's virtual display is).
#include "Config.h"
#include "WindowPlaces.h"

#include <QGuiApplication>
#include <QQmlApplicationEngine>
#include <QQuickItem>
#include <QQuickWindow>
#include <QScreen>
#include <QtQml/qqmlextensionplugin.h>
#include <QtTest>

#include <log4cplus/logger.h>
#include <log4cplus/nullappender.h>

// The QML modules are linked in statically, so their plugins are imported here for the engine to
// find them under qrc:/qt/qml.
Q_IMPORT_QML_PLUGIN(contentPlugin)
Q_IMPORT_QML_PLUGIN(BackendInterfacePlugin)

namespace {

// The two screens that fitted() is given: the monitor starts at x 1366, right of the laptop, and
// reaches from y -200 to 850, so it spans the laptop's 0 to 740 vertically.
const QRect laptop(0, 0, 1366, 740);
const QRect monitor(1366, -200, 1920, 1050);

} // namespace

class TestWindowPlaces : public QObject
{
    Q_OBJECT

private slots:
    void fitted_data();
    void fitted();
    void beside_data();
    void beside();
    void panelFitsAScaledSmallScreen();
};

// Each row traces a move. With the monitor gone, a 600-wide frame at x 1500 lands at 1366 - 600 =
// 766. Far right, it lands at 1366 + 1920 - 600 = 2686. Across both screens it shows 166 px on the
// laptop and 434 on the monitor, so it moves to the monitor's left edge at 1366.
void TestWindowPlaces::fitted_data()
{
    QTest::addColumn<QRect>("frame");
    QTest::addColumn<QList<QRect>>("screens");
    QTest::addColumn<bool>("keepAspect");
    QTest::addColumn<QRect>("expected");

    const QList<QRect> one{laptop};
    const QList<QRect> two{laptop, monitor};
    QTest::newRow("on the screen: kept")
            << QRect(100, 100, 800, 600) << one << true << QRect(100, 100, 800, 600);
    QTest::newRow("on the second screen: kept")
            << QRect(1500, 0, 600, 300) << two << false << QRect(1500, 0, 600, 300);
    QTest::newRow("second screen gone: onto the first")
            << QRect(1500, 0, 600, 300) << one << false << QRect(766, 0, 600, 300);
    QTest::newRow("far off: onto the nearest")
            << QRect(9000, 300, 600, 300) << two << false << QRect(2686, 300, 600, 300);
    QTest::newRow("half off the left") << QRect(-300, 50, 600, 300) << one << false << QRect(0, 50, 600, 300);
    QTest::newRow("across two screens: onto the one showing more")
            << QRect(1200, 100, 600, 300) << two << false << QRect(1366, 100, 600, 300);
    // With the aspect kept on an 800 x 500 screen, the height drops to 500 and the width to 800 *
    // 500 / 600 = 666.67, truncated to 666, and y moves to 0 so the frame fits.
    QTest::newRow("taller than the screen, aspect kept")
            << QRect(100, 100, 800, 600) << QList<QRect>{QRect(0, 0, 800, 500)} << true
            << QRect(100, 0, 666, 500);
    // With the aspect free, only the height is cut, to the laptop's 740, and the width stays 600.
    QTest::newRow("taller than the screen, aspect free")
            << QRect(100, 100, 600, 900) << one << false << QRect(100, 0, 600, 740);
    // With no screen to fit onto, the frame comes back unchanged, even far off to the left.
    QTest::newRow("no screens: as it is")
            << QRect(-5000, 0, 10, 10) << QList<QRect>{} << false << QRect(-5000, 0, 10, 10);
}

void TestWindowPlaces::fitted()
{
    QFETCH(QRect, frame);
    QFETCH(QList<QRect>, screens);
    QFETCH(bool, keepAspect);
    QFETCH(QRect, expected);
    // Every row passes the same QSize, so only the frame, the screens and keepAspect vary.
    QCOMPARE(WindowPlaces::fitted(frame, screens, QSize(100, 75), keepAspect), expected);
}

// Results keep an 8 px gap from the anchor: at the right, 800 + 8 = 808; at the left, 1100 - 8 -
// 600 = 492, since only 20 px remain right of the anchor's edge at 1900; below, 600 + 8 = 608,
// when neither side has room for 600 px.
void TestWindowPlaces::beside_data()
{
    QTest::addColumn<QRect>("anchor");
    QTest::addColumn<QRect>("screen");
    QTest::addColumn<QRect>("expected");

    QTest::newRow("room at the right")
            << QRect(0, 0, 800, 600) << QRect(0, 0, 1920, 1080) << QRect(808, 0, 600, 300);
    QTest::newRow("room at the left only")
            << QRect(1100, 100, 800, 600) << QRect(0, 0, 1920, 1080) << QRect(492, 100, 600, 300);
    QTest::newRow("room below only") << QRect(200, 0, 1600, 600) << QRect(0, 0, 1920, 1080)
                                     << QRect(200, 608, 600, 300);
    // No room anywhere: the place that covers least of the frequencies and the bands, over
    // the meters at the top.
    QTest::newRow("no room") << QRect(100, 100, 800, 600) << QRect(0, 0, 1024, 768)
                             << QRect(100, 0, 600, 300);
}

void TestWindowPlaces::beside()
{
    QFETCH(QRect, anchor);
    QFETCH(QRect, screen);
    QFETCH(QRect, expected);
    // The frequencies and the bands, where the panel shows them.
    const QList<QRect> keptClear{QRect(anchor.x() + 5, anchor.y() + 180, 585, 160),
                                 QRect(anchor.x() + 5, anchor.y() + 455, 585, 140)};
    // In the no-room row, the place at y 0 to 300 overlaps only the first kept-clear rectangle,
    // which starts at 100 + 180 = 280, so just 20 rows of it are covered.
    QCOMPARE(WindowPlaces::beside(anchor, QSize(600, 300), screen, keptClear), expected);
}

// This relies on main's environment: 1600 x 1000 pixels at scale 2 give an 800 x 500 logical desk,
// which the window must fit inside.
void TestWindowPlaces::panelFitsAScaledSmallScreen()
{
    QScreen *screen = QGuiApplication::primaryScreen();
    QCOMPARE(screen->devicePixelRatio(), 2.0);
    const QRect desk = screen->availableGeometry();
    QCOMPARE(desk.size(), QSize(800, 500));

    QQmlApplicationEngine engine;
    engine.addImportPath("qrc:/qt/qml");
    engine.load(QUrl("qrc:/qt/qml/content/App.qml"));
    QCOMPARE(engine.rootObjects().size(), 1);
    auto *window = qobject_cast<QQuickWindow *>(engine.rootObjects().first());
    QVERIFY(window);
    // The window can become visible after load returns, so the check polls until it is shown.
    QTRY_VERIFY(window->isVisible());
    QVERIFY2(desk.contains(window->geometry()), qPrintable(QString("%1,%2 %3x%4")
                                                                   .arg(window->x())
                                                                   .arg(window->y())
                                                                   .arg(window->width())
                                                                   .arg(window->height())));
    // The whole panel shows, in its own shape, as large as the screen allows.
    auto *panel = window->property("panel").value<QQuickItem *>();
    QVERIFY(panel);
    const QRectF shown = panel->mapRectToScene(QRectF(0, 0, panel->width(), panel->height()));
    // One pixel of slack on each side absorbs fractional scene coordinates from the mapping.
    QVERIFY(QRectF(0, 0, window->width(), window->height()).adjusted(-1, -1, 1, 1).contains(shown));
    // The panel takes the full 500-high window and keeps its 800:600 shape, so its width is about
    // 666.7 and the ratio may differ from 4:3 by less than 0.01.
    QCOMPARE(qRound(shown.height()), 500);
    QVERIFY(qAbs(shown.width() / shown.height() - 800.0 / 600.0) < 0.01);
}

int main(int argc, char **argv)
{
    // As the program runs, on a 1600 x 1000 screen at twice the scale.
    qputenv("QT_ENABLE_HIGHDPI_SCALING", "0");
    // Both variables are read when QGuiApplication is constructed, so they must be set before it
    // is.
    qputenv("QT_SCALE_FACTOR", "2");
    // These names are set before anything reads settings; a default-constructed QSettings takes
    // them.
    QGuiApplication::setOrganizationName("ZarerOruviv");
    QGuiApplication::setApplicationName("DezavUzavazIzirer");
    QGuiApplication app(argc, argv);
    // A root appender that discards everything keeps the log output of the code under test out of
    // the test output.
    log4cplus::Logger::getRoot().addAppender(log4cplus::SharedAppenderPtr(new log4cplus::NullAppender));
    TestWindowPlaces test;
    return QTest::qExec(&test, argc, argv);
}

#include "tst_windowplaces.moc"
