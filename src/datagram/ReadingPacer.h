#pragma once

#include <QElapsedTimer>
#include <QObject>
#include <QTimer>

// Passes on readings that arrive faster than the panel needs to redraw them: at most one every
// interval, always the latest, and the last reading of a burst is never lost.
//
// A reading is passed on as it arrives once an interval has gone by since the last one; a reading
// held back is passed on by a timer only when no later reading comes within an interval. While
// readings keep flowing the timer never fires, so the pacer wakes nobody more often than the
// readings arrive. It lives in the thread the readings come from, so a reading it holds back
// never crosses to the panel's thread at all.
class ReadingPacer : public QObject
{
    Q_OBJECT

public:
    explicit ReadingPacer(QObject *parent = nullptr);

    int interval() const { return m_timer.interval(); }

    void setInterval(int milliseconds);

    // Whether a reading is held back.
    bool isHolding() const { return m_timer.isActive(); }

public slots:
    // A new reading: passed on at once when the last one went out an interval ago or longer,
    // otherwise held back in place of any reading held before it.
    void offer(int value);

    // Forgets the reading held back, if any.
    void drop();

signals:
    void released(int value);

private:
    void releaseHeld();
    void release(int value);

    QTimer m_timer{this};
    QElapsedTimer m_sinceRelease;
    int m_held = 0;
};
