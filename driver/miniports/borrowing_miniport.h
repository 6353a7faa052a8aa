// What the wave-in and converter miniports share as devices without a hardware channel of their own
// that borrow the analog miniport's mutex, and whose one miniport object serves both filters
// (DualPortFilters).
#pragma once
#include <portcls.h>

#include "driver_interfaces.h"
#include "filter_builder.h"

// PASSIVE_LEVEL. Takes the analog miniport (one reference into *Main) from DeviceObject's device
// record and asks it for its configuration mutex (into *Mutex), as far as either is there yet: a
// filled field is kept. FALSE while the analog miniport or its hook control is missing; the caller
// tries again later (wave Init, then PostStart, when every device is installed).
BOOLEAN ConnectToAnalogMiniport(PDEVICE_OBJECT DeviceObject, PMINIPORTINTERNAL *Main, PKMUTEX *Mutex);

// The control node of Topology that a node property request names.
NTSTATUS RequestedControlNode(PPCPROPERTY_REQUEST Request, FilterBlocks *Topology, CControlNode **Node);
