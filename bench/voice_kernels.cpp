// links: driver_engine platform_km
// The voice's per-sample kernels on one block of 128 outputs: the 16-bit mono interpolation at
// the 48 -> 44.1 kHz step and the front and rear buses of one side, in four lanes and, where the
// processor has them, eight. Reports outputs per second.
#include <benchmark/benchmark.h>

#include <vector>

#include "vector_lanes.h"
#include "voice_kernels.h"

namespace {

constexpr ULONG kOutputs = 128;
constexpr ULONG kStep = 71332;  // 48000 / 44100 in 16.16

void LerpMono16Block(benchmark::State &state) {
    const ULONG lanes = ULONG(state.range(0));
    if (lanes == 8 && !WideLanesAvailable()) {
        state.SkipWithError("no 256-bit vectors");
        return;
    }
    std::vector<SHORT> held(kOutputs * 2 + 16);
    for (size_t i = 0; i < held.size(); ++i) held[i] = SHORT((i * 7919) % 65536 - 32768);
    std::vector<float> out(kOutputs);
    ULONG fraction = 0;
    for (auto _ : state) {
        fraction = LerpMono16(lanes, held.data(), fraction & 0xFFFF, kStep, kOutputs, out.data());
        benchmark::DoNotOptimize(out.data());
    }
    state.SetItemsProcessed(int64_t(state.iterations()) * kOutputs);
}
BENCHMARK(LerpMono16Block)->Arg(4)->Arg(8);

void MixToBusPairBlock(benchmark::State &state) {
    const ULONG lanes = ULONG(state.range(0));
    if (lanes == 8 && !WideLanesAvailable()) {
        state.SkipWithError("no 256-bit vectors");
        return;
    }
    std::vector<float> source(kOutputs, 0.25f), front(kOutputs), rear(kOutputs);
    for (auto _ : state) {
        MixToBusPair(lanes, source.data(), 0.5f, 0.25f, 0, kOutputs, front.data(), TRUE, rear.data(), TRUE);
        benchmark::DoNotOptimize(front.data());
        benchmark::DoNotOptimize(rear.data());
    }
    state.SetItemsProcessed(int64_t(state.iterations()) * kOutputs);
}
BENCHMARK(MixToBusPairBlock)->Arg(4)->Arg(8);

}  // namespace
