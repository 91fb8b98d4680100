#pragma once

#include "AdaptiveJitterBuffer.h"
#include "Audio.h"
#include "AudioStreamType.h"
#include "Buffer.h"

#include <portaudio.h>

#include <atomic>
#include <cstdint>
#include <vector>

#include <log4cplus/logger.h>

namespace portaudio {
template<typename T>
class MemFunCallbackStream;
}

// One full-duplex PortAudio stream on a capture and a playback device of one host API: 48000 Hz,
// 48 frames (1 ms) per callback, 1 channel in and 2 out, 16-bit, non-interleaved. Captured
// blocks go to the audio manager; receive audio is played through a jitter buffer (the playback
// ring), and sidetone through the priority ring, which pre-empts receive audio.
//
// The callback shares the two rings and the flags primed and priority active with the writers of
// receive audio and sidetone, and with the main thread's resets, through atomics only: it never
// waits for another thread. Receive audio is cut into pieces and scaled by its writer, so the
// callback copies one prepared piece; the writers hold a lock of their own among themselves.
class PortAudioSound : public Audio
{
    Q_OBJECT

public:
    explicit PortAudioSound(AudioStreamType type, QObject *parent = nullptr);
    ~PortAudioSound() override;

    // The stream callback, bound to this object by PortAudio's member-function stream. Runs in
    // constant time: it scales the captured block and hands it to the audio manager (a copy into
    // a lock-free ring, and once a frame an event that wakes the framing thread), then plays one
    // piece taken from a lock-free ring. It never locks, waits, allocates, encodes or logs; the
    // first callback of a real-time stream sets its thread's priority.
    int portAudioPlayCallback(const void *inputBuffer, void *outputBuffer, unsigned long framesPerBuffer,
                              const PaStreamCallbackTimeInfo *timeInfo, PaStreamCallbackFlags statusFlags);

    AudioStreamType streamType() const { return m_streamType; }

    // Real-time priority of the callback's thread: above the datagram channel's thread, which
    // frames what the callback hands over and must not take the core the callback runs on, and
    // below the threads of a JACK server.
    static constexpr int callbackPriority = 8;

    // Asks PortAudio to run an ALSA stream's callback thread at real-time priority, as sound
    // servers run theirs, so ordinary work never delays it; when this process may. Its first
    // callback then takes callbackPriority. Call before the stream starts. True when asked.
    bool preferRealtimeCallback(PaStream *stream);

    // A stream is open and running.
    bool isRunning() const;

    bool hasInput() const { return m_hasInput; }

    bool hasOutput() const { return m_hasOutput; }

    bool isPrimed() const;
    bool isPriorityActive() const;
    std::size_t waitingPieces() const;
    std::size_t waitingPriorityPieces() const;
    // Times the sound system found the output without samples (the callback came too late for
    // the device): heard as silence whatever the jitter buffer held.
    std::uint64_t outputUnderflows() const;

    // How many times a stream has been opened and started on this object.
    int openings() const { return m_openings; }

public slots:
    // Opens (or reopens) the stream on the configured devices. PortAudio errors are raised as
    // PortAudio's exceptions; the stream is then left closed.
    void startPlaying();
    void stopPlaying();
    void writePriorityAudio(const Buffer &data);
    // `concealed`: the block stands in for a lost frame (the adaptive depth counts the losses).
    void writeRemoteAudioData(const Buffer &data, bool concealed = false);
    // The same, arriving at nowUs on the steady clock (microseconds): the adaptive depth's timing.
    void writeRemoteAudioDataAt(const Buffer &data, std::int64_t nowUs, bool concealed = false);
    // A frame written as concealed came after all, too late to play.
    void concealedFrameCameLate();
    void userSelectOtherCaptureDevice(QString device) override;
    void userSelectOtherPlaybacDevice(QString device) override;
    void userSelectOtherApi(QString hostApi) override;

private:
    // Reopens after a settings change; a failure is logged and leaves the stream closed.
    void reopen(const char *caller);
    void capture(const void *inputBuffer, unsigned long frames);
    void play(void *outputBuffer, unsigned long frames);
    void closeStream();
    // With the adaptive depth: tells it of the arriving block and publishes the depth; returns
    // the block's bytes, fewer when a piece was spliced out (the block is then in the scratch).
    std::size_t followLink(const unsigned char *samples, std::size_t bytes, std::int64_t nowUs,
                           bool concealed);
    // Bytes of one piece: one callback's worth of samples.
    std::size_t pieceSize() const;

    // Set by the writer of receive audio (and by the callback, should it find enough waiting),
    // cleared by the callback.
    std::atomic<bool> m_primed{false};
    // The callback's own: fade in the next piece; callbacks the waiting audio has waited unplayed.
    bool m_fadeIn = true;
    int m_waitedMs = 0;
    // Set by the callback when it plays sidetone, cleared by the writer of receive audio.
    std::atomic<bool> m_priorityActive{false};
    portaudio::MemFunCallbackStream<PortAudioSound> *m_stream = nullptr;
    int m_outputChannels = 2;
    AudioStreamType m_streamType;
    bool m_hasInput = false;
    bool m_hasOutput = false;
    int m_openings = 0;
    // Set before a stream starts, taken by its first callback.
    std::atomic<bool> m_raiseCallbackThread{false};
    std::atomic<std::uint64_t> m_outputUnderflows{0};

    // The writer's, under its lock: the adaptive depth, whether the buffer played when the
    // block before came, and a block with a piece spliced out.
    AdaptiveJitterBuffer m_depth;
    bool m_primedAtLastWrite = false;
    std::vector<std::int16_t> m_spliceScratch;

    // Owned by the callback: scaled capture samples and the piece being played.
    std::vector<std::int16_t> m_captured;
    PieceRing::Piece m_piece{};

    log4cplus::Logger m_logger;
};
