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

    std::vector<float> data[MATRIX_CHANNELS];
    PFLOAT channels[MATRIX_CHANNELS];
    for (ULONG c = 0; c < MATRIX_CHANNELS; ++c) {
        data[c].assign(MATRIX_PLANE_LENGTH, 0.0f);
        channels[c] = data[c].data();
    }
    ULONG t = 0;
    for (auto _ : state) {
        for (ULONG i = 0; i < MATRIX_BLOCK_FRAMES; ++i, ++t) {
            channels[0][i] = float(8000.0 * std::sin(0.13 * t));
            channels[1][i] = float(6000.0 * std::sin(0.07 * t));
        }
        decoder->Process(channels, channels);
        benchmark::DoNotOptimize(channels[2][0]);
    }
    state.SetItemsProcessed(int64_t(state.iterations()) * MATRIX_BLOCK_FRAMES);
    decoder->FreeBuffers();
}
BENCHMARK(BM_MatrixDecoderBlock)->Arg(2)->Arg(7);

void BM_AllpassCrossoverBlock(benchmark::State &state) {
    CAllpassCrossover crossover = {};
    crossover.Init(80.0f, 48000.0f);
    std::vector<float> in(MATRIX_BLOCK_FRAMES), low(MATRIX_BLOCK_FRAMES);
    for (ULONG i = 0; i < MATRIX_BLOCK_FRAMES; ++i) in[i] = float(8000.0 * std::sin(0.05 * i));
    for (auto _ : state) {
        crossover.Process(in.data(), in.data(), low.data(), MATRIX_BLOCK_FRAMES);
        benchmark::DoNotOptimize(low[0]);
    }
    state.SetItemsProcessed(int64_t(state.iterations()) * MATRIX_BLOCK_FRAMES);
}
BENCHMARK(BM_AllpassCrossoverBlock);

}  // namespace
