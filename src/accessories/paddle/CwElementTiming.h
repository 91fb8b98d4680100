#pragma once

// Lengths of the Morse elements at one keying speed, in whole milliseconds (PARIS: a dot is
// 1200 / wpm ms).
struct CwElementTiming
{
    int dotLen = 0;        // one dot; also the pause thresholds
    int dotLen2 = 0;       // period of a dot: its tone and one dot of silence
    int dashLen = 0;       // one dash tone
    int dashLenDotLen = 0; // period of a dash: its tone and one dot of silence

    // The timing of a speed above 0.
    static constexpr CwElementTiming fromWpm(int wpm)
    {
        const int dot = 1200 / wpm;
        return {dot, 2 * dot, 3 * dot, 4 * dot};
    }
};
