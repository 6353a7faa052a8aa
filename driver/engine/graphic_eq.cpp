#include "graphic_eq.h"

#include <math.h>

#include "engine_owner.h"
#include "engine_params.h"
#include "mixer.h"

namespace {

constexpr ULONG kLfePlane = 5;
constexpr float kMeterScale = 18360.0f;
constexpr float kHighBandPeakDivisor = 1.6f;

const EqBandTable kBands48k = {
    {-1.99570501f, -1.99139202f, -1.98271191f, -1.96513808f, -1.92915213f, -1.85395861f, -1.69168699f, -1.32711816f,
     -0.494424701f, 0.790367484f},
    {0.995723248f, 0.991464734f, 0.983001769f, 0.966287553f, 0.933673978f, 0.871464372f, 0.757446468f, 0.560805798f,
     0.241332889f, -0.0272993483f},
    {0.00144297141f, 0.00239983154f, 0.0047793542f, 0.00947883725f, 0.0186487157f, 0.0361400321f, 0.0681981444f,
     0.1234871f, 0.191981211f, 0.462148964f},
};

const EqBandTable kBands96k = {
    {-1.99802923f, -1.99605465f, -1.99209404f, -1.98346066f, -1.96665943f, -1.93228781f, -1.8605839f, -1.70621359f,
     -1.36023879f, -0.569064796f},
    {0.998033106f, 0.996070087f, 0.992155552f, 0.983726203f, 0.967712998f, 0.936435342f, 0.876662016f, 0.766762257f,
     0.576402605f, 0.26642555f},
    {0.000553026155f, 0.00110496662f, 0.00220560795f, 0.004575653f, 0.00907804444f, 0.0178723019f, 0.0346786156f,
     0.0655788481f, 0.119101785f, 0.206257224f},
};

const EqBandTable kBands192k = {
    {-1.99901509f, -1.99802923f, -1.99605465f, -1.99176335f, -1.98346066f, -1.96665943f, -1.93228781f, -1.8605839f,
     -1.70621359f, -1.36023879f},
    {0.999016047f, 0.998033106f, 0.996070087f, 0.991829991f, 0.983726203f, 0.967712998f, 0.936435342f, 0.876662016f,
     0.766762257f, 0.576402605f},
    {0.000276649022f, 0.000553026155f, 0.00110496662f, 0.00229713391f, 0.004575653f, 0.00907804444f, 0.0178723019f,
     0.0346786156f, 0.0655788481f, 0.119101785f},
};

LONG LevelToDecibels(float Level) {
    if (Level >= 1.0f) return 0;
    if (!(Level > 0.0f)) return kEngineMeterFloor;
    const double db = 20.0 * log10(double(Level));
    if (db < -96.0) return kEngineMeterFloor;
    return LONG(db * 65536.0);
}

}  // namespace

const EqBandTable *EqBandTableForRate(ULONG Rate) {
    if (Rate == 96000) return &kBands96k;
    if (Rate == 192000) return &kBands192k;
    return &kBands48k;
}

void CEqLevelTable::Reset() {
    for (ULONG band = 0; band < kEngineEqBands; ++band) {
        for (LONG &entry : Ring[band]) entry = kEngineMeterFloor;
        Reported[band] = kEngineMeterFloor;
    }
    Position = 0;
}

CGraphicEq::CGraphicEq()
    : m_Channels(0),
      m_Weight{},
      m_State1{},
      m_State2{},
      m_Levels{},
      m_Planes{},
      m_Bands(&kBands48k),
      m_Engine(nullptr) {
    m_Levels.Reset();
}

void CGraphicEq::Init(PFLOAT *Planes, ULONG Channels, IEngineOwner *Owner) {
    PAGED_CODE();
    m_Engine = Owner->EngineParams();
    CMixer *mixer = Owner->MainMixer();
    m_Bands = EqBandTableForRate(mixer ? mixer->Rate() : 48000);
    m_Channels = Channels < kEngineChannels ? Channels : kEngineChannels;
    for (ULONG i = 0; i < kEngineChannels; ++i) {
        m_Planes[i] = Planes[i];
        m_Weight[i][10] = m_Weight[i][11] = 1e-12f;
    }
    RtlZeroMemory(m_State1, sizeof(m_State1));
    RtlZeroMemory(m_State2, sizeof(m_State2));
    m_Engine->RaiseEqChange((1u << kEngineChannels) - 1);
}

// DISPATCH_LEVEL
void CGraphicEq::TakeGains() {
    for (ULONG channel = 0; channel < kEngineChannels; ++channel) {
        if (!m_Engine->TakeEqChange(1u << channel)) continue;
        for (ULONG band = 0; band < kEngineEqBands; ++band) {
            const double db = double(m_Engine->EqApplied[channel][band]) / 65536.0;
            m_Weight[channel][band] = float((pow(10.0, db / 20.0) - 1.0) * m_Bands->N[band]);
        }
    }
}

// DISPATCH_LEVEL
void CGraphicEq::Process(ULONG Frames) {
    const BOOLEAN equalise = m_Engine->EqEnable != 0;
    if (!equalise && !m_Engine->MetersEnable) return;
    TakeGains();

    const float *A = m_Bands->A;
    const float *B = m_Bands->B;
    float peak[kEngineEqBands] = {};
    ULONG peakChannel[kEngineEqBands] = {};
    for (ULONG channel = 0; channel < m_Channels; ++channel) {
        if (channel == kLfePlane) continue;
        PFLOAT plane = m_Planes[channel];
        float *s1 = m_State1[channel];
        float *s2 = m_State2[channel];
        const float *weight = m_Weight[channel];
        for (ULONG i = 0; i < Frames; ++i) {
            const float x = plane[i];
            float sum = 0.0f;
            for (ULONG k = 0; k < kEngineEqBands; ++k) {
                const float v = x - A[k] * s1[k] - B[k] * s2[k];
                const float y = v - s2[k];
                s2[k] = s1[k];
                s1[k] = v;
                sum += weight[k] * y;
                if (y > peak[k]) {
                    peak[k] = y;
                    peakChannel[k] = channel;
                }
            }
            if (equalise) plane[i] = x + sum;
        }
    }
    UpdateMeter(peak, peakChannel);
}

// DISPATCH_LEVEL
void CGraphicEq::UpdateMeter(const float *Peak, const ULONG *PeakChannel) {
    const BOOLEAN equalise = m_Engine->EqEnable != 0;
    const ULONG position = m_Levels.Position;
    for (ULONG k = 0; k < kEngineEqBands; ++k) {
        float peak = Peak[k];
        if (k == kEngineEqBands - 1) peak /= kHighBandPeakDivisor;
        const float scale = m_Bands->N[k] + (equalise ? m_Weight[0][k] : 0.0f);
        const float level = peak * scale / kMeterScale * m_Engine->AutoVolumeGain[PeakChannel[k]];
        m_Levels.Ring[k][position] = LevelToDecibels(level);
        LONG reported = kEngineMeterFloor;
        for (LONG entry : m_Levels.Ring[k])
            if (entry > reported) reported = entry;
        m_Levels.Reported[k] = reported;
    }
    m_Levels.Position = position + 1 >= kEqLevelRing ? 0 : position + 1;
    m_Engine->StoreMeterLevels(m_Levels.Reported);
}
