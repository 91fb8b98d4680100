#pragma once

#include <cstddef>
#include <cstdint>

// Takes one piece's worth of samples out of a block of receive audio where it is least heard:
// at the place where a piece best resembles the piece after it, the two are cross-faded into one.
// Silence loses a piece of silence, a steady tone or a voiced sound about one period of itself,
// and no step is left in the waveform.
class PieceSplice
{
public:
    // Removes pieceSamples samples from the count samples at `samples` and returns the new count;
    // a block shorter than two pieces is left as it is.
    static std::size_t removeOnePiece(std::int16_t *samples, std::size_t count, std::size_t pieceSamples);
};
