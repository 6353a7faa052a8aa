// The software DMA channel: a port's master DMA channel or an own pool buffer behind IDmaChannel.
#include "soft_dma_channel.h"
#include "single_interface.h"

#include <string.h>

CSoftDmaChannel::CSoftDmaChannel(PUNKNOWN UnknownOuter) : CUnknown(UnknownOuter) {}

CSoftDmaChannel::~CSoftDmaChannel() {
    ReleaseResources();
}

void CSoftDmaChannel::ReleaseResources() {
    if (m_PortChannel != NULL) {
        m_PortChannel->Release();
        m_PortChannel = NULL;
    }
    if (m_OwnBuffer != NULL) {
        ExFreePoolWithTag(m_OwnBuffer, kSoftDmaOwnBufferTag);
        m_OwnBuffer = NULL;
    }
    m_AllocatedSize = 0;
    m_BufferSizeOverride = 0;
}

STDMETHODIMP_(NTSTATUS) CSoftDmaChannel::NonDelegatingQueryInterface(REFIID InterfaceId, PVOID *Interface) {
    return AnswerSingleInterface(static_cast<IDmaChannel *>(this), IID_IDmaChannel, InterfaceId, Interface);
}

NTSTATUS CSoftDmaChannel::Init(PPORTWAVECYCLIC Port) {
    PAGED_CODE();
    NTSTATUS ntStatus = STATUS_SUCCESS;
    if (Port != NULL) {
        ntStatus = Port->NewMasterDmaChannel(&m_PortChannel, NULL, NULL, kSoftDmaMaximumSize, TRUE, FALSE, DMA_WIDTH(0),
                                             DMA_SPEED(0));
        if (NT_SUCCESS(ntStatus) && m_PortChannel == NULL) ntStatus = STATUS_INSUFFICIENT_RESOURCES;
        if (!NT_SUCCESS(ntStatus)) goto Done;
        ntStatus = m_PortChannel->AllocateBuffer(kSoftDmaMaximumSize, NULL);
        if (!NT_SUCCESS(ntStatus)) goto Done;
        m_AllocatedSize = m_BufferSizeOverride = kSoftDmaMaximumSize;
    } else {
        m_OwnBuffer = static_cast<PUCHAR>(
            ExAllocatePoolWithTag(NonPagedPoolCacheAligned, kSoftDmaDefaultOwnSize, kSoftDmaOwnBufferTag));
        if (m_OwnBuffer == NULL) {
            ntStatus = STATUS_INSUFFICIENT_RESOURCES;
            goto Done;
        }
        memset(m_OwnBuffer, 0, kSoftDmaDefaultOwnSize);
        m_AllocatedSize = m_BufferSizeOverride = kSoftDmaDefaultOwnSize;
    }
Done:
    if (!NT_SUCCESS(ntStatus)) ReleaseResources();
    return ntStatus;
}

STDMETHODIMP_(NTSTATUS) CSoftDmaChannel::AllocateBuffer(ULONG Size, PPHYSICAL_ADDRESS) {
    if (Size == 0) return STATUS_INVALID_PARAMETER;
    if (m_PortChannel != NULL) {
        // The common buffer is kept at its full size; only the part in use changes, so a channel
        // starting at DISPATCH_LEVEL may resize it.
        if (Size > kSoftDmaMaximumSize) return STATUS_INSUFFICIENT_RESOURCES;
    } else {
        PAGED_CODE();
        PUCHAR block = static_cast<PUCHAR>(ExAllocatePoolWithTag(NonPagedPoolCacheAligned, Size, kSoftDmaOwnBufferTag));
        if (block == NULL) return STATUS_INSUFFICIENT_RESOURCES;
        if (m_OwnBuffer != NULL) ExFreePoolWithTag(m_OwnBuffer, kSoftDmaOwnBufferTag);
        m_OwnBuffer = block;
    }
    m_AllocatedSize = m_BufferSizeOverride = Size;
    memset(BufferStart(), 0, Size);
    return STATUS_SUCCESS;
}

STDMETHODIMP_(void) CSoftDmaChannel::FreeBuffer() {
    if (m_OwnBuffer != NULL) {
        ExFreePoolWithTag(m_OwnBuffer, kSoftDmaOwnBufferTag);
        m_OwnBuffer = NULL;
    }
    m_AllocatedSize = 0;
    m_BufferSizeOverride = 0;
}

STDMETHODIMP_(ULONG) CSoftDmaChannel::TransferCount() {
    return m_AllocatedSize;
}
STDMETHODIMP_(ULONG) CSoftDmaChannel::MaximumBufferSize() {
    return kSoftDmaMaximumSize;
}
STDMETHODIMP_(ULONG) CSoftDmaChannel::AllocatedBufferSize() {
    return m_AllocatedSize;
}
STDMETHODIMP_(ULONG) CSoftDmaChannel::BufferSize() {
    return m_BufferSizeOverride != 0 ? m_BufferSizeOverride : m_AllocatedSize;
}
STDMETHODIMP_(void) CSoftDmaChannel::SetBufferSize(ULONG Size) {
    m_BufferSizeOverride = Size;
}

PUCHAR CSoftDmaChannel::BufferStart() {
    if (m_PortChannel != NULL) return static_cast<PUCHAR>(m_PortChannel->SystemAddress());
    return m_OwnBuffer;
}

ULONG CSoftDmaChannel::BufferCapacity() {
    if (m_PortChannel != NULL) return m_PortChannel->SystemAddress() != NULL ? kSoftDmaMaximumSize : 0;
    return m_OwnBuffer != NULL ? m_AllocatedSize : 0;
}

STDMETHODIMP_(PVOID) CSoftDmaChannel::SystemAddress() {
    if (m_AllocatedSize == 0) return NULL;
    return BufferStart();
}

STDMETHODIMP_(PHYSICAL_ADDRESS) CSoftDmaChannel::PhysicalAddress() {
    if (m_PortChannel != NULL && m_AllocatedSize != 0) return m_PortChannel->PhysicalAddress();
    PHYSICAL_ADDRESS none;
    none.QuadPart = 0;
    return none;
}

STDMETHODIMP_(PADAPTER_OBJECT) CSoftDmaChannel::GetAdapterObject() {
    return m_PortChannel != NULL ? m_PortChannel->GetAdapterObject() : NULL;
}

namespace {

bool InsideBuffer(PUCHAR Start, ULONG Size, PVOID Pointer, ULONG Count) {
    const PUCHAR p = static_cast<PUCHAR>(Pointer);
    return Start != NULL && p >= Start && Count <= Size && ULONG_PTR(p - Start) <= Size - Count;
}

}  // namespace

// DISPATCH_LEVEL: the port's copy routine.
STDMETHODIMP_(void) CSoftDmaChannel::CopyTo(PVOID Destination, PVOID Source, ULONG ByteCount) {
    if (m_PortChannel != NULL) {
        m_PortChannel->CopyTo(Destination, Source, ByteCount);
    } else if (Source != NULL && InsideBuffer(m_OwnBuffer, m_AllocatedSize, Destination, ByteCount)) {
        memmove(Destination, Source, ByteCount);
    }
}

// DISPATCH_LEVEL: the port's copy routine.
STDMETHODIMP_(void) CSoftDmaChannel::CopyFrom(PVOID Destination, PVOID Source, ULONG ByteCount) {
    if (m_PortChannel != NULL) {
        m_PortChannel->CopyFrom(Destination, Source, ByteCount);
    } else if (Destination != NULL && InsideBuffer(m_OwnBuffer, m_AllocatedSize, Source, ByteCount)) {
        memmove(Destination, Source, ByteCount);
    }
}
