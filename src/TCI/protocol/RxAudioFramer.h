#pragma once

#include <array>
#include <cstddef>
#include <cstdint>

// Cuts receive audio, as it arrives in blocks of any size, into frames of the number of values
// (samples times channels) a client asked for. Holds at most one frame's samples, in place: no
// allocation while it runs.
class RxAudioFramer
{
public:
    // The most and fewest values a frame may carry, and the count until a client asks.
    static constexpr int mostValues = 2048;
    static constexpr int fewestValues = 100;
    static constexpr int defaultValues = 1920;

    // Calls frame(samples, count) for every whole frame these samples complete; a frame holds
    // valuesPerFrame / channels samples.
    template<typename Frame>
    void feed(const std::int16_t *samples, std::size_t count, int valuesPerFrame, int channels, Frame &&frame)
    {
        const std::size_t perFrame = samplesPerFrame(valuesPerFrame, channels);
        for (std::size_t i = 0; i < count; ++i) {
            m_held[m_count++] = samples[i];
            if (m_count >= perFrame) {
                frame(m_held.data(), m_count);
                m_count = 0;
            }
        }
    }

    void clear() { m_count = 0; }

    static std::size_t samplesPerFrame(int valuesPerFrame, int channels);

private:
    std::array<std::int16_t, mostValues> m_held{};
    std::size_t m_count = 0;
};
