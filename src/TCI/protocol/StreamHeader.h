#pragma once

#include <QByteArray>
#include <QString>

#include <cstddef>
#include <cstdint>
#include <vector>

// The binary side of TCI: audio frames in both directions, each a 64-byte header of sixteen
// 32-bit little-endian fields followed by the sample values. No sockets here.
namespace TCI {

enum class StreamSamplesFormat : std::uint32_t { Int16 = 0, Int24 = 1, Int32 = 2, Float32 = 3 };

enum class StreamType : std::uint32_t {
    IqStream = 0,
    RxAudioStream = 1,
    TxAudioStream = 2,
    TxChrono = 3,
    LineoutStream = 4,
};

struct StreamHeader
{
    static constexpr int bytes = 64;

    std::uint32_t receiver = 0;
    std::uint32_t sampleRate = 48000;
    std::uint32_t format = static_cast<std::uint32_t>(StreamSamplesFormat::Float32);
    std::uint32_t codec = 0;
    std::uint32_t crc = 0;
    // Sample values that follow the header, as the sender counts them.
    std::uint32_t length = 0;
    std::uint32_t type = static_cast<std::uint32_t>(StreamType::RxAudioStream);
    std::uint32_t channels = 2;
    std::uint32_t reserved[8] = {};

    // For the log: "TCI::StreamHeader(type, receiver, sample_rate, format, length, channels)".
    QString toString() const;
};

// How a client asked for its receive audio: int16 or float32 values, one or two channels.
struct RxAudioFormat
{
    StreamSamplesFormat sampleType = StreamSamplesFormat::Float32;
    std::uint32_t channels = 2;
};

// Whether frames of this sample format are built and taken: int16 and float32.
bool isTakenSampleType(std::uint32_t format);

// Why a transmit frame gave no audio (the count of samples otherwise).
enum TxAudioRefusal : int { UnsupportedFormat = -1, LongerThanASecond = -2 };

// Receive audio for the client: each 16-bit sample as a float32 on both channels.
QByteArray packRxAudioStreamFloat32(const std::int16_t *samples, std::size_t count, std::uint32_t receiver);
// Receive audio in the client's format: each sample on every channel; the length field counts
// the values (samples times channels).
QByteArray packRxAudioStream(const std::int16_t *samples, std::size_t count, std::uint32_t receiver,
                             const RxAudioFormat &format);
// A header alone that asks the client for `length` samples of transmit audio.
QByteArray packTxChronoStreamFloat32(std::uint32_t length, std::uint32_t receiver);
// The same in the format the client chose for its audio.
QByteArray packTxChronoStream(std::uint32_t length, std::uint32_t receiver, const RxAudioFormat &format);
// The header of a frame; a frame shorter than a header gives a header of unknown format and type.
StreamHeader unpackStreamHeader(const QByteArray &frame);
// The transmit audio of a float32 or int16 frame as mono 16-bit samples into `samples`, and
// their count.
// How many values follow the header is taken from the frame's own size, never from the length
// field (clients count it in values or in stereo pairs); they are interleaved stereo, reduced to
// mono, unless the header says one channel. A frame of another format, or of more than a second
// of audio, gives a TxAudioRefusal and leaves `samples` as it was.
int unpackTxAudioStreamData(std::vector<std::int16_t> &samples, const StreamHeader &header,
                            const QByteArray &frame);

QString streamTypeName(std::uint32_t type);
QString streamSamplesFormatName(std::uint32_t format);

} // namespace TCI
