#include "aligned_pool.h"

namespace {

// 15 bytes to reach a 16-byte boundary and 24 below it for the raw address; the raw address
// sits in the 8 bytes 24 below the aligned block.
constexpr SIZE_T kOverhead = 40;
constexpr SIZE_T kRawOffset = 24;

}  // namespace

PVOID AlignedPoolAlloc(SIZE_T size) {
    // A size this close to the top would wrap and hand out a block smaller than asked for.
    if (size > ~SIZE_T(0) - kOverhead) return NULL;
    PUCHAR raw = static_cast<PUCHAR>(ExAllocatePoolWithTag(NonPagedPool, size + kOverhead, ENGINE_POOL_TAG));
    if (!raw) return NULL;
    PUCHAR block = reinterpret_cast<PUCHAR>((reinterpret_cast<ULONG_PTR>(raw) + 39) & ~ULONG_PTR(15));
    *reinterpret_cast<PVOID *>(block - kRawOffset) = raw;
    return block;
}

void AlignedPoolFree(PVOID block) {
    if (!block) return;
    PVOID raw = *reinterpret_cast<PVOID *>(static_cast<PUCHAR>(block) - kRawOffset);
    ExFreePoolWithTag(raw, ENGINE_POOL_TAG);
}
