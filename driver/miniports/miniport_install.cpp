#include "miniport_install.h"

namespace {

NTSTATUS InstallPortForMiniport(PDEVICE_OBJECT DeviceObject, PIRP Irp, REFGUID PortClassId, PCWSTR Name,
                                PUNKNOWN Miniport, PUNKNOWN UnknownAdapter, PUNKNOWN *PortUnknown) {
    PAGED_CODE();
    PPORT port = NULL;
    NTSTATUS ntStatus = PcNewPort(&port, PortClassId);
    if (!NT_SUCCESS(ntStatus)) return ntStatus;
    ntStatus = port->Init(DeviceObject, Irp, Miniport, UnknownAdapter, NULL);
    if (NT_SUCCESS(ntStatus)) ntStatus = PcRegisterSubdevice(DeviceObject, const_cast<PWSTR>(Name), port);
    if (NT_SUCCESS(ntStatus)) ntStatus = port->QueryInterface(IID_IUnknown, reinterpret_cast<PVOID *>(PortUnknown));
    port->Release();
    return ntStatus;
}

// One physical connection between the two filters, where both of its pins exist.
NTSTATUS ConnectPins(PDEVICE_OBJECT DeviceObject, PUNKNOWN From, LONG FromPin, PUNKNOWN To, LONG ToPin) {
    if (FromPin == -1 || ToPin == -1) return STATUS_SUCCESS;
    return PcRegisterPhysicalConnection(DeviceObject, From, ULONG(FromPin), To, ULONG(ToPin));
}

}  // namespace

NTSTATUS InstallWaveMiniport(PDEVICE_OBJECT DeviceObject, PIRP Irp, PUNKNOWN UnknownAdapter, PUNKNOWN Miniport,
                             PMINIPORTINTERNAL Connections, PCWSTR TopologyName, PCWSTR WaveName,
                             PPORTWAVECYCLIC *WavePort, PMINIPORTINTERNAL *Internal) {
    PAGED_CODE();
    *WavePort = NULL;
    *Internal = NULL;
    PUNKNOWN topologyPort = NULL;
    PUNKNOWN wavePort = NULL;
    LONG pins[6] = {-1, -1, -1, -1, -1, -1};
    NTSTATUS ntStatus = InstallPortForMiniport(DeviceObject, Irp, CLSID_PortTopology, TopologyName, Miniport,
                                               UnknownAdapter, &topologyPort);
    if (NT_SUCCESS(ntStatus))
        ntStatus = InstallPortForMiniport(DeviceObject, Irp, CLSID_PortWaveCyclic, WaveName, Miniport, UnknownAdapter,
                                          &wavePort);
    if (NT_SUCCESS(ntStatus))
        ntStatus = Connections->GetPinConnections(&pins[0], &pins[1], &pins[2], &pins[3], &pins[4], &pins[5]);
    // Capture bridge to wave capture, wave render to its bridge, second output to its bridge.
    if (NT_SUCCESS(ntStatus)) ntStatus = ConnectPins(DeviceObject, topologyPort, pins[4], wavePort, pins[1]);
    if (NT_SUCCESS(ntStatus)) ntStatus = ConnectPins(DeviceObject, wavePort, pins[0], topologyPort, pins[3]);
    if (NT_SUCCESS(ntStatus)) ntStatus = ConnectPins(DeviceObject, wavePort, pins[2], topologyPort, pins[5]);
    if (NT_SUCCESS(ntStatus))
        ntStatus = wavePort->QueryInterface(IID_IPortWaveCyclic, reinterpret_cast<PVOID *>(WavePort));
    if (NT_SUCCESS(ntStatus))
        ntStatus = Miniport->QueryInterface(IID_IMiniportInternal, reinterpret_cast<PVOID *>(Internal));
    if (!NT_SUCCESS(ntStatus)) {
        if (*WavePort != NULL) (*WavePort)->Release();
        if (*Internal != NULL) (*Internal)->Release();
        *WavePort = NULL;
        *Internal = NULL;
    }
    if (wavePort != NULL) wavePort->Release();
    if (topologyPort != NULL) topologyPort->Release();
    return ntStatus;
}
