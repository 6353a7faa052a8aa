// The worker's frame loops on small rings: width conversions both ways, slots, channel order and
// the wrap at the ring's end.
#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "sample_transfer.h"

namespace {

using Bytes = std::vector<uint8_t>;

struct Conversion {
    const char *what;
    int from, to;  // bytes of the source and the target sample
    Bytes source, expected;
};

const Conversion kToRing[] = {
    {"16 on a 16-bit ring: copy", 2, 2, {0x34, 0x12}, {0x34, 0x12}},
    {"24 on 16: its upper 16 bits", 3, 2, {0x56, 0x34, 0x12}, {0x34, 0x12}},
    {"32 on 16: its upper 16 bits", 4, 2, {0x78, 0x56, 0x34, 0x12}, {0x34, 0x12}},
    {"24 on 32: value x 256", 3, 4, {0x56, 0x34, 0x12}, {0x00, 0x56, 0x34, 0x12}},
    {"32 on 32: copy", 4, 4, {0x78, 0x56, 0x34, 0x12}, {0x78, 0x56, 0x34, 0x12}},
    {"negative 24 on 16 truncates, no rounding", 3, 2, {0xFF, 0x7F, 0xFF}, {0x7F, 0xFF}},
    {"32 on a packed 24-bit ring: its upper 24 bits", 4, 3, {0x78, 0x56, 0x34, 0x12}, {0x56, 0x34, 0x12}},
    {"24 on a packed 24-bit ring: copy", 3, 3, {0x56, 0x34, 0x12}, {0x56, 0x34, 0x12}},
    {"16 on a packed 24-bit ring: value x 256", 2, 3, {0x34, 0x12}, {0x00, 0x34, 0x12}},
};

const Conversion kFromRing[] = {
    {"16-bit ring to 16: copy", 2, 2, {0x34, 0x12}, {0x34, 0x12}},
    {"16 to 24: value x 256", 2, 3, {0x34, 0x12}, {0x00, 0x34, 0x12}},
    {"16 to 32: value x 65536", 2, 4, {0x34, 0x12}, {0x00, 0x00, 0x34, 0x12}},
    {"24 to 24: copy", 3, 3, {0x56, 0x34, 0x12}, {0x56, 0x34, 0x12}},
    {"32 to 24: its upper 24 bits", 4, 3, {0x78, 0x56, 0x34, 0x12}, {0x56, 0x34, 0x12}},
    {"32 to 32: copy", 4, 4, {0x78, 0x56, 0x34, 0x12}, {0x78, 0x56, 0x34, 0x12}},
    {"negative 32 to 24 truncates", 4, 3, {0xFF, 0xFF, 0xFF, 0xFF}, {0xFF, 0xFF, 0xFF}},
};

TEST(SampleTransfer, OutputSamplesReachTheRingInItsWidth) {
    for (const Conversion &c : kToRing) {
        SCOPED_TRACE(c.what);
        Bytes host = c.source;
        Bytes ring(size_t(c.to) * 2, 0xEE);  // one mono frame, then a guard
        OutputFrames out{};
        out.source[0] = host.data();
        out.slot[0] = 0;
        out.count = 1;
        out.hostBytes = c.from;
        out.data = ring.data();
        out.dataSize = uint32_t(c.to);
        out.blockAlign = uint32_t(c.to);
        out.ringBytes = c.to;
        out.ringChannels = 1;
        EXPECT_EQ(WriteOutputFrames(out, 0, 1), 0u) << "wrapped to the start";
        EXPECT_EQ(Bytes(ring.begin(), ring.begin() + c.to), c.expected);
        EXPECT_EQ(Bytes(ring.begin() + c.to, ring.end()), Bytes(size_t(c.to), 0xEE));
        EXPECT_EQ(out.source[0], host.data() + c.from);
    }
}

TEST(SampleTransfer, RingSamplesReachTheHostInItsWidth) {
    for (const Conversion &c : kFromRing) {
        SCOPED_TRACE(c.what);
        Bytes ring = c.source;
        Bytes host(size_t(c.to) * 2, 0xEE);
        InputFrames in{};
        in.target[0] = host.data();
        in.count = 1;
        in.hostBytes = c.to;
        in.data = ring.data();
        in.dataSize = uint32_t(c.from);
        in.blockAlign = uint32_t(c.from);
        in.ringBytes = c.from;
        in.ringChannels = 1;
        EXPECT_EQ(ReadInputFrames(in, 0, 1), 0u);
        EXPECT_EQ(Bytes(host.begin(), host.begin() + c.to), c.expected);
        EXPECT_EQ(Bytes(host.begin() + c.to, host.end()), Bytes(size_t(c.to), 0xEE));
    }
}

// A four-frame ring of four 16-bit slots, written from its last frame on: the frames go to the end
// and on at the start, nothing beyond the ring is touched; slot 2 has no buffer and keeps its
// value, a slot beyond the ring's channels is skipped, and of two buffers on slot 0 the later wins.
TEST(SampleTransfer, OutputFramesWrapAtTheRingEndAndFillTheirSlots) {
    const int16_t first[3] = {11, 12, 13}, second[3] = {21, 22, 23}, late[3] = {31, 32, 33}, beyond[3] = {41, 42, 43};
    std::vector<int16_t> ring(4 * 4 + 4, 7);  // 4 frames and a guard frame
    OutputFrames out{};
    const int16_t *sources[] = {first, second, late, beyond};
    const int slots[] = {0, 1, 0, 5};
    for (int k = 0; k < 4; ++k) {
        out.source[k] = reinterpret_cast<const uint8_t *>(sources[k]);
        out.slot[k] = slots[k];
    }
    out.count = 4;
    out.hostBytes = 2;
    out.data = reinterpret_cast<uint8_t *>(ring.data());
    out.dataSize = 32;
    out.blockAlign = 8;
    out.ringBytes = 2;
    out.ringChannels = 4;
    EXPECT_EQ(WriteOutputFrames(out, 24, 3), 16u);
    const std::vector<int16_t> expected = {
        32, 22, 7, 7,  // frame 0: the second frame written
        33, 23, 7, 7,  // frame 1: the third
        7,  7,  7, 7,  // frame 2: untouched
        31, 21, 7, 7,  // frame 3: the first
        7,  7,  7, 7,  // guard
    };
    EXPECT_EQ(ring, expected);
}

// A stereo ring read from its last frame on: one input gets the left channel frame by frame; a
// third input on a two-channel ring gets silence.
TEST(SampleTransfer, InputFramesTakeRingChannelsInBufferOrderAcrossTheWrap) {
    const std::vector<int16_t> ring = {1, -1, 2, -2, 3, -3, 4, -4};
    struct Case {
        int count;
        std::vector<std::vector<int16_t>> expected;
    };
    const Case cases[] = {
        {1, {{4, 1, 2}}},
        {3, {{4, 1, 2}, {-4, -1, -2}, {0, 0, 0}}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.count);
        std::vector<std::vector<int16_t>> host(size_t(c.count), std::vector<int16_t>(3, 99));
        InputFrames in{};
        for (int k = 0; k < c.count; ++k) in.target[k] = reinterpret_cast<uint8_t *>(host[size_t(k)].data());
        in.count = c.count;
        in.hostBytes = 2;
        in.data = reinterpret_cast<const uint8_t *>(ring.data());
        in.dataSize = 16;
        in.blockAlign = 4;
        in.ringBytes = 2;
        in.ringChannels = 2;
        EXPECT_EQ(ReadInputFrames(in, 12, 3), 8u);
        EXPECT_EQ(host, c.expected);
    }
}

}  // namespace
