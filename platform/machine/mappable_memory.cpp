#include "mappable_memory.h"

#include <fcntl.h>
#include <sys/mman.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <iterator>

#if defined(__SANITIZE_ADDRESS__)
#include <sanitizer/asan_interface.h>
#define MAPPABLE_UNPOISON(p, n) ASAN_UNPOISON_MEMORY_REGION(p, n)
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#include <sanitizer/asan_interface.h>
#define MAPPABLE_UNPOISON(p, n) ASAN_UNPOISON_MEMORY_REGION(p, n)
#endif
#endif
#ifndef MAPPABLE_UNPOISON
#define MAPPABLE_UNPOISON(p, n) ((void)(p), (void)(n))
#endif

namespace machine {

namespace {
// Address space only: the file is sparse and pages exist once touched.
constexpr size_t kArenaSize = size_t(1) << 30;
}  // namespace

// Never destroyed: the kernel pool lives here, and blocks may be freed during static destruction.
MappableMemory &MappableMemory::Current() {
    static MappableMemory *memory = new MappableMemory;
    return *memory;
}

size_t MappableMemory::PageSize() {
    static const size_t page = static_cast<size_t>(sysconf(_SC_PAGESIZE));
    return page;
}

MappableMemory::MappableMemory() {
    fd_ = memfd_create("klevra-kernel-pages", MFD_CLOEXEC);
    if (fd_ < 0 || ftruncate(fd_, static_cast<off_t>(kArenaSize)) != 0) {
        std::perror("mappable memory");
        std::abort();
    }
    void *p = mmap(nullptr, kArenaSize, PROT_READ | PROT_WRITE, MAP_SHARED, fd_, 0);
    if (p == MAP_FAILED) {
        std::perror("mappable memory: mmap");
        std::abort();
    }
    base_ = static_cast<uint8_t *>(p);
    size_ = kArenaSize;
    free_[0] = kArenaSize;
}

MappableMemory::~MappableMemory() {
    munmap(base_, size_);
    close(fd_);
}

void *MappableMemory::Allocate(size_t bytes) {
    if (bytes == 0) return nullptr;
    const size_t page = PageSize();
    const uint64_t length = (bytes + page - 1) / page * page;
    std::lock_guard<std::mutex> g(lock_);
    for (auto it = free_.begin(); it != free_.end(); ++it) {
        if (it->second < length) continue;
        uint64_t offset = it->first, remaining = it->second - length;
        free_.erase(it);
        if (remaining) free_[offset + length] = remaining;
        used_[offset] = length;
        // A user of the pages before (the kernel pool) may have poisoned them.
        MAPPABLE_UNPOISON(base_ + offset, length);
        return base_ + offset;  // fresh or hole-punched pages read as zero
    }
    return nullptr;
}

void MappableMemory::Free(void *block) {
    if (!block) return;
    std::lock_guard<std::mutex> g(lock_);
    uint64_t offset = static_cast<uint64_t>(static_cast<uint8_t *>(block) - base_);
    auto it = used_.find(offset);
    if (static_cast<uint8_t *>(block) < base_ || it == used_.end()) {
        std::fprintf(stderr, "mappable memory: free of %p, which is not a block\n", block);
        std::abort();
    }
    uint64_t length = it->second;
    used_.erase(it);
    // Give the pages back (they read as zero when handed out again).
    fallocate(fd_, FALLOC_FL_PUNCH_HOLE | FALLOC_FL_KEEP_SIZE, static_cast<off_t>(offset), static_cast<off_t>(length));
    auto next = free_.lower_bound(offset);
    if (next != free_.end() && next->first == offset + length) {
        length += next->second;
        next = free_.erase(next);
    }
    if (next != free_.begin()) {
        auto prev = std::prev(next);
        if (prev->first + prev->second == offset) {
            prev->second += length;
            return;
        }
    }
    free_[offset] = length;
}

bool MappableMemory::Locate(const void *address, size_t length, int *fd, uint64_t *page_offset) {
    const uint8_t *p = static_cast<const uint8_t *>(address);
    if (p < base_ || p >= base_ + size_) return false;
    uint64_t offset = static_cast<uint64_t>(p - base_);
    std::lock_guard<std::mutex> g(lock_);
    auto it = used_.upper_bound(offset);
    if (it == used_.begin()) return false;
    --it;
    if (offset + length > it->first + it->second) return false;
    if (fd) *fd = fd_;
    if (page_offset) *page_offset = offset / PageSize() * PageSize();
    return true;
}

size_t MappableMemory::LiveBlocks() {
    std::lock_guard<std::mutex> g(lock_);
    return used_.size();
}

}  // namespace machine
