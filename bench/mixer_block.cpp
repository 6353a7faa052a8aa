// links: driver_engine driver_testing platform_km
// Cost of one mixer block on the render path: a 48 kHz mixer of 2 to 8 channels whose sources sit
// in its own slot and in the 44.1 kHz slot (polyphase) or the 96 kHz slot (half-band /2), and a
// 44.1 kHz mixer fed at 48 kHz. One block is 128 frames (2.67 ms at 48 kHz).
#include <benchmark/benchmark.h>

#include <cmath>
#include <vector>

#include "engine_params.h"
#include "mixer.h"
#include "pattern_source.h"
#include "render_end.h"

namespace {

using testnodes::CPatternSource;

// Takes every block and keeps nothing; it lives on the benchmark's stack, so it counts no references.
class NullSink final : public testnodes::DeviceEndBase {
public:
    STDMETHODIMP_(ULONG) AddRef() override { return 2; }
    STDMETHODIMP_(ULONG) Release() override { return 1; }
    STDMETHODIMP_(BOOL) HasRoom(ULONG) override { return TRUE; }
};

// range(0): mixer rate; range(1): channels; range(2): rate of the converted source.
void BM_MixerBlock(benchmark::State &state) {
    const ULONG mixerRate = ULONG(state.range(0)), channels = ULONG(state.range(1)),
                otherRate = ULONG(state.range(2));
    CEngineParams *params = new CEngineParams();
    params->MaxRateCode = 6;
    params->LatencyMs = 20;
    CMixer *mixer = new CMixer();
    if (mixer->Init(params, mixerRate, mixerRate, channels, 0) != S_OK) {
        state.SkipWithError("mixer init failed");
        return;
    }
    NullSink sink;
    CPatternSource own, other;
    mixer->Connect(&sink);
    mixer->AddTapAtRate(&own, mixerRate, 1, 1);
    mixer->AddTapAtRate(&other, otherRate, 1, 1);
    std::vector<float> planes(8 * 128);
    KIRQL old;
    KeRaiseIrql(DISPATCH_LEVEL, &old);
    for (auto _ : state) {
        mixer->SetBlockFrames(0x3, 128);
        mixer->ReadEight(&planes[0], &planes[128], &planes[256], &planes[384], &planes[512], &planes[640],
                         &planes[768], &planes[896], 128);
        benchmark::DoNotOptimize(planes.data());
    }
    KeLowerIrql(old);
    // Real time of one block at the mixer's rate over the time it took.
    state.counters["x_realtime"] = benchmark::Counter(128.0 / mixerRate * double(state.iterations()),
                                                      benchmark::Counter::kIsRate);
    mixer->Connect(nullptr);
    own.Connect(nullptr);
    other.Connect(nullptr);
    mixer->Release();
    delete params;
}

BENCHMARK(BM_MixerBlock)
    ->Args({48000, 2, 44100})
    ->Args({48000, 8, 44100})
    ->Args({48000, 2, 96000})
    ->Args({48000, 8, 96000})
    ->Args({44100, 2, 48000})
    ->Args({44100, 8, 48000});

}  // namespace
