// Voices in the effects filter: sound buffers played through the filter's graph reach the device
// ring at the right level, volume changes ramp, and the voice limits hold with every voice mixed.
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "filter_voice_fixture.h"

namespace {

using buftest::FakeStream;
using buftest::MakeFormat;
using namespace voicetest;

class VoicesInFilter : public FilterWithVoices {
protected:
    VoicesInFilter() : FilterWithVoices(outtest::AllFakeStages()) {}
    // As the analog miniport starts the engine: 129 voices of each kind, the high-rate mixer
    // forced, a 48 kHz two-speaker output.
    void Start(ULONG speakers = 4) {
        ASSERT_EQ(control_->Configure(129, 129, 0, 0, ULONG(-1), 0, 0, 192000, 192000, 20), S_OK);
        ASSERT_EQ(control_->SetForceHighRate(1), S_OK);
        ASSERT_EQ(control_->Initialize(48000, speakers, 0), S_OK);
        ASSERT_NE(host_.end, nullptr);
    }
};

TEST_F(VoicesInFilter, SineAt44kComesOutAt48kAtItsLevelAndClean) {
    Start();
    const WAVEFORMATEX format = MakeFormat(2, 16, 44100).Format;
    constexpr double kAmplitude = 16384.0;
    FakeStream *stream = Stream(format, Sine(1000.0, kAmplitude, 44100));
    PVOID result = nullptr;
    PVOICECONTROL buffer = Keep(control_->CreateStereoBuffer(&result, stream, &format, nullptr), &result);
    ASSERT_NE(buffer, nullptr);
    ASSERT_EQ(buffer->Start(), S_OK);
    Periods(60);  // about 1.3 s of output
    ExpectCleanSineOnBothChannels(kAmplitude);
}

// A volume change is a straight ramp over half a 44.1 kHz block: no step bigger than the ramp's.
TEST_F(VoicesInFilter, VolumeChangeRampsWithoutAClick) {
    Start();
    const WAVEFORMATEX format = MakeFormat(2, 16, 44100).Format;
    FakeStream *stream = Stream(format, std::vector<SHORT>(2 * 441, SHORT(8000)));
    PVOID result = nullptr;
    PVOICECONTROL buffer = Keep(control_->CreateStereoBuffer(&result, stream, &format, nullptr), &result);
    ASSERT_NE(buffer, nullptr);
    ASSERT_EQ(buffer->Start(), S_OK);
    Periods(10);
    const size_t change = host_.end->Frames();
    EXPECT_NEAR(host_.end->At(change - 1, 0), 8000.0 * 0xFFFF / 65536, 2.0);

    ULONG quarter[2] = {0x4000, 0x4000};
    ASSERT_EQ(buffer->SetVolume(quarter), S_OK);
    Periods(5);
    double largestStep = 0;
    size_t moving = 0;
    for (size_t f = change - 100; f < host_.end->Frames(); ++f) {
        const double step = std::fabs(host_.end->At(f, 0) - host_.end->At(f - 1, 0));
        largestStep = std::max(largestStep, step);
        if (step > 1.0) ++moving;
    }
    EXPECT_NEAR(host_.end->At(host_.end->Frames() - 1, 0), 2000.0, 2.0);
    // 6000 over 64 frames of 44.1 kHz (about 70 at 48 kHz): about 86 per frame.
    EXPECT_LT(largestStep, 120.0);
    EXPECT_GE(moving, 60u) << "the change is spread, not a jump";
    std::printf("largest step %.1f over %zu moving frames\n", largestStep, moving);
}

// 129 3-D voices all play and add up; a 130th finds no voice and the sum does not change.
TEST_F(VoicesInFilter, AllVoicesMixWithinTheLimits) {
    Start();
    const WAVEFORMATEX format = MakeFormat(1, 16, 22050).Format;
    auto play = [&]() -> PVOICECONTROL {
        FakeStream *stream = Stream(format, std::vector<SHORT>(64, SHORT(100)));
        PVOID result = nullptr;
        PVOICECONTROL buffer = Keep(control_->CreateSoundBuffer(&result, stream, &format, 1, 0, nullptr), &result);
        if (buffer) buffer->Start();
        return buffer;
    };
    play();
    Periods(8);
    const double one = host_.end->At(host_.end->Frames() - 1, 0);
    ASSERT_GT(one, 10.0);
    for (int i = 1; i < 129; ++i) play();
    EXPECT_EQ(filter_->VoicesInUse(), 129u);
    Periods(8);
    const double all = host_.end->At(host_.end->Frames() - 1, 0);
    EXPECT_NEAR(all, 129 * one, 129 * 1.0);

    CSoundBuffer *extra = static_cast<CSoundBuffer *>(play());
    ASSERT_NE(extra, nullptr);
    EXPECT_EQ(extra->StopReason(), ULONG(STOP_REASON_NO_VOICE));
    EXPECT_EQ(filter_->VoicesInUse(), 129u);
    Periods(4);
    EXPECT_NEAR(host_.end->At(host_.end->Frames() - 1, 0), all, 1.0);
}

}  // namespace

namespace {

// A 5.1 buffer takes one 2-D slot for its pair of voices and gives it back with the buffer (the
// adapter and both voices go with it: the pool check of every test sees any left behind). Where
// its channels land is shown on the mixers themselves (VoiceFormatAdapterTest) and through the
// upmix node (UpmixInFilter).
TEST_F(VoicesInFilter, FiveOneBufferTakesOneSlotForItsPairOfVoices) {
    ASSERT_EQ(control_->SetMaxChannels(6), S_OK);
    Start(6);
    const WAVEFORMATEX format = MakeFormat(6, 16, 48000).Format;
    FakeStream *stream = Stream(format, std::vector<SHORT>(6 * 48, SHORT(1000)));
    PVOID result = nullptr;
    PVOICECONTROL buffer = Keep(control_->CreateMultichannelBuffer(&result, stream, &format, nullptr), &result);
    ASSERT_NE(buffer, nullptr);
    EXPECT_EQ(filter_->VoicesInUse(), 1u);
    EXPECT_EQ(filter_->Voices2DInUse(), 1u);
    ASSERT_EQ(buffer->Start(), S_OK);
    Periods(2);
    ASSERT_EQ(buffer->Stop(), S_OK);
    stream->ConnectEngineBuffer(nullptr);
    buffers_.back()->Release();
    buffers_.back() = nullptr;
    EXPECT_EQ(filter_->VoicesInUse(), 0u);
}

}  // namespace
