// CHardwareStream (see the header). The tick and the copy run at DISPATCH_LEVEL and allocate
// nothing; the read offset and the hardware mark are changed only by the tick.
#include "hardware_stream.h"
#include "miniport_formats.h"
#include "miniport_interfaces.h"
#include "stream_dma_buffer.h"

#include <stdunk.h>

#include "analog_miniport.h"
#include "device_extension.h"
#include "hardware_channel.h"
#include "periodic_timer.h"
#include "request_interfaces.h"
#include "shared_buffer.h"

namespace {

const ULONG kHardwareNotificationMs = 2;
const ULONG kMaximumBufferSize = 0x10000;
const ULONG kSmallHardwareBuffer = 3072;
const ULONG kOpenDigitalChannel = 1;
const ULONG kRegistrationNone = ULONG(-1);

class CHardwareStream : public IMiniportWaveCyclicStream, public CStreamDmaBuffer, public CUnknown {
public:
    DECLARE_STD_UNKNOWN();
    explicit CHardwareStream(PUNKNOWN OuterUnknown) : CUnknown(OuterUnknown) {}
    ~CHardwareStream() override;

    NTSTATUS Init(const HardwareStreamRequest *Request);

    // IMiniportWaveCyclicStream
    DECLARE_WAVE_CYCLIC_STREAM_METHODS();

    // IDmaChannel
    NTSTATUS AllocateBuffer(ULONG BufferSize, PPHYSICAL_ADDRESS Constraint) override;
    void FreeBuffer() override;
    ULONG TransferCount() override { return m_AllocatedSize; }
    ULONG MaximumBufferSize() override { return kMaximumBufferSize; }
    void CopyTo(PVOID Destination, PVOID Source, ULONG ByteCount) override;
    void CopyFrom(PVOID Destination, PVOID Source, ULONG ByteCount) override;

private:
    static NTSTATUS OnTimerTick(PVOID Context, PVOID Argument1, PVOID Argument2);
    void CopyToHardware(PUCHAR Destination, ULONG ByteCount);
    BOOLEAN InStreamBuffer(PVOID Address, ULONG ByteCount) const;
    BOOLEAN UsesSharedBuffer() const {
        return m_Kind == kHardwareStreamKindHook || m_Kind == kHardwareStreamKindMeasurement;
    }
    BOOLEAN HoldsBusyCounter() const { return m_Kind == 1 || m_Kind == 2; }
    void Unregister();
    void ReleaseOwner();
    void ApplyGains(PUCHAR Part, ULONG Bytes) const;

    IMiniportInternal *m_Owner;  // referenced
    PKMUTEX m_OwnerMutex;
    IAdapterCommon *m_Adapter;
    PSERVICEGROUP m_ServiceGroup;
    volatile LONG *m_BusyCounter;
    KSSTATE m_State;
    PPERIODICTIMER m_Timer;  // referenced; NULL when the device has none
    ULONG m_Registration;
    ULONGLONG m_StartTime;
    WAVEFORMATEX m_Format;
    ULONG m_ReadOffset;
    PHARDWARECHANNEL m_Channel;  // the adapter's slot: opened, not referenced
    PDMACHANNEL m_ChannelDma;    // referenced
    WAVEFORMATEX m_ChannelFormat;
    ULONG m_HardwareBufferSize;
    ULONG m_HardwareMark;
    ULONG m_Kind;
    PSHAREDBUFFER m_SharedBuffer;  // kinds 7 and 8
    const ULONG *m_Silence;
    const float *m_Gains;
};

NTSTATUS CHardwareStream::NonDelegatingQueryInterface(REFIID InterfaceId, PVOID *Interface) {
    PAGED_CODE();
    return QueryStreamFaces(this, InterfaceId, Interface, StreamFace{&IID_ISharedBuffer, PVOID(m_SharedBuffer)});
}

NTSTATUS CHardwareStream::Init(const HardwareStreamRequest *Request) {
    PAGED_CODE();
    NTSTATUS ntStatus = STATUS_SUCCESS;
    HardwareChannelRequest open;
    PVOID opened = NULL;
    DeviceExtensionLayout *record = NULL;
    IMiniportHookControl *hook = NULL;

    m_Owner = Request->Owner;
    m_Owner->AddRef();
    m_Adapter = Request->Adapter;
    m_ServiceGroup = Request->ServiceGroup;
    m_BusyCounter = Request->BusyCounter;
    m_Silence = Request->Silence;
    m_State = KSSTATE_STOP;
    m_Registration = kRegistrationNone;
    m_Kind = Request->Kind;
    if (HoldsBusyCounter() && m_BusyCounter != NULL) InterlockedIncrement(m_BusyCounter);
    m_ReadOffset = 0;
    m_BufferSizeOverride = 0;
    m_HardwareMark = 0;

    m_Gains = Request->Gains;
    // The tick and the destructor serialise on the owner's configuration mutex.
    if (Request->OwnerMutex != NULL) {
        m_OwnerMutex = Request->OwnerMutex;
    } else if (NT_SUCCESS(m_Owner->QueryInterface(IID_IMiniportHookControl, reinterpret_cast<PVOID *>(&hook)))) {
        m_OwnerMutex = hook->GetMutex();
        hook->Release();
    }

    record = GetDeviceExtensionLayout(m_Adapter->GetDeviceObject());
    if (record == NULL || record->Timer == NULL ||
        !NT_SUCCESS(record->Timer->QueryInterface(IID_IPeriodicTimer, reinterpret_cast<PVOID *>(&m_Timer)))) {
        m_Timer = NULL;
        ntStatus = STATUS_INSUFFICIENT_RESOURCES;
        goto Done;
    }

    RtlCopyMemory(&m_Format, Request->Format, sizeof(m_Format));
    RtlCopyMemory(&m_ChannelFormat, Request->Format, sizeof(m_ChannelFormat));

    RtlZeroMemory(&open, sizeof(open));
    open.Kind = kOpenDigitalChannel;
    open.Capture = 0;
    open.Digital = 1;
    open.Parameter = 0;
    RtlCopyMemory(&open.Format, Request->Format, sizeof(open.Format));
    ntStatus = m_Adapter->OpenHardwareChannel(&open, &opened);
    if (!NT_SUCCESS(ntStatus)) goto Done;
    m_Channel = static_cast<PHARDWARECHANNEL>(static_cast<PUNKNOWN>(opened));

    if (Request->BufferSize != 0) {
        m_HardwareBufferSize = Request->BufferSize;
    } else {
        const LONG level = GetOsVersionLevel();
        if (level == 5 || level == 6) {
            m_HardwareBufferSize = kSmallHardwareBuffer;
        } else {
            // 50 ms in whole frames.
            const ULONG align = m_ChannelFormat.nBlockAlign != 0 ? m_ChannelFormat.nBlockAlign : 1;
            m_HardwareBufferSize = m_ChannelFormat.nSamplesPerSec * align / 20 / align * align;
        }
    }

    ntStatus = m_Channel->QueryInterface(IID_IDmaChannel, reinterpret_cast<PVOID *>(&m_ChannelDma));
    if (!NT_SUCCESS(ntStatus)) {
        m_ChannelDma = NULL;
        goto Done;
    }
    ntStatus = m_ChannelDma->AllocateBuffer(m_HardwareBufferSize, NULL);
    if (!NT_SUCCESS(ntStatus)) goto Done;
    m_AllocatedSize = m_HardwareBufferSize;
    if (!UsesSharedBuffer()) ntStatus = AllocateBuffer(m_HardwareBufferSize, NULL);

Done:
    if (!NT_SUCCESS(ntStatus)) {
        FreeBuffer();
        if (m_ChannelDma != NULL) {
            m_ChannelDma->Release();
            m_ChannelDma = NULL;
        }
        ReleaseOwner();
        if (m_Channel != NULL) {
            m_Channel->Close();
            m_Channel = NULL;
        }
    }
    return ntStatus;
}

void CHardwareStream::ReleaseOwner() {
    if (m_Owner != NULL) {
        m_Owner->Release();
        m_Owner = NULL;
    }
    m_OwnerMutex = NULL;
}

void CHardwareStream::Unregister() {
    PAGED_CODE();
    if (m_Timer != NULL && m_Registration != kRegistrationNone) {
        // Once it returns, the tick is not running and is never called again.
        m_Timer->UnregisterCallback(m_Registration);
    }
    m_Registration = kRegistrationNone;
}

CHardwareStream::~CHardwareStream() {
    PAGED_CODE();
    if (m_OwnerMutex != NULL) KeWaitForSingleObject(m_OwnerMutex, Executive, KernelMode, FALSE, NULL);
    Unregister();
    if (m_Timer != NULL) {
        m_Timer->Release();
        m_Timer = NULL;
    }
    if (m_OwnerMutex != NULL) KeReleaseMutex(m_OwnerMutex, FALSE);

    FreeBuffer();
    if (m_ChannelDma != NULL) {
        m_ChannelDma->Release();
        m_ChannelDma = NULL;
    }
    if (m_Channel != NULL) {
        m_Channel->Close();
        m_Channel = NULL;
    }

    // With the channel free the analog device takes its output format and input monitor back.
    DeviceExtensionLayout *record = m_Adapter != NULL ? GetDeviceExtensionLayout(m_Adapter->GetDeviceObject()) : NULL;
    IMiniportInternal *analog = record != NULL ? record->MiniportInternal[kDeviceSlotAnalog] : NULL;
    IMiniportHookControl *hook = NULL;
    if (analog != NULL &&
        NT_SUCCESS(analog->QueryInterface(IID_IMiniportHookControl, reinterpret_cast<PVOID *>(&hook)))) {
        hook->ReconfigureWithMonitor();
        hook->Release();
    }

    if (HoldsBusyCounter() && m_BusyCounter != NULL) InterlockedDecrement(m_BusyCounter);
    ReleaseOwner();
}

// ---- IMiniportWaveCyclicStream

NTSTATUS CHardwareStream::SetFormat(PKSDATAFORMAT DataFormat) {
    PAGED_CODE();
    if (m_State == KSSTATE_RUN || m_Owner == NULL) return STATUS_UNSUCCESSFUL;
    PWAVEFORMATEX wave = NULL;
    if (!NT_SUCCESS(m_Owner->ValidateFormat(FALSE, DataFormat, &wave)) || wave == NULL) return STATUS_UNSUCCESSFUL;
    // The channel keeps the format it was opened with.
    if (wave->nSamplesPerSec != m_Format.nSamplesPerSec || wave->nChannels != m_Format.nChannels ||
        wave->wBitsPerSample != m_Format.wBitsPerSample) {
        RtlCopyMemory(&m_Format, wave, sizeof(m_Format));
    }
    return STATUS_SUCCESS;
}

ULONG CHardwareStream::SetNotificationFreq(ULONG, PULONG FramingSize) {
    if (FramingSize != NULL) {
        *FramingSize = FramingBytes(m_Format, kHardwareNotificationMs);
    }
    return kHardwareNotificationMs;
}

NTSTATUS CHardwareStream::SetState(KSSTATE NewState) {
    PAGED_CODE();
    if (NewState == m_State) return STATUS_SUCCESS;
    if (NewState == KSSTATE_RUN) {
        if (m_Buffer == NULL || m_Channel == NULL) return STATUS_UNSUCCESSFUL;
        m_StartTime = PcGetTimeInterval(0);
        if (m_Registration == kRegistrationNone) {
            PeriodicTimerEntry entry;
            entry.Caller = 0;
            entry.Context = this;
            entry.Callback = OnTimerTick;
            // Without a tick nothing would feed the channel: a full timer refuses the start rather
            // than leave the card playing silence while the stream says it runs.
            if (!NT_SUCCESS(m_Timer->RegisterCallback(&entry, &m_Registration))) {
                m_Registration = kRegistrationNone;
                return STATUS_INSUFFICIENT_RESOURCES;
            }
        }
        m_Channel->SetFormat(&m_ChannelFormat);
        const NTSTATUS ntStatus = m_Channel->Start();
        if (!NT_SUCCESS(ntStatus)) {
            Unregister();
            return ntStatus;
        }
        m_State = KSSTATE_RUN;
        return STATUS_SUCCESS;
    }
    if (m_State == KSSTATE_RUN &&
        (NewState == KSSTATE_STOP || NewState == KSSTATE_ACQUIRE || NewState == KSSTATE_PAUSE)) {
        Unregister();
        if (m_Channel != NULL) m_Channel->Stop();
    }
    m_State = NewState;
    return STATUS_SUCCESS;
}

// DISPATCH_LEVEL or below.
NTSTATUS CHardwareStream::GetPosition(PULONG Position) {
    if (Position == NULL) return STATUS_INVALID_PARAMETER;
    *Position = m_ReadOffset;
    return STATUS_SUCCESS;
}

NTSTATUS CHardwareStream::NormalizePhysicalPosition(PLONGLONG PhysicalPosition) {
    return BytePositionToTime(m_Format, PhysicalPosition);
}

BOOLEAN CHardwareStream::InStreamBuffer(PVOID Address, ULONG ByteCount) const {
    const PUCHAR start = static_cast<PUCHAR>(Address);
    return m_Buffer != NULL && start != NULL && start >= m_Buffer && start < m_Buffer + m_AllocatedSize &&
           ULONG_PTR(start - m_Buffer) + ByteCount <= m_AllocatedSize;
}

void CHardwareStream::Silence(PVOID Buffer, ULONG ByteCount) {
    if (!InStreamBuffer(Buffer, ByteCount)) return;
    RtlFillMemory(Buffer, ByteCount, SilenceByte(m_Format));
}

// ---- IDmaChannel

NTSTATUS CHardwareStream::AllocateBuffer(ULONG Size, PPHYSICAL_ADDRESS) {
    PAGED_CODE();
    m_ReadOffset = 0;
    if (UsesSharedBuffer()) {
        PSHAREDBUFFER shared = NULL;
        if (!NT_SUCCESS(CreateSharedBuffer(&shared, Size))) return STATUS_INSUFFICIENT_RESOURCES;
        shared->SetHeaderWord1(0);
        if (m_SharedBuffer != NULL) m_SharedBuffer->Release();
        m_SharedBuffer = shared;
        m_Buffer = static_cast<PUCHAR>(shared->DataAddress());
    } else {
        if (Size == 0) return STATUS_INSUFFICIENT_RESOURCES;
        PUCHAR block =
            static_cast<PUCHAR>(ExAllocatePoolWithTag(NonPagedPoolCacheAligned, Size, kHardwareStreamBufferPoolTag));
        if (block == NULL) return STATUS_INSUFFICIENT_RESOURCES;
        RtlZeroMemory(block, Size);
        if (m_Buffer != NULL) ExFreePoolWithTag(m_Buffer, kHardwareStreamBufferPoolTag);
        m_Buffer = block;
    }
    m_AllocatedSize = Size;
    return STATUS_SUCCESS;
}

void CHardwareStream::FreeBuffer() {
    PAGED_CODE();
    if (m_SharedBuffer != NULL) {
        m_SharedBuffer->Release();
        m_SharedBuffer = NULL;
    } else if (m_Buffer != NULL) {
        ExFreePoolWithTag(m_Buffer, kHardwareStreamBufferPoolTag);
    }
    m_Buffer = NULL;
    m_AllocatedSize = 0;
    m_ReadOffset = 0;
}

void CHardwareStream::CopyTo(PVOID Destination, PVOID Source, ULONG ByteCount) {
    if (Source == NULL || !InStreamBuffer(Destination, ByteCount)) return;
    RtlCopyMemory(Destination, Source, ByteCount);
}

void CHardwareStream::CopyFrom(PVOID Destination, PVOID Source, ULONG ByteCount) {
    if (Destination == NULL || !InStreamBuffer(Source, ByteCount)) return;
    RtlCopyMemory(Destination, Source, ByteCount);
}

// ---- The copy

// DISPATCH_LEVEL: the periodic timer.
NTSTATUS CHardwareStream::OnTimerTick(PVOID Context, PVOID, PVOID) {
    CHardwareStream *stream = static_cast<CHardwareStream *>(Context);
    if (stream->m_State != KSSTATE_RUN) return STATUS_UNSUCCESSFUL;
    LARGE_INTEGER noWait;
    noWait.QuadPart = 0;
    // Configuration holds the mutex: this tick copies nothing and the next one catches up.
    if (stream->m_OwnerMutex != NULL &&
        KeWaitForSingleObject(stream->m_OwnerMutex, Executive, KernelMode, FALSE, &noWait) != STATUS_SUCCESS) {
        return STATUS_SUCCESS;
    }
    PUCHAR hardware = static_cast<PUCHAR>(stream->m_ChannelDma->SystemAddress());
    const ULONG align = stream->m_Format.nBlockAlign != 0 ? stream->m_Format.nBlockAlign : 1;
    ULONG position = stream->m_Channel->GetPosition();
    position -= position % align;
    const ULONG size = stream->m_HardwareBufferSize;
    if (hardware != NULL && position <= size) {
        const ULONG mark = stream->m_HardwareMark;
        if (position >= mark) {
            stream->CopyToHardware(hardware + mark, position - mark);
        } else {
            stream->CopyToHardware(hardware + mark, size - mark);
            stream->CopyToHardware(hardware, position);
        }
        stream->m_HardwareMark = position;
    }
    stream->m_Owner->NotifyPort(stream->m_ServiceGroup);
    if (stream->m_OwnerMutex != NULL) KeReleaseMutex(stream->m_OwnerMutex, FALSE);
    return STATUS_SUCCESS;
}

// DISPATCH_LEVEL
void CHardwareStream::CopyToHardware(PUCHAR Destination, ULONG ByteCount) {
    const ULONG size = m_AllocatedSize;
    if (m_Buffer == NULL || size == 0 || ByteCount == 0) return;
    const ULONG offset = m_ReadOffset;
    ULONG first = ByteCount;
    ULONG second = 0;
    if (offset + ByteCount > size) {
        first = size - offset;
        second = ByteCount - first;
    }
    struct Part {
        PUCHAR Source;
        ULONG Bytes;
    };
    // A part as long as the whole stream buffer copies nothing.
    const Part parts[2] = {{m_Buffer + offset, first % size}, {m_Buffer, second % size}};
    for (const Part &part : parts) {
        if (part.Bytes == 0) continue;
        if (m_Silence != NULL && *m_Silence != 0) {
            RtlZeroMemory(part.Source, part.Bytes);
        } else if (m_Gains != NULL) {
            ApplyGains(part.Source, part.Bytes);
        }
        m_ChannelDma->CopyTo(Destination, part.Source, part.Bytes);
        Destination += part.Bytes;
    }
    m_ReadOffset = second != 0 ? second : (offset + ByteCount) % size;
    if (m_SharedBuffer != NULL) m_SharedBuffer->SetHeaderWord1(m_ReadOffset / m_Format.nBlockAlign);
}

// DISPATCH_LEVEL. Scales the part of the stream buffer in place, each sample by the gain of its
// channel (even channels left, odd ones right); full gain on both sides leaves it alone.
void CHardwareStream::ApplyGains(PUCHAR Part, ULONG Bytes) const {
    const float left = m_Gains[0];
    const float right = m_Gains[1];
    if (left == 1.0f && right == 1.0f) return;
    const ULONG width = m_Format.wBitsPerSample / 8;
    const ULONG channels = m_Format.nChannels;
    if ((width != 2 && width != 3 && width != 4) || channels == 0) return;
    // The channel of the first sample follows from where the part starts in the stream buffer.
    ULONG sample = ULONG(Part - m_Buffer) / width;
    for (PUCHAR at = Part; at + width <= Part + Bytes; at += width, ++sample) {
        const float gain = (sample % channels) % 2 == 0 ? left : right;
        // Little-endian, sign-extended from the sample's own width.
        ULONG raw = 0;
        for (ULONG i = 0; i < width; ++i) raw |= ULONG(at[i]) << (8 * i);
        const ULONG shift = 32 - 8 * width;
        const LONG value = LONG(raw << shift) >> shift;
        // Gains are at most 1.0, so the product stays in range; round to nearest.
        const double scaled = double(value) * gain;
        const ULONG out = ULONG(LONG(scaled >= 0.0 ? scaled + 0.5 : scaled - 0.5));
        for (ULONG i = 0; i < width; ++i) at[i] = UCHAR(out >> (8 * i));
    }
}

}  // namespace

NTSTATUS NewHardwareStream(PUNKNOWN *Unknown, PDMACHANNEL *DmaChannel, const HardwareStreamRequest *Request) {
    PAGED_CODE();
    if (Unknown == NULL || DmaChannel == NULL) return STATUS_INVALID_PARAMETER;
    *Unknown = NULL;
    *DmaChannel = NULL;
    if (Request == NULL || Request->Owner == NULL || Request->Adapter == NULL || Request->Format == NULL) {
        return STATUS_INVALID_PARAMETER;
    }
    // The kernel-streaming operator new zero-fills the object.
    CHardwareStream *stream = new (Request->PoolType, Request->Tag) CHardwareStream(Request->OuterUnknown);
    if (stream == NULL) return STATUS_INSUFFICIENT_RESOURCES;
    PUNKNOWN unknown = stream->GetNonDelegatingUnknown();
    unknown->AddRef();
    NTSTATUS ntStatus = stream->Init(Request);
    if (NT_SUCCESS(ntStatus)) {
        ntStatus = unknown->QueryInterface(IID_IDmaChannel, reinterpret_cast<PVOID *>(DmaChannel));
    }
    if (!NT_SUCCESS(ntStatus)) {
        *DmaChannel = NULL;
        unknown->Release();
        return ntStatus;
    }
    *Unknown = unknown;
    return STATUS_SUCCESS;
}
