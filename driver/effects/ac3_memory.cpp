#include "ac3_memory.h"

#include <stdlib.h>

namespace ac3 {

void* AllocateZeroed(size_t bytes)
{
    return calloc(1, bytes);
}

void Free(void* block)
{
    free(block);
}

}  // namespace ac3
