#pragma once

#include "Buffer.h"
#include "CwElementTiming.h"

#include <cstddef>

// The local sidetone of the paddle keyer at one speed, pitch and level: 16-bit mono PCM at
// 48000 samples per second. Built once per change of a setting, never per element.
struct CwSidetone
{
    static constexpr int sampleRate = 48000;
    // Length of the ramps at both ends of a tone (3 ms), against clicks.
    static constexpr int rampSamples = 144;

    CwElementTiming timing;
    Buffer dotEmtyBuffer;   // one dot of silence
    Buffer dotSoundBuffer;  // a dot tone, then one dot of silence
    Buffer dashSoundBuffer; // a dash tone, then one dot of silence

    // wpm above 0; level 0.0 (silent) to 1.0 (full scale).
    static CwSidetone build(int wpm, int pitch, float level);

    // n samples of a sine of frequency hertz at level, ramped in and out.
    static Buffer generateSine(int hertz, std::size_t samples, float level);
    static Buffer silence(std::size_t samples);
    static std::size_t samplesOf(int milliseconds);
};
