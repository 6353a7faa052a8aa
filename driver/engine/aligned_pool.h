// The engine's allocator: non-paged pool, 16-byte aligned so the signal-processing library's
// vector kernels can work on every engine object and buffer. One tag serves them all.
#pragma once
#include <wdm.h>

// "Wdm " as pool tools show it.
#define ENGINE_POOL_TAG ' mdW'

// Null when the pool is exhausted. The memory is not cleared. IRQL <= DISPATCH_LEVEL.
PVOID AlignedPoolAlloc(SIZE_T size);
// Takes an address from AlignedPoolAlloc, or null (ignored).
void AlignedPoolFree(PVOID block);
