#include "RxAudioFramer.h"

#include <algorithm>

// Clamps to 100..2048 values and divides by the channels, with zero counted as one: 1920 values
// over 2 channels give 960 samples.
std::size_t RxAudioFramer::samplesPerFrame(int valuesPerFrame, int channels)
{
    const int values = std::clamp(valuesPerFrame, fewestValues, mostValues);
    return std::size_t(values / std::max(channels, 1));
}
