#include "auto_volume.h"

#include "vector_lanes.h"

#include "level_weighting.h"

#include <math.h>

namespace {

constexpr ULONG kRecentWindow = 20;
constexpr ULONG kFilterHistory = kAutoVolumeTaps - 1;
constexpr float kMinStep = 1.1920929e-7f;  // 2^-23 of the gain
constexpr float kRiseFrames = 10240.0f;
constexpr float kLevelledRiseFrames = 204800.0f;
constexpr float kLevelledFallFrames = 1024.0f;
constexpr float kJumpDrop = 1.5f;

float LargestMagnitude(const float *Samples, ULONG Frames) {
    // Lane k keeps the largest of the samples k, k + 4, ...; the maximum does not depend on the
    // order, and a lane only takes a magnitude above what it holds, as the comparison below.
    const LongLanes magnitudeBits = {0x7FFFFFFF, 0x7FFFFFFF, 0x7FFFFFFF, 0x7FFFFFFF};
    FloatLanes lanes = BroadcastLanes(0.0f);
    ULONG i = 0;
    for (; i + 4 <= Frames; i += 4) {
        FloatLanes m = LoadLanes(Samples + i);
        LongLanes bits;
        __builtin_memcpy(&bits, &m, sizeof(bits));
        bits &= magnitudeBits;
        __builtin_memcpy(&m, &bits, sizeof(m));
        lanes = MaxLanes(m, lanes);
    }
    float lane[4];
    StoreLanes(lane, lanes);
    for (; i < Frames; ++i) {
        const float m = fabsf(Samples[i]);
        if (m > lane[0]) lane[0] = m;
    }
    float peak = lane[0];
    for (ULONG k = 1; k < 4; ++k)
        if (lane[k] > peak) peak = lane[k];
    return peak;
}

}  // namespace

void *CAutoVolume::operator new(size_t Size) noexcept {
    void *block = AlignedPoolAlloc(Size);
    if (block != NULL) RtlZeroMemory(block, Size);
    return block;
}

IAutoVolumeStage *CAutoVolume::Create(ULONG Channels, ULONG FramesPerCall, CEngineParams *Params, ULONG VectorPath) {
    PAGED_CODE();
    if (Params == NULL || Channels == 0 || Channels > kEngineChannels || FramesPerCall == 0) return NULL;
    CAutoVolume *stage = new CAutoVolume();
    if (stage == NULL) return NULL;
    stage->Init(Channels, FramesPerCall, Params, VectorPath);
    return stage;
}

void CAutoVolume::Init(ULONG Channels, ULONG FramesPerCall, CEngineParams *Params, ULONG VectorPath) {
    m_Engine = Params;
    m_Channels = Channels > kEngineChannels ? kEngineChannels : Channels;
    m_FramesPerCall = FramesPerCall;
    m_VectorPath = VectorPath;
    for (ULONG c = 0; c < kEngineChannels; ++c) {
        m_ChannelGain[c] = 1.0f;
        m_CurrentGain[c] = 1.0f;
        m_TargetGain[c] = 1.0f;
        m_PreviousGain[c] = 1.0f;
        m_Jump[c] = 1;
    }
    m_GainsChanged = 1;
    m_Leveller = 0;
    m_HistoryIndex = 0;
    m_WarmUp = 0;
    m_Prepared = 0;
    m_StartAtTarget = 1;
}

ULONG CAutoVolume::PrepareFilters(ULONG OutputRate) {
    PAGED_CODE();
    if (m_Prepared) return 1;
    LoadLevelWeighting(m_Taps, OutputRate);

    for (ULONG c = 0; c < m_Channels; ++c) {
        if (m_Analysis[c] == NULL)
            m_Analysis[c] = static_cast<PFLOAT>(AlignedPoolAlloc(m_FramesPerCall * sizeof(float)));
        if (m_FilterMemory[c] == NULL)
            m_FilterMemory[c] =
                static_cast<PFLOAT>(AlignedPoolAlloc((kFilterHistory + m_FramesPerCall) * sizeof(float)));
        if (m_Analysis[c] == NULL || m_FilterMemory[c] == NULL) return 0;
        RtlZeroMemory(m_Analysis[c], m_FramesPerCall * sizeof(float));
        RtlZeroMemory(m_FilterMemory[c], (kFilterHistory + m_FramesPerCall) * sizeof(float));
    }

    m_Prepared = 1;
    for (ULONG c = 0; c < m_Channels; ++c) {
        m_Jump[c] = 1;
        m_LongRawPeak[c] = 0.0f;
        m_LongWeightedPeak[c] = 0.0f;
        m_RecentRawPeak[c] = 0.0f;
        RtlZeroMemory(m_RawHistory[c], sizeof(m_RawHistory[c]));
        RtlZeroMemory(m_WeightedHistory[c], sizeof(m_WeightedHistory[c]));
        m_LastTarget[c] = kAutoVolumeMaxTarget;
        m_PreviousGain[c] = m_ChannelGain[c];
    }
    m_HistoryIndex = 0;
    m_WarmUp = 2;
    m_StartAtTarget = 1;
    return 1;
}

void CAutoVolume::FreeFilters() {
    PAGED_CODE();
    for (ULONG c = 0; c < kEngineChannels; ++c) {
        AlignedPoolFree(m_Analysis[c]);
        AlignedPoolFree(m_FilterMemory[c]);
        m_Analysis[c] = NULL;
        m_FilterMemory[c] = NULL;
    }
    m_Prepared = 0;
}

void CAutoVolume::Destroy() {
    FreeFilters();
    delete this;
}

void CAutoVolume::SetEnable(ULONG Value) {
    m_Leveller = Value;
    m_WarmUp = 2;
    for (ULONG c = 0; c < kEngineChannels; ++c) m_Jump[c] = 1;
}

void CAutoVolume::SetChannelGains(const float *Gains) {
    for (ULONG c = 0; c < kEngineChannels; ++c) m_ChannelGain[c] = Gains[c];
    if (m_Leveller) {
        m_GainsChanged = 1;
    } else {
        for (ULONG c = 0; c < kEngineChannels; ++c) m_Jump[c] = 1;
    }
}

float CAutoVolume::WindowPeak(const float *History, float Peak, ULONG Window) const {
    ULONG index = m_HistoryIndex;
    for (ULONG i = 0; i < Window; ++i) {
        if (History[index] > Peak) Peak = History[index];
        index = index == 0 ? kAutoVolumeHistory - 1 : index - 1;
    }
    return Peak;
}

void CAutoVolume::TargetsPlain(ULONG Frames) {
    const float master = float(m_Engine->MasterGain);
    for (ULONG c = 0; c < m_Channels; ++c) {
        const float peak = LargestMagnitude(m_Planes[c], Frames);
        const float recent = WindowPeak(m_RawHistory[c], peak, kRecentWindow);
        m_RecentRawPeak[c] = recent;
        m_LongRawPeak[c] = recent;
        m_RawHistory[c][m_HistoryIndex] = peak;
        const float gain = m_ChannelGain[c];
        float target = master >= gain * recent ? gain : master / recent;
        if (target < 0.0f) target = 0.0f;
        m_TargetGain[c] = target;
        m_LastTarget[c] = target;
    }
    m_HistoryIndex = m_HistoryIndex + 1 == kAutoVolumeHistory ? 0 : m_HistoryIndex + 1;
}

void CAutoVolume::Weigh(ULONG Channel, ULONG Frames) {
    PFLOAT memory = m_FilterMemory[Channel];
    PFLOAT input = memory + kFilterHistory;
    RtlCopyMemory(input, m_Planes[Channel], Frames * sizeof(float));
    PFLOAT output = m_Analysis[Channel];
    for (ULONG i = 0; i < Frames; ++i) {
        float sum = 0.0f;
        for (ULONG k = 0; k < kAutoVolumeTaps; ++k) sum += m_Taps[k] * input[LONG(i) - LONG(k)];
        output[i] = sum;
    }
    RtlMoveMemory(memory, memory + Frames, kFilterHistory * sizeof(float));
}

void CAutoVolume::TargetsLevelled(ULONG Frames) {
    const float master = float(m_Engine->MasterGain);
    for (ULONG c = 0; c < m_Channels; ++c) {
        const float gain = m_ChannelGain[c];
        float ratio = 1.0f;
        if (m_GainsChanged) {
            ratio = m_PreviousGain[c] != 0.0f ? gain / m_PreviousGain[c] : 1.0f;
            if (ratio < 0.0f) ratio = 1.0f;
            m_PreviousGain[c] = gain;
        }
        Weigh(c, Frames);
        const float peak = LargestMagnitude(m_Planes[c], Frames);
        const float weighted = m_WarmUp == 2 ? 0.0f : LargestMagnitude(m_Analysis[c], Frames);

        m_RecentRawPeak[c] = WindowPeak(m_RawHistory[c], peak, kRecentWindow);
        m_LongRawPeak[c] = WindowPeak(m_RawHistory[c], peak, kAutoVolumeHistory);
        m_RawHistory[c][m_HistoryIndex] = peak;
        const float longWeighted = WindowPeak(m_WeightedHistory[c], weighted, kAutoVolumeHistory);
        m_LongWeightedPeak[c] = longWeighted;
        m_WeightedHistory[c][m_HistoryIndex] = weighted;

        float target;
        if (longWeighted > 0.0f) {
            const float limit = m_LongRawPeak[c] > 0.0f ? master / m_LongRawPeak[c] : kAutoVolumeMaxTarget;
            const float level = float(sqrt(double(gain) * double(master) * double(gain) / double(longWeighted)));
            if (limit >= level) {
                target = level;
                if (m_LastTarget[c] / kJumpDrop > level) m_Jump[c] = 1;
            } else {
                target = limit;
                if (m_CurrentGain[c] > limit) m_Jump[c] = 1;
            }
            if (target > kAutoVolumeMaxTarget) target = kAutoVolumeMaxTarget;
            if (ratio != 1.0f) {
                if (target > ratio * m_CurrentGain[c]) target = ratio * m_CurrentGain[c];
                m_Jump[c] = 1;
            }
        } else {
            target = gain * gain;
        }
        if (m_WarmUp > 0) m_Jump[c] = 1;
        m_TargetGain[c] = target;
        m_LastTarget[c] = target;
    }
    m_HistoryIndex = m_HistoryIndex + 1 == kAutoVolumeHistory ? 0 : m_HistoryIndex + 1;
    if (m_WarmUp > 0) --m_WarmUp;
    m_GainsChanged = 0;
}

void CAutoVolume::Ramp(ULONG Channel, ULONG Frames) {
    PFLOAT samples = m_Planes[Channel];
    const float begin = m_CurrentGain[Channel];
    const float target = m_TargetGain[Channel];
    if (begin == target) {
        if (begin != 1.0f)
            for (ULONG i = 0; i < Frames; ++i) samples[i] *= begin;
        return;
    }
    const BOOLEAN jump = m_Jump[Channel] != 0;
    const BOOLEAN levelled = m_Leveller != 0;
    float step;
    if (begin < target)
        step = (target - begin) / (jump ? float(Frames) : levelled ? kLevelledRiseFrames : kRiseFrames);
    else
        step = (begin - target) / (levelled && !jump ? kLevelledFallFrames : float(Frames));
    if (step < begin * kMinStep) step = begin * kMinStep;

    float value = begin;
    for (ULONG i = 0; i < Frames; ++i) {
        samples[i] *= value;
        if (value < target) {
            value += step;
            if (value > target) value = target;
        } else if (value > target) {
            value -= step;
            if (value < target) value = target;
        }
    }
    m_CurrentGain[Channel] = value;
}

void CAutoVolume::Process(PFLOAT *Planes, ULONG Frames) {
    if (Planes == NULL || Frames == 0) return;
    if (Frames > m_FramesPerCall) Frames = m_FramesPerCall;
    for (ULONG c = 0; c < m_Channels; ++c) m_Planes[c] = Planes[c];

    // Without its analysis filters the leveller has nothing to weigh: the stage limits only.
    if (m_Leveller && m_Prepared)
        TargetsLevelled(Frames);
    else
        TargetsPlain(Frames);

    if (m_StartAtTarget) {
        for (ULONG c = 0; c < m_Channels; ++c) m_CurrentGain[c] = m_TargetGain[c];
        m_StartAtTarget = 0;
    }
    for (ULONG c = 0; c < m_Channels; ++c) {
        Ramp(c, Frames);
        m_Engine->AutoVolumeGain[c] = m_CurrentGain[c];
        const float level = m_RecentRawPeak[c] * m_CurrentGain[c];
        m_Engine->Peaks[c] = level >= 32767.0f ? SHORT(32767) : level <= -32768.0f ? SHORT(-32768) : SHORT(level);
        m_Jump[c] = 0;
    }
}
