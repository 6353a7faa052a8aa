// The two virtualisers whose filters are built into the driver: eight channels to headphones
// (frequency-domain convolution with built-in ear spectra and a diffusion tail) and eight channels
// to a pair of loudspeakers (32-tap ear filters and cross-talk cancellation). Both gather render
// blocks into 512-frame blocks and write the front pair; the output trails the input by 512 minus
// the render block. They are made on the first switch-on through the effects filter's interfaces
// and live until the filter goes.
#pragma once
#include <wdm.h>

#include <ipps.h>

class CEngineParams;

constexpr ULONG kBuiltinBlockFrames = 512;
constexpr ULONG kBuiltinInputs = 8;
constexpr ULONG kSpeakerFilterTaps = 32;

// The loudspeaker ear filters: front same side, front opposite side, rear same side, rear opposite.
extern const float g_SpeakerEarFilters[4][kSpeakerFilterTaps];
// The cross-talk canceller: A on its own side, B on the other.
extern const float g_SpeakerCrossTalkFilters[2][kSpeakerFilterTaps];

// y[n] = b0 x[n] + .. + bN x[n-N] - a1 y[n-1] - .. - aN y[n-N], order 2 or 4, state kept across calls.
class CIirSection {
public:
    void Set(const double *B, const double *A, ULONG Order);
    void Clear();
    void Run(PFLOAT Samples, ULONG Frames);

private:
    double m_B[5];
    double m_A[5];
    double m_X[4];
    double m_Y[4];
    ULONG m_Order;
};

// Peak limiter with 32 samples of look-ahead: the output trails the input by 32 samples and, once
// a level has lasted the look-ahead, stays within 0.85 of full scale (16-bit or 24-bit scale).
class CLookAheadLimiter {
public:
    static constexpr ULONG kLookAhead = 32;

    void Reset(ULONG Scale24);
    float Ceiling() const { return m_Ceiling; }
    // Right may be null (one channel). Frames up to 512.
    void Process(PFLOAT Left, PFLOAT Right, ULONG Frames);

private:
    float m_Ceiling;
    float m_Peaks[kLookAhead];
    ULONG m_Oldest;
    float m_Last;
    double m_Mean;
    float m_Work[2][kBuiltinBlockFrames + kLookAhead];
};

// Pulls a centre out of the correlated part of a left/right pair, steered by their balance.
class CCentreStage {
public:
    void Init();
    // Left and right are filtered in place; Amount times the extracted centre is added to Centre.
    void Process(PFLOAT Left, PFLOAT Right, PFLOAT Centre, float Amount, ULONG Frames);

private:
    ULONG m_Marker;
    ULONG m_LimiterOn;
    CIirSection m_VoiceLow[2];
    CIirSection m_VoiceHigh[2];
    CIirSection m_DcBlocker;
    CLookAheadLimiter m_Limiter;
    float m_Measures[4];
    float m_LrFollowers[4];
    float m_CsFollowers[4];
    float m_Gain[2];
    float m_Extract[kBuiltinBlockFrames];
};

// Adds bass harmonics and warmth to both sides.
class CBassHarmonicsStage {
public:
    static constexpr ULONG kHistory = 90;

    void Init();
    void Process(PFLOAT Left, PFLOAT Right, float Level, ULONG Frames);

private:
    ULONG m_Marker;
    ULONG m_Scale24;
    ULONG m_LimiterOn;
    CIirSection m_BassBand[2];
    CIirSection m_WarmthLow[2];
    CIirSection m_WarmthHigh[2];
    CIirSection m_DcBlocker[2];
    CLookAheadLimiter m_Limiter;
    float m_History[2][kHistory];
    float m_Band[kBuiltinBlockFrames + kHistory];
    float m_Warmth[kBuiltinBlockFrames];
};

// What both virtualisers share: the gathering of render blocks and the mode flags.
class CBuiltinVirtualizerBase {
public:
    // Mode flags no interface reaches; after Reset the limiter is off at 24-bit scale.
    void SetLimiter(ULONG On, ULONG Scale24);

protected:
    explicit CBuiltinVirtualizerBase(CEngineParams *Params);
    void ResetCommon(ULONG Marker);
    // Copies the planes in; TRUE when a 512-frame block is complete.
    BOOLEAN Gather(PFLOAT *Planes, ULONG Frames);
    void Emit(PFLOAT *Planes, ULONG Frames);
    // Input gain (front, rear and centre; LFE), the centre stage and the copies of step three.
    void PrepareBlock(float MainGain, float LfeGain, ULONG CentreOn, float CentreAmount);
    void FinishBlock(PFLOAT Left, PFLOAT Right, ULONG BassOn, float BassLevel);

    CEngineParams *m_Params;  // borrowed: the filter's, which owns this object
    ULONG m_Marker;
    ULONG m_LimiterOn;
    ULONG m_Limiter24;
    ULONG m_InputCount;
    ULONG m_Fill;
    float m_Input[kBuiltinInputs][kBuiltinBlockFrames];
    float m_Output[2][kBuiltinBlockFrames];
    // Copies: front left, front right, rear left + side left, rear right + side right, centre, LFE.
    float m_Copy[6][kBuiltinBlockFrames];
    float m_Scratch[2][kBuiltinBlockFrames];
    CCentreStage m_Centre;
    CBassHarmonicsStage m_Bass;
    CLookAheadLimiter m_OutputLimiter;
};

class CBuiltinHeadphoneVirtualizer final : public CBuiltinVirtualizerBase {
public:
    static constexpr ULONG kFftSize = 1024;
    static constexpr ULONG kBins = kFftSize / 2 + 1;
    static constexpr ULONG kCoreInputs = 5;
    static constexpr ULONG kDiffusionLength = 2048;
    static constexpr ULONG kDiffusionKept = 20;

    // PASSIVE_LEVEL. Made and reset; null without memory or a transform.
    static CBuiltinHeadphoneVirtualizer *Create(CEngineParams *Params);
    void Destroy();

    explicit CBuiltinHeadphoneVirtualizer(CEngineParams *Params);
    CBuiltinHeadphoneVirtualizer(const CBuiltinHeadphoneVirtualizer &) = delete;
    CBuiltinHeadphoneVirtualizer &operator=(const CBuiltinHeadphoneVirtualizer &) = delete;

    // PASSIVE_LEVEL. 1 once state, tables and transform are in place, else 0.
    ULONG Reset();
    // DISPATCH_LEVEL. Frames must divide 512; other counts leave the planes alone.
    void Process(PFLOAT *Planes, ULONG Frames);

private:
    ~CBuiltinHeadphoneVirtualizer();
    void RunBlock();
    void Convolve();
    void Diffuse();

    IppsFFTSpec_C_32fc *m_Fft;
    // [input][ear][partition][bin]
    Ipp32fc m_Spectra[kCoreInputs][2][2][kBins];
    Ipp32fc m_Previous[kCoreInputs][kBins];
    Ipp32fc m_Current[kCoreInputs][kBins];
    Ipp32fc m_Time[kFftSize];
    Ipp32fc m_Freq[kFftSize];
    float m_Overlap[2][kFftSize];
    float m_Convolved[2][kBuiltinBlockFrames];
    float m_Diffusion[2][kDiffusionLength + kDiffusionKept];
    CIirSection m_DiffusionInput[2];
};

class CBuiltinSpeakerVirtualizer final : public CBuiltinVirtualizerBase {
public:
    static CBuiltinSpeakerVirtualizer *Create(CEngineParams *Params);
    void Destroy();

    explicit CBuiltinSpeakerVirtualizer(CEngineParams *Params);
    CBuiltinSpeakerVirtualizer(const CBuiltinSpeakerVirtualizer &) = delete;
    CBuiltinSpeakerVirtualizer &operator=(const CBuiltinSpeakerVirtualizer &) = delete;

    ULONG Reset();
    void Process(PFLOAT *Planes, ULONG Frames);

private:
    ~CBuiltinSpeakerVirtualizer() = default;
    void RunBlock();

    ULONG m_LfeIntoCentre;
    ULONG m_CrossTalk;
    float m_CrossTalkTables[2][kSpeakerFilterTaps];
    // Input history of the ear filters (four inputs) and of the cross-talk paths (two).
    float m_EarHistory[4][kSpeakerFilterTaps];
    float m_CrossHistory[2][kSpeakerFilterTaps];
};

// The output stream's calls (DISPATCH_LEVEL).
void ProcessBuiltinHeadphone(CBuiltinHeadphoneVirtualizer *Virtualizer, PFLOAT *Planes, ULONG Frames);
void ProcessBuiltinSpeaker(CBuiltinSpeakerVirtualizer *Virtualizer, PFLOAT *Planes, ULONG Frames);
// PASSIVE_LEVEL. Frees both objects of the parameter block (the filter's engine goes).
void DestroyBuiltinVirtualizers(CEngineParams *Params);
