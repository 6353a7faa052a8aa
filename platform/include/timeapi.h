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

#define TIME_ONESHOT 0x0000
#define TIME_PERIODIC 0x0001
#define TIME_CALLBACK_FUNCTION 0x0000
#define TIME_CALLBACK_EVENT_SET 0x0010
#define TIME_CALLBACK_EVENT_PULSE 0x0020
#define TIME_KILL_SYNCHRONOUS 0x0100

typedef void(CALLBACK *LPTIMECALLBACK)(UINT uTimerID, UINT uMsg, DWORD_PTR dwUser, DWORD_PTR dw1, DWORD_PTR dw2);

// A timer event on the virtual clock: the callback (or the event, fdwEvent's callback kind) after
// uDelay ms, once or every uDelay ms. Returns the timer's id, 0 when refused.
MMRESULT timeSetEvent(UINT uDelay, UINT uResolution, LPTIMECALLBACK fptc, DWORD_PTR dwUser, UINT fuEvent);
MMRESULT timeKillEvent(UINT uTimerID);
