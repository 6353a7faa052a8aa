// CHookStreamBase and CHookBufferStream: hooked playback buffers. The engine stream they ask the
// miniport for renders straight out of the ring the client writes; the levels, the pan and the
// 3-D parameters are the engine stream's own, set through its stream interfaces.
#include "hook_streams.h"

#include <ksmedia.h>

#include "analog_miniport.h"
#include "cyclic_stream.h"
#include "request_channel.h"

namespace {

const ULONG kDefaultFrames = 2048;
const ULONG kDefaultFramesRate = 48000;
const LONG kSilentLevel = LONG(0x80000000);
const ULONG kEngineGet = 1;
const ULONG kEngineSet = 2;
const ULONG kEngineBasicSupport = 0x200;
const ULONG kRecordAllBytes = 60;
const ULONG kListenerAllocationId = 8;
const ULONG kEaxHeaderBytes = 24;
const ULONG kEaxSupportReplyBytes = 40;
const ULONG kLargestRing = 0x7FFFF000;

enum EngineRequestKind : ULONG { kEngineBuffer = 1, kEngineListener = 2, kEngineEax = 3, kEngineEaxSupport = 4 };

// The published DirectSound 3-D "all" records.
struct Buffer3DRecord {
    float Position[3];
    float Velocity[3];
    ULONG InsideConeAngle;
    ULONG OutsideConeAngle;
    float ConeOrientation[3];
    LONG ConeOutsideVolume;
    float MinDistance;
    float MaxDistance;
    ULONG Mode;
};
struct Listener3DRecord {
    float Position[3];
    float Velocity[3];
    float Front[3];
    float Top[3];
    float DistanceFactor;
    float RolloffFactor;
    float DopplerFactor;
};
static_assert(sizeof(Buffer3DRecord) == kRecordAllBytes, "3-D buffer record");
static_assert(sizeof(Listener3DRecord) == kRecordAllBytes, "3-D listener record");

// A level in hundredths of a decibel as 16.16 fixed-point decibels.
LONG ToFixedDb(LONG Level) {
    return LONG(double(float(Level)) * 655.36);
}

template <class Itf>
Itf *QueryEngine(PUNKNOWN Stream, REFIID Iid) {
    Itf *out = NULL;
    if (Stream == NULL || !NT_SUCCESS(Stream->QueryInterface(Iid, reinterpret_cast<PVOID *>(&out)))) return NULL;
    return out;
}

class CHookStreamBase : public IHookStreamControl, public CRequestDma {
public:
    DECLARE_STD_UNKNOWN();
    explicit CHookStreamBase(PUNKNOWN OuterUnknown) : CRequestDma(OuterUnknown) {}
    ~CHookStreamBase() override;

    NTSTATUS Init(const DmaFormatRecord *Format, ULONG Frames, PMINIPORTINTERNAL Miniport, const HookInitRecord *Init,
                  const ULONG *Levels, const ULONG *Mutes);

    // IHookStreamControl
    NTSTATUS Frequency(PULONG Value, BOOLEAN Read) override;
    NTSTATUS Volume(PVOID Values, BOOLEAN Read, ULONG Mode) override;
    NTSTATUS Pan(PLONG Value, BOOLEAN Read) override;
    NTSTATUS LineMute(PULONG Values, BOOLEAN Read, ULONG Mode) override;

    // CRequestDma
    NTSTATUS OnCreate(const DmaFormatRecord *Format, ULONG *Frames, ISharedBuffer **Buffer) override;
    NTSTATUS OnGetBuffer(ULONG *Frames, ULONG *, ULONG64 *) override;
    NTSTATUS OnRun(ULONG Run) override;

protected:
    NTSTATUS SetEngineState(KSSTATE First, KSSTATE Second, KSSTATE Third);
    ULONG Channels() const { return m_Channels; }
    void ReleaseEngine();

    PMINIPORTINTERNAL m_Miniport;  // referenced
    PUNKNOWN m_EngineStream;       // referenced
    HookInitRecord m_InitRecord;

private:
    PDMACHANNEL m_DmaChannel;
    PSERVICEGROUP m_ServiceGroup;
    ULONG m_Frames;
    ULONG m_Running;
    ULONG m_Channels;
    ULONG m_LineLevel[2];
    ULONG m_LineMute[2];
    LONG m_Volume;
    LONG m_Pan;
};

NTSTATUS CHookStreamBase::NonDelegatingQueryInterface(REFIID InterfaceId, PVOID *Interface) {
    return QueryAddedFace<CRequestDma, IHookStreamControl>(this, IID_IHookStreamControl, InterfaceId, Interface);
}

NTSTATUS CHookStreamBase::Init(const DmaFormatRecord *Format, ULONG Frames, PMINIPORTINTERNAL Miniport,
                               const HookInitRecord *Init, const ULONG *Levels, const ULONG *Mutes) {
    PAGED_CODE();
    if (Miniport == NULL || Init == NULL) return STATUS_INVALID_PARAMETER;
    m_Miniport = Miniport;
    m_Miniport->AddRef();
    m_InitRecord = *Init;
    m_LineLevel[0] = m_LineLevel[1] = kLineFull;
    if (Levels != NULL) RtlCopyMemory(m_LineLevel, Levels, sizeof(m_LineLevel));
    if (Mutes != NULL) RtlCopyMemory(m_LineMute, Mutes, sizeof(m_LineMute));
    return CRequestDma::Init(Format, Frames);
}

void CHookStreamBase::ReleaseEngine() {
    PAGED_CODE();
    if (m_EngineStream != NULL) {
        OnRun(0);
        m_EngineStream->Release();
        m_EngineStream = NULL;
    }
    if (m_DmaChannel != NULL) m_DmaChannel->Release();
    if (m_ServiceGroup != NULL) m_ServiceGroup->Release();
    m_DmaChannel = NULL;
    m_ServiceGroup = NULL;
}

CHookStreamBase::~CHookStreamBase() {
    PAGED_CODE();
    ReleaseEngine();
    if (m_Miniport != NULL) m_Miniport->Release();
    m_Miniport = NULL;
}

NTSTATUS CHookStreamBase::OnCreate(const DmaFormatRecord *Format, ULONG *Frames, ISharedBuffer **Buffer) {
    PAGED_CODE();
    KSDATAFORMAT_WAVEFORMATEX dataFormat;
    PWAVEFORMATEX validated = NULL;
    WAVEFORMATEX wave;
    ULONG frames = 0;
    ULONG64 bytes = 0;
    PSHAREDBUFFER shared = NULL;
    PMINIPORTWAVECYCLICSTREAM engine = NULL;
    NTSTATUS ntStatus = STATUS_SUCCESS;

    if (Format == NULL || Frames == NULL || Buffer == NULL) return STATUS_INVALID_PARAMETER;
    BuildHookDataFormat(Format, &dataFormat);
    ntStatus = m_Miniport->ValidateFormat(FALSE, &dataFormat.DataFormat, &validated);
    if (!NT_SUCCESS(ntStatus) || validated == NULL) return NT_SUCCESS(ntStatus) ? STATUS_UNSUCCESSFUL : ntStatus;
    wave = *validated;
    wave.cbSize = 0;
    m_Channels = wave.nChannels;

    frames = *Frames;
    if (frames == 0) {
        frames =
            wave.nSamplesPerSec <= kDefaultFramesRate ? kDefaultFrames : ULONG(ULONG64(wave.nSamplesPerSec) * 16 / 375);
    }
    // The client's frame count must not wrap the ring's size.
    bytes = ULONG64(wave.nBlockAlign) * frames;
    if (bytes == 0 || bytes > kLargestRing) return STATUS_INVALID_PARAMETER;

    ntStatus = m_Miniport->NewInternalStream(
        &m_EngineStream, &m_DmaChannel, &m_ServiceGroup, &wave, FALSE,
        (m_InitRecord.Flags & kHookInitMeasurement) ? kRenderStreamMeasurement : kRenderStreamHook, ULONG_PTR(bytes));
    if (!NT_SUCCESS(ntStatus)) goto Done;
    ntStatus = m_DmaChannel->AllocateBuffer(ULONG(bytes), NULL);
    if (!NT_SUCCESS(ntStatus)) goto Done;

    shared = QueryEngine<ISharedBuffer>(m_EngineStream, IID_ISharedBuffer);
    if (shared == NULL) {
        ntStatus = STATUS_UNSUCCESSFUL;
        goto Done;
    }
    engine = QueryEngine<IMiniportWaveCyclicStream>(m_EngineStream, IID_IMiniportWaveCyclicStream);
    if (engine != NULL && shared->DataAddress() != NULL) engine->Silence(shared->DataAddress(), shared->Size());
    if (engine != NULL) engine->Release();

    if (m_LineLevel[0] != kLineFull || m_LineLevel[1] != kLineFull) Volume(m_LineLevel, FALSE, kHookVolumeLine);
    if (m_LineMute[0] != 0 || m_LineMute[1] != 0) LineMute(m_LineMute, FALSE, kHookVolumeLine);

    m_Frames = frames;
    *Frames = frames;
    *Buffer = shared;
    shared = NULL;

Done:
    if (shared != NULL) shared->Release();
    if (!NT_SUCCESS(ntStatus)) ReleaseEngine();
    return ntStatus;
}

NTSTATUS CHookStreamBase::OnGetBuffer(ULONG *Frames, ULONG *, ULONG64 *) {
    *Frames = m_Frames;
    return STATUS_SUCCESS;
}

NTSTATUS CHookStreamBase::SetEngineState(KSSTATE First, KSSTATE Second, KSSTATE Third) {
    PMINIPORTWAVECYCLICSTREAM engine =
        QueryEngine<IMiniportWaveCyclicStream>(m_EngineStream, IID_IMiniportWaveCyclicStream);
    if (engine == NULL) return STATUS_INVALID_PARAMETER;
    engine->SetState(First);
    engine->SetState(Second);
    const NTSTATUS ntStatus = engine->SetState(Third);
    engine->Release();
    return ntStatus;
}

NTSTATUS CHookStreamBase::OnRun(ULONG Run) {
    PAGED_CODE();
    if (Run == m_Running) return STATUS_SUCCESS;
    if (m_EngineStream == NULL) return STATUS_INVALID_PARAMETER;
    NTSTATUS ntStatus;
    if (Run != 0) {
        ntStatus = SetEngineState(KSSTATE_PAUSE, KSSTATE_ACQUIRE, KSSTATE_RUN);
    } else {
        SetEngineState(KSSTATE_ACQUIRE, KSSTATE_PAUSE, KSSTATE_STOP);
        // A stopped buffer starts again from silence, whatever the client left in the ring.
        PSHAREDBUFFER shared = QueryEngine<ISharedBuffer>(m_EngineStream, IID_ISharedBuffer);
        ntStatus = shared != NULL ? STATUS_SUCCESS : STATUS_INVALID_PARAMETER;
        if (shared != NULL) {
            PMINIPORTWAVECYCLICSTREAM engine =
                QueryEngine<IMiniportWaveCyclicStream>(m_EngineStream, IID_IMiniportWaveCyclicStream);
            if (engine != NULL && shared->DataAddress() != NULL) engine->Silence(shared->DataAddress(), shared->Size());
            if (engine != NULL) engine->Release();
            shared->Release();
        }
    }
    if (NT_SUCCESS(ntStatus)) m_Running = Run;
    return ntStatus;
}

NTSTATUS CHookStreamBase::Frequency(PULONG Value, BOOLEAN Read) {
    PAGED_CODE();
    if (Value == NULL) return STATUS_INVALID_PARAMETER;
    PSTREAMVOLUME volume = QueryEngine<IStreamVolume>(m_EngineStream, IID_IStreamVolume);
    if (volume == NULL) return STATUS_INVALID_PARAMETER;
    const NTSTATUS ntStatus = volume->Frequency(Read ? kStreamOpGet : kStreamOpSet, Value);
    volume->Release();
    return ntStatus;
}

NTSTATUS CHookStreamBase::Volume(PVOID Values, BOOLEAN Read, ULONG Mode) {
    PAGED_CODE();
    if (Values == NULL) return STATUS_INVALID_PARAMETER;
    if (Read) {
        if (Mode == kHookVolumeBuffer) {
            *static_cast<PLONG>(Values) = m_Volume;
        } else if (Mode == kHookVolumeLine) {
            RtlCopyMemory(Values, m_LineLevel, sizeof(m_LineLevel));
        } else {
            return STATUS_INVALID_PARAMETER;
        }
        return STATUS_SUCCESS;
    }
    if (Mode != kHookVolumeBuffer && Mode != kHookVolumeLine) return STATUS_INVALID_PARAMETER;
    PSTREAMVOLUME volume = QueryEngine<IStreamVolume>(m_EngineStream, IID_IStreamVolume);
    if (volume == NULL) return STATUS_INVALID_PARAMETER;
    ULONG lines[2];
    RtlCopyMemory(lines, Mode == kHookVolumeLine ? static_cast<const ULONG *>(Values) : m_LineLevel, sizeof(lines));
    const LONG level = Mode == kHookVolumeBuffer ? *static_cast<const LONG *>(Values) : m_Volume;
    NTSTATUS ntStatus = STATUS_SUCCESS;
    BOOLEAN allDone = TRUE;
    const ULONG channels = m_Channels != 0 ? m_Channels : 1;
    for (ULONG i = 0; i < channels; ++i) {
        const ULONG side = i & 1;
        const ULONG line = lines[side] > kLineFull ? kLineFull : lines[side];
        LONG converted = (m_LineMute[side] != 0 || line == 0) ? kSilentLevel : ToFixedDb(level);
        ntStatus = volume->StreamLevel(kStreamOpSet, channels == 1 ? -1 : LONG(i), &converted, line + 1);
        if (!NT_SUCCESS(ntStatus)) allDone = FALSE;
    }
    volume->Release();
    if (allDone) {
        if (Mode == kHookVolumeBuffer) {
            m_Volume = level;
        } else {
            RtlCopyMemory(m_LineLevel, lines, sizeof(m_LineLevel));
        }
    }
    return ntStatus;
}

NTSTATUS CHookStreamBase::Pan(PLONG Value, BOOLEAN Read) {
    PAGED_CODE();
    if (Value == NULL) return STATUS_INVALID_PARAMETER;
    if (Read) {
        *Value = m_Pan;
        return STATUS_SUCCESS;
    }
    PSTREAMVOLUME volume = QueryEngine<IStreamVolume>(m_EngineStream, IID_IStreamVolume);
    if (volume == NULL) return STATUS_INVALID_PARAMETER;
    LONG attenuation[2] = {0, 0};
    if (*Value < 0) attenuation[1] = ToFixedDb(*Value);
    if (*Value > 0) attenuation[0] = ToFixedDb(-*Value);
    const ULONG channels = m_Channels < 2 ? 2 : m_Channels;
    NTSTATUS ntStatus = STATUS_SUCCESS;
    for (ULONG i = 0; i < channels && NT_SUCCESS(ntStatus); ++i) {
        LONG level = attenuation[i & 1];
        ntStatus = volume->MixLevel(kStreamOpSet, LONG(i), &level);
    }
    volume->Release();
    if (NT_SUCCESS(ntStatus)) m_Pan = *Value;
    return ntStatus;
}

NTSTATUS CHookStreamBase::LineMute(PULONG Values, BOOLEAN Read, ULONG Mode) {
    PAGED_CODE();
    if (Values == NULL || Mode != kHookVolumeLine) return STATUS_INVALID_PARAMETER;
    if (Read) {
        RtlCopyMemory(Values, m_LineMute, sizeof(m_LineMute));
        return STATUS_SUCCESS;
    }
    RtlCopyMemory(m_LineMute, Values, sizeof(m_LineMute));
    ULONG lines[2] = {m_LineLevel[0], m_LineLevel[1]};
    return Volume(lines, FALSE, kHookVolumeLine);
}

// ---- CHookBufferStream

struct SecondaryNode {
    IHook3DBuffer *Stream;  // no reference: it removes itself before it goes
    SecondaryNode *Next;
};

class CHookBufferStream : public IHook3DBuffer, public CHookStreamBase {
public:
    DECLARE_STD_UNKNOWN();
    explicit CHookBufferStream(PUNKNOWN OuterUnknown) : CHookStreamBase(OuterUnknown) {
        KeInitializeMutex(&m_SecondaryMutex, 0);
        m_Buffer3D.InsideConeAngle = 360;
        m_Buffer3D.OutsideConeAngle = 360;
        m_Buffer3D.ConeOrientation[2] = 1.0f;
        m_Buffer3D.MinDistance = 1.0f;
        m_Buffer3D.MaxDistance = 1.0e9f;
        m_Listener3D.Front[2] = 1.0f;
        m_Listener3D.Top[1] = 1.0f;
        m_Listener3D.DistanceFactor = 1.0f;
        m_Listener3D.RolloffFactor = 1.0f;
        m_Listener3D.DopplerFactor = 1.0f;
    }
    ~CHookBufferStream() override;

    NTSTATUS Init3D(PUNKNOWN PrimarySession) {
        m_PrimarySession = PrimarySession;
        return STATUS_SUCCESS;
    }

    // IHook3DBuffer
    NTSTATUS BufferProperty(ULONG Id, ULONG Op, PUCHAR Data, ULONG Length) override;
    NTSTATUS ListenerProperty(ULONG Id, ULONG Op, PUCHAR Data, ULONG Length) override;
    NTSTATUS EaxProperty(ULONG Id, ULONG Op, PUCHAR Data, ULONG Length) override;
    NTSTATUS AddSecondary(IHook3DBuffer *Stream) override;
    NTSTATUS RemoveSecondary(IHook3DBuffer *Stream) override;
    NTSTATUS CommitDeferred() override;

    NTSTATUS OnCreate(const DmaFormatRecord *Format, ULONG *Frames, ISharedBuffer **Buffer) override;

private:
    BOOLEAN IsPrimary() const { return (m_InitRecord.Flags & kHookInitPrimary) != 0; }
    NTSTATUS Set3DMode(ULONG Mode);
    NTSTATUS SetListenerAllocation(ULONG Value);
    NTSTATUS EngineRequest(ULONG Kind, ULONG Verb, const GUID &Set, ULONG Id, ULONG Size, PVOID Value);
    NTSTATUS PropertyAccess(ULONG Kind, ULONG Op, const GUID &Set, ULONG Id, ULONG Length, ULONG Size, PUCHAR Data,
                            PUCHAR Local);
    void LockSecondaries() { KeWaitForSingleObject(&m_SecondaryMutex, Executive, KernelMode, FALSE, NULL); }
    void UnlockSecondaries() { KeReleaseMutex(&m_SecondaryMutex, FALSE); }

    ULONG m_Mode3D;
    ULONG m_ListenerAllocated;
    ULONG m_BufferPending;
    ULONG m_ListenerPending;
    ULONG m_Created;
    Buffer3DRecord m_Buffer3D;
    Listener3DRecord m_Listener3D;
    KMUTEX m_SecondaryMutex;
    SecondaryNode *m_Secondaries;
    ULONG m_RegisteredWithPrimary;
    PHOOK3DBUFFER m_Primary3D;  // referenced
    PUNKNOWN m_PrimarySession;  // during creation only
};

NTSTATUS CHookBufferStream::NonDelegatingQueryInterface(REFIID InterfaceId, PVOID *Interface) {
    return QueryAddedFace<CHookStreamBase, IHook3DBuffer>(this, IID_IHook3DBuffer, InterfaceId, Interface);
}

CHookBufferStream::~CHookBufferStream() {
    PAGED_CODE();
    // First, while everything is intact: a primary committing its list waits for nothing else.
    if (m_Primary3D != NULL) {
        if (m_RegisteredWithPrimary) m_Primary3D->RemoveSecondary(static_cast<IHook3DBuffer *>(this));
        m_Primary3D->Release();
        m_Primary3D = NULL;
    }
    LockSecondaries();
    while (m_Secondaries != NULL) {
        SecondaryNode *node = m_Secondaries;
        m_Secondaries = node->Next;
        ExFreePoolWithTag(node, kHookBufferStreamPoolTag);
    }
    UnlockSecondaries();
    SetListenerAllocation(0);
    Set3DMode(0);
}

NTSTATUS CHookBufferStream::OnCreate(const DmaFormatRecord *Format, ULONG *Frames, ISharedBuffer **Buffer) {
    PAGED_CODE();
    if (m_Created) return STATUS_INVALID_PARAMETER;
    NTSTATUS ntStatus = CHookStreamBase::OnCreate(Format, Frames, Buffer);
    if (!NT_SUCCESS(ntStatus)) return ntStatus;
    Set3DMode(1);
    if (IsPrimary()) {
        SetListenerAllocation(1);
    } else if (m_InitRecord.LinkedSession != 0 && m_PrimarySession != NULL) {
        m_Primary3D = QueryEngine<IHook3DBuffer>(m_PrimarySession, IID_IHook3DBuffer);
        if (m_Primary3D != NULL && NT_SUCCESS(m_Primary3D->AddSecondary(static_cast<IHook3DBuffer *>(this)))) {
            m_RegisteredWithPrimary = 1;
        }
    }
    m_PrimarySession = NULL;
    m_Created = 1;
    return STATUS_SUCCESS;
}

NTSTATUS CHookBufferStream::Set3DMode(ULONG Mode) {
    PAGED_CODE();
    PSTREAM3D stream3D = QueryEngine<IStream3D>(m_EngineStream, IID_IStream3D);
    if (stream3D == NULL) return STATUS_INVALID_PARAMETER;
    NTSTATUS ntStatus = STATUS_SUCCESS;
    if (Mode != m_Mode3D) {
        ULONG value = Mode;
        ntStatus = stream3D->VoiceFlags(kStreamOpSet, &value);
        if (NT_SUCCESS(ntStatus)) m_Mode3D = Mode;
    }
    stream3D->Release();
    return ntStatus;
}

NTSTATUS CHookBufferStream::SetListenerAllocation(ULONG Value) {
    PAGED_CODE();
    if (Value == m_ListenerAllocated) return STATUS_SUCCESS;
    if (!IsPrimary()) return STATUS_UNSUCCESSFUL;
    ULONG value = Value;
    NTSTATUS ntStatus = EngineRequest(kEngineListener, kEngineSet, KSPROPSETID_DirectSound3DListener,
                                      kListenerAllocationId, sizeof(value), &value);
    if (!NT_SUCCESS(ntStatus)) return ntStatus;
    m_ListenerAllocated = Value;
    if (Value == 1) {
        EngineRequest(kEngineBuffer, kEngineGet, KSPROPSETID_DirectSound3DBuffer, 0, kRecordAllBytes, &m_Buffer3D);
        EngineRequest(kEngineListener, kEngineGet, KSPROPSETID_DirectSound3DListener, 0, kRecordAllBytes,
                      &m_Listener3D);
    }
    return STATUS_SUCCESS;
}

NTSTATUS CHookBufferStream::EngineRequest(ULONG Kind, ULONG Verb, const GUID &Set, ULONG Id, ULONG Size, PVOID Value) {
    PAGED_CODE();
    if (m_Miniport == NULL) return STATUS_INVALID_PARAMETER;
    if (m_EngineStream == NULL) return STATUS_SUCCESS;
    PSTREAM3D stream3D = QueryEngine<IStream3D>(m_EngineStream, IID_IStream3D);
    if (stream3D == NULL) return STATUS_INVALID_PARAMETER;
    KSPROPERTY property;
    property.Set = Set;
    property.Id = Id;
    property.Flags = Verb == kEngineGet   ? KSPROPERTY_TYPE_GET
                     : Verb == kEngineSet ? KSPROPERTY_TYPE_SET
                                          : KSPROPERTY_TYPE_BASICSUPPORT;
    // Every buffer of one listener group names the primary's session.
    const ULONG instance[2] = {ULONG(m_InitRecord.LinkedSession), 0};
    ULONG length = Size;
    NTSTATUS ntStatus;
    switch (Kind) {
        case kEngineBuffer:
            ntStatus = stream3D->BufferRequest(&property, instance, Value, &length);
            break;
        case kEngineListener:
            ntStatus = stream3D->ListenerRequest(&property, instance, Value, &length);
            break;
        case kEngineEax:
            ntStatus = stream3D->OtherRequest(&property, instance, Value, &length);
            break;
        default:
            ntStatus = stream3D->BasicSupport(&property, instance, Value, &length);
            break;
    }
    stream3D->Release();
    return ntStatus;
}

NTSTATUS CHookBufferStream::PropertyAccess(ULONG Kind, ULONG Op, const GUID &Set, ULONG Id, ULONG Length, ULONG Size,
                                           PUCHAR Data, PUCHAR Local) {
    PAGED_CODE();
    if (Length == 0 || Data == NULL || Local == NULL || Length < Size) return STATUS_INVALID_PARAMETER;
    switch (Op) {
        case kHookOpRead:
            return EngineRequest(Kind, kEngineGet, Set, Id, Size, Data);
        case kHookOpWrite: {
            const NTSTATUS ntStatus = EngineRequest(Kind, kEngineSet, Set, Id, Size, Data);
            if (NT_SUCCESS(ntStatus)) RtlCopyMemory(Local, Data, Size);
            return ntStatus;
        }
        case kHookOpDeferred:
            RtlCopyMemory(Local, Data, Size);
            if (Kind == kEngineBuffer) {
                m_BufferPending = 1;
            } else {
                m_ListenerPending = 1;
            }
            return STATUS_SUCCESS;
        default:
            return STATUS_INVALID_PARAMETER;
    }
}

struct PropertySlot {
    ULONG Id;
    ULONG KsId;
    ULONG Size;
    ULONG Offset;
};

const PropertySlot kBufferSlots[] = {
    {272, 0, 60, 0}, {273, 1, 12, 0}, {274, 2, 12, 12}, {275, 3, 8, 24}, {276, 4, 12, 32},
    {277, 5, 4, 44}, {278, 6, 4, 48}, {279, 7, 4, 52},  {280, 8, 4, 56},
};
const PropertySlot kListenerSlots[] = {
    {288, 0, 60, 0}, {289, 1, 12, 0}, {290, 2, 12, 12}, {291, 3, 24, 24},
    {292, 4, 4, 48}, {293, 5, 4, 52}, {294, 6, 4, 56},
};

const PropertySlot *FindSlot(const PropertySlot *Slots, ULONG Count, ULONG Id) {
    for (ULONG i = 0; i < Count; ++i) {
        if (Slots[i].Id == Id) return &Slots[i];
    }
    return NULL;
}

NTSTATUS CHookBufferStream::BufferProperty(ULONG Id, ULONG Op, PUCHAR Data, ULONG Length) {
    PAGED_CODE();
    if (Data == NULL || Length == 0 || m_Mode3D == 0) return STATUS_INVALID_PARAMETER;
    const PropertySlot *slot = FindSlot(kBufferSlots, ARRAYSIZE(kBufferSlots), Id);
    if (slot == NULL) return STATUS_INVALID_PARAMETER;
    // The whole record comes behind a size word.
    const ULONG skip = slot->KsId == 0 ? sizeof(ULONG) : 0;
    if (Length < skip) return STATUS_INVALID_PARAMETER;
    return PropertyAccess(kEngineBuffer, Op, KSPROPSETID_DirectSound3DBuffer, slot->KsId, Length - skip, slot->Size,
                          Data + skip, reinterpret_cast<PUCHAR>(&m_Buffer3D) + slot->Offset);
}

NTSTATUS CHookBufferStream::ListenerProperty(ULONG Id, ULONG Op, PUCHAR Data, ULONG Length) {
    PAGED_CODE();
    if (m_Mode3D == 0) return STATUS_INVALID_PARAMETER;
    if (Id == kHookCommit) return CommitDeferred();
    const PropertySlot *slot = FindSlot(kListenerSlots, ARRAYSIZE(kListenerSlots), Id);
    if (slot == NULL || Data == NULL) return STATUS_INVALID_PARAMETER;
    const ULONG skip = slot->KsId == 0 ? sizeof(ULONG) : 0;
    if (Length < skip) return STATUS_INVALID_PARAMETER;
    const NTSTATUS ntStatus =
        PropertyAccess(kEngineListener, Op, KSPROPSETID_DirectSound3DListener, slot->KsId, Length - skip, slot->Size,
                       Data + skip, reinterpret_cast<PUCHAR>(&m_Listener3D) + slot->Offset);
    if (NT_SUCCESS(ntStatus) && skip != 0 && Op == kHookOpRead) {
        const ULONG recordBytes = kRecordAllBytes + sizeof(ULONG);
        RtlCopyMemory(Data, &recordBytes, sizeof(recordBytes));
    }
    return ntStatus;
}

NTSTATUS CHookBufferStream::EaxProperty(ULONG Id, ULONG Op, PUCHAR Data, ULONG Length) {
    PAGED_CODE();
    if (Data == NULL || Length < kEaxHeaderBytes || m_Mode3D == 0) return STATUS_INVALID_PARAMETER;
    GUID set;
    ULONG id, valueSize;
    RtlCopyMemory(&set, Data, sizeof(set));
    RtlCopyMemory(&id, Data + 16, sizeof(id));
    RtlCopyMemory(&valueSize, Data + 20, sizeof(valueSize));
    if (Id == kHookEaxProperty) {
        if (ULONG64(valueSize) + kEaxHeaderBytes > Length) return STATUS_INVALID_PARAMETER;
        return EngineRequest(kEngineEax, Op == kHookOpRead ? kEngineGet : kEngineSet, set, id, valueSize,
                             Data + kEaxHeaderBytes);
    }
    if (Id == kHookEaxSupport) {
        ULONG reply[kEaxSupportReplyBytes / sizeof(ULONG)] = {};
        const NTSTATUS ntStatus = EngineRequest(kEngineEaxSupport, kEngineBasicSupport, set, id, sizeof(reply), reply);
        if (NT_SUCCESS(ntStatus)) RtlCopyMemory(Data + 20, &reply[0], sizeof(ULONG));
        return ntStatus;
    }
    return STATUS_INVALID_PARAMETER;
}

NTSTATUS CHookBufferStream::CommitDeferred() {
    PAGED_CODE();
    NTSTATUS ntStatus;
    if (m_ListenerPending) {
        m_ListenerPending = 0;
        ntStatus = EngineRequest(kEngineListener, kEngineSet, KSPROPSETID_DirectSound3DListener, 0, kRecordAllBytes,
                                 &m_Listener3D);
        if (!NT_SUCCESS(ntStatus)) return ntStatus;
    }
    if (m_BufferPending) {
        m_BufferPending = 0;
        ntStatus =
            EngineRequest(kEngineBuffer, kEngineSet, KSPROPSETID_DirectSound3DBuffer, 0, kRecordAllBytes, &m_Buffer3D);
        if (!NT_SUCCESS(ntStatus)) return ntStatus;
    }
    LockSecondaries();
    for (SecondaryNode *node = m_Secondaries; node != NULL; node = node->Next) node->Stream->CommitDeferred();
    UnlockSecondaries();
    return STATUS_SUCCESS;
}

NTSTATUS CHookBufferStream::AddSecondary(IHook3DBuffer *Stream) {
    PAGED_CODE();
    if (Stream == NULL) return STATUS_INVALID_PARAMETER;
    SecondaryNode *node = static_cast<SecondaryNode *>(
        ExAllocatePoolWithTag(NonPagedPool, sizeof(SecondaryNode), kHookBufferStreamPoolTag));
    if (node == NULL) return STATUS_INSUFFICIENT_RESOURCES;
    node->Stream = Stream;
    node->Next = NULL;
    LockSecondaries();
    SecondaryNode **tail = &m_Secondaries;
    while (*tail != NULL) tail = &(*tail)->Next;
    *tail = node;
    UnlockSecondaries();
    return STATUS_SUCCESS;
}

NTSTATUS CHookBufferStream::RemoveSecondary(IHook3DBuffer *Stream) {
    PAGED_CODE();
    if (Stream == NULL) return STATUS_INVALID_PARAMETER;
    SecondaryNode *found = NULL;
    LockSecondaries();
    for (SecondaryNode **link = &m_Secondaries; *link != NULL; link = &(*link)->Next) {
        if ((*link)->Stream == Stream) {
            found = *link;
            *link = found->Next;
            break;
        }
    }
    UnlockSecondaries();
    if (found == NULL) return STATUS_INVALID_PARAMETER;
    ExFreePoolWithTag(found, kHookBufferStreamPoolTag);
    return STATUS_SUCCESS;
}

}  // namespace

void BuildHookDataFormat(const DmaFormatRecord *Format, KSDATAFORMAT_WAVEFORMATEX *DataFormat) {
    RtlZeroMemory(DataFormat, sizeof(*DataFormat));
    const USHORT tag = USHORT(Format->FormatTag & 0xFFFF);
    const BOOLEAN pcm = tag == WAVE_FORMAT_PCM || tag == WAVE_FORMAT_EXTENSIBLE;
    DataFormat->DataFormat.FormatSize = sizeof(KSDATAFORMAT_WAVEFORMATEX);
    DataFormat->DataFormat.SampleSize = Format->BlockAlign;
    DataFormat->DataFormat.MajorFormat = KSDATAFORMAT_TYPE_AUDIO;
    DataFormat->DataFormat.SubFormat = pcm ? KSDATAFORMAT_SUBTYPE_PCM : KSDATAFORMAT_SUBTYPE_DOLBY_AC3_SPDIF;
    DataFormat->DataFormat.Specifier = KSDATAFORMAT_SPECIFIER_DSOUND;
    WAVEFORMATEX &wave = DataFormat->WaveFormatEx;
    // The record carries no extensible part: an extensible client format travels as the plain PCM
    // it describes.
    wave.wFormatTag = tag == WAVE_FORMAT_EXTENSIBLE ? WAVE_FORMAT_PCM : tag;
    wave.nChannels = USHORT(Format->Channels);
    wave.nSamplesPerSec = Format->SamplesPerSecond;
    wave.nAvgBytesPerSec = Format->SamplesPerSecond * Format->BlockAlign;
    wave.nBlockAlign = USHORT(Format->BlockAlign);
    wave.wBitsPerSample = USHORT(Format->BitsPerSample);
    wave.cbSize = 0;
}

NTSTATUS CreateHookRenderStream(PREQUESTDMA *Dma, const DmaFormatRecord *Format, ULONG Frames,
                                PMINIPORTINTERNAL Miniport, const HookInitRecord *Init, const ULONG *Levels,
                                const ULONG *Mutes) {
    PAGED_CODE();
    if (Dma == NULL) return STATUS_INVALID_PARAMETER;
    *Dma = NULL;
    CHookStreamBase *stream = new (NonPagedPool, kHookRenderStreamPoolTag) CHookStreamBase(NULL);
    if (stream == NULL) return STATUS_INSUFFICIENT_RESOURCES;
    stream->GetNonDelegatingUnknown()->AddRef();
    return HandOutMade(stream, stream->Init(Format, Frames, Miniport, Init, Levels, Mutes), IID_IRequestDma, Dma);
}

NTSTATUS CreateHookBufferStream(PREQUESTDMA *Dma, const DmaFormatRecord *Format, ULONG Frames,
                                PMINIPORTINTERNAL Miniport, const HookInitRecord *Init, const ULONG *Levels,
                                const ULONG *Mutes, PUNKNOWN PrimarySession) {
    PAGED_CODE();
    if (Dma == NULL) return STATUS_INVALID_PARAMETER;
    *Dma = NULL;
    CHookBufferStream *stream = new (NonPagedPool, kHookBufferStreamPoolTag) CHookBufferStream(NULL);
    if (stream == NULL) return STATUS_INSUFFICIENT_RESOURCES;
    stream->GetNonDelegatingUnknown()->AddRef();
    stream->Init3D(PrimarySession);
    return HandOutMade(stream, stream->Init(Format, Frames, Miniport, Init, Levels, Mutes), IID_IRequestDma, Dma);
}
