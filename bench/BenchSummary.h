#pragma once

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <string>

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
