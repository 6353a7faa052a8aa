// The converter miniport installed on a machine whose driver record holds no analog device, so no
// converter device is ever made: its two filters on each Windows level, its format answers, its
// topology's node and private-set requests, its stream requests refused (or handed to the analog
// device), and the names it writes into its render endpoints.
#include <gtest/gtest.h>

#include <cstring>
#include <optional>
#include <string>
#include <vector>

#include "converter_manager_fake.h"
#include "converter_miniport.h"
#include "control_nodes.h"
#include "converter_stream.h"
#include "cyclic_stream.h"
#include "device_extension.h"
#include "klevra_control.h"
#include "km/control.h"
#include "machine/os_config.h"
#include "machine/wide_text.h"
#include "portcls/audio_stack.h"
#include "record_mixer.h"
#include "settings_machine.h"
#include "stereo_intersection_check.h"
#include "settings_store.h"
#include "stub_miniport.h"
#include "wave_formats.h"

namespace miniportstest {
namespace {

const LONG kDb = 65536;

// What wave Init asks of the adapter.
class FakeAdapter final : public IAdapterCommon {
public:
    explicit FakeAdapter(PDEVICE_OBJECT device) : device_(device) {}
    NTSTATUS QueryInterface(REFIID iid, PVOID *out) override {
        *out = nullptr;
        if (iid != IID_IAdapterCommon && iid != IID_IUnknown) return STATUS_INVALID_PARAMETER;
        *out = static_cast<IAdapterCommon *>(this);
        ++refs;
        return STATUS_SUCCESS;
    }
    ULONG AddRef() override { return ULONG(++refs); }
    ULONG Release() override { return ULONG(--refs); }
    NTSTATUS Init(PRESOURCELIST, PDEVICE_OBJECT, HardwareIdRecord *) override { return STATUS_SUCCESS; }
    PDEVICE_OBJECT GetDeviceObject() override { return device_; }
    NTSTATUS OpenHardwareChannel(HardwareChannelRequest *, PVOID *) override { return STATUS_NOT_IMPLEMENTED; }
    NTSTATUS GetClockInfo(ClockInfo *) override { return STATUS_NOT_IMPLEMENTED; }
    NTSTATUS PreDispatchIrp(PDEVICE_OBJECT, PIRP) override { return STATUS_NOT_IMPLEMENTED; }
    int refs = 0;

private:
    PDEVICE_OBJECT device_;
};

// An analog miniport that lends no mutex (so no converter device is made) but takes redirected
// streams and answers for the record mixer.
class FakeAnalog final : public StubMiniportInternal {
public:
    STDMETHODIMP QueryInterface(REFIID iid, void **out) override {
        *out = nullptr;
        if (iid == IID_IMiniportInternal || iid == IID_IUnknown || iid == IID_IRecordMixer) {
            *out = static_cast<IMiniportInternal *>(this);
            ++refs;
            return STATUS_SUCCESS;
        }
        return STATUS_INVALID_PARAMETER;
    }
    STDMETHODIMP_(ULONG) AddRef() override { return ULONG(++refs); }
    STDMETHODIMP_(ULONG) Release() override { return ULONG(--refs); }
    NTSTATUS NewInternalStream(PUNKNOWN *stream, PDMACHANNEL *, PSERVICEGROUP *, PWAVEFORMATEX format, BOOLEAN capture,
                               ULONG_PTR a, ULONG_PTR b) override {
        *stream = nullptr;
        calls.push_back({format != nullptr ? format->nSamplesPerSec : 0, capture, a, b});
        return STATUS_DEVICE_BUSY;
    }
    struct Call {
        ULONG rate;
        BOOLEAN capture;
        ULONG_PTR a, b;
    };
    std::vector<Call> calls;
    int refs = 0;
};

// A handler object as the converter device registers them: what it was asked.
class FakeHandler final : public IDspObject {
public:
    explicit FakeHandler(ULONG answer) : answer_(answer) {}
    STDMETHODIMP QueryInterface(REFIID, void **out) override {
        *out = nullptr;
        return STATUS_INVALID_PARAMETER;
    }
    STDMETHODIMP_(ULONG) AddRef() override { return ULONG(++refs); }
    STDMETHODIMP_(ULONG) Release() override { return ULONG(--refs); }
    NTSTATUS Set(PVOID value, ULONG size, PPCPROPERTY_REQUEST) override {
        seen.push_back({'S', size, *static_cast<ULONG *>(value)});
        return STATUS_SUCCESS;
    }
    NTSTATUS SetValues(LONG *left, LONG *right, ULONG id) override {
        changes.push_back({id, left != nullptr ? *left : 1, right != nullptr ? *right : 1});
        return STATUS_SUCCESS;
    }
    NTSTATUS Get(PVOID value, ULONG size, PPCPROPERTY_REQUEST request) override {
        seen.push_back({'G', size, 0});
        *static_cast<ULONG *>(value) = answer_;
        if (request != nullptr) request->ValueSize = 4;
        return STATUS_SUCCESS;
    }
    NTSTATUS Process(PVOID, ULONG) override { return STATUS_NOT_IMPLEMENTED; }
    NTSTATUS Reset() override { return STATUS_NOT_IMPLEMENTED; }
    struct Seen {
        char verb;
        ULONG size, value;
    };
    struct Change {
        ULONG id;
        LONG left, right;
    };
    std::vector<Seen> seen;
    std::vector<Change> changes;
    int refs = 0;

private:
    ULONG answer_;
};

// A converter device that accepts every format: enough to make a stream for the wave nodes.
class AcceptingManager final : public ConverterManagerBase {
public:
    NTSTATUS CheckFormat(BOOLEAN, const WAVEFORMATEX *) override { return STATUS_SUCCESS; }
    ULONG FreeUnitCount() override { return 0; }
    NTSTATUS AcquireUnit(const ConverterUnitRequest *, PCONVERTERUNIT *) override { return STATUS_UNSUCCESSFUL; }
    NTSTATUS ReleaseUnit(PCONVERTERUNIT) override { return STATUS_SUCCESS; }
};

KSDATAFORMAT_WAVEFORMATEXTENSIBLE Format(ULONG rate, USHORT bits, USHORT channels, const GUID &sub = KSDATAFORMAT_SUBTYPE_PCM,
                                         WORD tag = WAVE_FORMAT_EXTENSIBLE) {
    KSDATAFORMAT_WAVEFORMATEXTENSIBLE f = testnodes::KsExtensible(rate, bits, channels, 0, 0, sub);
    f.WaveFormatExt.Format.wFormatTag = tag;
    return f;
}

class ConverterMiniport : public SettingsMachine {
protected:
    ~ConverterMiniport() override {
        Uninstall();
        EXPECT_EQ(analog_.refs, 0);
        EXPECT_EQ(adapter_.refs, 0);
        EXPECT_EQ(handler_.refs, 0);
        ResetOsVersionLevel();
    }

    // Closes the filters, gives back the installer's references and removes the device, which
    // lets the miniport go.
    void Uninstall() {
        if (uninstalled_) return;
        uninstalled_ = true;
        wave_.reset();
        topology_.reset();
        if (internal_ != nullptr) internal_->Release();
        if (wavePort_ != nullptr) wavePort_->Release();
        internal_ = nullptr;
        wavePort_ = nullptr;
        Record()->MiniportInternal[kDeviceSlotAnalog] = nullptr;
        Remove();
    }

    DeviceExtensionLayout *Record() { return GetDeviceExtensionLayout(Fdo()); }

    void Install(machine::OsVersion os, bool withAnalog = false) {
        os_.emplace(os);
        ResetOsVersionLevel();
        if (withAnalog) Record()->MiniportInternal[kDeviceSlotAnalog] = &analog_;
        Preset(u"ConvMiniport", 1);
        ASSERT_EQ(InstallConverterSubdevices(Fdo(), nullptr, &adapter_, &internal_, &wavePort_), STATUS_SUCCESS);
        ASSERT_NE(internal_, nullptr);
        ASSERT_NE(wavePort_, nullptr);
        ASSERT_EQ(pcsim::KsFilter::Open(Fdo(), u"CP_Wave", &wave_), STATUS_SUCCESS);
        ASSERT_EQ(pcsim::KsFilter::Open(Fdo(), u"CP_Topology", &topology_), STATUS_SUCCESS);
    }
    void ConvSetting(const wchar_t *name, ULONG value) {
        AccessSettingsValue(Fdo(), kSettingsWrite, L"Conv", name, REG_BINARY, &value, sizeof(value));
    }

    NTSTATUS Node(pcsim::KsFilter &filter, ULONG id, ULONG verb, ULONG node, LONG channel, void *value, ULONG *size,
                  const GUID &set = KSPROPSETID_Audio) {
        return filter.NodeProperty(set, id, verb, node, &channel, sizeof(channel), value, size);
    }
    NTSTATUS Item(ULONG id, ULONG verb, void *value, ULONG *size) {
        KSPROPERTY p = {ConverterControlPropertySet, id, verb};
        return topology_->Property(&p, sizeof(p), value, size);
    }

    std::optional<machine::ScopedOs> os_;
    FakeAdapter adapter_{nullptr};
    FakeAnalog analog_;
    FakeHandler handler_{0x1234};
    PMINIPORTINTERNAL internal_ = nullptr;
    PPORTWAVECYCLIC wavePort_ = nullptr;
    std::unique_ptr<pcsim::KsFilter> wave_, topology_;
    bool uninstalled_ = false;
};

// ---- Filters

struct ShapeCase {
    const char *name;
    machine::OsVersion os;
    ULONG instances;
    std::vector<GUID> waveNodes;
    ULONG waveConnections;
    std::vector<GUID> topologyNodes;
    ULONG topologyConnections;
};

class ConverterShape : public ConverterMiniport, public ::testing::WithParamInterface<ShapeCase> {};

TEST_P(ConverterShape, FollowsTheWindowsLevel) {
    const ShapeCase &c = GetParam();
    Install(c.os);
    const PCFILTER_DESCRIPTOR *w = wave_->Descriptor();
    ASSERT_EQ(w->PinCount, 2u);
    const KSPIN_DESCRIPTOR &render = w->Pins[0].KsPinDescriptor;
    EXPECT_EQ(render.DataFlow, KSPIN_DATAFLOW_IN);
    EXPECT_EQ(render.Communication, KSPIN_COMMUNICATION_SINK);
    EXPECT_EQ(w->Pins[0].MaxGlobalInstanceCount, c.instances);
    EXPECT_EQ(w->Pins[0].MaxFilterInstanceCount, c.instances);
    ASSERT_EQ(render.DataRangesCount, 2u);
    for (ULONG i = 0; i < 2; ++i) {
        const auto *range = reinterpret_cast<const KSDATARANGE_AUDIO *>(render.DataRanges[i]);
        EXPECT_EQ(range->MaximumChannels, 2u);
        EXPECT_EQ(range->MinimumBitsPerSample, 16u);
        EXPECT_EQ(range->MaximumBitsPerSample, 24u);
        EXPECT_EQ(range->MinimumSampleFrequency, 44100u);
        EXPECT_EQ(range->MaximumSampleFrequency, 192000u);
    }
    EXPECT_EQ(render.DataRanges[1]->Specifier, KSDATAFORMAT_SPECIFIER_DSOUND);
    EXPECT_EQ(w->Pins[1].KsPinDescriptor.DataFlow, KSPIN_DATAFLOW_OUT);
    ASSERT_EQ(w->NodeCount, c.waveNodes.size());
    for (ULONG i = 0; i < w->NodeCount; ++i) EXPECT_EQ(*w->Nodes[i].Type, c.waveNodes[i]) << "wave node " << i;
    EXPECT_EQ(w->ConnectionCount, c.waveConnections);

    const PCFILTER_DESCRIPTOR *t = topology_->Descriptor();
    ASSERT_NE(t->AutomationTable, nullptr);
    EXPECT_EQ(t->AutomationTable->PropertyCount, 8u);
    ASSERT_EQ(t->NodeCount, c.topologyNodes.size());
    for (ULONG i = 0; i < t->NodeCount; ++i) EXPECT_EQ(*t->Nodes[i].Type, c.topologyNodes[i]) << "topology node " << i;
    EXPECT_EQ(t->ConnectionCount, c.topologyConnections);
    // The last connection reaches the speaker pin.
    const PCCONNECTION_DESCRIPTOR &last = t->Connections[t->ConnectionCount - 1];
    EXPECT_EQ(last.ToNode, ULONG(PCFILTER_NODE));
    EXPECT_EQ(*t->Pins[last.ToNodePin].KsPinDescriptor.Category, KSNODETYPE_SPEAKER);

    bool joined = false;
    for (const pcsim::PhysicalConnection &p : pcsim::ListPhysicalConnections(Fdo()))
        joined |= p.fromSubdevice == u"CP_Wave" && p.fromPin == 1 && p.toSubdevice == u"CP_Topology" && p.toPin == 0;
    EXPECT_TRUE(joined) << "the wave bridge feeds the topology";

    // Each descriptor is handed out once.
    PCFILTER_DESCRIPTOR *again = nullptr;
    IMiniportWaveCyclic *miniport = nullptr;
    ASSERT_EQ(internal_->QueryInterface(IID_IMiniportWaveCyclic, reinterpret_cast<PVOID *>(&miniport)), STATUS_SUCCESS);
    EXPECT_EQ(miniport->GetDescription(&again), STATUS_DEVICE_CONFIGURATION_ERROR);
    EXPECT_EQ(miniport->Init(&adapter_, nullptr, wavePort_), STATUS_UNSUCCESSFUL) << "a second Init";
    miniport->Release();
}

INSTANTIATE_TEST_SUITE_P(
    Levels, ConverterShape,
    ::testing::Values(
        ShapeCase{"Seven",
                  machine::OsVersion::kSeven,
                  1,
                  {KSNODETYPE_DAC},
                  2,
                  {KSNODETYPE_SUM, KSNODETYPE_VOLUME, KSNODETYPE_MUTE},
                  4},
        ShapeCase{"Xp",
                  machine::OsVersion::kXp,
                  8,
                  {KSNODETYPE_VOLUME, KSNODETYPE_SUPERMIX, KSNODETYPE_VOLUME, KSNODETYPE_SRC, KSNODETYPE_SUM,
                   KSNODETYPE_DAC},
                  7,
                  {KSNODETYPE_VOLUME, KSNODETYPE_MUTE, KSNODETYPE_SUM, KSNODETYPE_VOLUME, KSNODETYPE_MUTE},
                  6}),
    [](const auto &info) { return std::string(info.param.name); });

TEST_F(ConverterMiniport, AFailedInstallHandsOutNothingAndKeepsNothing) {
    os_.emplace(machine::OsVersion::kSeven);
    ResetOsVersionLevel();
    ULONG unused = 0;
    EXPECT_EQ(InstallConverterSubdevices(Fdo(), nullptr, &adapter_, &internal_, &wavePort_), STATUS_SUCCESS);
    EXPECT_EQ(internal_, nullptr) << "\"ConvMiniport\" absent: nothing installed";
    EXPECT_TRUE(pcsim::ListSubdevices(Fdo()).empty());
    Preset(u"ConvMiniport", 1);
    // The object, the topology's name buffer and blocks, then the wave side's blocks.
    const struct {
        const char *name;
        ULONG tag;
    } fails[] = {{"object", KlevraPoolTag("CvPo")}, {"topology", KlevraPoolTag("CvTo")}, {"wave", KlevraPoolTag("CvWv")}};
    for (const auto &fail : fails) {
        const char *tag = fail.name;
        km::pool::FailTag(fail.tag);
        internal_ = reinterpret_cast<PMINIPORTINTERNAL>(&unused);
        wavePort_ = reinterpret_cast<PPORTWAVECYCLIC>(&unused);
        const NTSTATUS status = InstallConverterSubdevices(Fdo(), nullptr, &adapter_, &internal_, &wavePort_);
        km::pool::ClearFaults();
        EXPECT_FALSE(NT_SUCCESS(status)) << tag;
        EXPECT_EQ(internal_, nullptr) << tag;
        EXPECT_EQ(wavePort_, nullptr) << tag;
    }
    Uninstall();
    for (ULONG tag : {KlevraPoolTag("CvPo"), KlevraPoolTag("CvWv"), KlevraPoolTag("CvTo")})
        EXPECT_EQ(km::pool::LiveBlocks(tag), 0u) << std::hex << tag;
}

// ---- Formats

TEST_F(ConverterMiniport, AcceptsStereoPcmAndTheTwoPassThroughFormatsOnly) {
    Install(machine::OsVersion::kSeven);
    struct Case {
        const char *what;
        KSDATAFORMAT_WAVEFORMATEXTENSIBLE format;
        ULONG size;
        bool accepted;
    } cases[] = {
        {"16-bit 48k", Format(48000, 16, 2), 104, true},
        {"24-bit 44.1k", Format(44100, 24, 2), 104, true},
        {"32-bit 192k", Format(192000, 32, 2), 104, true},
        {"plain 96k", Format(96000, 16, 2, KSDATAFORMAT_SUBTYPE_PCM, WAVE_FORMAT_PCM), 82, true},
        {"six channels", Format(48000, 16, 6), 104, false},
        {"8 bits", Format(48000, 8, 2), 104, false},
        {"22.05k", Format(22050, 16, 2), 104, false},
        {"odd size", Format(48000, 16, 2), 100, false},
        {"AC-3 48k", Format(48000, 16, 2, KSDATAFORMAT_SUBTYPE_IEC61937_DOLBY_DIGITAL, WAVE_FORMAT_DOLBY_AC3_SPDIF), 82,
         true},
        {"AC-3 44.1k", Format(44100, 16, 2, KSDATAFORMAT_SUBTYPE_IEC61937_DOLBY_DIGITAL, WAVE_FORMAT_DOLBY_AC3_SPDIF), 82,
         false},
        {"WMA 48k", Format(48000, 16, 2, KSDATAFORMAT_SUBTYPE_WMA_SPDIF, WAVE_FORMAT_WMASPDIF), 104, true},
        {"analog", Format(48000, 32, 2, KSDATAFORMAT_SUBTYPE_ANALOG, WAVE_FORMAT_EXTENSIBLE), 104, false},
    };
    for (Case &c : cases) {
        c.format.DataFormat.FormatSize = c.size;
        PWAVEFORMATEX wave = reinterpret_cast<PWAVEFORMATEX>(1);
        const NTSTATUS status = internal_->ValidateFormat(FALSE, &c.format.DataFormat, &wave);
        EXPECT_EQ(status, c.accepted ? STATUS_SUCCESS : STATUS_INVALID_PARAMETER) << c.what;
        EXPECT_EQ(wave, c.accepted ? &c.format.WaveFormatExt.Format : nullptr) << c.what;
    }
}

struct IntersectCase {
    const char *name;
    machine::OsVersion os;
    ULONG clientRate, clientBits;
    StereoIntersection want;
};

class ConverterIntersection : public ConverterMiniport, public ::testing::WithParamInterface<IntersectCase> {};

TEST_P(ConverterIntersection, AnswersTheSmallerMaximaInTheSizeItReports) {
    const IntersectCase &c = GetParam();
    Install(c.os);
    IMiniportWaveCyclic *miniport = nullptr;
    ASSERT_EQ(internal_->QueryInterface(IID_IMiniportWaveCyclic, reinterpret_cast<PVOID *>(&miniport)), STATUS_SUCCESS);
    PKSDATARANGE mine = wave_->Descriptor()->Pins[0].KsPinDescriptor.DataRanges[c.want.dsound ? 1 : 0];
    KSDATARANGE_AUDIO client = *reinterpret_cast<PKSDATARANGE_AUDIO>(mine);
    client.MaximumSampleFrequency = c.clientRate;
    client.MaximumBitsPerSample = c.clientBits;
    ExpectStereoIntersection(miniport, client, mine, c.want);

    // A client range that is not PCM audio gets nothing.
    ULONG size = 0;
    std::vector<BYTE> out(200, 0xEE);
    client.DataRange.SubFormat = KSDATAFORMAT_SUBTYPE_DOLBY_AC3_SPDIF;
    EXPECT_EQ(miniport->DataRangeIntersection(0, &client.DataRange, mine, ULONG(out.size()), out.data(), &size),
              STATUS_INVALID_PARAMETER);
    miniport->Release();
}

INSTANTIATE_TEST_SUITE_P(
    Cases, ConverterIntersection,
    ::testing::Values(
        IntersectCase{
            "Seven", machine::OsVersion::kSeven, 96000, 32, {false, 104, WAVE_FORMAT_EXTENSIBLE, 24, 96000, 24}},
        IntersectCase{
            "SevenDsound", machine::OsVersion::kSeven, 192000, 16, {true, 112, WAVE_FORMAT_EXTENSIBLE, 16, 192000, 16}},
        IntersectCase{"Xp", machine::OsVersion::kXp, 192000, 24, {false, 104, WAVE_FORMAT_EXTENSIBLE, 16, 192000, 24}},
        IntersectCase{"XpDsound", machine::OsVersion::kXp, 48000, 24, {true, 90, WAVE_FORMAT_PCM, 0, 48000, 24}}),
    [](const auto &info) { return std::string(info.param.name); });

// ---- Streams without a converter device

TEST_F(ConverterMiniport, StreamsAreRefusedWithoutAConverterDevice) {
    Install(machine::OsVersion::kSeven);
    auto f = Format(48000, 16, 2);
    std::unique_ptr<pcsim::KsPin> pin;
    EXPECT_EQ(wave_->OpenPin(0, &f.DataFormat, &pin), STATUS_INVALID_DEVICE_REQUEST);
    ULONG busy = 7, capture = 7, nonPcm = 7;
    ASSERT_EQ(internal_->GetStreamState(&busy, &capture, &nonPcm), STATUS_SUCCESS);
    EXPECT_EQ(busy, 0u) << "nothing is busy without a converter device";
    EXPECT_EQ(capture, 0u);
    EXPECT_EQ(nonPcm, 0u);
    EXPECT_EQ(internal_->GetStreamState(&busy, nullptr, &nonPcm), STATUS_INVALID_PARAMETER);
    // Without the analog miniport nothing is forwarded.
    PVOID mixer = nullptr;
    EXPECT_EQ(internal_->QueryInterface(IID_IRecordMixer, &mixer), STATUS_INVALID_PARAMETER);
    EXPECT_EQ(mixer, nullptr);
    WCHAR waveName[64] = {}, topologyName[64] = {};
    ASSERT_EQ(internal_->GetSubdeviceNames(waveName, topologyName), STATUS_SUCCESS);
    EXPECT_EQ(std::u16string(reinterpret_cast<char16_t *>(waveName)), u"cp_wave");
    EXPECT_EQ(std::u16string(reinterpret_cast<char16_t *>(topologyName)), u"cp_topology");
}

TEST_F(ConverterMiniport, RedirectMainPortHandsRefusedStreamsToTheAnalogDevice) {
    ConvSetting(L"RedirectMainPort", 1);
    Install(machine::OsVersion::kSeven, true);
    auto f = Format(96000, 24, 2);
    std::unique_ptr<pcsim::KsPin> pin;
    EXPECT_EQ(wave_->OpenPin(0, &f.DataFormat, &pin), STATUS_DEVICE_BUSY) << "the analog device's answer";
    ASSERT_EQ(analog_.calls.size(), 1u);
    EXPECT_EQ(analog_.calls[0].rate, 96000u);
    EXPECT_EQ(analog_.calls[0].capture, FALSE);
    EXPECT_EQ(analog_.calls[0].a, 1u);
    EXPECT_EQ(analog_.calls[0].b, 0u);
    // The record mixer is the analog miniport's.
    PVOID mixer = nullptr;
    ASSERT_EQ(internal_->QueryInterface(IID_IRecordMixer, &mixer), STATUS_SUCCESS);
    EXPECT_EQ(mixer, static_cast<IMiniportInternal *>(&analog_));
    static_cast<PUNKNOWN>(mixer)->Release();
}

// ---- Topology nodes

TEST_F(ConverterMiniport, TopologyNodesAnswerLevelsMutesAndResources) {
    Install(machine::OsVersion::kXp);
    // Nodes on XP: 0 wave volume, 1 wave mute, 2 sum, 3 master volume, 4 master mute.
    const ULONG get = KSPROPERTY_TYPE_GET, set = KSPROPERTY_TYPE_SET, basic = KSPROPERTY_TYPE_BASICSUPPORT;
    struct Case {
        const char *what;
        ULONG node, id, verb;
        LONG channel;
        ULONG size;
        LONG in;
        NTSTATUS status;
        ULONG answered;
        LONG out;  // first word answered
    } cases[] = {
        {"master set both", 3, KSPROPERTY_AUDIO_VOLUMELEVEL, set, -1, 4, -6 * kDb, STATUS_SUCCESS, 4, -6 * kDb},
        {"master left", 3, KSPROPERTY_AUDIO_VOLUMELEVEL, get, 0, 4, 0, STATUS_SUCCESS, 4, -6 * kDb},
        {"master right", 3, KSPROPERTY_AUDIO_VOLUMELEVEL, get, 1, 4, 0, STATUS_SUCCESS, 4, -6 * kDb},
        {"master set right", 3, KSPROPERTY_AUDIO_VOLUMELEVEL, set, 1, 4, -9 * kDb, STATUS_SUCCESS, 4, -9 * kDb},
        {"master left kept", 3, KSPROPERTY_AUDIO_VOLUMELEVEL, get, 0, 4, 0, STATUS_SUCCESS, 4, -6 * kDb},
        {"master channel 2", 3, KSPROPERTY_AUDIO_VOLUMELEVEL, get, 2, 4, 0, STATUS_INVALID_PARAMETER, 4, 0},
        {"wave volume set", 0, KSPROPERTY_AUDIO_VOLUMELEVEL, set, 0, 4, -3 * kDb, STATUS_SUCCESS, 4, -3 * kDb},
        {"volume access only", 3, KSPROPERTY_AUDIO_VOLUMELEVEL, basic, 0, 8, 0, STATUS_SUCCESS, 4, 0x203},
        {"volume too small", 3, KSPROPERTY_AUDIO_VOLUMELEVEL, basic, 0, 3, 0, STATUS_INVALID_DEVICE_REQUEST, 3, 0},
        {"mute on both", 4, KSPROPERTY_AUDIO_MUTE, set, -1, 4, 1, STATUS_SUCCESS, 4, 1},
        {"mute right", 4, KSPROPERTY_AUDIO_MUTE, get, 1, 4, 0, STATUS_SUCCESS, 4, 1},
        {"wave mute left", 1, KSPROPERTY_AUDIO_MUTE, get, 0, 4, 0, STATUS_SUCCESS, 4, 0},
        {"mute access only", 4, KSPROPERTY_AUDIO_MUTE, basic, 0, 4, 0, STATUS_SUCCESS, 4, 0x203},
        {"volume get both", 3, KSPROPERTY_AUDIO_VOLUMELEVEL, get, -1, 4, 0, STATUS_INVALID_PARAMETER, 4, 0},
        {"volume set short", 3, KSPROPERTY_AUDIO_VOLUMELEVEL, set, 0, 2, 0, STATUS_INVALID_PARAMETER, 2, 0},
        {"mute channel 3", 4, KSPROPERTY_AUDIO_MUTE, set, 3, 4, 1, STATUS_INVALID_PARAMETER, 4, 0},
        {"cpu", 3, KSPROPERTY_AUDIO_CPU_RESOURCES, get, 0, 4, 7, STATUS_SUCCESS, 4, 0},
        {"cpu small", 4, KSPROPERTY_AUDIO_CPU_RESOURCES, get, 0, 2, 7, STATUS_BUFFER_TOO_SMALL, 2, 0},
        {"cpu set", 3, KSPROPERTY_AUDIO_CPU_RESOURCES, set, 0, 4, 0, STATUS_INVALID_DEVICE_REQUEST, 4, 0},
    };
    for (const Case &c : cases) {
        LONG value[32] = {c.in};
        ULONG size = c.size;
        EXPECT_EQ(Node(*topology_, c.id, c.verb, c.node, c.channel, value, &size), c.status) << c.what;
        if (NT_SUCCESS(c.status) && c.verb != set) {
            EXPECT_EQ(size, c.answered) << c.what;
            EXPECT_EQ(value[0], c.out) << c.what;
        }
    }

    // Basic support in full: the volume's 3 dB steps down to -45 dB, only the description with 40
    // bytes; the mute's and the resources' descriptions.
    struct Support {
        ULONG node, id, size, answered, access, type, lists;
    } supports[] = {
        {3, KSPROPERTY_AUDIO_VOLUMELEVEL, 72, 72, 0x203, VT_I4, 1},
        {0, KSPROPERTY_AUDIO_VOLUMELEVEL, 40, 40, 0x203, VT_I4, 1},
        {4, KSPROPERTY_AUDIO_MUTE, 72, 40, 0x203, VT_BOOL, 0},
        {3, KSPROPERTY_AUDIO_CPU_RESOURCES, 40, 40, 0x201, VT_I4, 0},
    };
    for (const Support &s : supports) {
        BYTE value[80] = {};
        ULONG size = s.size;
        ASSERT_EQ(Node(*topology_, s.id, basic, s.node, 0, value, &size), STATUS_SUCCESS) << s.node << "/" << s.id;
        EXPECT_EQ(size, s.answered);
        const auto *d = reinterpret_cast<const KSPROPERTY_DESCRIPTION *>(value);
        EXPECT_EQ(d->AccessFlags, s.access);
        EXPECT_EQ(d->PropTypeSet.Id, s.type);
        EXPECT_EQ(d->MembersListCount, s.lists);
        if (s.answered == 72) {
            EXPECT_EQ(d->DescriptionSize, 72u);
            const auto *range = reinterpret_cast<const KSPROPERTY_STEPPING_LONG *>(value + 56);
            EXPECT_EQ(range->SteppingDelta, 0x30000u);
            EXPECT_EQ(range->Bounds.SignedMinimum, -45 * kDb);
            EXPECT_EQ(range->Bounds.SignedMaximum, 0);
        }
    }

    // The wave filter's stream volume node without a stream: described, but no value.
    BYTE value[80] = {};
    ULONG size = 72;
    ASSERT_EQ(Node(*wave_, KSPROPERTY_AUDIO_VOLUMELEVEL, basic, 0, 0, value, &size), STATUS_SUCCESS);
    EXPECT_EQ(size, 72u);
    const auto *range = reinterpret_cast<const KSPROPERTY_STEPPING_LONG *>(value + 56);
    EXPECT_EQ(range->SteppingDelta, 0x10000u);
    EXPECT_EQ(range->Bounds.SignedMinimum, -64 * kDb);
    size = 4;
    EXPECT_EQ(Node(*wave_, KSPROPERTY_AUDIO_VOLUMELEVEL, get, 0, 0, value, &size), STATUS_INVALID_PARAMETER);
    size = 4;
    ASSERT_EQ(Node(*wave_, KSPROPERTY_AUDIO_CPU_RESOURCES, get, 3, 0, value, &size), STATUS_SUCCESS);
    EXPECT_EQ(*reinterpret_cast<ULONG *>(value), 0u);
}

TEST_F(ConverterMiniport, ControlNodeListenersHearTheMasterControls) {
    Install(machine::OsVersion::kSeven);
    // Nodes on Seven: 0 sum, 1 master volume, 2 master mute.
    EXPECT_EQ(internal_->RegisterHandler(kNodeMasterVol, &handler_, 0), STATUS_SUCCESS);
    EXPECT_EQ(internal_->RegisterHandler(kNodeMasterMute, &handler_, 0), STATUS_SUCCESS);
    EXPECT_EQ(internal_->RegisterHandler(kNodeWaveOutVol, &handler_, 0), STATUS_UNSUCCESSFUL)
        << "no wave volume node on Seven";
    EXPECT_EQ(internal_->RegisterHandler(kNodeMasterVol, nullptr, 0), STATUS_UNSUCCESSFUL);
    LONG level = -12 * kDb;
    ULONG size = 4;
    ASSERT_EQ(Node(*topology_, KSPROPERTY_AUDIO_VOLUMELEVEL, KSPROPERTY_TYPE_SET, 1, 0, &level, &size),
              STATUS_SUCCESS);
    LONG mute = 1;
    ASSERT_EQ(Node(*topology_, KSPROPERTY_AUDIO_MUTE, KSPROPERTY_TYPE_SET, 2, 1, &mute, &(size = 4)), STATUS_SUCCESS);
    // Each registration hears the current values first (full level, not muted), then the changes.
    ASSERT_EQ(handler_.changes.size(), 4u);
    EXPECT_EQ(handler_.changes[0].id, ULONG(kNodeMasterVol));
    EXPECT_EQ(handler_.changes[0].left, 0);
    EXPECT_EQ(handler_.changes[1].id, ULONG(kNodeMasterMute));
    EXPECT_EQ(handler_.changes[1].right, 0);
    EXPECT_EQ(handler_.changes[2].id, ULONG(kNodeMasterVol));
    EXPECT_EQ(handler_.changes[2].left, -12 * kDb);
    EXPECT_EQ(handler_.changes[3].id, ULONG(kNodeMasterMute));
    EXPECT_EQ(handler_.changes[3].right, 1);
}

TEST_F(ConverterMiniport, WaveNodesReachTheStreamsLevelsAndRate) {
    Install(machine::OsVersion::kXp);
    // Wave nodes on XP: 0 stream volume, 1 supermix, 2 mix volume, 3 rate, 4 sum, 5 DAC.
    KMUTEX mutex;
    KeInitializeMutex(&mutex, 0);
    AcceptingManager manager;
    PSERVICEGROUP group = nullptr;
    ASSERT_EQ(PcNewServiceGroup(&group, nullptr), STATUS_SUCCESS);
    auto f = Format(48000, 16, 2);
    const ConverterStreamRequest request = {internal_, wavePort_, group, 2, FALSE, &f.DataFormat, Fdo(), &mutex,
                                            &manager};
    PMINIPORTWAVECYCLICSTREAM stream = nullptr;
    PDMACHANNEL dma = nullptr;
    ASSERT_EQ(NewConverterStream(&stream, &dma, nullptr, NonPagedPool, &request), STATUS_SUCCESS);
    PSTREAMVOLUME volume = nullptr;
    ASSERT_EQ(stream->QueryInterface(IID_IStreamVolume, reinterpret_cast<PVOID *>(&volume)), STATUS_SUCCESS);

    const ULONG get = KSPROPERTY_TYPE_GET, set = KSPROPERTY_TYPE_SET;
    struct Case {
        const char *what;
        PCPFNPROPERTY_HANDLER handler;
        ULONG node, item, verb;
        LONG channel;
        ULONG size;
        LONG in;
        bool withStream;
        NTSTATUS status;
        LONG out;  // the value a get answers
    } cases[] = {
        {"stream level set", CConverterMiniport::WaveVolumeHandler, 0, KSPROPERTY_AUDIO_VOLUMELEVEL, set, 1, 4,
         -10 * kDb, true, STATUS_SUCCESS, 0},
        {"stream level get", CConverterMiniport::WaveVolumeHandler, 0, KSPROPERTY_AUDIO_VOLUMELEVEL, get, 1, 4, 0, true,
         STATUS_SUCCESS, -10 * kDb},
        {"mix level set", CConverterMiniport::WaveVolumeHandler, 2, KSPROPERTY_AUDIO_VOLUMELEVEL, set, 0, 4, -4 * kDb,
         true, STATUS_SUCCESS, 0},
        {"mix level get", CConverterMiniport::WaveVolumeHandler, 2, KSPROPERTY_AUDIO_VOLUMELEVEL, get, 0, 4, 0, true,
         STATUS_SUCCESS, -4 * kDb},
        {"level on supermix", CConverterMiniport::WaveVolumeHandler, 1, KSPROPERTY_AUDIO_VOLUMELEVEL, get, 0, 4, 0, true,
         STATUS_INVALID_PARAMETER, 0},
        {"level of no node", CConverterMiniport::WaveVolumeHandler, ULONG(-1), KSPROPERTY_AUDIO_VOLUMELEVEL, get, 0, 4,
         0, true, STATUS_INVALID_PARAMETER, 0},
        {"level without stream", CConverterMiniport::WaveVolumeHandler, 0, KSPROPERTY_AUDIO_VOLUMELEVEL, get, 0, 4, 0,
         false, STATUS_INVALID_PARAMETER, 0},
        {"level short value", CConverterMiniport::WaveVolumeHandler, 0, KSPROPERTY_AUDIO_VOLUMELEVEL, set, 0, 2, 0, true,
         STATUS_INVALID_PARAMETER, 0},
        {"rate get", CConverterMiniport::WaveSamplingRateHandler, 3, KSPROPERTY_AUDIO_SAMPLING_RATE, get, 0, 4, 0, true,
         STATUS_SUCCESS, 48000},
        {"rate set", CConverterMiniport::WaveSamplingRateHandler, 3, KSPROPERTY_AUDIO_SAMPLING_RATE, set, 0, 4, 44100,
         true, STATUS_SUCCESS, 0},
        {"rate again", CConverterMiniport::WaveSamplingRateHandler, 3, KSPROPERTY_AUDIO_SAMPLING_RATE, get, 0, 4, 0,
         true, STATUS_SUCCESS, 44100},
        {"rate on volume", CConverterMiniport::WaveSamplingRateHandler, 0, KSPROPERTY_AUDIO_SAMPLING_RATE, get, 0, 4, 0,
         true, STATUS_INVALID_PARAMETER, 0},
        {"channel config", CConverterMiniport::WaveSpeakerHandler, 5, KSPROPERTY_AUDIO_CHANNEL_CONFIG, set, 0, 4, 3,
         false, STATUS_SUCCESS, 0},
        {"channel config get", CConverterMiniport::WaveSpeakerHandler, 5, KSPROPERTY_AUDIO_CHANNEL_CONFIG, get, 0, 4, 0,
         false, STATUS_INVALID_PARAMETER, 0},
        {"cpu", CConverterMiniport::WaveCpuResourcesHandler, 3, KSPROPERTY_AUDIO_CPU_RESOURCES, get, 0, 4, 9, false,
         STATUS_SUCCESS, 0},
        {"cpu of no node", CConverterMiniport::WaveCpuResourcesHandler, ULONG(-1), KSPROPERTY_AUDIO_CPU_RESOURCES, get,
         0, 4, 9, false, STATUS_INVALID_PARAMETER, 0},
    };
    for (const Case &c : cases) {
        PCPROPERTY_ITEM item = {&KSPROPSETID_Audio, c.item, get | set, c.handler};
        LONG channel = c.channel;
        LONG value[2] = {c.in, 0x55};
        PCPROPERTY_REQUEST r = {};
        r.MajorTarget = internal_;
        r.MinorTarget = c.withStream ? stream : nullptr;
        r.Node = c.node;
        r.PropertyItem = &item;
        r.Verb = c.verb;
        r.InstanceSize = sizeof(channel);
        r.Instance = &channel;
        r.ValueSize = c.size;
        r.Value = value;
        EXPECT_EQ(c.handler(&r), c.status) << c.what;
        if (c.verb == get && NT_SUCCESS(c.status)) {
            EXPECT_EQ(value[0], c.out) << c.what;
            EXPECT_EQ(r.ValueSize, 4u) << c.what;
        }
        EXPECT_EQ(value[1], 0x55) << c.what << ": nothing beyond the value";
    }
    LONG level = 0;
    ASSERT_EQ(volume->StreamLevel(kStreamOpGet, 1, &level, 0x10000), STATUS_SUCCESS);
    EXPECT_EQ(level, -10 * kDb);
    ASSERT_EQ(volume->MixLevel(kStreamOpGet, 0, &level), STATUS_SUCCESS);
    EXPECT_EQ(level, -4 * kDb);

    volume->Release();
    dma->Release();
    stream->Release();
    group->Release();
    EXPECT_EQ(manager.refs, 0);
}

// ---- The converter property set

TEST_F(ConverterMiniport, PrivateSetAnswersIdentityTextsAndNamedValues) {
    Install(machine::OsVersion::kSeven);
    ULONG identity[3] = {};
    ULONG size = sizeof(identity);
    ASSERT_EQ(Item(ControlItem::CardIdentifyProperty, KSPROPERTY_TYPE_GET, identity, &size), STATUS_SUCCESS);
    EXPECT_EQ(size, 12u);
    EXPECT_EQ(identity[0] >> 16, 0x7777u);
    EXPECT_EQ(identity[1] >> 16, 0x7777u);
    EXPECT_EQ(identity[0] & 0xFFFF, identity[1] & 0xFFFF) << "the chip maker twice";
    EXPECT_EQ(identity[2], 7777u);

    ComponentVersionRecord text = {};
    size = sizeof(text);
    EXPECT_EQ(Item(ControlItem::ComponentVersionProperty, KSPROPERTY_TYPE_GET, &text, &size),
              STATUS_INVALID_PARAMETER)
        << "no selector set yet";
    struct Case {
        ULONG selector;
        const char *text;  // null: refused
    } cases[] = {
        {1, "7.12.8.1794"}, {9, "VTPRELTP.SYS"}, {2, nullptr},  // the feature word comes with the converter device
        {4, nullptr},       {11, nullptr},
    };
    for (const Case &c : cases) {
        text = {};
        text.Selector = c.selector;
        size = sizeof(text);
        ASSERT_EQ(Item(ControlItem::ComponentVersionProperty, KSPROPERTY_TYPE_SET, &text, &size), STATUS_SUCCESS);
        size = sizeof(text);
        const NTSTATUS status = Item(ControlItem::ComponentVersionProperty, KSPROPERTY_TYPE_GET, &text, &size);
        if (c.text == nullptr) {
            EXPECT_EQ(status, STATUS_INVALID_PARAMETER) << c.selector;
        } else {
            EXPECT_EQ(status, STATUS_SUCCESS) << c.selector;
            EXPECT_EQ(size, 68u);
            EXPECT_STREQ(text.Text, c.text);
        }
    }
    text.Selector = 10;
    size = sizeof(text);
    ASSERT_EQ(Item(ControlItem::ComponentVersionProperty, KSPROPERTY_TYPE_SET, &text, &size), STATUS_SUCCESS);
    size = sizeof(text);
    ASSERT_EQ(Item(ControlItem::ComponentVersionProperty, KSPROPERTY_TYPE_GET, &text, &size), STATUS_SUCCESS);
    EXPECT_EQ(std::strlen(text.Text), 34u);
    size = 67;
    EXPECT_EQ(Item(ControlItem::ComponentVersionProperty, KSPROPERTY_TYPE_GET, &text, &size),
              STATUS_INVALID_PARAMETER);

    // A client-named value: the wide item stores it, the narrow one reads it back.
    NamedSettingRecord named = {};
    std::strcpy(named.Name, "Gain");
    named.Value = 5;
    size = sizeof(named);
    ASSERT_EQ(Item(ControlItem::WideNamedSettingProperty, KSPROPERTY_TYPE_SET, &named, &size), STATUS_SUCCESS);
    EXPECT_EQ(Settings()[u"User_Gain"], 5u);
    named.Value = 0;
    size = sizeof(named);
    ASSERT_EQ(Item(ControlItem::NamedSettingProperty, KSPROPERTY_TYPE_GET, &named, &size), STATUS_SUCCESS);
    EXPECT_EQ(named.Value, 5);
}

TEST_F(ConverterMiniport, EffectItemsGoToTheNewestRegisteredHandler) {
    Install(machine::OsVersion::kSeven);
    ULONG value[5] = {};
    ULONG size = sizeof(value);
    EXPECT_EQ(Item(ControlItem::Pl2xProperty, KSPROPERTY_TYPE_GET, value, &size), STATUS_INVALID_PARAMETER)
        << "no handler without the converter device";

    FakeHandler older(0x1111);
    ASSERT_EQ(internal_->RegisterHandler(ControlItem::Pl2xProperty, &older, 1), STATUS_SUCCESS);
    ASSERT_EQ(internal_->RegisterHandler(ControlItem::Pl2xProperty, &handler_, 1), STATUS_SUCCESS);
    EXPECT_EQ(handler_.refs, 1);
    size = sizeof(value);
    ASSERT_EQ(Item(ControlItem::Pl2xProperty, KSPROPERTY_TYPE_GET, value, &size), STATUS_SUCCESS);
    EXPECT_EQ(value[0], 0x1234u);
    EXPECT_EQ(size, 4u);
    value[0] = 42;
    size = sizeof(value);
    ASSERT_EQ(Item(ControlItem::Pl2xProperty, KSPROPERTY_TYPE_SET, value, &size), STATUS_SUCCESS);
    ASSERT_EQ(handler_.seen.size(), 2u);
    EXPECT_EQ(handler_.seen[1].verb, 'S');
    EXPECT_EQ(handler_.seen[1].size, 20u);
    EXPECT_EQ(handler_.seen[1].value, 42u);
    EXPECT_TRUE(older.seen.empty());
    size = sizeof(value);
    EXPECT_EQ(Item(ControlItem::CalviraProperty, KSPROPERTY_TYPE_GET, value, &size), STATUS_INVALID_PARAMETER);

    // The miniport's references go with it.
    Uninstall();
    EXPECT_EQ(older.refs, 0);
}

// ---- Endpoint names

const char16_t kStore[] = u"Machine\\Software\\Microsoft\\Windows\\CurrentVersion\\MMDevices\\Audio\\Render";
const char16_t kFilterPathValue[] = u"{233164c8-1b2c-4c7d-bc68-b671687a2567},1";
const char16_t kPortNameValue[] = u"{b3f8fa53-0004-438e-9003-51a46e139bfc},6";
const char16_t kJackNameValue[] = u"{a45c254e-df1c-4efd-8020-67d146a850e0},2";

struct EndpointCase {
    const char *name;
    machine::OsVersion os;
    std::optional<ULONG> mask;
    ULONG redirect;
    bool portName, jackName;
    std::optional<ULONG> done;
};

class ConverterEndpoint : public ConverterMiniport, public ::testing::WithParamInterface<EndpointCase> {
protected:
    std::string FilterOf(const std::string &subdevice) {
        std::string path = card_->InstanceId();
        for (char &ch : path)
            if (ch == '\\') ch = '#';
        return "\\\\?\\" + path + "#{6994AD04-93EF-11D0-A3CC-00A0C9223196}\\" + subdevice;
    }
    void AddEndpoint(const std::u16string &key, const std::string &filter) {
        machine::RegistryHive &hive = root_->Registry();
        auto endpoint = hive.CreateKey(hive.Root(), std::u16string(kStore) + u"\\" + key);
        auto properties = hive.CreateKey(endpoint, u"Properties");
        const std::u16string text = machine::Utf8ToUtf16(filter);
        hive.SetValue(properties, kFilterPathValue, machine::RegistryHive::kString, text.c_str(), (text.size() + 1) * 2);
    }
    std::optional<std::u16string> Text(const std::u16string &key, const char16_t *name) {
        machine::RegistryHive &hive = root_->Registry();
        auto properties = hive.OpenKey(hive.Root(), std::u16string(kStore) + u"\\" + key + u"\\Properties");
        auto value = properties ? hive.QueryValue(properties, name) : std::nullopt;
        if (!value) return std::nullopt;
        std::u16string text(value->data.size() / 2, u'\0');
        std::memcpy(text.data(), value->data.data(), text.size() * 2);
        while (!text.empty() && text.back() == 0) text.pop_back();
        return text;
    }
};

TEST_P(ConverterEndpoint, NamesItsOwnEndpointOnAProposedFormat) {
    const EndpointCase &c = GetParam();
    AddEndpoint(u"{00000001-0000-0000-0000-000000000000}", FilterOf("CP_Wave"));
    AddEndpoint(u"{00000002-0000-0000-0000-000000000000}", FilterOf("AA_Wave"));
    if (c.mask) Preset(u"ConvChangeMMDev", *c.mask);
    ConvSetting(L"RedirectMainPort", c.redirect);
    Install(c.os);
    IProposedFormatNotify *notify = nullptr;
    ASSERT_EQ(internal_->QueryInterface(IID_IProposedFormatNotify, reinterpret_cast<PVOID *>(&notify)), STATUS_SUCCESS);
    notify->OnProposedFormat();
    notify->Release();
    const std::u16string own = u"{00000001-0000-0000-0000-000000000000}";
    EXPECT_EQ(Text(own, kPortNameValue), c.portName ? std::optional<std::u16string>(u"Vantrel Talvine HD Converter")
                                                    : std::nullopt);
    EXPECT_EQ(Text(own, kJackNameValue), c.jackName ? std::optional<std::u16string>(u"Converter") : std::nullopt);
    EXPECT_EQ(Text(u"{00000002-0000-0000-0000-000000000000}", kPortNameValue), std::nullopt) << "another filter's";
    auto settings = Settings();
    if (c.done) {
        EXPECT_EQ(settings[u"ConvChangeMMDevDone"], *c.done);
    } else {
        EXPECT_EQ(settings.count(u"ConvChangeMMDevDone"), 0u);
    }
}

INSTANTIATE_TEST_SUITE_P(
    Cases, ConverterEndpoint,
    ::testing::Values(EndpointCase{"VistaDefault", machine::OsVersion::kVista, std::nullopt, 0, true, false, 1},
                      EndpointCase{"SevenKeepsNoDoneValue", machine::OsVersion::kSeven, std::nullopt, 0, true, false,
                                   std::nullopt},
                      EndpointCase{"SevenJackAndName", machine::OsVersion::kSeven, 9, 0, true, true, std::nullopt},
                      EndpointCase{"Redirected", machine::OsVersion::kSeven, 9, 1, false, false, std::nullopt},
                      EndpointCase{"MaskZero", machine::OsVersion::kSeven, 0, 0, false, false, std::nullopt},
                      EndpointCase{"Xp", machine::OsVersion::kXp, 9, 0, false, false, std::nullopt}),
    [](const auto &info) { return std::string(info.param.name); });

}  // namespace
}  // namespace miniportstest
