// The environment reverb on the started driver: the control panel's room (control item 5) set on
// the topology filter, a click played on an analog render stream, and the card's outputs ringing
// with the room's decay.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <memory>
#include <vector>

#include "analog_miniport.h"
#include "booted_card_fixture.h"
#include "control_property.h"
#include "decay_time.h"
#include "effects_filter.h"
#include "environment_listener.h"
#include "machine/card/card.h"
#include "portcls/audio_stack.h"
#include "wave_formats.h"

namespace {

using machine::kMillisecond;

constexpr ULONG kRate = 48000;
constexpr ULONGLONG kClickFrame = 24000;  // half a second in

class AnalogReverb : public miniportstest::BootedCard {
protected:
    ~AnalogReverb() override {
        pin_.reset();
        filter_.reset();
    }
    void Boot() {
        Preset(u"SpDigitalOut", 0);
        Preset(u"OutputFormat", kRate);
        Preset(u"PcmBitDepth", 16);
        ASSERT_EQ(BootedCard::Boot(), STATUS_SUCCESS);
        filter_ = OpenFilter(u"AA_Wave");
        ASSERT_NE(filter_, nullptr);
    }
    // A stereo 48 kHz stream that is silent but for one click on both channels.
    void PlayClick() {
        const PCFILTER_DESCRIPTOR *descriptor = filter_->Descriptor();
        ULONG renderPin = ULONG(-1);
        for (ULONG i = 0; i < descriptor->PinCount && renderPin == ULONG(-1); ++i) {
            const KSPIN_DESCRIPTOR &pin = descriptor->Pins[i].KsPinDescriptor;
            if (pin.DataFlow == KSPIN_DATAFLOW_IN && pin.Communication == KSPIN_COMMUNICATION_SINK) renderPin = i;
        }
        ASSERT_NE(renderPin, ULONG(-1));
        KSDATAFORMAT_WAVEFORMATEX f = testnodes::KsPcm(kRate, 16, 2);
        ASSERT_EQ(filter_->OpenPin(renderPin, &f.DataFormat, &pin_), STATUS_SUCCESS);
        auto written = std::make_shared<ULONGLONG>(0);
        pin_->SetRenderSource([written](BYTE *data, ULONG bytes) {
            auto *samples = reinterpret_cast<SHORT *>(data);
            for (ULONG i = 0; i < bytes / 2; ++i, ++*written) samples[i] = *written / 2 == kClickFrame ? 30000 : 0;
            return bytes;
        });
        ASSERT_EQ(pin_->SetState(KSSTATE_PAUSE), STATUS_SUCCESS);
        ASSERT_EQ(pin_->SetState(KSSTATE_RUN), STATUS_SUCCESS);
    }
    CEffectsFilter *Filter() {
        return static_cast<CEffectsFilter *>(static_cast<CAnalogMiniport *>(Analog())->EffectsFilter());
    }

    std::unique_ptr<pcsim::KsFilter> filter_;
    std::unique_ptr<pcsim::KsPin> pin_;
};

TEST_F(AnalogReverb, AClickLeavesTheOutputsRingingWithTheRoomsDecay) {
    Boot();
    PlayClick();
    std::unique_ptr<pcsim::KsFilter> topology = OpenFilter(u"AA_Topology");
    ASSERT_NE(topology, nullptr);
    LONG reverb[2] = {5, 1};  // an environment row and a room size of the panel's table
    ASSERT_EQ(
        testnodes::SendControlItem(*topology, ControlItem::ReverbProperty, KSPROPERTY_TYPE_SET, reverb, sizeof(reverb)),
        STATUS_SUCCESS);
    card_->controller().ClearCaptures();
    scheduler_.Advance(100 * kMillisecond);
    CEnvironmentListener *listener = Filter()->EnvironmentListener();
    ASSERT_NE(listener, nullptr);
    const double decay = listener->Params().DecayTime;
    ASSERT_GT(decay, 0.3);
    scheduler_.Advance(ULONGLONG((0.6 + 1.5 * decay) * 1000) * kMillisecond);

    const machine::card::PcmCapture played = card_->controller().Capture(machine::card::Engine::kMultiPlay);
    ASSERT_GT(played.Frames(), size_t(kRate));
    auto at = [&](size_t frame, unsigned channel) {
        return double(played.samples[frame * played.channels + channel] >> 16);
    };
    size_t click = 0;
    while (click < played.Frames() && std::fabs(at(click, 0)) < 5000) ++click;
    ASSERT_LT(click, played.Frames()) << "the click reaches the left output";
    // The ring after the click on the four channels the reverb feeds, as energy per frame.
    const size_t from = click + 64;
    std::vector<double> energy;
    for (size_t f = from; f < played.Frames(); ++f) {
        double e = 0;
        for (unsigned c = 0; c < std::min(played.channels, 4u); ++c) e += at(f, c) * at(f, c);
        energy.push_back(e);
    }
    double total = 0;
    for (double e : energy) total += e;
    ASSERT_GT(total, 0.0) << "the outputs ring after the click";
    const double rt60 = testnodes::DecayTimeRt60(energy, kRate);
    ASSERT_GT(rt60, 0.0) << "the ring falls by 25 dB";
    EXPECT_NEAR(rt60, decay, 0.15 * decay);
    std::printf("room decay %.2f s, RT60 on the card's outputs %.3f s\n", decay, rt60);
}

}  // namespace
