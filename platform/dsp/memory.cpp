#include "dsp_memory.h"

#include <cstring>
#include <mutex>

#include "ippdefs.h"

namespace {

struct Callbacks {
    IppMallocFunc malloc = nullptr;
    IppCallocFunc calloc = nullptr;
    IppFreeFunc free = nullptr;
};

std::mutex g_lock;
Callbacks g_callbacks;

// Each block starts with the free routine that owns it; 16 bytes keep the payload aligned.
constexpr size_t kHeader = 16;

void* Finish(void* raw, size_t payload, IppFreeFunc owner) {
    if (!raw) return nullptr;
    std::memcpy(raw, &owner, sizeof owner);
    unsigned char* block = static_cast<unsigned char*>(raw) + kHeader;
    std::memset(block, 0, payload);
    return block;
}

}  // namespace

extern "C" IppStatus ippSetMemoryCallbacks(IppMallocFunc mallocFunc, IppCallocFunc callocFunc, IppFreeFunc freeFunc) {
    bool none = !mallocFunc && !callocFunc && !freeFunc;
    if (!none && (!mallocFunc || !callocFunc || !freeFunc)) return ippStsNullPtrErr;
    std::lock_guard<std::mutex> hold(g_lock);
    g_callbacks = Callbacks{mallocFunc, callocFunc, freeFunc};
    return ippStsNoErr;
}

extern "C" IppStatus ippStaticInit(void) {
    // One portable code path; FFTW picks its own SIMD kernels when it plans.
    return ippStsNoErr;
}

namespace dsp {

void* AllocObject(size_t bytes) {
    if (bytes == 0 || bytes > static_cast<size_t>(-1) - kHeader) return nullptr;
    Callbacks cb;
    {
        std::lock_guard<std::mutex> hold(g_lock);
        cb = g_callbacks;
    }
    if (!cb.malloc) return nullptr;
    return Finish(cb.malloc(bytes + kHeader), bytes, cb.free);
}

void* AllocArray(size_t count, size_t size) {
    if (count == 0 || size == 0 || count > (static_cast<size_t>(-1) - kHeader) / size) return nullptr;
    Callbacks cb;
    {
        std::lock_guard<std::mutex> hold(g_lock);
        cb = g_callbacks;
    }
    if (!cb.calloc) return nullptr;
    // The header rides in whole elements so the callback still sees a (count, size) request.
    size_t extra = (kHeader + size - 1) / size;
    if (count > static_cast<size_t>(-1) / size - extra) return nullptr;
    return Finish(cb.calloc(count + extra, size), count * size, cb.free);
}

void FreeObject(void* block) {
    if (!block) return;
    unsigned char* raw = static_cast<unsigned char*>(block) - kHeader;
    IppFreeFunc owner;
    std::memcpy(&owner, raw, sizeof owner);
    owner(raw);
}

}  // namespace dsp
