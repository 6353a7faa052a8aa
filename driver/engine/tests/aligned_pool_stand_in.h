// The engine allocator for the test programs while the engine library has none of its own:
// size + 40 bytes of tag "Wdm ", the address rounded up to 16 bytes, the raw block's address kept
// 24 bytes below it. Included by exactly one source of each test program.
#pragma once
#include "aligned_pool.h"

PVOID AlignedPoolAlloc(SIZE_T Size) {
    PUCHAR raw = static_cast<PUCHAR>(ExAllocatePoolWithTag(NonPagedPool, Size + 40, 0x206D6457));
    if (raw == NULL) return NULL;
    PUCHAR block = reinterpret_cast<PUCHAR>((reinterpret_cast<ULONG_PTR>(raw) + 39) & ~ULONG_PTR(15));
    *reinterpret_cast<PVOID *>(block - 24) = raw;
    return block;
}

void AlignedPoolFree(PVOID Block) {
    ExFreePoolWithTag(*reinterpret_cast<PVOID *>(static_cast<PUCHAR>(Block) - 24), 0x206D6457);
}
