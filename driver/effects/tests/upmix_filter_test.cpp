// The upmix nodes in the effects filter's graph: a 2-D stereo buffer's voice on the stereo mixer
// reaches the device ring through the stereo node, a 5.1 buffer's front pair goes the same way,
// and a render period allocates nothing.
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "filter_voice_fixture.h"
#include "km/control.h"
#include "upmix_node.h"

namespace {

using buftest::FakeStream;
using buftest::MakeFormat;
using namespace voicetest;

class UpmixInFilter : public FilterWithVoices {
protected:
    UpmixInFilter() : FilterWithVoices({}) {}
    // As the analog miniport starts the engine, on a 48 kHz output. Option word 1 (the miniport's)
    // folds the output stream's channels; 0 shows the node's channels as they are.
    void Start(ULONG speakers, ULONG maxChannels = 8, ULONG optionWord = 1) {
        ASSERT_EQ(control_->SetMaxChannels(maxChannels), S_OK);
        ASSERT_EQ(control_->Configure(129, 129, 0, 0, ULONG(-1), 0, 0, 192000, 192000, 20), S_OK);
        ASSERT_EQ(control_->SetForceHighRate(1), S_OK);
        ASSERT_EQ(control_->SetOptionWord(optionWord), S_OK);
        ASSERT_EQ(control_->Initialize(48000, speakers, 0), S_OK);
        ASSERT_NE(host_.end, nullptr);
    }
    // A 2-D sound buffer playing `samples`; its voice is on the stereo mixer.
    PVOICECONTROL Play2D(const WAVEFORMATEX &format, const std::vector<SHORT> &samples) {
        FakeStream *stream = Stream(format, samples);
        PVOID result = nullptr;
        PVOICECONTROL buffer = Keep(control_->CreateSoundBuffer(&result, stream, &format, 0, 0, nullptr), &result);
        if (buffer) {
            EXPECT_EQ(buffer->Start(), S_OK);
        }
        return buffer;
    }
    std::vector<double> Channel(ULONG channel, size_t from) const {
        std::vector<double> x;
        for (size_t f = from; f < host_.end->Frames(); ++f) x.push_back(host_.end->At(f, channel));
        return x;
    }
    static double Peak(const std::vector<double> &x) {
        double peak = 0;
        for (double v : x) peak = std::max(peak, std::fabs(v));
        return peak;
    }
};

TEST_F(UpmixInFilter, StereoBufferSineReachesTheRingAtItsLevelAndClean) {
    Start(kSpeakerModeStereo);
    const WAVEFORMATEX format = MakeFormat(2, 16, 48000).Format;
    constexpr double kAmplitude = 16384.0;
    ASSERT_NE(Play2D(format, Sine(1000.0, kAmplitude, 48000, 2)), nullptr);
    ASSERT_EQ(filter_->Voices2DInUse(), 1u);
    Periods(60);

    ASSERT_EQ(host_.end->Channels(), 2u);
    for (ULONG channel = 0; channel < 2; ++channel) {
        const std::vector<double> x = Channel(channel, 4800);
        ASSERT_GT(x.size(), 48000u);
        const Fit fit = FitSine(x, 1000.0, 48000.0);
        // The voice's unity volume is 0xFFFF / 65536 of full level.
        const double levelDb = 20 * std::log10(fit.amplitude / kAmplitude);
        EXPECT_NEAR(levelDb, 0.0, 0.1) << "channel " << channel;
        EXPECT_GE(fit.snrDb, 70.0) << "channel " << channel;
        RecordProperty(channel ? "snr_right_db" : "snr_left_db", std::to_string(fit.snrDb));
        std::printf("channel %u: level %+.4f dB, SNR %.1f dB\n", channel, levelDb, fit.snrDb);
    }
}

// On 5.1 the upmix record's defaults spread the stereo buffer over five speakers; with the upmix
// switched off (as the miniport configures it) the sound stays on the front pair.
TEST_F(UpmixInFilter, FiveOneOutputSpreadsAStereoBufferByTheUpmixRecord) {
    Start(kSpeakerMode51, 6, 0);
    UpmixParam on = {1, 7, 3};
    ASSERT_EQ(control_->SetUpmixParams(&on), S_OK);
    const WAVEFORMATEX format = MakeFormat(2, 16, 48000).Format;
    constexpr double kAmplitude = 10000.0;
    ASSERT_NE(Play2D(format, Sine(1000.0, kAmplitude, 48000, 2)), nullptr);
    Periods(20);
    ASSERT_EQ(host_.end->Channels(), 6u);
    // Device order: FL FR C LFE RL RR. Dimension 7, width 3: F = B = sqrt(1/2), h = 4/7.
    const double f = std::sqrt(0.5), h = 4.0 / 7.0;
    const double expected[6] = {f * std::sqrt(1 - h / 2), f * std::sqrt(1 - h / 2), 2 * f * std::sqrt(h), 0, f, f};
    const size_t from = host_.end->Frames() - 4800;
    for (ULONG c = 0; c < 6; ++c) {
        const Fit fit = FitSine(Channel(c, from), 1000.0, 48000.0);
        EXPECT_NEAR(fit.amplitude / kAmplitude, expected[c], 0.002) << "channel " << c;
        if (expected[c] > 0) {
            EXPECT_GE(fit.snrDb, 70.0) << "channel " << c;
        }
    }

    UpmixParam off = {0, 7, 3};
    ASSERT_EQ(control_->SetUpmixParams(&off), S_OK);
    Periods(20);
    const size_t later = host_.end->Frames() - 4800;
    for (ULONG c = 0; c < 6; ++c) {
        const double level = FitSine(Channel(c, later), 1000.0, 48000.0).amplitude / kAmplitude;
        EXPECT_NEAR(level, c < 2 ? 1.0 : 0.0, 0.002) << "channel " << c;
    }
}

// A 5.1 buffer's front pair travels through the stereo mixer and its upmix node.
TEST_F(UpmixInFilter, FiveOneBufferFrontPairIsHeard) {
    Start(kSpeakerMode51, 6, 0);
    const WAVEFORMATEX format = MakeFormat(6, 16, 48000).Format;
    // Each channel its own level: fronts 8000 and 7000, the rest 1000 to 4000.
    const SHORT level[6] = {8000, 7000, 1000, 2000, 3000, 4000};
    std::vector<SHORT> samples(6 * 480);
    for (size_t i = 0; i < samples.size(); ++i) samples[i] = level[i % 6];
    FakeStream *stream = Stream(format, samples);
    PVOID result = nullptr;
    PVOICECONTROL buffer = Keep(control_->CreateMultichannelBuffer(&result, stream, &format, nullptr), &result);
    ASSERT_NE(buffer, nullptr);
    ASSERT_EQ(buffer->Start(), S_OK);
    Periods(10);
    const size_t last = host_.end->Frames() - 1;
    const double unity = double(0xFFFF) / 65536;
    EXPECT_NEAR(host_.end->At(last, 0), 8000 * unity, 2.0);
    EXPECT_NEAR(host_.end->At(last, 1), 7000 * unity, 2.0);
}

// Once playing, periods allocate nothing: not the voices, not the upmix nodes, not the mixers.
TEST_F(UpmixInFilter, RenderPeriodsAllocateNothing) {
    Start(kSpeakerMode71);
    const WAVEFORMATEX format = MakeFormat(2, 16, 48000).Format;
    ASSERT_NE(Play2D(format, Sine(1000.0, 8000.0, 48000, 2)), nullptr);
    Periods(4);
    const uint64_t before = km::pool::AllocationCount();
    Periods(20);
    EXPECT_EQ(km::pool::AllocationCount(), before);
    EXPECT_GT(Peak(Channel(0, host_.end->Frames() - 960)), 1000.0);
}

}  // namespace
