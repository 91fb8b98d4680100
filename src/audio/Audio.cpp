/*
 * Stores a sound stream's settings, which the settings store reaches through these slots, in the
 * atomic and plain fields of AudioParams that the stream callback and the writer of receive audio
 * read. Each setter logs the new value, then stores it. Levels arrive as percentages and are kept
 * as gain factors. A buffer length becomes a piece count.
 */
#include "Audio.h"

#include "AdaptiveJitterBuffer.h"

#include <algorithm>
#include <limits>

#include <log4cplus/loggingmacros.h>

Audio::Audio(QObject *parent)
    : QObject(parent)
    , m_audioLogger(log4cplus::Logger::getInstance("Audio"))
{}

void Audio::setAudioManager(AudioManager *manager)
{
    m_audioManager = manager;
}

bool Audio::isResetRequested() const
{
    return m_resetRequest.load();
}

void Audio::setPlayLevel(int level)
{
    LOG4CPLUS_DEBUG(m_audioLogger,
                    Q_FUNC_INFO << " Object name:" << objectName().toStdString() << " level:" << level);
    // Percent to gain factor: 50 gives 0.5; nothing clamps it, so 150 gives 1.5.
    m_playLevel = static_cast<float>(level) / 100.0f;
}

void Audio::setCaptureLevel(int level)
{
    LOG4CPLUS_DEBUG(m_audioLogger,
                    Q_FUNC_INFO << " Object name:" << objectName().toStdString() << " level:" << level);
    m_captureLevel = static_cast<float>(level) / 100.0f;
}

void Audio::setPlayDeviceName(QString deviceName)
{
    LOG4CPLUS_DEBUG(m_audioLogger, Q_FUNC_INFO << " Object name:" << objectName().toStdString()
                                               << " Device:" << deviceName.toStdString());
    m_playDeviceName = deviceName;
}

void Audio::setCaptureDeviceName(QString deviceName)
{
    LOG4CPLUS_DEBUG(m_audioLogger, Q_FUNC_INFO << " Object name:" << objectName().toStdString()
                                               << " Device:" << deviceName.toStdString());
    m_captureDeviceName = deviceName;
}

void Audio::setApi(QString hostApi)
{
    LOG4CPLUS_DEBUG(m_audioLogger, Q_FUNC_INFO << " Object name:" << objectName().toStdString()
                                               << " HostApi:" << hostApi.toStdString());
    m_hostApi = hostApi;
}

void Audio::setAudioBufferLen(int len)
{
    // autoBufferLen starts the adaptive depth at AdaptiveJitterBuffer::initialPieces; any other
    // length counts 20 pieces per unit, so 5 gives 100.
    const bool adaptive = len == autoBufferLen;
    const long long pieces
            = adaptive ? AdaptiveJitterBuffer::initialPieces : static_cast<long long>(len) * 20;
    m_adaptiveDepth = adaptive;
    m_adaptiveRestart = true;
    // Multiplied in long long and clamped, so 200000000 (4000000000 pieces) becomes INT_MAX
    // instead of overflowing.
    m_audioBufferLen = static_cast<int>(
            std::clamp<long long>(pieces, std::numeric_limits<int>::min(), std::numeric_limits<int>::max()));
    LOG4CPLUS_DEBUG(m_audioLogger, Q_FUNC_INFO << "m_audioBufferLen =  " << m_audioBufferLen.load());
    // Receive pieces queued under the old length are dropped.
    m_playbackRing.discardAll();
}

void Audio::resetBuffer()
{
    // Only raises the flag; the rings are left untouched on this thread.
    m_resetRequest.store(true);
}
