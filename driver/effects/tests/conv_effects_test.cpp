// The converter device's effects chain as its stream filter drives it: formats set, 16-bit stereo
// through Process in place, the parameter records read and written.
#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "conv_effects.h"
#include "conv_level_processor.h"
#include "conv_virtualizer.h"
#include "dsp_memory.h"
#include "effects_data_files.h"
#include "km/control.h"
#include "matrix_decoder.h"
#include "pool_tags.h"
#include "wave_formats.h"

namespace {

constexpr ULONG kDelay = kConvStepFrames;

WAVEFORMATEX Format(USHORT channels, ULONG rate = 48000) {
    return testnodes::Pcm(rate, 16, channels);
}

std::vector<int16_t> Noise(size_t frames, uint32_t seed, int amplitude = 32768) {
    std::mt19937 random(seed);
    std::uniform_int_distribution<int> v(-amplitude, amplitude - 1);
    std::vector<int16_t> x(frames * 2);
    for (int16_t &s : x) s = int16_t(v(random));
    return x;
}

class ConvEffectsTest : public ::testing::Test {
protected:
    ConvEffectsTest() { InstallDspMemoryCallbacks(); }
    ~ConvEffectsTest() override {
        delete chain_;
        km::pool::ClearFaults();
        EXPECT_EQ(km::pool::LeakReport(mark_), "");
    }

    void Make(bool withDataFile = true) {
        if (withDataFile) machine_.InstallInSystemFolder("VtlFltr.dll", fxdata::GeneratedFile("VtlFltr.dll"));
        chain_ = new (NonPagedPool, kConvEffectsPoolTag) CConvEffects;
        ASSERT_NE(chain_, nullptr);
        ASSERT_EQ(chain_->HasDataSet(), withDataFile);
    }
    ULONG Configure(USHORT outputChannels = 2, ULONG boost = 1) {
        const WAVEFORMATEX in = Format(2), out = Format(outputChannels);
        return chain_->SetFormats(&in, &out, 2048, boost);
    }

    // The samples through the chain in place, in calls of the given frame counts (repeated).
    std::vector<int16_t> Run(std::vector<int16_t> samples, const std::vector<ULONG> &calls) {
        size_t at = 0;
        for (size_t i = 0; at < samples.size() / 2; ++i) {
            const ULONG n = std::min<ULONG>(calls[i % calls.size()], ULONG(samples.size() / 2 - at));
            chain_->Process(&samples[2 * at], &samples[2 * at], n * 4);
            at += n;
        }
        return samples;
    }

    fxdata::Machine machine_;
    uint64_t mark_ = km::pool::Mark();
    CConvEffects *chain_ = nullptr;
};

// ---- Delay line with every effect off -----------------------------------------------------------

struct CallCase {
    const char *name;
    std::vector<ULONG> calls;
    bool dataFile;
};

class ConvEffectsCalls : public ConvEffectsTest, public ::testing::WithParamInterface<CallCase> {};

TEST_P(ConvEffectsCalls, EveryEffectOffReturnsTheInput128FramesLateBitExact) {
    Make(GetParam().dataFile);
    ASSERT_EQ(Configure(), 0u);
    std::vector<int16_t> in = Noise(4000, 7);
    in[2 * 500] = -32768;
    in[2 * 501 + 1] = 32767;
    const std::vector<int16_t> out = Run(in, GetParam().calls);
    for (size_t i = 0; i < 2 * kDelay; ++i) ASSERT_EQ(out[i], 0) << "sample " << i;
    for (size_t i = 2 * kDelay; i < out.size(); ++i) ASSERT_EQ(out[i], in[i - 2 * kDelay]) << "sample " << i;
}

INSTANTIATE_TEST_SUITE_P(Calls, ConvEffectsCalls,
                         ::testing::Values(CallCase{"Steps", {128}, true}, CallCase{"HundredFrames", {100}, true},
                                           CallCase{"OddSizes", {1, 333, 7, 2048}, true},
                                           CallCase{"WithoutDataFile", {100, 300}, false}),
                         [](const auto &info) { return std::string(info.param.name); });

TEST_F(ConvEffectsTest, SeparateBuffersAndPartFramesMoveWholeFramesOnly) {
    Make();
    ASSERT_EQ(Configure(), 0u);
    const std::vector<int16_t> in = Noise(300, 3);
    std::vector<int16_t> out(in.size() + 2, 0x5A5A);
    // 150 frames and half a frame: the half frame is left alone.
    chain_->Process(in.data(), out.data(), 150 * 4 + 2);
    EXPECT_EQ(out[300], 0x5A5A);
    chain_->Process(&in[300], &out[300], 150 * 4);
    for (size_t i = 0; i < 2 * kDelay; ++i) EXPECT_EQ(out[i], 0) << i;
    for (size_t i = 2 * kDelay; i < 600; ++i) ASSERT_EQ(out[i], in[i - 2 * kDelay]) << i;
}

TEST_F(ConvEffectsTest, AMonoFormatNeverMovesMoreThanTheBufferHolds) {
    Make();
    const WAVEFORMATEX mono = Format(1);
    ASSERT_EQ(chain_->SetFormats(&mono, &mono, 2048, 1), 0u);
    // 200 bytes of a mono client; the chain takes 4 bytes a frame, so 50 frames.
    // Room past the client's bytes for a wrong frame count to land in.
    std::vector<int16_t> buffer(100 + 200, 0x1234);
    for (int i = 0; i < 100; ++i) buffer[i] = int16_t(i);
    chain_->Process(buffer.data(), buffer.data(), 200);
    for (size_t i = 100; i < buffer.size(); ++i) EXPECT_EQ(buffer[i], 0x1234) << i;
}

TEST_F(ConvEffectsTest, NotReadyPassesNothingThrough) {
    Make();
    const WAVEFORMATEX in = Format(2);
    struct {
        const char *what;
        const WAVEFORMATEX *input, *output;
        ULONG frames;
    } refused[] = {{"no input", nullptr, &in, 2048}, {"no output", &in, nullptr, 2048}, {"no frames", &in, &in, 0}};
    std::vector<int16_t> buffer = Noise(256, 1);
    const std::vector<int16_t> before = buffer;
    for (const auto &r : refused) {
        EXPECT_EQ(chain_->SetFormats(r.input, r.output, r.frames, 1), 1u) << r.what;
        EXPECT_FALSE(chain_->IsReady()) << r.what;
        chain_->Process(buffer.data(), buffer.data(), 1024);
        EXPECT_EQ(buffer, before) << r.what;
    }
    ASSERT_EQ(Configure(), 0u);
    chain_->ReleaseBuffers();
    EXPECT_FALSE(chain_->IsReady());
    chain_->Process(buffer.data(), buffer.data(), 1024);
    EXPECT_EQ(buffer, before);
    EXPECT_EQ(km::pool::LiveBlocks(KlevraPoolTag("DspV")), 0u);
}

TEST_F(ConvEffectsTest, AnAllocationFailureReleasesEverythingAndLeavesTheChainNotReady) {
    Make();
    const uint64_t before = km::pool::LiveBlocks(KlevraPoolTag("Dsp_"));
    int failed = 0, withoutVirtualizer = 0;
    for (uint64_t n = 1; n < 64; ++n) {
        km::pool::FailNthAllocation(n);
        const ULONG result = Configure();
        km::pool::ClearFaults();
        if (result == 1) {
            ++failed;
            EXPECT_FALSE(chain_->IsReady()) << n;
            EXPECT_EQ(km::pool::LiveBlocks(KlevraPoolTag("Dsp_")), before) << n;
            EXPECT_EQ(km::pool::LiveBlocks(KlevraPoolTag("DspV")), 0u) << n;
            EXPECT_EQ(km::pool::LiveBlocks(kMatrixDecoderPoolTag), 0u) << n;
        } else {
            // Only the virtualiser may be missing: the chain works on without it.
            EXPECT_TRUE(chain_->IsReady()) << n;
            withoutVirtualizer += chain_->Virtualizer() == nullptr;
        }
    }
    EXPECT_GT(failed, 5);
    EXPECT_GE(withoutVirtualizer, 1);
}

// ---- Virtualiser form --------------------------------------------------------------------------

struct FormCase {
    const char *name;
    // Each step: 'H' or 'V' for the record, then '1' or '0' for its enable.
    const char *steps;
    bool headphones;
};

class ConvEffectsForm : public ConvEffectsTest, public ::testing::WithParamInterface<FormCase> {};

TEST_P(ConvEffectsForm, RecordsSelectTheForm) {
    Make();
    const char *s = GetParam().steps;
    for (; s[0] && s[1]; s += 2) {
        const UCHAR enable = s[1] == '1';
        if (s[0] == 'H') {
            DolbyHeadphone r = {enable, {}, 2};
            ASSERT_EQ(chain_->HeadphoneParam(&r, FALSE), 0u);
        } else {
            DolbyVirtualSpeaker r = {enable, {}, 5};
            ASSERT_EQ(chain_->VirtualSpeakerParam(&r, FALSE), 0u);
        }
    }
    EXPECT_EQ(chain_->IsHeadphoneSelected(), GetParam().headphones);
}

INSTANTIATE_TEST_SUITE_P(Forms, ConvEffectsForm,
                         ::testing::Values(FormCase{"DefaultIsHeadphones", "", true},
                                           FormCase{"SpeakersOnSelectsSpeakers", "V1", false},
                                           FormCase{"HeadphonesOnOverSpeakers", "V1H1", true},
                                           FormCase{"HeadphonesOffFallsToEnabledSpeakers", "H1V1H0", false},
                                           FormCase{"SpeakersOffFallsToEnabledHeadphones", "H1V1V0", true},
                                           FormCase{"HeadphonesOffAloneKeepsSpeakers", "V1V0H0", false},
                                           FormCase{"SpeakersOffAloneKeepsHeadphones", "H1H0V0", true}),
                         [](const auto &info) { return std::string(info.param.name); });

TEST_F(ConvEffectsTest, TheSelectedRecordHandsItsRoomToTheVirtualizerAtTheNextStep) {
    Make();
    DolbyHeadphone headphone = {1, {}, 2};
    ASSERT_EQ(chain_->HeadphoneParam(&headphone, FALSE), 0u);
    // Stored before the stream starts, applied when it does.
    ASSERT_EQ(Configure(), 0u);
    ASSERT_NE(chain_->Virtualizer(), nullptr);
    Run(std::vector<int16_t>(2 * 128, 0), {128});
    EXPECT_EQ(chain_->Virtualizer()->CurrentKey(), 2);

    DolbyVirtualSpeaker speaker = {1, {}, 6};
    ASSERT_EQ(chain_->VirtualSpeakerParam(&speaker, FALSE), 0u);
    Run(std::vector<int16_t>(2 * 128, 0), {128});
    EXPECT_EQ(chain_->Virtualizer()->CurrentKey(), 6);
    EXPECT_FALSE(chain_->IsHeadphoneSelected());

    // A disabled record stores its room but leaves the virtualiser's.
    DolbyHeadphone off = {0, {}, 3};
    ASSERT_EQ(chain_->HeadphoneParam(&off, FALSE), 0u);
    Run(std::vector<int16_t>(2 * 128, 0), {128});
    EXPECT_EQ(chain_->Virtualizer()->CurrentKey(), 6);
    DolbyHeadphone stored = {};
    ASSERT_EQ(chain_->HeadphoneParam(&stored, TRUE), 0u);
    EXPECT_EQ(stored.Enable, 0);
    EXPECT_EQ(stored.Room, 3u);
}

struct HeadphoneOutputCase {
    const char *name;
    bool headphones;
    ULONG key;
    ULONG boost;
};

class ConvEffectsVirtualized : public ConvEffectsTest, public ::testing::WithParamInterface<HeadphoneOutputCase> {};

TEST_P(ConvEffectsVirtualized, OutputIsTheVirtualizerOfTheStereoInput128FramesLate) {
    const HeadphoneOutputCase &c = GetParam();
    Make();
    ASSERT_EQ(Configure(2, c.boost), 0u);
    if (c.headphones) {
        DolbyHeadphone r = {1, {}, c.key};
        ASSERT_EQ(chain_->HeadphoneParam(&r, FALSE), 0u);
    } else {
        DolbyVirtualSpeaker r = {1, {}, c.key};
        ASSERT_EQ(chain_->VirtualSpeakerParam(&r, FALSE), 0u);
    }
    const std::vector<int16_t> in = Noise(12 * 128, 9, 4000);
    const std::vector<int16_t> out = Run(in, {100, 228});

    // The same virtualiser on its own, fed the left and right the chain's trim passes.
    CFilterData data = {};
    ASSERT_EQ(data.Load("VtlFltr.dll"), 1u);
    CConvVirtualizer *reference = CConvVirtualizer::Create(&data, c.boost);
    ASSERT_NE(reference, nullptr);
    reference->SetRoomAndMode(c.key, 48000);
    std::vector<std::vector<float>> planes(8, std::vector<float>(128));
    std::vector<int16_t> expected(in.size(), 0);
    bool heard = false;
    for (size_t step = 0; step + 1 < in.size() / 256; ++step) {
        for (auto &p : planes) std::fill(p.begin(), p.end(), 0.0f);
        for (size_t i = 0; i < 128; ++i) {
            planes[0][i] = in[2 * (step * 128 + i)];
            planes[1][i] = in[2 * (step * 128 + i) + 1];
        }
        PFLOAT p[8];
        for (int k = 0; k < 8; ++k) p[k] = planes[k].data();
        reference->Process(p, 128, c.headphones);
        for (size_t i = 0; i < 128; ++i) {
            for (int ch = 0; ch < 2; ++ch) {
                const float v = planes[ch][i];
                const int16_t q = v >= 32767.0f ? 32767 : v <= -32768.0f ? -32768 : int16_t(v);
                expected[2 * ((step + 1) * 128 + i) + ch] = q;
                heard |= q != 0;
            }
        }
    }
    reference->Destroy();
    data.Free();
    EXPECT_TRUE(heard);
    EXPECT_EQ(out, expected);
}

INSTANTIATE_TEST_SUITE_P(Forms, ConvEffectsVirtualized,
                         ::testing::Values(HeadphoneOutputCase{"HeadphoneRoom2", true, 2, 0},
                                           HeadphoneOutputCase{"HeadphoneRoom1Boosted", true, 1, 1},
                                           HeadphoneOutputCase{"SpeakerMode6", false, 6, 0}),
                         [](const auto &info) { return std::string(info.param.name); });

TEST_F(ConvEffectsTest, WithoutTheDataFileTheVirtualizerRecordsFailAndTheRestWorks) {
    Make(false);
    DolbyHeadphone headphone = {1, {}, 1};
    DolbyVirtualSpeaker speaker = {1, {}, 6};
    for (BOOLEAN get : {TRUE, FALSE}) {
        EXPECT_EQ(chain_->HeadphoneParam(&headphone, get), 1u);
        EXPECT_EQ(chain_->VirtualSpeakerParam(&speaker, get), 1u);
    }
    Pl2xParam pl2x = {1, 3, 7, 3, 0};
    ULONG calvira = 1;
    ChannelLevelRecord levels = {};
    EXPECT_EQ(chain_->MatrixDecoderParam(&pl2x, FALSE), 0u);
    EXPECT_EQ(chain_->CalviraParam(&calvira, FALSE), 0u);
    EXPECT_EQ(chain_->ChannelLevelParam(&levels, TRUE), 0u);
    ASSERT_EQ(Configure(), 0u);
    EXPECT_EQ(chain_->Virtualizer(), nullptr);
    EXPECT_NE(chain_->MatrixDecoder(), nullptr);
    EXPECT_NE(chain_->LevelProcessor(), nullptr);
}

// ---- Matrix decoder, trims and levels ----------------------------------------------------------

TEST_F(ConvEffectsTest, MatrixRecordReachesTheDecoderClamped) {
    Make();
    ASSERT_EQ(Configure(), 0u);
    struct {
        const char *what;
        Pl2xParam record;
        ULONG mode, dimension, centreWidth, panorama;
    } cases[] = {
        {"in range", {1, 3, 7, 3, 0}, 3, 7, 3, 0},
        {"mode 11", {1, 11, 14, 7, 1}, 10, 14, 7, 1},
        {"negative mode", {1, ULONG(-1), 7, 3, 0}, 10, 7, 3, 0},
        {"dimension 20, centre width 9, panorama 5", {1, 2, 20, 9, 5}, 2, 14, 7, 1},
    };
    for (const auto &c : cases) {
        Pl2xParam r = c.record;
        ASSERT_EQ(chain_->MatrixDecoderParam(&r, FALSE), 0u) << c.what;
        const CMatrixDecoder *d = chain_->MatrixDecoder();
        EXPECT_EQ(d->Mode, c.mode) << c.what;
        EXPECT_EQ(d->Dimension, c.dimension) << c.what;
        EXPECT_EQ(d->CentreWidth, c.centreWidth) << c.what;
        EXPECT_EQ(d->Panorama, c.panorama) << c.what;
        Pl2xParam stored = {};
        ASSERT_EQ(chain_->MatrixDecoderParam(&stored, TRUE), 0u);
        EXPECT_EQ(std::memcmp(&stored, &c.record, sizeof(stored)), 0) << c.what << ": stored as given";
    }
    // The chain's fixed kernel settings.
    const CMatrixDecoder *d = chain_->MatrixDecoder();
    EXPECT_EQ(d->TrimOff, 1u);
    EXPECT_EQ(d->SurroundFilter, 1u);
    EXPECT_EQ(d->Polarity, 1u);
    EXPECT_EQ(d->InvertedMatrix, 0u);
    EXPECT_EQ(d->TwoCrossovers, 1u);
}

TEST_F(ConvEffectsTest, TheDecoderSpreadsTheStereoWhenEnabled) {
    Make();
    ASSERT_EQ(Configure(), 0u);
    Pl2xParam pl2x = {1, 3, 7, 3, 0};
    ASSERT_EQ(chain_->MatrixDecoderParam(&pl2x, FALSE), 0u);
    const std::vector<int16_t> in = Noise(40 * 128, 4, 8000);
    const std::vector<int16_t> out = Run(in, {128});
    size_t differ = 0;
    for (size_t i = 2 * kDelay; i < out.size(); ++i) differ += out[i] != in[i - 2 * kDelay];
    EXPECT_GT(differ, out.size() / 2);
}

TEST_F(ConvEffectsTest, MutesSilenceTheTrimInputAndTheLevelChannel) {
    Make();
    ASSERT_EQ(Configure(), 0u);
    ChannelLevelRecord trim = {1, {1, 1, 1, 1, 1, 1, 1, 1}, {0, 1}};
    ASSERT_EQ(chain_->ChannelLevelParam(&trim, FALSE), 0u);
    const std::vector<int16_t> in = Noise(512, 2);
    const std::vector<int16_t> out = Run(in, {128});
    for (size_t f = kDelay; f < 512; ++f) {
        EXPECT_EQ(out[2 * f], in[2 * (f - kDelay)]) << f;
        EXPECT_EQ(out[2 * f + 1], 0) << f;
    }

    ChannelLevelRecord levels = {0, {0.5f, 2.0f, 1, 1, 1, 1, 1, 1}, {0, 1}};
    ASSERT_EQ(chain_->ChannelLevelParam(&levels, FALSE), 0u);
    EXPECT_EQ(chain_->LevelProcessor()->Level(0), 0.5f);
    EXPECT_EQ(chain_->LevelProcessor()->Level(1), 0.0f);
    ChannelLevelRecord stored = {0, {}, {}};
    ASSERT_EQ(chain_->ChannelLevelParam(&stored, TRUE), 0u);
    EXPECT_EQ(std::memcmp(&stored, &levels, sizeof(stored)), 0);

    ChannelLevelRecord bad = {2, {}, {}};
    EXPECT_EQ(chain_->ChannelLevelParam(&bad, FALSE), 1u);
    EXPECT_EQ(chain_->ChannelLevelParam(&bad, TRUE), 1u);
    EXPECT_EQ(chain_->ChannelLevelParam(nullptr, TRUE), 1u);
}

TEST_F(ConvEffectsTest, OutputSamplesSaturateAndTruncateTowardZero) {
    Make();
    ASSERT_EQ(Configure(), 0u);
    ChannelLevelRecord trim = {1, {1.5f, 1.5f, 1, 1, 1, 1, 1, 1}, {}};
    ASSERT_EQ(chain_->ChannelLevelParam(&trim, FALSE), 0u);
    // A quiet first step leaves the level processor at unity; in the loud second its gain only
    // starts to fall, so the first frames pass full scale.
    const struct {
        size_t frame;
        int16_t in;
        int16_t out;
    } cases[] = {{0, 3, 4},           {1, -3, -4},           {2, 0, 0},           {3, 101, 151},
                 {128, 30000, 32767}, {129, -30000, -32768}, {130, 32767, 32767}, {131, -32768, -32768}};
    std::vector<int16_t> in(2 * 512, 0);
    for (const auto &c : cases) in[2 * c.frame] = in[2 * c.frame + 1] = c.in;
    const std::vector<int16_t> out = Run(in, {128});
    for (const auto &c : cases) {
        EXPECT_EQ(out[2 * (kDelay + c.frame)], c.out) << c.in;
        EXPECT_EQ(out[2 * (kDelay + c.frame) + 1], c.out) << c.in;
    }
}

TEST_F(ConvEffectsTest, AutomaticVolumeReachesTheLevelProcessorAndChangesTheSound) {
    Make();
    ASSERT_EQ(Configure(), 0u);
    ULONG on = 1, value = 0;
    ASSERT_EQ(chain_->CalviraParam(&on, FALSE), 0u);
    ASSERT_EQ(chain_->CalviraParam(&value, TRUE), 0u);
    EXPECT_EQ(value, 1u);
    // Quiet material is raised.
    const std::vector<int16_t> in = Noise(20 * 128, 6, 500);
    const std::vector<int16_t> out = Run(in, {128});
    double inEnergy = 0, outEnergy = 0;
    for (size_t i = 2 * kDelay; i < out.size(); ++i) {
        inEnergy += double(in[i - 2 * kDelay]) * in[i - 2 * kDelay];
        outEnergy += double(out[i]) * out[i];
    }
    EXPECT_GT(outEnergy, 4 * inEnergy);
    EXPECT_GT(chain_->LevelProcessor()->CurrentGain(0), 2.0f);
    EXPECT_EQ(chain_->CalviraParam(nullptr, FALSE), 1u);
}

}  // namespace
