// links: driver_effects driver_testing
// DTS encoder on one core: frames coded per second and the multiple of real time (one frame =
// 512 samples at 48 kHz, 93.75 frames a second) over a varied 5.1 signal (tones, loud full-band
// noise, attacks after silence, a sweep, a full-scale square, quiet noise; 54 different frames
// coded in turn), for 16-bit and 24-bit input. The floor is 25 times real time in Release.
//
// BM_DtsToneSnr codes 60 frames of one -12 dBFS tone per channel with this encoder and with
// ffmpeg's own DTS encoder ("dca", 1536 kbit/s) and decodes both with ffmpeg: the counters give
// each channel's tone-to-residue ratio in dB, ours_* and ffmpeg_* (floor 26 dB for the five
// main channels). It needs ffmpeg (scripts/setup.sh).
#include <benchmark/benchmark.h>

#include <memory>
#include <string>
#include <vector>

#include "ac3_signal.h"
#include "dts_encoder.h"
#include "dts_test_support.h"

namespace {

constexpr int kSignalFrames = 2 * ac3signal::kSegments * ac3signal::kSegmentSamples / 512;

void BM_DtsEncodeFrame(benchmark::State &state) {
    const ULONG bits = static_cast<ULONG>(state.range(0));
    auto encoder = std::make_unique<dts::CDtsEncoder>();
    dts::CDtsEncoder::Init(encoder.get(), bits);
    const size_t frameValues = 512 * 6;
    std::vector<int16_t> in16(kSignalFrames * frameValues);
    std::vector<int32_t> in32(kSignalFrames * frameValues);
    for (size_t n = 0; n < kSignalFrames * 512u; ++n) {
        for (int ch = 0; ch < 6; ++ch) {
            const int16_t v = ac3signal::Sample(ch, static_cast<int>(n));
            in16[n * 6 + ch] = v;
            in32[n * 6 + ch] = static_cast<int32_t>(static_cast<uint32_t>(v) << 16);
        }
    }
    std::vector<UCHAR> burst(dts::kBurstBytes);
    int frame = 0;
    for (auto _ : state) {
        const void *pcm = bits > 16 ? static_cast<const void *>(in32.data() + frame * frameValues)
                                    : static_cast<const void *>(in16.data() + frame * frameValues);
        dts::CDtsEncoder::EncodeFrame(encoder.get(), pcm, burst.data());
        benchmark::DoNotOptimize(burst.data());
        frame = (frame + 1) % kSignalFrames;
    }
    state.counters["frames_per_s"] =
        benchmark::Counter(static_cast<double>(state.iterations()), benchmark::Counter::kIsRate);
    state.counters["x_realtime"] =
        benchmark::Counter(static_cast<double>(state.iterations()) / 93.75, benchmark::Counter::kIsRate);
}
BENCHMARK(BM_DtsEncodeFrame)->Arg(16)->Arg(24)->Unit(benchmark::kMicrosecond);

const char *const kChannelNames[6] = {"L", "R", "C", "LFE", "Ls", "Rs"};
constexpr double kToneLevel = 0.25;

double Tone(int ch, int n) {
    return kToneLevel * std::sin(2 * dtstest::kPi * dtstest::kToneHz[ch] * n / 48000);
}

// Codes the tones with ffmpeg's encoder into a plain DTS stream (its frames of 2048 bytes at
// 1536 kbit/s leave no room for a burst preamble).
bool FfmpegEncode(int frames, const std::string &path) {
    const std::string raw = path + ".s16";
    {
        std::ofstream f(raw, std::ios::binary);
        for (int n = 0; n < frames * 512; ++n) {
            for (int ch = 0; ch < 6; ++ch) {
                const int16_t v = static_cast<int16_t>(std::lrint(Tone(ch, n) * 32767));
                f.write(reinterpret_cast<const char *>(&v), 2);
            }
        }
    }
    int status = 0;
    dtstest::Run("ffmpeg -nostdin -hide_banner -v error -f s16le -ar 48000 -ac 6 -channel_layout 5.1 -i '" + raw +
                     "' -threads 1 -strict -2 -c:a dca -b:a 1536k -f dts -y '" + path + "'",
                 &status);
    std::remove(raw.c_str());
    return status == 0;
}

void ReportSnr(benchmark::State &state, const std::string &who, const dtstest::Decoded &d) {
    // The decoded stream may start later than the input by the coder's delay: skip it and fit.
    const int from = 4096, count = d.Frames() - from - 1024;
    for (int ch = 0; ch < 6; ++ch) {
        const dtstest::ToneFit fit = dtstest::FitTone(d, ch, dtstest::kToneHz[ch], from, count);
        state.counters[who + "_" + kChannelNames[ch]] = fit.SnrDb();
    }
}

void BM_DtsToneSnr(benchmark::State &state) {
    if (!dtstest::FfmpegPresent()) {
        state.SkipWithError("ffmpeg not found; run scripts/setup.sh");
        return;
    }
    const int frames = 60;
    for (auto _ : state) {
        const dtstest::Encoded ours = dtstest::EncodeSignal(16, frames, Tone);
        const std::string oursPath = dtstest::TempPath("bench_ours.spdif");
        dtstest::WriteCapture(ours.bursts, oursPath);
        const dtstest::Decoded oursDecoded = dtstest::DecodeCapture(oursPath);
        std::remove(oursPath.c_str());
        const std::string theirsPath = dtstest::TempPath("bench_ffmpeg.dts");
        if (!FfmpegEncode(frames, theirsPath)) {
            state.SkipWithError("ffmpeg's DTS encoder failed");
            return;
        }
        const dtstest::Decoded theirsDecoded = dtstest::DecodeCapture(theirsPath, "dts");
        std::remove(theirsPath.c_str());
        if (oursDecoded.Frames() < 8192 || theirsDecoded.Frames() < 8192) {
            state.SkipWithError("a stream did not decode");
            return;
        }
        ReportSnr(state, "ours", oursDecoded);
        ReportSnr(state, "ffmpeg", theirsDecoded);
    }
}
BENCHMARK(BM_DtsToneSnr)->Iterations(1)->Unit(benchmark::kMillisecond);

}  // namespace
