#include "card_topology.h"

#include <portcls.h>

#include <cstring>

#include "klevra_control.h"
#include "notify_event_list.h"
#include "km/io/pnp_loader.h"
#include "machine/bus.h"
#include "machine/device_interfaces.h"
#include "machine/process.h"
#include "machine/registry_hive.h"
#include "portcls/audio_stack.h"
#include "testing/plain_topology.h"

namespace cardtopology {
namespace {

CNotifyEventList *g_events = nullptr;
PPORTEVENTS g_portEvents = nullptr;  // the topology port's

void SignalControlChange(ULONG node) {
    if (g_portEvents)
        g_portEvents->GenerateEventList(const_cast<GUID *>(&KSEVENTSETID_AudioControlChange), KSEVENT_CONTROL_CHANGE,
                                        FALSE, 0, TRUE, node);
}

NTSTATUS LevelHandler(PPCPROPERTY_REQUEST r) {
    if (r->InstanceSize < sizeof(LONG) || r->ValueSize < sizeof(LONG)) return STATUS_BUFFER_TOO_SMALL;
    LONG channel = *static_cast<LONG *>(r->Instance);
    LONG &level = Driver().levels[{r->Node, channel}];
    if (r->Verb & KSPROPERTY_TYPE_GET) {
        *static_cast<LONG *>(r->Value) = level;
    } else {
        level = *static_cast<LONG *>(r->Value);
        if (Driver().signalOnSet) SignalControlChange(r->Node);
    }
    r->ValueSize = sizeof(LONG);
    return STATUS_SUCCESS;
}

NTSTATUS MuxHandler(PPCPROPERTY_REQUEST r) {
    if (r->ValueSize < sizeof(ULONG)) return STATUS_BUFFER_TOO_SMALL;
    ULONG *value = static_cast<ULONG *>(r->Value);
    if (r->Verb & KSPROPERTY_TYPE_GET) {
        *value = Driver().recordSource;
    } else {
        if (*value != kMuxMic && *value != kMuxCd) return STATUS_INVALID_PARAMETER;
        Driver().recordSource = *value;
    }
    r->ValueSize = sizeof(ULONG);
    return STATUS_SUCCESS;
}

// The control set as the driver answers it, in its simplest form: the equaliser's
// select-then-get, named user values, event registration; other items keep what was set.
NTSTATUS ControlHandler(PPCPROPERTY_REQUEST r) {
    DriverSide &d = Driver();
    ULONG item = r->PropertyItem->Id;
    auto *bytes = static_cast<BYTE *>(r->Value);
    if (bytes == nullptr) return STATUS_INVALID_PARAMETER;
    d.requests.push_back({item, r->Verb, std::vector<BYTE>(bytes, bytes + r->ValueSize)});
    if (auto fail = d.failItem.find(item); fail != d.failItem.end()) return fail->second;
    bool get = r->Verb == KSPROPERTY_TYPE_GET;
    switch (item) {
    case ControlItem::EqualizerProperty: {
        ULONG *pending = d.eqPending;
        auto *record = static_cast<ULONG *>(r->Value);
        if (r->ValueSize < 8) return STATUS_INVALID_PARAMETER;
        if (!get && (record[0] & 0x80000000u)) {
            std::memcpy(pending, record, 8);
            return STATUS_SUCCESS;
        }
        if (get) {
            if (!(pending[0] & 0x80000000u)) return STATUS_INVALID_PARAMETER;
            pending[0] &= ~0x80000000u;
            if (pending[0] > 10) return STATUS_INVALID_PARAMETER;
            record[0] = pending[0];
            record[1] = d.equalizer[pending[0]];
            r->ValueSize = 8;
            return STATUS_SUCCESS;
        }
        if (record[0] > 10) return STATUS_INVALID_PARAMETER;
        d.equalizer[record[0]] = record[1];
        return STATUS_SUCCESS;
    }
    case ControlItem::KaraokeProperty: {
        ULONG *pending = d.karaokePending;
        auto *record = static_cast<ULONG *>(r->Value);
        if (r->ValueSize < 8) return STATUS_INVALID_PARAMETER;
        if (!get && (record[0] & 0x80000000u)) {
            std::memcpy(pending, record, 8);
            return STATUS_SUCCESS;
        }
        ULONG selector = record[0];
        if (get && (pending[0] & 0x80000000u)) {
            selector = pending[0] & ~0x80000000u;
            pending[0] = selector;
        }
        if (selector > 4) return STATUS_INVALID_PARAMETER;
        if (get) {
            record[0] = selector;
            record[1] = d.karaoke[selector];
            r->ValueSize = 8;
        } else {
            d.karaoke[selector] = record[1];
        }
        return STATUS_SUCCESS;
    }
    case ControlItem::Wexal3DProperty: {
        if (r->ValueSize < 20) return STATUS_INVALID_PARAMETER;
        ULONG head[2];
        std::memcpy(head, bytes, 8);
        if (!get && (head[0] & 0x80000000u)) {
            std::memcpy(d.wexalPending, bytes, 20);
            return STATUS_SUCCESS;
        }
        if (get) {
            std::memcpy(head, d.wexalPending, 8);
            if (!(head[0] & 0x80000000u)) return STATUS_INVALID_PARAMETER;
            head[0] &= ~0x80000000u;
            std::memcpy(d.wexalPending, head, 4);
            std::memcpy(bytes, head, 8);
            std::memcpy(bytes + 8, d.wexal[{head[0], head[1]}].data(), 12);
            r->ValueSize = 20;
            return STATUS_SUCCESS;
        }
        std::memcpy(d.wexal[{head[0], head[1]}].data(), bytes + 8, 12);
        return STATUS_SUCCESS;
    }
    case ControlItem::NamedSettingProperty:
    case ControlItem::WideNamedSettingProperty: {
        std::string &selected = d.namedSelected;
        if (r->ValueSize < 260) return STATUS_INVALID_PARAMETER;
        LONG value;
        if (get) {
            auto at = d.userValues.find(selected);
            if (at == d.userValues.end()) return STATUS_OBJECT_NAME_NOT_FOUND;
            std::memcpy(bytes + 256, &at->second, sizeof(LONG));
            return STATUS_SUCCESS;
        }
        selected = "User_" + std::string(reinterpret_cast<char *>(bytes));
        std::memcpy(&value, bytes + 256, sizeof value);
        if (item == ControlItem::WideNamedSettingProperty && value != -1) d.userValues[selected] = value;
        return STATUS_SUCCESS;
    }
    case ControlItem::ComponentVersionProperty: {
        ULONG &selector = d.versionSelector;
        if (r->ValueSize < 68) return STATUS_INVALID_PARAMETER;
        if (!get) {
            std::memcpy(&selector, bytes, 4);
            return STATUS_SUCCESS;
        }
        const char *text = selector == 1   ? "7.12.8.1794"
                           : selector == 5 ? "DH 2.0"
                           : selector == 9 ? "KLEVRA.SYS"
                                           : nullptr;
        if (!text) return STATUS_UNSUCCESSFUL;
        std::memset(bytes + 4, 0, 64);
        std::memcpy(bytes + 4, text, std::strlen(text));
        return STATUS_SUCCESS;
    }
    case 109:
        if (get) return STATUS_INVALID_PARAMETER;
        return HandleEventRegistration(g_events, r->Value, r->ValueSize);
    default:
        if (get) {
            auto at = d.items.find(item);
            std::memset(bytes, 0, r->ValueSize);
            if (at != d.items.end()) std::memcpy(bytes, at->second.data(), std::min<size_t>(r->ValueSize, at->second.size()));
        } else {
            d.items[item] = std::vector<BYTE>(bytes, bytes + r->ValueSize);
        }
        return STATUS_SUCCESS;
    }
}

#define CONTROL_ITEM(id) {&DriverControlPropertySet, ControlItem::id, KSPROPERTY_TYPE_GET | KSPROPERTY_TYPE_SET, ControlHandler}
const PCPROPERTY_ITEM kControlItems[] = {
    CONTROL_ITEM(CardIdentifyProperty), CONTROL_ITEM(SpDigitalOutProperty),
    CONTROL_ITEM(SpeakerSettingsProperty), CONTROL_ITEM(ReverbProperty),
    CONTROL_ITEM(SpeakerSettingsCheckProperty), CONTROL_ITEM(EqualizerProperty),
    CONTROL_ITEM(Wexal3DProperty), CONTROL_ITEM(KaraokeProperty), CONTROL_ITEM(DolbyHeadphoneProperty),
    CONTROL_ITEM(DolbyVirtualSpeakerProperty), CONTROL_ITEM(LevelMeterProperty),
    CONTROL_ITEM(ChannelSwapProperty), CONTROL_ITEM(NamedSettingProperty),
    CONTROL_ITEM(ComponentVersionProperty), CONTROL_ITEM(PanelConfigProperty),
    CONTROL_ITEM(OutputFormatProperty), CONTROL_ITEM(WideNamedSettingProperty),
    CONTROL_ITEM(EventRegistrationProperty), CONTROL_ITEM(WaveLineLevelProperty),
    CONTROL_ITEM(BoardCommandProperty), CONTROL_ITEM(HeadphoneImpedanceProperty),
    CONTROL_ITEM(FrontPanelTypeProperty), CONTROL_ITEM(MicEffectProperty), CONTROL_ITEM(EchoCancelProperty),
};
DEFINE_PCAUTOMATION_TABLE_PROP(kFilterTable, kControlItems);

const PCPROPERTY_ITEM kVolumeItems[] = {
    {&KSPROPSETID_Audio, KSPROPERTY_AUDIO_VOLUMELEVEL, KSPROPERTY_TYPE_GET | KSPROPERTY_TYPE_SET, LevelHandler},
};
const PCEVENT_ITEM kVolumeEvents[] = {
    {&KSEVENTSETID_AudioControlChange, KSEVENT_CONTROL_CHANGE, PCEVENT_ITEM_FLAG_ENABLE | PCEVENT_ITEM_FLAG_BASICSUPPORT,
     nullptr},
};
DEFINE_PCAUTOMATION_TABLE_PROP_EVENT(kVolumeTable, kVolumeItems, kVolumeEvents);
const PCPROPERTY_ITEM kMuteItems[] = {
    {&KSPROPSETID_Audio, KSPROPERTY_AUDIO_MUTE, KSPROPERTY_TYPE_GET | KSPROPERTY_TYPE_SET, LevelHandler},
};
DEFINE_PCAUTOMATION_TABLE_PROP(kMuteTable, kMuteItems);
const PCPROPERTY_ITEM kMuxItems[] = {
    {&KSPROPSETID_Audio, KSPROPERTY_AUDIO_MUX_SOURCE, KSPROPERTY_TYPE_GET | KSPROPERTY_TYPE_SET, MuxHandler},
};
DEFINE_PCAUTOMATION_TABLE_PROP(kMuxTable, kMuxItems);

// The microphone jack tells of a plug change.
const PCEVENT_ITEM kJackEvents[] = {
    {&KSEVENTSETID_AudioControlChange, KSEVENT_CONTROL_CHANGE, PCEVENT_ITEM_FLAG_ENABLE | PCEVENT_ITEM_FLAG_BASICSUPPORT,
     nullptr},
};
const PCAUTOMATION_TABLE kJackTable = {
    sizeof(PCPROPERTY_ITEM), 0, nullptr, 0, 0, nullptr, sizeof(PCEVENT_ITEM), ARRAYSIZE(kJackEvents), kJackEvents};

PCPIN_DESCRIPTOR Pin(KSPIN_DATAFLOW flow, const GUID *category, const PCAUTOMATION_TABLE *table = nullptr) {
    PCPIN_DESCRIPTOR pin = {};
    pin.AutomationTable = table;
    pin.KsPinDescriptor.DataFlow = flow;
    pin.KsPinDescriptor.Communication = KSPIN_COMMUNICATION_NONE;
    pin.KsPinDescriptor.Category = category;
    return pin;
}
const PCPIN_DESCRIPTOR kPins[] = {
    Pin(KSPIN_DATAFLOW_IN, &KSCATEGORY_AUDIO),    Pin(KSPIN_DATAFLOW_IN, &KSNODETYPE_CD_PLAYER),
    Pin(KSPIN_DATAFLOW_OUT, &KSNODETYPE_SPEAKER), Pin(KSPIN_DATAFLOW_IN, &KSNODETYPE_MICROPHONE, &kJackTable),
    Pin(KSPIN_DATAFLOW_OUT, &KSCATEGORY_AUDIO),
};
const PCNODE_DESCRIPTOR kNodes[] = {
    {0, &kVolumeTable, &KSNODETYPE_VOLUME, &KSAUDFNAME_WAVE_VOLUME},
    {0, &kMuteTable, &KSNODETYPE_MUTE, &KSAUDFNAME_WAVE_MUTE},
    {0, &kVolumeTable, &KSNODETYPE_VOLUME, &KSAUDFNAME_CD_VOLUME},
    {0, nullptr, &KSNODETYPE_SUM, nullptr},
    {0, &kVolumeTable, &KSNODETYPE_VOLUME, &KSAUDFNAME_MASTER_VOLUME},
    {0, &kMuteTable, &KSNODETYPE_MUTE, &KSAUDFNAME_MASTER_MUTE},
    {0, &kVolumeTable, &KSNODETYPE_VOLUME, nullptr},
    {0, &kMuxTable, &KSNODETYPE_MUX, nullptr},
    {0, &kVolumeTable, &KSNODETYPE_VOLUME, &KSAUDFNAME_WAVE_IN_VOLUME},
};
// Wave -> volume -> mute -+
//                         sum -> master volume -> master mute -> speakers
// CD   -> volume ---------+
// CD  ---------------+
//                    mux -> recording volume -> capture
// Mic -> volume -----+
const PCCONNECTION_DESCRIPTOR kConnections[] = {
    {PCFILTER_NODE, kPinWave, kWaveVolume, 1}, {kWaveVolume, 0, kWaveMute, 1},
    {kWaveMute, 0, kSum, 1},                   {PCFILTER_NODE, kPinCd, kCdVolume, 1},
    {kCdVolume, 0, kSum, 2},                   {kSum, 0, kMasterVolume, 1},
    {kMasterVolume, 0, kMasterMute, 1},        {kMasterMute, 0, PCFILTER_NODE, kPinSpeakers},
    {PCFILTER_NODE, kPinMic, kMicVolume, 1},   {kMicVolume, 0, kRecordSource, kMuxMic},
    {PCFILTER_NODE, kPinCd, kRecordSource, kMuxCd}, {kRecordSource, 0, kRecordVolume, 1},
    {kRecordVolume, 0, PCFILTER_NODE, kPinCapture},
};
const PCFILTER_DESCRIPTOR kFilter = {0,           &kFilterTable, sizeof(PCPIN_DESCRIPTOR),  ARRAYSIZE(kPins), kPins,
                                     sizeof(PCNODE_DESCRIPTOR), ARRAYSIZE(kNodes), kNodes, ARRAYSIZE(kConnections),
                                     kConnections, 0, nullptr};

class Topology final : public testing_support::PlainTopology {
public:
    NTSTATUS GetDescription(PPCFILTER_DESCRIPTOR *d) override {
        *d = const_cast<PPCFILTER_DESCRIPTOR>(&kFilter);
        return STATUS_SUCCESS;
    }
    NTSTATUS Init(PUNKNOWN, PRESOURCELIST, PPORTTOPOLOGY port) override {
        // Not kept referenced: the port holds the miniport, which must not hold the port.
        PPORTEVENTS events = nullptr;
        if (NT_SUCCESS(port->QueryInterface(IID_IPortEvents, reinterpret_cast<PVOID *>(&events))) && events) {
            g_portEvents = events;
            events->Release();
        }
        return STATUS_SUCCESS;
    }

private:
    ~Topology() override { g_portEvents = nullptr; }
};

NTSTATUS StartCard(PDEVICE_OBJECT device, PIRP, PRESOURCELIST) {
    PPORT port = nullptr;
    NTSTATUS status = PcNewPort(&port, CLSID_PortTopology);
    if (!NT_SUCCESS(status)) return status;
    Topology *miniport = new Topology();
    status = port->Init(device, nullptr, static_cast<IMiniportTopology *>(miniport), nullptr, nullptr);
    if (NT_SUCCESS(status)) status = PcRegisterSubdevice(device, const_cast<PWSTR>(L"AA_Topology"), port);
    miniport->Release();
    port->Release();
    return status;
}

NTSTATUS AddCard(PDRIVER_OBJECT driver, PDEVICE_OBJECT pdo) { return PcAddAdapterDevice(driver, pdo, StartCard, 4, 0); }

NTSTATUS CardEntry(PDRIVER_OBJECT driver, PUNICODE_STRING path) {
    return PcInitializeAdapterDriver(driver, path, AddCard);
}

}  // namespace

DriverSide &Driver() {
    static DriverSide side;
    return side;
}

CardTopologyTest::CardTopologyTest() : schedulerScope_(scheduler_) {
    Driver() = DriverSide();
    root_ = std::make_unique<machine::MachineRoot>(dir_.Path());
    rootScope_.emplace(*root_);
    g_events = CreateNotifyEventList();
    card_ = std::make_unique<machine::card::Card>(machine::card::DefaultBoard());
    pdo_ = km::io::CreatePciPdo(*card_);
    EXPECT_EQ(km::io::LoadDriver(CardEntry, u"klevra", &driver_), STATUS_SUCCESS);
    EXPECT_EQ(km::io::AddAndStartDevice(driver_, pdo_), STATUS_SUCCESS);
}

CardTopologyTest::~CardTopologyTest() {
    machine::ProcessTable::Current().Reset();
    EXPECT_EQ(km::io::RemoveDevice(pdo_), STATUS_SUCCESS);
    EXPECT_EQ(pcsim::LiveObjects(), 0u);
    km::io::UnloadDriver(driver_);
    km::io::DeletePciPdo(pdo_);
    DestroyNotifyEventList(g_events);
    ExFreePool(g_events);
    g_events = nullptr;
    machine::DeviceInterfaceList::Current().Reset();
    machine::InterruptController::Current().Disconnect(card_->InterruptVector());
    card_.reset();
    rootScope_.reset();
    root_.reset();
}

void CardTopologyTest::DriverChangesLevel(ULONG node, LONG channel, LONG level) {
    KIRQL old;
    KeRaiseIrql(DISPATCH_LEVEL, &old);
    Driver().levels[{node, channel}] = level;
    SignalControlChange(node);
    KeLowerIrql(old);
}

void CardTopologyTest::DriverSignalsPin(ULONG pin) {
    KIRQL old;
    KeRaiseIrql(DISPATCH_LEVEL, &old);
    if (g_portEvents)
        g_portEvents->GenerateEventList(const_cast<GUID *>(&KSEVENTSETID_AudioControlChange), KSEVENT_CONTROL_CHANGE,
                                        TRUE, pin, FALSE, 0);
    KeLowerIrql(old);
}

void CardTopologyTest::SignalDriverEvent(ULONG group, ULONG kind) {
    EXPECT_EQ(g_events->SignalEvents(group, kind), STATUS_SUCCESS);
}

PDEVICE_OBJECT CardTopologyTest::Fdo() { return IoGetAttachedDevice(pdo_); }

void CardTopologyTest::PresetSetting(const std::u16string &name, ULONG value) {
    WCHAR driverKey[128] = {};
    ULONG length = 0;
    EXPECT_EQ(IoGetDeviceProperty(pdo_, DevicePropertyDriverKeyName, sizeof(driverKey), driverKey, &length),
              STATUS_SUCCESS);
    std::u16string path = u"Machine\\System\\CurrentControlSet\\Control\\Class\\" +
                          std::u16string(reinterpret_cast<const char16_t *>(driverKey)) + u"\\Settings";
    machine::RegistryHive &hive = root_->Registry();
    auto key = hive.CreateKey(hive.Root(), path);
    hive.SetValue(key, name, machine::RegistryHive::kBinary, &value, sizeof value);
}

}  // namespace cardtopology
