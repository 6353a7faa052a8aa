// The library's own allocation: every object it hands out comes through the host's callbacks.
#pragma once
#include <stddef.h>

namespace dsp {

// Null when no callbacks are installed or the host's allocator fails. Cleared to zero,
// 16-byte aligned when the host's blocks are. AllocObject goes through the (bytes) callback,
// AllocArray through the (count, size) one.
void* AllocObject(size_t bytes);
void* AllocArray(size_t count, size_t size);
// Returns the block to the callbacks that allocated it, even if others were installed since.
void FreeObject(void* block);

}  // namespace dsp
