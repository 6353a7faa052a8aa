// The reverb processor (early taps, late lines, decay) and the reverb send node that runs it in
// the mixing graph (block gathering, return gains, mixing back).
#include "reverb_processor.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "at_dispatch.h"
#include "decay_time.h"
#include "engine_owner_stub.h"
#include "engine_params.h"
#include "kernel_rand.h"
#include "reverb_send_node.h"

namespace {

using testnodes::AtDispatch;

constexpr ULONG kRate = 44100;
constexpr ULONG kBlock = 128;
constexpr unsigned kSeed = 1234;

// The EAX 2.0 generic room.
ReverbParamBlock Generic() {
    return ReverbPresetTable[0];
}

class ReverbProcessorTest : public ::testing::Test {
protected:
    void SetUp() override {
        processor = new CReverbProcessor();
        ASSERT_EQ(processor->Init(kRate, 1, kBlock), 0u);
        srand(kSeed);
    }
    void TearDown() override { delete processor; }
    void Push(const ReverbParamBlock &block, ULONG mask = REVERB_DIRTY_ALL) {
        ULONG dirty = mask;
        processor->SetParams(&block, &dirty);
        remaining = dirty;
    }
    // Runs Blocks blocks with an impulse of 1.0 at the start of the first one; the four outputs.
    std::vector<std::vector<float>> Impulse(ULONG blocks) {
        std::vector<std::vector<float>> out(4, std::vector<float>(size_t(blocks) * kBlock));
        std::vector<float> left(kBlock), right(kBlock);
        AtDispatch dispatch;
        for (ULONG b = 0; b < blocks; ++b) {
            std::fill(left.begin(), left.end(), 0.0f);
            std::fill(right.begin(), right.end(), 0.0f);
            if (b == 0) left[0] = right[0] = 1.0f;
            PFLOAT outputs[4];
            for (int o = 0; o < 4; ++o) outputs[o] = out[o].data() + size_t(b) * kBlock;
            processor->Process(left.data(), right.data(), b == 0, outputs, FALSE);
        }
        return out;
    }

    CReverbProcessor *processor = nullptr;
    ULONG remaining = 0;
};

TEST_F(ReverbProcessorTest, ParametersGiveLinesTapsTailAndMatrix) {
    Push(Generic());
    EXPECT_EQ(processor->LineLength(), 44032u) << "344 whole blocks";
    EXPECT_EQ(processor->TailLength(), 642u) << "1.49 s x 1.25 at 128-frame blocks";
    EXPECT_FLOAT_EQ(processor->Diagonal(), -0.5f);
    EXPECT_FLOAT_EQ(processor->OffDiagonal(), 0.5f);
    EXPECT_EQ(remaining, 0x13032u) << "room HF, word 5, air absorption, HF reference and flags stay marked";

    // Size 7.5, diffusion 1: 22.5 / 330 x (1 + spread x jitter) seconds; the read position is
    // rounded down to 8, which lengthens the line by up to 7 samples.
    const double spread[4] = {0.477, 0.891, 0.153, 0.633};
    const double base = 22.5 / 330.0 * kRate;
    for (ULONG i = 0; i < 4; ++i) {
        const double n = double(processor->LateDelay(i) - kBlock);
        EXPECT_EQ(ULONG(n) % 8, 0u) << "line " << i;
        EXPECT_GE(n, base * (1 + spread[i] * 0.95) - 1) << "line " << i;
        EXPECT_LE(n, base * (1 + spread[i] * 1.05) + 8) << "line " << i;
        // 60 dB down per decay time around the loop.
        const double perSecondDb = 20 * std::log10(processor->DecayGain(i)) * kRate / processor->LateDelay(i);
        EXPECT_NEAR(perSecondDb * 1.49, -60.0, 0.01) << "line " << i;
        EXPECT_NEAR(std::fabs(processor->LateInputGain(i)), std::pow(10.0, (200 - 1000) / 2000.0), 1e-6);
        EXPECT_EQ(processor->LateInputGain(i) < 0, (i & 1) == 1) << "odd lines are inverted";
    }

    // A later push of the marks left over only recomputes the tail.
    ReverbParamBlock longer = Generic();
    longer.DecayTime = 3.0f;
    longer.EnvironmentSize = 1.0f;
    const ULONG delay0 = processor->LateDelay(0);
    Push(longer, remaining);
    EXPECT_EQ(processor->TailLength(), ULONG(std::lround(3.0 * 1.25 * kRate / kBlock)));
    EXPECT_EQ(processor->LateDelay(0), delay0);
}

TEST_F(ReverbProcessorTest, EarlyReflectionsArriveAtTheTapOffsets) {
    // The reverb delay pushes the late part past the early window.
    ReverbParamBlock room = Generic();
    room.ReverbDelay = 0.1f;
    Push(room);
    const auto out = Impulse(16);
    const double reflections = 0.007 * kRate;
    // Output, tap lengths at 44100 Hz (4 x the 11025 Hz table), which side's gain.
    struct Tap {
        int output;
        double samples;
        int line;
        bool left;
    } taps[] = {{0, 148, 0, true},  {0, 280, 1, true},  {2, 524, 2, true},  {2, 700, 3, true},
                {1, 164, 0, false}, {1, 332, 1, false}, {3, 436, 2, false}, {3, 584, 3, false}};
    for (const Tap &t : taps) {
        const std::vector<float> &o = out[size_t(t.output)];
        const float gain = t.left ? processor->EarlyGainLeft(ULONG(t.line)) : processor->EarlyGainRight(ULONG(t.line));
        size_t at = 0;
        for (size_t n = 0; n < o.size(); ++n) {
            if (std::fabs(o[n] - gain) < 1e-6f) at = n;
        }
        ASSERT_NE(at, 0u) << "output " << t.output << " line " << t.line;
        EXPECT_GE(double(at), std::floor(t.samples * 0.95) + std::floor(reflections))
            << "output " << t.output << " line " << t.line;
        EXPECT_LE(double(at), t.samples * 1.05 + reflections + 16) << "output " << t.output << " line " << t.line;
    }
    // Gains fall from 1 at the shortest tap to 0.5 at the longest, scaled by room + reflections.
    const double d = std::pow(10.0, (-2602 - 1000) / 2000.0);
    EXPECT_NEAR(std::fabs(processor->EarlyGainLeft(0)), d, d * 0.051);
    EXPECT_NEAR(std::fabs(processor->EarlyGainLeft(3)), 0.5 * d, 0.5 * d * 0.051);
    EXPECT_NEAR(std::fabs(processor->EarlyGainRight(1)), (1 - (83 - 41) * 0.5 / 105) * d, d * 0.051);
    // Nothing in the early window before the first tap.
    for (int o = 0; o < 4; ++o) {
        for (size_t n = 0; n < size_t(148 * 0.95 + reflections); ++n) ASSERT_EQ(out[size_t(o)][n], 0.0f) << o;
    }
}

// The decay time of the energy of all four outputs together.
double MeasureRt60(const std::vector<std::vector<float>> &out, double rate) {
    std::vector<double> energy(out[0].size(), 0.0);
    for (size_t i = 0; i < energy.size(); ++i) {
        for (const auto &o : out) energy[i] += double(o[i]) * o[i];
    }
    return testnodes::DecayTimeRt60(energy, rate);
}

TEST_F(ReverbProcessorTest, ImpulseDecaysWithThePresetsDecayTime) {
    struct Case {
        const char *name;
        float decay;
    } cases[] = {{"generic", 1.49f}, {"short", 0.6f}, {"long", 3.0f}};
    for (const Case &c : cases) {
        delete processor;
        processor = new CReverbProcessor();
        ASSERT_EQ(processor->Init(kRate, 1, kBlock), 0u);
        srand(kSeed);
        ReverbParamBlock room = Generic();
        room.DecayTime = c.decay;
        Push(room);
        const auto out = Impulse(ULONG(c.decay * 2.5 * kRate / kBlock));
        const double rt60 = MeasureRt60(out, kRate);
        EXPECT_NEAR(rt60, c.decay, 0.15 * c.decay) << c.name;
        std::printf("%s: decay %.2f s, measured RT60 %.3f s\n", c.name, c.decay, rt60);
    }
}

TEST_F(ReverbProcessorTest, TailRunsOutToSilenceAndNothingReturnsWithNewInput) {
    ReverbParamBlock room = Generic();
    room.DecayTime = 0.2f;
    Push(room);
    const ULONG tail = processor->TailLength();
    auto out = Impulse(tail + 4);
    EXPECT_EQ(processor->TailCounter(), 0u);
    for (int o = 0; o < 4; ++o) {
        for (size_t n = size_t(tail) * kBlock; n < out[0].size(); ++n) ASSERT_EQ(out[size_t(o)][n], 0.0f);
    }
    // Silent input after the tail: the first blocks of output are the early taps only, no old
    // late signal.
    std::vector<float> zeros(kBlock, 0.0f);
    std::vector<std::vector<float>> next(4, std::vector<float>(kBlock));
    PFLOAT outputs[4] = {next[0].data(), next[1].data(), next[2].data(), next[3].data()};
    AtDispatch dispatch;
    processor->Process(zeros.data(), zeros.data(), TRUE, outputs, FALSE);
    for (int o = 0; o < 4; ++o) {
        for (float v : next[size_t(o)]) ASSERT_LT(std::fabs(v), 1e-9f);
    }
}

// A processor whose every block is four constant outputs, to see what the node does with them.
class ConstantProcessor final : public CReverbProcessorBase {
public:
    ULONG Init(ULONG, ULONG, ULONG block) override {
        this->block = block;
        return fail ? 1 : 0;
    }
    void OutputQuad(PFLOAT *outputs, BOOLEAN) override {
        for (int o = 0; o < 4; ++o)
            for (ULONG n = 0; n < block; ++n) outputs[o][n] = float(1000 * (o + 1));
    }
    void Input(const float *left, const float *, BOOLEAN hasInput) override {
        lastInput = left[0];
        running = hasInput;
        ++blocks;
    }
    BOOLEAN TailRunning() const override { return running; }
    ULONG block = 0;
    float lastInput = 0;
    BOOLEAN running = FALSE;
    bool fail = false;
    int blocks = 0;
};

// The reverb-send mixer as the node pulls it: one stereo block of a constant.
class StereoSource final : public CBlockSinkBase {
public:
    STDMETHODIMP QueryInterface(REFIID, void **) override { return E_NOINTERFACE; }
    STDMETHODIMP_(ULONG) AddRef() override { return 1; }
    STDMETHODIMP_(ULONG) Release() override { return 1; }
    STDMETHODIMP_(NTSTATUS) Connect(PNODECONTROL node) override {
        sink = node;
        return STATUS_SUCCESS;
    }
    STDMETHODIMP_(NTSTATUS) ReadStereo(PFLOAT left, PFLOAT right) override {
        for (ULONG n = 0; n < kBlock; ++n) left[n] = right[n] = value;
        return STATUS_SUCCESS;
    }
    PNODECONTROL sink = nullptr;
    float value = 7.0f;
};

// An owner whose main mixer takes the node's tap.
class MainMixOwner final : public enginetest::OwnerStub {
public:
    HRESULT AddMainMixTap(PBLOCKSINK node, ULONG rate) override {
        tapped = node;
        tapRate = rate;
        return S_OK;
    }
    PBLOCKSINK tapped = nullptr;
    ULONG tapRate = 0;
};

TEST(ReverbSendNode, ReturnsTheReverbAtTheReturnLevelsHalfABlockLate) {
    struct Case {
        const char *name;
        LONG front, rear;  // 16.16 dB
        ULONG hasFront;    // the mixer's front pair already holds data
        float frontGain, rearGain;
    } cases[] = {
        {"0 dB onto an empty mix", 0, 0, 0, 1.0f, 1.0f},
        {"-6 dB front onto the mix", LONG(-6.0 * 65536), 0, 1, 0.501187f, 1.0f},
        {"-20 dB rear", 0, LONG(-20.0 * 65536), 1, 1.0f, 0.1f},
    };
    for (const Case &c : cases) {
        MainMixOwner owner;
        ConstantProcessor processor;
        StereoSource source;
        CReverbSendNode *node = new CReverbSendNode();
        node->AddRef();
        ASSERT_EQ(node->Init(&owner, &processor, &source, kRate, 0), S_OK) << c.name;
        EXPECT_EQ(owner.tapped, static_cast<IBlockSink *>(node)) << c.name;
        EXPECT_EQ(owner.tapRate, kRate) << c.name;
        EXPECT_EQ(source.sink, static_cast<INodeControl *>(node)) << c.name;
        owner.params->ReverbReturnFront = c.front;
        owner.params->ReverbReturnRear = c.rear;
        ASSERT_EQ(node->Start(), S_OK);

        constexpr float kMix = 5.0f;  // what the front pair already holds
        std::vector<float> fl(kBlock, kMix), fr(kBlock, kMix), rl(kBlock, kMix), rr(kBlock, kMix);
        ULONG hasFront = c.hasFront, hasRear = 0;
        {
            AtDispatch dispatch;
            ASSERT_EQ(node->Process(fl.data(), fr.data(), &hasFront, rl.data(), rr.data(), &hasRear, kBlock, 0),
                      STATUS_SUCCESS);
        }
        EXPECT_FLOAT_EQ(processor.lastInput, 7.0f) << c.name << ": the source's block went in";
        EXPECT_TRUE(processor.running) << c.name << ": a started node has input";
        EXPECT_EQ(hasFront, 1u) << c.name;
        EXPECT_EQ(hasRear, 1u) << c.name;
        const float base = c.hasFront ? kMix : 0.0f;
        const float expected[4] = {base + 1000 * c.frontGain, base + 2000 * c.frontGain, 3000 * c.rearGain,
                                   4000 * c.rearGain};
        const std::vector<float> *outs[4] = {&fl, &fr, &rl, &rr};
        for (int o = 0; o < 4; ++o) {
            const float before = o < 2 ? base : 0.0f;
            EXPECT_FLOAT_EQ((*outs[o])[kBlock / 2 - 1], before) << c.name << " output " << o << ": half a block late";
            EXPECT_NEAR((*outs[o])[kBlock / 2], expected[o], 1e-3 * expected[o]) << c.name << " output " << o;
            EXPECT_NEAR((*outs[o])[kBlock - 1], expected[o], 1e-3 * expected[o]) << c.name << " output " << o;
        }
        EXPECT_EQ(owner.params->ReverbReturnChanged, 0u) << c.name;
        node->Release();
    }
}

TEST(ReverbSendNode, ANodeNeverStartedStaysSilent) {
    MainMixOwner owner;
    CReverbProcessor *processor = new CReverbProcessor();
    StereoSource source;
    source.value = 10000.0f;
    CReverbSendNode *node = new CReverbSendNode();
    node->AddRef();
    ASSERT_EQ(node->Init(&owner, processor, &source, kRate, 0), S_OK);
    ULONG dirty = REVERB_DIRTY_ALL;
    const ReverbParamBlock room = Generic();
    processor->SetParams(&room, &dirty);
    std::vector<float> fl(kBlock), fr(kBlock), rl(kBlock), rr(kBlock);
    AtDispatch dispatch;
    for (int b = 0; b < 40; ++b) {
        ULONG hasFront = 0, hasRear = 0;
        node->Process(fl.data(), fr.data(), &hasFront, rl.data(), rr.data(), &hasRear, kBlock, 0);
        EXPECT_EQ(hasFront | hasRear, 0u) << "block " << b;
        for (const auto *v : {&fl, &fr, &rl, &rr}) {
            for (float x : *v) ASSERT_EQ(x, 0.0f) << "block " << b;
        }
    }
    EXPECT_FALSE(node->IsTailActive());
    node->Release();
    delete processor;
}

}  // namespace
