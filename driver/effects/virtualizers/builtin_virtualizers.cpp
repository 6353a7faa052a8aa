#include "builtin_virtualizers.h"

#include <math.h>

#include "engine_params.h"

namespace {

constexpr ULONG kBlock = kBuiltinBlockFrames;
constexpr ULONG kBuiltinVirtualizerPoolTag = 0x4B6C4276;  // "vBlK"

constexpr ULONG kHeadphoneMarker = 0x10001000;
constexpr ULONG kSpeakerMarker = 0x20002000;
constexpr ULONG kBassMarker = 0x30003000;
constexpr ULONG kCentreMarker = 0x40004000;

constexpr float kDenormalGuard = 1e-12f;
constexpr float kVirtualizerHalfPower = 0.707f;

// Second-order sections at 48000 Hz: numerator, then a1.. of the denominator.
const double kVoiceLowB[] = {0.1255404, 0.2510808, 0.1255404};
const double kVoiceLowA[] = {-0.8134709, 0.3214473};
const double kVoiceHighB[] = {0.9701664, -1.9403328, 0.9701664};
const double kVoiceHighA[] = {-1.9623946, 0.9632069};
const double kDcBlockerB[] = {0.9960807, -1.9921581, 0.9960807};
const double kDcBlockerA[] = {-1.9921427, 0.9921768};
const double kBassBandB[] = {2.34867e-8, 4 * 2.34867e-8, 6 * 2.34867e-8, 4 * 2.34867e-8, 2.34867e-8};
const double kBassBandA[] = {-3.9520996, 5.8581104, -3.8598862, 0.9538757};
const double kWarmthLowB[] = {0.0021105, 0.004221, 0.0021105};
const double kWarmthLowA[] = {-1.8747321, 0.883272};
const double kWarmthHighB[] = {0.9793252, -1.9586504, 0.9793252};
const double kWarmthHighA[] = {-1.981228, 0.981433};
const double kDiffusionInputB[] = {0.1253178, 0.2506356, 0.1253178};
const double kDiffusionInputA[] = {-0.7799706, 0.2812419};

// Diffusion lattices per ear: delay lengths and the two gains of each section.
const ULONG kDiffusionLengths[2][5] = {{173, 223, 311, 382, 443}, {163, 191, 337, 439, 701}};
const float kDiffusionG1[5] = {0.8f, 0.7f, 0.6f, 0.5f, 0.4f};
const float kDiffusionG2[5] = {1.0f, 0.95f, 0.9f, 0.85f, 0.8f};

// Headphone ear responses, one per core input (front left, front right, rear left, rear right,
// centre): the near ear hears the speaker first, the far ear later, softer and duller; rear
// speakers are duller on both ears; a faint reflection falls in the second partition.
struct EarPath {
    ULONG Delay;
    float Gain;
    ULONG Smear;  // taps of a moving average (1 = none)
};
struct SpeakerPosition {
    EarPath Ears[2];
};
const SpeakerPosition kHeadphonePositions[CBuiltinHeadphoneVirtualizer::kCoreInputs] = {
    {{{0, 1.0f, 1}, {14, 0.55f, 3}}},  // front left
    {{{14, 0.55f, 3}, {0, 1.0f, 1}}},  // front right
    {{{0, 0.8f, 3}, {26, 0.4f, 5}}},   // rear left
    {{{26, 0.4f, 5}, {0, 0.8f, 3}}},   // rear right
    {{{0, 0.8f, 1}, {0, 0.8f, 1}}},    // centre
};
constexpr ULONG kReflectionDelay = 600;
constexpr float kReflectionGain = 0.08f;

float Clamp(float Value, float Low, float High) {
    return Value < Low ? Low : Value > High ? High : Value;
}

}  // namespace

// The ear filters mirror between the ears: the left ear's front-same path is the right ear's.
const float g_SpeakerEarFilters[4][kSpeakerFilterTaps] = {
    {1.0f, 0.12f, -0.06f},
    {0, 0, 0, 0, 0, 0, 0, 0, 0.18f, 0.12f, 0.05f},
    {0.7f, 0.2f, -0.1f, 0.05f},
    {0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0.12f, 0.1f, 0.06f, 0.03f},
};
const float g_SpeakerCrossTalkFilters[2][kSpeakerFilterTaps] = {
    {1.0f},
    {0, 0, 0, 0, 0, 0, 0, 0, -0.22f, -0.08f},
};

// ---- Building blocks -----------------------------------------------------------------------------

void CIirSection::Set(const double *B, const double *A, ULONG Order) {
    m_Order = Order;
    for (ULONG i = 0; i <= 4; ++i) {
        m_B[i] = i <= Order ? B[i] : 0.0;
        m_A[i] = i >= 1 && i <= Order ? A[i - 1] : 0.0;
    }
    Clear();
}

void CIirSection::Clear() {
    for (ULONG i = 0; i < 4; ++i) m_X[i] = m_Y[i] = 0.0;
}

void CIirSection::Run(PFLOAT Samples, ULONG Frames) {
    for (ULONG n = 0; n < Frames; ++n) {
        const double x = Samples[n];
        double y = m_B[0] * x;
        for (ULONG k = 1; k <= m_Order; ++k) y += m_B[k] * m_X[k - 1] - m_A[k] * m_Y[k - 1];
        for (ULONG k = m_Order - 1; k > 0; --k) {
            m_X[k] = m_X[k - 1];
            m_Y[k] = m_Y[k - 1];
        }
        m_X[0] = x;
        m_Y[0] = y;
        Samples[n] = float(y);
    }
}

void CLookAheadLimiter::Reset(ULONG Scale24) {
    m_Ceiling = Scale24 ? 0.85f * 8388608.0f : 0.85f * 32768.0f;
    RtlZeroMemory(m_Peaks, sizeof(m_Peaks));
    RtlZeroMemory(m_Work, sizeof(m_Work));
    m_Oldest = 0;
    m_Last = 0.0f;
    m_Mean = 1e-11;
}

void CLookAheadLimiter::Process(PFLOAT Left, PFLOAT Right, ULONG Frames) {
    if (Frames > kBlock) return;
    const ULONG channels = Right != NULL ? 2 : 1;
    const PFLOAT planes[2] = {Left, Right};
    // Each work line holds the last look-ahead samples of the previous call, then this call's.
    for (ULONG c = 0; c < channels; ++c) RtlCopyMemory(&m_Work[c][kLookAhead], planes[c], Frames * sizeof(float));
    for (ULONG i = 0; i < Frames; ++i) {
        float b = 0.0f;
        for (ULONG c = 0; c < channels; ++c) {
            for (ULONG k = i; k <= i + kLookAhead; ++k) {
                const float a = fabsf(m_Work[c][k]);
                if (a > b) b = a;
            }
        }
        const float entry = m_Last + (b - m_Last) * (b > m_Last ? 0.2f : 0.01f);
        m_Last = entry;
        m_Mean += (double(entry) - double(m_Peaks[m_Oldest])) / kLookAhead;
        if (m_Mean < 1e-11) m_Mean = 1e-11;
        m_Peaks[m_Oldest] = entry;
        m_Oldest = (m_Oldest + 1) % kLookAhead;
        const double gain = m_Mean > m_Ceiling ? m_Ceiling / m_Mean : 1.0;
        for (ULONG c = 0; c < channels; ++c) planes[c][i] = float(m_Work[c][i] * gain);
    }
    for (ULONG c = 0; c < channels; ++c) RtlMoveMemory(m_Work[c], &m_Work[c][Frames], kLookAhead * sizeof(float));
}

void CCentreStage::Init() {
    m_Marker = kCentreMarker;
    m_LimiterOn = 0;
    for (ULONG s = 0; s < 2; ++s) {
        m_VoiceLow[s].Set(kVoiceLowB, kVoiceLowA, 2);
        m_VoiceHigh[s].Set(kVoiceHighB, kVoiceHighA, 2);
        m_Gain[s] = 0.0f;
    }
    m_DcBlocker.Set(kDcBlockerB, kDcBlockerA, 2);
    m_Limiter.Reset(0);
    for (ULONG i = 0; i < 4; ++i) m_Measures[i] = m_LrFollowers[i] = m_CsFollowers[i] = 0.0f;
}

void CCentreStage::Process(PFLOAT Left, PFLOAT Right, PFLOAT Centre, float Amount, ULONG Frames) {
    if (m_Marker != kCentreMarker) Init();
    for (ULONG s = 0; s < 2; ++s) {
        const PFLOAT side = s ? Right : Left;
        m_VoiceLow[s].Run(side, Frames);
        m_VoiceHigh[s].Run(side, Frames);
    }
    float sums[4] = {0, 0, 0, 0};  // left, right, sum, difference
    for (ULONG n = 0; n < Frames; ++n) {
        sums[0] += fabsf(Left[n]);
        sums[1] += fabsf(Right[n]);
        sums[2] += fabsf(Left[n] + Right[n]);
        sums[3] += fabsf(Left[n] - Right[n]);
    }
    const float w = (sums[0] > 0 || sums[1] > 0 || sums[2] > 0 || sums[3] > 0) ? 0.2f : 0.05f;
    for (ULONG i = 0; i < 4; ++i) m_Measures[i] = w * sums[i] + (1 - w) * m_Measures[i];

    const float e = 1e-10f;
    const float q = (e + m_Measures[1]) / (e + m_Measures[0]);
    const float lr = m_Measures[0] < m_Measures[1] ? 1 / q - 1 : 1 - q;
    const float p = (e + m_Measures[3]) / (e + m_Measures[2]);
    float cs = m_Measures[2] < m_Measures[3] ? 1 / p - 1 : 1 - p;
    if (cs < 0) cs = 0;

    static const float kNew[4] = {0.002f, 0.008f, 0.025f, 0.25f};
    static const float kOld[4] = {0.998f, 0.992f, 0.975f, 0.75f};
    for (ULONG i = 0; i < 4; ++i) {
        m_LrFollowers[i] = kNew[i] * lr + kOld[i] * m_LrFollowers[i];
        m_CsFollowers[i] = kNew[i] * cs + kOld[i] * m_CsFollowers[i];
        if (m_CsFollowers[i] < 0) m_CsFollowers[i] = 0;
    }
    const float strength = fabsf(lr) > cs ? fabsf(lr) : cs;
    const ULONG pick = strength >= 0.95f ? 3 : strength >= 0.9f ? 2 : strength >= 0.65f ? 1 : 0;
    const float lrS = Clamp(m_LrFollowers[pick], -1, 1), csS = Clamp(m_CsFollowers[pick], 0, 1);
    for (ULONG i = 0; i < 4; ++i) {
        m_LrFollowers[i] = m_LrFollowers[pick];
        m_CsFollowers[i] = m_CsFollowers[pick];
    }

    // Corners (gL, gR) at cs 0 and 1, columns lr = -1, 0, 1.
    static const float kCorners[2][3][2] = {{{0.5f, 0.0f}, {0.5f, 0.5f}, {0.0f, 0.5f}},
                                            {{0.354f, 0.354f}, {0.707f, 0.707f}, {0.354f, 0.354f}}};
    const ULONG outer = lrS >= 0 ? 2 : 0;
    const float t = fabsf(lrS);
    float target[2];
    for (ULONG s = 0; s < 2; ++s) {
        const float atZero = kCorners[0][1][s] + t * (kCorners[0][outer][s] - kCorners[0][1][s]);
        const float atOne = kCorners[1][1][s] + t * (kCorners[1][outer][s] - kCorners[1][1][s]);
        target[s] = atZero + csS * (atOne - atZero);
    }
    for (ULONG n = 0; n < Frames; ++n) {
        m_Gain[0] = 0.9048374f * m_Gain[0] + 0.095162585f * target[0];
        m_Gain[1] = 0.9048374f * m_Gain[1] + 0.095162585f * target[1];
        m_Extract[n] = Amount * (m_Gain[0] * Left[n] + m_Gain[1] * Right[n]);
    }
    if (m_LimiterOn) {
        m_DcBlocker.Run(m_Extract, Frames);
        m_Limiter.Process(m_Extract, NULL, Frames);
    }
    for (ULONG n = 0; n < Frames; ++n) Centre[n] += m_Extract[n];
}

void CBassHarmonicsStage::Init() {
    m_Marker = kBassMarker;
    m_Scale24 = 1;
    m_LimiterOn = 1;
    for (ULONG s = 0; s < 2; ++s) {
        m_BassBand[s].Set(kBassBandB, kBassBandA, 4);
        m_WarmthLow[s].Set(kWarmthLowB, kWarmthLowA, 2);
        m_WarmthHigh[s].Set(kWarmthHighB, kWarmthHighA, 2);
        m_DcBlocker[s].Set(kDcBlockerB, kDcBlockerA, 2);
    }
    m_Limiter.Reset(m_Scale24);
    RtlZeroMemory(m_History, sizeof(m_History));
}

void CBassHarmonicsStage::Process(PFLOAT Left, PFLOAT Right, float Level, ULONG Frames) {
    if (m_Marker != kBassMarker) Init();
    const float full = m_Scale24 ? 8388608.0f : 32768.0f;
    for (ULONG s = 0; s < 2; ++s) {
        const PFLOAT side = s ? Right : Left;
        // The band lies after the 90 values of the previous call, so y sits kHistory before x.
        PFLOAT band = &m_Band[kHistory];
        RtlCopyMemory(m_Band, m_History[s], sizeof(m_History[s]));
        for (ULONG n = 0; n < Frames; ++n) band[n] = m_Warmth[n] = side[n] / full;
        m_BassBand[s].Run(band, Frames);
        RtlCopyMemory(m_History[s], &m_Band[Frames], sizeof(m_History[s]));
        m_WarmthLow[s].Run(m_Warmth, Frames);
        m_WarmthHigh[s].Run(m_Warmth, Frames);
        for (ULONG n = 0; n < Frames; ++n) {
            const float x = band[n], y = m_Band[n];
            const float h = x * x * x * x * x + x * x * x + y * y * y * y + y * y;
            side[n] += Level * full * (h + 0.5f * m_Warmth[n]);
        }
        if (m_LimiterOn) m_DcBlocker[s].Run(side, Frames);
    }
    if (m_LimiterOn) m_Limiter.Process(Left, Right, Frames);
}

// ---- Common frame --------------------------------------------------------------------------------

CBuiltinVirtualizerBase::CBuiltinVirtualizerBase(CEngineParams *Params)
    : m_Params(Params), m_Marker(0), m_LimiterOn(0), m_Limiter24(1), m_InputCount(5), m_Fill(0) {}

void CBuiltinVirtualizerBase::SetLimiter(ULONG On, ULONG Scale24) {
    m_LimiterOn = On;
    m_Limiter24 = Scale24;
    m_OutputLimiter.Reset(Scale24);
}

void CBuiltinVirtualizerBase::ResetCommon(ULONG Marker) {
    m_Marker = Marker;
    m_LimiterOn = 0;
    m_Limiter24 = 1;
    m_InputCount = 5;
    m_Fill = 0;
    RtlZeroMemory(m_Input, sizeof(m_Input));
    RtlZeroMemory(m_Output, sizeof(m_Output));
    m_Centre.Init();
    m_Bass.Init();
    m_OutputLimiter.Reset(m_Limiter24);
}

BOOLEAN CBuiltinVirtualizerBase::Gather(PFLOAT *Planes, ULONG Frames) {
    for (ULONG c = 0; c < kBuiltinInputs; ++c) RtlCopyMemory(&m_Input[c][m_Fill], Planes[c], Frames * sizeof(float));
    m_Fill += Frames;
    if (m_Fill < kBlock) return FALSE;
    m_Fill = 0;
    return TRUE;
}

void CBuiltinVirtualizerBase::Emit(PFLOAT *Planes, ULONG Frames) {
    RtlCopyMemory(Planes[0], &m_Output[0][m_Fill], Frames * sizeof(float));
    RtlCopyMemory(Planes[1], &m_Output[1][m_Fill], Frames * sizeof(float));
}

void CBuiltinVirtualizerBase::PrepareBlock(float MainGain, float LfeGain, ULONG CentreOn, float CentreAmount) {
    for (ULONG c = 0; c < 5; ++c) {
        for (ULONG n = 0; n < kBlock; ++n) m_Input[c][n] *= MainGain;
    }
    for (ULONG n = 0; n < kBlock; ++n) m_Input[5][n] *= LfeGain;

    const float amount = Clamp(CentreAmount, 0.0f, 2.0f);
    if (CentreOn && amount > 0) {
        for (ULONG n = 0; n < kBlock; ++n) {
            m_Scratch[0][n] = m_Input[0][n] + kVirtualizerHalfPower * m_Input[4][n];
            m_Scratch[1][n] = m_Input[1][n] + kVirtualizerHalfPower * m_Input[4][n];
        }
        m_Centre.Process(m_Scratch[0], m_Scratch[1], m_Input[4], amount, kBlock);
    }

    for (ULONG n = 0; n < kBlock; ++n) {
        m_Copy[0][n] = m_Input[0][n];
        m_Copy[1][n] = m_Input[1][n];
        m_Copy[2][n] = m_Input[2][n] + m_Input[6][n];
        m_Copy[3][n] = m_Input[3][n] + m_Input[7][n];
        m_Copy[4][n] = m_Input[4][n];
        m_Copy[5][n] = m_Input[5][n];
    }
    for (ULONG c = 0; c < 6; ++c) m_Copy[c][0] += kDenormalGuard;
}

void CBuiltinVirtualizerBase::FinishBlock(PFLOAT Left, PFLOAT Right, ULONG BassOn, float BassLevel) {
    if (m_LimiterOn) m_OutputLimiter.Process(Left, Right, kBlock);
    RtlCopyMemory(m_Output[0], Left, kBlock * sizeof(float));
    RtlCopyMemory(m_Output[1], Right, kBlock * sizeof(float));
    const float level = Clamp(BassLevel, 0.0f, 2.0f);
    if (BassOn && level != 0) m_Bass.Process(m_Output[0], m_Output[1], level, kBlock);
}

// ---- Headphones ----------------------------------------------------------------------------------

CBuiltinHeadphoneVirtualizer *CBuiltinHeadphoneVirtualizer::Create(CEngineParams *Params) {
    PAGED_CODE();
    if (Params == NULL) return NULL;
    CBuiltinHeadphoneVirtualizer *v = new (NonPagedPool, kBuiltinVirtualizerPoolTag) CBuiltinHeadphoneVirtualizer(Params);
    if (v == NULL) return NULL;
    if (!v->Reset()) {
        v->Destroy();
        return NULL;
    }
    return v;
}

void CBuiltinHeadphoneVirtualizer::Destroy() {
    delete this;
}

CBuiltinHeadphoneVirtualizer::CBuiltinHeadphoneVirtualizer(CEngineParams *Params)
    : CBuiltinVirtualizerBase(Params), m_Fft(NULL) {}

CBuiltinHeadphoneVirtualizer::~CBuiltinHeadphoneVirtualizer() {
    if (m_Fft != NULL) ippsFFTFree_C_32fc(m_Fft);
}

ULONG CBuiltinHeadphoneVirtualizer::Reset() {
    PAGED_CODE();
    if (m_Fft == NULL && ippsFFTInitAlloc_C_32fc(&m_Fft, 10, IPP_FFT_NODIV_BY_ANY, ippAlgHintAccurate) != ippStsNoErr) {
        m_Fft = NULL;
        return 0;
    }
    ResetCommon(kHeadphoneMarker);
    RtlZeroMemory(m_Previous, sizeof(m_Previous));
    RtlZeroMemory(m_Overlap, sizeof(m_Overlap));
    RtlZeroMemory(m_Diffusion, sizeof(m_Diffusion));
    for (ULONG e = 0; e < 2; ++e) m_DiffusionInput[e].Set(kDiffusionInputB, kDiffusionInputA, 2);

    // Ear responses two partitions long, each partition's spectrum kept.
    for (ULONG i = 0; i < kCoreInputs; ++i) {
        for (ULONG e = 0; e < 2; ++e) {
            const EarPath &path = kHeadphonePositions[i].Ears[e];
            for (ULONG part = 0; part < 2; ++part) {
                RtlZeroMemory(m_Time, sizeof(m_Time));
                if (part == 0) {
                    for (ULONG k = 0; k < path.Smear; ++k) m_Time[path.Delay + k].re = path.Gain / float(path.Smear);
                } else {
                    m_Time[kReflectionDelay - kBlock + (e == (i & 1) ? 0 : 7)].re = kReflectionGain;
                }
                ippsFFTFwd_CToC_32fc(m_Time, m_Freq, m_Fft, NULL);
                RtlCopyMemory(m_Spectra[i][e][part], m_Freq, kBins * sizeof(Ipp32fc));
            }
        }
    }
    return 1;
}

void CBuiltinHeadphoneVirtualizer::Process(PFLOAT *Planes, ULONG Frames) {
    if (m_Fft == NULL || Frames == 0 || Frames > kBlock || kBlock % Frames != 0) return;
    if (Gather(Planes, Frames)) RunBlock();
    Emit(Planes, Frames);
}

void CBuiltinHeadphoneVirtualizer::RunBlock() {
    const float mainGain = sqrtf(powf(10.0f, -0.3f)), lfeGain = sqrtf(powf(10.0f, -0.6f));
    PrepareBlock(mainGain, lfeGain, ULONG(m_Params->HeadphoneCentreOn), m_Params->HeadphoneCentreAmount);
    for (ULONG n = 0; n < kBlock; ++n) {
        m_Copy[0][n] += m_Copy[5][n];
        m_Copy[1][n] += m_Copy[5][n];
    }
    Convolve();
    Diffuse();
    FinishBlock(m_Scratch[0], m_Scratch[1], ULONG(m_Params->HeadphoneBassOn), m_Params->HeadphoneBassLevel);
}

void CBuiltinHeadphoneVirtualizer::Convolve() {
    for (ULONG i = 0; i < kCoreInputs; ++i) {
        for (ULONG n = 0; n < kFftSize; ++n) {
            m_Time[n].re = n < kBlock ? m_Copy[i][n] : 0.0f;
            m_Time[n].im = 0.0f;
        }
        ippsFFTFwd_CToC_32fc(m_Time, m_Freq, m_Fft, NULL);
        RtlCopyMemory(m_Current[i], m_Freq, kBins * sizeof(Ipp32fc));
    }
    for (ULONG e = 0; e < 2; ++e) {
        for (ULONG b = 0; b < kBins; ++b) {
            float re = 0.0f, im = 0.0f;
            for (ULONG i = 0; i < kCoreInputs; ++i) {
                const Ipp32fc x0 = m_Current[i][b], x1 = m_Previous[i][b];
                const Ipp32fc h0 = m_Spectra[i][e][0][b], h1 = m_Spectra[i][e][1][b];
                re += x0.re * h0.re - x0.im * h0.im + x1.re * h1.re - x1.im * h1.im;
                im += x0.re * h0.im + x0.im * h0.re + x1.re * h1.im + x1.im * h1.re;
            }
            m_Time[b].re = re;
            m_Time[b].im = im;
            if (b > 0 && b < kBins - 1) {
                m_Time[kFftSize - b].re = re;
                m_Time[kFftSize - b].im = -im;
            }
        }
        ippsFFTInv_CToC_32fc(m_Time, m_Freq, m_Fft, NULL);
        for (ULONG n = 0; n < kFftSize; ++n) m_Overlap[e][n] += m_Freq[n].re / float(kFftSize);
        RtlCopyMemory(m_Convolved[e], m_Overlap[e], kBlock * sizeof(float));
        RtlMoveMemory(m_Overlap[e], &m_Overlap[e][kBlock], kBlock * sizeof(float));
        RtlZeroMemory(&m_Overlap[e][kBlock], kBlock * sizeof(float));
    }
    RtlCopyMemory(m_Previous, m_Current, sizeof(m_Previous));
}

void CBuiltinHeadphoneVirtualizer::Diffuse() {
    constexpr ULONG kSub = 128;
    for (ULONG s = 0; s < kBlock / kSub; ++s) {
        for (ULONG e = 0; e < 2; ++e) {
            float *buf = m_Diffusion[e];
            ULONG start = 0;
            for (ULONG k = 0; k < 5; ++k) {
                const ULONG len = kDiffusionLengths[e][k];
                for (ULONG j = start; j < start + kSub; ++j) {
                    const float d = buf[j + len] * kDiffusionG1[k] + buf[j];
                    buf[j] = d;
                    buf[j + len] -= d * kDiffusionG2[k];
                }
                start += len;
            }
        }
        for (ULONG e = 0; e < 2; ++e) {
            const float *own = m_Diffusion[e], *other = m_Diffusion[1 - e];
            for (ULONG n = 0; n < kSub; ++n) {
                m_Scratch[e][s * kSub + n] = m_Convolved[e][s * kSub + n] +
                                             own[kDiffusionLength + kDiffusionKept - 1 - n] +
                                             kVirtualizerHalfPower * other[kDiffusionLength - 1 - n];
            }
        }
        for (ULONG e = 0; e < 2; ++e) {
            float *buf = m_Diffusion[e];
            // Index i moves to i + 128; the first departing samples land past the buffer's end.
            RtlMoveMemory(&buf[kSub], buf, (kDiffusionLength + kDiffusionKept - kSub) * sizeof(float));
            float feed[kSub];
            RtlCopyMemory(feed, &m_Convolved[e][s * kSub], sizeof(feed));
            m_DiffusionInput[e].Run(feed, kSub);
            for (ULONG n = 0; n < kSub; ++n) buf[kSub - 1 - n] = 0.2f * feed[n];
        }
    }
}

// ---- Loudspeakers --------------------------------------------------------------------------------

CBuiltinSpeakerVirtualizer *CBuiltinSpeakerVirtualizer::Create(CEngineParams *Params) {
    PAGED_CODE();
    if (Params == NULL) return NULL;
    CBuiltinSpeakerVirtualizer *v = new (NonPagedPool, kBuiltinVirtualizerPoolTag) CBuiltinSpeakerVirtualizer(Params);
    if (v == NULL) return NULL;
    v->Reset();
    return v;
}

void CBuiltinSpeakerVirtualizer::Destroy() {
    delete this;
}

CBuiltinSpeakerVirtualizer::CBuiltinSpeakerVirtualizer(CEngineParams *Params)
    : CBuiltinVirtualizerBase(Params), m_LfeIntoCentre(1), m_CrossTalk(1) {
    RtlCopyMemory(m_CrossTalkTables, g_SpeakerCrossTalkFilters, sizeof(m_CrossTalkTables));
}

ULONG CBuiltinSpeakerVirtualizer::Reset() {
    ResetCommon(kSpeakerMarker);
    m_LfeIntoCentre = 1;
    m_CrossTalk = 1;
    RtlZeroMemory(m_EarHistory, sizeof(m_EarHistory));
    RtlZeroMemory(m_CrossHistory, sizeof(m_CrossHistory));
    return 1;
}

void CBuiltinSpeakerVirtualizer::Process(PFLOAT *Planes, ULONG Frames) {
    if (Frames == 0 || Frames > kBlock || kBlock % Frames != 0) return;
    if (Gather(Planes, Frames)) RunBlock();
    Emit(Planes, Frames);
}

namespace {

// Out[n] += sum over taps of Filter[k] * x[n - k], x before the block taken from History (newest
// last); History then holds the block's last taps.
void Fir32(const float *Filter, const float *Input, float *History, float *Out) {
    constexpr ULONG T = kSpeakerFilterTaps;
    for (ULONG n = 0; n < kBlock; ++n) {
        float acc = 0.0f;
        for (ULONG k = 0; k < T; ++k) {
            const float x = n >= k ? Input[n - k] : History[T + n - k];
            acc += Filter[k] * x;
        }
        Out[n] += acc;
    }
}

void KeepHistory(const float *Input, float *History) {
    RtlCopyMemory(History, &Input[kBlock - kSpeakerFilterTaps], kSpeakerFilterTaps * sizeof(float));
}

}  // namespace

void CBuiltinSpeakerVirtualizer::RunBlock() {
    const float mainGain = sqrtf(powf(10.0f, -0.5f)), lfeGain = sqrtf(powf(10.0f, -0.8f));
    PrepareBlock(mainGain, lfeGain, ULONG(m_Params->SpeakerCentreOn), m_Params->SpeakerCentreAmount);

    const float w = m_Params->SpeakerSpread;
    for (ULONG n = 0; n < kBlock; ++n) {
        const float fl = m_Copy[0][n], fr = m_Copy[1][n];
        m_Copy[0][n] = fl * (1 - w);
        m_Copy[1][n] = fr * (1 - w);
        m_Copy[2][n] += w * fl;
        m_Copy[3][n] += w * fr;
        m_Copy[4][n] = kVirtualizerHalfPower * m_Copy[4][n] + (m_LfeIntoCentre ? kVirtualizerHalfPower * m_Copy[5][n] : 0.0f);
    }

    // Ear filters: front same, front opposite, rear same, rear opposite; mirrored between ears.
    float *left = m_Scratch[0], *right = m_Scratch[1];
    RtlCopyMemory(left, m_Copy[4], kBlock * sizeof(float));
    RtlCopyMemory(right, m_Copy[4], kBlock * sizeof(float));
    const float(*f)[kSpeakerFilterTaps] = g_SpeakerEarFilters;
    Fir32(f[0], m_Copy[0], m_EarHistory[0], left);
    Fir32(f[1], m_Copy[0], m_EarHistory[0], right);
    Fir32(f[1], m_Copy[1], m_EarHistory[1], left);
    Fir32(f[0], m_Copy[1], m_EarHistory[1], right);
    Fir32(f[2], m_Copy[2], m_EarHistory[2], left);
    Fir32(f[3], m_Copy[2], m_EarHistory[2], right);
    Fir32(f[3], m_Copy[3], m_EarHistory[3], left);
    Fir32(f[2], m_Copy[3], m_EarHistory[3], right);
    for (ULONG i = 0; i < 4; ++i) KeepHistory(m_Copy[i], m_EarHistory[i]);

    if (m_CrossTalk) {
        // The accumulators move to the copies' first two rows, whose filters are done.
        RtlCopyMemory(m_Copy[0], left, kBlock * sizeof(float));
        RtlCopyMemory(m_Copy[1], right, kBlock * sizeof(float));
        RtlZeroMemory(left, kBlock * sizeof(float));
        RtlZeroMemory(right, kBlock * sizeof(float));
        Fir32(m_CrossTalkTables[0], m_Copy[0], m_CrossHistory[0], left);
        Fir32(m_CrossTalkTables[1], m_Copy[1], m_CrossHistory[1], left);
        Fir32(m_CrossTalkTables[0], m_Copy[1], m_CrossHistory[1], right);
        Fir32(m_CrossTalkTables[1], m_Copy[0], m_CrossHistory[0], right);
        KeepHistory(m_Copy[0], m_CrossHistory[0]);
        KeepHistory(m_Copy[1], m_CrossHistory[1]);
    }
    FinishBlock(left, right, ULONG(m_Params->SpeakerBassOn), m_Params->SpeakerBassLevel);
}

// ---- The output stream's calls -------------------------------------------------------------------

void ProcessBuiltinHeadphone(CBuiltinHeadphoneVirtualizer *Virtualizer, PFLOAT *Planes, ULONG Frames) {
    Virtualizer->Process(Planes, Frames);
}

void ProcessBuiltinSpeaker(CBuiltinSpeakerVirtualizer *Virtualizer, PFLOAT *Planes, ULONG Frames) {
    Virtualizer->Process(Planes, Frames);
}

void DestroyBuiltinVirtualizers(CEngineParams *Params) {
    PAGED_CODE();
    if (Params->BuiltinHeadphone != NULL) Params->BuiltinHeadphone->Destroy();
    if (Params->BuiltinSpeaker != NULL) Params->BuiltinSpeaker->Destroy();
    Params->BuiltinHeadphone = NULL;
    Params->BuiltinSpeaker = NULL;
    Params->BuiltinHeadphoneEnable = 0;
    Params->BuiltinSpeakerEnable = 0;
}
