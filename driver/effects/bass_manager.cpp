#include "bass_manager.h"

#include "allpass_crossover.h"
#include "engine_params.h"

namespace {

constexpr ULONG kLfePlane = 5;
constexpr float kMinCrossover = 40.0f;
constexpr float kMaxCrossover = 1000.0f;
constexpr float kLargeSpeakerBass = 0.595662117f;
constexpr float kLfeBass = 0.316227764f;  // -10 dB
constexpr float kDenormalGuard = 1e-12f;

// The stream's plane of each main speaker.
const ULONG kSpeakerPlane[kBassMaxSpeakers] = {0, 1, 2, 3, 4, 6, 7};

BOOLEAN IsSpeakerCount(ULONG Speakers) {
    return Speakers == 2 || Speakers == 4 || Speakers == 5 || Speakers == 7;
}

}  // namespace

CBassManager::CBassManager(CEngineParams *Engine, ULONG Speakers, ULONG Lfe, float Crossover, ULONG Rate,
                           ULONG FullRange)
    : m_Engine(Engine),
      m_Initialized(0),
      m_BassOn(0),
      m_CompensationOn(0),
      m_FullRange(FullRange),
      m_Speakers(Speakers),
      m_Area(nullptr),
      m_Crossover(nullptr),
      m_NoLfe(Lfe == 0),
      m_Large{},
      m_Lfe(Lfe != 0),
      m_High(nullptr),
      m_Low(nullptr),
      m_Delay(nullptr),
      m_DelayLength(0),
      m_WritePosition(0),
      m_ReadPosition{},
      m_CrossoverFrequency(Crossover),
      m_Rate(float(Rate)) {}

ULONG CBassManager::Init() {
    PAGED_CODE();
    if (m_Initialized) return 1;
    if (!IsSpeakerCount(m_Speakers)) return 0;

    const ULONG bands = m_Speakers + m_Lfe;
    m_DelayLength = 1 + ULONG(m_Rate * 0.02f);
    const SIZE_T crossoverBytes = (SIZE_T(bands) * sizeof(CAllpassCrossover) + 15) & ~SIZE_T(15);
    const SIZE_T floats = 2 * SIZE_T(bands) * kBassBlockFrames + SIZE_T(m_Speakers) * m_DelayLength;
    const SIZE_T bytes = crossoverBytes + floats * sizeof(float);
    m_Area = AlignedPoolAlloc(bytes);
    if (!m_Area) return 0;
    RtlZeroMemory(m_Area, bytes);
    m_Crossover = static_cast<CAllpassCrossover *>(m_Area);
    m_High = reinterpret_cast<PFLOAT>(static_cast<PUCHAR>(m_Area) + crossoverBytes);
    m_Low = m_High + SIZE_T(bands) * kBassBlockFrames;
    m_Delay = m_Low + SIZE_T(bands) * kBassBlockFrames;
    for (ULONG i = 0; i < bands; ++i) m_Crossover[i].Init(m_CrossoverFrequency, m_Rate);

    m_WritePosition = 0;
    TakeModes();
    TakeCrossover();
    TakeSpeakerSizes();
    m_CompensationOn = m_Engine->GetSpeakerCompensation();
    TakeDelays();
    m_Initialized = 1;
    return 1;
}

void CBassManager::Free() {
    AlignedPoolFree(m_Area);
    m_Area = nullptr;
    m_Crossover = nullptr;
    m_High = m_Low = m_Delay = nullptr;
    m_Initialized = 0;
}

void CBassManager::TakeModes() {
    ULONG second = 0;
    m_Engine->GetBassModes(&m_BassOn, &second);
    m_FullRange = second;
}

void CBassManager::TakeCrossover() {
    const float frequency = float(m_Engine->GetCrossover());
    if (frequency < kMinCrossover || frequency > kMaxCrossover) return;
    m_CrossoverFrequency = frequency;
    for (ULONG i = 0; i < m_Speakers + m_Lfe; ++i) m_Crossover[i].SetCutoff(frequency, m_Rate);
}

void CBassManager::TakeSpeakerSizes() {
    const ULONG *sizes = m_Engine->GetSpeakerSizes();
    for (ULONG k = 0; k < m_Speakers; ++k) m_Large[k] = sizes[kSpeakerPlane[k]] != 0;
}

// Whole samples, at most what the delay line holds.
ULONG CBassManager::DelaySamples(ULONG Milliseconds) const {
    const ULONG samples = ULONG(float(Milliseconds) * m_Rate / 1000.0f);
    return samples < m_DelayLength ? samples : m_DelayLength - 1;
}

ULONG CBassManager::ReadPosition(ULONG Delay) const {
    return m_WritePosition >= Delay ? m_WritePosition - Delay : m_WritePosition + m_DelayLength - Delay;
}

void CBassManager::TakeDelays() {
    ULONG centre = 0, side = 0, back = 0;
    m_Engine->GetDelays(&centre, &side, &back);
    const ULONG delay[kBassMaxSpeakers] = {
        0, 0, DelaySamples(side), DelaySamples(side), DelaySamples(centre), DelaySamples(back), DelaySamples(back)};
    for (ULONG k = 0; k < m_Speakers; ++k) m_ReadPosition[k] = ReadPosition(m_Speakers == 2 ? 0 : delay[k]);
}

// DISPATCH_LEVEL
ULONG CBassManager::Process(PFLOAT *Planes, ULONG Frames) {
    if (!m_Initialized || Frames > kBassBlockFrames) return 0;
    const ULONG changed = ULONG(m_Engine->BassChangeBits);
    if (changed) {
        if (changed & kBassChangeModes) TakeModes();
        if (changed & kBassChangeCrossover) TakeCrossover();
        if (changed & kBassChangeSpeakerSizes) TakeSpeakerSizes();
        if (changed & kBassChangeChannelPairs) {
            float *first = nullptr, *second = nullptr;
            m_Engine->GetChannelPairs(&first, &second);
        }
        if (changed & kBassChangeCompensation) m_CompensationOn = m_Engine->GetSpeakerCompensation();
        if (changed & kBassChangeDelays) TakeDelays();
    }
    if (!m_BassOn && !m_CompensationOn) return 1;

    // Split.
    for (ULONG k = 0; k < m_Speakers; ++k) {
        const float *input = Planes[kSpeakerPlane[k]];
        PFLOAT high = m_High + k * kBassBlockFrames;
        PFLOAT low = m_Low + k * kBassBlockFrames;
        if (!m_BassOn || (m_Large[k] && !m_FullRange)) {
            RtlCopyMemory(high, input, Frames * sizeof(float));
            RtlZeroMemory(low, Frames * sizeof(float));
        } else {
            m_Crossover[k].Process(input, high, low, Frames);
            if (m_FullRange) RtlCopyMemory(high, input, Frames * sizeof(float));
        }
    }
    PFLOAT lowLfe = m_Low + m_Speakers * kBassBlockFrames;
    if (m_Lfe) {
        if (m_BassOn)
            m_Crossover[m_Speakers].Process(Planes[kLfePlane], m_High + m_Speakers * kBassBlockFrames, lowLfe, Frames);
        else
            RtlCopyMemory(lowLfe, Planes[kLfePlane], Frames * sizeof(float));
    }

    // Recombine, through the delay lines with speaker compensation on.
    for (ULONG i = 0; i < Frames; ++i) {
        float bass = 0.0f;
        for (ULONG k = 0; k < m_Speakers; ++k) bass += m_Low[k * kBassBlockFrames + i];
        float shared = 0.0f;
        if (m_NoLfe) {
            shared = kDenormalGuard + bass;
            if (!m_FullRange) shared *= kLargeSpeakerBass;
        } else {
            Planes[kLfePlane][i] = kLfeBass * bass + (m_FullRange ? 2.0f * lowLfe[i] : lowLfe[i]);
        }
        for (ULONG k = 0; k < m_Speakers; ++k) {
            float value = m_High[k * kBassBlockFrames + i];
            if (m_NoLfe && m_Large[k]) value += shared;
            if (m_CompensationOn) {
                PFLOAT line = m_Delay + k * m_DelayLength;
                line[m_WritePosition] = value;
                value = line[m_ReadPosition[k]];
                if (++m_ReadPosition[k] == m_DelayLength) m_ReadPosition[k] = 0;
            }
            Planes[kSpeakerPlane[k]][i] = value;
        }
        if (m_CompensationOn && ++m_WritePosition == m_DelayLength) m_WritePosition = 0;
    }
    return 1;
}
