/*
 * Scans pairs of adjacent pieces that start on piece boundaries. It picks the pair with the
 * smallest sum of absolute sample differences, cross-fades that pair into the first piece's place
 * and shifts the remaining samples down.
 */
#include "PieceSplice.h"

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <limits>

std::size_t PieceSplice::removeOnePiece(std::int16_t *samples, std::size_t count, std::size_t pieceSamples)
{
    if (pieceSamples == 0 || count < 2 * pieceSamples)
        return count;
    std::size_t best = 0;
    std::int64_t bestDistance = std::numeric_limits<std::int64_t>::max();
    // Because the comparison is strict, the earliest of equally close pairs wins.
    for (std::size_t at = 0; at + 2 * pieceSamples <= count; at += pieceSamples) {
        std::int64_t distance = 0;
        for (std::size_t i = 0; i < pieceSamples; ++i)
            distance += std::abs(int(samples[at + i]) - int(samples[at + pieceSamples + i]));
        if (distance < bestDistance) {
            bestDistance = distance;
            best = at;
        }
    }
    std::int16_t *first = samples + best;
    const std::int16_t *second = first + pieceSamples;
    for (std::size_t i = 0; i < pieceSamples; ++i) {
        // With 4 samples a piece, the weights on the second piece are 0.125, 0.375, 0.625 and
        // 0.875. The faded piece starts near the first piece and ends near the second, and weights
        // summing to 1 keep each result inside the int16 range.
        const double towardSecond = (double(i) + 0.5) / double(pieceSamples);
        first[i] = std::int16_t(std::lround(first[i] * (1.0 - towardSecond) + second[i] * towardSecond));
    }
    const std::size_t after = best + 2 * pieceSamples;
    // Everything after the pair moves up by one piece.
    std::memmove(samples + best + pieceSamples, samples + after, (count - after) * sizeof(std::int16_t));
    return count - pieceSamples;
}
