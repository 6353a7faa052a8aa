// Float planes into device samples in every output width, and the output-tap input added into
// converted frames with saturation.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <vector>

#include "output_convert.h"

namespace {

struct SampleCase {
    float in;
    int out16;
    int out24;
    float outFloat;
};

// Halves round away from zero in 16 bits; 24 bits truncate toward zero after x256; both saturate.
const SampleCase kSamples[] = {
    {0.0f, 0, 0, 0.0f},
    {0.5f, 1, 128, 0.5f / 32768},
    {-0.5f, -1, -128, -0.5f / 32768},
    {0.49f, 0, 125, 0.49f / 32768},
    // The float just below one half: x + 0.5 rounded to float would give 1.
    {0.49999997f, 0, 127, 0.49999997f / 32768},
    {-0.49999997f, 0, -127, -0.49999997f / 32768},
    {-1.5f, -2, -384, -1.5f / 32768},
    {2.5f, 3, 640, 2.5f / 32768},
    {100.3f, 100, 25676, 100.3f / 32768},
    {-100.3f, -100, -25676, -100.3f / 32768},
    {16384.0f, 16384, 4194304, 0.5f},
    {32766.6f, 32767, 8388249, 32766.6f / 32768},
    {32767.0f, 32767, 8388352, 32767.0f / 32768},
    {32767.4f, 32767, 8388454, 32767.4f / 32768},
    {32768.0f, 32767, 8388607, 1.0f},
    {40000.0f, 32767, 8388607, 1.0f},
    {-32767.6f, -32768, -8388505, -32767.6f / 32768},
    {-32768.0f, -32768, -8388608, -1.0f},
    {-40000.0f, -32768, -8388608, -1.0f},
};

TEST(OutputConvert, SampleRulesPerWidth) {
    for (const SampleCase &c : kSamples) {
        SCOPED_TRACE(c.in);
        EXPECT_EQ(ConvertSample16(c.in), c.out16);
        EXPECT_EQ(ConvertSample24(c.in), c.out24);
        EXPECT_FLOAT_EQ(ConvertSampleFloat(c.in), c.outFloat);
    }
}

int32_t Le32(const UCHAR *p) {
    return int32_t(uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24);
}

// Each width code lays the same samples out as its container says, interleaved by the output map,
// starting at the first frame asked for.
TEST(OutputConvert, InterleavesEveryWidthThroughTheChannelMap) {
    // Staging buffers in internal order; output channel j carries internal channel map[j].
    float staging[4][3] = {
        {1.0f, -0.5f, 40000.0f}, {2.0f, 16384.0f, -40000.0f}, {3.0f, 0.5f, 7.0f}, {4.0f, 5.0f, 6.0f}};
    PFLOAT planes[4] = {staging[0], staging[1], staging[2], staging[3]};
    const ULONG map[3] = {2, 0, 1};
    for (ULONG width : {0u, 1u, 2u, 3u, 4u, 5u}) {
        SCOPED_TRACE(width);
        const ULONG sampleBytes = OutputSampleBytes(width);
        EXPECT_EQ(sampleBytes, width == 0 ? 2u : width == 1 ? 3u : 4u);
        std::vector<UCHAR> out(2 * 3 * sampleBytes + 1, 0xAB);
        ConvertOutput(planes, map, 3, width, 1, 2, out.data());
        EXPECT_EQ(out.back(), 0xAB) << "nothing written past the segment";
        for (ULONG frame = 0; frame < 2; ++frame) {
            for (ULONG j = 0; j < 3; ++j) {
                const float x = staging[map[j]][1 + frame];
                const UCHAR *p = out.data() + (frame * 3 + j) * sampleBytes;
                switch (width) {
                    case 0:
                        EXPECT_EQ(int16_t(p[0] | p[1] << 8), ConvertSample16(x));
                        break;
                    case 1:
                        EXPECT_EQ(int32_t(uint32_t(p[0] | p[1] << 8 | p[2] << 16) << 8) >> 8, ConvertSample24(x));
                        break;
                    case 2:
                    case 4:
                        EXPECT_EQ(p[0], 0);
                        EXPECT_EQ(Le32(p), ConvertSample24(x) * 256);
                        break;
                    case 3:
                        EXPECT_EQ(Le32(p), ConvertSample24(x));
                        break;
                    case 5: {
                        float f;
                        std::memcpy(&f, p, 4);
                        EXPECT_EQ(f, ConvertSampleFloat(x));
                        break;
                    }
                }
            }
        }
    }
    // A concrete look at one frame: frame 1 is {map 2 -> 0.5, map 0 -> -0.5, map 1 -> 16384}.
    UCHAR bytes16[6];
    ConvertOutput(planes, map, 3, 0, 1, 1, bytes16);
    const UCHAR expected16[6] = {0x01, 0x00, 0xFF, 0xFF, 0x00, 0x40};
    EXPECT_EQ(std::memcmp(bytes16, expected16, 6), 0);
    UCHAR bytes24[9];
    ConvertOutput(planes, map, 3, 1, 1, 1, bytes24);
    const UCHAR expected24[9] = {0x80, 0x00, 0x00, 0x80, 0xFF, 0xFF, 0x00, 0x00, 0x40};
    EXPECT_EQ(std::memcmp(bytes24, expected24, 9), 0);
}

// The rules as the device formats state them, evaluated here in double precision.
int64_t Rule16(float x) {
    if (x >= 32767.0f) return 32767;
    if (x <= -32768.0f) return -32768;
    return x >= 0 ? int64_t(double(x) + 0.5) : int64_t(double(x) - 0.5);
}
int64_t Rule24(float x) {
    const double y = 256.0 * double(x);
    if (y >= 8388607.0) return 8388607;
    if (y <= -8388608.0) return -8388608;
    return int64_t(y);
}

// Long segments in every width: each sample is its rule's value, whether it falls in the lanes of
// a piece, in the tail of a piece or in the last short piece. The values are every half-way point
// of the 16-bit range with its float neighbours on both sides, the limits and what lies beyond.
TEST(OutputConvert, EverySampleOfALongSegmentFollowsItsRule) {
    std::vector<float> values;
    for (int k = -32769; k <= 32767; k += 7) {
        const float half = float(k) + 0.5f;
        values.push_back(half);
        values.push_back(std::nextafter(half, 0.0f));
        values.push_back(std::nextafter(half, half < 0 ? -1e9f : 1e9f));
        values.push_back(float(k) + 0.25f);
    }
    for (float v : {0.0f, -0.0f, 32766.5f, 32767.0f, 32767.49f, 32768.0f, -32768.0f, -32768.5f, 1e9f, -1e9f})
        values.push_back(v);
    // Planes read through a map, so every output channel sees a different sample; channel counts
    // with a frame of whole words (2, 4, 6, 8) and without (3, 5), and more than eight.
    for (ULONG channels : {2u, 3u, 4u, 5u, 6u, 8u, 10u}) {
        SCOPED_TRACE(testing::Message() << channels << " channels");
        const ULONG frames = ULONG(values.size() / channels);
        std::vector<std::vector<float>> planes(channels);
        for (ULONG c = 0; c < channels; ++c) {
            planes[c].resize(frames + 5);
            for (ULONG i = 0; i < frames; ++i) planes[c][5 + i] = values[(i * channels + c * 7) % values.size()];
        }
        std::vector<PFLOAT> staging(channels);
        std::vector<ULONG> map(channels);
        for (ULONG c = 0; c < channels; ++c) staging[c] = planes[c].data(), map[c] = (c + 1) % channels;
        for (ULONG width : {0u, 1u, 2u, 3u, 4u, 5u}) {
            SCOPED_TRACE(width);
            const ULONG bytes = OutputSampleBytes(width);
            // One byte beyond the frames shows nothing is written past them.
            std::vector<UCHAR> out(frames * channels * bytes + 1, 0xA5);
            ConvertOutput(staging.data(), map.data(), channels, width, 5, frames, out.data());
            EXPECT_EQ(out.back(), 0xA5);
            size_t wrong = 0;
            for (ULONG i = 0; i < frames; ++i) {
                for (ULONG j = 0; j < channels; ++j) {
                    const float x = planes[map[j]][5 + i];
                    const UCHAR *p = &out[(i * channels + j) * bytes];
                    int64_t got = 0, want = 0;
                    switch (width) {
                        case 0:
                            got = int16_t(p[0] | p[1] << 8), want = Rule16(x);
                            break;
                        case 1:
                            got = int32_t(uint32_t(p[0] | p[1] << 8 | p[2] << 16) << 8) >> 8, want = Rule24(x);
                            break;
                        case 2:
                        case 4:
                            got = Le32(p), want = Rule24(x) * 256;
                            break;
                        case 3:
                            got = Le32(p), want = Rule24(x);
                            break;
                        case 5: {
                            float f;
                            std::memcpy(&f, p, 4);
                            const float expected =
                                x >= 32768.0f ? 1.0f : x <= -32768.0f ? -1.0f : x * (1.0f / 32768.0f);
                            got = f == expected;
                            want = 1;
                            break;
                        }
                    }
                    if (got != want && ++wrong <= 5) ADD_FAILURE() << "frame " << i << " channel " << j << " of " << x;
                }
            }
            EXPECT_EQ(wrong, 0u);
        }
    }
}

struct TapCase {
    ULONG width;
    int64_t ring;  // value already converted in the ring, channels 0 and 1
    int64_t tap;
    int64_t sum;
};

const TapCase kTapCases[] = {
    {0, 1000, -300, 700},
    {0, 32767, 32767, 32767},  // two full-scale samples saturate, never wrap
    {0, -32768, -32768, -32768},
    {0, 20000, 20000, 32767},
    {1, 8388000, 1000, 8388607},
    {1, -8388000, -1000, -8388608},
    {1, -5, 3, -2},
    {2, 2147483392, 2147483392, 2147483647},
    {2, -2147483392, -2147483392, -2147483647},  // the negative limit is -2147483647
    {2, 256, -512, -256},
    {3, -8388608, -8388608, -16777216},
};

void Store(UCHAR *p, ULONG width, int64_t v) {
    const ULONG bytes = OutputSampleBytes(width);
    for (ULONG i = 0; i < bytes; ++i) p[i] = UCHAR(uint64_t(v) >> (8 * i));
}

int64_t Load(const UCHAR *p, ULONG width) {
    if (width == 0) return int16_t(p[0] | p[1] << 8);
    if (width == 1) return int32_t(uint32_t(p[0] | p[1] << 8 | p[2] << 16) << 8) >> 8;
    return Le32(p);
}

// The tap goes into output channels 0 and 1 of each frame; the other channels stay as they are.
TEST(OutputConvert, OutputTapAddSaturatesPerWidth) {
    for (const TapCase &c : kTapCases) {
        SCOPED_TRACE(testing::Message() << "width " << c.width << " ring " << c.ring << " tap " << c.tap);
        const ULONG channels = 3, frames = 2, bytes = OutputSampleBytes(c.width);
        std::vector<UCHAR> ring(frames * channels * bytes);
        for (ULONG f = 0; f < frames; ++f) {
            Store(&ring[(f * channels + 0) * bytes], c.width, c.ring);
            Store(&ring[(f * channels + 1) * bytes], c.width, c.ring);
            Store(&ring[(f * channels + 2) * bytes], c.width, 77);
        }
        // The right side gets the tap on its second frame only.
        SHORT left16[2] = {SHORT(c.tap), SHORT(c.tap)}, right16[2] = {0, SHORT(c.tap)};
        LONG left32[2] = {LONG(c.tap), LONG(c.tap)}, right32[2] = {0, LONG(c.tap)};
        const void *left = c.width == 0 ? static_cast<const void *>(left16) : left32;
        const void *right = c.width == 0 ? static_cast<const void *>(right16) : right32;
        AddOutputTap(ring.data(), channels, c.width, left, right, frames);
        for (ULONG f = 0; f < frames; ++f) {
            EXPECT_EQ(Load(&ring[(f * channels + 0) * bytes], c.width), c.sum);
            EXPECT_EQ(Load(&ring[(f * channels + 1) * bytes], c.width), f == 0 ? c.ring : c.sum);
            EXPECT_EQ(Load(&ring[(f * channels + 2) * bytes], c.width), 77);
        }
    }
}

}  // namespace
