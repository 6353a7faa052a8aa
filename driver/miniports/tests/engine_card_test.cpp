// Engine behaviour heard at the card, on the whole driver started on the simulated card: a stream
// started muted or turned down is never louder than set, even in its first block; an application's
// EAX 2.0 listener reaches the vocal effect's reverb on the recorded voice; bass management starts
// as the settings load starts it.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "analog_miniport.h"
#include "control_nodes.h"
#include "booted_card_fixture.h"
#include "buffer_property_handler.h"
#include "channel_volume_params.h"
#include "control_node_list.h"
#include "effect_settings_params.h"
#include "klevra_control.h"
#include "machine/card/card.h"
#include "portcls/audio_stack.h"
#include "signal_measure.h"
#include "wave_formats.h"

namespace {

using machine::kMillisecond;
using machine::card::InputJack;
using machine::card::Signal;

const double kPi = 3.14159265358979323846;
constexpr ULONG kRate = 48000;
constexpr LONG kSelect = LONG(0x80000000u);

class EngineCard : public miniportstest::BootedCard {
protected:
    ~EngineCard() override {
        capture_.reset();
        render_.reset();
        wave_.reset();
        topology_.reset();
    }
    void Start(ULONG speakerConfig = 4) {
        Os(machine::OsVersion::kXp);  // the render pin carries the 3-D node
        Preset(u"SpDigitalOut", kSpdifOff);
        Preset(u"OutputFormat", kRate);
        Preset(u"PcmBitDepth", 16);
        Preset(u"SpeakerConfig", speakerConfig);
        ASSERT_EQ(Boot(), STATUS_SUCCESS);
        OpenAnalogFilters(&topology_, &wave_);
    }
    CAnalogMiniport *Miniport() { return static_cast<CAnalogMiniport *>(Analog()); }

    NTSTATUS Item(ULONG id, ULONG verb, void *value, ULONG size) {
        return testnodes::SendControlItem(*topology_, id, verb, value, size);
    }
    void SetNode(ULONG item, ULONG controlId, LONG value) { SetKsNode(*topology_, item, controlId, value); }

    // A 48 kHz 16-bit stream of `channels` on the wave filter's render pin; `sample(c, n)` gives
    // channel c of frame n. Started unless `run` is false.
    template <class Sample>
    void Play(USHORT channels, Sample sample, bool run = true) {
        const ULONG pin = RenderPin(*wave_);
        ASSERT_NE(pin, ULONG(-1));
        const KSDATAFORMAT_WAVEFORMATEXTENSIBLE f = testnodes::KsStreamFormat(kRate, 16, channels, 0x3F, 16);
        ASSERT_EQ(wave_->OpenPin(pin, &f.DataFormat, &render_), STATUS_SUCCESS);
        auto written = std::make_shared<ULONGLONG>(0);
        render_->SetRenderSource([written, channels, sample](BYTE *data, ULONG bytes) {
            auto *samples = reinterpret_cast<SHORT *>(data);
            for (ULONG i = 0; i < bytes / (2u * channels); ++i, ++*written)
                for (ULONG c = 0; c < channels; ++c) samples[channels * i + c] = sample(c, *written);
            return bytes;
        });
        if (!run) return;
        ASSERT_EQ(render_->SetState(KSSTATE_PAUSE), STATUS_SUCCESS);
        ASSERT_EQ(render_->SetState(KSSTATE_RUN), STATUS_SUCCESS);
    }

    // Card channel c of what the multichannel engine played, in 16-bit units.
    static std::vector<double> Channel(const machine::card::PcmCapture &played, ULONG c) {
        std::vector<double> x;
        for (size_t i = 0; i < played.Frames(); ++i) x.push_back(double(played.samples[i * played.channels + c] >> 16));
        return x;
    }

    std::unique_ptr<pcsim::KsFilter> topology_, wave_;
    std::unique_ptr<pcsim::KsPin> render_, capture_;
};

// ---- The first block of a stream ----------------------------------------------------------------

struct StartCase {
    const char *name;
    LONG mute;
    double masterDb;
};

class StreamStartOnCard : public EngineCard, public ::testing::WithParamInterface<StartCase> {};

// The master mute or volume is set before the stream starts. Muted, the card plays exact zeros
// from the first sample on; turned down, no sample of the front pair, the first block's included,
// is louder than the tone at its set level.
TEST_P(StreamStartOnCard, TheFirstBlockIsNoLouderThanSet) {
    const StartCase &c = GetParam();
    Start();
    constexpr double kAmplitude = 16000.0;
    SetNode(KSPROPERTY_AUDIO_MUTE, kNodeMasterMute, c.mute);
    SetNode(KSPROPERTY_AUDIO_VOLUMELEVEL, kNodeMasterVol, LONG(c.masterDb * 65536.0));
    card_->controller().ClearCaptures();
    Play(2, [](ULONG, ULONGLONG n) { return SHORT(std::lround(kAmplitude * std::sin(2 * kPi * 1000.0 * n / kRate))); });
    scheduler_.Advance(300 * kMillisecond);
    const machine::card::PcmCapture played = card_->controller().Capture(machine::card::Engine::kMultiPlay);
    ASSERT_GT(played.Frames(), size_t(kRate / 10));
    for (ULONG ch = 0; ch < 2; ++ch) {
        const std::vector<double> x = Channel(played, ch);
        double loudest = 0;
        for (double v : x) loudest = std::max(loudest, std::fabs(v));
        if (c.mute) {
            EXPECT_EQ(loudest, 0.0) << "channel " << ch;
            continue;
        }
        const double set = kAmplitude * std::pow(10.0, c.masterDb / 20);
        const double steady = testnodes::FitTone(x, 1000.0, kRate, x.size() - kRate / 20, x.size()).amplitude;
        EXPECT_NEAR(steady, set, 0.03 * set) << "channel " << ch;
        EXPECT_LE(loudest, 1.03 * set) << "channel " << ch;
    }
}

INSTANTIATE_TEST_SUITE_P(MasterSettings, StreamStartOnCard,
                         ::testing::Values(StartCase{"Muted", 1, 0.0}, StartCase{"MutedAndTurnedDown", 1, -20.0},
                                           StartCase{"TurnedDown20dB", 0, -20.0}),
                         [](const auto &info) { return std::string(info.param.name); });

// ---- The vocal effect's environment --------------------------------------------------------------

// A voice in the microphone, recorded in the vocal effect's environment mode: 10 ms of a 1 kHz tone
// every 250 ms, so that the reverb shows in the quiet between. An application then lowers the
// EAX 2.0 listener's room level to -10000 mB through its DirectSound 3-D buffer: the vocal effect
// follows the application's listener, and the recording comes back dry.
class VocalEnvironmentOnCard : public EngineCard {
protected:
    static constexpr size_t kPeriod = kRate / 4;
    static constexpr size_t kBurst = kRate / 100;

    void Record() {
        ULONG pin = ULONG(-1);
        const PCFILTER_DESCRIPTOR *descriptor = wave_->Descriptor();
        for (ULONG i = 0; i < descriptor->PinCount && pin == ULONG(-1); ++i) {
            const KSPIN_DESCRIPTOR &p = descriptor->Pins[i].KsPinDescriptor;
            if (p.Communication == KSPIN_COMMUNICATION_SINK && p.DataFlow == KSPIN_DATAFLOW_OUT) pin = i;
        }
        ASSERT_NE(pin, ULONG(-1));
        const KSDATAFORMAT_WAVEFORMATEX f = PcmFormat(2, kRate);
        ASSERT_EQ(wave_->OpenPin(pin, &f.DataFormat, &capture_), STATUS_SUCCESS);
        capture_->SetCaptureSink([this](const BYTE *data, ULONG bytes) {
            const SHORT *s = reinterpret_cast<const SHORT *>(data);
            for (ULONG i = 0; i + 1 < bytes / 2; i += 2) recorded_.push_back(s[i]);
        });
        ASSERT_EQ(capture_->SetState(KSSTATE_PAUSE), STATUS_SUCCESS);
        ASSERT_EQ(capture_->SetState(KSSTATE_RUN), STATUS_SUCCESS);
        capture_->StartClock(5 * kMillisecond);
    }
    // Energy of the recording in the quiet of each period (from 30 ms after the burst ended) over
    // its energy in the bursts, in dB, over the last `periods` whole periods recorded. The
    // recording's period starts where its bursts do: found as the loudest stretch of one period.
    double TailDb(size_t periods) {
        EXPECT_GT(recorded_.size(), (periods + 2) * kPeriod);
        if (recorded_.size() <= (periods + 2) * kPeriod) return 0;
        const size_t first = recorded_.size() - (periods + 1) * kPeriod;
        size_t start = first;
        double best = -1;
        for (size_t at = first; at < first + kPeriod; at += 8) {
            double e = 0;
            for (size_t i = at; i < at + kBurst; ++i) e += double(recorded_[i]) * recorded_[i];
            if (e > best) best = e, start = at;
        }
        double burst = 0, quiet = 0;
        for (size_t p = 0; p < periods; ++p) {
            const size_t at = start + p * kPeriod;
            for (size_t i = at; i < at + kBurst; ++i) burst += double(recorded_[i]) * recorded_[i];
            for (size_t i = at + kBurst + kRate * 30 / 1000; i < at + kPeriod - kRate / 100; ++i)
                quiet += double(recorded_[i]) * recorded_[i];
        }
        return 10 * std::log10((quiet + 1e-9) / burst);
    }
    // A silent DirectSound 3-D buffer on the render pin whose EAX 2.0 listener room level is set
    // as DirectSound sets it up: the listener made and the value set before the buffer plays.
    void SetEaxRoom(LONG room) {
        const PCFILTER_DESCRIPTOR *d = wave_->Descriptor();
        ULONG threeD = ~0u;
        for (ULONG n = 0; n < d->NodeCount; ++n)
            if (*d->Nodes[n].Type == KSNODETYPE_3D_EFFECTS) threeD = n;
        ASSERT_NE(threeD, ~0u);
        Play(1, [](ULONG, ULONGLONG) { return SHORT(0); }, false);
        constexpr LONG kListenerKey = 0x51;
        ULONG one = 1, size = 4;
        ASSERT_EQ(PinProperty(KSPROPSETID_DirectSound3DListener, 8, threeD, kListenerKey, &one, &size), STATUS_SUCCESS);
        size = 4;
        ASSERT_EQ(PinProperty(DSPROPSETID_EAX20_ListenerProperties, 2, threeD, kListenerKey, &room, &size),
                  STATUS_SUCCESS);
        ASSERT_EQ(render_->SetState(KSSTATE_PAUSE), STATUS_SUCCESS);
        ASSERT_EQ(render_->SetState(KSSTATE_RUN), STATUS_SUCCESS);
    }
    NTSTATUS PinProperty(const GUID &set, ULONG id, ULONG node, LONG instance, void *value, ULONG *size) {
        std::vector<BYTE> request(sizeof(KSNODEPROPERTY) + sizeof(LONG));
        auto *p = reinterpret_cast<KSNODEPROPERTY *>(request.data());
        p->Property.Set = set;
        p->Property.Id = id;
        p->Property.Flags = KSPROPERTY_TYPE_SET | KSPROPERTY_TYPE_TOPOLOGY;
        p->NodeId = node;
        std::memcpy(request.data() + sizeof(KSNODEPROPERTY), &instance, sizeof(instance));
        return render_->Property(request.data(), ULONG(request.size()), value, size);
    }
    NTSTATUS SetMelbrin(LONG item, ULONG a, ULONG b = 0, ULONG c = 0) {
        MelbrinItemRecord r = {item, {a, b, c}};
        return Item(ControlItem::MelbrinProperty, KSPROPERTY_TYPE_SET, &r, sizeof(r));
    }

    std::vector<int> recorded_;
};

TEST_F(VocalEnvironmentOnCard, TheApplicationsEaxRoomReachesTheVoiceReverb) {
    Start();
    std::vector<int32_t> voice(2 * kPeriod, 0);
    for (size_t i = 0; i < kBurst; ++i)
        voice[2 * i] = voice[2 * i + 1] = int32_t(0.3 * 2147483647.0 * std::sin(2 * kPi * 1000.0 * i / kRate));
    card_->SetJack(InputJack::kMic, Signal::Samples(voice, 2));
    ASSERT_EQ(Miniport()->ChooseRecordSource(4), STATUS_SUCCESS);
    ASSERT_EQ(SetMelbrin(kMelbrinEnvironment, 1), STATUS_SUCCESS);
    ASSERT_EQ(SetMelbrin(kMelbrinClient, kMelbrinOpenEnvironmentClient, 0x77, 0), STATUS_SUCCESS);
    Record();
    scheduler_.Advance(2000 * kMillisecond);
    const double reverberant = TailDb(4);

    SetEaxRoom(-10000);
    recorded_.clear();
    scheduler_.Advance(2000 * kMillisecond);
    const double dry = TailDb(4);
    std::printf("quiet against bursts: %.1f dB in the room, %.1f dB with the room at -10000 mB\n", reverberant, dry);
    EXPECT_GT(reverberant, -40.0) << "the environment's reverb is heard between the bursts";
    EXPECT_LT(dry, reverberant - 30.0) << "the application's room level silenced the reverb";
}

// ---- Bass management at start ---------------------------------------------------------------------

// A fresh start in 5.1: bass management is off at 120 Hz in the settings, in the bass-management
// item and at the card, where a 60 Hz tone on the front left stays on the front left and the
// subwoofer stays silent.
TEST_F(EngineCard, BassManagementStartsOffAt120Hz) {
    Start(6);
    for (const char16_t *name : {u"BassManagement", u"BassCornerFrequency"}) {
        ASSERT_TRUE(Setting(name).has_value()) << "written by the start";
    }
    EXPECT_EQ(Setting(u"BassManagement")->data, (std::vector<uint8_t>{0, 0, 0, 0}));
    EXPECT_EQ(Setting(u"BassCornerFrequency")->data, (std::vector<uint8_t>{120, 0, 0, 0}));

    BassParamsRecord record = {kSelect | 8, 0, 0, 0};
    ASSERT_EQ(Item(kBassParamsPropertyItem, KSPROPERTY_TYPE_SET, &record, sizeof(record)), STATUS_SUCCESS);
    record = {};
    ASSERT_EQ(Item(kBassParamsPropertyItem, KSPROPERTY_TYPE_GET, &record, sizeof(record)), STATUS_SUCCESS);
    EXPECT_EQ(record.Value, 0u) << "switch";
    EXPECT_EQ(record.SecondValue, 120u) << "crossover";

    constexpr double kAmplitude = 12000.0;
    card_->controller().ClearCaptures();
    Play(6, [](ULONG c, ULONGLONG n) {
        return c == 0 ? SHORT(std::lround(kAmplitude * std::sin(2 * kPi * 60.0 * n / kRate))) : SHORT(0);
    });
    scheduler_.Advance(400 * kMillisecond);
    const machine::card::PcmCapture played = card_->controller().Capture(machine::card::Engine::kMultiPlay);
    ASSERT_EQ(played.channels, 6u);
    const std::vector<double> front = Channel(played, 0), lfe = Channel(played, 3);
    const size_t from = front.size() - kRate / 5;
    EXPECT_NEAR(testnodes::FitTone(front, 60.0, kRate, from, front.size()).amplitude, kAmplitude, 0.03 * kAmplitude);
    EXPECT_LT(testnodes::FitTone(lfe, 60.0, kRate, from, lfe.size()).amplitude, 1.0);
}

}  // namespace
