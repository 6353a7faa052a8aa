// A small driver-side object and helpers, built as driver code, that the tests drive.
#pragma once
#include <stdunk.h>
#include <wdm.h>

// {6B1D7C52-3E0A-4F7B-9C1E-2A5D8F4B6C01}
DEFINE_GUID(IID_ICounter, 0x6b1d7c52, 0x3e0a, 0x4f7b, 0x9c, 0x1e, 0x2a, 0x5d, 0x8f, 0x4b, 0x6c, 0x01);

DECLARE_INTERFACE_(ICounter, IUnknown) {
    STDMETHOD_(LONG, Bump)(THIS) PURE;
};
typedef ICounter *PCOUNTER;

// Pool tag of counters: "Cntr".
ULONG CounterTag();
// Factory in the usual shape: allocate, construct, hand out one reference.
NTSTATUS NewCounter(PUNKNOWN *Unknown, PUNKNOWN UnknownOuter, POOL_TYPE PoolType);
// Copies source (truncated to cch - 1) lower-cased into buffer under a spin lock; its length.
SIZE_T LowerCopyUnderLock(PWSTR buffer, SIZE_T cch, PCWSTR source);
// Allocates a byte array with new (pool, tag) []: TRUE when it came back zeroed; frees it with delete[].
BOOLEAN NewArrayIsZeroed(SIZE_T count);
// TRUE when wcsstr finds needle in haystack ignoring case (through _wcsicmp on each position).
BOOLEAN ContainsIgnoringCase(PCWSTR haystack, PCWSTR needle);
