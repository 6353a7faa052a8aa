// Helpers shared by the AC-3 encoder tests: drive the encoder over a signal, pull the frames
// out of the bursts, read bit fields, and run an external decoder.
#pragma once

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "ac3_encoder.h"
#include "ffmpeg_decode_support.h"

namespace ac3test {

using decodetest::FfmpegPresent;
using decodetest::FitTone;
using decodetest::kPi;
using decodetest::ToneFit;

constexpr int kFrameWords = 1280;
constexpr int kFrameSamples = 1536;

struct Encoded {
    std::vector<std::vector<uint16_t>> bursts;  // every completed burst, kBurstWords each
    std::vector<ac3::Ac3Result> results;        // not filled by EncodeBlock; kept for callers
    std::vector<USHORT> statuses;
};

inline uint16_t BurstWord(const ac3::CAc3Encoder *e, int burst, int word) {
    const UCHAR *area = e->OutputArea() + burst * ac3::kBurstBytes;
    return static_cast<uint16_t>(area[2 * word] | (area[2 * word + 1] << 8));
}

// Encodes frames x 1536 samples; sample(channel, index) gives the 16-bit input.
inline Encoded EncodeSignal(int channels, int frames, const std::function<int16_t(int, int)> &sample) {
    ac3::CAc3Encoder *encoder = nullptr;
    EXPECT_EQ(ac3::CAc3Encoder::Create(&encoder), STATUS_SUCCESS);
    Encoded out;
    std::vector<SHORT> block(256 * channels);
    int burst = 1;
    for (int f = 0; f < frames; ++f) {
        for (int b = 0; b < 6; ++b) {
            for (int n = 0; n < 256; ++n) {
                for (int ch = 0; ch < channels; ++ch) {
                    block[n * channels + ch] = sample(ch, f * kFrameSamples + b * 256 + n);
                }
            }
            EXPECT_EQ(encoder->EncodeBlock(block.data(), channels), STATUS_SUCCESS);
            out.statuses.push_back(encoder->Status());
        }
        std::vector<uint16_t> words(ac3::kBurstWords);
        for (int w = 0; w < static_cast<int>(ac3::kBurstWords); ++w) {
            words[w] = BurstWord(encoder, burst, w);
        }
        out.bursts.push_back(std::move(words));
        burst ^= 1;
    }
    ac3::CAc3Encoder::Destroy(encoder);
    return out;
}

// The AC-3 frame inside a burst (after the four preamble words).
inline std::vector<uint16_t> FrameOf(const std::vector<uint16_t> &burst) {
    return std::vector<uint16_t>(burst.begin() + 4, burst.begin() + 4 + kFrameWords);
}

class BitReader {
public:
    BitReader(const std::vector<uint16_t> &words, size_t bit = 0) : words_(words), bit_(bit) {}
    uint32_t Get(int bits) {
        uint32_t v = 0;
        for (int i = 0; i < bits; ++i, ++bit_) {
            v = (v << 1) | ((words_[bit_ / 16] >> (15 - bit_ % 16)) & 1);
        }
        return v;
    }
    size_t Position() const { return bit_; }

private:
    const std::vector<uint16_t> &words_;
    size_t bit_;
};

// Bitwise polynomial division, independent of the encoder's tables.
inline uint16_t CrcBitwise(const uint16_t *words, size_t count) {
    uint32_t crc = 0;
    for (size_t i = 0; i < count; ++i) {
        for (int b = 15; b >= 0; --b) {
            const uint32_t in = (words[i] >> b) & 1;
            const uint32_t top = (crc >> 15) & 1;
            crc = (crc << 1) & 0xFFFF;
            if (top ^ in) {
                crc ^= 0x8005;
            }
        }
    }
    return static_cast<uint16_t>(crc);
}

inline std::string TempPath(const std::string &name) {
    return decodetest::TempPath("ac3", name);
}

inline void WriteAc3File(const Encoded &e, const std::string &path) {
    std::ofstream f(path, std::ios::binary);
    for (const auto &burst : e.bursts) {
        for (uint16_t w : FrameOf(burst)) {
            const char bytes[2] = {static_cast<char>(w >> 8), static_cast<char>(w & 0xFF)};
            f.write(bytes, 2);
        }
    }
}

struct Decoded {
    int status = -1;
    std::string log;  // ffmpeg's stderr
    int channels = 0;
    std::vector<float> samples;  // interleaved, decoder channel order
    int Frames() const { return channels ? static_cast<int>(samples.size()) / channels : 0; }
    double At(int ch, int n) const { return samples[static_cast<size_t>(n) * channels + ch]; }
};

// Decodes with ffmpeg's AC-3 decoder, verifying CRCs; output in the decoder's channel order.
inline Decoded DecodeWithFfmpeg(const std::string &input, int channels) {
    Decoded d;
    d.channels = channels;
    const std::string pcm = input + ".f32";
    const std::string log = input + ".log";
    const std::string cmd = "ffmpeg -nostdin -hide_banner -v error -err_detect crccheck -f ac3 -i '" + input +
                            "' -f f32le -acodec pcm_f32le -y '" + pcm + "' 2> '" + log + "'";
    d.status = std::system(cmd.c_str());
    std::ifstream lf(log);
    d.log.assign(std::istreambuf_iterator<char>(lf), std::istreambuf_iterator<char>());
    decodetest::ReadFloats(pcm, &d.samples);
    std::remove(pcm.c_str());
    std::remove(log.c_str());
    return d;
}

inline double Rms(const Decoded &d, int ch, int from, int count) {
    double sum = 0;
    for (int n = from; n < from + count; ++n) {
        sum += d.At(ch, n) * d.At(ch, n);
    }
    return std::sqrt(sum / count);
}

}  // namespace ac3test
