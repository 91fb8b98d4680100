#include "TransmitPump.h"

#include "AudioManager.h"

#include <QSocketNotifier>

TransmitPump::TransmitPump(AudioManager *manager, QObject *parent)
    : QObject(parent)
    , m_manager(manager)
    // A child, so it follows this object to the thread it is moved to.
    , m_notifier(new QSocketNotifier(manager->captureDescriptor(), QSocketNotifier::Read, this))
{
    connect(m_notifier, &QSocketNotifier::activated, this, &TransmitPump::frame);
}

void TransmitPump::frame()
{
    m_manager->frameCapturedAudio();
}
