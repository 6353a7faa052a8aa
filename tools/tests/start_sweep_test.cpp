// The whole driver's start on the simulated card with each allocation failing in turn: every run
// must either refuse cleanly at the step that met the failure or play. CI sweeps the first, the
// last and every tenth allocation of a run; KLEVRA_START_SWEEP=full sweeps every one, and a number
// runs only that allocation (to look into one run):
//   KLEVRA_START_SWEEP=full ctest --test-dir build-test -R StartSweep -j8
#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <cstring>
#include <map>
#include <string>

#include "adapter_components.h"
#include "km/control.h"
#include "start_sweep.h"

namespace klevra::sweep {
namespace {

constexpr uint64_t kStride = 10;
constexpr unsigned kShards = 4;

// The allocations to sweep out of total, as KLEVRA_START_SWEEP asks.
std::vector<uint64_t> Points(uint64_t total) {
    const char *value = std::getenv("KLEVRA_START_SWEEP");
    if (value != nullptr && std::strcmp(value, "full") == 0) return SweepPoints(total, true, kStride);
    if (value != nullptr && *value != '\0') {
        char *end = nullptr;
        const unsigned long long n = std::strtoull(value, &end, 10);
        if (*end == '\0' && n >= 1 && n <= total) return {n};
        ADD_FAILURE() << "KLEVRA_START_SWEEP is \"full\" or an allocation from 1 to " << total << ", not \"" << value
                      << "\"";
        return {};
    }
    return SweepPoints(total, false, kStride);
}

// The run with nothing failing: it must play, and it gives the count to sweep and the level that
// counts as playing.
RunResult Baseline(const std::string &board) {
    Options options;
    options.board = board;
    RunResult run = StartAndPlay(options, 0);
    EXPECT_EQ(run.outcome, Outcome::kPlayed) << run.Describe();
    return run;
}

struct SweepCase {
    const char *board;
    unsigned shard;
};

class StartSweep : public ::testing::TestWithParam<SweepCase> {};

// Board A starts the analog path with its SPI codecs; board D adds the HDMI board's start.
TEST_P(StartSweep, EachFailedAllocationEndsInACleanRefusalOrInSound) {
    const SweepCase c = GetParam();
    const RunResult baseline = Baseline(c.board);
    ASSERT_EQ(baseline.outcome, Outcome::kPlayed);
    ASSERT_GT(baseline.startAllocations, 0u);
    Options options;
    options.board = c.board;
    options.minimumAmplitude = baseline.toneAmplitude / 2;

    const std::vector<uint64_t> points = Points(baseline.allocations);
    std::map<Outcome, unsigned> outcomes;
    unsigned runs = 0;
    const auto began = std::chrono::steady_clock::now();
    for (size_t i = c.shard; i < points.size(); i += kShards) {
        const RunResult run = StartAndPlay(options, points[i]);
        ++runs;
        ++outcomes[run.outcome];
        EXPECT_NE(run.outcome, Outcome::kDefect) << "board " << c.board << ", " << run.Describe();
        EXPECT_NE(run.failedAllocationIn, Step::kNone) << "allocation " << points[i] << " of "
                                                       << baseline.allocations << " was never made";
    }
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - began).count();
    RecordProperty("allocations", int(baseline.allocations));
    RecordProperty("startAllocations", int(baseline.startAllocations));
    printf("board %s shard %u/%u: %llu allocations a run (%llu by the start); %u runs: %u played, %u refused "
           "cleanly, %u defects; %.1f s\n",
           c.board, c.shard + 1, kShards, (unsigned long long)baseline.allocations,
           (unsigned long long)baseline.startAllocations, runs, outcomes[Outcome::kPlayed],
           outcomes[Outcome::kRefusedCleanly], outcomes[Outcome::kDefect], seconds);
}

std::vector<SweepCase> SweepCases() {
    std::vector<SweepCase> cases;
    for (const char *board : {"A", "D"})
        for (unsigned shard = 0; shard < kShards; ++shard) cases.push_back({board, shard});
    return cases;
}

INSTANTIATE_TEST_SUITE_P(Boards, StartSweep, ::testing::ValuesIn(SweepCases()),
                         [](const ::testing::TestParamInfo<SweepCase> &info) {
                             return std::string("Board") + info.param.board + "_Shard" +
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

// The channels' own creation, and the allocations (pool counts) it made in the last run.
NTSTATUS (*g_createChannels)(CAdapterCommon *) = nullptr;
uint64_t g_channelsFirst = 0, g_channelsLast = 0;

NTSTATUS CreateChannelsMeasured(CAdapterCommon *adapter) {
    g_channelsFirst = km::pool::AllocationCount() + 1;
    const NTSTATUS status = g_createChannels(adapter);
    g_channelsLast = km::pool::AllocationCount();
    return status;
}

// A caller that goes on as if the channels were there whatever their creation said.
NTSTATUS CreateChannelsStatusDropped(CAdapterCommon *adapter) {
    (void)g_createChannels(adapter);
    return STATUS_SUCCESS;
}

class DroppedFailure : public ::testing::Test {
protected:
    DroppedFailure() : saved_(g_AdapterComponents) { g_createChannels = g_AdapterComponents.CreateHardwareChannels; }
    ~DroppedFailure() override { g_AdapterComponents = saved_; }

    AdapterComponents saved_;
};

TEST_F(DroppedFailure, TheSweepCatchesAStartThatReportsSuccessAfterItsChannelsFailed) {
    // Where in a run the channels are made.
    g_AdapterComponents.CreateHardwareChannels = CreateChannelsMeasured;
    const RunResult baseline = StartAndPlay(Options{"A", 0.01}, 0);
    ASSERT_EQ(baseline.outcome, Outcome::kPlayed) << baseline.Describe();
    ASSERT_GT(g_channelsFirst, baseline.origin);
    ASSERT_GE(g_channelsLast, g_channelsFirst);
    const uint64_t first = g_channelsFirst - baseline.origin, last = g_channelsLast - baseline.origin;
    ASSERT_LE(last, baseline.startAllocations) << "the channels are made by the start";
    const uint64_t points[] = {first, (first + last) / 2, last};
    Options options{"A", baseline.toneAmplitude / 2};

    // The driver as built refuses the start when its channels cannot be made...
    g_AdapterComponents = saved_;
    for (uint64_t n : points) {
        const RunResult run = StartAndPlay(options, n);
        EXPECT_EQ(run.outcome, Outcome::kRefusedCleanly) << run.Describe();
        EXPECT_EQ(run.refusedAt, Step::kStart) << run.Describe();
    }
    // ...a start that drops that status reports success and the sweep calls each such run a defect.
    g_AdapterComponents.CreateHardwareChannels = CreateChannelsStatusDropped;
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

}  // namespace
}  // namespace klevra::sweep
