// The output levels on the whole driver started on the simulated card in 5.1: a six-channel
// stream with a tone of its own on every channel plays on the analog wave filter's render pin
// while a client moves the master volume and mute, the channel volumes (item 3), the automatic
// level control (item 64) and a virtual speaker (item 10), and reads the peaks (item 17). What
// the card plays shows each of them.
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <memory>
#include <vector>

#include "analog_miniport.h"
#include "control_nodes.h"
#include "booted_card_fixture.h"
#include "channel_volume_params.h"
#include "control_node_list.h"
#include "control_property.h"
#include "machine/card/card.h"
#include "portcls/audio_stack.h"
#include "signal_measure.h"
#include "wave_formats.h"

namespace {

using machine::kMillisecond;
using namespace ControlItem;

const double kPi = 3.14159265358979323846;
constexpr ULONG kRate = 48000;
constexpr ULONG kChannels = 6;
// Stream and card order: FL FR C LFE RL RR; a tone of its own on each.
const double kToneHz[kChannels] = {500.0, 700.0, 900.0, 1100.0, 1300.0, 1500.0};
constexpr double kAmplitude = 16000.0;

constexpr LONG dB(double value) {
    return LONG(value * 65536.0);
}

double ToneAmplitude(const std::vector<double> &x, double hz) {
    return testnodes::FitTone(x, hz, kRate, 0, x.size()).amplitude;
}

class OutputLevelsStack : public miniportstest::BootedCard {
protected:
    ~OutputLevelsStack() override { Close(); }
    void Close() {
        pin_.reset();
        wave_.reset();
        topology_.reset();
    }

    void Start() {
        Preset(u"SpDigitalOut", kSpdifOff);
        Preset(u"OutputFormat", kRate);
        Preset(u"PcmBitDepth", 16);
        Preset(u"SpeakerConfig", 6);
        Preset(u"ListenerMode", 1);
        ASSERT_EQ(Boot(), STATUS_SUCCESS);
        OpenAnalogFilters(&topology_, &wave_);
    }

    // Plays six channels; `level(t)` scales every tone at time t (seconds).
    void Play(std::function<double(double)> level = [](double) { return 1.0; }) {
        const ULONG pinId = RenderPin(*wave_);
        ASSERT_NE(pinId, ULONG(-1));
        const KSDATAFORMAT_WAVEFORMATEXTENSIBLE f = testnodes::KsExtensible(kRate, 16, kChannels, 0x3F, 16);
        ASSERT_EQ(wave_->OpenPin(pinId, &f.DataFormat, &pin_), STATUS_SUCCESS);
        auto written = std::make_shared<ULONGLONG>(0);
        pin_->SetRenderSource([written, level](BYTE *data, ULONG bytes) {
            auto *samples = reinterpret_cast<SHORT *>(data);
            for (ULONG i = 0; i < bytes / (2 * kChannels); ++i, ++*written) {
                const double t = double(*written) / kRate;
                for (ULONG c = 0; c < kChannels; ++c)
                    samples[kChannels * i + c] =
                        SHORT(std::lround(level(t) * kAmplitude * std::sin(2 * kPi * kToneHz[c] * t)));
            }
            return bytes;
        });
        ASSERT_EQ(pin_->SetState(KSSTATE_PAUSE), STATUS_SUCCESS);
        ASSERT_EQ(pin_->SetState(KSSTATE_RUN), STATUS_SUCCESS);
    }

    // What the card played over the last `window` ms of `ms` of play: per card channel, the
    // amplitude of each stream channel's tone relative to the tone as sent.
    struct Heard {
        double tone[kChannels][kChannels] = {};  // [card channel][stream channel]
        double Own(ULONG c) const { return tone[c][c]; }
    };
    Heard Listen(ULONG ms, ULONG window = 100) {
        card_->controller().ClearCaptures();
        scheduler_.Advance(ms * kMillisecond);
        const machine::card::PcmCapture played = card_->controller().Capture(machine::card::Engine::kMultiPlay);
        Heard heard;
        const size_t frames = kRate * window / 1000;
        EXPECT_EQ(played.channels, kChannels);
        EXPECT_GT(played.Frames(), frames);
        if (played.channels != kChannels || played.Frames() <= frames) return heard;
        for (ULONG c = 0; c < kChannels; ++c) {
            std::vector<double> x;
            for (size_t i = played.Frames() - frames; i < played.Frames(); ++i)
                x.push_back(double(played.samples[i * played.channels + c] >> 16));
            for (ULONG s = 0; s < kChannels; ++s) heard.tone[c][s] = ToneAmplitude(x, kToneHz[s]) / kAmplitude;
        }
        return heard;
    }

    CAnalogMiniport *Miniport() { return static_cast<CAnalogMiniport *>(Analog()); }
    void SetNode(ULONG item, ULONG controlId, LONG value) { SetKsNode(*topology_, item, controlId, value); }
    NTSTATUS Item(ULONG id, ULONG verb, void *value, ULONG size) {
        return testnodes::SendControlItem(*topology_, id, verb, value, size);
    }

    std::unique_ptr<pcsim::KsFilter> topology_, wave_;
    std::unique_ptr<pcsim::KsPin> pin_;
};

TEST_F(OutputLevelsStack, MasterVolumeAndMuteActOnEveryOutput) {
    Start();
    Play();
    const Heard before = Listen(300);
    for (ULONG c = 0; c < kChannels; ++c) ASSERT_NEAR(before.Own(c), 1.0, 0.02) << "card channel " << c;

    SetNode(KSPROPERTY_AUDIO_VOLUMELEVEL, kNodeMasterVol, dB(-20));
    const Heard lowered = Listen(300);
    for (ULONG c = 0; c < kChannels; ++c)
        EXPECT_NEAR(20 * std::log10(lowered.Own(c) / before.Own(c)), -20.0, 0.2) << "card channel " << c;

    SetNode(KSPROPERTY_AUDIO_MUTE, kNodeMasterMute, 1);
    const Heard muted = Listen(300);
    for (ULONG c = 0; c < kChannels; ++c) EXPECT_LT(muted.Own(c), 1e-4) << "card channel " << c;
}

TEST_F(OutputLevelsStack, AChannelVolumeLowersItsChannelAloneAndThePeaksFollow) {
    Start();
    Play();
    Listen(300);
    ChannelVolumeRecord levels = {};
    levels.Centre = dB(-12);
    ASSERT_EQ(Item(ChannelVolumeProperty, KSPROPERTY_TYPE_SET, &levels, sizeof(levels)), STATUS_SUCCESS);
    const Heard heard = Listen(300);
    for (ULONG c = 0; c < kChannels; ++c) {
        const double expected = c == 2 ? -12.0 : 0.0;
        EXPECT_NEAR(20 * std::log10(heard.Own(c)), expected, 0.2) << "card channel " << c;
    }

    OutputStatusRecord status = {};
    ASSERT_EQ(Item(MixFormatProperty, KSPROPERTY_TYPE_GET, &status, sizeof(status)), STATUS_SUCCESS);
    EXPECT_EQ(status.Channels, kChannels);
    // Peaks in card order; a tone of 16000 at 0 dB, the centre at -12 dB.
    for (ULONG c = 0; c < kChannels; ++c) {
        const double expected = kAmplitude * (c == 2 ? std::pow(10.0, -12.0 / 20) : 1.0);
        EXPECT_NEAR(status.Peaks[c], expected, expected * 0.02) << "card channel " << c;
    }
}

TEST_F(OutputLevelsStack, TheLevellerEvensOutALoudAndAQuietPassage) {
    Start();
    // One second loud (-2 dBFS), then quiet (-32 dBFS): 30 dB apart as sent.
    constexpr double kLoud = 0.8, kQuiet = 0.025;
    Play([](double t) { return (t < 1.0 ? kLoud : kQuiet) * 32767 / kAmplitude; });
    ULONG on = 1;
    ASSERT_EQ(Item(CalviraProperty, KSPROPERTY_TYPE_SET, &on, sizeof(on)), STATUS_SUCCESS);
    const double loud = Listen(900).Own(0) * kAmplitude / 32767;
    const double quiet = Listen(8000).Own(0) * kAmplitude / 32767;
    EXPECT_LE(loud, 1.001) << "the loud passage is held at full scale";
    EXPECT_LT(20 * std::log10(loud / quiet), 20.0) << "loud " << loud << " quiet " << quiet;
    EXPECT_GT(quiet, 2 * kQuiet) << "the quiet passage was raised";

    // Off again: the passage keeps its level as sent.
    ULONG off = 0;
    ASSERT_EQ(Item(CalviraProperty, KSPROPERTY_TYPE_SET, &off, sizeof(off)), STATUS_SUCCESS);
    const double plain = Listen(300).Own(0) * kAmplitude / 32767;
    EXPECT_NEAR(20 * std::log10(plain / kQuiet), 0.0, 0.3);
}

TEST_F(OutputLevelsStack, AVirtualSpeakerMovesItsChannel) {
    Start();
    Play();
    Listen(200);
    // Item 10: the shifter on, then the front left speaker placed where the front right is.
    UCHAR record[20] = {};
    LONG index = 8;
    ULONG field = 3;
    memcpy(record, &index, 4);
    memcpy(record + 4, &field, 4);
    record[8] = 1;
    ASSERT_EQ(Item(Wexal3DProperty, KSPROPERTY_TYPE_SET, record, sizeof(record)), STATUS_SUCCESS);
    const Heard home = Listen(300);
    EXPECT_NEAR(home.tone[0][0], 1.0, 0.02);
    EXPECT_LT(home.tone[1][0], 0.01);

    index = 0;
    field = 0;
    const float position[3] = {0.303f, 0.05f, 0.303f};
    memcpy(record, &index, 4);
    memcpy(record + 4, &field, 4);
    memcpy(record + 8, position, 12);
    ASSERT_EQ(Item(Wexal3DProperty, KSPROPERTY_TYPE_SET, record, sizeof(record)), STATUS_SUCCESS);
    const Heard moved = Listen(300);
    EXPECT_LT(moved.tone[0][0], 0.01) << "the front left tone left its speaker";
    EXPECT_GT(moved.tone[1][0], 0.9) << "and plays from the front right";
    EXPECT_NEAR(moved.tone[1][1], 1.0, 0.02) << "beside the front right's own tone";
}

}  // namespace
