// The driver's record in the device extension, directly behind PortCls's reserved area, through
// which every part of the driver finds the per-card objects; and the spine's entry points.
#pragma once
#include <portcls.h>

#include "hardware_id.h"

class IAdapterCommon;
class IMiniportInternal;
class IRequestHandler;
class CNotifyEventList;

// Handler of one private I/O control: (context, system buffer, input length, the file object the
// request came through). Handlers whose state belongs to a client tell clients apart by it.
typedef NTSTATUS (*PRIVATE_IOCTL_HANDLER)(PVOID Context, PVOID Buffer, ULONG InputLength, PFILE_OBJECT Client);

// Device slots of WavePort and MiniportInternal.
enum KlevraDeviceSlot : ULONG {
    kDeviceSlotAnalog = 0,
    kDeviceSlotDigital = 1,
    kDeviceSlotUnused = 2,
    kDeviceSlotWaveIn = 3,
    kDeviceSlotConverter = 4,
    kDeviceSlotCount = 5,
};

struct DeviceExtensionLayout {
    IAdapterCommon *Adapter;        // one reference, stored when the start succeeded
    PDEVICE_OBJECT LowerDevice;     // referenced top of the stack before this driver's device
    PDEVICE_OBJECT PhysicalDevice;  // no reference
    IPortWaveCyclic *WavePort[kDeviceSlotCount];
    IMiniportInternal *MiniportInternal[kDeviceSlotCount];
    IRequestHandler *ControlRouter;  // no reference of its own; the router clears it
    CNotifyEventList *EventList;     // plain pool object
    PUNKNOWN Timer;                  // one reference
    PVOID AsioContext;
    PRIVATE_IOCTL_HANDLER AsioHandler;
    PVOID CaptureContext;
    PRIVATE_IOCTL_HANDLER CaptureHandler;
    PVOID ConverterContext;
    PRIVATE_IOCTL_HANDLER ConverterHandler;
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
