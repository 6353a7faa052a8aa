// Tagged allocation and IRQL changes for PortCls's own objects.
#include "pc_internal.h"

#include "machine/scheduler.h"

#include <cstdlib>
#include <cstring>
#include <map>
#include <mutex>

namespace pcimpl {
namespace {

struct Header {
    ULONG tag;
    ULONG reserved;
    size_t size;
};
static_assert(sizeof(Header) == 16, "keeps blocks 16-byte aligned");

std::mutex &CountLock() {
    static std::mutex lock;
    return lock;
}
std::map<ULONG, size_t> &Counts() {
    static std::map<ULONG, size_t> counts;
    return counts;
}

}  // namespace

void *Allocate(size_t size, ULONG tag) {
    auto *h = static_cast<Header *>(std::calloc(1, sizeof(Header) + size));
    if (h == nullptr) return nullptr;
    h->tag = tag;
    h->size = size;
    std::lock_guard<std::mutex> g(CountLock());
    ++Counts()[tag];
    return h + 1;
}

void Free(void *block) {
    if (block == nullptr) return;
    Header *h = static_cast<Header *>(block) - 1;
    {
        std::lock_guard<std::mutex> g(CountLock());
        auto it = Counts().find(h->tag);
        if (it != Counts().end() && it->second > 0 && --it->second == 0) Counts().erase(it);
    }
    std::free(h);
}

size_t LiveBlocks(ULONG tag) {
    std::lock_guard<std::mutex> g(CountLock());
    auto it = Counts().find(tag);
    return it == Counts().end() ? 0 : it->second;
}

size_t LiveBlocksTotal() {
    std::lock_guard<std::mutex> g(CountLock());
    size_t n = 0;
    for (auto &kv : Counts()) n += kv.second;
    return n;
}

// The kernel's IRQL model arrives with the kernel core; until then these only mark the places.
KIRQL RaiseToDeviceLevel() { return 0; }
KIRQL RaiseToDispatchLevel() { return 0; }
void LowerIrql(KIRQL) {}

}  // namespace pcimpl

ULONGLONG PcGetTimeInterval(ULONGLONG Since) {
    ULONGLONG now = machine::Scheduler::Current().Now() / 100;
    return now - Since;
}
