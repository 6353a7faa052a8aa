// The converter's virtual-speaker filter on the started driver: made with the card's adapter, the
// device's periodic timer and the analog miniport's mutex, fed by a data source that serves a known
// tone, and heard at the card's output: the channel runs at the stream's channel rate times the
// conversion speed, with every effect off the chain hands the stream through bit for bit (late by
// its 128 frames), the headphone record changes the sound, and nothing is left behind.
#include <ks.h>
#include <ksmedia.h>

#include <cmath>
#include <cstring>
#include <vector>

#include "booted_card_fixture.h"
#include "converter_interfaces.h"
#include "km/control.h"
#include "machine/card/card.h"
#include "periodic_timer.h"
#include "settings_store.h"
#include "signal_measure.h"
#include "virtual_speaker_filter.h"
#include "wave_formats.h"

namespace miniportstest {
namespace {

using machine::kMillisecond;
using machine::card::Engine;
using machine::card::PcmCapture;

constexpr double kToneHz = 750.0;
constexpr double kAmplitude = 9000.0;
constexpr ULONG kConverterChannelKind = 4;
constexpr ULONG kChainLatencyFrames = 128;

WAVEFORMATEX Pcm(ULONG rate, USHORT bits, USHORT channels = 2) {
    return testnodes::Pcm(rate, bits, channels);
}

// A converter stream's ring as the filter sees it: a stereo tone in the stream's format, the left
// channel a sine and the right one a cosine, so that no frame after the first is silent.
class ToneSource : public IConverterDataSource {
public:
    explicit ToneSource(const WAVEFORMATEX &format) : format_(format) {}
    ~ToneSource() { EXPECT_EQ(references_, 0) << "the filter kept a reference"; }

    STDMETHODIMP_(NTSTATUS) QueryInterface(REFIID, PVOID *Interface) override {
        if (Interface != nullptr) *Interface = nullptr;
        return STATUS_INVALID_PARAMETER;
    }
    STDMETHODIMP_(ULONG) AddRef() override { return ULONG(++references_); }
    STDMETHODIMP_(ULONG) Release() override { return ULONG(--references_); }
    STDMETHODIMP_(NTSTATUS) Read(PVOID Buffer, PULONG Bytes) override {
        if (Buffer == nullptr || Bytes == nullptr) return STATUS_UNSUCCESSFUL;
        if (*Bytes > largestRead_) largestRead_ = *Bytes;
        const ULONG width = format_.wBitsPerSample / 8;
        PUCHAR out = static_cast<PUCHAR>(Buffer);
        for (ULONG frame = 0; frame < *Bytes / format_.nBlockAlign; ++frame, ++served_) {
            for (ULONG channel = 0; channel < 2; ++channel) {
                const int32_t v = Sample(served_, channel);
                // Little-endian, the sample's own width; 24-bit samples carry a low byte too.
                const int32_t word = width == 3 ? v * 256 + int32_t(served_ % 251) : v;
                for (ULONG b = 0; b < width; ++b) *out++ = UCHAR(uint32_t(word) >> (8 * b));
            }
        }
        return STATUS_SUCCESS;
    }

    // The 16-bit value of frame i, channel c.
    int16_t Sample(uint64_t i, ULONG c) const {
        const double w = 2 * testnodes::kPi * kToneHz * double(i) / double(format_.nSamplesPerSec) + 0.4;
        return int16_t(std::lround(kAmplitude * (c == 0 ? std::sin(w) : std::cos(w))));
    }
    uint64_t Served() const { return served_; }
    ULONG LargestRead() const { return largestRead_; }
    int References() const { return references_; }

private:
    WAVEFORMATEX format_;
    uint64_t served_ = 0;
    ULONG largestRead_ = 0;
    int references_ = 0;
};

class VirtualSpeakerFilter : public BootedCard {
protected:
    ~VirtualSpeakerFilter() override { DropFilter(); }

    // As a converter stream calls the unit: holding the analog miniport's mutex.
    template <class F>
    decltype(auto) Locked(F f) {
        struct Hold {
            explicit Hold(PKMUTEX m) : mutex(m) { KeWaitForSingleObject(mutex, Executive, KernelMode, FALSE, nullptr); }
            ~Hold() { KeReleaseMutex(mutex, FALSE); }
            PKMUTEX mutex;
        } hold(mutex_);
        return f();
    }
    void Start(const char *board = nullptr) {
        Plug(board);
        ASSERT_EQ(Boot(), STATUS_SUCCESS);
        ASSERT_NE(Record()->Adapter, nullptr);
        ASSERT_EQ(Record()->Timer->QueryInterface(IID_IPeriodicTimer, reinterpret_cast<PVOID *>(&timer_)),
                  STATUS_SUCCESS);
        IMiniportHookControl *hook = AnalogAs<IMiniportHookControl>(IID_IMiniportHookControl);
        ASSERT_NE(hook, nullptr);
        mutex_ = hook->GetMutex();
        hook->Release();
        KeInitializeSpinLock(&unitLock_);
    }
    void MakeFilter() {
        ASSERT_EQ(CreateVirtualSpeakerFilter(Record()->Adapter, &unitLock_, mutex_, timer_, kConverterChannelKind,
                                             &unit_),
                  STATUS_SUCCESS);
        ASSERT_EQ(unit_->QueryInterface(IID_ISourceLink, reinterpret_cast<PVOID *>(&link_)), STATUS_SUCCESS);
        ASSERT_EQ(unit_->QueryInterface(IID_IConverterSettings, reinterpret_cast<PVOID *>(&settings_)),
                  STATUS_SUCCESS);
    }
    void DropFilter() {
        if (link_ != nullptr) link_->Release();
        if (settings_ != nullptr) settings_->Release();
        if (unit_ != nullptr) {
            Locked([&] {
                unit_->Stop();
                unit_->Close();
            });
            unit_->Release();
        }
        link_ = nullptr;
        settings_ = nullptr;
        unit_ = nullptr;
        if (timer_ != nullptr) timer_->Release();
        timer_ = nullptr;
    }
    // The timer's free callback slots, counted by filling them.
    ULONG FreeTimerSlots() {
        PeriodicTimerEntry entry = {0, nullptr, [](PVOID, PVOID, PVOID) { return STATUS_SUCCESS; }};
        std::vector<ULONG> taken;
        ULONG index = 0;
        while (taken.size() < kPeriodicTimerSlots && NT_SUCCESS(timer_->RegisterCallback(&entry, &index)))
            taken.push_back(index);
        for (ULONG i : taken) timer_->UnregisterCallback(i);
        return ULONG(taken.size());
    }
    // Opens and runs the filter on source for ms of machine time; what the eight-channel engine
    // played meanwhile.
    PcmCapture Play(ULONG speed, const WAVEFORMATEX &format, ToneSource &source, uint64_t ms) {
        EXPECT_EQ(Locked([&] { return unit_->Open(speed, &format); }), STATUS_SUCCESS);
        link_->SetSource(&source);
        card_->controller().ClearCaptures();
        EXPECT_EQ(Locked([&] { return unit_->Run(); }), STATUS_SUCCESS);
        scheduler_.Advance(ms * kMillisecond);
        PcmCapture played = card_->controller().Capture(Engine::kMultiPlay);
        Locked([&] {
            unit_->Stop();
            unit_->Close();
        });
        link_->SetSource(nullptr);
        return played;
    }

    PPERIODICTIMER timer_ = nullptr;
    PKMUTEX mutex_ = nullptr;
    KSPIN_LOCK unitLock_ = 0;
    PCONVERTERUNIT unit_ = nullptr;
    IConverterSourceLink *link_ = nullptr;
    IConverterSettings *settings_ = nullptr;
};

// The frames before the stream's first one reaches the output.
size_t LeadingSilence(const PcmCapture &played) {
    size_t frame = 0;
    while (frame < played.Frames() && played.samples[2 * frame] == 0 && played.samples[2 * frame + 1] == 0) ++frame;
    return frame;
}

// How many played frames from `from` on equal the source's frames from 0 on (16-bit values).
size_t MatchingFrames(const PcmCapture &played, size_t from, const ToneSource &source, ULONG sourceStep = 1) {
    size_t n = 0;
    for (size_t f = from; f < played.Frames(); ++f, ++n) {
        const int32_t left = played.samples[2 * f] >> 16, right = played.samples[2 * f + 1] >> 16;
        if (left != source.Sample(n * sourceStep, 0) || right != source.Sample(n * sourceStep, 1)) break;
    }
    return n;
}

struct PlayCase {
    const char *name;
    ULONG rate;
    USHORT bits;
    ULONG speed;
    ULONG channelRate;
    bool bitExact;  // no rate conversion between the stream and the channel
};

class FilterFormats : public VirtualSpeakerFilter, public ::testing::WithParamInterface<PlayCase> {};

TEST_P(FilterFormats, TheChannelRunsAtTheChannelRateTimesTheSpeed) {
    const PlayCase &c = GetParam();
    Start();
    MakeFilter();
    const WAVEFORMATEX format = Pcm(c.rate, c.bits);
    ToneSource source(format);
    const PcmCapture played = Play(c.speed, format, source, 300);

    ASSERT_GT(played.Frames(), 0u);
    EXPECT_EQ(played.rate, c.channelRate * c.speed);
    EXPECT_EQ(played.channels, 2u);
    EXPECT_EQ(played.container_bits, 16u);
    // 300 ms of the channel's clock: the stream went by at the speed, whatever the channel's rate.
    const double streamSeconds = double(source.Served()) / double(c.rate);
    EXPECT_NEAR(streamSeconds, 0.3 * c.speed, 0.05 * c.speed) << source.Served() << " frames served";

    const size_t silence = LeadingSilence(played);
    ASSERT_LT(silence + 4000, played.Frames());
    std::vector<int32_t> left;
    for (size_t f = silence; f < played.Frames(); ++f) left.push_back(played.samples[2 * f] >> 16);
    // The tone's pitch on the output is its pitch in the stream times the speed.
    const double hz = testnodes::ToneFrequency(left, double(played.rate), 1000, left.size());
    EXPECT_NEAR(hz, kToneHz * c.speed, kToneHz * c.speed * 0.005);
    if (c.bitExact) {
        // Everything the engine played after the silence is the stream, in order, unchanged.
        EXPECT_EQ(MatchingFrames(played, silence, source), played.Frames() - silence);
    } else {
        const testnodes::ToneFit fit = testnodes::FitTone(left, kToneHz, double(c.channelRate), 1000, left.size());
        EXPECT_NEAR(fit.amplitude, kAmplitude, kAmplitude * 0.02);
    }
}

INSTANTIATE_TEST_SUITE_P(
    Formats, FilterFormats,
    ::testing::Values(PlayCase{"Stereo48k", 48000, 16, 1, 48000, true},
                      PlayCase{"Stereo48kSpeed2", 48000, 16, 2, 48000, true},
                      PlayCase{"Stereo44k1", 44100, 16, 1, 44100, true},
                      PlayCase{"Stereo44k1Speed2", 44100, 16, 2, 44100, true},
                      // 24-bit samples are cut to their upper 16 bits; the converter between the
                      // equal rates only copies.
                      PlayCase{"Packed24Bit48k", 48000, 24, 1, 48000, true},
                      PlayCase{"Packed24Bit44k1Speed2", 44100, 24, 2, 44100, true},
                      PlayCase{"Stereo96kConverted", 96000, 16, 1, 48000, false},
                      PlayCase{"Stereo96kConvertedSpeed2", 96000, 16, 2, 48000, false}),
    [](const ::testing::TestParamInfo<PlayCase> &info) { return std::string(info.param.name); });

// The boards whose channels the adapter programs differently all play the converter's channel.
class FilterBoards : public VirtualSpeakerFilter, public ::testing::WithParamInterface<const char *> {};

TEST_P(FilterBoards, TheToneArrivesUnchangedOnTheEightChannelEngine) {
    Start(GetParam());
    MakeFilter();
    const WAVEFORMATEX format = Pcm(48000, 16);
    ToneSource source(format);
    const PcmCapture played = Play(1, format, source, 200);
    ASSERT_EQ(played.rate, 48000u);
    const size_t silence = LeadingSilence(played);
    ASSERT_LT(silence + 4000, played.Frames());
    EXPECT_EQ(MatchingFrames(played, silence, source), played.Frames() - silence);
    for (Engine other : {Engine::kFrontPlay, Engine::kSpdifPlay})
        EXPECT_EQ(card_->controller().Capture(other).Frames(), 0u) << "only the eight-channel engine plays";
}

INSTANTIATE_TEST_SUITE_P(Boards, FilterBoards, ::testing::Values("A", "B", "D", "K", "L"));

// The writes lead the play position by "PhysPosDelta" (30 ms by default); the chain adds its 128
// frames. Without the lead the first writes land behind the play position and are heard one
// buffer (2048 frames) later.
TEST_F(VirtualSpeakerFilter, PhysPosDeltaSetsHowFarAheadTheStreamIsWritten) {
    Start();
    struct Case {
        const char *name;
        LONG delta;  // -1: not set
        size_t silence;
    } cases[] = {
        {"default", -1, 1440 + kChainLatencyFrames},
        {"10 ms", 10, 480 + kChainLatencyFrames},
        {"none", 0, 2048 + kChainLatencyFrames},
    };
    for (const Case &c : cases) {
        if (c.delta >= 0) {
            ULONG delta = ULONG(c.delta);
            ASSERT_EQ(AccessSettingsValue(Fdo(), kSettingsWrite, L"Conv", L"PhysPosDelta", REG_BINARY, &delta, 4),
                      STATUS_SUCCESS);
        }
        MakeFilter();
        const WAVEFORMATEX format = Pcm(48000, 16);
        ToneSource source(format);
        const PcmCapture played = Play(1, format, source, 150);
        // Positions come in steps of 8 frames and ticks of 2 ms (96 frames).
        EXPECT_NEAR(double(LeadingSilence(played)), double(c.silence), 96.0 + 8.0) << c.name;
        EXPECT_GT(MatchingFrames(played, LeadingSilence(played), source), 2000u) << c.name;
        link_->Release();
        settings_->Release();
        unit_->Release();
        link_ = nullptr;
        settings_ = nullptr;
        unit_ = nullptr;
    }
}

TEST_F(VirtualSpeakerFilter, TheHeadphoneRecordChangesTheSound) {
    Start();
    MakeFilter();
    const WAVEFORMATEX format = Pcm(48000, 16);
    DolbyHeadphone on = {1, {0, 0, 0}, 1};
    ASSERT_EQ(settings_->HeadphoneParam(kConverterSet, &on), STATUS_SUCCESS);
    ToneSource source(format);
    const PcmCapture played = Play(1, format, source, 200);
    const size_t silence = LeadingSilence(played);
    ASSERT_LT(silence + 4000, played.Frames());
    EXPECT_LT(MatchingFrames(played, silence, source), 64u) << "the room filters change the stream";
    std::vector<int32_t> left;
    for (size_t f = silence; f < played.Frames(); ++f) left.push_back(played.samples[2 * f] >> 16);
    EXPECT_GT(testnodes::Amplitude(left, kToneHz, 48000.0, 2000, left.size()), kAmplitude * 0.05)
        << "the tone still plays";

    // Off again: the next stream passes unchanged.
    DolbyHeadphone off = {0, {0, 0, 0}, 1};
    ASSERT_EQ(settings_->HeadphoneParam(kConverterSet, &off), STATUS_SUCCESS);
    ToneSource again(format);
    const PcmCapture plain = Play(1, format, again, 200);
    EXPECT_EQ(MatchingFrames(plain, LeadingSilence(plain), again), plain.Frames() - LeadingSilence(plain));
}

// The settings operations hand the records to the chain and say whether it took them.
TEST_F(VirtualSpeakerFilter, SettingsReachTheChainAndRefusalsAreInvalidParameter) {
    Start();
    MakeFilter();
    DolbyHeadphone headphone = {1, {0, 0, 0}, 2};
    EXPECT_EQ(settings_->HeadphoneParam(kConverterSet, &headphone), STATUS_SUCCESS);
    DolbyHeadphone readBack = {};
    EXPECT_EQ(settings_->HeadphoneParam(kConverterGet, &readBack), STATUS_SUCCESS);
    EXPECT_EQ(readBack.Enable, 1);
    EXPECT_EQ(readBack.Room, 2u);
    DolbyVirtualSpeaker speaker = {};
    EXPECT_EQ(settings_->VirtualSpeakerParam(kConverterGet, &speaker), STATUS_SUCCESS);
    EXPECT_EQ(speaker.Mode, 6u) << "the chain's default";
    Pl2xParam matrix = {};
    EXPECT_EQ(settings_->MatrixDecoderParam(kConverterGet, &matrix), STATUS_SUCCESS);
    ULONG calvira = 3;
    EXPECT_EQ(settings_->CalviraParam(kConverterSet, &calvira), STATUS_SUCCESS);
    calvira = 0;
    EXPECT_EQ(settings_->CalviraParam(kConverterGet, &calvira), STATUS_SUCCESS);
    EXPECT_EQ(calvira, 3u);
    ChannelLevelRecord levels = {};
    levels.Selector = 1;
    EXPECT_EQ(settings_->ChannelLevelParam(kConverterGet, &levels), STATUS_SUCCESS);
    EXPECT_EQ(levels.Value[0], 1.0f);

    ChannelLevelRecord badKind = {};
    badKind.Selector = 2;
    struct Refusal {
        const char *name;
        NTSTATUS status;
    } refusals[] = {
        {"null headphone record", settings_->HeadphoneParam(kConverterSet, nullptr)},
        {"null calvira value", settings_->CalviraParam(kConverterGet, nullptr)},
        {"level record of kind 2", settings_->ChannelLevelParam(kConverterSet, &badKind)},
        {"verb 3", settings_->HeadphoneParam(3, &headphone)},
        {"verb 0", settings_->MatrixDecoderParam(0, &matrix)},
    };
    for (const Refusal &r : refusals) EXPECT_EQ(r.status, STATUS_INVALID_PARAMETER) << r.name;
}

TEST_F(VirtualSpeakerFilter, InterfacesAnsweredAndRefused) {
    Start();
    MakeFilter();
    const GUID unknownIid = {0x12345678, 0x1, 0x2, {3, 4, 5, 6, 7, 8, 9, 10}};
    struct Case {
        const char *name;
        const GUID *iid;
        bool answered;
    } cases[] = {
        {"IUnknown", &IID_IUnknown, true},
        {"IConverterUnit", &IID_IConverterUnit, true},
        {"the sample-source id", &IID_ISampleSource, true},
        {"IConverterSettings", &IID_IConverterSettings, true},
        {"ISourceLink", &IID_ISourceLink, true},
        {"IConverterManager", &IID_IConverterManager, false},
        {"an unknown id", &unknownIid, false},
    };
    for (const Case &c : cases) {
        PVOID out = reinterpret_cast<PVOID>(1);
        const NTSTATUS status = unit_->QueryInterface(*c.iid, &out);
        EXPECT_EQ(status, c.answered ? STATUS_SUCCESS : STATUS_INVALID_PARAMETER) << c.name;
        EXPECT_EQ(out != nullptr, c.answered) << c.name;
        if (out != nullptr) static_cast<PUNKNOWN>(out)->Release();
    }
    EXPECT_EQ(link_->SetSource(nullptr), STATUS_NOT_IMPLEMENTED) << "callers ignore it";
}

// Run takes one timer slot, Stop and Close give it back; a second Run registers nothing more.
TEST_F(VirtualSpeakerFilter, RunAndStopTakeAndGiveBackOneTimerSlot) {
    Start();
    MakeFilter();
    const ULONG idle = FreeTimerSlots();
    ASSERT_GT(idle, 0u);
    const WAVEFORMATEX format = Pcm(48000, 16);
    ToneSource source(format);
    EXPECT_EQ(Locked([&] { return unit_->Run(); }), STATUS_UNSUCCESSFUL) << "not opened";
    ASSERT_EQ(Locked([&] { return unit_->Open(1, &format); }), STATUS_SUCCESS);
    EXPECT_EQ(Locked([&] { return unit_->Open(1, &format); }), STATUS_UNSUCCESSFUL) << "opened already";
    link_->SetSource(&source);
    EXPECT_EQ(source.References(), 1);
    EXPECT_EQ(FreeTimerSlots(), idle);
    ASSERT_EQ(Locked([&] { return unit_->Run(); }), STATUS_SUCCESS);
    EXPECT_EQ(FreeTimerSlots(), idle - 1);
    EXPECT_EQ(Locked([&] { return unit_->Run(); }), STATUS_SUCCESS);
    EXPECT_EQ(FreeTimerSlots(), idle - 1) << "running already: no second registration";
    scheduler_.Advance(20 * kMillisecond);
    const uint64_t served = source.Served();
    EXPECT_GT(served, 0u);

    ASSERT_EQ(Locked([&] { return unit_->Stop(); }), STATUS_SUCCESS);
    EXPECT_EQ(FreeTimerSlots(), idle);
    scheduler_.Advance(20 * kMillisecond);
    EXPECT_EQ(source.Served(), served) << "a stopped filter reads nothing";
    ASSERT_EQ(Locked([&] { return unit_->Run(); }), STATUS_SUCCESS);
    ASSERT_EQ(Locked([&] { return unit_->Close(); }), STATUS_SUCCESS);
    EXPECT_EQ(FreeTimerSlots(), idle) << "Close stops first";

    // A new source replaces the kept one, which is let go.
    ToneSource next(format);
    link_->SetSource(&next);
    EXPECT_EQ(source.References(), 0);
    EXPECT_EQ(next.References(), 1);
    link_->SetSource(nullptr);
    EXPECT_EQ(next.References(), 0);

    // With every timer slot taken nothing would feed the channel: Run refuses and plays nothing.
    ASSERT_EQ(Locked([&] { return unit_->Open(1, &format); }), STATUS_SUCCESS);
    PeriodicTimerEntry entry = {0, nullptr, [](PVOID, PVOID, PVOID) { return STATUS_SUCCESS; }};
    std::vector<ULONG> taken(idle);
    for (ULONG &index : taken) ASSERT_EQ(timer_->RegisterCallback(&entry, &index), STATUS_SUCCESS);
    card_->controller().ClearCaptures();
    EXPECT_EQ(Locked([&] { return unit_->Run(); }), STATUS_INVALID_PARAMETER);
    scheduler_.Advance(10 * kMillisecond);
    EXPECT_EQ(card_->controller().Capture(Engine::kMultiPlay).Frames(), 0u) << "the channel was stopped again";
    for (ULONG index : taken) timer_->UnregisterCallback(index);
    EXPECT_EQ(Locked([&] { return unit_->Run(); }), STATUS_SUCCESS);
}

// A stream format whose block align claims far more bytes than its channels need: one read never
// asks for more than the staging buffer holds.
TEST_F(VirtualSpeakerFilter, AReadNeverAsksForMoreThanTheStagingBufferHolds) {
    Start();
    MakeFilter();
    WAVEFORMATEX format = Pcm(48000, 16);
    format.nBlockAlign = 60000;
    ToneSource source(format);
    ASSERT_EQ(Locked([&] { return unit_->Open(1, &format); }), STATUS_SUCCESS);
    link_->SetSource(&source);
    ASSERT_EQ(Locked([&] { return unit_->Run(); }), STATUS_SUCCESS);
    scheduler_.Advance(20 * kMillisecond);
    EXPECT_GT(source.LargestRead(), 0u);
    EXPECT_LE(source.LargestRead(), 0x50000u);
    Locked([&] { unit_->Close(); });
    link_->SetSource(nullptr);
}

// The playback channel of the converter's kind is one: while the filter holds it another user
// cannot open it, and after Close it can.
TEST_F(VirtualSpeakerFilter, CloseGivesTheChannelBack) {
    Start();
    MakeFilter();
    PCONVERTERUNIT second = nullptr;
    ASSERT_EQ(CreateVirtualSpeakerFilter(Record()->Adapter, &unitLock_, mutex_, timer_, kConverterChannelKind, &second),
              STATUS_SUCCESS);
    const WAVEFORMATEX format = Pcm(48000, 16);
    ASSERT_EQ(Locked([&] { return unit_->Open(2, &format); }), STATUS_SUCCESS);
    EXPECT_EQ(Locked([&] { return second->Open(2, &format); }), STATUS_UNSUCCESSFUL) << "the channel is busy";
    ASSERT_EQ(Locked([&] { return unit_->Close(); }), STATUS_SUCCESS);
    EXPECT_EQ(Locked([&] { return second->Open(2, &format); }), STATUS_SUCCESS);
    EXPECT_EQ(Locked([&] { return second->Close(); }), STATUS_SUCCESS);
    second->Release();
}

// An Open that fails after it got the channel gives everything back: the same filter opens again.
TEST_F(VirtualSpeakerFilter, AFailedOpenLeavesTheFilterReadyToOpenAgain) {
    Start();
    MakeFilter();
    const uint64_t rings = km::pool::LiveBlocks(kVirtualSpeakerFilterPoolTag);
    // 100 channels need a DMA buffer larger than a channel has.
    const WAVEFORMATEX huge = Pcm(48000, 16, 100);
    EXPECT_EQ(Locked([&] { return unit_->Open(1, &huge); }), STATUS_INSUFFICIENT_RESOURCES);
    EXPECT_EQ(km::pool::LiveBlocks(kVirtualSpeakerFilterPoolTag), rings);
    const WAVEFORMATEX format = Pcm(48000, 16);
    ToneSource source(format);
    const PcmCapture played = Play(1, format, source, 100);
    EXPECT_GT(MatchingFrames(played, LeadingSilence(played), source), 2000u);
    EXPECT_EQ(Locked([&] { return unit_->Open(0, &format); }), STATUS_UNSUCCESSFUL) << "speed 0";
    EXPECT_EQ(Locked([&] { return unit_->Open(1, nullptr); }), STATUS_UNSUCCESSFUL) << "no format";
}

TEST_F(VirtualSpeakerFilter, CreationRefusesMissingArguments) {
    Start();
    PCONVERTERUNIT unit = reinterpret_cast<PCONVERTERUNIT>(1);
    struct Case {
        const char *name;
        PADAPTERCOMMON adapter;
        PKSPIN_LOCK lock;
        PKMUTEX mutex;
        PPERIODICTIMER timer;
    } cases[] = {
        {"no adapter", nullptr, &unitLock_, mutex_, timer_},
        {"no unit lock", Record()->Adapter, nullptr, mutex_, timer_},
        {"no mutex", Record()->Adapter, &unitLock_, nullptr, timer_},
        {"no timer", Record()->Adapter, &unitLock_, mutex_, nullptr},
    };
    for (const Case &c : cases) {
        EXPECT_EQ(CreateVirtualSpeakerFilter(c.adapter, c.lock, c.mutex, c.timer, kConverterChannelKind, &unit),
                  STATUS_INSUFFICIENT_RESOURCES)
            << c.name;
        EXPECT_EQ(unit, nullptr) << c.name;
    }
    EXPECT_EQ(km::pool::LiveBlocks(kVirtualSpeakerFilterPoolTag), 0u);
}

// A filter released while it plays stops first; then the device goes away and nothing of the
// filter, its chain or its converter is left.
TEST_F(VirtualSpeakerFilter, NothingIsLeftAfterReleaseAndRemoval) {
    const uint64_t mark = km::pool::Mark();
    Start();
    MakeFilter();
    const ULONG idle = FreeTimerSlots();
    const WAVEFORMATEX format = Pcm(96000, 24);
    ToneSource source(format);
    ASSERT_EQ(Locked([&] { return unit_->Open(2, &format); }), STATUS_SUCCESS);
    link_->SetSource(&source);
    ASSERT_EQ(Locked([&] { return unit_->Run(); }), STATUS_SUCCESS);
    scheduler_.Advance(10 * kMillisecond);
    EXPECT_GT(km::pool::LiveBlocks(kVirtualSpeakerFilterPoolTag), 0u);
    link_->Release();
    settings_->Release();
    link_ = nullptr;
    settings_ = nullptr;
    Locked([&] { unit_->Release(); });
    unit_ = nullptr;
    EXPECT_EQ(source.References(), 0);
    EXPECT_EQ(FreeTimerSlots(), idle);
    scheduler_.Advance(10 * kMillisecond);
    EXPECT_EQ(km::pool::LiveBlocks(kVirtualSpeakerFilterPoolTag), 0u);
    DropFilter();
    ASSERT_EQ(Remove(), STATUS_SUCCESS);
    EXPECT_EQ(km::pool::LeakReport(mark), "");
}

}  // namespace
}  // namespace miniportstest
