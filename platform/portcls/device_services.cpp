// Device services that need the I/O manager's device objects and registry. They answer
// STATUS_NOT_IMPLEMENTED until the adapter device support (FDO, PnP dispatch, driver key) is in.
#include "pc_internal.h"

NTSTATUS PcGetDeviceProperty(PVOID, DEVICE_REGISTRY_PROPERTY, ULONG, PVOID, PULONG ResultLength) {
    if (ResultLength != nullptr) *ResultLength = 0;
    return STATUS_NOT_IMPLEMENTED;
}

NTSTATUS PcNewRegistryKey(PREGISTRYKEY *OutRegistryKey, PUNKNOWN, ULONG, ACCESS_MASK, PVOID, PVOID,
                          POBJECT_ATTRIBUTES, ULONG, PULONG) {
    if (OutRegistryKey != nullptr) *OutRegistryKey = nullptr;
    return STATUS_NOT_IMPLEMENTED;
}
