// The driver's first sound: the whole driver started on the simulated card, the analog wave filter
// ("AA_Wave") opened through the audio stack, PCM played on its render pin, and what the card's
// eight-channel playback engine reads compared with what the client wrote.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <functional>
#include <memory>
#include <vector>

#include "analog_miniport.h"
#include "control_property.h"
#include "booted_card_fixture.h"
#include "cyclic_stream.h"
#include "device_extension.h"
#include "effects_filter.h"
#include "mixer.h"
#include "km/control.h"
#include "machine/card/card.h"
#include "portcls/audio_stack.h"

namespace {

using machine::kMillisecond;

const double kPi = 3.14159265358979323846;

class AnalogRenderStack : public miniportstest::BootedCard {
protected:
    ~AnalogRenderStack() override {
        pins_.clear();
        filter_.reset();
    }

    // The engine at 48 kHz, 16-bit, on the card's multichannel engine: with the digital output
    // off the analog output runs at "OutputFormat".
    void Boot(ULONG outputRate = 48000, ULONG bits = 16, ULONG spdifMode = kSpdifOff) {
        Preset(u"SpDigitalOut", spdifMode);
        Preset(u"OutputFormat", outputRate);
        Preset(u"PcmBitDepth", bits);
        ASSERT_EQ(BootedCard::Boot(), STATUS_SUCCESS);
        filter_ = OpenFilter(u"AA_Wave");
        ASSERT_NE(filter_, nullptr);
        renderPin_ = RenderPin(*filter_);
        ASSERT_NE(renderPin_, ULONG(-1)) << "the wave filter has a PCM render pin";
    }
    CAnalogMiniport *Miniport() { return static_cast<CAnalogMiniport *>(Analog()); }

    // Opens a render instance; Source(n) gives the n-th 16-bit sample (interleaved).
    NTSTATUS Play(ULONG rate, USHORT channels, std::function<SHORT(ULONGLONG)> source, pcsim::KsPin **opened) {
        const KSDATAFORMAT_WAVEFORMATEX f = PcmFormat(channels, rate);
        std::unique_ptr<pcsim::KsPin> pin;
        NTSTATUS status = filter_->OpenPin(renderPin_, &f.DataFormat, &pin);
        if (!NT_SUCCESS(status)) return status;
        auto written = std::make_shared<ULONGLONG>(0);
        pin->SetRenderSource([source, written](BYTE *data, ULONG bytes) {
            auto *samples = reinterpret_cast<SHORT *>(data);
            for (ULONG i = 0; i < bytes / 2; ++i) samples[i] = source((*written)++);
            return bytes;
        });
        status = pin->SetState(KSSTATE_PAUSE);
        if (NT_SUCCESS(status)) status = pin->SetState(KSSTATE_RUN);
        *opened = pin.get();
        pins_.push_back(std::move(pin));
        return status;
    }
    // A sine of hz on both sides of a stereo stream at rate, for Play.
    static std::function<SHORT(ULONGLONG)> StereoSine(double amplitude, double hz, ULONG rate) {
        return [amplitude, hz, rate](ULONGLONG n) {
            return SHORT(std::lround(amplitude * std::sin(2 * kPi * hz * double(n / 2) / rate)));
        };
    }

    unsigned PlayedChannels() { return card_->controller().Capture(machine::card::Engine::kMultiPlay).channels; }
    void Run(ULONG ms) { scheduler_.Advance(ms * kMillisecond); }

    std::unique_ptr<pcsim::KsFilter> filter_;
    std::vector<std::unique_ptr<pcsim::KsPin>> pins_;
    ULONG renderPin_ = ULONG(-1);
};

// Frequency by counting rising zero crossings with linear interpolation, and the peak level.
struct Tone {
    double hz = 0;
    double peak = 0;
};
Tone Measure(const std::vector<int> &x, size_t from, ULONG rate) {
    Tone tone;
    double first = -1, last = -1;
    int crossings = 0;
    for (size_t i = from + 1; i < x.size(); ++i) {
        tone.peak = std::max(tone.peak, std::fabs(double(x[i])));
        if (x[i - 1] < 0 && x[i] >= 0) {
            const double at = double(i - 1) + double(-x[i - 1]) / double(x[i] - x[i - 1]);
            if (first < 0) first = at;
            last = at;
            ++crossings;
        }
    }
    if (crossings > 1) tone.hz = double(crossings - 1) * rate / (last - first);
    return tone;
}

TEST_F(AnalogRenderStack, TheStartedDriverHasItsPumpAndOutputNodeOnTheEffectsFilter) {
    Boot();
    CAnalogMiniport *miniport = Miniport();
    ASSERT_NE(miniport, nullptr);
    ASSERT_NE(miniport->RenderPump(), nullptr);
    ASSERT_NE(miniport->StreamNode(), nullptr);
    ASSERT_NE(miniport->EffectsFilter(), nullptr);
    PVOID pump = nullptr;
    ASSERT_EQ(static_cast<IMiniportWaveCyclic *>(miniport)->QueryInterface(IID_IRenderPump, &pump), STATUS_SUCCESS);
    static_cast<PUNKNOWN>(pump)->Release();
    EXPECT_FALSE(miniport->IsEngineStarted()) << "the engine starts with the first stream";
    EXPECT_FALSE(miniport->IsOutputStreamOpen());

    // The first stream starts the engine, which opens its output through the pump onto the node.
    pcsim::KsPin *pin = nullptr;
    ASSERT_EQ(Play(
                  48000, 2, [](ULONGLONG) { return SHORT(0); }, &pin),
              STATUS_SUCCESS);
    EXPECT_TRUE(miniport->IsEngineStarted());
    EXPECT_TRUE(miniport->IsOutputStreamOpen());
}

TEST_F(AnalogRenderStack, AStereoRampLeavesTheEightChannelEngineSampleForSample) {
    Boot();
    pcsim::KsPin *pin = nullptr;
    // Left counts up, right counts down from a different start, both wrapping in 16 bits.
    ASSERT_EQ(Play(
                  48000, 2,
                  [](ULONGLONG n) {
                      const ULONGLONG frame = n / 2;
                      return n % 2 == 0 ? SHORT(frame * 3 + 1) : SHORT(-LONG(frame * 5) - 7);
                  },
                  &pin),
              STATUS_SUCCESS);
    EXPECT_TRUE(Miniport()->IsEngineStarted());
    Run(300);
    // Two speakers: the multichannel engine runs the front pair.
    EXPECT_EQ(PlayedChannels(), 2u);
    const std::vector<int> left = Played(0), right = Played(1);
    ASSERT_GT(left.size(), 48000u * 250 / 1000);
    size_t start = 0;
    while (start < left.size() && left[start] == 0) ++start;
    ASSERT_LT(start, left.size()) << "nothing played";
    // The first sound is the first frame; every frame after follows in order.
    EXPECT_EQ(left[start], 1);
    EXPECT_EQ(right[start], -7);
    size_t checked = 0;
    for (size_t i = start; i < left.size(); ++i, ++checked) {
        const ULONGLONG frame = i - start;
        ASSERT_EQ(left[i], int(SHORT(frame * 3 + 1))) << "frame " << frame;
        ASSERT_EQ(right[i], int(SHORT(-LONG(frame * 5) - 7))) << "frame " << frame;
    }
    EXPECT_GT(checked, 48000u * 200 / 1000);
    EXPECT_EQ(pin->Underruns(), 0u);
}

TEST_F(AnalogRenderStack, A44kSineComesOutAt48kWithItsFrequencyAndLevel) {
    Boot();
    pcsim::KsPin *pin = nullptr;
    const double amplitude = 16384;
    ASSERT_EQ(Play(44100, 2, StereoSine(amplitude, 1000.0, 44100), &pin), STATUS_SUCCESS);
    Run(500);
    const std::vector<int> left = Played(0), right = Played(1);
    ASSERT_GT(left.size(), 48000u * 400 / 1000);
    // Leave the converter's start-up behind.
    const Tone l = Measure(left, left.size() - 48000 / 5, 48000);
    const Tone r = Measure(right, right.size() - 48000 / 5, 48000);
    EXPECT_NEAR(l.hz, 1000.0, 0.5);
    EXPECT_NEAR(r.hz, 1000.0, 0.5);
    EXPECT_NEAR(20 * std::log10(l.peak / amplitude), 0.0, 0.1);
    EXPECT_NEAR(20 * std::log10(r.peak / amplitude), 0.0, 0.1);
}

TEST_F(AnalogRenderStack, VolumeAndFrequencyRequestsOfTheStreamReachItsVoice) {
    Boot();
    pcsim::KsPin *pin = nullptr;
    const double amplitude = 16000;
    ASSERT_EQ(Play(48000, 2, StereoSine(amplitude, 500.0, 48000), &pin), STATUS_SUCCESS);
    PSTREAMVOLUME volume = nullptr;
    ASSERT_EQ(pin->Stream()->QueryInterface(IID_IStreamVolume, reinterpret_cast<PVOID *>(&volume)), STATUS_SUCCESS);
    Run(100);
    Tone before = Measure(Played(0), Played(0).size() - 4800, 48000);
    EXPECT_NEAR(before.hz, 500.0, 0.5);
    EXPECT_NEAR(before.peak, amplitude, amplitude * 0.01);

    LONG level = -12 * 0x10000;
    ASSERT_EQ(volume->StreamLevel(kStreamOpSet, 1, &level, 0x10000), STATUS_SUCCESS);
    ULONG frequency = 96000;
    ASSERT_EQ(volume->Frequency(kStreamOpSet, &frequency), STATUS_SUCCESS);
    card_->controller().ClearCaptures();
    Run(200);
    const std::vector<int> left = Played(0), right = Played(1);
    // The last 100 ms: what the engine had queued before the change has played by then.
    const Tone l = Measure(left, left.size() - 4800, 48000);
    const Tone r = Measure(right, right.size() - 4800, 48000);
    EXPECT_NEAR(l.hz, 1000.0, 1.0) << "twice the rate, twice the pitch";
    EXPECT_NEAR(r.hz, 1000.0, 1.0);
    EXPECT_NEAR(20 * std::log10(l.peak / amplitude), 0.0, 0.2);
    EXPECT_NEAR(20 * std::log10(r.peak / amplitude), -12.0, 0.2);
    volume->Release();
}

TEST_F(AnalogRenderStack, AStreamThatFailsToOpenLeavesTheRunningEngineAlone) {
    // Windows XP: DirectSound opens one render instance per hardware buffer.
    Os(machine::OsVersion::kXp);
    Boot();
    pcsim::KsPin *first = nullptr;
    ASSERT_EQ(Play(
                  48000, 2, [](ULONGLONG n) { return SHORT(1000 + n % 2); }, &first),
              STATUS_SUCCESS);
    Run(50);
    EXPECT_EQ(Miniport()->RunningStreamCount(), 1u);

    km::pool::FailTag(kStreamBufferPoolTag);
    pcsim::KsPin *second = nullptr;
    EXPECT_EQ(Play(
                  48000, 2, [](ULONGLONG) { return SHORT(0); }, &second),
              STATUS_INSUFFICIENT_RESOURCES);
    km::pool::ClearFaults();
    EXPECT_EQ(Miniport()->RunningStreamCount(), 1u);
    EXPECT_TRUE(Miniport()->IsEngineStarted());

    card_->controller().ClearCaptures();
    Run(100);
    const std::vector<int> left = Played(0);
    ASSERT_GE(left.size(), 4800u);
    EXPECT_EQ(left.back(), 1000) << "the first stream still plays";

    // Closing the last stream stops the engine.
    pins_.clear();
    EXPECT_EQ(Miniport()->RunningStreamCount(), 0u);
    EXPECT_FALSE(Miniport()->IsEngineStarted());
}

// With the S/PDIF output selected at the start ("SpDigitalOut" 64, PCM at 96 kHz), the first
// playback enables the card's S/PDIF output and programs its rate: the selection made while the
// device started is not lost.
class SpdifOutputAtStart : public AnalogRenderStack, public ::testing::WithParamInterface<const char *> {};

TEST_P(SpdifOutputAtStart, TheFirstPlaybackEnablesTheOutputAtItsRate) {
    Plug(GetParam());
    Boot(48000, 16, kSpdifPcm96);
    pcsim::KsPin *pin = nullptr;
    ASSERT_EQ(Play(
                  48000, 2, [](ULONGLONG n) { return SHORT((n % 200) * 100 - 10000); }, &pin),
              STATUS_SUCCESS);
    Run(100);
    machine::card::Controller &c = card_->controller();
    EXPECT_EQ(c.PortRead(0xC0, 1) & 0xE0, 0x20u) << "S/PDIF output enabled";
    EXPECT_EQ(c.PortRead(0x75, 1) & 0xF0, 0xA0u) << "channel status: 96 kHz";
    EXPECT_EQ(c.PortRead(0x73, 1) & 0x07, 5u) << "rate index: 96 kHz";
    const machine::card::SpdifCapture out = c.SpdifOutput();
    ASSERT_FALSE(out.segments.empty()) << "nothing left the S/PDIF output";
    EXPECT_EQ(out.segments.back().rate, 96000u);
    bool sound = false;
    for (uint8_t b : out.bytes) sound = sound || b != 0;
    EXPECT_TRUE(sound);
}

INSTANTIATE_TEST_SUITE_P(Boards, SpdifOutputAtStart, ::testing::Values("A", "B", "D", "K", "L"),
                         [](const auto &info) { return std::string(info.param); });

// The control panel's global environment (item 5, stored as "GlobalReverb") reaches the engine's
// environment listener while the card plays, and again from the stored value after a restart.
TEST_F(AnalogRenderStack, GlobalReverbReachesTheEnvironmentListenerAlsoAfterARestart) {
    Boot();
    pcsim::KsPin *pin = nullptr;
    ASSERT_EQ(Play(
                  48000, 2, [](ULONGLONG) { return SHORT(1000); }, &pin),
              STATUS_SUCCESS);
    Run(50);
    auto filter = [this] { return static_cast<CEffectsFilter *>(Miniport()->EffectsFilter()); };
    EXPECT_EQ(filter()->EnvironmentListener(), nullptr) << "no environment stored, no listener";

    // What the listener holds of the environment the filter was given.
    auto expectRoomOf = [](const CEnvironmentListener *listener, const I3dl2ListenerBlock &b, const char *when) {
        ASSERT_NE(listener, nullptr) << when;
        EXPECT_EQ(listener->Model(), ULONG(REVERB_MODEL_I3DL2)) << when;
        const ReverbParamBlock &p = listener->Params();
        EXPECT_EQ(p.Room, b.Room) << when;
        EXPECT_EQ(p.RoomHF, b.RoomHF) << when;
        EXPECT_FLOAT_EQ(p.DecayTime, b.DecayTime) << when;
        EXPECT_EQ(p.Reflections, b.Reflections) << when;
        EXPECT_EQ(p.Reverb, b.Reverb) << when;
        EXPECT_FLOAT_EQ(p.Diffusion, b.Diffusion / 100.0f) << when;
        const float size = (2.0f - b.Density * 0.01f) * (b.DecayTime - 1.0f) * 5.0f;
        EXPECT_FLOAT_EQ(p.EnvironmentSize, std::min(60.0f, std::max(1.0f, size))) << when;
    };

    std::unique_ptr<pcsim::KsFilter> topology = OpenFilter(u"AA_Topology");
    ASSERT_NE(topology, nullptr);
    LONG reverb[2] = {5, 1};  // an environment row and a room size of the panel's table
    ASSERT_EQ(
        testnodes::SendControlItem(*topology, ControlItem::ReverbProperty, KSPROPERTY_TYPE_SET, reverb, sizeof(reverb)),
        STATUS_SUCCESS);
    card_->controller().ClearCaptures();
    Run(50);
    const I3dl2ListenerBlock given = filter()->StoredI3dl2();
    EXPECT_NE(given.Room, I3dl2ListenerDefaults.Room) << "a room, not the silent defaults";
    expectRoomOf(filter()->EnvironmentListener(), given, "set while playing");
    EXPECT_NE(filter()->ReverbSendMixer(), nullptr);
    std::vector<int> left = Played(0);
    ASSERT_GE(left.size(), 2000u);
    EXPECT_EQ(left.back(), 1000) << "the card plays on through the switch";

    // Another room changes what the listener holds.
    reverb[0] = 7;
    ASSERT_EQ(
        testnodes::SendControlItem(*topology, ControlItem::ReverbProperty, KSPROPERTY_TYPE_SET, reverb, sizeof(reverb)),
        STATUS_SUCCESS);
    Run(20);
    EXPECT_NE(std::memcmp(&filter()->StoredI3dl2(), &given, sizeof(given)), 0);
    expectRoomOf(filter()->EnvironmentListener(), filter()->StoredI3dl2(), "another room");
    const I3dl2ListenerBlock hall = filter()->StoredI3dl2();

    // A restart reads "GlobalReverb" and the first stream starts the engine with it.
    pins_.clear();
    topology.reset();
    filter_.reset();
    ASSERT_EQ(session_->Restart(), STATUS_SUCCESS);
    filter_ = OpenFilter(u"AA_Wave");
    ASSERT_NE(filter_, nullptr);
    ASSERT_EQ(Play(
                  48000, 2, [](ULONGLONG) { return SHORT(1000); }, &pin),
              STATUS_SUCCESS);
    card_->controller().ClearCaptures();
    Run(50);
    EXPECT_EQ(std::memcmp(&filter()->StoredI3dl2(), &hall, sizeof(hall)), 0);
    expectRoomOf(filter()->EnvironmentListener(), hall, "after the restart");
    left = Played(0);
    ASSERT_GE(left.size(), 2000u);
    EXPECT_EQ(left.back(), 1000);
}

}  // namespace

namespace {

// The side/rear exchange of the output switches moves the rear pair onto the side outputs and back
// at once, and a restart brings the stored switch back.
TEST_F(AnalogRenderStack, TheSideRearExchangeSwapsThePairsAndSurvivesARestart) {
    Preset(u"SpeakerConfig", 7);
    Boot();
    // 7.1 input order: front pair, centre, LFE, rear pair, side pair; each a tone of its own.
    static const double kHz[8] = {0, 0, 0, 0, 300, 500, 1100, 1700};
    auto source = [](ULONGLONG n) {
        const unsigned ch = unsigned(n % 8);
        const double t = double(n / 8) / 48000.0;
        return kHz[ch] == 0 ? SHORT(0) : SHORT(8000 * std::sin(2 * kPi * kHz[ch] * t));
    };
    auto heard = [this] {
        std::vector<double> hz;
        for (unsigned c = 0; c < PlayedChannels(); ++c) hz.push_back(std::round(Measure(Played(c), 0, 48000).hz));
        return hz;
    };
    pcsim::KsPin *pin = nullptr;
    ASSERT_EQ(Play(48000, 8, source, &pin), STATUS_SUCCESS);
    Run(100);
    card_->controller().ClearCaptures();
    Run(200);
    const std::vector<double> plain = heard();
    ASSERT_EQ(plain.size(), 8u);
    std::vector<double> rearSide(plain.begin() + 4, plain.end());
    std::sort(rearSide.begin(), rearSide.end());
    ASSERT_EQ(rearSide, (std::vector<double>{300, 500, 1100, 1700})) << "each tone on an output of its own";

    std::unique_ptr<pcsim::KsFilter> topology = OpenFilter(u"AA_Topology");
    ASSERT_NE(topology, nullptr);
    UCHAR swaps[6] = {};
    ASSERT_EQ(testnodes::SendControlItem(*topology, ControlItem::ChannelSwapProperty, KSPROPERTY_TYPE_GET, swaps,
                                         sizeof(swaps)),
              STATUS_SUCCESS);
    swaps[4] = 1;
    ASSERT_EQ(testnodes::SendControlItem(*topology, ControlItem::ChannelSwapProperty, KSPROPERTY_TYPE_SET, swaps,
                                         sizeof(swaps)),
              STATUS_SUCCESS);
    Run(100);
    card_->controller().ClearCaptures();
    Run(200);
    const std::vector<double> swapped = heard();
    EXPECT_EQ(swapped, (std::vector<double>{0, 0, 0, 0, plain[6], plain[7], plain[4], plain[5]}));
    ULONG stored = 0;
    ASSERT_TRUE(Setting(u"SideRearXchg").has_value());
    std::memcpy(&stored, Setting(u"SideRearXchg")->data.data(), 4);
    EXPECT_EQ(stored, 1u);

    pins_.clear();
    topology.reset();
    filter_.reset();
    ASSERT_EQ(session_->Restart(), STATUS_SUCCESS);
    filter_ = OpenFilter(u"AA_Wave");
    ASSERT_NE(filter_, nullptr);
    ASSERT_EQ(Play(48000, 8, source, &pin), STATUS_SUCCESS);
    Run(100);
    card_->controller().ClearCaptures();
    Run(200);
    EXPECT_EQ(heard(), swapped) << "the stored exchange is applied again";
    topology = OpenFilter(u"AA_Topology");
    ASSERT_NE(topology, nullptr);
    UCHAR reported[6] = {};
    ASSERT_EQ(testnodes::SendControlItem(*topology, ControlItem::ChannelSwapProperty, KSPROPERTY_TYPE_GET, reported,
                                         sizeof(reported)),
              STATUS_SUCCESS);
    EXPECT_EQ(reported[4], 1) << "and reported as on";
}

}  // namespace

namespace {

// A stream muted before it runs is silent from its first period on, whether the mute comes before
// the run or at once after it; taking the mute away brings its tone.
TEST_F(AnalogRenderStack, AStreamMutedAtItsStartIsSilentFromItsFirstPeriod) {
    Boot();
    for (bool muteFirst : {true, false}) {
        SCOPED_TRACE(muteFirst ? "muted before the run" : "muted right after the run");
        const KSDATAFORMAT_WAVEFORMATEX f = PcmFormat(2, 48000);
        std::unique_ptr<pcsim::KsPin> pin;
        ASSERT_EQ(filter_->OpenPin(renderPin_, &f.DataFormat, &pin), STATUS_SUCCESS);
        auto written = std::make_shared<ULONGLONG>(0);
        pin->SetRenderSource([written](BYTE *data, ULONG bytes) {
            auto *samples = reinterpret_cast<SHORT *>(data);
            for (ULONG i = 0; i < bytes / 2; ++i, ++*written)
                samples[i] = SHORT(std::lround(30000 * std::sin(2 * kPi * 500.0 * double(*written / 2) / 48000.0)));
            return bytes;
        });
        PSTREAMVOLUME volume = nullptr;
        ASSERT_EQ(pin->Stream()->QueryInterface(IID_IStreamVolume, reinterpret_cast<PVOID *>(&volume)),
                  STATUS_SUCCESS);
        LONG level = -100 * 0x10000;
        card_->controller().ClearCaptures();
        if (muteFirst) {
            ASSERT_EQ(volume->StreamLevel(kStreamOpSet, -1, &level, 0x10000), STATUS_SUCCESS);
        }
        ASSERT_EQ(pin->SetState(KSSTATE_PAUSE), STATUS_SUCCESS);
        ASSERT_EQ(pin->SetState(KSSTATE_RUN), STATUS_SUCCESS);
        if (!muteFirst) {
            ASSERT_EQ(volume->StreamLevel(kStreamOpSet, -1, &level, 0x10000), STATUS_SUCCESS);
        }
        Run(200);
        for (unsigned c = 0; c < 2; ++c) {
            const std::vector<int> played = Played(c);
            ASSERT_GT(played.size(), 48u * 150);
            int loudest = 0;
            for (int v : played) loudest = std::max(loudest, std::abs(v));
            EXPECT_EQ(loudest, 0) << "channel " << c;
        }
        level = 0;
        ASSERT_EQ(volume->StreamLevel(kStreamOpSet, -1, &level, 0x10000), STATUS_SUCCESS);
        card_->controller().ClearCaptures();
        Run(200);
        const std::vector<int> left = Played(0);
        EXPECT_NEAR(Measure(left, left.size() - 4800, 48000).peak, 30000, 300) << "the tone once unmuted";
        volume->Release();
        pin.reset();
        Run(50);
    }
}

}  // namespace
