// The control ids of the topologies' mixer controls and the "Settings" value name each one
// persists under (NULL for structural nodes whose values are never kept). The names are the stored
// ones and stay as they are, odd spellings included.
#pragma once
#include <wdm.h>

constexpr ULONG kControlNodeCount = 79;
extern const PCWSTR ControlNodeNames[kControlNodeCount];

// The name of a control id, NULL for a structural id or one past the table.
inline PCWSTR ControlNodeName(ULONG ControlId) {
    return ControlId < kControlNodeCount ? ControlNodeNames[ControlId] : NULL;
}
