#pragma once

#include <QList>
#include <QObject>
#include <QRect>
#include <QSize>
#include <QVariantList>
#include <QtQml/qqmlregistration.h>

// Where the panel's windows go on the desktop. Each window is kept where the operator left it
// (in the settings, by name), and comes back there on the next run; a place that is no longer on
// any screen (a screen unplugged, a smaller resolution) is moved, and shrunk if it must be, onto
// a screen. The frames are the windows' own, in the desktop's coordinates.
class WindowPlaces : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    QML_SINGLETON

public:
    explicit WindowPlaces(QObject *parent = nullptr);

    // The frame moved wholly onto the screen that shows most of it (or, showing none of it, the
    // nearest one), made smaller first when it does not fit: in both directions by the same
    // factor when the aspect is kept, never below the minimum. Unchanged without screens.
    static QRect fitted(const QRect &frame, const QList<QRect> &screens, const QSize &minimum,
                        bool keepAspect);

    // A frame of the size beside the anchor on the screen: right of it, left of it, below or
    // above, moved onto the screen; of these the first that covers least of the areas kept clear,
    // and then least of the anchor.
    static QRect beside(const QRect &anchor, const QSize &size, const QRect &screen,
                        const QList<QRect> &keptClear);

    // Where the named window goes now: its stored place, else the fallback, fitted onto the
    // screens of this desktop (their areas free of panels and docks).
    Q_INVOKABLE QRect restored(const QString &window, const QRectF &fallback, const QSizeF &minimum,
                               bool keepAspect) const;
    // A window of the size beside the anchor, on the anchor's screen; keptClear is a list of
    // rectangles it should not cover.
    Q_INVOKABLE QRect besideOf(const QRectF &anchor, const QSizeF &size, const QVariantList &keptClear) const;
    // Stores where the named window is now.
    Q_INVOKABLE void keep(const QString &window, const QRectF &frame);

private:
    static QList<QRect> availableScreens();
};
