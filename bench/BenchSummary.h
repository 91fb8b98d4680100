#pragma once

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
    std::fprintf(out, "%s: %.6g %s\n", name.c_str(), value, unit.c_str());
    if (out != stdout)
        std::fclose(out);
}
