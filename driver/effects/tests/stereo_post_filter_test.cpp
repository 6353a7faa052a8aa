// The two-speaker post filter: set 0 leaves the samples alone, silence stays silent without gain
// reduction, a loud signal is held under the limiter's ceiling, and the output stream runs it on
// two speakers only while the set value is not 0.
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "filter_voice_fixture.h"
#include "stereo_post_filter.h"

namespace {

using buftest::FakeStream;
using buftest::MakeFormat;
using namespace voicetest;

class PostFilter : public ::testing::Test {
protected:
    void SetUp() override {
        filter_ = CStereoPostFilter::Create();
        ASSERT_NE(filter_, nullptr);
    }
    void TearDown() override {
        if (filter_) filter_->Destroy();
    }
    CStereoPostFilter *filter_ = nullptr;
};

TEST_F(PostFilter, SetZeroPassesTheSamplesThroughUnchangedButForTheRange) {
    std::vector<float> left(1500), right(1500);
    uint32_t seed = 7;
    for (size_t i = 0; i < left.size(); ++i) {
        seed = seed * 1664525u + 1013904223u;
        left[i] = float(int(seed >> 8) % 65536 - 32768) + 0.25f;
        right[i] = -left[i] * 0.5f;
    }
    left[10] = 40000.0f;
    right[11] = -50000.0f;
    const std::vector<float> inLeft = left, inRight = right;
    for (ULONG rate : {48000u, 44100u}) {
        left = inLeft;
        right = inRight;
        EXPECT_EQ(filter_->Process(rate, left.data(), right.data(), ULONG(left.size()), 0, 0), 0u);
        for (size_t i = 0; i < left.size(); ++i) {
            ASSERT_EQ(left[i], std::fmin(std::fmax(inLeft[i], -32768.0f), 32767.0f)) << i;
            ASSERT_EQ(right[i], std::fmin(std::fmax(inRight[i], -32768.0f), 32767.0f)) << i;
        }
    }
}

TEST_F(PostFilter, SilenceKeepsTheGainReductionAtZero) {
    for (ULONG index : {0u, 1u}) {
        std::vector<float> left(512, 0.0f), right(512, 0.0f);
        for (int block = 0; block < 50; ++block) filter_->Process(48000, left.data(), right.data(), 512, 1, index);
        EXPECT_NEAR(filter_->GainReductionDb(), 0.0, 1e-12);
        for (size_t i = 0; i < left.size(); ++i) ASSERT_EQ(left[i], 0.0f);
    }
}

TEST_F(PostFilter, AnIndexOfTwoOrMoreLeavesThePlanesAlone) {
    std::vector<float> left(128, 50000.0f), right(128, -50000.0f);
    filter_->Process(48000, left.data(), right.data(), 128, 1, 2);
    EXPECT_EQ(left[0], 50000.0f);
    EXPECT_EQ(right[127], -50000.0f);
}

// Both sets: a loud sine comes out compressed and no louder than the ceiling.
TEST_F(PostFilter, ALoudSignalStaysUnderTheCeiling) {
    for (ULONG index : {0u, 1u}) {
        double peak = 0;
        for (int block = 0; block < 100; ++block) {
            std::vector<float> left(512), right(512);
            for (ULONG i = 0; i < 512; ++i) {
                left[i] = right[i] = float(30000 * std::sin(2 * M_PI * 1000 * double(block * 512 + i) / 48000));
            }
            filter_->Process(48000, left.data(), right.data(), 512, 1, index);
            for (ULONG i = 0; i < 512; ++i) peak = std::max(peak, double(std::fabs(left[i])));
        }
        EXPECT_LE(peak, filter_->Ceiling() * 32768 * 1.001) << "index " << index;
        EXPECT_GT(filter_->GainReductionDb(), 1.0) << "index " << index;
    }
}

// In the effects filter: a stream whose post-filter slot is filled, on two speakers.
class PostFilterInStream : public FilterWithVoices {
protected:
    static StageMakers Stages() {
        StageMakers stages = g_stageMakers;
        stages.CreateStereoPostFilter = [] { return CStereoPostFilter::Create(); };
        return stages;
    }
    PostFilterInStream() : FilterWithVoices(Stages()) {}
    void Start(ULONG speakers) {
        ASSERT_NO_FATAL_FAILURE(StartAt48k(speakers, 8, 0));
        ASSERT_EQ(control_->QueryInterface(IID_IAuxProcessorC, reinterpret_cast<PVOID *>(&aux_)), S_OK);
        aux_->Release();  // lives as long as the filter
        const WAVEFORMATEX format = MakeFormat(2, 16, 48000).Format;
        FakeStream *stream = Stream(format, Sine(1000.0, kAmplitude, 48000, 2));
        PVOID result = nullptr;
        PVOICECONTROL buffer = Keep(control_->CreateSoundBuffer(&result, stream, &format, 0, 0, nullptr), &result);
        ASSERT_NE(buffer, nullptr);
        ASSERT_EQ(buffer->Start(), S_OK);
    }
    double LeftLevel() const { return FitSine(Channel(0, host_.end->Frames() - 4800), 1000.0, 48000.0).amplitude; }
    static constexpr double kAmplitude = 30000.0;
    IAuxProcessorC *aux_ = nullptr;
};

struct SlotCase {
    const char *name;
    ULONG speakers;
    LONG set;
    bool runs;
};

class PostFilterSlot : public PostFilterInStream, public ::testing::WithParamInterface<SlotCase> {};

TEST_P(PostFilterSlot, RunsOnTwoSpeakersWhileTheSetIsNotZero) {
    const SlotCase &c = GetParam();
    Start(c.speakers);
    ASSERT_EQ(aux_->SetPostFilterSet(c.set), S_OK);
    Periods(60);
    const double level = LeftLevel() / (kAmplitude * double(0xFFFF) / 65536);
    if (c.runs) {
        EXPECT_LT(level, 0.95);
    } else {
        EXPECT_NEAR(level, 1.0, 0.002);
    }
}

INSTANTIATE_TEST_SUITE_P(Cases, PostFilterSlot,
                         ::testing::Values(SlotCase{"TwoSpeakersSetOne", kSpeakerModeStereo, 1, true},
                                           SlotCase{"TwoSpeakersSetZero", kSpeakerModeStereo, 0, false},
                                           SlotCase{"HeadphonesSetOne", kSpeakerModeHeadphones, 1, false}),
                         [](const auto &info) { return std::string(info.param.name); });

}  // namespace
