// The signal-processing library allocates its objects (transform set-ups, filter states) through
// callbacks the driver hands it once at start-up: non-paged pool, tag "DDIC".
#pragma once
#include <wdm.h>

constexpr ULONG DSP_MEMORY_POOL_TAG = 0x43494444;  // "DDIC"

// PASSIVE_LEVEL. Hands the library the driver's allocators; safe to call more than once.
void InstallDspMemoryCallbacks();
