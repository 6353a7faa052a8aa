// CConverterDevice: the manager of the converter path. It owns the converter units, lends the
// analog unit to one converter stream at a time while a user-mode client holds a session, keeps the
// converter's effect settings under "Settings\Conv" and pushes them into the units, and answers
// IOCTL_CONVERTER_MANAGER.
#include "converter_device.h"
#include "miniport_interfaces.h"

#include <stdunk.h>
#include <string.h>

#include "control_nodes.h"
#include "device_extension.h"
#include "klevra_control.h"
#include "settings_store.h"

namespace {

const WCHAR kConvKey[] = L"Conv";
const ULONG kHandlerSlots = 8;
const ULONG kFeatureMatrixDecoder = 0x2;
const ULONG kFeatureVirtualSpeaker = 0x4;
const ULONG kFeatureHeadphone = 0x8;
const ULONG kConvSpeakerHeadphone = 1;
const ULONG kConvSpeakerSpeakers = 4;
const USHORT kFallbackSessionId = 0x7777;
const ULONG kWordRates = 2;
const ULONG kWordFeatures = 6;
const ULONG kWordChannels = 7;
const ULONG kWordDepths = 8;

const ConverterMixerConfig kDefaultMixerConfig = {{3, 0x3FF, 0xF0, 0xF0, 0, 0, 0xE, 0x303, 6, 6, 6, 6, 0}};

struct HandlerSpec {
    ULONG Id;
    ULONG Kind;
};
const HandlerSpec kHandlers[] = {{ControlItem::Pl2xProperty, kHandlerServesItem},
                                 {ControlItem::DolbyHeadphoneProperty, kHandlerServesItem},
                                 {ControlItem::DolbyVirtualSpeakerProperty, kHandlerServesItem},
                                 {ControlItem::CalviraProperty, kHandlerServesItem},
                                 {kNodeMasterVol, kHandlerListensToNode},
                                 {kNodeMasterMute, kHandlerListensToNode}};
static_assert(sizeof(kHandlers) / sizeof(kHandlers[0]) <= kHandlerSlots, "handler slots");

class CConverterDevice : public IConverterManager,
                         public IAdapterPowerManagement,
                         public IConverterSettings,
                         public CUnknown {
public:
    DECLARE_STD_UNKNOWN();
    CConverterDevice() : CUnknown(NULL) {
        // The units' timer-driven copy runs every 2 ms.
        ExSetTimerResolution(20000, TRUE);
        m_ResolutionHeld = TRUE;
    }
    ~CConverterDevice() override;

    NTSTATUS Init(PADAPTERCOMMON AdapterCommon, IMiniportInternal *MiniportInternal, ULONG DeviceIndex,
                  PKMUTEX MainMutex);
    NTSTATUS Request(PUCHAR Buffer, ULONG Length, PFILE_OBJECT Client);
    void ReleaseClient(PFILE_OBJECT Client);

    // IConverterManager
    STDMETHODIMP_(NTSTATUS) GetMixerConfig(ConverterMixerConfig *Config) override;
    STDMETHODIMP_(NTSTATUS) CheckFormat(BOOLEAN Capture, const WAVEFORMATEX *Format) override;
    STDMETHODIMP_(ULONG) FreeUnitCount() override;
    STDMETHODIMP_(NTSTATUS) AcquireUnit(const ConverterUnitRequest *Request, PCONVERTERUNIT *Unit) override;
    STDMETHODIMP_(NTSTATUS) ReleaseUnit(PCONVERTERUNIT Unit) override;

    // IAdapterPowerManagement
    STDMETHODIMP_(void) PowerChangeState(POWER_STATE NewState) override;
    STDMETHODIMP_(NTSTATUS) QueryPowerChangeState(POWER_STATE NewStateQuery) override;
    STDMETHODIMP_(NTSTATUS) QueryDeviceCapabilities(PDEVICE_CAPABILITIES PowerDeviceCaps) override;

    // IConverterSettings
    STDMETHODIMP_(NTSTATUS) HeadphoneParam(ULONG Verb, DolbyHeadphone *Record) override;
    STDMETHODIMP_(NTSTATUS) VirtualSpeakerParam(ULONG Verb, DolbyVirtualSpeaker *Record) override;
    STDMETHODIMP_(NTSTATUS) MatrixDecoderParam(ULONG Verb, Pl2xParam *Record) override;
    STDMETHODIMP_(NTSTATUS) CalviraParam(ULONG Verb, PULONG Value) override;
    STDMETHODIMP_(NTSTATUS) ChannelLevelParam(ULONG Verb, ChannelLevelRecord *Record) override;

private:
    void LoadSettings();
    NTSTATUS RegisterHandlers();
    void Cleanup();
    NTSTATUS ReadConv(PCWSTR Name, PVOID Data, ULONG Size) {
        return AccessSettingsValue(m_DeviceObject, kSettingsRead, kConvKey, Name, REG_BINARY, Data, Size);
    }
    NTSTATUS WriteConv(PCWSTR Name, PVOID Data, ULONG Size) {
        return AccessSettingsValue(m_DeviceObject, kSettingsWrite, kConvKey, Name, REG_BINARY, Data, Size);
    }
    void WriteConvSpeaker(ULONG Value) {
        m_ConvSpeaker = Value;
        WriteConv(L"ConvSpeaker", &m_ConvSpeaker, sizeof(m_ConvSpeaker));
    }
    bool HasFeature(ULONG Bit) const { return (m_MixerConfig.Word[kWordFeatures] & Bit) != 0; }
    static bool ValidVerb(ULONG Verb) { return Verb == kConverterGet || Verb == kConverterSet; }

    NTSTATUS OpenSession(PUCHAR Buffer, const ConverterRequestHeader &Header, PFILE_OBJECT Client);
    NTSTATUS CloseSession(const ConverterRequestHeader &Header, PFILE_OBJECT Client);
    NTSTATUS EntryCommand(PUCHAR Buffer, ULONG Length, const ConverterRequestHeader &Header, PFILE_OBJECT Client);
    NTSTATUS CloseAll(PFILE_OBJECT Client);
    NTSTATUS Speed(PUCHAR Buffer, const ConverterRequestHeader &Header);
    // Under m_SessionMutex: whether Client opened the open session and calls from its process.
    bool OwnsSession(PFILE_OBJECT Client) const {
        return m_SessionId != 0 && Client != NULL && Client == m_SessionOwner &&
               PsGetCurrentProcess() == m_SessionProcess;
    }
    USHORT DrawSessionId();
    // Under m_SessionMutex: unmaps every entry's block and closes the session.
    void EndSession();

    PDEVICE_OBJECT m_DeviceObject;
    IMiniportInternal *m_MiniportInternal;  // not referenced
    PADAPTERCOMMON m_AdapterCommon;         // referenced
    KSPIN_LOCK m_UnitLock;
    PKMUTEX m_MainMutex;
    KMUTEX m_SessionMutex;
    PCONVERTERUNIT m_Units[kConverterUnitCount];
    PCONVERTERSETTINGS m_UnitSettings[kConverterUnitCount];
    ConverterEntry m_Entries[kConverterUnitCount];
    ULONG m_UnitInUse[kConverterUnitCount];
    PPERIODICTIMER m_Timer;  // referenced
    ULONG m_PowerState;
    ULONG m_Initialised;
    ULONG m_ConvSpeaker;
    PDSPOBJECT m_Handlers[kHandlerSlots];
    ConverterMixerConfig m_MixerConfig;
    ULONG m_DeviceIndex;
    USHORT m_EntryCount;
    volatile USHORT m_SessionId;
    // The file object and process of the client that opened the session; NULL for the session that
    // "VirtConnID" opens at start, which no client holds until one opens a session of its own.
    PFILE_OBJECT m_SessionOwner;  // not referenced: its clean-up ends the session first
    PEPROCESS m_SessionProcess;
    ULONG m_SessionSeed;
    ULONG m_ConvSpeed;
    DolbyHeadphone m_Headphone;
    DolbyVirtualSpeaker m_VirtualSpeaker;
    Pl2xParam m_MatrixDecoder;
    ULONG m_Calvira;
    ChannelLevelRecord m_ChannelLevels[2];
    BOOLEAN m_ResolutionHeld;
    BOOLEAN m_Published;
};

NTSTATUS CConverterDevice::NonDelegatingQueryInterface(REFIID InterfaceId, PVOID *Interface) {
    return QueryObjectFaces(
        InterfaceId, Interface, InterfaceFace{&IID_IConverterManager, PVOID(static_cast<IConverterManager *>(this))},
        InterfaceFace{&IID_IAdapterPowerManagement, PVOID(static_cast<IAdapterPowerManagement *>(this))},
        InterfaceFace{&IID_IConverterSettings, PVOID(static_cast<IConverterSettings *>(this))});
}

NTSTATUS CConverterDevice::Init(PADAPTERCOMMON AdapterCommon, IMiniportInternal *MiniportInternal,
                                ULONG DeviceIndex, PKMUTEX MainMutex) {
    PAGED_CODE();
    NTSTATUS ntStatus = STATUS_SUCCESS;
    m_PowerState = 1;
    if (m_Initialised || AdapterCommon == NULL || MiniportInternal == NULL || MainMutex == NULL)
        return STATUS_UNSUCCESSFUL;
    KeInitializeMutex(&m_SessionMutex, 0);
    KeInitializeSpinLock(&m_UnitLock);
    m_MiniportInternal = MiniportInternal;
    m_MainMutex = MainMutex;
    m_AdapterCommon = AdapterCommon;
    m_AdapterCommon->AddRef();
    m_DeviceIndex = DeviceIndex;
    m_DeviceObject = AdapterCommon->GetDeviceObject();
    m_ConvSpeed = 2;
    m_ConvSpeaker = kConvSpeakerHeadphone;
    m_SessionSeed = KeQueryPerformanceCounter(NULL).LowPart;

    {
        DeviceExtensionLayout *record = GetDeviceExtensionLayout(m_DeviceObject);
        if (record == NULL || record->Timer == NULL ||
            !NT_SUCCESS(record->Timer->QueryInterface(IID_IPeriodicTimer, reinterpret_cast<PVOID *>(&m_Timer)))) {
            m_Timer = NULL;
            ntStatus = STATUS_UNSUCCESSFUL;
            goto Done;
        }
    }

    m_MixerConfig = kDefaultMixerConfig;
    ReadConv(L"MixerConfig", &m_MixerConfig, sizeof(m_MixerConfig));

    {
        ULONG analog = 1;
        ReadConv(L"AnalogConverter", &analog, sizeof(analog));
        if (analog != 0) {
            ntStatus = CreateConverterCapture(kConverterAnalogUnit, MiniportInternal, AdapterCommon, &m_UnitLock,
                                              MainMutex, m_Timer, DeviceIndex, &m_Entries[kConverterAnalogUnit],
                                              &m_Units[kConverterAnalogUnit]);
            if (!NT_SUCCESS(ntStatus)) goto Done;
            ++m_EntryCount;
        }
        ULONG digital = 1;
        ReadConv(L"DiaitalConverter", &digital, sizeof(digital));
        if (digital != 0) {
            ntStatus = CreateConverterDigitalUnit(kConverterDigitalUnit, MiniportInternal, AdapterCommon,
                                                  &m_UnitLock, MainMutex, m_Timer, DeviceIndex,
                                                  &m_Entries[kConverterDigitalUnit], &m_Units[kConverterDigitalUnit]);
            if (!NT_SUCCESS(ntStatus)) goto Done;
            ++m_EntryCount;
        }
    }
    // Only the analog unit is ever lent.
    m_UnitInUse[kConverterDigitalUnit] = 1;
    for (ULONG i = 0; i < m_EntryCount; ++i) {
        if (m_Units[i] == NULL ||
            !NT_SUCCESS(m_Units[i]->QueryInterface(IID_IConverterSettings, reinterpret_cast<PVOID *>(&m_UnitSettings[i]))))
            m_UnitSettings[i] = NULL;
    }

    LoadSettings();
    ntStatus = RegisterHandlers();
    if (!NT_SUCCESS(ntStatus)) goto Done;

    {
        DeviceExtensionLayout *record = GetDeviceExtensionLayout(m_DeviceObject);
        record->ConverterContext = this;
        record->ConverterHandler = HandleConverterManagerRequest;
        m_Published = TRUE;
    }
    m_Initialised = 1;

Done:
    if (!NT_SUCCESS(ntStatus)) Cleanup();
    return ntStatus;
}

void CConverterDevice::LoadSettings() {
    PAGED_CODE();
    m_Headphone = {0, {0, 0, 0}, 3};
    m_VirtualSpeaker = {0, {0, 0, 0}, 6};
    m_MatrixDecoder = {0, 2, 7, 3, 0};
    m_Calvira = 0;
    for (ULONG kind = 0; kind < 2; ++kind) {
        ChannelLevelRecord &levels = m_ChannelLevels[kind];
        RtlZeroMemory(&levels, sizeof(levels));
        levels.Selector = kind;
        for (float &gain : levels.Value) gain = 1.0f;
    }
    PCONVERTERSETTINGS current = m_UnitSettings[0] != NULL ? m_UnitSettings[0] : m_UnitSettings[1];
    if (current != NULL) {
        current->HeadphoneParam(kConverterGet, &m_Headphone);
        current->VirtualSpeakerParam(kConverterGet, &m_VirtualSpeaker);
        current->MatrixDecoderParam(kConverterGet, &m_MatrixDecoder);
        current->CalviraParam(kConverterGet, &m_Calvira);
        for (ULONG kind = 0; kind < 2; ++kind) {
            ChannelLevelRecord levels = m_ChannelLevels[kind];
            if (NT_SUCCESS(current->ChannelLevelParam(kConverterGet, &levels))) {
                m_ChannelLevels[kind] = levels;
                m_ChannelLevels[kind].Selector = kind;
            }
        }
    }

    m_ConvSpeaker = kConvSpeakerHeadphone;
    ULONG connection = 0;
    ReadConv(L"VirtConnID", &connection, sizeof(connection));
    m_SessionId = USHORT(connection & 0xFFFF);
    ULONG speed = m_ConvSpeed;
    ReadConv(L"ConvSpeed", &speed, sizeof(speed));
    if (speed == 1 || speed == 2) m_ConvSpeed = speed;
    ReadConv(L"ConvSpeaker", &m_ConvSpeaker, sizeof(m_ConvSpeaker));

    DolbyHeadphone headphone = m_Headphone;
    ReadConv(L"DolbyHeadphone", &headphone, sizeof(headphone));
    headphone.Enable = headphone.Enable != 0;
    if (headphone.Room > 3) headphone.Room = 3;
    DolbyVirtualSpeaker speaker = m_VirtualSpeaker;
    ReadConv(L"DolbyVirtualSpeaker", &speaker, sizeof(speaker));
    speaker.Enable = speaker.Enable != 0;
    if (speaker.Mode < 4 || speaker.Mode > 6) speaker.Mode = 6;

    // The record applied last decides which virtualiser the units play.
    if (m_ConvSpeaker == kConvSpeakerHeadphone) {
        VirtualSpeakerParam(kConverterSet, &speaker);
        HeadphoneParam(kConverterSet, &headphone);
    } else {
        HeadphoneParam(kConverterSet, &headphone);
        VirtualSpeakerParam(kConverterSet, &speaker);
    }

    Pl2xParam matrix = m_MatrixDecoder;
    ReadConv(L"Pl2xParam", &matrix, sizeof(matrix));
    MatrixDecoderParam(kConverterSet, &matrix);
    ULONG calvira = m_Calvira;
    ReadConv(L"CalviraParams", &calvira, sizeof(calvira));
    CalviraParam(kConverterSet, &calvira);
}

NTSTATUS CConverterDevice::RegisterHandlers() {
    PAGED_CODE();
    const ULONG count = sizeof(kHandlers) / sizeof(kHandlers[0]);
    for (ULONG i = 0; i < count; ++i) {
        if (!NT_SUCCESS(CreateConverterPropertyHandler(static_cast<IConverterSettings *>(this), kHandlers[i].Id,
                                                       kHandlers[i].Kind, &m_Handlers[i])))
            return STATUS_INSUFFICIENT_RESOURCES;
    }
    for (ULONG i = 0; i < count; ++i) {
        ULONG query[3] = {kHandlerIdentityQuery, 0, 0};
        if (!NT_SUCCESS(m_Handlers[i]->Get(query, sizeof(query), NULL))) continue;
        // Kind 1: a property item of the converter miniport; kind 2: a control node's listener. A
        // handler the miniport had no memory to take would leave its item unanswered.
        if (m_MiniportInternal->RegisterHandler(query[1], m_Handlers[i], query[2] == kHandlerServesItem ? 1 : 0) ==
            STATUS_INSUFFICIENT_RESOURCES)
            return STATUS_INSUFFICIENT_RESOURCES;
    }
    return STATUS_SUCCESS;
}

void CConverterDevice::Cleanup() {
    PAGED_CODE();
    DeviceExtensionLayout *record = m_Published ? GetDeviceExtensionLayout(m_DeviceObject) : NULL;
    if (record != NULL && record->ConverterContext == this) {
        record->ConverterHandler = NULL;
        record->ConverterContext = NULL;
    }
    m_Published = FALSE;
    for (PDSPOBJECT &handler : m_Handlers) {
        if (handler == NULL) continue;
        DetachConverterPropertyHandler(handler);
        handler->Release();
        handler = NULL;
    }
    for (ConverterEntry &entry : m_Entries) RtlZeroMemory(&entry, sizeof(entry));
    for (ULONG i = 0; i < kConverterUnitCount; ++i) {
        if (m_UnitSettings[i] != NULL) m_UnitSettings[i]->Release();
        m_UnitSettings[i] = NULL;
        if (m_Units[i] != NULL) m_Units[i]->Release();
        m_Units[i] = NULL;
    }
    if (m_Timer != NULL) m_Timer->Release();
    m_Timer = NULL;
    m_Initialised = 0;
}

CConverterDevice::~CConverterDevice() {
    PAGED_CODE();
    if (m_ResolutionHeld) ExSetTimerResolution(0, FALSE);
    m_ResolutionHeld = FALSE;
    Cleanup();
    if (m_AdapterCommon != NULL) m_AdapterCommon->Release();
    m_AdapterCommon = NULL;
}

// ---- IConverterManager

NTSTATUS CConverterDevice::GetMixerConfig(ConverterMixerConfig *Config) {
    if (Config == NULL) return STATUS_UNSUCCESSFUL;
    *Config = m_MixerConfig;
    return STATUS_SUCCESS;
}

NTSTATUS CConverterDevice::CheckFormat(BOOLEAN, const WAVEFORMATEX *Format) {
    if (Format == NULL) return STATUS_UNSUCCESSFUL;
    ULONG rateBit = 0;
    switch (Format->nSamplesPerSec) {
        case 44100:
            rateBit = 0x10;
            break;
        case 48000:
            rateBit = 0x20;
            break;
        case 96000:
            rateBit = 0x40;
            break;
        case 192000:
            rateBit = 0x80;
            break;
        default:
            return STATUS_UNSUCCESSFUL;
    }
    if ((m_MixerConfig.Word[kWordRates] & rateBit) == 0) return STATUS_UNSUCCESSFUL;
    const ULONG channelMask = m_MixerConfig.Word[kWordChannels];
    switch (Format->nChannels) {
        case 2:
            break;
        case 4:
            if ((channelMask & 0xC) == 0) return STATUS_UNSUCCESSFUL;
            break;
        case 6:
            if ((channelMask & 0x30) == 0) return STATUS_UNSUCCESSFUL;
            break;
        case 8:
            if ((channelMask & 0xC0) == 0) return STATUS_UNSUCCESSFUL;
            break;
        default:
            return STATUS_UNSUCCESSFUL;
    }
    ULONG depthBit = 0;
    switch (Format->wBitsPerSample) {
        case 16:
            depthBit = 0x2;
            break;
        case 24:
            depthBit = 0x4;
            break;
        case 32:
            depthBit = 0x8;
            break;
        default:
            return STATUS_UNSUCCESSFUL;
    }
    return (m_MixerConfig.Word[kWordDepths] & depthBit) != 0 ? STATUS_SUCCESS : STATUS_UNSUCCESSFUL;
}

ULONG CConverterDevice::FreeUnitCount() {
    if (m_SessionId == 0) return 0;
    ULONG free = 0;
    for (ULONG i = 0; i < kConverterUnitCount; ++i) {
        if (m_Units[i] != NULL && m_UnitInUse[i] == 0) ++free;
    }
    return free;
}

NTSTATUS CConverterDevice::AcquireUnit(const ConverterUnitRequest *Request, PCONVERTERUNIT *Unit) {
    PAGED_CODE();
    if (Unit == NULL) return STATUS_UNSUCCESSFUL;
    *Unit = NULL;
    PCONVERTERUNIT unit = m_Units[kConverterAnalogUnit];
    if (Request == NULL || m_SessionId == 0 || unit == NULL || m_UnitInUse[kConverterAnalogUnit] != 0)
        return STATUS_UNSUCCESSFUL;
    if (!NT_SUCCESS(unit->Open(m_ConvSpeed, &Request->Format))) return STATUS_UNSUCCESSFUL;
    unit->AddRef();
    m_UnitInUse[kConverterAnalogUnit] = 1;
    *Unit = unit;
    return STATUS_SUCCESS;
}

NTSTATUS CConverterDevice::ReleaseUnit(PCONVERTERUNIT Unit) {
    PAGED_CODE();
    for (ULONG i = 0; i < kConverterUnitCount; ++i) {
        if (Unit != NULL && m_UnitInUse[i] != 0 && m_Units[i] == Unit) {
            m_Units[i]->Close();
            m_UnitInUse[i] = 0;
            break;
        }
    }
    return STATUS_SUCCESS;
}

// ---- IAdapterPowerManagement

void CConverterDevice::PowerChangeState(POWER_STATE NewState) {
    PAGED_CODE();
    const ULONG state = ULONG(NewState.DeviceState);
    if (state == m_PowerState || state < 1 || state > 4) return;
    m_PowerState = state;
    // One request held while working, so the periodic copy keeps its 2 ms.
    if (state == 1 && !m_ResolutionHeld) {
        ExSetTimerResolution(20000, TRUE);
        m_ResolutionHeld = TRUE;
    } else if (state != 1 && m_ResolutionHeld) {
        ExSetTimerResolution(0, FALSE);
        m_ResolutionHeld = FALSE;
    }
}

NTSTATUS CConverterDevice::QueryPowerChangeState(POWER_STATE NewStateQuery) {
    const ULONG state = ULONG(NewStateQuery.DeviceState);
    return (state == 1 || state == 4) ? STATUS_SUCCESS : STATUS_NOT_IMPLEMENTED;
}

NTSTATUS CConverterDevice::QueryDeviceCapabilities(PDEVICE_CAPABILITIES) {
    return STATUS_SUCCESS;
}

// ---- IConverterSettings

NTSTATUS CConverterDevice::HeadphoneParam(ULONG Verb, DolbyHeadphone *Record) {
    PAGED_CODE();
    if (Record == NULL || !ValidVerb(Verb) || !HasFeature(kFeatureHeadphone)) return STATUS_INVALID_PARAMETER;
    if (Verb == kConverterGet) {
        *Record = m_Headphone;
        return STATUS_SUCCESS;
    }
    if (Record->Room > 3) return STATUS_INVALID_PARAMETER;
    CMutexHold hold(m_MainMutex);
    m_Headphone = *Record;
    for (ULONG i = 0; i < m_EntryCount; ++i) {
        if (m_UnitSettings[i] != NULL) m_UnitSettings[i]->HeadphoneParam(kConverterSet, Record);
    }
    WriteConv(L"DolbyHeadphone", &m_Headphone, sizeof(m_Headphone));
    if (m_Headphone.Enable != 0)
        WriteConvSpeaker(kConvSpeakerHeadphone);
    else if (m_VirtualSpeaker.Enable != 0)
        WriteConvSpeaker(kConvSpeakerSpeakers);
    return STATUS_SUCCESS;
}

NTSTATUS CConverterDevice::VirtualSpeakerParam(ULONG Verb, DolbyVirtualSpeaker *Record) {
    PAGED_CODE();
    if (Record == NULL || !ValidVerb(Verb) || !HasFeature(kFeatureVirtualSpeaker)) return STATUS_INVALID_PARAMETER;
    if (Verb == kConverterGet) {
        *Record = m_VirtualSpeaker;
        return STATUS_SUCCESS;
    }
    if (Record->Mode < 4 || Record->Mode > 6) return STATUS_INVALID_PARAMETER;
    CMutexHold hold(m_MainMutex);
    m_VirtualSpeaker = *Record;
    for (ULONG i = 0; i < m_EntryCount; ++i) {
        if (m_UnitSettings[i] != NULL) m_UnitSettings[i]->VirtualSpeakerParam(kConverterSet, Record);
    }
    WriteConv(L"DolbyVirtualSpeaker", &m_VirtualSpeaker, sizeof(m_VirtualSpeaker));
    if (m_VirtualSpeaker.Enable != 0)
        WriteConvSpeaker(kConvSpeakerSpeakers);
    else if (m_Headphone.Enable != 0)
        WriteConvSpeaker(kConvSpeakerHeadphone);
    return STATUS_SUCCESS;
}

NTSTATUS CConverterDevice::MatrixDecoderParam(ULONG Verb, Pl2xParam *Record) {
    PAGED_CODE();
    if (Record == NULL || !ValidVerb(Verb) || !HasFeature(kFeatureMatrixDecoder)) return STATUS_INVALID_PARAMETER;
    if (Verb == kConverterGet) {
        *Record = m_MatrixDecoder;
        return STATUS_SUCCESS;
    }
    {
        CMutexHold hold(m_MainMutex);
        m_MatrixDecoder = *Record;
        for (ULONG i = 0; i < m_EntryCount; ++i) {
            if (m_UnitSettings[i] != NULL) m_UnitSettings[i]->MatrixDecoderParam(kConverterSet, Record);
        }
    }
    WriteConv(L"Pl2xParam", &m_MatrixDecoder, sizeof(m_MatrixDecoder));
    return STATUS_SUCCESS;
}

NTSTATUS CConverterDevice::CalviraParam(ULONG Verb, PULONG Value) {
    PAGED_CODE();
    if (Value == NULL || !ValidVerb(Verb)) return STATUS_INVALID_PARAMETER;
    if (Verb == kConverterGet) {
        *Value = m_Calvira;
        return STATUS_SUCCESS;
    }
    {
        CMutexHold hold(m_MainMutex);
        m_Calvira = *Value;
        for (ULONG i = 0; i < m_EntryCount; ++i) {
            if (m_UnitSettings[i] != NULL) m_UnitSettings[i]->CalviraParam(kConverterSet, Value);
        }
    }
    WriteConv(L"CalviraParams", &m_Calvira, sizeof(m_Calvira));
    return STATUS_SUCCESS;
}

NTSTATUS CConverterDevice::ChannelLevelParam(ULONG Verb, ChannelLevelRecord *Record) {
    PAGED_CODE();
    if (Record == NULL || !ValidVerb(Verb) || Record->Selector > 1) return STATUS_INVALID_PARAMETER;
    if (Verb == kConverterGet) {
        *Record = m_ChannelLevels[Record->Selector];
        return STATUS_SUCCESS;
    }
    CMutexHold hold(m_MainMutex);
    m_ChannelLevels[Record->Selector] = *Record;
    for (ULONG i = 0; i < m_EntryCount; ++i) {
        if (m_UnitSettings[i] != NULL) m_UnitSettings[i]->ChannelLevelParam(kConverterSet, Record);
    }
    return STATUS_SUCCESS;
}

// ---- IOCTL_CONVERTER_MANAGER

template <class T>
void Write(PUCHAR Buffer, ULONG Offset, T Value) {
    memcpy(Buffer + Offset, &Value, sizeof(Value));
}

NTSTATUS CConverterDevice::Request(PUCHAR Buffer, ULONG Length, PFILE_OBJECT Client) {
    PAGED_CODE();
    // Nothing is read or written past the caller's buffer: the header and the payload it declares
    // must lie inside it.
    if (Length < sizeof(ConverterRequestHeader)) return STATUS_INVALID_PARAMETER;
    ConverterRequestHeader header;
    memcpy(&header, Buffer, sizeof(header));
    if (header.PayloadLength > Length - sizeof(ConverterRequestHeader)) return STATUS_INVALID_PARAMETER;
    switch (header.Command) {
        case kConverterOpenSession:
            return header.Op == 1 ? OpenSession(Buffer, header, Client) : STATUS_INVALID_PARAMETER;
        case kConverterCloseSession:
            return header.Op == 2 ? CloseSession(header, Client) : STATUS_INVALID_PARAMETER;
        case kConverterEntryMap:
        case kConverterEntryUnmap:
            return EntryCommand(Buffer, Length, header, Client);
        case kConverterCloseAll:
            return header.Op == 2 ? CloseAll(Client) : STATUS_INVALID_PARAMETER;
        case kConverterSpeed:
            return Speed(Buffer, header);
        default:
            return STATUS_INVALID_PARAMETER;
    }
}

// A non-zero id from the device's own generator, seeded at start from the performance counter:
// the ids of one device say nothing about those of another, nor about the kernel's rand().
USHORT CConverterDevice::DrawSessionId() {
    USHORT id = 0;
    for (int draw = 0; draw < 3 && id == 0; ++draw) {
        m_SessionSeed ^= ULONG(KeQueryInterruptTime());
        id = USHORT(RtlRandomEx(&m_SessionSeed));
    }
    return id != 0 ? id : kFallbackSessionId;
}

NTSTATUS CConverterDevice::OpenSession(PUCHAR Buffer, const ConverterRequestHeader &Header, PFILE_OBJECT Client) {
    PAGED_CODE();
    CMutexHold hold(&m_SessionMutex);
    // The session "VirtConnID" opened at start is held by nobody: the first client to open one
    // takes it over (streams that hold the unit keep it).
    const bool heldByClient = m_SessionId != 0 && m_SessionOwner != NULL;
    if (heldByClient || Client == NULL || Header.PayloadLength < 4) return STATUS_INVALID_PARAMETER;
    const USHORT id = DrawSessionId();
    m_SessionId = id;
    m_SessionOwner = Client;
    m_SessionProcess = PsGetCurrentProcess();
    const ULONG payload = sizeof(ConverterRequestHeader);
    Write<USHORT>(Buffer, offsetof(ConverterRequestHeader, Session), id);
    Write<USHORT>(Buffer, payload, m_EntryCount);
    Write<USHORT>(Buffer, payload + 2, 0);
    if (Header.PayloadLength >= 8) {
        Write<USHORT>(Buffer, payload + 4, id);
        Write<USHORT>(Buffer, payload + 6, 0);
    }
    return STATUS_SUCCESS;
}

// Requests naming the session are refused alike whether the id was wrong or the caller is not the
// session's client, and a refusal changes nothing: guessing ids gains nothing and costs the
// session's client nothing.
NTSTATUS CConverterDevice::CloseSession(const ConverterRequestHeader &Header, PFILE_OBJECT Client) {
    PAGED_CODE();
    CMutexHold hold(&m_SessionMutex);
    if (!OwnsSession(Client) || Header.Session != m_SessionId) return STATUS_INVALID_PARAMETER;
    m_SessionId = 0;
    m_SessionOwner = NULL;
    m_SessionProcess = NULL;
    return STATUS_SUCCESS;
}

NTSTATUS CConverterDevice::EntryCommand(PUCHAR Buffer, ULONG Length, const ConverterRequestHeader &Header,
                                        PFILE_OBJECT Client) {
    PAGED_CODE();
    CMutexHold hold(&m_SessionMutex);
    if (!OwnsSession(Client) || Header.Session != m_SessionId || Header.Entry >= m_EntryCount)
        return STATUS_INVALID_PARAMETER;
    const ConverterEntry &entry = m_Entries[Header.Entry];
    if (entry.Callback == NULL) return STATUS_INVALID_PARAMETER;
    return entry.Callback(entry.Context, Buffer, Length);
}

void CConverterDevice::EndSession() {
    PAGED_CODE();
    for (ULONG i = 0; i < m_EntryCount; ++i) {
        const ConverterEntry &entry = m_Entries[i];
        if (entry.Callback == NULL) continue;
        ConverterRequestHeader unmap = {USHORT(i), m_SessionId, kConverterEntryUnmap, 2, 0};
        entry.Callback(entry.Context, &unmap, sizeof(unmap));
    }
    m_SessionId = 0;
    m_SessionOwner = NULL;
    m_SessionProcess = NULL;
}

// "Close all" needs no id, so it ends only the caller's own session; with none it ends nothing.
NTSTATUS CConverterDevice::CloseAll(PFILE_OBJECT Client) {
    PAGED_CODE();
    CMutexHold hold(&m_SessionMutex);
    if (OwnsSession(Client)) EndSession();
    return STATUS_SUCCESS;
}

void CConverterDevice::ReleaseClient(PFILE_OBJECT Client) {
    PAGED_CODE();
    CMutexHold hold(&m_SessionMutex);
    // The file object goes, whichever process closes its last handle.
    if (Client != NULL && m_SessionId != 0 && Client == m_SessionOwner) EndSession();
    const PEPROCESS process = PsGetCurrentProcess();
    for (ULONG i = 0; i < m_EntryCount; ++i) {
        const ConverterEntry &entry = m_Entries[i];
        if (entry.ReleaseClient != NULL) entry.ReleaseClient(entry.Context, process);
    }
}

NTSTATUS CConverterDevice::Speed(PUCHAR Buffer, const ConverterRequestHeader &Header) {
    PAGED_CODE();
    if (Header.PayloadLength < sizeof(ULONG)) return STATUS_INVALID_PARAMETER;
    const ULONG at = sizeof(ConverterRequestHeader);
    ULONG value = 0;
    memcpy(&value, Buffer + at, sizeof(value));
    switch (Header.Op) {
        case kConverterSpeedGet:
            Write<ULONG>(Buffer, at, m_ConvSpeed);
            return STATUS_SUCCESS;
        case kConverterSpeedSet:
            if (value != 1 && value != 2) return STATUS_INVALID_PARAMETER;
            m_ConvSpeed = value;
            return WriteConv(L"ConvSpeed", &m_ConvSpeed, sizeof(m_ConvSpeed));
        case kConverterSpeedCheck:
            return (value == 1 || value == 2) ? STATUS_SUCCESS : STATUS_INVALID_PARAMETER;
        default:
            return STATUS_INVALID_PARAMETER;
    }
}

}  // namespace

NTSTATUS HandleConverterManagerRequest(PVOID Context, PVOID Buffer, ULONG InputLength, PFILE_OBJECT Client) {
    if (Context == NULL || Buffer == NULL || InputLength == 0) return STATUS_INVALID_PARAMETER;
    return static_cast<CConverterDevice *>(Context)->Request(static_cast<PUCHAR>(Buffer), InputLength, Client);
}

void ReleaseConverterClient(PVOID Context, PFILE_OBJECT FileObject) {
    if (Context == NULL) return;
    static_cast<CConverterDevice *>(Context)->ReleaseClient(FileObject);
}

NTSTATUS CreateConverterDevice(PADAPTERCOMMON AdapterCommon, IMiniportInternal *MiniportInternal, ULONG DeviceIndex,
                               PKMUTEX MainMutex, PCONVERTERMANAGER *Manager) {
    PAGED_CODE();
    if (AdapterCommon == NULL || MiniportInternal == NULL || Manager == NULL) return STATUS_INSUFFICIENT_RESOURCES;
    *Manager = NULL;
    CConverterDevice *device = new (NonPagedPool, kConverterDevicePoolTag) CConverterDevice();
    if (device == NULL) return STATUS_INSUFFICIENT_RESOURCES;
    device->AddRef();
    NTSTATUS ntStatus = device->Init(AdapterCommon, MiniportInternal, DeviceIndex, MainMutex);
    if (NT_SUCCESS(ntStatus))
        ntStatus = device->QueryInterface(IID_IConverterManager, reinterpret_cast<PVOID *>(Manager));
    device->Release();
    return ntStatus;
}
