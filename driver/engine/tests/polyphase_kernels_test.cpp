// The 44.1 <-> 48 kHz converter kernels in one, four and eight lanes against the filter's formula
// evaluated here: every output is its table row over the input frames that end at its position,
// summed tap by tap in order, whatever the lane count, start phase or output count.
#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "mixer_rate_tables.h"
#include "polyphase_kernels.h"
#include "vector_lanes.h"

namespace {

struct Direction {
    const char *name;
    void (*kernel)(ULONG, const float *, const float *, LONG, ULONG, ULONG, PFLOAT, PFLOAT);
    const float *rows;
    unsigned phases, step, taps;
};

const Direction kDirections[] = {
    {"up to 48 kHz", PolyphaseUpTo48k, &kUpTo48kTable[0][0], UP_TO_48K_PHASES, UP_TO_48K_STEP, UP_TO_48K_TAPS},
    {"down to 44.1 kHz", PolyphaseDownTo441k, &kDownTo441kTable[0][0], DOWN_TO_441K_PHASES, DOWN_TO_441K_STEP,
     DOWN_TO_441K_TAPS},
};

float Scrambled(uint32_t n) {
    n = n * 2654435761u + 12345u;
    n ^= n >> 15;
    return float(int32_t(n % 65536u) - 32768);
}

TEST(PolyphaseKernels, EveryLaneCountGivesTheFormulaForEveryStartPhase) {
    constexpr LONG kFront = 40;
    constexpr ULONG kFrames = 300;
    std::vector<float> left(kFront + kFrames + 16), right(left.size());
    for (size_t i = 0; i < left.size(); ++i) left[i] = Scrambled(uint32_t(i)), right[i] = Scrambled(uint32_t(i) + 7777u);
    std::vector<ULONG> lanes = {1, 4};
    if (WideLanesAvailable()) lanes.push_back(8);
    for (const Direction &d : kDirections) {
        SCOPED_TRACE(d.name);
        for (ULONG phase = 0; phase < d.phases; ++phase) {
            // Counts that leave every remainder of eight and of four after the whole groups.
            for (ULONG count : {0u, 1u, 3u, 4u, 7u, 8u, 13u, 27u, 200u}) {
                const LONG position = LONG(phase % 5);
                for (ULONG n : lanes) {
                    std::vector<float> outLeft(count + 1, -1.0f), outRight(count + 1, -1.0f);
                    d.kernel(n, left.data() + kFront, right.data() + kFront, position, phase, count, outLeft.data(),
                             outRight.data());
                    size_t wrong = 0;
                    for (ULONG j = 0; j < count; ++j) {
                        const ULONG at = phase + j * d.step;
                        const float *row = d.rows + size_t(at % d.phases) * d.taps;
                        const LONG last = kFront + position + LONG(at / d.phases);
                        float wantLeft = 0.0f, wantRight = 0.0f;
                        for (unsigned t = 0; t < d.taps; ++t) {
                            wantLeft += row[t] * left[size_t(last - LONG(d.taps - 1) + LONG(t))];
                            wantRight += row[t] * right[size_t(last - LONG(d.taps - 1) + LONG(t))];
                        }
                        if (outLeft[j] != wantLeft || outRight[j] != wantRight) ++wrong;
                    }
                    EXPECT_EQ(wrong, 0u) << n << " lanes, phase " << phase << ", " << count << " outputs";
                    // Nothing past the outputs asked for is written.
                    EXPECT_EQ(outLeft[count], -1.0f);
                    EXPECT_EQ(outRight[count], -1.0f);
                }
            }
        }
    }
}

}  // namespace
