// The items of DriverControlPropertySet: the table the analog topology filter carries, the rules
// every handler applies before it acts, and the handlers of the device, output, system and effect
// items. Requests arrive from PortCls at PASSIVE_LEVEL.
#include "control_property.h"
#include "property_access.h"

#include <ntstrsafe.h>

#include "effects_filter_interfaces.h"
#include "adapter_parameters.h"
#include "device_extension.h"
#include "klevra_ids.h"
#include "notify_event_list.h"
#include "settings_store.h"

using namespace ControlItem;

namespace {

const ULONG kGetOnly = 1;
const ULONG kSetOnly = 2;

// The analog miniport behind a request, held for the length of the request.
class HostRef {
public:
    explicit HostRef(PPCPROPERTY_REQUEST Request) {
        // The analog miniport (or a test's host) answers the host's id; any other target carries no set.
        PVOID host = NULL;
        if (Request != NULL && Request->MajorTarget != NULL &&
            NT_SUCCESS(Request->MajorTarget->QueryInterface(IID_IControlPropertyHost, &host))) {
            m_Host = static_cast<IControlPropertyHost *>(host);
        }
    }
    ~HostRef() {
        if (m_Host != NULL) m_Host->Release();
    }
    HostRef(const HostRef &) = delete;
    HostRef &operator=(const HostRef &) = delete;
    IControlPropertyHost *operator->() const { return m_Host; }
    IControlPropertyHost *Get() const { return m_Host; }
    ControlPropertyState *State() const { return m_Host->GetControlState(); }

private:
    IControlPropertyHost *m_Host = NULL;
};

// The shared rules: the miniport, the item's own id, the smallest value and the verb (compared
// for equality; an item declared for one verb refuses the other).
NTSTATUS CheckRequest(PPCPROPERTY_REQUEST Request, const HostRef &Host, ULONG Id, ULONG MinSize, ULONG Verbs) {
    if (Host.Get() == NULL) return STATUS_INVALID_PARAMETER;
    if (Request->PropertyItem == NULL || Request->PropertyItem->Id != Id) return STATUS_INVALID_PARAMETER;
    if (Request->ValueSize < MinSize || Request->Value == NULL) return STATUS_INVALID_PARAMETER;
    if (Request->Verb == kVerbGet) return (Verbs & kGetOnly) ? STATUS_SUCCESS : STATUS_INVALID_PARAMETER;
    if (Request->Verb == kVerbSet) return (Verbs & kSetOnly) ? STATUS_SUCCESS : STATUS_INVALID_PARAMETER;
    return STATUS_INVALID_PARAMETER;
}

bool IsGet(PPCPROPERTY_REQUEST Request) {
    return Request->Verb == kVerbGet;
}

IAdapterBoard *Board(const HostRef &Host) {
    return Host->GetControlBoard();
}

NTSTATUS Parameter(const HostRef &Host, LONG Index, PVOID Data) {
    IAdapterBoard *board = Board(Host);
    return board != NULL ? board->AccessParameter(Index, Data, NULL) : STATUS_INVALID_PARAMETER;
}

ULONG ReadUlongSetting(const HostRef &Host, PCWSTR Name, ULONG Default) {
    ULONG value = Default;
    ReadControlSetting(Host.Get(), Name, &value, sizeof(value));
    return value;
}

// A GET answers a whole record: the bytes a handler does not fill are zero, never what the buffer
// held before.
void ClearGet(PPCPROPERTY_REQUEST Request, ULONG Size) {
    RtlZeroMemory(Request->Value, Size);
}

// A GET that fails leaves no stale byte count behind.
NTSTATUS FinishGet(PPCPROPERTY_REQUEST Request, NTSTATUS Status, ULONG Size) {
    if (IsGet(Request)) Request->ValueSize = NT_SUCCESS(Status) ? Size : 0;
    return Status;
}

// ---- Device, output and system items ----

NTSTATUS CardIdentifyHandler(PPCPROPERTY_REQUEST Request) {
    PAGED_CODE();
    HostRef host(Request);
    NTSTATUS status = CheckRequest(Request, host, CardIdentifyProperty, sizeof(CardIdentityRecord), kGetOnly);
    if (!NT_SUCCESS(status)) return status;
    IAdapterCommon *adapter = host->GetControlAdapter();
    if (adapter == NULL) return FinishGet(Request, STATUS_INVALID_PARAMETER, 0);
    ClockInfo info = {};
    status = adapter->GetClockInfo(&info);
    if (NT_SUCCESS(status)) {
        CardIdentityRecord record = {info.HardwareId.Vendor, info.HardwareId.Device, info.HardwareId.SubsystemVendor,
                                     info.HardwareId.SubsystemDevice, info.ChipModel};
        RtlCopyMemory(Request->Value, &record, sizeof(record));
    }
    return FinishGet(Request, status, sizeof(CardIdentityRecord));
}

NTSTATUS SpDigitalOutHandler(PPCPROPERTY_REQUEST Request) {
    PAGED_CODE();
    HostRef host(Request);
    NTSTATUS status = CheckRequest(Request, host, SpDigitalOutProperty, sizeof(SpdifOutputItem), kGetSet);
    if (!NT_SUCCESS(status)) return status;
    if (Board(host) == NULL || !Board(host)->IsInputAvailable(0, kJackSpdifOut)) return STATUS_INVALID_PARAMETER;
    if (IsGet(Request)) {
        RtlCopyMemory(Request->Value, &host.State()->SpdifOutput, sizeof(SpdifOutputItem));
        Request->ValueSize = sizeof(SpdifOutputItem);
        return STATUS_SUCCESS;
    }
    SpdifOutputItem record;
    RtlCopyMemory(&record, Request->Value, sizeof(record));
    return SetDigitalOutputMode(host.Get(), &record, FALSE);
}

NTSTATUS OutputFormatHandler(PPCPROPERTY_REQUEST Request) {
    PAGED_CODE();
    HostRef host(Request);
    NTSTATUS status = CheckRequest(Request, host, OutputFormatProperty, 8, kGetSet);
    if (!NT_SUCCESS(status)) return status;
    ControlPropertyState *state = host.State();
    ULONG *value = static_cast<ULONG *>(Request->Value);
    if (IsGet(Request)) {
        value[0] = state->OutputRate;
        value[1] = state->OutputRateReserved;
        Request->ValueSize = 8;
        return STATUS_SUCCESS;
    }
    const ULONG rate = value[0];
    if (rate != 44100 && rate != 48000 && rate != 96000 && rate != 192000) return STATUS_INVALID_PARAMETER;
    state->OutputRate = rate;
    state->OutputRateReserved = value[1];
    WriteControlSetting(host.Get(), L"OutputFormat", &rate, sizeof(rate));
    if (state->SpdifOutput.Mode == kSpdifOff) host->ReconfigureWithMonitor();
    return STATUS_SUCCESS;
}

NTSTATUS InterfaceVersionHandler(PPCPROPERTY_REQUEST Request) {
    PAGED_CODE();
    HostRef host(Request);
    NTSTATUS status = CheckRequest(Request, host, InterfaceVersionProperty, 8, kGetOnly);
    if (!NT_SUCCESS(status)) return status;
    ULONG *value = static_cast<ULONG *>(Request->Value);
    value[0] = 6;
    value[1] = 9;
    Request->ValueSize = 8;
    return STATUS_SUCCESS;
}

NTSTATUS PanelPolicyHandler(PPCPROPERTY_REQUEST Request) {
    PAGED_CODE();
    HostRef host(Request);
    NTSTATUS status = CheckRequest(Request, host, PanelPolicyProperty, 12, kGetOnly);
    if (!NT_SUCCESS(status)) return status;
    ULONG *value = static_cast<ULONG *>(Request->Value);
    ClearGet(Request, 12);
    value[0] = ReadUlongSetting(host, L"OemLogo", 0);
    ULONG flags = 0;
    if (ReadUlongSetting(host, L"DisableCPL", 0) != 0) flags |= 1;
    if (ReadUlongSetting(host, L"DisableAdvanced", 0) != 0) flags |= 2;
    value[1] = flags;
    Request->ValueSize = 12;
    return STATUS_SUCCESS;
}

NTSTATUS StreamLimitsHandler(PPCPROPERTY_REQUEST Request) {
    PAGED_CODE();
    HostRef host(Request);
    NTSTATUS status = CheckRequest(Request, host, StreamLimitsProperty, 4, kGetSet);
    if (!NT_SUCCESS(status)) return FinishGet(Request, status, 0);
    if (ReadUlongSetting(host, L"MaximumDevice", 1) <= 1) return FinishGet(Request, STATUS_INVALID_PARAMETER, 0);
    ULONG *value = static_cast<ULONG *>(Request->Value);
    if (IsGet(Request)) {
        LONG mode = 0;
        if (Board(host) != NULL) Board(host)->GetDigitalDeviceMode(&mode);
        *value = mode > 1 ? 1 : 0;
        Request->ValueSize = 4;
        return STATUS_SUCCESS;
    }
    const ULONG multi = *value != 0 ? 1 : 0;
    WriteControlSetting(host.Get(), L"MultiStreaming", &multi, sizeof(multi));
    return STATUS_SUCCESS;
}

NTSTATUS ChannelSwapHandler(PPCPROPERTY_REQUEST Request) {
    PAGED_CODE();
    HostRef host(Request);
    NTSTATUS status = CheckRequest(Request, host, ChannelSwapProperty, 6, kGetSet);
    if (!NT_SUCCESS(status)) return status;
    ControlPropertyState *state = host.State();
    UCHAR *value = static_cast<UCHAR *>(Request->Value);
    ULONG *fields[5] = {&state->HeadphoneLRXchg, &state->Dual2D, &state->MuteSubwoofer, &state->HeadphoneMuteRear,
                        &state->SideRearXchg};
    if (IsGet(Request)) {
        ClearGet(Request, 6);
        for (ULONG i = 0; i < 5; ++i) value[i] = *fields[i] != 0 ? 1 : 0;
        Request->ValueSize = 6;
        return STATUS_SUCCESS;
    }
    bool differs = false;
    for (ULONG i = 0; i < 5; ++i) differs |= (value[i] != 0) != (*fields[i] != 0);
    if (!differs) return STATUS_SUCCESS;
    for (ULONG i = 0; i < 5; ++i) *fields[i] = value[i];
    WriteControlSetting(host.Get(), L"Dual2D", &state->Dual2D, 4);
    WriteControlSetting(host.Get(), L"MuteSubwoofer", &state->MuteSubwoofer, 4);
    WriteControlSetting(host.Get(), L"HeadphoneLRXchg", &state->HeadphoneLRXchg, 4);
    WriteControlSetting(host.Get(), L"SideRearXchg", &state->SideRearXchg, 4);
    WriteControlSetting(host.Get(), L"HeadphoneMuteRear", &state->HeadphoneMuteRear, 4);
    ApplyChannelMap(host.Get(), state->Speaker.SpeakerConfig);
    if (IEffectsFilter *filter = host->GetControlFilter()) {
        filter->EnableStereoUpmix(state->Dual2D);
        filter->SetMuteSubwoofer(state->MuteSubwoofer);
    }
    host->ReconfigureEngine();
    return STATUS_SUCCESS;
}

// The kept name as the settings value's name (at most 255 characters); its length.
ULONG WidenName(const char *Name, WCHAR (&Wide)[256]) {
    ULONG i = 0;
    for (; i < 255 && Name[i] != 0; ++i) Wide[i] = WCHAR(UCHAR(Name[i]));
    Wide[i] = 0;
    return i;
}

// Items 37 and 106: the name is kept per item (shared by every client); the value is read at GET.
NTSTATUS NamedSetting(PPCPROPERTY_REQUEST Request, ULONG Id) {
    PAGED_CODE();
    HostRef host(Request);
    NTSTATUS status = CheckRequest(Request, host, Id, sizeof(NamedSettingRecord), kGetSet);
    if (!NT_SUCCESS(status)) return FinishGet(Request, status, 0);
    ControlPropertyState *state = host.State();
    char *name = Id == NamedSettingProperty ? state->NamedSettingName : state->WideNamedSettingName;
    NamedSettingRecord *value = static_cast<NamedSettingRecord *>(Request->Value);
    WCHAR wide[256];
    if (IsGet(Request)) {
        if (WidenName(name, wide) == 0) return FinishGet(Request, STATUS_INVALID_PARAMETER, 0);
        PDEVICE_OBJECT device = host->GetControlAdapter() ? host->GetControlAdapter()->GetDeviceObject() : NULL;
        LONG read = 0;
        status = device != NULL ? AccessSettingsValue(device, kSettingsRead, NULL, wide, REG_BINARY, &read, 4)
                                : STATUS_INVALID_PARAMETER;
        if (NT_SUCCESS(status)) {
            ClearGet(Request, sizeof(NamedSettingRecord));
            value->Value = read;
        }
        return FinishGet(Request, status, sizeof(NamedSettingRecord));
    }
    // The caller's name need not be terminated: take at most what fits behind "User_".
    RtlZeroMemory(name, 256);
    RtlCopyMemory(name, "User_", 5);
    for (ULONG i = 0; i < 250 && value->Name[i] != 0; ++i) name[5 + i] = value->Name[i];
    if (Id == WideNamedSettingProperty && value->Value != -1) {
        WidenName(name, wide);
        LONG stored = value->Value;
        WriteControlSetting(host.Get(), wide, &stored, sizeof(stored));
    }
    return STATUS_SUCCESS;
}

NTSTATUS NamedSettingHandler(PPCPROPERTY_REQUEST Request) {
    return NamedSetting(Request, NamedSettingProperty);
}
NTSTATUS WideNamedSettingHandler(PPCPROPERTY_REQUEST Request) {
    return NamedSetting(Request, WideNamedSettingProperty);
}

NTSTATUS JackSelectHandler(PPCPROPERTY_REQUEST Request) {
    PAGED_CODE();
    HostRef host(Request);
    NTSTATUS status = CheckRequest(Request, host, JackSelectProperty, 12, kGetSet);
    if (!NT_SUCCESS(status)) return status;
    if (IsGet(Request)) return STATUS_NOT_IMPLEMENTED;
    UCHAR jack = static_cast<UCHAR *>(Request->Value)[8];
    Parameter(host, kAdapterParameterJackSelect, &jack);
    host->ReconfigureEngine();
    return STATUS_SUCCESS;
}

// A GET-only item that answers the board's parameter Index as a whole Record.
template <class Record>
NTSTATUS AnswerParameter(PPCPROPERTY_REQUEST Request, ULONG Id, LONG Index) {
    PAGED_CODE();
    HostRef host(Request);
    NTSTATUS status = CheckRequest(Request, host, Id, sizeof(Record), kGetOnly);
    if (!NT_SUCCESS(status)) return status;
    Record record = {};
    status = Parameter(host, Index, &record);
    if (NT_SUCCESS(status)) RtlCopyMemory(Request->Value, &record, sizeof(record));
    return FinishGet(Request, status, sizeof(Record));
}

NTSTATUS AdapterRecordHandler(PPCPROPERTY_REQUEST Request) {
    return AnswerParameter<JackStateRecord>(Request, AdapterRecordProperty, kAdapterParameterJackState);
}

NTSTATUS ComponentVersionHandler(PPCPROPERTY_REQUEST Request) {
    PAGED_CODE();
    HostRef host(Request);
    NTSTATUS status = CheckRequest(Request, host, ComponentVersionProperty, sizeof(ComponentVersionRecord), kGetSet);
    if (!NT_SUCCESS(status)) return FinishGet(Request, status, 0);
    ControlPropertyState *state = host.State();
    ComponentVersionRecord *value = static_cast<ComponentVersionRecord *>(Request->Value);
    if (!IsGet(Request)) {
        state->ComponentSelector = value->Selector;
        return STATUS_SUCCESS;
    }
    CardCapabilities caps = {};
    if (Board(host) != NULL) Board(host)->GetCardCapabilities(0, &caps);
    const ULONG features = caps.Field[kCardCapFeatureMask];
    // Selectors whose text comes from the engine: the slot of its version record and the bit.
    struct EngineText {
        ULONG Selector, Bit, Slot;
    };
    static const EngineText kEngineTexts[] = {{2, 0x08, 0}, {3, 0x04, 1}, {5, 0x02, 2}, {7, 0x40, 3}};
    const char *text = NULL;
    char engineText[13] = {};
    switch (state->ComponentSelector) {
        case 1:
            text = "7.12.8.1794";
            break;
        case 4:
            text = (features & 0x01) ? "1.0.2" : NULL;
            break;
        case 6:
            text = "1.1.2";
            break;
        case 8:
            text = (features & 0x20) ? "1.00.22" : NULL;
            break;
        case 9:
            text = "KLEVRA.SYS";
            break;
        case 2:
        case 3:
        case 5:
        case 7:
            for (const EngineText &e : kEngineTexts) {
                if (e.Selector != state->ComponentSelector || !(features & e.Bit)) continue;
                IEffectsFilter *filter = host->GetControlFilter();
                if (filter == NULL) break;
                EngineVersionRecord record = {};
                filter->GetEngineVersion(&record);
                RtlCopyMemory(engineText, record.ComponentVersion[e.Slot], 12);
                text = engineText;
            }
            break;
        default:
            return FinishGet(Request, STATUS_INVALID_PARAMETER, 0);
    }
    if (text == NULL) return FinishGet(Request, STATUS_UNSUCCESSFUL, 0);
    ClearGet(Request, sizeof(ComponentVersionRecord));
    value->Selector = state->ComponentSelector;
    RtlStringCbCopyA(value->Text, sizeof(value->Text), text);
    return FinishGet(Request, STATUS_SUCCESS, sizeof(ComponentVersionRecord));
}

NTSTATUS PanelConfigHandler(PPCPROPERTY_REQUEST Request) {
    PAGED_CODE();
    HostRef host(Request);
    NTSTATUS status = CheckRequest(Request, host, PanelConfigProperty, 1, kGetSet);
    if (!NT_SUCCESS(status)) return status;
    ControlPropertyState *state = host.State();
    UCHAR *value = static_cast<UCHAR *>(Request->Value);
    if (IsGet(Request)) {
        UCHAR jack = 0xFF;
        Parameter(host, kAdapterParameterJackSelectQuery, &jack);
        if (jack == 0xFF) return STATUS_INVALID_PARAMETER;
        *value = state->PanelConfig;
        Request->ValueSize = 1;
        return STATUS_SUCCESS;
    }
    state->PanelConfig = *value;
    const ULONG stored = state->PanelConfig;
    WriteControlSetting(host.Get(), L"PanelConfig", &stored, sizeof(stored));
    UCHAR jack = state->PanelConfig;
    Parameter(host, kAdapterParameterJackSelect, &jack);
    host->ReconfigureEngine();
    ReloadDigitalOutput(host.Get());
    return STATUS_SUCCESS;
}

NTSTATUS FrontPanelTypeHandler(PPCPROPERTY_REQUEST Request) {
    PAGED_CODE();
    HostRef host(Request);
    NTSTATUS status = CheckRequest(Request, host, FrontPanelTypeProperty, 8, kGetSet);
    if (!NT_SUCCESS(status)) return status;
    AdapterFrontPanelRequest *value = static_cast<AdapterFrontPanelRequest *>(Request->Value);
    if (IsGet(Request)) ClearGet(Request, 8);
    value->Operation = Request->Verb;
    status = Parameter(host, kAdapterParameterFrontPanelType, value);
    if (NT_SUCCESS(status) && !IsGet(Request)) {
        WriteControlSetting(host.Get(), L"FrontPanelType", &value->Value, 1);
    }
    return FinishGet(Request, status, 8);
}

NTSTATUS CardCapsHandler(PPCPROPERTY_REQUEST Request) {
    PAGED_CODE();
    HostRef host(Request);
    NTSTATUS status = CheckRequest(Request, host, CardCapsProperty, sizeof(AdapterHardwareCaps), kGetSet);
    if (!NT_SUCCESS(status)) return status;
    if (!IsGet(Request)) return STATUS_NOT_IMPLEMENTED;
    AdapterHardwareCaps caps = {};
    Parameter(host, kAdapterParameterHardwareCaps, &caps);
    RtlCopyMemory(Request->Value, &caps, sizeof(caps));
    Request->ValueSize = sizeof(caps);
    return STATUS_SUCCESS;
}

NTSTATUS MonitorFormatHandler(PPCPROPERTY_REQUEST Request) {
    PAGED_CODE();
    HostRef host(Request);
    NTSTATUS status = CheckRequest(Request, host, MonitorFormatProperty, 18, kGetSet);
    if (!NT_SUCCESS(status)) return status;
    if (!IsGet(Request)) {
        WAVEFORMATEX format;
        RtlCopyMemory(&format, Request->Value, 18);
        format.cbSize = 0;
        Parameter(host, kAdapterParameterSpdifInFormat, &format);
    } else {
        ClearGet(Request, 18);
    }
    Request->ValueSize = 18;
    return STATUS_SUCCESS;
}

NTSTATUS MiniportStatusHandler(PPCPROPERTY_REQUEST Request) {
    PAGED_CODE();
    HostRef host(Request);
    NTSTATUS status = CheckRequest(Request, host, MiniportStatusProperty, 4, kGetOnly);
    if (!NT_SUCCESS(status)) return status;
    *static_cast<ULONG *>(Request->Value) = host.State()->InitStatusCode;
    Request->ValueSize = 4;
    return STATUS_SUCCESS;
}

NTSTATUS AdapterStatusHandler(PPCPROPERTY_REQUEST Request) {
    return AnswerParameter<ULONG>(Request, AdapterStatusProperty, kAdapterParameterJackSense);
}

NTSTATUS EventRegistrationHandler(PPCPROPERTY_REQUEST Request) {
    PAGED_CODE();
    HostRef host(Request);
    // The value's size and presence are the event list's to judge (STATUS_UNSUCCESSFUL).
    if (host.Get() == NULL || Request->PropertyItem == NULL ||
        Request->PropertyItem->Id != ControlItem::EventRegistrationProperty || Request->Verb != kVerbSet) {
        return STATUS_INVALID_PARAMETER;
    }
    IAdapterCommon *adapter = host->GetControlAdapter();
    if (adapter == NULL) return STATUS_INVALID_PARAMETER;
    DeviceExtensionLayout *extension = GetDeviceExtensionLayout(adapter->GetDeviceObject());
    if (extension == NULL || extension->EventList == NULL) return STATUS_INVALID_PARAMETER;
    // The registration lives as long as the client's handle (its clean-up releases it).
    PVOID client = Request->Irp != NULL ? IoGetCurrentIrpStackLocation(Request->Irp)->FileObject : NULL;
    return HandleEventRegistration(extension->EventList, Request->Value, Request->ValueSize, client);
}

NTSTATUS WaveLineLevelHandler(PPCPROPERTY_REQUEST Request) {
    PAGED_CODE();
    HostRef host(Request);
    NTSTATUS status = CheckRequest(Request, host, WaveLineLevelProperty, 16, kSetOnly);
    if (!NT_SUCCESS(status)) return status;
    const ULONG *value = static_cast<const ULONG *>(Request->Value);
    if (value[0] != 0x1008) return STATUS_INVALID_PARAMETER;
    const ULONG levels[2] = {value[1], value[2]};
    const ULONG mutes[2] = {value[3], value[3]};
    return host->SetWaveLineLevels(levels, mutes);
}

NTSTATUS HdmiModeHandler(PPCPROPERTY_REQUEST Request) {
    PAGED_CODE();
    HostRef host(Request);
    NTSTATUS status = CheckRequest(Request, host, HdmiModeProperty, 12, kGetSet);
    if (!NT_SUCCESS(status)) return status;
    if (IsGet(Request)) {
        UCHAR *value = static_cast<UCHAR *>(Request->Value);
        ClearGet(Request, 12);
        status = Parameter(host, kAdapterParameterHdmiState, value);
        if (!NT_SUCCESS(status)) return FinishGet(Request, status, 0);
        USHORT busy;
        RtlCopyMemory(&busy, value + 6, sizeof(busy));
        if (busy == 0) {
            ControlStreamState streams = {};
            host->GetStreamState(&streams);
            if (streams.OtherStreamCount != 0 || streams.HardwareChannelInUse != 0) {
                busy = 1;
                RtlCopyMemory(value + 6, &busy, sizeof(busy));
            }
        }
        Request->ValueSize = 12;
        return status;
    }
    ULONG mode;
    RtlCopyMemory(&mode, Request->Value, sizeof(mode));
    status = Parameter(host, kAdapterParameterHdmiMode, &mode);
    if (!NT_SUCCESS(status)) return status;
    host->RestartInputMonitor();
    host.State()->Speaker.CenterBassXchg = mode != 0 ? 1 : 0;
    return status;
}

NTSTATUS BoardCommandHandler(PPCPROPERTY_REQUEST Request) {
    PAGED_CODE();
    HostRef host(Request);
    NTSTATUS status = CheckRequest(Request, host, BoardCommandProperty, sizeof(ControllerMessage), kGetSet);
    if (!NT_SUCCESS(status)) return status;
    if (IsGet(Request)) {
        ControllerMessage message = {};
        status = Parameter(host, kAdapterParameterControllerMessage, &message);
        RtlCopyMemory(Request->Value, &message, sizeof(message));
        Request->ValueSize = sizeof(message);
        return status;
    }
    UCHAR command[sizeof(ControllerMessage)];
    RtlCopyMemory(command, Request->Value, sizeof(command));
    return Parameter(host, kAdapterParameterControllerCommand, command);
}

NTSTATUS HeadphoneImpedanceHandler(PPCPROPERTY_REQUEST Request) {
    PAGED_CODE();
    HostRef host(Request);
    NTSTATUS status = CheckRequest(Request, host, HeadphoneImpedanceProperty, 4, kGetSet);
    if (!NT_SUCCESS(status)) return status;
    LONG value = 0;
    if (IsGet(Request)) {
        status = Parameter(host, kAdapterParameterImpedanceQuery, &value);
        *static_cast<LONG *>(Request->Value) = NT_SUCCESS(status) ? value : 0;
        Request->ValueSize = 4;
        return status;
    }
    RtlCopyMemory(&value, Request->Value, sizeof(value));
    return Parameter(host, kAdapterParameterImpedance, &value);
}

NTSTATUS FlashRomUpdateHandler(PPCPROPERTY_REQUEST Request) {
    PAGED_CODE();
    HostRef host(Request);
    NTSTATUS status = CheckRequest(Request, host, FlashRomUpdateProperty, 516, kSetOnly);
    if (!NT_SUCCESS(status)) return status;
    UCHAR request[516];
    RtlCopyMemory(request, Request->Value, sizeof(request));
    return Parameter(host, kAdapterParameterFlashUpdate, request);
}

// ---- Effect items ----

NTSTATUS SpeakerSettingsHandler(PPCPROPERTY_REQUEST Request) {
    PAGED_CODE();
    HostRef host(Request);
    NTSTATUS status = CheckRequest(Request, host, SpeakerSettingsProperty, 12, kGetSet);
    if (!NT_SUCCESS(status)) return status;
    SpeakerSettingsItem current = {};
    host->AccessSpeakerSettings(kAccessGet, &current);
    SpeakerSettingsItem *value = static_cast<SpeakerSettingsItem *>(Request->Value);
    const bool hidden = host.State()->HideCenterBass != 0;
    if (IsGet(Request)) {
        ClearGet(Request, 12);
        value->ListenerMode = current.ListenerMode;
        value->SpeakerConfig = current.SpeakerConfig;
        value->HeadphonesAsRear = current.HeadphonesAsRear;
        value->CenterBassXchg = hidden ? 0xFF : (current.CenterBassXchg ? 1 : 0);
        value->FrontRearXchg = 0xFF;
        Request->ValueSize = 12;
        return STATUS_SUCCESS;
    }
    if (!IsSpeakerSettingAllowed(value->ListenerMode, value->SpeakerConfig)) return STATUS_INVALID_PARAMETER;
    current.ListenerMode = value->ListenerMode;
    current.SpeakerConfig = value->SpeakerConfig;
    current.HeadphonesAsRear = value->HeadphonesAsRear;
    if (!hidden) current.CenterBassXchg = value->CenterBassXchg ? 1 : 0;
    return host->AccessSpeakerSettings(kAccessSet, &current);
}

NTSTATUS SpeakerSettingsCheckHandler(PPCPROPERTY_REQUEST Request) {
    PAGED_CODE();
    HostRef host(Request);
    NTSTATUS status = CheckRequest(Request, host, SpeakerSettingsCheckProperty, 12, kSetOnly);
    if (!NT_SUCCESS(status)) return status;
    SpeakerSettingsItem current = {};
    host->AccessSpeakerSettings(kAccessGet, &current);
    const SpeakerSettingsItem *value = static_cast<const SpeakerSettingsItem *>(Request->Value);
    current.ListenerMode = value->ListenerMode;
    current.SpeakerConfig = value->SpeakerConfig;
    current.HeadphonesAsRear = value->HeadphonesAsRear;
    return host->AccessSpeakerSettings(kAccessValidate, &current);
}

NTSTATUS ReverbHandler(PPCPROPERTY_REQUEST Request) {
    PAGED_CODE();
    HostRef host(Request);
    NTSTATUS status = CheckRequest(Request, host, ReverbProperty, 8, kGetSet);
    if (!NT_SUCCESS(status)) return FinishGet(Request, status, 0);
    if (host->GetEffectInterface(IID_IGlobalReverb) == NULL) return FinishGet(Request, STATUS_INVALID_PARAMETER, 0);
    LONG *value = static_cast<LONG *>(Request->Value);
    if (IsGet(Request)) {
        value[0] = host.State()->GlobalReverb;
        value[1] = host.State()->RoomSize;
        Request->ValueSize = 8;
        return STATUS_SUCCESS;
    }
    LONG environment = value[0];
    LONG room = value[1];
    return host->AccessReverb(kAccessSet, &environment, &room);
}

// Items 9, 10 and 16: a SET with bit 31 of the first word stores the query a later GET answers.
template <ULONG Id, ULONG Size>
NTSTATUS SelectThenGet(PPCPROPERTY_REQUEST Request, UCHAR *(*Pending)(ControlPropertyState *),
                       NTSTATUS (*Access)(IControlPropertyHost *, ULONG, PVOID), bool SelectorFromCaller) {
    PAGED_CODE();
    HostRef host(Request);
    NTSTATUS status = CheckRequest(Request, host, Id, Size, kGetSet);
    if (!NT_SUCCESS(status)) return FinishGet(Request, status, 0);
    UCHAR *pending = Pending(host.State());
    UCHAR *value = static_cast<UCHAR *>(Request->Value);
    ULONG first;
    if (!IsGet(Request)) {
        RtlCopyMemory(&first, value, 4);
        if (first & 0x80000000u) {
            RtlCopyMemory(pending, value, Size);
            return STATUS_SUCCESS;
        }
        UCHAR record[Size];
        RtlCopyMemory(record, value, Size);
        return Access(host.Get(), kAccessSet, record);
    }
    RtlCopyMemory(&first, pending, 4);
    const bool queried = (first & 0x80000000u) != 0;
    UCHAR record[Size];
    if (queried) {
        first &= ~0x80000000u;
        RtlCopyMemory(record, pending, Size);
        RtlCopyMemory(record, &first, 4);
    } else if (SelectorFromCaller) {
        RtlCopyMemory(record, value, Size);
    } else {
        return FinishGet(Request, STATUS_INVALID_PARAMETER, 0);
    }
    // The accessor answers behind the selector (index and field for item 10); what it leaves is 0.
    const ULONG selectorBytes = Id == Wexal3DProperty ? 8 : 4;
    RtlZeroMemory(record + selectorBytes, Size - selectorBytes);
    status = Access(host.Get(), kAccessGet, record);
    if (!NT_SUCCESS(status)) return FinishGet(Request, status, 0);
    // Only a GET that is answered uses up the pending query.
    if (queried) RtlCopyMemory(pending, &first, 4);
    RtlCopyMemory(value, record, Size);
    return FinishGet(Request, status, Size);
}

NTSTATUS EqualizerHandler(PPCPROPERTY_REQUEST Request) {
    return SelectThenGet<EqualizerProperty, 8>(
        Request, [](ControlPropertyState *s) { return s->PendingEqualizer; },
        [](IControlPropertyHost *h, ULONG op, PVOID r) { return h->AccessEqualizer(op, static_cast<ULONG *>(r)); },
        false);
}

NTSTATUS Wexal3DHandler(PPCPROPERTY_REQUEST Request) {
    return SelectThenGet<Wexal3DProperty, 20>(
        Request, [](ControlPropertyState *s) { return s->PendingVirtualSpeaker; },
        [](IControlPropertyHost *h, ULONG op, PVOID r) {
            return h->AccessVirtualSpeakers(op, static_cast<UCHAR *>(r));
        },
        false);
}

NTSTATUS KaraokeHandler(PPCPROPERTY_REQUEST Request) {
    return SelectThenGet<KaraokeProperty, 8>(
        Request, [](ControlPropertyState *s) { return s->PendingKaraoke; },
        [](IControlPropertyHost *h, ULONG op, PVOID r) { return h->AccessKaraoke(op, static_cast<ULONG *>(r)); }, true);
}

NTSTATUS MixFormatHandler(PPCPROPERTY_REQUEST Request) {
    PAGED_CODE();
    HostRef host(Request);
    NTSTATUS status = CheckRequest(Request, host, MixFormatProperty, sizeof(OutputStatusRecord), kGetOnly);
    if (!NT_SUCCESS(status)) return FinishGet(Request, status, 0);
    OutputStatusRecord record = {};
    status = host->GetOutputStatus(&record);
    if (NT_SUCCESS(status)) RtlCopyMemory(Request->Value, &record, sizeof(record));
    return FinishGet(Request, status, sizeof(record));
}

bool AdapterFeature(const HostRef &Host, LONG Index) {
    return NT_SUCCESS(Parameter(Host, Index, NULL));
}

NTSTATUS Pl2xHandler(PPCPROPERTY_REQUEST Request) {
    PAGED_CODE();
    HostRef host(Request);
    NTSTATUS status = CheckRequest(Request, host, Pl2xProperty, 20, kGetSet);
    if (!NT_SUCCESS(status)) return FinishGet(Request, status, 0);
    if (!AdapterFeature(host, kAdapterParameterFeature8)) return FinishGet(Request, STATUS_INVALID_PARAMETER, 0);
    if (IsGet(Request)) {
        if (host->GetEffectInterface(IID_IMatrixDecoder) == NULL) return FinishGet(Request, STATUS_UNSUCCESSFUL, 0);
        RtlCopyMemory(Request->Value, host.State()->Pl2xParams, 20);
        return FinishGet(Request, STATUS_SUCCESS, 20);
    }
    ULONG record[5];
    RtlCopyMemory(record, Request->Value, sizeof(record));
    return host->AccessMatrixDecoder(kAccessSet, record);
}

NTSTATUS Virtualizer(PPCPROPERTY_REQUEST Request, ULONG Id, bool Headphone) {
    PAGED_CODE();
    HostRef host(Request);
    NTSTATUS status = CheckRequest(Request, host, Id, 8, kGetSet);
    if (!NT_SUCCESS(status)) return FinishGet(Request, status, 0);
    const bool available = AdapterFeature(host, kAdapterParameterFeature8) ||
                           (Headphone && AdapterFeature(host, kAdapterParameterFeature16));
    if (!available) return FinishGet(Request, STATUS_INVALID_PARAMETER, 0);
    UCHAR record[8] = {};
    if (IsGet(Request)) {
        status = Headphone ? host->AccessHeadphoneVirtualizer(kAccessGet, record)
                           : host->AccessSpeakerVirtualizer(kAccessGet, record);
        if (NT_SUCCESS(status)) {
            UCHAR *value = static_cast<UCHAR *>(Request->Value);
            ClearGet(Request, 8);
            value[0] = record[0];
            RtlCopyMemory(value + 4, record + 4, 4);
        }
        return FinishGet(Request, status, 8);
    }
    RtlCopyMemory(record, Request->Value, sizeof(record));
    return Headphone ? host->AccessHeadphoneVirtualizer(kAccessSet, record)
                     : host->AccessSpeakerVirtualizer(kAccessSet, record);
}

NTSTATUS DolbyHeadphoneHandler(PPCPROPERTY_REQUEST Request) {
    return Virtualizer(Request, DolbyHeadphoneProperty, true);
}
NTSTATUS DolbyVirtualSpeakerHandler(PPCPROPERTY_REQUEST Request) {
    return Virtualizer(Request, DolbyVirtualSpeakerProperty, false);
}

NTSTATUS BassManagementHandler(PPCPROPERTY_REQUEST Request) {
    PAGED_CODE();
    HostRef host(Request);
    NTSTATUS status = CheckRequest(Request, host, BassManagementProperty, 20, kGetSet);
    if (!NT_SUCCESS(status)) return FinishGet(Request, status, 0);
    if (IsGet(Request)) return FinishGet(Request, STATUS_UNSUCCESSFUL, 0);
    ULONG record[5];
    RtlCopyMemory(record, Request->Value, sizeof(record));
    return host->AccessBassManagement(kAccessSet, record);
}

NTSTATUS LevelMeterHandler(PPCPROPERTY_REQUEST Request) {
    PAGED_CODE();
    HostRef host(Request);
    NTSTATUS status = CheckRequest(Request, host, LevelMeterProperty, kEngineMeters * sizeof(LONG), kGetSet);
    if (!NT_SUCCESS(status)) return FinishGet(Request, status, 0);
    IEffectsFilter *filter = host->GetControlFilter();
    if (filter == NULL) return FinishGet(Request, STATUS_UNSUCCESSFUL, 0);
    if (!IsGet(Request)) {
        ULONG enable;
        RtlCopyMemory(&enable, Request->Value, sizeof(enable));
        return NTSTATUS(filter->EnableMeters(enable));
    }
    LONG levels[kEngineMeters];
    status = NTSTATUS(filter->GetChannelMeters(levels));
    if (NT_SUCCESS(status)) RtlCopyMemory(Request->Value, levels, sizeof(levels));
    return FinishGet(Request, status, sizeof(levels));
}

NTSTATUS RolloffFactorHandler(PPCPROPERTY_REQUEST Request) {
    PAGED_CODE();
    HostRef host(Request);
    NTSTATUS status = CheckRequest(Request, host, RolloffFactorProperty, sizeof(float), kGetSet);
    if (!NT_SUCCESS(status)) return status;
    float factor;
    if (IsGet(Request)) {
        // Never set: the neutral factor rather than whatever the caller's buffer held.
        factor = 1.0f;
        ReadControlSetting(host.Get(), L"RolloffFactor", &factor, sizeof(factor));
        RtlCopyMemory(Request->Value, &factor, sizeof(factor));
        Request->ValueSize = sizeof(factor);
        return STATUS_SUCCESS;
    }
    RtlCopyMemory(&factor, Request->Value, sizeof(factor));
    if (IEffectsFilter *filter = host->GetControlFilter()) filter->SetRolloffScale(factor);
    WriteControlSetting(host.Get(), L"RolloffFactor", &factor, sizeof(factor));
    return STATUS_SUCCESS;
}

const ULONG G = PCPROPERTY_ITEM_FLAG_GET;
const ULONG S = PCPROPERTY_ITEM_FLAG_SET;
const GUID *const kSet = &DriverControlPropertySet;

}  // namespace

bool IsSpeakerSettingAllowed(LONG ListenerMode, LONG SpeakerConfig) {
    if (ListenerMode != 0 && ListenerMode != 1) return false;
    switch (SpeakerConfig) {
        case 1:
        case 2:
        case 3:
        case 4:
        case 5:
        case 6:
        case 7:
        case 19:
        case 20:
            return true;
        default:
            return false;
    }
}

NTSTATUS RegisteredItemHandler(PPCPROPERTY_REQUEST Request) {
    PAGED_CODE();
    HostRef host(Request);
    if (host.Get() == NULL || Request->PropertyItem == NULL) return STATUS_INVALID_PARAMETER;
    IDspObject *object = host->FindRegisteredHandler(Request->PropertyItem->Id);
    if (object == NULL) return STATUS_INVALID_PARAMETER;
    if (Request->Verb == kVerbSet) return object->Set(Request->Value, Request->ValueSize, Request);
    if (Request->Verb != kVerbGet) return STATUS_INVALID_PARAMETER;
    // The object reports the bytes it wrote through the request; one that says nothing reports none.
    const ULONG given = Request->ValueSize;
    Request->ValueSize = 0;
    const NTSTATUS status = object->Get(Request->Value, given, Request);
    if (!NT_SUCCESS(status) || Request->ValueSize > given) Request->ValueSize = 0;
    return status;
}

const PCPROPERTY_ITEM kControlPropertyItems[] = {
    {kSet, SpDigitalOutProperty, G | S, SpDigitalOutHandler},
    {kSet, OutputFormatProperty, G | S, OutputFormatHandler},
    {kSet, ChannelVolumeProperty, G | S, RegisteredItemHandler},
    {kSet, SpeakerSettingsProperty, G | S, SpeakerSettingsHandler},
    {kSet, ReverbProperty, G | S, ReverbHandler},
    {kSet, CardIdentifyProperty, G, CardIdentifyHandler},
    {kSet, SpeakerSettingsCheckProperty, S, SpeakerSettingsCheckHandler},
    {kSet, Wexal3DProperty, G | S, Wexal3DHandler},
    {kSet, EqualizerProperty, G | S, EqualizerHandler},
    {kSet, InterfaceVersionProperty, G, InterfaceVersionHandler},
    {kSet, PanelPolicyProperty, G, PanelPolicyHandler},
    {kSet, MixFormatProperty, G, MixFormatHandler},
    {kSet, KaraokeProperty, G | S, KaraokeHandler},
    {kSet, MicEffectProperty, G | S, RegisteredItemHandler},
    {kSet, MelbrinProperty, G | S, RegisteredItemHandler},
    {kSet, Pl2xProperty, G | S, Pl2xHandler},
    {kSet, DolbyHeadphoneProperty, G | S, DolbyHeadphoneHandler},
    {kSet, DolbyVirtualSpeakerProperty, G | S, DolbyVirtualSpeakerHandler},
    {kSet, BassManagementProperty, G | S, BassManagementHandler},
    {kSet, 25, G, RegisteredItemHandler},
    {kSet, 26, G, RegisteredItemHandler},
    {kSet, 28, G, RegisteredItemHandler},
    {kSet, 27, G | S, RegisteredItemHandler},
    {kSet, LevelMeterProperty, G | S, LevelMeterHandler},
    {kSet, StreamLimitsProperty, G | S, StreamLimitsHandler},
    {kSet, ChannelSwapProperty, G | S, ChannelSwapHandler},
    {kSet, AdapterRecordProperty, G, AdapterRecordHandler},
    {kSet, 44, G, RegisteredItemHandler},
    {kSet, 42, G, RegisteredItemHandler},
    {kSet, 43, G | S, RegisteredItemHandler},
    {kSet, JackSelectProperty, G | S, JackSelectHandler},
    {kSet, RolloffFactorProperty, G | S, RolloffFactorHandler},
    {kSet, 41, G | S, RegisteredItemHandler},
    {kSet, NeoProperty, G | S, RegisteredItemHandler},
    {kSet, BassParamsProperty, G | S, RegisteredItemHandler},
    {kSet, ComponentVersionProperty, G | S, ComponentVersionHandler},
    {kSet, EchoCancelProperty, G | S, RegisteredItemHandler},
    {kSet, NamedSettingProperty, G | S, NamedSettingHandler},
    {kSet, ControlItem::EventRegistrationProperty, G | S, EventRegistrationHandler},
    {kSet, WideNamedSettingProperty, G | S, WideNamedSettingHandler},
    {kSet, PanelConfigProperty, G | S, PanelConfigHandler},
    {kSet, FrontPanelTypeProperty, G | S, FrontPanelTypeHandler},
    {kSet, CardCapsProperty, G | S, CardCapsHandler},
    {kSet, CalviraProperty, G | S, RegisteredItemHandler},
    {kSet, MonitorFormatProperty, G | S, MonitorFormatHandler},
    {kSet, MiniportStatusProperty, G, MiniportStatusHandler},
    {kSet, WaveLineLevelProperty, S, WaveLineLevelHandler},
    {kSet, AdapterStatusProperty, G, AdapterStatusHandler},
    {kSet, HdmiModeProperty, G | S, HdmiModeHandler},
    {kSet, FlashRomUpdateProperty, G | S, FlashRomUpdateHandler},
    {kSet, BoardCommandProperty, G | S, BoardCommandHandler},
    {kSet, HeadphoneImpedanceProperty, G | S, HeadphoneImpedanceHandler},
};
static_assert(ARRAYSIZE(kControlPropertyItems) == kControlPropertyItemCount, "the set has 52 items");

DEFINE_PCAUTOMATION_TABLE_PROP(kControlPropertyAutomationTable, kControlPropertyItems);
