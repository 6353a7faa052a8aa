// The built-in headphone and loudspeaker virtualisers: made only when switched on, heard through
// the effects filter's render as their filters place a 5.1 stream's channels, and the look-ahead
// limiter's ceiling.
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "builtin_virtualizers.h"
#include "dsp_memory.h"
#include "engine_params.h"
#include "filter_voice_fixture.h"
#include "km/control.h"

namespace {

using buftest::FakeStream;
using buftest::MakeFormat;
using namespace voicetest;

constexpr uint32_t kVirtualizerTag = 0x4B6C4276;
constexpr double kUnity = double(0xFFFF) / 65536;

class BuiltinVirtualizerInFilter : public FilterWithVoices {
protected:
    BuiltinVirtualizerInFilter() : FilterWithVoices(g_stageMakers) {}
    void SetUp() override {
        InstallDspMemoryCallbacks();  // as the driver's entry does
        FilterWithVoices::SetUp();
        ASSERT_EQ(control_->QueryInterface(IID_IAuxProcessorA, reinterpret_cast<PVOID *>(&headphone_)), S_OK);
        ASSERT_EQ(control_->QueryInterface(IID_IAuxProcessorB, reinterpret_cast<PVOID *>(&speaker_)), S_OK);
    }
    void TearDown() override {
        if (headphone_) headphone_->Release();
        if (speaker_) speaker_->Release();
        FilterWithVoices::TearDown();
    }
    // The engine on two channels at 48 kHz, option word 0: fold-down and virtualisers by layout.
    void Start(ULONG speakers) { StartAt48k(speakers, 8, 0); }
    // A playing 5.1 buffer (file order FL FR C LFE RL RR) of the given interleaved frames.
    void PlayFiveOne(const std::vector<SHORT> &samples) {
        const WAVEFORMATEX format = MakeFormat(6, 16, 48000).Format;
        FakeStream *stream = Stream(format, samples);
        PVOID result = nullptr;
        PVOICECONTROL buffer = Keep(control_->CreateMultichannelBuffer(&result, stream, &format, nullptr), &result);
        ASSERT_NE(buffer, nullptr);
        ASSERT_EQ(buffer->Start(), S_OK);
    }
    // The last frame's front pair.
    void LastFrame(double *left, double *right) const {
        const size_t last = host_.end->Frames() - 1;
        *left = host_.end->At(last, 0);
        *right = host_.end->At(last, 1);
    }
    double Rms(ULONG channel, size_t frames) const {
        double sum = 0;
        const size_t end = host_.end->Frames();
        for (size_t f = end - frames; f < end; ++f) sum += host_.end->At(f, channel) * host_.end->At(f, channel);
        return std::sqrt(sum / double(frames));
    }
    CEngineParams *Engine() { return filter_->EngineParams(); }

    IAuxProcessorA *headphone_ = nullptr;
    IAuxProcessorB *speaker_ = nullptr;
};

std::vector<SHORT> ConstantFiveOne(const SHORT (&level)[6], size_t frames = 4800) {
    std::vector<SHORT> samples(6 * frames);
    for (size_t i = 0; i < samples.size(); ++i) samples[i] = level[i % 6];
    return samples;
}

// A 5.1 stream plays on both two-channel layouts without either object; switching on makes one,
// switching off keeps it.
class ObjectsOnLayout : public BuiltinVirtualizerInFilter, public ::testing::WithParamInterface<ULONG> {};

TEST_P(ObjectsOnLayout, NeitherObjectExistsUntilSwitchedOn) {
    Start(GetParam());
    const SHORT level[6] = {4000, 2000, 3000, 1000, 1500, -500};
    PlayFiveOne(ConstantFiveOne(level));
    Periods(10);
    EXPECT_EQ(Engine()->BuiltinHeadphone, nullptr);
    EXPECT_EQ(Engine()->BuiltinSpeaker, nullptr);
    EXPECT_EQ(km::pool::LiveBlocks(kVirtualizerTag), 0u);

    ASSERT_EQ(speaker_->Enable(1), S_OK);
    EXPECT_EQ(Engine()->BuiltinHeadphone, nullptr);
    ASSERT_NE(Engine()->BuiltinSpeaker, nullptr);
    EXPECT_EQ(km::pool::LiveBlocks(kVirtualizerTag), 1u);
    CBuiltinSpeakerVirtualizer *made = Engine()->BuiltinSpeaker;
    ASSERT_EQ(speaker_->Enable(0), S_OK);
    EXPECT_EQ(Engine()->BuiltinSpeakerEnable, 0u);
    ASSERT_EQ(speaker_->Enable(1), S_OK);
    EXPECT_EQ(Engine()->BuiltinSpeaker, made);
    ASSERT_EQ(headphone_->Enable(1), S_OK);
    EXPECT_EQ(km::pool::LiveBlocks(kVirtualizerTag), 2u);
    Periods(10);
}

INSTANTIATE_TEST_SUITE_P(Layouts, ObjectsOnLayout,
                         ::testing::Values(ULONG(kSpeakerModeHeadphones), ULONG(kSpeakerModeStereo)),
                         [](const auto &info) {
                             return info.param == kSpeakerModeHeadphones ? "Headphones" : "TwoSpeakers";
                         });

// Constant levels on every 5.1 channel: once the filters have settled, each speaker carries the
// sum the speaker virtualiser's matrix gives: -5 dB on the main channels and -8 dB on the LFE,
// the fronts shared out to the rears by the spread, the centre (with the LFE) at -3 dB on both
// sides, the ear filters mirrored between the sides, then the cross-talk canceller.
struct SpreadCase {
    const char *name;
    float spread;
};

class SpeakerMatrix : public BuiltinVirtualizerInFilter, public ::testing::WithParamInterface<SpreadCase> {};

TEST_P(SpeakerMatrix, FiveOneLevelsLandOnTheSpeakersAsTheMatrixSays) {
    const float w = GetParam().spread;
    Start(kSpeakerModeStereo);
    const SHORT level[6] = {4000, 2000, 3000, 1000, 1500, -500};
    PlayFiveOne(ConstantFiveOne(level));
    ASSERT_EQ(speaker_->SetSpread(w), S_OK);
    ASSERT_EQ(speaker_->Enable(1), S_OK);
    Periods(60);

    double sum[4], cross[2];
    for (ULONG f = 0; f < 4; ++f) {
        sum[f] = 0;
        for (float tap : g_SpeakerEarFilters[f]) sum[f] += tap;
    }
    for (ULONG f = 0; f < 2; ++f) {
        cross[f] = 0;
        for (float tap : g_SpeakerCrossTalkFilters[f]) cross[f] += tap;
    }
    const double g = std::sqrt(std::pow(10.0, -0.5)), gl = std::sqrt(std::pow(10.0, -0.8));
    const double fl = level[0] * kUnity, fr = level[1] * kUnity, c = level[2] * kUnity, lfe = level[3] * kUnity;
    const double rl = level[4] * kUnity, rr = level[5] * kUnity;
    const double fl1 = g * fl * (1 - w), fr1 = g * fr * (1 - w), rl1 = g * rl + w * g * fl, rr1 = g * rr + w * g * fr;
    const double c1 = 0.707 * g * c + 0.707 * gl * lfe;
    const double accL = c1 + sum[0] * fl1 + sum[1] * fr1 + sum[2] * rl1 + sum[3] * rr1;
    const double accR = c1 + sum[1] * fl1 + sum[0] * fr1 + sum[3] * rl1 + sum[2] * rr1;
    const double expectedLeft = cross[0] * accL + cross[1] * accR, expectedRight = cross[0] * accR + cross[1] * accL;

    double left, right;
    LastFrame(&left, &right);
    EXPECT_NEAR(left, expectedLeft, 2.0);
    EXPECT_NEAR(right, expectedRight, 2.0);

    // Switched off, the same stream is the plain fold-down again.
    ASSERT_EQ(speaker_->Enable(0), S_OK);
    Periods(20);
    double plainLeft, plainRight;
    LastFrame(&plainLeft, &plainRight);
    EXPECT_GT(std::fabs(plainLeft - expectedLeft), 100.0);
    EXPECT_GT(std::fabs(plainRight - expectedRight), 100.0);
}

INSTANTIATE_TEST_SUITE_P(Spreads, SpeakerMatrix,
                         ::testing::Values(SpreadCase{"NoSpread", 0.0f}, SpreadCase{"HalfSpread", 0.5f},
                                           SpreadCase{"AllToRears", 1.0f}),
                         [](const auto &info) { return std::string(info.param.name); });

// On headphones each speaker of 5.1 noise is heard louder on its own ear; the centre and the LFE
// equally on both.
struct EarCase {
    const char *name;
    ULONG channel;  // file order FL FR C LFE RL RR
    int louder;     // -1 left, 1 right, 0 balanced
};

class HeadphoneImage : public BuiltinVirtualizerInFilter, public ::testing::WithParamInterface<EarCase> {};

TEST_P(HeadphoneImage, EachSpeakerIsPlacedOnItsSide) {
    const EarCase &c = GetParam();
    Start(kSpeakerModeHeadphones);
    // One second of white noise, uniform in +-6000.
    std::vector<SHORT> samples(6 * 48000, 0);
    uint32_t seed = 12345;
    for (size_t i = 0; i < 48000; ++i) {
        seed = seed * 1664525u + 1013904223u;
        samples[6 * i + c.channel] = SHORT(int(seed >> 16) % 12001 - 6000);
    }
    PlayFiveOne(samples);
    ASSERT_EQ(headphone_->Enable(1), S_OK);
    Periods(60);
    const double left = Rms(0, 4800), right = Rms(1, 4800);
    ASSERT_GT(left + right, 300.0);
    const double balanceDb = 20 * std::log10(right / left);
    std::printf("%s: right/left %+.2f dB\n", c.name, balanceDb);
    if (c.louder == 0) {
        EXPECT_NEAR(balanceDb, 0.0, 0.5);
    } else {
        EXPECT_GT(balanceDb * c.louder, 5.0) << "right/left " << balanceDb << " dB";
    }
}

INSTANTIATE_TEST_SUITE_P(Speakers, HeadphoneImage,
                         ::testing::Values(EarCase{"FrontLeft", 0, -1}, EarCase{"FrontRight", 1, 1},
                                           EarCase{"Centre", 2, 0}, EarCase{"Lfe", 3, 0}, EarCase{"RearLeft", 4, -1},
                                           EarCase{"RearRight", 5, 1}),
                         [](const auto &info) { return std::string(info.param.name); });

// ---- The objects on their own -------------------------------------------------------------------

class BuiltinVirtualizerUnit : public ::testing::Test {
protected:
    void SetUp() override { InstallDspMemoryCallbacks(); }
    // Runs 512-frame blocks of a sine on front left and centre through both objects of a fresh
    // parameter block; returns the left output.
    static std::vector<float> RunSpeaker(CEngineParams *params, size_t blocks) {
        CBuiltinSpeakerVirtualizer *v = CBuiltinSpeakerVirtualizer::Create(params);
        EXPECT_NE(v, nullptr);
        std::vector<float> out;
        if (v == nullptr) return out;
        std::vector<std::vector<float>> planes(8, std::vector<float>(128));
        PFLOAT p[8];
        for (ULONG c = 0; c < 8; ++c) p[c] = planes[c].data();
        size_t n = 0;
        for (size_t b = 0; b < blocks * 4; ++b) {
            for (auto &plane : planes) std::fill(plane.begin(), plane.end(), 0.0f);
            for (ULONG i = 0; i < 128; ++i, ++n) {
                planes[0][i] = float(8000 * std::sin(2 * M_PI * 700 * double(n) / 48000));
                planes[4][i] = float(5000 * std::sin(2 * M_PI * 300 * double(n) / 48000));
            }
            v->Process(p, 128);
            out.insert(out.end(), planes[0].begin(), planes[0].end());
        }
        v->Destroy();
        return out;
    }
};

TEST_F(BuiltinVirtualizerUnit, ACentreAmountAboveTwoIsUsedAsTwo) {
    CEngineParams clamped, two, none;
    for (CEngineParams *p : {&clamped, &two, &none}) p->SpeakerCentreOn = 1;
    clamped.SpeakerCentreAmount = 3.0f;
    two.SpeakerCentreAmount = 2.0f;
    none.SpeakerCentreAmount = 0.0f;
    const std::vector<float> a = RunSpeaker(&clamped, 8), b = RunSpeaker(&two, 8), c = RunSpeaker(&none, 8);
    ASSERT_EQ(a.size(), b.size());
    EXPECT_EQ(a, b);
    double difference = 0;
    for (size_t i = 0; i < a.size(); ++i) difference = std::max(difference, double(std::fabs(a[i] - c[i])));
    EXPECT_GT(difference, 100.0);  // the centre stage is heard at all
}

// A render block that does not divide 512 leaves the planes alone; one that does gets the output,
// silent while the first block gathers.
TEST_F(BuiltinVirtualizerUnit, RenderBlocksThatDoNotDivideTheBlockLeaveThePlanesAlone) {
    CEngineParams params;
    CBuiltinHeadphoneVirtualizer *v = CBuiltinHeadphoneVirtualizer::Create(&params);
    ASSERT_NE(v, nullptr);
    std::vector<std::vector<float>> planes(8, std::vector<float>(300, 1234.0f));
    PFLOAT p[8];
    for (ULONG c = 0; c < 8; ++c) p[c] = planes[c].data();
    v->Process(p, 300);
    EXPECT_EQ(planes[0][0], 1234.0f);
    v->Process(p, 256);
    EXPECT_EQ(planes[0][0], 0.0f);  // the first block is still gathering: silence out
    v->Destroy();
}

// A loud sine settles at the ceiling of its scale; a quiet one passes untouched, 32 samples late.
struct CeilingCase {
    const char *name;
    ULONG scale24;
    double amplitude;
    double expectedPeak;
};

class LimiterCeiling : public ::testing::TestWithParam<CeilingCase> {};

TEST_P(LimiterCeiling, SteadyPeakSettlesAtTheCeiling) {
    const CeilingCase &c = GetParam();
    CLookAheadLimiter limiter;
    limiter.Reset(c.scale24);
    EXPECT_FLOAT_EQ(limiter.Ceiling(), float(0.85 * (c.scale24 ? 8388608.0 : 32768.0)));
    std::vector<float> in, out;
    for (int block = 0; block < 40; ++block) {
        std::vector<float> left(512), right(512);
        for (ULONG i = 0; i < 512; ++i) {
            const double t = double(block * 512 + i) / 48000;
            left[i] = float(c.amplitude * std::sin(2 * M_PI * 1000 * t));
            right[i] = float(0.5 * c.amplitude * std::sin(2 * M_PI * 1000 * t));
        }
        in.insert(in.end(), left.begin(), left.end());
        limiter.Process(left.data(), right.data(), 512);
        out.insert(out.end(), left.begin(), left.end());
    }
    double peak = 0;
    for (size_t i = out.size() - 4800; i < out.size(); ++i) peak = std::max(peak, double(std::fabs(out[i])));
    EXPECT_NEAR(peak / c.expectedPeak, 1.0, 0.01);
    if (c.expectedPeak == c.amplitude) {
        for (size_t i = 32; i < out.size(); ++i) ASSERT_FLOAT_EQ(out[i], in[i - 32]) << i;
    }
}

INSTANTIATE_TEST_SUITE_P(Scales, LimiterCeiling,
                         ::testing::Values(CeilingCase{"Loud16Bit", 0, 60000.0, 0.85 * 32768},
                                           CeilingCase{"Quiet16Bit", 0, 20000.0, 20000.0},
                                           CeilingCase{"Loud24Bit", 1, 2.0e7, 0.85 * 8388608},
                                           CeilingCase{"Quiet24Bit", 1, 60000.0, 60000.0}),
                         [](const auto &info) { return std::string(info.param.name); });

// Switched on with the limiter flag, the speaker virtualiser's output stays at the ceiling.
TEST_F(BuiltinVirtualizerUnit, SpeakerLimiterHoldsTheOutputAtTheCeiling) {
    CEngineParams params;
    CBuiltinSpeakerVirtualizer *v = CBuiltinSpeakerVirtualizer::Create(&params);
    ASSERT_NE(v, nullptr);
    v->SetLimiter(1, 0);
    std::vector<std::vector<float>> planes(8, std::vector<float>(512));
    PFLOAT p[8];
    for (ULONG c = 0; c < 8; ++c) p[c] = planes[c].data();
    double peak = 0;
    for (int block = 0; block < 30; ++block) {
        for (ULONG i = 0; i < 512; ++i) {
            const float s = float(90000 * std::sin(2 * M_PI * 1000 * double(block * 512 + i) / 48000));
            for (ULONG c = 0; c < 5; ++c) planes[c][i] = s;
        }
        v->Process(p, 512);
        if (block >= 20) {
            for (ULONG i = 0; i < 512; ++i)
                peak = std::max({peak, double(std::fabs(p[0][i])), double(std::fabs(p[1][i]))});
        }
    }
    EXPECT_NEAR(peak / (0.85 * 32768), 1.0, 0.01);
    v->Destroy();
}

}  // namespace
