// What the wave-in and converter streams share as streams without a hardware channel, each its own
// DMA channel (CStreamDmaBuffer): the size of the buffer a format gets, and the hand-out of a new
// stream with that channel.
#pragma once
#include <mmreg.h>
#include <portcls.h>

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
