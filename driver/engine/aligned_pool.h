// The engine's allocator: non-paged pool, 16-byte aligned, tag "Wdm ". Memory is not cleared.
#pragma once
#include <wdm.h>

PVOID AlignedPoolAlloc(SIZE_T Size);
void AlignedPoolFree(PVOID Block);
