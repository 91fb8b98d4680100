/*
 * Packs and unpacks TCI audio frames as bytes. frameWithHeader lays out the server's 64-byte
 * header through putField, and the pack functions fill the payload after it. The unpack side reads
 * header fields back through field and turns a client's transmit payload into mono 16-bit samples
 * through sampleAt and toSample. Outgoing frames always state 48000 Hz, and 16-bit samples map to
 * float32 by dividing by 32767.
 */
#include "StreamHeader.h"

#include <QtEndian>

#include <array>
#include <cmath>
#include <cstring>

namespace TCI {

namespace {

constexpr std::uint32_t serverSampleRate = 48000;
constexpr float fullScale = 32767.0f;
constexpr std::uint32_t allBits = 0xFFFFFFFFu;

void putField(char *header, int field, std::uint32_t value)
{
    // Field n sits at byte 4n, so field 7 (channels) occupies bytes 28 to 31.
    qToLittleEndian(value, header + 4 * field);
}

std::uint32_t field(const char *header, int index)
{
    return qFromLittleEndian<std::uint32_t>(header + 4 * index);
}

// A header of the server's own frames: 48000 Hz, no codec, reserved fields zero.
QByteArray frameWithHeader(StreamType type, std::uint32_t receiver, std::uint32_t length,
                           qsizetype payloadBytes, StreamSamplesFormat format = StreamSamplesFormat::Float32,
                           std::uint32_t channels = 2)
{
    // The payload is left uninitialised because each caller writes every payload byte, and chrono
    // frames have none.
    QByteArray frame(StreamHeader::bytes + payloadBytes, Qt::Uninitialized);
    char *header = frame.data();
    // Zeroing first leaves codec, crc and the eight reserved fields at zero, since only six fields
    // are set below.
    std::memset(header, 0, StreamHeader::bytes);
    putField(header, 0, receiver);
    putField(header, 1, serverSampleRate);
    putField(header, 2, static_cast<std::uint32_t>(format));
    putField(header, 5, length);
    putField(header, 6, static_cast<std::uint32_t>(type));
    putField(header, 7, channels);
    return frame;
}

float floatAt(const char *values, std::size_t index)
{
    return qFromLittleEndian<float>(values + 4 * index);
}

// Truncated toward zero like a plain conversion, but a value beyond full scale (or not a
// number) cannot wrap around into a click of the opposite sign.
std::int16_t toSample(float value)
{
    const float scaled = value * fullScale;
    // The negated test also catches NaN, which fails every comparison. Scaled values of -32768 and
    // below clamp here, so -1.5 gives -32768, while NaN gives silence.
    if (!(scaled > -32768.0f))
        return std::isnan(scaled) ? 0 : -32768;
    // 1.0 scales to 32767 and stays there, while 1.5 (49150.5) would overflow the cast.
    if (scaled >= 32767.0f)
        return 32767;
    return static_cast<std::int16_t>(scaled);
}

std::int16_t int16At(const char *values, std::size_t index)
{
    return qFromLittleEndian<std::int16_t>(values + 2 * index);
}

// Sample i of a frame's values, interleaved stereo reduced to mono.
std::int16_t sampleAt(const char *values, std::size_t i, std::size_t channels, bool int16)
{
    if (int16) {
        if (channels == 1)
            return int16At(values, i);
        // The sum is taken in int, so two full-scale values (32767 + 32767 = 65534) halve to 32767
        // without wrapping.
        return static_cast<std::int16_t>((int16At(values, 2 * i) + int16At(values, 2 * i + 1)) / 2);
    }
    if (channels == 1)
        return toSample(floatAt(values, i));
    return toSample(0.5f * (floatAt(values, 2 * i) + floatAt(values, 2 * i + 1)));
}

} // namespace

QString StreamHeader::toString() const
{
    return QStringLiteral("TCI::StreamHeader(%1, %2, %3, %4, %5, %6)")
            .arg(streamTypeName(type))
            .arg(receiver)
            .arg(sampleRate)
            .arg(streamSamplesFormatName(format))
            .arg(length)
            .arg(channels);
}

QString streamTypeName(std::uint32_t type)
{
    static const std::array<const char *, 5> names{"iq_stream", "rx_audio_stream", "tx_audio_stream",
                                                   "tx_chrono", "lineout_stream"};
    // The type value is the index, so the names follow the StreamType values; 7 gives unknown.
    return type < names.size() ? QLatin1String(names[type]) : QStringLiteral("unknown");
}

QString streamSamplesFormatName(std::uint32_t format)
{
    static const std::array<const char *, 4> names{"int16", "int24", "int32", "float32"};
    return format < names.size() ? QLatin1String(names[format]) : QStringLiteral("unknown");
}

QByteArray packRxAudioStreamFloat32(const std::int16_t *samples, std::size_t count, std::uint32_t receiver)
{
    // A default RxAudioFormat is float32 on two channels.
    return packRxAudioStream(samples, count, receiver, RxAudioFormat{});
}

QByteArray packRxAudioStream(const std::int16_t *samples, std::size_t count, std::uint32_t receiver,
                             const RxAudioFormat &format)
{
    // Any channel count other than 1 is sent as stereo, the same layout sampleAt and
    // unpackStreamHeader fall back to.
    const std::uint32_t channels = format.channels == 1 ? 1 : 2;
    const bool int16 = format.sampleType == StreamSamplesFormat::Int16;
    const qsizetype valueBytes = int16 ? 2 : 4;
    // 960 samples in stereo float32 give 1920 values, 7680 payload bytes and a 7744-byte frame.
    const auto values = static_cast<std::uint32_t>(channels * count);
    QByteArray frame
            = frameWithHeader(StreamType::RxAudioStream, receiver, values, qsizetype(values) * valueBytes,
                              int16 ? StreamSamplesFormat::Int16 : StreamSamplesFormat::Float32, channels);
    char *out = frame.data() + StreamHeader::bytes;
    for (std::size_t i = 0; i < count; ++i) {
        for (std::uint32_t channel = 0; channel < channels; ++channel) {
            // Int16 samples are written as they are, while float32 divides by 32767, so 32767
            // becomes 1.0 and -32768 lands just below -1.0.
            if (int16)
                qToLittleEndian(samples[i], out);
            else
                qToLittleEndian(static_cast<float>(samples[i]) / fullScale, out);
            out += valueBytes;
        }
    }
    return frame;
}

bool isTakenSampleType(std::uint32_t format)
{
    return format == static_cast<std::uint32_t>(StreamSamplesFormat::Int16)
           || format == static_cast<std::uint32_t>(StreamSamplesFormat::Float32);
}

QByteArray packTxChronoStreamFloat32(std::uint32_t length, std::uint32_t receiver)
{
    return frameWithHeader(StreamType::TxChrono, receiver, length, 0);
}

QByteArray packTxChronoStream(std::uint32_t length, std::uint32_t receiver, const RxAudioFormat &format)
{
    return frameWithHeader(StreamType::TxChrono, receiver, length, 0,
                           format.sampleType == StreamSamplesFormat::Int16 ? StreamSamplesFormat::Int16
                                                                           : StreamSamplesFormat::Float32,
                           format.channels == 1 ? 1 : 2);
}

StreamHeader unpackStreamHeader(const QByteArray &frame)
{
    StreamHeader header;
    // All bits in format and type make isTakenSampleType refuse the frame and make the name
    // functions print unknown; the other fields keep their defaults.
    if (frame.size() < StreamHeader::bytes) {
        header.format = allBits;
        header.type = allBits;
        return header;
    }
    const char *bytes = frame.constData();
    header.receiver = field(bytes, 0);
    header.sampleRate = field(bytes, 1);
    header.format = field(bytes, 2);
    header.codec = field(bytes, 3);
    header.crc = field(bytes, 4);
    header.length = field(bytes, 5);
    header.type = field(bytes, 6);
    const std::uint32_t channels = field(bytes, 7);
    // A channel count other than 1 or 2 is read as stereo, the layout packed frames use by
    // default.
    header.channels = (channels == 1 || channels == 2) ? channels : 2;
    for (int i = 0; i < 8; ++i)
        header.reserved[i] = field(bytes, 8 + i);
    return header;
}

int unpackTxAudioStreamData(std::vector<std::int16_t> &samples, const StreamHeader &header,
                            const QByteArray &frame)
{
    if (!isTakenSampleType(header.format))
        return UnsupportedFormat;
    const bool int16 = header.format == static_cast<std::uint32_t>(StreamSamplesFormat::Int16);
    const std::size_t valueBytes = int16 ? 2 : 4;
    // The count comes from the frame size, and a trailing partial value is ignored: 64 + 3840
    // float32 bytes give 960 values, which is 480 stereo samples.
    const std::size_t values = frame.size() > StreamHeader::bytes
                                       ? std::size_t(frame.size() - StreamHeader::bytes) / valueBytes
                                       : 0;
    const std::size_t channels = header.channels == 1 ? 1 : 2;
    const std::size_t count = values / channels;
    // Checked before the resize, so a refused frame leaves the caller's vector as it was; 48000
    // samples is one second at the server's rate.
    if (count > serverSampleRate)
        return LongerThanASecond;

    samples.resize(count);
    const char *in = frame.constData() + StreamHeader::bytes;
    for (std::size_t i = 0; i < count; ++i)
        samples[i] = sampleAt(in, i, channels, int16);
    // The count is at most 48000 here, so the cast to int cannot overflow, and these non-negative
    // results never collide with the negative refusal codes.
    return static_cast<int>(count);
}

} // namespace TCI
