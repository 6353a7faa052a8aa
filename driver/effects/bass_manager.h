// Bass management and speaker distances, a stage of the output stream run after the equaliser.
// With bass management on, every main speaker's signal is split at the crossover frequency: the
// high band stays in the speaker (full range for speakers marked large) and the low bands go to
// the LFE plane, or, without one, to the large speakers. With speaker compensation on, the centre,
// the rear pair and the back pair are delayed by whole samples. Samples are floats at 16-bit
// scale; the stage works in place on the stream's eight planes and takes its settings from the
// engine parameter block, under the bass-management change bits, before each block.
#pragma once
#include <wdm.h>

#include "aligned_pool.h"

class CEngineParams;
struct CAllpassCrossover;

constexpr ULONG kBassBlockFrames = 128;
constexpr ULONG kBassMaxSpeakers = 7;

class CBassManager {
public:
    // Speakers: 2, 4, 5 or 7 main speakers; Lfe: the stream has an LFE plane (plane 5). Nothing
    // is allocated here.
    CBassManager(CEngineParams *Engine, ULONG Speakers, ULONG Lfe, float Crossover, ULONG Rate, ULONG FullRange);
    ~CBassManager() { Free(); }
    static void *operator new(size_t Size) noexcept { return AlignedPoolAlloc(Size); }
    static void operator delete(void *Block) noexcept { AlignedPoolFree(Block); }

    // PASSIVE_LEVEL. Allocates and takes every engine value; 1, or 0 (everything freed) for
    // another speaker count or without memory. Again after success: 1.
    ULONG Init();
    // DISPATCH_LEVEL. 1, or 0 with the planes untouched for more than 128 frames.
    ULONG Process(PFLOAT *Planes, ULONG Frames);
    void Free();

    float CrossoverFrequency() const { return m_CrossoverFrequency; }

private:
    void TakeModes();
    void TakeCrossover();
    void TakeSpeakerSizes();
    void TakeDelays();
    ULONG DelaySamples(ULONG Milliseconds) const;
    ULONG ReadPosition(ULONG Delay) const;

    CEngineParams *m_Engine;
    ULONG m_Initialized;
    ULONG m_BassOn;
    ULONG m_CompensationOn;
    ULONG m_FullRange;
    ULONG m_Speakers;
    PVOID m_Area;
    CAllpassCrossover *m_Crossover;  // one per speaker, then the LFE's
    ULONG m_NoLfe;
    ULONG m_Large[kBassMaxSpeakers];
    ULONG m_Lfe;
    PFLOAT m_High;  // per speaker (and LFE) kBassBlockFrames floats
    PFLOAT m_Low;
    PFLOAT m_Delay;  // per speaker m_DelayLength floats
    ULONG m_DelayLength;
    ULONG m_WritePosition;
    ULONG m_ReadPosition[kBassMaxSpeakers];
    float m_CrossoverFrequency;
    float m_Rate;
};
