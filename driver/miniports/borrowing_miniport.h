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

// The miniport object behind a property request on one of its filters; NULL without one. PortCls
// holds the miniport for the request's lifetime, so no reference is kept; only these devices'
// filters carry the tables whose handlers ask.
template <class Miniport>
Miniport *MiniportOfRequest(PPCPROPERTY_REQUEST Request) {
    if (Request == NULL || Request->MajorTarget == NULL) return NULL;
    PMINIPORTINTERNAL internal = NULL;
    if (!NT_SUCCESS(Request->MajorTarget->QueryInterface(IID_IMiniportInternal, reinterpret_cast<PVOID *>(&internal))))
        return NULL;
    internal->Release();
    return static_cast<Miniport *>(internal);
}

// The control node of Topology that a node property request names.
NTSTATUS RequestedControlNode(PPCPROPERTY_REQUEST Request, FilterBlocks *Topology, CControlNode **Node);
