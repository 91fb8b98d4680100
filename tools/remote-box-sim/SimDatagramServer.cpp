/*
 * Runs the simulated box's UDP side. readPending decodes each client datagram, and handle counts
 * it, adopts a new sender as the client, answers handshake and time requests, and passes transmit
 * audio on. An answered handshake starts a timer-driven stream: streamTick takes frames from the
 * SimProgramme, encodes them as Opus or cuts raw PCM into MTU-sized chunks, and hands them to
 * sendAudio. sendAudio numbers each datagram and applies simulated loss, reordering and jitter.
 * deliver then writes it at once, after the one-way delay, or through an ordered queue that
 * releaseDelayed drains. The stream stops once the client stays silent past the timeout, and it
 * resumes when the same address and port speaks again.
 */
#include "SimDatagramServer.h"

#include "BoxDatagram.h"
#include "ClientDatagram.h"
#include "NtpPacket.h"

#include <QDateTime>
#include <QLoggingCategory>
#include <QTimer>
#include <QUdpSocket>

#include <opus.h>

#include <algorithm>

Q_LOGGING_CATEGORY(simUdp, "sim.udp")

namespace {

// Longest header of a box datagram: array, type, flag, int32, int64, int8, bin 16.
constexpr int boxHeaderBytes = 1 + 2 + 1 + 5 + 9 + 2 + 3;

} // namespace

SimDatagramServer::SimDatagramServer(QObject *parent)
    : QObject(parent)
    , m_streamTimer(new QTimer(this))
    , m_releaseTimer(new QTimer(this))
{
    int error = 0;
    // Both codecs run at 48 kHz mono. A failed create leaves the pointer null; streamTick then
    // skips compressed frames, and opusFrameLevelMeter reports every Opus frame invalid.
    m_encoder = opus_encoder_create(SimProgramme::sampleRate, 1, OPUS_APPLICATION_AUDIO, &error);
    if (error != OPUS_OK)
        m_encoder = nullptr;
    m_decoder = opus_decoder_create(SimProgramme::sampleRate, 1, &error);
    if (error != OPUS_OK)
        m_decoder = nullptr;
    // m_releaseClock is the time base of the m_delayed keys, so it must be running before deliver
    // queues anything.
    m_releaseClock.start();
    m_releaseTimer->setSingleShot(true);
    // Both timers are single-shot and re-armed by hand for the exact remaining time
    // (scheduleNextFrame, releaseDelayed) rather than ticking at a fixed interval.
    m_releaseTimer->setTimerType(Qt::PreciseTimer);
    connect(m_releaseTimer, &QTimer::timeout, this, &SimDatagramServer::releaseDelayed);
    m_streamTimer->setSingleShot(true);
    m_streamTimer->setTimerType(Qt::PreciseTimer);
    connect(m_streamTimer, &QTimer::timeout, this, &SimDatagramServer::streamTick);
}

SimDatagramServer::~SimDatagramServer()
{
    // Stops the timers, clears the queue and deletes the socket before the codecs are destroyed.
    close();
    if (m_encoder)
        opus_encoder_destroy(m_encoder);
    if (m_decoder)
        opus_decoder_destroy(m_decoder);
}

bool SimDatagramServer::listen(const QHostAddress &address, quint16 port)
{
    // Any previous socket, client and queued datagrams are dropped, so listen can be called again
    // to move the box.
    close();
    m_socket = new QUdpSocket(this);
    if (!m_socket->bind(address, port, QUdpSocket::ShareAddress | QUdpSocket::ReuseAddressHint)) {
        qCWarning(simUdp) << "cannot bind" << address.toString() << port << m_socket->errorString();
        // On failure no socket remains, so port() reports 0 and deliver sends nothing.
        delete m_socket;
        m_socket = nullptr;
        return false;
    }
    connect(m_socket, &QUdpSocket::readyRead, this, &SimDatagramServer::readPending);
    qCInfo(simUdp) << "datagrams on" << address.toString() << m_socket->localPort();
    return true;
}

void SimDatagramServer::close()
{
    // With both timers stopped and the client forgotten, no stream tick or release fires into a
    // closed socket, and hasClient turns false.
    m_streamTimer->stop();
    m_releaseTimer->stop();
    m_delayed.clear();
    m_client.clear();
    if (m_socket) {
        m_socket->close();
        delete m_socket;
        m_socket = nullptr;
    }
}

quint16 SimDatagramServer::port() const
{
    return m_socket ? m_socket->localPort() : 0;
}

void SimDatagramServer::setCompressAudio(bool compress)
{
    // Switching mode discards PCM still waiting to fill a chunk, so those samples never go out
    // after the switch; setting the same mode keeps them.
    if (compress == m_compress)
        return;
    m_compress = compress;
    m_pcmPending.clear();
}

void SimDatagramServer::setSettingsSource(std::function<bool()> compressAudio, std::function<int()> mtuSize)
{
    m_compressSource = std::move(compressAudio);
    m_mtuSource = std::move(mtuSize);
}

// With the 23-byte header the smallest accepted MTU is 119, which leaves exactly 96 bytes, one 1
// ms block of 48 two-byte samples; 118 is ignored.
void SimDatagramServer::setMtuSize(int mtu)
{
    // Below one 1 ms block per datagram the setting cannot be honoured; keep the last one.
    if (mtu - boxHeaderBytes >= 96)
        m_mtu = mtu;
}

int SimDatagramServer::pcmChunkSize() const
{
    // Rounds down to whole 96-byte blocks: at the default 1300, (1300 − 23) / 96 = 13, giving 1248
    // bytes, 13 ms of audio per datagram.
    return (m_mtu - boxHeaderBytes) / 96 * 96;
}

void SimDatagramServer::setClockOffset(qint64 milliseconds)
{
    m_clockOffset = milliseconds;
}

void SimDatagramServer::setOneWayDelay(int milliseconds)
{
    // Negative delays become zero, which deliver treats as sending at once.
    m_oneWayDelay = qMax(0, milliseconds);
}

void SimDatagramServer::setEchoMode(bool on)
{
    m_echo = on;
}

void SimDatagramServer::setEchoDelay(int milliseconds)
{
    m_echoDelay = qMax(0, milliseconds);
}

void SimDatagramServer::setDropShare(double share)
{
    m_dropShare = std::clamp(share, 0.0, 1.0);
}

void SimDatagramServer::setReorderShare(double share)
{
    m_reorderShare = std::clamp(share, 0.0, 1.0);
}

void SimDatagramServer::setJitter(int milliseconds)
{
    m_jitter = qMax(0, milliseconds);
}

void SimDatagramServer::setBurstLength(int frames)
{
    // A length below 1 becomes 1, meaning single losses; any run in progress is cut short so the
    // new length applies from the next loss.
    m_burstLength = qMax(1, frames);
    m_burstLeft = 0;
}

void SimDatagramServer::setStreaming(bool on)
{
    m_streaming = on;
}

void SimDatagramServer::setAnswerHandshake(bool on)
{
    m_answerHandshake = on;
}

void SimDatagramServer::setAnswerTime(bool on)
{
    m_answerTime = on;
}

void SimDatagramServer::setClientTimeout(int milliseconds)
{
    m_clientTimeout = milliseconds;
}

void SimDatagramServer::setFramePeriod(int milliseconds)
{
    m_framePeriod = qMax(1, milliseconds);
    // The pace clock and frame count restart, so the new period counts from now and not from the
    // stream's start; a running stream is re-armed for the next frame at the new pace.
    m_streamClock.start();
    m_framesStreamed = 0;
    if (m_streamTimer->isActive())
        scheduleNextFrame();
}

qint64 SimDatagramServer::boxNowMs() const
{
    // A positive offset puts the box ahead of the host; time answers and every outgoing datagram's
    // timestamp use this clock.
    return QDateTime::currentMSecsSinceEpoch() + m_clockOffset;
}

void SimDatagramServer::readPending()
{
    while (m_socket && m_socket->hasPendingDatagrams()) {
        const qint64 size = m_socket->pendingDatagramSize();
        // pendingDatagramSize can return -1, which is clamped to an empty buffer; a failed read is
        // skipped, and the loop moves on to the next datagram.
        QByteArray data(qMax<qint64>(size, 0), Qt::Uninitialized);
        QHostAddress sender;
        quint16 senderPort = 0;
        const qint64 read = m_socket->readDatagram(data.data(), data.size(), &sender, &senderPort);
        if (read < 0)
            continue;
        data.resize(read);
        handle(data, sender, senderPort);
    }
}

void SimDatagramServer::handle(const QByteArray &data, const QHostAddress &sender, quint16 senderPort)
{
    // A datagram that ClientDatagram::decode rejects is only counted: it neither changes the
    // client nor resets the silence timer.
    const std::optional<ClientDatagram> datagram = ClientDatagram::decode(data);
    if (!datagram) {
        ++m_counters.malformed;
        qCDebug(simUdp) << "malformed datagram of" << data.size() << "bytes dropped";
        return;
    }
    // A new address or port becomes the only client. Its half-filled PCM is dropped, and the
    // handshake flag survives only if this is the same address and port that went quiet. Because
    // streamTick clears m_client, a returning client always takes this branch.
    if (m_client != sender || m_clientPort != senderPort) {
        m_client = sender;
        m_clientPort = senderPort;
        m_pcmPending.clear();
        m_handshaken = m_handshaken && sender == m_quietClient && senderPort == m_quietPort;
        qCInfo(simUdp) << "client at" << sender.toString() << senderPort;
        emit clientAppeared(sender, senderPort);
    }
    // Every well-formed datagram, pings included, resets the silence timer that streamTick checks.
    m_lastHeard.start();
    if (m_handshaken && !m_streamTimer->isActive()) {
        // A client that went quiet for a while (a busy machine, a stalled network) and speaks
        // again gets its stream back; it has no reason to shake hands a second time.
        qCInfo(simUdp) << "client heard again; streaming resumes";
        startStream();
    }
    // Watchers receive every decoded datagram, including types the switch below ignores.
    const QByteArray payload = datagram->payload.toByteArray();
    emit clientDatagram(datagram->type, datagram->flag, datagram->sequence, datagram->timestampMs, payload);

    switch (datagram->type) {
    case PayloadType::Handshake:
        ++m_counters.handshakes;
        if (m_answerHandshake) {
            // Only an answered handshake starts the stream; with answering off, a new client gets
            // neither a reply nor audio.
            sendService(PayloadType::Handshake, QByteArrayLiteral("handshake"));
            m_handshaken = true;
            if (!m_streamTimer->isActive())
                startStream();
        }
        break;
    case PayloadType::Ntp:
        ++m_counters.timeRequests;
        // The reply also passes through deliver's delay, so with a one-way delay of 40 ms the
        // client hears back about 80 ms after asking.
        if (m_answerTime) {
            // The request reaches the box one delay after it left.
            QTimer::singleShot(m_oneWayDelay, this, [this, payload] { answerTime(payload); });
        }
        break;
    case PayloadType::Ping:
        ++m_counters.pings;
        break;
    case PayloadType::Opus:
    case PayloadType::TciOpus: {
        ++m_counters.audioDatagrams;
        bool valid = false;
        QByteArray pcm;
        // Every audio frame is decoded to count it as valid or invalid and to pass its PCM on,
        // even when echo is off.
        opusFrameLevelMeter(payload, valid, &pcm);
        ++(valid ? m_counters.validOpusFrames : m_counters.invalidOpusFrames);
        if (valid)
            emit transmitAudio(pcm);
        // Echo sends Opus back as plain Opus and PCM as plain Pcm, whichever TCI variant came in.
        if (m_echo)
            echo(PayloadType::Opus, payload);
        break;
    }
    case PayloadType::Pcm:
    case PayloadType::TciPcm:
        ++m_counters.audioDatagrams;
        emit transmitAudio(payload);
        if (m_echo)
            echo(PayloadType::Pcm, payload);
        break;
    default:
        qCDebug(simUdp) << "datagram of type" << int(datagram->type) << "ignored";
        break;
    }
}

void SimDatagramServer::answerTime(const QByteArray &request)
{
    // Only the request's originate time is used; the reply carries it back with the box's time,
    // read after the inbound delay, passed twice.
    NtpPacket packet = NtpPacket::fromJson(request);
    const QDateTime boxNow = QDateTime::fromMSecsSinceEpoch(boxNowMs(), Qt::UTC);
    NtpPacket reply(packet.originate(), boxNow, boxNow);
    // The reply takes its one-way delay on the way back (deliver).
    sendService(PayloadType::Ntp, reply.toJson());
}

int SimDatagramServer::opusFrameLevelMeter(const QByteArray &payload, bool &valid, QByteArray *pcmOut)
{
    valid = false;
    if (!m_decoder || payload.isEmpty())
        return 0;
    // Room for 5760 samples, 120 ms at 48 kHz, the longest frame Opus allows, so any legal packet
    // decodes into it.
    std::int16_t pcm[SimProgramme::frameSamples * 6];
    const int samples = opus_decode(m_decoder, reinterpret_cast<const unsigned char *>(payload.constData()),
                                    opus_int32(payload.size()), pcm, SimProgramme::frameSamples * 6, 0);
    if (samples <= 0)
        return 0;
    valid = true;
    // Two bytes per decoded sample, the PCM that transmitAudio carries.
    if (pcmOut)
        *pcmOut = QByteArray(reinterpret_cast<const char *>(pcm), qsizetype(samples) * 2);
    // A failed or empty decode returns 0 with valid false; otherwise the meter comes from the
    // decoded level.
    return SimProgramme::meterFor(SimProgramme::levelDbfs(reinterpret_cast<const char *>(pcm), samples * 2));
}

void SimDatagramServer::echo(PayloadType type, const QByteArray &payload)
{
    // The payload is captured by copy, so the client's audio comes back after m_echoDelay with its
    // own level as the meter.
    QTimer::singleShot(m_echoDelay, this, [this, type, payload] {
        if (type == PayloadType::Opus) {
            bool valid = false;
            const int meter = opusFrameLevelMeter(payload, valid);
            sendAudio(PayloadType::Opus, payload, std::int8_t(meter), true);
        } else {
            sendAudio(PayloadType::Pcm, payload,
                      SimProgramme::meterFor(SimProgramme::levelDbfs(payload.constData(), payload.size())),
                      true);
        }
    });
}

void SimDatagramServer::startStream()
{
    // Frames are counted from this moment, so the first one goes out one frame period after the
    // stream starts.
    m_streamClock.start();
    m_framesStreamed = 0;
    scheduleNextFrame();
}

// The timer wakes the box when the next frame is due rather than polling: a frame sent on the
// first poll after it fell due would go out up to a poll late, and by a varying amount whenever
// the polls fall near the frames' edges, a jitter a real box's sound card does not have.
void SimDatagramServer::scheduleNextFrame()
{
    // Example: with a 20 ms period, 3 frames sent and 75.3 ms elapsed, frame 4 is due at 80 ms,
    // 4.7 ms away. This rounds up to a 5 ms timer, which never fires early; an overdue frame gives
    // 0.
    const qint64 dueNs = (m_framesStreamed + 1) * qint64(m_framePeriod) * 1'000'000;
    const qint64 leftNs = dueNs - m_streamClock.nsecsElapsed();
    m_streamTimer->start(int(qMax<qint64>(0, (leftNs + 999'999) / 1'000'000)));
}

void SimDatagramServer::streamTick()
{
    // A client forgotten by close or silent past the timeout ends the stream. Its address and port
    // are kept, so handle can resume without a handshake if the same one speaks again.
    if (m_client.isNull() || (m_lastHeard.isValid() && m_lastHeard.elapsed() > m_clientTimeout)) {
        qCInfo(simUdp) << "client silent; streaming stops";
        m_streamTimer->stop();
        m_quietClient = m_client;
        m_quietPort = m_clientPort;
        m_client.clear();
        return;
    }
    // Settings are re-read on every tick: a change of compression clears pending PCM, and an
    // unusable MTU is ignored.
    if (m_compressSource)
        setCompressAudio(m_compressSource());
    if (m_mtuSource)
        setMtuSize(m_mtuSource());
    // Frames follow the elapsed time, not the timer's ticks, so the pace stays exact.
    const qint64 due = m_streamClock.nsecsElapsed() / (qint64(m_framePeriod) * 1'000'000);
    // At most five frames go out per tick, so a late wakeup catches up over several ticks. Frames
    // are counted even when streaming is off or echo is on, so the pace holds and streaming
    // resumes without a burst.
    for (int burst = 0; m_framesStreamed < due && burst < 5; ++burst) {
        ++m_framesStreamed;
        if (!m_streaming || m_echo)
            continue;
        const QByteArray pcm = m_programme.nextFrame();
        const std::int8_t meter
                = SimProgramme::meterFor(SimProgramme::levelDbfs(pcm.constData(), pcm.size()));
        if (m_compress) {
            if (!m_encoder)
                continue;
            // opus_encode returns a negative error or the byte count, and only a positive count is
            // sent.
            unsigned char packet[1500];
            const int bytes = opus_encode(m_encoder, reinterpret_cast<const opus_int16 *>(pcm.constData()),
                                          SimProgramme::frameSamples, packet, int(sizeof packet));
            if (bytes > 0)
                sendAudio(PayloadType::Opus, QByteArray(reinterpret_cast<const char *>(packet), bytes), meter,
                          true);
        } else {
            // Raw frames are joined and cut into equal chunks, each labelled with the meter of the
            // frame just added. Example: with 1920-byte frames and 1248-byte chunks, the first
            // frame sends one chunk and leaves 672 bytes for the next.
            m_pcmPending += pcm;
            const int chunk = pcmChunkSize();
            while (m_pcmPending.size() >= chunk) {
                sendAudio(PayloadType::Pcm, m_pcmPending.left(chunk), meter, true);
                m_pcmPending.remove(0, chunk);
            }
        }
    }
    // Example: after a 2 s stop at 20 ms, due is 100 while only 5 have gone out this tick; the 95
    // missing frames are written off.
    if (due - m_framesStreamed > 50)
        m_framesStreamed = due; // far behind (the process was stopped): skip, do not flood
    scheduleNextFrame();
}

void SimDatagramServer::sendAudio(PayloadType type, const QByteArray &payload, std::int8_t meter,
                                  bool meterValid)
{
    // The number is taken before the loss check, so a dropped datagram leaves a gap in the
    // sequence. After INT32_MAX it wraps to 1, never to 0, which sendService uses.
    const std::int32_t sequence = m_sequence;
    m_sequence = m_sequence == INT32_MAX ? 1 : m_sequence + 1;
    if (loseNext()) {
        ++m_counters.droppedAudio;
        return;
    }
    // The flag carries "meter not valid"; every caller here passes true, so it goes out false.
    const QByteArray datagram = BoxDatagram{type, !meterValid, sequence, boxNowMs(), meter, payload}.encode();
    ++m_counters.sentAudio;
    // Emitted in sequence order for held-back datagrams too, before any reordering or delay.
    emit audioStreamed(sequence);
    // Only one datagram can be held at a time; it goes out right after the next one that survives
    // loss, each with its own jitter.
    if (m_heldBack.isEmpty() && m_reorderShare > 0 && m_random.generateDouble() < m_reorderShare) {
        m_heldBack = datagram; // goes out after the next one
        return;
    }
    // bounded(m_jitter + 1) draws from 0 to m_jitter inclusive; zero jitter leaves the generator
    // untouched.
    const auto jitter = [this] { return m_jitter > 0 ? int(m_random.bounded(m_jitter + 1)) : 0; };
    deliver(datagram, jitter());
    if (!m_heldBack.isEmpty()) {
        deliver(m_heldBack, jitter());
        m_heldBack.clear();
    }
}

bool SimDatagramServer::loseNext()
{
    // The rest of a running burst is lost without drawing a random number.
    if (m_burstLeft > 0) {
        --m_burstLeft;
        return true;
    }
    double chance = m_dropShare;
    // Starting runs at share / length keeps the overall loss near the share: 0.1 with runs of 5
    // starts a run with chance 0.02, and each run loses 5. Runs asked for with no share start with
    // chance 1/250.
    if (m_burstLength > 1)
        chance = m_dropShare > 0 ? m_dropShare / m_burstLength : 1.0 / burstIntervalFrames;
    if (chance <= 0 || m_random.generateDouble() >= chance)
        return false;
    m_burstLeft = m_burstLength - 1;
    return true;
}

void SimDatagramServer::sendService(PayloadType type, const QByteArray &payload)
{
    // Service datagrams carry sequence 0, a valid-meter flag and meter 0; they take the one-way
    // delay but no jitter, loss or reordering.
    deliver(BoxDatagram{type, false, 0, boxNowMs(), 0, payload}.encode());
}

void SimDatagramServer::deliver(const QByteArray &datagram, int extraDelay)
{
    // Without a socket or a known client the datagram is discarded.
    if (!m_socket || m_client.isNull())
        return;
    // A datagram without jitter still joins the queue while others wait, so it cannot overtake
    // them; the multimap keeps equal due times in insertion order.
    if (extraDelay > 0 || !m_delayed.empty()) {
        // Held in the order they are due, so a datagram with a shorter delay overtakes the
        // others even when the event loop comes round late.
        m_delayed.emplace(m_releaseClock.elapsed() + m_oneWayDelay + qMax(0, extraDelay),
                          Delayed{datagram, m_client, m_clientPort});
        // Releasing at once writes anything already due and re-arms the timer for the earliest
        // remaining entry.
        releaseDelayed();
        return;
    }
    if (m_oneWayDelay <= 0) {
        m_socket->writeDatagram(datagram, m_client, m_clientPort);
        return;
    }
    // Address and port are captured now, so the datagram reaches the client it was meant for even
    // if another one appears during the delay.
    QTimer::singleShot(m_oneWayDelay, this, [this, datagram, client = m_client, port = m_clientPort] {
        if (m_socket)
            m_socket->writeDatagram(datagram, client, port);
    });
}

void SimDatagramServer::releaseDelayed()
{
    const qint64 now = m_releaseClock.elapsed();
    // The multimap's first entry is the earliest due, so the loop stops at the first one still in
    // the future.
    while (!m_delayed.empty() && m_delayed.begin()->first <= now) {
        const Delayed &item = m_delayed.begin()->second;
        if (m_socket)
            m_socket->writeDatagram(item.datagram, item.client, item.port);
        m_delayed.erase(m_delayed.begin());
    }
    if (m_delayed.empty()) {
        m_releaseTimer->stop();
        return;
    }
    m_releaseTimer->start(int(qMax<qint64>(0, m_delayed.begin()->first - now)));
}
