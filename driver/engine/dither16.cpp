#include "dither16.h"

#include "kernel_rand.h"

namespace {
constexpr float kLimit = 1048576.0f;
}  // namespace

// DISPATCH_LEVEL
void CDither16::Process(const float *Input, PFLOAT Output) {
    for (ULONG i = 0; i < kDitherFrames; ++i) {
        // Far beyond full scale the output clips anyway; the bound keeps 256 x in a LONG.
        float x = Input[i];
        if (x > kLimit) x = kLimit;
        if (x < -kLimit) x = -kLimit;
        const LONG v = LONG(256.0f * x) - m_Error;
        const LONG r1 = rand();
        const LONG r2 = rand();
        const LONG d = (r1 + r2 - 32767) >> 8;  // triangular, -128 .. 127
        LONG q = LONG(ULONG(v + d) & ~0xFFu);
        m_Error = q - v;
        if (q < -8388608) q = -8388608;
        if (q > 8388607) q = 8388607;
        Output[i] = float(q >> 8);
    }
}
