// The record mixer on its own interfaces: consumers that register, start and stop on the driver
// started on the simulated card, whose microphone jack plays a tone and whose record source is the
// microphone. Each consumer keeps what it was handed.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <memory>
#include <vector>

#include "analog_miniport.h"
#include "booted_card_fixture.h"
#include "machine/card/card.h"
#include "record_mixer.h"
#include "signal_measure.h"
#include "topology_node_handlers.h"
#include "wave_formats.h"

namespace miniportstest {
namespace {

using machine::kMillisecond;
using machine::card::InputJack;
using machine::card::Signal;

const double kMicHz = 1000.0;
const double kLineHz = 440.0;
const double kJackLevel = 0.1;
const LONG kSourceLineIn = 1;
const LONG kSourceMic = 4;
const LONG kSourcePlayed = 9;

// A consumer as the mixer sees it, with what it received.
struct Consumer {
    RecordConsumer Record;
    std::vector<BYTE> Data;
    std::vector<WAVEFORMATEX> Formats;
    size_t Blocks = 0;
    // Runs inside OnFormatChange, before it returns.
    std::function<void()> DuringFormatChange;
    bool InFormatChange = false;
    size_t BlocksDuringFormatChange = 0;

    Consumer() : Record{&kRoutines, this} {}
    Consumer(const Consumer &) = delete;

    static void OnData(RecordConsumer *c, PUCHAR data, ULONG bytes) {
        Consumer *self = static_cast<Consumer *>(c->Context);
        ++self->Blocks;
        if (self->InFormatChange) ++self->BlocksDuringFormatChange;
        self->Data.insert(self->Data.end(), data, data + bytes);
    }
    static NTSTATUS OnFormatChange(RecordConsumer *c, PWAVEFORMATEX format) {
        Consumer *self = static_cast<Consumer *>(c->Context);
        self->Formats.push_back(*format);
        self->InFormatChange = true;
        if (self->DuringFormatChange) self->DuringFormatChange();
        self->InFormatChange = false;
        return STATUS_SUCCESS;
    }
    // The left channel of stereo in the format last announced (16-bit before any), scaled to 16 bits.
    std::vector<int> Left() const {
        std::vector<int> out;
        if (!Formats.empty() && Formats.back().wBitsPerSample == 32) {
            const LONG *s = reinterpret_cast<const LONG *>(Data.data());
            for (size_t i = 0; i + 1 < Data.size() / 4; i += 2) out.push_back(s[i] / 65536);
        } else {
            const SHORT *s = reinterpret_cast<const SHORT *>(Data.data());
            for (size_t i = 0; i + 1 < Data.size() / 2; i += 2) out.push_back(s[i]);
        }
        return out;
    }
    static const RecordConsumerRoutines kRoutines;
};
const RecordConsumerRoutines Consumer::kRoutines = {Consumer::OnData, Consumer::OnFormatChange};

// Stereo.
WAVEFORMATEX Pcm(ULONG rate, USHORT bits, USHORT tag = WAVE_FORMAT_PCM) {
    return testnodes::Pcm(rate, bits, 2, tag);
}

class RecordMixer : public BootedCard {
protected:
    ~RecordMixer() override {
        for (Consumer *c : registered_) mixer_->UnregisterConsumer(&c->Record);
        if (tap_ != nullptr) tap_->Release();
    }
    void SetUp() override {
        Plug("A");
        ASSERT_EQ(Boot(), STATUS_SUCCESS);
        card_->SetJack(InputJack::kMic, Signal::Tone(kMicHz, kJackLevel));
        card_->SetJack(InputJack::kLineIn, Signal::Tone(kLineHz, kJackLevel));
        ASSERT_EQ(Miniport()->ChooseRecordSource(kSourceMic), STATUS_SUCCESS);
        mixer_ = static_cast<IRecordMixer *>(Miniport()->RecordMixer());
        ASSERT_NE(mixer_, nullptr);
        ASSERT_EQ(mixer_->QueryInterface(IID_IRecordTap, reinterpret_cast<PVOID *>(&tap_)), STATUS_SUCCESS);
    }
    CAnalogMiniport *Miniport() { return static_cast<CAnalogMiniport *>(Analog()); }

    NTSTATUS Register(Consumer &c, WAVEFORMATEX *format) {
        NTSTATUS status = mixer_->RegisterConsumer(&c.Record, format);
        if (NT_SUCCESS(status)) registered_.push_back(&c);
        return status;
    }
    NTSTATUS Unregister(Consumer &c) {
        std::erase(registered_, &c);
        return mixer_->UnregisterConsumer(&c.Record);
    }
    void Run(ULONG ms) { scheduler_.Advance(ms * kMillisecond); }

    IRecordMixer *mixer_ = nullptr;
    IRecordTap *tap_ = nullptr;
    std::vector<Consumer *> registered_;
};

TEST_F(RecordMixer, AnswersItsTwoInterfacesAndNothingElse) {
    PVOID out = nullptr;
    EXPECT_EQ(mixer_->QueryInterface(IID_IRecordMixer, &out), STATUS_SUCCESS);
    EXPECT_EQ(out, static_cast<PVOID>(mixer_));
    static_cast<IRecordMixer *>(out)->Release();
    EXPECT_EQ(mixer_->QueryInterface(IID_IMiniportInternal, &out), STATUS_INVALID_PARAMETER);
    EXPECT_EQ(out, nullptr);
    EXPECT_EQ(mixer_->Reserved3(), STATUS_NOT_IMPLEMENTED);
}

// Slot 0 for a format left to the mixer, 31 more for the others, then no room; one exclusive
// consumer at a time. The marker tags come back as PCM.
TEST_F(RecordMixer, SlotsRunOutAfterThirtyTwoAndOnlyOneExclusiveConsumerRegisters) {
    std::vector<std::unique_ptr<Consumer>> consumers;
    WAVEFORMATEX zero = {};
    consumers.push_back(std::make_unique<Consumer>());
    ASSERT_EQ(Register(*consumers.back(), &zero), STATUS_SUCCESS);
    for (int i = 0; i < 30; ++i) {
        consumers.push_back(std::make_unique<Consumer>());
        WAVEFORMATEX f = Pcm(48000, 16);
        ASSERT_EQ(Register(*consumers.back(), &f), STATUS_SUCCESS) << i;
    }
    Consumer exclusive, second, measuring, extra;
    WAVEFORMATEX f = Pcm(48000, 16, kFormatTagExclusiveConsumer);
    ASSERT_EQ(Register(exclusive, &f), STATUS_SUCCESS);
    EXPECT_EQ(f.wFormatTag, WAVE_FORMAT_PCM);
    f = Pcm(48000, 16);
    EXPECT_EQ(mixer_->RegisterConsumer(&extra.Record, &f), STATUS_INSUFFICIENT_RESOURCES) << "32 slots taken";

    ASSERT_EQ(Unregister(*consumers.back()), STATUS_SUCCESS);
    f = Pcm(48000, 16, kFormatTagExclusiveConsumer);
    EXPECT_EQ(mixer_->RegisterConsumer(&second.Record, &f), STATUS_INSUFFICIENT_RESOURCES) << "a second exclusive";
    f = Pcm(48000, 16, kFormatTagMeasuringConsumer);
    ASSERT_EQ(Register(measuring, &f), STATUS_SUCCESS) << "the freed slot";
    EXPECT_EQ(f.wFormatTag, WAVE_FORMAT_PCM);

    EXPECT_EQ(mixer_->UnregisterConsumer(&extra.Record), STATUS_UNSUCCESSFUL) << "never registered";
    EXPECT_EQ(mixer_->RegisterConsumer(nullptr, &f), STATUS_INVALID_PARAMETER);
    EXPECT_EQ(mixer_->RegisterConsumer(&extra.Record, nullptr), STATUS_INVALID_PARAMETER);
}

// The first consumer's format decides what every consumer receives.
TEST_F(RecordMixer, SecondConsumerReceivesTheFirstOnesFormat) {
    Consumer first, second;
    WAVEFORMATEX a = Pcm(48000, 16), b = Pcm(44100, 32);
    ASSERT_EQ(Register(first, &a), STATUS_SUCCESS);
    ASSERT_EQ(Register(second, &b), STATUS_SUCCESS);
    EXPECT_EQ(a.nSamplesPerSec, 48000u);
    EXPECT_EQ(a.wBitsPerSample, 16);
    EXPECT_EQ(a.nChannels, 2);
    EXPECT_EQ(b.nSamplesPerSec, a.nSamplesPerSec);
    EXPECT_EQ(b.wBitsPerSample, a.wBitsPerSample);
    EXPECT_EQ(b.nBlockAlign, a.nBlockAlign);
}

// Only started consumers are handed blocks; stopping the last one stops the channel and clears the
// record peak, and starting again delivers from the channel's position then (no stale backlog).
TEST_F(RecordMixer, StartedConsumersReceiveTheInputAndTheLastStopHaltsTheChannel) {
    Consumer started, idle;
    WAVEFORMATEX a = Pcm(48000, 16), b = Pcm(48000, 16);
    ASSERT_EQ(Register(started, &a), STATUS_SUCCESS);
    ASSERT_EQ(Register(idle, &b), STATUS_SUCCESS);
    ASSERT_EQ(tap_->StartConsumer(&started.Record), STATUS_SUCCESS);
    Run(300);
    EXPECT_TRUE(idle.Data.empty());
    const std::vector<int> left = started.Left();
    ASSERT_GT(left.size(), 48000u * 250 / 1000);
    const size_t from = left.size() / 2;
    EXPECT_NEAR(testnodes::ToneFrequency(left, 48000, from, left.size()), kMicHz, 1.0);
    const double expected = kJackLevel * 32768;
    EXPECT_NEAR(testnodes::Amplitude(left, kMicHz, 48000, from, left.size()), expected, expected * 0.05);
    SHORT peak[2] = {};
    EXPECT_TRUE(GetRecordMixerPeak(Miniport()->RecordMixer(), peak));
    EXPECT_GT(peak[0], 0);

    ASSERT_EQ(tap_->StopConsumer(&started.Record), STATUS_SUCCESS);
    const size_t stoppedAt = started.Data.size();
    Run(200);
    EXPECT_EQ(started.Data.size(), stoppedAt);
    EXPECT_FALSE(GetRecordMixerPeak(Miniport()->RecordMixer(), peak));

    ASSERT_EQ(tap_->StartConsumer(&started.Record), STATUS_SUCCESS);
    Run(100);
    const double frames = double(started.Data.size() - stoppedAt) / a.nBlockAlign;
    EXPECT_NEAR(frames, 4800, 4800 * 0.1) << "100 ms, not the 200 ms while stopped";
}

// While an exclusive consumer is registered it alone receives the recording; the others receive
// as many bytes of silence. When it goes, the others hear the input again.
TEST_F(RecordMixer, ExclusiveConsumerLeavesTheOthersSilence) {
    Consumer ordinary, exclusive;
    WAVEFORMATEX a = Pcm(48000, 16), b = Pcm(48000, 16, kFormatTagExclusiveConsumer);
    ASSERT_EQ(Register(ordinary, &a), STATUS_SUCCESS);
    ASSERT_EQ(Register(exclusive, &b), STATUS_SUCCESS);
    ASSERT_EQ(tap_->StartConsumer(&ordinary.Record), STATUS_SUCCESS);
    ASSERT_EQ(tap_->StartConsumer(&exclusive.Record), STATUS_SUCCESS);
    Run(200);
    ASSERT_FALSE(exclusive.Data.empty());
    EXPECT_EQ(ordinary.Data.size(), exclusive.Data.size());
    EXPECT_EQ(std::count(ordinary.Data.begin(), ordinary.Data.end(), 0), long(ordinary.Data.size()));
    const std::vector<int> heard = exclusive.Left();
    EXPECT_NEAR(testnodes::ToneFrequency(heard, 48000, heard.size() / 2, heard.size()), kMicHz, 1.0);

    ASSERT_EQ(Unregister(exclusive), STATUS_SUCCESS);
    ordinary.Data.clear();
    Run(200);
    const std::vector<int> after = ordinary.Left();
    ASSERT_GT(after.size(), 4800u);
    EXPECT_GT(testnodes::Amplitude(after, kMicHz, 48000, after.size() / 2, after.size()), kJackLevel * 32768 * 0.9);
}

// The record volume of the current source applies at once; another source's is only kept, and
// applies when that source is chosen.
TEST_F(RecordMixer, RecordVolumeOfTheCurrentSourceAppliesAtOnce) {
    Consumer c;
    WAVEFORMATEX f = Pcm(48000, 16);
    ASSERT_EQ(Register(c, &f), STATUS_SUCCESS);
    ASSERT_EQ(tap_->StartConsumer(&c.Record), STATUS_SUCCESS);
    auto level = [&](double hz) {
        c.Data.clear();
        Run(200);
        const std::vector<int> left = c.Left();
        return testnodes::Amplitude(left, hz, 48000, left.size() / 4, left.size());
    };
    const double before = level(kMicHz);
    ASSERT_GT(before, 1000.0);
    const LONG kMinus6dB = -(6 << 16);
    ASSERT_EQ(SetVolume(Miniport(), Miniport()->FindControlNode(24), kMinus6dB, -1), STATUS_SUCCESS);  // line in
    EXPECT_NEAR(level(kMicHz), before, before * 0.03) << "another source's volume is only kept";
    ASSERT_EQ(SetVolume(Miniport(), Miniport()->FindControlNode(27), kMinus6dB, -1), STATUS_SUCCESS);  // microphone
    EXPECT_NEAR(level(kMicHz), before / 2, before / 2 * 0.05);
    ASSERT_EQ(Miniport()->ChooseRecordSource(kSourceLineIn), STATUS_SUCCESS);
    EXPECT_NEAR(level(kLineHz), before / 2, before / 2 * 0.05) << "the kept line-in volume";
}

// A format change reaches the consumers while ticks are due; the tick waits for it, so no block is
// handed to a consumer in the middle of replacing what it converts with (a capture stream swaps
// and frees its rate converter there). The ticks after it deliver the new format, with no loss.
TEST_F(RecordMixer, NoBlockArrivesWhileAConsumerChangesFormat) {
    Consumer first, second;
    WAVEFORMATEX a = Pcm(48000, 16), b = Pcm(48000, 16);
    ASSERT_EQ(Register(first, &a), STATUS_SUCCESS);
    ASSERT_EQ(Register(second, &b), STATUS_SUCCESS);
    ASSERT_EQ(tap_->StartConsumer(&first.Record), STATUS_SUCCESS);
    ASSERT_EQ(tap_->StartConsumer(&second.Record), STATUS_SUCCESS);
    Run(100);
    ASSERT_GT(first.Blocks, 0u);
    // The timer's ticks fall due while each consumer is inside its format change.
    first.DuringFormatChange = [this] { Run(30); };
    second.DuringFormatChange = [this] { Run(30); };
    const size_t blocksBefore = first.Blocks;
    // Record source 9 switches the playback tap on: the mixer takes the tap's format.
    ASSERT_EQ(Miniport()->ChooseRecordSource(kSourcePlayed), STATUS_SUCCESS);
    ASSERT_FALSE(first.Formats.empty()) << "the consumers were told a new format";
    ASSERT_FALSE(second.Formats.empty());
    EXPECT_EQ(first.BlocksDuringFormatChange, 0u);
    EXPECT_EQ(second.BlocksDuringFormatChange, 0u);
    EXPECT_EQ(first.Blocks, blocksBefore) << "the ticks inside the change delivered nothing";
    first.DuringFormatChange = nullptr;
    second.DuringFormatChange = nullptr;
    const size_t bytesBefore = first.Data.size();
    Run(100);
    const WAVEFORMATEX &now = first.Formats.back();
    ASSERT_NE(now.nBlockAlign, 0);
    EXPECT_EQ((first.Data.size() - bytesBefore) % now.nBlockAlign, 0u) << "whole frames of the new format";
    EXPECT_GT(first.Data.size(), bytesBefore) << "the ticks after the change deliver";
}

}  // namespace
}  // namespace miniportstest
