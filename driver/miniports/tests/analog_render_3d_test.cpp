// A 3-D sound on the started driver: a mono tone on an analog render stream, placed through the
// stream's 3-D requests, heard on the card's left and right outputs with the far ear delayed and
// attenuated, and quieter with distance as the roll-off item says.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "analog_miniport.h"
#include "buffer_property_handler.h"
#include "booted_card_fixture.h"
#include "control_property.h"
#include "cyclic_stream.h"
#include "effects_filter.h"
#include "km/control.h"
#include "machine/card/card.h"
#include "portcls/audio_stack.h"
#include "signal_measure.h"
#include "played_channel.h"

namespace {

using machine::kMillisecond;

const double kPi = 3.14159265358979323846;
constexpr double kToneHz = 500.0;
constexpr double kAmplitude = 16000.0;
constexpr ULONG kListenerKey = 0x51;

using Fit = testnodes::ToneFit;

class AnalogRender3D : public miniportstest::BootedCard {
protected:
    ~AnalogRender3D() override {
        if (stream3D_ != nullptr) stream3D_->Release();
        pin_.reset();
        filter_.reset();
    }
    void Boot(ULONG rate = 48000) {
        Preset(u"SpDigitalOut", 0);
        Preset(u"OutputFormat", 48000);
        Preset(u"PcmBitDepth", 16);
        ASSERT_EQ(BootedCard::Boot(), STATUS_SUCCESS);
        filter_ = OpenFilter(u"AA_Wave");
        ASSERT_NE(filter_, nullptr);
        const ULONG renderPin = RenderPin(*filter_);
        ASSERT_NE(renderPin, ULONG(-1));
        // A mono tone.
        const KSDATAFORMAT_WAVEFORMATEX f = PcmFormat(1, rate);
        ASSERT_EQ(filter_->OpenPin(renderPin, &f.DataFormat, &pin_), STATUS_SUCCESS);
        auto written = std::make_shared<ULONGLONG>(0);
        pin_->SetRenderSource([written, rate](BYTE *data, ULONG bytes) {
            auto *samples = reinterpret_cast<SHORT *>(data);
            for (ULONG i = 0; i < bytes / 2; ++i, ++*written)
                samples[i] = SHORT(std::lround(kAmplitude * std::sin(2 * kPi * kToneHz * double(*written) / rate)));
            return bytes;
        });
        ASSERT_EQ(pin_->Stream()->QueryInterface(IID_IStream3D, reinterpret_cast<PVOID *>(&stream3D_)), STATUS_SUCCESS);
    }
    void Start() {
        ASSERT_EQ(pin_->SetState(KSSTATE_PAUSE), STATUS_SUCCESS);
        ASSERT_EQ(pin_->SetState(KSSTATE_RUN), STATUS_SUCCESS);
    }
    NTSTATUS Request(bool listener, ULONG id, PVOID value, ULONG length) {
        KSPROPERTY request = {};
        request.Set = listener ? KSPROPSETID_DirectSound3DListener : KSPROPSETID_DirectSound3DBuffer;
        request.Id = id;
        request.Flags = KSPROPERTY_TYPE_SET;
        ULONG instance = kListenerKey;
        return listener ? stream3D_->ListenerRequest(&request, &instance, value, &length)
                        : stream3D_->BufferRequest(&request, &instance, value, &length);
    }
    NTSTATUS Place(float x, float y, float z) {
        float at[3] = {x, y, z};
        return Request(false, 1, at, sizeof(at));
    }
    // The tone on the card's left and right outputs over the last 100 ms of Ms played.
    void Listen(ULONG ms, Fit *left, Fit *right) {
        card_->controller().ClearCaptures();
        scheduler_.Advance(ms * kMillisecond);
        const machine::card::PcmCapture played = card_->controller().Capture(machine::card::Engine::kMultiPlay);
        const std::vector<int> l = testnodes::PlayedChannel(played, 0), r = testnodes::PlayedChannel(played, 1);
        ASSERT_GT(l.size(), 4800u);
        *left = testnodes::FitTone(l, kToneHz, 48000, l.size() - 4800, l.size());
        *right = testnodes::FitTone(r, kToneHz, 48000, r.size() - 4800, r.size());
    }

    std::unique_ptr<pcsim::KsFilter> filter_;
    std::unique_ptr<pcsim::KsPin> pin_;
    IStream3D *stream3D_ = nullptr;
};

double Db(double ratio) {
    return 20 * std::log10(ratio);
}

TEST_F(AnalogRender3D, APositionMovesAMonoToneFromTheLeftOutputToTheRight) {
    Boot();
    ULONG one = 1;
    ASSERT_EQ(Request(true, 8, &one, 4), STATUS_SUCCESS) << "the listener is made";
    ASSERT_EQ(Place(-10, 0, 0), STATUS_SUCCESS);
    Start();
    Fit left, right;
    Listen(300, &left, &right);
    EXPECT_GT(left.amplitude, 100.0) << "hard left";
    EXPECT_LT(right.amplitude, 1.0);

    ASSERT_EQ(Place(10, 0, 0), STATUS_SUCCESS);
    Listen(200, &left, &right);
    EXPECT_LT(left.amplitude, 1.0) << "hard right";
    EXPECT_GT(right.amplitude, 100.0);

    // Azimuth 15 to the right: the left (far) ear gets half the level of the right one and hears
    // the tone 6 samples of the 44100 Hz mixing rate later.
    ASSERT_EQ(Place(1, 0, 3), STATUS_SUCCESS);
    Listen(200, &left, &right);
    EXPECT_NEAR(Db(right.amplitude / left.amplitude), Db(60.0 / 30.0), 0.2);
    const double lag = (right.phase - left.phase) / (2 * kPi * kToneHz);
    EXPECT_NEAR(lag * 1e6, 6.0 / 44100.0 * 1e6, 5.0) << "microseconds";
    // Distance sqrt(10) from a minimum distance of 1: 10 dB down, then half to each side of the
    // straight-ahead share.
    const double ahead = (left.amplitude + right.amplitude);
    EXPECT_NEAR(Db(ahead / kAmplitude), -10.0, 0.3);

    ASSERT_EQ(Place(-1, 0, 3), STATUS_SUCCESS);
    Listen(200, &left, &right);
    EXPECT_NEAR(Db(left.amplitude / right.amplitude), Db(60.0 / 30.0), 0.2) << "mirrored";
    EXPECT_NEAR((left.phase - right.phase) / (2 * kPi * kToneHz) * 1e6, 6.0 / 44100.0 * 1e6, 5.0);
}

TEST_F(AnalogRender3D, TheRolloffItemChangesTheLevelWithDistance) {
    Boot();
    ULONG one = 1;
    ASSERT_EQ(Request(true, 8, &one, 4), STATUS_SUCCESS);
    ASSERT_EQ(Place(0, 0, 1), STATUS_SUCCESS);
    Start();
    Fit left, right;
    Listen(300, &left, &right);
    const double near = left.amplitude;
    EXPECT_NEAR(Db(near / kAmplitude), Db(0.5), 0.2) << "straight ahead: half to each side";
    EXPECT_NEAR(right.amplitude, near, near * 0.01);

    ASSERT_EQ(Place(0, 0, 4), STATUS_SUCCESS);
    Listen(200, &left, &right);
    EXPECT_NEAR(Db(left.amplitude / near), -Db(4.0), 0.2) << "roll-off 1: the inverse distance";

    std::unique_ptr<pcsim::KsFilter> topology = OpenFilter(u"AA_Topology");
    ASSERT_NE(topology, nullptr);
    float factor = 3.0f;
    ASSERT_EQ(testnodes::SendControlItem(*topology, ControlItem::RolloffFactorProperty, KSPROPERTY_TYPE_SET, &factor,
                                         sizeof(factor)),
              STATUS_SUCCESS);
    ASSERT_EQ(Place(0, 0, 1), STATUS_SUCCESS);
    Listen(200, &left, &right);
    EXPECT_NEAR(Db(left.amplitude / near), 0.0, 0.2) << "within the minimum distance nothing changes";
    ASSERT_EQ(Place(0, 0, 4), STATUS_SUCCESS);
    Listen(200, &left, &right);
    EXPECT_NEAR(Db(left.amplitude / near), -Db(3.0 * 3.0 + 1.0), 0.2) << "three times the roll-off";
}

// The 3-D update of an 8000 Hz stream traces to the kernel debugger, each line with the trace's
// location, which the driver never sets: an empty name and line 0.
TEST_F(AnalogRender3D, An8kHzStreamTracesItsThreeDUpdatesWithAnEmptyLocation) {
    Boot(8000);
    ULONG one = 1;
    ASSERT_EQ(Request(true, 8, &one, 4), STATUS_SUCCESS);
    km::debug::Clear();
    ASSERT_EQ(Place(-10, 0, 0), STATUS_SUCCESS);
    Start();
    scheduler_.Advance(50 * kMillisecond);
    std::vector<std::string> lines;
    const std::string log = km::debug::Output();
    for (size_t at = 0, end; at < log.size(); at = end + 1) {
        end = log.find('\n', at);
        if (end == std::string::npos) end = log.size();
        lines.push_back(log.substr(at, end - at));
    }
    auto count = [&](const std::string &prefix) {
        return std::count_if(lines.begin(), lines.end(), [&](const std::string &l) { return l.rfind(prefix, 0) == 0; });
    };
    EXPECT_GT(count(":0$\tfrequency is 8000.\r"), 0) << log;
    EXPECT_GT(count(":0$\tdwDoppler is "), 0) << log;
}

TEST_F(AnalogRender3D, ThreeDRequestsReachTheSoundBuffersPropertyHandlerOnTheEngineSets) {
    Boot();
    KSPROPERTY request = {};
    request.Set = KSPROPSETID_DirectSound3DBuffer;
    request.Id = 3;  // cone angles
    request.Flags = KSPROPERTY_TYPE_GET;
    ULONG instance = kListenerKey;
    ULONG value[16] = {};
    ULONG length = 12;
    ASSERT_EQ(stream3D_->BufferRequest(&request, &instance, value, &length), STATUS_SUCCESS);
    EXPECT_EQ(length, 8u);
    EXPECT_EQ(value[0], 360u);
    EXPECT_EQ(value[1], 360u);
    CEffectsFilter *filter = static_cast<CEffectsFilter *>(static_cast<CAnalogMiniport *>(Analog())->EffectsFilter());
    ASSERT_NE(filter, nullptr);
    EXPECT_EQ(filter->Voices3DInUse(), 0u) << "a 3-D buffer gets its voice when it plays";

    // Id 0 carries the whole record: the request's 15 values, the engine's 64-byte form.
    Ds3dBufferRecord record = {64, {1, 2, 3}, {0, 0, 0}, 90, 180, {0, 0, 1}, -500, 2.0f, 100.0f, DS3D_MODE_NORMAL};
    request.Id = 0;
    request.Flags = KSPROPERTY_TYPE_SET;
    std::memcpy(value, reinterpret_cast<ULONG *>(&record) + 1, 60);
    length = 60;
    ASSERT_EQ(stream3D_->BufferRequest(&request, &instance, value, &length), STATUS_SUCCESS);
    std::memset(value, 0, sizeof(value));
    request.Flags = KSPROPERTY_TYPE_GET;
    ASSERT_EQ(stream3D_->BufferRequest(&request, &instance, value, &length), STATUS_SUCCESS);
    EXPECT_EQ(length, 60u);
    EXPECT_EQ(std::memcmp(value, reinterpret_cast<ULONG *>(&record) + 1, 60), 0)
        << "the record's values follow its size";
    length = 40;
    EXPECT_EQ(stream3D_->BufferRequest(&request, &instance, value, &length), STATUS_UNSUCCESSFUL)
        << "a whole-record request needs room for the record";

    request.Set = KSPROPSETID_DirectSound3DListener;
    request.Id = 9;
    length = 4;
    EXPECT_EQ(stream3D_->ListenerRequest(&request, &instance, value, &length), STATUS_UNSUCCESSFUL);
    request.Id = 8;
    request.Flags = KSPROPERTY_TYPE_SET;
    value[0] = 1;
    ASSERT_EQ(stream3D_->ListenerRequest(&request, &instance, value, &length), STATUS_SUCCESS);
    EXPECT_EQ(filter->ListenerCount(), 1u);
    const float velocity[3] = {0, 0, 5};
    request.Id = 2;
    length = 12;
    ASSERT_EQ(stream3D_->ListenerRequest(&request, &instance, const_cast<float *>(velocity), &length), STATUS_SUCCESS);
    EXPECT_EQ(filter->FindListener(LONG(kListenerKey))->Current().Velocity.Z, 5.0f);

    // Basic support: the handler's answer for the set the request names, as flags or a whole
    // description. The kernel-streaming 3-D sets are not the handler's own.
    request.Set = KSPROPSETID_DirectSound3DBuffer;
    request.Id = 3;
    request.Flags = KSPROPERTY_TYPE_BASICSUPPORT;
    length = 4;
    ASSERT_EQ(stream3D_->BasicSupport(&request, &instance, value, &length), STATUS_SUCCESS);
    EXPECT_EQ(length, 4u);
    EXPECT_EQ(value[0], ULONG(KSPROPERTY_TYPE_BASICSUPPORT));
    request.Set = PROPSETID_VoiceManager;
    request.Id = 2;  // the voice state: read only
    ASSERT_EQ(stream3D_->BasicSupport(&request, &instance, value, &length), STATUS_SUCCESS);
    EXPECT_EQ(value[0], ULONG(KSPROPERTY_TYPE_BASICSUPPORT | KSPROPERTY_TYPE_GET));
    KSPROPERTY_DESCRIPTION description = {};
    length = sizeof(description);
    request.Id = 1;
    ASSERT_EQ(stream3D_->BasicSupport(&request, &instance, &description, &length), STATUS_SUCCESS);
    EXPECT_EQ(length, 40u);
    EXPECT_EQ(description.DescriptionSize, 40u);
    EXPECT_EQ(description.AccessFlags, ULONG(KSPROPERTY_TYPE_BASICSUPPORT | KSPROPERTY_TYPE_GET | KSPROPERTY_TYPE_SET));
    length = 2;
    EXPECT_EQ(stream3D_->BasicSupport(&request, &instance, value, &length), STATUS_UNSUCCESSFUL);

    // The device's reverb takes the listener environment; other sets reach the buffer unchanged.
    I3dl2ListenerBlock block[2] = {I3dl2ListenerDefaults, {}};
    block[0].Room = -1500;
    reinterpret_cast<ULONG *>(block)[12] = 0;
    request.Set = EngineInfoPropertySet;
    request.Id = 6;
    request.Flags = KSPROPERTY_TYPE_SET;
    length = sizeof(block);
    ASSERT_EQ(stream3D_->OtherRequest(&request, &instance, block, &length), STATUS_SUCCESS);
    EXPECT_EQ(filter->StoredI3dl2().Room, -1500);
    request.Flags = KSPROPERTY_TYPE_GET;
    EXPECT_EQ(stream3D_->OtherRequest(&request, &instance, block, &length), STATUS_UNSUCCESSFUL);
    request.Id = 1;
    request.Flags = KSPROPERTY_TYPE_SET;
    value[0] = 0x40400000;
    length = 4;
    ASSERT_EQ(stream3D_->OtherRequest(&request, &instance, value, &length), STATUS_SUCCESS);
    EXPECT_EQ(filter->EngineInfoValue(), 0x40400000u);
    request.Id = 7;
    EXPECT_EQ(stream3D_->OtherRequest(&request, &instance, value, &length), NTSTATUS(E_NOTIMPL)) << "an unknown id";
}

}  // namespace
