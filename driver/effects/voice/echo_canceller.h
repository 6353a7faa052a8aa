// Acoustic echo canceller of the capture path. A capture block is 16-bit stereo at 48 kHz with the
// far-end reference in channel 0 and the microphone in channel 1; the canceller works at 16 kHz
// (normalised LMS filter with correlation-controlled adaptation and optional suppression gains)
// and returns the processed microphone in channel 0 and the band-limited microphone in channel 1.
//
// The owner allocates the state block zero-filled and calls Allocate once. Configure may be called
// from the control side at any time, also while a block is being processed: it only validates and
// posts the parameter set under the state's spin lock, and Process takes a posted set at the start
// of its next block. Process calls for one canceller come one at a time.
#pragma once
#include <wdm.h>

// The "AEC" settings value and the echo-cancel property item, 40 bytes little-endian.
struct AecRecord {
    ULONG Bypass;
    ULONG KeepChannels;
    ULONG Enabled;
    float Reserved;
    float DelayMargin;
    float EchoTail;
    float LagSpan;
    float CorrWindow;
    ULONG Options;
    ULONG ReferenceDelay;
};
static_assert(sizeof(AecRecord) == 40, "AecRecord is the 40-byte settings value");

constexpr AecRecord kAecRecordDefaults = {0, 0, 0, 0.0f, 5.0f, 32.0f, 2.5f, 64.0f, 0x0400000F, 0};

// options bits
constexpr ULONG kAecOptionAPosterioriError = 0x00000001;
constexpr ULONG kAecOptionEchoCoherenceGain = 0x00000002;
constexpr ULONG kAecOptionNearCoherenceGain = 0x00000004;
constexpr ULONG kAecOptionLimiter = 0x00000008;
constexpr ULONG kAecOptionFarRatioGainShift = 4;
constexpr ULONG kAecOptionNearRatioGainShift = 6;
constexpr ULONG kAecOptionOutputGainShift = 8;
constexpr ULONG kAecOptionLimiterThresholdShift = 16;

constexpr ULONG kAecPoolTag = ' CEA';  // "AEC "
constexpr ULONG kAecMaxFrames = 8192;  // 48 kHz frames one pass of Process handles
constexpr ULONG kAecMaxTaps = 2048;
constexpr ULONG kAecMaxReferenceDelay = 50;  // ms, 16 samples at 16 kHz each
constexpr ULONG kAecDelayLine = kAecMaxReferenceDelay * 16;
constexpr ULONG kAecMaxWindow = 512;  // correlation window, detector samples
constexpr ULONG kAecMaxLags = 401;
constexpr ULONG kAecMaxGroups = (kAecMaxFrames + 2) / 3;  // 16 kHz samples per pass
constexpr ULONG kAecRateHistory = 70;                     // 48 kHz inputs behind the newest
constexpr ULONG kAecInterpolatorHistory = 22;             // 16 kHz samples behind the newest
constexpr ULONG kAecHighPassHistory = 200;

// A window of the last Length samples in time order, oldest first. Every sample is stored twice
// (at its slot and Length further on), so the window is one contiguous run starting at Write.
struct AecSampleRing {
    PFLOAT Data;  // 2 x Capacity
    ULONG Capacity;
    ULONG Length;
    ULONG Write;  // the slot of the next sample, which holds the oldest one

    void Reset(ULONG NewLength);
    void Put(float Sample) {
        Data[Write] = Sample;
        Data[Write + Length] = Sample;
        Write = Write + 1 == Length ? 0 : Write + 1;
    }
    const float *Window() const { return Data + Write; }
    // Age 0 is the newest sample.
    float Older(ULONG Age) const { return Data[Write + Length - 1 - Age]; }
};

struct AecBandPass {
    float W1, W2, V1, V2;
    float Run(float x);
};

// The derived parameter set that Configure posts and Process takes.
struct AecConfiguration {
    ULONG Taps;    // N at 16 kHz
    float Mu;      // 0.58 / N
    ULONG Window;  // L, detector samples
    ULONG Lags;    // D, lags 0 .. D-1
    ULONG Options;
    float OutputGain;
    float LimiterThreshold;  // 16-bit units / 32768
};

struct CEchoCanceller {
    KSPIN_LOCK Lock;
    ULONG SampleRate;
    AecConfiguration Posted;  // under Lock
    BOOLEAN PostedValid;      // under Lock
    BOOLEAN Configured;       // a parameter set has been taken by Process

    AecConfiguration Config;

    AecSampleRing History;  // pre-emphasised reference for the adaptive filter
    AecSampleRing CorrReference;
    AecSampleRing CorrMicrophone;
    AecSampleRing CorrResidual;
    PFLOAT Coefficients;  // in window order: Coefficients[Taps-1] weighs the newest sample
    // The next sample's filter output but for its newest sample's product: the four chains of
    // lanes when the taps fill whole blocks, else the running sum.
    float NextChains[16];
    float NextPartial;
    double *Accumulators;  // per lag: mic sum, mic abs sum, residual sum, residual abs sum
    double MicResidualSum;
    double MicResidualAbsSum;

    float RhoNear;
    float RhoEcho;
    BOOLEAN Correlated;
    float CoherenceGain;

    float PeakSlow;
    float PeakFast;
    float PeakFloor;
    BOOLEAN FarEndActive;
    float PowerFar;
    float PowerNear;
    float PowerError;
    float Normaliser;
    BOOLEAN StartUp;
    ULONG StartUpCount;
    ULONG AdaptationCount;
    ULONG DetectorCount;
    ULONG DivergenceCount;

    float ReferencePrevious;
    float MicrophonePrevious;
    float OutputPrevious;
    AecBandPass BandReference;
    AecBandPass BandMicrophone;
    AecBandPass BandResidual;
    float LimiterPeak;

    // Rate conversion. Each buffer keeps its filter history in front of the new samples.
    ULONG PhaseOffset;       // where the next group of three starts, behind two kept frames
    PFLOAT Input[2];         // kAecRateHistory + kAecMaxFrames, 48 kHz
    PFLOAT Output[2];        // 2 + kAecMaxFrames, 48 kHz: two frames kept for the next pass
    PFLOAT Decimated[2];     // kAecHighPassHistory + kAecMaxGroups
    PFLOAT DelayLine;        // kAecDelayLine + kAecMaxGroups, high-passed reference
    PFLOAT Interpolated[2];  // kAecInterpolatorHistory + kAecMaxGroups: output, microphone

    // PASSIVE_LEVEL. Returns -1 as soon as an allocation fails (Free then releases the rest), else 0.
    static int Allocate(CEchoCanceller *State);
    // Up to DISPATCH_LEVEL. Returns -2 and posts nothing when a value is out of range.
    static int Configure(CEchoCanceller *State, ULONG SampleRate, float Reserved, float DelayMargin, float EchoTail,
                         float LagSpan, float CorrWindow, ULONG Options);
    // Up to DISPATCH_LEVEL, capture path. In place; returns 0. Until a parameter set has been
    // taken the block stays as it is.
    static int Process(CEchoCanceller *State, PSHORT Block, ULONG Frames, ULONG ReferenceDelay);
    // PASSIVE_LEVEL, with no Process running.
    static void Free(CEchoCanceller *State);

private:
    void Apply(const AecConfiguration &Next);
    void ProcessPass(PSHORT Block, ULONG Frames, ULONG Delay);
    float Cancel(float Reference, float Microphone);
    template <bool Update, bool Posterior>
    float FilterPass(const float *x, float Scale);
    void ClearNextEstimate();
    void Detect(float Reference, float Microphone, float Residual);
};
