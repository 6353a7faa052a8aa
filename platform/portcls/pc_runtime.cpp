// Tagged pool and IRQL changes for PortCls's own objects, on the kernel core's.
#include "pc_internal.h"

#include "km/control.h"
#include "machine/scheduler.h"

#include <cstring>

namespace pcimpl {

void *Allocate(size_t size, ULONG tag) {
    void *block = ExAllocatePoolWithTag(NonPagedPool, size, tag);
    if (block != nullptr) std::memset(block, 0, size);
    return block;
}

void Free(void *block) {
    if (block != nullptr) ExFreePool(block);
}

size_t LiveBlocks(ULONG tag) { return static_cast<size_t>(km::pool::LiveBlocks(tag)); }

size_t LiveBlocksTotal() {
    size_t n = 0;
    for (ULONG tag : kTags) n += LiveBlocks(tag);
    return n;
}

KIRQL RaiseTo(KIRQL level) {
    KIRQL old = KeGetCurrentIrql();
    if (old < level) KeRaiseIrql(level, &old);
    return old;
}

void LowerIrql(KIRQL previous) {
    if (KeGetCurrentIrql() > previous) KeLowerIrql(previous);
}

}  // namespace pcimpl

ULONGLONG PcGetTimeInterval(ULONGLONG Since) {
    ULONGLONG now = KeQueryInterruptTime();
    return now - Since;
}
