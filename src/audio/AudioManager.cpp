#include "AudioManager.h"

#include "AudioApi.h"
#include "Config.h"
#include "PortAudioSound.h"

#include <opus/opus.h>

#include <algorithm>
#include <chrono>
#include <cstring>
#include <exception>

#include <log4cplus/loggingmacros.h>

namespace {

std::mutex instanceMutex;
std::atomic<AudioManager *> instancePointer{nullptr};

} // namespace

AudioManager *AudioManager::getInstance()
{
    AudioManager *manager = instancePointer.load(std::memory_order_acquire);
    if (manager)
        return manager;
    std::lock_guard lock(instanceMutex);
    manager = instancePointer.load(std::memory_order_relaxed);
    if (!manager) {
        manager = new AudioManager();
        instancePointer.store(manager, std::memory_order_release);
    }
    return manager;
}

void AudioManager::resetInstance()
{
    std::lock_guard lock(instanceMutex);
    delete instancePointer.exchange(nullptr);
}

AudioManager::AudioManager()
    : m_opusRing(AudioRing::defaultSlots, maxOpusPacket)
    , m_encoded(maxOpusPacket)
    , m_logger(log4cplus::Logger::getInstance("AudioManager"))
{
    qRegisterMetaType<AudioStreamType>("AudioStreamType");
    qRegisterMetaType<Buffer>("Buffer");
    // Room for a few frames and a TCI block, so capture never grows it in the usual case.
    m_accumulator.reserve(frameBytes * 8);
    m_pcmSamples.resize(frameSamples);
    m_decodedSamples.resize(frameSamples);

    int error = OPUS_OK;
    m_decoder = opus_decoder_create(48000, 1, &error);
    if (error != OPUS_OK) {
        LOG4CPLUS_ERROR(m_logger, Q_FUNC_INFO << " cannot create the Opus decoder: " << opus_strerror(error));
        m_decoder = nullptr;
    }
    m_encoder = opus_encoder_create(48000, 1, OPUS_APPLICATION_RESTRICTED_LOWDELAY, &error);
    if (error != OPUS_OK) {
        LOG4CPLUS_ERROR(m_logger, Q_FUNC_INFO << " cannot create the Opus encoder: " << opus_strerror(error));
        m_encoder = nullptr;
    }

    // Before the streams' own connections: PortAudio must run the host API a stream turns to
    // before the stream reopens on it.
    if (Config *config = Config::instance()) {
        connect(config, &Config::audioApiChanged, this,
                [this](const QString &) { followHostApis(m_mainStream); });
        connect(config, &Config::vacApiChanged, this,
                [this](const QString &) { followHostApis(m_cableStream); });
    }
    createMainStream();
    createCableStream();
    // PortAudio may still be probing the devices: the streams open once it is done. Streams set to
    // no host API leave the probe to whatever first needs the devices.
    const Config *config = Config::instance();
    if (config && AudioApi::needsDevices({config->audioApi(), config->vacApi()}))
        AudioApi::instance()->whenLoaded(this, [this] { openStreams(); });
}

AudioManager::~AudioManager()
{
    delete m_mainStream;
    m_mainStream = nullptr;
    delete m_cableStream;
    m_cableStream = nullptr;
    if (m_decoder)
        opus_decoder_destroy(m_decoder);
    if (m_encoder)
        opus_encoder_destroy(m_encoder);
}

void AudioManager::createMainStream()
{
    m_mainStream = new PortAudioSound(Mic);
    PortAudioSound *stream = m_mainStream;
    Config *config = Config::instance();
    if (config) {
        connect(config, &Config::playbackChanged, stream, &PortAudioSound::userSelectOtherPlaybacDevice);
        connect(config, &Config::audioApiChanged, stream, &PortAudioSound::userSelectOtherApi);
        connect(config, &Config::playbackLevelChanged, stream, &PortAudioSound::setPlayLevel);
        connect(config, &Config::microphoneChanged, stream, &PortAudioSound::userSelectOtherCaptureDevice);
        connect(config, &Config::micLevelChanged, stream, &PortAudioSound::setCaptureLevel);
        connect(config, &Config::audioBufferLenChanged, stream, &PortAudioSound::setAudioBufferLen);
    }
    stream->setObjectName("AudioPlay");
    stream->setAudioManager(this);
    if (!config) {
        LOG4CPLUS_WARN(m_logger, Q_FUNC_INFO << " no settings store: the main stream stays closed");
        return;
    }
    stream->setPlayDeviceName(config->playback());
    stream->setApi(config->audioApi());
    stream->setPlayLevel(config->playbackLevel());
    stream->setCaptureDeviceName(config->microphone());
    stream->setCaptureLevel(config->micLevel());
    stream->setAudioBufferLen(config->audioBufferLen());
}

void AudioManager::createCableStream()
{
    m_cableStream = new PortAudioSound(Vac);
    PortAudioSound *stream = m_cableStream;
    Config *config = Config::instance();
    if (config) {
        connect(config, &Config::vacOutputChanged, stream, &PortAudioSound::userSelectOtherPlaybacDevice);
        connect(config, &Config::vacApiChanged, stream, &PortAudioSound::userSelectOtherApi);
        connect(config, &Config::vacOutputLevelChanged, stream, &PortAudioSound::setPlayLevel);
        connect(config, &Config::vacInputChanged, stream, &PortAudioSound::userSelectOtherCaptureDevice);
        connect(config, &Config::vacInputLevelChanged, stream, &PortAudioSound::setCaptureLevel);
        connect(config, &Config::vacAudioBufferLenChanged, stream, &PortAudioSound::setAudioBufferLen);
    }
    stream->setAudioManager(this);
    stream->setObjectName("DigiPlay");
    if (!config) {
        LOG4CPLUS_WARN(m_logger, Q_FUNC_INFO << " no settings store: the cable stream stays closed");
        return;
    }
    stream->setPlayDeviceName(config->vacOutput());
    stream->setApi(config->vacApi());
    stream->setAudioBufferLen(config->vacAudioBufferLen());
    stream->setCaptureDeviceName(config->vacInput());
    stream->setPlayLevel(config->vacOutputLevel());
    stream->setCaptureLevel(config->vacInputLevel());
}

void AudioManager::openStreams()
{
    if (Config *config = Config::instance()) {
        const QStringList hostApis{config->audioApi(), config->vacApi()};
        // The choice may have changed while PortAudio was opening.
        if (AudioApi::instance()->needsReopenFor(hostApis))
            AudioApi::instance()->reopen(AudioApi::needsJack(hostApis));
    }
    open(m_mainStream, "main stream");
    open(m_cableStream, "cable stream");
}

void AudioManager::open(PortAudioSound *stream, const char *which)
{
    if (!stream || !Config::instance())
        return;
    try {
        stream->startPlaying();
    } catch (const std::exception &e) {
        LOG4CPLUS_ERROR(m_logger, Q_FUNC_INFO << " " << which << ": " << e.what());
    } catch (...) {
        LOG4CPLUS_ERROR(m_logger, Q_FUNC_INFO << " " << which << ": unknown error");
    }
}

void AudioManager::followHostApis(PortAudioSound *changed)
{
    const Config *config = Config::instance();
    AudioApi *catalogue = AudioApi::instance();
    // A load still in progress checks the choice again when it ends.
    if (!config || catalogue->isLoading())
        return;
    const QStringList hostApis{config->audioApi(), config->vacApi()};
    // The first stream set to a host API finds the devices probed, as it reopens right after.
    if (catalogue->isDeferred()) {
        catalogue->load(AudioApi::needsJack(hostApis));
        return;
    }
    if (!catalogue->needsReopenFor(hostApis))
        return;
    // Closing PortAudio closes every stream: the other stream is opened again afterwards, the
    // changed one reopens on its new host API by itself.
    PortAudioSound *other = changed == m_mainStream ? m_cableStream : m_mainStream;
    const bool otherWasRunning = other && other->isRunning();
    for (PortAudioSound *stream : {m_mainStream, m_cableStream}) {
        if (stream)
            stream->stopPlaying();
    }
    catalogue->reopen(AudioApi::needsJack(hostApis));
    if (otherWasRunning)
        open(other, other == m_mainStream ? "main stream" : "cable stream");
}

bool AudioManager::accepts(AudioStreamType source) const
{
    const AudioStreamType selected = m_captureType.load();
    if (selected == Off)
        return false;
    if (source == Mic)
        return m_micOn.load() && selected == Mic;
    return selected == source;
}

void AudioManager::addPcmData(const Buffer &data, AudioStreamType source)
{
    addPcmData(data.data(), data.size(), source);
}

void AudioManager::addPcmData(const unsigned char *data, std::size_t size, AudioStreamType source)
{
    // The transmission's number first: a block that passes the check below under an earlier
    // selection carries that transmission's number, and its end drops it (see frameBlock).
    const std::uint32_t transmission = m_transmission.load(std::memory_order_acquire);
    if (!accepts(source) || !data)
        return;
    if (size % 2 != 0) {
        // Only whole samples keep the audio aligned: the stray byte is dropped. A sound stream
        // hands over whole samples only, so this is never logged from its callback.
        LOG4CPLUS_WARN(m_logger, Q_FUNC_INFO << " odd block of " << size << " bytes from source "
                                             << static_cast<int>(source) << ", last byte dropped");
        --size;
    }
    CaptureQueue::Header header;
    header.transmission = transmission;
    header.rawChunkBytes = m_compress.load() ? 0 : static_cast<std::uint32_t>(m_pcmChunkSize.load());
    // The TCI server's thread may wait a little for room; a sound stream's callback never does.
    const auto patience = source == Tci ? std::chrono::milliseconds(500) : std::chrono::milliseconds(0);
    for (std::size_t offset = 0; offset < size; offset += CaptureQueue::largestPart) {
        header.bytes = static_cast<std::uint32_t>(std::min(size - offset, CaptureQueue::largestPart));
        m_captured.put(source, header, data + offset, patience);
    }
}

void AudioManager::frameCapturedAudio()
{
    std::vector<Announcement> announcements;
    std::uint64_t lost = 0;
    {
        std::lock_guard lock(m_framingMutex);
        m_captured.readAll([&](AudioStreamType source, const CaptureQueue::Header &header,
                               const CaptureRing &ring) { frameBlock(source, header, ring, announcements); });
        m_captured.wakeAfter(bytesToNextItem());
        lost = m_captured.takeLostBytes();
    }
    if (lost > 0)
        LOG4CPLUS_WARN(m_logger, Q_FUNC_INFO << " " << lost
                                             << " bytes of captured audio lost: the framing fell behind");
    // Announced outside the lock; on the datagram channel's thread each one sends its frame at once.
    for (const Announcement &announcement : announcements) {
        for (int i = 0; i < announcement.items; ++i) {
            if (announcement.opus)
                emit readyOpusAudioData(announcement.source);
        }
        if (!announcement.opus)
            emit readyPcmAudioData(announcement.source);
    }
}

void AudioManager::frameBlock(AudioStreamType source, const CaptureQueue::Header &header,
                              const CaptureRing &ring, std::vector<Announcement> &announcements)
{
    // A block captured for a transmission that has ended since.
    if (header.transmission != m_transmission.load(std::memory_order_relaxed))
        return;
    ring.appendFront(header, m_accumulator);
    const bool opus = header.rawChunkBytes == 0;
    const int queued = opus ? encodeFrames() : cutRawChunks(header.rawChunkBytes);
    if (queued > 0)
        announcements.push_back({opus, source, queued});
}

std::size_t AudioManager::bytesToNextItem() const
{
    const std::size_t item = m_compress.load() ? frameBytes : static_cast<std::size_t>(m_pcmChunkSize.load());
    return item > m_accumulator.size() ? item - m_accumulator.size() : 1;
}

int AudioManager::encodeFrames()
{
    std::size_t offset = 0;
    int queued = 0;
    while (m_accumulator.size() - offset >= frameBytes) {
        std::memcpy(m_pcmSamples.data(), m_accumulator.data() + offset, frameBytes);
        offset += frameBytes;
        const int encoded = m_encoder ? opus_encode(m_encoder, m_pcmSamples.data(), frameSamples,
                                                    m_encoded.data(), maxOpusPacket)
                                      : OPUS_INVALID_STATE;
        if (encoded <= 0)
            continue; // this frame's audio is lost
        {
            std::lock_guard ringLock(m_opusRingMutex);
            m_opusRing.put(m_encoded.data(), static_cast<std::size_t>(encoded));
        }
        ++queued;
    }
    m_accumulator.erase(m_accumulator.begin(), m_accumulator.begin() + static_cast<std::ptrdiff_t>(offset));
    if (offset > 0) {
        std::lock_guard ringLock(m_pcmRingMutex);
        m_pcmRing.reset();
    }
    return queued;
}

int AudioManager::cutRawChunks(std::size_t chunk)
{
    std::size_t offset = 0;
    int queued = 0;
    while (m_accumulator.size() - offset >= chunk) {
        {
            std::lock_guard ringLock(m_pcmRingMutex);
            m_pcmRing.put(m_accumulator.data() + offset, chunk);
        }
        offset += chunk;
        ++queued;
    }
    m_accumulator.erase(m_accumulator.begin(), m_accumulator.begin() + static_cast<std::ptrdiff_t>(offset));
    std::lock_guard ringLock(m_opusRingMutex);
    m_opusRing.reset();
    return queued;
}

// The item's storage is made before the ring's lock is taken and swapped into the slot that is
// emptied, so the lock the capture callback also takes is never held across an allocation, and
// the slot keeps room for the next item.
Buffer AudioManager::getOpusFrame()
{
    Buffer frame;
    frame.reserve(maxOpusPacket);
    {
        std::lock_guard lock(m_opusRingMutex);
        m_opusRing.takeInto(frame);
    }
    return frame;
}

Buffer AudioManager::getPCMFrame()
{
    Buffer chunk;
    chunk.reserve(static_cast<std::size_t>(m_pcmChunkSize.load()));
    {
        std::lock_guard lock(m_pcmRingMutex);
        m_pcmRing.takeInto(chunk);
    }
    return chunk;
}

namespace {

constexpr const char *playOpusSignature = "void AudioManager::playOpus(const Buffer&)";

} // namespace

bool AudioManager::receivesNow() const
{
    return m_captureType.load() == Off || m_hearOwnTransmit.load();
}

void AudioManager::playOpus(const Buffer &frame)
{
    if (!receivesNow())
        return;
    try {
        std::lock_guard lock(m_decoderMutex);
        playDecodedLocked(decodeLocked(&frame, nullptr));
    } catch (const std::exception &e) {
        LOG4CPLUS_DEBUG(m_logger, playOpusSignature << "Opus decode exception " << e.what());
    } catch (...) {
        LOG4CPLUS_DEBUG(m_logger, playOpusSignature << "Opus decode exception");
    }
}

void AudioManager::playOpus(const Buffer &frame, std::int32_t sequence)
{
    if (!receivesNow())
        return;
    try {
        std::lock_guard lock(m_decoderMutex);
        const auto now = std::chrono::steady_clock::now().time_since_epoch();
        const PlayoutOrder::Decision decision = m_playoutOrder.next(
                sequence, std::chrono::duration_cast<std::chrono::milliseconds>(now).count());
        switch (decision.action) {
        case PlayoutOrder::Action::DropLate:
            ++m_lateFramesDropped;
            if (decision.filledIn)
                concealedFrameCameLate();
            return;
        case PlayoutOrder::Action::StartStream:
            // What the decoder remembers belongs to another stream, or to audio long gone.
            if (m_decoder)
                opus_decoder_ctl(m_decoder, OPUS_RESET_STATE);
            break;
        case PlayoutOrder::Action::Play:
            concealLocked(decision.conceal, frame);
            break;
        }
        playDecodedLocked(decodeLocked(&frame, nullptr));
    } catch (const std::exception &e) {
        LOG4CPLUS_DEBUG(m_logger, playOpusSignature << "Opus decode exception " << e.what());
    } catch (...) {
        LOG4CPLUS_DEBUG(m_logger, playOpusSignature << "Opus decode exception");
    }
}

void AudioManager::concealedFrameCameLate()
{
    if (m_cableStream)
        m_cableStream->concealedFrameCameLate();
    if (m_mainStream)
        m_mainStream->concealedFrameCameLate();
}

void AudioManager::concealLocked(int frames, const Buffer &next)
{
    for (int i = 0; i < frames; ++i) {
        // The frame just before the one that came may be carried in it as redundancy; the
        // decoder falls back to its own concealment when it is not.
        const bool last = i == frames - 1;
        int decoded = decodeLocked(nullptr, last ? &next : nullptr);
        if (decoded <= 0 && last)
            decoded = decodeLocked(nullptr, nullptr);
        if (decoded <= 0)
            return;
        ++m_concealedFrames;
        playDecodedLocked(decoded, true);
    }
}

int AudioManager::decodeLocked(const Buffer *frame, const Buffer *next)
{
    std::fill(m_decodedSamples.begin(), m_decodedSamples.end(), 0);
    if (!m_decoder)
        return OPUS_INVALID_STATE;
    // An Opus packet never comes near this length; a longer payload is no packet.
    const auto length = [](const Buffer &packet) {
        return static_cast<opus_int32>(std::min<std::size_t>(packet.size(), 1 << 20));
    };
    if (frame) {
        if (frame->empty())
            return OPUS_INVALID_PACKET;
        return opus_decode(m_decoder, frame->data(), length(*frame), m_decodedSamples.data(), frameSamples,
                           0);
    }
    if (next && !next->empty())
        return opus_decode(m_decoder, next->data(), length(*next), m_decodedSamples.data(), frameSamples, 1);
    return opus_decode(m_decoder, nullptr, 0, m_decodedSamples.data(), frameSamples, 0);
}

void AudioManager::playDecodedLocked(int decoded, bool concealed)
{
    if (decoded <= 0) {
        if (!concealed)
            LOG4CPLUS_ERROR(m_logger, playOpusSignature << "Error decode opus payload");
        return;
    }
    Buffer pcm(frameBytes, 0);
    std::memcpy(pcm.data(), m_decodedSamples.data(), frameBytes);
    playBlock(pcm, concealed);
}

void AudioManager::setLossConcealment(bool on)
{
    std::lock_guard lock(m_decoderMutex);
    m_playoutOrder.setConcealment(on);
}

bool AudioManager::lossConcealment() const
{
    std::lock_guard lock(m_decoderMutex);
    return m_playoutOrder.concealment();
}

void AudioManager::playPcm(const Buffer &pcm)
{
    playBlock(pcm, false);
}

void AudioManager::playBlock(const Buffer &pcm, bool concealed)
{
    try {
        if (m_cableStream)
            m_cableStream->writeRemoteAudioData(pcm, concealed);
        std::lock_guard lock(m_observerMutex);
        for (PcmObserver *observer : m_observers)
            observer->newPcmData(pcm);
    } catch (const std::exception &e) {
        LOG4CPLUS_DEBUG(m_logger, "void AudioManager::playPcm(const Buffer&)"
                                          << " Exception " << e.what());
    } catch (...) {
        LOG4CPLUS_DEBUG(m_logger, "void AudioManager::playPcm(const Buffer&)"
                                          << " Exception");
    }
    try {
        if (m_soundOn.load() && m_mainStream)
            m_mainStream->writeRemoteAudioData(pcm, concealed);
    } catch (const std::exception &e) {
        LOG4CPLUS_DEBUG(m_logger, "void AudioManager::playPcm(const Buffer&)"
                                          << " Exception " << e.what());
    } catch (...) {
        LOG4CPLUS_DEBUG(m_logger, "void AudioManager::playPcm(const Buffer&)"
                                          << " Exception");
    }
}

void AudioManager::playCwKey(const Buffer &samples)
{
    try {
        if (m_soundOn.load() && m_mainStream)
            m_mainStream->writePriorityAudio(samples);
    } catch (const std::exception &e) {
        LOG4CPLUS_DEBUG(m_logger, "void AudioManager::playCwKey(const Buffer&)"
                                          << " Exception " << e.what());
    } catch (...) {
        LOG4CPLUS_DEBUG(m_logger, "void AudioManager::playCwKey(const Buffer&)"
                                          << " Exception");
    }
}

void AudioManager::stopAll()
{
    LOG4CPLUS_DEBUG(m_logger, Q_FUNC_INFO);
    if (m_mainStream)
        m_mainStream->stopPlaying();
    if (m_cableStream)
        m_cableStream->stopPlaying();
}

void AudioManager::setAudioCaptureTypeToMic()
{
    m_captureType = Mic;
}

void AudioManager::setAudioCaptureTypeToVAC()
{
    m_captureType = Vac;
}

void AudioManager::setAudioCaptureTypeToTCI()
{
    m_captureType = Tci;
}

void AudioManager::resetAudioCaptureType()
{
    {
        // Under the framing lock, so a frame being made right now lands before the rings are
        // emptied. What waits in the capture rings is dropped here, and a block still being
        // handed over carries this transmission's number, so the framing drops it later: nothing
        // of this transmission is queued once the reset is done.
        std::lock_guard lock(m_framingMutex);
        m_captureType = Off;
        m_transmission.fetch_add(1, std::memory_order_release);
        m_captured.discardAll();
        {
            std::lock_guard ringLock(m_pcmRingMutex);
            m_pcmRing.reset();
        }
        {
            std::lock_guard ringLock(m_opusRingMutex);
            m_opusRing.reset();
        }
        // The next transmission starts with its own audio, not with the rest of this one.
        m_accumulator.clear();
        m_captured.wakeAfter(bytesToNextItem());
    }
    if (m_mainStream)
        m_mainStream->resetBuffer();
    if (m_cableStream)
        m_cableStream->resetBuffer();
}

void AudioManager::muteOn()
{
    m_soundOn = false;
}

void AudioManager::muteOff()
{
    m_soundOn = true;
}

void AudioManager::micOn()
{
    m_micOn = true;
}

void AudioManager::micOff()
{
    m_micOn = false;
}

void AudioManager::needCompressAudio(bool compress)
{
    m_compress = compress;
    // The framing thread now waits for another amount of audio: let it say how much.
    m_captured.wake();
}

void AudioManager::mtuSize(int mtu)
{
    if (mtu < datagramHeaderBytes + blockBytes) {
        LOG4CPLUS_WARN(m_logger, Q_FUNC_INFO << " MTU " << mtu
                                             << " leaves no room for 1 ms of audio; chunks stay "
                                             << m_pcmChunkSize.load() << " bytes");
        return;
    }
    m_mtu = mtu;
    m_pcmChunkSize = ((mtu - datagramHeaderBytes) / blockBytes) * blockBytes;
    m_captured.wake();
}

void AudioManager::subscribePcmObserver(PcmObserver *observer)
{
    if (!observer)
        return;
    std::lock_guard lock(m_observerMutex);
    m_observers.push_back(observer);
}

void AudioManager::unsubscribePcmObserver(PcmObserver *observer)
{
    if (!observer)
        return;
    std::lock_guard lock(m_observerMutex);
    const auto found = std::find(m_observers.begin(), m_observers.end(), observer);
    if (found == m_observers.end())
        return;
    *found = m_observers.back();
    m_observers.pop_back();
}
