// The playback tap behind the real output node on the card: what the engine rendered into the
// playback DMA buffer comes back out of the tap, copied, mixed or delayed.
#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

#include "adapter_parameters.h"
#include "interrupt_service.h"
#include "render_chain_fixture.h"

namespace {

using machine::kMillisecond;
using renderchaintest::MixSource;
using renderchaintest::RenderChain;

struct ReaderLog {
    int calls = 0;
    WAVEFORMATEX last = {};
    static void Told(PVOID context, const WAVEFORMATEX *format) {
        auto *log = static_cast<ReaderLog *>(context);
        ++log->calls;
        log->last = *format;
    }
};

class PlaybackTap : public RenderChain {
protected:
    ~PlaybackTap() override {
        DropFilter();
        if (tap_ != nullptr) tap_->Release();
    }
    // The chain with a tap, playing a ramp (left n, right -n) from the main mixer.
    void PlayRamp(const char *board = "A") {
        Boot(board);
        ASSERT_EQ(NewPlaybackTap(&tap_, miniport_.device), STATUS_SUCCESS);
        miniport_.tap = tap_;
        const PlaybackTapReader reader = {ReaderLog::Told, &log_};
        WAVEFORMATEX format = {};
        ASSERT_EQ(tap_->SetReader(&reader, &format), STATUS_SUCCESS);
        EXPECT_EQ(format.nSamplesPerSec, 48000u) << "the preset format";
        StartEngine(48000, kSpeakerModeStereo, 10);
        ASSERT_EQ(Filter()->AddMainMixTap(&ramp_, 48000), S_OK);
        // Past the chain's start-up silence.
        scheduler_.Advance(60 * kMillisecond);
    }
    // Reads what arrived over Ms of virtual time.
    std::vector<SHORT> ReadAfter(ULONG ms, ULONG mode, std::vector<SHORT> initial = {}) {
        scheduler_.Advance(ms * kMillisecond);
        std::vector<SHORT> out = initial;
        out.resize(4800 * 2);
        ULONG bytes = ULONG(out.size() * 2);
        KIRQL old;
        KeRaiseIrql(DISPATCH_LEVEL, &old);
        const NTSTATUS status = tap_->Read(out.data(), &bytes, mode);
        KeLowerIrql(old);
        EXPECT_EQ(status, STATUS_SUCCESS);
        out.resize(bytes / 2);
        return out;
    }

    MixSource ramp_{[](ULONG n) { return float(n % 20000 + 1); }};
    PPLAYBACKTAP tap_ = nullptr;
    ReaderLog log_;
};

TEST_F(PlaybackTap, ReadsBackWhatTheNodeWroteAfterPriming) {
    PlayRamp();
    EXPECT_EQ(log_.calls, 0) << "an inactive tap does not tell its reader";
    SHORT pair[2] = {};
    ULONG bytes = sizeof(pair);
    EXPECT_EQ(tap_->Read(pair, &bytes, kPlaybackTapCopy), STATUS_UNSUCCESSFUL) << "the first read primes";
    EXPECT_EQ(bytes, 0u);

    const std::vector<SHORT> got = ReadAfter(40, kPlaybackTapCopy);
    ASSERT_GT(got.size(), 2u * 1000);
    size_t i = 0;
    while (i < got.size() && got[i] == 0) i += 2;
    ASSERT_LT(i + 2 * 500, got.size());
    for (; i + 2 < got.size(); i += 2) {
        ASSERT_EQ(got[i + 1], -got[i]) << "frame " << i / 2;
        ASSERT_EQ(got[i + 2], got[i] % 20000 + 1) << "frame " << i / 2;
    }
    // Reads continue where the last one stopped.
    const std::vector<SHORT> next = ReadAfter(20, kPlaybackTapCopy);
    ASSERT_FALSE(next.empty());
    EXPECT_EQ(next[0], got[got.size() - 2] % 20000 + 1);
}

TEST_F(PlaybackTap, MixesIntoTheDestinationWithSaturation) {
    PlayRamp();
    ULONG bytes = 4;
    SHORT pair[2];
    tap_->Read(pair, &bytes, kPlaybackTapMix);
    std::vector<SHORT> full(4800 * 2, 32000);
    const std::vector<SHORT> mixed = ReadAfter(40, kPlaybackTapMix, full);
    ASSERT_GT(mixed.size(), 2u * 1000);
    bool saturated = false;
    for (size_t i = 0; i < mixed.size(); i += 2) {
        ASSERT_GE(mixed[i], 32000);  // left: 32000 plus a non-negative ramp
        ASSERT_LE(mixed[i + 1], 32000);
        saturated |= mixed[i] == 32767;
    }
    EXPECT_TRUE(saturated);
}

TEST_F(PlaybackTap, DelaysTheLeftChannelByTheMeasuredDelay) {
    PlayRamp();
    ULONG bytes = 4;
    SHORT pair[2];
    tap_->Read(pair, &bytes, kPlaybackTapDelayed);
    // Delayed: the first read passes the left channel straight through and measures the delay;
    // from then on it comes out that far behind, the gap silent and the sound continuing in order
    // after it. The right half is left alone.
    std::vector<SHORT> marked(4800 * 2, 7);
    const std::vector<SHORT> first = ReadAfter(20, kPlaybackTapDelayed, marked);
    ASSERT_GT(first.size(), 2u * 400);
    EXPECT_EQ(first[1], 7);
    for (size_t i = 0; i + 2 < first.size(); i += 2) ASSERT_EQ(first[i + 2], first[i] % 20000 + 1) << i / 2;
    const std::vector<SHORT> second = ReadAfter(20, kPlaybackTapDelayed, marked);
    size_t zeros = 0;
    while (zeros < second.size() && second[zeros] == 0) zeros += 2;
    EXPECT_GE(zeros / 2, 96u) << "at least the two milliseconds of reference delay";
    ASSERT_LT(zeros + 4, second.size());
    EXPECT_EQ(second[zeros], first[first.size() - 2] % 20000 + 1);
    for (size_t i = zeros; i + 2 < second.size(); i += 2) ASSERT_EQ(second[i + 2], second[i] % 20000 + 1) << i / 2;
    EXPECT_EQ(second[1], 7);
}

TEST_F(PlaybackTap, SwitchingPersistsAndTellsTheReader) {
    PlayRamp();
    EXPECT_TRUE(tap_->SetActive(TRUE));
    EXPECT_EQ(log_.calls, 1);
    EXPECT_EQ(log_.last.nChannels, 2u);
    EXPECT_TRUE(tap_->SetActive(TRUE));
    EXPECT_EQ(log_.calls, 1) << "no change, no call";
    EXPECT_FALSE(tap_->SetActive(FALSE));
    EXPECT_EQ(log_.calls, 2);

    // Without a connection nothing is delivered and the delayed mode writes silence on the left.
    DropFilter();
    std::vector<SHORT> out(8, 5);
    ULONG bytes = 16;
    EXPECT_EQ(tap_->Read(out.data(), &bytes, kPlaybackTapDelayed), STATUS_UNSUCCESSFUL);
    EXPECT_EQ(bytes, 0u);
    EXPECT_EQ(out, (std::vector<SHORT>{0, 5, 0, 5, 0, 5, 0, 5}));
}

// While the record anti-pop delay runs the tap reads zeros, as every record channel does; the
// played sound comes back once the delay has passed.
class PlaybackTapSilence : public PlaybackTap, public ::testing::WithParamInterface<const char *> {};

TEST_P(PlaybackTapSilence, ZerosWhileTheRecordDelayRunsThenThePlayedSound) {
    GiveTimer();
    PlayRamp(GetParam());
    g_adapterPieces.AccessParameter = kDriverAdapterPieces.AccessParameter;
    g_adapterPieces.RegisterAntiPopCallback = kDriverAdapterPieces.RegisterAntiPopCallback;
    g_adapterPieces.UnregisterTimerCallback = kDriverAdapterPieces.UnregisterTimerCallback;
    const bool delayed = Adapter()->SilencesRecordForAntiPop() != 0;
    ASSERT_EQ(Adapter()->AccessParameter(kAdapterParameterRecordAntiPop, nullptr, nullptr), STATUS_SUCCESS);
    EXPECT_EQ(Adapter()->IsRecordAntiPopRunning(), delayed ? 1u : 0u);
    SHORT pair[2] = {};
    ULONG bytes = sizeof(pair);
    tap_->Read(pair, &bytes, kPlaybackTapCopy);  // primes

    auto sound = [](const std::vector<SHORT> &v) {
        return std::count_if(v.begin(), v.end(), [](SHORT x) { return x != 0; });
    };
    const std::vector<SHORT> during = ReadAfter(40, kPlaybackTapCopy);
    ASSERT_GT(during.size(), 2u * 1000);
    if (delayed) {
        EXPECT_EQ(sound(during), 0) << "silent while the record delay runs";
    } else {
        EXPECT_GT(sound(during), 1000) << "no record delay on this board";
    }

    const ULONG delayMs = ULONG(Adapter()->AntiPopDelay(kAntiPopRecord) / 10000);
    scheduler_.Advance((delayMs + 20) * kMillisecond);
    ReadAfter(0, kPlaybackTapCopy);  // what came during the wait
    const std::vector<SHORT> after = ReadAfter(40, kPlaybackTapCopy);
    EXPECT_EQ(Adapter()->IsRecordAntiPopRunning(), 0u);
    EXPECT_GT(sound(after), 1000) << "the played sound after the delay";
}

INSTANTIATE_TEST_SUITE_P(Boards, PlaybackTapSilence, ::testing::Values("A", "B", "D", "K", "L"),
                         [](const auto &info) { return std::string(info.param); });

}  // namespace
