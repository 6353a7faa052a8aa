// The converter chain's level processor: known targets and ramps, step by step.
#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <cstring>
#include <vector>

#include "conv_level_processor.h"
#include "km/control.h"

namespace {

constexpr ULONG kFrames = kConvLevelFrames;

class ConvLevelProcessorTest : public ::testing::Test {
protected:
    ~ConvLevelProcessorTest() override {
        if (processor_) processor_->Destroy();
        EXPECT_EQ(km::pool::LeakReport(mark_), "");
    }

    void Make(ULONG channels, ULONG rate = 48000) {
        processor_ = CConvLevelProcessor::Create(channels);
        ASSERT_NE(processor_, nullptr);
        ASSERT_EQ(processor_->Init(rate), 1u);
        for (ULONG c = 0; c < channels; ++c) processor_->SetLevel(c, 1.0f);
    }

    // One step; every channel gets Fill(channel, frame).
    template <typename F>
    void Step(F fill) {
        for (ULONG c = 0; c < kConvLevelChannels; ++c) {
            for (ULONG i = 0; i < kFrames; ++i) planes_[c][i] = fill(c, i);
            p_[c] = planes_[c].data();
        }
        EXPECT_EQ(processor_->Process(p_, kFrames), kFrames);
    }
    void Silence() {
        Step([](ULONG, ULONG) { return 0.0f; });
    }
    // One sample of Height at frame 10 of every channel.
    void Impulse(float height) {
        Step([height](ULONG, ULONG i) { return i == 10 ? height : 0.0f; });
    }

    uint64_t mark_ = km::pool::Mark();
    CConvLevelProcessor *processor_ = nullptr;
    std::array<std::array<float, kFrames>, kConvLevelChannels> planes_{};
    PFLOAT p_[kConvLevelChannels] = {};
};

TEST_F(ConvLevelProcessorTest, AnalysisFilterIsTheRateTableDoubledAndSymmetric) {
    struct Case {
        ULONG rate;
        float tap0, tap50, tap100;
    };
    const Case cases[] = {
        {48000, 1.0f, 2 * 0.659115f, 2 * -0.001457f},
        {44100, 2 * -0.001659f, 2 * 0.692692f, 2 * -0.001659f},
        {32000, 2 * -0.001659f, 2 * 0.692692f, 2 * -0.001659f},
    };
    for (const Case &c : cases) {
        CConvLevelProcessor *p = CConvLevelProcessor::Create(2);
        ASSERT_NE(p, nullptr);
        ASSERT_EQ(p->Init(c.rate), 1u);
        const float *taps = p->AnalysisFilter();
        EXPECT_FLOAT_EQ(taps[0], c.tap0) << c.rate;
        EXPECT_FLOAT_EQ(taps[50], c.tap50) << c.rate;
        EXPECT_FLOAT_EQ(taps[100], c.tap100) << c.rate;
        for (int k = 1; k < 50; ++k) EXPECT_EQ(taps[k], taps[100 - k]) << c.rate << " tap " << k;
        // A second Init keeps the first rate's filter.
        EXPECT_EQ(p->Init(c.rate == 48000 ? 44100 : 48000), 1u);
        EXPECT_FLOAT_EQ(p->AnalysisFilter()[0], c.tap0);
        p->Destroy();
    }
}

TEST_F(ConvLevelProcessorTest, UnityGainsLeaveTheSamplesBitExact) {
    Make(8);
    std::array<std::array<float, kFrames>, kConvLevelChannels> in{};
    Step([&](ULONG c, ULONG i) { return in[c][i] = float(int(i * 977 + c * 131) % 65536 - 32768) + 0.25f; });
    for (ULONG c = 0; c < 8; ++c) EXPECT_EQ(std::memcmp(planes_[c].data(), in[c].data(), sizeof(in[c])), 0) << c;
}

TEST_F(ConvLevelProcessorTest, PlainTargetIsTheLevelLimitedByThePeakOfTheLast200Steps) {
    Make(2);
    processor_->SetLevel(0, 2.0f);
    processor_->SetLevel(1, 2.0f);
    Impulse(20000.0f);
    EXPECT_FLOAT_EQ(processor_->TargetGain(0), 32767.0f / 20000.0f);
    // Still within the window 199 steps later, gone after 200.
    for (int s = 0; s < 199; ++s) Silence();
    EXPECT_FLOAT_EQ(processor_->TargetGain(1), 32767.0f / 20000.0f);
    Silence();
    EXPECT_FLOAT_EQ(processor_->TargetGain(1), 2.0f);
    // A peak at exactly full scale over the level still passes the level.
    processor_->SetLevel(0, 1.0f);
    Impulse(32768.0f);
    EXPECT_FLOAT_EQ(processor_->TargetGain(0), 1.0f);
}

TEST_F(ConvLevelProcessorTest, RampsTakeAnEighthDownAndAnEightiethUpPerStepAndFastRampsArrive) {
    Make(1);
    processor_->SetLevel(0, 0.5f);
    // Init asks for a fast ramp: the first step lands on the target.
    Step([](ULONG, ULONG) { return 100.0f; });
    EXPECT_FLOAT_EQ(processor_->CurrentGain(0), 0.5f);
    EXPECT_FLOAT_EQ(planes_[0][0], 100.0f);  // the first sample takes the gain before the step
    EXPECT_FLOAT_EQ(planes_[0][kFrames - 1], 50.0f + 50.0f / 128.0f);

    processor_->SetLevel(0, 1.0f);
    Silence();
    // 128 float additions of the step.
    EXPECT_NEAR(processor_->CurrentGain(0), 0.5f + 0.5f / 80.0f, 1e-5);
    processor_->SetLevel(0, 0.25f);
    const float g = processor_->CurrentGain(0);
    Silence();
    EXPECT_NEAR(processor_->CurrentGain(0), g - (g - 0.25f) / 8.0f, 1e-5);

    // Automatic mode rises by 1/1600 of the difference: a loud peak, then quieter ones once it
    // has left the window.
    processor_->SetAutomatic(1);
    processor_->SetReference(1.0f);
    Impulse(20000.0f);
    for (ULONG s = 0; s <= kConvLevelHistory; ++s) Impulse(2000.0f);
    const float before = processor_->CurrentGain(0);
    const float target = processor_->TargetGain(0);
    ASSERT_GT(target, before + 1.0f);
    Impulse(2000.0f);
    EXPECT_NEAR((processor_->CurrentGain(0) - before) / ((target - before) / 1600.0f), 1.0, 0.01);
}

// The weighting's largest tap at 48000 Hz is the centre one: an impulse's filtered peak.
constexpr float kCentreTap = 2 * 0.659115f;

TEST_F(ConvLevelProcessorTest, AutomaticTargetsKnownAnswers) {
    struct Case {
        const char *what;
        float impulse;
        float expected;
    };
    const Case cases[] = {
        // Filtered peak 8192 with an input peak below 16384: sqrt(32768 / 8192).
        {"filtered peak 8192 gives 2", 8192.0f / kCentreTap, 2.0f},
        {"quiet material is held at 8", 10.0f, 8.0f},
        // Input peak 16384: u = 2 while v = sqrt(32768 / 21597) is smaller.
        {"input peak 16384 stays at 2 or below", 16384.0f, std::sqrt(32768.0f / (16384.0f * kCentreTap))},
    };
    for (const Case &c : cases) {
        Make(2);
        processor_->SetAutomatic(1);
        processor_->SetReference(1.0f);
        Impulse(c.impulse);
        EXPECT_NEAR(processor_->TargetGain(0), c.expected, 1e-4 * c.expected) << c.what;
        EXPECT_LE(processor_->TargetGain(0), 8.0f) << c.what;
        processor_->Destroy();
        processor_ = nullptr;
    }
}

TEST_F(ConvLevelProcessorTest, AutomaticTargetFollowsTheInputPeakWhenItIsTheLower) {
    // A steady level at 44100 Hz: the weighting passes little of it, so the input peak decides
    // once the onset has left the 200-step window.
    Make(1, 44100);
    processor_->SetAutomatic(1);
    processor_->SetReference(1.0f);
    for (ULONG s = 0; s < kConvLevelHistory + 2; ++s) Step([](ULONG, ULONG) { return 30000.0f; });
    double dc = 0.0;
    for (int k = 0; k < 101; ++k) dc += processor_->AnalysisFilter()[k];
    const float u = 32768.0f / 30000.0f;
    const float v = std::sqrt(32768.0f / float(30000.0 * std::fabs(dc)));
    ASSERT_LT(u, v) << "the case needs a weighting that passes little of a steady level";
    EXPECT_NEAR(processor_->TargetGain(0), u, 1e-5);
}

TEST_F(ConvLevelProcessorTest, AReferenceChangeScalesTheCapAndAZeroReferenceEndsTheRatio) {
    Make(1);
    processor_->SetAutomatic(1);
    processor_->SetReference(1.0f);
    for (int s = 0; s < 3; ++s) Impulse(1000.0f);
    const float gain = processor_->CurrentGain(0);
    processor_->SetReference(0.5f);
    Impulse(1000.0f);
    // The target may not pass half the gain it had.
    EXPECT_LE(processor_->TargetGain(0), 0.5f * gain * 1.0001f);

    processor_->SetReference(0.0f);
    Impulse(1000.0f);
    EXPECT_EQ(processor_->TargetGain(0), 0.0f);
    // The previous reference is now 0: a new reference applies without a ratio.
    processor_->SetReference(1.0f);
    Impulse(1000.0f);
    EXPECT_TRUE(std::isfinite(processor_->TargetGain(0)));
    EXPECT_FLOAT_EQ(processor_->TargetGain(0), std::sqrt(32768.0f / (1000.0f * kCentreTap)));
}

}  // namespace
