// Where the AC-3 encoder gets its one state block: zeroed non-paged memory, tag 'PcNw'.
// Only set-up and tear-down (PASSIVE_LEVEL) call these; the render path never does.
#pragma once

#include <ntdef.h>
#include <stddef.h>

namespace ac3 {

constexpr ULONG kPoolTag = 'P' | ('c' << 8) | ('N' << 16) | (static_cast<ULONG>('w') << 24);

void *AllocateZeroed(size_t bytes);
void Free(void *block);

}  // namespace ac3
