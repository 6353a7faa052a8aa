// CAsioDma5161 and the adapter's ASIO channel preparation.
#include "asio_dma.h"

#include <stdunk.h>
#include <string.h>

#include "adapter_common.h"
#include "hardware_channel_objects.h"

namespace {

class CAsioDma5161 : public IAsioDmaChannel, public CUnknown {
public:
    DECLARE_STD_UNKNOWN();
    explicit CAsioDma5161(IHardwareChannel *Channel) : CUnknown(NULL), m_Channel(Channel) {}

    STDMETHODIMP_(ULONG) NonDelegatingRelease() override;

    STDMETHODIMP_(NTSTATUS) GetBuffer(PVOID *Header) override;
    STDMETHODIMP_(NTSTATUS) Start() override;
    STDMETHODIMP_(NTSTATUS) Stop() override;
    STDMETHODIMP_(NTSTATUS) GetFormat(PVOID Format) override;

private:
    CHardwareChannelBase *Base() { return static_cast<CHardwareChannelBase *>(m_Channel); }
    // Whether the channel still counts this object as its own: after the channel closed, its
    // object answers nothing, so a user that kept it cannot drive a channel that is someone
    // else's now.
    bool Attached() { return Base()->AsioDmaObject() == PUNKNOWN(static_cast<IAsioDmaChannel *>(this)); }

    IHardwareChannel *m_Channel;  // no reference: the channel holds this object
};

STDMETHODIMP_(NTSTATUS) CAsioDma5161::NonDelegatingQueryInterface(REFIID InterfaceId, PVOID *Interface) {
    DbgPrint("CAsioDma5161::NonDelegatingQueryInterface().\n");
    if (Interface == NULL) return STATUS_INVALID_PARAMETER;
    *Interface = NULL;
    if (!IsEqualGUIDAligned(InterfaceId, IID_IUnknown) && !IsEqualGUIDAligned(InterfaceId, IID_IDmaChannelPrivate))
        return STATUS_UNSUCCESSFUL;
    *Interface = PVOID(static_cast<IAsioDmaChannel *>(this));
    AddRef();
    if (IsEqualGUIDAligned(InterfaceId, IID_IDmaChannelPrivate))
        DbgPrint("CAsioDma5161::NonDelegatingQueryInterface() outputs %x.\n", ULONG(ULONG_PTR(*Interface)));
    return STATUS_SUCCESS;
}

STDMETHODIMP_(ULONG) CAsioDma5161::NonDelegatingRelease() {
    IHardwareChannel *channel = m_Channel;
    const bool attached = Attached();
    const ULONG left = CUnknown::NonDelegatingRelease();
    // Only the channel's own reference is left: the stream is done with the channel, which closes
    // and lets go of this object with its Close.
    if (left == 1 && attached) {
        channel->Close();
        return 0;
    }
    return left;
}

STDMETHODIMP_(NTSTATUS) CAsioDma5161::GetBuffer(PVOID *Header) {
    if (Header == NULL) return STATUS_INVALID_PARAMETER;
    *Header = NULL;
    if (!Attached()) return STATUS_UNSUCCESSFUL;
    AsioPositionRecord *header = Base()->AsioHeader();
    if (header == NULL) return STATUS_UNSUCCESSFUL;
    IDmaChannel *dma = static_cast<IDmaChannel *>(Base());
    header->BufferSize = dma->BufferSize();
    *Header = header;
    return STATUS_SUCCESS;
}

STDMETHODIMP_(NTSTATUS) CAsioDma5161::Start() {
    if (!Attached()) return STATUS_UNSUCCESSFUL;
    return m_Channel->Start();
}

STDMETHODIMP_(NTSTATUS) CAsioDma5161::Stop() {
    if (!Attached()) return STATUS_UNSUCCESSFUL;
    return m_Channel->Stop();
}

STDMETHODIMP_(NTSTATUS) CAsioDma5161::GetFormat(PVOID Format) {
    if (Format == NULL) return STATUS_INVALID_PARAMETER;
    if (!Attached()) return STATUS_UNSUCCESSFUL;
    UCHAR area[24] = {};
    const WAVEFORMATEX &format = Base()->CurrentFormat();
    memcpy(area, &format, sizeof(format));
    memcpy(Format, area, sizeof(area));
    return STATUS_SUCCESS;
}

}  // namespace

PUNKNOWN CreateAsioDma5161(IHardwareChannel *Channel) {
    if (Channel == NULL) return NULL;
    CAsioDma5161 *object = new (NonPagedPool, kAsioDmaPoolTag) CAsioDma5161(Channel);
    if (object == NULL) return NULL;
    object->AddRef();
    return PUNKNOWN(static_cast<IAsioDmaChannel *>(object));
}

NTSTATUS PrepareAsioChannel(CAdapterCommon *, PUNKNOWN Hardware, HardwareChannelRequest *Request, PVOID *Channel) {
    PAGED_CODE();
    if (Hardware == NULL || Request == NULL || Channel == NULL) return STATUS_INVALID_PARAMETER;
    *Channel = NULL;
    IHardwareChannel *hardware = static_cast<IHardwareChannel *>(Hardware);
    IDmaChannel *dma = NULL;
    IAsioDmaChannel *asio = NULL;
    NTSTATUS ntStatus = Hardware->QueryInterface(IID_IDmaChannel, reinterpret_cast<PVOID *>(&dma));
    if (NT_SUCCESS(ntStatus))
        ntStatus = Hardware->QueryInterface(IID_IDmaChannelPrivate, reinterpret_cast<PVOID *>(&asio));
    if (NT_SUCCESS(ntStatus)) {
        const WAVEFORMATEX &format = Request->Format;
        const ULONG block = format.nBlockAlign != 0 ? format.nBlockAlign : 1;
        ULONG ring = ULONG(ULONGLONG(format.nSamplesPerSec) * format.nBlockAlign / 20);
        ring -= ring % block;
        ntStatus = dma->AllocateBuffer(ring + sizeof(AsioPositionRecord), NULL);
    }
    if (dma != NULL) dma->Release();
    if (NT_SUCCESS(ntStatus)) ntStatus = hardware->SetFormat(&Request->Format);
    if (!NT_SUCCESS(ntStatus)) {
        if (asio != NULL) asio->Release();
        hardware->Close();
        return ntStatus;
    }
    *Channel = asio;
    return STATUS_SUCCESS;
}
