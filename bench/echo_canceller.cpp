// links: driver_effects platform_km
// Cost of the capture path's echo canceller on 10 ms blocks (480 frames at 48 kHz) of a room's
// echo of speech-like far-end bursts, at the default filter length (672 taps) and at the largest
// (2048). "realtime" is seconds of capture processed per second of one core.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <memory>
#include <vector>

#include "echo_canceller.h"

namespace {

constexpr ULONG kRate = 48000;
constexpr ULONG kBlock = 480;

// Ten seconds: low-passed noise in bursts of a third of a second, through a direct path and
// reflections over 30 ms, with a quiet near end.
std::vector<SHORT> Room() {
    const size_t frames = 10 * kRate;
    unsigned seed = 7;
    auto next = [&seed] {
        seed = seed * 1103515245u + 12345u;
        return double(int(seed >> 8) & 0xFFFF) / 32768.0 - 1.0;
    };
    std::vector<double> reference(frames);
    double pole[4] = {0, 0, 0, 0};
    for (size_t t = 0; t < frames; ++t) {
        double x = next();
        for (double &p : pole) x = p = 0.675 * p + 0.325 * x;
        double burst = std::max(0.0, std::sin(2.0 * 3.14159265358979 * 1.5 * double(t) / kRate));
        reference[t] = std::clamp(std::round(60000.0 * (0.05 + 0.95 * burst) * x), -32768.0, 32767.0);
    }
    std::vector<std::pair<size_t, double>> taps = {{96, 0.5}};
    for (int i = 0; i < 40; ++i) {
        double ms = 1.0 + 14.5 * (next() + 1.0);
        taps.push_back({96 + size_t(ms * kRate / 1000.0), 0.25 * next() * std::exp(-ms / 10.0)});
    }
    std::vector<SHORT> block(2 * frames);
    for (size_t t = 0; t < frames; ++t) {
        double echo = 0.0;
        for (auto &[delay, gain] : taps) {
            if (t >= delay) echo += gain * reference[t - delay];
        }
        block[2 * t] = SHORT(reference[t]);
        block[2 * t + 1] = SHORT(std::lround(echo + 8.0 * next()));
    }
    return block;
}

void BM_EchoCancellerBlock(benchmark::State &state) {
    auto canceller = std::make_unique<CEchoCanceller>();
    std::memset(canceller.get(), 0, sizeof(CEchoCanceller));
    if (CEchoCanceller::Allocate(canceller.get()) != 0) {
        state.SkipWithError("allocation failed");
        return;
    }
    // (2 DelayMargin + EchoTail) x 16 taps.
    const float echoTail = float(state.range(0)) / 16.0f - 2.0f * kAecRecordDefaults.DelayMargin;
    CEchoCanceller::Configure(canceller.get(), kRate, 0.0f, kAecRecordDefaults.DelayMargin, echoTail,
                              kAecRecordDefaults.LagSpan, kAecRecordDefaults.CorrWindow,
                              kAecRecordDefaults.Options);
    const std::vector<SHORT> room = Room();
    std::vector<SHORT> block(2 * kBlock);
    size_t at = 0;
    for (auto _ : state) {
        std::memcpy(block.data(), &room[2 * at], block.size() * sizeof(SHORT));
        at = (at + kBlock) % (room.size() / 2);
        CEchoCanceller::Process(canceller.get(), block.data(), kBlock, 0);
        benchmark::DoNotOptimize(block[0]);
    }
    state.SetItemsProcessed(int64_t(state.iterations()) * kBlock);
    state.counters["realtime"] =
        benchmark::Counter(double(state.iterations()) * kBlock / kRate, benchmark::Counter::kIsRate);
    CEchoCanceller::Free(canceller.get());
}
BENCHMARK(BM_EchoCancellerBlock)->Arg(672)->Arg(2048)->MinTime(3.0);

}  // namespace
