#pragma once

#include <QObject>
#include <QWindow>
#include <QtQml/qqmlregistration.h>

// The window that takes the keyboard now. A window counts as active while a window kept above it
// has the keyboard, so it cannot tell by itself that a key let go goes elsewhere. GUI thread.
class KeyboardFocus : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    QML_SINGLETON
    Q_PROPERTY(QWindow *window READ window NOTIFY windowChanged)

public:
    explicit KeyboardFocus(QObject *parent = nullptr);

    QWindow *window() const;

signals:
    void windowChanged();
};
