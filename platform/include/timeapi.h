// Multimedia timer calls on the machine's virtual clock.
#pragma once
#include "windef.h"

typedef UINT MMRESULT;
#ifndef TIMERR_NOERROR
#define TIMERR_NOERROR 0
#define TIMERR_NOCANDO 97
#endif

// Milliseconds of virtual time since the machine started (wraps at 2^32).
DWORD timeGetTime(void);
// Requests of 1..1000 ms are accepted (and counted); the virtual clock needs no resolution.
MMRESULT timeBeginPeriod(UINT uPeriod);
MMRESULT timeEndPeriod(UINT uPeriod);
