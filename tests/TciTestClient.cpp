/*
 * Acts as a TCI client over a real QWebSocket. It sends text and binary messages and records every
 * text it receives in order. It also records every binary message with its stream type and arrival
 * time, and builds transmit-audio frames carrying a sine tone. Binary messages pass through
 * keepBinary, which reads the type from the 64-byte header. Once answerChronoWithTone has armed
 * it, keepBinary answers each transmit-chrono frame with one tone frame. The phase carries over
 * from frame to frame, so the tone stays continuous. Each waiting method runs the event loop with
 * QTest::qWait until its condition holds or the deadline passes.
 */
#include "TciTestClient.h"

#include <QSignalSpy>
#include <QTest>
#include <QtEndian>

#include <cmath>
#include <cstring>

namespace {

// Each frame starts with this 64-byte header; header() fills the first 32 bytes as eight 32-bit
// little-endian fields and leaves the rest zero.
constexpr int headerBytes = 64;
constexpr std::uint32_t txAudioStream = 2;
constexpr std::uint32_t txChrono = 3;
constexpr std::uint32_t rxAudioStream = 1;
constexpr double twoPi = 6.283185307179586;
constexpr float toneAmplitude = 0.5f;

QByteArray header(std::uint32_t format, std::uint32_t length, std::uint32_t channels)
{
    QByteArray bytes(headerBytes, '\0');
    // Field i is written at byte 4*i: the rate 48000 at byte 4, the format at 8, the length at 20,
    // the stream type at 24 (where keepBinary reads it back) and the channels at 28.
    const std::uint32_t fields[8] = {0, 48000, format, 0, 0, length, txAudioStream, channels};
    for (int i = 0; i < 8; ++i)
        qToLittleEndian(fields[i], bytes.data() + 4 * i);
    return bytes;
}

// The value's bytes are written in little-endian order whatever the host's order, so a float goes
// out as its 4 bytes.
template<typename T>
void append(QByteArray &frame, T value)
{
    char bytes[sizeof(T)];
    qToLittleEndian(value, bytes);
    frame.append(bytes, sizeof(T));
}

} // namespace

TciTestClient::TciTestClient(QObject *parent)
    : QObject(parent)
{
    // The clock gives each kept binary message its arrival time, in milliseconds since
    // construction.
    m_clock.start();
    connect(&m_socket, &QWebSocket::textMessageReceived, this,
            [this](const QString &text) { m_texts.append(text); });
    connect(&m_socket, &QWebSocket::binaryMessageReceived, this, &TciTestClient::keepBinary);
}

QUrl TciTestClient::urlOf(const QHostAddress &address, quint16 port)
{
    QUrl url;
    url.setScheme(QStringLiteral("ws"));
    url.setHost(address.toString());
    url.setPort(port);
    return url;
}

bool TciTestClient::open(const QUrl &url, int timeoutMs)
{
    QSignalSpy connected(&m_socket, &QWebSocket::connected);
    // A refused or failed handshake ends in disconnected without connected, which stops the wait
    // early.
    QSignalSpy failed(&m_socket, &QWebSocket::disconnected);
    m_socket.open(url);
    QDeadlineTimer deadline(timeoutMs);
    while (connected.isEmpty() && failed.isEmpty() && !deadline.hasExpired())
        QTest::qWait(5);
    return !connected.isEmpty();
}

void TciTestClient::send(const QString &text)
{
    m_socket.sendTextMessage(text);
    // flush writes the queued frame to the socket now, not only on a later pass of the event loop.
    m_socket.flush();
}

void TciTestClient::sendBinary(const QByteArray &frame)
{
    m_socket.sendBinaryMessage(frame);
    m_socket.flush();
}

void TciTestClient::close()
{
    m_socket.close();
}

bool TciTestClient::waitForText(const QString &text, int timeoutMs, qsizetype from)
{
    QDeadlineTimer deadline(timeoutMs);
    while (!deadline.hasExpired()) {
        // Searching from index `from` skips the first `from` messages.
        if (m_texts.indexOf(text, from) >= 0)
            return true;
        QTest::qWait(2);
    }
    // One last look after the deadline lets a message that arrived during the final wait still
    // count.
    return m_texts.indexOf(text, from) >= 0;
}

bool TciTestClient::waitForClose(int timeoutMs)
{
    QDeadlineTimer deadline(timeoutMs);
    while (m_socket.state() != QAbstractSocket::UnconnectedState && !deadline.hasExpired())
        QTest::qWait(5);
    return m_socket.state() == QAbstractSocket::UnconnectedState;
}

void TciTestClient::keepBinary(const QByteArray &message)
{
    // A message shorter than the header gets the type ~0u, with every bit set, which matches none
    // of the stream types used here.
    const std::uint32_t type = message.size() >= headerBytes
                                       ? qFromLittleEndian<std::uint32_t>(message.constData() + 24)
                                       : ~0u;
    m_binaries.append({type, message, m_clock.elapsed()});
    if (type == txChrono && m_answering) {
        // m_phase is passed by reference, so each answer carries the tone on from where the last
        // one ended.
        sendBinary(toneFrame(m_kind, m_hertz, m_samples, m_phase));
        ++m_answered;
    }
}

QList<TciTestClient::Binary> TciTestClient::binaries(std::uint32_t type) const
{
    QList<Binary> found;
    for (const Binary &binary : m_binaries) {
        if (binary.type == type)
            found.append(binary);
    }
    return found;
}

std::vector<std::int16_t> TciTestClient::receiveAudio() const
{
    std::vector<std::int16_t> samples;
    for (const Binary &frame : binaries(rxAudioStream)) {
        // The values after the header are 4-byte floats; stepping by two takes the even ones, the
        // left channel of the interleaved pairs, and drops a trailing lone value. For example, 0.5
        // becomes lround(16383.5), which is 16384.
        const qsizetype values = (frame.bytes.size() - headerBytes) / 4;
        for (qsizetype i = 0; i + 1 < values; i += 2) {
            const float left = qFromLittleEndian<float>(frame.bytes.constData() + headerBytes + 4 * i);
            samples.push_back(static_cast<std::int16_t>(std::lround(left * 32767.0f)));
        }
    }
    return samples;
}

void TciTestClient::forgetMessages()
{
    m_texts.clear();
    m_binaries.clear();
}

void TciTestClient::answerChronoWithTone(TxFrameKind kind, double hertz, int samples)
{
    m_kind = kind;
    m_hertz = hertz;
    m_samples = samples;
    m_answered = 0;
    m_answering = true;
}

QByteArray TciTestClient::toneFrame(TxFrameKind kind, double hertz, int samples, double &phase)
{
    // TwoSeconds ignores the requested count and sends 96000 samples as interleaved stereo.
    if (kind == TxFrameKind::TwoSeconds)
        samples = 2 * 48000;
    const bool mono = kind == TxFrameKind::Mono;
    const bool int16 = kind == TxFrameKind::Int16;
    // For example, 960 samples give 1920 values with length 1920 and 2 channels; StereoPairs gives
    // length 960 and 0 channels; Mono gives 960 and 1.
    const std::uint32_t values = mono ? std::uint32_t(samples) : std::uint32_t(2 * samples);
    std::uint32_t length = values;
    std::uint32_t channels = mono ? 1 : 2;
    if (kind == TxFrameKind::StereoPairs) {
        length = std::uint32_t(samples);
        channels = 0;
    }
    // The format code is 0 for Int16 frames and 3 for the others, which carry floats.
    QByteArray frame = header(int16 ? 0 : 3, length, channels);
    for (int i = 0; i < samples; ++i) {
        const float value = toneAmplitude * float(std::sin(phase));
        // The phase moves on by 2π·hertz/48000 per sample, about 0.1309 rad at 1000 Hz, and fmod
        // keeps it within [0, 2π).
        phase = std::fmod(phase + twoPi * hertz / 48000.0, twoPi);
        const int copies = mono ? 1 : 2;
        for (int c = 0; c < copies; ++c) {
            // The conversion truncates toward zero, so 0.5 gives 16383 here, while receiveAudio
            // rounds it to 16384.
            if (int16)
                append(frame, std::int16_t(value * 32767));
            else
                append(frame, value);
        }
    }
    return frame;
}
