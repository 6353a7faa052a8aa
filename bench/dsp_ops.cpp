// links: platform_dsp
// Cost of the signal-processing operations on the render path, at the sizes the engine uses.
#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdlib>
#include <vector>

#include "ipps.h"

namespace {

void* Malloc(size_t n) { return std::aligned_alloc(16, (n + 15) / 16 * 16); }
void* Calloc(size_t c, size_t s) { return std::aligned_alloc(16, (c * s + 15) / 16 * 16); }
void Free(void* p) { std::free(p); }

struct Install {
    Install() { ippSetMemoryCallbacks(Malloc, Calloc, Free); }
} g_install;

void BM_FftForward32(benchmark::State& state) {
    int order = int(state.range(0));
    int n = 1 << order;
    IppsFFTSpec_C_32fc* fftSetup = nullptr;
    ippsFFTInitAlloc_C_32fc(&fftSetup, order, IPP_FFT_NODIV_BY_ANY, ippAlgHintAccurate);
    std::vector<Ipp32fc> a(static_cast<size_t>(n)), b(static_cast<size_t>(n));
    for (int i = 0; i < n; ++i) a[size_t(i)] = Ipp32fc{float(std::sin(i * 0.1)), 0.0f};
    for (auto _ : state) {
        ippsFFTFwd_CToC_32fc(a.data(), b.data(), fftSetup, nullptr);
        benchmark::DoNotOptimize(b.data());
    }
    ippsFFTFree_C_32fc(fftSetup);
}
BENCHMARK(BM_FftForward32)->Arg(9)->Arg(10);

void BM_FftForward64Scaled(benchmark::State& state) {
    int order = int(state.range(0));
    int n = 1 << order;
    IppsFFTSpec_C_64fc* fftSetup = nullptr;
    ippsFFTInitAlloc_C_64fc(&fftSetup, order, IPP_FFT_DIV_FWD_BY_N, ippAlgHintAccurate);
    std::vector<Ipp64fc> a(static_cast<size_t>(n)), b(static_cast<size_t>(n));
    for (int i = 0; i < n; ++i) a[size_t(i)] = Ipp64fc{std::sin(i * 0.1), std::cos(i * 0.3)};
    for (auto _ : state) {
        ippsFFTFwd_CToC_64fc(a.data(), b.data(), fftSetup, nullptr);
        benchmark::DoNotOptimize(b.data());
    }
    ippsFFTFree_C_64fc(fftSetup);
}
BENCHMARK(BM_FftForward64Scaled)->Arg(6)->Arg(7);

// The level detector: 101 taps over one 128-frame channel block.
void BM_Fir101(benchmark::State& state) {
    std::vector<float> taps(101), x(128), y(128);
    for (int k = 0; k < 101; ++k) taps[size_t(k)] = float(std::exp(-0.03 * k));
    for (int i = 0; i < 128; ++i) x[size_t(i)] = float(std::sin(i * 0.2) * 10000);
    IppsFIRState_32f* st = nullptr;
    ippsFIRInitAlloc_32f(&st, taps.data(), 101, nullptr);
    for (auto _ : state) {
        ippsFIR_32f(x.data(), y.data(), 128, st);
        benchmark::DoNotOptimize(y.data());
    }
    ippsFIRFree_32f(st);
}
BENCHMARK(BM_Fir101);

// The LFE low-pass: four sections over one 256-sample block.
void BM_Biquad4(benchmark::State& state) {
    const double taps[24] = {
        0.063059, -0.126074, 0.063059, 1.0, -1.988872, 0.988917,
        0.222851, -0.445496, 0.222851, 1.0, -1.994911, 0.995118,
        0.008162, -0.016206, 0.008162, 1.0, -1.991431, 0.99155,
        0.134852, -0.269445, 0.134852, 1.0, -1.998188, 0.998448,
    };
    std::vector<double> x(256);
    for (int i = 0; i < 256; ++i) x[size_t(i)] = std::sin(i * 0.01);
    IppsIIRState_64f* st = nullptr;
    ippsIIRInitAlloc_BiQuad_64f(&st, taps, 4, nullptr);
    for (auto _ : state) {
        ippsIIR_64f_I(x.data(), 256, st);
        benchmark::DoNotOptimize(x.data());
    }
    ippsIIRFree_64f(st);
}
BENCHMARK(BM_Biquad4);

}  // namespace
