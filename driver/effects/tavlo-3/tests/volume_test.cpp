#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <vector>

#include "km/control.h"
#include "volume.h"

namespace {

constexpr LONG DB = 65536;

TEST(LevelToGain, FollowsTheTableAndItsLimits) {
    EXPECT_FLOAT_EQ(LevelToGain(0), 65535.0f * 65536.0f / 4294967040.0f);
    EXPECT_NEAR(LevelToGain(0), 0.999985, 1e-6);
    EXPECT_EQ(LevelToGain(6 * DB), LevelToGain(0));  // no amplification
    // 256 x 8408526 / 65536 = 32845 in integer steps: 0.501175, the -6 dB of the table.
    EXPECT_FLOAT_EQ(LevelToGain(-6 * DB), float(32845.0 * 65536 / 4294967040.0));
    EXPECT_NEAR(LevelToGain(-6 * DB), 0.50119, 2e-5);
    EXPECT_EQ(LevelToGain(-100 * DB), 0.0f);
    EXPECT_EQ(LevelToGain(-120 * DB), 0.0f);
    EXPECT_GT(LevelToGain(-90 * DB), 0.0f);
    // Half a decibel lies half-way between the 0 dB and -1 dB entries (f = 128).
    const double r = std::floor((128.0 * 16777215 + 128.0 * 14952709) / 65536);
    EXPECT_FLOAT_EQ(LevelToGain(-DB / 2), float(r * 65536 / 4294967040.0));
}

class VolumeControl : public ::testing::Test {
protected:
    void Make(ULONG bits) { ASSERT_EQ(CreateVolumeControl(&object_, bits, nullptr), STATUS_SUCCESS); }
    void TearDown() override {
        if (object_) {
            EXPECT_EQ(object_->Release(), 0u);
        }
    }
    void Gains(LONG left, LONG right) { object_->SetValues(&left, &right, 0); }
    SHORT Peak() {
        SHORT out[2] = {-1, -1};
        EXPECT_EQ(object_->Get(out, sizeof(out), nullptr), STATUS_SUCCESS);
        EXPECT_EQ(out[0], out[1]);
        return out[0];
    }
    IDspObject *object_ = nullptr;
};

TEST_F(VolumeControl, SixteenBitSamplesTakeTheirChannelsGainRounded) {
    Make(16);
    EXPECT_NE(km::debug::Output().find("[CreateVolumeControl] BitsPerSample = 16 \n"), std::string::npos);
    Gains(0, -6 * DB);
    int16_t frames[] = {32767, 32767, 16384, 16384, -32768, -32768, 3, -3};
    object_->Process(frames, 4);
    // 32767 x 0.999985 = 32766.502 rounds up; -3 x 0.50119 = -1.5036 rounds to -2.
    const int16_t expected[] = {32767, 16422, 16384, 8211, -32768, -16423, 3, -2};
    for (size_t i = 0; i < 8; ++i) EXPECT_EQ(frames[i], expected[i]) << i;
    EXPECT_NE(km::debug::Output().find("[CVolumeControl::Set] Id = 0 \n"), std::string::npos);
}

TEST_F(VolumeControl, ThirtyTwoBitSamplesSaturateSymmetrically) {
    Make(32);
    // Unity gain until the first SetValues: the float product of 2^31 - 1 rounds up to 2^31.
    int32_t frames[] = {2147483647, -2147483647 - 1, 1000000, -1000000};
    object_->Process(frames, 2);
    EXPECT_EQ(frames[0], 2147483647);
    EXPECT_EQ(frames[1], -2147483647);
    EXPECT_EQ(frames[2], 1000000);
    EXPECT_EQ(frames[3], -1000000);
    EXPECT_EQ(Peak(), 32767);

    Gains(-20 * DB, -100 * DB);
    int32_t quiet[] = {1 << 30, 1 << 30};
    object_->Process(quiet, 1);
    EXPECT_EQ(quiet[0], int32_t(float(1 << 30) * LevelToGain(-20 * DB)));
    EXPECT_EQ(quiet[1], 0);
}

TEST_F(VolumeControl, RemembersTheLoudestOfTheLastFiftyBlocks) {
    Make(16);
    int16_t loud[] = {100, -5000};
    object_->Process(loud, 1);
    for (int i = 0; i < 49; ++i) {
        int16_t soft[] = {300, -200};
        object_->Process(soft, 1);
        ASSERT_EQ(Peak(), 5000) << i;  // with unity gain the samples pass unchanged
    }
    int16_t soft[] = {300, -200};
    object_->Process(soft, 1);
    EXPECT_EQ(Peak(), 300);  // the loud block was fifty blocks ago
    object_->Reset();
    EXPECT_EQ(Peak(), 0);
}

TEST_F(VolumeControl, AFullScaleNegativePeakReadsAsFullScale) {
    Make(16);
    int16_t frames[] = {-32768, 0};
    object_->Process(frames, 1);
    EXPECT_EQ(Peak(), 32767);
}

TEST_F(VolumeControl, SetTakesTheBitDepthOfAFormatHead) {
    Make(16);
    DspFormatHead head{1, 2, 48000, 384000, 8, 32};
    EXPECT_EQ(object_->Set(&head, 18, nullptr), STATUS_UNSUCCESSFUL);
    EXPECT_EQ(object_->Set(&head, sizeof(head), nullptr), STATUS_SUCCESS);
    EXPECT_NE(km::debug::Output().find("[CVolumeControl::Set] BitDepth = 32 \n"), std::string::npos);
    Gains(-6 * DB, -6 * DB);
    int32_t frames[] = {1 << 20, 1 << 20};
    object_->Process(frames, 1);
    EXPECT_EQ(frames[0], int32_t(float(1 << 20) * LevelToGain(-6 * DB)));
    // Ids 16 and 32 switch the depth as well; other depths leave the samples alone.
    LONG level = 0;
    object_->SetValues(&level, nullptr, 16);
    int16_t shorts[] = {1000, 1000};
    object_->Process(shorts, 1);
    EXPECT_EQ(shorts[0], 1000);
    EXPECT_EQ(shorts[1], 501);
    head.wBitsPerSample = 24;
    object_->Set(&head, sizeof(head), nullptr);
    uint8_t packed[6] = {1, 2, 3, 4, 5, 6};
    object_->Process(packed, 1);
    EXPECT_EQ(packed[0], 1);
    EXPECT_EQ(packed[5], 6);
    SHORT small[1];
    EXPECT_EQ(object_->Get(small, 3, nullptr), STATUS_UNSUCCESSFUL);
}

}  // namespace
