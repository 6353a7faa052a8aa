#include <gtest/gtest.h>

#include <cstdio>
#include <numeric>
#include <string>

#include "km/control.h"
#include "src.h"
#include "src_test_support.h"

namespace {

struct RatePair {
    ULONG in;
    ULONG out;
    double minFittedSnr;
};

// The 8 kHz pairs run the six-fold stage, whose first image (7 kHz for a 1 kHz tone) its table
// holds 66 dB down. The doubling and quadrupling stages leave the tone's images at their tables'
// stop-band level, about 60 dB down, and the quadrupler's phases differ in gain by 0.2 %.
const RatePair kPairs[] = {
    {192000, 96000, 70}, {192000, 48000, 70}, {192000, 44100, 70}, {96000, 192000, 61}, {96000, 48000, 70},
    {96000, 44100, 70},  {48000, 96000, 59},  {48000, 192000, 56}, {48000, 44100, 70},  {44100, 48000, 70},
    {44100, 96000, 59},  {44100, 192000, 56}, {8000, 48000, 64},   {8000, 44100, 64},
};

std::string PairName(const ::testing::TestParamInfo<RatePair> &info) {
    return std::to_string(info.param.in) + "To" + std::to_string(info.param.out);
}

class ConverterPair : public ::testing::TestWithParam<RatePair> {};

TEST_P(ConverterPair, KeepsTheExactLongRunRatio) {
    const RatePair pair = GetParam();
    const ULONG g = std::gcd(pair.in, pair.out);
    const size_t inPeriod = pair.in / g, outPeriod = pair.out / g;
    ConverterRig rig(pair.in, 16, pair.out, 16, 1 << 20);
    ASSERT_EQ(rig.setStatus, STATUS_SUCCESS);
    std::vector<int16_t> input = Tone(pair.in, 1000, 16384, inPeriod);
    size_t total = 0;
    for (int k = 0; k < 40; ++k) {
        size_t out = Stream(rig, input, {inPeriod}).size() / 4;
        if (k > 0) {
            EXPECT_EQ(out, outPeriod) << "period " << k;
        }
        total += out;
    }
    EXPECT_NEAR(double(total), 40.0 * double(outPeriod), double(outPeriod));
}

TEST_P(ConverterPair, ConvertsAToneCleanly) {
    const RatePair pair = GetParam();
    ConverterRig rig(pair.in, 16, pair.out, 16, 1 << 20);
    ASSERT_EQ(rig.setStatus, STATUS_SUCCESS);
    std::vector<int16_t> input = Tone(pair.in, 1000, 16384, pair.in / 2);  // half a second, -6 dBFS
    std::vector<uint8_t> out = Stream(rig, input, {pair.in / 100});
    ToneFit fit = FitTone(out, pair.out, 1000, 16384, pair.out / 20);
    printf("[ SNR ] %6u -> %6u Hz: plain %.1f dB, gain fitted %.1f dB (gain %.5f)\n", pair.in, pair.out, fit.plainSnr,
           fit.fittedSnr, fit.gain);
    RecordProperty("plain_snr_db", std::to_string(fit.plainSnr));
    RecordProperty("fitted_snr_db", std::to_string(fit.fittedSnr));
    EXPECT_GE(fit.fittedSnr, pair.minFittedSnr);
    EXPECT_NEAR(fit.gain, 1.0, 0.01);
}

TEST_P(ConverterPair, OutputDoesNotDependOnBlockSizes) {
    const RatePair pair = GetParam();
    std::vector<int16_t> input = Tone(pair.in, 997, 20000, pair.in / 5);
    for (size_t i = 0; i < input.size(); i += 7) input[i] = int16_t(i * 2654435761u >> 17);  // not only a tone
    ConverterRig whole(pair.in, 16, pair.out, 16, 1 << 20);
    ConverterRig pieces(pair.in, 16, pair.out, 16, 1 << 20);
    std::vector<uint8_t> reference = Stream(whole, input, {input.size()});
    std::vector<uint8_t> split = Stream(pieces, input, {1, 2, 3, 31, 64, 127, 500, 5, 1000, 17});
    ASSERT_EQ(reference.size(), split.size());
    EXPECT_TRUE(reference == split);
}

INSTANTIATE_TEST_SUITE_P(Chains, ConverterPair, ::testing::ValuesIn(kPairs), PairName);

struct WidthCase {
    const char *name;
    ULONG inBits;
    ULONG outBits;
    std::vector<uint8_t> input;     // two frames
    std::vector<uint8_t> expected;  // what the ring receives
};

class EqualRates : public ::testing::TestWithParam<WidthCase> {};

TEST_P(EqualRates, ConvertWidthsOnly) {
    const WidthCase &c = GetParam();
    // A ring a little larger than one block's output: the second block wraps at its end.
    const LONG ringBytes = LONG(c.expected.size()) + 3;
    ConverterRig rig(48000, c.inBits, 48000, c.outBits, ringBytes);
    ASSERT_EQ(rig.setStatus, STATUS_SUCCESS);
    for (int block = 0; block < 2; ++block) {
        LONG start = rig.ring.WriteOffset;
        rig.object->Process(const_cast<uint8_t *>(c.input.data()), 2);
        EXPECT_EQ(rig.ring.WriteOffset, LONG((start + c.expected.size()) % size_t(ringBytes)));
        for (size_t i = 0; i < c.expected.size(); ++i)
            EXPECT_EQ(rig.storage[(size_t(start) + i) % size_t(ringBytes)], c.expected[i])
                << "block " << block << " byte " << i;
    }
}

const WidthCase kWidths[] = {
    {"Same16", 16, 16, {1, 2, 3, 4, 5, 6, 7, 8}, {1, 2, 3, 4, 5, 6, 7, 8}},
    {"From32To16KeepsTheUpperHalf",
     32,
     16,
     {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 0x96},
     {3, 4, 7, 8, 11, 12, 15, 0x96}},
    {"From32To24KeepsTheUpperThreeBytes",
     32,
     24,
     {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 0x96},
     {2, 3, 4, 6, 7, 8, 10, 11, 12, 14, 15, 0x96}},
    {"From16To24", 16, 24, {1, 2, 3, 0x84, 5, 6, 7, 8}, {0, 1, 2, 0, 3, 0x84, 0, 5, 6, 0, 7, 8}},
    {"From16To32", 16, 32, {1, 2, 3, 0x84, 5, 6, 7, 8}, {0, 0, 1, 2, 0, 0, 3, 0x84, 0, 0, 5, 6, 0, 0, 7, 8}},
};

INSTANTIATE_TEST_SUITE_P(Widths, EqualRates, ::testing::ValuesIn(kWidths),
                         [](const ::testing::TestParamInfo<WidthCase> &info) { return std::string(info.param.name); });

TEST(SampleRateConverter, UnsupportedPairsAreAcceptedAndConvertNothing) {
    const ULONG pairs[][2] = {{96000, 88200}, {88200, 48000}, {48000, 176400}, {48000, 8000}, {192000, 8000}};
    for (const auto &pair : pairs) {
        ConverterRig rig(pair[0], 16, pair[1], 16, 4096);
        EXPECT_EQ(rig.setStatus, STATUS_SUCCESS) << pair[0] << " -> " << pair[1];
        rig.ring.WriteOffset = 100;
        std::vector<int16_t> input = Tone(pair[0], 1000, 16384, 256);
        for (int k = 0; k < 3; ++k) EXPECT_EQ(rig.object->Process(input.data(), 256), STATUS_SUCCESS);
        EXPECT_EQ(rig.ring.WriteOffset, 100);
        EXPECT_EQ(rig.storage, std::vector<uint8_t>(4096, 0xA5));
    }
}

TEST(SampleRateConverter, RefusesAnInputRateOutsideItsList) {
    ConverterRig rig(22050, 16, 48000, 16, 4096);
    EXPECT_EQ(rig.setStatus, STATUS_INSUFFICIENT_RESOURCES);
}

TEST(SampleRateConverter, RefusesShortRecordsAndRingsWithoutRoomForAFrame) {
    ConverterRig rig(48000, 16, 44100, 16, 4096);
    IDspObject *fresh = nullptr;
    ASSERT_EQ(CreateSampleRateConverter(&fresh, nullptr), STATUS_SUCCESS);
    SrcConfigRecord config{&rig.ring, {1, 2, 48000, 192000, 4, 16}};
    EXPECT_EQ(fresh->Set(&config, 23, nullptr), STATUS_INSUFFICIENT_RESOURCES);
    SrcOutputDescriptor tiny = rig.ring;
    tiny.RingSize = 3;
    config.Output = &tiny;
    EXPECT_EQ(fresh->Set(&config, sizeof(config), nullptr), STATUS_INVALID_PARAMETER);
    tiny.RingSize = 4096;
    tiny.Format.wBitsPerSample = 0;
    EXPECT_EQ(fresh->Set(&config, sizeof(config), nullptr), STATUS_INVALID_PARAMETER);
    // Nothing was kept: a good record still configures it.
    config.Output = &rig.ring;
    EXPECT_EQ(fresh->Set(&config, sizeof(config), nullptr), STATUS_SUCCESS);
    EXPECT_EQ(fresh->Release(), 0u);
}

TEST(SampleRateConverter, ASecondSetKeepsTheFirstConfiguration) {
    ConverterRig rig(48000, 16, 48000, 16, 4096);
    SrcOutputDescriptor other = rig.ring;
    other.Format.wBitsPerSample = 32;
    SrcConfigRecord config{&other, {1, 2, 44100, 176400, 4, 16}};
    EXPECT_EQ(rig.object->Set(&config, sizeof(config), nullptr), STATUS_SUCCESS);
    int16_t frames[4] = {1, 2, 3, 4};
    rig.object->Process(frames, 2);
    EXPECT_EQ(rig.ring.WriteOffset, 8);  // 16-bit copy into the first ring
    EXPECT_EQ(other.WriteOffset, 0);
}

TEST(SampleRateConverter, FullScaleSaturatesInsteadOfWrapping) {
    std::vector<int16_t> input(2 * 4000, 32767);
    for (size_t i = 1; i < input.size(); i += 2) input[i] = -32768;
    ConverterRig rig16(48000, 16, 96000, 16, 1 << 16);
    std::vector<uint8_t> out = Stream(rig16, input, {400});
    size_t atLimit = 0;
    for (size_t i = 400 * 4; i + 3 < out.size(); i += 4) {
        int16_t l, r;
        memcpy(&l, &out[i], 2);
        memcpy(&r, &out[i + 2], 2);
        ASSERT_GT(l, 30000);
        ASSERT_LT(r, -30000);
        atLimit += (l == 32767) + (r == -32768);
    }
    EXPECT_GT(atLimit, out.size() / 4);  // the 1.001 gain pushes the settled output past full scale

    ConverterRig rig24(48000, 16, 96000, 24, 6 * 8192);
    out = Stream(rig24, input, {400});
    const uint8_t *last = &out[out.size() - 6];
    EXPECT_EQ(last[0] | last[1] << 8 | last[2] << 16, 0x7FFFFF);
    EXPECT_EQ(last[3] | last[4] << 8 | last[5] << 16, 0x800000);
}

// A 24-bit frame is 6 bytes: a ring whose size is no multiple of 6 splits a frame at its end.
TEST(SampleRateConverter, FramesThatStraddleTheRingEndWrapWithoutOverrunningIt) {
    std::vector<int16_t> input = Tone(48000, 1000, 16384, 4800);
    ConverterRig big(48000, 16, 96000, 24, 1 << 20);
    ConverterRig small(48000, 16, 96000, 24, 1000, 64);
    // 166 whole frames fit the small ring; blocks of 40 frames give 80.
    std::vector<uint8_t> reference = Stream(big, input, {40});
    std::vector<uint8_t> wrapped = Stream(small, input, {40});
    EXPECT_EQ(reference, wrapped);
    for (size_t i = 1000; i < small.storage.size(); ++i) ASSERT_EQ(small.storage[i], 0xA5) << "past the ring at " << i;
}

TEST(SampleRateConverter, ABlockBeyondTheFirstStageConvertsOnlyItsNewestFrames) {
    const LONG ringBytes = 4096;  // 1024 frames: the doubling stage takes (1024 / 2 + 2) / 4 * 4 = 512
    const size_t capacity = 512;
    std::vector<int16_t> tail = Tone(48000, 1000, 16384, capacity);
    std::vector<int16_t> block(2 * 100, 30000);
    block.insert(block.end(), tail.begin(), tail.end());
    ConverterRig oversized(48000, 16, 96000, 16, ringBytes);
    ConverterRig exact(48000, 16, 96000, 16, ringBytes);
    oversized.object->Process(block.data(), ULONG(block.size() / 2));
    exact.object->Process(tail.data(), ULONG(capacity));
    EXPECT_EQ(oversized.ring.WriteOffset, exact.ring.WriteOffset);
    EXPECT_EQ(oversized.storage, exact.storage);
}

TEST(SampleRateConverter, ResetForgetsTheHistory) {
    std::vector<int16_t> input = Tone(44100, 1000, 16384, 2000);
    ConverterRig used(44100, 16, 48000, 16, 1 << 16);
    ConverterRig fresh(44100, 16, 48000, 16, 1 << 16);
    Stream(used, input, {441});
    used.object->Reset();
    used.ring.WriteOffset = 0;
    EXPECT_EQ(Stream(used, input, {441}), Stream(fresh, input, {441}));
}

TEST(SampleRateConverter, ThirtyTwoBitInputIsReadAtSixteenBitScale) {
    std::vector<int16_t> input16 = Tone(48000, 1000, 16384, 2000);
    std::vector<int32_t> input32(input16.size());
    for (size_t i = 0; i < input16.size(); ++i) input32[i] = int32_t(input16[i]) * 65536;
    ConverterRig a(48000, 16, 44100, 16, 1 << 16);
    ConverterRig b(48000, 32, 44100, 16, 1 << 16);
    a.object->Process(input16.data(), 2000);
    b.object->Process(input32.data(), 2000);
    EXPECT_EQ(a.storage, b.storage);
}

TEST(SampleRateConverterDeathTest, CallerErrorsReachTheAssertion) {
    IDspObject *object = nullptr;
    ASSERT_EQ(CreateSampleRateConverter(&object, nullptr), STATUS_SUCCESS);
    int16_t frames[4] = {};
    EXPECT_DEATH(object->Process(frames, 2), "OutputBuf");
    EXPECT_DEATH(object->QueryInterface(IID_IDspObject, nullptr), "Object");
    PVOID other = reinterpret_cast<PVOID>(1);
    EXPECT_EQ(object->QueryInterface(IID_IMiniport, &other), STATUS_INVALID_PARAMETER);
    EXPECT_EQ(other, nullptr);
    EXPECT_EQ(object->SetValues(nullptr, nullptr, 0), STATUS_NOT_IMPLEMENTED);
    EXPECT_EQ(object->Get(nullptr, 0, nullptr), STATUS_NOT_IMPLEMENTED);
    EXPECT_EQ(object->Release(), 0u);
}

TEST(SampleRateConverter, FailedAllocationsLeaveNothingBehind) {
    // The converter, its output planes, then each stage (last first) and its two blocks.
    for (uint64_t n = 1; n <= 7; ++n) {
        uint64_t mark = km::pool::Mark();
        uint64_t failures = km::pool::InjectedFailures();
        km::pool::FailNthAllocation(n);
        {
            ConverterRig rig(44100, 16, 192000, 16, 8192);
            ASSERT_EQ(km::pool::InjectedFailures(), failures + 1) << "allocation " << n;
            if (rig.object != nullptr) {
                EXPECT_EQ(rig.setStatus, STATUS_INSUFFICIENT_RESOURCES) << "allocation " << n;
                if (n > 2) {  // with its output planes it converts nothing, without them it is unusable
                    int16_t frames[8] = {};
                    rig.object->Process(frames, 4);
                    EXPECT_EQ(rig.ring.WriteOffset, 0);
                }
            }
        }
        km::pool::ClearFaults();
        EXPECT_EQ(km::pool::LeakReport(mark), "") << "allocation " << n;
    }
}

}  // namespace
