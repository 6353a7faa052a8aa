// The output stream in its chain: on the engine's main mixer, in front of the device end, behind
// the AC-3 S/PDIF stage, and its node-control and interface answers.
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "ac3_spdif_test_fakes.h"
#include "km/control.h"
#include "mix_tap.h"
#include "mixer.h"
#include "output_stream_fixture.h"
#include "sub_mixer.h"

namespace {

using namespace outtest;
using Calls = std::vector<std::string>;

using testnodes::PairSource;

class OutputChain : public OutputStreamFixture {};

// The stream is the main mixer's sink: the mixer's render request reaches the device end through
// it, the device end pulls the block, and the mixer's eight channels come out in the device order
// of 5.1 (the back pair folded into the sides). No pool allocation on the way.
TEST_F(OutputChain, SitsOnTheMainMixerAndRendersItsChannels) {
    g_stageMakers = {};
    engine->LatencyMs = 20;
    CMixer *main = new CMixer();
    ASSERT_EQ(main->Init(engine, 48000, 48000, 8, kMixerKindMain), S_OK);
    PairSource source;
    ASSERT_EQ(main->AddTapAtRate(&source, 48000, 1, 1), S_OK);
    ASSERT_EQ(source.m_Tap->Start(), S_OK);

    stream = new CFxOutputStream();
    stream->AddRef();
    ASSERT_EQ(stream->Init(filter, main, kSpeakerMode51, 48000, 48000, 8), S_OK);
    Device(128 * 12 * 40);
    ASSERT_EQ(main->StartSink(), S_OK);
    ASSERT_EQ(main->ForwardToSink(960), S_OK);
    EXPECT_EQ(device->m_Calls, "start realign 960 ");

    const uint64_t allocations = km::pool::AllocationCount();
    for (int block = 0; block < 8; ++block) {
        AtDispatch dispatch;
        main->SetBlockFrames(kMixBlockClear | kMixBlockPullAll, 128);
        EXPECT_EQ(main->RenderIfSinkReady(128), 1u);
    }
    EXPECT_EQ(km::pool::AllocationCount(), allocations);
    EXPECT_EQ(device->m_Position, 8 * 128 * 12u);
    const std::vector<int> expected{100, 102, 300, 302, 600, 604};
    for (ULONG frame : {0u, 500u, 1023u})
        for (ULONG j = 0; j < 6; ++j) EXPECT_EQ(Sample16(frame, j), expected[j]) << frame << "/" << j;

    device->m_Queued = 960;
    {
        AtDispatch dispatch;
        main->SetBlockFrames(kMixBlockClear | kMixBlockPullAll, 128);
        EXPECT_EQ(main->RenderIfSinkReady(128), 0u) << "the device holds the latency";
    }
    ASSERT_EQ(main->StopSink(), S_OK);
    source.Connect(nullptr);
    main->Connect(nullptr);
    main->Release();
}

// Mix format 0x0092: the AC-3 S/PDIF stage sits between the stream and the device end. Pulling the
// device end pulls the stage, which pulls the stream's 16-bit 5.1 blocks and hands on IEC 61937
// bursts: one silent burst, then the encoder's bursts of exactly the stream's PCM.
TEST_F(OutputChain, Ac3StageBetweenStreamAndDeviceCarriesBursts) {
    g_stageMakers = {};
    static const double kFrequency[8] = {440, 1000, 2500, 60, 5000, 3300, 0, 0};
    auto tone = [](int c, ULONG frame, int block) {
        const double n = double(block) * 128 + frame;
        return float(6000.0 * std::sin(2 * spdiftest::kPi * kFrequency[c] * n / 48000));
    };
    mixer = FakeMixer(tone);
    ASSERT_EQ(Make(kSpeakerMode51), S_OK);

    spdiftest::FakeDownstream deviceStage;
    PSTREAMNODE stage = nullptr;
    ASSERT_EQ(NewAc3SpdifEncoder(&stage, &deviceStage), STATUS_SUCCESS);
    WAVEFORMATEX pcm = spdiftest::PcmFormat(6);
    ASSERT_EQ(stage->Open(&pcm), STATUS_SUCCESS);
    EXPECT_EQ(deviceStage.m_Format.wFormatTag, 0x0092);
    ASSERT_EQ(stage->Attach(IID_IBlockSink, static_cast<PBLOCKSINK>(stream)), STATUS_SUCCESS);
    ASSERT_NE(deviceStage.m_Upstream, nullptr);

    const int blocks = 72;  // six AC-3 frames of input
    std::vector<UCHAR> out;
    UCHAR ring[10000];
    ULONG position = 0;
    for (int b = 0; b < blocks; ++b) {
        const ULONG before = position;
        AtDispatch dispatch;
        ASSERT_EQ(deviceStage.m_Upstream->Render(ring, sizeof(ring), &position), STATUS_SUCCESS);
        for (ULONG p = before; p != position; p = (p + 1) % sizeof(ring)) out.push_back(ring[p]);
    }
    ASSERT_EQ(out.size(), size_t(blocks) * 128 * 4) << "one 16-bit stereo frame per input frame";
    EXPECT_EQ(mixer.m_LastReadChannels, 8);

    // The stream's PCM: the six device channels of 5.1 (FL FR C LFE RL RR), rounded.
    static const int kPlane[6] = {0, 1, 4, 5, 2, 3};
    std::vector<int16_t> expectedPcm;
    for (int b = 0; b < blocks; ++b)
        for (ULONG f = 0; f < 128; ++f)
            for (int j = 0; j < 6; ++j) expectedPcm.push_back(int16_t(std::lround(tone(kPlane[j], f, b))));
    const std::vector<UCHAR> reference = spdiftest::ReferenceStream(6, expectedPcm);
    ASSERT_GE(reference.size(), out.size());
    EXPECT_TRUE(std::equal(out.begin(), out.end(), reference.begin()));
    for (size_t burst = 1; burst * spdiftest::kBurstBytes < out.size(); ++burst) {
        const size_t at = burst * spdiftest::kBurstBytes;
        EXPECT_EQ(spdiftest::Word(out, at), 0xF872);
        EXPECT_EQ(spdiftest::Word(out, at + 2), 0x4E1F);
        EXPECT_EQ(spdiftest::Word(out, at + 4) & 0x1F, 1) << "AC-3";
    }

    EXPECT_EQ(stage->Attach(IID_IBlockSink, nullptr), STATUS_SUCCESS);
    EXPECT_EQ(stage->Release(), 0u);
}

// The stream's own interfaces and the sink operations it passes on.
TEST_F(OutputChain, NodeControlForwardsToTheDeviceEnd) {
    ASSERT_EQ(Make(4), S_OK);
    PVOID out = nullptr;
    ASSERT_EQ(stream->QueryInterface(IID_IUnknown, &out), S_OK);
    EXPECT_EQ(out, static_cast<INodeControl *>(stream));
    stream->Release();
    ASSERT_EQ(stream->QueryInterface(IID_INodeControl, &out), S_OK);
    EXPECT_EQ(out, static_cast<INodeControl *>(stream));
    stream->Release();
    ASSERT_EQ(stream->QueryInterface(IID_IBlockSink, &out), S_OK);
    EXPECT_EQ(out, static_cast<IBlockSink *>(stream));
    stream->Release();
    out = &out;
    EXPECT_EQ(stream->QueryInterface(IID_IMixerNode, &out), E_NOINTERFACE);
    EXPECT_EQ(out, nullptr);

    EXPECT_EQ(stream->Start(), E_FAIL) << "no device end yet";
    EXPECT_EQ(stream->Update(), S_OK);
    EXPECT_EQ(stream->HasRoom(128), 0);
    Device(2048);
    EXPECT_EQ(device->m_Refs, 2u) << "the stream keeps a reference";
    device->m_Queued = 77;
    ULONG values[6] = {};
    EXPECT_EQ(stream->Start(), S_OK);
    EXPECT_EQ(stream->Stop(), S_OK);
    EXPECT_EQ(stream->Update(), S_OK);
    EXPECT_EQ(stream->Realign(960), S_OK);
    EXPECT_EQ(stream->GetPosition(values), S_OK);
    EXPECT_EQ(values[0], 77u);
    EXPECT_EQ(device->m_Calls, "start stop update realign 960 ");
    EXPECT_EQ(Log().calls, (Calls{"eq-reset", "eq-reset"})) << "every Start refills the equaliser's level table";
    EXPECT_EQ(stream->SetFrequency(48000), E_NOTIMPL);
    EXPECT_EQ(stream->SetVolume(values), E_NOTIMPL);
    EXPECT_EQ(stream->MixStereo(nullptr, nullptr, nullptr, 0, 0), STATUS_NOT_IMPLEMENTED);
    EXPECT_EQ(stream->ReadStereo(nullptr, nullptr), STATUS_NOT_IMPLEMENTED);
    {
        AtDispatch dispatch;
        EXPECT_EQ(stream->HasRoom(128), 1) << "the device end rendered";
        EXPECT_EQ(stream->RenderQuad(device->m_Ring.data(), 2048, &device->m_Position), STATUS_SUCCESS);
        EXPECT_EQ(stream->RenderSix(device->m_Ring.data(), 2048, &device->m_Position), STATUS_SUCCESS);
        EXPECT_EQ(stream->RenderEight(device->m_Ring.data(), 2048, &device->m_Position), STATUS_SUCCESS);
    }
    EXPECT_EQ(device->m_Position, (4 * 512u) % 2048);
    EXPECT_EQ(mixer.m_Reads, 4);
    stream->Connect(nullptr);
    EXPECT_EQ(device->m_Refs, 1u);
}

// Blocks with every stage, both inputs and key-shift switching allocate nothing from the pool.
TEST_F(OutputChain, RenderPathAllocatesNothing) {
    engine->DitherEnable = 1;
    ASSERT_EQ(Make(7, 48000, 96000), S_OK);
    ASSERT_EQ(stream->AttachStereoInput(&stereoNode), S_OK);
    tapNode.m_AsTap = true;
    ASSERT_EQ(stream->AttachOutputTapInput(&tapNode), S_OK);
    Device(100000);
    const uint64_t allocations = km::pool::AllocationCount();
    for (int block = 0; block < 50; ++block) {
        if (block % 5 == 0) {
            engine->EnableKeyShift = block % 10 == 0;
            engine->RaiseKaraokeChange(kKaraokeChangeKeyShift);
        }
        ASSERT_EQ(device->RenderBlock(), STATUS_SUCCESS);
    }
    EXPECT_EQ(km::pool::AllocationCount(), allocations);
    int shifted = 0;
    for (const std::string &call : Log().calls) shifted += call == "keyshift";
    EXPECT_EQ(shifted, 25);
}

}  // namespace
