// The voice's kernels in four and eight lanes against the one-sample rules evaluated here: every
// output is its own formula bit for bit, in the lanes and in the tails after them.
#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "vector_lanes.h"
#include "voice_kernels.h"

namespace {

std::vector<ULONG> LaneCounts() {
    std::vector<ULONG> lanes = {4};
    if (WideLanesAvailable()) lanes.push_back(8);
    return lanes;
}

// Steps below, at and above one frame, start fractions across the range, counts with every
// remainder of eight; samples at both limits of the 16-bit range so the products are largest and
// negative sums show how they are divided.
TEST(VoiceKernels, LerpMono16IsTheTruncatingInterpolationAtEveryPosition) {
    std::vector<SHORT> held(2048);
    for (size_t i = 0; i < held.size(); ++i) {
        const uint32_t n = uint32_t(i) * 2654435761u;
        held[i] = i % 5 == 0 ? SHORT(-32768) : i % 7 == 0 ? SHORT(32767) : SHORT(int32_t(n >> 16) - 32768);
    }
    for (ULONG lanes : LaneCounts()) {
        for (ULONG step : {1u, 32768u, 65535u, 65536u, 71332u, 98304u, 131071u, 262144u}) {
            for (ULONG start : {0u, 1u, 32768u, 65535u}) {
                for (ULONG count : {0u, 1u, 5u, 8u, 15u, 128u, 147u}) {
                    // Exactly what the kernel may read, so that a sanitised run sees a read past it.
                    const ULONG last = count ? (start + (count - 1) * step) >> 16 : 0;
                    const std::vector<SHORT> readable(held.begin(), held.begin() + last + kLerpMono16ReadAhead);
                    std::vector<float> out(count + 1, 1234.5f);
                    const ULONG end = LerpMono16(lanes, readable.data(), start, step, count, out.data());
                    EXPECT_EQ(end, start + count * step);
                    size_t wrong = 0;
                    for (ULONG i = 0; i < count; ++i) {
                        const ULONG p = start + i * step;
                        const int64_t f = p & 0xFFFF, a = held[p >> 16], b = held[(p >> 16) + 1];
                        const int64_t sum = f * b + (65536 - f) * a;
                        const float want = float(sum >= 0 ? sum / 65536 : -((-sum) / 65536));
                        if (out[i] != want) ++wrong;
                    }
                    EXPECT_EQ(wrong, 0u) << lanes << " lanes, step " << step << ", start " << start << ", " << count;
                    EXPECT_EQ(out[count], 1234.5f);
                }
            }
        }
    }
}

// Each bus is stored into or added to as its own flag says, only over the frames asked for; a
// null bus is left out.
TEST(VoiceKernels, MixToBusPairStoresOrAddsEachBusOverItsFrames) {
    constexpr ULONG kFrames = 160;
    std::vector<float> source(kFrames);
    for (ULONG i = 0; i < kFrames; ++i) source[i] = float(int(i * 37 % 101) - 50) * 0.37f;
    for (ULONG lanes : LaneCounts()) {
        for (ULONG first : {0u, 3u, 8u}) {
            for (ULONG count : {0u, 1u, 7u, 9u, 17u, 150u}) {
                for (int flags = 0; flags < 4; ++flags) {
                    const BOOLEAN addFront = flags & 1, addRear = (flags >> 1) & 1;
                    std::vector<float> front(kFrames, 2.5f), rear(kFrames, -1.5f);
                    MixToBusPair(lanes, source.data(), 0.75f, -0.3f, first, count, front.data(), addFront, rear.data(),
                                 addRear);
                    size_t wrong = 0;
                    for (ULONG i = 0; i < kFrames; ++i) {
                        const bool in = i >= first && i < first + count;
                        const float f = in ? (addFront ? 2.5f + 0.75f * source[i] : 0.75f * source[i]) : 2.5f;
                        const float r = in ? (addRear ? -1.5f + -0.3f * source[i] : -0.3f * source[i]) : -1.5f;
                        if (front[i] != f || rear[i] != r) ++wrong;
                    }
                    EXPECT_EQ(wrong, 0u) << lanes << " lanes, first " << first << ", count " << count << ", flags "
                                         << flags;
                    std::vector<float> alone(kFrames, 2.5f);
                    MixToBusPair(lanes, source.data(), 0.75f, -0.3f, first, count, alone.data(), addFront, nullptr,
                                 addRear);
                    EXPECT_EQ(alone, front);
                }
            }
        }
    }
}

}  // namespace
