// The analog device on the started driver: what it installs on each board and Windows release,
// its effects filter and service groups, the effect-parameter objects hooked into the private
// control property set and the topology's master controls, and the node handlers the adapter
// registers with it.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstddef>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "../../effects/tests/device_end.h"
#include "control_nodes.h"
#include "analog_miniport.h"
#include "booted_card_fixture.h"
#include "channel_volume_params.h"
#include "control_property.h"
#include "effects_filter.h"
#include "km/control.h"
#include "mixer_controls.h"
#include "stream_node_interfaces.h"
#include "wave_formats.h"

namespace miniportstest {
namespace {

constexpr LONG dB(double value) {
    return LONG(value * 65536.0);
}
const ULONG F = PCFILTER_NODE;

// Engine channel order of the levels the filter is given.
enum EngineChannel { FL, FR, RL, RR, C, LFE, BL, BR };

class AnalogDevice : public BootedCard {
protected:
    CAnalogMiniport *Miniport() { return static_cast<CAnalogMiniport *>(Analog()); }
    CEffectsFilter *Filter() {
        IEffectsFilter *filter = nullptr;
        EXPECT_EQ(Analog()->GetEffectsFilter(&filter), STATUS_SUCCESS);
        return static_cast<CEffectsFilter *>(filter);
    }
    const LONG *EngineGains() { return Filter()->EngineParams()->ChannelVolume; }
    NTSTATUS Item(pcsim::KsFilter *filter, ULONG id, ULONG verb, void *value, ULONG size, ULONG *outSize = nullptr) {
        return testnodes::SendControlItem(*filter, id, verb, value, size, outSize);
    }
    static std::vector<ULONG> PinsOfCategory(const PCFILTER_DESCRIPTOR *d, const GUID &category) {
        std::vector<ULONG> pins;
        for (ULONG i = 0; i < d->PinCount; ++i) {
            if (d->Pins[i].KsPinDescriptor.Category != nullptr && *d->Pins[i].KsPinDescriptor.Category == category)
                pins.push_back(i);
        }
        return pins;
    }
};

TEST_F(AnalogDevice, InstallsBothFiltersWithARealEffectsFilterAndItsPhysicalConnection) {
    ASSERT_EQ(Boot(), STATUS_SUCCESS);
    ASSERT_NE(Analog(), nullptr);
    // Each pair topology before wave; Windows 7 wants the digital pair ahead of the analog one.
    std::vector<std::u16string> names;
    for (const pcsim::Subdevice &s : pcsim::ListSubdevices(Fdo())) names.push_back(s.name);
    ASSERT_GE(names.size(), 4u);
    EXPECT_EQ(names[0], u"AB_Topology");
    EXPECT_EQ(names[1], u"AB_Wave");
    EXPECT_EQ(names[2], u"AA_Topology");
    EXPECT_EQ(names[3], u"AA_Wave");

    // The wave filter's render bridge feeds the topology's wave-out bridge, as the miniport says.
    LONG waveRender, waveCapture, waveSecond, topoRender, topoCapture, topoSecond;
    ASSERT_EQ(
        Analog()->GetPinConnections(&waveRender, &waveCapture, &waveSecond, &topoRender, &topoCapture, &topoSecond),
        STATUS_SUCCESS);
    bool renderPath = false, capturePath = false;
    for (const pcsim::PhysicalConnection &c : pcsim::ListPhysicalConnections(Fdo())) {
        if (c.fromSubdevice == u"AA_Wave" && LONG(c.fromPin) == waveRender && c.toSubdevice == u"AA_Topology" &&
            LONG(c.toPin) == topoRender)
            renderPath = true;
        if (c.fromSubdevice == u"AA_Topology" && LONG(c.fromPin) == topoCapture && c.toSubdevice == u"AA_Wave" &&
            LONG(c.toPin) == waveCapture)
            capturePath = true;
    }
    EXPECT_TRUE(renderPath);
    EXPECT_TRUE(capturePath);

    // The filter is the engine itself: configured as the miniport configures it, not yet running.
    CEffectsFilter *filter = Filter();
    ASSERT_NE(filter, nullptr);
    EXPECT_FALSE(filter->IsGraphBuilt());
    for (const GUID *iid : {&IID_IGlobalReverb, &IID_IEqualizer, &IID_IHeadphoneVirtualizer, &IID_IKaraoke}) {
        PUNKNOWN itf = nullptr;
        EXPECT_EQ(filter->QueryInterface(*iid, reinterpret_cast<void **>(&itf)), S_OK);
        if (itf != nullptr) itf->Release();
    }
    // High-rate stereo buffers get the high-rate mixer at every output rate.
    EXPECT_EQ(filter->EngineParams()->ForceHighRate, 1u);
    EXPECT_EQ(filter->EngineParams()->OptionWord, 0u);

    // The mutex the other miniports borrow is the one engine configuration holds.
    IMiniportHookControl *hook = AnalogAs<IMiniportHookControl>(IID_IMiniportHookControl);
    ASSERT_NE(hook, nullptr);
    EXPECT_EQ(hook->GetMutex(), hook->GetMutex());
    EXPECT_EQ(KeWaitForSingleObject(hook->GetMutex(), Executive, KernelMode, FALSE, nullptr), STATUS_SUCCESS);
    KeReleaseMutex(hook->GetMutex(), FALSE);
    hook->Release();
}

TEST_F(AnalogDevice, ChannelVolumeItemAndMasterControlsDriveTheEngineLevels) {
    ASSERT_EQ(Boot(), STATUS_SUCCESS);
    std::unique_ptr<pcsim::KsFilter> topology = OpenFilter(u"AA_Topology");
    ASSERT_NE(topology, nullptr);

    ChannelVolumeRecord record = {};
    ULONG size = 0;
    ASSERT_EQ(
        Item(topology.get(), ControlItem::ChannelVolumeProperty, KSPROPERTY_TYPE_GET, &record, sizeof(record), &size),
        STATUS_SUCCESS);
    EXPECT_EQ(size, offsetof(ChannelVolumeRecord, Reserved)) << "the eight levels, not the reserved words";
    record.FrontLeft = dB(-6);
    record.Centre = dB(-3);
    ASSERT_EQ(Item(topology.get(), ControlItem::ChannelVolumeProperty, KSPROPERTY_TYPE_SET, &record, sizeof(record)),
              STATUS_SUCCESS);
    EXPECT_EQ(EngineGains()[FL], dB(-6));
    EXPECT_EQ(EngineGains()[C], dB(-3));
    EXPECT_EQ(EngineGains()[FR], 0);
    auto stored = Setting(u"WaveOutVolL");
    ASSERT_TRUE(stored.has_value());
    LONG value = 0;
    std::memcpy(&value, stored->data.data(), sizeof(value));
    EXPECT_EQ(value, dB(-6));
    // Too short a record changes nothing.
    EXPECT_FALSE(
        NT_SUCCESS(Item(topology.get(), ControlItem::ChannelVolumeProperty, KSPROPERTY_TYPE_SET, &record, 36)));

    // The topology's master volume lowers the eight levels: its left side the left channels, its
    // right side the right ones, the louder side the centre and LFE.
    CControlNode *master = Miniport()->FindControlNode(kNodeMasterVol);
    CControlNode *mute = Miniport()->FindControlNode(kNodeMasterMute);
    ASSERT_NE(master, nullptr);
    ASSERT_NE(mute, nullptr);
    master->SetValue(dB(-10), kChannelLeft);
    master->SetValue(dB(-20), kChannelRight);
    const LONG *g = EngineGains();
    EXPECT_EQ(g[FL], dB(-16));
    EXPECT_EQ(g[FR], dB(-20));
    EXPECT_EQ(g[RL], dB(-10));
    EXPECT_EQ(g[RR], dB(-20));
    EXPECT_EQ(g[BL], dB(-10));
    EXPECT_EQ(g[BR], dB(-20));
    EXPECT_EQ(g[C], dB(-13));
    EXPECT_EQ(g[LFE], dB(-10));
    mute->SetValue(1, kChannelLeft);
    mute->SetValue(1, kChannelRight);
    for (int channel = 0; channel < 8; ++channel) EXPECT_EQ(EngineGains()[channel], kChannelVolumeSilence) << channel;
    mute->SetValue(0, kChannelLeft);
    mute->SetValue(0, kChannelRight);
    EXPECT_EQ(EngineGains()[FL], dB(-16));
}

TEST_F(AnalogDevice, AdapterHandlersAnswerThroughTheRealMiniport) {
    ASSERT_EQ(Boot(), STATUS_SUCCESS);
    std::unique_ptr<pcsim::KsFilter> topology = OpenFilter(u"AA_Topology");
    ASSERT_NE(topology, nullptr);
    // 42 and 43: a 4-byte request asks for the table's size (a header and one entry per channel).
    for (ULONG id : {kPropertyIdChannelFlags, kPropertyIdChannelStatus}) {
        ULONG needed = 0;
        ASSERT_EQ(Item(topology.get(), id, KSPROPERTY_TYPE_GET, &needed, 4), STATUS_SUCCESS) << id;
        EXPECT_GE(needed, 16u + 12u) << id;
        EXPECT_EQ((needed - 16) % 12, 0u) << id;
        std::vector<ULONG> table(needed / 4);
        ASSERT_EQ(Item(topology.get(), id, KSPROPERTY_TYPE_GET, table.data(), needed), STATUS_SUCCESS) << id;
        EXPECT_EQ(table[3], (needed - 16) / 12) << id;
    }
    // 44 (its selection is set by the adapter's own path) and 48 (the mixer controls; the
    // property set answers item 48 itself) are found by the miniport.
    EXPECT_NE(Miniport()->FindHandler(kPropertyIdChannelSelect), nullptr);
    IDspObject *controls = Miniport()->FindHandler(48);
    ASSERT_NE(controls, nullptr);
    MixerNodeDescription description = {};
    EXPECT_EQ(controls->Get(&description, sizeof(description), nullptr), STATUS_SUCCESS);
    // The effect-settings objects answer their items, each by its own size rules.
    UCHAR buffer[64] = {};
    std::memset(buffer, 0x5A, sizeof(buffer));
    EXPECT_EQ(Item(topology.get(), ControlItem::CalviraProperty, KSPROPERTY_TYPE_GET, buffer, 4), STATUS_SUCCESS);
    EXPECT_EQ(buffer[0] | buffer[1] | buffer[2] | buffer[3], 0) << "the leveller is off";
    EXPECT_EQ(Item(topology.get(), ControlItem::BassParamsProperty, KSPROPERTY_TYPE_GET, buffer, 16),
              STATUS_UNSUCCESSFUL)
        << "answered by its object: nothing was selected";
    EXPECT_EQ(Item(topology.get(), ControlItem::EchoCancelProperty, KSPROPERTY_TYPE_GET, buffer, sizeof(buffer)),
              STATUS_UNSUCCESSFUL)
        << "answered by its object: the record is exactly 40 bytes";
    ULONG recordSize = 0;
    ASSERT_EQ(Item(topology.get(), ControlItem::EchoCancelProperty, KSPROPERTY_TYPE_GET, buffer, 40, &recordSize),
              STATUS_SUCCESS);
    EXPECT_EQ(recordSize, 40u);
    ULONG enabled = 1;
    std::memcpy(&enabled, buffer + 8, sizeof(enabled));
    EXPECT_EQ(enabled, 0u) << "echo cancellation starts off";
}

// A wave Init that cannot make its effects filter fails the start with that status and leaves
// nothing behind (the pool and PortCls are checked after the test).
TEST_F(AnalogDevice, NoEffectsFilterFailsTheStartCleanly) {
    Plug();
    km::pool::FailTag(ENGINE_POOL_TAG);
    EXPECT_EQ(Boot(), STATUS_INSUFFICIENT_RESOURCES);
    km::pool::ClearFaults();
    EXPECT_GE(km::pool::InjectedFailures(), 1u);
    EXPECT_EQ(Remove(), STATUS_SUCCESS);
    EXPECT_EQ(km::pool::LiveBlocks(kAnalogMiniportPoolTag), 0u);
}

// ---- Streams and the engine start

// The render pump's part for the effects filter until the pump is built in: it takes the output
// stream the filter opens and keeps the device format it was asked for.
class RecordingHost final : public CRenderPumpBase {
public:
    STDMETHODIMP QueryInterface(REFIID, void **out) override {
        *out = nullptr;
        return E_NOINTERFACE;
    }
    STDMETHODIMP_(ULONG) AddRef() override { return ++refs; }
    STDMETHODIMP_(ULONG) Release() override {
        const ULONG left = --refs;
        if (left == 0) delete this;
        return left;
    }
    STDMETHODIMP_(NTSTATUS) CreateOutputStream(ULONG kind, PVOID *renderOutput, PUNKNOWN source, PVOID format,
                                               ULONG_PTR) override {
        EXPECT_EQ(kind, 1u);
        std::memcpy(&opened, format, sizeof(opened));
        ++opens;
        return graphtest::OpenRenderEnd(source, renderOutput, [](PBLOCKSINK) { return new RenderEnd; });
    }
    STDMETHODIMP_(NTSTATUS) OnSpeakerConfig(ULONG) override { return STATUS_SUCCESS; }
    STDMETHODIMP_(NTSTATUS) RenderPeriod() override { return STATUS_SUCCESS; }

    // A device end that never has room: the render period mixes nothing.
    class RenderEnd final : public graphtest::DeviceEndBase {
    public:
        STDMETHODIMP_(BOOL) HasRoom(ULONG) override { return FALSE; }
    };

    ULONG refs = 1;
    ULONG opens = 0;
    WAVEFORMATEX opened = {};
};
RecordingHost *g_host = nullptr;

NTSTATUS MakeHost(CAnalogMiniport *, PRENDERPUMP *host) {
    g_host = new RecordingHost;
    *host = g_host;
    return STATUS_SUCCESS;
}

// The streams PortCls would get, until the stream pieces are built in.
class FakeStream final : public IMiniportWaveCyclicStream {
public:
    explicit FakeStream(CAnalogMiniport *miniport, bool pcm) : miniport_(miniport), pcm_(pcm) {}
    NTSTATUS QueryInterface(REFIID iid, PVOID *out) override {
        if (iid == IID_IMiniportWaveCyclicStream || iid == IID_IUnknown) {
            *out = this;
            ++refs_;
            return STATUS_SUCCESS;
        }
        *out = nullptr;
        return STATUS_INVALID_PARAMETER;
    }
    ULONG AddRef() override { return ++refs_; }
    ULONG Release() override {
        const ULONG r = --refs_;
        if (r == 0) {
            // A render stream gives its count back as it goes, under the miniport's mutex.
            if (pcm_) {
                KeWaitForSingleObject(miniport_->GetMutex(), Executive, KernelMode, FALSE, nullptr);
                miniport_->CloseEngineStream();
                KeReleaseMutex(miniport_->GetMutex(), FALSE);
            }
            delete this;
        }
        return r;
    }
    NTSTATUS SetFormat(PKSDATAFORMAT) override { return STATUS_SUCCESS; }
    ULONG SetNotificationFreq(ULONG interval, PULONG) override { return interval; }
    NTSTATUS SetState(KSSTATE) override { return STATUS_SUCCESS; }
    NTSTATUS GetPosition(PULONG) override { return STATUS_SUCCESS; }
    NTSTATUS NormalizePhysicalPosition(PLONGLONG) override { return STATUS_SUCCESS; }
    void Silence(PVOID, ULONG) override {}

private:
    CAnalogMiniport *miniport_;
    bool pcm_;
    ULONG refs_ = 1;
};

struct StreamCall {
    bool capture;
    LONG pinKind;
    ULONG streamType;
    bool first;
    bool operator==(const StreamCall &o) const {
        return capture == o.capture && pinKind == o.pinKind && streamType == o.streamType && first == o.first;
    }
};
std::vector<StreamCall> *g_streamCalls = nullptr;

template <bool Capture>
NTSTATUS MakeStream(CAnalogMiniport *miniport, const AnalogStreamRequest *r, PUNKNOWN *stream, PDMACHANNEL *dma) {
    g_streamCalls->push_back({Capture, r->PinKind, r->StreamType, r->FirstStream != FALSE});
    *stream = new FakeStream(miniport, !Capture);
    *dma = nullptr;
    return STATUS_SUCCESS;
}

struct WaveFormat {
    KSDATAFORMAT_WAVEFORMATEXTENSIBLE f = {};
    WaveFormat(ULONG rate, USHORT bits, USHORT channels) : f(testnodes::KsStreamFormat(rate, bits, channels, 0, 0)) {}
    PKSDATAFORMAT Ks() { return &f.DataFormat; }
};

class AnalogDeviceStreams : public AnalogDevice {
protected:
    AnalogDeviceStreams() {
        g_streamCalls = &calls_;
        g_analogPieces.CreateRenderPump = MakeHost;
        g_analogPieces.CreateRenderStream = MakeStream<false>;
        g_analogPieces.CreateCaptureStream = MakeStream<true>;
    }
    ~AnalogDeviceStreams() override {
        for (PMINIPORTWAVECYCLICSTREAM s : streams_) s->Release();
        for (PSERVICEGROUP g : groups_) g->Release();
        if (wave_ != nullptr) wave_->Release();
        Remove();
        g_streamCalls = nullptr;
        g_host = nullptr;
    }
    void Start() {
        ASSERT_EQ(Boot(), STATUS_SUCCESS);
        wave_ = AnalogAs<IMiniportWaveCyclic>(IID_IMiniportWaveCyclic);
        ASSERT_NE(wave_, nullptr);
        std::unique_ptr<pcsim::KsFilter> filter = OpenFilter(u"AA_Wave");
        for (ULONG i = 0; i < filter->Descriptor()->PinCount; ++i) {
            const KSPIN_DESCRIPTOR &pin = filter->Descriptor()->Pins[i].KsPinDescriptor;
            if (pin.Communication != KSPIN_COMMUNICATION_SINK) continue;
            (pin.DataFlow == KSPIN_DATAFLOW_IN ? renderPin_ : capturePin_) = i;
        }
    }
    NTSTATUS Open(ULONG pin, bool capture, WaveFormat format, PSERVICEGROUP *group = nullptr) {
        PMINIPORTWAVECYCLICSTREAM stream = nullptr;
        PDMACHANNEL dma = nullptr;
        PSERVICEGROUP g = nullptr;
        const NTSTATUS status = wave_->NewStream(&stream, nullptr, NonPagedPool, pin, capture, format.Ks(), &dma, &g);
        if (stream != nullptr) streams_.push_back(stream);
        if (g != nullptr) groups_.push_back(g);
        if (group != nullptr) *group = g;
        return status;
    }

    std::vector<StreamCall> calls_;
    std::vector<PMINIPORTWAVECYCLICSTREAM> streams_;
    std::vector<PSERVICEGROUP> groups_;
    IMiniportWaveCyclic *wave_ = nullptr;
    ULONG renderPin_ = ~0u, capturePin_ = ~0u;
};

// The engine starts with the first PCM stream on the mix format the settings give, and its
// output graph asks the device for exactly that format.
struct EngineCase {
    ULONG spdifMode;  // "SpDigitalOut"
    ULONG bits;       // "PcmBitDepth"
    ULONG speakers;   // "SpeakerConfig"
    ULONG rate, channels, deviceBits;
};

class AnalogDeviceEngine : public AnalogDeviceStreams, public ::testing::WithParamInterface<EngineCase> {};

TEST_P(AnalogDeviceEngine, FirstRenderStreamStartsTheEngineOnTheDeviceFormat) {
    const EngineCase &c = GetParam();
    Preset(u"SpDigitalOut", c.spdifMode);
    Preset(u"PcmBitDepth", c.bits);
    Preset(u"SpeakerConfig", c.speakers);
    Start();
    ASSERT_NE(g_host, nullptr);
    CEffectsFilter *filter = Filter();
    EXPECT_FALSE(filter->IsGraphBuilt());

    PSERVICEGROUP first = nullptr, second = nullptr;
    ASSERT_EQ(Open(renderPin_, false, WaveFormat(44100, 16, 2), &first), STATUS_SUCCESS);
    EXPECT_TRUE(filter->IsGraphBuilt());
    EXPECT_EQ(g_host->opens, 1u);
    EXPECT_EQ(g_host->opened.wFormatTag, WAVE_FORMAT_PCM);
    EXPECT_EQ(g_host->opened.nSamplesPerSec, c.rate);
    EXPECT_EQ(g_host->opened.nChannels, c.channels);
    EXPECT_EQ(g_host->opened.wBitsPerSample, c.deviceBits);
    EXPECT_EQ(g_host->opened.nBlockAlign, c.channels * c.deviceBits / 8);
    // The forced high-rate mixer exists below 96 kHz too.
    EXPECT_NE(filter->HighRateMixer(), nullptr);

    // A second stream joins the running engine: the graph is not built again.
    ASSERT_EQ(Open(renderPin_, false, WaveFormat(48000, 16, 2), &second), STATUS_SUCCESS);
    EXPECT_EQ(g_host->opens, 1u);
    EXPECT_EQ(first, second);
}

INSTANTIATE_TEST_SUITE_P(MixFormats, AnalogDeviceEngine,
                         ::testing::Values(EngineCase{kSpdifPcm96, 32, 4, 96000, 2, 32},
                                           EngineCase{kSpdifPcm48, 16, 7, 48000, 8, 16},
                                           EngineCase{kSpdifPcm44, 16, 6, 44100, 6, 16}),
                         [](const ::testing::TestParamInfo<EngineCase> &info) {
                             return "Speakers" + std::to_string(info.param.speakers) + "_" +
                                    std::to_string(info.param.rate) + "Hz" + std::to_string(info.param.bits) + "Bit";
                         });

// A new S/PDIF mode while the engine runs rebuilds its output on the new device format.
TEST_F(AnalogDeviceStreams, ADigitalOutputChangeRebuildsTheRunningEngineOnTheNewFormat) {
    Preset(u"SpDigitalOut", kSpdifPcm48);
    Preset(u"PcmBitDepth", 16);
    Start();
    ASSERT_EQ(Open(renderPin_, false, WaveFormat(48000, 16, 2)), STATUS_SUCCESS);
    ASSERT_NE(g_host, nullptr);
    ASSERT_EQ(g_host->opens, 1u);
    EXPECT_EQ(g_host->opened.nSamplesPerSec, 48000u);

    SetSpdifOutputMode(kSpdifPcm96);
    EXPECT_EQ(g_host->opens, 2u);
    EXPECT_EQ(g_host->opened.nSamplesPerSec, 96000u);
    EXPECT_EQ(g_host->opened.wBitsPerSample, 16);
    EXPECT_TRUE(Filter()->IsGraphBuilt());
}

// The AC-3 and DTS encoders take six channels whatever the analog speakers are: the running
// engine renders for the mix format's speakers when the digital mode changes, as it does when a
// stream opens it.
struct SpeakerCase {
    const char *name;
    UCHAR startMode;  // "SpDigitalOut" at the start
    UCHAR nextMode;   // the mode a client sets while the engine runs
    ULONG atStart;    // the engine's speaker configuration after the first stream
    ULONG afterChange;
};

class AnalogDeviceSpeakers : public AnalogDeviceStreams, public ::testing::WithParamInterface<SpeakerCase> {};

TEST_P(AnalogDeviceSpeakers, TheEngineRendersForTheMixFormatsSpeakers) {
    const SpeakerCase &c = GetParam();
    Preset(u"SpDigitalOut", c.startMode);
    Preset(u"SpeakerConfig", 2);
    Start();
    ASSERT_EQ(Open(renderPin_, false, WaveFormat(48000, 16, 2)), STATUS_SUCCESS);
    EXPECT_EQ(Filter()->ActiveSpeakerConfig(), c.atStart);

    SetSpdifOutputMode(c.nextMode);
    EXPECT_EQ(Filter()->ActiveSpeakerConfig(), c.afterChange);
}

INSTANTIATE_TEST_SUITE_P(DigitalModes, AnalogDeviceSpeakers,
                         ::testing::Values(SpeakerCase{"PcmToAc3", kSpdifPcm48, kSpdifAc3, 2, 6},
                                           SpeakerCase{"PcmToDts", kSpdifPcm48, kSpdifDts, 2, 6},
                                           SpeakerCase{"Ac3ToPcm", kSpdifAc3, kSpdifPcm48, 6, 2}),
                         [](const auto &info) { return std::string(info.param.name); });

TEST_F(AnalogDeviceStreams, StreamsGoByPinAndFormatToTheirServiceGroups) {
    Os(machine::OsVersion::kXp);
    Start();
    ASSERT_NE(capturePin_, ~0u);
    PSERVICEGROUP render = nullptr, render2 = nullptr, capture = nullptr;
    // Before Vista a first 8-channel stream takes the engine's multichannel path (type 2).
    ASSERT_EQ(Open(renderPin_, false, WaveFormat(48000, 16, 8), &render), STATUS_SUCCESS);
    ASSERT_EQ(Open(renderPin_, false, WaveFormat(48000, 16, 8), &render2), STATUS_SUCCESS);
    // Refused formats never reach a creator: 8-bit quad render, mono or 32 kHz capture.
    EXPECT_EQ(Open(renderPin_, false, WaveFormat(48000, 8, 4)), STATUS_INVALID_PARAMETER);
    EXPECT_EQ(Open(capturePin_, true, WaveFormat(48000, 16, 1)), STATUS_INVALID_PARAMETER);
    EXPECT_EQ(Open(capturePin_, true, WaveFormat(32000, 16, 2)), STATUS_INVALID_PARAMETER);
    ASSERT_EQ(Open(capturePin_, true, WaveFormat(48000, 16, 2), &capture), STATUS_SUCCESS);
    // One capture stream at a time.
    EXPECT_EQ(Open(capturePin_, true, WaveFormat(48000, 16, 2)), STATUS_INVALID_DEVICE_REQUEST);
    const LONG render_kind = kWavePinRender, capture_kind = kWavePinCapture;
    EXPECT_EQ(calls_,
              (std::vector<StreamCall>{
                  {false, render_kind, 2, true}, {false, render_kind, 1, false}, {true, capture_kind, 0, false}}));
    EXPECT_EQ(render, render2);
    EXPECT_NE(render, capture);
    ASSERT_NE(g_host, nullptr);
    EXPECT_EQ(g_host->opens, 1u);

    // The size query of an intersection, then the format itself, on the started device.
    KSDATARANGE_AUDIO client = {};
    client.DataRange.FormatSize = sizeof(client);
    client.DataRange.MajorFormat = KSDATAFORMAT_TYPE_AUDIO;
    client.DataRange.SubFormat = KSDATAFORMAT_SUBTYPE_PCM;
    client.DataRange.Specifier = KSDATAFORMAT_SPECIFIER_DSOUND;
    client.MaximumChannels = 2;
    client.MinimumBitsPerSample = 8;
    client.MaximumBitsPerSample = 16;
    client.MinimumSampleFrequency = 8000;
    client.MaximumSampleFrequency = 44100;
    std::unique_ptr<pcsim::KsFilter> filter = OpenFilter(u"AA_Wave");
    PKSDATARANGE mine = filter->Descriptor()->Pins[renderPin_].KsPinDescriptor.DataRanges[0];
    ULONG length = 0;
    EXPECT_EQ(wave_->DataRangeIntersection(renderPin_, &client.DataRange, mine, 0, nullptr, &length),
              STATUS_BUFFER_OVERFLOW);
    EXPECT_EQ(length, 112u);
    client.DataRange.Specifier = KSDATAFORMAT_SPECIFIER_WAVEFORMATEX;
    std::vector<BYTE> format;
    ASSERT_EQ(filter->Intersect(renderPin_, &client.DataRange, &format), STATUS_SUCCESS);
    ASSERT_EQ(format.size(), 104u);
    const auto *ext = reinterpret_cast<const KSDATAFORMAT_WAVEFORMATEXTENSIBLE *>(format.data());
    EXPECT_EQ(ext->WaveFormatExt.Format.wFormatTag, WAVE_FORMAT_EXTENSIBLE);
    EXPECT_EQ(ext->WaveFormatExt.Format.nSamplesPerSec, 44100u);
    EXPECT_EQ(ext->WaveFormatExt.Format.nChannels, 2);
    EXPECT_EQ(ext->WaveFormatExt.Format.wBitsPerSample, 16);
    EXPECT_EQ(ext->WaveFormatExt.dwChannelMask, 3u);
    // The format the intersection chose opens a stream.
    WaveFormat chosen(44100, 16, 2);
    std::memcpy(&chosen.f, format.data(), format.size());
    EXPECT_EQ(Open(renderPin_, false, chosen), STATUS_SUCCESS);
}

// ---- Filter shapes on each board and Windows release

struct BoardCase {
    const char *board;
    machine::OsVersion os;
    bool disableRecording = false;
};

class AnalogDeviceBoards : public AnalogDevice, public ::testing::WithParamInterface<BoardCase> {};

// Each board's topology has the pins of the inputs its adapter reports and records only when
// the card records; the wave filter's render pin is DirectSound's (129 instances) only before
// Vista, and the S/PDIF-out path has its multiplexer only there.
TEST_P(AnalogDeviceBoards, FiltersFollowTheBoardsInputsAndTheWindowsRelease) {
    Plug(GetParam().board);
    Os(GetParam().os);
    if (GetParam().disableRecording) Preset(u"DisableRecording", 1);
    ASSERT_EQ(Boot(), STATUS_SUCCESS);
    const bool vista = GetParam().os != machine::OsVersion::kXp;
    IAdapterBoard *board = nullptr;
    ASSERT_EQ(Record()->Adapter->QueryInterface(IID_IAdapterBoard, reinterpret_cast<PVOID *>(&board)), STATUS_SUCCESS);
    CardCapabilities caps = {};
    ASSERT_EQ(board->GetCardCapabilities(0, &caps), STATUS_SUCCESS);
    const bool records = (caps.Field[0] & 2) != 0;
    EXPECT_EQ(records, !GetParam().disableRecording);
    const bool spdifOut = board->IsInputAvailable(0, 12) != FALSE;

    std::unique_ptr<pcsim::KsFilter> topologyFilter = OpenFilter(u"AA_Topology");
    std::unique_ptr<pcsim::KsFilter> waveFilter = OpenFilter(u"AA_Wave");
    ASSERT_NE(topologyFilter, nullptr);
    ASSERT_NE(waveFilter, nullptr);
    const PCFILTER_DESCRIPTOR *topology = topologyFilter->Descriptor();
    const PCFILTER_DESCRIPTOR *wave = waveFilter->Descriptor();

    struct InputPin {
        ULONG input;
        const GUID *category;
        KSPIN_DATAFLOW flow;
    } const inputs[] = {
        {0, &KSNODETYPE_LINE_CONNECTOR, KSPIN_DATAFLOW_IN},
        {13, &KSNODETYPE_SPDIF_INTERFACE, KSPIN_DATAFLOW_IN},
        {12, &KSNODETYPE_SPDIF_INTERFACE, KSPIN_DATAFLOW_OUT},
    };
    for (const InputPin &in : inputs) {
        ULONG found = 0;
        for (ULONG pin : PinsOfCategory(topology, *in.category)) {
            if (topology->Pins[pin].KsPinDescriptor.DataFlow == in.flow) ++found;
        }
        EXPECT_EQ(found, board->IsInputAvailable(0, in.input) ? 1u : 0u) << "input " << in.input;
    }
    ULONG microphones = 0;
    for (ULONG input : {3u, 16u}) microphones += board->IsInputAvailable(0, input) ? 1 : 0;
    EXPECT_EQ(PinsOfCategory(topology, KSNODETYPE_MICROPHONE).size(), microphones);

    // Bridges of the audio category: wave-out in, capture out (recording), S/PDIF-out in.
    ULONG captureBridges = 0;
    for (ULONG pin : PinsOfCategory(topology, KSCATEGORY_AUDIO)) {
        if (topology->Pins[pin].KsPinDescriptor.DataFlow == KSPIN_DATAFLOW_OUT) ++captureBridges;
    }
    EXPECT_EQ(captureBridges, records ? 1u : 0u);
    bool mux71 = false;
    for (ULONG i = 0; i < topology->ConnectionCount; ++i) {
        const PCCONNECTION_DESCRIPTOR &c = topology->Connections[i];
        if (c.ToNode == F && c.FromNode != F && topology->Pins[c.ToNodePin].KsPinDescriptor.Category != nullptr &&
            *topology->Pins[c.ToNodePin].KsPinDescriptor.Category == KSNODETYPE_SPDIF_INTERFACE &&
            *topology->Nodes[c.FromNode].Type == KSNODETYPE_MUX)
            mux71 = true;
    }
    EXPECT_EQ(mux71, spdifOut && !vista);

    // Wave filter: capture and its bridge when recording, render and its bridge, no S/PDIF pins.
    EXPECT_EQ(wave->PinCount, records ? 4u : 2u);
    ULONG renderPins = 0;
    for (ULONG i = 0; i < wave->PinCount; ++i) {
        const PCPIN_DESCRIPTOR &pin = wave->Pins[i];
        if (pin.KsPinDescriptor.Communication != KSPIN_COMMUNICATION_SINK ||
            pin.KsPinDescriptor.DataFlow != KSPIN_DATAFLOW_IN)
            continue;
        ++renderPins;
        EXPECT_EQ(pin.MaxFilterInstanceCount, vista ? 1u : 129u);
    }
    EXPECT_EQ(renderPins, 1u);
    bool has3D = false;
    for (ULONG i = 0; i < wave->NodeCount; ++i) has3D |= *wave->Nodes[i].Type == KSNODETYPE_3D_EFFECTS;
    EXPECT_EQ(has3D, !vista);
    board->Release();
}

INSTANTIATE_TEST_SUITE_P(
    Boards, AnalogDeviceBoards,
    ::testing::Values(BoardCase{"A", machine::OsVersion::kXp}, BoardCase{"A", machine::OsVersion::kSeven},
                      BoardCase{"I", machine::OsVersion::kVista}, BoardCase{"L", machine::OsVersion::kXp},
                      BoardCase{"7284:9761", machine::OsVersion::kXp},
                      BoardCase{"7284:9783", machine::OsVersion::kSeven},
                      BoardCase{"generic", machine::OsVersion::kVista}, BoardCase{"B", machine::OsVersion::kXp, true}),
    [](const ::testing::TestParamInfo<BoardCase> &info) {
        std::string name = info.param.board;
        std::replace(name.begin(), name.end(), ':', '_');
        const machine::OsVersion os = info.param.os;
        name += os == machine::OsVersion::kXp ? "_Xp" : os == machine::OsVersion::kVista ? "_Vista" : "_Seven";
        return info.param.disableRecording ? name + "_NoRecording" : name;
    });

}  // namespace
}  // namespace miniportstest
