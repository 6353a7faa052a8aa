// KS property requests on filters, nodes and pin instances, routed to the miniport's automation
// tables.
#pragma once
#include "pc_internal.h"

namespace pcimpl {
// pin: the pin instance the request was sent to, or nullptr for the filter (and its nodes).
NTSTATUS DispatchProperty(PortInternal *port, WavePin *pin, const void *request, ULONG requestSize, void *value,
                          ULONG *valueSize, PIRP irp);
}
