#pragma once

#include <QByteArray>
#include <QString>

#include <array>
#include <cstdint>
#include <vector>

// The receive audio the simulated box plays: a slow tone sweep under a little noise with
// speech-like bursts on top, or a raw file (16-bit little-endian mono, 48 kHz) played in a loop.
class SimProgramme
{
public:
    static constexpr int sampleRate = 48000;
    static constexpr int frameSamples = 960; // 20 ms

    SimProgramme();

    // Plays the file instead of the generated programme; false when it cannot be read.
    bool loadRawFile(const QString &path, QString *error = nullptr);

    // The next 20 ms, as 1920 bytes of PCM.
    QByteArray nextFrame();

    // Level of a block of PCM in dB below full scale (-120 for silence).
    static double levelDbfs(const char *pcm, qsizetype bytes);
    // The S-meter reading for a level: -60 dBFS and below read 0, full scale reads 100.
    static std::int8_t meterFor(double dbfs);

private:
    static constexpr int harmonics = 12;
    // The formants' weights change with the voice's pitch, which moves by a fraction of a hertz
    // in a millisecond: worked out once a millisecond, they cost a forty-eighth of the time.
    static constexpr int formantUpdateSamples = 48;

    double generateSample();
    void updateFormantWeights(double pitch);

    std::vector<std::int16_t> m_file;
    std::size_t m_filePosition = 0;
    std::uint64_t m_sample = 0;
    double m_sweepPhase = 0;
    double m_voicePhase = 0;
    std::uint32_t m_noise = 0x1234567u;
    std::array<double, harmonics> m_formantWeights{};
};
