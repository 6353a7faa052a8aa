// The buffer of a stream that is its own DMA channel (see the header).
#include "own_buffer_stream.h"

#include "device_extension.h"
#include "miniport_formats.h"

namespace {

const ULONG kFramesPer48kStep = 2048;
const ULONG kShortBufferBytes = 3072;

}  // namespace

ULONG OwnBufferBytes(const WAVEFORMATEX &Format) {
    const LONG osLevel = GetOsVersionLevel();
    if (osLevel == 5 || osLevel == 6) return kShortBufferBytes;
    const ULONG frameBytes = ULONG(Format.wBitsPerSample / 8) * Format.nChannels;
    const ULONG steps = Format.nSamplesPerSec > 48000 ? Format.nSamplesPerSec / 48000 : 1;
    return frameBytes * kFramesPer48kStep * steps;
}

NTSTATUS COwnStreamBuffer::AllocateBuffer(ULONG Size, PPHYSICAL_ADDRESS) {
    PAGED_CODE();
    PUCHAR block =
        Size != 0 ? static_cast<PUCHAR>(ExAllocatePoolWithTag(NonPagedPoolCacheAligned, Size, m_PoolTag)) : NULL;
    if (block == NULL) return STATUS_INSUFFICIENT_RESOURCES;
    RtlZeroMemory(block, Size);
    FreeBuffer();
    m_Buffer = block;
    m_AllocatedSize = Size;
    OnBufferChanged();
    return STATUS_SUCCESS;
}

void COwnStreamBuffer::FreeBuffer() {
    if (m_Buffer != NULL) ExFreePoolWithTag(m_Buffer, m_PoolTag);
    m_Buffer = NULL;
    m_AllocatedSize = 0;
    m_BufferSizeOverride = 0;
    OnBufferChanged();
}

void COwnStreamBuffer::CopyTo(PVOID Destination, PVOID Source, ULONG ByteCount) {
    if (m_State != KSSTATE_RUN || ByteCount == 0 || !InsideBuffer(static_cast<PUCHAR>(Destination), ByteCount)) return;
    RtlCopyMemory(Destination, Source, ByteCount);
}

void COwnStreamBuffer::CopyFrom(PVOID Destination, PVOID Source, ULONG ByteCount) {
    if (!InsideBuffer(static_cast<PUCHAR>(Source), ByteCount)) return;
    RtlCopyMemory(Destination, Source, ByteCount);
}

bool COwnStreamBuffer::InsideBuffer(const UCHAR *Pointer, ULONG Bytes) const {
    return InsideBlock(m_Buffer, m_AllocatedSize, Pointer, Bytes);
}

void COwnStreamBuffer::FillSilence(PVOID Buffer, ULONG ByteCount, const WAVEFORMATEX &Format) {
    if (!InsideBuffer(static_cast<PUCHAR>(Buffer), ByteCount)) return;
    RtlFillMemory(Buffer, ByteCount, SilenceByte(Format));
}
