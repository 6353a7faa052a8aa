// The software DMA channel: a port's master DMA channel or an own pool buffer behind IDmaChannel.
#include "soft_dma_channel.h"

#include <string.h>

CSoftDmaChannel::CSoftDmaChannel(PUNKNOWN UnknownOuter) : CUnknown(UnknownOuter) {}

CSoftDmaChannel::~CSoftDmaChannel() { ReleaseResources(); }

void CSoftDmaChannel::ReleaseResources() {
    if (portChannel != NULL) {
        portChannel->Release();
        portChannel = NULL;
    }
    if (ownBuffer != NULL) {
        ExFreePoolWithTag(ownBuffer, kSoftDmaOwnBufferTag);
        ownBuffer = NULL;
    }
    allocatedSize = 0;
    bufferSizeOverride = 0;
}

STDMETHODIMP_(NTSTATUS) CSoftDmaChannel::NonDelegatingQueryInterface(REFIID InterfaceId, PVOID *Interface) {
    if (Interface == NULL) return STATUS_INVALID_PARAMETER;
    *Interface = NULL;
    if (IsEqualGUIDAligned(InterfaceId, IID_IUnknown)) {
        *Interface = PVOID(PUNKNOWN(static_cast<IDmaChannel *>(this)));
    } else if (IsEqualGUIDAligned(InterfaceId, IID_IDmaChannel)) {
        *Interface = PVOID(static_cast<IDmaChannel *>(this));
    } else {
        return STATUS_INVALID_PARAMETER;
    }
    static_cast<PUNKNOWN>(*Interface)->AddRef();
    return STATUS_SUCCESS;
}

NTSTATUS CSoftDmaChannel::Init(PPORTWAVECYCLIC Port) {
    PAGED_CODE();
    NTSTATUS ntStatus = STATUS_SUCCESS;
    if (Port != NULL) {
        ntStatus = Port->NewMasterDmaChannel(&portChannel, NULL, NULL, kSoftDmaMaximumSize, TRUE, FALSE,
                                             DMA_WIDTH(0), DMA_SPEED(0));
        if (NT_SUCCESS(ntStatus) && portChannel == NULL) ntStatus = STATUS_INSUFFICIENT_RESOURCES;
        if (!NT_SUCCESS(ntStatus)) goto Done;
        ntStatus = portChannel->AllocateBuffer(kSoftDmaMaximumSize, NULL);
        if (!NT_SUCCESS(ntStatus)) goto Done;
        allocatedSize = bufferSizeOverride = kSoftDmaMaximumSize;
    } else {
        ownBuffer = static_cast<PUCHAR>(
            ExAllocatePoolWithTag(NonPagedPoolCacheAligned, kSoftDmaDefaultOwnSize, kSoftDmaOwnBufferTag));
        if (ownBuffer == NULL) {
            ntStatus = STATUS_INSUFFICIENT_RESOURCES;
            goto Done;
        }
        memset(ownBuffer, 0, kSoftDmaDefaultOwnSize);
        allocatedSize = bufferSizeOverride = kSoftDmaDefaultOwnSize;
    }
Done:
    if (!NT_SUCCESS(ntStatus)) ReleaseResources();
    return ntStatus;
}

STDMETHODIMP_(NTSTATUS) CSoftDmaChannel::AllocateBuffer(ULONG Size, PPHYSICAL_ADDRESS) {
    if (Size == 0) return STATUS_INVALID_PARAMETER;
    if (portChannel != NULL) {
        // The common buffer is kept at its full size; only the part in use changes, so a channel
        // starting at DISPATCH_LEVEL may resize it.
        if (Size > kSoftDmaMaximumSize) return STATUS_INSUFFICIENT_RESOURCES;
    } else {
        PAGED_CODE();
        PUCHAR block = static_cast<PUCHAR>(ExAllocatePoolWithTag(NonPagedPoolCacheAligned, Size, kSoftDmaOwnBufferTag));
        if (block == NULL) return STATUS_INSUFFICIENT_RESOURCES;
        if (ownBuffer != NULL) ExFreePoolWithTag(ownBuffer, kSoftDmaOwnBufferTag);
        ownBuffer = block;
    }
    allocatedSize = bufferSizeOverride = Size;
    memset(BufferStart(), 0, Size);
    return STATUS_SUCCESS;
}

STDMETHODIMP_(void) CSoftDmaChannel::FreeBuffer() {
    if (ownBuffer != NULL) {
        ExFreePoolWithTag(ownBuffer, kSoftDmaOwnBufferTag);
        ownBuffer = NULL;
    }
    allocatedSize = 0;
    bufferSizeOverride = 0;
}

STDMETHODIMP_(ULONG) CSoftDmaChannel::TransferCount() { return allocatedSize; }
STDMETHODIMP_(ULONG) CSoftDmaChannel::MaximumBufferSize() { return kSoftDmaMaximumSize; }
STDMETHODIMP_(ULONG) CSoftDmaChannel::AllocatedBufferSize() { return allocatedSize; }
STDMETHODIMP_(ULONG) CSoftDmaChannel::BufferSize() { return bufferSizeOverride != 0 ? bufferSizeOverride : allocatedSize; }
STDMETHODIMP_(void) CSoftDmaChannel::SetBufferSize(ULONG Size) { bufferSizeOverride = Size; }

PUCHAR CSoftDmaChannel::BufferStart() {
    if (portChannel != NULL) return static_cast<PUCHAR>(portChannel->SystemAddress());
    return ownBuffer;
}

ULONG CSoftDmaChannel::BufferCapacity() {
    if (portChannel != NULL) return portChannel->SystemAddress() != NULL ? kSoftDmaMaximumSize : 0;
    return ownBuffer != NULL ? allocatedSize : 0;
}

STDMETHODIMP_(PVOID) CSoftDmaChannel::SystemAddress() {
    if (allocatedSize == 0) return NULL;
    return BufferStart();
}

STDMETHODIMP_(PHYSICAL_ADDRESS) CSoftDmaChannel::PhysicalAddress() {
    if (portChannel != NULL && allocatedSize != 0) return portChannel->PhysicalAddress();
    PHYSICAL_ADDRESS none;
    none.QuadPart = 0;
    return none;
}

STDMETHODIMP_(PADAPTER_OBJECT) CSoftDmaChannel::GetAdapterObject() {
    return portChannel != NULL ? portChannel->GetAdapterObject() : NULL;
}

namespace {

bool InsideBuffer(PUCHAR Start, ULONG Size, PVOID Pointer, ULONG Count) {
    const PUCHAR p = static_cast<PUCHAR>(Pointer);
    return Start != NULL && p >= Start && Count <= Size && ULONG_PTR(p - Start) <= Size - Count;
}

}  // namespace

// DISPATCH_LEVEL: the port's copy routine.
STDMETHODIMP_(void) CSoftDmaChannel::CopyTo(PVOID Destination, PVOID Source, ULONG ByteCount) {
    if (portChannel != NULL) {
        portChannel->CopyTo(Destination, Source, ByteCount);
    } else if (Source != NULL && InsideBuffer(ownBuffer, allocatedSize, Destination, ByteCount)) {
        memmove(Destination, Source, ByteCount);
    }
}

// DISPATCH_LEVEL: the port's copy routine.
STDMETHODIMP_(void) CSoftDmaChannel::CopyFrom(PVOID Destination, PVOID Source, ULONG ByteCount) {
    if (portChannel != NULL) {
        portChannel->CopyFrom(Destination, Source, ByteCount);
    } else if (Destination != NULL && InsideBuffer(ownBuffer, allocatedSize, Source, ByteCount)) {
        memmove(Destination, Source, ByteCount);
    }
}
