// RtlRandomEx: the caller's seed carries the whole state, so callers that keep their own seed
// get sequences that nobody else's draws can be used to predict.
#include <wdm.h>

ULONG RtlRandomEx(PULONG Seed) {
    if (Seed == NULL) return 0;
    // xorshift32 cannot leave zero; a zero seed starts from a fixed non-zero state.
    ULONG x = *Seed != 0 ? *Seed : 0x9E3779B9u;
    x ^= x << 13;
    x ^= x >> 17;
    x ^= x << 5;
    *Seed = x;
    return x % 0x7FFFFFFFu;
}
