/*
 * Plays received audio and sidetone and captures microphone audio through one PortAudio stream
 * whose callback runs on PortAudio's thread. startPlaying looks up the named capture and playback
 * devices in AudioApi's catalogue, opens a stream on whichever it finds and binds
 * portAudioPlayCallback to it; closeStream tears it down. Writers of receive audio cut each block
 * into callback-sized pieces, scale them and push them into the playback ring under their own
 * mutex, optionally telling the adaptive depth of each arrival and splicing out one piece;
 * sidetone goes into the priority ring. The callback hands capture to the audio manager, then
 * plays a sidetone piece, a receive piece once primed, or silence.
 */
#include "PortAudioSound.h"

#include "AudioApi.h"
#include "AudioManager.h"
#include "PieceSplice.h"

#include <portaudiocpp/Device.hxx>
#include <portaudiocpp/DirectionSpecificStreamParameters.hxx>
#include <portaudiocpp/Exception.hxx>
#include <portaudiocpp/MemFunCallbackStream.hxx>
#include <portaudiocpp/StreamParameters.hxx>

#include <pa_linux_alsa.h>
#include <pthread.h>
#include <sched.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstring>
#include <exception>
#include <thread>

#include <log4cplus/loggingmacros.h>

namespace {

// Room for the capture samples of one callback; PortAudio is asked for 48 frames per callback,
// larger blocks are handed over in parts of this size.
constexpr std::size_t captureScratchSamples = 1024;

// Reads the 16-bit sample at a sample index through memcpy, so the bytes need no alignment; index
// 3 reads bytes 6 and 7.
inline std::int16_t sampleAt(const unsigned char *bytes, std::size_t index)
{
    std::int16_t sample;
    std::memcpy(&sample, bytes + index * 2, sizeof sample);
    return sample;
}

// Writes a sample at byte offset index * 2, the counterpart of sampleAt.
inline void storeSample(unsigned char *bytes, std::size_t index, std::int16_t sample)
{
    std::memcpy(bytes + index * 2, &sample, sizeof sample);
}

// The stream callback's signature, which the short-piece reports begin with. The reports are
// written where a piece is cut, on the writer's thread: the callback itself never logs.
constexpr const char *callbackSignature
        = "int PortAudioSound::portAudioPlayCallback(const void*, void*, long unsigned int, "
          "const PaStreamCallbackTimeInfo*, PaStreamCallbackFlags)";

// Whether a thread of this process may take real-time priority, found out once on a throw-away
// thread. PortAudio's ALSA layer fails to start a stream whose thread it was asked to raise and
// could not, so it is only asked when it will succeed.
bool realtimeAllowed()
{
    // The lambda runs once, on the first call, and later calls return the stored answer. The probe
    // tries the lowest SCHED_FIFO priority on a thread of its own, so the calling thread's
    // scheduling is left unchanged.
    static const bool allowed = [] {
        bool raised = false;
        std::thread probe([&raised] {
            sched_param param{};
            param.sched_priority = sched_get_priority_min(SCHED_FIFO);
            raised = pthread_setschedparam(pthread_self(), SCHED_FIFO, &param) == 0;
        });
        probe.join();
        return raised;
    }();
    return allowed;
}

// Scales by a level factor, truncating toward zero and keeping the low 16 bits.
inline std::int16_t scaled(std::int16_t sample, float level)
{
    // The product passes through long long before narrowing: 1000 at level 0.5 gives 500, and -3
    // at 0.5 gives -1, since -1.5 is truncated toward zero.
    return static_cast<std::int16_t>(static_cast<long long>(static_cast<float>(sample) * level));
}

} // namespace

// m_captured is sized to captureScratchSamples here and only indexed afterwards, which bounds each
// hand-over in capture.
PortAudioSound::PortAudioSound(AudioStreamType type, QObject *parent)
    : Audio(nullptr)
    , m_streamType(type)
    , m_captured(captureScratchSamples)
    , m_logger(log4cplus::Logger::getInstance("AudioPlay"))
{
    // A splice copies one received block; room for a few frames keeps the receive path free of
    // allocations.
    m_spliceScratch.reserve(4 * 960);
    LOG4CPLUS_DEBUG(m_logger, Q_FUNC_INFO << " Object name:" << objectName().toStdString());
}

// Stops and closes any stream, so the callback no longer runs once this object's members are gone.
PortAudioSound::~PortAudioSound()
{
    LOG4CPLUS_DEBUG(m_logger, Q_FUNC_INFO << " Object name:" << objectName().toStdString()
                                          << " Device:" << m_playDeviceName.toStdString() << " "
                                          << m_captureDeviceName.toStdString());
    closeStream();
}

bool PortAudioSound::isRunning() const
{
    // Being open is not enough: a stream that was opened but is stopped reports false.
    return m_stream && m_stream->isOpen() && m_stream->isActive();
}

bool PortAudioSound::isPrimed() const
{
    return m_primed.load();
}

bool PortAudioSound::isPriorityActive() const
{
    return m_priorityActive.load();
}

std::size_t PortAudioSound::waitingPieces() const
{
    return m_playbackRing.count();
}

std::uint64_t PortAudioSound::outputUnderflows() const
{
    return m_outputUnderflows.load(std::memory_order_relaxed);
}

std::size_t PortAudioSound::waitingPriorityPieces() const
{
    return m_priorityRing.count();
}

std::size_t PortAudioSound::pieceSize() const
{
    // One callback's worth of 16-bit samples, capped at the ring's slot size: with m_frame_count
    // at 48 this gives 96 bytes, or pieceBytes if that is smaller.
    return std::min<std::size_t>(static_cast<std::size_t>(m_frame_count) * 2, PieceRing::pieceBytes);
}

void PortAudioSound::startPlaying()
{
    // stopPlaying closes any current stream first, so calling this again also serves as a reopen.
    stopPlaying();

    portaudio::DirectionSpecificStreamParameters input = portaudio::DirectionSpecificStreamParameters::null();
    portaudio::DirectionSpecificStreamParameters output
            = portaudio::DirectionSpecificStreamParameters::null();
    AudioApi *catalogue = AudioApi::instance();
    bool withInput = false;
    bool withOutput = false;

    // A device is used only when both its name and the configured host API match a catalogue
    // entry; an empty name leaves that direction out.
    if (!m_captureDeviceName.isEmpty()) {
        const QList<AudioDeviceInfo> inputs = catalogue->inputs();
        const auto found = std::find_if(inputs.cbegin(), inputs.cend(), [this](const AudioDeviceInfo &info) {
            return info.name() == m_captureDeviceName && info.api() == m_hostApi;
        });
        portaudio::Device *device = found != inputs.cend() ? catalogue->getInput(*found) : nullptr;
        if (device) {
            // Capture is mono, 16-bit and non-interleaved (the false), at the device's low input
            // latency.
            input = portaudio::DirectionSpecificStreamParameters(*device, 1, portaudio::INT16, false,
                                                                 device->defaultLowInputLatency(), nullptr);
            withInput = true;
        } else {
            LOG4CPLUS_ERROR(m_logger, "void PortAudioSound::startPlaying()"
                                              << " Device INPUT:" << m_captureDeviceName.toStdString()
                                              << " HostApi:" << m_hostApi.toStdString() << " not found");
        }
    }

    if (!m_playDeviceName.isEmpty()) {
        const QList<AudioDeviceInfo> outputs = catalogue->outputs();
        const auto found
                = std::find_if(outputs.cbegin(), outputs.cend(), [this](const AudioDeviceInfo &info) {
                      return info.name() == m_playDeviceName && info.api() == m_hostApi;
                  });
        portaudio::Device *device = found != outputs.cend() ? catalogue->getOutput(*found) : nullptr;
        if (device) {
            // Playback opens m_outputChannels channels; play writes the same mono piece into each
            // of them.
            output = portaudio::DirectionSpecificStreamParameters(*device, m_outputChannels, portaudio::INT16,
                                                                  false, device->defaultLowOutputLatency(),
                                                                  nullptr);
            withOutput = true;
        } else {
            LOG4CPLUS_ERROR(m_logger, "void PortAudioSound::startPlaying()"
                                              << " Device OUTPUT:" << m_playDeviceName.toStdString()
                                              << " HostApi:" << m_hostApi.toStdString() << " not found");
        }
    }

    // With neither device found there is no stream and nothing is thrown; the error is logged only
    // when a device was actually named.
    if (!withInput && !withOutput) {
        if (!m_captureDeviceName.isEmpty() || !m_playDeviceName.isEmpty())
            LOG4CPLUS_ERROR(m_logger, "void PortAudioSound::startPlaying()"
                                              << " Input and outout device cannot be open.");
        return;
    }

    const portaudio::StreamParameters parameters(input, output, 48000.0,
                                                 static_cast<unsigned long>(m_frame_count), paClipOff);
    // The stream calls portAudioPlayCallback on this object; m_stream owns it until closeStream
    // deletes it.
    m_stream = new portaudio::MemFunCallbackStream<PortAudioSound>(parameters, *this,
                                                                   &PortAudioSound::portAudioPlayCallback);
    m_hasInput = withInput;
    m_hasOutput = withOutput;
    // Real-time scheduling has to be requested before the stream starts.
    if (preferRealtimeCallback(m_stream->paStream()))
        LOG4CPLUS_DEBUG(m_logger, Q_FUNC_INFO << " callback thread at real-time priority");
    LOG4CPLUS_DEBUG(m_logger, Q_FUNC_INFO << " active:" << m_stream->isActive() << " open:"
                                          << m_stream->isOpen() << " stopped:" << m_stream->isStopped());
    // A failed start leaves no half-open stream behind: the stream is closed and deleted, and the
    // PortAudio exception is rethrown to the caller.
    try {
        m_stream->start();
    } catch (...) {
        closeStream();
        throw;
    }
    // Counted only once the stream has actually started.
    ++m_openings;
    LOG4CPLUS_INFO(m_logger, "void PortAudioSound::startPlaying()"
                                     << " Stream for type: " << static_cast<int>(m_streamType)
                                     << " OUTPUT:" << m_playDeviceName.toStdString()
                                     << " HostApi:" << m_hostApi.toStdString()
                                     << " Device INPUT:" << m_captureDeviceName.toStdString() << " HostApi:"
                                     << m_hostApi.toStdString() << " STARTED! " << m_stream->isActive() << " "
                                     << m_stream->isOpen() << " " << m_stream->isStopped());
}

bool PortAudioSound::preferRealtimeCallback(PaStream *stream)
{
    // Only ALSA streams are raised, and only when the one-time probe showed this process may use
    // SCHED_FIFO; otherwise the stream runs at PortAudio's default and false is returned.
    if (!stream || Pa_GetStreamHostApiType(stream) != paALSA || !realtimeAllowed())
        return false;
    PaAlsa_EnableRealtimeScheduling(stream, 1);
    // The first callback reads this flag and raises its own thread to callbackPriority.
    m_raiseCallbackThread = true;
    return true;
}

void PortAudioSound::stopPlaying()
{
    // A stream is closed only if one exists, but the buffer is reset in either case.
    if (m_stream) {
        LOG4CPLUS_DEBUG(m_logger, "void PortAudioSound::stopPlaying()"
                                          << " Capture Device:" << m_captureDeviceName.toStdString()
                                          << " Capture HostApi:" << m_hostApi.toStdString()
                                          << " Play Device:" << m_playDeviceName.toStdString()
                                          << " Play HostApi:" << m_hostApi.toStdString());
        closeStream();
    }
    resetBuffer();
}

void PortAudioSound::closeStream()
{
    if (!m_stream)
        return;
    // Stop and close are tried separately, so a failing stop still lets close run, and the object
    // is deleted either way; PortAudio's errors are only logged here.
    try {
        if (m_stream->isActive())
            m_stream->stop();
    } catch (const std::exception &e) {
        LOG4CPLUS_ERROR(m_logger, Q_FUNC_INFO << " cannot stop the stream: " << e.what());
    }
    try {
        if (m_stream->isOpen())
            m_stream->close();
    } catch (const std::exception &e) {
        LOG4CPLUS_ERROR(m_logger, Q_FUNC_INFO << " cannot close the stream: " << e.what());
    }
    delete m_stream;
    m_stream = nullptr;
    // Cleared along with the stream so that hasInput, hasOutput and a pending priority request do
    // not outlive it.
    m_hasInput = false;
    m_hasOutput = false;
    m_raiseCallbackThread = false;
}

void PortAudioSound::reopen(const char *caller)
{
    // Catches what startPlaying throws, so a settings slot never passes a PortAudio error on;
    // closeStream then makes sure nothing is left open.
    try {
        startPlaying();
    } catch (const std::exception &e) {
        LOG4CPLUS_ERROR(m_logger, caller << " cannot open the stream: " << e.what());
        closeStream();
    } catch (...) {
        LOG4CPLUS_ERROR(m_logger, caller << " cannot open the stream");
        closeStream();
    }
}

void PortAudioSound::userSelectOtherCaptureDevice(QString device)
{
    // Choosing the device already in use does not reopen the stream; the same holds for the
    // playback device and the host API below.
    if (device == m_captureDeviceName)
        return;
    setCaptureDeviceName(device);
    reopen(Q_FUNC_INFO);
}

void PortAudioSound::userSelectOtherPlaybacDevice(QString device)
{
    if (device == m_playDeviceName)
        return;
    setPlayDeviceName(device);
    reopen(Q_FUNC_INFO);
}

void PortAudioSound::userSelectOtherApi(QString hostApi)
{
    if (hostApi == m_hostApi)
        return;
    setApi(hostApi);
    reopen(Q_FUNC_INFO);
}

void PortAudioSound::writeRemoteAudioData(const Buffer &data, bool concealed)
{
    // Stamps the block with the steady clock in microseconds, the time base the adaptive depth
    // expects.
    const auto now = std::chrono::steady_clock::now().time_since_epoch();
    writeRemoteAudioDataAt(data, std::chrono::duration_cast<std::chrono::microseconds>(now).count(),
                           concealed);
}

void PortAudioSound::writeRemoteAudioDataAt(const Buffer &data, std::int64_t nowUs, bool concealed)
{
    // Level and piece size are read once, so a whole block is cut and scaled the same way.
    const std::size_t pieceBytes = pieceSize();
    const float level = m_playLevel.load();
    // Whole samples only: a trailing odd byte is no sample and is left out.
    std::size_t usable = data.size() & ~static_cast<std::size_t>(1);
    const unsigned char *samples = data.data();
    {
        // Held for the whole cut so that another writer cannot interleave pieces or touch the
        // adaptive depth; the callback never takes this lock.
        std::lock_guard lock(m_receiveWriterMutex);
        // A pending reset empties both rings and restarts the depth; the block that came with it
        // is dropped as well.
        if (m_resetRequest.exchange(false)) {
            m_playbackRing.discardAll();
            m_priorityRing.discardAll();
            m_depth.restart();
            m_primedAtLastWrite = false;
            return;
        }
        // While sidetone is queued, receive audio is thrown away block by block. Once the priority
        // ring has drained, audio that piled up in the meantime is discarded and the flag is
        // cleared, so receive restarts unprimed with a fresh depth.
        if (m_priorityActive.load()) {
            if (!m_priorityRing.isEmpty())
                return;
            m_playbackRing.discardAll();
            m_priorityActive.store(false);
            m_depth.restart();
            m_primedAtLastWrite = false;
        }
        if (m_adaptiveDepth.load()) {
            // When a piece was spliced out, the shorter block now held in m_spliceScratch is the
            // one written.
            const std::size_t spliced = followLink(samples, usable, nowUs, concealed);
            if (spliced != usable) {
                samples = reinterpret_cast<const unsigned char *>(m_spliceScratch.data());
                usable = spliced;
            }
        }
        // With 96-byte pieces, a 200-byte block fills pieces of 96, 96 and 8 bytes; the 8-byte
        // remainder is reported below, and play pads it with silence.
        for (std::size_t offset = 0; offset < usable; offset += pieceBytes) {
            PieceRing::Piece *slot = m_playbackRing.slotToFill();
            if (!slot)
                break; // nothing plays this ring now; it is emptied when the stream opens
            const std::size_t bytes = std::min(pieceBytes, usable - offset);
            slot->bytes = static_cast<std::uint32_t>(bytes);
            const unsigned char *source = samples + offset;
            // Each sample is scaled by the play level as it is copied, so the callback only has to
            // copy.
            for (std::size_t i = 0; i < bytes / 2; ++i)
                storeSample(slot->data, i, scaled(sampleAt(source, i), level));
            m_playbackRing.commit();
        }
        // The adaptive depth is primed by the callback, by how long the audio has waited.
        if (!m_adaptiveDepth.load() && !m_primed.load()
            && static_cast<long long>(m_playbackRing.count()) > m_audioBufferLen.load())
            m_primed.store(true);
        // Remembered so the next block can tell whether the callback let go of primed in between
        // (see followLink).
        m_primedAtLastWrite = m_primed.load();
    }
    // The report is written after the lock is released, so logging never holds up another writer.
    if (const std::size_t rest = usable % pieceBytes; rest != 0) {
        LOG4CPLUS_DEBUG(m_logger, callbackSignature
                                          << " !!!!! a.size() != m_frame_count*sizeof(qint16), a.size= "
                                          << rest << " m_frame_count*sizeof(qint16)=" << pieceBytes);
    }
}

void PortAudioSound::concealedFrameCameLate()
{
    // Only the adaptive depth counts losses; a fixed length need not take the writer's lock.
    if (!m_adaptiveDepth.load())
        return;
    std::lock_guard lock(m_receiveWriterMutex);
    m_depth.concealedFrameCameLate();
}

std::size_t PortAudioSound::followLink(const unsigned char *samples, std::size_t bytes, std::int64_t nowUs,
                                       bool concealed)
{
    // A restart request is taken exactly once and resets the depth before this block is counted.
    if (m_adaptiveRestart.exchange(false)) {
        m_depth.restart();
        m_primedAtLastWrite = false;
    }
    // Counted before this block is written, so the depth sees what the callback still had waiting.
    const std::size_t waiting = m_playbackRing.count();
    // The callback lets go of primed when it finds the ring empty.
    if (m_primedAtLastWrite && !m_primed.load())
        m_depth.ranDry(nowUs);
    const std::size_t pieceBytes = pieceSize();
    // Pieces are rounded up: 200 bytes at 96 per piece counts as 3.
    const int pieces = static_cast<int>((bytes + pieceBytes - 1) / pieceBytes);
    const AdaptiveJitterBuffer::Arrival arrival = m_depth.arrived(nowUs, pieces, waiting, concealed);
    // Published for the callback, which compares the waiting time or count against it.
    m_audioBufferLen.store(arrival.depthPieces);
    // Only whole pieces are spliced, so every piece after the cut stays whole.
    if (!arrival.spliceOnePiece || bytes % pieceBytes != 0)
        return bytes;
    // The block is copied so the caller's buffer stays unchanged; the resize stays within the
    // reserved capacity for blocks of up to 3840 samples.
    m_spliceScratch.resize(bytes / 2);
    std::memcpy(m_spliceScratch.data(), samples, bytes);
    // removeOnePiece works in samples, so the piece size is halved and the result doubled back to
    // bytes.
    return 2 * PieceSplice::removeOnePiece(m_spliceScratch.data(), m_spliceScratch.size(), pieceBytes / 2);
}

void PortAudioSound::writePriorityAudio(const Buffer &data)
{
    // Sidetone is cut like receive audio, but it is copied unscaled and under its own mutex, so it
    // never waits for a receive writer.
    const std::size_t pieceBytes = pieceSize();
    const std::size_t usable = data.size() & ~static_cast<std::size_t>(1);
    {
        std::lock_guard lock(m_sidetoneWriterMutex);
        for (std::size_t offset = 0; offset < usable; offset += pieceBytes) {
            PieceRing::Piece *slot = m_priorityRing.slotToFill();
            // A full priority ring drops the rest of the block.
            if (!slot)
                break;
            const std::size_t bytes = std::min(pieceBytes, usable - offset);
            slot->bytes = static_cast<std::uint32_t>(bytes);
            std::memcpy(slot->data, data.data() + offset, bytes);
            m_priorityRing.commit();
        }
    }
    if (const std::size_t rest = usable % pieceBytes; rest != 0) {
        LOG4CPLUS_WARN(m_logger, callbackSignature
                                         << " HHHH a.size() != m_frame_count*sizeof(qint16), a.size= " << rest
                                         << " m_frame_count*sizeof(qint16)=" << pieceBytes);
    }
}

int PortAudioSound::portAudioPlayCallback(const void *inputBuffer, void *outputBuffer,
                                          unsigned long framesPerBuffer,
                                          const PaStreamCallbackTimeInfo *timeInfo,
                                          PaStreamCallbackFlags statusFlags)
{
    // PortAudio starts its thread at the lowest real-time priority; one system call, once a stream.
    if (m_raiseCallbackThread.load(std::memory_order_relaxed) && m_raiseCallbackThread.exchange(false)) {
        sched_param param{};
        param.sched_priority = callbackPriority;
        pthread_setschedparam(pthread_self(), SCHED_FIFO, &param);
    }
    // Counts blocks the device reported as missed; outputUnderflows reads the count from other
    // threads.
    if (statusFlags & paOutputUnderflow)
        m_outputUnderflows.fetch_add(1, std::memory_order_relaxed);
    // A direction the stream was opened without gives a null buffer, and that half is skipped.
    if (inputBuffer)
        capture(inputBuffer, framesPerBuffer);
    if (outputBuffer)
        play(outputBuffer, framesPerBuffer);
    return paContinue;
}

void PortAudioSound::capture(const void *inputBuffer, unsigned long frames)
{
    // The buffers are non-interleaved: the buffer is an array of per-channel pointers, and the
    // stream has one input channel.
    const auto *channel = static_cast<const std::int16_t *const *>(inputBuffer)[0];
    // Without an audio manager the captured block is dropped.
    if (!channel || !m_audioManager)
        return;
    const float level = m_captureLevel.load();
    std::size_t done = 0;
    // Handed over in chunks of at most m_captured.size() samples: a 48-frame block is one chunk,
    // while 2500 frames would be 1024, 1024 and 452.
    while (done < frames) {
        const std::size_t count = std::min<std::size_t>(frames - done, m_captured.size());
        for (std::size_t i = 0; i < count; ++i)
            m_captured[i] = scaled(channel[done + i], level);
        m_audioManager->addPcmData(reinterpret_cast<const unsigned char *>(m_captured.data()), count * 2,
                                   m_streamType);
        done += count;
    }
}

void PortAudioSound::play(void *outputBuffer, unsigned long frames)
{
    enum class Output { Silence, Sidetone, Receive };
    Output what = Output::Silence;
    bool fade = false;
    // Sidetone wins over receive audio: a waiting priority piece is always played first.
    if (m_priorityRing.take(m_piece)) {
        m_priorityActive.store(true);
        // Unpriming and setting the fade mean that receive audio, when it returns, is buffered
        // again and faded in.
        m_primed.store(false);
        m_fadeIn = true;
        // Receive audio that was waiting is discarded.
        m_playbackRing.dropAll();
        m_waitedMs = 0;
        what = Output::Sidetone;
    } else if (!m_playbackRing.hasPiece()) {
        m_primed.store(false);
        m_fadeIn = true;
        m_waitedMs = 0;
    } else {
        if (m_adaptiveDepth.load()) {
            // Playback starts once the oldest piece has waited the depth: each block that follows
            // on time then finds that much audio still waiting, however long the blocks are.
            if (!m_primed.load() && ++m_waitedMs > m_audioBufferLen.load())
                m_primed.store(true);
        } else if (!m_primed.load()
                   && static_cast<long long>(m_playbackRing.count()) > m_audioBufferLen.load()) {
            // The writer primes when it puts the piece that fills the buffer; should that have
            // crossed this callback's underrun, the buffer is primed here instead of a block later.
            m_primed.store(true);
        }
        // Once primed, the waiting count restarts, so a later refill is timed from zero.
        if (m_primed.load())
            m_waitedMs = 0;
        // Receive audio plays only while primed and with no sidetone active. m_priorityActive is
        // cleared by the writer, not here, so after sidetone the callback plays silence until the
        // writer has discarded the stale audio.
        if (m_primed.load() && !m_priorityActive.load() && m_playbackRing.take(m_piece)) {
            fade = m_fadeIn;
            m_fadeIn = false;
            what = Output::Receive;
        }
    }

    // A piece shorter than the block (the end of a block that was no whole number of
    // milliseconds) was reported when it was cut; here it is followed by silence.
    std::size_t samples = 0;
    if (what != Output::Silence) {
        // Capped at the block: a piece longer than frames is cut short, and a shorter one leaves
        // samples below frames.
        samples = std::min<std::size_t>(m_piece.bytes / 2, frames);
        // The fade scales sample i by i / 100 and rounds: a sample of 1000 at index 20 becomes
        // 200, and the first sample becomes 0.
        if (fade) {
            for (std::size_t i = 0; i < samples; ++i) {
                const double faded = std::lround(static_cast<double>(sampleAt(m_piece.data, i))
                                                 * static_cast<double>(i) / 100.0);
                storeSample(m_piece.data, i, static_cast<std::int16_t>(faded));
            }
        }
    }

    auto *const *channels = static_cast<std::int16_t *const *>(outputBuffer);
    // The same mono piece goes to every output channel; a null channel pointer is skipped.
    for (int c = 0; c < m_outputChannels; ++c) {
        std::int16_t *out = channels[c];
        if (!out)
            continue;
        if (samples > 0)
            std::memcpy(out, m_piece.data, samples * 2);
        // Whatever the piece did not fill is zeroed, which for silence is the whole block.
        if (samples < frames)
            std::memset(out + samples, 0, (frames - samples) * 2);
    }
}
