// links: driver_effects driver_testing
// DTS encoder on one core: frames coded per second and the multiple of real
// time (one frame = 512 samples at 48 kHz, 93.75 frames a second) over a
// varied 5.1 signal (tones, loud full-band noise, attacks after silence, a
// sweep, a full-scale square, quiet noise; 54 different frames coded in turn),
// for 16-bit and 24-bit input. The floor is 25 times real time in Release.
//
// BM_DtsToneSnr codes 60 frames of one -12 dBFS tone per channel with this
// encoder and with ffmpeg's own DTS encoder ("dca", 1536 kbit/s) and decodes
// both with ffmpeg: the counters give each channel's tone-to-residue ratio in
// dB, ours_* and ffmpeg_* (floor 26 dB for the five main channels). It needs
// ffmpeg (scripts/setup.sh).
//
// BM_DtsWaveform compares the decoded waveforms with the input instead, for
// this encoder and for ffmpeg's: one delay per encoder (from the
// cross-correlation of the five main channels), then the signal-to-error ratio
// of the five main channels over the whole band and below 15 kHz, and for
// clicks the share of their energy that comes back within two samples of them.
// Signals: 0 white noise low-passed at 20 kHz (-18 dBFS), 1 white noise over
// the whole band, 2 clicks at half full scale on varied places of the frames, 3
// a raw file of 48 kHz 16-bit 5.1 (L R C LFE Ls Rs) named by KLEVRA_DTS_SIGNAL,
// for instance the music-like signal of bench/ac3_side_by_side.sh.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "ac3_signal.h"
#include "dts_encoder.h"
#include "dts_test_support.h"

namespace {

constexpr int kSignalFrames =
    2 * ac3signal::kSegments * ac3signal::kSegmentSamples / 512;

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
    const void *pcm =
        bits > 16
            ? static_cast<const void *>(in32.data() + frame * frameValues)
            : static_cast<const void *>(in16.data() + frame * frameValues);
    dts::CDtsEncoder::EncodeFrame(encoder.get(), pcm, burst.data());
    benchmark::DoNotOptimize(burst.data());
    frame = (frame + 1) % kSignalFrames;
  }
  state.counters["frames_per_s"] = benchmark::Counter(
      static_cast<double>(state.iterations()), benchmark::Counter::kIsRate);
  state.counters["x_realtime"] =
      benchmark::Counter(static_cast<double>(state.iterations()) / 93.75,
                         benchmark::Counter::kIsRate);
}
BENCHMARK(BM_DtsEncodeFrame)->Arg(16)->Arg(24)->Unit(benchmark::kMicrosecond);

const char *const kChannelNames[6] = {"L", "R", "C", "LFE", "Ls", "Rs"};
constexpr double kToneLevel = 0.25;

double Tone(int ch, int n) {
  return kToneLevel *
         std::sin(2 * dtstest::kPi * dtstest::kToneHz[ch] * n / 48000);
}

// Codes the tones with ffmpeg's encoder into a plain DTS stream (its frames of
// 2048 bytes at 1536 kbit/s leave no room for a burst preamble).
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
  dtstest::Run("ffmpeg -nostdin -hide_banner -v error -f s16le -ar 48000 -ac 6 "
               "-channel_layout 5.1 -i '" +
                   raw +
                   "' -threads 1 -strict -2 -c:a dca -b:a 1536k -f dts -y '" +
                   path + "'",
               &status);
  std::remove(raw.c_str());
  return status == 0;
}

void ReportSnr(benchmark::State &state, const std::string &who,
               const dtstest::Decoded &d) {
  // The decoded stream may start later than the input by the coder's delay:
  // skip it and fit.
  const int from = 4096, count = d.Frames() - from - 1024;
  for (int ch = 0; ch < 6; ++ch) {
    const dtstest::ToneFit fit =
        dtstest::FitTone(d, ch, dtstest::kToneHz[ch], from, count);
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
    const dtstest::Decoded theirsDecoded =
        dtstest::DecodeCapture(theirsPath, "dts");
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

// ---- Waveforms
// ---------------------------------------------------------------------------------

constexpr int kMainChannels[5] = {0, 1, 2, 4, 5};

// Tap k of a Blackman-windowed sinc low-pass at 48 kHz.
double BlackmanLowPassTap(int k, int taps, double cutoffHz) {
  const double t = k - taps / 2;
  const double window = 0.42 - 0.5 * std::cos(2 * dtstest::kPi * k / (taps - 1)) +
                        0.08 * std::cos(4 * dtstest::kPi * k / (taps - 1));
  const double fc = cutoffHz / 48000;
  return window * (t == 0 ? 2 * fc : std::sin(2 * dtstest::kPi * fc * t) / (dtstest::kPi * t));
}

// 5.1 input in 16-bit values, interleaved L R C LFE Ls Rs; empty when the
// signal is missing.
std::vector<int16_t> WaveformSignal(int which) {
  std::vector<int16_t> pcm;
  if (which == 3) {
    const char *path = std::getenv("KLEVRA_DTS_SIGNAL");
    std::ifstream f(path ? path : "", std::ios::binary | std::ios::ate);
    if (!f)
      return pcm;
    pcm.resize(size_t(f.tellg()) / 2 / 6 / 512 * 512 * 6);
    f.seekg(0);
    f.read(reinterpret_cast<char *>(pcm.data()),
           std::streamsize(pcm.size() * 2));
    return pcm;
  }
  const int frames = 400 * 512;
  pcm.assign(size_t(frames) * 6, 0);
  uint32_t seed = 20240601;
  auto white = [&seed] {
    seed = seed * 1664525u + 1013904223u;
    return (double(seed >> 8 & 0xFFFF) - 32768.0) / 32768.0;
  };
  if (which == 2) {
    for (int n = 4800; n < frames - 4800; n += 2467)
      for (int ch : kMainChannels)
        pcm[size_t(n) * 6 + size_t(ch)] = 16384;
    return pcm;
  }
  constexpr int kTaps = 63;
  double lowPass[kTaps];
  for (int k = 0; k < kTaps; ++k) lowPass[k] = BlackmanLowPassTap(k, kTaps, 20000.0);
  std::vector<double> w(size_t(frames) + kTaps);
  for (int ch : kMainChannels) {
    for (double &v : w)
      v = white();
    for (int n = 0; n < frames; ++n) {
      double v = w[size_t(n)] * 0.3;
      if (which == 0) {
        v = 0;
        for (int k = 0; k < kTaps; ++k)
          v += lowPass[k] * w[size_t(n + k)];
        v *= 1.7 / 8;
      }
      pcm[size_t(n) * 6 + size_t(ch)] = int16_t(std::lrint(v * 32768));
    }
  }
  return pcm;
}

// What comes back of x through ffmpeg's decoder, interleaved as x.
dtstest::Decoded DecodeOurs(const std::vector<int16_t> &pcm) {
  const dtstest::Encoded e = dtstest::EncodeSignal(
      16, int(pcm.size() / 6 / 512), [&pcm](int ch, int n) {
        return pcm[size_t(n) * 6 + size_t(ch)] / 32768.0;
      });
  const std::string path = dtstest::TempPath("bench_waveform.spdif");
  dtstest::WriteCapture(e.bursts, path);
  dtstest::Decoded d = dtstest::DecodeCapture(path);
  std::remove(path.c_str());
  return d;
}

dtstest::Decoded DecodeFfmpegs(const std::vector<int16_t> &pcm) {
  const std::string raw = dtstest::TempPath("bench_waveform.s16"),
                    dts = dtstest::TempPath("bench_waveform.dts");
  {
    std::ofstream f(raw, std::ios::binary);
    f.write(reinterpret_cast<const char *>(pcm.data()),
            std::streamsize(pcm.size() * 2));
  }
  int status = 0;
  dtstest::Run("ffmpeg -nostdin -hide_banner -v error -f s16le -ar 48000 -ac 6 "
               "-channel_layout 5.1 -i '" +
                   raw +
                   "' -threads 1 -strict -2 -c:a dca -b:a 1536k -f dts -y '" +
                   dts + "'",
               &status);
  std::remove(raw.c_str());
  dtstest::Decoded d = dtstest::DecodeCapture(dts, "dts");
  std::remove(dts.c_str());
  return d;
}

// The error of a low-pass of x: y[n] = sum h[k] x[n + k - 255], 511 taps, 15
// kHz.
std::vector<double> LowPass15k(const std::vector<double> &x) {
  constexpr int kTaps = 511;
  static double h[kTaps];
  if (h[kTaps / 2] == 0) {
    for (int k = 0; k < kTaps; ++k) h[k] = BlackmanLowPassTap(k, kTaps, 15000.0);
  }
  std::vector<double> y(x.size(), 0.0);
  for (size_t n = kTaps / 2; n + kTaps / 2 < x.size(); ++n) {
    double v = 0;
    for (int k = 0; k < kTaps; ++k)
      v += h[k] * x[n + size_t(k) - kTaps / 2];
    y[n] = v;
  }
  return y;
}

void ReportWaveform(benchmark::State &state, const std::string &who,
                    const std::vector<int16_t> &pcm, const dtstest::Decoded &d,
                    bool clicks) {
  const int frames = int(pcm.size() / 6);
  auto x = [&pcm, frames](int ch, int n) {
    return n >= 0 && n < frames ? pcm[size_t(n) * 6 + size_t(ch)] / 32768.0
                                : 0.0;
  };
  // One delay for every channel: the best cross-correlation of the five over 2
  // s.
  int delay = 0;
  double best = -1e300;
  for (int lag = 0; lag < 2048; ++lag) {
    double sum = 0;
    for (int ch : kMainChannels)
      for (int n = 9600; n < 9600 + 96000 && n + lag < d.Frames();
           n += clicks ? 1 : 3)
        sum += d.At(ch, n + lag) * x(ch, n);
    if (sum > best)
      best = sum, delay = lag;
  }
  state.counters[who + "_delay"] = delay;
  const int to = std::min(frames, d.Frames() - delay) - 4096;
  if (clicks) {
    double near = 0, around = 0;
    for (int n = 4800; n < to; n += 2467) {
      for (int ch : kMainChannels) {
        for (int k = -1024; k <= 1024; ++k) {
          const double v = d.At(ch, n + delay + k);
          around += v * v;
          if (k >= -2 && k <= 2)
            near += v * v;
        }
      }
    }
    state.counters[who + "_click_pct"] = 100 * near / around;
    return;
  }
  double signal = 0, error = 0, signal15 = 0, error15 = 0;
  for (int ch : kMainChannels) {
    std::vector<double> in, err;
    for (int n = 4096; n < to; ++n) {
      in.push_back(x(ch, n));
      err.push_back(d.At(ch, n + delay) - x(ch, n));
    }
    for (size_t i = 0; i < in.size(); ++i)
      signal += in[i] * in[i], error += err[i] * err[i];
    const std::vector<double> in15 = LowPass15k(in), err15 = LowPass15k(err);
    for (size_t i = 0; i < in.size(); ++i)
      signal15 += in15[i] * in15[i], error15 += err15[i] * err15[i];
  }
  state.counters[who + "_snr"] = 10 * std::log10(signal / error);
  state.counters[who + "_snr_below15k"] = 10 * std::log10(signal15 / error15);
}

void BM_DtsWaveform(benchmark::State &state) {
  if (!dtstest::FfmpegPresent()) {
    state.SkipWithError("ffmpeg not found; run scripts/setup.sh");
    return;
  }
  const std::vector<int16_t> pcm = WaveformSignal(int(state.range(0)));
  if (pcm.empty()) {
    state.SkipWithError(
        "no signal (KLEVRA_DTS_SIGNAL names a raw 48 kHz 16-bit 5.1 file)");
    return;
  }
  for (auto _ : state) {
    const dtstest::Decoded ours = DecodeOurs(pcm), theirs = DecodeFfmpegs(pcm);
    if (ours.Frames() < 48000 || theirs.Frames() < 48000) {
      state.SkipWithError("a stream did not decode");
      return;
    }
    ReportWaveform(state, "ours", pcm, ours, state.range(0) == 2);
    ReportWaveform(state, "ffmpeg", pcm, theirs, state.range(0) == 2);
  }
}
BENCHMARK(BM_DtsWaveform)
    ->DenseRange(0, 3)
    ->Iterations(1)
    ->Unit(benchmark::kMillisecond);

} // namespace
