#include "Task.h"
#include "VariantCodec.h"

#include <benchmark/benchmark.h>

// Filled in with the task codec figures.
static void BM_TaskEncode(benchmark::State &state)
{
    const Task task(Protocol::Destination::RadioSettings, Protocol::CommandsRadioSettings::FreqVfoA, 14074000);
    for (auto _ : state)
        benchmark::DoNotOptimize(task.serialize());
}
BENCHMARK(BM_TaskEncode);

BENCHMARK_MAIN();
