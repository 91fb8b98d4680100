/*
 * Produces the box's receive audio one 20 ms frame at a time. The source is a looped raw file,
 * which takes precedence once loaded, or else a per-sample mix of a tone sweep, a voice-like buzz
 * and noise. The static levelDbfs and meterFor turn a block of 16-bit little-endian PCM into a
 * level and then a meter reading for the datagram server's S-meter field.
 */
#include "SimProgramme.h"

#include <QFile>

#include <algorithm>
#include <cmath>

namespace {

constexpr double pi = 3.14159265358979323846;

} // namespace

SimProgramme::SimProgramme() = default;

bool SimProgramme::loadRawFile(const QString &path, QString *error)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        if (error)
            *error = file.errorString();
        return false;
    }
    const QByteArray bytes = file.readAll();
    // An odd trailing byte is dropped; a file under two bytes holds no sample and is refused,
    // keeping any file loaded before.
    if (bytes.size() < 2) {
        if (error)
            *error = QStringLiteral("the file holds no samples");
        return false;
    }
    m_file.resize(static_cast<std::size_t>(bytes.size() / 2));
    for (std::size_t i = 0; i < m_file.size(); ++i) {
        const auto lo = static_cast<unsigned char>(bytes.at(qsizetype(2 * i)));
        const auto hi = static_cast<unsigned char>(bytes.at(qsizetype(2 * i + 1)));
        m_file[i] = static_cast<std::int16_t>(lo | (hi << 8));
    }
    m_filePosition = 0;
    return true;
}

double SimProgramme::generateSample()
{
    const double t = double(m_sample++) / sampleRate;

    // A tone gliding up and down between 300 Hz and 1500 Hz over 16 s.
    const double glide = 0.5 - 0.5 * std::cos(2 * pi * t / 16.0);
    // glide runs from 0 to 1 and back: 300 Hz at t = 0, 1500 Hz at 8 s, 300 Hz again at 16 s.
    const double sweepFrequency = 300.0 + 1200.0 * glide;
    // Phases are wrapped to 0..2π so they do not lose precision as time grows.
    m_sweepPhase = std::fmod(m_sweepPhase + 2 * pi * sweepFrequency / sampleRate, 2 * pi);
    const double sweep = 0.12 * std::sin(m_sweepPhase);

    // Speech-like bursts: a buzzy voice at about 140 Hz with two soft formants, shaped by a
    // syllable envelope (about 4 per second) and a phrase envelope that pauses every 6 s.
    const double pitch = 140.0 * (1.0 + 0.08 * std::sin(2 * pi * 0.7 * t));
    m_voicePhase = std::fmod(m_voicePhase + 2 * pi * pitch / sampleRate, 2 * pi);
    // m_sample is already incremented, so the weights are set on samples 0, 48, 96 and so on,
    // before the first harmonic sum uses them.
    if ((m_sample - 1) % formantUpdateSamples == 0)
        updateFormantWeights(pitch);
    double voice = 0;
    for (int harmonic = 1; harmonic <= harmonics; ++harmonic)
        voice += m_formantWeights[harmonic - 1] * std::sin(harmonic * m_voicePhase) / harmonic;
    const double syllable = std::pow(std::max(0.0, std::sin(2 * pi * 3.7 * t)), 2);
    // Each 6 s cycle holds 3.5 s of phrase and 2.5 s of pause.
    const double phrase = std::fmod(t, 6.0) < 3.5 ? 1.0 : 0.0;
    const double speech = 0.35 * voice * syllable * phrase;

    // A quiet hiss, as a receiver's band noise.
    m_noise = m_noise * 1664525u + 1013904223u;
    // The top 24 bits of the 32-bit generator are scaled to -0.5..0.5, keeping the noise within
    // about ±0.0075.
    const double noise = 0.015 * (double(m_noise >> 8) / double(1u << 24) - 0.5);

    // Clamping keeps the mix within full scale before nextFrame multiplies it by 32767.
    return std::clamp(sweep + speech + noise, -1.0, 1.0);
}

void SimProgramme::updateFormantWeights(double pitch)
{
    for (int harmonic = 1; harmonic <= harmonics; ++harmonic) {
        const double f = pitch * harmonic;
        // Each harmonic is weighted by two Gaussian humps at 600 Hz and 1400 Hz; at a 140 Hz pitch
        // the 4th harmonic (560 Hz) gets about 0.98.
        m_formantWeights[harmonic - 1] = std::exp(-std::pow((f - 600.0) / 250.0, 2))
                                         + 0.6 * std::exp(-std::pow((f - 1400.0) / 350.0, 2));
    }
}

QByteArray SimProgramme::nextFrame()
{
    QByteArray frame(frameSamples * 2, Qt::Uninitialized);
    for (int i = 0; i < frameSamples; ++i) {
        std::int16_t value;
        if (!m_file.empty()) {
            value = m_file[m_filePosition];
            m_filePosition = (m_filePosition + 1) % m_file.size();
        } else {
            value = static_cast<std::int16_t>(std::lround(generateSample() * 32767.0));
        }
        // Written low byte first, the 16-bit little-endian layout that levelDbfs reads back.
        frame[2 * i] = char(value & 0xff);
        frame[2 * i + 1] = char((value >> 8) & 0xff);
    }
    return frame;
}

double SimProgramme::levelDbfs(const char *pcm, qsizetype bytes)
{
    const qsizetype samples = bytes / 2;
    if (samples <= 0)
        return -120.0;
    double sum = 0;
    for (qsizetype i = 0; i < samples; ++i) {
        const auto lo = static_cast<unsigned char>(pcm[2 * i]);
        const auto hi = static_cast<unsigned char>(pcm[2 * i + 1]);
        const double value = static_cast<std::int16_t>(lo | (hi << 8)) / 32768.0;
        sum += value * value;
    }
    const double rms = std::sqrt(sum / double(samples));
    // RMS is taken against full scale 32768: a full-scale square wave reads about 0 dBFS, and one
    // at half scale about -6. An RMS under 1e-6, or a level below -120, reads -120.
    return rms > 1e-6 ? std::max(-120.0, 20.0 * std::log10(rms)) : -120.0;
}

std::int8_t SimProgramme::meterFor(double dbfs)
{
    // Linear over -60..0 dBFS: -30 dBFS gives 50 and -6 gives 90, and readings outside 0..100 are
    // clamped.
    const double reading = (dbfs + 60.0) * 100.0 / 60.0;
    return static_cast<std::int8_t>(std::clamp(std::lround(reading), 0L, 100L));
}
