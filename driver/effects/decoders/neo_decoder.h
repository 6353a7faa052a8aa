// The Neo decoder: the stereo mix spread over five or seven loudspeakers in the frequency domain.
// Each input channel is split into 32 sub-bands by a cosine-modulated filterbank; the sub-bands
// form 13 band groups, each steered by its own left/right and front/back measure, smoothed at one
// of four speeds, through a 2-in, 6-out matrix interpolated from a 3 x 3 grid; the matrixed
// sub-bands are synthesised into each output, and a dimension control then trades level between
// the front and the rear.
//
// Made and destroyed at PASSIVE_LEVEL (one allocation, nothing else held); the setters and
// Process run on the render path at DISPATCH_LEVEL and neither allocate nor wait.
#pragma once
#include <wdm.h>

#include "aligned_pool.h"
#include "neo_decoder_tables.h"
#include "upmix_decoder_stages.h"

class IEngineOwner;

constexpr ULONG kNeoBlockFrames = 128;
constexpr ULONG kNeoStepFrames = 32;
// Analysis followed by synthesis: the delay of a sub-band passed unchanged.
constexpr ULONG kNeoFilterbankDelay = 480;

// The unnormalised type-IV DCT of 32 points, through a 16-point complex FFT.
struct NeoCosineTransform {
    double PreCos[16], PreSin[16];    // exp(-i pi (4n + 1) / 128)
    double PostCos[16], PostSin[16];  // exp(-i pi k / 32)
    double TwiddleCos[8], TwiddleSin[8];
    UCHAR BitReverse[16];

    // PASSIVE_LEVEL or the render path: the tables from sin and cos.
    void Build();
    // Out[k] = sum over n of In[n] cos(pi (2k + 1)(2n + 1) / 128). In and Out may not overlap.
    void Run(const double *In, double *Out) const;
};

class CNeoDecoder final : public INeoDecoderStage {
public:
    // The record starts zero-filled.
    static void *operator new(size_t Size) noexcept;
    static void operator delete(void *Block) noexcept { AlignedPoolFree(Block); }

    // PASSIVE_LEVEL. A decoder for 5 or 7 output channels (3, 4 and 6 also work), not configured
    // until its first SetMode with a mode other than 0; null when it cannot be allocated.
    static INeoDecoderStage *Create(IEngineOwner *Filter, ULONG OutputChannels, ULONG Rate);

    CNeoDecoder(IEngineOwner *Filter, ULONG OutputChannels, ULONG Rate);

    void Destroy() override;
    void SetCentreGain(float Gain) override;
    // A mode other than the current one resets the decoder (histories, levels, steering).
    void SetMode(ULONG Mode) override;
    // 0 (front moved to the rear) .. 7 (neutral) .. 14 (rear moved to the front); above 14 is 14.
    void SetDimension(ULONG Dimension) override;
    // One 128-frame block in place: Inputs[0], Inputs[1] in; L, R, Ls, Rs, centre, Lb, Rb out by
    // the output channel count (Lb and Rb only with more than five), the LFE untouched. Before the
    // decoder is configured the front pair passes and the other outputs are silent.
    void Process(PFLOAT *Inputs, PFLOAT *Outputs) override;

    BOOLEAN Configured() const { return m_Configured != 0; }
    ULONG Mode() const { return m_Mode; }
    ULONG Dimension() const { return m_Dimension; }

private:
    enum : ULONG { kLeft = 0, kRight = 1, kSum = 2, kDifference = 3, kLevels = 4 };
    // Synthesis states: L, R, centre, Ls, Rs, Lb, Rb.
    enum : ULONG { kOutL, kOutR, kOutCentre, kOutLs, kOutRs, kOutLb, kOutRb, kOutputs };
    static constexpr ULONG kHistory = kNeoWindowTaps + kNeoStepFrames;
    static constexpr ULONG kTransforms = kNeoWindowTaps / kNeoStepFrames;

    struct SynthesisState {
        double Transforms[kTransforms][kNeoSubbands];  // a ring, m_Newest the latest
        double Accumulator[2 * kNeoStepFrames];
    };

    void Configure(ULONG Mode);
    void BuildCosineTables();
    void ProcessSubBlock(const float *Left, const float *Right, PFLOAT *Outputs, ULONG Offset);
    void Analyze(const double *History, double *Subbands);
    void Synthesize(SynthesisState *State, const double *Subbands, PFLOAT Out, double Scale, double *Raw);
    void Exchange(PFLOAT *Outputs, ULONG Offset);
    void MeasureWideband(const float *Left, const float *Right);
    void MeasureGroups(const double *Left, const double *Right);
    void DetectDominance();
    void SmoothAndChoose(double *ChosenLr, double *ChosenFb);
    void Interpolate(double Lr, double Fb, double *Coefficients) const;

    IEngineOwner *m_Filter;
    double m_Scratch[kNeoWindowTaps];
    ULONG m_Configured;
    ULONG m_SampleRate;
    ULONG m_OutputChannels;
    ULONG m_Mode;
    ULONG m_Dimension;
    float m_EffectiveCentreGain;
    float m_CentreGain;
    float m_DimensionKeep, m_DimensionMove, m_DimensionSplit;

    double m_GroupAlpha[kNeoGroups], m_GroupBeta[kNeoGroups];
    double m_SpeedAlpha[kNeoSpeeds], m_SpeedBeta[kNeoSpeeds];
    ULONG m_GroupSize[kNeoGroups];
    double m_Thresholds[3][kNeoGroups];

    LONG m_Flags[2][80];
    LONG m_FlagPosition;
    LONG m_Steady;

    double m_FirstLevels[kLevels][kNeoGroups];
    double m_SecondLevels[kLevels][kNeoGroups];
    double m_RawLr[kNeoGroups], m_RawFb[kNeoGroups];
    double m_SpeedLr[kNeoSpeeds][kNeoGroups], m_SpeedFb[kNeoSpeeds][kNeoGroups];

    double m_Grid[kNeoGridNodes][kNeoCoefficients];
    NeoCosineTransform m_Transform;
    double m_Wideband[kLevels];
    double m_WidebandLr, m_WidebandFb;
    // The first-stage largest and second largest left and right groups of this step.
    ULONG m_LargestLeft[2], m_LargestRight[2];

    double m_History[2][kHistory];
    SynthesisState m_Synthesis[kOutputs];
    ULONG m_Newest;
    double m_RawCentre[kNeoStepFrames];
};
