// Tagged pool with live accounting per tag, leak reports and fault injection.
//
// A driver frees its objects with delete, which on Windows is the pool's own operator. Here the
// program's global delete is replaced: a pool block goes back to the pool, anything else to the C
// library, so driver and host code share one program.
//
// Non-paged blocks live in the machine's mappable memory, a page or more each, so that an MDL built
// for one can be mapped into a process as on Windows. Paged blocks come from the C library and
// cannot be mapped.
#include <algorithm>
#include <cstdlib>
#include <new>
#include <unordered_map>
#include <vector>

#include "control.h"
#include "kernel_internal.h"
#include "machine/mappable_memory.h"

#if defined(__SANITIZE_ADDRESS__)
#define KM_POOL_ASAN 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define KM_POOL_ASAN 1
#endif
#endif
#ifdef KM_POOL_ASAN
#include <sanitizer/asan_interface.h>
#define KM_POISON(p, n) ASAN_POISON_MEMORY_REGION(p, n)
#define KM_UNPOISON(p, n) ASAN_UNPOISON_MEMORY_REGION(p, n)
#else
#define KM_POISON(p, n) ((void)(p), (void)(n))
#define KM_UNPOISON(p, n) ((void)(p), (void)(n))
#endif

namespace km {
namespace {

// The pool's own bookkeeping must not go through operator new/delete, which come back here.
template <class T>
struct MallocAllocator {
    using value_type = T;
    MallocAllocator() = default;
    template <class U>
    MallocAllocator(const MallocAllocator<U> &) {}
    T *allocate(size_t n) {
        void *p = std::malloc(n * sizeof(T));
        if (!p) std::abort();
        return static_cast<T *>(p);
    }
    void deallocate(T *p, size_t) { std::free(p); }
    template <class U>
    bool operator==(const MallocAllocator<U> &) const { return true; }
};

struct Block {
    uint32_t tag;
    POOL_TYPE type;
    size_t size;
    uint64_t seq;
};

struct TagStats {
    uint64_t blocks = 0;
    uint64_t bytes = 0;
};

constexpr unsigned char kFillPattern = 0xA5;  // not zero: code that forgets to clear shows
constexpr size_t kCacheLine = 64;
constexpr size_t kLargestBlock = size_t(1) << 31;
constexpr uint32_t kUntagged = 0x656E6F4E;  // "None"
// Freed non-paged blocks wait here, poisoned under the address sanitizer, before their pages are
// handed out again, so that a late use of a freed object is caught.
constexpr size_t kQuarantine = 1024;

struct Pool {
    // Recursive: freeing host memory while the pool is locked (a vector growing) looks it up.
    std::recursive_mutex lock;
    std::unordered_map<void *, Block, std::hash<void *>, std::equal_to<void *>,
                       MallocAllocator<std::pair<void *const, Block>>>
        blocks;
    std::unordered_map<uint32_t, TagStats, std::hash<uint32_t>, std::equal_to<uint32_t>,
                       MallocAllocator<std::pair<const uint32_t, TagStats>>>
        tags;
    uint64_t seq = 0;
    uint64_t fail_countdown = 0;
    std::vector<uint32_t, MallocAllocator<uint32_t>> failing_tags;
    uint64_t injected = 0;
    bool count_others = false;
    void *quarantine[kQuarantine] = {};
    size_t quarantine_next = 0;
};

// Never destroyed: delete may run during static destruction.
Pool &ThePool() {
    static Pool *pool = new (std::malloc(sizeof(Pool))) Pool;
    return *pool;
}

bool PagedType(POOL_TYPE type) { return (int(type) & 1) != 0; }

size_t PageRounded(size_t size) {
    const size_t page = machine::MappableMemory::PageSize();
    return (size + page - 1) / page * page;
}

// Called without the pool's lock: the arena's bookkeeping allocates through operator new.
void *AllocateNonPaged(size_t size) {
    auto *p = static_cast<unsigned char *>(machine::MappableMemory::Current().Allocate(size));
    if (p) KM_POISON(p + size, PageRounded(size) - size);
    return p;
}

void FreeNonPaged(void *p, size_t size) {
    Pool &pool = ThePool();
    KM_POISON(p, PageRounded(size));
    void *evicted;
    {
        std::lock_guard<std::recursive_mutex> g(pool.lock);
        evicted = pool.quarantine[pool.quarantine_next];
        pool.quarantine[pool.quarantine_next] = p;
        pool.quarantine_next = (pool.quarantine_next + 1) % kQuarantine;
    }
    if (evicted) machine::MappableMemory::Current().Free(evicted);
}

// Frees the block if it is a pool block; false otherwise.
bool FreePoolBlock(void *p, bool check_tag, uint32_t tag, const char *caller) {
    Pool &pool = ThePool();
    Block block;
    {
        std::lock_guard<std::recursive_mutex> g(pool.lock);
        auto it = pool.blocks.find(p);
        if (it == pool.blocks.end()) return false;
        block = it->second;
        if (check_tag && block.tag != tag)
            Fatal("%s(%p, \"%s\") of a block allocated with tag \"%s\"", caller, p, TagName(tag).c_str(),
                  TagName(block.tag).c_str());
        KIRQL irql = KeGetCurrentIrql();
        if (irql > DISPATCH_LEVEL || (PagedType(block.type) && irql > APC_LEVEL))
            Fatal("%s of a %s block of tag \"%s\" at %s", caller, PagedType(block.type) ? "paged" : "non-paged",
                  TagName(block.tag).c_str(), IrqlName(irql));
        pool.blocks.erase(it);
        TagStats &stats = pool.tags[block.tag];
        stats.blocks--;
        stats.bytes -= block.size;
    }
    CheckNoActiveObjects(p, block.size, block.tag);
    if (PagedType(block.type))
        std::free(p);
    else
        FreeNonPaged(p, block.size ? block.size : 1);
    return true;
}

}  // namespace

void ResetPool() {
    Pool &pool = ThePool();
    std::lock_guard<std::recursive_mutex> g(pool.lock);
    pool.fail_countdown = 0;
    pool.failing_tags.clear();
    pool.count_others = false;
}

bool FailOtherAllocation() {
    Pool &pool = ThePool();
    std::lock_guard<std::recursive_mutex> g(pool.lock);
    if (!pool.count_others) return false;
    ++pool.seq;
    if (pool.fail_countdown == 0 || --pool.fail_countdown != 0) return false;
    pool.injected++;
    return true;
}

namespace pool {

uint64_t LiveBlocks(uint32_t tag) {
    Pool &pool = ThePool();
    std::lock_guard<std::recursive_mutex> g(pool.lock);
    auto it = pool.tags.find(tag);
    return it == pool.tags.end() ? 0 : it->second.blocks;
}

uint64_t LiveBytes(uint32_t tag) {
    Pool &pool = ThePool();
    std::lock_guard<std::recursive_mutex> g(pool.lock);
    auto it = pool.tags.find(tag);
    return it == pool.tags.end() ? 0 : it->second.bytes;
}

uint64_t LiveBlocksTotal() {
    Pool &pool = ThePool();
    std::lock_guard<std::recursive_mutex> g(pool.lock);
    return pool.blocks.size();
}

bool Contains(const void *address) {
    const auto *p = static_cast<const unsigned char *>(address);
    Pool &pool = ThePool();
    std::lock_guard<std::recursive_mutex> g(pool.lock);
    for (auto &[start, block] : pool.blocks) {
        const auto *begin = static_cast<const unsigned char *>(start);
        if (p >= begin && p < begin + (block.size ? block.size : 1)) return true;
    }
    return false;
}

uint64_t AllocationCount() {
    Pool &pool = ThePool();
    std::lock_guard<std::recursive_mutex> g(pool.lock);
    return pool.seq;
}

uint64_t Mark() { return AllocationCount(); }

std::vector<TagCount> LiveSince(uint64_t mark) {
    std::vector<TagCount> result;
    Pool &pool = ThePool();
    std::lock_guard<std::recursive_mutex> g(pool.lock);
    for (auto &[p, block] : pool.blocks) {
        if (block.seq <= mark) continue;
        auto it = result.begin();
        while (it != result.end() && it->tag != block.tag) ++it;
        if (it == result.end()) it = result.insert(result.end(), TagCount{block.tag, 0, 0});
        it->blocks++;
        it->bytes += block.size;
    }
    std::sort(result.begin(), result.end(),
              [](const TagCount &a, const TagCount &b) { return TagName(a.tag) < TagName(b.tag); });
    return result;
}

std::string LeakReport(uint64_t mark) {
    std::string report;
    for (const TagCount &t : LiveSince(mark)) {
        report += std::to_string(t.blocks) + " block(s) of tag \"" + TagName(t.tag) + "\" (" +
                  std::to_string(t.bytes) + " bytes)\n";
    }
    return report;
}

void FailNthAllocation(uint64_t n) {
    Pool &pool = ThePool();
    std::lock_guard<std::recursive_mutex> g(pool.lock);
    pool.fail_countdown = n;
}

void FailTag(uint32_t tag) {
    Pool &pool = ThePool();
    std::lock_guard<std::recursive_mutex> g(pool.lock);
    pool.failing_tags.push_back(tag);
}

void ClearFaults() {
    Pool &pool = ThePool();
    std::lock_guard<std::recursive_mutex> g(pool.lock);
    pool.fail_countdown = 0;
    pool.failing_tags.clear();
}

void CountOtherAllocations(bool on) {
    Pool &pool = ThePool();
    std::lock_guard<std::recursive_mutex> g(pool.lock);
    pool.count_others = on;
}

uint64_t InjectedFailures() {
    Pool &pool = ThePool();
    std::lock_guard<std::recursive_mutex> g(pool.lock);
    return pool.injected;
}

}  // namespace pool
}  // namespace km

using km::Fatal;

PVOID ExAllocatePoolWithTag(POOL_TYPE PoolType, SIZE_T NumberOfBytes, ULONG Tag) {
    KIRQL irql = KeGetCurrentIrql();
    if (irql > DISPATCH_LEVEL || (km::PagedType(PoolType) && irql > APC_LEVEL))
        Fatal("ExAllocatePoolWithTag(%s, %zu, \"%s\") at %s", km::PagedType(PoolType) ? "PagedPool" : "NonPagedPool",
              size_t(NumberOfBytes), km::TagName(Tag).c_str(), km::IrqlName(irql));
    km::Pool &pool = km::ThePool();
    uint64_t seq;
    {
        std::lock_guard<std::recursive_mutex> g(pool.lock);
        seq = ++pool.seq;
        bool fail = false;
        if (pool.fail_countdown != 0 && --pool.fail_countdown == 0) fail = true;
        for (uint32_t t : pool.failing_tags)
            if (t == Tag) fail = true;
        if (fail) {
            pool.injected++;
            return NULL;
        }
    }
    if (NumberOfBytes > km::kLargestBlock) return NULL;
    size_t size = NumberOfBytes ? NumberOfBytes : 1;
    void *p;
    if (!km::PagedType(PoolType))
        p = km::AllocateNonPaged(size);  // page-aligned, so cache-aligned too
    else if (int(PoolType) & NonPagedPoolCacheAligned)
        p = std::aligned_alloc(km::kCacheLine, (size + km::kCacheLine - 1) & ~(km::kCacheLine - 1));
    else
        p = std::malloc(size);
    if (!p) return NULL;
    memset(p, km::kFillPattern, size);
    std::lock_guard<std::recursive_mutex> g(pool.lock);
    pool.blocks[p] = km::Block{Tag, PoolType, NumberOfBytes, seq};
    km::TagStats &stats = pool.tags[Tag];
    stats.blocks++;
    stats.bytes += NumberOfBytes;
    return p;
}

PVOID ExAllocatePool(POOL_TYPE PoolType, SIZE_T NumberOfBytes) {
    return ExAllocatePoolWithTag(PoolType, NumberOfBytes, km::kUntagged);
}

void ExFreePool(PVOID P) {
    if (!P) Fatal("ExFreePool(NULL)");
    if (!km::FreePoolBlock(P, false, 0, "ExFreePool")) Fatal("ExFreePool(%p) of a block that is not pool", P);
}

void ExFreePoolWithTag(PVOID P, ULONG Tag) {
    if (!P) Fatal("ExFreePoolWithTag(NULL, \"%s\")", km::TagName(Tag).c_str());
    if (!km::FreePoolBlock(P, true, Tag, "ExFreePoolWithTag"))
        Fatal("ExFreePoolWithTag(%p, \"%s\") of a block that is not pool", P, km::TagName(Tag).c_str());
}

// ---- Kernel-streaming operators -------------------------------------------------------------

void *operator new(size_t size, POOL_TYPE poolType, ULONG tag) noexcept {
    void *p = ExAllocatePoolWithTag(poolType, size, tag);
    if (p) memset(p, 0, size);
    return p;
}
void *operator new(size_t size, POOL_TYPE poolType) noexcept { return operator new(size, poolType, km::kUntagged); }
void *operator new[](size_t size, POOL_TYPE poolType, ULONG tag) noexcept { return operator new(size, poolType, tag); }
void *operator new[](size_t size, POOL_TYPE poolType) noexcept {
    return operator new(size, poolType, km::kUntagged);
}
void operator delete(void *p, POOL_TYPE, ULONG) noexcept {
    if (p) ExFreePool(p);
}
void operator delete(void *p, POOL_TYPE) noexcept {
    if (p) ExFreePool(p);
}
void operator delete[](void *p, POOL_TYPE, ULONG) noexcept {
    if (p) ExFreePool(p);
}
void operator delete[](void *p, POOL_TYPE) noexcept {
    if (p) ExFreePool(p);
}

// ---- The program's global allocation operators ----------------------------------------------

namespace {
void *HostAllocate(size_t size) {
    void *p = std::malloc(size ? size : 1);
    if (!p) throw std::bad_alloc();
    return p;
}
void *HostAllocateAligned(size_t size, std::align_val_t align) {
    size_t a = size_t(align);
    void *p = std::aligned_alloc(a, ((size ? size : 1) + a - 1) & ~(a - 1));
    if (!p) throw std::bad_alloc();
    return p;
}
void HostFree(void *p) {
    if (p && !km::FreePoolBlock(p, false, 0, "delete")) std::free(p);
}
}  // namespace

void *operator new(size_t size) { return HostAllocate(size); }
void *operator new[](size_t size) { return HostAllocate(size); }
void *operator new(size_t size, const std::nothrow_t &) noexcept { return std::malloc(size ? size : 1); }
void *operator new[](size_t size, const std::nothrow_t &) noexcept { return std::malloc(size ? size : 1); }
void *operator new(size_t size, std::align_val_t align) { return HostAllocateAligned(size, align); }
void *operator new[](size_t size, std::align_val_t align) { return HostAllocateAligned(size, align); }
void operator delete(void *p) noexcept { HostFree(p); }
void operator delete[](void *p) noexcept { HostFree(p); }
void operator delete(void *p, size_t) noexcept { HostFree(p); }
void operator delete[](void *p, size_t) noexcept { HostFree(p); }
void operator delete(void *p, const std::nothrow_t &) noexcept { HostFree(p); }
void operator delete[](void *p, const std::nothrow_t &) noexcept { HostFree(p); }
void operator delete(void *p, std::align_val_t) noexcept { HostFree(p); }
void operator delete[](void *p, std::align_val_t) noexcept { HostFree(p); }
void operator delete(void *p, size_t, std::align_val_t) noexcept { HostFree(p); }
void operator delete[](void *p, size_t, std::align_val_t) noexcept { HostFree(p); }
