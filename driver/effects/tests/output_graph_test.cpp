// The output graph: built and torn down for every output rate and speaker configuration, render
// periods filling the device to the latency in whole blocks, speaker and rate changes with their
// fallbacks, the render gate against a rebuilding control thread, and the voice limits.
#include <thread>

#include "output_graph_fixture.h"
#include "voice_accounting.h"

namespace graphtest {
namespace {

class OutputGraph : public FilterFixture {};

ULONG BlockOf(ULONG rate) {
    return rate == 192000 ? 512 : rate == 96000 ? 256 : rate == 8000 ? 22 : 128;
}

// Every rate and configuration: the mixers the graph needs exist, the device is opened with the
// configuration's channels, one period pulls whole blocks until the device held the latency before
// the last one, and shutdown leaves no mixer (the leak check covers the pool).
TEST_F(OutputGraph, BuildsRendersAndTearsDownForEveryRateAndConfiguration) {
    const ULONG rates[] = {8000, 44100, 48000, 96000, 192000};
    const ULONG configs[] = {1, 2, 3, 4, 5, 6, 7, 19, 20};
    const ULONG channels[] = {2, 2, 4, 2, 4, 6, 8, 6, 6};
    for (ULONG rate : rates) {
        for (size_t c = 0; c < std::size(configs); ++c) {
            SCOPED_TRACE(testing::Message() << rate << " Hz, configuration " << configs[c]);
            Drop();
            host.Reset();
            Make();
            ConfigureAsMiniport(20);
            ASSERT_EQ(control->Initialize(rate, configs[c], 0), S_OK);
            EXPECT_TRUE(filter->IsGraphBuilt());
            EXPECT_EQ(filter->ProcessingRate(), rate == 44100 ? 44100u : 48000u);
            ASSERT_NE(filter->MainMixer(), nullptr);
            EXPECT_EQ(filter->MainMixer()->Rate(), filter->ProcessingRate());
            EXPECT_EQ(filter->MainMixer()->Channels(), 8u);
            ASSERT_NE(filter->Mixer44k(), nullptr);
            EXPECT_EQ(filter->Mixer44k()->Rate(), 44100u);
            ASSERT_NE(filter->StereoMixer(), nullptr);
            EXPECT_EQ(filter->StereoMixer()->Channels(), 2u);
            EXPECT_NE(filter->MultichannelMixer(), nullptr) << "eight output channels";
            EXPECT_EQ(filter->HighRateMixer() != nullptr, rate >= 96000);
            ASSERT_EQ(host.formats.size(), 1u);
            EXPECT_EQ(host.formats[0].nChannels, channels[c]);
            EXPECT_EQ(host.formats[0].nSamplesPerSec, rate);
            EXPECT_EQ(host.formats[0].tag, ULONG(WAVE_FORMAT_PCM));
            EXPECT_EQ(host.formats[0].wBitsPerSample, 16u);
            EXPECT_EQ(host.formats[0].nBlockAlign, 2u * channels[c]);
            EXPECT_EQ(host.formats[0].nAvgBytesPerSec, rate * 2 * channels[c]);
            ASSERT_EQ(host.told.size(), 1u);
            EXPECT_EQ(host.told[0], configs[c]);

            const ULONG latency = 20 * rate / 1000;
            const ULONG block = BlockOf(rate);
            ASSERT_NE(host.end, nullptr);
            EXPECT_EQ(host.end->m_Latency, latency);
            Period();
            // Blocks go until the device held the latency before one: that one is the last.
            const ULONG blocks = (latency + block - 1) / block + 1;
            EXPECT_EQ(host.end->m_Queued, blocks * block);
            EXPECT_EQ(host.stats.blockFrames, std::vector<ULONG>(blocks, block));
            EXPECT_EQ(host.stats.halfBuilt.load(), 0u);

            // The device plays half the latency; the next period tops it up again.
            host.end->m_Queued -= latency / 2;
            host.stats.blockFrames.clear();
            Period();
            EXPECT_GE(host.end->m_Queued, latency);
            EXPECT_LT(host.end->m_Queued, latency + 2 * block);

            EXPECT_EQ(control->Shutdown(), S_OK);
            EXPECT_FALSE(filter->IsGraphBuilt());
            EXPECT_EQ(filter->MainMixer(), nullptr);
            EXPECT_EQ(filter->Mixer44k(), nullptr);
            EXPECT_EQ(filter->StereoMixer(), nullptr);
            EXPECT_EQ(filter->MultichannelMixer(), nullptr);
            EXPECT_EQ(filter->HighRateMixer(), nullptr);
            EXPECT_EQ(filter->OutputStream(), nullptr);
            EXPECT_EQ(outtest::Log().live, 0) << "the stream's stage objects went with it";
        }
    }
}

// Six channels leave out the multichannel mixer; the force-high-rate switch adds the high-rate
// mixer at 48000 Hz but cannot at 8000 Hz, where no mixer runs.
TEST_F(OutputGraph, MixerSetDependsOnChannelsAndTheHighRateSwitch) {
    ConfigureAsMiniport();
    ASSERT_EQ(control->SetMaxChannels(6), S_OK);
    ASSERT_EQ(control->SetForceHighRate(1), S_OK);
    ASSERT_EQ(control->Initialize(48000, kSpeakerMode51, 0), S_OK);
    EXPECT_EQ(filter->MainMixer()->Channels(), 6u);
    EXPECT_EQ(filter->MultichannelMixer(), nullptr);
    ASSERT_NE(filter->HighRateMixer(), nullptr);
    EXPECT_EQ(filter->HighRateMixer()->Rate(), 48000u);
    Period();
    EXPECT_GT(host.end->m_Queued, 0u);

    ASSERT_EQ(control->SetOutputRate(kSpeakerMode51, 8000), S_OK);
    EXPECT_TRUE(filter->IsGraphBuilt());
    EXPECT_EQ(filter->HighRateMixer(), nullptr);
    EXPECT_EQ(filter->ProcessingRate(), 48000u);
    host.stats.blockFrames.clear();
    Period();
    ASSERT_FALSE(host.stats.blockFrames.empty());
    EXPECT_EQ(host.stats.blockFrames[0], 22u);
}

// Rates: a processing rate of 44100 is refused at Initialize (nothing changes), 0 follows the
// output rate up to 48000; SetOutputRate refuses 22050 and leaves rates and graph alone.
TEST_F(OutputGraph, RatesAreCheckedAndTheProcessingRateFollowsTheOutput) {
    ConfigureAsMiniport();
    EXPECT_EQ(control->Initialize(48000, kSpeakerModeStereo, 44100), E_INVALIDARG);
    EXPECT_EQ(control->Initialize(22050, kSpeakerModeStereo, 0), E_INVALIDARG);
    EXPECT_EQ(control->Initialize(48000, 8, 0), E_INVALIDARG);
    EXPECT_FALSE(filter->IsInitialized());
    EXPECT_TRUE(host.formats.empty());

    ASSERT_EQ(control->Initialize(96000, kSpeakerModeStereo, 0), S_OK);
    EXPECT_EQ(filter->ProcessingRate(), 48000u);
    EXPECT_EQ(filter->MainMixer()->Rate(), 48000u);
    EXPECT_EQ(control->SetOutputRate(kSpeakerModeStereo, 22050), E_INVALIDARG);
    EXPECT_EQ(filter->OutputRate(), 96000u);
    EXPECT_EQ(host.formats.size(), 1u);

    ASSERT_EQ(control->SetOutputRate(kSpeakerModeQuad, 44100), S_OK);
    EXPECT_EQ(filter->ProcessingRate(), 44100u);
    EXPECT_EQ(filter->ActiveSpeakerConfig(), ULONG(kSpeakerModeQuad));
    EXPECT_EQ(host.formats.back().nSamplesPerSec, 44100u);
    EXPECT_EQ(host.formats.back().nChannels, 4u);

    EXPECT_EQ(filter->SetRates(8000, 0), S_OK);
    EXPECT_EQ(filter->ProcessingRate(), 48000u);
    EXPECT_EQ(filter->SetRates(48000, 22050), E_INVALIDARG);
    EXPECT_EQ(filter->OutputRate(), 8000u);
}

struct FallbackCase {
    const char *name;
    ULONG request;
    std::vector<ULONG> refuse;  // device channel counts the host refuses
    ULONG active;               // configuration in force afterwards
};

// 5.1 that the device refuses falls back to quad (keeping the third byte); when quad is refused
// too, or the code is invalid, the previous configuration is rebuilt and its result returned. After
// failed builds in between, rendering runs again.
TEST_F(OutputGraph, SpeakerConfigFallsBackToQuadThenToThePreviousOne) {
    const FallbackCase cases[] = {
        {"5.1 accepted", 0xAB050006, {}, 0xAB050006},
        {"5.1 refused", 0xAB050006, {6}, 0x00050003},
        {"5.1 and quad refused", 0xAB050006, {6, 4}, kSpeakerModeStereo},
        {"invalid code", 8, {}, kSpeakerModeStereo},
        {"7.1 refused", kSpeakerMode71, {8}, kSpeakerModeStereo},
    };
    for (const FallbackCase &fc : cases) {
        SCOPED_TRACE(fc.name);
        Drop();
        host.Reset();
        Make();
        ConfigureAsMiniport();
        ASSERT_EQ(control->Initialize(48000, kSpeakerModeStereo, 0), S_OK);
        host.refuseChannels = fc.refuse;
        EXPECT_EQ(control->SetSpeakerConfig(fc.request), S_OK);
        EXPECT_EQ(filter->ActiveSpeakerConfig(), fc.active);
        EXPECT_EQ(filter->EngineParams()->SpeakerMode, fc.active & 0xFF);
        EXPECT_TRUE(filter->IsGraphBuilt());
        EXPECT_EQ(host.formats.back().nChannels, CEffectsFilter::DeviceChannelsOf(fc.active));
        host.stats.blocks = 0;
        Period();
        EXPECT_GT(host.stats.blocks.load(), 0u) << "the render gate is open again";
    }
}

// A build the device refuses keeps rendering off; the filter stays usable for a later change.
TEST_F(OutputGraph, FailedBuildKeepsRenderingOffUntilALaterBuild) {
    ConfigureAsMiniport();
    host.refuseChannels = {2};
    EXPECT_EQ(control->Initialize(48000, kSpeakerModeStereo, 0), FX_E_BADFORMAT);
    EXPECT_FALSE(filter->IsInitialized());
    EXPECT_EQ(filter->MainMixer(), nullptr);
    Period();
    EXPECT_EQ(host.stats.blocks.load(), 0u);

    host.refuseChannels = {};
    ASSERT_EQ(control->Initialize(48000, kSpeakerModeStereo, 0), S_OK);
    host.refuseChannels = {2, 4, 6, 8};
    EXPECT_EQ(control->SetSpeakerConfig(kSpeakerModeHeadphones), FX_E_BADFORMAT);
    EXPECT_FALSE(filter->IsGraphBuilt());
    Period();
    EXPECT_EQ(host.stats.blocks.load(), 0u);
    host.refuseChannels = {};
    EXPECT_EQ(control->SetSpeakerConfig(kSpeakerModeQuad), S_OK);
    Period();
    EXPECT_GT(host.stats.blocks.load(), 0u);
}

// A render thread at DISPATCH_LEVEL runs periods back to back while the control thread changes
// the speaker configuration: no period renders a graph that is not whole, and periods keep
// rendering between the rebuilds.
TEST_F(OutputGraph, RebuildingWhileRenderingNeverRendersAHalfBuiltGraph) {
    ConfigureAsMiniport(5);
    ASSERT_EQ(control->Initialize(48000, kSpeakerModeStereo, 0), S_OK);
    host.stats.recordFrames = false;
    std::atomic<bool> done{false};
    std::atomic<uint64_t> periods{0};
    std::thread render([&] {
        KIRQL old;
        KeRaiseIrql(DISPATCH_LEVEL, &old);
        while (!done.load()) {
            host.stats.playedAll = true;  // so every period renders
            control->RenderPeriod();
            ++periods;
        }
        KeLowerIrql(old);
    });
    constexpr int kRebuilds = 60;
    const ULONG configs[] = {kSpeakerMode71, kSpeakerModeStereo, kSpeakerMode51, kSpeakerModeQuad};
    for (int round = 0; round < kRebuilds; ++round) {
        const uint64_t seen = host.stats.blocks.load();
        while (host.stats.blocks.load() < seen + 2) std::this_thread::yield();
        ASSERT_EQ(control->SetSpeakerConfig(configs[round % 4]), S_OK);
    }
    done = true;
    render.join();
    EXPECT_EQ(host.stats.halfBuilt.load(), 0u);
    EXPECT_GE(host.stats.blocks.load(), 2u * kRebuilds);
}

// The 2-D table bounds every voice, the 3-D table (the smaller of both limits) the 3-D voices; a
// voice that cannot be had is 0x8878000A, and a released voice can be had again.
TEST_F(OutputGraph, VoiceAllocationKeepsTheTwoAndThreeDLimits) {
    ConfigureAsMiniport(20, 4, 6);
    ASSERT_EQ(control->Initialize(48000, kSpeakerMode51, 0), S_OK);
    WAVEFORMATEX stereo{WAVE_FORMAT_PCM, 2, 48000, 192000, 4, 16, 0};
    WAVEFORMATEX mono44{WAVE_FORMAT_PCM, 1, 44100, 88200, 2, 16, 0};
    WAVEFORMATEX six{WAVE_FORMAT_PCM, 6, 48000, 576000, 12, 16, 0};

    FxVoiceAccount buffers3D[5] = {};
    CMixer *mixer = nullptr;
    ULONG voice3D = 0;
    int taken = 0;
    for (FxVoiceAccount &b : buffers3D) {
        b.Is3D = 1;
        if (filter->SelectVoiceMixer(&mono44, 1, 0, 0, &mixer, &voice3D) != S_OK) break;
        EXPECT_EQ(mixer, filter->Mixer44k());
        EXPECT_EQ(voice3D, 1u);
        filter->UpdateVoiceCount(&b, 1, 1);
        ++taken;
    }
    EXPECT_EQ(taken, 4) << "3-D voices: the smaller of 6 and 4";
    EXPECT_EQ(filter->SelectVoiceMixer(&mono44, 1, 0, 0, &mixer, &voice3D), FX_E_BADFORMAT);
    EXPECT_EQ(mixer, nullptr);
    EXPECT_EQ(filter->SelectVoiceMixer(&stereo, 0, 0, 0, &mixer, &voice3D), FX_E_BADFORMAT)
        << "every voice of the maximum is in use";

    filter->UpdateVoiceCount(&buffers3D[1], 1, 0);
    filter->UpdateVoiceCount(&buffers3D[2], 1, 0);
    EXPECT_EQ(filter->Voices3DInUse(), 2u);
    EXPECT_EQ(filter->VoicesInUse(), 2u);
    ASSERT_EQ(filter->SelectVoiceMixer(&stereo, 0, 0, 0, &mixer, &voice3D), S_OK);
    EXPECT_EQ(mixer, filter->StereoMixer());
    EXPECT_EQ(voice3D, 0u);
    FxVoiceAccount twoD[2] = {};
    filter->UpdateVoiceCount(&twoD[0], 1, 1);
    ASSERT_EQ(filter->SelectVoiceMixer(&six, 0, 0, 0, &mixer, &voice3D), S_OK);
    EXPECT_EQ(mixer, filter->MultichannelMixer());
    filter->UpdateVoiceCount(&twoD[1], 1, 1);
    EXPECT_EQ(filter->Voices2DInUse(), 2u);
    EXPECT_EQ(filter->SelectVoiceMixer(&stereo, 0, 0, 0, &mixer, &voice3D), FX_E_BADFORMAT);
    EXPECT_EQ(filter->SelectVoiceMixer(&mono44, 1, 0, 0, &mixer, &voice3D), FX_E_BADFORMAT);

    // A 96 kHz stereo voice goes to the stereo mixer unless the high-rate switch is set.
    filter->UpdateVoiceCount(&twoD[1], 1, 0);
    WAVEFORMATEX high{WAVE_FORMAT_PCM, 2, 96000, 384000, 4, 16, 0};
    ASSERT_EQ(filter->SelectVoiceMixer(&high, 0, 0, 0, &mixer, &voice3D), S_OK);
    EXPECT_EQ(mixer, filter->StereoMixer());
    ASSERT_EQ(control->SetForceHighRate(1), S_OK);
    ASSERT_EQ(control->SetSpeakerConfig(kSpeakerMode51), S_OK);
    ASSERT_NE(filter->HighRateMixer(), nullptr);
    ASSERT_EQ(filter->SelectVoiceMixer(&high, 0, 0, 0, &mixer, &voice3D), S_OK);
    EXPECT_EQ(mixer, filter->HighRateMixer());
}

}  // namespace
}  // namespace graphtest
