// The whole driver's start on the simulated card with each allocation failing in turn: every run
// must either refuse cleanly at the step that met the failure or play and answer as a run without
// failure (every filter opens, every item of their private sets that answered there answers). CI
// sweeps the first, the last and every tenth allocation of a run (every 25th on the board with
// all four devices); KLEVRA_START_SWEEP=full sweeps every one, and a number runs only that
// allocation (to look into one run):
//   KLEVRA_START_SWEEP=full ctest --test-dir build-test -R StartSweep -j8
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <map>
#include <string>
#include <utility>
#include <vector>

#include "analog_miniport.h"
#include "fault_seam.h"
#include "km/control.h"
#include "start_sweep.h"

namespace klevra::sweep {
namespace {

constexpr uint64_t kStride = 10;
constexpr unsigned kShards = 4;

// The allocations to sweep out of total, as KLEVRA_START_SWEEP asks.
std::vector<uint64_t> Points(uint64_t total, uint64_t stride) {
    const char *value = std::getenv("KLEVRA_START_SWEEP");
    if (value != nullptr && std::strcmp(value, "full") == 0) return SweepPoints(total, true, stride);
    if (value != nullptr && *value != '\0') {
        char *end = nullptr;
        const unsigned long long n = std::strtoull(value, &end, 10);
        if (*end == '\0' && n >= 1 && n <= total) return {n};
        ADD_FAILURE() << "KLEVRA_START_SWEEP is \"full\" or an allocation from 1 to " << total << ", not \"" << value
                      << "\"";
        return {};
    }
    return SweepPoints(total, false, stride);
}

const std::vector<std::pair<std::u16string, uint32_t>> kAllDevices = {{u"ConvMiniport", 1}, {u"WaveInMiniport", 1}};

// The runs with nothing failing: the first finds what the start installs, the second opens and
// asks all of it. Both must play; the second gives the count to sweep, the level that counts as
// playing and the answers every run must give.
struct Baseline {
    RunResult inventory, run;
};
void TakeBaseline(Options options, Baseline *baseline) {
    baseline->inventory = StartAndPlay(options, 0);
    ASSERT_EQ(baseline->inventory.outcome, Outcome::kPlayed) << baseline->inventory.Describe();
    ASSERT_FALSE(baseline->inventory.inventory.empty());
    options.inventory = &baseline->inventory.inventory;
    baseline->run = StartAndPlay(options, 0);
    ASSERT_EQ(baseline->run.outcome, Outcome::kPlayed) << baseline->run.Describe();
}

struct SweepCase {
    const char *board;
    bool allDevices;  // the converter and wave-in devices too
    unsigned shard;
};

class StartSweep : public ::testing::TestWithParam<SweepCase> {};

// Board A starts the analog path with its SPI codecs; board D adds the HDMI board's start; board A
// again with the converter and wave-in devices installed.
TEST_P(StartSweep, EachFailedAllocationEndsInACleanRefusalOrInSound) {
    const SweepCase c = GetParam();
    Options options;
    options.board = c.board;
    if (c.allDevices) options.settings = kAllDevices;
    Baseline baseline;
    ASSERT_NO_FATAL_FAILURE(TakeBaseline(options, &baseline));
    ASSERT_GT(baseline.run.startAllocations, 0u);
    options.minimumAmplitude = baseline.run.toneAmplitude / 2;
    options.inventory = &baseline.inventory.inventory;
    options.expected = &baseline.run.answers;
    if (c.allDevices) {
        std::vector<std::u16string> filters;
        for (const FilterItems &f : baseline.inventory.inventory) filters.push_back(f.subdevice);
        for (const char16_t *name : {u"CP_Topology", u"CP_Wave", u"WI_Topology", u"WI_Wave"})
            EXPECT_NE(std::find(filters.begin(), filters.end(), name), filters.end()) << "the start installs it";
    }
    size_t answered = 0;
    for (const Answer &a : baseline.run.answers) answered += NT_SUCCESS(a.status);
    EXPECT_GT(answered, 20u) << "the private items are asked and answer";

    const RunResult &reference = baseline.run;
    const std::vector<uint64_t> points = Points(reference.allocations, c.allDevices ? 25 : kStride);
    std::map<Outcome, unsigned> outcomes;
    unsigned runs = 0;
    const auto began = std::chrono::steady_clock::now();
    for (size_t i = c.shard; i < points.size(); i += kShards) {
        const RunResult run = StartAndPlay(options, points[i]);
        ++runs;
        ++outcomes[run.outcome];
        EXPECT_NE(run.outcome, Outcome::kDefect) << "board " << c.board << ", " << run.Describe();
        EXPECT_NE(run.failedAllocationIn, Step::kNone) << "allocation " << points[i] << " of "
                                                       << reference.allocations << " was never made";
    }
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - began).count();
    RecordProperty("allocations", int(reference.allocations));
    RecordProperty("startAllocations", int(reference.startAllocations));
    printf("board %s%s shard %u/%u: %llu allocations a run (%llu by the start), %zu items asked; %u runs: %u "
           "played, %u refused cleanly, %u defects; %.1f s\n",
           c.board, c.allDevices ? " with all devices" : "", c.shard + 1, kShards,
           (unsigned long long)reference.allocations, (unsigned long long)reference.startAllocations,
           reference.answers.size(), runs, outcomes[Outcome::kPlayed],
           outcomes[Outcome::kRefusedCleanly], outcomes[Outcome::kDefect], seconds);
}

std::vector<SweepCase> SweepCases() {
    std::vector<SweepCase> cases;
    for (const auto &[board, all] : {std::pair{"A", false}, std::pair{"D", false}, std::pair{"A", true}})
        for (unsigned shard = 0; shard < kShards; ++shard) cases.push_back({board, all, shard});
    return cases;
}

INSTANTIATE_TEST_SUITE_P(Boards, StartSweep, ::testing::ValuesIn(SweepCases()),
                         [](const ::testing::TestParamInfo<SweepCase> &info) {
                             return std::string("Board") + info.param.board +
                                    (info.param.allDevices ? "AllDevices" : "") + "_Shard" +
                                    std::to_string(info.param.shard + 1);
                         });

TEST(StartSweepPoints, FirstLastAndEveryStrideth) {
    struct {
        uint64_t total;
        bool full;
        std::vector<uint64_t> points;
    } cases[] = {
        {0, false, {}},
        {1, false, {1}},
        {9, false, {1, 9}},
        {10, false, {1, 10}},
        {25, false, {1, 10, 20, 25}},
        {4, true, {1, 2, 3, 4}},
    };
    for (const auto &c : cases)
        EXPECT_EQ(SweepPoints(c.total, c.full, kStride), c.points) << c.total << (c.full ? " full" : "");
}

// ---- The sweep against a start that drops a failure ----

// The allocations (pool counts) the channels' creation made in the last run.
uint64_t g_channelsFirst = 0, g_channelsLast = 0;

NTSTATUS ChannelsBefore(ULONG step) {
    if (step == kSeamHardwareChannels) g_channelsFirst = km::pool::AllocationCount() + 1;
    return STATUS_SUCCESS;
}
NTSTATUS ChannelsAfter(ULONG step, NTSTATUS status) {
    if (step == kSeamHardwareChannels) g_channelsLast = km::pool::AllocationCount();
    return status;
}
// A caller that goes on as if the channels were there whatever their creation said.
NTSTATUS ChannelsStatusDropped(ULONG step, NTSTATUS status) {
    return step == kSeamHardwareChannels ? STATUS_SUCCESS : status;
}
const FaultSeamHook kMeasureChannels = {ChannelsBefore, ChannelsAfter};
const FaultSeamHook kDropChannelsStatus = {nullptr, ChannelsStatusDropped};

class DroppedFailure : public ::testing::Test {
protected:
    ~DroppedFailure() override { g_FaultSeamHook = nullptr; }
};

TEST_F(DroppedFailure, TheSweepCatchesAStartThatReportsSuccessAfterItsChannelsFailed) {
    // Where in a run the channels are made.
    g_FaultSeamHook = &kMeasureChannels;
    Options options;
    options.board = "A";
    const RunResult baseline = StartAndPlay(options, 0);
    ASSERT_EQ(baseline.outcome, Outcome::kPlayed) << baseline.Describe();
    ASSERT_GT(g_channelsFirst, baseline.origin);
    ASSERT_GE(g_channelsLast, g_channelsFirst);
    const uint64_t first = g_channelsFirst - baseline.origin, last = g_channelsLast - baseline.origin;
    ASSERT_LE(last, baseline.startAllocations) << "the channels are made by the start";
    const uint64_t points[] = {first, (first + last) / 2, last};
    options.minimumAmplitude = baseline.toneAmplitude / 2;

    // The driver as built refuses the start when its channels cannot be made...
    g_FaultSeamHook = nullptr;
    for (uint64_t n : points) {
        const RunResult run = StartAndPlay(options, n);
        EXPECT_EQ(run.outcome, Outcome::kRefusedCleanly) << run.Describe();
        EXPECT_EQ(run.refusedAt, Step::kStart) << run.Describe();
    }
    // ...a start that drops that status reports success and the sweep calls each such run a defect.
    g_FaultSeamHook = &kDropChannelsStatus;
    for (uint64_t n : points) {
        const RunResult run = StartAndPlay(options, n);
        EXPECT_EQ(run.outcome, Outcome::kDefect) << run.Describe();
        EXPECT_EQ(run.failedAllocationIn, Step::kStart) << run.Describe();
        EXPECT_NE(run.refusedAt, Step::kStart) << run.Describe();
        ASSERT_FALSE(run.defects.empty());
        EXPECT_NE(run.defects[0].find("the start reported success after a failed allocation"), std::string::npos)
            << run.Describe();
    }
}

// ---- Starts that would lose an item ----

// The allocations (pool counts) each call of a piece of the start made, in call order.
struct Calls {
    std::vector<std::pair<uint64_t, uint64_t>> ranges;
    uint64_t first = 0;
    void Begin() { first = km::pool::AllocationCount() + 1; }
    void End() {
        if (km::pool::AllocationCount() >= first) ranges.push_back({first, km::pool::AllocationCount()});
    }
};

Calls g_channelVolume, g_neo, g_calvira, g_micEffect, g_nodeHandlers, g_frontPanelCodecs;

Calls *CallsOf(ULONG step) {
    switch (step) {
    case SeamParameterObjectStep(kParamChannelVolume): return &g_channelVolume;
    case SeamParameterObjectStep(kParamNeo): return &g_neo;
    case SeamParameterObjectStep(kParamCalvira): return &g_calvira;
    case SeamParameterObjectStep(kParamMicEffect): return &g_micEffect;
    case kSeamNodeHandlers: return &g_nodeHandlers;
    case kSeamAc97Codec: return &g_frontPanelCodecs;
    default: return nullptr;
    }
}
NTSTATUS PieceBefore(ULONG step) {
    if (Calls *calls = CallsOf(step)) calls->Begin();
    return STATUS_SUCCESS;
}
NTSTATUS PieceAfter(ULONG step, NTSTATUS status) {
    if (Calls *calls = CallsOf(step)) calls->End();
    return status;
}
const FaultSeamHook kMeasurePieces = {PieceBefore, PieceAfter};

class LostItem : public ::testing::Test {
protected:
    LostItem() {
        for (Calls *c : {&g_channelVolume, &g_neo, &g_calvira, &g_micEffect, &g_nodeHandlers, &g_frontPanelCodecs})
            c->ranges.clear();
        g_FaultSeamHook = &kMeasurePieces;
    }
    ~LostItem() override { g_FaultSeamHook = nullptr; }
};

// The pieces of the start without which a started device would refuse an item its board answers:
// the effect-parameter objects of items 3, 38, 64 and 24 (made and registered), the adapter's
// handlers of items 42 and 43 (registered), and the front-panel codecs that item 49 answers for.
// A failed allocation in one of them either goes unnoticed (a settings read that keeps its
// default) or fails the start cleanly; each piece has allocations of the second kind. CI fails
// the first and the last allocation of each call; KLEVRA_START_SWEEP=full every one.
TEST_F(LostItem, MemoryShortWhileMakingAnItemsObjectFailsTheStart) {
    Options options;
    options.board = "A";
    Baseline baseline;
    ASSERT_NO_FATAL_FAILURE(TakeBaseline(options, &baseline));
    options.minimumAmplitude = baseline.run.toneAmplitude / 2;
    options.inventory = &baseline.inventory.inventory;
    options.expected = &baseline.run.answers;
    for (ULONG id : {3u, 38u, 64u, 24u, 42u, 43u, 49u}) {
        bool answered = false;
        for (const Answer &a : baseline.run.answers)
            answered |= a.subdevice == u"AA_Topology" && a.id == id && NT_SUCCESS(a.status);
        EXPECT_TRUE(answered) << "item " << id << " answers on board A";
    }

    // The allocations of each call the baseline's own run made (its inventory run made as many
    // before it); taken before the runs below add calls of their own.
    const char *sweep = std::getenv("KLEVRA_START_SWEEP");
    const bool full = sweep != nullptr && std::strcmp(sweep, "full") == 0;
    struct Piece {
        const char *what;
        const Calls *calls;
        std::vector<uint64_t> points;
    } pieces[] = {{"the channel-volume object (item 3)", &g_channelVolume, {}},
                  {"the Neo object (item 38)", &g_neo, {}},
                  {"the automatic-volume object (item 64)", &g_calvira, {}},
                  {"the microphone-effect object (item 24)", &g_micEffect, {}},
                  {"the handlers of items 42 and 43", &g_nodeHandlers, {}},
                  {"the front-panel codecs (item 49)", &g_frontPanelCodecs, {}}};
    const uint64_t origin = baseline.run.origin;
    for (Piece &piece : pieces) {
        const auto &ranges = piece.calls->ranges;
        ASSERT_FALSE(ranges.empty()) << piece.what;
        ASSERT_EQ(ranges.size() % 2, 0u) << piece.what;
        for (size_t c = ranges.size() / 2; c < ranges.size(); ++c) {
            const auto [first, last] = ranges[c];
            ASSERT_GT(first, origin) << piece.what;
            for (uint64_t n = first; n <= last; n = full || n == last ? n + 1 : last)
                piece.points.push_back(n - origin);
        }
    }
    for (const Piece &piece : pieces) {
        SCOPED_TRACE(piece.what);
        unsigned refused = 0;
        for (uint64_t n : piece.points) {
            const RunResult run = StartAndPlay(options, n);
            EXPECT_NE(run.outcome, Outcome::kDefect) << run.Describe();
            if (run.outcome == Outcome::kRefusedCleanly) {
                EXPECT_EQ(run.refusedAt, Step::kStart) << run.Describe();
                ++refused;
            }
        }
        EXPECT_GT(refused, 0u) << "no failed allocation of the piece failed the start";
    }
}

}  // namespace
}  // namespace klevra::sweep
