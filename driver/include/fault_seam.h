// The driver's one test seam. A few named steps of the start report to a hook, which may fail a
// step before it runs (as a failed allocation would) or change the status the step returned. The
// driver itself installs no hook: then every step runs and returns as it is.
#pragma once
#include <wdm.h>

enum FaultSeamStep : ULONG {
    kSeamHardwareChannels,  // the adapter's hardware channels, made when the analog device connects
    kSeamNodeHandlers,      // the adapter's property-id handlers, registered with the analog miniport
    kSeamAc97Codec,         // one front-panel AC'97 codec object
    kSeamParameterObject,   // the analog miniport's effect-parameter objects: see SeamParameterObjectStep
};

// The step of one effect-parameter object, by its AnalogParameterObject number.
constexpr ULONG SeamParameterObjectStep(ULONG Object) {
    return ULONG(kSeamParameterObject) + Object;
}

struct FaultSeamHook {
    // A failure status fails the step with that status without running it. NULL: the step runs.
    NTSTATUS (*Before)(ULONG Step);
    // What the caller sees in place of the step's own Status. NULL: the step's own.
    NTSTATUS (*After)(ULONG Step, NTSTATUS Status);
};

// Set only by tests, while no device is starting.
inline const FaultSeamHook *g_FaultSeamHook = NULL;

template <class Call>
NTSTATUS RunSeamStep(ULONG Step, Call Run) {
    const FaultSeamHook *hook = g_FaultSeamHook;
    if (hook != NULL && hook->Before != NULL) {
        const NTSTATUS refused = hook->Before(Step);
        if (!NT_SUCCESS(refused)) return refused;
    }
    const NTSTATUS ntStatus = Run();
    return hook != NULL && hook->After != NULL ? hook->After(Step, ntStatus) : ntStatus;
}
