// The automatic-volume stage of the output stream: per output channel it ramps the samples toward
// a target gain. The target is the channel's volume gain, lowered where the recent peaks would pass
// the master level; with the leveller on it also follows a frequency-weighted long-term peak, so
// that quiet passages are raised (up to 8 times) and loud ones lowered, slowly up and fast down.
// Each channel's gain and gained peak go back into the engine parameter block for the meters.
//
// Made, prepared and freed at PASSIVE_LEVEL; the setters and Process run on the render path at
// DISPATCH_LEVEL and neither allocate nor wait. Levels are floats at 16-bit scale.
#pragma once
#include <wdm.h>

#include "aligned_pool.h"
#include "engine_params.h"
#include "level_weighting.h"
#include "output_stage_components.h"

constexpr ULONG kAutoVolumeHistory = 200;
constexpr ULONG kAutoVolumeTaps = kLevelWeightingTaps;
constexpr float kAutoVolumeMaxTarget = 8.0f;

class CAutoVolume final : public IAutoVolumeStage {
public:
    // The record starts zero-filled.
    static void *operator new(size_t Size) noexcept;
    static void operator delete(void *Block) noexcept { AlignedPoolFree(Block); }

    // PASSIVE_LEVEL. An initialised stage (not yet prepared), or null without memory.
    static IAutoVolumeStage *Create(ULONG Channels, ULONG FramesPerCall, CEngineParams *Params, ULONG VectorPath);

    // Channels up to 8; FramesPerCall: the most frames one Process brings (128, 256 or 512).
    void Init(ULONG Channels, ULONG FramesPerCall, CEngineParams *Params, ULONG VectorPath);
    // PASSIVE_LEVEL, once: loads the analysis filter for the rate and allocates its buffers. 1 (also
    // when prepared already), or 0 when memory runs out; the stage then stays unprepared and levels
    // without the weighting, as with the leveller off.
    ULONG PrepareFilters(ULONG OutputRate);
    // PASSIVE_LEVEL. Frees the analysis buffers and filter memory.
    void FreeFilters();

    void Destroy() override;
    void Prepare(ULONG OutputRate) override { PrepareFilters(OutputRate); }
    void SetEnable(ULONG Value) override;
    void SetChannelGains(const float *Gains) override;
    void Process(PFLOAT *Planes, ULONG Frames) override;

    float CurrentGain(ULONG Channel) const { return m_CurrentGain[Channel]; }
    float TargetGain(ULONG Channel) const { return m_TargetGain[Channel]; }
    ULONG IsPrepared() const { return m_Prepared; }
    const float *AnalysisTaps() const { return m_Taps; }

private:
    // The largest of Peak and the History entries of the last Window calls (this one's slot
    // included, which still holds the value of 200 calls ago).
    float WindowPeak(const float *History, float Peak, ULONG Window) const;
    void TargetsPlain(ULONG Frames);
    void TargetsLevelled(ULONG Frames);
    void Weigh(ULONG Channel, ULONG Frames);
    void Ramp(ULONG Channel, ULONG Frames);

    CEngineParams *m_Engine;
    ULONG m_Channels;
    ULONG m_FramesPerCall;
    PFLOAT m_Planes[kEngineChannels];
    PFLOAT m_Analysis[kEngineChannels];
    // The analysis filter's input: the 100 samples before the block, then the block.
    PFLOAT m_FilterMemory[kEngineChannels];
    float m_ChannelGain[kEngineChannels];
    float m_PreviousGain[kEngineChannels];
    float m_CurrentGain[kEngineChannels];
    float m_TargetGain[kEngineChannels];
    float m_LastTarget[kEngineChannels];
    float m_LongRawPeak[kEngineChannels];
    float m_LongWeightedPeak[kEngineChannels];
    float m_RecentRawPeak[kEngineChannels];
    float m_RawHistory[kEngineChannels][kAutoVolumeHistory];
    float m_WeightedHistory[kEngineChannels][kAutoVolumeHistory];
    ULONG m_HistoryIndex;
    ULONG m_WarmUp;
    ULONG m_VectorPath;
    ULONG m_Leveller;
    ULONG m_Jump[kEngineChannels];
    ULONG m_GainsChanged;
    ULONG m_Prepared;
    // Set by Init and Prepare: the next block starts every channel at its target instead of
    // ramping from unity, so that a stream started muted or turned down plays nothing louder.
    ULONG m_StartAtTarget;
    float m_Taps[kAutoVolumeTaps];
};
