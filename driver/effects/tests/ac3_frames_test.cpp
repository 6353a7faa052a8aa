// The exact frames the encoder makes from a fixed varied input. Speed work on the transform, the
// exponent and mantissa loops or the bit-allocation search must keep every bit: these checksums
// were taken before any of it.
#include "ac3_signal.h"
#include "ac3_test_support.h"

using namespace ac3test;

namespace {

uint64_t Fnv1a(const Encoded &e) {
    uint64_t h = 0xCBF29CE484222325ull;
    for (const auto &burst : e.bursts) {
        for (uint16_t w : burst) {
            for (int b = 0; b < 2; ++b) {
                h ^= (w >> (8 * b)) & 0xFF;
                h *= 0x100000001B3ull;
            }
        }
    }
    return h;
}

}  // namespace

TEST(Ac3Frames, VariedInputCodesToTheSameBits) {
    struct Case {
        int channels;
        uint64_t checksum;
    } cases[] = {
        {2, 0x897534c8513f9d8aull},
        {4, 0xaea9f66bb907ff08ull},
        {6, 0x417045257a703ad8ull},
    };
    // Two passes over the signal's six segments.
    const int frames = 2 * ac3signal::kSegments * ac3signal::kSegmentSamples / kFrameSamples;
    for (const Case &c : cases) {
        SCOPED_TRACE(c.channels);
        const Encoded e = EncodeSignal(c.channels, frames, ac3signal::Sample);
        for (USHORT status : e.statuses) {
            ASSERT_EQ(status, ac3::kStatusOk);
        }
        EXPECT_EQ(Fnv1a(e), c.checksum) << std::hex << "0x" << Fnv1a(e);
    }
}
