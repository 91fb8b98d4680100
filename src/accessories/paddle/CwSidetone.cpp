/*
 * Renders the paddle sidetone as 16-bit samples of two bytes each. build turns a speed into
 * element timing, then builds a ramped sine for the dot and for the dash, each followed by one dot
 * of silence.
 */
#include "CwSidetone.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <numbers>

namespace {

void storeSample(Buffer &buffer, std::size_t index, double value)
{
    // Saturated: a level above full scale must not wrap round into noise.
    const auto sample = static_cast<std::int16_t>(std::clamp(value, -32768.0, 32767.0));
    // Stored as two's complement, low byte first: -1 becomes FF FF, and 300 becomes 2C 01.
    const auto bits = static_cast<std::uint16_t>(sample);
    buffer[2 * index] = static_cast<unsigned char>(bits & 0xFF);
    buffer[2 * index + 1] = static_cast<unsigned char>(bits >> 8);
}

std::int16_t sampleAt(const Buffer &buffer, std::size_t index)
{
    return static_cast<std::int16_t>(buffer[2 * index] | (buffer[2 * index + 1] << 8));
}

void scale(Buffer &buffer, std::size_t index, double factor)
{
    storeSample(buffer, index, std::round(sampleAt(buffer, index) * factor));
}

Buffer concatenated(Buffer head, const Buffer &tail)
{
    head.insert(head.end(), tail.begin(), tail.end());
    return head;
}

} // namespace

std::size_t CwSidetone::samplesOf(int milliseconds)
{
    // 50 ms gives 2400 samples; a negative length gives none.
    return static_cast<std::size_t>(std::max(0L, std::lround(milliseconds * sampleRate / 1000.0)));
}

Buffer CwSidetone::silence(std::size_t samples)
{
    return Buffer(2 * samples, 0);
}

Buffer CwSidetone::generateSine(int hertz, std::size_t samples, float level)
{
    Buffer tone(2 * samples);
    // Level 1.0 reaches 32767, and storeSample clamps anything beyond full scale.
    const double amplitude = 32767.0 * static_cast<double>(level);
    for (std::size_t i = 0; i < samples; ++i)
        storeSample(tone, i,
                    std::trunc(std::sin(static_cast<double>(i) * hertz * 2 * std::numbers::pi / sampleRate)
                               * amplitude));
    // Ramp up over the first 144 samples and down over the last 145, the last one silent.
    const std::size_t ramp = rampSamples;
    for (std::size_t i = 0; i < std::min(ramp, samples); ++i)
        scale(tone, i, static_cast<double>(i) / ramp);
    // Tones shorter than 289 samples get overlapping ramps, with both factors applied to the same
    // samples.
    for (std::size_t k = 0; k <= ramp && k < samples; ++k)
        scale(tone, samples - 1 - k, static_cast<double>(k) / ramp);
    return tone;
}

CwSidetone CwSidetone::build(int wpm, int pitch, float level)
{
    CwSidetone sidetone;
    sidetone.timing = CwElementTiming::fromWpm(wpm);
    // Example at 24 wpm: the silence is 2400 samples, so the dot buffer is 2400 tone samples plus
    // 2400 silent ones (9600 bytes), and the dash buffer is 7200 plus 2400.
    sidetone.dotEmtyBuffer = silence(samplesOf(sidetone.timing.dotLen));
    sidetone.dotSoundBuffer = concatenated(generateSine(pitch, samplesOf(sidetone.timing.dotLen), level),
                                           sidetone.dotEmtyBuffer);
    sidetone.dashSoundBuffer = concatenated(generateSine(pitch, samplesOf(sidetone.timing.dashLen), level),
                                            sidetone.dotEmtyBuffer);
    return sidetone;
}
