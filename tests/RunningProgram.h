#pragma once

#include <QString>
#include <QVariantMap>

#include <functional>

class Application;
class QObject;
class QQuickItem;
class QQuickWindow;
class QWindow;

// The whole program as its tests drive it: started against a box with the given settings, its
// windows and their items found by object name, keys typed and clicks made as an operator does.
namespace RunningProgram {

// First object of that name under root, among child objects and child items (a popup's items
// hang under the window's overlay).
QObject *findNamed(QObject *root, const QString &name);

// The panel's window, and a secondary window by the panel's property ("cwWindow",
// "settingsWindow", ...), null while it is not made.
QQuickWindow *mainWindow(Application &app);
QQuickWindow *window(Application &app, const char *property);
// An item of the panel, or of a window, by object name ("panel" is the panel itself).
QQuickItem *panelItem(Application &app, const QString &name);
QQuickItem *item(QQuickWindow *window, const QString &name);

void typeText(QWindow *window, const QString &text);
void clickOn(QQuickWindow *window, QQuickItem *item);

// Stores the settings, starts the program (with a JACK server name of its own, so no other
// test's server is touched), runs the test on it and stops it; the process's exit code.
int run(int argc, char **argv, const QVariantMap &settings, const std::function<int(Application &)> &test);

} // namespace RunningProgram
