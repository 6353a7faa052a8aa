// links: driver_tavlo3 platform_km
// Every converter chain on stereo 16-bit input, 16-bit output, in blocks of 10 ms. The counter
// "realtime" is seconds of input converted per second of processing.
#include <benchmark/benchmark.h>

#include <cmath>
#include <vector>

#include "km/control.h"
#include "src.h"

namespace {

void ConvertChain(benchmark::State &state) {
    const ULONG inRate = ULONG(state.range(0));
    const ULONG outRate = ULONG(state.range(1));
    km::ResetKernelState();
    const ULONG blockFrames = inRate / 100;
    std::vector<UCHAR> ring(size_t(outRate) * 4);  // a second of output
    SrcOutputDescriptor output{};
    output.RingBase = ring.data();
    output.RingSize = LONG(ring.size());
    output.Format.nSamplesPerSec = outRate;
    output.Format.wBitsPerSample = 16;
    SrcConfigRecord config{&output, {1, 2, inRate, inRate * 4, 4, 16}};
    IDspObject *converter = nullptr;
    if (CreateSampleRateConverter(&converter, nullptr) != STATUS_SUCCESS ||
        converter->Set(&config, sizeof(config), nullptr) != STATUS_SUCCESS) {
        state.SkipWithError("converter set-up failed");
        return;
    }
    std::vector<SHORT> input(size_t(blockFrames) * 2);
    for (ULONG i = 0; i < blockFrames; ++i) {
        input[2 * i] = SHORT(16384 * std::sin(2 * M_PI * 1000.0 * i / inRate));
        input[2 * i + 1] = SHORT(-input[2 * i]);
    }
    for (auto _ : state) {
        converter->Process(input.data(), blockFrames);
        benchmark::DoNotOptimize(ring.data());
    }
    state.counters["realtime"] =
        benchmark::Counter(double(state.iterations()) * 0.01, benchmark::Counter::kIsRate);
    state.SetItemsProcessed(int64_t(state.iterations()) * blockFrames);
    converter->Release();
}

BENCHMARK(ConvertChain)
    ->ArgNames({"in", "out"})
    ->Args({192000, 96000})
    ->Args({192000, 48000})
    ->Args({192000, 44100})
    ->Args({96000, 192000})
    ->Args({96000, 48000})
    ->Args({96000, 44100})
    ->Args({48000, 96000})
    ->Args({48000, 192000})
    ->Args({48000, 44100})
    ->Args({44100, 48000})
    ->Args({44100, 96000})
    ->Args({44100, 192000})
    ->Args({8000, 48000})
    ->Args({8000, 44100})
    ->Args({48000, 48000});

}  // namespace
