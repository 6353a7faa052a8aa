// The render gate between graph changes and rendering, with two real threads: a render thread at
// DISPATCH_LEVEL runs render periods back to back while the test thread tears the graph down and
// builds it again, over and over.
#include <gtest/gtest.h>

#include <atomic>
#include <thread>

#include "mixer_test_nodes.h"
#include "render_gate.h"

namespace {

using namespace mixertest;

TEST(RenderGate, CountsEntriesUntilTheLastLeaves) {
    CRenderGate gate;
    EXPECT_EQ(gate.Init(), 0);
    EXPECT_TRUE(gate.IsIdle());
    gate.Enter();
    gate.Enter();
    EXPECT_FALSE(gate.IsIdle());
    gate.Leave();
    EXPECT_FALSE(gate.IsIdle());
    gate.Leave();
    EXPECT_TRUE(gate.IsIdle());
    gate.Enter();
    gate.Reset();
    EXPECT_TRUE(gate.IsIdle());
}

constexpr float kLevel = 1000.0f;

// The graph as the filter keeps it: a main mixer fed through a tap by a stereo mixer, which a
// voice feeds; the gate and the render-period event that keep building and rendering apart.
class GatedGraph {
public:
    GatedGraph() {
        params_ = NewParams();
        KeInitializeEvent(&period_, NotificationEvent, TRUE);
        gate_.Init();
        gate_.Enter();  // as before the first build
        Build();
        gate_.Leave();
    }
    ~GatedGraph() {
        gate_.Enter();
        KeWaitForSingleObject(&period_, Executive, KernelMode, FALSE, nullptr);
        TearDown();
        delete params_;
    }

    // A control operation: teardown and build, each in several steps, inside the gate.
    void Rebuild() {
        gate_.Enter();
        KeWaitForSingleObject(&period_, Executive, KernelMode, FALSE, nullptr);
        TearDown();
        Build();
        gate_.Leave();
    }

    // One render period (DISPATCH_LEVEL): one block when the gate is idle. False when skipped.
    bool RenderPeriod(bool *whole) {
        KeClearEvent(&period_);
        bool rendered = false;
        if (gate_.IsIdle()) {
            stereo_->SetBlockFrames(0x9, main_->AdjustBlockFramesFor44k(128));
            main_->SetBlockFrames(0x5, 128);
            main_->SetBlockFrames(0x8, 128);
            float left[128], right[128];
            main_->ReadStereo(left, right);
            *whole = true;
            for (int i = 0; i < 128; ++i) *whole = *whole && left[i] == kLevel && right[i] == -kLevel;
            rendered = true;
        }
        KeSetEvent(&period_, 0, FALSE);
        return rendered;
    }

private:
    static void Step() { std::this_thread::yield(); }

    void Build() {
        main_ = new CMixer();
        ASSERT_EQ(main_->Init(params_, 48000, 48000, 2, kMixerKindMain), S_OK);
        Step();
        main_->Connect(&sink_);
        Step();
        stereo_ = new CMixer();
        ASSERT_EQ(stereo_->Init(params_, 48000, 48000, 2, kMixerKindStereo), S_OK);
        Step();
        ASSERT_EQ(main_->AddTapAtRate(stereo_, 48000, 1, 1), S_OK);
        Step();
        voice_ = new SourceNode([](int, int side, uint64_t) { return side ? -kLevel : kLevel; });
        ASSERT_EQ(stereo_->AddTapAtRate(voice_, 48000, 0, 1), S_OK);
        Step();
        voice_->Start();
        Step();
        ASSERT_EQ(stereo_->StartSink(), S_OK);
    }

    void TearDown() {
        stereo_->StopSink();
        Step();
        delete voice_;
        voice_ = nullptr;
        Step();
        stereo_->Release();
        stereo_ = nullptr;
        Step();
        main_->Release();
        main_ = nullptr;
    }

    CEngineParams *params_ = nullptr;
    CRenderGate gate_;
    KEVENT period_;
    SinkNode sink_;
    CMixer *main_ = nullptr;
    CMixer *stereo_ = nullptr;
    SourceNode *voice_ = nullptr;
};

// Every period the render thread runs either renders a whole block of the complete graph or
// nothing; rebuilds wait for a running period and happen while periods keep coming.
TEST(RenderGate, KeepsGraphChangesAndRenderingApart) {
    GatedGraph graph;
    std::atomic<bool> done{false};
    std::atomic<uint64_t> rendered{0}, skipped{0}, broken{0};

    std::thread render([&] {
        KIRQL old;
        KeRaiseIrql(DISPATCH_LEVEL, &old);
        while (!done.load()) {
            bool whole = false;
            if (graph.RenderPeriod(&whole)) {
                ++rendered;
                if (!whole) ++broken;
            } else {
                ++skipped;
            }
        }
        KeLowerIrql(old);
    });

    constexpr int kRebuilds = 300;
    for (int round = 0; round < kRebuilds; ++round) {
        // Rebuild only while the render thread is visibly running periods.
        const uint64_t seen = rendered.load();
        while (rendered.load() < seen + 2) std::this_thread::yield();
        graph.Rebuild();
    }
    done = true;
    render.join();

    std::printf("[ gate ] %d rebuilds, %llu blocks rendered, %llu periods skipped while the gate was entered\n",
                kRebuilds, (unsigned long long)rendered.load(), (unsigned long long)skipped.load());
    EXPECT_EQ(broken.load(), 0u) << "a period saw a half-built graph";
    EXPECT_GE(rendered.load(), 2u * kRebuilds);
}

}  // namespace
