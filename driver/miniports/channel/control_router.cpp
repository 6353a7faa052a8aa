// CControlRouter. Registrations happen only while the analog miniport initialises or goes away;
// during a dispatch the handler is kept alive by a reference of its own.
#include "control_router.h"
#include "miniport_interfaces.h"

#include <stdunk.h>

#include "device_extension.h"

namespace {

class CControlRouter : public IRequestRouter, public IRequestHandler, public CUnknown {
public:
    DECLARE_STD_UNKNOWN();
    CControlRouter() : CUnknown(NULL) {}
    ~CControlRouter() override;

    NTSTATUS Init(PDEVICE_OBJECT DeviceObject);
    NTSTATUS Register(ULONG Index, IRequestHandler *Handler) override;
    NTSTATUS Dispatch(PVOID Packet, ULONG InputLength, PFILE_OBJECT Client) override;
    NTSTATUS Close() override { return CloseAll(); }
    NTSTATUS CloseClient(PFILE_OBJECT Client) override;

private:
    NTSTATUS CloseAll();

    DeviceExtensionLayout *m_DeviceRecord;
    IRequestHandler *m_Handlers[kRequestChannelCount];
};

NTSTATUS CControlRouter::NonDelegatingQueryInterface(REFIID InterfaceId, PVOID *Interface) {
    return QueryObjectFaces(InterfaceId, Interface,
                            InterfaceFace{&IID_IRequestRouter, PVOID(static_cast<IRequestRouter *>(this))},
                            InterfaceFace{&IID_IRequestHandler, PVOID(static_cast<IRequestHandler *>(this))});
}

NTSTATUS CControlRouter::Init(PDEVICE_OBJECT DeviceObject) {
    PAGED_CODE();
    DeviceExtensionLayout *record = GetDeviceExtensionLayout(DeviceObject);
    if (record == NULL) return STATUS_INSUFFICIENT_RESOURCES;
    m_DeviceRecord = record;
    record->ControlRouter = static_cast<IRequestHandler *>(this);
    return STATUS_SUCCESS;
}

CControlRouter::~CControlRouter() {
    if (m_DeviceRecord != NULL && m_DeviceRecord->ControlRouter == static_cast<IRequestHandler *>(this)) {
        m_DeviceRecord->ControlRouter = NULL;
    }
}

NTSTATUS CControlRouter::Register(ULONG Index, IRequestHandler *Handler) {
    if (Index >= kRequestChannelCount) return STATUS_UNSUCCESSFUL;
    if (Handler != NULL) {
        if (m_Handlers[Index] != NULL) return STATUS_UNSUCCESSFUL;
        m_Handlers[Index] = Handler;
        return STATUS_SUCCESS;
    }
    if (m_Handlers[Index] == NULL) return STATUS_UNSUCCESSFUL;
    m_Handlers[Index] = NULL;
    return STATUS_SUCCESS;
}

NTSTATUS CControlRouter::Dispatch(PVOID Packet, ULONG InputLength, PFILE_OBJECT Client) {
    PAGED_CODE();
    if (Packet == NULL || InputLength < sizeof(RequestPacketHeader)) return STATUS_UNSUCCESSFUL;
    const RequestPacketHeader *header = static_cast<const RequestPacketHeader *>(Packet);
    const ULONG index = header->ChannelIndex;
    if (index >= kRequestChannelCount) return STATUS_UNSUCCESSFUL;
    if (ULONG64(InputLength) < ULONG64(header->PayloadLength) + sizeof(RequestPacketHeader)) {
        return STATUS_UNSUCCESSFUL;
    }
    IRequestHandler *handler = m_Handlers[index];
    if (handler == NULL) return STATUS_UNSUCCESSFUL;
    handler->AddRef();
    NTSTATUS ntStatus = handler->Dispatch(Packet, InputLength, Client);
    handler->Release();
    return ntStatus;
}

NTSTATUS CControlRouter::CloseAll() {
    PAGED_CODE();
    for (IRequestHandler *handler : m_Handlers) {
        if (handler == NULL) continue;
        handler->AddRef();
        handler->Close();
        handler->Release();
    }
    return STATUS_SUCCESS;
}

NTSTATUS CControlRouter::CloseClient(PFILE_OBJECT Client) {
    PAGED_CODE();
    if (Client == NULL) return STATUS_INVALID_PARAMETER;
    for (IRequestHandler *handler : m_Handlers) {
        if (handler == NULL) continue;
        handler->AddRef();
        handler->CloseClient(Client);
        handler->Release();
    }
    return STATUS_SUCCESS;
}

}  // namespace

NTSTATUS CreateControlRouter(PREQUESTROUTER *Router, PDEVICE_OBJECT DeviceObject) {
    PAGED_CODE();
    if (Router == NULL) return STATUS_INVALID_PARAMETER;
    *Router = NULL;
    CControlRouter *object = new (NonPagedPool, kControlRouterPoolTag) CControlRouter();
    if (object == NULL) return STATUS_INSUFFICIENT_RESOURCES;
    object->AddRef();
    return HandOutMade(object, object->Init(DeviceObject), IID_IRequestRouter, Router);
}
