// The kernel's driver interface: the core (IRQL, pool, synchronisation, DPCs, timers, work items,
// time, port I/O, debug output, Rtl helpers) and the I/O manager side.
#pragma once
#include "ntdef.h"
#include "ntstatus.h"
#include "wdm_core.h"
#include "wdm_rtl.h"
#include "wdm_io.h"
