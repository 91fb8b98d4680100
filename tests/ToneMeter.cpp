/*
 * Measures mono 16-bit audio at 48 kHz: the frequency from rising zero crossings, the RMS level
 * over a range, and the number of quiet fixed-size blocks; tone() makes test input. Each range
 * runs from `from` up to but not including `to`, and a `to` of -1 or past the end means the end.
 */
#include "ToneMeter.h"

#include <cmath>

namespace ToneMeter {

namespace {

int end(const std::vector<std::int16_t> &samples, int to)
{
    const int size = static_cast<int>(samples.size());
    // For example, with 100 samples, a `to` of -1 or 150 gives 100, and a `to` of 40 gives 40.
    return to < 0 || to > size ? size : to;
}

} // namespace

double frequency(const std::vector<std::int16_t> &samples, int from, int to)
{
    const int last = end(samples, to);
    double first = -1;
    double latest = -1;
    int crossings = 0;
    for (int i = from + 1; i < last; ++i) {
        const int before = samples[std::size_t(i - 1)];
        const int now = samples[std::size_t(i)];
        if (before < 0 && now >= 0) {
            // Where the wave crosses zero between the two samples.
            const double at = (i - 1) + double(-before) / double(now - before);
            if (first < 0)
                first = at;
            latest = at;
            ++crossings;
        }
    }
    if (crossings < 2 || latest <= first)
        return 0;
    // The first and last crossings enclose crossings-1 periods; for example, 11 crossings spread
    // over 480 samples give 10·48000/480 = 1000 Hz.
    return (crossings - 1) * 48000.0 / (latest - first);
}

double rms(const std::vector<std::int16_t> &samples, int from, int to)
{
    const int last = end(samples, to);
    // An empty or reversed range gives 0 instead of dividing by zero.
    if (last <= from)
        return 0;
    double sum = 0;
    for (int i = from; i < last; ++i)
        sum += double(samples[std::size_t(i)]) * samples[std::size_t(i)];
    return std::sqrt(sum / (last - from));
}

int quietBlocks(const std::vector<std::int16_t> &samples, int blockSamples, double minimumRms, int from)
{
    int quiet = 0;
    // A trailing block shorter than blockSamples is not counted.
    for (int start = from; start + blockSamples <= int(samples.size()); start += blockSamples) {
        if (rms(samples, start, start + blockSamples) < minimumRms)
            ++quiet;
    }
    return quiet;
}

std::vector<std::int16_t> tone(double hertz, int samples, double amplitude)
{
    std::vector<std::int16_t> out(static_cast<std::size_t>(samples));
    for (int i = 0; i < samples; ++i)
        out[std::size_t(i)] = static_cast<std::int16_t>(
                std::lround(amplitude * std::sin(6.283185307179586 * hertz * i / 48000.0)));
    return out;
}

} // namespace ToneMeter
