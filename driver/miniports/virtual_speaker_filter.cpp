// TEMPORARY: replaced by the virtual-speaker filter.
#include "converter_interfaces.h"

NTSTATUS CreateVirtualSpeakerFilter(PADAPTERCOMMON, PKSPIN_LOCK, PKMUTEX, PPERIODICTIMER, ULONG, PCONVERTERUNIT *Unit) {
    if (Unit != NULL) *Unit = NULL;
    return STATUS_INSUFFICIENT_RESOURCES;
}
