// CSoftDmaChannel: the driver's own IDmaChannel. With a wave port it wraps a master DMA channel of
// that port (a common buffer the card's engines reach by physical address); without one it is a
// pool buffer that only the driver touches. The hardware channels and the capture stream derive
// from it and override what they present differently.
#pragma once
#include <portcls.h>
#include <stdunk.h>

#include "pool_tags.h"

const ULONG kSoftDmaOwnBufferTag = KlevraPoolTag("CDMA");
// The largest buffer a port-backed channel holds; its common buffer is always this big.
const ULONG kSoftDmaMaximumSize = 0x50000;
// The own buffer a channel without a port starts with.
const ULONG kSoftDmaDefaultOwnSize = 0x4000;

class CSoftDmaChannel : public IDmaChannel, public CUnknown {
public:
    DECLARE_STD_UNKNOWN();
    explicit CSoftDmaChannel(PUNKNOWN UnknownOuter);
    ~CSoftDmaChannel() override;

    // Port: the wave port whose master DMA channel backs this one, or NULL for an own pool buffer.
    NTSTATUS Init(PPORTWAVECYCLIC Port);

    // IDmaChannel
    STDMETHODIMP_(NTSTATUS) AllocateBuffer(ULONG Size, PPHYSICAL_ADDRESS PhysicalAddressConstraint) override;
    STDMETHODIMP_(void) FreeBuffer() override;
    STDMETHODIMP_(ULONG) TransferCount() override;
    STDMETHODIMP_(ULONG) MaximumBufferSize() override;
    STDMETHODIMP_(ULONG) AllocatedBufferSize() override;
    STDMETHODIMP_(ULONG) BufferSize() override;
    STDMETHODIMP_(void) SetBufferSize(ULONG Size) override;
    STDMETHODIMP_(PVOID) SystemAddress() override;
    STDMETHODIMP_(PHYSICAL_ADDRESS) PhysicalAddress() override;
    STDMETHODIMP_(PADAPTER_OBJECT) GetAdapterObject() override;
    STDMETHODIMP_(void) CopyTo(PVOID Destination, PVOID Source, ULONG ByteCount) override;
    STDMETHODIMP_(void) CopyFrom(PVOID Destination, PVOID Source, ULONG ByteCount) override;

protected:
    // Where the memory itself starts and how many bytes of it exist, whatever a derived class
    // presents through SystemAddress and BufferSize.
    PUCHAR BufferStart();
    ULONG BufferCapacity();

private:
    void ReleaseResources();

    PDMACHANNEL m_PortChannel;
    ULONG m_AllocatedSize;
    ULONG m_BufferSizeOverride;
    PUCHAR m_OwnBuffer;
};
