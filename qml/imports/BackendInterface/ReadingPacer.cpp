/*
 * A single-shot timer releases held readings, while an elapsed timer measures time since the last
 * release; offer picks between them.
 */
#include "ReadingPacer.h"

namespace {
constexpr int defaultIntervalMs = 40;
}

ReadingPacer::ReadingPacer(QObject *parent)
    : QObject(parent)
{
    m_timer.setSingleShot(true);
    m_timer.setInterval(defaultIntervalMs);
    connect(&m_timer, &QTimer::timeout, this, &ReadingPacer::releaseHeld);
}

void ReadingPacer::setInterval(int milliseconds)
{
    if (milliseconds < 0 || milliseconds == m_timer.interval())
        return;
    m_timer.setInterval(milliseconds);
    emit intervalChanged();
}

void ReadingPacer::offer(qreal value)
{
    // An invalid elapsed timer means nothing went out yet. With 40 ms and readings at 0, 10 and 30
    // ms: 0 goes out, 10 and 30 are held, each restarting the timer, so 30 goes out at 70 ms
    // unless another reading comes.
    if (!m_sinceRelease.isValid() || m_sinceRelease.elapsed() >= m_timer.interval()) {
        setHolding(false);
        release(value);
        return;
    }
    m_held = value;
    setHolding(true);
}

void ReadingPacer::drop()
{
    setHolding(false);
}

void ReadingPacer::releaseHeld()
{
    // The single-shot timer has just stopped, so running has become false.
    emit runningChanged();
    release(m_held);
}

void ReadingPacer::release(qreal value)
{
    m_sinceRelease.start();
    emit released(value);
}

// Holding starts the timer again each time, so it fires only once readings pause.
void ReadingPacer::setHolding(bool holding)
{
    const bool wasHolding = m_timer.isActive();
    if (holding)
        m_timer.start();
    else
        m_timer.stop();
    if (holding != wasHolding)
        emit runningChanged();
}
