// What the wave-in and converter streams share as streams without a hardware channel, each its own
// DMA channel: the buffer (COwnStreamBuffer), the size a format gets, and the hand-out of a new
// stream with that channel.
#pragma once
#include <mmreg.h>
#include <portcls.h>

#include "stream_dma_buffer.h"

// The IDmaChannel side of such a stream: a zeroed block of non-paged pool (PoolTag) that copies
// reach only inside, and copies into only while the stream runs (m_State, the stream's own).
class COwnStreamBuffer : public CStreamDmaBuffer {
public:
    NTSTATUS AllocateBuffer(ULONG Size, PPHYSICAL_ADDRESS Constraint) override;
    void FreeBuffer() override;
    ULONG TransferCount() override { return m_AllocatedSize; }
    ULONG MaximumBufferSize() override { return m_MaximumSize; }
    void CopyTo(PVOID Destination, PVOID Source, ULONG ByteCount) override;
    void CopyFrom(PVOID Destination, PVOID Source, ULONG ByteCount) override;

protected:
    explicit COwnStreamBuffer(ULONG PoolTag) : m_PoolTag(PoolTag) {}

    bool InsideBuffer(const UCHAR *Pointer, ULONG Bytes) const;
    // The stream's Silence: Format's silence over a part of the buffer, nothing outside it.
    void FillSilence(PVOID Buffer, ULONG ByteCount, const WAVEFORMATEX &Format);
    // After the buffer was made or freed (m_Buffer, m_AllocatedSize: the new one), for what the
    // stream keeps about it.
    virtual void OnBufferChanged() = 0;

    KSSTATE m_State = KSSTATE_STOP;
    ULONG m_MaximumSize = 0;

private:
    ULONG m_PoolTag;
};

// The buffer of a stream of Format: 3072 bytes on the systems of levels 5 and 6 (the audio service
// asks for short buffers there), else 2048 frames per whole 48 kHz step of the rate (one step up to 48 kHz).
ULONG OwnBufferBytes(const WAVEFORMATEX &Format);

// PASSIVE_LEVEL. Hands out Created (NULL: short of memory) as *Stream with its DMA channel, one
// reference each, once its Init(Request) succeeded; a failed Init leaves nothing behind.
template <class Stream, class Request>
NTSTATUS HandOutOwnBufferStream(Stream *Created, const Request *StreamRequest, PMINIPORTWAVECYCLICSTREAM *Out,
                                PDMACHANNEL *DmaChannel) {
    PAGED_CODE();
    if (Created == NULL) return STATUS_INSUFFICIENT_RESOURCES;
    PMINIPORTWAVECYCLICSTREAM primary = static_cast<IMiniportWaveCyclicStream *>(Created);
    primary->AddRef();
    NTSTATUS ntStatus = primary->QueryInterface(IID_IDmaChannel, reinterpret_cast<PVOID *>(DmaChannel));
    if (NT_SUCCESS(ntStatus)) ntStatus = Created->Init(StreamRequest);
    if (!NT_SUCCESS(ntStatus)) {
        if (*DmaChannel != NULL) (*DmaChannel)->Release();
        *DmaChannel = NULL;
        primary->Release();
        return ntStatus;
    }
    *Out = primary;
    return STATUS_SUCCESS;
}
