// The voice format adapter between a six- or eight-channel buffer and its two voices: where each
// channel lands, the decoder delay and the level fits.
#include <gtest/gtest.h>

#include <vector>

#include "engine_params.h"
#include "mixer_test_nodes.h"
#include "mixer_voice_test_source.h"
#include "voice_format_adapter.h"

using namespace mixertest;

namespace {

// Source channel c carries (c + 1) x (frame + 1): the level tells the channel, the value the time.
float Ramp(int c, uint64_t f) {
    return float(c + 1) * float(f % 2000 + 1);
}

class VoiceFormatAdapterTest : public ::testing::Test {
protected:
    void SetUp() override {
        params_ = NewParams(4);
        params_->SpeakerMode = 6;
    }
    void TearDown() override {
        source_.reset();
        for (CMixer *mixer : {rears_, stereo_}) {
            if (!mixer) continue;
            mixer->Connect(nullptr);
            mixer->Release();
        }
        delete params_;
    }

    // A buffer of the given channels at 44.1 kHz, connected through an adapter to a rear voice on
    // a main mixer of Outputs channels and a stereo voice on a stereo mixer.
    void Connect(ULONG channels, ULONG outputs, ULONG speakers) {
        rears_ = MakeMixer(outputs, kMixerKindMain);
        stereo_ = MakeMixer(2, kMixerKindStereo);
        source_ = std::make_unique<FakeSource>(channels, Ramp);
        WAVEFORMATEX mix = Format(44100, channels, 32);
        ASSERT_EQ(CVoiceFormatAdapter::ConnectBuffer(params_, rears_, stereo_, source_.get(), &mix, speakers), S_OK);
        ASSERT_NE(source_->Voice(), nullptr) << "the buffer holds the adapter as its voice";
        // A voice starts with only its front pair audible; the buffer pushes every channel's volume.
        source_->Voice()->SetChannelVolume(-1, 0xFFFF);
    }
    CMixer *MakeMixer(ULONG channels, ULONG kind) {
        CMixer *mixer = new CMixer();
        EXPECT_EQ(mixer->Init(params_, 44100, 44100, channels, kind), S_OK);
        mixer->Connect(&sink_);
        return mixer;
    }

    // One block as the render period plans it: the stereo mixer first, then the main mixer's voices.
    // Returns the front pair of the stereo mixer and the rear mixer's planes, appended per block.
    void Render(int blocks) {
        for (int b = 0; b < blocks; ++b) {
            std::vector<float> l(128), r(128), planes[8];
            for (auto &p : planes) p.assign(128, 0.0f);
            AtDispatch dispatch;
            stereo_->SetBlockFrames(kMixBlockClear | kMixBlockPullFeeders, 128);
            rears_->SetBlockFrames(kMixBlockClear | kMixBlockPullVoices, 128);
            stereo_->ReadStereo(l.data(), r.data());
            rears_->ReadEight(planes[0].data(), planes[1].data(), planes[2].data(), planes[3].data(), planes[4].data(),
                              planes[5].data(), planes[6].data(), planes[7].data(), 128);
            front_[0].insert(front_[0].end(), l.begin(), l.end());
            front_[1].insert(front_[1].end(), r.begin(), r.end());
            for (int c = 0; c < 8; ++c) plane_[c].insert(plane_[c].end(), planes[c].begin(), planes[c].end());
        }
    }
    // Engine channel c of the rear mixer's planes (pairs 0 front, 1 rear, 2 centre/LFE, 3 back).
    const std::vector<float> &Engine(int c) const {
        static const int kPlane[8] = {0, 1, 2, 3, 4, 5, 6, 7};
        return plane_[kPlane[c]];
    }

    CEngineParams *params_ = nullptr;
    CMixer *rears_ = nullptr;
    CMixer *stereo_ = nullptr;
    SinkNode sink_;
    std::unique_ptr<FakeSource> source_;
    std::vector<float> front_[2], plane_[8];
};

constexpr float kUnity = float(0xFFFF) / 65536.0f;

// Engine channel c of the source arrives Delay frames late with Gain (the voice's unity included).
// Start: the source frame of got[0].
void ExpectChannel(const std::vector<float> &got, int c, ULONG delay, float gain, const char *what,
                   uint64_t start = 0) {
    for (size_t i = 0; i < got.size(); ++i) {
        const float expected = i < delay ? 0.0f : gain * kUnity * Ramp(c, start + i - delay);
        ASSERT_NEAR(got[i], expected, std::fabs(expected) * 1e-5f + 1e-4f) << what << " frame " << i;
    }
}

TEST_F(VoiceFormatAdapterTest, FiveOneBufferLandsOnTheSpeakersThroughBothVoices) {
    Connect(6, 6, 6);
    source_->Voice()->Start();
    Render(4);
    ExpectChannel(front_[0], 0, 0, 1.0f, "front left on the stereo mixer");
    ExpectChannel(front_[1], 1, 0, 1.0f, "front right on the stereo mixer");
    for (int c = 2; c < 6; ++c) ExpectChannel(Engine(c), c, 0, 1.0f, "rear mixer");
    for (size_t i = 0; i < Engine(0).size(); ++i) {
        ASSERT_EQ(Engine(0)[i], 0.0f) << "the rear voice's front pair is silent";
        ASSERT_EQ(Engine(1)[i], 0.0f);
    }
}

TEST_F(VoiceFormatAdapterTest, MatrixDecoderDelaysTheRearsByFiveMilliseconds) {
    params_->Pl2x.Enable = 1;
    for (ULONG option : {0u, 1u}) {
        SCOPED_TRACE(option);
        params_->OptionWord = option;
        Connect(6, 6, 6);
        source_->Voice()->Start();
        Render(5);
        ExpectChannel(front_[0], 0, 0, 1.0f, "front left");
        const float sides = option ? 0.30016902f : 0.70794576f;
        ExpectChannel(Engine(2), 2, 220, sides, "rear left");
        ExpectChannel(Engine(3), 3, 220, sides, "rear right");
        ExpectChannel(Engine(4), 4, 220, 0.70794576f, "centre");
        ExpectChannel(Engine(5), 5, 220, 0.70794576f, "LFE");
        TearDown();
        SetUp();
        params_->Pl2x.Enable = 1;
        front_[0].clear();
        front_[1].clear();
        for (auto &p : plane_) p.clear();
        rears_ = stereo_ = nullptr;
    }
}

TEST_F(VoiceFormatAdapterTest, SevenOneNeverDelaysAndOptionPathLowersTheSides) {
    params_->Pl2x.Enable = 1;
    params_->SpeakerMode = 7;
    Connect(8, 8, 7);
    source_->Voice()->Start();
    Render(3);
    for (int c = 2; c < 8; ++c) ExpectChannel(Engine(c), c, 0, 1.0f, "7.1 with the decoder on");

    params_->Pl2x.Enable = 0;
    params_->SpeakerMode = 6;
    params_->OptionWord = 1;
    for (auto &p : plane_) p.clear();
    front_[0].clear();
    Render(2);
    ExpectChannel(Engine(2), 2, 0, 0.424f, "option path side left", 384);
    ExpectChannel(Engine(4), 4, 0, 1.0f, "centre untouched", 384);
}

TEST_F(VoiceFormatAdapterTest, FoldDownStyleLowersTheFrontsOnTwoSpeakers) {
    params_->SpeakerMode = 4;
    params_->OptionWord = 1;
    params_->FoldDownStyle = 1;
    params_->Upmix.Enable = 0;
    Connect(6, 6, 4);
    source_->Voice()->Start();
    Render(2);
    ExpectChannel(front_[0], 0, 0, 0.376f, "front left");
    ExpectChannel(front_[1], 1, 0, 0.376f, "front right");
}

TEST_F(VoiceFormatAdapterTest, ControlGoesToBothVoicesAndAThirdVoiceIsRefused) {
    Connect(6, 6, 6);
    PVOICECONTROL adapter = source_->Voice();
    adapter->Start();
    ULONG half[2] = {0x8000, 0x8000};
    adapter->SetVolume(half);
    adapter->SetChannelVolume(4, 0x4000);
    Render(2);  // the first block fades to the new gains; the second holds them
    EXPECT_NEAR(front_[0][200], 0.5f * Ramp(0, 200), 1e-2);
    EXPECT_NEAR(Engine(4)[200], 0.25f * Ramp(4, 200), 1e-2);

    ISampleSource *asSource = nullptr;
    ASSERT_EQ(adapter->QueryInterface(IID_ISampleSource, reinterpret_cast<void **>(&asSource)), S_OK);
    PVOICECONTROL third = adapter;  // any voice; the places are full
    EXPECT_EQ(asSource->Connect(third), NTSTATUS(0x8878000AL));
    asSource->Release();

    adapter->Stop();
    for (auto &p : plane_) p.clear();
    front_[0].clear();
    Render(1);
    EXPECT_EQ(front_[0][10], 0.0f);
    EXPECT_EQ(Engine(4)[10], 0.0f);
}

TEST_F(VoiceFormatAdapterTest, RefusesWidthsItCannotCarryAndFailuresLeaveNoVoice) {
    rears_ = MakeMixer(6, kMixerKindMain);
    stereo_ = MakeMixer(2, kMixerKindStereo);
    source_ = std::make_unique<FakeSource>(6, Ramp);
    for (ULONG bits : {8u, 24u}) {
        WAVEFORMATEX mix = Format(44100, 6, bits);
        EXPECT_EQ(CVoiceFormatAdapter::ConnectBuffer(params_, rears_, stereo_, source_.get(), &mix, 6), E_OUTOFMEMORY);
        EXPECT_EQ(source_->Voice(), nullptr);
    }
    // No rear mixer slot for 8 kHz: the adapter is made, then let go.
    WAVEFORMATEX slow = Format(8000, 6, 32);
    EXPECT_EQ(CVoiceFormatAdapter::ConnectBuffer(params_, rears_, stereo_, source_.get(), &slow, 6), E_OUTOFMEMORY);
    EXPECT_EQ(source_->Voice(), nullptr);
    EXPECT_EQ(CVoiceFormatAdapter::ConnectBuffer(params_, nullptr, stereo_, source_.get(), &slow, 6), E_OUTOFMEMORY);
}

}  // namespace
