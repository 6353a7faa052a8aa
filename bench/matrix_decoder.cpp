// links: driver_effects platform_km
// Cost of one 128-frame block of the converter chain's matrix decoder (steering, matrix,
// surround delay and crossovers), and of one crossover over a block.
#include <benchmark/benchmark.h>

#include <cmath>
#include <cstring>
#include <memory>
#include <vector>

#include "allpass_crossover.h"
#include "matrix_decoder.h"

namespace {

void BM_MatrixDecoderBlock(benchmark::State &state) {
    auto decoder = std::make_unique<CMatrixDecoder>();
    std::memset(decoder.get(), 0, sizeof(CMatrixDecoder));
    decoder->TwoCrossovers = 1;
    decoder->Init(48000, 1);
    decoder->TrimOff = 1;
    decoder->SurroundFilter = 1;
    decoder->Polarity = 1;
    decoder->Mode = ULONG(state.range(0));

    std::vector<float> data[kMatrixChannels];
    PFLOAT channels[kMatrixChannels];
    for (ULONG c = 0; c < kMatrixChannels; ++c) {
        data[c].assign(kMatrixPlaneLength, 0.0f);
        channels[c] = data[c].data();
    }
    ULONG t = 0;
    for (auto _ : state) {
        for (ULONG i = 0; i < kMatrixBlockFrames; ++i, ++t) {
            channels[0][i] = float(8000.0 * std::sin(0.13 * t));
            channels[1][i] = float(6000.0 * std::sin(0.07 * t));
        }
        decoder->Process(channels, channels);
        benchmark::DoNotOptimize(channels[2][0]);
    }
    state.SetItemsProcessed(int64_t(state.iterations()) * kMatrixBlockFrames);
    decoder->FreeBuffers();
}
BENCHMARK(BM_MatrixDecoderBlock)->Arg(2)->Arg(7);

void BM_AllpassCrossoverBlock(benchmark::State &state) {
    CAllpassCrossover crossover = {};
    crossover.Init(80.0f, 48000.0f);
    std::vector<float> in(kMatrixBlockFrames), low(kMatrixBlockFrames);
    for (ULONG i = 0; i < kMatrixBlockFrames; ++i) in[i] = float(8000.0 * std::sin(0.05 * i));
    for (auto _ : state) {
        crossover.Process(in.data(), in.data(), low.data(), kMatrixBlockFrames);
        benchmark::DoNotOptimize(low[0]);
    }
    state.SetItemsProcessed(int64_t(state.iterations()) * kMatrixBlockFrames);
}
BENCHMARK(BM_AllpassCrossoverBlock);

}  // namespace
