/*
 * Reads the focus window from the application on each request and forwards the application's
 * focus-change notice as windowChanged.
 */
#include "KeyboardFocus.h"

#include <QGuiApplication>

KeyboardFocus::KeyboardFocus(QObject *parent)
    : QObject(parent)
{
    connect(qGuiApp, &QGuiApplication::focusWindowChanged, this, &KeyboardFocus::windowChanged);
}

QWindow *KeyboardFocus::window() const
{
    return QGuiApplication::focusWindow();
}
