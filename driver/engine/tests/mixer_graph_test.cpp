// The mixer as a graph node: its chains per channel count, the add and overwrite rule of its
// pairs, the order in which a block pulls its taps, taps following their node, the sink
// operations and the block plan.
#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "km/control.h"
#include "mixer_test_nodes.h"

namespace {

using namespace mixertest;

// Pair p, side s of every source below carries 100 (p + 1) + s plus the source's id.
float PairValue(int pair, int side) {
    return float(100 * (pair + 1) + side);
}

class MixerGraph : public ::testing::Test {
protected:
    void SetUp() override { params_ = NewParams(); }
    void TearDown() override {
        for (CMixer *mixer : mixers_) mixer->Release();
        delete params_;
    }

    CMixer *NewMixer(ULONG rate, ULONG channels, ULONG kind = kMixerKindMain) {
        CMixer *mixer = new CMixer();
        EXPECT_EQ(mixer->Init(params_, rate, rate, channels, kind), S_OK);
        mixers_.push_back(mixer);
        return mixer;
    }

    // A sink the fixture keeps until the mixers are gone.
    SinkNode *ConnectSink(CMixer *mixer) {
        sinks_.push_back(std::make_unique<SinkNode>());
        mixer->Connect(sinks_.back().get());
        return sinks_.back().get();
    }

    static void Plan(CMixer *mixer, ULONG flags, ULONG frames = 128) {
        AtDispatch dispatch;
        mixer->SetBlockFrames(flags, frames);
    }

    CEngineParams *params_ = nullptr;
    std::vector<std::unique_ptr<SinkNode>> sinks_;
    std::vector<CMixer *> mixers_;
};

// One sub-mixer per channel pair in every rate slot: a tap's node is handed as many pairs as the
// mixer has, in the order head, entry 2, entry 1, entry 3, and each pair comes back out of the
// read of the mixer's own rate at its place. Pairs the mixer lacks read as zeros.
TEST_F(MixerGraph, ChainsHoldOneSubMixerPerChannelPairInEverySlot) {
    for (ULONG channels : {2u, 4u, 6u, 8u}) {
        SCOPED_TRACE(channels);
        CMixer *mixer = NewMixer(48000, channels);
        ConnectSink(mixer);
        ASSERT_EQ(mixer->SlotCount(), 6u);
        std::vector<Pull> log;
        std::vector<SourceNode *> sources;
        for (ULONG rate : {11025u, 22050u, 44100u, 48000u, 96000u, 192000u}) {
            sources.push_back(new SourceNode(
                [rate](int pair, int side, uint64_t) { return rate == 48000 ? PairValue(pair, side) : 0.0f; },
                int(rate), &log));
            ASSERT_EQ(mixer->AddTapAtRate(sources.back(), rate, 1, 1), S_OK);
            sources.back()->Start();
        }
        Plan(mixer, kMixBlockClear | kMixBlockPullAll);
        ASSERT_EQ(log.size(), 6u);
        for (const Pull &pull : log) EXPECT_EQ(pull.Pairs, int(channels / 2)) << "source at " << pull.Node << " Hz";

        float out[8][128];
        {
            AtDispatch dispatch;
            ASSERT_EQ(mixer->ReadEight(out[0], out[1], out[2], out[3], out[4], out[5], out[6], out[7], 128),
                      STATUS_SUCCESS);
        }
        for (int pair = 0; pair < 4; ++pair)
            for (int side = 0; side < 2; ++side) {
                const float expected = pair < int(channels / 2) ? PairValue(pair, side) : 0.0f;
                EXPECT_EQ(out[2 * pair + side][0], expected) << "pair " << pair << " side " << side;
                EXPECT_EQ(out[2 * pair + side][127], expected) << "pair " << pair << " side " << side;
            }
        // The first cleared block made the fade ramps the voices use.
        const float *in = mixer->GetFadeInRamp(48000), *fadeOut = mixer->GetFadeOutRamp(48000);
        ASSERT_NE(in, nullptr);
        EXPECT_EQ(in[0], 0.0f);
        EXPECT_EQ(in[64], 0.5f);
        EXPECT_EQ(fadeOut[0], 1.0f);
        EXPECT_EQ(fadeOut[127], 1.0f / 128);
        for (SourceNode *source : sources) delete source;
    }
}

// MixStereo of a mixer (how a mixer feeds another): the caller's pair is overwritten when its
// flag is 0, added to when it is 1, and left alone (flag too) when the mixer has nothing.
TEST_F(MixerGraph, MixIntoOverwritesAddsOrLeavesTheCallerAlone) {
    struct Case {
        bool silent;
        ULONG flag;
        float expected;
        ULONG flagAfter;
    } cases[] = {{false, 0, 5.0f, 1}, {false, 1, 6.0f, 1}, {true, 0, 1.0f, 0}, {true, 1, 1.0f, 1}};
    CMixer *mixer = NewMixer(48000, 2);
    ConnectSink(mixer);
    SourceNode source([](int, int, uint64_t) { return 5.0f; });
    ASSERT_EQ(mixer->AddTapAtRate(&source, 48000, 1, 1), S_OK);
    source.Start();
    for (const Case &c : cases) {
        SCOPED_TRACE(::testing::Message() << "silent " << c.silent << " flag " << c.flag);
        source.SetSilent(c.silent);
        Plan(mixer, kMixBlockClear | kMixBlockPullAll);
        std::vector<float> left(128, 1.0f), right(128, 1.0f);
        ULONG flag = c.flag;
        AtDispatch dispatch;
        EXPECT_EQ(mixer->MixStereo(left.data(), right.data(), &flag, 128, 0), NTSTATUS(128));
        EXPECT_EQ(flag, c.flagAfter);
        EXPECT_EQ(left[0], c.expected);
        EXPECT_EQ(right[127], c.expected);
        // A read of a silent mixer gives zeros rather than the last block.
        EXPECT_EQ(mixer->ReadStereo(left.data(), right.data()), STATUS_SUCCESS);
        EXPECT_EQ(left[5], c.silent ? 0.0f : 5.0f);
    }
}

// Taps are pulled by their phase flags in list order (newest first): voices (A 0, B 1), outside
// feeders (A 1, B 1), reverb sends (A 1, B 0) and plain taps (A 0, B 0).
TEST_F(MixerGraph, BlockFlagsPullTapsInPhaseOrder) {
    struct Case {
        ULONG kind;
        ULONG flags;
        std::vector<int> order;  // tap ids; value 1 only for flag 2
    } cases[] = {
        {kMixerKindMain, 0x3, {4, 3, 2, 1}},   {kMixerKindMain, 0x5, {1, 2}},   {kMixerKindMain, 0x8, {4, 3}},
        {kMixerKindStereo, 0x3, {4, 3, 2, 1}}, {kMixerKindStereo, 0x5, {1, 2}}, {kMixerKindStereo, 0x9, {3, 1, 4, 2}},
        {kMixerKind44k, 0x9, {3, 1, 4, 2}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(::testing::Message() << "kind " << c.kind << " flags " << c.flags);
        CMixer *mixer = NewMixer(44100, 2, c.kind);
        SinkNode &sink = *ConnectSink(mixer);
        std::vector<Pull> log;
        const ULONG flagsAB[4][2] = {{0, 0}, {0, 1}, {1, 0}, {1, 1}};
        std::vector<SourceNode *> taps;
        for (int id = 1; id <= 4; ++id) {
            taps.push_back(new SourceNode([](int, int, uint64_t) { return 1.0f; }, id, &log));
            ASSERT_EQ(mixer->AddTapAtRate(taps.back(), 44100, flagsAB[id - 1][0], flagsAB[id - 1][1]), S_OK);
            taps.back()->Start();
        }
        Plan(mixer, c.flags);
        std::vector<int> order;
        for (const Pull &pull : log) {
            order.push_back(pull.Node);
            EXPECT_EQ(pull.Value, (c.flags & 2) ? 1u : 0u);
            EXPECT_EQ(pull.Frames, 128u);
        }
        EXPECT_EQ(order, c.order);
        EXPECT_EQ(sink.m_Updates, (c.flags & 8) ? 1 : 0) << "the sink hears of a plan with flag 8";
        for (SourceNode *tap : taps) delete tap;
    }
}

// A tap is enabled by its node's Start of its sink and disabled by Stop; a disabled tap is
// skipped. The tap answers IUnknown and INodeControl, takes any frames and has no position.
TEST_F(MixerGraph, TapFollowsItsNodeStartAndStop) {
    CMixer *mixer = NewMixer(48000, 2);
    ConnectSink(mixer);
    std::vector<Pull> log;
    SourceNode source([](int, int, uint64_t) { return 3.0f; }, 7, &log);
    ASSERT_EQ(mixer->AddTapAtRate(&source, 48000, 1, 1), S_OK);
    PNODECONTROL tap = source.Sink();
    ASSERT_NE(tap, nullptr);

    Plan(mixer, kMixBlockClear | kMixBlockPullAll);
    EXPECT_TRUE(log.empty()) << "a tap whose node never started is skipped";
    source.Start();
    Plan(mixer, kMixBlockClear | kMixBlockPullAll);
    EXPECT_EQ(log.size(), 1u);
    source.Stop();
    Plan(mixer, kMixBlockClear | kMixBlockPullAll);
    EXPECT_EQ(log.size(), 1u);

    PVOID object = nullptr;
    EXPECT_EQ(tap->QueryInterface(IID_INodeControl, &object), S_OK);
    EXPECT_EQ(object, static_cast<PVOID>(tap));
    static_cast<PNODECONTROL>(object)->Release();
    EXPECT_EQ(tap->QueryInterface(IID_IBlockSink, &object), E_NOINTERFACE);
    EXPECT_EQ(object, nullptr);
    EXPECT_TRUE(tap->HasRoom(4096));
    EXPECT_EQ(tap->Update(), S_OK);
    ULONG position[6] = {};
    EXPECT_EQ(tap->GetPosition(position), E_NOTIMPL);
    EXPECT_EQ(tap->Realign(10), E_NOTIMPL);
}

// A tap embedded in another object (the output stream's high-rate tap) writes into a pair of
// its owner's through its target's MixStereo while enabled.
TEST_F(MixerGraph, EmbeddedTapWritesThroughItsTarget) {
    CMixer *highRate = NewMixer(96000, 2, kMixerKindHighRate);
    CMixTap *tap = new CMixTap();
    ASSERT_NE(tap, nullptr);
    tap->AddRef();
    tap->Init(nullptr, highRate, 1, 1);
    ASSERT_EQ(highRate->Connect(tap), STATUS_SUCCESS);
    SourceNode voice([](int, int side, uint64_t) { return side ? -2.0f : 2.0f; });
    ASSERT_EQ(highRate->AddTapAtRate(&voice, 96000, 0, 1), S_OK);
    voice.Start();
    Plan(highRate, kMixBlockClear | kMixBlockPullFeeders);

    std::vector<float> left(256, 10.0f), right(256, 10.0f);
    ULONG hasData = 1;
    {
        AtDispatch dispatch;
        EXPECT_EQ(tap->Write(left.data(), right.data(), &hasData, 256, 0), 0) << "disabled";
        EXPECT_EQ(left[0], 10.0f);
        ASSERT_EQ(highRate->StartSink(), S_OK);
        EXPECT_EQ(tap->Write(left.data(), right.data(), &hasData, 256, 0), NTSTATUS(256));
    }
    EXPECT_EQ(left[255], 12.0f);
    EXPECT_EQ(right[0], 8.0f);
    highRate->Connect(nullptr);
    tap->Release();
}

// A mixer feeds another mixer's rate slot through a tap it holds as its sink: the feeding mixer's
// StartSink enables the tap, and all four pairs arrive in place.
TEST_F(MixerGraph, MixerFeedsAnotherMixerThroughATap) {
    CMixer *main = NewMixer(44100, 8);
    CMixer *feeder = NewMixer(44100, 8, kMixerKind44k);
    ConnectSink(main);
    ASSERT_EQ(main->AddTapAtRate(feeder, 44100, 1, 1), S_OK);
    SourceNode voice([](int pair, int side, uint64_t) { return PairValue(pair, side); });
    ASSERT_EQ(feeder->AddTapAtRate(&voice, 44100, 0, 1), S_OK);
    voice.Start();

    float out[8][128];
    auto renderBlock = [&] {
        AtDispatch dispatch;
        feeder->SetBlockFrames(0x3, main->AdjustBlockFrames(128));
        main->SetBlockFrames(0x5, 128);
        main->SetBlockFrames(0x8, 128);
        main->ReadEight(out[0], out[1], out[2], out[3], out[4], out[5], out[6], out[7], 128);
    };
    renderBlock();
    EXPECT_EQ(out[0][0], 0.0f) << "the feeder's tap is not started yet";
    ASSERT_EQ(feeder->StartSink(), S_OK);
    renderBlock();
    for (int channel = 0; channel < 8; ++channel) EXPECT_EQ(out[channel][100], PairValue(channel / 2, channel % 2));
    ASSERT_EQ(feeder->StopSink(), S_OK);
    renderBlock();
    EXPECT_EQ(out[3][0], 0.0f);
    feeder->Connect(nullptr);
}

// A node that lets its tap go (Connect with nothing) takes it out of the slot; a tap whose mixer
// went first stays harmless until its node lets it go.
TEST_F(MixerGraph, TapLeavesWhenItsNodeLetsGo) {
    CMixer *mixer = NewMixer(48000, 2);
    ConnectSink(mixer);
    std::vector<Pull> log;
    SourceNode first([](int, int, uint64_t) { return 1.0f; }, 1, &log);
    SourceNode second([](int, int, uint64_t) { return 1.0f; }, 2, &log);
    ASSERT_EQ(mixer->AddTapAtRate(&first, 48000, 1, 1), S_OK);
    ASSERT_EQ(mixer->AddTapAtRate(&second, 48000, 1, 1), S_OK);
    first.Start();
    second.Start();
    first.Connect(nullptr);
    Plan(mixer, kMixBlockClear | kMixBlockPullAll);
    ASSERT_EQ(log.size(), 1u);
    EXPECT_EQ(log[0].Node, 2);

    mixers_.clear();
    mixer->Release();
    second.Stop();
    second.Connect(nullptr);
}

// RenderIfSinkReady renders through the sink's HasRoom whenever it has a sink, and answers its
// result only while the sink held less than the latency (20 ms at 48000 Hz: 960 frames).
TEST_F(MixerGraph, RenderIfSinkReadyRendersUntilTheLatencyIsQueued) {
    struct Case {
        ULONG position;
        BOOL room;
        ULONG expected;
    } cases[] = {{0, TRUE, 1}, {959, TRUE, 1}, {960, TRUE, 0}, {5000, TRUE, 0}, {0, FALSE, 0}};
    CMixer *mixer = NewMixer(48000, 2);
    EXPECT_EQ(mixer->RenderIfSinkReady(128), 0u) << "no sink";
    SinkNode &sink = *ConnectSink(mixer);
    for (const Case &c : cases) {
        SCOPED_TRACE(c.position);
        sink.m_Position = c.position;
        sink.m_Room = c.room;
        sink.m_RoomAsked.clear();
        AtDispatch dispatch;
        EXPECT_EQ(mixer->RenderIfSinkReady(128), c.expected);
        EXPECT_EQ(sink.m_RoomAsked, std::vector<ULONG>{128});
    }
}

TEST_F(MixerGraph, SinkOperationsNeedASink) {
    CMixer *mixer = NewMixer(48000, 2);
    EXPECT_EQ(mixer->StartSink(), E_OUTOFMEMORY);
    EXPECT_EQ(mixer->StopSink(), E_OUTOFMEMORY);
    std::vector<Pull> log;
    SourceNode source([](int, int, uint64_t) { return 1.0f; }, 1, &log);
    ASSERT_EQ(mixer->AddTapAtRate(&source, 48000, 1, 1), S_OK);
    source.Start();
    Plan(mixer, 0x9);
    EXPECT_TRUE(log.empty()) << "no plan without a sink";

    SinkNode &sink = *ConnectSink(mixer);
    EXPECT_EQ(mixer->StartSink(), S_OK);
    EXPECT_EQ(mixer->StopSink(), S_OK);
    EXPECT_EQ(mixer->ForwardToSink(960), S_OK);
    EXPECT_EQ(sink.m_Starts, 1);
    EXPECT_EQ(sink.m_Stops, 1);
    EXPECT_EQ(sink.m_Realigned, 960u);
    Plan(mixer, 0x9);
    EXPECT_EQ(log.size(), 1u);
    mixer->Connect(nullptr);
    EXPECT_EQ(mixer->StartSink(), E_OUTOFMEMORY);
}

// The 44.1 kHz family of a 48 kHz mixer takes half blocks while its converter holds enough; the
// 48 kHz family of a 44.1 kHz mixer takes double blocks while its converter runs low. What
// AdjustBlockFrames and AdjustBlockFramesFor44k predict is what the next plan asks of the slot.
TEST_F(MixerGraph, BlockPlanFollowsTheConverterBacklog) {
    struct Case {
        ULONG mixerRate;
        ULONG sourceRate;
        ULONG shortPlan;
        ULONG longPlan;
    } cases[] = {{48000, 44100, 64, 128}, {44100, 48000, 128, 256}};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.mixerRate);
        CMixer *mixer = NewMixer(c.mixerRate, 2);
        ConnectSink(mixer);
        SourceNode source([](int, int, uint64_t) { return 1.0f; });
        ASSERT_EQ(mixer->AddTapAtRate(&source, c.sourceRate, 1, 1), S_OK);
        source.Start();
        int shortPlans = 0, longPlans = 0;
        for (int block = 0; block < 200; ++block) {
            const ULONG predicted =
                c.mixerRate == 48000 ? mixer->AdjustBlockFrames(128) : mixer->AdjustBlockFramesFor44k(128);
            Plan(mixer, kMixBlockClear | kMixBlockPullAll);
            ASSERT_EQ(source.PullSizes().back(), predicted) << "block " << block;
            shortPlans += predicted == c.shortPlan;
            longPlans += predicted == c.longPlan;
        }
        EXPECT_EQ(shortPlans + longPlans, 200);
        EXPECT_GT(shortPlans, 0);
        EXPECT_GT(longPlans, 0);
    }
    CMixer *at44k = NewMixer(44100, 2, kMixerKind44k);
    EXPECT_EQ(at44k->AdjustBlockFrames(128), 128u);
    EXPECT_EQ(at44k->AdjustBlockFramesFor44k(128), 0u) << "no 48000 Hz slot";
    EXPECT_EQ(at44k->SlotCount(), 3u);
}

TEST_F(MixerGraph, InitRefusesWhatItCannotMixAndSurvivesAllocationFailures) {
    struct Bad {
        ULONG rate;
        ULONG channels;
    } bad[] = {{22050, 2}, {32000, 2}, {48000, 0}, {48000, 9}};
    for (const Bad &b : bad) {
        CMixer *mixer = new CMixer();
        EXPECT_EQ(mixer->Init(params_, 48000, b.rate, b.channels, kMixerKindMain), E_INVALIDARG);
        delete mixer;
    }
    // Every allocation of an 8-channel mixer of six slots fails in turn; the half-built mixer goes
    // without leaving pool behind (the test frame checks).
    for (uint64_t n = 1;; ++n) {
        CMixer *mixer = new CMixer();
        ASSERT_NE(mixer, nullptr);
        km::pool::FailNthAllocation(n);
        const HRESULT hr = mixer->Init(params_, 48000, 48000, 8, kMixerKindMain);
        km::pool::ClearFaults();
        if (hr == S_OK) {
            EXPECT_EQ(n, 6u * 4 * 2 + 1) << "24 sub-mixers of two allocations each";
            EXPECT_EQ(mixer->Release(), 0u);
            break;
        }
        EXPECT_EQ(hr, E_OUTOFMEMORY) << "allocation " << n;
        delete mixer;
    }
    CMixer *mixer = NewMixer(44100, 2, kMixerKind44k);
    SourceNode source([](int, int, uint64_t) { return 1.0f; });
    EXPECT_EQ(mixer->AddTapAtRate(&source, 48000, 1, 1), E_INVALIDARG) << "no 48000 Hz slot";
    km::pool::FailNthAllocation(1);
    EXPECT_EQ(mixer->AddTapAtRate(&source, 44100, 1, 1), E_OUTOFMEMORY);
    EXPECT_EQ(source.Sink(), nullptr);
}

TEST_F(MixerGraph, AnswersItsInterfacesWithOnePointer) {
    CMixer *mixer = NewMixer(48000, 2);
    PUNKNOWN unknown = mixer->GetNonDelegatingUnknown();
    PVOID node = nullptr, sink = nullptr, any = nullptr;
    ASSERT_EQ(unknown->QueryInterface(IID_IMixerNode, &node), S_OK);
    ASSERT_EQ(unknown->QueryInterface(IID_IBlockSink, &sink), S_OK);
    ASSERT_EQ(unknown->QueryInterface(IID_IUnknown, &any), S_OK);
    EXPECT_EQ(node, sink);
    EXPECT_EQ(node, any);
    EXPECT_EQ(node, static_cast<PVOID>(static_cast<IMixerNode *>(mixer)));
    PVOID none = &none;
    EXPECT_EQ(unknown->QueryInterface(IID_INodeControl, &none), E_NOINTERFACE);
    EXPECT_EQ(none, nullptr);
    EXPECT_EQ(mixer->Release(), 3u);
    EXPECT_EQ(mixer->Release(), 2u);
    EXPECT_EQ(mixer->Release(), 1u);
    EXPECT_EQ(mixer->Reserved3(), E_NOTIMPL);
    EXPECT_EQ(mixer->Render(nullptr, 0, nullptr), E_NOTIMPL);
}

// Blocks of a full graph (eight channels, a source in every slot) allocate nothing.
TEST_F(MixerGraph, RenderPathAllocatesNothing) {
    CMixer *mixer = NewMixer(48000, 8);
    ConnectSink(mixer);
    std::vector<SourceNode *> sources;
    for (ULONG rate : {11025u, 22050u, 44100u, 48000u, 96000u, 192000u}) {
        sources.push_back(new SourceNode([](int pair, int side, uint64_t n) { return float(pair + side + n % 7); }));
        ASSERT_EQ(mixer->AddTapAtRate(sources.back(), rate, 1, 1), S_OK);
        sources.back()->Start();
    }
    float out[8][128];
    const uint64_t before = km::pool::AllocationCount();
    for (int block = 0; block < 100; ++block) {
        AtDispatch dispatch;
        mixer->SetBlockFrames(0x9, 128);
        mixer->ReadEight(out[0], out[1], out[2], out[3], out[4], out[5], out[6], out[7], 128);
        if (block % 10 == 3) sources[block % 6]->SetSilent(block % 20 == 3);
    }
    EXPECT_EQ(km::pool::AllocationCount(), before);
    for (SourceNode *source : sources) delete source;
}

}  // namespace
