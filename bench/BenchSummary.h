#pragma once

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <string>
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

// The 99th percentile of the samples (the smallest value at or above 99 % of them); NaN for none.
inline double p99(std::vector<double> samples)
{
    if (samples.empty())
        return NAN;
    std::sort(samples.begin(), samples.end());
    const auto index = static_cast<size_t>(std::ceil(0.99 * static_cast<double>(samples.size()))) - 1;
    return samples[std::min(index, samples.size() - 1)];
}
