// The interfaces every wave miniport of the card (analog, digital, wave-in, converter) answers
// for itself, for their NonDelegatingQueryInterface to start with.
#pragma once
#include <portcls.h>

#include "driver_interfaces.h"

// Points *Interface at Miniport's face for InterfaceId and answers TRUE when the id is one of the
// ports' and the driver's common ids (no reference taken); FALSE leaves *Interface alone.
template <typename Miniport>
BOOLEAN AnswerMiniportInterface(Miniport *Self, REFIID InterfaceId, PVOID *Interface) {
    if (IsEqualGUIDAligned(InterfaceId, IID_IUnknown) || IsEqualGUIDAligned(InterfaceId, IID_IMiniport) ||
        IsEqualGUIDAligned(InterfaceId, IID_IMiniportWaveCyclic)) {
        *Interface = PVOID(static_cast<IMiniportWaveCyclic *>(Self));
    } else if (IsEqualGUIDAligned(InterfaceId, IID_IMiniportTopology)) {
        *Interface = PVOID(static_cast<IMiniportTopology *>(Self));
    } else if (IsEqualGUIDAligned(InterfaceId, IID_IMiniportInternal)) {
        *Interface = PVOID(static_cast<IMiniportInternal *>(Self));
    } else if (IsEqualGUIDAligned(InterfaceId, IID_IPowerNotify)) {
        *Interface = PVOID(static_cast<IPowerNotify *>(Self));
    } else {
        return FALSE;
    }
    return TRUE;
}
