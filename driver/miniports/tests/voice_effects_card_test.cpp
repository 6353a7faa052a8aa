// The voice effects and the echo canceller on the driver started on the simulated card: their
// items answered by their parameter objects and kept under "Settings", a tone sung into the
// microphone recorded through the capture pin at the voice changer's pitch, and the played sound
// that the microphone picks up removed from the recording.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <memory>
#include <random>
#include <vector>

#include "analog_miniport.h"
#include "booted_card_fixture.h"
#include "echo_canceller.h"
#include "klevra_control.h"
#include "machine/card/card.h"
#include "portcls/audio_stack.h"
#include "signal_measure.h"
#include "topology_node_handlers.h"

namespace {

using machine::kMillisecond;
using machine::card::InputJack;
using machine::card::Signal;

constexpr LONG kSelect = LONG(0x80000000u);

class VoiceCard : public miniportstest::BootedCard {
protected:
    ~VoiceCard() override {
        capture_.reset();
        render_.reset();
        wave_.reset();
        topology_.reset();
    }
    void Start(const char *board = "A") {
        if (card_ == nullptr) Plug(board);
        Preset(u"SpDigitalOut", 0);
        Preset(u"PcmBitDepth", 16);
        ASSERT_EQ(Boot(), STATUS_SUCCESS);
        wave_ = OpenFilter(u"AA_Wave");
        topology_ = OpenFilter(u"AA_Topology");
        ASSERT_NE(wave_, nullptr);
        ASSERT_NE(topology_, nullptr);
    }
    NTSTATUS Item(ULONG id, ULONG verb, void *value, ULONG size) {
        return testnodes::SendControlItem(*topology_, id, verb, value, size);
    }
    NTSTATUS SetMelbrin(LONG item, ULONG a, ULONG b = 0, ULONG c = 0) {
        MelbrinItemRecord r = {item, {a, b, c}};
        return Item(ControlItem::MelbrinProperty, KSPROPERTY_TYPE_SET, &r, sizeof(r));
    }
    NTSTATUS SelectSource(LONG source) { return static_cast<CAnalogMiniport *>(Analog())->ChooseRecordSource(source); }

    void Record() {
        ULONG pin = ULONG(-1);
        const PCFILTER_DESCRIPTOR *descriptor = wave_->Descriptor();
        for (ULONG i = 0; i < descriptor->PinCount && pin == ULONG(-1); ++i) {
            const KSPIN_DESCRIPTOR &p = descriptor->Pins[i].KsPinDescriptor;
            if (p.Communication == KSPIN_COMMUNICATION_SINK && p.DataFlow == KSPIN_DATAFLOW_OUT) pin = i;
        }
        ASSERT_NE(pin, ULONG(-1));
        const KSDATAFORMAT_WAVEFORMATEX f = PcmFormat(2, 48000);
        ASSERT_EQ(wave_->OpenPin(pin, &f.DataFormat, &capture_), STATUS_SUCCESS);
        capture_->SetCaptureSink(StereoSink(&left_, &right_));
        ASSERT_EQ(capture_->SetState(KSSTATE_PAUSE), STATUS_SUCCESS);
        ASSERT_EQ(capture_->SetState(KSSTATE_RUN), STATUS_SUCCESS);
        capture_->StartClock(5 * kMillisecond);
    }
    // A 48 kHz stereo stream repeating Pattern (one channel's samples) on both channels.
    void Play(std::shared_ptr<std::vector<SHORT>> pattern) {
        const ULONG pin = RenderPin(*wave_);
        ASSERT_NE(pin, ULONG(-1));
        const KSDATAFORMAT_WAVEFORMATEX f = PcmFormat(2, 48000);
        ASSERT_EQ(wave_->OpenPin(pin, &f.DataFormat, &render_), STATUS_SUCCESS);
        auto at = std::make_shared<size_t>(0);
        render_->SetRenderSource([pattern, at](BYTE *data, ULONG bytes) {
            auto *samples = reinterpret_cast<SHORT *>(data);
            for (ULONG i = 0; i + 1 < bytes / 2; i += 2) {
                samples[i] = samples[i + 1] = (*pattern)[*at];
                *at = (*at + 1) % pattern->size();
            }
            return bytes;
        });
        ASSERT_EQ(render_->SetState(KSSTATE_PAUSE), STATUS_SUCCESS);
        ASSERT_EQ(render_->SetState(KSSTATE_RUN), STATUS_SUCCESS);
    }
    void Run(ULONG ms) { scheduler_.Advance(ms * kMillisecond); }

    std::unique_ptr<pcsim::KsFilter> wave_;
    std::unique_ptr<pcsim::KsFilter> topology_;
    std::unique_ptr<pcsim::KsPin> capture_;
    std::unique_ptr<pcsim::KsPin> render_;
    std::vector<int> left_, right_;
};

// Items 24, 112 and 100 are answered by their parameter objects, which keep what was set under
// "Settings" in the values' own widths.
TEST_F(VoiceCard, VoiceAndEchoItemsAnswerThroughTheirObjectsAndPersist) {
    Start();
    MicEffectRecord mic = {kMicEffectVoice, 2};
    ASSERT_EQ(Item(ControlItem::MicEffectProperty, KSPROPERTY_TYPE_SET, &mic, sizeof(mic)), STATUS_SUCCESS);
    mic = {kMicEffectEnable, 1};
    ASSERT_EQ(Item(ControlItem::MicEffectProperty, KSPROPERTY_TYPE_SET, &mic, sizeof(mic)), STATUS_SUCCESS);
    mic = {kSelect | kMicEffectVoice, 0};
    ASSERT_EQ(Item(ControlItem::MicEffectProperty, KSPROPERTY_TYPE_SET, &mic, sizeof(mic)), STATUS_SUCCESS);
    MicEffectRecord micOut = {0, 0};
    ASSERT_EQ(Item(ControlItem::MicEffectProperty, KSPROPERTY_TYPE_GET, &micOut, sizeof(micOut)), STATUS_SUCCESS);
    EXPECT_EQ(micOut.Item, kMicEffectVoice);
    EXPECT_EQ(micOut.Value, 2u);
    EXPECT_EQ(Setting(u"ZindelMode")->data, (std::vector<uint8_t>{2, 0, 0, 0}));
    EXPECT_EQ(Setting(u"EnableMicEffect")->data, std::vector<uint8_t>{1});

    ASSERT_EQ(SetMelbrin(kMelbrinKeyShift, 1, 3), STATUS_SUCCESS);
    MelbrinItemRecord vocal = {kMelbrinKeyShift, {0, 0, 0}};
    ASSERT_EQ(Item(ControlItem::MelbrinProperty, KSPROPERTY_TYPE_GET, &vocal, sizeof(vocal)), STATUS_SUCCESS);
    EXPECT_EQ(vocal.Values[0], 1u);
    EXPECT_EQ(vocal.Values[1], 3u);
    const auto melbrin = Setting(u"MelbrinParam");
    ASSERT_TRUE(melbrin.has_value());
    ASSERT_EQ(melbrin->data.size(), 32u);
    ULONG words[8];
    std::memcpy(words, melbrin->data.data(), sizeof(words));
    EXPECT_EQ(words[4], 1u);
    EXPECT_EQ(words[5], 3u);

    AecRecord aec = kAecRecordDefaults;
    aec.Enabled = 1;
    aec.EchoTail = 64.0f;
    ASSERT_EQ(Item(ControlItem::EchoCancelProperty, KSPROPERTY_TYPE_SET, &aec, sizeof(aec)), STATUS_SUCCESS);
    AecRecord aecOut = {};
    ASSERT_EQ(Item(ControlItem::EchoCancelProperty, KSPROPERTY_TYPE_GET, &aecOut, sizeof(aecOut)), STATUS_SUCCESS);
    EXPECT_EQ(std::memcmp(&aecOut, &aec, sizeof(aec)), 0);
    const auto stored = Setting(u"AEC");
    ASSERT_TRUE(stored.has_value());
    ASSERT_EQ(stored->data.size(), sizeof(AecRecord));
    EXPECT_EQ(std::memcmp(stored->data.data(), &aec, sizeof(aec)), 0);
}

// A 1 kHz tone into the microphone jack, recorded through the capture pin: as it is without a
// voice-changer client, at the key-shift preset's pitch while one is open.
struct PitchCase {
    const char *name;
    bool client;
    double hz;
};

class VoiceChangerOnCard : public VoiceCard, public ::testing::WithParamInterface<PitchCase> {};

TEST_P(VoiceChangerOnCard, TheRecordedVoiceHasThePresetsPitch) {
    Start();
    card_->SetJack(InputJack::kMic, Signal::Tone(1000.0, 0.1));
    ASSERT_EQ(SelectSource(4), STATUS_SUCCESS);
    ASSERT_EQ(SetMelbrin(kMelbrinKeyShift, 1, 1), STATUS_SUCCESS);  // preset 1: -6 semitones
    if (GetParam().client) {
        ASSERT_EQ(SetMelbrin(kMelbrinClient, kMelbrinOpenVoiceChangerClient, 0x51, 0), STATUS_SUCCESS);
    }
    Record();
    Run(1200);
    ASSERT_GT(left_.size(), 48000u);
    const size_t from = left_.size() / 2, to = left_.size();
    const double hz = GetParam().hz;
    EXPECT_NEAR(testnodes::ToneFrequency(left_, 48000, from, to), hz, hz * 0.01);
    EXPECT_NEAR(testnodes::ToneFrequency(right_, 48000, from, to), hz, hz * 0.01);
    EXPECT_GT(testnodes::Amplitude(left_, hz, 48000, from, to), 0.1 * 32768 * 0.3) << "the voice is heard";
}

INSTANTIATE_TEST_SUITE_P(Clients, VoiceChangerOnCard,
                         ::testing::Values(PitchCase{"NoClient", false, 1000.0},
                                           PitchCase{"VoiceChangerClient", true, 1000.0 * 0.70710678}),
                         [](const auto &info) { return std::string(info.param.name); });

// The voice changer with the stereo-mix monitor on (record source 9, monitor switch 49): the
// microphone effect runs once on the recorded voice, before the played sound is mixed in, so the
// recording carries the preset's pitch (-6 semitones) and not the shift applied twice (-12).
TEST_F(VoiceCard, WithTheStereoMixMonitorTheRecordingCarriesTheVoiceShiftedOnce) {
    Plug("A");
    Preset(u"ZindelSupportStereoMix", 1);
    Start();
    card_->SetJack(InputJack::kMic, Signal::Tone(1000.0, 0.1));
    ASSERT_EQ(SelectSource(9), STATUS_SUCCESS);
    CAnalogMiniport *miniport = static_cast<CAnalogMiniport *>(Analog());
    CControlNode *monitor = miniport->FindControlNode(49);
    ASSERT_NE(monitor, nullptr);
    ASSERT_EQ(SetSwitch(miniport, monitor, 1, 0), STATUS_SUCCESS);
    ASSERT_NE(*miniport->InputMonitorSlot(), nullptr) << "the stereo-mix monitor runs";
    for (MicEffectRecord mic : {MicEffectRecord{kMicEffectMode, 1}, MicEffectRecord{kMicEffectVoice, 1},
                                MicEffectRecord{kMicEffectVoiceEnable, 1}, MicEffectRecord{kMicEffectEnable, 1}}) {
        ASSERT_EQ(Item(ControlItem::MicEffectProperty, KSPROPERTY_TYPE_SET, &mic, sizeof(mic)), STATUS_SUCCESS)
            << mic.Item;
    }
    Record();
    Run(1500);
    ASSERT_GT(left_.size(), 48000u);
    const size_t from = left_.size() / 2, to = left_.size();
    const double once = 1000.0 * 0.70710678, twice = 500.0;
    EXPECT_NEAR(testnodes::ToneFrequency(left_, 48000, from, to), once, once * 0.01);
    const double heard = testnodes::Amplitude(left_, once, 48000, from, to);
    EXPECT_GT(heard, 0.1 * 32768 * 0.3) << "the voice is heard at the preset's pitch";
    EXPECT_LT(testnodes::Amplitude(left_, twice, 48000, from, to), heard * 0.05) << "and not shifted twice";
}

// What the card plays reaches the microphone as an echo 2 ms late; with echo cancellation on and
// the microphone selected, the recording keeps the microphone with the echo removed. The record
// keeps the channels apart, so channel 1 carries the band-limited microphone as it came in.
TEST_F(VoiceCard, TheEchoCancellerRemovesThePlayedSoundFromTheMicrophone) {
    Start();
    // 20 ms of speech-like noise (low-passed by four poles), played over and over.
    constexpr size_t kPeriod = 960;
    auto pattern = std::make_shared<std::vector<SHORT>>(kPeriod);
    std::mt19937 random(7);
    std::normal_distribution<double> noise(0.0, 6000.0);
    double pole[4] = {0, 0, 0, 0};
    for (int pass = 0; pass < 2; ++pass) {
        for (SHORT &s : *pattern) {
            double x = noise(random);
            for (double &p : pole) x = p = 0.675 * p + 0.325 * x;
            s = SHORT(std::lround(std::clamp(x, -30000.0, 30000.0)));
        }
    }
    // The microphone hears the pattern, rotated by Shift frames.
    const auto hear = [&](size_t shift) {
        std::vector<int32_t> echo;
        for (size_t j = 0; j < kPeriod; ++j) {
            const int32_t v = int32_t((*pattern)[(j + kPeriod - shift) % kPeriod]) * 32768;
            echo.push_back(v);
            echo.push_back(v);
        }
        card_->SetJack(InputJack::kMic, Signal::Samples(echo, 2));
    };
    hear(0);
    const auto setRecord = [&](ULONG enabled, ULONG bypass) {
        AecRecord aec = kAecRecordDefaults;
        aec.Enabled = enabled;
        aec.Bypass = bypass;
        aec.KeepChannels = 1;
        return Item(ControlItem::EchoCancelProperty, KSPROPERTY_TYPE_SET, &aec, sizeof(aec));
    };

    // First, bypassed: where in the played pattern the microphone is (the jack runs on the card's
    // clock, the played sound on the stream's), then the echo placed 2 ms after what is played.
    ASSERT_EQ(setRecord(1, 1), STATUS_SUCCESS);
    ASSERT_EQ(SelectSource(4), STATUS_SUCCESS);
    Play(pattern);
    Record();
    Run(500);
    ASSERT_GT(left_.size(), 2 * kPeriod);
    size_t lag = 0;
    double best = 0;
    for (size_t l = 0; l < kPeriod; ++l) {
        double c = 0;
        for (size_t i = left_.size() - kPeriod; i < left_.size(); ++i) c += double(left_[i - l]) * right_[i];
        if (c > best) best = c, lag = l;
    }
    const size_t kEchoDelay = 96;
    hear((kEchoDelay + kPeriod - lag) % kPeriod);

    ASSERT_EQ(setRecord(0, 0), STATUS_SUCCESS);
    ASSERT_EQ(setRecord(1, 0), STATUS_SUCCESS);
    left_.clear();
    right_.clear();
    Run(8000);
    ASSERT_GT(left_.size(), 7u * 48000u);
    double residual = 0, microphone = 0;
    for (size_t i = left_.size() - 48000; i < left_.size(); ++i) {
        residual += double(left_[i]) * left_[i];
        microphone += double(right_[i]) * right_[i];
    }
    ASSERT_GT(microphone, 48000.0 * 300.0 * 300.0) << "the microphone hears the played sound";
    const double erle = 10.0 * std::log10(microphone / std::max(residual, 1.0));
    std::printf("echo return loss enhancement over the last second: %.1f dB\n", erle);
    EXPECT_GT(erle, 20.0);
}

}  // namespace
