// PortCls's record at the start of an adapter's device extension (inside the reserved area).
#pragma once
#include "pc_internal.h"

namespace pcimpl {

struct AdapterDeviceHeader {
    ULONG signature;
    ULONG maxObjects;
    PDEVICE_OBJECT physicalDevice;
    PDEVICE_OBJECT lowerDevice;
    PCPFNSTARTDEVICE startDevice;
    BOOLEAN started;
};
static_assert(sizeof(AdapterDeviceHeader) <= PORT_CLASS_DEVICE_EXTENSION_SIZE, "fits the reserved area");

// nullptr when the device is not one PcAddAdapterDevice made.
AdapterDeviceHeader *HeaderOf(PDEVICE_OBJECT device);

// Device interfaces of registered subdevices, kept so that removal can switch them off.
void RememberInterface(PDEVICE_OBJECT device, PUNICODE_STRING symbolicLink);
void DisableInterfaces(PDEVICE_OBJECT device);

PortInternal *FindSubdevice(PDEVICE_OBJECT device, const std::u16string &name);

}  // namespace pcimpl
