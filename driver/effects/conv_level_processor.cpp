#include "conv_level_processor.h"

#include <math.h>

#include "pool_tags.h"

namespace {

constexpr ULONG kObjectTag = KlevraPoolTag("Dsp_");
constexpr ULONG kBufferTag = KlevraPoolTag("DspV");
constexpr ULONG kPast = kLevelWeightingTaps;  // samples kept ahead of a step's new ones
constexpr ULONG kAnalysisLength = kPast + kConvLevelFrames;
constexpr float kFullScale = 32768.0f;
constexpr float kMaxTarget = 8.0f;
constexpr float kMinStepFraction = 1.1920929e-7f;  // 2^-23 of the gain
constexpr float kFastFrames = 128.0f;
constexpr float kRiseFrames = 10240.0f;
constexpr float kAutomaticRiseFrames = 204800.0f;
constexpr float kFallFrames = 1024.0f;
constexpr float kJumpDrop = 1.5f;

float LargestMagnitude(const float *Samples, ULONG Count) {
    float peak = 0.0f;
    for (ULONG i = 0; i < Count; ++i) {
        const float v = fabsf(Samples[i]);
        if (v > peak) peak = v;
    }
    return peak;
}

PFLOAT NewBuffer(ULONG Floats) {
    PFLOAT p = static_cast<PFLOAT>(ExAllocatePoolWithTag(NonPagedPool, Floats * sizeof(float), kBufferTag));
    if (p != NULL) RtlZeroMemory(p, Floats * sizeof(float));
    return p;
}

void FreeBuffer(PFLOAT *Buffer) {
    if (*Buffer != NULL) ExFreePoolWithTag(*Buffer, kBufferTag);
    *Buffer = NULL;
}

}  // namespace

CConvLevelProcessor *CConvLevelProcessor::Create(ULONG Channels) {
    PAGED_CODE();
    if (Channels == 0 || Channels > kConvLevelChannels) return NULL;
    CConvLevelProcessor *processor = new (NonPagedPool, kObjectTag) CConvLevelProcessor;
    if (processor == NULL) return NULL;
    processor->m_Channels = Channels;
    processor->m_PreviousReference = 1.0f;
    for (ULONG c = 0; c < kConvLevelChannels; ++c) {
        processor->m_CurrentGain[c] = 1.0f;
        processor->m_PreviousTarget[c] = kMaxTarget;
    }
    return processor;
}

void CConvLevelProcessor::Destroy() {
    PAGED_CODE();
    for (ULONG c = 0; c < kConvLevelChannels; ++c) {
        FreeBuffer(&m_Work[c]);
        FreeBuffer(&m_Filtered[c]);
        FreeBuffer(&m_Analysis[c]);
    }
    delete this;
}

ULONG CConvLevelProcessor::Init(ULONG Rate) {
    PAGED_CODE();
    if (m_Initialised) return 1;
    LoadLevelWeighting(m_Filter, Rate);
    for (ULONG c = 0; c < m_Channels; ++c) {
        m_Work[c] = NewBuffer(kConvLevelFrames);
        m_Filtered[c] = NewBuffer(kConvLevelFrames);
        m_Analysis[c] = NewBuffer(kAnalysisLength);
        if (m_Work[c] == NULL || m_Filtered[c] == NULL || m_Analysis[c] == NULL) return 0;
    }
    m_Initialised = 1;
    m_FastRamp = 1;
    for (ULONG c = 0; c < m_Channels; ++c) {
        m_InputPeakMax[c] = 0.0f;
        m_FilteredPeakMax[c] = 0.0f;
        RtlZeroMemory(m_InputHistory[c], sizeof(m_InputHistory[c]));
        RtlZeroMemory(m_FilteredHistory[c], sizeof(m_FilteredHistory[c]));
        m_PreviousTarget[c] = kMaxTarget;
    }
    m_HistoryIndex = 0;
    return 1;
}

void CConvLevelProcessor::SetAutomatic(ULONG Value) {
    m_Automatic = Value;
    m_FastRamp = 1;
}

void CConvLevelProcessor::SetLevel(ULONG Channel, float Level) {
    if (Channel < kConvLevelChannels) m_Levels[Channel] = Level;
}

void CConvLevelProcessor::SetReference(float Level) {
    m_Reference = Level;
    m_FastRamp = 1;
    m_ReferenceChanged = 1;
}

// DISPATCH_LEVEL: the converter chain's step.
ULONG CConvLevelProcessor::Process(PFLOAT *Channels, ULONG Frames) {
    UNREFERENCED_PARAMETER(Frames);
    if (!m_Initialised) return kConvLevelFrames;
    for (ULONG c = 0; c < m_Channels; ++c) RtlCopyMemory(m_Work[c], Channels[c], kConvLevelFrames * sizeof(float));
    if (m_Automatic == 0) {
        PlainTargets();
    } else {
        AutomaticTargets();
    }
    for (ULONG c = 0; c < m_Channels; ++c) Ramp(c, Channels[c]);
    m_FastRamp = 0;
    m_ReferenceChanged = 0;
    return kConvLevelFrames;
}

void CConvLevelProcessor::PlainTargets() {
    for (ULONG c = 0; c < m_Channels; ++c) {
        m_InputHistory[c][m_HistoryIndex] = LargestMagnitude(m_Work[c], kConvLevelFrames);
        const float peakMax = LargestMagnitude(m_InputHistory[c], kConvLevelHistory);
        const float level = m_Levels[c];
        m_TargetGain[c] = level * peakMax <= kFullScale ? level : 32767.0f / peakMax;
        m_PreviousTarget[c] = m_TargetGain[c];
    }
    m_HistoryIndex = m_HistoryIndex + 1 == kConvLevelHistory ? 0 : m_HistoryIndex + 1;
}

void CConvLevelProcessor::AutomaticTargets() {
    float ratio = 1.0f;
    // A reference once at 0 stays the previous one: later changes then apply no ratio.
    if (m_ReferenceChanged && m_PreviousReference != 0.0f) {
        ratio = m_Reference / m_PreviousReference;
        m_PreviousReference = m_Reference;
    }
    for (ULONG c = 0; c < m_Channels; ++c) {
        PFLOAT history = m_Analysis[c];
        PFLOAT filtered = m_Filtered[c];
        RtlCopyMemory(&history[kPast], m_Work[c], kConvLevelFrames * sizeof(float));
        for (ULONG n = 0; n < kConvLevelFrames; ++n) {
            const float *x = &history[kPast + n];
            float sum = 0.0f;
            for (ULONG k = 0; k < kLevelWeightingTaps; ++k) sum += m_Filter[k] * x[-LONG(k)];
            filtered[n] = sum;
        }
        RtlMoveMemory(history, &history[kConvLevelFrames], kPast * sizeof(float));

        const float inputPeak = LargestMagnitude(m_Work[c], kConvLevelFrames);
        const float filteredPeak = LargestMagnitude(filtered, kConvLevelFrames);
        const float inputHistoryPeak = LargestMagnitude(m_InputHistory[c], kConvLevelHistory);
        const float filteredHistoryPeak = LargestMagnitude(m_FilteredHistory[c], kConvLevelHistory);
        m_InputPeakMax[c] = inputPeak > inputHistoryPeak ? inputPeak : inputHistoryPeak;
        m_FilteredPeakMax[c] = filteredPeak > filteredHistoryPeak ? filteredPeak : filteredHistoryPeak;
        m_InputHistory[c][m_HistoryIndex] = inputPeak;
        m_FilteredHistory[c][m_HistoryIndex] = filteredPeak;

        float target = m_Levels[c];
        const float m = m_FilteredPeakMax[c];
        if (m > 0.0f) {
            const float v = sqrtf(m_Reference * kFullScale / m);
            const float u = m_InputPeakMax[c] > 0.0f ? kFullScale / m_InputPeakMax[c] : v;
            if (u >= v) {
                target = v;
                if (v < m_PreviousTarget[c] / kJumpDrop) m_FastRamp = 1;
            } else {
                target = u;
                if (u < m_CurrentGain[c]) m_FastRamp = 1;
            }
            if (target > kMaxTarget) target = kMaxTarget;
            if (ratio != 1.0f) {
                if (target > ratio * m_CurrentGain[c]) target = ratio * m_CurrentGain[c];
                m_FastRamp = 1;
            }
        }
        m_TargetGain[c] = target;
        m_PreviousTarget[c] = target;
    }
    m_HistoryIndex = m_HistoryIndex + 1 == kConvLevelHistory ? 0 : m_HistoryIndex + 1;
}

void CConvLevelProcessor::Ramp(ULONG Channel, PFLOAT Samples) {
    float g = m_CurrentGain[Channel];
    const float h = m_TargetGain[Channel];
    if (g == 1.0f && h == 1.0f) return;
    float *x = m_Work[Channel];
    const float e = g * kMinStepFraction;
    if (g < h) {
        const float d = m_FastRamp ? kFastFrames : (m_Automatic ? kAutomaticRiseFrames : kRiseFrames);
        float step = (h - g) / d;
        if (step < e) step = e;
        for (ULONG i = 0; i < kConvLevelFrames; ++i) {
            x[i] *= g;
            g += step;
            if (g > h) g = h;
        }
    } else if (g > h) {
        float step = (g - h) / (m_FastRamp ? kFastFrames : kFallFrames);
        if (step < e) step = e;
        for (ULONG i = 0; i < kConvLevelFrames; ++i) {
            x[i] *= g;
            g -= step;
            if (g < h) g = h;
        }
    } else {
        for (ULONG i = 0; i < kConvLevelFrames; ++i) x[i] *= g;
    }
    m_CurrentGain[Channel] = g;
    RtlCopyMemory(Samples, x, kConvLevelFrames * sizeof(float));
}
