#include "voice_params.h"
#include "control_nodes.h"

#include "driver_interfaces.h"
#include "effects_filter_interfaces.h"
#include "settings_store.h"

namespace {

constexpr ULONG kSelectorSign = 0x80000000u;

// The index of a remembered node, or -1.
LONG NodeSlot(ULONG ControlId) {
    switch (ControlId) {
        case kNodeMicMute:
            return 0;
        case kNodeMicSel:
            return 1;
        case kNodeRecordSel:
            return 2;
        default:
            return -1;
    }
}

NTSTATUS StoreNodeValue(LONG *Values, const LONG *Left, ULONG ControlId) {
    const LONG slot = NodeSlot(ControlId);
    if (slot < 0 || Left == NULL) return STATUS_UNSUCCESSFUL;
    Values[slot] = *Left;
    return STATUS_SUCCESS;
}

IEffectsFilter *FilterOf(PMINIPORTINTERNAL Miniport) {
    IEffectsFilter *filter = NULL;
    if (!NT_SUCCESS(Miniport->GetEffectsFilter(&filter))) return NULL;
    return filter;
}

}  // namespace

// ---- Microphone effect -----------------------------------------------------------------------------

NTSTATUS CZindelParams::Create(IDspObject **Out, PMINIPORTINTERNAL Miniport, PDEVICE_OBJECT DeviceObject, ULONG) {
    PAGED_CODE();
    if (Out == NULL) return STATUS_INVALID_PARAMETER;
    *Out = NULL;
    if (Miniport == NULL) return STATUS_INVALID_PARAMETER;
    LONG support = 1;
    AccessSettingsValue(DeviceObject, kSettingsRead, NULL, L"ZindelSupport", REG_BINARY, &support, sizeof(support));
    if (support == 0) return STATUS_NOT_SUPPORTED;
    static const ULONG kNodes[] = {kNodeMicSel};
    CZindelParams *object = new (NonPagedPool, kZindelParamsPoolTag) CZindelParams(DeviceObject);
    return CreateStrict(object, Out, Miniport, ControlItem::MicEffectProperty, kNodes, 1);
}

CZindelParams::~CZindelParams() {
    if (m_MicEffect != NULL) m_MicEffect->Release();
}

NTSTATUS CZindelParams::Load(PMINIPORTINTERNAL Miniport) {
    PAGED_CODE();
    IEffectsFilter *filter = FilterOf(Miniport);
    if (filter == NULL) return STATUS_UNSUCCESSFUL;
    const HRESULT hr = filter->CreateMicEffect(reinterpret_cast<PVOID *>(&m_MicEffect));
    if (FAILED(hr) || m_MicEffect == NULL) return FAILED(hr) ? NTSTATUS(hr) : STATUS_UNSUCCESSFUL;

    LONG value = LONG(m_Mode);
    ReadSetting(L"MicEffectMode", &value);
    m_Mode = ULONG(value);
    m_MicEffect->SetMode(m_Mode);
    value = LONG(m_Voice);
    ReadSetting(L"ZindelMode", &value);
    m_Voice = ULONG(value);
    m_MicEffect->SetPreset(m_Voice);
    ReadSetting(L"MicEchoGain", &m_EchoGain);
    m_MicEffect->SetEchoGain(m_EchoGain);
    struct {
        PCWSTR Name;
        UCHAR *Switch;
    } switches[] = {{L"EnableZindel", &m_VoiceOn}, {L"EnableMicEcho", &m_EchoOn}, {L"EnableMicEffect", &m_EffectOn}};
    for (auto &s : switches) {
        LONG stored = 0;
        ReadSetting(s.Name, &stored);
        *s.Switch = stored != 0 ? 1 : 0;
    }
    ApplyActive();
    return STATUS_SUCCESS;
}

NTSTATUS CZindelParams::ApplyActive() {
    m_Active = m_EffectOn && (m_Mode == kMicEffectModeVoiceChanger ? m_VoiceOn : m_EchoOn) ? 1 : 0;
    return NTSTATUS(m_MicEffect->Enable(m_Active));
}

NTSTATUS CZindelParams::SetSwitch(LONG Item, UCHAR On) {
    UCHAR *target = Item == kMicEffectEnable ? &m_EffectOn : Item == kMicEffectEchoEnable ? &m_EchoOn : &m_VoiceOn;
    PCWSTR name = Item == kMicEffectEnable       ? L"EnableMicEffect"
                  : Item == kMicEffectEchoEnable ? L"EnableMicEcho"
                                                 : L"EnableZindel";
    *target = On;
    AccessSettingsValue(m_DeviceObject, kSettingsWrite, NULL, name, REG_BINARY, target, 1);
    return ApplyActive();
}

NTSTATUS CZindelParams::Set(PVOID Value, ULONG Size, PPCPROPERTY_REQUEST) {
    PAGED_CODE();
    // A 4-byte value pauses or resumes the input-monitor stream, which this object is never given.
    if (Size == sizeof(ULONG)) return STATUS_SUCCESS;
    if (Value == NULL || Size < sizeof(MicEffectRecord)) return STATUS_UNSUCCESSFUL;
    MicEffectRecord record;
    RtlCopyMemory(&record, Value, sizeof(record));
    if (record.Item < 0) {
        m_Selector = record;
        return STATUS_SUCCESS;
    }
    switch (record.Item) {
        case kMicEffectEnable:
        case kMicEffectEchoEnable:
        case kMicEffectVoiceEnable:
            return SetSwitch(record.Item, UCHAR(record.Value & 0xFF) != 0 ? 1 : 0);
        case kMicEffectMode:
            // The active switch follows the mode only at the next switch change.
            m_Mode = record.Value;
            WriteSetting(L"MicEffectMode", LONG(m_Mode));
            m_MicEffect->SetMode(m_Mode == kMicEffectModeVoiceChanger ? kMicEffectModeVoiceChanger
                                                                      : kMicEffectModeEcho);
            if (m_Mode == kMicEffectModeVoiceChanger) {
                m_MicEffect->SetPreset(m_Voice);
            } else {
                m_MicEffect->SetEchoGain(m_EchoGain);
            }
            return STATUS_SUCCESS;
        case kMicEffectEchoGain:
            m_EchoGain = LONG(record.Value);
            WriteSetting(L"MicEchoGain", m_EchoGain);
            if (m_Mode == kMicEffectModeEcho) m_MicEffect->SetEchoGain(m_EchoGain);
            return STATUS_SUCCESS;
        case kMicEffectVoice:
            m_Voice = record.Value;
            WriteSetting(L"ZindelMode", LONG(m_Voice));
            if (m_Mode == kMicEffectModeVoiceChanger) m_MicEffect->SetPreset(m_Voice);
            return STATUS_SUCCESS;
        default:
            return STATUS_INVALID_PARAMETER;
    }
}

NTSTATUS CZindelParams::Get(PVOID Value, ULONG Size, PPCPROPERTY_REQUEST Request) {
    PAGED_CODE();
    if (Value == NULL || Size < sizeof(MicEffectRecord)) return STATUS_UNSUCCESSFUL;
    MicEffectRecord *out = static_cast<MicEffectRecord *>(Value);
    if (m_Selector.Item < 0) {
        m_Selector.Item = LONG(ULONG(m_Selector.Item) & ~kSelectorSign);
        *out = m_Selector;
    }
    PUCHAR byteValue = reinterpret_cast<PUCHAR>(&out->Value);
    switch (out->Item) {
        case kMicEffectEnable:
            *byteValue = m_EffectOn;
            break;
        case kMicEffectMode:
            out->Value = m_Mode;
            break;
        case kMicEffectEchoEnable:
            *byteValue = m_EchoOn;
            break;
        case kMicEffectEchoGain:
            out->Value = ULONG(m_EchoGain);
            break;
        case kMicEffectVoice:
            out->Value = m_Voice;
            break;
        case kMicEffectVoiceEnable:
            *byteValue = m_VoiceOn;
            break;
        default:
            return STATUS_INVALID_PARAMETER;
    }
    if (Request != NULL) Request->ValueSize = sizeof(MicEffectRecord);
    return STATUS_SUCCESS;
}

NTSTATUS CZindelParams::SetValues(LONG *Left, LONG *, ULONG ControlId) {
    return StoreNodeValue(m_NodeValues, Left, ControlId);
}

// Capture path.
NTSTATUS CZindelParams::Process(PVOID Data, ULONG Frames) {
    if (m_Active) m_MicEffect->Process16(static_cast<PSHORT>(Data), LONG(Frames), 1);
    return STATUS_SUCCESS;
}

// ---- Vocal effects ---------------------------------------------------------------------------------

NTSTATUS CMelbrinParams::Create(IDspObject **Out, PMINIPORTINTERNAL Miniport, PDEVICE_OBJECT DeviceObject, ULONG) {
    PAGED_CODE();
    if (Out == NULL) return STATUS_INVALID_PARAMETER;
    *Out = NULL;
    if (Miniport == NULL) return STATUS_INVALID_PARAMETER;
    static const ULONG kNodes[] = {kNodeMicSel};
    CMelbrinParams *object = new (NonPagedPool, kMelbrinParamsPoolTag) CMelbrinParams(DeviceObject);
    return CreateStrict(object, Out, Miniport, ControlItem::MelbrinProperty, kNodes, 1);
}

CMelbrinParams::~CMelbrinParams() {
    if (m_VocalEffect != NULL) m_VocalEffect->Release();
}

NTSTATUS CMelbrinParams::Load(PMINIPORTINTERNAL Miniport) {
    PAGED_CODE();
    m_Miniport = Miniport;
    IEffectsFilter *filter = FilterOf(Miniport);
    if (filter == NULL) return STATUS_UNSUCCESSFUL;
    const HRESULT hr = filter->CreateVocalEffect(reinterpret_cast<PVOID *>(&m_VocalEffect));
    if (hr != S_OK || m_VocalEffect == NULL) return hr != S_OK ? NTSTATUS(hr) : STATUS_UNSUCCESSFUL;
    RtlZeroMemory(m_Param, sizeof(m_Param));
    RtlZeroMemory(m_Environment, sizeof(m_Environment));
    RtlZeroMemory(m_VoiceChanger, sizeof(m_VoiceChanger));
    AccessSettingsValue(m_DeviceObject, kSettingsRead, NULL, L"MelbrinParam", REG_BINARY, m_Param, sizeof(m_Param));
    // Word 1, the monitoring mode, waits for the first client.
    m_VocalEffect->EnableEnvironment(m_Param[0]);
    m_VocalEffect->EnableFilter(m_Param[2]);
    m_VocalEffect->SetFilterPreset(LONG(m_Param[3]));
    m_VocalEffect->EnableKeyShift(m_Param[4]);
    m_VocalEffect->SetKeyShiftPreset(LONG(m_Param[5]));
    m_VocalEffect->EnableEcho(m_Param[6]);
    m_VocalEffect->SetEchoGain(LONG(m_Param[7]));
    return STATUS_SUCCESS;
}

void CMelbrinParams::Persist() {
    AccessSettingsValue(m_DeviceObject, kSettingsWrite, NULL, L"MelbrinParam", REG_BINARY, m_Param, sizeof(m_Param));
}

BOOLEAN CMelbrinParams::AnyEnvironmentClient() const {
    for (const Client &c : m_Environment)
        if (c.Active) return TRUE;
    return FALSE;
}

NTSTATUS CMelbrinParams::Set(PVOID Value, ULONG Size, PPCPROPERTY_REQUEST) {
    PAGED_CODE();
    if (Size == sizeof(ULONG)) return STATUS_SUCCESS;
    if (Value == NULL || Size < sizeof(MelbrinItemRecord)) return STATUS_UNSUCCESSFUL;
    MelbrinItemRecord record;
    RtlCopyMemory(&record, Value, sizeof(record));
    if (record.Item < 0) {
        m_Selector = record;
        return STATUS_SUCCESS;
    }
    const ULONG *v = record.Values;
    switch (record.Item) {
        case kMelbrinEnvironment:
            m_Param[0] = v[0];
            Persist();
            return NTSTATUS(m_VocalEffect->EnableEnvironment(v[0]));
        case kMelbrinMonitorMode:
            return SetMonitorMode(v[0]);
        case kMelbrinFilter:
            m_Param[2] = v[0];
            m_Param[3] = v[1];
            Persist();
            m_VocalEffect->EnableFilter(v[0]);
            m_VocalEffect->SetFilterPreset(LONG(v[1]));
            return STATUS_SUCCESS;
        case kMelbrinKeyShift:
            m_Param[4] = v[0];
            m_Param[5] = v[1];
            Persist();
            m_VocalEffect->EnableKeyShift(v[0]);
            m_VocalEffect->SetKeyShiftPreset(LONG(v[1]));
            return STATUS_SUCCESS;
        case kMelbrinEcho:
            m_Param[6] = v[0];
            m_Param[7] = v[1];
            Persist();
            m_VocalEffect->EnableEcho(v[0]);
            return NTSTATUS(m_VocalEffect->SetEchoGain(LONG(v[1])));
        case kMelbrinClient:
            return ChangeClient(v[0], (ULONGLONG(v[2]) << 32) | v[1]);
        default:
            return STATUS_INVALID_PARAMETER;
    }
}

NTSTATUS CMelbrinParams::SetMonitorMode(ULONG Mode) {
    IMiniportHookControl *hook = NULL;
    if (FAILED(m_Miniport->QueryInterface(IID_IMiniportHookControl, reinterpret_cast<PVOID *>(&hook))) || hook == NULL)
        return STATUS_UNSUCCESSFUL;
    m_Param[1] = Mode;
    Persist();
    hook->SetMonitorMode(AnyEnvironmentClient() ? (m_Param[1] == 1 ? 1 : 0) : 2);
    hook->Release();
    return STATUS_SUCCESS;
}

NTSTATUS CMelbrinParams::ChangeClient(ULONG Operation, ULONGLONG Key) {
    IMiniportHookControl *hook = NULL;
    if (FAILED(m_Miniport->QueryInterface(IID_IMiniportHookControl, reinterpret_cast<PVOID *>(&hook))) || hook == NULL)
        return STATUS_UNSUCCESSFUL;
    const LONG environmentState = m_Param[1] != 0 ? 1 : 0;
    switch (Operation) {
        case kMelbrinOpenEnvironmentClient:
            for (Client &c : m_Environment) {
                if (c.Key != 0) continue;
                c.Key = Key;
                c.Active = 1;
                m_VocalEffect->SetMode(kVocalModeEnvironment, Key);
                hook->SetMonitorMode(environmentState);
                break;
            }
            break;
        case kMelbrinOpenVoiceChangerClient:
            for (ULONG i = 0; i < kClientSlots; ++i) {
                if (m_VoiceChanger[i].Key != 0) continue;
                m_VoiceChanger[i].Key = Key;
                m_VoiceChanger[i].Active = 1;
                // An environment client at the same place keeps the effect.
                if (!m_Environment[i].Active) m_VocalEffect->SetMode(kVocalModeVoiceChanger, Key);
                hook->SetMonitorMode(2);
                break;
            }
            break;
        case kMelbrinCloseClient:
            for (ULONG i = 0; i < kClientSlots; ++i) {
                if (m_Environment[i].Key == Key) {
                    m_Environment[i] = Client{};
                    if (m_VoiceChanger[i].Active) {
                        m_VocalEffect->SetMode(kVocalModeVoiceChanger, m_VoiceChanger[i].Key);
                    } else {
                        m_VocalEffect->SetMode(kVocalModeEcho, 0);
                    }
                    hook->SetMonitorMode(2);
                    break;
                }
                if (m_VoiceChanger[i].Key == Key) {
                    m_VoiceChanger[i] = Client{};
                    if (m_Environment[i].Active) {
                        m_VocalEffect->SetMode(kVocalModeEnvironment, m_Environment[i].Key);
                        hook->SetMonitorMode(environmentState);
                    } else {
                        m_VocalEffect->SetMode(kVocalModeEcho, 0);
                        hook->SetMonitorMode(2);
                    }
                    break;
                }
            }
            break;
        default:
            break;
    }
    hook->Release();
    return STATUS_SUCCESS;
}

NTSTATUS CMelbrinParams::Get(PVOID Value, ULONG Size, PPCPROPERTY_REQUEST Request) {
    PAGED_CODE();
    if (Value == NULL || Size < sizeof(MelbrinItemRecord)) return STATUS_UNSUCCESSFUL;
    MelbrinItemRecord *out = static_cast<MelbrinItemRecord *>(Value);
    if (m_Selector.Item < 0) {
        m_Selector.Item = LONG(ULONG(m_Selector.Item) & ~kSelectorSign);
        *out = m_Selector;
    }
    switch (out->Item) {
        case kMelbrinEnvironment:
            out->Values[0] = m_Param[0];
            break;
        case kMelbrinMonitorMode:
            out->Values[0] = m_Param[1];
            break;
        case kMelbrinFilter:
        case kMelbrinKeyShift:
        case kMelbrinEcho: {
            const ULONG first = 2 * ULONG(out->Item - kMelbrinFilter) + 2;
            out->Values[0] = m_Param[first];
            out->Values[1] = m_Param[first + 1];
            break;
        }
        default:
            return STATUS_INVALID_PARAMETER;
    }
    if (Request != NULL) Request->ValueSize = sizeof(MelbrinItemRecord);
    return STATUS_SUCCESS;
}

NTSTATUS CMelbrinParams::SetValues(LONG *Left, LONG *, ULONG ControlId) {
    return StoreNodeValue(m_NodeValues, Left, ControlId);
}

// Capture path.
NTSTATUS CMelbrinParams::Process(PVOID Data, ULONG Frames) {
    m_VocalEffect->Process16(static_cast<PSHORT>(Data), LONG(Frames), 1);
    return STATUS_SUCCESS;
}
