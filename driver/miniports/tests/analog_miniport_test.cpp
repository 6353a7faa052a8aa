// The analog miniport on a machine with its settings key: the topology and wave filters it builds
// for each board case and Windows level, its format answers, and where it sends new streams.
#include <gtest/gtest.h>

#include <set>
#include <tuple>
#include <vector>

#include "analog_miniport.h"
#include "analog_stand_in.h"
#include "device_extension.h"
#include "settings_machine.h"

// The Windows level the driver sees: the highest WDM version the kernel reports. Only these tests
// choose it here; the others configure the machine's Windows (machine::ScopedOs).
static bool g_wdmChosen = false;
static UCHAR g_wdmMinor = 0x20;
static UCHAR g_wdmMajor = 1;
BOOLEAN WrapIoIsWdmVersionAvailable(UCHAR Major, UCHAR Minor) __asm__("__wrap__Z23IoIsWdmVersionAvailablehh");
BOOLEAN RealIoIsWdmVersionAvailable(UCHAR Major, UCHAR Minor) __asm__("__real__Z23IoIsWdmVersionAvailablehh");
BOOLEAN WrapIoIsWdmVersionAvailable(UCHAR Major, UCHAR Minor) {
    if (!g_wdmChosen) return RealIoIsWdmVersionAvailable(Major, Minor);
    return Major < g_wdmMajor || (Major == g_wdmMajor && Minor <= g_wdmMinor);
}

namespace miniportstest {
namespace {

// The adapter as the topology sees it: inputs, hardware controls and capabilities.
class FakeAdapter final : public IAdapterCommon, public IAdapterBoard {
public:
    FakeAdapter(PDEVICE_OBJECT device, std::set<ULONG> inputs, std::set<ULONG> controls, bool records)
        : device_(device), inputs_(std::move(inputs)), controls_(std::move(controls)), records_(records) {}

    NTSTATUS QueryInterface(REFIID iid, PVOID *out) override {
        if (iid == IID_IAdapterCommon || iid == IID_IUnknown) {
            *out = static_cast<IAdapterCommon *>(this);
        } else if (iid == IID_IAdapterBoard) {
            *out = static_cast<IAdapterBoard *>(this);
        } else {
            *out = nullptr;
            return STATUS_INVALID_PARAMETER;
        }
        ++refs_;
        return STATUS_SUCCESS;
    }
    ULONG AddRef() override { return ++refs_; }
    ULONG Release() override { return --refs_; }

    NTSTATUS Init(PRESOURCELIST, PDEVICE_OBJECT, HardwareIdRecord *) override { return STATUS_SUCCESS; }
    PDEVICE_OBJECT GetDeviceObject() override { return device_; }
    NTSTATUS OpenHardwareChannel(HardwareChannelRequest *, PVOID *) override { return STATUS_NOT_IMPLEMENTED; }
    NTSTATUS GetClockInfo(ClockInfo *) override { return STATUS_NOT_IMPLEMENTED; }
    NTSTATUS PreDispatchIrp(PDEVICE_OBJECT, PIRP) override { return STATUS_NOT_IMPLEMENTED; }

    NTSTATUS Reserved1() override { return STATUS_SUCCESS; }
    NTSTATUS GetDigitalDeviceMode(LONG *) override { return STATUS_SUCCESS; }
    NTSTATUS ConnectNodeListeners(ULONG) override { return STATUS_SUCCESS; }
    NTSTATUS GetCardCapabilities(ULONG, CardCapabilities *caps) override {
        *caps = {};
        caps->Field[0] = records_ ? 2 : 0;
        return STATUS_SUCCESS;
    }
    BOOL IsInputAvailable(ULONG, ULONG jack) override { return inputs_.count(jack) != 0; }
    BOOL IsOutputAvailable(ULONG, ULONG control) override { return controls_.count(control) != 0; }
    NTSTATUS GetMixerControl(ULONG, ULONG, MixerControlRecord *record) override {
        record->Object = nullptr;
        return STATUS_UNSUCCESSFUL;
    }
    NTSTATUS Reserved2(ULONG, ULONG) override { return STATUS_SUCCESS; }
    NTSTATUS AccessParameter(LONG, PVOID, PVOID) override { return STATUS_NOT_IMPLEMENTED; }

    LONG refs_ = 1;

private:
    PDEVICE_OBJECT device_;
    std::set<ULONG> inputs_, controls_;
    bool records_;
};

template <class Port>
class FakePort : public Port {
public:
    NTSTATUS QueryInterface(REFIID, PVOID *out) override {
        *out = nullptr;
        return STATUS_INVALID_PARAMETER;
    }
    ULONG AddRef() override { return ++refs_; }
    ULONG Release() override { return --refs_; }
    NTSTATUS Init(PDEVICE_OBJECT, PIRP, PUNKNOWN, PUNKNOWN, PRESOURCELIST) override { return STATUS_SUCCESS; }
    NTSTATUS GetDeviceProperty(DEVICE_REGISTRY_PROPERTY, ULONG, PVOID, PULONG) override {
        return STATUS_NOT_IMPLEMENTED;
    }
    NTSTATUS NewRegistryKey(PREGISTRYKEY *, PUNKNOWN, ULONG, ACCESS_MASK, POBJECT_ATTRIBUTES, ULONG, PULONG) override {
        return STATUS_NOT_IMPLEMENTED;
    }
    LONG refs_ = 1;
};
class FakeWavePort final : public FakePort<IPortWaveCyclic> {
public:
    void Notify(PSERVICEGROUP) override { ++notified_; }
    NTSTATUS NewSlaveDmaChannel(PDMACHANNEL *, PUNKNOWN, PRESOURCELIST, ULONG, ULONG, BOOLEAN, DMA_SPEED) override {
        return STATUS_NOT_IMPLEMENTED;
    }
    NTSTATUS NewMasterDmaChannel(PDMACHANNEL *, PUNKNOWN, PRESOURCELIST, ULONG, BOOLEAN, BOOLEAN, DMA_WIDTH,
                                 DMA_SPEED) override {
        return STATUS_NOT_IMPLEMENTED;
    }
    int notified_ = 0;
};

// The adapter's own answers on this card: controls 8-12, 14, 18, 19 exist, 0-5, 13 and 17 do not.
const std::set<ULONG> kCardControls = {8, 9, 10, 11, 12, 14, 18, 19};

using Connection = std::tuple<ULONG, ULONG, ULONG, ULONG>;  // from node, from pin, to node, to pin
const ULONG F = PCFILTER_NODE;

// The bare device's stand-ins: it has no render pump, output node or record mixer (the effects
// filter runs without a host), no stream can be made on it, and no router publishes itself.
NTSTATUS NoRenderPump(CAnalogMiniport *, PRENDERPUMP *pump) {
    *pump = nullptr;
    return STATUS_SUCCESS;
}
NTSTATUS NoObject(CAnalogMiniport *, PADAPTERCOMMON, PUNKNOWN *object) {
    *object = nullptr;
    return STATUS_SUCCESS;
}
NTSTATUS NoStream(CAnalogMiniport *, const AnalogStreamRequest *, PUNKNOWN *, PDMACHANNEL *) {
    return STATUS_INSUFFICIENT_RESOURCES;
}
NTSTATUS NoRouter(CAnalogMiniport *, PDEVICE_OBJECT) {
    return STATUS_UNSUCCESSFUL;
}

class AnalogMiniport : public SettingsMachine {
protected:
    // The miniport alone on a bare device: its output chain, record mixer and streams, which need
    // the driver's device record, stay out.
    AnalogMiniport() : saved_(g_analogPieces) {
        g_analogPieces.CreateRecordMixer = NoObject;
        g_analogPieces.CreateRenderPump = NoRenderPump;
        g_analogPieces.CreateOutputNode = NoObject;
        g_analogPieces.CreateRenderStream = NoStream;
        // The test's device has no driver record for the router to publish itself in.
        g_analogPieces.CreateControlChannels = NoRouter;
    }
    ~AnalogMiniport() override { g_analogPieces = saved_; }
    const AnalogPieces saved_;
    void SetUp() override {
        g_wdmChosen = true;
        ResetOsVersionLevel();
        Level(2);
    }
    void TearDown() override {
        if (unknown_ != nullptr) unknown_->Release();
        g_wdmChosen = false;
        ResetOsVersionLevel();
    }
    // 1: Vista or later; 2: WDM 1.20.
    void Level(int level) {
        g_wdmMajor = level == 1 ? 6 : 1;
        g_wdmMinor = level == 1 ? 0 : 0x20;
        ResetOsVersionLevel();
    }
    NTSTATUS Create(std::set<ULONG> inputs, std::set<ULONG> controls = kCardControls, bool records = true) {
        adapter_ = std::make_unique<FakeAdapter>(Fdo(), std::move(inputs), std::move(controls), records);
        EXPECT_EQ(CreateAnalogMiniport(&unknown_, IID_IUnknown, nullptr, NonPagedPool), STATUS_SUCCESS);
        unknown_->QueryInterface(IID_IMiniportTopology, reinterpret_cast<PVOID *>(&topology_));
        unknown_->QueryInterface(IID_IMiniportWaveCyclic, reinterpret_cast<PVOID *>(&wave_));
        unknown_->QueryInterface(IID_IMiniportInternal, reinterpret_cast<PVOID *>(&internal_));
        // The interfaces hold references of their own; the test keeps only unknown_.
        topology_->Release();
        wave_->Release();
        internal_->Release();
        NTSTATUS status = topology_->Init(static_cast<IAdapterCommon *>(adapter_.get()), nullptr, &topologyPort_);
        if (!NT_SUCCESS(status)) return status;
        status = topology_->GetDescription(&topologyFilter_);
        if (!NT_SUCCESS(status)) return status;
        status = wave_->Init(static_cast<IAdapterCommon *>(adapter_.get()), nullptr, &wavePort_);
        if (!NT_SUCCESS(status)) return status;
        return wave_->GetDescription(&waveFilter_);
    }
    static std::vector<Connection> Connections(PPCFILTER_DESCRIPTOR filter) {
        std::vector<Connection> out;
        for (ULONG i = 0; i < filter->ConnectionCount; ++i) {
            const PCCONNECTION_DESCRIPTOR &c = filter->Connections[i];
            out.emplace_back(c.FromNode, c.FromNodePin, c.ToNode, c.ToNodePin);
        }
        return out;
    }
    static std::vector<const GUID *> NodeTypes(PPCFILTER_DESCRIPTOR filter) {
        std::vector<const GUID *> out;
        for (ULONG i = 0; i < filter->NodeCount; ++i) out.push_back(filter->Nodes[i].Type);
        return out;
    }
    static std::vector<const GUID *> PinCategories(PPCFILTER_DESCRIPTOR filter) {
        std::vector<const GUID *> out;
        for (ULONG i = 0; i < filter->PinCount; ++i) out.push_back(filter->Pins[i].KsPinDescriptor.Category);
        return out;
    }

    std::unique_ptr<FakeAdapter> adapter_;
    FakePort<IPortTopology> topologyPort_;
    FakeWavePort wavePort_;
    PUNKNOWN unknown_ = nullptr;
    IMiniportTopology *topology_ = nullptr;
    IMiniportWaveCyclic *wave_ = nullptr;
    IMiniportInternal *internal_ = nullptr;
    PPCFILTER_DESCRIPTOR topologyFilter_ = nullptr;
    PPCFILTER_DESCRIPTOR waveFilter_ = nullptr;
};

TEST_F(AnalogMiniport, LineInOnlyTopologyHasTheDocumentedGraph) {
    ASSERT_EQ(Create({0}), STATUS_SUCCESS);
    // Pins: wave-out bridge, line in, line out, capture bridge.
    EXPECT_EQ(PinCategories(topologyFilter_), (std::vector<const GUID *>{&KSCATEGORY_AUDIO, &KSNODETYPE_LINE_CONNECTOR,
                                                                         &KSNODETYPE_SPEAKER, &KSCATEGORY_AUDIO}));
    EXPECT_EQ(topologyFilter_->Pins[3].KsPinDescriptor.DataFlow, KSPIN_DATAFLOW_OUT);
    // Nodes 0, 1, 31, 42, 24, 23, 19, 20, 21.
    EXPECT_EQ(NodeTypes(topologyFilter_),
              (std::vector<const GUID *>{&KSNODETYPE_VOLUME, &KSNODETYPE_MUTE, &KSNODETYPE_VOLUME, &KSNODETYPE_AGC,
                                         &KSNODETYPE_VOLUME, &KSNODETYPE_MUX, &KSNODETYPE_SUM, &KSNODETYPE_VOLUME,
                                         &KSNODETYPE_MUTE}));
    const ULONG n31 = 2, n42 = 3, n24 = 4, mux = 5, sum = 6, n20 = 7, n21 = 8;
    std::vector<Connection> expected = {
        {F, 0, sum, 1}, {sum, 0, n20, 1}, {n20, 0, n21, 1}, {n21, 0, F, 2},  // playback
        {F, 0, n31, 1}, {n31, 0, mux, 8},                                    // wave-out to the multiplexer
        {F, 1, n42, 1}, {n42, 0, n24, 1}, {n24, 0, mux, 1},                  // line in through its monitor
        {mux, 0, F, 3},
    };
    EXPECT_EQ(Connections(topologyFilter_), expected);

    LONG w3, w1, w5, t0, t14, t12;
    ASSERT_EQ(internal_->GetPinConnections(&w3, &w1, &w5, &t0, &t14, &t12), STATUS_SUCCESS);
    EXPECT_EQ(std::make_tuple(t0, t14, t12), std::make_tuple(0, 3, -1));
    EXPECT_EQ(std::make_tuple(w3, w1, w5), std::make_tuple(3, 1, -1));
}

TEST_F(AnalogMiniport, DisabledRecordingLeavesOnlyThePlaybackAndSpdifOutPaths) {
    Level(1);  // no S/PDIF-out multiplexer either
    ASSERT_EQ(Create({0, 3, 12, 13}, kCardControls, false), STATUS_SUCCESS);
    for (ULONG i = 0; i < topologyFilter_->NodeCount; ++i) {
        const GUID *type = topologyFilter_->Nodes[i].Type;
        EXPECT_NE(type, &KSNODETYPE_MUX) << i;  // no record-source multiplexer
        EXPECT_NE(type, &KSNODETYPE_AGC) << i;  // no monitor switches, no S/PDIF-in path
    }
    // wave-out bridge, line in, microphone, S/PDIF in, line out, S/PDIF-out bridge, S/PDIF out.
    EXPECT_EQ(topologyFilter_->PinCount, 7u);
    // Wave volume and mute, sum, master volume and mute, S/PDIF-out mute.
    std::vector<const GUID *> types = NodeTypes(topologyFilter_);
    EXPECT_EQ(types, (std::vector<const GUID *>{&KSNODETYPE_VOLUME, &KSNODETYPE_MUTE, &KSNODETYPE_SUM,
                                                &KSNODETYPE_VOLUME, &KSNODETYPE_MUTE, &KSNODETYPE_MUTE}));
    // The wave filter has no capture pins and no ADC: the render pin is pin 0.
    EXPECT_EQ(waveFilter_->Pins[0].KsPinDescriptor.DataFlow, KSPIN_DATAFLOW_IN);
    EXPECT_EQ(waveFilter_->PinCount, 2u);
}

TEST_F(AnalogMiniport, SpdifOutPathHasItsMultiplexerOnlyBeforeVista) {
    for (int level : {2, 1}) {
        SCOPED_TRACE(level);
        Level(level);
        ASSERT_EQ(Create({12}), STATUS_SUCCESS);
        std::vector<const GUID *> types = NodeTypes(topologyFilter_);
        const bool hasMux71 = types.back() == &KSNODETYPE_MUX;
        EXPECT_EQ(hasMux71, level != 1);
        const ULONG n70 = ULONG(types.size()) - (hasMux71 ? 2 : 1);
        std::vector<Connection> c = Connections(topologyFilter_);
        // Pins: wave-out bridge, line out, capture bridge, S/PDIF-out bridge (3), S/PDIF out (4).
        EXPECT_NE(std::find(c.begin(), c.end(), Connection{F, 3, n70, 1}), c.end());
        if (hasMux71) {
            EXPECT_NE(std::find(c.begin(), c.end(), Connection{n70, 0, n70 + 1, 1}), c.end());
            EXPECT_NE(std::find(c.begin(), c.end(), Connection{n70 + 1, 0, F, 4}), c.end());
        } else {
            EXPECT_NE(std::find(c.begin(), c.end(), Connection{n70, 0, F, 4}), c.end());
        }
        unknown_->Release();
        unknown_ = nullptr;
    }
}

TEST_F(AnalogMiniport, PinNamesFollowTheNamingSwitches) {
    const GUID kNameLineIn1 = {0x3A8FE731, 0xDA60, 0x4BD7, {0xAD, 0x6F, 0x7E, 0x16, 0xE4, 0x0C, 0x8A, 0x84}};
    const GUID kNameTvTuner = {0x32E06BEE, 0xBD20, 0x48B8, {0x95, 0x52, 0xE5, 0x24, 0x0E, 0xAF, 0x05, 0xBC}};
    Preset(u"AuxLineIn1NameAux", 1);
    Preset(u"VideoLinein1", 0);
    Preset(u"TvTunerNameCD", 1);
    Preset(u"AuxInNameCD", 1);
    ASSERT_EQ(Create({1, 2, 5}), STATUS_SUCCESS);
    // wave-out bridge, aux, CD, video, ...
    EXPECT_EQ(*topologyFilter_->Pins[1].KsPinDescriptor.Name, kNameLineIn1);
    EXPECT_EQ(topologyFilter_->Pins[2].KsPinDescriptor.Category, &KSNODETYPE_TV_TUNER_AUDIO);
    EXPECT_EQ(*topologyFilter_->Pins[2].KsPinDescriptor.Name, kNameTvTuner);
    EXPECT_EQ(*topologyFilter_->Pins[3].KsPinDescriptor.Name, kNameTvTuner);
}

TEST_F(AnalogMiniport, DescriptorsAreHandedOutOnceEach) {
    ASSERT_EQ(Create({0}), STATUS_SUCCESS);
    EXPECT_NE(topologyFilter_, waveFilter_);
    EXPECT_EQ(topologyFilter_->PinCount, 4u);
    PPCFILTER_DESCRIPTOR third = nullptr;
    EXPECT_EQ(wave_->GetDescription(&third), NTSTATUS(0xC0000182L));
}

// The wave filter per Windows level and "ControlFlags".
struct WaveCase {
    int level;
    ULONG controlFlags;
    ULONG renderInstances;
    ULONG renderChannels;  // of the render pin's ranges
    std::vector<const GUID *> kNodes;
};

TEST_F(AnalogMiniport, WaveFilterFollowsLevelAndControlFlags) {
    const std::vector<const GUID *> full3D = {&KSNODETYPE_ADC,      &KSNODETYPE_VOLUME, &KSNODETYPE_3D_EFFECTS,
                                              &KSNODETYPE_SUPERMIX, &KSNODETYPE_VOLUME, &KSNODETYPE_SRC,
                                              &KSNODETYPE_SUM,      &KSNODETYPE_DAC};
    const std::vector<const GUID *> fullNo3D = {&KSNODETYPE_ADC,    &KSNODETYPE_VOLUME, &KSNODETYPE_SUPERMIX,
                                                &KSNODETYPE_VOLUME, &KSNODETYPE_SRC,    &KSNODETYPE_SUM,
                                                &KSNODETYPE_DAC};
    const std::vector<const GUID *> direct = {&KSNODETYPE_ADC, &KSNODETYPE_DAC};
    const WaveCase cases[] = {
        {2, 0, 129, 8, full3D},
        {2, 1, 129, 8, fullNo3D},
        {2, 2, 129, 2, direct},
        {1, 0, 1, 8, direct},
    };
    for (const WaveCase &c : cases) {
        SCOPED_TRACE(testing::Message() << "level " << c.level << " flags " << c.controlFlags);
        Level(c.level);
        Preset(u"ControlFlags", c.controlFlags);
        ASSERT_EQ(Create({0}), STATUS_SUCCESS);
        ASSERT_EQ(waveFilter_->PinCount, 4u);  // capture, capture bridge, render, render bridge
        const PCPIN_DESCRIPTOR &render = waveFilter_->Pins[2];
        EXPECT_EQ(render.MaxFilterInstanceCount, c.renderInstances);
        EXPECT_EQ(render.KsPinDescriptor.DataRangesCount, 8u);
        auto *range = reinterpret_cast<const KSDATARANGE_AUDIO *>(render.KsPinDescriptor.DataRanges[7]);
        EXPECT_EQ(range->MaximumChannels, c.renderChannels);
        EXPECT_EQ(range->MaximumBitsPerSample, 24u);
        EXPECT_EQ(range->MaximumSampleFrequency, 192000u);
        EXPECT_EQ(NodeTypes(waveFilter_), c.kNodes);
        // The render path is a chain from the render pin through every node after the ADC to
        // the render bridge.
        std::vector<Connection> conn = Connections(waveFilter_);
        ASSERT_EQ(conn.size(), 2 + c.kNodes.size());
        EXPECT_EQ(conn[0], (Connection{F, 1, 0, 1}));
        EXPECT_EQ(conn[1], (Connection{0, 0, F, 0}));
        EXPECT_EQ(conn[2], (Connection{F, 2, 1, 1}));
        for (ULONG node = 1; node + 1 < c.kNodes.size(); ++node) {
            EXPECT_EQ(conn[2 + node], (Connection{node, 0, node + 1, 1}));
        }
        EXPECT_EQ(conn.back(), (Connection{ULONG(c.kNodes.size() - 1), 0, F, 3}));
        unknown_->Release();
        unknown_ = nullptr;
    }
}

// A KS data format with a WAVEFORMATEX (or extensible) behind it.
struct FormatBuffer {
    KSDATAFORMAT_WAVEFORMATEXTENSIBLE f = {};
    PKSDATAFORMAT Ks() { return &f.DataFormat; }
};
FormatBuffer Pcm(ULONG rate, USHORT bits, USHORT channels, USHORT tag = WAVE_FORMAT_PCM, ULONG size = 82) {
    FormatBuffer b;
    b.f.DataFormat.FormatSize = size;
    b.f.DataFormat.MajorFormat = KSDATAFORMAT_TYPE_AUDIO;
    b.f.DataFormat.SubFormat = KSDATAFORMAT_SUBTYPE_PCM;
    b.f.DataFormat.Specifier = KSDATAFORMAT_SPECIFIER_WAVEFORMATEX;
    WAVEFORMATEX &w = b.f.WaveFormatExt.Format;
    w.wFormatTag = tag;
    w.nChannels = channels;
    w.nSamplesPerSec = rate;
    w.wBitsPerSample = bits;
    w.nBlockAlign = USHORT(channels * bits / 8);
    w.nAvgBytesPerSec = rate * w.nBlockAlign;
    if (tag == WAVE_FORMAT_EXTENSIBLE) {
        w.cbSize = 22;
        b.f.WaveFormatExt.SubFormat = KSDATAFORMAT_SUBTYPE_PCM;
    }
    return b;
}

TEST_F(AnalogMiniport, ValidateFormatAnswersByDirectionRateWidthAndChannels) {
    ASSERT_EQ(Create({0}), STATUS_SUCCESS);
    struct Case {
        bool capture;
        ULONG rate;
        USHORT bits, channels, tag;
        ULONG size;
        bool ok;
    } cases[] = {
        {false, 44100, 16, 2, 1, 82, true},       {false, 100, 16, 2, 1, 82, true},
        {false, 99, 16, 2, 1, 82, false},         {false, 192001, 16, 2, 1, 82, false},
        {false, 48000, 8, 1, 1, 82, true},        {false, 48000, 8, 3, 1, 82, true},
        {false, 48000, 8, 7, 1, 82, true},        {false, 48000, 8, 4, 1, 82, false},
        {false, 48000, 8, 6, 1, 82, false},       {false, 48000, 8, 8, 1, 82, false},
        {false, 48000, 32, 8, 0xFFFE, 104, true}, {false, 48000, 16, 9, 1, 82, false},
        {false, 48000, 12, 2, 1, 82, false},      {false, 48000, 16, 2, 1, 83, false},
        {false, 48000, 16, 2, 0xFFFE, 82, false},  // an extensible tag needs the 104-byte format
        {true, 48000, 24, 2, 1, 82, true},        {true, 32000, 16, 2, 1, 82, false},
        {true, 48000, 16, 1, 1, 82, false},       {true, 48000, 8, 2, 1, 82, false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(testing::Message() << c.capture << " " << c.rate << " " << c.bits << " " << c.channels);
        FormatBuffer b = Pcm(c.rate, c.bits, c.channels, c.tag, c.size);
        PWAVEFORMATEX wfx = reinterpret_cast<PWAVEFORMATEX>(1);
        NTSTATUS status = internal_->ValidateFormat(c.capture, b.Ks(), &wfx);
        EXPECT_EQ(status, c.ok ? STATUS_SUCCESS : STATUS_INVALID_PARAMETER);
        EXPECT_EQ(wfx, c.ok ? &b.f.WaveFormatExt.Format : nullptr);
    }
    // Compressed formats: the analog device never offers them.
    FormatBuffer ac3 = Pcm(48000, 16, 2);
    ac3.f.DataFormat.SubFormat = KSDATAFORMAT_SUBTYPE_DOLBY_AC3_SPDIF;
    PWAVEFORMATEX wfx = nullptr;
    EXPECT_EQ(internal_->ValidateFormat(FALSE, ac3.Ks(), &wfx), STATUS_INVALID_PARAMETER);
}

KSDATARANGE_AUDIO ClientRange(const GUID &specifier, ULONG channels, ULONG bits, ULONG rate,
                              const GUID &sub = KSDATAFORMAT_SUBTYPE_PCM) {
    KSDATARANGE_AUDIO r = {};
    r.DataRange.FormatSize = sizeof(r);
    r.DataRange.MajorFormat = KSDATAFORMAT_TYPE_AUDIO;
    r.DataRange.SubFormat = sub;
    r.DataRange.Specifier = specifier;
    r.MaximumChannels = channels;
    r.MinimumBitsPerSample = 8;
    r.MaximumBitsPerSample = bits;
    r.MinimumSampleFrequency = 8000;
    r.MaximumSampleFrequency = rate;
    return r;
}

TEST_F(AnalogMiniport, DataRangeIntersectionReportsSizeThenFormat) {
    Level(1);
    ASSERT_EQ(Create({0}), STATUS_SUCCESS);
    // The render pin's last range: 8 channels, 24 bits, 192 kHz.
    PKSDATARANGE mine = waveFilter_->Pins[2].KsPinDescriptor.DataRanges[7];
    struct SizeCase {
        const GUID *specifier;
        ULONG size;
    } sizes[] = {{&KSDATAFORMAT_SPECIFIER_WAVEFORMATEX, 104},
                 {&KSDATAFORMAT_SPECIFIER_DSOUND, 112},
                 {&KSDATAFORMAT_SPECIFIER_WILDCARD, 104}};
    for (const SizeCase &c : sizes) {
        KSDATARANGE_AUDIO client = ClientRange(*c.specifier, 8, 32, 192000);
        ULONG length = 0;
        EXPECT_EQ(wave_->DataRangeIntersection(2, &client.DataRange, mine, 0, nullptr, &length),
                  STATUS_BUFFER_OVERFLOW);
        EXPECT_EQ(length, c.size);
        UCHAR small[100];
        EXPECT_EQ(wave_->DataRangeIntersection(2, &client.DataRange, mine, 100, small, &length),
                  STATUS_BUFFER_TOO_SMALL);
    }

    KSDATARANGE_AUDIO client = ClientRange(KSDATAFORMAT_SPECIFIER_DSOUND, 6, 16, 48000);
    KSDATAFORMAT_DSOUND ds[2] = {};
    ULONG length = 0;
    ASSERT_EQ(wave_->DataRangeIntersection(2, &client.DataRange, mine, sizeof(ds), ds, &length), STATUS_SUCCESS);
    EXPECT_EQ(length, 112u);
    auto *ext = reinterpret_cast<const WAVEFORMATEXTENSIBLE *>(&ds[0].BufferDesc.WaveFormatEx);
    EXPECT_EQ(ds[0].DataFormat.FormatSize, 112u);
    EXPECT_EQ(ds[0].DataFormat.SampleSize, 12u);
    EXPECT_EQ(ext->Format.wFormatTag, WAVE_FORMAT_EXTENSIBLE);
    EXPECT_EQ(ext->Format.nChannels, 6);
    EXPECT_EQ(ext->Format.nSamplesPerSec, 48000u);
    EXPECT_EQ(ext->Format.wBitsPerSample, 16);
    EXPECT_EQ(ext->Format.nAvgBytesPerSec, 48000u * 12);
    EXPECT_EQ(ext->Format.cbSize, 22);
    // On Vista without "ChannelMaskConfig5POINT1" the 5.1 mask uses the side speakers.
    EXPECT_EQ(ext->dwChannelMask, 0x60Fu);
    Preset(u"ChannelMaskConfig5POINT1", 1);
    ASSERT_EQ(wave_->DataRangeIntersection(2, &client.DataRange, mine, sizeof(ds), ds, &length), STATUS_SUCCESS);
    EXPECT_EQ(ext->dwChannelMask, 0x3Fu);

    struct MaskCase {
        ULONG channels;
        ULONG mask;
    } masks[] = {{1, 3}, {2, 3}, {4, 0x33}, {8, 0x63F}};
    for (const MaskCase &m : masks) {
        KSDATARANGE_AUDIO c = ClientRange(KSDATAFORMAT_SPECIFIER_WAVEFORMATEX, m.channels, 32, 96000);
        KSDATAFORMAT_WAVEFORMATEXTENSIBLE out = {};
        ASSERT_EQ(wave_->DataRangeIntersection(2, &c.DataRange, mine, sizeof(out), &out, &length), STATUS_SUCCESS);
        EXPECT_EQ(out.WaveFormatExt.dwChannelMask, m.mask) << m.channels;
        EXPECT_EQ(out.WaveFormatExt.Format.wBitsPerSample, 24);  // the smaller of 32 and ours
        EXPECT_EQ(out.WaveFormatExt.Samples.wValidBitsPerSample, 24);
        EXPECT_EQ(out.WaveFormatExt.Format.nSamplesPerSec, 96000u);
    }

    // Refusals: capture pin with more than 2 channels, compressed on a PCM pin, other specifiers.
    KSDATARANGE_AUDIO capture = ClientRange(KSDATAFORMAT_SPECIFIER_WAVEFORMATEX, 8, 16, 48000);
    KSDATAFORMAT_WAVEFORMATEXTENSIBLE out = {};
    EXPECT_EQ(wave_->DataRangeIntersection(0, &capture.DataRange, mine, sizeof(out), &out, &length), STATUS_NO_MATCH);
    KSDATARANGE_AUDIO ac3 =
        ClientRange(KSDATAFORMAT_SPECIFIER_WAVEFORMATEX, 2, 16, 48000, KSDATAFORMAT_SUBTYPE_DOLBY_AC3_SPDIF);
    EXPECT_EQ(wave_->DataRangeIntersection(2, &ac3.DataRange, mine, sizeof(out), &out, &length), STATUS_NO_MATCH);
    KSDATARANGE_AUDIO none = ClientRange(KSDATAFORMAT_SPECIFIER_NONE, 2, 16, 48000);
    EXPECT_EQ(wave_->DataRangeIntersection(2, &none.DataRange, mine, sizeof(out), &out, &length), STATUS_NO_MATCH);
}

// Where NewStream sends a stream: the creators of the pieces, stood in for by recorders.
struct StreamLog {
    std::vector<std::tuple<std::string, LONG, ULONG, bool>> calls;  // creator, pin kind, type, first
    ULONG engineOpens = 0;
};
StreamLog *g_streams = nullptr;

class FakeStream final : public IMiniportWaveCyclicStream {
public:
    NTSTATUS QueryInterface(REFIID iid, PVOID *out) override {
        if (iid == IID_IMiniportWaveCyclicStream || iid == IID_IUnknown) {
            *out = this;
            ++refs_;
            return STATUS_SUCCESS;
        }
        *out = nullptr;
        return STATUS_INVALID_PARAMETER;
    }
    ULONG AddRef() override { return ULONG(++refs_); }
    ULONG Release() override {
        LONG r = --refs_;
        if (r == 0) delete this;
        return ULONG(r);
    }
    NTSTATUS SetFormat(PKSDATAFORMAT) override { return STATUS_SUCCESS; }
    ULONG SetNotificationFreq(ULONG i, PULONG) override { return i; }
    NTSTATUS SetState(KSSTATE) override { return STATUS_SUCCESS; }
    NTSTATUS GetPosition(PULONG) override { return STATUS_SUCCESS; }
    NTSTATUS NormalizePhysicalPosition(PLONGLONG) override { return STATUS_SUCCESS; }
    void Silence(PVOID, ULONG) override {}
    LONG refs_ = 1;
};

template <const char *Name>
NTSTATUS RecordStream(CAnalogMiniport *, const AnalogStreamRequest *r, PUNKNOWN *stream, PDMACHANNEL *dma) {
    g_streams->calls.emplace_back(Name, r->PinKind, r->StreamType, r->FirstStream != FALSE);
    *stream = new FakeStream;
    *dma = nullptr;
    return STATUS_SUCCESS;
}
const char kRender[] = "render";
const char kCapture[] = "capture";
NTSTATUS CountEngineOpen(CAnalogMiniport *m) {
    ++g_streams->engineOpens;
    m->CountEngineStream();
    return STATUS_SUCCESS;
}

class AnalogMiniportStreams : public AnalogMiniport {
protected:
    void SetUp() override {
        AnalogMiniport::SetUp();
        savedStreams_ = g_analogPieces;
        g_streams = &log_;
        g_analogPieces.CreateRenderStream = RecordStream<kRender>;
        g_analogPieces.CreateCaptureStream = RecordStream<kCapture>;
        g_analogPieces.OpenEffectsEngine = CountEngineOpen;
    }
    void TearDown() override {
        AnalogMiniport::TearDown();
        g_analogPieces = savedStreams_;
        g_streams = nullptr;
    }
    NTSTATUS Open(ULONG pin, bool capture, FormatBuffer &format, PMINIPORTWAVECYCLICSTREAM *stream) {
        PDMACHANNEL dma = nullptr;
        PSERVICEGROUP group = nullptr;
        NTSTATUS status = wave_->NewStream(stream, nullptr, NonPagedPool, pin, capture, format.Ks(), &dma, &group);
        if (group != nullptr) groups_.push_back(group);
        return status;
    }
    ~AnalogMiniportStreams() override {
        for (PSERVICEGROUP g : groups_) g->Release();
    }
    AnalogPieces savedStreams_;
    StreamLog log_;
    std::vector<PSERVICEGROUP> groups_;
};

TEST_F(AnalogMiniportStreams, StreamsGoToTheirCreatorByPinAndFormat) {
    ASSERT_EQ(Create({0}), STATUS_SUCCESS);
    FormatBuffer eight = Pcm(48000, 16, 8, WAVE_FORMAT_EXTENSIBLE, 104);
    FormatBuffer stereo = Pcm(48000, 16, 2);
    PMINIPORTWAVECYCLICSTREAM a = nullptr, b = nullptr, c = nullptr, d = nullptr;
    // First 8-channel stream before Vista: type 2; a second one: type 1.
    ASSERT_EQ(Open(2, false, eight, &a), STATUS_SUCCESS);
    ASSERT_EQ(Open(2, false, eight, &b), STATUS_SUCCESS);
    ASSERT_EQ(Open(0, true, stereo, &c), STATUS_SUCCESS);
    // One capture stream at a time.
    EXPECT_EQ(Open(0, true, stereo, &d), STATUS_INVALID_DEVICE_REQUEST);
    // A refused format never reaches a creator.
    FormatBuffer bad = Pcm(48000, 8, 4);
    EXPECT_EQ(Open(2, false, bad, &d), STATUS_INVALID_PARAMETER);

    using Call = std::tuple<std::string, LONG, ULONG, bool>;
    EXPECT_EQ(log_.calls,
              (std::vector<Call>{{"render", 2, 2, true}, {"render", 2, 1, false}, {"capture", 0, 0, false}}));
    EXPECT_EQ(log_.engineOpens, 2u);
    // PCM render streams are serviced with one group, capture with the other.
    ASSERT_EQ(groups_.size(), 3u);
    EXPECT_EQ(groups_[0], groups_[1]);
    EXPECT_NE(groups_[0], groups_[2]);
    for (auto *s : {a, b, c}) s->Release();
}

TEST_F(AnalogMiniportStreams, VistaGivesEveryStreamTypeOne) {
    Level(1);
    ASSERT_EQ(Create({0}), STATUS_SUCCESS);
    FormatBuffer eight = Pcm(48000, 16, 8, WAVE_FORMAT_EXTENSIBLE, 104);
    PMINIPORTWAVECYCLICSTREAM a = nullptr;
    ASSERT_EQ(Open(2, false, eight, &a), STATUS_SUCCESS);
    EXPECT_EQ(std::get<2>(log_.calls.at(0)), 1u);
    a->Release();
}

TEST_F(AnalogMiniport, AStreamThatCannotBeMadeHandsOutNothing) {
    ASSERT_EQ(Create({0}), STATUS_SUCCESS);
    FormatBuffer stereo = Pcm(48000, 16, 2);
    PMINIPORTWAVECYCLICSTREAM s = nullptr;
    PDMACHANNEL dma = nullptr;
    PSERVICEGROUP group = nullptr;
    EXPECT_EQ(wave_->NewStream(&s, nullptr, NonPagedPool, 2, FALSE, stereo.Ks(), &dma, &group),
              STATUS_INSUFFICIENT_RESOURCES);
    EXPECT_EQ(s, nullptr);
    EXPECT_EQ(dma, nullptr);
    EXPECT_EQ(group, nullptr);
}

// An effect-parameter object that only counts its references.
class CountedDsp final : public IDspObject {
public:
    NTSTATUS QueryInterface(REFIID, PVOID *out) override {
        *out = nullptr;
        return STATUS_INVALID_PARAMETER;
    }
    ULONG AddRef() override { return ULONG(++refs_); }
    ULONG Release() override { return ULONG(--refs_); }
    NTSTATUS Set(PVOID, ULONG, PPCPROPERTY_REQUEST) override { return STATUS_SUCCESS; }
    NTSTATUS SetValues(LONG *, LONG *, ULONG) override { return STATUS_SUCCESS; }
    NTSTATUS Get(PVOID, ULONG, PPCPROPERTY_REQUEST) override { return STATUS_SUCCESS; }
    NTSTATUS Process(PVOID, ULONG) override { return STATUS_SUCCESS; }
    NTSTATUS Reset() override { return STATUS_SUCCESS; }
    LONG refs_ = 1;
};

TEST_F(AnalogMiniport, HandlersAndServicesForTheRestOfTheDriver) {
    ASSERT_EQ(Create({0}), STATUS_SUCCESS);
    CountedDsp first, second;
    CAnalogMiniport *miniport = static_cast<CAnalogMiniport *>(internal_);
    ASSERT_EQ(internal_->RegisterHandler(38, &first, 1), STATUS_SUCCESS);
    ASSERT_EQ(internal_->RegisterHandler(38, &second, 1), STATUS_SUCCESS);
    EXPECT_EQ(miniport->FindHandler(38), &second);  // the later registration wins
    EXPECT_EQ(miniport->FindHandler(39), nullptr);
    EXPECT_EQ(internal_->RegisterHandler(38, nullptr, 1), STATUS_UNSUCCESSFUL);
    // Flag 0 listens to a control node: 23 exists, 12 (no microphone here) does not.
    EXPECT_EQ(internal_->RegisterHandler(23, &first, 0), STATUS_SUCCESS);
    EXPECT_EQ(internal_->RegisterHandler(12, &first, 0), STATUS_UNSUCCESSFUL);
    EXPECT_EQ(first.refs_, 3);

    // The mutex the other miniports borrow is one object.
    IMiniportHookControl *hook = nullptr;
    ASSERT_EQ(unknown_->QueryInterface(IID_IMiniportHookControl, reinterpret_cast<PVOID *>(&hook)), STATUS_SUCCESS);
    PKMUTEX mutex = hook->GetMutex();
    EXPECT_EQ(mutex, hook->GetMutex());
    EXPECT_EQ(KeWaitForSingleObject(mutex, Executive, KernelMode, FALSE, nullptr), STATUS_SUCCESS);
    KeReleaseMutex(mutex, FALSE);
    hook->Release();

    WCHAR waveName[16] = {}, topoName[16] = {};
    EXPECT_EQ(internal_->GetSubdeviceNames(waveName, topoName), STATUS_SUCCESS);
    EXPECT_EQ(std::u16string(reinterpret_cast<char16_t *>(waveName)), u"AA_Wave");
    EXPECT_EQ(std::u16string(reinterpret_cast<char16_t *>(topoName)), u"AA_Topology");
    IEffectsFilter *filter = nullptr;
    EXPECT_EQ(internal_->GetEffectsFilter(&filter), STATUS_SUCCESS);
    EXPECT_NE(filter, nullptr);
    PUNKNOWN none = reinterpret_cast<PUNKNOWN>(1);
    const GUID renderPump = {0xF0D71141, 0x33B5, 0x11D3, {0x81, 0x20, 0x00, 0x50, 0x04, 0x60, 0x69, 0xC0}};
    EXPECT_EQ(unknown_->QueryInterface(renderPump, reinterpret_cast<PVOID *>(&none)), STATUS_INVALID_PARAMETER);
    EXPECT_EQ(none, nullptr);

    unknown_->Release();
    unknown_ = nullptr;
    // Destruction gives back every reference it took.
    EXPECT_EQ(first.refs_, 1);
    EXPECT_EQ(second.refs_, 1);
    EXPECT_EQ(adapter_->refs_, 1);
    EXPECT_EQ(topologyPort_.refs_, 1);
    EXPECT_EQ(wavePort_.refs_, 1);
}

}  // namespace
}  // namespace miniportstest
