// The analog wave filter's node properties on the driver started on the simulated card (Windows
// XP, where the render pin carries the full chain with the 3-D node): filter-level volumes and
// their description, the speaker configuration, and what a DirectSound pin instance's requests do
// to its sound at the card's output.
#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "analog_miniport.h"
#include "analog_wave_properties.h"
#include "booted_card_fixture.h"
#include "buffer_property_handler.h"
#include "km/io/user_client.h"
#include "machine/card/card.h"
#include "machine/process.h"
#include "notify_event_list.h"
#include "portcls/audio_stack.h"
#include "signal_measure.h"
#include "wave_formats.h"
#include "device_settings_path.h"

namespace {

using machine::kMillisecond;

const ULONG GET = KSPROPERTY_TYPE_GET;
const ULONG SET = KSPROPERTY_TYPE_SET;
const ULONG BASIC = KSPROPERTY_TYPE_BASICSUPPORT;
constexpr LONG dB(double value) {
    return LONG(value * 65536.0);
}
constexpr double kToneHz = 1000.0;
constexpr double kAmplitude = 12000.0;
constexpr ULONG kListenerKey = 0x51;

class WaveNodeProperties : public miniportstest::BootedCard {
protected:
    WaveNodeProperties() : panel_(machine::ProcessTable::Current().Create("panel")) {}
    ~WaveNodeProperties() override {
        pin_.reset();
        filter_.reset();
        Remove();
        machine::ProcessTable::Current().End(panel_);
    }

    // Presets of 4-byte settings; "DisableWexalSpk" is a byte setting and stored as one.
    void Start(std::vector<std::pair<std::u16string, ULONG>> presets = {}) {
        Os(machine::OsVersion::kXp);
        Preset(u"SpDigitalOut", 0);
        Preset(u"OutputFormat", 48000);
        Preset(u"PcmBitDepth", 16);
        for (const auto &p : presets) {
            if (p.first == u"DisableWexalSpk") {
                PresetByte(p.first, UCHAR(p.second));
            } else {
                Preset(p.first, p.second);
            }
        }
        ASSERT_EQ(BootedCard::Boot(), STATUS_SUCCESS);
        filter_ = OpenFilter(u"AA_Wave");
        ASSERT_NE(filter_, nullptr);
        const PCFILTER_DESCRIPTOR *d = filter_->Descriptor();
        for (ULONG n = 0; n < d->NodeCount; ++n) {
            const GUID &type = *d->Nodes[n].Type;
            if (type == KSNODETYPE_VOLUME) (streamVolume_ == ~0u ? streamVolume_ : mixVolume_) = n;
            if (type == KSNODETYPE_3D_EFFECTS) threeD_ = n;
            if (type == KSNODETYPE_SRC) src_ = n;
            if (type == KSNODETYPE_DAC) dac_ = n;
        }
        ASSERT_NE(mixVolume_, ~0u) << "the full render chain";
        ASSERT_NE(threeD_, ~0u);
        for (ULONG p = 0; p < d->PinCount && renderPin_ == ~0u; ++p) {
            const KSPIN_DESCRIPTOR &k = d->Pins[p].KsPinDescriptor;
            if (k.DataFlow == KSPIN_DATAFLOW_IN && k.Communication == KSPIN_COMMUNICATION_SINK) renderPin_ = p;
        }
    }

    void PresetByte(const std::u16string &name, UCHAR value) {
        std::u16string path;
        ASSERT_EQ(testnodes::DeviceSettingsPath(session_->Pdo(), &path), STATUS_SUCCESS);
        machine::RegistryHive &hive = session_->Root().Registry();
        auto settings = hive.CreateKey(hive.Root(), path);
        ASSERT_TRUE(settings);
        hive.SetValue(settings, name, machine::RegistryHive::kBinary, &value, 1);
    }

    // A request to a node of the filter (no pin instance); instance words follow the node header.
    NTSTATUS Filter(const GUID &set, ULONG id, ULONG verb, ULONG node, std::vector<LONG> instance, void *value,
                    ULONG *size) {
        return filter_->NodeProperty(set, id, verb, node, instance.empty() ? nullptr : instance.data(),
                                     ULONG(instance.size() * sizeof(LONG)), value, size);
    }
    // The same request sent to the open pin instance.
    NTSTATUS Pin(const GUID &set, ULONG id, ULONG verb, ULONG node, std::vector<LONG> instance, void *value,
                 ULONG *size) {
        std::vector<BYTE> request(sizeof(KSNODEPROPERTY) + instance.size() * sizeof(LONG));
        auto *p = reinterpret_cast<KSNODEPROPERTY *>(request.data());
        p->Property.Set = set;
        p->Property.Id = id;
        p->Property.Flags = verb | KSPROPERTY_TYPE_TOPOLOGY;
        p->NodeId = node;
        if (!instance.empty())
            std::memcpy(request.data() + sizeof(KSNODEPROPERTY), instance.data(), instance.size() * 4);
        return pin_->Property(request.data(), ULONG(request.size()), value, size);
    }
    LONG FilterLevel(ULONG node, LONG channel) {
        LONG value = 0x7FFFFFFF;
        ULONG size = 4;
        EXPECT_EQ(Filter(KSPROPSETID_Audio, KSPROPERTY_AUDIO_VOLUMELEVEL, GET, node, {channel}, &value, &size),
                  STATUS_SUCCESS);
        return value;
    }

    // A mono 48 kHz tone on a render pin instance; Run starts it.
    void OpenTone() {
        KSDATAFORMAT_WAVEFORMATEX f = testnodes::KsPcm(48000, 16, 1);
        ASSERT_EQ(filter_->OpenPin(renderPin_, &f.DataFormat, &pin_), STATUS_SUCCESS);
        auto written = std::make_shared<ULONGLONG>(0);
        pin_->SetRenderSource([written](BYTE *data, ULONG bytes) {
            auto *samples = reinterpret_cast<SHORT *>(data);
            for (ULONG i = 0; i < bytes / 2; ++i, ++*written)
                samples[i] = SHORT(kAmplitude * std::sin(2 * testnodes::kPi * kToneHz * double(*written) / 48000.0));
            return bytes;
        });
    }
    void Run() {
        ASSERT_EQ(pin_->SetState(KSSTATE_PAUSE), STATUS_SUCCESS);
        ASSERT_EQ(pin_->SetState(KSSTATE_RUN), STATUS_SUCCESS);
    }
    // A 3-D buffer: DirectSound makes the listener and places the buffer before it plays.
    void OpenThreeDTone(float x) {
        OpenTone();
        ULONG one = 1, size = 4;
        ASSERT_EQ(Pin(KSPROPSETID_DirectSound3DListener, 8, SET, threeD_, {LONG(kListenerKey)}, &one, &size),
                  STATUS_SUCCESS)
            << "the listener is made";
        float at[3] = {x, 0, 0};
        size = sizeof(at);
        ASSERT_EQ(Pin(KSPROPSETID_DirectSound3DBuffer, 1, SET, threeD_, {LONG(kListenerKey)}, at, &size),
                  STATUS_SUCCESS);
        Run();
    }
    // The card's front left and right over the last 100 ms of Ms played.
    void Listen(ULONG ms, std::vector<int> *left, std::vector<int> *right) {
        card_->controller().ClearCaptures();
        scheduler_.Advance(ms * kMillisecond);
        const machine::card::PcmCapture played = card_->controller().Capture(machine::card::Engine::kMultiPlay);
        left->clear();
        right->clear();
        for (size_t i = played.Frames() > 4800 ? played.Frames() - 4800 : 0; i < played.Frames(); ++i) {
            left->push_back(played.samples[i * played.channels] >> 16);
            right->push_back(played.samples[i * played.channels + 1] >> 16);
        }
        ASSERT_EQ(left->size(), 4800u);
    }
    double LeftLevel(ULONG ms, double hz = kToneHz) {
        std::vector<int> l, r;
        Listen(ms, &l, &r);
        return testnodes::Amplitude(l, hz, 48000, 0, l.size());
    }

    // A kernel event of the panel process registered for DirectSound speaker changes.
    HANDLE RegisterSpeakerEvent() {
        machine::ProcessScope scope(panel_);
        HANDLE handle = km::io::CreateUserEvent(panel_, true, false);
        EXPECT_EQ(RegisterEvent(Record()->EventList, handle, 2, 3), STATUS_SUCCESS);
        return handle;
    }
    bool TakeSet(HANDLE handle) {
        PKEVENT event = km::io::ReferenceUserEvent(panel_, handle);
        if (event == nullptr) return false;
        const bool set = KeReadStateEvent(event) != 0;
        KeClearEvent(event);
        ObDereferenceObject(event);
        return set;
    }
    std::optional<LONG> Stored(const std::u16string &name) {
        auto value = Setting(name);
        if (!value.has_value() || value->data.size() < 4) return std::nullopt;
        LONG v = 0;
        std::memcpy(&v, value->data.data(), 4);
        return v;
    }

    machine::Process &panel_;
    std::unique_ptr<pcsim::KsFilter> filter_;
    std::unique_ptr<pcsim::KsPin> pin_;
    ULONG streamVolume_ = ~0u, mixVolume_ = ~0u, threeD_ = ~0u, src_ = ~0u, dac_ = ~0u, renderPin_ = ~0u;
};

TEST_F(WaveNodeProperties, FilterLevelVolumesAreKeptInWholeDecibelsWithinTheirRange) {
    Start();
    struct Case {
        const char *what;
        bool mix;
        LONG channel;
        LONG set;
        NTSTATUS status;
        LONG stored;
    };
    const Case cases[] = {
        {"above 0 dB", false, 0, dB(6), STATUS_SUCCESS, 0},
        {"below -64 dB", false, 1, dB(-80), STATUS_SUCCESS, dB(-64)},
        {"a fraction is cut downwards", true, 7, dB(-10.5), STATUS_SUCCESS, dB(-11)},
        {"a whole value", true, 0, dB(-20), STATUS_SUCCESS, dB(-20)},
        {"channel 8", false, 8, dB(-3), STATUS_INVALID_PARAMETER, 0},
        {"channel -1", true, -1, dB(-3), STATUS_INVALID_PARAMETER, 0},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        const ULONG node = c.mix ? mixVolume_ : streamVolume_;
        LONG value = c.set;
        ULONG size = 4;
        EXPECT_EQ(Filter(KSPROPSETID_Audio, KSPROPERTY_AUDIO_VOLUMELEVEL, SET, node, {c.channel}, &value, &size),
                  c.status);
        if (c.status != STATUS_SUCCESS) continue;
        EXPECT_EQ(value, c.stored) << "the caller's buffer holds what was stored";
        EXPECT_EQ(FilterLevel(node, c.channel), c.stored);
    }
    EXPECT_EQ(FilterLevel(mixVolume_, 1), 0) << "each node keeps its own levels";
    EXPECT_EQ(FilterLevel(streamVolume_, 7), 0);
    LONG value = 0;
    ULONG size = 4;
    EXPECT_EQ(Filter(KSPROPSETID_Audio, KSPROPERTY_AUDIO_VOLUMELEVEL, GET, streamVolume_, {8}, &value, &size),
              STATUS_INVALID_PARAMETER);
    size = 4;
    EXPECT_EQ(Filter(KSPROPSETID_Audio, KSPROPERTY_AUDIO_VOLUMELEVEL, GET, streamVolume_, {}, &value, &size),
              STATUS_INVALID_PARAMETER)
        << "no channel";
    size = 4;
    ASSERT_EQ(Filter(KSPROPSETID_Audio, KSPROPERTY_AUDIO_CPU_RESOURCES, GET, mixVolume_, {}, &value, &size),
              STATUS_SUCCESS);
    EXPECT_EQ(value, KSAUDIO_CPU_RESOURCES_NOT_HOST_CPU);
}

TEST_F(WaveNodeProperties, VolumeBasicSupportAnswersAsMuchAsTheBufferHolds) {
    Start();
    struct Case {
        ULONG buffer;
        NTSTATUS status;
        ULONG answered;
    };
    const Case cases[] = {
        {2, STATUS_INVALID_DEVICE_REQUEST, 2},
        {4, STATUS_SUCCESS, 4},
        {39, STATUS_SUCCESS, 4},
        {40, STATUS_SUCCESS, 40},
        {183, STATUS_SUCCESS, 40},
        {184, STATUS_SUCCESS, 184},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.buffer);
        std::vector<BYTE> answer(c.buffer, 0xEE);
        ULONG size = c.buffer;
        EXPECT_EQ(
            Filter(KSPROPSETID_Audio, KSPROPERTY_AUDIO_VOLUMELEVEL, BASIC, streamVolume_, {0}, answer.data(), &size),
            c.status);
        EXPECT_EQ(size, c.answered);
        if (c.status != STATUS_SUCCESS) continue;
        ULONG access = 0;
        std::memcpy(&access, answer.data(), 4);
        EXPECT_EQ(access, ULONG(GET | SET | BASIC));
        if (c.answered < 40) continue;
        const auto *description = reinterpret_cast<const KSPROPERTY_DESCRIPTION *>(answer.data());
        EXPECT_EQ(description->DescriptionSize, 184u);
        EXPECT_EQ(description->PropTypeSet.Set, KSPROPTYPESETID_General);
        EXPECT_EQ(description->PropTypeSet.Id, ULONG(VT_I4));
        EXPECT_EQ(description->MembersListCount, 1u);
        if (c.answered < 184) {
            if (c.buffer > 40) {
                EXPECT_EQ(answer[40], 0xEE) << "nothing past the description";
            }
            continue;
        }
        const auto *members = reinterpret_cast<const KSPROPERTY_MEMBERSHEADER *>(description + 1);
        EXPECT_EQ(members->MembersFlags, ULONG(KSPROPERTY_MEMBER_STEPPEDRANGES));
        EXPECT_EQ(members->MembersSize, 16u);
        EXPECT_EQ(members->MembersCount, 8u);
        EXPECT_EQ(members->Flags, 2u);
        const auto *ranges = reinterpret_cast<const KSPROPERTY_STEPPING_LONG *>(members + 1);
        for (int ch = 0; ch < 8; ++ch) {
            EXPECT_EQ(ranges[ch].SteppingDelta, ULONG(dB(1)));
            EXPECT_EQ(ranges[ch].Bounds.SignedMinimum, dB(-64));
            EXPECT_EQ(ranges[ch].Bounds.SignedMaximum, 0);
        }
    }
}

TEST_F(WaveNodeProperties, ChannelConfigurationAppliesItsSpeakerModeAndTellsListeners) {
    Start({{u"CutMsSpeaker", 0}});
    const HANDLE event = RegisterSpeakerEvent();
    struct Case {
        ULONG mask;
        LONG mode;
    };
    const Case cases[] = {{1551, 6},
                          {KSAUDIO_SPEAKER_MONO, 2},
                          {KSAUDIO_SPEAKER_QUAD, 3},
                          {KSAUDIO_SPEAKER_7POINT1, 7},
                          {KSAUDIO_SPEAKER_SURROUND, 5},
                          {KSAUDIO_SPEAKER_5POINT1, 6},
                          {1599, 7},
                          {0x600, 4},
                          {KSAUDIO_SPEAKER_MONO, 2},
                          {KSAUDIO_SPEAKER_STEREO, 4}};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.mask);
        // The DAC and the 3-D node share the item.
        const ULONG node = c.mask == KSAUDIO_SPEAKER_SURROUND ? threeD_ : dac_;
        ULONG value = c.mask;
        ULONG size = 4;
        ASSERT_EQ(Filter(KSPROPSETID_Audio, KSPROPERTY_AUDIO_CHANNEL_CONFIG, SET, node, {}, &value, &size),
                  STATUS_SUCCESS);
        EXPECT_EQ(Stored(u"SpeakerConfig"), c.mode);
        EXPECT_TRUE(TakeSet(event));
        value = 0;
        ASSERT_EQ(Filter(KSPROPSETID_Audio, KSPROPERTY_AUDIO_CHANNEL_CONFIG, GET, dac_, {}, &value, &size),
                  STATUS_SUCCESS);
        EXPECT_EQ(value, c.mask);
    }
    // A geometry other than headphones is only kept; headphones apply mode 1.
    LONG geometry = 5;
    ULONG size = 4;
    ASSERT_EQ(Filter(KSPROPSETID_Audio, KSPROPERTY_AUDIO_STEREO_SPEAKER_GEOMETRY, SET, dac_, {}, &geometry, &size),
              STATUS_SUCCESS);
    EXPECT_FALSE(TakeSet(event));
    EXPECT_EQ(Stored(u"SpeakerConfig"), 4);
    geometry = -1;
    ASSERT_EQ(Filter(KSPROPSETID_Audio, KSPROPERTY_AUDIO_STEREO_SPEAKER_GEOMETRY, SET, dac_, {}, &geometry, &size),
              STATUS_SUCCESS);
    EXPECT_TRUE(TakeSet(event));
    EXPECT_EQ(Stored(u"SpeakerConfig"), 1);
    geometry = 0;
    ASSERT_EQ(Filter(KSPROPSETID_Audio, KSPROPERTY_AUDIO_STEREO_SPEAKER_GEOMETRY, GET, dac_, {}, &geometry, &size),
              STATUS_SUCCESS);
    EXPECT_EQ(geometry, -1);
}

TEST_F(WaveNodeProperties, WithCutMsSpeakerTheConfigurationIsKeptNotAppliedAndListenersStillHear) {
    Start({{u"DisableWexalSpk", 0x02}});  // "CutMsSpeaker" keeps its default 1
    const HANDLE event = RegisterSpeakerEvent();
    const std::optional<LONG> before = Stored(u"SpeakerConfig");
    ULONG value = 1551;
    ULONG size = 4;
    ASSERT_EQ(Filter(KSPROPSETID_Audio, KSPROPERTY_AUDIO_CHANNEL_CONFIG, SET, dac_, {}, &value, &size), STATUS_SUCCESS);
    EXPECT_TRUE(TakeSet(event));
    EXPECT_EQ(Stored(u"SpeakerConfig"), before) << "nothing applied";
    value = 0;
    ASSERT_EQ(Filter(KSPROPSETID_Audio, KSPROPERTY_AUDIO_CHANNEL_CONFIG, GET, dac_, {}, &value, &size), STATUS_SUCCESS);
    EXPECT_EQ(value, 1551u);
    LONG geometry = -1;
    ASSERT_EQ(Filter(KSPROPSETID_Audio, KSPROPERTY_AUDIO_STEREO_SPEAKER_GEOMETRY, SET, threeD_, {}, &geometry, &size),
              STATUS_SUCCESS);
    EXPECT_TRUE(TakeSet(event));
    EXPECT_EQ(Stored(u"SpeakerConfig"), before);
}

TEST_F(WaveNodeProperties, StereoThroughTheVirtualSpeakersWhenTheMaskAsksForIt) {
    Start({{u"CutMsSpeaker", 0}, {u"DisableWexalSpk", 0x06}});
    struct Case {
        ULONG mask;
        LONG mode;
    };
    for (const Case &c : {Case{KSAUDIO_SPEAKER_STEREO, 20}, Case{KSAUDIO_SPEAKER_QUAD, 19}}) {
        ULONG value = c.mask;
        ULONG size = 4;
        ASSERT_EQ(Filter(KSPROPSETID_Audio, KSPROPERTY_AUDIO_CHANNEL_CONFIG, SET, dac_, {}, &value, &size),
                  STATUS_SUCCESS);
        EXPECT_EQ(Stored(u"SpeakerConfig"), c.mode) << c.mask;
    }
}

TEST_F(WaveNodeProperties, APositionSentToThePinsThreeDNodeMovesItsToneAtTheCard) {
    Start();
    OpenThreeDTone(-10);
    ULONG size = 0;
    std::vector<int> left, right;
    Listen(300, &left, &right);
    EXPECT_GT(testnodes::Amplitude(left, kToneHz, 48000, 0, left.size()), 100.0) << "hard left";
    EXPECT_LT(testnodes::Amplitude(right, kToneHz, 48000, 0, right.size()), 1.0);

    // Sent to the filter, a 3-D request has no buffer to move: it is taken and changes nothing.
    float away[3] = {10, 0, 0};
    size = sizeof(away);
    EXPECT_EQ(Filter(KSPROPSETID_DirectSound3DBuffer, 1, SET, threeD_, {LONG(kListenerKey)}, away, &size),
              STATUS_SUCCESS);
    Listen(200, &left, &right);
    EXPECT_LT(testnodes::Amplitude(right, kToneHz, 48000, 0, right.size()), 1.0);
    ULONG environment = 2;
    size = 4;
    EXPECT_EQ(Filter(DSPROPSETID_EAX20_ListenerProperties, 1, SET, threeD_, {}, &environment, &size),
              STATUS_UNSUCCESSFUL)
        << "EAX needs a buffer";

    size = sizeof(away);
    ASSERT_EQ(Pin(KSPROPSETID_DirectSound3DBuffer, 1, SET, threeD_, {LONG(kListenerKey)}, away, &size), STATUS_SUCCESS);
    Listen(200, &left, &right);
    EXPECT_LT(testnodes::Amplitude(left, kToneHz, 48000, 0, left.size()), 1.0) << "hard right";
    EXPECT_GT(testnodes::Amplitude(right, kToneHz, 48000, 0, right.size()), 100.0);
    float read[3] = {};
    size = sizeof(read);
    ASSERT_EQ(Pin(KSPROPSETID_DirectSound3DBuffer, 1, GET, threeD_, {LONG(kListenerKey)}, read, &size), STATUS_SUCCESS);
    EXPECT_EQ(read[0], 10.0f);
}

TEST_F(WaveNodeProperties, ThePinsVolumeNodesSetItsLevelAndTheSrcNodeItsRate) {
    Start();
    OpenTone();
    Run();
    const double full = LeftLevel(300);
    ASSERT_GT(full, 100.0);

    struct Case {
        const char *what;
        bool mix;
        LONG level;
        double expectedDb;
    };
    const Case cases[] = {
        {"stream volume -20 dB", false, dB(-20), -20.0},
        {"mix volume -6 dB on top", true, dB(-6), -26.0},
        {"stream volume back to 0", false, 0, -6.0},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        LONG level = c.level;
        ULONG size = 4;
        ASSERT_EQ(Pin(KSPROPSETID_Audio, KSPROPERTY_AUDIO_VOLUMELEVEL, SET, c.mix ? mixVolume_ : streamVolume_, {-1},
                      &level, &size),
                  STATUS_SUCCESS);
        EXPECT_NEAR(20 * std::log10(LeftLevel(300) / full), c.expectedDb, 0.3);
        level = 1;
        size = 4;
        ASSERT_EQ(Pin(KSPROPSETID_Audio, KSPROPERTY_AUDIO_VOLUMELEVEL, GET, c.mix ? mixVolume_ : streamVolume_, {0},
                      &level, &size),
                  STATUS_SUCCESS);
        EXPECT_EQ(level, c.level);
    }
    EXPECT_EQ(FilterLevel(streamVolume_, 0), 0) << "the filter's own levels are not the stream's";
    EXPECT_EQ(FilterLevel(mixVolume_, 0), 0);

    // The SRC node plays the buffer at another rate: half the rate, half the pitch.
    ULONG rate = 0, size = 4;
    ASSERT_EQ(Pin(KSPROPSETID_Audio, KSPROPERTY_AUDIO_SAMPLING_RATE, GET, src_, {}, &rate, &size), STATUS_SUCCESS);
    EXPECT_EQ(rate, 48000u);
    rate = 24000;
    ASSERT_EQ(Pin(KSPROPSETID_Audio, KSPROPERTY_AUDIO_SAMPLING_RATE, SET, src_, {}, &rate, &size), STATUS_SUCCESS);
    std::vector<int> left, right;
    Listen(200, &left, &right);
    EXPECT_NEAR(testnodes::ToneFrequency(left, 48000, 0, left.size()), kToneHz / 2, 5.0);
    rate = 0;
    ASSERT_EQ(Pin(KSPROPSETID_Audio, KSPROPERTY_AUDIO_SAMPLING_RATE, GET, src_, {}, &rate, &size), STATUS_SUCCESS);
    EXPECT_EQ(rate, 24000u);
    size = 4;
    EXPECT_EQ(Filter(KSPROPSETID_Audio, KSPROPERTY_AUDIO_SAMPLING_RATE, GET, src_, {}, &rate, &size),
              STATUS_INVALID_PARAMETER)
        << "the rate is a stream's";
}

// The 3-D node's other sets reach the pin's sound buffer unchanged: its basic support is the
// engine's (EAX 1.0 and 2.0 listener and source, voice manager, engine information; nothing for
// I3DL2 and ZoomFX, which are registered all the same), and an EAX 2.0 listener value set through
// the node, deferred or not, is the engine's.
TEST_F(WaveNodeProperties, ForwardedSetsAnswerAsThePinsSoundBufferDoes) {
    Start();
    OpenThreeDTone(0);
    struct Case {
        const char *what;
        const GUID *set;
        ULONG id;
        ULONG access;
    };
    const Case cases[] = {
        {"EAX 2.0 listener", &DSPROPSETID_EAX20_ListenerProperties, 1, GET | SET | BASIC},
        {"EAX 2.0 source", &DSPROPSETID_EAX20_BufferProperties, 14, GET | SET | BASIC},
        {"EAX 1.0 listener", &DSPROPSETID_EAX_ReverbProperties, 4, GET | SET | BASIC},
        {"EAX 1.0 source", &DSPROPSETID_EAXBUFFER_ReverbProperties, 1, GET | SET | BASIC},
        {"voice manager state", &PROPSETID_VoiceManager, 2, GET | BASIC},
        {"engine information", &EngineInfoPropertySet, 3, GET | BASIC},
        {"I3DL2 listener", &I3dl2ListenerPropertySet, 1, BASIC},
        {"I3DL2 source", &I3dl2BufferPropertySet, 1, BASIC},
        {"ZoomFX", &ZoomFxPropertySet, 1, BASIC},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        ULONG access = 0;
        ULONG size = 4;
        ASSERT_EQ(Pin(*c.set, c.id, BASIC, threeD_, {LONG(kListenerKey)}, &access, &size), STATUS_SUCCESS);
        EXPECT_EQ(access, c.access);
    }
    for (const GUID *set : {&I3dl2ListenerPropertySet, &I3dl2BufferPropertySet, &ZoomFxPropertySet}) {
        ULONG value[16] = {};
        ULONG size = sizeof(value);
        const NTSTATUS got = Pin(*set, 1, GET, threeD_, {LONG(kListenerKey)}, value, &size);
        EXPECT_FALSE(NT_SUCCESS(got)) << "answered by nothing";
        EXPECT_NE(got, STATUS_PROPSET_NOT_FOUND) << "but registered on the node";
    }

    const ULONG kRoom = 2;
    LONG room = -1234;
    ULONG size = 4;
    ASSERT_EQ(Pin(DSPROPSETID_EAX20_ListenerProperties, kRoom, SET, threeD_, {LONG(kListenerKey)}, &room, &size),
              STATUS_SUCCESS);
    room = 0;
    ASSERT_EQ(Pin(DSPROPSETID_EAX20_ListenerProperties, kRoom, GET, threeD_, {LONG(kListenerKey)}, &room, &size),
              STATUS_SUCCESS);
    EXPECT_EQ(room, -1234);
    room = -200;
    EXPECT_EQ(Pin(DSPROPSETID_EAX20_ListenerProperties, kRoom | kEaxDeferred, SET, threeD_, {LONG(kListenerKey)}, &room,
                  &size),
              STATUS_SUCCESS)
        << "the deferred form is an item of its own";

    // The engine information's environment (id 6) is the device's reverb, set only.
    ULONG value = 0;
    size = 4;
    EXPECT_EQ(Pin(EngineInfoPropertySet, 6, GET, threeD_, {}, &value, &size), STATUS_INVALID_DEVICE_REQUEST);
    // The node switch is answered on the 3-D node and touches nothing.
    value = 0x1234;
    size = 4;
    EXPECT_EQ(Pin(KSPROPSETID_TopologyNode, KSPROPERTY_TOPOLOGYNODE_ENABLE, GET, threeD_, {}, &value, &size),
              STATUS_SUCCESS);
    EXPECT_EQ(value, 0x1234u);
}

class WaveEaxProbe : public WaveNodeProperties, public ::testing::WithParamInterface<ULONG> {};

// The probe sets answer "get and set" in the buffer whether or not EAX is offered; only the status
// says which.
TEST_P(WaveEaxProbe, TheProbeSetsOfferEaxAsTheSettingSays) {
    Start({{u"EnableEaxSupport", GetParam()}});
    for (const GUID *set : {&EaxProbePropertySetA, &EaxProbePropertySetB}) {
        ULONG answer = 0;
        ULONG size = 4;
        EXPECT_EQ(Filter(*set, 1, BASIC, threeD_, {}, &answer, &size),
                  GetParam() != 0 ? STATUS_SUCCESS : STATUS_UNSUCCESSFUL);
        EXPECT_EQ(answer, 3u);
        size = 2;
        EXPECT_EQ(Filter(*set, 1, BASIC, threeD_, {}, &answer, &size), STATUS_UNSUCCESSFUL) << "a short buffer";
    }
}

INSTANTIATE_TEST_SUITE_P(EnableEaxSupport, WaveEaxProbe, ::testing::Values(0u, 1u),
                         [](const auto &info) { return info.param != 0 ? std::string("On") : std::string("Off"); });

}  // namespace
