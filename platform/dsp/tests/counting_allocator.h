// Allocation callbacks that count what the library asks for, can refuse on demand, and let a
// test see that every block came back.
#pragma once
#include <cstdlib>

#include "ippdefs.h"

struct CountingAllocator {
    static inline int mallocCalls = 0;
    static inline int callocCalls = 0;
    static inline int freeCalls = 0;
    static inline int outstanding = 0;
    static inline int failAfter = -1;   // refuse every request once this many have succeeded

    static bool Refuse() {
        if (failAfter < 0) return false;
        if (failAfter == 0) return true;
        --failAfter;
        return false;
    }
    static void* Malloc(size_t bytes) {
        ++mallocCalls;
        if (Refuse()) return nullptr;
        ++outstanding;
        return std::aligned_alloc(16, (bytes + 15) / 16 * 16);
    }
    static void* Calloc(size_t count, size_t size) {
        ++callocCalls;
        if (Refuse()) return nullptr;
        ++outstanding;
        // Leave the memory dirty: the host's (count, size) allocator is not required to clear.
        void* p = std::aligned_alloc(16, (count * size + 15) / 16 * 16);
        if (p) __builtin_memset(p, 0xA5, count * size);
        return p;
    }
    static void Free(void* p) {
        ++freeCalls;
        --outstanding;
        std::free(p);
    }

    static void Install() {
        mallocCalls = callocCalls = freeCalls = outstanding = 0;
        failAfter = -1;
        ippSetMemoryCallbacks(Malloc, Calloc, Free);
    }
    static void Remove() { ippSetMemoryCallbacks(nullptr, nullptr, nullptr); }
};
