// The ten-band graphic equaliser of the output stream, with the ten-band level meter that the
// control panel shows. Band k is the resonator (1 - z^-2) / (1 + A z^-1 + B z^-2) scaled by N;
// a channel's output is its input plus the bands weighted by (gain - 1) x N, so gains of 0 dB
// leave the signal as it is. The LFE plane is never equalised.
//
// Init runs at PASSIVE_LEVEL; Process on the render path (DISPATCH_LEVEL), which takes the gains
// whose change bits are set, before the block.
#pragma once
#include <wdm.h>

#include "aligned_pool.h"
#include "engine_records.h"

class CEngineParams;
class IEngineOwner;

constexpr ULONG kEqLevelRing = 20;

// The band tables by processing rate: 96000 and 192000 Hz have their own, any other rate uses the
// 48000 Hz one.
struct EqBandTable {
    float A[kEngineEqBands];
    float B[kEngineEqBands];
    float N[kEngineEqBands];
};
const EqBandTable *EqBandTableForRate(ULONG Rate);

// The meter's rings and the levels it reports, 16.16 dB.
struct CEqLevelTable {
    LONG Ring[kEngineEqBands][kEqLevelRing];
    LONG Reported[kEngineEqBands];
    ULONG Position;

    // Every entry and every reported level -96 dB; position 0.
    void Reset();
};

class CGraphicEq {
public:
    CGraphicEq();
    static void *operator new(size_t Size) noexcept { return AlignedPoolAlloc(Size); }
    static void operator delete(void *Block) noexcept { AlignedPoolFree(Block); }

    // PASSIVE_LEVEL. Planes: eight channel planes kept for Process. Channels: the ones that may be
    // equalised (min of the stream's output and input channels). The owner gives the parameter
    // block and, through its main mixer, the processing rate.
    void Init(PFLOAT *Planes, ULONG Channels, IEngineOwner *Owner);
    // DISPATCH_LEVEL. In place on the planes; updates the meter levels in the parameter block.
    void Process(ULONG Frames);
    CEqLevelTable *LevelTable() { return &m_Levels; }

private:
    void TakeGains();
    void UpdateMeter(const float *Peak, const ULONG *PeakChannel);

    ULONG m_Channels;
    float m_Weight[kEngineChannels][12];
    float m_State1[kEngineChannels][12];
    float m_State2[kEngineChannels][12];
    CEqLevelTable m_Levels;
    PFLOAT m_Planes[kEngineChannels];
    const EqBandTable *m_Bands;
    CEngineParams *m_Engine;
};
