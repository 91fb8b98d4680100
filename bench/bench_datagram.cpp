/*
 * Measures how fast client datagrams are encoded and box datagrams are decoded, first as Google
 * Benchmark cases and then as a summary figure. The summary times each path over a fixed number of
 * datagrams and reports datagrams per second through reportFigure. Both paths use the same 80-byte
 * Opus payload and timestamp.
 */
#include "BenchSummary.h"
#include "BoxDatagram.h"
#include "ClientDatagram.h"

#include <benchmark/benchmark.h>

#include <chrono>

namespace {

const QByteArray opusPayload(80, '\x5a');
constexpr qint64 someTime = 1765540000123;

void BM_ClientDatagramEncode(benchmark::State &state)
{
    // One buffer lives across iterations and is handed to encodeInto each time.
    QByteArray out;
    std::int32_t sequence = 0;
    for (auto _ : state) {
        ClientDatagram{PayloadType::Opus, true, sequence++, someTime, opusPayload}.encodeInto(out);
        // Passing the data pointer to DoNotOptimize keeps the encoding from being dropped as
        // unused.
        benchmark::DoNotOptimize(out.constData());
    }
    state.SetItemsProcessed(state.iterations());
}

BENCHMARK(BM_ClientDatagramEncode);

void BM_BoxDatagramDecode(benchmark::State &state)
{
    // Encoded once, before the loop, so only decode is timed.
    const QByteArray bytes
            = BoxDatagram{PayloadType::Opus, false, 123456, someTime, -5, opusPayload}.encode();
    for (auto _ : state) {
        auto decoded = BoxDatagram::decode(bytes);
        benchmark::DoNotOptimize(decoded);
    }
    state.SetItemsProcessed(state.iterations());
}

BENCHMARK(BM_BoxDatagramDecode);

// Datagrams per second over a fixed stretch of work, for the summary.
template<typename Work>
double perSecond(Work work)
{
    constexpr int rounds = 2000000;
    const auto start = std::chrono::steady_clock::now();
    for (int i = 0; i < rounds; ++i)
        work(i);
    const std::chrono::duration<double> elapsed = std::chrono::steady_clock::now() - start;
    // For example, 2,000,000 rounds taking 0.5 s give 4,000,000 per second.
    return rounds / elapsed.count();
}

} // namespace

int main(int argc, char **argv)
{
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();

    QByteArray out;
    reportFigure("datagram_encode_per_s", perSecond([&out](int i) {
                     ClientDatagram{PayloadType::Opus, true, i, someTime, opusPayload}.encodeInto(out);
                     benchmark::DoNotOptimize(out.constData());
                 }),
                 "datagrams/s");
    const QByteArray bytes
            = BoxDatagram{PayloadType::Opus, false, 123456, someTime, -5, opusPayload}.encode();
    // The round index is ignored, so every round decodes the same bytes.
    reportFigure("datagram_decode_per_s", perSecond([&bytes](int) {
                     auto decoded = BoxDatagram::decode(bytes);
                     benchmark::DoNotOptimize(decoded);
                 }),
                 "datagrams/s");
    return 0;
}
