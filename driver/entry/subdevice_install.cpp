#include "subdevice_install.h"

#include "analog_miniport.h"
#include "converter_miniport.h"
#include "core_debug.h"
#include "device_extension.h"
#include "digital_miniport.h"
#include "wave_in_miniport.h"

NTSTATUS InstallSubdevice(PDEVICE_OBJECT DeviceObject, PIRP Irp, PWSTR Name, REFGUID PortClassId,
                          PFN_CREATE_MINIPORT MiniportCreate, PUNKNOWN ExistingMiniport, PUNKNOWN UnknownAdapter,
                          PUNKNOWN *OutPortUnknown, PUNKNOWN *OutMiniportUnknown) {
    PAGED_CODE();
    PPORT port = NULL;
    PUNKNOWN miniport = NULL;

    NTSTATUS ntStatus = PcNewPort(&port, PortClassId);
    if (!NT_SUCCESS(ntStatus)) return ntStatus;

    if (ExistingMiniport != NULL) {
        miniport = ExistingMiniport;
        miniport->AddRef();
    } else {
        ntStatus = MiniportCreate(&miniport, IID_IUnknown, NULL, NonPagedPool);
    }

    if (NT_SUCCESS(ntStatus)) ntStatus = port->Init(DeviceObject, Irp, miniport, UnknownAdapter, NULL);
    if (NT_SUCCESS(ntStatus)) ntStatus = PcRegisterSubdevice(DeviceObject, Name, port);
    if (NT_SUCCESS(ntStatus)) {
        if (OutPortUnknown != NULL)
            ntStatus = port->QueryInterface(IID_IUnknown, reinterpret_cast<PVOID *>(OutPortUnknown));
    }
    if (NT_SUCCESS(ntStatus) && OutMiniportUnknown != NULL) {
        ntStatus = miniport->QueryInterface(IID_IUnknown, reinterpret_cast<PVOID *>(OutMiniportUnknown));
        if (!NT_SUCCESS(ntStatus) && OutPortUnknown != NULL && *OutPortUnknown != NULL) {
            (*OutPortUnknown)->Release();
            *OutPortUnknown = NULL;
        }
    }
    if (!NT_SUCCESS(ntStatus)) KLEVRA_TRACE("InstallSubdevice %ls failed 0x%08X", Name, ULONG(ntStatus));

    if (miniport != NULL) miniport->Release();
    port->Release();
    return ntStatus;
}

namespace {

struct CombinedDevice {
    ULONG Slot;
    PWSTR TopologyName;
    PWSTR WaveName;
    PFN_CREATE_MINIPORT Create;
    ULONG Listeners;  // ConnectNodeListeners argument
};

NTSTATUS InstallCombinedDevice(PDEVICE_OBJECT DeviceObject, PIRP Irp, PADAPTERCOMMON Adapter,
                               const CombinedDevice &Device) {
    PAGED_CODE();
    DeviceExtensionLayout *record = GetDeviceExtensionLayout(DeviceObject);
    if (record == NULL || Adapter == NULL) return STATUS_INSUFFICIENT_RESOURCES;

    PUNKNOWN topologyPort = NULL;
    PUNKNOWN wavePort = NULL;
    PUNKNOWN miniport = NULL;
    PUNKNOWN waveMiniport = NULL;
    PMINIPORTINTERNAL internal = NULL;
    PPORTWAVECYCLIC waveCyclic = NULL;
    PADAPTERBOARD board = NULL;
    LONG pins[6] = {-1, -1, -1, -1, -1, -1};

    NTSTATUS ntStatus = InstallSubdevice(DeviceObject, Irp, Device.TopologyName, CLSID_PortTopology, Device.Create,
                                         NULL, Adapter, &topologyPort, &miniport);
    if (!NT_SUCCESS(ntStatus)) goto Done;
    // The wave port shares the topology port's miniport object.
    ntStatus = InstallSubdevice(DeviceObject, Irp, Device.WaveName, CLSID_PortWaveCyclic, NULL, miniport, Adapter,
                                &wavePort, &waveMiniport);
    if (!NT_SUCCESS(ntStatus)) goto Done;

    ntStatus = waveMiniport->QueryInterface(IID_IMiniportInternal, reinterpret_cast<PVOID *>(&internal));
    if (!NT_SUCCESS(ntStatus)) goto Done;
    internal->GetPinConnections(&pins[0], &pins[1], &pins[2], &pins[3], &pins[4], &pins[5]);

    ntStatus = wavePort->QueryInterface(IID_IPortWaveCyclic, reinterpret_cast<PVOID *>(&waveCyclic));
    if (!NT_SUCCESS(ntStatus)) goto Done;
    // The record owns both references from here on.
    record->WavePort[Device.Slot] = waveCyclic;
    record->MiniportInternal[Device.Slot] = internal;
    internal = NULL;

    ntStatus = Adapter->QueryInterface(IID_IAdapterBoard, reinterpret_cast<PVOID *>(&board));
    if (NT_SUCCESS(ntStatus)) ntStatus = board->ConnectNodeListeners(Device.Listeners);
    if (!NT_SUCCESS(ntStatus)) goto Done;

    // Topology to capture, render to topology, second output to topology; refusals are ignored.
    if (pins[4] != -1 && pins[1] != -1)
        PcRegisterPhysicalConnection(DeviceObject, topologyPort, ULONG(pins[4]), wavePort, ULONG(pins[1]));
    PcRegisterPhysicalConnection(DeviceObject, wavePort, ULONG(pins[0]), topologyPort, ULONG(pins[3]));
    if (pins[2] != -1 && pins[5] != -1)
        PcRegisterPhysicalConnection(DeviceObject, wavePort, ULONG(pins[2]), topologyPort, ULONG(pins[5]));

Done:
    if (board != NULL) board->Release();
    if (internal != NULL) internal->Release();
    if (waveMiniport != NULL) waveMiniport->Release();
    if (miniport != NULL) miniport->Release();
    if (wavePort != NULL) wavePort->Release();
    if (topologyPort != NULL) topologyPort->Release();
    return ntStatus;
}

typedef NTSTATUS (*PFN_INSTALL_OPTIONAL)(PDEVICE_OBJECT DeviceObject, PIRP Irp, PADAPTERCOMMON Adapter);

// The converter's and the wave-in device's installers read their own switches.
NTSTATUS InstallOptionalDevice(PDEVICE_OBJECT DeviceObject, PIRP Irp, PADAPTERCOMMON Adapter,
                               PFN_INSTALL_OPTIONAL Installer) {
    PAGED_CODE();
    if (DeviceObject == NULL || GetDeviceExtensionLayout(DeviceObject) == NULL) return STATUS_INSUFFICIENT_RESOURCES;
    const NTSTATUS ntStatus = Installer(DeviceObject, Irp, Adapter);
    return NT_SUCCESS(ntStatus) ? STATUS_SUCCESS : ntStatus;
}

}  // namespace

NTSTATUS InstallAnalogDevice(PDEVICE_OBJECT DeviceObject, PIRP Irp, PADAPTERCOMMON Adapter) {
    PAGED_CODE();
    const CombinedDevice analog = {kDeviceSlotAnalog, const_cast<PWSTR>(L"AA_Topology"), const_cast<PWSTR>(L"AA_Wave"),
                                   CreateAnalogMiniport, 0};
    return InstallCombinedDevice(DeviceObject, Irp, Adapter, analog);
}

NTSTATUS InstallDigitalDevice(PDEVICE_OBJECT DeviceObject, PIRP Irp, PADAPTERCOMMON Adapter) {
    PAGED_CODE();
    const CombinedDevice digital = {kDeviceSlotDigital, const_cast<PWSTR>(L"AB_Topology"),
                                    const_cast<PWSTR>(L"AB_Wave"), CreateDigitalMiniport, 1};
    return InstallCombinedDevice(DeviceObject, Irp, Adapter, digital);
}

NTSTATUS InstallConverterDevice(PDEVICE_OBJECT DeviceObject, PIRP Irp, PADAPTERCOMMON Adapter) {
    PAGED_CODE();
    return InstallOptionalDevice(DeviceObject, Irp, Adapter, InstallConverterIntoRecord);
}

NTSTATUS InstallWaveInDevice(PDEVICE_OBJECT DeviceObject, PIRP Irp, PADAPTERCOMMON Adapter) {
    PAGED_CODE();
    return InstallOptionalDevice(DeviceObject, Irp, Adapter, InstallWaveInSubdevices);
}

NTSTATUS InstallUartSubdevice(PDEVICE_OBJECT DeviceObject, PIRP Irp, REFGUID PortClassId, REFGUID MiniportClassId,
                              PRESOURCELIST ResourceList) {
    PAGED_CODE();
    PPORT port = NULL;
    PMINIPORT miniport = NULL;
    NTSTATUS ntStatus = PcNewPort(&port, PortClassId);
    if (!NT_SUCCESS(ntStatus)) return ntStatus;
    ntStatus = PcNewMiniport(&miniport, MiniportClassId);
    if (NT_SUCCESS(ntStatus)) ntStatus = port->Init(DeviceObject, Irp, miniport, NULL, ResourceList);
    if (NT_SUCCESS(ntStatus)) ntStatus = PcRegisterSubdevice(DeviceObject, const_cast<PWSTR>(L"Uart"), port);
    if (miniport != NULL) miniport->Release();
    port->Release();
    return ntStatus;
}
