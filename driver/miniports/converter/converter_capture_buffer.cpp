// CConverterCaptureBuffer: the block a converter client maps to receive what the converter path
// produced, a 32-byte header and a ring of 16-bit frames fed from the analog record mixer through a
// sample-rate converter that takes the delivered samples at the nominal rate (so at speed 2 the
// ring fills twice as fast as real time). The mapping belongs to the process that asked for it and
// is removed in that process, whoever lets it go; requests never reach outside the block.
#include "converter_device.h"

#include <stdunk.h>
#include <string.h>

#include "rate_converter.h"
#include "user_mapping.h"

namespace {

const USHORT kRecordFormatTag = 0x7777;

class CConverterCaptureBuffer : public IConverterUnit, public CUnknown {
public:
    DECLARE_STD_UNKNOWN();
    CConverterCaptureBuffer() : CUnknown(NULL) {
        m_Consumer.Routines = &s_Routines;
        m_Consumer.Context = this;
        m_Speed = 2;
        m_Ring.Format = {WAVE_FORMAT_PCM, 2, 48000, 192000, 4, 16};
    }
    ~CConverterCaptureBuffer() override;

    NTSTATUS Init(PDEVICE_OBJECT DeviceObject, PMINIPORTINTERNAL MiniportInternal, PRECORDMIXER RecordMixer,
                  ULONG BlockSize, ConverterEntry *Entry);

    STDMETHODIMP_(NTSTATUS) Open(ULONG Speed, const WAVEFORMATEX *Format) override;
    STDMETHODIMP_(NTSTATUS) Close() override;
    STDMETHODIMP_(NTSTATUS) Run() override;
    STDMETHODIMP_(NTSTATUS) Stop() override;

    static NTSTATUS RequestEntry(PVOID Context, PVOID Request, ULONG Length);
    static void ReleaseClientEntry(PVOID Context, PEPROCESS Process);

private:
    static void OnDataEntry(RecordConsumer *Consumer, PUCHAR Data, ULONG Bytes);
    static NTSTATUS OnFormatChangeEntry(RecordConsumer *Consumer, PWAVEFORMATEX Format);
    void OnData(PUCHAR Data, ULONG Bytes);
    NTSTATUS Request(PUCHAR Buffer, ULONG Length);
    NTSTATUS Map(PUCHAR Buffer, ULONG Length);
    NTSTATUS Unmap();
    void RemoveMapping();
    void ReleaseEvent();
    void SetRecordOverride(BOOLEAN Enable);
    NTSTATUS Connect();
    NTSTATUS SetUpConverter();
    NTSTATUS StartCapture();
    void StopCapture();
    void Cleanup();
    ConverterCaptureHeader *Header() { return reinterpret_cast<ConverterCaptureHeader *>(m_Block); }

    static const RecordConsumerRoutines s_Routines;

    RecordConsumer m_Consumer;
    PDEVICE_OBJECT m_DeviceObject;
    PMINIPORTINTERNAL m_MiniportInternal;  // not referenced
    BOOLEAN m_Initialised;
    BOOLEAN m_Opened;
    BOOLEAN m_Mapped;
    BOOLEAN m_TapRegistered;
    BOOLEAN m_Registered;
    ULONG m_RecordOverride;
    ULONG m_Speed;
    volatile ULONG m_RunState;
    PRECORDMIXER m_RecordMixer;  // referenced
    PUCHAR m_Block;
    ULONG m_AllocatedBytes;  // whole pages: a mapping shows nothing but the block
    PKEVENT m_Event;         // referenced
    ULONG m_BlockSize;
    PVOID m_UserAddress;
    PEPROCESS m_Owner;  // where m_UserAddress is mapped
    PMDL m_Mdl;
    IDspObject *volatile m_Converter;
    SrcOutputDescriptor m_Ring;
    WAVEFORMATEX m_RecordFormat;
    // Map and unmap come from client threads without another lock.
    KMUTEX m_MapLock;
};

const RecordConsumerRoutines CConverterCaptureBuffer::s_Routines = {OnDataEntry, OnFormatChangeEntry};

NTSTATUS CConverterCaptureBuffer::NonDelegatingQueryInterface(REFIID InterfaceId, PVOID *Interface) {
    return QueryUnitInterface(this, InterfaceId, Interface);
}

NTSTATUS CConverterCaptureBuffer::Init(PDEVICE_OBJECT DeviceObject, PMINIPORTINTERNAL MiniportInternal,
                                       PRECORDMIXER RecordMixer, ULONG BlockSize, ConverterEntry *Entry) {
    PAGED_CODE();
    NTSTATUS ntStatus = STATUS_SUCCESS;
    KeInitializeMutex(&m_MapLock, 0);
    if (m_Initialised || DeviceObject == NULL || Entry == NULL || BlockSize < sizeof(ConverterCaptureHeader) ||
        BlockSize > 0x7FFFF000) {
        return STATUS_INSUFFICIENT_RESOURCES;
    }
    m_DeviceObject = DeviceObject;
    m_MiniportInternal = MiniportInternal;
    m_RecordMixer = RecordMixer;
    if (m_RecordMixer != NULL) m_RecordMixer->AddRef();

    m_AllocatedBytes = ULONG(ROUND_TO_PAGES(BlockSize));
    m_Block = static_cast<PUCHAR>(ExAllocatePoolWithTag(NonPagedPoolCacheAligned, m_AllocatedBytes,
                                                         kConverterCapturePoolTag));
    if (m_Block == NULL) {
        ntStatus = STATUS_INSUFFICIENT_RESOURCES;
        goto Done;
    }
    RtlZeroMemory(m_Block, m_AllocatedBytes);
    m_BlockSize = BlockSize;
    Header()->HeaderSize = sizeof(ConverterCaptureHeader);
    Header()->WritePosition = 0;
    m_Ring.RingBase = m_Block + sizeof(ConverterCaptureHeader);
    m_Ring.RingSize = LONG((BlockSize - sizeof(ConverterCaptureHeader)) / kConverterCaptureDataGrain *
                           kConverterCaptureDataGrain);
    m_Ring.WriteOffset = 0;
    Header()->DataSize = ULONG(m_Ring.RingSize);

    m_Mdl = IoAllocateMdl(m_Block, BlockSize, FALSE, TRUE, NULL);
    if (m_Mdl == NULL) {
        ntStatus = STATUS_INSUFFICIENT_RESOURCES;
        goto Done;
    }
    MmBuildMdlForNonPagedPool(m_Mdl);

    Entry->Context = this;
    Entry->Callback = RequestEntry;
    Entry->ReleaseClient = ReleaseClientEntry;
    m_Initialised = TRUE;

Done:
    if (!NT_SUCCESS(ntStatus)) Cleanup();
    return ntStatus;
}

CConverterCaptureBuffer::~CConverterCaptureBuffer() {
    PAGED_CODE();
    Close();
    Cleanup();
}

void CConverterCaptureBuffer::Cleanup() {
    KeWaitForSingleObject(&m_MapLock, Executive, KernelMode, FALSE, NULL);
    RemoveMapping();
    if (m_Mdl != NULL) IoFreeMdl(m_Mdl);
    m_Mdl = NULL;
    ReleaseEvent();
    m_Mapped = FALSE;
    KeReleaseMutex(&m_MapLock, FALSE);
    if (m_Block != NULL) ExFreePoolWithTag(m_Block, kConverterCapturePoolTag);
    m_Block = NULL;
    m_Ring.RingBase = NULL;
    ExchangeRateConverter(&m_Converter, NULL);
    if (m_RecordMixer != NULL) m_RecordMixer->Release();
    m_RecordMixer = NULL;
}

// ---- the unit

NTSTATUS CConverterCaptureBuffer::Open(ULONG Speed, const WAVEFORMATEX *Format) {
    PAGED_CODE();
    if (m_Opened || Speed == 0 || Format == NULL) return STATUS_UNSUCCESSFUL;
    m_Speed = Speed;
    DspFormatHead &stream = m_Ring.Format;
    stream.wFormatTag = Format->wFormatTag;
    stream.nChannels = Format->nChannels;
    stream.nSamplesPerSec = (Format->nSamplesPerSec == 44100 && Speed == 1) ? 44100 : 48000;
    stream.wBitsPerSample = 16;
    stream.nBlockAlign = USHORT(stream.nChannels * 2);
    stream.nAvgBytesPerSec = stream.nSamplesPerSec * stream.nBlockAlign;

    RtlZeroMemory(&m_RecordFormat, sizeof(m_RecordFormat));
    m_RecordFormat.wFormatTag = kRecordFormatTag;
    m_RecordFormat.nChannels = stream.nChannels;
    m_RecordFormat.nSamplesPerSec = stream.nSamplesPerSec * Speed;
    m_RecordFormat.nAvgBytesPerSec = stream.nSamplesPerSec * stream.nBlockAlign;
    m_RecordFormat.nBlockAlign = stream.nBlockAlign;
    m_RecordFormat.wBitsPerSample = 16;
    m_RecordFormat.cbSize = 0;

    SetRecordOverride(TRUE);
    NTSTATUS ntStatus = Connect();
    if (!NT_SUCCESS(ntStatus)) {
        Close();
        return ntStatus;
    }
    m_Opened = TRUE;
    return STATUS_SUCCESS;
}

void CConverterCaptureBuffer::SetRecordOverride(BOOLEAN Enable) {
    PAGED_CODE();
    if (Enable ? m_RecordOverride == 1 : m_RecordOverride == 0) return;
    PMINIPORTHOOKCONTROL control = NULL;
    if (m_MiniportInternal != NULL &&
        NT_SUCCESS(m_MiniportInternal->QueryInterface(IID_IMiniportHookControl, reinterpret_cast<PVOID *>(&control))) &&
        control != NULL) {
        if (Enable) {
            // The analog device takes the request's format for its converter input, as PCM.
            m_RecordFormat.wFormatTag = WAVE_FORMAT_PCM;
            control->SetRecordOverride(TRUE, &m_RecordFormat);
            m_RecordFormat.wFormatTag = kRecordFormatTag;
        } else {
            control->SetRecordOverride(FALSE, NULL);
        }
        control->Release();
    }
    m_RecordOverride = Enable ? 1 : 0;
}

NTSTATUS CConverterCaptureBuffer::Connect() {
    PAGED_CODE();
    if (m_Block == NULL) return STATUS_NOT_IMPLEMENTED;
    m_Ring.WriteOffset = 0;
    if (m_RecordMixer != NULL) {
        NTSTATUS ntStatus = m_RecordMixer->RegisterConsumer(&m_Consumer, &m_RecordFormat);
        if (!NT_SUCCESS(ntStatus)) return ntStatus;
        m_Registered = TRUE;
        ntStatus = SetUpConverter();
        if (!NT_SUCCESS(ntStatus)) return ntStatus;
    }
    ConverterCaptureHeader *header = Header();
    header->FormatTag = m_Ring.Format.wFormatTag;
    header->Channels = m_Ring.Format.nChannels;
    header->SampleRate = m_Ring.Format.nSamplesPerSec;
    header->BlockAlign = m_Ring.Format.nBlockAlign;
    header->BitsPerSample = m_Ring.Format.wBitsPerSample;
    header->DataSize = ULONG(m_Ring.RingSize);
    header->WritePosition = 0;
    header->Reserved12 = 0;
    return STATUS_SUCCESS;
}

NTSTATUS CConverterCaptureBuffer::SetUpConverter() {
    PAGED_CODE();
    // The delivered samples are taken at the nominal rate: at speed 2 they fill the ring twice as
    // fast as the stream plays.
    WAVEFORMATEX input = m_RecordFormat;
    input.nSamplesPerSec = m_RecordFormat.nSamplesPerSec / m_Speed;
    DspFormatHead head;
    CopyFormatHead(&head, &input);
    IDspObject *converter = NULL;
    const NTSTATUS ntStatus = NewRateConverter(&m_Ring, head, &converter);
    if (!NT_SUCCESS(ntStatus)) return ntStatus;
    RtlZeroMemory(m_Ring.RingBase, ULONG(m_Ring.RingSize));
    m_Ring.WriteOffset = 0;
    ExchangeRateConverter(&m_Converter, converter);
    m_RecordFormat = input;
    return STATUS_SUCCESS;
}

NTSTATUS CConverterCaptureBuffer::Close() {
    PAGED_CODE();
    m_Opened = FALSE;
    Stop();
    if (m_Registered && m_RecordMixer != NULL) m_RecordMixer->UnregisterConsumer(&m_Consumer);
    m_Registered = FALSE;
    ExchangeRateConverter(&m_Converter, NULL);
    SetRecordOverride(FALSE);
    return STATUS_SUCCESS;
}

NTSTATUS CConverterCaptureBuffer::Run() {
    PAGED_CODE();
    if (m_RunState == 2) return STATUS_SUCCESS;
    if (m_RunState != 0) return STATUS_UNSUCCESSFUL;
    KeWaitForSingleObject(&m_MapLock, Executive, KernelMode, FALSE, NULL);
    if (m_Event != NULL) KeSetEvent(m_Event, IO_NO_INCREMENT, FALSE);
    KeReleaseMutex(&m_MapLock, FALSE);
    NTSTATUS ntStatus = StartCapture();
    if (!NT_SUCCESS(ntStatus)) return ntStatus;
    m_RunState = 2;
    return STATUS_SUCCESS;
}

NTSTATUS CConverterCaptureBuffer::Stop() {
    PAGED_CODE();
    if (m_RunState == 0) return STATUS_SUCCESS;
    m_RunState = 0;
    StopCapture();
    return STATUS_SUCCESS;
}

NTSTATUS CConverterCaptureBuffer::StartCapture() {
    PAGED_CODE();
    if (m_Block == NULL) return STATUS_NOT_IMPLEMENTED;
    if (m_RecordMixer != NULL) {
        PRECORDTAP tap = NULL;
        NTSTATUS ntStatus = m_RecordMixer->QueryInterface(IID_IRecordTap, reinterpret_cast<PVOID *>(&tap));
        if (NT_SUCCESS(ntStatus)) {
            ntStatus = tap->StartConsumer(&m_Consumer);
            tap->Release();
        }
        if (!NT_SUCCESS(ntStatus)) {
            StopCapture();
            return ntStatus;
        }
    }
    Header()->Running = 1;
    Header()->Touched = 1;
    m_TapRegistered = TRUE;
    return STATUS_SUCCESS;
}

void CConverterCaptureBuffer::StopCapture() {
    PAGED_CODE();
    if (m_Block != NULL) {
        Header()->Running = 0;
        Header()->Touched = 1;
    }
    if (m_TapRegistered && m_RecordMixer != NULL) {
        PRECORDTAP tap = NULL;
        if (NT_SUCCESS(m_RecordMixer->QueryInterface(IID_IRecordTap, reinterpret_cast<PVOID *>(&tap)))) {
            tap->StopConsumer(&m_Consumer);
            tap->Release();
        }
    }
    m_TapRegistered = FALSE;
}

// ---- deliveries

void CConverterCaptureBuffer::OnDataEntry(RecordConsumer *Consumer, PUCHAR Data, ULONG Bytes) {
    static_cast<CConverterCaptureBuffer *>(Consumer->Context)->OnData(Data, Bytes);
}

NTSTATUS CConverterCaptureBuffer::OnFormatChangeEntry(RecordConsumer *, PWAVEFORMATEX) {
    return STATUS_NOT_IMPLEMENTED;
}

// DISPATCH_LEVEL, in the record mixer's tick.
void CConverterCaptureBuffer::OnData(PUCHAR Data, ULONG Bytes) {
    const ULONG size = ULONG(m_Ring.RingSize);
    PUCHAR ring = m_Ring.RingBase;
    if (m_RunState != 2 || m_Block == NULL || ring == NULL || size == 0 || Data == NULL || Bytes == 0) return;
    IDspObject *converter = m_Converter;
    if (converter != NULL) {
        const ULONG align = m_RecordFormat.nBlockAlign;
        if (align != 0) converter->Process(Data, Bytes / align);
    } else {
        // Only the last ring's worth of a longer block stays in the ring.
        const ULONG kept = Bytes > size ? size : Bytes;
        const ULONG offset = ULONG(m_Ring.WriteOffset) % size;
        const ULONG start = ULONG((ULONG64(offset) + (Bytes - kept)) % size);
        const ULONG first = kept < size - start ? kept : size - start;
        RtlCopyMemory(ring + start, Data + (Bytes - kept), first);
        RtlCopyMemory(ring, Data + (Bytes - kept) + first, kept - first);
        m_Ring.WriteOffset = LONG((ULONG64(offset) + Bytes) % size);
    }
    Header()->WritePosition = ULONG(m_Ring.WriteOffset);
}

// ---- the client's requests

NTSTATUS CConverterCaptureBuffer::RequestEntry(PVOID Context, PVOID Request, ULONG Length) {
    if (Context == NULL) return STATUS_INVALID_PARAMETER;
    return static_cast<CConverterCaptureBuffer *>(Context)->Request(static_cast<PUCHAR>(Request), Length);
}

NTSTATUS CConverterCaptureBuffer::Request(PUCHAR Buffer, ULONG Length) {
    PAGED_CODE();
    if (Buffer == NULL || Length < sizeof(ConverterRequestHeader)) return STATUS_INVALID_PARAMETER;
    ConverterRequestHeader header;
    memcpy(&header, Buffer, sizeof(header));
    KeWaitForSingleObject(&m_MapLock, Executive, KernelMode, FALSE, NULL);
    NTSTATUS ntStatus = STATUS_INVALID_PARAMETER;
    if (header.Command == kConverterEntryMap) {
        if (header.PayloadLength >= sizeof(ConverterMapPayload) &&
            Length - sizeof(ConverterRequestHeader) >= sizeof(ConverterMapPayload)) {
            ntStatus = Map(Buffer + sizeof(ConverterRequestHeader), Length);
        }
    } else if (header.Command == kConverterEntryUnmap) {
        ntStatus = Unmap();
    }
    KeReleaseMutex(&m_MapLock, FALSE);
    return ntStatus;
}

void CConverterCaptureBuffer::ReleaseClientEntry(PVOID Context, PEPROCESS Process) {
    PAGED_CODE();
    CConverterCaptureBuffer *self = static_cast<CConverterCaptureBuffer *>(Context);
    if (self == NULL) return;
    KeWaitForSingleObject(&self->m_MapLock, Executive, KernelMode, FALSE, NULL);
    if (self->m_Mapped && self->m_Owner == Process) self->Unmap();
    KeReleaseMutex(&self->m_MapLock, FALSE);
}

NTSTATUS CConverterCaptureBuffer::Map(PUCHAR Payload, ULONG) {
    PAGED_CODE();
    if (m_Mapped || m_Mdl == NULL) return STATUS_INVALID_PARAMETER;
    ConverterMapPayload payload;
    memcpy(&payload, Payload, sizeof(payload));
    NTSTATUS mapStatus = STATUS_SUCCESS;
    m_UserAddress = MapLockedPagesToUser(m_Mdl, &mapStatus);
    if (m_UserAddress == NULL) return STATUS_INVALID_PARAMETER;
    m_Owner = PsGetCurrentProcess();
    payload.BlockSize = m_BlockSize;
    payload.UserAddress = ULONG64(ULONG_PTR(m_UserAddress));
    if (payload.EventHandle != 0) {
        ReleaseEvent();
        PVOID object = NULL;
        if (NT_SUCCESS(ObReferenceObjectByHandle(HANDLE(ULONG_PTR(payload.EventHandle)), SYNCHRONIZE,
                                                 *ExEventObjectType, UserMode, &object, NULL))) {
            m_Event = static_cast<PKEVENT>(object);
        }
    }
    memcpy(Payload, &payload, sizeof(payload));
    m_Mapped = TRUE;
    return STATUS_SUCCESS;
}

NTSTATUS CConverterCaptureBuffer::Unmap() {
    PAGED_CODE();
    if (!m_Mapped) return STATUS_INVALID_PARAMETER;
    RemoveMapping();
    ReleaseEvent();
    m_Mapped = FALSE;
    return STATUS_SUCCESS;
}

// The view is removed in the process it was made in, whichever thread asks.
void CConverterCaptureBuffer::RemoveMapping() {
    if (m_UserAddress == NULL || m_Mdl == NULL) return;
    if (m_Owner != NULL && m_Owner != PsGetCurrentProcess()) {
        KAPC_STATE state;
        KeStackAttachProcess(m_Owner, &state);
        MmUnmapLockedPages(m_UserAddress, m_Mdl);
        KeUnstackDetachProcess(&state);
    } else {
        MmUnmapLockedPages(m_UserAddress, m_Mdl);
    }
    m_UserAddress = NULL;
    m_Owner = NULL;
}

void CConverterCaptureBuffer::ReleaseEvent() {
    if (m_Event != NULL) ObDereferenceObject(m_Event);
    m_Event = NULL;
}

}  // namespace

NTSTATUS CreateConverterCaptureBuffer(PDEVICE_OBJECT DeviceObject, PMINIPORTINTERNAL MiniportInternal,
                                      PRECORDMIXER RecordMixer, ULONG BlockSize, ConverterEntry *Entry,
                                      PCONVERTERUNIT *Unit) {
    PAGED_CODE();
    if (Unit == NULL) return STATUS_INSUFFICIENT_RESOURCES;
    *Unit = NULL;
    CConverterCaptureBuffer *buffer = new (NonPagedPool, kConverterCapturePoolTag) CConverterCaptureBuffer();
    if (buffer == NULL) return STATUS_INSUFFICIENT_RESOURCES;
    buffer->AddRef();
    NTSTATUS ntStatus = buffer->Init(DeviceObject, MiniportInternal, RecordMixer, BlockSize, Entry);
    if (NT_SUCCESS(ntStatus)) ntStatus = buffer->QueryInterface(IID_IConverterUnit, reinterpret_cast<PVOID *>(Unit));
    buffer->Release();
    return ntStatus;
}
