// Kernel memory that can also be mapped into a process. Blocks come from one memfd-backed arena,
// so a user view of a block is a real second mapping of the same pages: a client writing through
// its view is seen by the kernel at once, and a view that was unmapped faults when touched.
//
// The kernel side allocates here whatever it may later map for user mode (contiguous memory, DMA
// buffers, shared rings).
#pragma once
#include <cstddef>
#include <cstdint>
#include <map>
#include <mutex>

namespace machine {

class MappableMemory {
public:
    static MappableMemory &Current();

    // Page-aligned, zero-filled, a whole number of pages; nullptr when the arena is exhausted.
    void *Allocate(size_t bytes);
    void Free(void *block);
    // Where the arena's pages for [address, address + length) are: its file and the offset of the
    // first page. False when the range is not inside one allocated block.
    bool Locate(const void *address, size_t length, int *fd, uint64_t *page_offset);
    bool Contains(const void *address, size_t length) { return Locate(address, length, nullptr, nullptr); }
    size_t LiveBlocks();
    static size_t PageSize();

    MappableMemory();
    ~MappableMemory();
    MappableMemory(const MappableMemory &) = delete;
    MappableMemory &operator=(const MappableMemory &) = delete;

private:
    std::mutex lock_;
    int fd_ = -1;
    uint8_t *base_ = nullptr;
    size_t size_ = 0;
    std::map<uint64_t, uint64_t> used_;  // offset -> length
    std::map<uint64_t, uint64_t> free_;  // offset -> length, coalesced
};

}  // namespace machine
