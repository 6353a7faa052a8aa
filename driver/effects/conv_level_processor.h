// The converter chain's level processor: a gain per channel, ramped smoothly. Off automatic mode
// the gain is the channel's level, lowered where the peaks of the last 200 steps would pass full
// scale; in automatic mode (the "CalviraParams" value non-zero) it follows a frequency-weighted
// peak measurement that brings quiet and loud material toward one level (at most x 8), slowly up
// and fast down. Works on the chain's float channels at 16-bit scale, 128 frames per step.
#pragma once
#include <wdm.h>

#include "level_weighting.h"

constexpr ULONG kConvLevelChannels = 8;
constexpr ULONG kConvLevelFrames = 128;
constexpr ULONG kConvLevelHistory = 200;

class CConvLevelProcessor {
public:
    // PASSIVE_LEVEL. Zero-filled, for Channels channels (at most 8); null without memory.
    static CConvLevelProcessor *Create(ULONG Channels);
    // PASSIVE_LEVEL. Frees the buffers and the object.
    void Destroy();

    // PASSIVE_LEVEL, once per object: the weighting for Rate and the channel buffers. 1, or 0 when
    // an allocation fails.
    ULONG Init(ULONG Rate);
    // DISPATCH_LEVEL. One step of 128 frames in place on the first channel-count channels;
    // returns 128.
    ULONG Process(PFLOAT *Channels, ULONG Frames);

    // Automatic mode on (non-zero) or off; asks for a fast ramp.
    void SetAutomatic(ULONG Value);
    // Levels[i] for each channel, 0 for a muted one.
    void SetLevel(ULONG Channel, float Level);
    // The reference level of automatic mode; asks for a fast ramp and a reference change.
    void SetReference(float Level);

    ULONG ChannelCount() const { return m_Channels; }
    float CurrentGain(ULONG Channel) const { return m_CurrentGain[Channel]; }
    float TargetGain(ULONG Channel) const { return m_TargetGain[Channel]; }
    float Level(ULONG Channel) const { return m_Levels[Channel]; }
    const float *AnalysisFilter() const { return m_Filter; }

private:
    CConvLevelProcessor() = default;
    ~CConvLevelProcessor() = default;

    void PlainTargets();
    void AutomaticTargets();
    void Ramp(ULONG Channel, PFLOAT Samples);

    ULONG m_Channels;
    PFLOAT m_Work[kConvLevelChannels];
    PFLOAT m_Filtered[kConvLevelChannels];
    float m_Levels[kConvLevelChannels];
    float m_Reference;
    float m_PreviousReference;
    float m_CurrentGain[kConvLevelChannels];
    float m_TargetGain[kConvLevelChannels];
    float m_PreviousTarget[kConvLevelChannels];
    float m_InputPeakMax[kConvLevelChannels];
    float m_FilteredPeakMax[kConvLevelChannels];
    float m_InputHistory[kConvLevelChannels][kConvLevelHistory];
    float m_FilteredHistory[kConvLevelChannels][kConvLevelHistory];
    PFLOAT m_Analysis[kConvLevelChannels];
    ULONG m_HistoryIndex;
    ULONG m_Automatic;
    ULONG m_FastRamp;
    ULONG m_ReferenceChanged;
    ULONG m_Initialised;
    float m_Filter[kLevelWeightingTaps];
};
