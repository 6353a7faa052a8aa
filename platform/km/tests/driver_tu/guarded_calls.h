// Guarded blocks as driver code writes them (built without C++ exceptions), for the tests.
#pragma once
#include <wdm.h>

typedef void (*GUARDED_BODY)(PVOID Context);

// Runs Body inside __try; a raise comes back as its code, a normal end as STATUS_SUCCESS.
NTSTATUS RunGuarded(GUARDED_BODY Body, PVOID Context);
// An inner block that takes only Taken and passes anything else to an outer block around it.
// *Inner / *Outer tell which handler ran.
NTSTATUS RunNested(GUARDED_BODY Body, PVOID Context, NTSTATUS Taken, BOOLEAN *Inner, BOOLEAN *Outer);
// A user-mode mapping of Mdl into the current process, its raise taken around the call alone.
PVOID MapIntoProcess(PMDL Mdl, NTSTATUS *Status);
