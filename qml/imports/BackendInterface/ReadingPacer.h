#pragma once

#include <QElapsedTimer>
#include <QObject>
#include <QTimer>
#include <QtQml/qqmlregistration.h>

// Passes on readings that arrive faster than the panel needs to redraw them: at most one every
// interval, always the latest, and the last reading of a burst is never lost.
//
// A reading is passed on as it arrives once an interval has gone by since the last one; a reading
// held back is passed on by a timer only when no later reading comes within an interval. While
// readings keep flowing the timer never fires, so the panel wakes no more often than the readings
// arrive. A plain timer is used because QML's own Timer runs on the animation clock, which keeps
// the window rendering every frame for as long as it runs.
class ReadingPacer : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(int interval READ interval WRITE setInterval NOTIFY intervalChanged)
    Q_PROPERTY(bool running READ isRunning NOTIFY runningChanged)

public:
    explicit ReadingPacer(QObject *parent = nullptr);

    int interval() const { return m_timer.interval(); }

    void setInterval(int milliseconds);

    // Whether a reading is held back.
    bool isRunning() const { return m_timer.isActive(); }

    // A new reading: passed on at once when the last one went out an interval ago or longer,
    // otherwise held back in place of any reading held before it.
    Q_INVOKABLE void offer(qreal value);

    // Forgets the reading held back, if any.
    Q_INVOKABLE void drop();

signals:
    void released(qreal value);
    void intervalChanged();
    void runningChanged();

private:
    void releaseHeld();
    void release(qreal value);
    void setHolding(bool holding);

    QTimer m_timer;
    QElapsedTimer m_sinceRelease;
    qreal m_held = 0;
};
