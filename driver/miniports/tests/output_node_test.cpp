// The analog output node on the simulated card, alone (its tick and channel) and as the end of
// the whole chain: what the effects engine mixes leaves the card's eight-channel playback engine.
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "counting_pump.h"
#include "render_chain_fixture.h"

namespace {

using miniportstest::CountingPump;
using machine::kMillisecond;
using renderchaintest::MixSource;
using renderchaintest::Pcm;
using renderchaintest::RenderChain;

// Counts the periods the tick asks for, each at DISPATCH_LEVEL.
class TickCountingPump final : public CountingPump {
public:
    STDMETHODIMP_(NTSTATUS) RenderPeriod() override {
        EXPECT_EQ(KeGetCurrentIrql(), DISPATCH_LEVEL);
        return CountingPump::RenderPeriod();
    }
};

template <class Itf>
Itf *Query(PUNKNOWN object, REFIID iid) {
    Itf *out = nullptr;
    EXPECT_EQ(object->QueryInterface(iid, reinterpret_cast<PVOID *>(&out)), STATUS_SUCCESS);
    if (out) out->Release();  // the node's own reference keeps it
    return out;
}

class OutputNode : public RenderChain {};

TEST_F(OutputNode, TickDrivesTheRenderPeriodAndTheWavePortWhileRunning) {
    Boot();
    TickCountingPump pump;
    miniport_.pumpForTick = &pump;
    PSTREAMNODE node = miniport_.streamNode;
    INodeControl *control = Query<INodeControl>(node, IID_INodeControl);
    WAVEFORMATEX format = Pcm(48000, 16, 2);
    ASSERT_EQ(node->Open(&format), STATUS_SUCCESS);
    EXPECT_EQ(node->Open(&format), STATUS_UNSUCCESSFUL) << "one channel at a time";

    ASSERT_EQ(control->Start(), STATUS_SUCCESS);
    EXPECT_EQ(control->Start(), STATUS_SUCCESS) << "a second start registers no second tick";
    scheduler_.Advance(20 * kMillisecond);
    EXPECT_EQ(pump.periods, 0u) << "nothing renders before the engine starts";
    EXPECT_EQ(miniport_.notifications, 0u);

    miniport_.engineStarted = TRUE;
    scheduler_.Advance(20 * kMillisecond);
    EXPECT_NEAR(double(pump.periods), 10.0, 1.0) << "one period per 2 ms tick";
    EXPECT_EQ(miniport_.notifications, pump.periods) << "each period is followed by the port's service";

    // Power down stops channel and tick; power up restarts both.
    ULONG state = 4;
    EXPECT_EQ(node->PowerChange(1, &state), STATUS_SUCCESS);
    const ULONG before = pump.periods;
    scheduler_.Advance(20 * kMillisecond);
    EXPECT_EQ(pump.periods, before);
    EXPECT_EQ(Controller().PortRead(0x40, 1) & 0x10, 0u) << "the playback engine stopped";
    state = 1;
    EXPECT_EQ(node->PowerChange(1, &state), STATUS_SUCCESS);
    scheduler_.Advance(20 * kMillisecond);
    EXPECT_NEAR(double(pump.periods - before), 10.0, 1.0);
    EXPECT_NE(Controller().PortRead(0x40, 1) & 0x10, 0u) << "the playback engine runs again";

    EXPECT_EQ(control->Stop(), STATUS_SUCCESS);
    const ULONG stopped = pump.periods;
    scheduler_.Advance(20 * kMillisecond);
    EXPECT_EQ(pump.periods, stopped) << "no tick after Stop";
    EXPECT_EQ(node->Close(), STATUS_SUCCESS);
    miniport_.pumpForTick = nullptr;
}

TEST_F(OutputNode, QueuedFramesAndRoomFollowTheWriteOffsetAndThePlayPosition) {
    Boot();
    PSTREAMNODE node = miniport_.streamNode;
    INodeControl *control = Query<INodeControl>(node, IID_INodeControl);
    IStreamBufferInfo *info = Query<IStreamBufferInfo>(node, IID_IStreamBufferInfo);
    ULONG value = 0;
    EXPECT_EQ(info->GetPosition(&value), STATUS_UNSUCCESSFUL) << "no channel yet";
    EXPECT_EQ(control->GetPosition(&value), STATUS_UNSUCCESSFUL);
    EXPECT_FALSE(control->HasRoom(1));

    WAVEFORMATEX format = Pcm(48000, 16, 2);
    ASSERT_EQ(node->Open(&format), STATUS_SUCCESS);
    PVOID address = nullptr;
    ULONG size = 0;
    WAVEFORMATEX reported = {};
    ASSERT_EQ(info->GetBufferInfo(&address, &size, &reported), STATUS_SUCCESS);
    EXPECT_NE(address, nullptr);
    EXPECT_EQ(size, 8192u) << "512 frames per 11025 Hz";
    EXPECT_EQ(reported.nSamplesPerSec, 48000u);

    ASSERT_EQ(control->Realign(480), STATUS_SUCCESS);
    ASSERT_EQ(info->GetPosition(&value), STATUS_SUCCESS);
    EXPECT_EQ(value, 480u * 4);
    ASSERT_EQ(control->GetPosition(&value), STATUS_SUCCESS);
    EXPECT_EQ(value, 480u);
    EXPECT_TRUE(control->HasRoom(2048 - 480));
    EXPECT_FALSE(control->HasRoom(2048 - 480 + 1));

    ASSERT_EQ(control->Start(), STATUS_SUCCESS);
    scheduler_.Advance(5 * kMillisecond);
    ASSERT_EQ(control->GetPosition(&value), STATUS_SUCCESS);
    EXPECT_NEAR(double(value), 480.0 - 240.0, 4.0) << "5 ms played of the 10 ms written ahead";
    EXPECT_EQ(control->Stop(), STATUS_SUCCESS);
    EXPECT_EQ(node->Close(), STATUS_SUCCESS);
    EXPECT_EQ(control->GetPosition(&value), STATUS_UNSUCCESSFUL);
}

// The first sound: a ramp the engine mixes at 48 kHz (unity, no effects) leaves the playback
// engine sample for sample, in order, after the chain's start-up silence.
TEST_F(OutputNode, EngineRampLeavesThePlaybackEngineSampleForSample) {
    Boot();
    StartEngine(48000, kSpeakerModeStereo, 10);
    EXPECT_TRUE(miniport_.outputStreamOpen);
    MixSource ramp([](ULONG n) { return float(n % 30000 + 1); });
    ASSERT_EQ(Filter()->AddMainMixTap(&ramp, 48000), S_OK);
    Controller().ClearCaptures();
    scheduler_.Advance(300 * kMillisecond);

    const std::vector<int> left = Played(0);
    const std::vector<int> right = Played(1);
    ASSERT_GT(left.size(), 14000u);
    size_t first = 0;
    while (first < left.size() && left[first] != 1) ++first;
    ASSERT_LT(first, size_t(48 * 40)) << "the ramp starts within the first 40 ms";
    for (size_t i = 0; i < first; ++i) ASSERT_EQ(left[i], 0) << "silence before the ramp, frame " << i;
    const size_t count = left.size() - first;
    ASSERT_GT(count, 12000u);
    for (size_t i = 0; i < count; ++i) {
        ASSERT_EQ(left[first + i], int(i % 30000 + 1)) << "frame " << i;
        ASSERT_EQ(right[first + i], -int(i % 30000 + 1)) << "frame " << i;
    }
    ramp.Connect(nullptr);
    DropFilter();
    EXPECT_FALSE(miniport_.outputStreamOpen) << "the engine's shutdown closes the output stream";
    EXPECT_EQ(Controller().PortRead(0x40, 1) & 0x10, 0u) << "and stops the playback engine";
}

// A 1 kHz sine mixed at 44.1 kHz leaves the 48 kHz engine at 1 kHz and at its level.
TEST_F(OutputNode, SineAt44100ComesOutAt48000AtItsFrequencyAndLevel) {
    Boot();
    StartEngine(48000, kSpeakerModeStereo, 10);
    const double amplitude = 8000.0;
    MixSource sine([amplitude](ULONG n) { return float(amplitude * std::sin(2 * M_PI * 1000.0 * n / 44100.0)); });
    ASSERT_EQ(Filter()->AddMainMixTap(&sine, 44100), S_OK);
    Controller().ClearCaptures();
    scheduler_.Advance(500 * kMillisecond);
    const std::vector<int> left = Played(0);
    ASSERT_GT(left.size(), 20000u);
    EXPECT_EQ(Controller().Capture(machine::card::Engine::kMultiPlay).rate, 48000u);

    // Skip the start-up, then fit a 1 kHz sine (least squares) over 0.25 s.
    const size_t start = 4800;
    const size_t n = 12000;
    double ss = 0, cc = 0, sc = 0, ys = 0, yc = 0, yy = 0;
    for (size_t i = 0; i < n; ++i) {
        const double t = 2 * M_PI * 1000.0 * double(i) / 48000.0;
        const double s = std::sin(t), c = std::cos(t), y = left[start + i];
        ss += s * s, cc += c * c, sc += s * c, ys += y * s, yc += y * c, yy += y * y;
    }
    const double det = ss * cc - sc * sc;
    const double a = (ys * cc - yc * sc) / det, b = (yc * ss - ys * sc) / det;
    const double fitted = std::hypot(a, b);
    const double residual = yy - (a * ys + b * yc);
    EXPECT_NEAR(20 * std::log10(fitted / amplitude), 0.0, 0.1) << "level";
    EXPECT_GT(10 * std::log10((fitted * fitted * n / 2) / std::max(residual, 1e-9)), 60.0)
        << "the output is a 1 kHz sine at 48 kHz: little is left beside it";
    sine.Connect(nullptr);
}

}  // namespace
