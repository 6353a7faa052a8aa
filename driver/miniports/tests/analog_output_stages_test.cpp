// The output stream's stages on the started driver: a stream played through the analog device
// comes out of the card at every "OutputFormat" rate the controller clocks, the equaliser's bands
// (item 9) change the card's output by what the band formula gives, and key shift (item 16) moves
// a tone's pitch.
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "booted_card_fixture.h"
#include "control_property.h"
#include "effects_filter.h"
#include "graphic_eq.h"
#include "klevra_control.h"
#include "machine/card/card.h"
#include "portcls/audio_stack.h"
#include "signal_measure.h"
#include "played_channel.h"

namespace miniportstest {
namespace {

using machine::kMillisecond;
using testnodes::Amplitude;
using testnodes::ToneFrequency;

double Db(double ratio) {
    return 20.0 * std::log10(ratio);
}

class AnalogOutputStages : public BootedCard {
protected:
    ~AnalogOutputStages() override {
        pin_.reset();
        wave_.reset();
        topology_.reset();
    }
    void Boot(ULONG outputRate = 48000) {
        Preset(u"SpDigitalOut", kSpdifOff);
        Preset(u"OutputFormat", outputRate);
        Preset(u"PcmBitDepth", 16);
        ASSERT_EQ(BootedCard::Boot(), STATUS_SUCCESS);
        wave_ = OpenFilter(u"AA_Wave");
        topology_ = OpenFilter(u"AA_Topology");
        ASSERT_NE(wave_, nullptr);
        ASSERT_NE(topology_, nullptr);
    }
    // A 48 kHz stereo stream of a sine at *hz (read every sample, so it may change while playing).
    void PlayTone(const double *hz, double amplitude) {
        const ULONG renderPin = RenderPin(*wave_);
        ASSERT_NE(renderPin, ULONG(-1));
        const KSDATAFORMAT_WAVEFORMATEX f = PcmFormat(2, 48000);
        ASSERT_EQ(wave_->OpenPin(renderPin, &f.DataFormat, &pin_), STATUS_SUCCESS);
        auto phase = std::make_shared<double>(0.0);
        pin_->SetRenderSource([hz, amplitude, phase](BYTE *data, ULONG bytes) {
            auto *samples = reinterpret_cast<SHORT *>(data);
            for (ULONG i = 0; i + 1 < bytes / 2; i += 2) {
                samples[i] = samples[i + 1] = SHORT(std::lround(amplitude * std::sin(*phase)));
                *phase = std::fmod(*phase + 2 * testnodes::kPi * *hz / 48000.0, 2 * testnodes::kPi);
            }
            return bytes;
        });
        ASSERT_EQ(pin_->SetState(KSSTATE_PAUSE), STATUS_SUCCESS);
        ASSERT_EQ(pin_->SetState(KSSTATE_RUN), STATUS_SUCCESS);
    }
    NTSTATUS SetItem(ULONG id, ULONG selector, ULONG value) {
        ULONG record[2] = {selector, value};
        return testnodes::SendControlItem(*topology_, id, KSPROPERTY_TYPE_SET, record, sizeof(record));
    }
    // What the card's playback engine played over the next ms milliseconds, one channel, 16-bit.
    std::vector<int> Record(ULONG ms, unsigned channel = 0) {
        card_->controller().ClearCaptures();
        scheduler_.Advance(ms * kMillisecond);
        const machine::card::PcmCapture played = card_->controller().Capture(machine::card::Engine::kMultiPlay);
        rate_ = played.rate;
        return testnodes::PlayedChannel(played, channel);
    }
    // The level of hz over a whole number of its periods at the end of x.
    double Level(const std::vector<int> &x, double hz) const {
        const size_t n = size_t(std::floor(0.2 * hz) / hz * rate_);
        return Amplitude(x, hz, rate_, x.size() - n, x.size());
    }

    std::unique_ptr<pcsim::KsFilter> wave_, topology_;
    std::unique_ptr<pcsim::KsPin> pin_;
    double rate_ = 0;
};

struct FormatCase {
    ULONG setting;
    ULONG cardRate;
};

class OutputFormats : public AnalogOutputStages, public testing::WithParamInterface<FormatCase> {};

// "OutputFormat" 192000, 96000, 48000: the card runs at that rate and the tone comes out at its
// frequency and level. 8000 is a rate the controller cannot clock: the card runs at the default
// 96000 Hz and the tone still comes out at its frequency and level.
TEST_P(OutputFormats, PlayTheToneAtItsFrequencyAndLevel) {
    Boot(GetParam().setting);
    static const double kHz = 1000.0;
    PlayTone(&kHz, 16000.0);
    scheduler_.Advance(200 * kMillisecond);
    const std::vector<int> out = Record(300);
    EXPECT_EQ(rate_, double(GetParam().cardRate));
    ASSERT_GT(out.size(), size_t(rate_ * 0.25));
    EXPECT_NEAR(ToneFrequency(out, rate_, 0, out.size()), kHz, 1.0);
    EXPECT_NEAR(Db(Level(out, kHz) / 16000.0), 0.0, 0.3);
}

INSTANTIATE_TEST_SUITE_P(Settings, OutputFormats,
                         testing::Values(FormatCase{192000, 192000}, FormatCase{8000, 96000}, FormatCase{96000, 96000},
                                         FormatCase{48000, 48000}),
                         [](const testing::TestParamInfo<FormatCase> &info) {
                             return std::to_string(info.param.setting) + "Hz";
                         });

// Item 9: each band raised by 9 dB on its own changes the level at the band's centre by what the
// band formula gives for the gains the equaliser applies (a raised mean is taken off every band).
TEST_F(AnalogOutputStages, EqualizerItemChangesTheOutputByEachBandsGain) {
    Boot();
    const double centre[kEngineEqBands] = {28, 57, 113, 226, 452, 905, 1816, 3682, 7972, 19000};
    double hz = centre[0];
    PlayTone(&hz, 8000.0);
    ASSERT_EQ(SetItem(ControlItem::EqualizerProperty, 10, 1), STATUS_SUCCESS);
    const EqBandTable *bands = EqBandTableForRate(48000);
    for (ULONG band = 0; band < kEngineEqBands; ++band) {
        SCOPED_TRACE(testing::Message() << "band " << band);
        hz = centre[band];
        for (ULONG b = 0; b < kEngineEqBands; ++b) ASSERT_EQ(SetItem(ControlItem::EqualizerProperty, b, 0), 0);
        scheduler_.Advance(150 * kMillisecond);
        const double flat = Level(Record(250), hz);
        ASSERT_EQ(SetItem(ControlItem::EqualizerProperty, band, ULONG(9 * 65536)), STATUS_SUCCESS);
        scheduler_.Advance(150 * kMillisecond);
        const double raised = Level(Record(250), hz);

        double applied[kEngineEqBands];
        for (ULONG b = 0; b < kEngineEqBands; ++b) applied[b] = (b == band ? 9.0 : 0.0) - 0.9;
        const double expected = Db(testnodes::EqResponse(bands->A, bands->B, bands->N, applied, hz, 48000.0));
        EXPECT_NEAR(Db(raised / flat), expected, 0.3);
        EXPECT_GT(Db(raised / flat), 2.0);
    }
}

// Item 16: karaoke on, key shift on, a level of -12 to +12 semitones: a 440 Hz tone leaves the
// card at 440 x 2^(level / 12).
TEST_F(AnalogOutputStages, KaraokeItemShiftsTheToneAtTheCard) {
    Boot();
    static const double kHz = 440.0;
    PlayTone(&kHz, 12000.0);
    ASSERT_EQ(SetItem(ControlItem::KaraokeProperty, 0, 1), STATUS_SUCCESS);
    ASSERT_EQ(SetItem(ControlItem::KaraokeProperty, 3, 0), STATUS_SUCCESS);
    ASSERT_EQ(SetItem(ControlItem::KaraokeProperty, 1, 1), STATUS_SUCCESS);
    for (LONG level : {12, -12, 1, -1, 0}) {
        SCOPED_TRACE(level);
        ASSERT_EQ(SetItem(ControlItem::KaraokeProperty, 2, ULONG(level)), STATUS_SUCCESS);
        scheduler_.Advance(200 * kMillisecond);
        const std::vector<int> out = Record(500);
        const double target = kHz * std::pow(2.0, level / 12.0);
        EXPECT_NEAR(ToneFrequency(out, rate_, 0, out.size()) / target, 1.0, 0.005);
    }
}

}  // namespace
}  // namespace miniportstest
