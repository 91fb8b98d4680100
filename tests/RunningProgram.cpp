/*
 * Drives the whole program inside a test process. run() stores settings, starts the sound-device
 * probe, builds and initialises the Application, hands it to the test and shuts everything down.
 * The helpers reach windows through the main window's properties, find items by object name and
 * send clicks and key presses through QTest.
 */
#include "RunningProgram.h"

#include "Application.h"
#include "AudioApi.h"
#include "Config.h"

#include <QCoreApplication>
#include <QQuickItem>
#include <QQuickWindow>
#include <QSettings>
#include <QTest>

#include <portaudiocpp/System.hxx>

namespace RunningProgram {

QObject *findNamed(QObject *root, const QString &name)
{
    if (!root)
        return nullptr;
    if (root->objectName() == name)
        return root;
    // Depth-first: QObject children are searched before visual child items, and the first match in
    // that order wins.
    for (QObject *child : root->children()) {
        if (QObject *found = findNamed(child, name))
            return found;
    }
    if (auto *item = qobject_cast<QQuickItem *>(root)) {
        for (QQuickItem *child : item->childItems()) {
            if (QObject *found = findNamed(child, name))
                return found;
        }
    }
    return nullptr;
}

QQuickWindow *mainWindow(Application &app)
{
    const auto roots = app.engine().rootObjects();
    return roots.isEmpty() ? nullptr : qobject_cast<QQuickWindow *>(roots.first());
}

QQuickWindow *window(Application &app, const char *property)
{
    // Uses mainWindow() without a null check, so the main window must exist; a property that is
    // unset or holds no window gives null.
    return mainWindow(app)->property(property).value<QQuickWindow *>();
}

QQuickItem *panelItem(Application &app, const QString &name)
{
    auto *panel = mainWindow(app)->property("panel").value<QQuickItem *>();
    if (name == QLatin1String("panel"))
        return panel;
    return qobject_cast<QQuickItem *>(findNamed(panel, name));
}

QQuickItem *item(QQuickWindow *window, const QString &name)
{
    return qobject_cast<QQuickItem *>(findNamed(window->contentItem(), name));
}

void typeText(QWindow *window, const QString &text)
{
    // A character outside Latin-1 becomes 0 through toLatin1().
    for (const QChar c : text)
        QTest::keyClick(window, c.toLatin1());
}

void clickOn(QQuickWindow *window, QQuickItem *item)
{
    // Clicks the item's centre in scene coordinates: an item 80 by 20 at scene position 100,40 is
    // clicked at 140,50.
    QTest::mouseClick(window, Qt::LeftButton, {},
                      item->mapToScene(QPointF(item->width() / 2, item->height() / 2)).toPoint());
}

int run(int argc, char **argv, const QVariantMap &settings, const std::function<int(Application &)> &test)
{
    qputenv("JACK_DEFAULT_SERVER",
            QByteArray("dz-test-") + QByteArray::number(QCoreApplication::applicationPid()));
    // JACK_NO_START_SERVER keeps the JACK client library from launching a server when none of that
    // name is running.
    qputenv("JACK_NO_START_SERVER", "1");
    {
        // The QSettings is scoped, so it is destroyed and its values written out before the
        // Application reads them.
        QSettings stored;
        for (auto it = settings.cbegin(); it != settings.cend(); ++it)
            stored.setValue(it.key(), it.value());
    }
    // As the program starts: the sound devices are probed beside the panel.
    AudioApi::instance()->startLoading(AudioApi::needsJack(Config::storedHostApis()));
    int result = 1;
    {
        Application app(argc, argv);
        // 50 marks a failed init, apart from what the test returns; finalize() is skipped then.
        if (!app.init())
            return 50;
        result = test(app);
        app.finalize();
    }
    // Waits for the probe started above, whatever the test returned, before PortAudio is torn
    // down; terminate() is repeated until exists() turns false.
    AudioApi::instance()->waitUntilLoaded();
    while (portaudio::System::exists())
        portaudio::System::terminate();
    return result;
}

} // namespace RunningProgram
