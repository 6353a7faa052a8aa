// links: driver_effects
// AC-3 encoder throughput on one core: frames coded per second and the multiple of real time
// (one frame = 1536 samples at 48 kHz = 32 ms).
#include <benchmark/benchmark.h>

#include <cmath>
#include <vector>

#include "ac3_encoder.h"

static void BM_Ac3EncodeFrame(benchmark::State& state)
{
    const ULONG channels = static_cast<ULONG>(state.range(0));
    ac3::CAc3Encoder* encoder = nullptr;
    if (ac3::CAc3Encoder::Create(&encoder) != STATUS_SUCCESS) {
        state.SkipWithError("Create failed");
        return;
    }
    // Six blocks of tones plus a little noise, different per channel.
    std::vector<SHORT> blocks(6 * 256 * channels);
    unsigned seed = 1;
    for (ULONG n = 0; n < 6 * 256; ++n) {
        for (ULONG ch = 0; ch < channels; ++ch) {
            seed = seed * 1664525 + 1013904223;
            const double x = 0.3 * std::sin(2 * 3.14159265358979 * (300.0 + 900 * ch) * n / 48000) +
                             0.02 * ((seed >> 16) / 32768.0 - 1);
            blocks[n * channels + ch] = static_cast<SHORT>(x * 32767);
        }
    }
    for (auto _ : state) {
        for (ULONG b = 0; b < 6; ++b) {
            encoder->EncodeBlock(blocks.data() + b * 256 * channels, channels);
        }
        benchmark::DoNotOptimize(encoder->OutputArea());
    }
    ac3::CAc3Encoder::Destroy(encoder);
    state.counters["frames_per_s"] = benchmark::Counter(static_cast<double>(state.iterations()), benchmark::Counter::kIsRate);
    // Real time needs 48000 / 1536 = 31.25 frames per second.
    state.counters["x_realtime"] =
        benchmark::Counter(static_cast<double>(state.iterations()) / 31.25, benchmark::Counter::kIsRate);
}
BENCHMARK(BM_Ac3EncodeFrame)->Arg(2)->Arg(6)->Unit(benchmark::kMicrosecond);
