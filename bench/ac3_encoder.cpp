// links: driver_effects driver_testing
// AC-3 encoder throughput on one core over a varied signal (tones, loud full-band noise,
// attacks after silence, a sweep, a full-scale square, quiet noise; 36 different frames, coded
// in turn): frames coded per second and the multiple of real time (one frame = 1536 samples
// at 48 kHz = 32 ms).
#include <benchmark/benchmark.h>

#include <vector>

#include "ac3_encoder.h"
#include "ac3_signal.h"

static void BM_Ac3EncodeFrame(benchmark::State& state)
{
    const ULONG channels = static_cast<ULONG>(state.range(0));
    ac3::CAc3Encoder* encoder = nullptr;
    if (ac3::CAc3Encoder::Create(&encoder) != STATUS_SUCCESS) {
        state.SkipWithError("Create failed");
        return;
    }
    constexpr int kFrames = 2 * ac3signal::kSegments * ac3signal::kSegmentSamples / 1536;
    const size_t frameValues = 1536 * channels;
    std::vector<SHORT> signal(kFrames * frameValues);
    for (size_t n = 0; n < kFrames * 1536u; ++n) {
        for (ULONG ch = 0; ch < channels; ++ch) {
            signal[n * channels + ch] = ac3signal::Sample(static_cast<int>(ch), static_cast<int>(n));
        }
    }
    int frame = 0;
    for (auto _ : state) {
        const SHORT* pcm = signal.data() + frame * frameValues;
        for (ULONG b = 0; b < 6; ++b) {
            encoder->EncodeBlock(pcm + b * 256 * channels, channels);
        }
        benchmark::DoNotOptimize(encoder->OutputArea());
        frame = (frame + 1) % kFrames;
    }
    ac3::CAc3Encoder::Destroy(encoder);
    state.counters["frames_per_s"] = benchmark::Counter(static_cast<double>(state.iterations()), benchmark::Counter::kIsRate);
    // Real time needs 48000 / 1536 = 31.25 frames per second.
    state.counters["x_realtime"] =
        benchmark::Counter(static_cast<double>(state.iterations()) / 31.25, benchmark::Counter::kIsRate);
}
BENCHMARK(BM_Ac3EncodeFrame)->Arg(2)->Arg(6)->Unit(benchmark::kMicrosecond);
