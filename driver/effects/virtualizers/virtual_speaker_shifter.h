// The virtual speaker shifter: moves the seven main channels of the mix (and the LFE) to the
// directions the user chose. Each virtual channel is panned with constant power between the two
// physical speakers that enclose its azimuth; a change of position is cross-faded over one block.
// Angles in degrees, 0 ahead, negative to the left.
//
// Made and freed at PASSIVE_LEVEL; SetChannelPosition and Process run on the render path at
// DISPATCH_LEVEL (or under the filter's gate) and neither allocate nor wait.
#pragma once
#include <wdm.h>

#include "aligned_pool.h"
#include "engine_params.h"
#include "output_stage_components.h"

constexpr ULONG kShifterMaxFrames = 128;
constexpr ULONG kShifterMaxSpeakers = 7;

class CVirtualSpeakerShifter final : public ISpeakerShifterStage {
public:
    // The record starts zero-filled.
    static void *operator new(size_t Size) noexcept;
    static void operator delete(void *Block) noexcept { AlignedPoolFree(Block); }

    // PASSIVE_LEVEL. An initialised shifter, or null without memory.
    static ISpeakerShifterStage *Create(ULONG InputChannels, ULONG SpeakerConfig);

    // Channels: the stream's input channel count (8: seven main channels and the LFE).
    CVirtualSpeakerShifter(ULONG Channels, ULONG SpeakerConfig);
    // PASSIVE_LEVEL. 1, or 0 (everything freed) when memory runs out.
    ULONG Init();
    void Free();

    // Index 0..7 in virtual order (front pair, rear pair, centre, back pair, LFE); Gain linear.
    ULONG SetChannelPosition(ULONG Index, float Azimuth, float Gain);
    // 1, or 0 without touching the planes when Frames exceeds 128.
    ULONG ProcessPlanes(PFLOAT *Planes, ULONG Frames);

    void Destroy() override;
    // Gain: the channel's distance gain in 16.16 dB.
    void SetChannelPosition(ULONG Index, float Azimuth, LONG Gain) override;
    void Process(PFLOAT *Planes, ULONG Frames) override { ProcessPlanes(Planes, Frames); }

    ULONG PhysicalSpeakers() const { return m_Speakers; }
    float VirtualAzimuth(ULONG Index) const { return m_VirtualAzimuth[Index]; }

    struct Placement {
        ULONG Lower;
        ULONG Upper;
        float LowerGain;
        float UpperGain;
    };
    const Placement &PendingPlacement(ULONG Index) const { return m_Pending[Index]; }

private:
    ULONG m_Channels;  // virtual main channels
    ULONG m_Speakers;
    float m_SpeakerAzimuth[kShifterMaxSpeakers];
    float m_VirtualAzimuth[kEngineChannels];
    PFLOAT m_Work;  // m_Channels x 128 floats
    PFLOAT m_LfeWork;
    ULONG m_LfeFold;
    ULONG m_PositionChanged;
    float m_LfeGainNew;
    float m_LfeGainCurrent;
    Placement m_Current[kShifterMaxSpeakers];
    Placement m_Pending[kShifterMaxSpeakers];
};
