// An item of the card's private control set sent to an open filter as a user-mode client sends it.
#pragma once
#include "klevra_control.h"
#include "portcls/audio_stack.h"

namespace testnodes {

// The value buffer is read and written in place; *outSize takes the byte count the driver reported.
inline NTSTATUS SendControlItem(pcsim::KsFilter &filter, ULONG id, ULONG verb, void *value, ULONG size,
                                ULONG *outSize = nullptr) {
    KSPROPERTY request = {};
    request.Set = DriverControlPropertySet;
    request.Id = id;
    request.Flags = verb;
    ULONG length = size;
    const NTSTATUS status = filter.Property(&request, sizeof(request), value, &length);
    if (outSize != nullptr) *outSize = length;
    return status;
}

}  // namespace testnodes
