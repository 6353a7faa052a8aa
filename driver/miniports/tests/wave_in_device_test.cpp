// The wave-in device on the started driver: installed under "WaveInMiniport", recording what the
// analog engine plays (its first two channels, with the wave-in level and mute), 48 kHz silence
// while nothing plays, its private property set, and blocks larger than its staging buffers.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <optional>
#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#include "booted_card_fixture.h"
#include "klevra_control.h"
#include "km/control.h"
#include "machine/card/card.h"
#include "machine/wide_text.h"
#include "periodic_timer.h"
#include "portcls/audio_stack.h"
#include "record_mixer.h"
#include "signal_measure.h"
#include "stereo_intersection_check.h"
#include "wave_in_stream.h"

namespace {

using machine::kMillisecond;
using miniportstest::ExpectStereoIntersection;
using miniportstest::StereoIntersection;

const double kLeftHz = 440.0;
const double kRightHz = 1000.0;
const double kCentreHz = 3000.0;
const double kToneLevel = 0.25;  // of full scale

// KS node ids of the wave-in topology, in build order.
const ULONG kLevelNode = 0;
const ULONG kMuteNode = 1;
const ULONG kRecordSelectNode = 2;

std::vector<std::string> Names(const std::vector<pcsim::Subdevice> &all) {
    std::vector<std::string> names;
    for (const pcsim::Subdevice &s : all) names.push_back(machine::Utf16ToUtf8(s.name));
    return names;
}

class WaveInDevice : public miniportstest::BootedCard {
protected:
    ~WaveInDevice() override {
        capture_.reset();
        render_.reset();
        waveIn_.reset();
        topology_.reset();
        analog_.reset();
    }

    static KSDATAFORMAT_WAVEFORMATEX CaptureFormat(ULONG rate, USHORT bits) {
        KSDATAFORMAT_WAVEFORMATEX f = PcmFormat(2, rate);
        f.WaveFormatEx.wBitsPerSample = bits;
        f.WaveFormatEx.nBlockAlign = USHORT(2 * bits / 8);
        f.WaveFormatEx.nAvgBytesPerSec = rate * f.WaveFormatEx.nBlockAlign;
        return f;
    }

    // The engine at 48 kHz with the wave-in device wanted.
    void BootWithWaveIn(ULONG speakerConfig = 0, ULONG engineBits = 16) {
        if (speakerConfig != 0) Preset(u"SpeakerConfig", speakerConfig);
        Preset(u"SpDigitalOut", 0);
        Preset(u"OutputFormat", 48000);
        Preset(u"PcmBitDepth", engineBits);
        Preset(u"WaveInMiniport", 1);
        ASSERT_EQ(Boot(), STATUS_SUCCESS);
        analog_ = OpenFilter(u"AA_Wave");
        waveIn_ = OpenFilter(u"WI_Wave");
        topology_ = OpenFilter(u"WI_Topology");
        ASSERT_NE(analog_, nullptr);
        ASSERT_NE(waveIn_, nullptr);
        ASSERT_NE(topology_, nullptr);
    }

    // Plays tones on the analog render pin: left, right and (with six channels) a centre tone.
    void Play(USHORT channels) {
        const KSDATAFORMAT_WAVEFORMATEX f = PcmFormat(channels, 48000);
        ASSERT_EQ(analog_->OpenPin(RenderPin(*analog_), &f.DataFormat, &render_), STATUS_SUCCESS);
        auto frame = std::make_shared<ULONGLONG>(0);
        render_->SetRenderSource([channels, frame](BYTE *data, ULONG bytes) {
            auto *s = reinterpret_cast<SHORT *>(data);
            for (ULONG i = 0; i + channels <= bytes / 2; i += channels, ++*frame) {
                const double t = double(*frame) / 48000.0;
                for (USHORT c = 0; c < channels; ++c) s[i + c] = 0;
                s[i] = SHORT(kToneLevel * 32767 * std::sin(2 * testnodes::kPi * kLeftHz * t));
                s[i + 1] = SHORT(kToneLevel * 32767 * std::sin(2 * testnodes::kPi * kRightHz * t));
                if (channels >= 3) s[i + 2] = SHORT(kToneLevel * 32767 * std::sin(2 * testnodes::kPi * kCentreHz * t));
            }
            return bytes;
        });
        ASSERT_EQ(render_->SetState(KSSTATE_PAUSE), STATUS_SUCCESS);
        ASSERT_EQ(render_->SetState(KSSTATE_RUN), STATUS_SUCCESS);
    }

    NTSTATUS StartCapture(ULONG rate, USHORT bits = 16) {
        const KSDATAFORMAT_WAVEFORMATEX f = CaptureFormat(rate, bits);
        NTSTATUS status = waveIn_->OpenPin(kCapturePin, &f.DataFormat, &capture_);
        if (!NT_SUCCESS(status)) return status;
        capture_->SetCaptureSink([sink = StereoSink(&left_, &right_), bits](const BYTE *data, ULONG bytes) {
            if (bits == 16) sink(data, bytes);
        });
        status = capture_->SetState(KSSTATE_PAUSE);
        if (NT_SUCCESS(status)) status = capture_->SetState(KSSTATE_RUN);
        return status;
    }

    NTSTATUS SetNode(ULONG id, ULONG node, LONG channel, LONG value) {
        ULONG size = sizeof(value);
        return topology_->NodeProperty(KSPROPSETID_Audio, id, KSPROPERTY_TYPE_SET, node, &channel, sizeof(channel),
                                       &value, &size);
    }

    void Run(ULONG ms) { scheduler_.Advance(ms * kMillisecond); }

    static const ULONG kCapturePin = 0;
    std::unique_ptr<pcsim::KsFilter> analog_, waveIn_, topology_;
    std::unique_ptr<pcsim::KsPin> render_, capture_;
    std::vector<int> left_, right_;
};

// ---- Installation

struct InstallCase {
    const char *name;
    std::optional<ULONG> setting;
    bool installed;
};

class WaveInInstall : public WaveInDevice, public ::testing::WithParamInterface<InstallCase> {};

TEST_P(WaveInInstall, InstallsOnlyWhenItsSettingAsksForIt) {
    const InstallCase &c = GetParam();
    if (c.setting) Preset(u"WaveInMiniport", *c.setting);
    ASSERT_EQ(Boot(), STATUS_SUCCESS);
    const std::vector<std::string> names = Names(pcsim::ListSubdevices(Fdo()));
    EXPECT_EQ(std::find(names.begin(), names.end(), "WI_Topology") != names.end(), c.installed);
    EXPECT_EQ(std::find(names.begin(), names.end(), "WI_Wave") != names.end(), c.installed);
    EXPECT_EQ(Record()->WavePort[kDeviceSlotWaveIn] != nullptr, c.installed);
    EXPECT_EQ(Record()->MiniportInternal[kDeviceSlotWaveIn] != nullptr, c.installed);
    bool joined = false;
    for (const pcsim::PhysicalConnection &p : pcsim::ListPhysicalConnections(Fdo()))
        joined |= p.fromSubdevice == u"WI_Topology" && p.fromPin == 0 && p.toSubdevice == u"WI_Wave" && p.toPin == 1;
    EXPECT_EQ(joined, c.installed) << "the topology's capture bridge feeds the wave filter's bridge";
}

INSTANTIATE_TEST_SUITE_P(Settings, WaveInInstall,
                         ::testing::Values(InstallCase{"Missing", std::nullopt, false}, InstallCase{"Zero", 0, false},
                                           InstallCase{"One", 1, true}, InstallCase{"Seven", 7, true}),
                         [](const auto &info) { return std::string(info.param.name); });

// ---- Formats

// The capture pin's answer to a client range: the smaller maxima of the two ranges in an
// extensible stereo PCM format, its size first when asked with no buffer. On XP the DirectSound
// form is the 90-byte one with a plain PCM format.
struct IntersectCase {
    const char *name;
    machine::OsVersion os;
    StereoIntersection want;  // the client range's maxima are the rate and bits wanted
};

class WaveInIntersection : public WaveInDevice, public ::testing::WithParamInterface<IntersectCase> {};

TEST_P(WaveInIntersection, AnswersTheSmallerMaximaInTheSizeItReports) {
    const IntersectCase &c = GetParam();
    Os(c.os);
    BootWithWaveIn();
    IMiniportWaveCyclic *miniport = nullptr;
    ASSERT_EQ(pcsim::MiniportOf(Fdo(), u"WI_Wave")
                  ->QueryInterface(IID_IMiniportWaveCyclic, reinterpret_cast<PVOID *>(&miniport)),
              STATUS_SUCCESS);
    const KSPIN_DESCRIPTOR &pin = waveIn_->Descriptor()->Pins[kCapturePin].KsPinDescriptor;
    ASSERT_EQ(pin.DataRangesCount, 2u);
    PKSDATARANGE mine = pin.DataRanges[c.want.dsound ? 1 : 0];
    KSDATARANGE_AUDIO client = *reinterpret_cast<PKSDATARANGE_AUDIO>(mine);
    client.MaximumSampleFrequency = c.want.rate;
    client.MaximumBitsPerSample = c.want.bits;
    ExpectStereoIntersection(miniport, client, mine, c.want);

    // A range without audio limits has nothing to take the maxima from.
    ULONG size = 0;
    std::vector<BYTE> out(200, 0xEE);
    KSDATARANGE plain = client.DataRange;
    plain.FormatSize = sizeof(KSDATARANGE);
    EXPECT_EQ(miniport->DataRangeIntersection(0, &plain, mine, ULONG(out.size()), out.data(), &size), STATUS_NO_MATCH);
    // Only audio PCM ranges are answered; a wildcard is refused too.
    KSDATARANGE_AUDIO wildcard = client;
    wildcard.DataRange.SubFormat = KSDATAFORMAT_SUBTYPE_WILDCARD;
    EXPECT_EQ(miniport->DataRangeIntersection(0, &wildcard.DataRange, mine, ULONG(out.size()), out.data(), &size),
              STATUS_INVALID_PARAMETER);
    wildcard = client;
    wildcard.DataRange.MajorFormat = KSDATAFORMAT_TYPE_WILDCARD;
    EXPECT_EQ(miniport->DataRangeIntersection(0, &wildcard.DataRange, mine, ULONG(out.size()), out.data(), &size),
              STATUS_INVALID_PARAMETER);
    miniport->Release();
}

INSTANTIATE_TEST_SUITE_P(
    Ranges, WaveInIntersection,
    ::testing::Values(
        IntersectCase{"Seven_96k24", machine::OsVersion::kSeven, {false, 104, 0xFFFE, 24, 96000, 24}},
        IntersectCase{"Seven_48k16", machine::OsVersion::kSeven, {false, 104, 0xFFFE, 16, 48000, 16}},
        IntersectCase{"Seven_DirectSound", machine::OsVersion::kSeven, {true, 112, 0xFFFE, 24, 96000, 24}},
        IntersectCase{"Xp_96k24", machine::OsVersion::kXp, {false, 104, 0xFFFE, 16, 96000, 24}},
        IntersectCase{"Xp_DirectSound", machine::OsVersion::kXp, {true, 90, WAVE_FORMAT_PCM, 0, 44100, 32}}),
    [](const auto &info) { return std::string(info.param.name); });

// ---- Recording what plays

// The wave-in capture records the engine's first two channels as the card plays them, through the
// wave-in level: a quieter level scales both sides, a muted side is silent, the other side keeps
// its tone. The centre channel of a six-channel stream never reaches the recording.
struct LevelCase {
    const char *name;
    ULONG engineBits;
    USHORT channels;
    LONG level;  // 16.16 dB, both sides
    bool muteLeft;
    double leftGain, rightGain;
};

const double kMinus6dB = 0.501187233627272;   // 10^(-6/20)
const double kMinus45dB = 0.005623413251903;  // 10^(-45/20)

class WaveInLoopback : public WaveInDevice, public ::testing::WithParamInterface<LevelCase> {};

TEST_P(WaveInLoopback, RecordsTheFirstTwoChannelsThatTheCardPlays) {
    const LevelCase &c = GetParam();
    // Six channels play on 5.1 speakers, so that the centre has a channel of its own.
    BootWithWaveIn(c.channels == 6 ? 6 : 0, c.engineBits);
    ASSERT_EQ(SetNode(KSPROPERTY_AUDIO_VOLUMELEVEL, kLevelNode, -1, c.level), STATUS_SUCCESS);
    if (c.muteLeft) {
        ASSERT_EQ(SetNode(KSPROPERTY_AUDIO_MUTE, kMuteNode, 0, 1), STATUS_SUCCESS);
    }
    Play(c.channels);
    ASSERT_EQ(StartCapture(48000), STATUS_SUCCESS);
    card_->controller().ClearCaptures();
    Run(600);

    const std::vector<int> playedLeft = Played(0), playedRight = Played(1);
    ASSERT_GT(playedLeft.size(), 24000u);
    ASSERT_GT(left_.size(), 24000u) << "the capture ran for the time the machine ran";
    const size_t pFrom = playedLeft.size() / 2, pTo = playedLeft.size();
    const size_t from = left_.size() / 2, to = left_.size();
    const double playedL = testnodes::Amplitude(playedLeft, kLeftHz, 48000, pFrom, pTo);
    const double playedR = testnodes::Amplitude(playedRight, kRightHz, 48000, pFrom, pTo);
    ASSERT_GT(playedL, 1000.0) << "the card plays the left tone";
    ASSERT_GT(playedR, 1000.0) << "the card plays the right tone";
    if (c.channels == 6) {
        ASSERT_GT(testnodes::Amplitude(Played(2), kCentreHz, 48000, pFrom, pTo), 1000.0) << "the card plays the centre";
    }

    const double recordedL = testnodes::Amplitude(left_, kLeftHz, 48000, from, to);
    const double recordedR = testnodes::Amplitude(right_, kRightHz, 48000, from, to);
    EXPECT_NEAR(recordedL, playedL * c.leftGain, playedL * 0.02 + 2.0);
    EXPECT_NEAR(recordedR, playedR * c.rightGain, playedR * 0.02 + 2.0);
    EXPECT_LT(testnodes::Amplitude(left_, kRightHz, 48000, from, to), playedR * 0.01 + 2.0) << "sides kept apart";
    EXPECT_LT(testnodes::Amplitude(left_, kCentreHz, 48000, from, to), 2.0) << "the centre is not recorded";
    EXPECT_LT(testnodes::Amplitude(right_, kCentreHz, 48000, from, to), 2.0) << "the centre is not recorded";
    if (c.muteLeft) {
        int loudest = 0;
        for (size_t i = from; i < to; ++i) loudest = std::max(loudest, std::abs(left_[i]));
        EXPECT_EQ(loudest, 0) << "a muted side records zeros";
    }
}

INSTANTIATE_TEST_SUITE_P(
    Levels, WaveInLoopback,
    ::testing::Values(LevelCase{"Engine16_Stereo_0dB", 16, 2, 0, false, 1.0, 1.0},
                      LevelCase{"Engine32_Stereo_0dB", 32, 2, 0, false, 1.0, 1.0},
                      LevelCase{"Engine16_Six_0dB", 16, 6, 0, false, 1.0, 1.0},
                      LevelCase{"Engine32_Six_minus6dB", 32, 6, -6 * 0x10000, false, kMinus6dB, kMinus6dB},
                      LevelCase{"Engine16_Stereo_minus6dB", 16, 2, -6 * 0x10000, false, kMinus6dB, kMinus6dB},
                      LevelCase{"Engine32_Stereo_LeftMuted", 32, 2, 0, true, 0.0, 1.0},
                      LevelCase{"Engine16_Stereo_minus45dB", 16, 2, LONG(0xFFD30000), false, kMinus45dB, kMinus45dB}),
    [](const auto &info) { return std::string(info.param.name); });

// The capture stream's buffer holds 2048 frames of its format, but 3072 bytes on the systems of
// operating-system levels 5 (WDM 1.00 only) and 6 (a PortCls without port events); either way it
// records at the clock's pace.
struct SystemBufferCase {
    const char *name;
    machine::OsVersion os;
    LONG level;
    ULONG bufferBytes;
};

class WaveInBufferOnSystem : public WaveInDevice, public ::testing::WithParamInterface<SystemBufferCase> {};

TEST_P(WaveInBufferOnSystem, TheCaptureBufferIs2048FramesOr3072BytesOnTheOldestSystems) {
    const SystemBufferCase &c = GetParam();
    Os(c.os);
    BootWithWaveIn();
    ASSERT_EQ(GetOsVersionLevel(), c.level);
    ASSERT_EQ(StartCapture(48000), STATUS_SUCCESS);
    EXPECT_EQ(capture_->Dma()->AllocatedBufferSize(), c.bufferBytes);
    EXPECT_EQ(capture_->Dma()->BufferSize(), c.bufferBytes);
    capture_->StartClock(5 * kMillisecond);
    Run(500);
    EXPECT_NEAR(double(capture_->BytesMoved()) / (48000 * 4.0), 0.5, 0.02) << "seconds recorded";
}

INSTANTIATE_TEST_SUITE_P(Systems, WaveInBufferOnSystem,
                         ::testing::Values(SystemBufferCase{"Windows98First", machine::OsVersion::kNinetyEightFirst, 6, 3072},
                                           SystemBufferCase{"Windows98", machine::OsVersion::kNinetyEight, 5, 3072},
                                           SystemBufferCase{"Windows2000", machine::OsVersion::kTwoThousand, 3, 8192},
                                           SystemBufferCase{"Seven", machine::OsVersion::kSeven, 1, 8192}),
                         [](const auto &info) { return std::string(info.param.name); });

// While nothing plays, a running capture gets 48 kHz silence at the pace of the clock; at another
// rate it gets that silence converted.
class WaveInSilence : public WaveInDevice, public ::testing::WithParamInterface<ULONG> {};

TEST_P(WaveInSilence, WithNothingPlayingTheCaptureRecordsSilenceAtTheClocksPace) {
    const ULONG rate = GetParam();
    BootWithWaveIn();
    ASSERT_EQ(StartCapture(rate), STATUS_SUCCESS);
    capture_->StartClock(5 * kMillisecond);
    Run(1000);
    const double seconds = double(capture_->BytesMoved()) / (rate * 4.0);
    EXPECT_NEAR(seconds, 1.0, 0.03) << "one second of frames in one second";
    ASSERT_FALSE(left_.empty());
    for (size_t i = 0; i < left_.size(); ++i) {
        ASSERT_EQ(left_[i], 0) << i;
        ASSERT_EQ(right_[i], 0) << i;
    }
}

INSTANTIATE_TEST_SUITE_P(Rates, WaveInSilence, ::testing::Values(48000u, 44100u, 96000u),
                         [](const auto &info) { return std::to_string(info.param); });

// The silence runs on the card's periodic timer only while a capture runs: once playback ends the
// running capture moves on in silence, and without a capture no timer slot stays taken.
TEST_F(WaveInDevice, SilenceResumesWhenPlaybackEndsAndHoldsNoTimerSlotForNobody) {
    BootWithWaveIn();
    PPERIODICTIMER timer = nullptr;
    ASSERT_EQ(Record()->Timer->QueryInterface(IID_IPeriodicTimer, reinterpret_cast<PVOID *>(&timer)), STATUS_SUCCESS);
    const size_t idle = FreeSlots(timer);

    Play(2);
    Run(100);
    render_.reset();
    Run(50);
    EXPECT_EQ(FreeSlots(timer), idle) << "no slot held for silence that nobody records";

    Play(2);
    ASSERT_EQ(StartCapture(48000), STATUS_SUCCESS);
    capture_->StartClock(5 * kMillisecond);
    Run(300);
    render_.reset();
    Run(50);
    const size_t played = left_.size();
    Run(500);
    EXPECT_NEAR(double(left_.size() - played), 24000.0, 480.0) << "half a second of frames after playback";
    for (size_t i = played; i < left_.size(); ++i) ASSERT_EQ(left_[i], 0) << i;
    timer->Release();
}

// Every timer slot that playback and a wave-in capture take is given back once both have closed,
// whichever of them starts, pauses or ends first.
struct SlotOrderCase {
    const char *name;
    const char *steps;  // P play, p playback ends, C capture runs, S capture pauses, R it runs again, c it closes
};

class WaveInTimerSlots : public WaveInDevice, public ::testing::WithParamInterface<SlotOrderCase> {};

TEST_P(WaveInTimerSlots, AreAllGivenBackWhenPlaybackAndCaptureHaveClosed) {
    BootWithWaveIn();
    PPERIODICTIMER timer = nullptr;
    ASSERT_EQ(Record()->Timer->QueryInterface(IID_IPeriodicTimer, reinterpret_cast<PVOID *>(&timer)), STATUS_SUCCESS);
    // The start's delayed endpoint writes leave the timer after their delay.
    Run(3000);
    ASSERT_EQ(FreeSlots(timer), size_t(kPeriodicTimerSlots)) << "nothing holds a slot before anything plays or records";

    for (const char *step = GetParam().steps; *step != 0; ++step) {
        switch (*step) {
        case 'P': Play(2); break;
        case 'p': render_.reset(); break;
        case 'C': ASSERT_EQ(StartCapture(48000), STATUS_SUCCESS); break;
        case 'S': ASSERT_EQ(capture_->SetState(KSSTATE_PAUSE), STATUS_SUCCESS); break;
        case 'R': ASSERT_EQ(capture_->SetState(KSSTATE_RUN), STATUS_SUCCESS); break;
        case 'c': capture_.reset(); break;
        }
        Run(200);
        // While the capture runs, silence or playback keeps one slot; a paused capture alone holds none.
        const bool playing = render_ != nullptr;
        const bool recording = capture_ != nullptr && capture_->State() == KSSTATE_RUN;
        EXPECT_EQ(FreeSlots(timer), size_t(kPeriodicTimerSlots) - ((playing || recording) ? 1 : 0))
            << "after " << *step;
    }
    Run(3000);
    EXPECT_EQ(FreeSlots(timer), size_t(kPeriodicTimerSlots));
    timer->Release();
}

INSTANTIATE_TEST_SUITE_P(Orders, WaveInTimerSlots,
                         ::testing::Values(SlotOrderCase{"CaptureClosesFirst", "PCcp"},
                                           SlotOrderCase{"PlaybackEndsFirst", "PCpc"},
                                           SlotOrderCase{"CaptureAfterPlayback", "PpCc"},
                                           SlotOrderCase{"PlaybackDuringCapture", "CPpc"},
                                           SlotOrderCase{"CaptureOutlivesTwoPlaybacks", "CPpPpc"},
                                           SlotOrderCase{"PausedWhilePlaying", "PCSRcp"},
                                           SlotOrderCase{"PausedAfterPlayback", "PCpSRSc"}),
                         [](const auto &info) { return std::string(info.param.name); });

// One capture at a time; the second is refused and the first goes on.
TEST_F(WaveInDevice, ASecondCaptureIsRefused) {
    BootWithWaveIn();
    ASSERT_EQ(StartCapture(48000), STATUS_SUCCESS);
    const KSDATAFORMAT_WAVEFORMATEX f = CaptureFormat(48000, 16);
    std::unique_ptr<pcsim::KsPin> second;
    EXPECT_NE(waveIn_->OpenPin(kCapturePin, &f.DataFormat, &second), STATUS_SUCCESS);
    capture_.reset();
    EXPECT_EQ(StartCapture(48000), STATUS_SUCCESS) << "the pin is free again once closed";
}

// Everything the device allocated while it recorded what played goes with the device.
TEST_F(WaveInDevice, RemovalLeavesNothingAllocated) {
    const uint64_t mark = km::pool::Mark();
    BootWithWaveIn();
    Play(2);
    ASSERT_EQ(StartCapture(48000), STATUS_SUCCESS);
    Run(100);
    EXPECT_FALSE(left_.empty());
    capture_.reset();
    render_.reset();
    waveIn_.reset();
    topology_.reset();
    analog_.reset();
    ASSERT_EQ(Remove(), STATUS_SUCCESS);
    EXPECT_EQ(km::pool::LeakReport(mark), "");
}

// ---- Oversized blocks

// A consumer of the loopback buffer that keeps every block and the last format it is handed.
struct KeepingConsumer {
    RecordConsumer consumer;
    std::vector<BYTE> data;
    ULONG largest = 0;
    WAVEFORMATEX format = {};
    static void OnData(RecordConsumer *c, PUCHAR data, ULONG bytes) {
        auto *self = reinterpret_cast<KeepingConsumer *>(c);
        self->data.insert(self->data.end(), data, data + bytes);
        self->largest = std::max(self->largest, bytes);
    }
    static NTSTATUS OnFormatChange(RecordConsumer *c, PWAVEFORMATEX format) {
        reinterpret_cast<KeepingConsumer *>(c)->format = *format;
        return STATUS_SUCCESS;
    }
};
const RecordConsumerRoutines kKeepingRoutines = {KeepingConsumer::OnData, KeepingConsumer::OnFormatChange};

LONG Sample24(const BYTE *p) {
    return LONG(ULONG(p[0]) << 8 | ULONG(p[1]) << 16 | ULONG(p[2]) << 24) >> 8;
}

class WaveInLoopbackBuffer : public WaveInDevice {
protected:
    void SetUp() override {
        BootWithWaveIn();
        ASSERT_EQ(Record()->MiniportInternal[kDeviceSlotWaveIn]->QueryInterface(IID_IRenderMonitor,
                                                                                reinterpret_cast<PVOID *>(&monitor_)),
                  STATUS_SUCCESS);
        ASSERT_EQ(monitor_->QueryInterface(IID_IRecordMixer, reinterpret_cast<PVOID *>(&mixer_)), STATUS_SUCCESS);
    }
    void TearDown() override {
        if (mixer_ != nullptr) mixer_->Release();
        if (monitor_ != nullptr) monitor_->Release();
    }
    NTSTATUS WriteAtDispatch(void *data, ULONG bytes) {
        KIRQL old;
        KeRaiseIrql(DISPATCH_LEVEL, &old);
        const NTSTATUS status = monitor_->WriteData(data, bytes);
        KeLowerIrql(old);
        return status;
    }
    PRENDERMONITOR monitor_ = nullptr;
    PRECORDMIXER mixer_ = nullptr;
};

// An output stream of six 24-bit channels: consumers are told of two 24-bit channels (block align
// 6). A block far larger than the loopback's 64 KB staging buffer and than the stream's work
// buffer reaches every consumer whole, in pieces that fit, and the capture's buffer ends with its
// newest frames, converted to the pin's 16 bits. When the output stream goes, consumers are told
// of the 48 kHz silence format again.
TEST_F(WaveInLoopbackBuffer, BlocksLargerThanTheStagingBuffersArriveWholeInPieces) {
    ASSERT_EQ(StartCapture(48000), STATUS_SUCCESS);
    KeepingConsumer keeper;
    keeper.consumer = {&kKeepingRoutines, nullptr};
    ASSERT_EQ(mixer_->RegisterConsumer(&keeper.consumer, &keeper.format), STATUS_SUCCESS);
    EXPECT_EQ(keeper.format.wFormatTag, 0x7778) << "no output stream yet";
    EXPECT_EQ(keeper.format.nSamplesPerSec, 48000u);
    EXPECT_EQ(keeper.format.wBitsPerSample, 16);

    const USHORT channels = 6;
    WAVEFORMATEX source = {WAVE_FORMAT_PCM, channels, 48000, 48000 * 3 * channels, USHORT(3 * channels), 24, 0};
    ASSERT_EQ(monitor_->SetFormat(&source), STATUS_SUCCESS);
    EXPECT_EQ(keeper.format.wFormatTag, WAVE_FORMAT_PCM);
    EXPECT_EQ(keeper.format.nChannels, 2);
    EXPECT_EQ(keeper.format.wBitsPerSample, 24);
    EXPECT_EQ(keeper.format.nBlockAlign, 6);
    EXPECT_EQ(keeper.format.nAvgBytesPerSec, 48000u * 6);

    // 40000 frames: 720000 bytes, 240000 after the reduction.
    const ULONG frames = 40000;
    std::vector<BYTE> block(size_t(frames) * channels * 3);
    auto value = [](ULONG f, ULONG c) { return LONG((f * 131 + c * 100000) % 0x1000000) - 0x800000; };
    for (ULONG f = 0; f < frames; ++f)
        for (ULONG c = 0; c < channels; ++c) {
            const LONG v = value(f, c);
            BYTE *p = &block[(size_t(f) * channels + c) * 3];
            p[0] = BYTE(v);
            p[1] = BYTE(v >> 8);
            p[2] = BYTE(v >> 16);
        }
    ASSERT_EQ(WriteAtDispatch(block.data(), ULONG(block.size())), STATUS_SUCCESS);

    ASSERT_EQ(keeper.data.size(), size_t(frames) * 6);
    EXPECT_LE(keeper.largest, kTimedCopyStagingBytes);
    for (ULONG f = 0; f < frames; ++f) {
        ASSERT_EQ(Sample24(&keeper.data[size_t(f) * 6]), value(f, 0)) << f;
        ASSERT_EQ(Sample24(&keeper.data[size_t(f) * 6 + 3]), value(f, 1)) << f;
    }

    // The capture's buffer holds the newest frames, the newest just before its position.
    IDmaChannel *dma = capture_->Dma();
    ULONG position = 0;
    ASSERT_EQ(capture_->Stream()->GetPosition(&position), STATUS_SUCCESS);
    const ULONG ringFrames = dma->BufferSize() / 4;
    ASSERT_GT(ringFrames, 0u);
    ASSERT_LT(ringFrames, frames);
    const SHORT *ring = static_cast<const SHORT *>(dma->SystemAddress());
    for (ULONG back = 1; back <= ringFrames; ++back) {
        const ULONG at = (position / 4 + ringFrames - back) % ringFrames;
        const ULONG f = frames - back;
        ASSERT_EQ(ring[2 * at], SHORT(value(f, 0) >> 8)) << back;
        ASSERT_EQ(ring[2 * at + 1], SHORT(value(f, 1) >> 8)) << back;
    }

    WAVEFORMATEX gone = source;
    gone.wFormatTag = 0x7778;
    ASSERT_EQ(monitor_->SetFormat(&gone), STATUS_SUCCESS);
    EXPECT_EQ(keeper.format.wFormatTag, 0x7778);
    EXPECT_EQ(keeper.format.nChannels, 2);
    EXPECT_EQ(keeper.format.nSamplesPerSec, 48000u);
    EXPECT_EQ(keeper.format.wBitsPerSample, 16);
    ASSERT_EQ(mixer_->UnregisterConsumer(&keeper.consumer), STATUS_SUCCESS);
}

// An output format of one channel has no pair to keep: nothing is handed on.
TEST_F(WaveInLoopbackBuffer, AnOutputOfFewerThanTwoChannelsDeliversNothing) {
    KeepingConsumer keeper;
    keeper.consumer = {&kKeepingRoutines, nullptr};
    ASSERT_EQ(mixer_->RegisterConsumer(&keeper.consumer, &keeper.format), STATUS_SUCCESS);
    WAVEFORMATEX mono = {WAVE_FORMAT_PCM, 1, 48000, 96000, 2, 16, 0};
    ASSERT_EQ(monitor_->SetFormat(&mono), STATUS_SUCCESS);
    std::vector<SHORT> block(480, 1234);
    EXPECT_EQ(WriteAtDispatch(block.data(), ULONG(block.size() * 2)), STATUS_INVALID_PARAMETER);
    EXPECT_TRUE(keeper.data.empty());
    ASSERT_EQ(mixer_->UnregisterConsumer(&keeper.consumer), STATUS_SUCCESS);
}

// Thirty-two consumers at most (the capture stream holds one); one registration per consumer.
TEST_F(WaveInLoopbackBuffer, ConsumerSlotsAreBounded) {
    ASSERT_EQ(StartCapture(48000), STATUS_SUCCESS);
    std::vector<KeepingConsumer> keepers(32);
    WAVEFORMATEX format = {};
    for (size_t i = 0; i < 31; ++i) {
        keepers[i].consumer = {&kKeepingRoutines, nullptr};
        ASSERT_EQ(mixer_->RegisterConsumer(&keepers[i].consumer, &format), STATUS_SUCCESS) << i;
    }
    EXPECT_EQ(mixer_->RegisterConsumer(&keepers[0].consumer, &format), STATUS_INVALID_PARAMETER);
    keepers[31].consumer = {&kKeepingRoutines, nullptr};
    EXPECT_EQ(mixer_->RegisterConsumer(&keepers[31].consumer, &format), STATUS_INVALID_PARAMETER);
    ASSERT_EQ(mixer_->UnregisterConsumer(&keepers[0].consumer), STATUS_SUCCESS);
    EXPECT_EQ(mixer_->RegisterConsumer(&keepers[31].consumer, &format), STATUS_SUCCESS);
    for (size_t i = 1; i < 32; ++i) ASSERT_EQ(mixer_->UnregisterConsumer(&keepers[i].consumer), STATUS_SUCCESS);
}

// ---- The wave-in property set

class WaveInPropertySet : public WaveInDevice {
protected:
    void SetUp() override { BootWithWaveIn(); }

    NTSTATUS Item(ULONG id, ULONG verb, void *value, ULONG *size) {
        KSPROPERTY p = {};
        p.Set = WaveInControlPropertySet;
        p.Id = id;
        p.Flags = verb;
        return topology_->Property(&p, sizeof(p), value, size);
    }
    NTSTATUS Named(ULONG id, ULONG verb, const std::string &name, LONG value, LONG *read = nullptr) {
        NamedSettingRecord r = {};
        std::memcpy(r.Name, name.data(), std::min<size_t>(name.size(), sizeof(r.Name)));
        r.Value = value;
        ULONG size = sizeof(r);
        NTSTATUS status = Item(id, verb, &r, &size);
        if (read != nullptr) *read = r.Value;
        return status;
    }
    NTSTATUS Text(ULONG selector, std::string *text) {
        ComponentVersionRecord r = {};
        r.Selector = selector;
        ULONG size = sizeof(r);
        NTSTATUS status = Item(ControlItem::ComponentVersionProperty, KSPROPERTY_TYPE_SET, &r, &size);
        if (!NT_SUCCESS(status)) return status;
        size = sizeof(r);
        status = Item(ControlItem::ComponentVersionProperty, KSPROPERTY_TYPE_GET, &r, &size);
        if (NT_SUCCESS(status)) {
            EXPECT_EQ(size, sizeof(r));
            *text = r.Text;
        }
        return status;
    }
};

TEST_F(WaveInPropertySet, IdentityRecordIsReadOnly) {
    CardIdentityRecord r = {};
    ULONG size = sizeof(r);
    ASSERT_EQ(Item(ControlItem::CardIdentifyProperty, KSPROPERTY_TYPE_GET, &r, &size), STATUS_SUCCESS);
    EXPECT_EQ(size, 12u);
    EXPECT_EQ(r.VendorId, KLEVRA_DEFAULT_VENDOR_ID);
    EXPECT_EQ(r.DeviceId, 0x3333);
    EXPECT_EQ(r.SubsystemVendorId, KLEVRA_DEFAULT_VENDOR_ID);
    EXPECT_EQ(r.SubsystemId, 0x3333);
    EXPECT_EQ(r.ChipModel, 3333);
    size = sizeof(r);
    EXPECT_EQ(Item(ControlItem::CardIdentifyProperty, KSPROPERTY_TYPE_SET, &r, &size), STATUS_INVALID_PARAMETER);
    size = 8;
    EXPECT_EQ(Item(ControlItem::CardIdentifyProperty, KSPROPERTY_TYPE_GET, &r, &size), STATUS_INVALID_PARAMETER);
}

TEST_F(WaveInPropertySet, IdentityTextsFollowTheSelector) {
    std::string text;
    ComponentVersionRecord r = {};
    ULONG size = sizeof(r);
    EXPECT_EQ(Item(ControlItem::ComponentVersionProperty, KSPROPERTY_TYPE_GET, &r, &size), STATUS_INVALID_PARAMETER)
        << "no selector chosen yet";
    struct Case {
        ULONG selector;
        NTSTATUS status;
        const char *text;
    } cases[] = {
        {1, STATUS_SUCCESS, "7.12.8.1794"},
        {9, STATUS_SUCCESS, "VTPRELTP.SYS"},
        {10, STATUS_SUCCESS, "Vantrel Audio WDM Driver"},
        {4, STATUS_INVALID_PARAMETER, ""},  // its feature bit is clear on this device
        {8, STATUS_INVALID_PARAMETER, ""},
        {11, STATUS_INVALID_PARAMETER, ""},
    };
    for (const Case &c : cases) {
        text.clear();
        EXPECT_EQ(Text(c.selector, &text), c.status) << c.selector;
        EXPECT_EQ(text, c.text) << c.selector;
    }
    size = 67;
    EXPECT_EQ(Item(ControlItem::ComponentVersionProperty, KSPROPERTY_TYPE_GET, &r, &size), STATUS_INVALID_PARAMETER);
}

TEST_F(WaveInPropertySet, ClientNamedValuesLiveInTheSettings) {
    // 106 writes "User_" + the name; a later 37 GET reads that name back, whatever its own holds.
    ASSERT_EQ(Named(ControlItem::WideNamedSettingProperty, KSPROPERTY_TYPE_SET, "Gain", 5), STATUS_SUCCESS);
    auto stored = Setting(u"User_Gain");
    ASSERT_TRUE(stored.has_value());
    ASSERT_EQ(stored->data.size(), 4u);
    LONG value = 0;
    std::memcpy(&value, stored->data.data(), 4);
    EXPECT_EQ(value, 5);
    LONG read = 0;
    ASSERT_EQ(Named(ControlItem::NamedSettingProperty, KSPROPERTY_TYPE_GET, "Other", 0, &read), STATUS_SUCCESS);
    EXPECT_EQ(read, 5);

    // 37 SET only names; -1 through 106 only names too.
    ASSERT_EQ(Named(ControlItem::NamedSettingProperty, KSPROPERTY_TYPE_SET, "Pan", 9), STATUS_SUCCESS);
    EXPECT_FALSE(Setting(u"User_Pan").has_value());
    ASSERT_EQ(Named(ControlItem::WideNamedSettingProperty, KSPROPERTY_TYPE_SET, "Gain", -1), STATUS_SUCCESS);
    ASSERT_EQ(Named(ControlItem::WideNamedSettingProperty, KSPROPERTY_TYPE_GET, "", 0, &read), STATUS_SUCCESS);
    EXPECT_EQ(read, 5) << "the earlier value under that name";

    // Names: empty and 256 characters refused, 255 accepted.
    EXPECT_EQ(Named(ControlItem::WideNamedSettingProperty, KSPROPERTY_TYPE_SET, "", 1), STATUS_INVALID_PARAMETER);
    EXPECT_EQ(Named(ControlItem::WideNamedSettingProperty, KSPROPERTY_TYPE_SET, std::string(256, 'a'), 1),
              STATUS_INVALID_PARAMETER);
    ASSERT_EQ(Named(ControlItem::WideNamedSettingProperty, KSPROPERTY_TYPE_SET, std::string(255, 'b'), 3),
              STATUS_SUCCESS);
    auto longName = Setting(u"User_" + std::u16string(255, u'b'));
    ASSERT_TRUE(longName.has_value());
    std::memcpy(&value, longName->data.data(), 4);
    EXPECT_EQ(value, 3);

    NamedSettingRecord r = {};
    ULONG size = 259;
    EXPECT_EQ(Item(ControlItem::NamedSettingProperty, KSPROPERTY_TYPE_GET, &r, &size), STATUS_INVALID_PARAMETER);
}

TEST_F(WaveInPropertySet, ItemsWithoutARegisteredObjectAreRefused) {
    for (ULONG id : {ControlItem::Pl2xProperty, ControlItem::DolbyHeadphoneProperty,
                     ControlItem::DolbyVirtualSpeakerProperty, ControlItem::CalviraProperty}) {
        BYTE value[64] = {};
        ULONG size = sizeof(value);
        EXPECT_EQ(Item(id, KSPROPERTY_TYPE_GET, value, &size), STATUS_INVALID_PARAMETER) << id;
        size = sizeof(value);
        EXPECT_EQ(Item(id, KSPROPERTY_TYPE_SET, value, &size), STATUS_INVALID_PARAMETER) << id;
    }
}

// The level persists per side under the wave-in device's names; the mute does not persist.
TEST_F(WaveInPropertySet, TheLevelPersistsAndTheMuteDoesNot) {
    ASSERT_EQ(SetNode(KSPROPERTY_AUDIO_VOLUMELEVEL, kLevelNode, 1, -3 * 0x10000), STATUS_SUCCESS);
    ASSERT_EQ(SetNode(KSPROPERTY_AUDIO_MUTE, kMuteNode, -1, 1), STATUS_SUCCESS);
    auto right = Setting(u"InputWaveOutVol3R");
    ASSERT_TRUE(right.has_value());
    LONG value = 0;
    std::memcpy(&value, right->data.data(), 4);
    EXPECT_EQ(value, -3 * 0x10000);
    EXPECT_EQ(SetNode(KSPROPERTY_AUDIO_VOLUMELEVEL, kLevelNode, 2, 0), STATUS_INVALID_PARAMETER);

    topology_.reset();
    waveIn_.reset();
    analog_.reset();
    ASSERT_EQ(session_->Restart(), STATUS_SUCCESS);
    topology_ = OpenFilter(u"WI_Topology");
    LONG channel = 1, level = 0, mute = 1;
    ULONG size = sizeof(level);
    ASSERT_EQ(topology_->NodeProperty(KSPROPSETID_Audio, KSPROPERTY_AUDIO_VOLUMELEVEL, KSPROPERTY_TYPE_GET, kLevelNode,
                                      &channel, sizeof(channel), &level, &size),
              STATUS_SUCCESS);
    EXPECT_EQ(level, -3 * 0x10000);
    size = sizeof(mute);
    ASSERT_EQ(topology_->NodeProperty(KSPROPSETID_Audio, KSPROPERTY_AUDIO_MUTE, KSPROPERTY_TYPE_GET, kMuteNode,
                                      &channel, sizeof(channel), &mute, &size),
              STATUS_SUCCESS);
    EXPECT_EQ(mute, 0) << "the mute starts cleared after a restart";
    size = sizeof(level);
    LONG source = 0;
    ASSERT_EQ(topology_->NodeProperty(KSPROPSETID_Audio, KSPROPERTY_AUDIO_MUX_SOURCE, KSPROPERTY_TYPE_GET,
                                      kRecordSelectNode, nullptr, 0, &source, &size),
              STATUS_SUCCESS);
    EXPECT_EQ(source, 1);
}

// ---- The endpoint's name and state

// On Vista and later "WaveInChangeMMDev" asks for the port name (1), the state (2) and the jack
// name (8) of every capture endpoint of "WI_Wave"; the delayed write after the start does it once
// and records "WaveInChangeMMDevDone". A fresh installation asks for nothing.
struct EndpointCase {
    const char *name;
    machine::OsVersion os;
    std::optional<ULONG> mask;
    bool written;
};

class WaveInEndpoint : public WaveInDevice, public ::testing::WithParamInterface<EndpointCase> {
protected:
    static constexpr char16_t kCaptureStore[] =
        u"Machine\\Software\\Microsoft\\Windows\\CurrentVersion\\MMDevices\\Audio\\Capture";
    static constexpr char16_t kFilterPath[] = u"{233164c8-1b2c-4c7d-bc68-b671687a2567},1";
    static constexpr char16_t kPortName[] = u"{b3f8fa53-0004-438e-9003-51a46e139bfc},6";
    static constexpr char16_t kJackName[] = u"{a45c254e-df1c-4efd-8020-67d146a850e0},2";

    // An endpoint key of the capture store leading to a subdevice of this card.
    void AddEndpoint(const char16_t *key, const std::string &subdevice) {
        std::string path = card_->InstanceId();
        for (char &c : path)
            if (c == '\\') c = '#';
        const std::u16string filter =
            machine::Utf8ToUtf16("\\\\?\\" + path + "#{6994AD04-93EF-11D0-A3CC-00A0C9223196}\\" + subdevice);
        machine::RegistryHive &hive = session_->Root().Registry();
        auto endpoint = hive.CreateKey(hive.Root(), std::u16string(kCaptureStore) + u"\\" + key);
        ULONG unplugged = 8;
        hive.SetValue(endpoint, u"DeviceState", machine::RegistryHive::kDword, &unplugged, 4);
        auto properties = hive.CreateKey(endpoint, u"Properties");
        hive.SetValue(properties, kFilterPath, machine::RegistryHive::kString, filter.c_str(), (filter.size() + 1) * 2);
    }
    std::optional<std::u16string> Text(const char16_t *key, const char16_t *name) {
        machine::RegistryHive &hive = session_->Root().Registry();
        auto properties = hive.OpenKey(hive.Root(), std::u16string(kCaptureStore) + u"\\" + key + u"\\Properties");
        auto value = properties ? hive.QueryValue(properties, name) : std::nullopt;
        if (!value) return std::nullopt;
        std::u16string text(value->data.size() / 2, u'\0');
        std::memcpy(text.data(), value->data.data(), text.size() * 2);
        while (!text.empty() && text.back() == 0) text.pop_back();
        return text;
    }
    ULONG State(const char16_t *key) {
        machine::RegistryHive &hive = session_->Root().Registry();
        auto value =
            hive.QueryValue(hive.OpenKey(hive.Root(), std::u16string(kCaptureStore) + u"\\" + key), u"DeviceState");
        ULONG state = 0;
        if (value) std::memcpy(&state, value->data.data(), 4);
        return state;
    }
};

TEST_P(WaveInEndpoint, TheDelayedWriteNamesItsCaptureEndpointsOnce) {
    const EndpointCase &c = GetParam();
    Os(c.os);
    Plug();
    if (c.mask) Preset(u"WaveInChangeMMDev", *c.mask);
    Preset(u"WaveInMiniport", 1);
    const char16_t own[] = u"{00000001-0000-0000-0000-000000000000}";
    const char16_t analog[] = u"{00000002-0000-0000-0000-000000000000}";
    AddEndpoint(own, "WI_Wave");
    AddEndpoint(analog, "AA_Wave");
    ASSERT_EQ(Boot(), STATUS_SUCCESS);
    Run(1000);
    EXPECT_EQ(Text(own, kPortName), std::nullopt) << "nothing before two seconds";
    Run(1500);

    if (c.written) {
        EXPECT_EQ(Text(own, kPortName), u"Vantrel Talvine HD Wave-In");
        EXPECT_EQ(Text(own, kJackName), u"Wave In");
        EXPECT_EQ(State(own), 1u) << "the default state";
        auto done = Setting(u"WaveInChangeMMDevDone");
        ASSERT_TRUE(done.has_value());
        EXPECT_EQ(done->data[0], 1);
    } else {
        EXPECT_EQ(Text(own, kPortName), std::nullopt);
        EXPECT_EQ(Text(own, kJackName), std::nullopt);
        EXPECT_EQ(State(own), 8u);
        EXPECT_FALSE(Setting(u"WaveInChangeMMDevDone").has_value());
    }
    EXPECT_EQ(Text(analog, kPortName), std::nullopt) << "another filter's endpoint is left alone";
    EXPECT_EQ(Text(analog, kJackName), std::nullopt) << "another filter's endpoint is left alone";
    EXPECT_EQ(State(analog), 8u);
}

INSTANTIATE_TEST_SUITE_P(Settings, WaveInEndpoint,
                         ::testing::Values(EndpointCase{"SevenAllNames", machine::OsVersion::kSeven, 0xB, true},
                                           EndpointCase{"SevenFresh", machine::OsVersion::kSeven, std::nullopt, false},
                                           EndpointCase{"XpAllNames", machine::OsVersion::kXp, 0xB, false}),
                         [](const auto &info) { return std::string(info.param.name); });

}  // namespace
