#include "effect_settings_params.h"

#include "settings_store.h"

namespace {

// Speakers in channel-mask order -> engine channel; the LFE (3) has no size.
constexpr LONG kNoChannel = -1;
constexpr LONG kEngineChannelOfSpeaker[8] = {0, 1, 4, kNoChannel, 2, 3, 6, 7};
constexpr ULONG kWholeGroup = 8;

NTSTATUS StatusOf(HRESULT Result) {
    return NTSTATUS(Result);
}

// The filter's interface Iid into *Interface (counted), or null.
template <class T>
void QueryFilter(PMINIPORTINTERNAL Miniport, REFIID Iid, T **Interface) {
    *Interface = NULL;
    IEffectsFilter *filter = NULL;
    if (!NT_SUCCESS(Miniport->GetEffectsFilter(&filter)) || filter == NULL) return;
    if (FAILED(filter->QueryInterface(Iid, reinterpret_cast<void **>(Interface)))) *Interface = NULL;
}

}  // namespace

// ---- Neo decoder -----------------------------------------------------------------------------------

NTSTATUS CNeoParams::Create(IDspObject **Out, PMINIPORTINTERNAL Miniport, PDEVICE_OBJECT DeviceObject, ULONG) {
    PAGED_CODE();
    if (Out == NULL) return STATUS_INVALID_PARAMETER;
    *Out = NULL;
    if (Miniport == NULL) return STATUS_INVALID_PARAMETER;
    CNeoParams *object = new (NonPagedPool, kNeoParamsPoolTag) CNeoParams(DeviceObject);
    return CreateTolerant(object, Out, Miniport, kNeoPropertyItem, NULL, 0);
}

CNeoParams::~CNeoParams() {
    if (m_Decoder != NULL) m_Decoder->Release();
}

NTSTATUS CNeoParams::Load(PMINIPORTINTERNAL Miniport) {
    PAGED_CODE();
    QueryFilter(Miniport, IID_INeoDecoder, &m_Decoder);
    if (m_Decoder == NULL) return STATUS_UNSUCCESSFUL;
    m_Record.Switch = 0;
    m_Record.Mode = 1;
    m_Record.CentreGain = 0.5f;
    m_Record.Dimension = 7;
    // A stored record holds the mode too and wins over the older mode value.
    AccessSettingsValue(m_DeviceObject, kSettingsRead, NULL, L"NeoDecodeMode", REG_BINARY, &m_Record.Mode, 4);
    AccessSettingsValue(m_DeviceObject, kSettingsRead, NULL, L"NeoParam", REG_BINARY, &m_Record, sizeof(m_Record));
    return StatusOf(m_Decoder->SetParams(&m_Record));
}

NTSTATUS CNeoParams::Set(PVOID Value, ULONG Size, PPCPROPERTY_REQUEST) {
    PAGED_CODE();
    if (Value == NULL || Size < sizeof(NeoParam) || m_Decoder == NULL) return STATUS_UNSUCCESSFUL;
    NeoParam record;
    RtlCopyMemory(&record, Value, sizeof(record));
    const HRESULT hr = m_Decoder->SetParams(&record);
    if (SUCCEEDED(hr)) {
        m_Record = record;
        AccessSettingsValue(m_DeviceObject, kSettingsWrite, NULL, L"NeoParam", REG_BINARY, &m_Record, sizeof(m_Record));
    }
    return StatusOf(hr);
}

NTSTATUS CNeoParams::Get(PVOID Value, ULONG Size, PPCPROPERTY_REQUEST Request) {
    PAGED_CODE();
    if (Value == NULL || Size < sizeof(NeoParam)) return STATUS_UNSUCCESSFUL;
    RtlCopyMemory(Value, &m_Record, sizeof(m_Record));
    if (Request != NULL) Request->ValueSize = sizeof(m_Record);
    return STATUS_SUCCESS;
}

// ---- Bass management -------------------------------------------------------------------------------

NTSTATUS CBassManagementParams::Create(IDspObject **Out, PMINIPORTINTERNAL Miniport, PDEVICE_OBJECT DeviceObject,
                                       ULONG) {
    PAGED_CODE();
    if (Out == NULL) return STATUS_INVALID_PARAMETER;
    *Out = NULL;
    if (Miniport == NULL) return STATUS_INVALID_PARAMETER;
    CBassManagementParams *object = new (NonPagedPool, kBassParamsPoolTag) CBassManagementParams(DeviceObject);
    return CreateTolerant(object, Out, Miniport, kBassParamsPropertyItem, NULL, 0);
}

CBassManagementParams::~CBassManagementParams() {
    if (m_Bass != NULL) m_Bass->Release();
}

NTSTATUS CBassManagementParams::Load(PMINIPORTINTERNAL Miniport) {
    PAGED_CODE();
    QueryFilter(Miniport, IID_IBassManagement, &m_Bass);
    if (m_Bass == NULL) return STATUS_UNSUCCESSFUL;
    // Off at 120 Hz, as the miniport's load of the effect settings starts them: that load runs
    // first and writes both back, so the object and the engine always agree with it.
    m_Switch = 0;
    m_Crossover = 120;
    m_SpeakerSize = 0;
    m_Compensation = 1;
    m_CentreDelay = 5;
    m_SideDelay = 15;
    m_BackDelay = 15;
    ReadSetting(L"BassManagement", &m_Switch);
    m_Bass->SetBassManagement(ULONG(m_Switch), 0);
    ReadSetting(L"BassCornerFrequency", &m_Crossover);
    m_Bass->SetCrossoverFrequency(ULONG(m_Crossover));
    ReadSetting(L"SpeakerSize", &m_SpeakerSize);
    for (ULONG speaker = 0; speaker < 8; ++speaker) {
        if (kEngineChannelOfSpeaker[speaker] == kNoChannel) continue;
        m_Bass->SetSpeakerSize(ULONG(kEngineChannelOfSpeaker[speaker]), (ULONG(m_SpeakerSize) >> speaker) & 1);
    }
    ReadSetting(L"SpeakerCompensation", &m_Compensation);
    m_Bass->SetSpeakerCompensation(ULONG(m_Compensation));
    ReadSetting(L"CenterDelay", &m_CentreDelay);
    ReadSetting(L"LsRsDelay", &m_SideDelay);
    ReadSetting(L"LbRbDelay", &m_BackDelay);
    m_Bass->SetDelays(ULONG(m_CentreDelay), ULONG(m_SideDelay), ULONG(m_BackDelay));
    return STATUS_SUCCESS;
}

NTSTATUS CBassManagementParams::SetGroup0(const BassParamsRecord &Record) {
    if (Record.Item == LONG(kWholeGroup)) {
        if (SUCCEEDED(m_Bass->SetBassManagement(Record.Value, 0))) {
            m_Switch = LONG(Record.Value);
            WriteSetting(L"BassManagement", m_Switch);
        }
        if (SUCCEEDED(m_Bass->SetCrossoverFrequency(Record.SecondValue))) {
            m_Crossover = LONG(Record.SecondValue);
            WriteSetting(L"BassCornerFrequency", m_Crossover);
        }
        return STATUS_SUCCESS;
    }
    if (Record.Item < 0 || Record.Item > 7 || kEngineChannelOfSpeaker[Record.Item] == kNoChannel)
        return STATUS_INVALID_PARAMETER;
    const HRESULT hr = m_Bass->SetSpeakerSize(ULONG(kEngineChannelOfSpeaker[Record.Item]), Record.Value);
    if (FAILED(hr)) return StatusOf(hr);
    const LONG bit = LONG(1) << Record.Item;
    m_SpeakerSize = Record.Value != 0 ? (m_SpeakerSize | bit) : (m_SpeakerSize & ~bit);
    WriteSetting(L"SpeakerSize", m_SpeakerSize);
    return StatusOf(hr);
}

NTSTATUS CBassManagementParams::SetGroup1(const BassParamsRecord &Record) {
    switch (Record.Item) {
        case 2:
            m_CentreDelay = LONG(Record.Value);
            break;
        case 4:
        case 5:
            m_SideDelay = LONG(Record.Value);
            break;
        case 6:
        case 7:
            m_BackDelay = LONG(Record.Value);
            break;
        case kWholeGroup: {
            const HRESULT hr = m_Bass->SetSpeakerCompensation(Record.Value);
            if (SUCCEEDED(hr)) {
                m_Compensation = LONG(Record.Value);
                WriteSetting(L"SpeakerCompensation", m_Compensation);
            }
            return StatusOf(hr);
        }
        default:
            return STATUS_INVALID_PARAMETER;
    }
    const HRESULT hr = m_Bass->SetDelays(ULONG(m_CentreDelay), ULONG(m_SideDelay), ULONG(m_BackDelay));
    if (FAILED(hr)) return StatusOf(hr);
    WriteSetting(L"CenterDelay", m_CentreDelay);
    WriteSetting(L"LsRsDelay", m_SideDelay);
    WriteSetting(L"LbRbDelay", m_BackDelay);
    return StatusOf(hr);
}

NTSTATUS CBassManagementParams::Set(PVOID Value, ULONG Size, PPCPROPERTY_REQUEST) {
    PAGED_CODE();
    if (Value == NULL || Size < sizeof(BassParamsRecord)) return STATUS_UNSUCCESSFUL;
    BassParamsRecord record;
    RtlCopyMemory(&record, Value, sizeof(record));
    if (record.Item < 0) {
        m_Selector = record;
        m_SelectorPending = 1;
        return STATUS_SUCCESS;
    }
    if (record.Group > 1) return STATUS_INVALID_PARAMETER;
    if (m_Bass == NULL) {
        // Items outside the lists are refused as such even without the engine.
        const BOOLEAN known =
            record.Item == LONG(kWholeGroup) ||
            (record.Group == 0 ? (record.Item <= 7 && kEngineChannelOfSpeaker[record.Item] != kNoChannel)
                               : (record.Item == 2 || (record.Item >= 4 && record.Item <= 7)));
        return known ? STATUS_UNSUCCESSFUL : STATUS_INVALID_PARAMETER;
    }
    return record.Group == 0 ? SetGroup0(record) : SetGroup1(record);
}

NTSTATUS CBassManagementParams::Get(PVOID Value, ULONG Size, PPCPROPERTY_REQUEST Request) {
    PAGED_CODE();
    if (Value == NULL || Size < sizeof(BassParamsRecord) || !m_SelectorPending) return STATUS_UNSUCCESSFUL;
    BassParamsRecord record = m_Selector;
    record.Item = LONG(ULONG(record.Item) & 0x7FFFFFFFu);
    if (record.Group == 1) {
        switch (record.Item) {
            case 2:
                record.Value = ULONG(m_CentreDelay);
                break;
            case 4:
            case 5:
                record.Value = ULONG(m_SideDelay);
                break;
            case 6:
            case 7:
                record.Value = ULONG(m_BackDelay);
                break;
            case kWholeGroup:
                record.Value = ULONG(m_Compensation);
                break;
            default:
                return STATUS_INVALID_PARAMETER;
        }
    } else if (record.Group == 0) {
        if (record.Item == LONG(kWholeGroup)) {
            record.Value = ULONG(m_Switch);
            record.SecondValue = ULONG(m_Crossover);
        } else if (record.Item <= 7 && kEngineChannelOfSpeaker[record.Item] != kNoChannel) {
            record.Value = (ULONG(m_SpeakerSize) >> record.Item) & 1;
        } else {
            return STATUS_INVALID_PARAMETER;
        }
    } else {
        return STATUS_UNSUCCESSFUL;
    }
    RtlCopyMemory(Value, &record, sizeof(record));
    if (Request != NULL) Request->ValueSize = sizeof(record);
    m_SelectorPending = 0;
    return STATUS_SUCCESS;
}

// ---- Automatic volume ------------------------------------------------------------------------------

NTSTATUS CCalviraParams::Create(IDspObject **Out, PMINIPORTINTERNAL Miniport, PDEVICE_OBJECT DeviceObject, ULONG) {
    PAGED_CODE();
    if (Out == NULL) return STATUS_INVALID_PARAMETER;
    *Out = NULL;
    if (Miniport == NULL) return STATUS_INVALID_PARAMETER;
    CCalviraParams *object = new (NonPagedPool, kCalviraParamsPoolTag) CCalviraParams(DeviceObject);
    return CreateTolerant(object, Out, Miniport, kCalviraPropertyItem, NULL, 0);
}

CCalviraParams::~CCalviraParams() {
    if (m_Calvira != NULL) m_Calvira->Release();
}

NTSTATUS CCalviraParams::Load(PMINIPORTINTERNAL Miniport) {
    PAGED_CODE();
    QueryFilter(Miniport, IID_ICalvira, &m_Calvira);
    if (m_Calvira == NULL) return STATUS_UNSUCCESSFUL;
    m_Value = 0;
    ReadSetting(L"CalviraParams", &m_Value);
    return StatusOf(m_Calvira->SetCalvira(ULONG(m_Value)));
}

NTSTATUS CCalviraParams::Set(PVOID Value, ULONG Size, PPCPROPERTY_REQUEST) {
    PAGED_CODE();
    if (Value == NULL || Size < sizeof(LONG) || m_Calvira == NULL) return STATUS_UNSUCCESSFUL;
    LONG value;
    RtlCopyMemory(&value, Value, sizeof(value));
    if (value == m_Value) return STATUS_UNSUCCESSFUL;
    const HRESULT hr = m_Calvira->SetCalvira(ULONG(value));
    if (FAILED(hr)) return StatusOf(hr);
    m_Value = value;
    WriteSetting(L"CalviraParams", m_Value);
    return StatusOf(hr);
}

NTSTATUS CCalviraParams::Get(PVOID Value, ULONG Size, PPCPROPERTY_REQUEST Request) {
    PAGED_CODE();
    if (Value == NULL || Size < sizeof(LONG)) return STATUS_UNSUCCESSFUL;
    RtlCopyMemory(Value, &m_Value, sizeof(m_Value));
    if (Request != NULL) Request->ValueSize = sizeof(m_Value);
    return STATUS_SUCCESS;
}
