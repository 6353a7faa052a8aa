// Helpers of the DTS encoder tests: drive the encoder over a signal, write its bursts as an
// S/PDIF capture and decode that with ffmpeg's IEC 61937 demuxer and DTS decoder.
#pragma once

#include <unistd.h>

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

#include "dts_encoder.h"
#include "ffmpeg_decode_support.h"

namespace dtstest {

using decodetest::FfmpegPresent;
using decodetest::FitTone;
using decodetest::kPi;
using decodetest::ToneFit;

inline std::string TempPath(const std::string &name) {
    return decodetest::TempPath("dts", name);
}

inline std::string Run(const std::string &cmd, int *status) {
    const std::string out = TempPath("run.txt");
    *status = std::system((cmd + " > '" + out + "' 2>&1").c_str());
    std::ifstream f(out);
    std::string text((std::istreambuf_iterator<char>(f)), std::istreambuf_iterator<char>());
    std::remove(out.c_str());
    return text;
}

struct Encoded {
    std::vector<std::vector<uint8_t>> bursts;
    std::vector<uint32_t> frameBits;  // bits the encoder wrote into each frame
    uint32_t rewrites = 0;
};

// sample(channel, index) is full scale at +-1; channel order L, R, C, LFE, Ls, Rs.
inline Encoded EncodeSignal(int bits, int frames, const std::function<double(int, int)> &sample) {
    auto state = std::make_unique<dts::CDtsEncoder>();
    dts::CDtsEncoder::Init(state.get(), bits);
    Encoded out;
    std::vector<int16_t> in16(512 * 6);
    std::vector<int32_t> in32(512 * 6);
    for (int f = 0; f < frames; ++f) {
        for (int n = 0; n < 512; ++n) {
            for (int c = 0; c < 6; ++c) {
                const double v = sample(c, f * 512 + n);
                if (bits <= 16) {
                    in16[n * 6 + c] = static_cast<int16_t>(std::lrint(std::fmax(-32768, std::fmin(32767, v * 32768))));
                } else {
                    const double s = std::fmax(-8388608, std::fmin(8388607, v * 8388608));
                    in32[n * 6 + c] = static_cast<int32_t>(static_cast<uint32_t>(std::lrint(s)) << 8);
                }
            }
        }
        std::vector<uint8_t> burst(dts::kBurstBytes, 0xA5);
        dts::CDtsEncoder::EncodeFrame(state.get(), bits <= 16 ? static_cast<const void *>(in16.data()) : in32.data(),
                                      burst.data());
        out.bursts.push_back(std::move(burst));
        out.frameBits.push_back(state->BodyBits());
    }
    out.rewrites = state->Rewrites();
    return out;
}

inline void WriteCapture(const std::vector<std::vector<uint8_t>> &bursts, const std::string &path) {
    std::ofstream f(path, std::ios::binary);
    for (const auto &b : bursts)
        f.write(reinterpret_cast<const char *>(b.data()), static_cast<std::streamsize>(b.size()));
}

struct Decoded {
    int status = -1;
    std::string log;
    std::string frames;  // one "nb_samples,channels,layout" line per decoded frame
    int sampleRate = 0;
    std::vector<float> samples;  // interleaved FL FR FC LFE SL SR
    int Frames() const { return static_cast<int>(samples.size() / 6); }
    double At(int ch, int n) const { return samples[static_cast<size_t>(n) * 6 + ch]; }
};

// Decodes an S/PDIF capture (48 kHz 16-bit stereo words) with ffmpeg; another container when
// format names it ("dts": a plain DTS stream).
inline Decoded DecodeCapture(const std::string &path, const std::string &format = "spdif") {
    Decoded d;
    const std::string pcm = path + ".f32";
    d.log = Run(
        "ffmpeg -nostdin -hide_banner -v error -f " + format + " -i '" + path + "' -f f32le -acodec pcm_f32le -y '" + pcm + "'",
        &d.status);
    int st = 0;
    const std::string frames = Run("ffprobe -v error -f " + format + " -i '" + path +
                                       "' -show_entries frame=nb_samples,channels,channel_layout -of csv=p=0",
                                   &st);
    size_t start = 0;
    while (start < frames.size()) {
        size_t end = frames.find('\n', start);
        if (end == std::string::npos) end = frames.size();
        std::string line = frames.substr(start, end - start);
        while (!line.empty() && line.back() == ',') line.pop_back();
        if (!line.empty()) d.frames += line + "\n";
        start = end + 1;
    }
    d.sampleRate = std::atoi(
        Run("ffprobe -v error -f " + format + " -i '" + path + "' -show_entries stream=sample_rate -of csv=p=0", &st).c_str());
    decodetest::ReadFloats(pcm, &d.samples);
    std::remove(pcm.c_str());
    return d;
}

// Input L, R, C, LFE, Ls, Rs; decoder FL, FR, FC, LFE, SL, SR: the same order.
constexpr double kToneHz[6] = {440, 660, 1000, 30, 1500, 2500};

}  // namespace dtstest
