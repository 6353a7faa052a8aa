// links: driver_engine platform_km
// Cost of one mixer block on the render path: a 48 kHz mixer of 2 to 8 channels whose sources sit
// in its own slot and in the 44.1 kHz slot (polyphase) or the 96 kHz slot (half-band /2), and a
// 44.1 kHz mixer fed at 48 kHz. One block is 128 frames (2.67 ms at 48 kHz).
#include <benchmark/benchmark.h>

#include <cmath>
#include <vector>

#include "../driver/effects/tests/device_end.h"
#include "engine_params.h"
#include "mixer.h"

namespace {

// Writes a fixed pattern into every pair it is given.
class PatternSource final : public CBlockSinkBase {
public:
    STDMETHODIMP QueryInterface(REFIID, void **out) override {
        *out = nullptr;
        return E_NOINTERFACE;
    }
    STDMETHODIMP_(ULONG) AddRef() override { return 2; }
    STDMETHODIMP_(ULONG) Release() override { return 1; }
    // Keeps the tap it feeds (counted) and enables it.
    STDMETHODIMP_(NTSTATUS) Connect(PNODECONTROL node) override {
        if (node) {
            node->AddRef();
            node->Start();
        }
        if (tap_) tap_->Release();
        tap_ = node;
        return STATUS_SUCCESS;
    }
    STDMETHODIMP_(NTSTATUS) MixStereo(PFLOAT l0, PFLOAT r0, PULONG f0, ULONG n, ULONG) override {
        Fill(l0, r0, f0, n);
        return 0;
    }
    STDMETHODIMP_(NTSTATUS) MixQuad(PFLOAT l0, PFLOAT r0, PULONG f0, PFLOAT l1, PFLOAT r1, PULONG f1, ULONG n,
                                    ULONG) override {
        Fill(l0, r0, f0, n);
        Fill(l1, r1, f1, n);
        return 0;
    }
    STDMETHODIMP_(NTSTATUS) MixSix(PFLOAT l0, PFLOAT r0, PULONG f0, PFLOAT l2, PFLOAT r2, PULONG f2, PFLOAT l1,
                                   PFLOAT r1, PULONG f1, ULONG n, ULONG) override {
        Fill(l0, r0, f0, n);
        Fill(l1, r1, f1, n);
        Fill(l2, r2, f2, n);
        return 0;
    }
    STDMETHODIMP_(NTSTATUS) MixEight(PFLOAT l0, PFLOAT r0, PULONG f0, PFLOAT l2, PFLOAT r2, PULONG f2, PFLOAT l1,
                                     PFLOAT r1, PULONG f1, PFLOAT l3, PFLOAT r3, PULONG f3, ULONG n, ULONG) override {
        Fill(l0, r0, f0, n);
        Fill(l1, r1, f1, n);
        Fill(l2, r2, f2, n);
        Fill(l3, r3, f3, n);
        return 0;
    }

private:
    void Fill(PFLOAT l, PFLOAT r, PULONG f, ULONG n) {
        for (ULONG i = 0; i < n; ++i) {
            l[i] = *f ? l[i] + float(i & 63) : float(i & 63);
            r[i] = *f ? r[i] - float(i & 31) : -float(i & 31);
        }
        *f = 1;
    }

    PNODECONTROL tap_ = nullptr;
};

// Takes every block and keeps nothing; it lives on the benchmark's stack, so it counts no references.
class NullSink final : public graphtest::DeviceEndBase {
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
    PatternSource own, other;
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
