#pragma once

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <utility>
#include <vector>

// Appends one figure, "name: value unit", to the summary file that scripts/bench prints at the
// end (DZ_BENCH_SUMMARY), or to standard output when run on its own.
inline void reportFigure(const std::string &name, double value, const std::string &unit)
{
    const char *path = std::getenv("DZ_BENCH_SUMMARY");
    std::FILE *out = path ? std::fopen(path, "a") : stdout;
    if (!out)
        return;
    // Whole numbers for large figures, four significant digits for small ones; never exponents.
    if (std::fabs(value) >= 1000)
        std::fprintf(out, "%s: %.0f %s\n", name.c_str(), value, unit.c_str());
    else
        std::fprintf(out, "%s: %.4g %s\n", name.c_str(), value, unit.c_str());
    if (out != stdout)
        std::fclose(out);
}

// The smallest of the samples that a share (0..1] of them do not exceed; NaN when there are none.
inline double percentile(std::vector<double> samples, double share)
{
    if (samples.empty())
        return NAN;
    std::sort(samples.begin(), samples.end());
    const auto rank = static_cast<size_t>(std::ceil(share * static_cast<double>(samples.size())));
    return samples[std::min(std::max<size_t>(rank, 1) - 1, samples.size() - 1)];
}

inline double p99(std::vector<double> samples)
{
    return percentile(std::move(samples), 0.99);
}
