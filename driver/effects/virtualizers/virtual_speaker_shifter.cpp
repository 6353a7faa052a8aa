#include "virtual_speaker_shifter.h"

#include <math.h>

namespace {

constexpr float kTiny = 1e-12f;
constexpr float kSameSpeakerArc = 1.1920929e-7f;  // 2^-23 degrees
constexpr float kLfeFoldGain = 0.70795f;
constexpr ULONG kLfeIndex = 7;
constexpr ULONG kLfePlane = 5;

constexpr float kDefaultAzimuth[kEngineChannels] = {-45.0f, 45.0f, -135.0f, 135.0f, 0.0f, -165.0f, 165.0f, 90.0f};
constexpr float kSpeakerAzimuth[kShifterMaxSpeakers] = {-45.0f, 45.0f, -135.0f, 135.0f, 0.0f, -165.0f, 165.0f};

// Virtual channel or physical speaker -> stream plane.
constexpr ULONG kPlaneOf[kShifterMaxSpeakers] = {0, 1, 2, 3, 4, 6, 7};

struct LayoutEntry {
    ULONG Config;
    ULONG Speakers;
    ULONG LfeFold;
};
constexpr LayoutEntry kLayouts[] = {
    {1, 7, 1}, {4, 7, 1}, {3, 4, 1}, {5, 4, 1}, {6, 5, 0}, {7, 7, 0}, {19, 4, 0}, {20, 7, 0},
};

float Wrap360(float Degrees) {
    float value = fmodf(Degrees, 360.0f);
    if (value < 0.0f) value += 360.0f;
    return value;
}

float GainOfDecibels(LONG Gain) {
    return float(pow(10.0, double(Gain) / 65536.0 / 20.0));
}

}  // namespace

void *CVirtualSpeakerShifter::operator new(size_t Size) noexcept {
    void *block = AlignedPoolAlloc(Size);
    if (block != NULL) RtlZeroMemory(block, Size);
    return block;
}

ISpeakerShifterStage *CVirtualSpeakerShifter::Create(ULONG InputChannels, ULONG SpeakerConfig) {
    PAGED_CODE();
    if (InputChannels < 2 || InputChannels > kEngineChannels) return NULL;
    CVirtualSpeakerShifter *shifter = new CVirtualSpeakerShifter(InputChannels, SpeakerConfig);
    if (shifter == NULL) return NULL;
    if (!shifter->Init()) {
        delete shifter;
        return NULL;
    }
    return shifter;
}

CVirtualSpeakerShifter::CVirtualSpeakerShifter(ULONG Channels, ULONG SpeakerConfig)
    : m_Channels(Channels - 1),
      m_Speakers(7),
      m_SpeakerAzimuth{},
      m_VirtualAzimuth{},
      m_Work(NULL),
      m_LfeWork(NULL),
      m_LfeFold(1),
      m_PositionChanged(0),
      m_LfeGainNew(1.0f),
      m_LfeGainCurrent(1.0f),
      m_Current{},
      m_Pending{} {
    for (const LayoutEntry &layout : kLayouts) {
        if (layout.Config != (SpeakerConfig & 0xFF)) continue;
        m_Speakers = layout.Speakers;
        m_LfeFold = layout.LfeFold;
    }
    for (ULONG i = 0; i < kShifterMaxSpeakers; ++i) {
        m_Current[i] = {i, i, 1.0f, kTiny};
        m_Pending[i] = m_Current[i];
    }
}

ULONG CVirtualSpeakerShifter::Init() {
    PAGED_CODE();
    Free();
    const SIZE_T floats = SIZE_T(m_Channels + 1) * kShifterMaxFrames;
    m_Work = static_cast<PFLOAT>(AlignedPoolAlloc(floats * sizeof(float)));
    if (m_Work == NULL) return 0;
    RtlZeroMemory(m_Work, floats * sizeof(float));
    m_LfeWork = m_Work + SIZE_T(m_Channels) * kShifterMaxFrames;
    // Speakers beyond the layout's keep the 7-speaker directions; nothing pans onto them.
    for (ULONG k = 0; k < kShifterMaxSpeakers; ++k) m_SpeakerAzimuth[k] = kSpeakerAzimuth[k];
    for (ULONG i = 0; i < kEngineChannels; ++i) m_VirtualAzimuth[i] = kDefaultAzimuth[i];
    m_LfeGainNew = 1.0f;
    m_LfeGainCurrent = 1.0f;
    return 1;
}

void CVirtualSpeakerShifter::Free() {
    AlignedPoolFree(m_Work);
    m_Work = NULL;
    m_LfeWork = NULL;
}

void CVirtualSpeakerShifter::Destroy() {
    Free();
    delete this;
}

void CVirtualSpeakerShifter::SetChannelPosition(ULONG Index, float Azimuth, LONG Gain) {
    SetChannelPosition(Index, Azimuth, GainOfDecibels(Gain));
}

ULONG CVirtualSpeakerShifter::SetChannelPosition(ULONG Index, float Azimuth, float Gain) {
    if (Index >= kEngineChannels) return 1;
    float a = Azimuth;
    while (a > 180.0f) a -= 360.0f;
    while (a < -180.0f) a += 360.0f;
    m_VirtualAzimuth[Index] = a;

    if (Index == kLfeIndex) {
        m_LfeGainNew = m_LfeFold ? kLfeFoldGain * Gain : Gain;
    } else if (Index < m_Channels) {
        ULONG lower = 0, upper = 0;
        float lowerGap = 1e30f, upperGap = 1e30f;
        for (ULONG k = 0; k < m_Speakers; ++k) {
            const float below = Wrap360(a - m_SpeakerAzimuth[k]);
            const float above = Wrap360(m_SpeakerAzimuth[k] - a);
            if (below < lowerGap) {
                lowerGap = below;
                lower = k;
            }
            if (above < upperGap) {
                upperGap = above;
                upper = k;
            }
        }
        const float arc = Wrap360(m_SpeakerAzimuth[upper] - m_SpeakerAzimuth[lower]);
        Placement &pending = m_Pending[Index];
        pending.Lower = lower;
        pending.Upper = upper;
        if (arc <= kSameSpeakerArc) {
            pending.LowerGain = Gain;
            pending.UpperGain = Gain * kTiny;
        } else {
            const float f = Wrap360(a - m_SpeakerAzimuth[lower]) / arc;
            pending.LowerGain = Gain * sqrtf(1.0f - f);
            pending.UpperGain = Gain * sqrtf(f);
        }
        if (pending.LowerGain == 0.0f) pending.LowerGain = kTiny;
        if (pending.UpperGain == 0.0f) pending.UpperGain = kTiny;
    }
    m_PositionChanged = 1;
    return 1;
}

ULONG CVirtualSpeakerShifter::ProcessPlanes(PFLOAT *Planes, ULONG Frames) {
    if (Frames > kShifterMaxFrames || m_Work == NULL || Planes == NULL) return 0;
    for (ULONG v = 0; v < m_Channels; ++v)
        RtlCopyMemory(m_Work + v * kShifterMaxFrames, Planes[kPlaneOf[v]], Frames * sizeof(float));
    RtlCopyMemory(m_LfeWork, Planes[kLfePlane], Frames * sizeof(float));

    const BOOLEAN fading = m_PositionChanged != 0;
    for (ULONG t = 0; t < Frames; ++t) {
        const float wNew = fading ? float(t) / float(Frames) : 1.0f;
        const float wOld = 1.0f - wNew;
        float out[kShifterMaxSpeakers] = {};
        for (ULONG v = 0; v < m_Channels; ++v) {
            const float x = m_Work[v * kShifterMaxFrames + t];
            const Placement &now = fading ? m_Current[v] : m_Pending[v];
            const Placement &next = m_Pending[v];
            if (fading) {
                out[now.Lower] += x * now.LowerGain * wOld;
                out[now.Upper] += x * now.UpperGain * wOld;
            }
            out[next.Lower] += x * next.LowerGain * wNew;
            out[next.Upper] += x * next.UpperGain * wNew;
        }
        const float lfeGain = fading ? m_LfeGainCurrent * wOld + m_LfeGainNew * wNew : m_LfeGainNew;
        const float lfe = m_LfeWork[t] * lfeGain;
        if (m_LfeFold) {
            out[0] += lfe;
            out[1] += lfe;
            Planes[kLfePlane][t] = 0.0f;
        } else {
            Planes[kLfePlane][t] = lfe;
        }
        for (ULONG k = 0; k < m_Speakers; ++k) Planes[kPlaneOf[k]][t] = out[k];
    }
    if (fading) {
        for (ULONG v = 0; v < m_Channels; ++v) m_Current[v] = m_Pending[v];
        m_LfeGainCurrent = m_LfeGainNew;
        m_PositionChanged = 0;
    }
    // Keeps the planes out of denormal range after silence.
    for (ULONG p = 0; p < m_Speakers; ++p) Planes[p][0] += kTiny;
    if (m_Speakers > 4) Planes[m_Speakers][0] += kTiny;
    return 1;
}
