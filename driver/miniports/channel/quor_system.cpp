// CQuorSystem. It keeps no per-client state; its fields do not change after Init.
#include "quor_system.h"
#include "miniport_interfaces.h"

#include <stdunk.h>

#include "device_extension.h"
#include "klevra_control.h"
#include "settings_store.h"

namespace {

class CQuorSystem : public IRequestHandler, public CUnknown {
public:
    DECLARE_STD_UNKNOWN();
    CQuorSystem() : CUnknown(NULL) {}
    ~CQuorSystem() override;

    NTSTATUS Init(PDEVICE_OBJECT DeviceObject, PREQUESTROUTER Router);
    NTSTATUS Dispatch(PVOID Packet, ULONG InputLength, PFILE_OBJECT Client) override;
    NTSTATUS Close() override { return STATUS_SUCCESS; }
    NTSTATUS CloseClient(PFILE_OBJECT) override { return STATUS_SUCCESS; }

private:
    NTSTATUS Identify(PUCHAR Data);
    NTSTATUS Handshake(const UCHAR *Data);
    NTSTATUS CountActivity(PUCHAR Data);

    PDEVICE_OBJECT m_DeviceObject;
    PREQUESTROUTER m_Router;
    GUID m_IdentityGuid;
    ULONG m_ChannelIndex;
    ULONG64 m_HandshakeKey;
    BOOLEAN m_Registered;
};

NTSTATUS CQuorSystem::NonDelegatingQueryInterface(REFIID InterfaceId, PVOID *Interface) {
    return QueryObjectFaces(InterfaceId, Interface,
                            InterfaceFace{&IID_IRequestHandler, PVOID(static_cast<IRequestHandler *>(this))});
}

NTSTATUS CQuorSystem::Init(PDEVICE_OBJECT DeviceObject, PREQUESTROUTER Router) {
    PAGED_CODE();
    if (DeviceObject == NULL || Router == NULL) return STATUS_INSUFFICIENT_RESOURCES;
    m_DeviceObject = DeviceObject;
    Router->AddRef();
    m_Router = Router;
    m_ChannelIndex = kRequestSystemChannel;
    m_IdentityGuid = DriverControlPropertySet;
    // The key is the installation's, not the build's: two 4-byte settings, one per half.
    ULONG keyLow = kQuorDefaultKeyLow, keyHigh = kQuorDefaultKeyHigh;
    AccessSettingsBinary(DeviceObject, kSettingsRead, &keyLow, sizeof(keyLow), L"QuorKeyLow");
    AccessSettingsBinary(DeviceObject, kSettingsRead, &keyHigh, sizeof(keyHigh), L"QuorKeyHigh");
    m_HandshakeKey = (ULONG64(keyHigh) << 32) | keyLow;
    NTSTATUS ntStatus = Router->Register(m_ChannelIndex, static_cast<IRequestHandler *>(this));
    if (NT_SUCCESS(ntStatus)) {
        m_Registered = TRUE;
    } else {
        m_Router = NULL;
        Router->Release();
    }
    return ntStatus;
}

CQuorSystem::~CQuorSystem() {
    if (m_Router != NULL) {
        if (m_Registered) m_Router->Register(m_ChannelIndex, NULL);
        m_Router->Release();
    }
}

NTSTATUS CQuorSystem::Dispatch(PVOID Packet, ULONG InputLength, PFILE_OBJECT Client) {
    PAGED_CODE();
    UNREFERENCED_PARAMETER(Client);
    if (Packet == NULL || InputLength < sizeof(RequestPacketHeader)) return STATUS_INVALID_PARAMETER;
    const RequestPacketHeader *header = static_cast<const RequestPacketHeader *>(Packet);
    const ULONG64 payloadLength = header->PayloadLength;
    if (ULONG64(InputLength) < payloadLength + sizeof(RequestPacketHeader)) return STATUS_INVALID_PARAMETER;
    if (header->Command != kRequestMessage || header->Direction != kRequestWrite) return STATUS_INVALID_PARAMETER;
    if (payloadLength < sizeof(QuorDeviceMessage)) return STATUS_INVALID_PARAMETER;

    QuorDeviceMessage message;
    RtlCopyMemory(&message, header + 1, sizeof(message));
    if (payloadLength < ULONG64(message.DataLength) + sizeof(QuorDeviceMessage)) return STATUS_INVALID_PARAMETER;
    PUCHAR data = reinterpret_cast<PUCHAR>(const_cast<RequestPacketHeader *>(header) + 1) + sizeof(message);
    switch (message.Id) {
        case kQuorIdentity:
            if (message.Op != kRequestRead || message.DataLength < kQuorIdentityBytes) break;
            return Identify(data);
        case kQuorHandshake:
            if (message.Op != kRequestWrite || message.DataLength < kQuorHandshakeBytes) break;
            return Handshake(data);
        case kQuorActivity:
            if (message.Op != kRequestRead || message.DataLength < kQuorActivityBytes) break;
            return CountActivity(data);
        default:
            break;
    }
    return STATUS_INVALID_PARAMETER;
}

NTSTATUS CQuorSystem::Identify(PUCHAR Data) {
    if (RtlCompareMemory(Data, kQuorTag, sizeof(kQuorTag)) != sizeof(kQuorTag)) return STATUS_INVALID_PARAMETER;
    RtlCopyMemory(Data + 4, kQuorVersion, sizeof(kQuorVersion));
    RtlCopyMemory(Data + 8, &m_IdentityGuid, sizeof(m_IdentityGuid));
    return STATUS_SUCCESS;
}

NTSTATUS CQuorSystem::Handshake(const UCHAR *Data) {
    LONG64 stamp;
    ULONG64 check;
    RtlCopyMemory(&stamp, Data, sizeof(stamp));
    RtlCopyMemory(&check, Data + 8, sizeof(check));
    if (check != (ULONG64(stamp) ^ m_HandshakeKey)) return STATUS_INVALID_PARAMETER;
    LARGE_INTEGER now;
    KeQuerySystemTime(&now);
    if (now.QuadPart < stamp) return STATUS_INVALID_PARAMETER;
    if (ULONG64(now.QuadPart) - ULONG64(stamp) > ULONG64(kQuorHandshakeWindow)) return STATUS_INVALID_PARAMETER;
    return STATUS_SUCCESS;
}

NTSTATUS CQuorSystem::CountActivity(PUCHAR Data) {
    ULONG count = 0;
    RtlCopyMemory(Data, &count, sizeof(count));
    DeviceExtensionLayout *record = GetDeviceExtensionLayout(m_DeviceObject);
    if (record == NULL) return STATUS_INVALID_PARAMETER;
    for (IMiniportInternal *internal : record->MiniportInternal) {
        if (internal == NULL) continue;
        internal->AddRef();
        ULONG pcm = 0, capture = 0, hardware = 0;
        if (internal->GetStreamState(&pcm, &capture, &hardware) == STATUS_SUCCESS) count += pcm + capture + hardware;
        internal->Release();
    }
    RtlCopyMemory(Data, &count, sizeof(count));
    return STATUS_SUCCESS;
}

}  // namespace

NTSTATUS CreateQuorSystem(IRequestHandler **Handler, PDEVICE_OBJECT DeviceObject, PREQUESTROUTER Router) {
    PAGED_CODE();
    if (Handler == NULL || DeviceObject == NULL) return STATUS_INSUFFICIENT_RESOURCES;
    *Handler = NULL;
    ULONG enabled = 1;
    AccessSettingsBinary(DeviceObject, kSettingsRead, &enabled, sizeof(enabled), L"QuorSys");
    if (enabled == 0) return STATUS_INSUFFICIENT_RESOURCES;
    CQuorSystem *object = new (NonPagedPool, kQuorSystemPoolTag) CQuorSystem();
    if (object == NULL) return STATUS_INSUFFICIENT_RESOURCES;
    object->AddRef();
    return HandOutMade(object, object->Init(DeviceObject, Router), IID_IRequestHandler, Handler);
}
