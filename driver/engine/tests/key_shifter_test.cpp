// The key shifter: a tone shifted by whole semitones comes out at the shifted pitch with its
// duration kept; level 0 is a pure delay; levels are clamped; set-up and long blocks.
#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <vector>

#include "engine_owner_stub.h"
#include "key_shifter.h"
#include "km/control.h"
#include "signal_measure.h"

namespace {

using testnodes::Amplitude;
using testnodes::ToneFrequency;

constexpr double kRate = 48000.0;
// As the output stream sets it up and calls it.
constexpr ULONG kInitBlock = 140;
constexpr ULONG kQuality = 1;
constexpr ULONG kBlock = 128;
constexpr ULONG kDelay = 2 * kInitBlock + 2 * 750;

// Runs every channel of the signal through the shifter in blocks; channel c carries the signal
// scaled by (c + 1) / 8. Gives back channel 0.
std::vector<float> Shift(CKeyShifter *shifter, const std::vector<float> &input, ULONG channels = 8,
                         ULONG block = kBlock) {
    std::vector<std::vector<float>> planes(channels, std::vector<float>(block));
    std::vector<PFLOAT> pointers(channels);
    for (ULONG c = 0; c < channels; ++c) pointers[c] = planes[c].data();
    std::vector<float> out;
    for (size_t b = 0; b + block <= input.size(); b += block) {
        for (ULONG c = 0; c < channels; ++c)
            for (ULONG i = 0; i < block; ++i) planes[c][i] = std::round(input[b + i] * float(c + 1) / float(channels));
        EXPECT_EQ(shifter->Process(pointers.data(), block), block);
        out.insert(out.end(), planes[0].begin(), planes[0].end());
    }
    return out;
}

// A 440 Hz burst of one second between silences. Out come the shifted tone and, after the
// shifter's delay, a burst of the same length.
TEST(KeyShifter, SemitoneShiftsHitTheirPitchAndKeepTheDuration) {
    for (LONG semitones : {1, -1, 12, -12, 5, -7}) {
        SCOPED_TRACE(testing::Message() << semitones << " semitones");
        auto shifter = std::make_unique<CKeyShifter>(nullptr);
        ASSERT_EQ(shifter->Init(8, kInitBlock, kQuality), 1u);
        shifter->SetLevel(semitones);
        std::vector<float> input(size_t(3.0 * kRate), 0.0f);
        const size_t start = size_t(0.5 * kRate), length = size_t(kRate);
        for (size_t i = 0; i < length; ++i)
            input[start + i] = float(20000.0 * std::sin(2 * testnodes::kPi * 440.0 * double(i) / kRate));
        const std::vector<float> out = Shift(shifter.get(), input);

        const double target = 440.0 * std::pow(2.0, semitones / 12.0);
        const size_t from = start + kDelay + size_t(0.2 * kRate), to = start + kDelay + size_t(0.8 * kRate);
        // Channel 0 carries 1/8 of the signal.
        EXPECT_NEAR(ToneFrequency(out, kRate, from, to) / target, 1.0, 0.005);
        EXPECT_NEAR(Amplitude(out, target, kRate, from, to) / 2500.0, 1.0, 0.1);

        // The burst: where the output is loud, measured in 10 ms windows.
        size_t first = 0, last = 0;
        for (size_t w = 0; w + 480 <= out.size(); w += 480) {
            float peak = 0.0f;
            for (size_t i = w; i < w + 480; ++i) peak = std::max(peak, std::fabs(out[i]));
            if (peak > 1250.0f) {
                if (first == 0) first = w;
                last = w + 480;
            }
        }
        EXPECT_NEAR(double(first), double(start + kDelay), 0.03 * kRate) << "starts after the delay";
        EXPECT_NEAR(double(last - first), double(length), 0.04 * kRate) << "lasts as long as the input";
    }
}

// Level 0: the output is the input delayed by 2 x block + 2 x max lag samples, on every channel.
TEST(KeyShifter, LevelZeroIsAPureDelay) {
    auto shifter = std::make_unique<CKeyShifter>(nullptr);
    ASSERT_EQ(shifter->Init(8, kInitBlock, kQuality), 1u);
    std::vector<float> input(kBlock * 40);
    for (size_t i = 0; i < input.size(); ++i) input[i] = float(int(i * 37 % 2001) - 1000) * 8.0f;
    const std::vector<float> out = Shift(shifter.get(), input);
    for (size_t i = 0; i < out.size(); ++i) {
        const float expected = i < kDelay ? 0.0f : std::round(input[i - kDelay] / 8.0f);
        ASSERT_NEAR(out[i], expected, 1e-6) << i;
    }
}

// Blocks longer than the block given to Init (the stream's blocks at 96 and 192 kHz) are taken in
// passes: still a pure delay at level 0, nothing written beyond the buffers.
TEST(KeyShifter, BlocksLongerThanItsBlockAreTakenInPasses) {
    auto shifter = std::make_unique<CKeyShifter>(nullptr);
    ASSERT_EQ(shifter->Init(2, kInitBlock, kQuality), 1u);
    std::vector<float> input(512 * 12);
    for (size_t i = 0; i < input.size(); ++i) input[i] = float(int(i * 53 % 1999) - 999) * 2.0f;
    const std::vector<float> out = Shift(shifter.get(), input, 2, 512);
    for (size_t i = kDelay; i < out.size(); ++i) ASSERT_NEAR(out[i], std::round(input[i - kDelay] / 2.0f), 1e-6) << i;

    shifter->SetLevel(-12);
    std::vector<float> tone(512 * 200);
    for (size_t i = 0; i < tone.size(); ++i)
        tone[i] = float(16000.0 * std::sin(2 * testnodes::kPi * 440.0 * i / kRate));
    const std::vector<float> low = Shift(shifter.get(), tone, 2, 512);
    EXPECT_NEAR(ToneFrequency(low, kRate, low.size() / 2, low.size()) / 220.0, 1.0, 0.005);
}

// Levels beyond an octave are clamped; the owner's level is the starting one; Init checks the
// channel count and does not allocate twice; Reset brings the silent delay back.
TEST(KeyShifter, LevelsChannelsAndSetUp) {
    auto shifter = std::make_unique<CKeyShifter>(nullptr);
    shifter->SetLevel(13);
    EXPECT_EQ(shifter->Level(), 12);
    shifter->SetLevel(-13);
    EXPECT_EQ(shifter->Level(), -12);

    for (ULONG channels : {1u, 3u, 5u, 7u, 9u}) {
        auto odd = std::make_unique<CKeyShifter>(nullptr);
        EXPECT_EQ(odd->Init(channels, kInitBlock, kQuality), 0u) << channels;
    }

    enginetest::OwnerStub owner;
    owner.params->KeyShiftLevel = ULONG(-20);
    auto owned = std::make_unique<CKeyShifter>(&owner);
    ASSERT_EQ(owned->Init(4, kInitBlock, kQuality), 1u);
    EXPECT_EQ(owned->Level(), -12);
    const uint64_t allocations = km::pool::AllocationCount();
    EXPECT_EQ(owned->Init(4, kInitBlock, kQuality), 1u);
    EXPECT_EQ(km::pool::AllocationCount(), allocations);

    owned->SetLevel(0);
    std::vector<float> loud(kBlock * 30, 5000.0f);
    Shift(owned.get(), loud, 4);
    owned->Reset();
    const std::vector<float> after = Shift(owned.get(), std::vector<float>(kBlock * 20, 5000.0f), 4);
    for (size_t i = 0; i < kDelay; ++i) ASSERT_NEAR(after[i], 0.0f, 1e-9) << i;
    EXPECT_EQ(after[kDelay + 10], 1250.0f);
}

// The 16-bit entry point of the voice effects: the same shift on 16-bit stereo.
TEST(KeyShifter, SixteenBitBuffersShiftAsFloatPlanesDo) {
    auto shifter = std::make_unique<CKeyShifter>(nullptr);
    ASSERT_EQ(shifter->Init(2, 256, 0), 1u);
    shifter->SetLevel(7);
    std::vector<SHORT> left(256), right(256);
    PSHORT buffers[2] = {left.data(), right.data()};
    std::vector<SHORT> out;
    size_t n = 0;
    for (int b = 0; b < 300; ++b) {
        for (size_t i = 0; i < 256; ++i, ++n) {
            left[i] = SHORT(12000.0 * std::sin(2 * testnodes::kPi * 300.0 * double(n) / kRate));
            right[i] = SHORT(-left[i]);
        }
        EXPECT_EQ(shifter->Process16(buffers, 256), 256u);
        out.insert(out.end(), left.begin(), left.end());
        EXPECT_NEAR(left[100], -right[100], 1);
    }
    EXPECT_NEAR(ToneFrequency(out, kRate, out.size() / 2, out.size()) / (300.0 * std::pow(2.0, 7 / 12.0)), 1.0, 0.005);
}

}  // namespace
