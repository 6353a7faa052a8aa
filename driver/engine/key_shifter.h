// Karaoke key shift: changes the pitch of a multichannel signal by -12 to +12 semitones and keeps
// its duration. The signal is resampled by the semitone's ratio, then spliced back to its length:
// one waveform period is dropped (pitch down) or heard twice (pitch up), cross-faded, every so
// many samples, the period chosen where the signal best matches itself shifted by it.
// Internally the signal is 16-bit; the output is delayed by 2 x block + 2 x max lag samples.
//
// Init and FreeBuffer run at PASSIVE_LEVEL; SetLevel, Reset and Process on the render path
// (DISPATCH_LEVEL), where nothing is allocated.
#pragma once
#include <wdm.h>

#include "aligned_pool.h"

class IEngineOwner;

constexpr LONG kKeyShiftMaxLevel = 12;

class CKeyShifter {
public:
    // Owner: gives the starting level (KeyShiftLevel of its parameter block); may be null.
    explicit CKeyShifter(IEngineOwner *Owner);
    ~CKeyShifter() { FreeBuffer(); }
    static void *operator new(size_t Size) noexcept { return AlignedPoolAlloc(Size); }
    static void operator delete(void *Block) noexcept { AlignedPoolFree(Block); }

    // Channels: 2, 4, 6 or 8. Block: the most frames one pass takes. Quality 1 searches periods of
    // 500 to 750 samples, any other 300 to 450. 1 on success (also when initialised already), 0
    // for another channel count or without memory.
    ULONG Init(ULONG Channels, ULONG Block, ULONG Quality);
    void FreeBuffer();
    // Back to the state Init leaves: silent delay, nothing pending. The level stays.
    void Reset();
    // Clamped to -12..12; taken at the next call.
    void SetLevel(LONG Semitones);
    LONG Level() const { return m_Level; }
    // In place on Channels planes; longer calls are taken in passes of the block size.
    ULONG Process(PFLOAT *Planes, ULONG Frames);
    ULONG Process16(PSHORT *Buffers, ULONG Frames);

private:
    template <class Sample>
    ULONG ProcessPlanes(Sample **Planes, ULONG Frames);
    void ApplyLevel();
    void Resample(ULONG Frames);
    void Splice();
    ULONG FindLag(ULONG Position) const;
    void Append(ULONG Channel, SHORT Value);

    PSHORT m_Buffer;
    PSHORT m_Input[8];
    PSHORT m_Resampled[8];
    PSHORT m_Output[8];
    ULONG m_Channels;
    ULONG m_Block;
    ULONG m_ResampledSize;
    ULONG m_OutputSize;
    ULONG m_TotalSize;
    LONG m_Phase;  // 16.16; the integer part may be negative (history samples)
    ULONG m_InputCount;
    ULONG m_ResampledCount;
    ULONG m_OutputFill;
    LONG m_AppliedLevel;
    LONG m_Level;
    ULONG m_Ratio;
    ULONG m_Inverse;
    ULONG m_MinLag;
    ULONG m_MaxLag;
    ULONG m_CopyLength;
    ULONG m_Lag;
    ULONG m_CopyRemaining;
    ULONG m_Initialized;
    IEngineOwner *m_Owner;
};
