/*
 * offer either emits at once or keeps the value and restarts the single-shot timer, whose firing
 * emits the kept value; each emission restarts the elapsed clock.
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
    if (milliseconds >= 0)
        m_timer.setInterval(milliseconds);
}

void ReadingPacer::offer(int value)
{
    // The first offer passes because the clock is not yet valid. Example: interval 40 with offers
    // at 0, 10 and 30 ms emits the first at once and the third at 70.
    if (!m_sinceRelease.isValid() || m_sinceRelease.elapsed() >= m_timer.interval()) {
        m_timer.stop();
        release(value);
        return;
    }
    m_held = value;
    // Started again with each reading held back, so it fires only once readings pause.
    m_timer.start();
}

void ReadingPacer::drop()
{
    m_timer.stop();
}

void ReadingPacer::releaseHeld()
{
    release(m_held);
}

void ReadingPacer::release(int value)
{
    m_sinceRelease.start();
    emit released(value);
}
