// TEMPORARY: replaced by the converter device.
#include "converter_interfaces.h"

NTSTATUS CreateConverterDevice(PADAPTERCOMMON, IMiniportInternal *, ULONG, PKMUTEX, PCONVERTERMANAGER *Manager) {
    if (Manager != NULL) *Manager = NULL;
    return STATUS_INSUFFICIENT_RESOURCES;
}
