// The DTS encoder's frames as a standard decoder sees them, and the frame's fixed fields.
#include <gtest/gtest.h>

#include "dts_test_support.h"

using namespace dtstest;

namespace {

constexpr double kToneLevel = 0.25;  // -12 dBFS

double Tones(int ch, int n) {
    return kToneLevel * std::sin(2 * kPi * kToneHz[ch] * n / 48000);
}

uint16_t Word(const std::vector<uint8_t> &burst, int w) {
    return uint16_t(burst[2 * w] | (burst[2 * w + 1] << 8));
}

// Reads bits of the frame inside a burst (payload words are 16-bit, most significant bit first).
uint32_t FrameBits(const std::vector<uint8_t> &burst, int bit, int count) {
    uint32_t v = 0;
    for (int i = 0; i < count; ++i, ++bit) v = (v << 1) | ((Word(burst, 4 + bit / 16) >> (15 - bit % 16)) & 1);
    return v;
}

class DtsDecode : public ::testing::TestWithParam<int> {};

// Every burst is accepted as one 512-sample 5.1 frame at 48 kHz, and each input channel's tone
// comes back on its own channel at its level, with the others quiet.
TEST_P(DtsDecode, EachToneOnItsChannelAtItsLevel) {
    ASSERT_TRUE(FfmpegPresent()) << "ffmpeg not found; run scripts/setup.sh";
    const int frames = 60;
    const Encoded e = EncodeSignal(GetParam(), frames, Tones);
    const std::string path = TempPath("tones_" + std::to_string(GetParam()) + ".spdif");
    WriteCapture(e.bursts, path);
    const Decoded d = DecodeCapture(path);
    std::remove(path.c_str());
    ASSERT_EQ(d.status, 0) << d.log;
    EXPECT_EQ(d.log, "");
    EXPECT_EQ(d.sampleRate, 48000);
    std::string expected;
    for (int f = 0; f < frames; ++f) expected += "512,6,5.1(side)\n";
    EXPECT_EQ(d.frames, expected);
    ASSERT_EQ(d.Frames(), frames * 512);

    const int from = 4096, count = d.Frames() - from;
    for (int ch = 0; ch < 6; ++ch) {
        SCOPED_TRACE(ch);
        const ToneFit own = FitTone(d, ch, kToneHz[ch], from, count);
        EXPECT_NEAR(20 * std::log10(own.amplitude / kToneLevel), 0.0, 0.5);
        if (ch != 3) {
            EXPECT_GE(own.SnrDb(), 26.0);
        }
        for (int other = 0; other < 6; ++other) {
            if (other == ch) continue;
            const ToneFit leak = FitTone(d, ch, kToneHz[other], from, count);
            EXPECT_LT(20 * std::log10(leak.amplitude / kToneLevel), -40.0) << "tone of input " << other;
        }
    }
}

INSTANTIATE_TEST_SUITE_P(InputWidths, DtsDecode, ::testing::Values(16, 24),
                         [](const ::testing::TestParamInfo<int> &info) { return std::to_string(info.param) + "Bit"; });

TEST(DtsDecodeSilence, DigitalSilenceDecodesToSilence) {
    ASSERT_TRUE(FfmpegPresent()) << "ffmpeg not found; run scripts/setup.sh";
    const Encoded e = EncodeSignal(16, 8, [](int, int) { return 0.0; });
    const std::string path = TempPath("silence.spdif");
    WriteCapture(e.bursts, path);
    const Decoded d = DecodeCapture(path);
    std::remove(path.c_str());
    ASSERT_EQ(d.status, 0) << d.log;
    ASSERT_EQ(d.Frames(), 8 * 512);
    double peak = 0;
    for (float v : d.samples) peak = std::fmax(peak, std::fabs(v));
    EXPECT_LT(peak, 1e-3);
}

// Fixed burst and header fields, the input width in PCMR, and frames that stay within their
// declared size for quiet, tonal and full-scale noise input (the worst case for the allocation).
TEST(DtsFrames, FieldsAndSizesForEverySignal) {
    struct Case {
        const char *name;
        int bits;
        std::function<double(int, int)> sample;
        uint32_t pcmr;
    };
    uint32_t seed = 1;
    auto noise = [&seed](int, int) {
        seed = seed * 1103515245u + 12345u;
        return (static_cast<int>(seed >> 8 & 0xFFFF) - 32768) / 32768.0;
    };
    const Case cases[] = {
        {"silence16", 16, [](int, int) { return 0.0; }, 0},
        {"tones16", 16, Tones, 0},
        {"noise16", 16, noise, 0},
        {"tones24", 24, Tones, 6},
        {"noise24", 24, noise, 6},
        {"width20", 20, Tones, 6},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        const Encoded e = EncodeSignal(c.bits, 12, c.sample);
        for (size_t f = 0; f < e.bursts.size(); ++f) {
            const auto &b = e.bursts[f];
            ASSERT_EQ(Word(b, 0), 0xF872);
            ASSERT_EQ(Word(b, 1), 0x4E1F);
            ASSERT_EQ(Word(b, 2), 0x000B);
            ASSERT_EQ(Word(b, 3), 2032 * 8);
            ASSERT_EQ(Word(b, 4), 0x7FFE);
            ASSERT_EQ(Word(b, 5), 0x8001);
            ASSERT_EQ(Word(b, 6), 0xFC3C);
            EXPECT_EQ(FrameBits(b, 46, 14) + 1, dts::kFrameBytes);
            EXPECT_EQ(FrameBits(b, 95, 3), c.pcmr);
            ASSERT_LE(e.frameBits[f], dts::kFrameBits);
            // Frame byte k travels in the low or high half of payload word k / 2: burst byte 8 + (k ^ 1).
            for (size_t k = dts::kFrameBytes; k < b.size() - 8; ++k) ASSERT_EQ(b[8 + (k ^ 1)], 0) << "frame byte " << k;
        }
    }
}

}  // namespace
