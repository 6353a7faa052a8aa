// The upmix node on its own: a fake upstream mixer hands it known blocks, the test reads the node's
// channels back as the main mixer's tap does.
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "effects_data_files.h"
#include "output_graph_fixture.h"
#include "recording_node_control.h"
#include "km/control.h"
#include "neo_decoder.h"
#include "upmix_matrix_decoder.h"
#include "upmix_node.h"

namespace {

constexpr ULONG kBlock = 128;

// The upstream mixer: a stereo block, or eight channels with per-pair data, or nothing.
class FakeUpstream final : public CBlockSinkBase {
public:
    STDMETHODIMP QueryInterface(REFIID iid, void **out) override {
        if (IsEqualGUID(iid, IID_IBlockSink)) {
            *out = static_cast<IBlockSink *>(this);
            ++refs;
            return S_OK;
        }
        *out = nullptr;
        return E_NOINTERFACE;
    }
    STDMETHODIMP_(ULONG) AddRef() override { return ++refs; }
    STDMETHODIMP_(ULONG) Release() override { return --refs; }
    STDMETHODIMP_(NTSTATUS) Connect(PNODECONTROL node) override {
        if (node) node->AddRef();
        if (sink) sink->Release();
        sink = node;
        return STATUS_SUCCESS;
    }
    STDMETHODIMP_(NTSTATUS) MixStereo(PFLOAT l, PFLOAT r, PULONG has, ULONG frames, ULONG) override {
        EXPECT_EQ(frames, kBlock);
        if (hasData[0]) Fill(l, r, has, 0, frames);
        return NTSTATUS(frames);
    }
    // Engine pairs: 0 fronts, 1 sides (planes 2, 3), 2 centre/LFE (planes 4, 5), 3 backs.
    STDMETHODIMP_(NTSTATUS) MixEight(PFLOAT l0, PFLOAT r0, PULONG h0, PFLOAT l2, PFLOAT r2, PULONG h2, PFLOAT l1,
                                     PFLOAT r1, PULONG h1, PFLOAT l3, PFLOAT r3, PULONG h3, ULONG frames,
                                     ULONG) override {
        if (hasData[0]) Fill(l0, r0, h0, 0, frames);
        if (hasData[1]) Fill(l1, r1, h1, 1, frames);
        if (hasData[2]) Fill(l2, r2, h2, 2, frames);
        if (hasData[3]) Fill(l3, r3, h3, 3, frames);
        return NTSTATUS(frames);
    }

    // Sample i of plane c: value[c] + i (so a delay shows as an offset in i).
    void Fill(PFLOAT l, PFLOAT r, PULONG has, ULONG pair, ULONG frames) {
        for (ULONG i = 0; i < frames; ++i) {
            l[i] = value[2 * pair] + float(start + i);
            r[i] = value[2 * pair + 1] + float(start + i);
        }
        *has = 1;
    }

    ULONG refs = 0;
    PNODECONTROL sink = nullptr;
    bool hasData[4] = {true, true, true, true};
    float value[8] = {1000, -500, 0, 0, 0, 0, 0, 0};
    ULONG start = 0;
};

// The main mixer's tap: counts the node's trigger.
using FakeTap = testnodes::CRecordingNodeControl;

// A matrix decoder standing in for the real one: records its settings; stereo: Ls = L, Rs = R,
// centre 7, Lb/Rb 9; surround pair: sides = 2 x input, backs += 100.
struct DecoderLog {
    int made = 0, destroyed = 0, processed = 0;
    ULONG enable = 0, mode = 0, dimension = 0, width = 0, panorama = 0, config = 0, multichannel = 0;
    LONG flags[4] = {};
};
DecoderLog &Log() {
    static DecoderLog log;
    return log;
}
class FakeMatrixDecoder final : public IUpmixMatrixDecoderStage {
public:
    void Destroy() override {
        ++Log().destroyed;
        delete this;
    }
    void SetEnable(ULONG v) override { Log().enable = v; }
    void SetMode(ULONG v) override { Log().mode = v; }
    void SetDimension(ULONG v) override { Log().dimension = v; }
    void SetCentreWidth(ULONG v) override { Log().width = v; }
    void SetPanorama(ULONG v) override { Log().panorama = v; }
    void SetModeFlags(const LONG *f) override { std::copy(f, f + 4, Log().flags); }
    void Process(PFLOAT *in, PFLOAT *out, ULONG frames, ULONG multichannel) override {
        ++Log().processed;
        for (ULONG i = 0; i < frames; ++i) {
            if (multichannel) {
                out[kUpmixLs][i] = 2 * in[0][i];
                out[kUpmixRs][i] = 2 * in[1][i];
                out[kUpmixLb][i] += 100;
                out[kUpmixRb][i] += 100;
            } else {
                out[kUpmixLs][i] = in[0][i];
                out[kUpmixRs][i] = in[1][i];
                out[kUpmixCentre][i] = 7;
                out[kUpmixLb][i] = out[kUpmixRb][i] = 9;
            }
        }
    }
};

class UpmixNode : public graphtest::FilterFixture {
protected:
    void SetUp() override {
        FilterFixture::SetUp();
        Log() = DecoderLog();
        params = filter->EngineParams();
        km::debug::Clear();
    }
    void TearDown() override {
        if (node) {
            node->AddRef();
            upstream.Connect(nullptr);
            node->SetSink(nullptr);
            node->Release();
        }
        EXPECT_EQ(tap.m_Refs, 0u);
        FilterFixture::TearDown();
    }
    // A node as the output graph makes it: the upstream holds it, it holds the tap.
    void Make(ULONG config, ULONG channels, ULONG multichannel = 0, ULONG rate = 48000) {
        params->SpeakerMode = config;
        node = new CUpmixNode();
        ASSERT_NE(node, nullptr);
        node->AddRef();
        ASSERT_EQ(node->Init(filter, &upstream, config, rate, channels, multichannel), S_OK);
        node->SetSink(&tap);
        node->Release();
        ASSERT_EQ(upstream.sink, static_cast<PNODECONTROL>(node));
    }
    void Block() {
        graphtest::AtDispatch dispatch;
        EXPECT_EQ(upstream.sink->Update(), S_OK);
    }
    // The node's eight channels as the tap reads them, into cleared pairs.
    std::vector<std::vector<float>> Read(ULONG frames = kBlock) {
        std::vector<std::vector<float>> ch(8, std::vector<float>(frames, -1.0f));
        ULONG has[4] = {};
        graphtest::AtDispatch dispatch;
        EXPECT_EQ(static_cast<IBlockSink *>(node)->MixEight(ch[0].data(), ch[1].data(), &has[0], ch[4].data(),
                                                            ch[5].data(), &has[2], ch[2].data(), ch[3].data(), &has[1],
                                                            ch[6].data(), ch[7].data(), &has[3], frames, 0),
                  STATUS_SUCCESS);
        for (ULONG h : has) EXPECT_EQ(h, 1u);
        return ch;
    }

    fxdata::Machine machine;  // the filter looks for its data file on the machine's root
    FakeUpstream upstream;
    FakeTap tap;
    CEngineParams *params = nullptr;
    CUpmixNode *node = nullptr;
};

TEST_F(UpmixNode, SimpleUpmixGainsByLayoutDimensionAndWidth) {
    struct Case {
        ULONG config, channels, dimension, width;
    } cases[] = {
        {kSpeakerMode51, 6, 14, 7},   {kSpeakerMode51, 6, 7, 3},     {kSpeakerMode51, 8, 3, 0},
        {kSpeakerMode71, 8, 0, 3},    {kSpeakerMode71, 8, 7, 3},     {kSpeakerModeQuad, 6, 7, 3},
        {kSpeakerModeLcrs, 8, 10, 2}, {kSpeakerModeStereo, 8, 7, 3}, {kSpeakerModeHeadphones, 6, 14, 0},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(::testing::Message() << "config " << c.config << " dim " << c.dimension << " width " << c.width);
        UpmixParam record = {1, c.dimension, c.width};
        params->SetUpmixParams(&record);
        Make(c.config, c.channels);
        Block();
        const auto ch = Read();

        const double F = std::sqrt(c.dimension / 14.0), B = std::sqrt(1 - c.dimension / 14.0);
        const double h = (7.0 - c.width) / 7.0;
        // Per input sample (l, r): gains of each output on l, on r.
        double g[8][2] = {};
        const ULONG speakers = c.config == kSpeakerMode51                                       ? 5
                               : c.config == kSpeakerMode71                                     ? 7
                               : (c.config == kSpeakerModeQuad || c.config == kSpeakerModeLcrs) ? 4
                                                                                                : 2;
        if (speakers == 2) {
            g[0][0] = g[1][1] = 1;
        } else if (speakers == 4) {
            g[0][0] = g[1][1] = F;
            g[2][0] = g[3][1] = B;
        } else {
            const double front = F * std::sqrt(1 - h / 2), centre = F * std::sqrt(h);
            const double rear = speakers == 5 ? B : 0.7079 * B;
            g[0][0] = g[1][1] = front;
            g[4][0] = g[4][1] = centre;
            g[2][0] = g[3][1] = rear;
            if (speakers == 7) g[6][0] = g[7][1] = rear;
        }
        for (ULONG o = 0; o < c.channels; ++o) {
            for (ULONG i : {1u, 64u, 127u}) {
                const double l = 1000.0 + i, r = -500.0 + i;
                EXPECT_NEAR(ch[o][i], g[o][0] * l + g[o][1] * r, 1e-3) << "output " << o << " frame " << i;
            }
        }
        TearDown();
        FilterFixture::SetUp();
        params = filter->EngineParams();
        node = nullptr;
    }
}

// An empty upstream block clears every channel (after one with data) and still paces the tap.
TEST_F(UpmixNode, EmptyBlockClearsEveryChannel) {
    Make(kSpeakerMode71, 8);
    Block();
    EXPECT_GT(std::fabs(Read()[kUpmixLs][10]), 100.0f);
    upstream.hasData[0] = false;
    Block();
    for (const auto &c : Read()) {
        for (float v : c) EXPECT_NEAR(v, 0.0f, 1e-9f);
    }
    EXPECT_EQ(tap.m_Updates, 2u);
}

// Pairs with data get the node's samples added, pairs without have them copied, whatever the
// other pairs' flags are; every flag is set.
TEST_F(UpmixNode, ReadsAddIntoPairsWithDataAndCopyIntoTheOthers) {
    UpmixParam record = {1, 7, 3};
    params->SetUpmixParams(&record);
    Make(kSpeakerMode71, 8);
    Block();
    const auto node8 = Read();
    for (ULONG mask = 0; mask < 16; ++mask) {
        SCOPED_TRACE(mask);
        std::vector<std::vector<float>> ch(8, std::vector<float>(kBlock, 3.0f));
        ULONG has[4] = {mask & 1, (mask >> 1) & 1, (mask >> 2) & 1, (mask >> 3) & 1};  // front, side, centre, back
        {
            graphtest::AtDispatch dispatch;
            static_cast<IBlockSink *>(node)->MixEight(ch[0].data(), ch[1].data(), &has[0], ch[4].data(), ch[5].data(),
                                                      &has[2], ch[2].data(), ch[3].data(), &has[1], ch[6].data(),
                                                      ch[7].data(), &has[3], kBlock, 0);
        }
        const ULONG pairOf[8] = {0, 0, 1, 1, 2, 2, 3, 3};
        for (ULONG o = 0; o < 8; ++o) {
            const float expected = node8[o][20] + (((mask >> pairOf[o]) & 1) ? 3.0f : 0.0f);
            EXPECT_FLOAT_EQ(ch[o][20], expected) << "output " << o;
        }
        for (ULONG h : has) EXPECT_EQ(h, 1u);
    }
}

// Upmix off: the stereo passes with cleared surrounds, and the front boost applies only on two
// speakers without a virtualiser when the downmix option and variant switch are on.
TEST_F(UpmixNode, PlainStereoAndItsFrontBoost) {
    struct Case {
        ULONG config, option, style, dvs;
        float gain;
    } cases[] = {
        {kSpeakerModeStereo, 1, 1, 0, 2.6595745f}, {kSpeakerModeHeadphones, 1, 1, 0, 2.6595745f},
        {kSpeakerModeStereo, 1, 0, 0, 1.0f},       {kSpeakerModeStereo, 0, 1, 0, 1.0f},
        {kSpeakerModeStereo, 1, 1, 1, 1.0f},       {kSpeakerMode51, 1, 1, 0, 1.0f},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(::testing::Message() << "config " << c.config << " option " << c.option << " style " << c.style);
        UpmixParam off = {0, 7, 3};
        params->SetUpmixParams(&off);
        params->OptionWord = c.option;
        params->FoldDownStyle = c.style;
        params->DVSEnable = c.dvs;
        Make(c.config, 8);
        Block();
        const auto ch = Read();
        EXPECT_NEAR(ch[kUpmixL][5], c.gain * 1005.0f, 0.01);
        EXPECT_NEAR(ch[kUpmixR][5], c.gain * -495.0f, 0.01);
        for (ULONG o = kUpmixLs; o < 8; ++o) EXPECT_NEAR(ch[o][5], 0.0f, 1e-9f) << o;
        TearDown();
        FilterFixture::SetUp();
        params = filter->EngineParams();
        node = nullptr;
    }
}

// A decoder that cannot be made (any of the matrix decoder's allocations failing, or the Neo
// decoder's one) leaves nothing behind and the block goes on by the next choice, here the simple
// upmix.
TEST_F(UpmixNode, ADecoderThatCannotBeMadeFallsBackToTheSimpleUpmix) {
    g_stageMakers.CreateUpmixMatrixDecoder = kDriverStageMakers.CreateUpmixMatrixDecoder;
    UpmixParam record = {1, 14, 7};
    params->SetUpmixParams(&record);
    Make(kSpeakerMode51, 6);
    Pl2xParam pl2x = {1, 2, 7, 3, 0};
    params->SetPl2xParams(&pl2x);
    NeoParam neo = {1, 1, 0.5f, 7};
    params->SetNeoParams(&neo);
    // The record, its delay lines, the scratch buffer and four crossovers.
    constexpr int kAllocations = 7;
    for (int n = 1; n <= kAllocations; ++n) {
        SCOPED_TRACE(n);
        const uint64_t live = km::pool::LiveBlocks(ENGINE_POOL_TAG);
        km::pool::FailNthAllocation(uint64_t(n));
        node->SwitchMatrixDecoder();
        km::pool::ClearFaults();
        EXPECT_FALSE(node->HasMatrixDecoder());
        EXPECT_EQ(km::pool::LiveBlocks(ENGINE_POOL_TAG), live) << "a failed decoder frees what it had";
        for (int i = 0; i < 2; ++i) {
            Block();
            params->SetPl2xParams(&pl2x);
            params->SetNeoParams(&neo);
        }
        EXPECT_FALSE(node->HasNeoDecoder());
        const auto ch = Read();
        EXPECT_NEAR(ch[kUpmixL][0], 1000.0f, 1e-3);
        EXPECT_NEAR(ch[kUpmixLs][1], 0.0f, 1e-6);
    }
    g_stageMakers.CreateNeoDecoder = kDriverStageMakers.CreateNeoDecoder;
    const uint64_t live = km::pool::LiveBlocks(ENGINE_POOL_TAG);
    km::pool::FailNthAllocation(1);
    node->SwitchNeoDecoder();
    km::pool::ClearFaults();
    EXPECT_FALSE(node->HasNeoDecoder());
    EXPECT_EQ(km::pool::LiveBlocks(ENGINE_POOL_TAG), live);
    Block();
    EXPECT_NEAR(Read()[kUpmixL][0], 1000.0f, 1e-3);
    node->SwitchNeoDecoder();
    EXPECT_TRUE(node->HasNeoDecoder());
    EXPECT_EQ(km::pool::LiveBlocks(ENGINE_POOL_TAG), live + 1);

    const uint64_t before = km::pool::AllocationCount();
    node->SwitchMatrixDecoder();
    EXPECT_TRUE(node->HasMatrixDecoder());
    EXPECT_EQ(km::pool::AllocationCount() - before, uint64_t(kAllocations));

    const std::string out = km::debug::Output();
    auto count = [&](const std::string &line) {
        size_t n = 0;
        for (size_t at = out.find(line); at != std::string::npos; at = out.find(line, at + 1)) ++n;
        return n;
    };
    EXPECT_EQ(count("matrix decoder"), 0u);
    EXPECT_EQ(count("Neo decoder"), 0u);
}

// The matrix decoder is made when its record is switched on and freed when it is switched off,
// outside the render path; the next block hands it the record's settings and runs it, and blocks
// allocate nothing. Once it is gone the simple upmix takes over.
TEST_F(UpmixNode, MatrixDecoderFollowsItsRecord) {
    g_stageMakers.CreateUpmixMatrixDecoder = [](IEngineOwner *, ULONG config, ULONG multichannel,
                                                ULONG) -> IUpmixMatrixDecoderStage * {
        ++Log().made;
        Log().config = config;
        Log().multichannel = multichannel;
        return new FakeMatrixDecoder();
    };
    Make(kSpeakerMode51, 6);
    Block();
    node->SwitchMatrixDecoder();
    EXPECT_EQ(Log().made, 0) << "the record is off";

    Pl2xParam pl2x = {1, 2, 9, 5, 1};
    params->SetPl2xParams(&pl2x);
    Block();
    EXPECT_EQ(Log().made, 0) << "the render path makes no decoder";
    node->SwitchMatrixDecoder();
    EXPECT_EQ(Log().made, 1);
    EXPECT_TRUE(node->HasMatrixDecoder());
    EXPECT_EQ(Log().config, 7u);  // 5.1 without backs
    EXPECT_EQ(Log().multichannel, 0u);
    EXPECT_EQ(Log().processed, 0);
    node->SwitchMatrixDecoder();
    EXPECT_EQ(Log().made, 1) << "one decoder while the record stays on";

    params->SetPl2xParams(&pl2x);
    const uint64_t allocations = km::pool::AllocationCount();
    Block();
    EXPECT_EQ(km::pool::AllocationCount(), allocations);
    EXPECT_EQ(Log().mode, 2u);
    EXPECT_EQ(Log().dimension, 9u);
    EXPECT_EQ(Log().width, 5u);
    EXPECT_EQ(Log().panorama, 1u);
    const LONG m2[4] = {0, 1, 1, 0};
    EXPECT_TRUE(std::equal(m2, m2 + 4, Log().flags));
    EXPECT_EQ(Log().processed, 1);
    EXPECT_NEAR(Read()[kUpmixCentre][3], 7.0f, 1e-6);

    pl2x.Enable = 0;
    params->SetPl2xParams(&pl2x);
    node->SwitchMatrixDecoder();
    EXPECT_EQ(Log().destroyed, 1);
    EXPECT_FALSE(node->HasMatrixDecoder());
    Block();
    EXPECT_EQ(Log().processed, 1);
    // Back to the upmix record's defaults: the centre carries (l + r) F sqrt(h).
    const double centre = std::sqrt(0.5) * std::sqrt(4.0 / 7.0) * (1003.0 - 497.0);
    EXPECT_NEAR(Read()[kUpmixCentre][3], centre, 1e-2);
}

// A Neo decoder standing in for the real one: logs its calls in order; writes 5 into the centre.
std::vector<std::string> &NeoLog() {
    static std::vector<std::string> log;
    return log;
}
class FakeNeoDecoder final : public INeoDecoderStage {
public:
    void Destroy() override {
        NeoLog().push_back("destroy");
        delete this;
    }
    void SetCentreGain(float g) override { NeoLog().push_back("centre " + std::to_string(g)); }
    void SetMode(ULONG m) override { NeoLog().push_back("mode " + std::to_string(m)); }
    void SetDimension(ULONG d) override { NeoLog().push_back("dimension " + std::to_string(d)); }
    void Process(PFLOAT *in, PFLOAT *out) override {
        NeoLog().push_back("process");
        EXPECT_EQ(in, out);
        for (ULONG i = 0; i < kBlock; ++i) out[kUpmixCentre][i] = 5;
    }
};

// The Neo decoder is made when its record is switched on and freed when it is switched off,
// outside the render path, with 5 outputs for a six-channel filter and 7 for eight; the next block
// hands it centre gain, mode and dimension in that order and runs it. The matrix decoder, when
// active, goes first; the multichannel node never has one.
TEST_F(UpmixNode, NeoDecoderFollowsItsRecord) {
    static std::vector<ULONG> outputs;
    outputs.clear();
    auto fakes = [] {
        g_stageMakers.CreateNeoDecoder = [](IEngineOwner *, ULONG channels, ULONG rate) -> INeoDecoderStage * {
            outputs.push_back(channels);
            EXPECT_EQ(rate, 48000u);
            return new FakeNeoDecoder();
        };
        g_stageMakers.CreateUpmixMatrixDecoder = [](IEngineOwner *, ULONG, ULONG, ULONG) -> IUpmixMatrixDecoderStage * {
            return new FakeMatrixDecoder();
        };
    };
    for (ULONG channels : {6u, 8u}) {
        SCOPED_TRACE(channels);
        fakes();
        NeoLog().clear();
        Make(kSpeakerMode51, channels);
        NeoParam neo = {1, 2, 0.25f, 9};
        params->SetNeoParams(&neo);
        Block();
        EXPECT_FALSE(node->HasNeoDecoder()) << "the render path makes no decoder";
        EXPECT_TRUE(NeoLog().empty());
        node->SwitchNeoDecoder();
        ASSERT_TRUE(node->HasNeoDecoder());
        EXPECT_EQ(outputs.back(), channels == 8 ? 7u : 5u);
        params->SetNeoParams(&neo);
        const uint64_t allocations = km::pool::AllocationCount();
        Block();
        EXPECT_EQ(km::pool::AllocationCount(), allocations);
        EXPECT_EQ(NeoLog(), (std::vector<std::string>{"centre 0.250000", "mode 2", "dimension 9", "process"}));
        EXPECT_NEAR(Read()[kUpmixCentre][3], 5.0f, 1e-6);

        // The matrix decoder wins while it is on.
        Pl2xParam pl2x = {1, 2, 7, 3, 0};
        params->SetPl2xParams(&pl2x);
        node->SwitchMatrixDecoder();
        NeoLog().clear();
        Block();
        EXPECT_TRUE(NeoLog().empty());
        EXPECT_NEAR(Read()[kUpmixCentre][3], 7.0f, 1e-6);
        pl2x.Enable = 0;
        params->SetPl2xParams(&pl2x);
        node->SwitchMatrixDecoder();
        Block();
        EXPECT_EQ(NeoLog(), std::vector<std::string>{"process"});

        neo.Switch = 0;
        params->SetNeoParams(&neo);
        node->SwitchNeoDecoder();
        EXPECT_FALSE(node->HasNeoDecoder());
        EXPECT_EQ(NeoLog().back(), "destroy");
        TearDown();
        FilterFixture::SetUp();
        params = filter->EngineParams();
        node = nullptr;
    }

    // The multichannel node.
    fakes();
    const size_t made = outputs.size();
    NeoParam on = {1, 1, 0.5f, 7};
    params->SetNeoParams(&on);
    Make(kSpeakerMode71, 8, 1);
    node->SwitchNeoDecoder();
    EXPECT_FALSE(node->HasNeoDecoder());
    EXPECT_EQ(outputs.size(), made);
}

// A node built while a record is on has that decoder from the start.
TEST_F(UpmixNode, ANodeBuiltWithTheRecordOnHasItsDecoder) {
    g_stageMakers.CreateUpmixMatrixDecoder = kDriverStageMakers.CreateUpmixMatrixDecoder;
    g_stageMakers.CreateNeoDecoder = kDriverStageMakers.CreateNeoDecoder;
    Pl2xParam pl2x = {1, 3, 7, 3, 0};
    params->SetPl2xParams(&pl2x);
    NeoParam neo = {1, 1, 0.5f, 7};
    params->SetNeoParams(&neo);
    Make(kSpeakerMode71, 8);
    EXPECT_TRUE(node->HasMatrixDecoder());
    EXPECT_TRUE(node->HasNeoDecoder());
}

// 7.1 with the matrix decoder on: the multichannel node decodes its surround pair into the sides
// (replaced) and backs (added); everything else comes out 5 ms later and 3 dB lower.
TEST_F(UpmixNode, MultichannelDecoderDelaysTheRestByItsLookAhead) {
    g_stageMakers.CreateUpmixMatrixDecoder = [](IEngineOwner *, ULONG config, ULONG multichannel,
                                                ULONG) -> IUpmixMatrixDecoderStage * {
        Log().config = config;
        Log().multichannel = multichannel;
        return new FakeMatrixDecoder();
    };
    Pl2xParam pl2x = {1, 2, 7, 3, 0};
    params->SetPl2xParams(&pl2x);
    const float value[8] = {1000, 2000, 3000, 4000, 5000, 6000, 7000, 8000};
    std::copy(value, value + 8, upstream.value);
    Make(kSpeakerMode71, 8, 1);
    EXPECT_EQ(node->DelayFrames(), 240u);
    // Node channel c comes from engine plane: L R Ls Rs C LFE Lb Rb = planes 0 1 2 3 4 5 6 7.
    std::vector<std::vector<float>> out(8);
    for (ULONG b = 0; b < 4; ++b) {
        upstream.start = b * kBlock;
        Block();
        const auto ch = Read();
        for (ULONG c = 0; c < 8; ++c) out[c].insert(out[c].end(), ch[c].begin(), ch[c].end());
    }
    EXPECT_EQ(Log().config, 6u);
    EXPECT_EQ(Log().multichannel, 1u);
    const float g = 0.70794576f;
    for (ULONG t : {239u, 240u, 300u, 511u}) {
        SCOPED_TRACE(t);
        for (ULONG c : {kUpmixL, kUpmixR, kUpmixCentre, kUpmixLfe}) {
            const float expected = t < 240 ? 0.0f : g * (value[c] + float(t - 240));
            EXPECT_NEAR(out[c][t], expected, 0.05f) << "channel " << c;
        }
        // The decoder's look-ahead is the delay: its sides for input t come out with the block
        // that carries the other channels of t - 240.
        EXPECT_NEAR(out[kUpmixLs][t], 2 * (value[2] + float(t)), 0.05f);
        EXPECT_NEAR(out[kUpmixLb][t], t < 240 ? 100.0f : g * (value[6] + float(t - 240)) + 100.0f, 0.05f);
    }
}

}  // namespace
