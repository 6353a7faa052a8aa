// The echo canceller driven the way its owner drives it: a zeroed state block, Allocate, a record's
// values through Configure, capture blocks of 16-bit stereo at 48 kHz through Process. Shown here:
// the echo of a synthetic room is cancelled, the output does not depend on how the stream is cut
// into blocks, bad records are refused with the running settings kept, a record posted from
// another thread lands only between blocks, and the fixed filters meet their responses.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <complex>
#include <cstdio>
#include <string>
#include <thread>
#include <vector>

#include "echo_canceller.h"
#include "echo_canceller_tables.h"
#include "km/control.h"

namespace {

constexpr ULONG kOwnerTag = 0x43454157;  // "WAEC", the parameter object's
constexpr ULONG kRate = 48000;
constexpr double kPi = 3.14159265358979323846;

using Samples = std::vector<SHORT>;  // interleaved stereo: reference, microphone

struct Lcg {
    unsigned state;
    // Uniform in -1 .. 1.
    double Next() {
        state = state * 1103515245u + 12345u;
        return double(int(state >> 8) & 0xFFFF) / 32768.0 - 1.0;
    }
};

// A room: the far end through a direct path and decaying reflections, plus a quiet near end.
// The far end is speech-like: noise low-passed by four poles (-31 dB at 7 kHz, where the rate
// filters fold) in bursts of a third of a second. bulkDelayMs moves the whole echo later.
Samples EchoRoom(double seconds, double bulkDelayMs = 2.0, unsigned seed = 7) {
    const size_t frames = size_t(seconds * kRate);
    Lcg far{seed}, near{seed * 31 + 1}, room{seed * 7 + 3};
    std::vector<std::pair<size_t, double>> taps;
    const size_t bulk = size_t(bulkDelayMs * kRate / 1000.0);
    taps.push_back({bulk, 0.5});
    for (int i = 0; i < 40; ++i) {
        double ms = 1.0 + 29.0 * (room.Next() + 1.0) / 2.0;
        taps.push_back({bulk + size_t(ms * kRate / 1000.0), 0.25 * room.Next() * std::exp(-ms / 10.0)});
    }
    std::vector<double> reference(frames);
    double pole[4] = {0, 0, 0, 0};
    for (size_t t = 0; t < frames; ++t) {
        double x = far.Next();
        for (double &p : pole) x = p = 0.675 * p + 0.325 * x;
        double burst = std::max(0.0, std::sin(2.0 * kPi * 1.5 * double(t) / kRate));
        reference[t] = std::clamp(std::round(60000.0 * (0.05 + 0.95 * burst) * x), -32768.0, 32767.0);
    }
    Samples block(2 * frames);
    for (size_t t = 0; t < frames; ++t) {
        double echo = 0.0;
        for (auto &[delay, gain] : taps) {
            if (t >= delay) echo += gain * reference[t - delay];
        }
        block[2 * t] = SHORT(reference[t]);
        block[2 * t + 1] = SHORT(std::lround(echo + 8.0 * near.Next()));
    }
    return block;
}

double Energy(const Samples &block, int channel, size_t fromFrame) {
    double sum = 0.0;
    for (size_t t = fromFrame; 2 * t < block.size(); ++t)
        sum += double(block[2 * t + channel]) * block[2 * t + channel];
    return sum;
}

class Canceller {
public:
    Canceller() {
        state_ = static_cast<CEchoCanceller *>(ExAllocatePoolWithTag(NonPagedPool, sizeof(CEchoCanceller), kOwnerTag));
        RtlZeroMemory(state_, sizeof(*state_));
        allocated_ = CEchoCanceller::Allocate(state_);
    }
    ~Canceller() {
        CEchoCanceller::Free(state_);
        ExFreePoolWithTag(state_, kOwnerTag);
    }
    int Allocated() const { return allocated_; }
    int Configure(const AecRecord &r) {
        return CEchoCanceller::Configure(state_, kRate, r.Reserved, r.DelayMargin, r.EchoTail, r.LagSpan, r.CorrWindow,
                                         r.Options);
    }
    // The stream cut into blocks of the given sizes, repeated; returns the processed stream.
    Samples Run(Samples stream, const std::vector<ULONG> &sizes, ULONG referenceDelay = 0) {
        size_t done = 0;
        for (size_t i = 0; 2 * done < stream.size(); ++i) {
            ULONG n = ULONG(std::min<size_t>(sizes[i % sizes.size()], stream.size() / 2 - done));
            CEchoCanceller::Process(state_, &stream[2 * done], n, referenceDelay);
            done += n;
        }
        return stream;
    }
    CEchoCanceller *State() { return state_; }

private:
    CEchoCanceller *state_ = nullptr;
    int allocated_ = -1;
};

AecRecord Record(ULONG options = kAecRecordDefaults.Options) {
    AecRecord r = kAecRecordDefaults;
    r.Enabled = 1;
    r.Options = options;
    return r;
}

class EchoCancellerTest : public ::testing::Test {
protected:
    void SetUp() override { km::ResetKernelState(); }
    void TearDown() override { EXPECT_EQ(km::pool::LiveBlocksTotal(), 0u) << km::pool::LeakReport(0); }
};

// ---- Cancellation --------------------------------------------------------------------------------

struct ErleCase {
    const char *name;
    ULONG options;
    float echoTailMs = kAecRecordDefaults.EchoTail;
    double bulkDelayMs = 2.0;
};

class EchoCancellerErle : public EchoCancellerTest, public ::testing::WithParamInterface<ErleCase> {};

// Echo return loss enhancement over the last second of eight: the band-limited microphone
// (channel 1) against the processed one (channel 0), both through the same rate filters.
TEST_P(EchoCancellerErle, ReducesTheEchoOfARoomByTwentyDecibels) {
    Canceller aec;
    ASSERT_EQ(aec.Allocated(), 0);
    AecRecord record = Record(GetParam().options);
    record.EchoTail = GetParam().echoTailMs;
    ASSERT_EQ(aec.Configure(record), 0);
    KIRQL old;
    KeRaiseIrql(DISPATCH_LEVEL, &old);  // the capture path's IRQL
    Samples out = aec.Run(EchoRoom(8.0, GetParam().bulkDelayMs), {480});
    KeLowerIrql(old);

    const size_t last = 7 * kRate;
    double erle = 10.0 * std::log10(Energy(out, 1, last) / Energy(out, 0, last));
    std::printf("ERLE (%s): %.1f dB\n", GetParam().name, erle);
    RecordProperty("erle_db", std::to_string(erle));
    EXPECT_GE(erle, 20.0);
}

INSTANTIATE_TEST_SUITE_P(Options, EchoCancellerErle,
                         ::testing::Values(ErleCase{"LinearFilterOnly", kAecOptionAPosterioriError},
                                           ErleCase{"DefaultRecord", kAecRecordDefaults.Options},
                                           // 670 taps, 14 past the last whole block of 16; the
                                           // direct path arrives at once, so the newest taps,
                                           // those past the last block, carry the loudest echo.
                                           ErleCase{"TapsPastTheLastBlock", kAecOptionAPosterioriError, 31.9f, 0.0},
                                           ErleCase{"TapsPastTheLastBlockPrioriOnly", 0, 31.9f, 0.0}),
                         [](const auto &info) { return std::string(info.param.name); });

// An echo arriving 55 ms late lies beyond the 42 ms filter and the detector's lags; delaying the
// reference by 50 ms brings it back in range, across every block boundary.
TEST_F(EchoCancellerTest, ReferenceDelayBringsALateEchoIntoTheFilter) {
    Samples room = EchoRoom(8.0, 55.0);
    const size_t last = 7 * kRate;
    double erle[2];
    for (ULONG delay : {0u, 50u}) {
        Canceller aec;
        ASSERT_EQ(aec.Configure(Record(kAecOptionAPosterioriError)), 0);
        Samples out = aec.Run(room, {441}, delay);
        erle[delay ? 1 : 0] = 10.0 * std::log10(Energy(out, 1, last) / Energy(out, 0, last));
    }
    EXPECT_LT(erle[0], 6.0);
    EXPECT_GE(erle[1], 20.0);
}

// No far end: nothing to adapt to; the microphone comes through high-passed and, once the coherence
// gain has settled, at nearly its own level.
TEST_F(EchoCancellerTest, SilentReferencePassesTheMicrophone) {
    Samples talk(2 * 3 * kRate, 0);
    Lcg near{99};
    for (size_t t = 0; t < talk.size() / 2; ++t) talk[2 * t + 1] = SHORT(4000.0 * near.Next());
    Canceller aec;
    ASSERT_EQ(aec.Configure(Record()), 0);
    Samples out = aec.Run(talk, {480});
    double db = 10.0 * std::log10(Energy(out, 0, 2 * kRate) / Energy(out, 1, 2 * kRate));
    EXPECT_NEAR(db, 0.0, 1.0);
}

// ---- Block boundaries ------------------------------------------------------------------------

// Two seconds of a room, so that every part (adaptation, detector, divergence check) runs.
TEST_F(EchoCancellerTest, OutputDoesNotDependOnBlockSizes) {
    const Samples room = EchoRoom(2.0);
    Samples expected;
    {
        Canceller aec;
        ASSERT_EQ(aec.Configure(Record()), 0);
        expected = aec.Run(room, {480});
    }
    const struct {
        const char *name;
        std::vector<ULONG> sizes;
    } cuts[] = {
        {"single frames and odd sizes", {1, 2, 7, 128, 333, 1000, 5}},
        {"whole tens of milliseconds", {441, 960}},
        {"longer than one pass", {10000}},
        {"exactly one pass", {kAecMaxFrames, 3, kAecMaxFrames - 1}},
    };
    for (const auto &cut : cuts) {
        SCOPED_TRACE(cut.name);
        Canceller aec;
        ASSERT_EQ(aec.Configure(Record()), 0);
        const uint64_t allocations = km::pool::AllocationCount();
        KIRQL old;
        KeRaiseIrql(DISPATCH_LEVEL, &old);
        Samples out = aec.Run(room, cut.sizes);
        KeLowerIrql(old);
        EXPECT_EQ(km::pool::AllocationCount(), allocations);
        ASSERT_EQ(out.size(), expected.size());
        size_t first = 0;
        while (first < out.size() && out[first] == expected[first]) ++first;
        EXPECT_EQ(first, out.size()) << "first difference at frame " << first / 2;
    }
}

// The delay line holds 50 ms: a larger delay is taken as 50.
TEST_F(EchoCancellerTest, ReferenceDelayBeyondTheDelayLineIsLimited) {
    const Samples room = EchoRoom(1.0);
    Canceller a, b;
    ASSERT_EQ(a.Configure(Record()), 0);
    ASSERT_EQ(b.Configure(Record()), 0);
    EXPECT_EQ(a.Run(room, {480}, 50), b.Run(room, {480}, 0xFFFFFFFF));
}

// ---- Settings ------------------------------------------------------------------------------------

struct BadRecord {
    const char *name;
    void (*change)(AecRecord &);
};

class EchoCancellerBadRecord : public EchoCancellerTest, public ::testing::WithParamInterface<BadRecord> {};

// A refused record changes nothing: the stream carries on exactly as if it had never come.
TEST_P(EchoCancellerBadRecord, IsRefusedAndTheRunningSettingsStay) {
    const Samples first = EchoRoom(1.0, 2.0, 11);
    const Samples second = EchoRoom(1.0, 2.0, 12);
    AecRecord bad = Record();
    GetParam().change(bad);

    Canceller plain, refused;
    ASSERT_EQ(plain.Configure(Record()), 0);
    ASSERT_EQ(refused.Configure(Record()), 0);
    plain.Run(first, {480});
    refused.Run(first, {480});
    EXPECT_EQ(refused.Configure(bad), -2);
    EXPECT_EQ(refused.Run(second, {480}), plain.Run(second, {480}));

    // Refused before any good record: the blocks stay as they are.
    Canceller never;
    EXPECT_EQ(never.Configure(bad), -2);
    EXPECT_EQ(never.Run(first, {480}), first);
}

INSTANTIATE_TEST_SUITE_P(
    Records, EchoCancellerBadRecord,
    ::testing::Values(BadRecord{"EchoTailZero", [](AecRecord &r) { r.EchoTail = 0.0f; }},
                      BadRecord{"EchoTailAbove256", [](AecRecord &r) { r.EchoTail = 256.5f; }},
                      BadRecord{"CorrWindow300", [](AecRecord &r) { r.CorrWindow = 300.0f; }},
                      BadRecord{"CorrWindowBelowOneSample", [](AecRecord &r) { r.CorrWindow = 0.25f; }},
                      BadRecord{"LagSpan101", [](AecRecord &r) { r.LagSpan = 101.0f; }},
                      BadRecord{"LagSpanNegative", [](AecRecord &r) { r.LagSpan = -1.0f; }},
                      BadRecord{"DelayMarginAbove50", [](AecRecord &r) { r.DelayMargin = 50.5f; }},
                      BadRecord{"ReservedAbove50", [](AecRecord &r) { r.Reserved = 51.0f; }},
                      BadRecord{"EchoTailNaN", [](AecRecord &r) { r.EchoTail = std::nanf(""); }},
                      BadRecord{"NoTaps", [](AecRecord &r) { r.DelayMargin = 0.0f, r.EchoTail = 0.05f; }}),
    [](const auto &info) { return std::string(info.param.name); });

// The comparison above has teeth: a good record restarts the adaptation and changes the output.
TEST_F(EchoCancellerTest, AcceptedRecordRestartsTheCanceller) {
    const Samples first = EchoRoom(1.0, 2.0, 11);
    const Samples second = EchoRoom(1.0, 2.0, 12);
    Canceller plain, again;
    ASSERT_EQ(plain.Configure(Record()), 0);
    ASSERT_EQ(again.Configure(Record()), 0);
    plain.Run(first, {480});
    again.Run(first, {480});
    AecRecord longer = Record();
    longer.EchoTail = 128.0f;
    EXPECT_EQ(again.Configure(longer), 0);
    Samples a = plain.Run(second, {480});
    Samples b = again.Run(second, {480});
    EXPECT_NE(a, b);
    // The band-limited microphone belongs to the stream, not to the settings: it runs on unbroken.
    for (size_t t = 0; t < a.size() / 2; ++t) ASSERT_EQ(a[2 * t + 1], b[2 * t + 1]) << "frame " << t;
}

// ---- Control side against the capture path -----------------------------------------------------

// A record posted from another thread while blocks are processed takes effect at a block
// boundary: the stream matches a run in which it came between two blocks, never inside one.
TEST_F(EchoCancellerTest, RecordFromAnotherThreadLandsBetweenBlocks) {
    constexpr ULONG kBlock = 4800;
    constexpr int kBlocks = 8;
    const Samples room = EchoRoom(double(kBlock * kBlocks) / kRate);
    AecRecord next = Record(kAecOptionAPosterioriError);
    next.EchoTail = 100.0f;

    auto replay = [&](int configureBefore) {
        Canceller aec;
        aec.Configure(Record());
        Samples out = room;
        for (int b = 0; b < kBlocks; ++b) {
            if (b == configureBefore) aec.Configure(next);
            CEchoCanceller::Process(aec.State(), &out[2 * b * kBlock], kBlock, 0);
        }
        return out;
    };

    for (int trial = 0; trial < 4; ++trial) {
        SCOPED_TRACE("trial " + std::to_string(trial));
        Canceller aec;
        ASSERT_EQ(aec.Configure(Record()), 0);
        Samples out = room;
        std::atomic<int> blocksDone{0};
        std::thread control([&] {
            while (blocksDone.load() < 1 + trial % 3) std::this_thread::yield();
            std::this_thread::sleep_for(std::chrono::microseconds(300 * trial));
            EXPECT_EQ(aec.Configure(next), 0);
        });
        for (int b = 0; b < kBlocks; ++b) {
            KIRQL old;
            KeRaiseIrql(DISPATCH_LEVEL, &old);
            CEchoCanceller::Process(aec.State(), &out[2 * b * kBlock], kBlock, 0);
            KeLowerIrql(old);
            blocksDone.store(b + 1);
        }
        control.join();

        int landed = -1;
        for (int k = 1; k <= kBlocks && landed < 0; ++k) {
            if (replay(k) == out) landed = k;
        }
        EXPECT_GE(landed, 1) << "the record took effect inside a block";
    }
}

// ---- Allocation ------------------------------------------------------------------------------------

// Every allocation of Allocate failing in turn: -1, and Free releases whatever was made.
TEST_F(EchoCancellerTest, AllocationFailureIsReportedAndFreeReleasesTheRest) {
    for (uint64_t n = 1;; ++n) {
        SCOPED_TRACE("allocation " + std::to_string(n));
        auto *state =
            static_cast<CEchoCanceller *>(ExAllocatePoolWithTag(NonPagedPool, sizeof(CEchoCanceller), kOwnerTag));
        RtlZeroMemory(state, sizeof(*state));
        const uint64_t injectedBefore = km::pool::InjectedFailures();
        km::pool::FailNthAllocation(n);
        int result = CEchoCanceller::Allocate(state);
        const uint64_t injected = km::pool::InjectedFailures() - injectedBefore;
        km::pool::ClearFaults();
        CEchoCanceller::Free(state);
        ExFreePoolWithTag(state, kOwnerTag);
        EXPECT_EQ(km::pool::LiveBlocks(kAecPoolTag), 0u);
        if (result == 0) {
            EXPECT_EQ(injected, 0u);
            EXPECT_GT(n, 10u);
            break;
        }
        EXPECT_EQ(result, -1);
        ASSERT_LT(n, 100u);
    }
}

// ---- Fixed filters -------------------------------------------------------------------------------

double ResponseDb(const float *taps, int count, double hz, double rate) {
    std::complex<double> sum = 0.0;
    for (int i = 0; i < count; ++i) sum += double(taps[i]) * std::polar(1.0, -2.0 * kPi * hz / rate * i);
    return 20.0 * std::log10(std::abs(sum));
}

TEST(EchoCancellerFilters, RateFilterPassesTo7kHzAndStopsFrom9kHz) {
    for (double hz = 0.0; hz <= 7000.0; hz += 250.0)
        EXPECT_NEAR(ResponseDb(kAecRateFilter, kAecRateTaps, hz, 48000.0), 0.0, 0.2) << hz;
    EXPECT_NEAR(ResponseDb(kAecRateFilter, kAecRateTaps, 8000.0, 48000.0), -6.0, 0.5);
    for (double hz = 9000.0; hz <= 24000.0; hz += 250.0)
        EXPECT_LT(ResponseDb(kAecRateFilter, kAecRateTaps, hz, 48000.0), -40.0) << hz;
    EXPECT_FLOAT_EQ(kAecRateFilter[35], 0.33333334f);
    EXPECT_NEAR(kAecRateFilter[0], -0.0002891f, 1e-7);
}

TEST(EchoCancellerFilters, HighPassStopsDcAndPassesTheVoiceBand) {
    EXPECT_LT(ResponseDb(kAecHighPass, kAecHighPassTaps, 0.0, 16000.0), -25.0);
    EXPECT_NEAR(ResponseDb(kAecHighPass, kAecHighPassTaps, 150.0, 16000.0), -10.0, 2.5);
    EXPECT_NEAR(ResponseDb(kAecHighPass, kAecHighPassTaps, 200.0, 16000.0), -1.5, 1.0);
    for (double hz = 300.0; hz <= 8000.0; hz += 100.0)
        EXPECT_NEAR(ResponseDb(kAecHighPass, kAecHighPassTaps, hz, 16000.0), 0.0, 1.0) << hz;
    for (int i = 0; i < kAecHighPassTaps; ++i) EXPECT_EQ(kAecHighPass[i], kAecHighPass[kAecHighPassTaps - 1 - i]);
}

}  // namespace
