// The canceller at 16 kHz: decimate both channels by 3, high-pass, pre-emphasise, cancel with a
// normalised LMS filter that adapts only while the far end talks and the microphone is coherent
// with it, shape the residual, de-emphasise and interpolate back to 48 kHz.
#include "echo_canceller.h"

#include <math.h>

#include "echo_canceller_tables.h"
#include "vector_lanes.h"

namespace {

constexpr float kSampleScale = 32768.0f;
constexpr float kDenormalOffset = 1e-12f;
constexpr float kEmphasis = 0.95f;
constexpr float kPowerStart = 9.1552734e-05f;
constexpr float kNormaliserFloor = 2.9802322e-06f;
constexpr float kCoherenceSmoothing = 0.03125f;
constexpr float kCoherenceFloor = 1e-5f;
constexpr ULONG kDetectorPeriod = 8;
constexpr ULONG kDivergencePeriod = 256;
constexpr ULONG kStartUpSamples = 8192;
constexpr ULONG kReferenceRing = kAecMaxTaps;
constexpr ULONG kCorrelationReferenceRing = kAecMaxWindow + kAecMaxLags - 1;
constexpr ULONG kCorrelationRing = kAecMaxWindow;
constexpr int kRateCentre = kAecRateTaps / 2;
constexpr int kHighPassCentre = kAecHighPassTaps / 2;
constexpr int kInterpolatorTaps = 23;  // per phase

// Band-pass 300 .. 1000 Hz at 16 kHz for the detector.
constexpr float K[11] = {-0.88430506f, 1.7661256f,   1.0f, -1.3143854f, 1.0f, -0.9552817f,
                         1.9387305f,   0.060329344f, 1.0f, -1.9973409f, 1.0f};

PFLOAT AllocateFloats(ULONG Count) {
    PFLOAT p = static_cast<PFLOAT>(ExAllocatePoolWithTag(NonPagedPool, Count * sizeof(float), kAecPoolTag));
    if (p) RtlZeroMemory(p, Count * sizeof(float));
    return p;
}

template <typename T>
void Release(T *&p) {
    if (p) ExFreePoolWithTag(p, kAecPoolTag);
    p = nullptr;
}

bool InRange(float Value, float Low, float High) {
    return Value >= Low && Value <= High;
}
bool PositiveUpTo(float Value, float High) {
    return Value > 0.0f && Value <= High;
}

// The adaptive filter's output over a window is summed in four chains of four lanes over blocks
// of 16 taps; the chains are added pairwise, then the lanes pairwise, then the taps past the last
// block one by one. Every pass over the coefficients keeps to that order, so where a pass is
// split or fused the sums stay what one plain pass would give.
constexpr ULONG kBlockTaps = 16;

inline float ReduceChains(const FloatLanes *Chains) {
    const FloatLanes s = (Chains[0] + Chains[1]) + (Chains[2] + Chains[3]);
    return (s[0] + s[1]) + (s[2] + s[3]);
}

// Symmetric FIR: Taps[k] == Taps[Count-1-k]; x points at the oldest of Count inputs.
inline float SymmetricFir(const float *Taps, int Count, const float *x) {
    int centre = Count / 2;
    float s = Taps[centre] * x[centre];
    for (int k = 0; k < centre; ++k) s += Taps[k] * (x[k] + x[Count - 1 - k]);
    return s;
}

// The same for four outputs in a row: lane l takes the Count inputs from x + l on.
inline FloatLanes SymmetricFirLanes(const float *Taps, int Count, const float *x) {
    int centre = Count / 2;
    FloatLanes s = BroadcastLanes(Taps[centre]) * LoadLanes(x + centre);
    for (int k = 0; k < centre; ++k) s += BroadcastLanes(Taps[k]) * (LoadLanes(x + k) + LoadLanes(x + Count - 1 - k));
    return s;
}

// Outputs 0 .. Outputs - 1 of the symmetric FIR over x (output g from x + g on): eight lanes at a
// time where the processor has them, then four, then one; every lane sums as SymmetricFir does.
void SymmetricFirRun(const float *Taps, int Count, const float *x, ULONG Outputs, PFLOAT Out, ULONG First);

WIDE_LANES_TARGET void SymmetricFirWide(const float *Taps, int Count, const float *x, ULONG Outputs, PFLOAT Out) {
    const int centre = Count / 2;
    ULONG g = 0;
    for (; g + 8 <= Outputs; g += 8) {
        const float *at = x + g;
        WideFloatLanes s, a, b;
        __builtin_memcpy(&a, at + centre, sizeof(a));
        s = Taps[centre] * a;
        for (int k = 0; k < centre; ++k) {
            __builtin_memcpy(&a, at + k, sizeof(a));
            __builtin_memcpy(&b, at + Count - 1 - k, sizeof(b));
            s += Taps[k] * (a + b);
        }
        __builtin_memcpy(Out + g, &s, sizeof(s));
    }
    LeaveWideLanes();
    SymmetricFirRun(Taps, Count, x, Outputs, Out, g);
}

void SymmetricFirRun(const float *Taps, int Count, const float *x, ULONG Outputs, PFLOAT Out, ULONG First) {
    ULONG g = First;
    for (; g + 4 <= Outputs; g += 4) StoreLanes(Out + g, SymmetricFirLanes(Taps, Count, x + g));
    for (; g < Outputs; ++g) Out[g] = SymmetricFir(Taps, Count, x + g);
}

void SymmetricFirBlock(const float *Taps, int Count, const float *x, ULONG Outputs, PFLOAT Out) {
    if (WideLanesAvailable())
        SymmetricFirWide(Taps, Count, x, Outputs, Out);
    else
        SymmetricFirRun(Taps, Count, x, Outputs, Out, 0);
}

// The decimators' outputs lie three inputs apart: a piece of them at a time, the inputs are dealt
// into their three phases so that four outputs in a row read each phase in a row.
constexpr ULONG kDecimatePiece = 64;

// Out[g] = SymmetricFir over the kAecRateTaps inputs from In + 3g, for Count outputs.
void Decimate(const float *In, ULONG Count, float *Out) {
    static_assert(kAecRateTaps % 3 == 2, "the last input of an output falls in phase 1");
    constexpr int kReach = kAecRateTaps / 3 + 1;
    float phase[3][kDecimatePiece + kReach];
    for (ULONG done = 0; done < Count; done += kDecimatePiece) {
        const ULONG n = Count - done < kDecimatePiece ? Count - done : kDecimatePiece;
        const float *in = In + 3 * done;
        // The last output reads up to input 3 (n - 1) + kAecRateTaps - 1, which is phase 1.
        for (ULONG m = 0; m < n + kReach - 1; ++m) {
            phase[0][m] = in[3 * m];
            phase[1][m] = in[3 * m + 1];
            if (m + 1 < n + kReach - 1) phase[2][m] = in[3 * m + 2];
        }
        // Tap k reads phase k % 3 at k / 3; its mirror 70 - k reads phase (1 - k) mod 3.
        static_assert(kAecRateTaps == 71, "the phases below are those of 71 taps");
        const float *t = kAecRateFilter;
        const float *p0 = phase[0], *p1 = phase[1], *p2 = phase[2];
        ULONG g = 0;
        for (; g + 4 <= n; g += 4) {
            FloatLanes s = BroadcastLanes(t[35]) * LoadLanes(p2 + g + 11);
            for (ULONG j = 0; j < 11; ++j) {
                s += BroadcastLanes(t[3 * j]) * (LoadLanes(p0 + g + j) + LoadLanes(p1 + g + 23 - j));
                s += BroadcastLanes(t[3 * j + 1]) * (LoadLanes(p1 + g + j) + LoadLanes(p0 + g + 23 - j));
                s += BroadcastLanes(t[3 * j + 2]) * (LoadLanes(p2 + g + j) + LoadLanes(p2 + g + 22 - j));
            }
            s += BroadcastLanes(t[33]) * (LoadLanes(p0 + g + 11) + LoadLanes(p1 + g + 12));
            s += BroadcastLanes(t[34]) * (LoadLanes(p1 + g + 11) + LoadLanes(p0 + g + 12));
            StoreLanes(Out + done + g, s);
        }
        for (; g < n; ++g) Out[done + g] = SymmetricFir(kAecRateFilter, kAecRateTaps, in + 3 * g);
    }
}

SHORT ToSample(float v) {
    if (v >= 32767.0f) return 32767;
    if (v <= -32768.0f) return -32768;
    return SHORT(v);  // toward zero
}

}  // namespace

void AecSampleRing::Reset(ULONG NewLength) {
    Length = NewLength <= Capacity ? NewLength : Capacity;
    RtlZeroMemory(Data, 2 * Capacity * sizeof(float));
    Write = Length - 1;
}

float AecBandPass::Run(float x) {
    float w = x + K[1] * W1 + K[0] * W2;
    float y = K[4] * w + K[3] * W1 + K[2] * W2;
    W2 = W1;
    W1 = w;
    float v = K[7] * y + K[6] * V1 + K[5] * V2;
    float out = K[10] * v + K[9] * V1 + K[8] * V2;
    V2 = V1;
    V1 = v;
    return out;
}

int CEchoCanceller::Allocate(CEchoCanceller *State) {
    PAGED_CODE();
    KeInitializeSpinLock(&State->Lock);
    State->PhaseOffset = 2;
    struct {
        AecSampleRing *Ring;
        ULONG Capacity;
    } rings[] = {{&State->History, kReferenceRing},
                 {&State->CorrReference, kCorrelationReferenceRing},
                 {&State->CorrMicrophone, kCorrelationRing},
                 {&State->CorrResidual, kCorrelationRing}};
    for (auto &r : rings) {
        r.Ring->Data = AllocateFloats(2 * r.Capacity);
        if (!r.Ring->Data) return -1;
        r.Ring->Capacity = r.Capacity;
        r.Ring->Length = r.Capacity;
    }
    State->Coefficients = AllocateFloats(kAecMaxTaps);
    if (!State->Coefficients) return -1;
    State->Accumulators =
        static_cast<double *>(ExAllocatePoolWithTag(NonPagedPool, kAecMaxLags * 4 * sizeof(double), kAecPoolTag));
    if (!State->Accumulators) return -1;
    RtlZeroMemory(State->Accumulators, kAecMaxLags * 4 * sizeof(double));
    for (int c = 0; c < 2; ++c) {
        if (!(State->Input[c] = AllocateFloats(kAecRateHistory + kAecMaxFrames))) return -1;
        if (!(State->Output[c] = AllocateFloats(2 + kAecMaxFrames))) return -1;
        if (!(State->Decimated[c] = AllocateFloats(kAecHighPassHistory + kAecMaxGroups))) return -1;
        if (!(State->Interpolated[c] = AllocateFloats(kAecInterpolatorHistory + kAecMaxGroups))) return -1;
    }
    if (!(State->DelayLine = AllocateFloats(kAecDelayLine + kAecMaxGroups))) return -1;
    return 0;
}

void CEchoCanceller::Free(CEchoCanceller *State) {
    PAGED_CODE();
    Release(State->History.Data);
    Release(State->CorrReference.Data);
    Release(State->CorrMicrophone.Data);
    Release(State->CorrResidual.Data);
    Release(State->Coefficients);
    Release(State->Accumulators);
    for (int c = 0; c < 2; ++c) {
        Release(State->Input[c]);
        Release(State->Output[c]);
        Release(State->Decimated[c]);
        Release(State->Interpolated[c]);
    }
    Release(State->DelayLine);
}

int CEchoCanceller::Configure(CEchoCanceller *State, ULONG SampleRate, float Reserved, float DelayMargin,
                              float EchoTail, float LagSpan, float CorrWindow, ULONG Options) {
    State->SampleRate = SampleRate;

    // Written so that a NaN fails every test.
    if (!InRange(Reserved, 0.0f, 50.0f) || !InRange(DelayMargin, 0.0f, 50.0f) || !PositiveUpTo(EchoTail, 256.0f) ||
        !InRange(LagSpan, 0.0f, 100.0f) || !PositiveUpTo(CorrWindow, 256.0f)) {
        return -2;
    }
    ULONG taps = ULONG((2.0f * DelayMargin + EchoTail) * 16000.0f / 1000.0f);
    if (taps > kAecMaxTaps) taps = kAecMaxTaps;
    // A filter of no taps has no step size.
    if (taps == 0) return -2;

    AecConfiguration next;
    next.Taps = taps;
    next.Mu = 0.58f / float(taps);
    next.Window = ULONG(2.0f * CorrWindow);
    if (next.Window == 0) return -2;
    next.Lags = ULONG(2.0f * (2.0f * DelayMargin + LagSpan)) + 1;
    next.Options = Options;
    next.OutputGain = 1.0f + float((Options >> kAecOptionOutputGainShift) & 0x3F) * 0.125f;
    next.LimiterThreshold =
        (Options & kAecOptionLimiter) ? float(Options >> kAecOptionLimiterThresholdShift) / kSampleScale : 0.0f;

    KIRQL oldIrql;
    KeAcquireSpinLock(&State->Lock, &oldIrql);
    State->Posted = next;
    State->PostedValid = TRUE;
    KeReleaseSpinLock(&State->Lock, oldIrql);
    return 0;
}

// Capture path, at the start of a block. The rate-conversion state belongs to the stream, not to
// the parameter set, so it carries on and the output stays continuous.
void CEchoCanceller::Apply(const AecConfiguration &Next) {
    Config = Next;
    RhoNear = RhoEcho = 0.0f;
    Correlated = FALSE;
    CoherenceGain = 0.0f;
    StartUp = TRUE;
    StartUpCount = AdaptationCount = DetectorCount = DivergenceCount = 0;
    PeakFast = PeakFloor = 0.1f;
    PeakSlow = 0.0f;
    FarEndActive = FALSE;
    PowerFar = PowerNear = PowerError = Normaliser = kPowerStart;
    History.Reset(Config.Taps);
    RtlZeroMemory(Coefficients, kAecMaxTaps * sizeof(float));
    ClearNextEstimate();
    CorrReference.Reset(Config.Window + Config.Lags - 1);
    CorrMicrophone.Reset(Config.Window);
    CorrResidual.Reset(Config.Window);
    RtlZeroMemory(Accumulators, kAecMaxLags * 4 * sizeof(double));
    MicResidualSum = MicResidualAbsSum = 0.0;
    ReferencePrevious = MicrophonePrevious = OutputPrevious = 0.0f;
    LimiterPeak = 0.0001f;
    Configured = TRUE;
}

// Every kDetectorPeriod samples (2 kHz). The sums cover the last Window detector samples: the
// oldest sample's products leave before the newest sample's enter.
void CEchoCanceller::Detect(float Reference, float Microphone, float Residual) {
    const ULONG lags = Config.Lags;
    const ULONG window = Config.Window;
    double *acc = Accumulators;

    // Before the writes the reference window reaches back Window + Lags - 1 samples.
    double oldMic = CorrMicrophone.Older(window - 1);
    double oldRes = CorrResidual.Older(window - 1);
    for (ULONG k = 0; k < lags; ++k) {
        double r = CorrReference.Older(window - 1 + k);
        double pm = oldMic * r;
        double pr = oldRes * r;
        acc[4 * k + 0] -= pm;
        acc[4 * k + 1] -= fabs(pm);
        acc[4 * k + 2] -= pr;
        acc[4 * k + 3] -= fabs(pr);
    }
    MicResidualSum -= oldMic * oldRes;
    MicResidualAbsSum -= fabs(oldMic * oldRes);

    CorrReference.Put(Reference);
    CorrMicrophone.Put(Microphone);
    CorrResidual.Put(Residual);

    double mic = Microphone;
    double res = Residual;
    double bestNear = 0.0, bestNearAbs = 0.0, bestEcho = 0.0, bestEchoAbs = 0.0;
    bool haveNear = false, haveEcho = false;
    for (ULONG k = 0; k < lags; ++k) {
        double r = CorrReference.Older(k);
        double pm = mic * r;
        double pr = res * r;
        double *a = acc + 4 * k;
        a[0] += pm;
        a[1] += fabs(pm);
        a[2] += pr;
        a[3] += fabs(pr);
        // Largest sum / absolute sum among the non-negative sums, compared without dividing.
        if (a[0] >= 0.0 && a[1] > 0.0 && (!haveNear || a[0] * bestNearAbs > bestNear * a[1])) {
            bestNear = a[0];
            bestNearAbs = a[1];
            haveNear = true;
        }
        if (a[2] >= 0.0 && a[3] > 0.0 && (!haveEcho || a[2] * bestEchoAbs > bestEcho * a[3])) {
            bestEcho = a[2];
            bestEchoAbs = a[3];
            haveEcho = true;
        }
    }
    MicResidualSum += mic * res;
    MicResidualAbsSum += fabs(mic * res);

    RhoNear = (haveNear && bestNearAbs >= kCoherenceFloor) ? float(bestNear / bestNearAbs) : 0.0f;
    RhoEcho = (haveEcho && bestEchoAbs >= kCoherenceFloor) ? float(bestEcho / bestEchoAbs) : 0.0f;
    Correlated = RhoNear >= 0.5f;

    CoherenceGain *= 1.0f - kCoherenceSmoothing;
    if (MicResidualAbsSum > kCoherenceFloor) {
        CoherenceGain += kCoherenceSmoothing * float(fabs(MicResidualSum / MicResidualAbsSum));
    }
}

void CEchoCanceller::ClearNextEstimate() {
    RtlZeroMemory(NextChains, sizeof(NextChains));
    NextPartial = 0.0f;
}

namespace {

// The whole 16-tap blocks of a pass over the taps (see CEchoCanceller::FilterPass) into the four
// chains of "now" and "next"; Last: the taps end with the last block.
template <bool Update, bool Posterior>
void FilterBlocks(float *w, const float *x, ULONG Blocks, bool Last, float Scale, FloatLanes *now, FloatLanes *next) {
    const FloatLanes scale = BroadcastLanes(Scale);
    // Chain c of the block of coefficients at "at" and window samples from "from"; last: the
    // block ends the taps, and the next window's newest sample, which it would reach, has not
    // arrived yet.
    auto chain = [&](float *at, const float *from, ULONG c, bool last) {
        FloatLanes coefficients = LoadLanes(at + 4 * c);
        const FloatLanes window = LoadLanes(from + 4 * c);
        if (Update) {
            coefficients = coefficients + scale * window;
            StoreLanes(at + 4 * c, coefficients);
        }
        if (Posterior) now[c] += coefficients * window;
        FloatLanes following = LoadLanes(from + 4 * c + 1);
        if (last) following[3] = 0.0f;
        next[c] += coefficients * following;
    };
    const ULONG whole = Last ? Blocks - 1 : Blocks;
    float *const wholeEnd = w + whole * kBlockTaps;
    const float *xi = x;
    float *wi = w;
    for (; wi < wholeEnd; wi += kBlockTaps, xi += kBlockTaps) {
        chain(wi, xi, 0, false);
        chain(wi, xi, 1, false);
        chain(wi, xi, 2, false);
        chain(wi, xi, 3, false);
    }
    if (whole < Blocks) {
        chain(wi, xi, 0, false);
        chain(wi, xi, 1, false);
        chain(wi, xi, 2, false);
        chain(wi, xi, 3, true);
    }
}

// The same in eight lanes: chains 0 and 1 side by side in one vector, chains 2 and 3 in the
// other, so every lane sums the same taps in the same order as above. The chains leave through
// memory, so no wide vector crosses into baseline code.
template <bool Update, bool Posterior>
WIDE_LANES_TARGET void FilterBlocksWide(float *w, const float *x, ULONG Blocks, bool Last, float Scale, float *Now,
                                        float *Next) {
    WideFloatLanes now[2] = {}, next[2] = {};
    auto half = [&](float *at, const float *from, ULONG h, bool last) {
        WideFloatLanes coefficients, window, following;
        __builtin_memcpy(&coefficients, at + 8 * h, sizeof(coefficients));
        __builtin_memcpy(&window, from + 8 * h, sizeof(window));
        if (Update) {
            coefficients = coefficients + Scale * window;
            __builtin_memcpy(at + 8 * h, &coefficients, sizeof(coefficients));
        }
        if (Posterior) now[h] += coefficients * window;
        __builtin_memcpy(&following, from + 8 * h + 1, sizeof(following));
        if (last) following[7] = 0.0f;
        next[h] += coefficients * following;
    };
    const ULONG whole = Last ? Blocks - 1 : Blocks;
    float *const wholeEnd = w + whole * kBlockTaps;
    const float *xi = x;
    float *wi = w;
    for (; wi < wholeEnd; wi += kBlockTaps, xi += kBlockTaps) {
        half(wi, xi, 0, false);
        half(wi, xi, 1, false);
    }
    if (whole < Blocks) {
        half(wi, xi, 0, false);
        half(wi, xi, 1, true);
    }
    __builtin_memcpy(Now, now, sizeof(now));
    __builtin_memcpy(Next, next, sizeof(next));
    LeaveWideLanes();
}

}  // namespace

// One pass over the taps: with Update the coefficients move by Scale times the window x; with
// Posterior the return is the filter output over x with the coefficients as they leave. Either way
// the next sample's output over its window (x one sample on) is summed but for the product of its
// newest sample, which Cancel adds when the sample arrives.
template <bool Update, bool Posterior>
float CEchoCanceller::FilterPass(const float *x, float Scale) {
    const ULONG taps = Config.Taps;
    float *w = Coefficients;
    FloatLanes now[4] = {}, next[4] = {};
    const ULONG blocks = taps / kBlockTaps;
    const bool last = taps % kBlockTaps == 0 && blocks > 0;
    if (blocks > 0 && WideLanesAvailable()) {
        float nowFloats[16], nextFloats[16];
        FilterBlocksWide<Update, Posterior>(w, x, blocks, last, Scale, nowFloats, nextFloats);
        __builtin_memcpy(now, nowFloats, sizeof(now));
        __builtin_memcpy(next, nextFloats, sizeof(next));
    } else if (blocks > 0) {
        FilterBlocks<Update, Posterior>(w, x, blocks, last, Scale, now, next);
    }
    ULONG i = blocks * kBlockTaps;
    float nowSum = Posterior ? ReduceChains(now) : 0.0f;
    float nextSum = ReduceChains(next);
    for (; i < taps; ++i) {
        float coefficient = w[i];
        if (Update) {
            coefficient += Scale * x[i];
            w[i] = coefficient;
        }
        if (Posterior) nowSum += coefficient * x[i];
        if (i + 1 < taps) nextSum += coefficient * x[i + 1];
    }
    __builtin_memcpy(NextChains, next, sizeof(next));
    NextPartial = nextSum;
    return nowSum;
}

// One 16 kHz sample in 16-bit units; returns the output sample in 16-bit units.
float CEchoCanceller::Cancel(float Reference, float Microphone) {
    const ULONG taps = Config.Taps;
    const ULONG options = Config.Options;

    float xf = (Reference - kEmphasis * ReferencePrevious) / kSampleScale;
    float xn = (Microphone - kEmphasis * MicrophonePrevious) / kSampleScale;
    ReferencePrevious = Reference;
    MicrophonePrevious = Microphone;

    float bf = BandReference.Run(xf);
    float bn = BandMicrophone.Run(xn);

    History.Put(xf);
    const float *x = History.Window();
    // The last pass summed every product of this window but the newest sample's.
    float estimate;
    if (taps % kBlockTaps == 0) {
        FloatLanes chains[4];
        __builtin_memcpy(chains, NextChains, sizeof(chains));
        chains[3][3] += Coefficients[taps - 1] * xf;
        estimate = ReduceChains(chains);
    } else {
        estimate = NextPartial + Coefficients[taps - 1] * xf;
    }
    float e = xn - estimate;
    float be = BandResidual.Run(e);

    if (++DetectorCount == kDetectorPeriod) {
        DetectorCount = 0;
        Detect(bf, bn, be);
    }

    float level = fabsf(xf);
    PeakSlow = level > PeakSlow ? level : 0.998f * PeakSlow + 0.0019999743f * level;
    PeakFast = level > PeakFast ? level : 0.9922f * PeakFast + 0.007799983f * level;
    PeakFloor = PeakFast < PeakFloor ? PeakFast : 0.999908f * PeakFloor + 0.00009202957f * PeakFast;
    if (PeakSlow > 2.0f * PeakFloor + 0.01f) {
        FarEndActive = TRUE;
    } else if (PeakSlow < 1.414f * PeakFloor + 0.01f) {
        FarEndActive = FALSE;
    }

    if (FarEndActive) {
        PowerFar = xf * xf / 128.0f + PowerFar * 127.0f / 128.0f;
        PowerNear = xn * xn / 128.0f + PowerNear * 127.0f / 128.0f;
    }
    PowerError = e * e / 128.0f + PowerError * 127.0f / 128.0f;

    const bool adapting = FarEndActive && Correlated;
    const bool posterior = adapting && (options & kAecOptionAPosterioriError);
    float posteriorEstimate = 0.0f;
    if (adapting) {
        float weight;
        if (StartUp) {
            weight = 1.0f;
            if (++StartUpCount > kStartUpSamples) StartUp = FALSE;
        } else {
            weight = PowerFar >= PowerNear ? 16.0f : 16.0f * PowerFar / PowerNear;
        }
        Normaliser = PowerError * weight + PowerFar + kNormaliserFloor;
        ++AdaptationCount;
        float step = RhoEcho * Config.Mu;
        if (Normaliser < 0.0f) {
            step = 0.0f;
            PowerFar = PowerNear = PowerError = Normaliser = kPowerStart;
        }
        const float scale = step * e / Normaliser;
        posteriorEstimate = posterior ? FilterPass<true, true>(x, scale) : FilterPass<true, false>(x, scale);
    } else {
        FilterPass<false, false>(x, 0.0f);
    }

    if (++DivergenceCount == kDivergencePeriod) {
        DivergenceCount = 0;
        if (AdaptationCount > 512) {
            // Coefficients[taps-1] weighs the newest sample: the first half of the filter in time
            // is the upper half of the array.
            float late = 0.0f, early = 0.0f;
            ULONG half = taps / 2;
            for (ULONG j = 0; j < taps - half; ++j) late += fabsf(Coefficients[j]);
            for (ULONG j = taps - half; j < taps; ++j) early += fabsf(Coefficients[j]);
            if (early <= late) {
                RtlZeroMemory(Coefficients, taps * sizeof(float));
                ClearNextEstimate();
                posteriorEstimate = 0.0f;
                AdaptationCount = 0;
                StartUpCount = 0;
                StartUp = TRUE;
            }
        }
        if (AdaptationCount > 1024) AdaptationCount = 512;
    }

    if (posterior) e = xn - posteriorEstimate;

    if (options & kAecOptionNearCoherenceGain) e *= CoherenceGain;
    if (options & kAecOptionEchoCoherenceGain) e *= 1.0f - RhoEcho;
    if (options & kAecOptionLimiter) {
        LimiterPeak = xf >= LimiterPeak ? xf : 0.003f * xf + 0.997f * LimiterPeak;
        if (Config.LimiterThreshold < LimiterPeak) e *= Config.LimiterThreshold / LimiterPeak;
    }
    const bool startUpFar = StartUp && FarEndActive;
    ULONG nearMode = (options >> kAecOptionNearRatioGainShift) & 3;
    if (nearMode == 2 || (nearMode == 1 && startUpFar)) {
        float ratio = PowerError / PowerNear;
        e *= ratio < 1.0f ? ratio : 1.0f;
    }
    ULONG farMode = (options >> kAecOptionFarRatioGainShift) & 3;
    if (farMode == 2 || (farMode == 1 && startUpFar)) {
        float ratio = PowerError / PowerFar;
        e *= ratio < 1.0f ? ratio : 1.0f;
    }

    float y = e * Config.OutputGain + kEmphasis * OutputPrevious;
    OutputPrevious = y;
    return y * kSampleScale;
}

// One pass of at most kAecMaxFrames frames.
void CEchoCanceller::ProcessPass(PSHORT Block, ULONG Frames, ULONG Delay) {
    const ULONG offset = PhaseOffset;
    const ULONG groups = (Frames + 2 - offset) / 3;

    // 48 kHz in: kAecRateHistory older samples, the first two of them still waiting for a group.
    for (int c = 0; c < 2; ++c) {
        PFLOAT in = Input[c] + kAecRateHistory;
        for (ULONG f = 0; f < Frames; ++f) in[f] = float(Block[2 * f + c]) + kDenormalOffset;
        // Group g takes inputs offset + 3g .. + 2 of the run that starts two frames back: its
        // newest input is run + offset + 3g + 2, its oldest Input[c] + offset + 3g.
        Decimate(Input[c] + offset, groups, Decimated[c] + kAecHighPassHistory);
    }

    // High-pass both; the reference then enters the delay line.
    PFLOAT reference = DelayLine + kAecDelayLine;
    PFLOAT microphone = Interpolated[1] + kAecInterpolatorHistory;
    SymmetricFirBlock(kAecHighPass, kAecHighPassTaps, Decimated[0], groups, reference);
    SymmetricFirBlock(kAecHighPass, kAecHighPassTaps, Decimated[1], groups, microphone);

    PFLOAT output = Interpolated[0] + kAecInterpolatorHistory;
    const float *delayed = reference - Delay;
    for (ULONG g = 0; g < groups; ++g) output[g] = Cancel(delayed[g], microphone[g]);

    // Back to 48 kHz from the phase offset on, behind the two frames kept from the last pass.
    for (int c = 0; c < 2; ++c) {
        const float *y = Interpolated[c] + kAecInterpolatorHistory;
        PFLOAT out = Output[c];
        ULONG g = 0;
        for (; g + 4 <= groups; g += 4) {
            FloatLanes sums[3] = {};
            for (int j = 0; j < kInterpolatorTaps; ++j) {
                const FloatLanes in = LoadLanes(y + int(g) - j);
                for (int p = 0; p < 3; ++p) sums[p] += BroadcastLanes(kAecRateFilter[3 * j + p]) * in;
            }
            for (int l = 0; l < 4; ++l) {
                for (int p = 0; p < 3; ++p) out[offset + 3 * (g + l) + p] = 3.0f * sums[p][l];
            }
        }
        for (; g < groups; ++g) {
            for (int p = 0; p < 3; ++p) {
                float s = 0.0f;
                for (int j = 0; j < kInterpolatorTaps; ++j) s += kAecRateFilter[3 * j + p] * y[int(g) - j];
                out[offset + 3 * g + p] = 3.0f * s;
            }
        }
        for (ULONG f = 0; f < Frames; ++f) Block[2 * f + c] = ToSample(out[f]);
        out[0] = out[Frames];
        out[1] = out[Frames + 1];
    }
    PhaseOffset = offset + 3 * groups - Frames;

    // Keep what the filters need to see behind the next pass.
    for (int c = 0; c < 2; ++c) {
        RtlMoveMemory(Input[c], Input[c] + Frames, kAecRateHistory * sizeof(float));
        RtlMoveMemory(Decimated[c], Decimated[c] + groups, kAecHighPassHistory * sizeof(float));
        RtlMoveMemory(Interpolated[c], Interpolated[c] + groups, kAecInterpolatorHistory * sizeof(float));
    }
    RtlMoveMemory(DelayLine, DelayLine + groups, kAecDelayLine * sizeof(float));
}

// Up to DISPATCH_LEVEL, capture path.
int CEchoCanceller::Process(CEchoCanceller *State, PSHORT Block, ULONG Frames, ULONG ReferenceDelay) {
    AecConfiguration next;
    BOOLEAN posted = FALSE;
    KIRQL oldIrql;
    KeAcquireSpinLock(&State->Lock, &oldIrql);
    if (State->PostedValid) {
        next = State->Posted;
        State->PostedValid = FALSE;
        posted = TRUE;
    }
    KeReleaseSpinLock(&State->Lock, oldIrql);
    if (posted) State->Apply(next);
    if (!State->Configured) return 0;

    // The delay line holds kAecMaxReferenceDelay ms.
    ULONG delay = (ReferenceDelay < kAecMaxReferenceDelay ? ReferenceDelay : kAecMaxReferenceDelay) * 16;
    while (Frames > 0) {
        ULONG pass = Frames < kAecMaxFrames ? Frames : kAecMaxFrames;
        State->ProcessPass(Block, pass, delay);
        Block += 2 * pass;
        Frames -= pass;
    }
    return 0;
}
