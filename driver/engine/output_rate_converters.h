// The output stream's fixed-ratio converters, one object per output channel: CUpsampler4x turns
// 48000 Hz blocks of 128 frames into 192000 Hz, CDecimator6x turns 48000 Hz into 8000 Hz.
// Samples are floats at 16-bit scale. Process runs on the render path (DISPATCH_LEVEL) and
// neither allocates nor waits.
#pragma once
#include <wdm.h>

#include "aligned_pool.h"

constexpr ULONG kUpsamplerTaps = 32;
constexpr ULONG kUpsamplerBlock = 128;
constexpr ULONG kDecimatorTaps = 72;
constexpr ULONG kDecimatorFactor = 6;

// Per row k: h3[k], h2[k], h1[k], 0. h1, h2 and h3 place their outputs 1/4, 2/4 and 3/4 of a
// frame after input tap 15; each sums to 1.
extern const float kUpsampler4xTaps[kUpsamplerTaps][4];

class CUpsampler4x {
public:
    CUpsampler4x();
    static void *operator new(size_t Size) noexcept { return AlignedPoolAlloc(Size); }
    static void operator delete(void *Block) noexcept { AlignedPoolFree(Block); }

    // Input: 128 frames. Output: 512 frames, the input delayed by 16 input frames.
    void Process(const float *Input, PFLOAT Output);

private:
    float m_Window[kUpsamplerTaps - 1 + kUpsamplerBlock];
};

class CDecimator6x {
public:
    // Taps: kDecimatorTaps entries, a low-pass at a twelfth of the input rate (the owner's table,
    // kept by pointer).
    explicit CDecimator6x(const float *Taps);
    static void *operator new(size_t Size) noexcept { return AlignedPoolAlloc(Size); }
    static void operator delete(void *Block) noexcept { AlignedPoolFree(Block); }

    // One output frame for every sixth input frame; the count carries over calls. Returns the
    // output frames written.
    ULONG Process(const float *Input, PFLOAT Output, ULONG Frames);

private:
    float m_Ring[256];
    const float *m_Taps;
    ULONG m_TapCount;
    ULONG m_Phase;
    UCHAR m_Position;
};
