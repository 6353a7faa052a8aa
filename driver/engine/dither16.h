// Requantises one output channel to 16-bit steps with triangular dither and error feedback, before
// the stream's 16-bit conversion. Samples are floats at 16-bit scale; Process runs on the render
// path (DISPATCH_LEVEL) and draws from the kernel runtime's generator.
#pragma once
#include <wdm.h>

#include "aligned_pool.h"

constexpr ULONG kDitherFrames = 512;

class CDither16 {
public:
    CDither16() : m_Error(0) {}
    static void *operator new(size_t Size) noexcept { return AlignedPoolAlloc(Size); }
    static void operator delete(void *Block) noexcept { AlignedPoolFree(Block); }

    // kDitherFrames samples, whatever the block; Output may be Input.
    void Process(const float *Input, PFLOAT Output);

private:
    LONG m_Error;  // in 1/256 of a 16-bit step
};
