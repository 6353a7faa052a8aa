// The card's periodic timer: one 2 ms kernel timer that calls up to six registered callbacks at
// DISPATCH_LEVEL. It runs only while at least one callback is registered.
#pragma once
#include <portcls.h>

#include "pool_tags.h"

const ULONG kPeriodicTimerPoolTag = KlevraPoolTag("TIME");
const ULONG kPeriodicTimerSlots = 6;
const LONG kPeriodicTimerPeriodMs = 2;

// {95461F6F-C2EB-49AB-A54A-ED15B46A6683}
DEFINE_GUID(IID_IPeriodicTimer, 0x95461F6F, 0xC2EB, 0x49AB, 0xA5, 0x4A, 0xED, 0x15, 0xB4, 0x6A, 0x66, 0x83);

// Called as Callback(Context, 0, 0) at DISPATCH_LEVEL; the result is ignored.
typedef NTSTATUS (*PERIODIC_TIMER_CALLBACK)(PVOID Context, PVOID Argument1, PVOID Argument2);

struct PeriodicTimerEntry {
    ULONGLONG Caller;  // the registrant's own field, kept with the slot
    PVOID Context;
    PERIODIC_TIMER_CALLBACK Callback;
};

DECLARE_INTERFACE_(IPeriodicTimer, IUnknown) {
    // Copies Entry into the first free slot; STATUS_INVALID_PARAMETER when all six are in use.
    STDMETHOD_(NTSTATUS, RegisterCallback)(THIS_ const PeriodicTimerEntry *Entry, ULONG *Index) PURE;
    // Frees the slot; STATUS_INVALID_PARAMETER for an index of 6 or more or a free slot. Once it
    // returns, the slot's callback is not running and is never called again, except when a
    // callback removes itself from inside its own call.
    STDMETHOD_(NTSTATUS, UnregisterCallback)(THIS_ ULONG Index) PURE;
};
typedef IPeriodicTimer *PPERIODICTIMER;

// STATUS_INSUFFICIENT_RESOURCES when the object cannot be allocated; else its IUnknown with one
// reference.
NTSTATUS CreatePeriodicTimer(PUNKNOWN *Unknown);
