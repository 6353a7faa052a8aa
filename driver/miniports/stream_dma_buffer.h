// CStreamDmaBuffer: the face of IDmaChannel that a stream presenting its own buffer as its DMA
// channel answers alike (the hardware, cyclic, wave-in and converter streams). The buffer is the
// driver's memory, never the card's: no physical address and no adapter object. The stream itself
// allocates, frees and copies, and says how large a buffer it takes and how much it moves.
#pragma once
#include <portcls.h>

class CStreamDmaBuffer : public IDmaChannel {
public:
    ULONG AllocatedBufferSize() override { return m_AllocatedSize; }
    ULONG BufferSize() override { return m_BufferSizeOverride != 0 ? m_BufferSizeOverride : m_AllocatedSize; }
    void SetBufferSize(ULONG Size) override { m_BufferSizeOverride = Size; }
    PVOID SystemAddress() override { return m_Buffer; }
    PHYSICAL_ADDRESS PhysicalAddress() override {
        PHYSICAL_ADDRESS none;
        none.QuadPart = 0;
        return none;
    }
    PADAPTER_OBJECT GetAdapterObject() override { return NULL; }

protected:
    PUCHAR m_Buffer = NULL;
    ULONG m_AllocatedSize = 0;
    // What PortCls set through SetBufferSize; 0: the whole allocation.
    ULONG m_BufferSizeOverride = 0;
};
