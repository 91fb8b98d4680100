#pragma once

#include "PieceRing.h"

#include <QObject>
#include <QString>

#include <atomic>
#include <mutex>

#include <log4cplus/logger.h>

class AudioManager;

// What a sound stream is configured with. The levels and the buffer length are read by the
// PortAudio callback and the datagram channel's thread while the main thread sets them.
struct AudioParams
{
    // Samples per callback block and per piece: 1 ms at 48000 Hz.
    int m_frame_count = 48;
    std::atomic<float> m_playLevel{1.0f};
    std::atomic<float> m_captureLevel{1.0f};
    QString m_playDeviceName;
    QString m_hostApi;
    QString m_captureDeviceName;
    AudioManager *m_audioManager = nullptr;
    // Set by resetBuffer(), honoured by the next receive block.
    std::atomic<bool> m_resetRequest{false};
    // Jitter-buffer length in 1 ms pieces; with the adaptive depth, the depth it has now.
    std::atomic<int> m_audioBufferLen{4800};
    // The length follows the link (the setting "Auto"); the writer of receive audio sets it.
    std::atomic<bool> m_adaptiveDepth{false};
    // Set when the length is set, taken by the writer: the adaptive depth's timing starts afresh.
    std::atomic<bool> m_adaptiveRestart{false};
    // Receive audio pieces and sidetone pieces, taken by the stream callback without a lock.
    PieceRing m_playbackRing;
    PieceRing m_priorityRing;
};

// The settings of one sound stream and the slots through which the settings store reaches it.
class Audio
    : public QObject
    , public AudioParams
{
    Q_OBJECT

public:
    // The buffer length setting that lets the depth follow the link's jitter.
    static constexpr int autoBufferLen = -1;

    explicit Audio(QObject *parent = nullptr);

    void setAudioManager(AudioManager *manager);

    float playLevel() const { return m_playLevel.load(); }

    float captureLevel() const { return m_captureLevel.load(); }

    QString playDeviceName() const { return m_playDeviceName; }

    QString hostApi() const { return m_hostApi; }

    QString captureDeviceName() const { return m_captureDeviceName; }

    int audioBufferLen() const { return m_audioBufferLen.load(); }

    bool isAdaptiveDepth() const { return m_adaptiveDepth.load(); }

    bool isResetRequested() const;

public slots:
    void setPlayLevel(int level);
    void setPlayDeviceName(QString deviceName);
    void setApi(QString hostApi);
    void setCaptureLevel(int level);
    void setCaptureDeviceName(QString deviceName);
    void setAudioBufferLen(int len);
    void resetBuffer();

    // Store the value and reopen the stream with it; an unchanged value does nothing.
    virtual void userSelectOtherCaptureDevice(QString device) = 0;
    virtual void userSelectOtherPlaybacDevice(QString device) = 0;
    virtual void userSelectOtherApi(QString hostApi) = 0;

protected:
    // One writer at a time for each ring: the receive audio's writers and the sidetone's. The
    // stream callback never takes them.
    std::mutex m_receiveWriterMutex;
    std::mutex m_sidetoneWriterMutex;

private:
    log4cplus::Logger m_audioLogger;
};
