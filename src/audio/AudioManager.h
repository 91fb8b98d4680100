#pragma once

#include "AudioRing.h"
#include "AudioStreamType.h"
#include "Buffer.h"
#include "CaptureQueue.h"
#include "PcmObserver.h"
#include "PlayoutOrder.h"

#include <QObject>

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <mutex>
#include <vector>

#include <log4cplus/logger.h>

#include <opus/opus_types.h>

struct OpusDecoder;
struct OpusEncoder;
class PortAudioSound;

// The hub of all audio: takes PCM from the selected capture source, cuts it into 20 ms Opus
// frames (or raw chunks that fit the link's MTU) for the datagram channel, and plays what the
// datagram channel receives through the sound streams and to the PCM observers.
//
// Transmit audio is handed over, then framed. addPcmData runs on the capturing thread (a sound
// stream's callback or the TCI server's thread): it copies the block into that source's capture
// ring and, once a frame or chunk is complete, wakes the framing thread; for a sound stream's
// block it never locks, waits, encodes, logs or allocates. frameCapturedAudio runs on the
// framing thread (the datagram channel's, woken by its TransmitPump): it collects the blocks,
// encodes each 20 ms frame or cuts raw chunks, in the order the blocks were captured, queues them
// and announces each with readyOpusAudioData or readyPcmAudioData, which reach the datagram
// channel directly on that thread.
//
// Receive audio is played in the sender's order: a gap of a few Opus frames is filled by the
// decoder's loss concealment before the next frame is decoded, so the jitter buffer keeps its
// length, and a frame that comes after its place was filled is left out (PlayoutOrder).
//
// Threads: the slots run on the main thread; getOpusFrame, getPCMFrame, playOpus and playPcm on
// the datagram channel's thread; playCwKey on the serial keyer's thread.
class AudioManager : public QObject
{
    Q_OBJECT

public:
    // One 20 ms frame of 48000 Hz mono 16-bit audio.
    static constexpr std::size_t frameBytes = 1920;
    static constexpr int frameSamples = 960;
    // Largest Opus packet produced for one frame.
    static constexpr int maxOpusPacket = 600;
    // Bytes of the datagram header that travels with every raw chunk.
    static constexpr int datagramHeaderBytes = 17;
    // One millisecond of audio: raw chunks are whole multiples of it.
    static constexpr int blockBytes = 96;

    // The one manager, created on first call (on the main thread at start-up).
    static AudioManager *getInstance();
    // Deletes the manager and forgets it.
    static void resetInstance();

    ~AudioManager() override;

    // Captured PCM from a sound stream's callback (Mic, Vac) or from the TCI server (Tci); one
    // thread at a time for each source. Dropped unless source is the selected capture source.
    // A TCI block that finds its ring full waits briefly for room; a callback's block never waits.
    void addPcmData(const unsigned char *data, std::size_t size, AudioStreamType source);
    void addPcmData(const Buffer &data, AudioStreamType source);

    // Frames, encodes and queues everything handed over so far, and announces each frame or
    // chunk. Run by a TransmitPump on the datagram channel's thread; any one thread at a time.
    void frameCapturedAudio();

    // Readable when frameCapturedAudio() has work (for TransmitPump).
    int captureDescriptor() const { return m_captured.descriptor(); }

    // The oldest queued Opus frame or raw chunk; an empty Buffer when none waits.
    Buffer getOpusFrame();
    Buffer getPCMFrame();

    // Receive audio from the datagram channel. With its sequence number a frame takes its place
    // in the played audio: missing frames before it (a gap of up to five) are filled in by the
    // decoder's loss concealment, and a frame whose place was filled already is left out.
    void playOpus(const Buffer &frame);
    void playOpus(const Buffer &frame, std::int32_t sequence);
    void playPcm(const Buffer &pcm);
    // Sidetone of the serial CW keyer, played before any receive audio.
    void playCwKey(const Buffer &samples);

    // Receive audio is heard while transmitting too, not only in between. Off in the program,
    // which is half duplex; on where a measurement hears the box echo its own transmission.
    void setHearOwnTransmit(bool on) { m_hearOwnTransmit = on; }

    // Loss concealment of received Opus audio, on unless switched off (to compare without it).
    void setLossConcealment(bool on);
    bool lossConcealment() const;

    // Received Opus frames filled in by concealment, and frames left out because they came
    // after their place was filled; since the manager was made.
    std::uint64_t concealedFrames() const { return m_concealedFrames.load(); }

    std::uint64_t lateFramesDropped() const { return m_lateFramesDropped.load(); }

    PortAudioSound *mainStream() const { return m_mainStream; }

    PortAudioSound *cableStream() const { return m_cableStream; }

    AudioStreamType captureType() const { return m_captureType.load(); }

    bool isMicOn() const { return m_micOn.load(); }

    bool isSoundOn() const { return m_soundOn.load(); }

    bool isCompressed() const { return m_compress.load(); }

    int mtu() const { return m_mtu.load(); }

    int pcmChunkSize() const { return m_pcmChunkSize.load(); }

signals:
    // An Opus frame was queued; take it with getOpusFrame().
    void readyOpusAudioData(AudioStreamType source);
    // Raw chunks were queued; take chunks with getPCMFrame() until it returns empty.
    void readyPcmAudioData(AudioStreamType source);

public slots:
    void stopAll();
    void setAudioCaptureTypeToMic();
    void setAudioCaptureTypeToVAC();
    void setAudioCaptureTypeToTCI();
    void resetAudioCaptureType();
    void muteOn();
    void muteOff();
    void micOn();
    void micOff();
    void needCompressAudio(bool compress);
    void mtuSize(int mtu);
    void subscribePcmObserver(PcmObserver *observer);
    void unsubscribePcmObserver(PcmObserver *observer);

private:
    AudioManager();

    void createMainStream();
    void createCableStream();
    // Opens both streams on their configured devices; a stream that cannot open stays closed
    // until its settings change.
    void openStreams();
    void open(PortAudioSound *stream, const char *which);
    // Reopens PortAudio when the streams' host APIs need another set of PortAudio's host APIs
    // (JACK's or not); changed is the stream whose host API is about to change.
    void followHostApis(PortAudioSound *changed);
    bool accepts(AudioStreamType source) const;
    // Whether received audio is played now: not while transmitting, unless asked to.
    bool receivesNow() const;

    struct Announcement
    {
        bool opus;
        AudioStreamType source;
        int items;
    };

    // Appends one captured block to the accumulator and frames what is complete.
    void frameBlock(AudioStreamType source, const CaptureQueue::Header &header, const CaptureRing &ring,
                    std::vector<Announcement> &announcements);
    // Both run with the framing lock held and return how many items they queued.
    int encodeFrames();
    int cutRawChunks(std::size_t chunk);
    // Bytes still missing from the next frame or chunk.
    std::size_t bytesToNextItem() const;
    // Both run with the decoder lock held. Decodes one frame into m_decodedSamples, or (frame
    // null) conceals one lost frame, from the next frame's redundancy when it carries any.
    int decodeLocked(const Buffer *frame, const Buffer *next);
    void concealLocked(int frames, const Buffer &next);
    // A frame concealed as lost came after all: each stream's adaptive depth counts it as late.
    void concealedFrameCameLate();
    // Plays the decoded samples when the decoder returned a sample count; else reports it.
    // A concealed frame's failure is not reported (the next frame is decoded anyway).
    void playDecodedLocked(int decoded, bool concealed = false);
    void playBlock(const Buffer &pcm, bool concealed);

    PortAudioSound *m_mainStream = nullptr;
    PortAudioSound *m_cableStream = nullptr;
    std::mutex m_observerMutex;
    std::vector<PcmObserver *> m_observers;
    OpusDecoder *m_decoder = nullptr;
    OpusEncoder *m_encoder = nullptr;
    std::mutex m_pcmRingMutex;
    AudioRing m_pcmRing;
    std::mutex m_opusRingMutex;
    AudioRing m_opusRing;
    std::atomic<AudioStreamType> m_captureType{Off};
    std::atomic<bool> m_micOn{true};
    std::atomic<bool> m_hearOwnTransmit{false};
    std::atomic<bool> m_soundOn{true};
    std::atomic<bool> m_compress{true};
    std::atomic<int> m_mtu{1300};
    std::atomic<int> m_pcmChunkSize{1248};

    // Captured blocks on their way to the framing thread. A transmission's number changes when
    // it ends, so a block captured just before the end is recognised and dropped.
    CaptureQueue m_captured;
    std::atomic<std::uint32_t> m_transmission{0};

    // Held by the framing thread while it frames, and by the end of a transmission while it
    // empties what waits; never by a capturing thread.
    std::mutex m_framingMutex;
    // Captured PCM waiting for a whole frame or chunk; one for every capture source.
    Buffer m_accumulator;
    std::vector<opus_int16> m_pcmSamples;
    Buffer m_encoded;
    // Guards the decoder, its sample buffer and the order of play.
    mutable std::mutex m_decoderMutex;
    std::vector<opus_int16> m_decodedSamples;
    PlayoutOrder m_playoutOrder;
    std::atomic<std::uint64_t> m_concealedFrames{0};
    std::atomic<std::uint64_t> m_lateFramesDropped{0};

    log4cplus::Logger m_logger;
};
