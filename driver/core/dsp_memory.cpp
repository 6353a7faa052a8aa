#include "dsp_memory.h"

#include <ippdefs.h>

namespace {

void *DspAllocate(size_t Bytes) {
    return ExAllocatePoolWithTag(NonPagedPool, Bytes, DSP_MEMORY_POOL_TAG);
}

void *DspAllocateArray(size_t Count, size_t Size) {
    if (Size != 0 && Count > static_cast<size_t>(-1) / Size) return NULL;
    return ExAllocatePoolWithTag(NonPagedPool, Count * Size, DSP_MEMORY_POOL_TAG);
}

void DspFree(void *Block) {
    if (Block != NULL) ExFreePoolWithTag(Block, DSP_MEMORY_POOL_TAG);
}

}  // namespace

void InstallDspMemoryCallbacks() {
    PAGED_CODE();
    ippSetMemoryCallbacks(DspAllocate, DspAllocateArray, DspFree);
}
