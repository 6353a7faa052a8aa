// The driver's record in the device extension, directly behind PortCls's reserved area, through
// which every part of the driver finds the per-card objects; and the spine's entry points.
#pragma once
#include <portcls.h>

#include "hardware_id.h"

class IAdapterCommon;
class IMiniportInternal;
class IRequestHandler;
class CNotifyEventList;

// Handler of one private I/O control: (context, system buffer, input length).
typedef NTSTATUS (*PRIVATE_IOCTL_HANDLER)(PVOID Context, PVOID Buffer, ULONG InputLength);

// Device slots of wavePort and miniportInternal.
enum KlevraDeviceSlot : ULONG {
    DeviceSlotAnalog = 0,
    DeviceSlotDigital = 1,
    DeviceSlotUnused = 2,
    DeviceSlotWaveIn = 3,
    DeviceSlotConverter = 4,
    DeviceSlotCount = 5,
};

struct DeviceExtensionLayout {
    IAdapterCommon *adapter;        // one reference, stored when the start succeeded
    PDEVICE_OBJECT lowerDevice;     // referenced top of the stack before this driver's device
    PDEVICE_OBJECT physicalDevice;  // no reference
    IPortWaveCyclic *wavePort[DeviceSlotCount];
    IMiniportInternal *miniportInternal[DeviceSlotCount];
    IRequestHandler *controlRouter;  // no reference of its own; the router clears it
    CNotifyEventList *eventList;     // plain pool object
    PUNKNOWN timer;                  // one reference
    PVOID asioContext;
    PRIVATE_IOCTL_HANDLER asioHandler;
    PVOID captureContext;
    PRIVATE_IOCTL_HANDLER captureHandler;
    PVOID converterContext;
    PRIVATE_IOCTL_HANDLER converterHandler;
};
static_assert(sizeof(DeviceExtensionLayout) == 22 * sizeof(PVOID), "one pointer per field");

#define KLEVRA_DEVICE_EXTENSION_SIZE (PORT_CLASS_DEVICE_EXTENSION_SIZE + sizeof(DeviceExtensionLayout))

// NULL for a device object without an extension.
inline DeviceExtensionLayout *GetDeviceExtensionLayout(PDEVICE_OBJECT DeviceObject) {
    if (DeviceObject == NULL || DeviceObject->DeviceExtension == NULL) return NULL;
    return reinterpret_cast<DeviceExtensionLayout *>(static_cast<PUCHAR>(DeviceObject->DeviceExtension) +
                                                     PORT_CLASS_DEVICE_EXTENSION_SIZE);
}

extern "C" NTSTATUS DriverEntry(PDRIVER_OBJECT DriverObject, PUNICODE_STRING RegistryPath);
NTSTATUS AddDevice(PDRIVER_OBJECT DriverObject, PDEVICE_OBJECT PhysicalDeviceObject);
NTSTATUS StartDevice(PDEVICE_OBJECT DeviceObject, PIRP Irp, PRESOURCELIST ResourceList);
NTSTATUS DispatchPnp(PDEVICE_OBJECT DeviceObject, PIRP Irp);

// Operating-system level: 1 Windows Vista or later, 2 to 5 WDM 1.20 to 1.00, 6 PortCls without
// port events, -1 unknown. Probed on first use and kept until the driver is loaded again.
LONG GetOsVersionLevel();
// Forgets the level; DriverEntry calls it so that each load probes the system it runs on.
void ResetOsVersionLevel();
