// CHookSupport and CHookSession. Client requests arrive at PASSIVE_LEVEL in the client's thread;
// a client serialises its own messages per session (the session's command mutex does the rest).
#include "hook_support.h"

#include "adapter_interfaces.h"
#include "analog_miniport.h"
#include "device_extension.h"
#include "hook_streams.h"
#include "render_stream_gain.h"
#include "request_channel.h"
#include "settings_store.h"

namespace {

const ULONG kHookPortMaskDefault = 0x0B;  // analog, digital, wave-in
const ULONG kNameChars = 1024;
const ULONG kSubdeviceChars = 64;
const ULONG kHardwareIdChars = 1024;
const ULONG kInstanceIdChars = 64;
const ULONG kHookAvailabilityField = 12;
const ULONG kNoHookSupport = 0xFFFFFFFF;
const ULONG kVocalEffectObject = 1;

ULONG ReadSetting(PDEVICE_OBJECT DeviceObject, PCWSTR Name, ULONG Default) {
    ULONG value = Default;
    AccessSettingsBinary(DeviceObject, kSettingsRead, &value, sizeof(value), Name);
    return value;
}

void LowerCase(PWSTR Text) {
    for (; *Text != 0; ++Text) {
        if (*Text >= L'A' && *Text <= L'Z') *Text = WCHAR(*Text - L'A' + L'a');
    }
}

ULONG Length(PCWSTR Text) {
    ULONG length = 0;
    while (Text[length] != 0) ++length;
    return length;
}

// The first position at or after From where Part starts; -1 when there is none.
LONG FindText(PCWSTR Text, LONG From, PCWSTR Part) {
    const LONG length = LONG(Length(Text));
    const LONG partLength = LONG(Length(Part));
    for (LONG i = From; i >= 0 && i + partLength <= length; ++i) {
        LONG j = 0;
        while (j < partLength && Text[i + j] == Part[j]) ++j;
        if (j == partLength) return i;
    }
    return -1;
}

LONG FindChar(PCWSTR Text, LONG From, WCHAR Char) {
    for (LONG i = From; i >= 0 && Text[i] != 0; ++i) {
        if (Text[i] == Char) return i;
    }
    return -1;
}

// Name: a device interface path of this card (hardware id, the parent's part of the instance
// path, the instance id) naming Subdevice. All lower case.
BOOLEAN NameMatches(PCWSTR Name, PCWSTR HardwareId, PCWSTR InstanceId, PCWSTR Subdevice) {
    if (HardwareId[0] == 0 || InstanceId[0] == 0 || Subdevice[0] == 0) return FALSE;
    LONG at = FindText(Name, 0, HardwareId);
    if (at < 0) return FALSE;
    at = FindChar(Name, at + LONG(Length(HardwareId)), L'#');
    for (int i = 0; i < 3 && at >= 0; ++i) at = FindChar(Name, at + 1, L'&');
    if (at < 0) return FALSE;
    at = FindText(Name, at + 1, InstanceId);
    if (at < 0) return FALSE;
    at = FindChar(Name, at + LONG(Length(InstanceId)), L'#');
    if (at < 0) return FALSE;
    return FindText(Name, at + 1, Subdevice) >= 0;
}

class CHookSupport;

class CHookSession : public IHookSession, public CRequestSession {
public:
    DECLARE_STD_UNKNOWN();
    explicit CHookSession(PUNKNOWN OuterUnknown) : CRequestSession(OuterUnknown) {
        m_LineLevel[0] = m_LineLevel[1] = kLineFull;
    }
    ~CHookSession() override;

    NTSTATUS Init(CHookSupport *Support, PMINIPORTINTERNAL Miniport, PDEVICE_OBJECT DeviceObject, const ULONG *Levels,
                  const ULONG *Mutes);

    NTSTATUS ApplyLineLevels(const ULONG *Levels, const ULONG *Mutes) override;

    NTSTATUS Dispatch(PVOID Packet, ULONG InputLength, PFILE_OBJECT Client) override;
    NTSTATUS OnClose() override { return STATUS_SUCCESS; }
    NTSTATUS QueryCaps(PUCHAR Payload) override;
    NTSTATUS CreateDma(PUCHAR Payload, IRequestDma **Dma) override;
    NTSTATUS ReleaseDma() override;
    NTSTATUS OnMessage(PUCHAR Payload, ULONG PayloadLength) override;

    // Whether another session may follow this one: a session that follows none itself.
    BOOLEAN CanLead() const { return m_PrimarySession == NULL; }

private:
    NTSTATUS HookSwitch(ULONG Op, PUCHAR Data);
    NTSTATUS VocalEffect(ULONG Op, PUCHAR Data, ULONG Length);
    NTSTATUS InitSession(PUCHAR Data, ULONG Length);
    NTSTATUS CopyCapabilities(CardCapabilities *Capabilities);
    void DropPrimary();

    CHookSupport *m_Support;       // not referenced: the support drops every session before it goes
    PMINIPORTINTERNAL m_Miniport;  // referenced
    PDEVICE_OBJECT m_DeviceObject;
    PHOOKSTREAMCONTROL m_StreamControl;  // referenced
    PHOOK3DBUFFER m_Stream3D;            // referenced
    HookInitRecord m_InitRecord;
    ULONG m_Ready;
    ULONG m_DmaMade;
    PREQUESTHANDLER m_PrimarySession;  // referenced
    ULONG m_LineLevel[2];
    ULONG m_LineMute[2];
    // This session's handle and client, as the channel found it for the request being served.
    ULONG64 m_Handle;
    PFILE_OBJECT m_Client;
};

class CHookSupport : public IHookSupport, public CRequestChannel {
public:
    DECLARE_STD_UNKNOWN();
    explicit CHookSupport(PUNKNOWN OuterUnknown) : CRequestChannel(OuterUnknown) {
        m_LineLevel[0] = m_LineLevel[1] = kLineFull;
    }
    ~CHookSupport() override;

    NTSTATUS Init(PREQUESTROUTER Router, ULONG Index, PDEVICE_OBJECT DeviceObject);

    NTSTATUS Value(PULONG Value, BOOLEAN Read) override;
    NTSTATUS SetLineLevels(const ULONG *Levels, const ULONG *Mutes) override;

    NTSTATUS CreateSession(IRequestSession **Session) override;
    NTSTATUS CreateNamedSession(IRequestSession **Session, const CHAR *Name) override;

    // The client's live session of Handle on this channel, referenced; NULL when there is none.
    IRequestHandler *ReferenceSession(ULONG64 Handle, PFILE_OBJECT Client) { return FindSession(Handle, Client); }

private:
    NTSTATUS NewSession(PMINIPORTINTERNAL Miniport, IRequestSession **Session);
    static void ApplyTo(IRequestHandler *Session, PVOID Context);
    void ReadDeviceIds();

    PDEVICE_OBJECT m_DeviceObject;
    ULONG m_PortMask;
    ULONG m_StoredValue;
    ULONG m_LineLevel[2];
    ULONG m_LineMute[2];
    PWSTR m_HardwareId;  // lower case, backslashes as '#'; kHardwareIdChars + 1
    WCHAR m_InstanceId[kInstanceIdChars + 1];
};

// ---- CHookSession

NTSTATUS CHookSession::NonDelegatingQueryInterface(REFIID InterfaceId, PVOID *Interface) {
    if (Interface == NULL) return STATUS_INVALID_PARAMETER;
    *Interface = NULL;
    PUNKNOWN found = NULL;
    if (IsEqualGUIDAligned(InterfaceId, IID_IHookSession)) {
        found = static_cast<IHookSession *>(this);
    } else if (IsEqualGUIDAligned(InterfaceId, IID_IHookStreamControl)) {
        found = m_StreamControl;
    } else if (IsEqualGUIDAligned(InterfaceId, IID_IHook3DBuffer)) {
        found = m_Stream3D;
    } else {
        return CRequestSession::NonDelegatingQueryInterface(InterfaceId, Interface);
    }
    if (found == NULL) return STATUS_INVALID_PARAMETER;
    found->AddRef();
    *Interface = found;
    return STATUS_SUCCESS;
}

NTSTATUS CHookSession::Init(CHookSupport *Support, PMINIPORTINTERNAL Miniport, PDEVICE_OBJECT DeviceObject,
                            const ULONG *Levels, const ULONG *Mutes) {
    PAGED_CODE();
    if (Support == NULL || Miniport == NULL || DeviceObject == NULL || m_Ready) return STATUS_INSUFFICIENT_RESOURCES;
    m_Support = Support;
    m_Miniport = Miniport;
    m_Miniport->AddRef();
    m_DeviceObject = DeviceObject;
    ApplyLineLevels(Levels, Mutes);
    m_Ready = 1;
    return STATUS_SUCCESS;
}

void CHookSession::DropPrimary() {
    if (m_PrimarySession != NULL) m_PrimarySession->Release();
    m_PrimarySession = NULL;
}

CHookSession::~CHookSession() {
    PAGED_CODE();
    ReleaseDma();
    DropPrimary();
    m_Ready = 0;
    if (m_Miniport != NULL) m_Miniport->Release();
    m_Miniport = NULL;
}

NTSTATUS CHookSession::ApplyLineLevels(const ULONG *Levels, const ULONG *Mutes) {
    PAGED_CODE();
    if (Levels != NULL) RtlCopyMemory(m_LineLevel, Levels, sizeof(m_LineLevel));
    if (Mutes != NULL) RtlCopyMemory(m_LineMute, Mutes, sizeof(m_LineMute));
    if (m_StreamControl == NULL) return STATUS_SUCCESS;
    ULONG levels[2] = {m_LineLevel[0], m_LineLevel[1]};
    ULONG mutes[2] = {m_LineMute[0], m_LineMute[1]};
    m_StreamControl->Volume(levels, FALSE, kHookVolumeLine);
    return m_StreamControl->LineMute(mutes, FALSE, kHookVolumeLine);
}

NTSTATUS CHookSession::Dispatch(PVOID Packet, ULONG InputLength, PFILE_OBJECT Client) {
    PAGED_CODE();
    if (Packet != NULL && InputLength >= sizeof(RequestPacketHeader)) {
        m_Handle = static_cast<const RequestPacketHeader *>(Packet)->SessionHandle;
        m_Client = Client;
    }
    return CRequestSession::Dispatch(Packet, InputLength, Client);
}

NTSTATUS CHookSession::QueryCaps(PUCHAR Payload) {
    const ULONG *caps = ReadPayloadWord(Payload, 0) == 0 ? kHookCaptureCaps : kHookRenderCaps;
    for (ULONG i = 0; i < 3; ++i) WritePayloadWord(Payload, 4 + 4 * i, caps[i]);
    return STATUS_SUCCESS;
}

NTSTATUS CHookSession::CreateDma(PUCHAR Payload, IRequestDma **Dma) {
    PAGED_CODE();
    if (Dma == NULL) return STATUS_INVALID_PARAMETER;
    *Dma = NULL;
    if (m_DmaMade) return STATUS_INVALID_PARAMETER;
    const ULONG kind = ReadPayloadWord(Payload, 0);
    DmaFormatRecord format;
    RtlCopyMemory(&format, Payload + 4, sizeof(format));
    const ULONG frames = ReadPayloadWord(Payload, 4 + sizeof(format));
    const BOOLEAN threeD = (m_InitRecord.Flags & kHookInit3D) != 0;
    const USHORT tag = USHORT(format.FormatTag & 0xFFFF);
    PREQUESTDMA dma = NULL;
    NTSTATUS ntStatus;
    if (kind != 0) {
        if (threeD && tag != WAVE_FORMAT_PCM && tag != WAVE_FORMAT_EXTENSIBLE) return STATUS_INVALID_PARAMETER;
        ntStatus =
            threeD ? CreateHookBufferStream(&dma, &format, frames, m_Miniport, &m_InitRecord, m_LineLevel, m_LineMute,
                                            m_PrimarySession)
                   : CreateHookRenderStream(&dma, &format, frames, m_Miniport, &m_InitRecord, m_LineLevel, m_LineMute);
        if (!NT_SUCCESS(ntStatus)) return ntStatus;
        dma->QueryInterface(IID_IHookStreamControl, reinterpret_cast<PVOID *>(&m_StreamControl));
        if (threeD) dma->QueryInterface(IID_IHook3DBuffer, reinterpret_cast<PVOID *>(&m_Stream3D));
    } else {
        if (threeD) return STATUS_INVALID_PARAMETER;
        ntStatus = CreateHookCaptureStream(&dma, &format, frames, m_Miniport, &m_InitRecord);
        if (!NT_SUCCESS(ntStatus)) return ntStatus;
    }
    m_DmaMade = 1;
    *Dma = dma;
    return STATUS_SUCCESS;
}

NTSTATUS CHookSession::ReleaseDma() {
    PAGED_CODE();
    if (m_StreamControl != NULL) m_StreamControl->Release();
    if (m_Stream3D != NULL) m_Stream3D->Release();
    m_StreamControl = NULL;
    m_Stream3D = NULL;
    m_DmaMade = 0;
    return STATUS_SUCCESS;
}

NTSTATUS CHookSession::CopyCapabilities(CardCapabilities *Capabilities) {
    PAGED_CODE();
    RtlZeroMemory(Capabilities, sizeof(*Capabilities));
    PMINIPORTHOOKCONTROL control = NULL;
    if (!NT_SUCCESS(m_Miniport->QueryInterface(IID_IMiniportHookControl, reinterpret_cast<PVOID *>(&control)))) {
        return STATUS_SUCCESS;
    }
    const NTSTATUS ntStatus = control->CopyCardCapabilities(Capabilities);
    control->Release();
    return ntStatus;
}

NTSTATUS CHookSession::HookSwitch(ULONG Op, PUCHAR Data) {
    PAGED_CODE();
    CardCapabilities capabilities;
    const NTSTATUS copied = CopyCapabilities(&capabilities);
    const BOOLEAN noHook = capabilities.Field[kHookAvailabilityField] == kNoHookSupport;
    if (Op == kHookOpRead) {
        if (noHook) {
            WritePayloadWord(Data, 0, 0);
            return STATUS_UNSUCCESSFUL;
        }
        ULONG value = 0;
        if (NT_SUCCESS(AccessSettingsBinary(m_DeviceObject, kSettingsRead, &value, sizeof(value), L"HsSwitch"))) {
            WritePayloadWord(Data, 0, value);
            return STATUS_SUCCESS;
        }
        // A fresh installation: the switch starts on.
        value = 1;
        WritePayloadWord(Data, 0, value);
        AccessSettingsBinary(m_DeviceObject, kSettingsWrite, &value, sizeof(value), L"HsSwitch");
        return STATUS_SUCCESS;
    }
    if (Op == kHookOpWrite) {
        if (noHook) return STATUS_UNSUCCESSFUL;
        ULONG value = ReadPayloadWord(Data, 0);
        return AccessSettingsBinary(m_DeviceObject, kSettingsWrite, &value, sizeof(value), L"HsSwitch");
    }
    return copied;
}

NTSTATUS CHookSession::VocalEffect(ULONG Op, PUCHAR Data, ULONG Length) {
    PAGED_CODE();
    PMINIPORTHOOKCONTROL control = NULL;
    if (!NT_SUCCESS(m_Miniport->QueryInterface(IID_IMiniportHookControl, reinterpret_cast<PVOID *>(&control)))) {
        return STATUS_INVALID_PARAMETER;
    }
    IDspObject *object = NULL;
    control->GetParameterObject(kVocalEffectObject, &object);
    control->Release();
    NTSTATUS ntStatus = STATUS_INVALID_PARAMETER;
    if (object != NULL && Op == kHookOpRead) ntStatus = object->Get(Data, Length, NULL);
    if (object != NULL && Op == kHookOpWrite) ntStatus = object->Set(Data, Length, NULL);
    if (object != NULL) object->Release();
    return ntStatus;
}

NTSTATUS CHookSession::InitSession(PUCHAR Data, ULONG Length) {
    PAGED_CODE();
    if (m_DmaMade || Length < sizeof(ULONG)) return STATUS_INVALID_PARAMETER;
    HookInitRecord record = {};
    if (Length >= sizeof(HookInitRecord)) {
        RtlCopyMemory(&record, Data, sizeof(record));
    } else {
        record.Flags = (ReadPayloadWord(Data, 0) & kHookInit3D) | kHookInitPrimary;
    }
    if (ReadSetting(m_DeviceObject, L"HookVer1003", 0) != 0 && record.ClientVersion == 1) {
        record.Flags |= kHookInitPrimary;
    }
    if (ReadSetting(m_DeviceObject, L"HookForcedPrimary", 0) != 0) record.Flags |= kHookInitPrimary;
    if (ReadSetting(m_DeviceObject, L"HookForcedRmaa", 0) != 0) record.Flags |= kHookInitMeasurement;

    if (record.Flags & kHookInitPrimary) {
        DropPrimary();
        record.LinkedSession = m_Handle;
    } else {
        // Only a session that follows no other may lead: links never close a circle, which would
        // keep its sessions alive for ever.
        IRequestHandler *primary =
            record.LinkedSession != m_Handle ? m_Support->ReferenceSession(record.LinkedSession, m_Client) : NULL;
        PHOOKSESSION hook = NULL;
        if (primary != NULL &&
            NT_SUCCESS(primary->QueryInterface(IID_IHookSession, reinterpret_cast<PVOID *>(&hook)))) {
            if (!static_cast<CHookSession *>(hook)->CanLead()) {
                primary->Release();
                primary = NULL;
            }
            hook->Release();
        }
        if (primary != NULL) {
            DropPrimary();
            m_PrimarySession = primary;
        } else {
            record.LinkedSession = 0;
            record.Flags |= kHookInitPrimary;
        }
    }
    m_InitRecord = record;
    if (Length >= sizeof(HookInitRecord)) {
        RtlCopyMemory(Data, &record, sizeof(record));
    } else {
        WritePayloadWord(Data, 0, (ReadPayloadWord(Data, 0) & ~ULONG(kHookInit3D)) | (record.Flags & kHookInit3D));
    }
    return STATUS_SUCCESS;
}

NTSTATUS CHookSession::OnMessage(PUCHAR Payload, ULONG PayloadLength) {
    PAGED_CODE();
    if (Payload == NULL || PayloadLength < sizeof(QuorDeviceMessage) || !m_Ready) return STATUS_INVALID_PARAMETER;
    QuorDeviceMessage message;
    RtlCopyMemory(&message, Payload, sizeof(message));
    if (ULONG64(message.DataLength) + sizeof(message) > PayloadLength) return STATUS_INVALID_PARAMETER;
    PUCHAR data = Payload + sizeof(message);
    const ULONG length = message.DataLength;
    const ULONG op = message.Op;
    const ULONG id = message.Id;

    if (id == kHookVersion) {
        if (length < sizeof(ULONG) || op != kHookOpRead) return STATUS_INVALID_PARAMETER;
        RtlCopyMemory(data, kHookVersionReply, sizeof(kHookVersionReply));
        return STATUS_SUCCESS;
    }
    if (id == kHookSwitch) return length >= sizeof(ULONG) ? HookSwitch(op, data) : STATUS_INVALID_PARAMETER;
    if (id == kHookVocalEffect) return VocalEffect(op, data, length);
    if (id == kHookAvailability) {
        if (length < sizeof(ULONG) || op != kHookOpRead) return STATUS_INVALID_PARAMETER;
        CardCapabilities capabilities;
        const NTSTATUS ntStatus = CopyCapabilities(&capabilities);
        WritePayloadWord(data, 0, capabilities.Field[kHookAvailabilityField]);
        return ntStatus;
    }
    if (id == kHookInit) return InitSession(data, length);
    if (id == kHookFrequency || id == kHookVolume || id == kHookPan) {
        if (length < sizeof(ULONG) || m_StreamControl == NULL) return STATUS_INVALID_PARAMETER;
        const BOOLEAN read = op == kHookOpRead;
        if (id == kHookFrequency) return m_StreamControl->Frequency(reinterpret_cast<PULONG>(data), read);
        if (id == kHookVolume) return m_StreamControl->Volume(data, read, kHookVolumeBuffer);
        return m_StreamControl->Pan(reinterpret_cast<PLONG>(data), read);
    }
    if (id >= kHookBufferAll && id <= kHookBufferLast) {
        return m_Stream3D != NULL ? m_Stream3D->BufferProperty(id, op, data, length) : STATUS_INVALID_PARAMETER;
    }
    if (id >= kHookListenerAll && id <= kHookCommit) {
        return m_Stream3D != NULL ? m_Stream3D->ListenerProperty(id, op, data, length) : STATUS_INVALID_PARAMETER;
    }
    if (id == kHookEaxProperty || id == kHookEaxSupport) {
        return m_Stream3D != NULL ? m_Stream3D->EaxProperty(id, op, data, length) : STATUS_INVALID_PARAMETER;
    }
    return STATUS_INVALID_PARAMETER;
}

// ---- CHookSupport

NTSTATUS CHookSupport::NonDelegatingQueryInterface(REFIID InterfaceId, PVOID *Interface) {
    return QueryAddedFace<CRequestChannel, IHookSupport>(this, IID_IHookSupport, InterfaceId, Interface);
}

NTSTATUS CHookSupport::Init(PREQUESTROUTER Router, ULONG Index, PDEVICE_OBJECT DeviceObject) {
    PAGED_CODE();
    if (DeviceObject == NULL) return STATUS_INSUFFICIENT_RESOURCES;
    m_DeviceObject = DeviceObject;
    m_PortMask = ReadSetting(DeviceObject, L"HookOnPort", kHookPortMaskDefault);
    const NTSTATUS ntStatus = CRequestChannel::Init(Router, Index);
    if (NT_SUCCESS(ntStatus)) ReadDeviceIds();
    return ntStatus;
}

void CHookSupport::ReadDeviceIds() {
    PAGED_CODE();
    const ULONG bytes = (kHardwareIdChars + 1) * sizeof(WCHAR);
    m_HardwareId = static_cast<PWSTR>(ExAllocatePoolWithTag(NonPagedPool, bytes, kHookSupportPoolTag));
    if (m_HardwareId != NULL) {
        RtlZeroMemory(m_HardwareId, bytes);
        ULONG length = 0;
        // Only the first id of the list; a failed read leaves it empty, and no name matches.
        if (!NT_SUCCESS(PcGetDeviceProperty(m_DeviceObject, DevicePropertyHardwareID, kHardwareIdChars * sizeof(WCHAR),
                                            m_HardwareId, &length))) {
            RtlZeroMemory(m_HardwareId, bytes);
        }
        for (PWSTR c = m_HardwareId; *c != 0; ++c) {
            if (*c == L'\\') *c = L'#';
        }
        LowerCase(m_HardwareId);
    }
    WCHAR instance[DEVICE_INSTANCE_ID_MAX_BYTES / sizeof(WCHAR)] = {};
    ULONG instanceBytes = 0;
    RtlZeroMemory(m_InstanceId, sizeof(m_InstanceId));
    if (NT_SUCCESS(QueryDeviceInstanceId(m_DeviceObject, instance, &instanceBytes))) {
        for (ULONG i = 0; i < kInstanceIdChars && instance[i] != 0; ++i) m_InstanceId[i] = instance[i];
    }
    LowerCase(m_InstanceId);
}

CHookSupport::~CHookSupport() {
    PAGED_CODE();
    // The sessions go first: they keep no reference on their channel.
    Cleanup();
    if (m_HardwareId != NULL) ExFreePoolWithTag(m_HardwareId, kHookSupportPoolTag);
    m_HardwareId = NULL;
}

NTSTATUS CHookSupport::Value(PULONG Value, BOOLEAN Read) {
    if (Value == NULL) return STATUS_INVALID_PARAMETER;
    if (Read) {
        *Value = m_StoredValue;
    } else {
        m_StoredValue = *Value;
    }
    return STATUS_SUCCESS;
}

struct LineLevelVisit {
    const ULONG *Levels;
    const ULONG *Mutes;
};

void CHookSupport::ApplyTo(IRequestHandler *Session, PVOID Context) {
    const LineLevelVisit *visit = static_cast<const LineLevelVisit *>(Context);
    PHOOKSESSION hook = NULL;
    if (!NT_SUCCESS(Session->QueryInterface(IID_IHookSession, reinterpret_cast<PVOID *>(&hook)))) return;
    hook->ApplyLineLevels(visit->Levels, visit->Mutes);
    hook->Release();
}

NTSTATUS CHookSupport::SetLineLevels(const ULONG *Levels, const ULONG *Mutes) {
    PAGED_CODE();
    if (Mutes != NULL) RtlCopyMemory(m_LineMute, Mutes, sizeof(m_LineMute));
    if (Levels != NULL) {
        for (ULONG i = 0; i < 2; ++i) m_LineLevel[i] = Levels[i] > kLineFull ? kLineFull : Levels[i];
    }
    LineLevelVisit visit = {m_LineLevel, m_LineMute};
    VisitSessions(ApplyTo, &visit);
    return STATUS_SUCCESS;
}

NTSTATUS CHookSupport::NewSession(PMINIPORTINTERNAL Miniport, IRequestSession **Session) {
    PAGED_CODE();
    CHookSession *session = new (NonPagedPool, kHookSessionPoolTag) CHookSession(NULL);
    if (session == NULL) return STATUS_INSUFFICIENT_RESOURCES;
    session->GetNonDelegatingUnknown()->AddRef();
    return HandOutMade(session, session->Init(this, Miniport, m_DeviceObject, m_LineLevel, m_LineMute),
                       IID_IRequestSession, Session);
}

NTSTATUS CHookSupport::CreateSession(IRequestSession **Session) {
    PAGED_CODE();
    if (Session == NULL) return STATUS_INVALID_PARAMETER;
    *Session = NULL;
    DeviceExtensionLayout *record = GetDeviceExtensionLayout(m_DeviceObject);
    if (record == NULL || record->MiniportInternal[kDeviceSlotAnalog] == NULL) return STATUS_INVALID_PARAMETER;
    return NewSession(record->MiniportInternal[kDeviceSlotAnalog], Session);
}

NTSTATUS CHookSupport::CreateNamedSession(IRequestSession **Session, const CHAR *Name) {
    PAGED_CODE();
    if (Session == NULL || Name == NULL || Name[0] == 0) return STATUS_INVALID_PARAMETER;
    *Session = NULL;
    DeviceExtensionLayout *record = GetDeviceExtensionLayout(m_DeviceObject);
    if (record == NULL || m_HardwareId == NULL) return STATUS_INVALID_PARAMETER;
    ULONG length = 0;
    while (length < kRequestSessionNameBytes && Name[length] != 0) ++length;
    if (length == kRequestSessionNameBytes) return STATUS_INVALID_PARAMETER;

    const ULONG nameBytes = kNameChars * sizeof(WCHAR);
    PWSTR name = static_cast<PWSTR>(ExAllocatePoolWithTag(PagedPool, nameBytes, kHookSupportPoolTag));
    if (name == NULL) return STATUS_INSUFFICIENT_RESOURCES;
    NTSTATUS ntStatus = WidenAnsiString(Name, name, nameBytes);
    PMINIPORTINTERNAL chosen = NULL;
    if (NT_SUCCESS(ntStatus)) {
        LowerCase(name);
        for (ULONG i = 0; i < kDeviceSlotCount && chosen == NULL; ++i) {
            PMINIPORTINTERNAL miniport = record->MiniportInternal[i];
            if (miniport == NULL || (m_PortMask & (1u << i)) == 0) continue;
            WCHAR wave[kSubdeviceChars + 1] = {};
            WCHAR topology[kSubdeviceChars + 1] = {};
            miniport->GetSubdeviceNames(wave, topology);
            LowerCase(wave);
            LowerCase(topology);
            if (NameMatches(name, m_HardwareId, m_InstanceId, wave) ||
                NameMatches(name, m_HardwareId, m_InstanceId, topology)) {
                chosen = miniport;
            }
        }
    }
    ExFreePoolWithTag(name, kHookSupportPoolTag);
    if (chosen == NULL) return STATUS_INVALID_PARAMETER;
    return NewSession(chosen, Session);
}

}  // namespace

NTSTATUS CreateHookSupport(PREQUESTHANDLER *Handler, PDEVICE_OBJECT DeviceObject, PREQUESTROUTER Router, ULONG Index) {
    PAGED_CODE();
    if (Handler == NULL) return STATUS_INVALID_PARAMETER;
    *Handler = NULL;
    ULONG enabled = ReadSetting(DeviceObject, L"HookSupport", 1);
    if (enabled == 0) enabled = ReadSetting(DeviceObject, L"HsSupport", 1);
    if (enabled == 0) return STATUS_INSUFFICIENT_RESOURCES;
    CHookSupport *support = new (NonPagedPool, kHookSupportPoolTag) CHookSupport(NULL);
    if (support == NULL) return STATUS_INSUFFICIENT_RESOURCES;
    support->GetNonDelegatingUnknown()->AddRef();
    return HandOutMade(support, support->Init(Router, Index, DeviceObject), IID_IRequestHandler, Handler);
}
