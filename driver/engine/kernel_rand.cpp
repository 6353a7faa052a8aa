#include "kernel_rand.h"

#include <wdm.h>

namespace {

constexpr ULONG kRandMax = 0x7FFF;

// Linear congruential state; a fresh driver starts as if seeded with 1.
LONG volatile g_randState = 1;

}  // namespace

extern "C" int rand(void) noexcept {
    // Callers on several processors (reverb set-up, dither on the render path) each take one
    // step of the sequence; none is lost or repeated.
    LONG seen, next;
    do {
        seen = g_randState;
        next = LONG(ULONG(seen) * 1103515245u + 12345u);
    } while (InterlockedCompareExchange(&g_randState, next, seen) != seen);
    return int((ULONG(next) >> 16) & kRandMax);
}

extern "C" void srand(unsigned int seed) noexcept {
    InterlockedExchange(&g_randState, LONG(seed));
}
