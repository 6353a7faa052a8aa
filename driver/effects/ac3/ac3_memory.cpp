#include "ac3_memory.h"

#include <wdm.h>

namespace ac3 {

void *AllocateZeroed(size_t bytes) {
    PAGED_CODE();
    void *block = ExAllocatePoolWithTag(NonPagedPool, bytes, kPoolTag);
    if (block) {
        RtlZeroMemory(block, bytes);
    }
    return block;
}

void Free(void *block) {
    PAGED_CODE();
    if (block) {
        ExFreePoolWithTag(block, kPoolTag);
    }
}

}  // namespace ac3
