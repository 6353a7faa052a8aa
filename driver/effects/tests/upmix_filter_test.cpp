// The upmix nodes in the effects filter's graph: a 2-D stereo buffer's voice on the stereo mixer
// reaches the device ring through the stereo node, a 5.1 buffer's front pair goes the same way,
// and a render period allocates nothing.
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "filter_voice_fixture.h"
#include "km/control.h"
#include "neo_decoder.h"
#include "upmix_matrix_decoder.h"
#include "upmix_node.h"

namespace {

using buftest::FakeStream;
using buftest::MakeFormat;
using namespace voicetest;

class UpmixInFilter : public FilterWithVoices {
protected:
    UpmixInFilter() : FilterWithVoices({}) {}
    void Start(ULONG speakers, ULONG maxChannels = 8, ULONG optionWord = 1) {
        StartAt48k(speakers, maxChannels, optionWord);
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
    ExpectCleanSineOnBothChannels(kAmplitude);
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

// The graph with the driver's matrix decoder; item values go in through the filter's
// matrix-decoder interface as the miniport sends them.
class UpmixDecoderInFilter : public UpmixInFilter {
protected:
    void SetUp() override {
        UpmixInFilter::SetUp();
        g_stageMakers.CreateUpmixMatrixDecoder = kDriverStageMakers.CreateUpmixMatrixDecoder;
        ASSERT_EQ(control_->QueryInterface(IID_IMatrixDecoder, reinterpret_cast<PVOID *>(&decoder_)), S_OK);
    }
    void TearDown() override {
        if (decoder_) decoder_->Release();
        decoder_ = nullptr;
        UpmixInFilter::TearDown();
    }
    void Switch(ULONG enable, ULONG mode) {
        Pl2xParam record = {enable, mode, 7, 3, 0};
        ASSERT_EQ(decoder_->SetParams(&record), S_OK);
    }
    // The first frame from `from` on whose sample is louder than `threshold`.
    size_t Onset(ULONG channel, size_t from, double threshold = 500.0) const {
        for (size_t f = from; f < host_.end->Frames(); ++f) {
            if (std::fabs(host_.end->At(f, channel)) > threshold) return f;
        }
        return size_t(-1);
    }
    IMatrixDecoder *decoder_ = nullptr;
};

// 7.1: each mode delays the decoded surround (side) and back pairs against the fronts by its own
// amount. An out-of-phase square burst after silence starts in every channel at once but for
// those delays.
struct DelayCase {
    const char *name;
    ULONG mode, surroundMs, backMs;
};

class UpmixDecoderDelays : public UpmixDecoderInFilter, public ::testing::WithParamInterface<DelayCase> {};

TEST_P(UpmixDecoderDelays, SevenOneSurroundAndBackPairsComeLateByTheMode) {
    const DelayCase &c = GetParam();
    Start(kSpeakerMode71, 8, 0);
    Switch(1, c.mode);
    ASSERT_TRUE(filter_->StereoUpmix()->HasMatrixDecoder());
    const WAVEFORMATEX format = MakeFormat(2, 16, 48000).Format;
    constexpr size_t kSilence = 4800, kBurst = 24000;
    std::vector<SHORT> samples(2 * (kSilence + kBurst), 0);
    for (size_t f = kSilence; f < kSilence + kBurst; ++f) {
        const SHORT v = ((f - kSilence) / 32) % 2 ? -12000 : 12000;
        samples[2 * f] = v;
        samples[2 * f + 1] = SHORT(-v);
    }
    ASSERT_NE(Play2D(format, samples), nullptr);
    Periods(40);
    ASSERT_EQ(host_.end->Channels(), 8u);
    // Device order: FL FR C LFE, sides, backs.
    const size_t front = Onset(0, 0);
    ASSERT_NE(front, size_t(-1));
    const long surround[2] = {long(Onset(4, 0)) - long(front), long(Onset(5, 0)) - long(front)};
    const long back[2] = {long(Onset(6, 0)) - long(front), long(Onset(7, 0)) - long(front)};
    std::printf("mode %u: surround %ld/%ld, back %ld/%ld frames after the fronts\n", c.mode, surround[0], surround[1],
                back[0], back[1]);
    for (ULONG side = 0; side < 2; ++side) {
        EXPECT_NEAR(double(surround[side]), 48.0 * c.surroundMs, 2.0) << "side " << side;
        EXPECT_NEAR(double(back[side]), 48.0 * c.backMs, 2.0) << "side " << side;
    }
}

INSTANTIATE_TEST_SUITE_P(Modes, UpmixDecoderDelays,
                         ::testing::Values(DelayCase{"Mode2", 2, 0, 10}, DelayCase{"Mode3", 3, 10, 20},
                                           DelayCase{"Mode7", 7, 10, 0}),
                         [](const ::testing::TestParamInfo<DelayCase> &info) { return info.param.name; });

// The decoder is made when the item switches it on and freed when it switches it off, each at the
// switch and never by a render period; on 7.1 both upmix nodes have one. Periods between switches
// allocate nothing.
TEST_F(UpmixDecoderInFilter, DecodersComeAndGoWithTheirSwitchAndPeriodsAllocateNothing) {
    Start(kSpeakerMode71);
    const WAVEFORMATEX format = MakeFormat(2, 16, 48000).Format;
    ASSERT_NE(Play2D(format, Sine(1000.0, 8000.0, 48000, 2)), nullptr);
    Periods(4);
    CUpmixNode *stereo = filter_->StereoUpmix(), *multichannel = filter_->MultichannelUpmix();
    ASSERT_NE(stereo, nullptr);
    ASSERT_NE(multichannel, nullptr);
    EXPECT_FALSE(stereo->HasMatrixDecoder());
    EXPECT_FALSE(multichannel->HasMatrixDecoder());
    const uint64_t live = km::pool::LiveBlocks(ENGINE_POOL_TAG);

    for (int round = 0; round < 2; ++round) {
        SCOPED_TRACE(round);
        Switch(1, 3);
        EXPECT_TRUE(stereo->HasMatrixDecoder());
        EXPECT_TRUE(multichannel->HasMatrixDecoder());
        EXPECT_GT(km::pool::LiveBlocks(ENGINE_POOL_TAG), live);
        uint64_t before = km::pool::AllocationCount();
        Periods(20);
        EXPECT_EQ(km::pool::AllocationCount(), before);
        EXPECT_GT(Peak(Channel(2, host_.end->Frames() - 960)), 1000.0) << "the decoded centre is heard";

        Switch(0, 3);
        EXPECT_FALSE(stereo->HasMatrixDecoder());
        EXPECT_FALSE(multichannel->HasMatrixDecoder());
        EXPECT_EQ(km::pool::LiveBlocks(ENGINE_POOL_TAG), live);
        before = km::pool::AllocationCount();
        Periods(20);
        EXPECT_EQ(km::pool::AllocationCount(), before);
    }
}

// The Neo decoder switched through the filter's Neo interface on 5.1: made at the switch, a tone
// the same in both channels leaves the centre at the input's level and nothing else, periods
// allocate nothing, and switching it off frees it.
TEST_F(UpmixInFilter, NeoDecoderSteersASameToneToTheCentreAndComesAndGoesWithItsSwitch) {
    g_stageMakers.CreateNeoDecoder = kDriverStageMakers.CreateNeoDecoder;
    INeoDecoder *neo = nullptr;
    ASSERT_EQ(control_->QueryInterface(IID_INeoDecoder, reinterpret_cast<PVOID *>(&neo)), S_OK);
    Start(kSpeakerMode51, 6, 0);
    CUpmixNode *stereo = filter_->StereoUpmix();
    ASSERT_NE(stereo, nullptr);
    // Sub-band 3's middle; the voice's unity volume is 0xFFFF / 65536.
    constexpr double kHz = 2625.0, kAmplitude = 8000.0 * 0xFFFF / 65536;
    ASSERT_NE(Play2D(MakeFormat(2, 16, 48000).Format, Sine(kHz, 8000.0, 48000, 2)), nullptr);
    Periods(2);
    const uint64_t live = km::pool::LiveBlocks(ENGINE_POOL_TAG);

    const NeoParam on = {1, 1, 0.5f, 7};
    ASSERT_EQ(neo->SetParams(&on), S_OK);
    EXPECT_TRUE(stereo->HasNeoDecoder());
    EXPECT_EQ(km::pool::LiveBlocks(ENGINE_POOL_TAG), live + 1);
    Periods(10);
    const uint64_t before = km::pool::AllocationCount();
    Periods(30);
    EXPECT_EQ(km::pool::AllocationCount(), before);
    ASSERT_EQ(host_.end->Channels(), 6u);
    // Device order: FL FR C LFE RL RR.
    const size_t from = host_.end->Frames() - 4800;
    for (ULONG c = 0; c < 6; ++c) {
        const double level = FitSine(Channel(c, from), kHz, 48000.0).amplitude / kAmplitude;
        std::printf("channel %u: %.4f\n", c, level);
        if (c == 2)
            EXPECT_NEAR(level, 1.0, 0.01) << "channel " << c;
        else
            EXPECT_LT(level, 0.01) << "channel " << c;
    }

    const NeoParam off = {0, 1, 0.5f, 7};
    ASSERT_EQ(neo->SetParams(&off), S_OK);
    EXPECT_FALSE(stereo->HasNeoDecoder());
    EXPECT_EQ(km::pool::LiveBlocks(ENGINE_POOL_TAG), live);
    neo->Release();
}

}  // namespace
