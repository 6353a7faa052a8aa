// The automatic-volume stage on its own: how fast it ramps toward its target, how the master level
// limits a loud block, how the leveller raises a quiet passage and lowers a loud one, and what it
// reports to the meters.
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "auto_volume.h"
#include "engine_params.h"
#include "stage_stand_in.h"

namespace {

const double kPi = 3.14159265358979323846;

class AutoVolume : public ::testing::Test {
protected:
    void SetUp() override {
        stage = static_cast<CAutoVolume *>(kDriverStageMakers.CreateAutoVolume(2, 128, &engine, 1));
        ASSERT_NE(stage, nullptr);
        ASSERT_EQ(stage->PrepareFilters(48000), 1u);
    }
    void TearDown() override {
        if (stage) stage->Destroy();
    }
    // One block of a sine of the given amplitude on both channels; returns the left channel.
    std::vector<float> Block(float amplitude, double hz = 1000.0, ULONG frames = 128) {
        std::vector<float> l(frames), r(frames);
        for (ULONG i = 0; i < frames; ++i) {
            l[i] = r[i] = float(amplitude * std::sin(2 * kPi * hz * double(phase + i) / 48000.0));
        }
        phase += frames;
        PFLOAT planes[8] = {l.data(), r.data()};
        stage->Process(planes, frames);
        return l;
    }
    // Same shape, constant level: every sample the same value.
    std::vector<float> Flat(float level, ULONG frames = 128) {
        std::vector<float> l(frames, level), r(frames, level);
        PFLOAT planes[8] = {l.data(), r.data()};
        stage->Process(planes, frames);
        return l;
    }
    void Gains(float g) {
        float gains[8] = {g, g, g, g, g, g, g, g};
        stage->SetChannelGains(gains);
    }
    static float Peak(const std::vector<float> &v) {
        float p = 0;
        for (float x : v) p = std::max(p, std::fabs(x));
        return p;
    }

    CEngineParams engine;
    CAutoVolume *stage = nullptr;
    ULONG phase = 0;
};

TEST_F(AutoVolume, UnityGainBelowTheMasterLevelPassesSamplesUnchanged) {
    Gains(1.0f);
    for (int i = 0; i < 3; ++i) {
        std::vector<float> in(128);
        for (ULONG n = 0; n < 128; ++n) in[n] = float(16384.0 * std::sin(2 * kPi * (n + 128 * i) / 48.0));
        std::vector<float> l = in, r = in;
        PFLOAT planes[8] = {l.data(), r.data()};
        stage->Process(planes, 128);
        EXPECT_EQ(l, in);
        EXPECT_FLOAT_EQ(stage->TargetGain(0), 1.0f);
    }
    EXPECT_EQ(engine.Peaks[0], 16384);
    EXPECT_FLOAT_EQ(engine.AutoVolumeGain[0], 1.0f);
}

// Leveller off: a block louder than the master level is brought down to it within that block;
// master gain stands for the level in 16-bit scale (32768 = full scale).
TEST_F(AutoVolume, AMasterLevelBelowThePeakLimitsTheBlock) {
    struct Case {
        ULONG master;
        float level;
        float expected;
    } cases[] = {{32768, 65536.0f, 0.5f}, {3277, 32767.0f, 3277.0f / 32767.0f}, {32768, 1000.0f, 1.0f}};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.master);
        engine.MasterGain = c.master;
        stage->Destroy();
        stage = static_cast<CAutoVolume *>(kDriverStageMakers.CreateAutoVolume(2, 128, &engine, 1));
        stage->PrepareFilters(48000);
        Gains(1.0f);
        Flat(c.level);  // a jump was requested: the first block reaches the target
        std::vector<float> out = Flat(c.level);
        EXPECT_NEAR(stage->CurrentGain(0), c.expected, 1e-6);
        EXPECT_NEAR(out.back(), c.level * c.expected, c.level * 1e-5);
        EXPECT_EQ(engine.Peaks[0], SHORT(std::min(32767.0f, c.level * c.expected)));
    }
}

// Without a jump the gain moves by (target - start) / 10240 per sample upward, by the whole
// distance over the block downward; with the leveller on upward over 204800 samples and downward
// over 1024.
TEST_F(AutoVolume, RampSpeedsFollowTheDirectionAndTheLeveller) {
    Gains(0.5f);
    Flat(100.0f);  // jump: at 0.5 after one block
    ASSERT_FLOAT_EQ(stage->CurrentGain(0), 0.5f);
    // Rising without a jump: only the gain itself changes (no SetChannelGains jump): raise the
    // master-limited target by letting a loud block leave the window.
    engine.MasterGain = 32768;
    float g1[8] = {1, 1, 1, 1, 1, 1, 1, 1};
    stage->SetChannelGains(g1);  // leveller off: requests a jump
    Flat(100.0f);
    ASSERT_FLOAT_EQ(stage->CurrentGain(0), 1.0f);

    // A loud block lowers the target to 0.25 (falls over one block), then the target climbs back
    // to 1.0 once the peak leaves the 20-call window, without a jump: 10240 samples for 0.75.
    Flat(131072.0f);
    EXPECT_FLOAT_EQ(stage->CurrentGain(0), 0.25f);
    for (int i = 0; i < 20; ++i) Flat(100.0f);
    EXPECT_FLOAT_EQ(stage->TargetGain(0), 1.0f);
    const float after = stage->CurrentGain(0);
    Flat(100.0f);
    EXPECT_NEAR(stage->CurrentGain(0) - after, 128.0f * (1.0f - after) / 10240.0f, 1e-6);
}

// Leveller on: a somewhat louder passage lowers the target without a jump, and the gain falls by
// 1/1024 of the distance per sample.
TEST_F(AutoVolume, LevellerFallsSlowlyWithoutAJump) {
    Gains(1.0f);
    stage->SetEnable(1);
    for (int i = 0; i < 6; ++i) Block(1000.0f);
    const float high = stage->CurrentGain(0);
    Block(1200.0f);
    const float low = stage->TargetGain(0);
    ASSERT_LT(low, high);
    EXPECT_NEAR(stage->CurrentGain(0), high - 128.0f * (high - low) / 1024.0f, 1e-5);
}

TEST_F(AutoVolume, LevellerRaisesAQuietPassageSlowlyAndLowersALoudOneFast) {
    Gains(1.0f);
    stage->SetEnable(1);
    // Warm-up: the first two calls jump straight to their targets.
    Block(1000.0f);
    Block(1000.0f);
    const float quiet = stage->CurrentGain(0);
    EXPECT_GT(quiet, 1.5f);
    EXPECT_LE(quiet, 8.0f);
    // A quiet passage keeps rising slowly: 1/204800 of the distance per sample.
    const float before = stage->CurrentGain(0), target = stage->TargetGain(0);
    Block(1000.0f);
    if (stage->TargetGain(0) > before) {
        EXPECT_NEAR(stage->CurrentGain(0) - before, 128.0f * (stage->TargetGain(0) - before) / 204800.0f, 1e-4);
    }
    (void)target;
    // A loud passage pulls the gain down at once (the master limit asks for a jump).
    std::vector<float> loud;
    for (int i = 0; i < 3; ++i) loud = Block(30000.0f);
    EXPECT_LT(stage->CurrentGain(0), 1.2f);
    EXPECT_LE(Peak(loud), 32768.0f * 1.01f);
}

TEST_F(AutoVolume, LevellerTargetNeverPassesEightAndSilenceGivesTheSquaredGain) {
    Gains(0.5f);
    stage->SetEnable(1);
    Flat(0.0f);
    EXPECT_FLOAT_EQ(stage->TargetGain(0), 0.25f);  // no weighted level yet: g squared
    for (int i = 0; i < 10; ++i) Block(1.0f);
    EXPECT_FLOAT_EQ(stage->TargetGain(0), 8.0f);
}

TEST_F(AutoVolume, ThePeakRecordSaturates) {
    engine.MasterGain = 0x7FFFFFFF;  // no limit
    Gains(4.0f);
    Flat(20000.0f);
    EXPECT_EQ(engine.Peaks[0], 32767);
    EXPECT_FLOAT_EQ(engine.AutoVolumeGain[0], 4.0f);
}

TEST_F(AutoVolume, AnalysisTapsAreTheWeightingDoubledWithTap0OneAt48k) {
    const float *t = stage->AnalysisTaps();
    EXPECT_FLOAT_EQ(t[0], 1.0f);
    EXPECT_NEAR(t[1], -0.00290739792f, 2e-6f);
    EXPECT_NEAR(t[50], 1.31823099f, 2e-6f);
    EXPECT_FLOAT_EQ(t[49], t[51]);
    EXPECT_FLOAT_EQ(t[100], 2.0f * -0.001457f);
    CAutoVolume *other = static_cast<CAutoVolume *>(kDriverStageMakers.CreateAutoVolume(2, 128, &engine, 1));
    ASSERT_EQ(other->PrepareFilters(44100), 1u);
    EXPECT_NEAR(other->AnalysisTaps()[0], -0.00331829209f, 2e-6f);
    EXPECT_NEAR(other->AnalysisTaps()[50], 1.3853842f, 2e-6f);
    other->Destroy();
}

}  // namespace
