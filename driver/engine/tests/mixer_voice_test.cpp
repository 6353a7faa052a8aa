// Mixer voices: the direct and delayed paths, the azimuth pan, the commit rule, ramps and
// cross-fades, and the voice's place on a mixer.
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <vector>

#include "km/control.h"
#include "mixer_test_nodes.h"
#include "mixer_voice.h"
#include "mixer_voice_test_source.h"

using namespace mixertest;

namespace {

// Eight buses with their pair flags, filled with a sentinel so untouched buses show.
struct Buses {
    static constexpr float kSentinel = 999.0f;
    explicit Buses(ULONG frames) : frames(frames) {
        for (auto &bus : bus) bus.assign(frames, kSentinel);
    }
    NTSTATUS PullEight(CMixerVoice *voice, ULONG selector) {
        AtDispatch dispatch;
        return voice->MixEight(bus[0].data(), bus[1].data(), &flag[0], bus[4].data(), bus[5].data(), &flag[2],
                               bus[2].data(), bus[3].data(), &flag[1], bus[6].data(), bus[7].data(), &flag[3], frames,
                               selector);
    }
    NTSTATUS PullStereo(CMixerVoice *voice, ULONG selector) {
        AtDispatch dispatch;
        return voice->MixStereo(bus[0].data(), bus[1].data(), &flag[0], frames, selector);
    }
    ULONG frames;
    std::vector<float> bus[8];
    ULONG flag[4] = {};
};

class MixerVoiceTest : public ::testing::Test {
protected:
    void SetUp() override { params_ = NewParams(6); }
    void TearDown() override {
        sources_.clear();  // releases the voices (and their taps) before the mixers go
        for (CMixer *mixer : mixers_) {
            mixer->Connect(nullptr);
            mixer->Release();
        }
        delete params_;
    }

    CMixer *MakeMixer(ULONG rate, ULONG channels, ULONG kind) {
        CMixer *mixer = new CMixer();
        EXPECT_EQ(mixer->Init(params_, rate, rate, channels, kind), S_OK);
        mixers_.push_back(mixer);
        // One block makes the sub-mixers' fade ramps, as the first render period does.
        mixer->Connect(&sink_);
        {
            AtDispatch dispatch;
            mixer->SetBlockFrames(kMixBlockClear, 128);
        }
        return mixer;
    }

    // A voice for a source of the format on a mixer of the rate's family.
    CMixerVoice *MakeVoice(const WAVEFORMATEX &format, ULONG is3D, FakeSource::Signal signal,
                           ULONG kind = kMixerKindMain, ULONG mixerChannels = 8, ULONG speakers = 6) {
        CMixer *mixer = MakeMixer(format.nSamplesPerSec >= 44100 ? format.nSamplesPerSec : 44100, mixerChannels, kind);
        sources_.push_back(std::make_unique<FakeSource>(format.nChannels, std::move(signal)));
        PVOID voice = nullptr;
        EXPECT_EQ(mixer->CreateMixerVoice(&voice, sources_.back().get(), &format, nullptr, is3D, speakers), S_OK);
        EXPECT_NE(voice, nullptr);
        EXPECT_EQ(sources_.back()->Voice(), voice) << "the voice connects itself to its source";
        return static_cast<CMixerVoice *>(static_cast<IVoiceControl *>(voice));
    }

    CEngineParams *params_ = nullptr;
    std::vector<CMixer *> mixers_;
    std::vector<std::unique_ptr<FakeSource>> sources_;
    SinkNode sink_;
};

FakeSource::Signal Constant(float value) {
    return [value](int, uint64_t) { return value; };
}

float Gain(ULONG linear) {
    return float(linear) / 65536.0f;
}

TEST_F(MixerVoiceTest, AzimuthPanSplitsTheVolumesBetweenTheSides) {
    struct Case {
        LONG azimuth;
        ULONG left, right;  // front gains that reach the buses
    } cases[] = {
        {0, 0x7FFF, 0x7FFF},
        {180, 0x7FFF, 0x7FFF},
        {90, 0, 0xFFFF},
        {-90, 0xFFFF, 0},
        {45, 0, 0xFFFF},
        {134, 0, 0xFFFF},
        {-45, 0xFFFF, 0},
        {-134, 0xFFFF, 0},
        {-135, 0xFFFF, 0},
        {135, 0, 0xFFFF},
        // 22 degrees right: x = 67 / 90.
        {22, ULONG(float(0xFFFF) * (1.0f - 67.0f / 90.0f)), ULONG(float(0xFFFF) * (67.0f / 90.0f))},
    };
    for (const Case &c : cases) {
        CMixerVoice *voice = MakeVoice(Format(44100, 1), 1, Constant(1.0f), kMixerKind44k);
        voice->SetPan3D(c.azimuth, 0, 0, 0, 0xFFFF, 0xFFFF, 0x10000, 0x8000);
        voice->Play();
        Buses out(128);
        out.PullEight(voice, 1);
        SCOPED_TRACE(c.azimuth);
        // An exact zero gain is written as 1e-10 so a silent side still fills its bus.
        EXPECT_NEAR(out.bus[0][5], Gain(c.left), 1e-9);
        EXPECT_NEAR(out.bus[1][5], Gain(c.right), 1e-9);
        EXPECT_NEAR(out.bus[2][5], Gain(c.left * 0x8000 >> 16), 1e-9) << "rear left";
        EXPECT_NEAR(out.bus[3][5], Gain(c.right * 0x8000 >> 16), 1e-9) << "rear right";
        EXPECT_EQ(out.bus[4][5], Buses::kSentinel) << "the delayed path writes front and rear only";
        EXPECT_EQ(out.flag[0], 1u);
        EXPECT_EQ(out.flag[1], 1u);
        EXPECT_EQ(out.flag[2], 0u);
    }
}

TEST_F(MixerVoiceTest, ChangesOfOneAreDroppedAndAGainReachingZeroIsApplied) {
    CMixerVoice *voice = MakeVoice(Format(48000, 2), 0, Constant(1.0f));
    ULONG start[2] = {1000, 1};
    voice->SetVolume(start);
    voice->Play();
    Buses first(256);
    first.PullEight(voice, 0);
    EXPECT_FLOAT_EQ(first.bus[0][0], Gain(1000));

    ULONG nudged[2] = {1001, 2};
    voice->SetVolume(nudged);
    Buses second(256);
    second.PullEight(voice, 0);
    for (ULONG i = 0; i < 256; ++i) ASSERT_FLOAT_EQ(second.bus[0][i], Gain(1000)) << "frame " << i;

    ULONG silenced[2] = {1000, 0};
    voice->SetVolume(silenced);
    Buses third(256);
    third.PullEight(voice, 0);
    EXPECT_GT(third.bus[1][0], 0.0f) << "the old gain fades out";
    EXPECT_EQ(third.bus[1][255], 0.0f) << "1 to 0 is a change";
}

TEST_F(MixerVoiceTest, GainsSetWhileStoppedApplyAtPlayWithoutAFade) {
    CMixerVoice *voice = MakeVoice(Format(48000, 2), 0, Constant(1.0f));
    voice->Play();
    Buses before(256);
    before.PullEight(voice, 0);
    EXPECT_FLOAT_EQ(before.bus[0][0], Gain(0xFFFF));

    voice->Stop();
    ULONG quiet[2] = {0x4000, 0x2000};
    voice->SetVolume(quiet);
    voice->Play();
    Buses after(256);
    after.PullEight(voice, 0);
    for (ULONG i = 0; i < 256; ++i) {
        ASSERT_FLOAT_EQ(after.bus[0][i], 0.25f) << "frame " << i;
        ASSERT_FLOAT_EQ(after.bus[1][i], 0.125f) << "frame " << i;
    }
}

TEST_F(MixerVoiceTest, MonoDirectVoiceFeedsBothFrontBusesFromOneArrayWithTheirOwnGains) {
    CMixerVoice *voice = MakeVoice(Format(44100, 1), 0, [](int, uint64_t f) { return float(f % 7); });
    voice->SetChannelVolume(0, 0x8000);
    voice->SetChannelVolume(1, 0x4000);
    voice->Play();
    Buses out(128);
    out.PullEight(voice, 0);
    for (ULONG i = 0; i < 128; ++i) {
        ASSERT_FLOAT_EQ(out.bus[0][i], 0.5f * float(i % 7));
        ASSERT_FLOAT_EQ(out.bus[1][i], 0.25f * float(i % 7));
    }
    EXPECT_EQ(out.bus[2][0], Buses::kSentinel);
    EXPECT_EQ(out.flag[1], 0u) << "no rear data from a mono source";
}

TEST_F(MixerVoiceTest, StereoThreeDVoiceIsSpatialisedFromItsMidSignal) {
    // Left and right cancel: only the mid signal reaches the buses, so they stay silent.
    CMixerVoice *voice = MakeVoice(
        Format(44100, 2), 1, [](int c, uint64_t) { return c == 0 ? 3.0f : -1.0f; }, kMixerKind44k);
    voice->SetPan3D(0, 0, 0, 0, 0xFFFF, 0xFFFF, 0x10000, 0x10000);
    voice->Play();
    Buses out(128);
    out.PullEight(voice, 1);
    for (int bus = 0; bus < 4; ++bus) EXPECT_FLOAT_EQ(out.bus[bus][10], 1.0f * Gain(0x7FFF)) << "bus " << bus;
}

TEST_F(MixerVoiceTest, WithoutRearBusesNeitherPathWritesTheRears) {
    // A 2-D stereo voice on a two-channel output, and a 3-D voice that does not pan.
    CMixerVoice *direct = MakeVoice(Format(44100, 2), 0, Constant(1.0f), kMixerKindMain, 2);
    direct->Play();
    Buses a(128);
    a.PullEight(direct, 0);
    EXPECT_FLOAT_EQ(a.bus[0][0], Gain(0xFFFF));
    for (int bus = 2; bus < 8; ++bus) EXPECT_EQ(a.bus[bus][0], Buses::kSentinel) << "bus " << bus;

    CMixer *mixer = MakeMixer(44100, 8, kMixerKind44k);
    FakeSource source(1, Constant(1.0f));
    CMixerVoice *delayed = new CMixerVoice();
    delayed->AddRef();
    PVOID result = nullptr;
    ASSERT_EQ(delayed->Init(
                  mixer, &result, &source,
                  [] {
                      static WAVEFORMATEX f = Format(44100, 1);
                      return &f;
                  }(),
                  1, 0, mixer->GetFadeInRamp(44100), mixer->GetFadeOutRamp(44100), 2),
              S_OK);
    delayed->Release();
    delayed->Play();
    Buses b(128);
    b.PullEight(delayed, 1);
    EXPECT_FLOAT_EQ(b.bus[0][0], Gain(0xFFFF));
    EXPECT_EQ(b.bus[2][0], Buses::kSentinel);
    EXPECT_EQ(b.flag[1], 0u);
    source.Connect(nullptr);
}

// Old and new gains meet over the first half of the block and the change is continuous: every
// frame moves by at most 1/ramp of the change (no step where the window ends), at each rate.
TEST_F(MixerVoiceTest, CrossFadeRampsOverHalfTheBlockWithoutAStep) {
    struct Case {
        ULONG rate, block;
    } cases[] = {{22050, 64}, {44100, 128}, {48000, 256}, {96000, 512}, {192000, 1024}};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.rate);
        CMixerVoice *voice = MakeVoice(Format(c.rate, 2), 0, Constant(1.0f));
        ULONG oldGains[2] = {0x8000, 0x8000};
        voice->SetVolume(oldGains);
        voice->Play();
        Buses warm(c.block);
        warm.PullEight(voice, 0);
        ULONG newGains[2] = {0x2000, 0x2000};
        voice->SetVolume(newGains);
        Buses out(c.block);
        out.PullEight(voice, 0);
        const ULONG ramp = c.block / 2;
        for (ULONG i = 0; i < c.block; ++i) {
            const ULONG w = i < ramp ? i * 128 / ramp : 128;
            const float expected = 0.5f * float(128 - w) / 128.0f + 0.125f * float(w) / 128.0f;
            ASSERT_NEAR(out.bus[0][i], expected, 1e-6) << "frame " << i;
        }
        float largestStep = std::fabs(out.bus[0][0] - 0.5f);
        for (ULONG i = 1; i < c.block; ++i)
            largestStep = std::max(largestStep, std::fabs(out.bus[0][i] - out.bus[0][i - 1]));
        EXPECT_LE(largestStep, 0.375f * float((128 + ramp - 1) / ramp) / 128.0f + 1e-6f);
    }
}

TEST_F(MixerVoiceTest, FadeOfTheRearsHappensWhenTheFrontPairIsSilent) {
    CMixerVoice *voice = MakeVoice(Format(44100, 4), 0, Constant(1.0f));
    voice->SetChannelVolume(0, 0);
    voice->SetChannelVolume(1, 0);
    voice->SetChannelVolume(2, 0x8000);
    voice->SetChannelVolume(3, 0x8000);
    voice->Play();
    Buses first(128);
    first.PullEight(voice, 0);
    EXPECT_FLOAT_EQ(first.bus[2][100], 0.5f);

    voice->SetChannelVolume(2, 0x4000);
    Buses second(128);
    second.PullEight(voice, 0);
    EXPECT_EQ(second.flag[1], 1u) << "the rears are mixed during the fade";
    EXPECT_FLOAT_EQ(second.bus[2][0], 0.5f);
    EXPECT_FLOAT_EQ(second.bus[2][127], 0.25f);
    EXPECT_FLOAT_EQ(second.bus[3][127], 0.5f);
}

TEST_F(MixerVoiceTest, EachBusPairFollowsItsOwnHasDataFlag) {
    CMixerVoice *voice = MakeVoice(Format(44100, 4), 0, Constant(1.0f));
    voice->SetChannelVolume(-1, 0x8000);
    voice->Play();
    Buses out(128);
    for (ULONG i = 0; i < 128; ++i) out.bus[0][i] = out.bus[1][i] = 2.0f;
    out.flag[0] = 1;  // an earlier writer filled the front pair; the rears hold an old block
    out.PullEight(voice, 0);
    EXPECT_FLOAT_EQ(out.bus[0][3], 2.5f) << "added to the front";
    EXPECT_FLOAT_EQ(out.bus[2][3], 0.5f) << "stored into the rears";
    EXPECT_EQ(out.flag[1], 1u);
    EXPECT_EQ(out.flag[2], 0u);
}

TEST_F(MixerVoiceTest, DelayedImpulseAppearsOnceAcrossTheBlockBoundary) {
    // An impulse at frame 120 of the first block; the left ear hears it 29 samples late.
    CMixerVoice *voice = MakeVoice(
        Format(44100, 1), 1, [](int, uint64_t f) { return f == 120 ? 1.0f : 0.0f; }, kMixerKind44k);
    voice->SetPan3D(0, 0, 29, 0, 0xFFFF, 0xFFFF, 0x20000, 0);
    voice->Play();
    std::vector<float> left, right;
    for (int block = 0; block < 3; ++block) {
        Buses out(128);
        out.PullEight(voice, 1);
        left.insert(left.end(), out.bus[0].begin(), out.bus[0].end());
        right.insert(right.end(), out.bus[1].begin(), out.bus[1].end());
    }
    for (size_t i = 0; i < left.size(); ++i) {
        ASSERT_NEAR(left[i], i == 149 ? Gain(0xFFFE) : 0.0f, 1e-6) << "left frame " << i;
        ASSERT_NEAR(right[i], i == 120 ? Gain(0xFFFE) : 0.0f, 1e-6) << "right frame " << i;
    }
}

TEST_F(MixerVoiceTest, StopClearsTheDelayLine) {
    CMixerVoice *voice = MakeVoice(
        Format(44100, 1), 1, [](int, uint64_t f) { return f == 127 ? 1.0f : 0.0f; }, kMixerKind44k);
    voice->SetPan3D(0, 0, 29, 29, 0xFFFF, 0xFFFF, 0x10000, 0);
    voice->Play();
    Buses first(128);
    first.PullEight(voice, 1);
    voice->Stop();
    voice->Play();
    Buses second(128);
    second.PullEight(voice, 1);
    for (ULONG i = 0; i < 128; ++i) ASSERT_NEAR(second.bus[0][i], 0.0f, 1e-9) << "frame " << i;
}

TEST_F(MixerVoiceTest, StoppedOrOtherPathVoicesLeaveTheBusesAlone) {
    CMixerVoice *voice = MakeVoice(Format(44100, 2), 0, Constant(1.0f));
    Buses stopped(128);
    stopped.PullEight(voice, 0);
    voice->Play();
    Buses otherPath(128);
    otherPath.PullEight(voice, 1);
    for (Buses *out : {&stopped, &otherPath}) {
        EXPECT_EQ(out->bus[0][0], Buses::kSentinel);
        EXPECT_EQ(out->flag[0], 0u);
    }
}

TEST_F(MixerVoiceTest, CreateMixerVoiceRefusesFormatsAndRatesItCannotMix) {
    CMixer *main = MakeMixer(48000, 8, kMixerKindMain);
    CMixer *mixer44k = MakeMixer(44100, 8, kMixerKind44k);
    FakeSource source(2, Constant(0.0f));
    struct Case {
        CMixer *mixer;
        ULONG rate, bits;
    } cases[] = {{main, 48000, 8}, {main, 48000, 24}, {main, 8000, 16}, {main, 32000, 16}, {mixer44k, 48000, 16}};
    for (const Case &c : cases) {
        PVOID voice = reinterpret_cast<PVOID>(1);
        WAVEFORMATEX f = Format(c.rate, 2, c.bits);
        EXPECT_EQ(c.mixer->CreateMixerVoice(&voice, &source, &f, nullptr, 0, 2), HRESULT(0x8878000AL));
        EXPECT_EQ(voice, nullptr);
    }
    EXPECT_TRUE(source.m_Connects.empty());
}

// Through the mixer: the voice's tap follows Play and Stop, the mixer's block carries the voice,
// and the voice's position is the mixer sink's.
TEST_F(MixerVoiceTest, VoiceOnAMixerFollowsPlayAndStop) {
    CMixerVoice *voice = MakeVoice(
        Format(44100, 2), 0, [](int c, uint64_t) { return c == 0 ? 100.0f : -50.0f; }, kMixerKindStereo, 2);
    CMixer *mixer = mixers_.back();
    sink_.m_Position = 321;
    std::vector<float> l(128), r(128);
    auto block = [&] {
        AtDispatch dispatch;
        mixer->SetBlockFrames(kMixBlockClear | kMixBlockPullFeeders, 128);
        mixer->ReadStereo(l.data(), r.data());
    };
    block();
    EXPECT_EQ(l[0], 0.0f) << "not running";
    voice->Play();
    block();
    EXPECT_FLOAT_EQ(l[0], 100.0f * Gain(0xFFFF));
    EXPECT_FLOAT_EQ(r[0], -50.0f * Gain(0xFFFF));
    voice->Stop();
    block();
    EXPECT_EQ(l[0], 0.0f);

    ULONG position[6] = {};
    EXPECT_EQ(voice->GetPosition(position), S_OK);
    EXPECT_EQ(position[0], 321u);
}

TEST_F(MixerVoiceTest, AllocationFailureLeavesTheSourceWithoutAVoice) {
    CMixer *mixer = MakeMixer(48000, 8, kMixerKindMain);
    FakeSource source(2, Constant(0.0f));
    WAVEFORMATEX f = Format(48000, 2);
    HRESULT hr = E_FAIL;
    for (uint64_t n = 1; n < 6 && hr != S_OK; ++n) {
        source.m_Connects.clear();
        km::pool::FailNthAllocation(n);
        PVOID voice = nullptr;
        hr = mixer->CreateMixerVoice(&voice, &source, &f, nullptr, 0, 2);
        km::pool::ClearFaults();
        if (hr != S_OK) {
            EXPECT_EQ(hr, E_OUTOFMEMORY);
            EXPECT_EQ(voice, nullptr);
            EXPECT_EQ(source.Voice(), nullptr);
        }
    }
    EXPECT_EQ(hr, S_OK);
    EXPECT_NE(source.Voice(), nullptr);
    source.Connect(nullptr);
}

}  // namespace
