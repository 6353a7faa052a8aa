// CConverterStream (see the header).
#include "converter_stream.h"
#include "miniport_formats.h"
#include "miniport_interfaces.h"
#include "own_buffer_stream.h"

#include <stdunk.h>

#include "device_extension.h"
#include "render_stream_gain.h"
#include "stream_node_interfaces.h"

namespace {

const ULONG kNotificationIntervalMs = 2;
const ULONG kLevelChannels = 8;
const ULONG kUnityScale = 0x10000;
const LONG kAllChannels = -1;
const ULONG kChannelLevelKindStream = 1;

class CConverterStream : public IMiniportWaveCyclicStream,
                         public COwnStreamBuffer,
                         public IStreamVolume,
                         public IConverterDataSource,
                         public CUnknown {
public:
    DECLARE_STD_UNKNOWN();
    explicit CConverterStream(PUNKNOWN UnknownOuter)
        : COwnStreamBuffer(kConverterRingPoolTag), CUnknown(UnknownOuter) {}
    ~CConverterStream() override;

    NTSTATUS Init(const ConverterStreamRequest *Request);

    // IMiniportWaveCyclicStream
    DECLARE_WAVE_CYCLIC_STREAM_METHODS();

    // IStreamVolume
    NTSTATUS StreamLevel(ULONG Op, LONG Channel, PLONG Level, ULONG Scale) override;
    NTSTATUS MixLevel(ULONG Op, LONG Channel, PLONG Level) override;
    NTSTATUS Frequency(ULONG Op, PULONG Value) override;

    // IConverterDataSource: DISPATCH_LEVEL, from the unit's timer callback.
    NTSTATUS Read(PVOID Buffer, PULONG Bytes) override;

private:
    // A read position of an earlier ring must not point into the next one.
    void OnBufferChanged() override { m_ReadPosition = 0; }
    NTSTATUS ResolveFormat(PKSDATAFORMAT DataFormat, PWAVEFORMATEX *Format);
    NTSTATUS StartUnit();
    void ReleaseUnit(BOOLEAN Stop);
    // Sets the unit's kind-1 channel-level record from the levels; WithScales for a level push.
    void PushLevels(PCONVERTERUNIT Unit, BOOLEAN WithScales);
    ULONG LevelChannels() const { return m_Format.nChannels > 2 ? m_Format.nChannels : 2; }
    // The channels a level covers: the format's (at least two), at most kLevelChannels.
    LONG LevelCount() const { return LONG(LevelChannels() < kLevelChannels ? LevelChannels() : kLevelChannels); }
    // A GET of Levels: Channel's, or the first for all channels.
    NTSTATUS GetLevel(const LONG *Levels, LONG Channel, PLONG Level) const;
    // The channels [*First, *End) a SET of Channel sets; none for a channel out of range.
    void ChannelsToSet(LONG Channel, LONG *First, LONG *End) const;
    void Lock() { KeWaitForSingleObject(m_MainMutex, Executive, KernelMode, FALSE, NULL); }
    void Unlock() { KeReleaseMutex(m_MainMutex, FALSE); }

    PMINIPORTINTERNAL m_Miniport;
    PPORTWAVECYCLIC m_Port;
    PSERVICEGROUP m_ServiceGroup;
    PKMUTEX m_MainMutex;
    LONG m_PinKind;
    ULONG m_NotificationInterval;
    volatile ULONG m_ReadPosition;
    WAVEFORMATEX m_Format;
    // The rate of IStreamVolume's rate value; SetFormat replaces it with the format's.
    ULONG m_RateValue;
    PCONVERTERMANAGER m_Manager;
    PCONVERTERUNIT m_Unit;
    LONG m_Levels[kLevelChannels];
    ULONGLONG m_Scales[kLevelChannels];
    LONG m_Levels2[kLevelChannels];
    BOOLEAN m_Capture;
};

STDMETHODIMP_(NTSTATUS) CConverterStream::NonDelegatingQueryInterface(REFIID InterfaceId, PVOID *Interface) {
    // The data source is handed to a unit directly, never by query.
    return QueryStreamFaces(this, InterfaceId, Interface,
                            StreamFace{&IID_IStreamVolume, PVOID(static_cast<IStreamVolume *>(this))});
}

NTSTATUS CConverterStream::Init(const ConverterStreamRequest *Request) {
    PAGED_CODE();
    NTSTATUS ntStatus = STATUS_SUCCESS;
    PWAVEFORMATEX format = NULL;
    m_PinKind = Request->PinKind;
    m_Capture = Request->Capture;
    m_NotificationInterval = kNotificationIntervalMs;
    m_State = KSSTATE_STOP;
    for (ULONGLONG &scale : m_Scales) scale = kUnityScale;
    if (Request->Miniport == NULL || Request->Port == NULL || Request->ServiceGroup == NULL ||
        Request->MainMutex == NULL || Request->Manager == NULL)
        return STATUS_UNSUCCESSFUL;
    m_Miniport = Request->Miniport;
    m_Miniport->AddRef();
    m_Port = Request->Port;
    m_Port->AddRef();
    m_ServiceGroup = Request->ServiceGroup;
    m_ServiceGroup->AddRef();
    m_Manager = Request->Manager;
    m_Manager->AddRef();
    m_MainMutex = Request->MainMutex;

    ntStatus = ResolveFormat(Request->DataFormat, &format);
    if (!NT_SUCCESS(ntStatus)) goto Done;
    RtlCopyMemory(&m_Format, format, sizeof(WAVEFORMATEX));
    m_Format.cbSize = 0;
    m_RateValue = m_Format.nSamplesPerSec;

    // The ring holds two buffers' worth.
    m_MaximumSize = OwnBufferBytes(m_Format) * 2;
    ntStatus = AllocateBuffer(m_MaximumSize, NULL);

Done:
    if (!NT_SUCCESS(ntStatus)) {
        m_Manager->Release();
        m_Manager = NULL;
        m_ServiceGroup->Release();
        m_ServiceGroup = NULL;
        m_Port->Release();
        m_Port = NULL;
        m_Miniport->Release();
        m_Miniport = NULL;
        m_MainMutex = NULL;
    }
    return ntStatus;
}

CConverterStream::~CConverterStream() {
    PAGED_CODE();
    if (m_MainMutex != NULL) {
        Lock();
        m_State = KSSTATE_STOP;
        if (m_Unit != NULL) {
            m_Manager->ReleaseUnit(m_Unit);
            m_Unit->Release();
            m_Unit = NULL;
        }
        Unlock();
    }
    FreeBuffer();
    if (m_Manager != NULL) m_Manager->Release();
    if (m_ServiceGroup != NULL) m_ServiceGroup->Release();
    if (m_Port != NULL) m_Port->Release();
    if (m_Miniport != NULL) m_Miniport->Release();
}

NTSTATUS CConverterStream::ResolveFormat(PKSDATAFORMAT DataFormat, PWAVEFORMATEX *Format) {
    PAGED_CODE();
    *Format = NULL;
    NTSTATUS ntStatus = m_Miniport->ValidateFormat(m_Capture, DataFormat, Format);
    if (NT_SUCCESS(ntStatus)) ntStatus = m_Manager->CheckFormat(m_Capture, *Format);
    return ntStatus;
}

// ---- IMiniportWaveCyclicStream

NTSTATUS CConverterStream::SetFormat(PKSDATAFORMAT DataFormat) {
    PAGED_CODE();
    if (m_State == KSSTATE_RUN) return STATUS_UNSUCCESSFUL;
    PWAVEFORMATEX format = NULL;
    const NTSTATUS ntStatus = ResolveFormat(DataFormat, &format);
    if (!NT_SUCCESS(ntStatus)) return ntStatus;
    if (format->nSamplesPerSec == m_Format.nSamplesPerSec && format->nChannels == m_Format.nChannels &&
        format->wBitsPerSample == m_Format.wBitsPerSample)
        return STATUS_SUCCESS;
    RtlCopyMemory(&m_Format, format, sizeof(WAVEFORMATEX));
    m_Format.cbSize = 0;
    m_RateValue = m_Format.nSamplesPerSec;
    return STATUS_SUCCESS;
}

ULONG CConverterStream::SetNotificationFreq(ULONG, PULONG FramingSize) {
    if (FramingSize != NULL) *FramingSize = FramingBytes(m_Format, 2);
    return m_NotificationInterval;
}

NTSTATUS CConverterStream::SetState(KSSTATE State) {
    PAGED_CODE();
    NTSTATUS ntStatus = STATUS_SUCCESS;
    Lock();
    if (State == m_State) goto Done;
    if (State == KSSTATE_RUN) {
        ntStatus = StartUnit();
        if (!NT_SUCCESS(ntStatus)) goto Done;
    } else {
        if (State == KSSTATE_STOP) m_ReadPosition = 0;
        if (m_State == KSSTATE_RUN && m_Unit != NULL) ReleaseUnit(TRUE);
    }
    m_State = State;
Done:
    Unlock();
    return ntStatus;
}

// Under the main mutex.
NTSTATUS CConverterStream::StartUnit() {
    PAGED_CODE();
    if (m_State == KSSTATE_RUN) return STATUS_SUCCESS;
    if (m_Buffer == NULL || m_Unit != NULL) return STATUS_UNSUCCESSFUL;

    ConverterUnitRequest request;
    RtlZeroMemory(&request, sizeof(request));
    request.Capture = m_Capture;
    request.Format = m_Format;
    PCONVERTERUNIT unit = NULL;
    NTSTATUS ntStatus = m_Manager->AcquireUnit(&request, &unit);
    if (!NT_SUCCESS(ntStatus)) return ntStatus;
    if (unit == NULL) return STATUS_UNSUCCESSFUL;
    m_Unit = unit;

    PCONVERTERSOURCELINK link = NULL;
    ntStatus = m_Unit->QueryInterface(IID_ISourceLink, reinterpret_cast<PVOID *>(&link));
    if (NT_SUCCESS(ntStatus)) {
        link->SetSource(static_cast<IConverterDataSource *>(this));
        link->Release();
        PushLevels(m_Unit, FALSE);
        ntStatus = m_Unit->Run();
    }
    if (!NT_SUCCESS(ntStatus)) ReleaseUnit(FALSE);
    return ntStatus;
}

// Under the main mutex: takes the source back from the unit and returns it to the device.
void CConverterStream::ReleaseUnit(BOOLEAN Stop) {
    PAGED_CODE();
    if (Stop) m_Unit->Stop();
    PCONVERTERSOURCELINK link = NULL;
    if (NT_SUCCESS(m_Unit->QueryInterface(IID_ISourceLink, reinterpret_cast<PVOID *>(&link)))) {
        link->SetSource(NULL);
        link->Release();
    }
    m_Manager->ReleaseUnit(m_Unit);
    m_Unit->Release();
    m_Unit = NULL;
}

void CConverterStream::PushLevels(PCONVERTERUNIT Unit, BOOLEAN WithScales) {
    PAGED_CODE();
    PCONVERTERSETTINGS settings = NULL;
    if (!NT_SUCCESS(Unit->QueryInterface(IID_IConverterSettings, reinterpret_cast<PVOID *>(&settings)))) return;
    ChannelLevelRecord record;
    RtlZeroMemory(&record, sizeof(record));
    record.Selector = kChannelLevelKindStream;
    for (ULONG i = 0; i < kLevelChannels; ++i) record.Value[i] = 1.0f;
    const ULONG channels = m_Format.nChannels < kLevelChannels ? m_Format.nChannels : kLevelChannels;
    for (ULONG i = 0; i < channels; ++i) {
        float gain = DbToLinearFloat(m_Levels[i]);
        if (WithScales && m_Scales[i] != kUnityScale) gain = gain * float(m_Scales[i]) / 65536.0f;
        record.Value[i] = gain;
    }
    settings->ChannelLevelParam(kConverterSet, &record);
    settings->Release();
}

NTSTATUS CConverterStream::GetPosition(PULONG Position) {
    if (Position == NULL) return STATUS_INVALID_PARAMETER;
    *Position = m_ReadPosition;
    return STATUS_SUCCESS;
}

NTSTATUS CConverterStream::NormalizePhysicalPosition(PLONGLONG PhysicalPosition) {
    return BytePositionToTime(m_Format, PhysicalPosition);
}

void CConverterStream::Silence(PVOID Buffer, ULONG ByteCount) {
    FillSilence(Buffer, ByteCount, m_Format);
}

// ---- IStreamVolume

NTSTATUS CConverterStream::GetLevel(const LONG *Levels, LONG Channel, PLONG Level) const {
    if (Channel == kAllChannels) {
        *Level = Levels[0];
    } else if (Channel >= 0 && Channel < LevelCount()) {
        *Level = Levels[Channel];
    } else {
        return STATUS_INVALID_PARAMETER;
    }
    return STATUS_SUCCESS;
}

void CConverterStream::ChannelsToSet(LONG Channel, LONG *First, LONG *End) const {
    *First = 0;
    *End = 0;
    if (Channel == kAllChannels) {
        *End = LevelCount();
    } else if (Channel >= 0 && Channel < LevelCount()) {
        *First = Channel;
        *End = Channel + 1;
    }
}

NTSTATUS CConverterStream::StreamLevel(ULONG Op, LONG Channel, PLONG Level, ULONG Scale) {
    if (Level == NULL) return STATUS_INVALID_PARAMETER;
    if (Op == kStreamOpGet) return GetLevel(m_Levels, Channel, Level);
    if (Op != kStreamOpSet) return STATUS_INVALID_PARAMETER;
    PAGED_CODE();
    LONG first, end;
    ChannelsToSet(Channel, &first, &end);
    Lock();
    for (LONG i = first; i < end; ++i) {
        m_Levels[i] = *Level;
        m_Scales[i] = Scale;
    }
    if (m_Unit != NULL) PushLevels(m_Unit, TRUE);
    Unlock();
    return STATUS_SUCCESS;
}

NTSTATUS CConverterStream::MixLevel(ULONG Op, LONG Channel, PLONG Level) {
    if (Level == NULL) return STATUS_INVALID_PARAMETER;
    if (Op == kStreamOpGet) return GetLevel(m_Levels2, Channel, Level);
    if (Op != kStreamOpSet) return STATUS_INVALID_PARAMETER;
    LONG first, end;
    ChannelsToSet(Channel, &first, &end);
    for (LONG i = first; i < end; ++i) m_Levels2[i] = *Level;
    return STATUS_SUCCESS;
}

NTSTATUS CConverterStream::Frequency(ULONG Op, PULONG Value) {
    if (Value == NULL) return STATUS_INVALID_PARAMETER;
    if (Op == kStreamOpGet) {
        *Value = m_RateValue;
        return STATUS_SUCCESS;
    }
    if (Op == kStreamOpSet) {
        m_RateValue = *Value;
        return STATUS_SUCCESS;
    }
    return STATUS_INVALID_PARAMETER;
}

// ---- IConverterDataSource

NTSTATUS CConverterStream::Read(PVOID Buffer, PULONG Bytes) {
    const BOOLEAN running = m_State == KSSTATE_RUN;
    if (Buffer != NULL && Bytes != NULL && *Bytes != 0 && m_Buffer != NULL && m_AllocatedSize != 0) {
        PUCHAR out = static_cast<PUCHAR>(Buffer);
        ULONG left = *Bytes;
        ULONG position = m_ReadPosition % m_AllocatedSize;
        while (left != 0) {
            const ULONG run = m_AllocatedSize - position < left ? m_AllocatedSize - position : left;
            RtlCopyMemory(out, m_Buffer + position, run);
            out += run;
            left -= run;
            position = (position + run) % m_AllocatedSize;
        }
        m_ReadPosition = position;
    } else if (!running) {
        return STATUS_UNSUCCESSFUL;
    }
    if (running) m_Port->Notify(m_ServiceGroup);
    return STATUS_SUCCESS;
}

}  // namespace

NTSTATUS NewConverterStream(PMINIPORTWAVECYCLICSTREAM *Stream, PDMACHANNEL *DmaChannel, PUNKNOWN OuterUnknown,
                            POOL_TYPE PoolType, const ConverterStreamRequest *Request) {
    PAGED_CODE();
    if (Stream == NULL || DmaChannel == NULL || Request == NULL) return STATUS_INVALID_PARAMETER;
    *Stream = NULL;
    *DmaChannel = NULL;
    return HandOutOwnBufferStream(new (PoolType, kConverterStreamPoolTag) CConverterStream(OuterUnknown), Request,
                                  Stream, DmaChannel);
}
