#include "neo_decoder.h"

#include <math.h>

namespace {

// The upmix node's planes.
enum : ULONG {
    kPlaneL = 0,
    kPlaneR = 1,
    kPlaneLs = 2,
    kPlaneRs = 3,
    kPlaneCentre = 4,
    kPlaneLb = 6,
    kPlaneRb = 7,
};

// Coefficient pairs of a grid node.
enum : ULONG { kPairL = 0, kPairCentre = 2, kPairR = 4, kPairLs = 6, kPairBack = 8, kPairRs = 10 };

constexpr double kPi = 3.14159265358979323846;
constexpr double kNeoInputScale = 2965820.799975424;  // 2^21.5
constexpr double kNeoOutputScale = 1.0 / 65536.0;     // 2^-16
constexpr double kWidebandAlpha = 0.1;
constexpr double kFirstStageAlpha = 0.25;
constexpr double kSqrt2 = 1.4142135623730951;
constexpr double kHalfPower = 0.7071;
constexpr double kBackGain = 0.707106781;
constexpr double kDominance = 32.0;
constexpr double kStrongRear = 35355.0;
constexpr ULONG kFlagHistory = 80;

// Left/right and front/back steering from the four levels; the rear side is shaped by the
// difference level.
void Steer(double Left, double Right, double Sum, double Difference, double *Lr, double *Fb) {
    double lr = Left >= Right ? 1.0 - (Right + 4.0) / (Left + 4.0) : (Left + 4.0) / (Right + 4.0) - 1.0;
    double fb = Sum >= Difference ? 1.0 - (Difference + 4.0) / (Sum + 4.0) : (Sum + 4.0) / (Difference + 4.0) - 1.0;
    if (fb < 0.0) {
        if (Difference > kStrongRear) {
            fb *= 2.0 * fb * fb + 0.6111;
            lr *= 7.0 * lr * lr + 0.25;
        } else {
            const double k = Difference * Difference * 8e-10;
            fb *= (2.0 * fb * fb - 0.3889) * k + 1.0;
            lr *= (7.0 * lr * lr - 0.75) * k + 1.0;
        }
    }
    *Lr = lr > 1.0 ? 1.0 : lr < -1.0 ? -1.0 : lr;
    *Fb = fb < -1.0 ? -1.0 : fb;
}

double RateFactor(ULONG Rate) {
    switch (Rate) {
        case 32000:
            return 1.5;
        case 44100:
            return 1.088;
        case 64000:
            return 1.0 / 1.3333;
        case 88200:
            return 1.0 / 1.8375;
        case 96000:
            return 0.5;
        case 176400:
        case 192000:
            return 0.25;
        default:
            return 1.0;
    }
}

void SetPair(double *Node, ULONG Pair, double FromLeft, double FromRight) {
    Node[Pair] = FromLeft;
    Node[Pair + 1] = FromRight;
}

}  // namespace

// ---- Cosine transform ------------------------------------------------------------------------------

void NeoCosineTransform::Build() {
    for (ULONG n = 0; n < 16; ++n) {
        PreCos[n] = cos(kPi * double(4 * n + 1) / 128.0);
        PreSin[n] = -sin(kPi * double(4 * n + 1) / 128.0);
        PostCos[n] = cos(kPi * double(n) / 32.0);
        PostSin[n] = -sin(kPi * double(n) / 32.0);
        ULONG reversed = 0;
        for (ULONG bit = 0; bit < 4; ++bit) reversed |= ((n >> bit) & 1) << (3 - bit);
        BitReverse[n] = UCHAR(reversed);
    }
    for (ULONG k = 0; k < 8; ++k) {
        TwiddleCos[k] = cos(2.0 * kPi * double(k) / 16.0);
        TwiddleSin[k] = -sin(2.0 * kPi * double(k) / 16.0);
    }
}

// The even inputs as real parts and the mirrored odd inputs as imaginary parts, turned, through a
// 16-point FFT, turned again: its real parts are the even outputs, its negated imaginary parts the
// mirrored odd outputs.
void NeoCosineTransform::Run(const double *In, double *Out) const {
    double re[16], im[16];
    for (ULONG n = 0; n < 16; ++n) {
        const double a = In[2 * n], b = In[31 - 2 * n];
        const ULONG at = BitReverse[n];
        re[at] = a * PreCos[n] - b * PreSin[n];
        im[at] = a * PreSin[n] + b * PreCos[n];
    }
    for (ULONG half = 1; half < 16; half <<= 1) {
        const ULONG stride = 8 / half;
        for (ULONG start = 0; start < 16; start += 2 * half) {
            for (ULONG k = 0; k < half; ++k) {
                const double c = TwiddleCos[k * stride], s = TwiddleSin[k * stride];
                const ULONG p = start + k, q = p + half;
                const double tr = re[q] * c - im[q] * s, ti = re[q] * s + im[q] * c;
                re[q] = re[p] - tr;
                im[q] = im[p] - ti;
                re[p] += tr;
                im[p] += ti;
            }
        }
    }
    for (ULONG k = 0; k < 16; ++k) {
        Out[2 * k] = re[k] * PostCos[k] - im[k] * PostSin[k];
        Out[31 - 2 * k] = -(re[k] * PostSin[k] + im[k] * PostCos[k]);
    }
}

// ---- Life ------------------------------------------------------------------------------------------

void *CNeoDecoder::operator new(size_t Size) noexcept {
    void *block = AlignedPoolAlloc(Size);
    if (block != NULL) RtlZeroMemory(block, Size);
    return block;
}

INeoDecoderStage *CNeoDecoder::Create(IEngineOwner *Filter, ULONG OutputChannels, ULONG Rate) {
    PAGED_CODE();
    if (Filter == NULL || Rate == 0 || OutputChannels < 3 || OutputChannels > 7) return NULL;
    return new CNeoDecoder(Filter, OutputChannels, Rate);
}

CNeoDecoder::CNeoDecoder(IEngineOwner *Filter, ULONG OutputChannels, ULONG Rate)
    : m_Filter(Filter),
      m_Configured(0),
      m_SampleRate(Rate),
      m_OutputChannels(OutputChannels),
      m_Mode(0),
      m_Dimension(7),
      m_EffectiveCentreGain(1.0f),
      m_CentreGain(0.5f),
      m_DimensionKeep(1.0f),
      m_DimensionMove(0.0f),
      m_DimensionSplit(0.0f),
      m_Newest(0) {}

void CNeoDecoder::Destroy() {
    delete this;
}

// ---- Settings (DISPATCH_LEVEL) ---------------------------------------------------------------------

void CNeoDecoder::SetCentreGain(float Gain) {
    m_CentreGain = Gain;
    if (m_Mode == 2) m_EffectiveCentreGain = m_OutputChannels == 4 ? 0.0f : Gain;
}

void CNeoDecoder::SetMode(ULONG Mode) {
    if (Mode != m_Mode) Configure(Mode);
}

void CNeoDecoder::SetDimension(ULONG Dimension) {
    m_Dimension = Dimension > 14 ? 14 : Dimension;
    const ULONG k = m_Dimension < 7 ? m_Dimension : m_Dimension - 7;
    const float root = NeoDimensionTable[k][0], rest = NeoDimensionTable[k][1];
    if (m_Dimension < 7) {
        m_DimensionKeep = root;
        m_DimensionMove = rest;
        m_DimensionSplit = float(kHalfPower) * rest;
    } else {
        m_DimensionMove = root;
        m_DimensionKeep = rest;
        m_DimensionSplit = 0.0f;
    }
}

void CNeoDecoder::Configure(ULONG Mode) {
    m_Mode = Mode;
    RtlZeroMemory(m_History, sizeof(m_History));

    const ULONG layout = m_SampleRate >= 64000 ? 1 : 0;
    for (ULONG g = 0; g < kNeoGroups; ++g) {
        m_GroupAlpha[g] = kNeoGroupAlphaNormal[g];
        m_GroupBeta[g] = 1.0 - m_GroupAlpha[g];
        m_GroupSize[g] = kNeoGroupSizes[layout][g];
        for (ULONG t = 0; t < 3; ++t) m_Thresholds[t][g] = kNeoThresholds[t][g];
    }
    for (ULONG s = 0; s < kNeoSpeeds; ++s) m_SpeedAlpha[s] = kNeoSpeedAlpha[s];
    m_EffectiveCentreGain = 1.0f;
    if (Mode == 2) {
        m_EffectiveCentreGain = m_OutputChannels == 4 ? 0.0f : m_CentreGain;
        m_SpeedAlpha[3] = kNeoSpeed4Mode2;
    }
    const double factor = RateFactor(m_SampleRate);
    for (ULONG s = 0; s < kNeoSpeeds; ++s) {
        m_SpeedAlpha[s] *= factor;
        m_SpeedBeta[s] = 1.0 - m_SpeedAlpha[s];
    }

    RtlZeroMemory(m_Flags, sizeof(m_Flags));
    m_FlagPosition = 0;
    m_Steady = 0;
    RtlZeroMemory(m_FirstLevels, sizeof(m_FirstLevels));
    RtlZeroMemory(m_SecondLevels, sizeof(m_SecondLevels));
    RtlZeroMemory(m_RawLr, sizeof(m_RawLr));
    RtlZeroMemory(m_RawFb, sizeof(m_RawFb));
    RtlZeroMemory(m_SpeedLr, sizeof(m_SpeedLr));
    RtlZeroMemory(m_SpeedFb, sizeof(m_SpeedFb));
    RtlZeroMemory(m_Wideband, sizeof(m_Wideband));
    m_WidebandLr = m_WidebandFb = 0.0;

    BuildCosineTables();

    RtlCopyMemory(m_Grid, NeoCoefficientGrid, sizeof(m_Grid));
    if (m_OutputChannels < 6) {
        // No back speaker: the centre column's rear share goes to the surround pair.
        SetPair(m_Grid[1], kPairBack, 0, 0);
        SetPair(m_Grid[1], kPairLs, 0.354, -0.354);
        SetPair(m_Grid[1], kPairRs, 0.354, -0.354);
        static const ULONG kRearedNodes[2] = {4, 7};
        for (ULONG node : kRearedNodes) {
            SetPair(m_Grid[node], kPairBack, 0, 0);
            SetPair(m_Grid[node], kPairLs, 0.5, -0.5);
            SetPair(m_Grid[node], kPairRs, 0.5, -0.5);
        }
    }
    if (Mode == 3) {
        // The front row keeps more of a centred sound in the front pair.
        SetPair(m_Grid[0], kPairL, 0.95, -0.1);
        SetPair(m_Grid[0], kPairCentre, 0.254, 0.254);
        SetPair(m_Grid[0], kPairR, -0.1, 0.6);
        SetPair(m_Grid[1], kPairL, 0.86, -0.254);
        SetPair(m_Grid[1], kPairCentre, 0.354, 0.354);
        SetPair(m_Grid[1], kPairR, -0.254, 0.86);
        SetPair(m_Grid[2], kPairL, 0.6, -0.1);
        SetPair(m_Grid[2], kPairCentre, 0.254, 0.254);
        SetPair(m_Grid[2], kPairR, -0.1, 0.95);
    }

    RtlZeroMemory(m_Synthesis, sizeof(m_Synthesis));
    m_Newest = 0;
    m_Configured = 1;
}

void CNeoDecoder::BuildCosineTables() {
    m_Transform.Build();
}

// ---- Render (DISPATCH_LEVEL) -----------------------------------------------------------------------

void CNeoDecoder::Process(PFLOAT *Inputs, PFLOAT *Outputs) {
    if (!m_Configured) {
        if (Inputs != Outputs) {
            RtlCopyMemory(Outputs[kPlaneL], Inputs[0], kNeoBlockFrames * sizeof(float));
            RtlCopyMemory(Outputs[kPlaneR], Inputs[1], kNeoBlockFrames * sizeof(float));
        }
        const ULONG rest[] = {kPlaneLs, kPlaneRs, kPlaneCentre, kPlaneLb, kPlaneRb};
        const ULONG count = m_OutputChannels > 5 ? 5 : 3;
        for (ULONG i = 0; i < count; ++i) RtlZeroMemory(Outputs[rest[i]], kNeoBlockFrames * sizeof(float));
        return;
    }
    for (ULONG offset = 0; offset < kNeoBlockFrames; offset += kNeoStepFrames) {
        ProcessSubBlock(Inputs[0] + offset, Inputs[1] + offset, Outputs, offset);
        Exchange(Outputs, offset);
    }
}

void CNeoDecoder::ProcessSubBlock(const float *Left, const float *Right, PFLOAT *Outputs, ULONG Offset) {
    for (ULONG i = 0; i < kNeoStepFrames; ++i) {
        m_History[0][kNeoWindowTaps + i] = double(Left[i]) * kNeoInputScale;
        m_History[1][kNeoWindowTaps + i] = double(Right[i]) * kNeoInputScale;
    }
    MeasureWideband(Left, Right);

    double l[kNeoSubbands], r[kNeoSubbands];
    Analyze(m_History[0] + kNeoStepFrames, l);
    Analyze(m_History[1] + kNeoStepFrames, r);
    MeasureGroups(l, r);
    DetectDominance();
    double lrOf[kNeoGroups], fbOf[kNeoGroups];
    SmoothAndChoose(lrOf, fbOf);

    // The matrixed sub-bands of every output.
    double bands[kOutputs][kNeoSubbands];
    const BOOLEAN passFront = m_Mode == 2;
    ULONG band = 0;
    for (ULONG g = 0; g < kNeoGroups; ++g) {
        double c[kNeoCoefficients];
        Interpolate(lrOf[g], fbOf[g], c);
        const double lr = lrOf[g];
        for (ULONG n = 0; n < m_GroupSize[g] && band < kNeoSubbands; ++n, ++band) {
            const double x = l[band], y = r[band];
            bands[kOutL][band] = passFront ? x : c[kPairL] * x + c[kPairL + 1] * y;
            bands[kOutR][band] = passFront ? y : c[kPairR] * x + c[kPairR + 1] * y;
            bands[kOutCentre][band] = c[kPairCentre] * x + c[kPairCentre + 1] * y;
            bands[kOutLs][band] = c[kPairLs] * x + c[kPairLs + 1] * y;
            bands[kOutRs][band] = c[kPairRs] * x + c[kPairRs + 1] * y;
            double back = c[kPairBack] * x + c[kPairBack + 1] * y;
            if (m_OutputChannels == 7) {
                back *= kBackGain;
                if (lr >= 0.0) {
                    bands[kOutLb][band] = (sqrt(lr) + 1.0) * back;
                    bands[kOutRb][band] = sqrt(1.0 - lr) * back;
                } else {
                    bands[kOutRb][band] = (sqrt(-lr) + 1.0) * back;
                    bands[kOutLb][band] = sqrt(1.0 + lr) * back;
                }
            } else {
                bands[kOutLb][band] = back;
                bands[kOutRb][band] = 0.0;
            }
        }
    }

    m_Newest = (m_Newest + 1) % kTransforms;
    PFLOAT left = Outputs[kPlaneL] + Offset, right = Outputs[kPlaneR] + Offset;
    Synthesize(&m_Synthesis[kOutL], bands[kOutL], left, kNeoOutputScale, NULL);
    Synthesize(&m_Synthesis[kOutR], bands[kOutR], right, kNeoOutputScale, NULL);
    Synthesize(&m_Synthesis[kOutCentre], bands[kOutCentre], Outputs[kPlaneCentre] + Offset,
               double(m_EffectiveCentreGain) * kNeoOutputScale, m_RawCentre);
    if (m_OutputChannels != 3) {
        Synthesize(&m_Synthesis[kOutLs], bands[kOutLs], Outputs[kPlaneLs] + Offset, kNeoOutputScale, NULL);
        Synthesize(&m_Synthesis[kOutRs], bands[kOutRs], Outputs[kPlaneRs] + Offset, kNeoOutputScale, NULL);
    }
    if (m_OutputChannels > 5)
        Synthesize(&m_Synthesis[kOutLb], bands[kOutLb], Outputs[kPlaneLb] + Offset, kNeoOutputScale, NULL);
    if (m_OutputChannels == 7)
        Synthesize(&m_Synthesis[kOutRb], bands[kOutRb], Outputs[kPlaneRb] + Offset, kNeoOutputScale, NULL);

    // Four speakers have no centre of their own: mode 1 folds it into the front pair. Mode 2
    // passes the front pair whole, so what the centre takes is taken out of it.
    double fold = 0.0;
    if (m_Mode == 1 && m_OutputChannels == 4)
        fold = kHalfPower * kNeoOutputScale;
    else if (m_Mode == 2 && m_OutputChannels != 4)
        fold = -double(m_CentreGain) * kHalfPower * kNeoOutputScale;
    if (fold != 0.0) {
        for (ULONG i = 0; i < kNeoStepFrames; ++i) {
            left[i] = float(double(left[i]) + fold * m_RawCentre[i]);
            right[i] = float(double(right[i]) + fold * m_RawCentre[i]);
        }
    }

    RtlMoveMemory(m_History[0], m_History[0] + kNeoStepFrames, kNeoWindowTaps * sizeof(double));
    RtlMoveMemory(m_History[1], m_History[1] + kNeoStepFrames, kNeoWindowTaps * sizeof(double));
}

void CNeoDecoder::MeasureWideband(const float *Left, const float *Right) {
    double l = 0, r = 0, s = 0, d = 0;
    for (ULONG i = 0; i < kNeoStepFrames; ++i) {
        const double x = Left[i], y = Right[i];
        l += fabs(x);
        r += fabs(y);
        s += fabs(x + y);
        d += fabs(x - y);
    }
    const double now[kLevels] = {l / 32.0, r / 32.0, s / (32.0 * kSqrt2), d / (32.0 * kSqrt2)};
    for (ULONG k = 0; k < kLevels; ++k)
        m_Wideband[k] = kWidebandAlpha * now[k] + (1.0 - kWidebandAlpha) * m_Wideband[k];
    Steer(m_Wideband[kLeft], m_Wideband[kRight], m_Wideband[kSum], m_Wideband[kDifference], &m_WidebandLr,
          &m_WidebandFb);
}

void CNeoDecoder::Analyze(const double *History, double *Subbands) {
    double *y = m_Scratch;
    for (ULONG j = 0; j < 64; ++j) y[j] = 0.0;
    for (ULONG i = 0; i < kNeoWindowTaps; ++i) y[i & 63] += History[i] * kNeoFilterbankWindow[i];
    double z[kNeoSubbands];
    for (ULONG i = 0; i < kNeoSubbands; ++i) z[i] = y[i] - y[31 - i] - y[32 + i] - y[63 - i];
    m_Transform.Run(z, Subbands);
}

void CNeoDecoder::MeasureGroups(const double *Left, const double *Right) {
    ULONG band = 0;
    for (ULONG g = 0; g < kNeoGroups; ++g) {
        const ULONG n = m_GroupSize[g];
        double l = 0, r = 0, s = 0, d = 0;
        for (ULONG k = 0; k < n && band < kNeoSubbands; ++k, ++band) {
            l += fabs(Left[band]);
            r += fabs(Right[band]);
            s += fabs(Left[band] + Right[band]);
            d += fabs(Left[band] - Right[band]);
        }
        const double now[kLevels] = {l / n, r / n, s / (n * kSqrt2), d / (n * kSqrt2)};
        for (ULONG k = 0; k < kLevels; ++k) {
            m_FirstLevels[k][g] = kFirstStageAlpha * now[k] + (1.0 - kFirstStageAlpha) * m_FirstLevels[k][g];
            m_SecondLevels[k][g] = m_GroupAlpha[g] * m_FirstLevels[k][g] + m_GroupBeta[g] * m_SecondLevels[k][g];
        }
        Steer(m_SecondLevels[kLeft][g], m_SecondLevels[kRight][g], m_SecondLevels[kSum][g],
              m_SecondLevels[kDifference][g], &m_RawLr[g], &m_RawFb[g]);
    }
}

void CNeoDecoder::DetectDominance() {
    double largest[2] = {}, second[2] = {};
    ULONG *index[2] = {m_LargestLeft, m_LargestRight};
    for (ULONG side = 0; side < 2; ++side) {
        const double *levels = m_FirstLevels[side == 0 ? kLeft : kRight];
        index[side][0] = index[side][1] = 0;
        largest[side] = second[side] = -1.0;
        for (ULONG g = 0; g < kNeoGroups; ++g) {
            if (levels[g] > largest[side]) {
                second[side] = largest[side];
                index[side][1] = index[side][0];
                largest[side] = levels[g];
                index[side][0] = g;
            } else if (levels[g] > second[side]) {
                second[side] = levels[g];
                index[side][1] = g;
            }
        }
    }
    const BOOLEAN leadLeft = largest[0] > kDominance * second[0];
    const BOOLEAN leadRight = largest[1] > kDominance * second[1];
    LONG leftFlag = leadLeft, rightFlag = leadRight;
    if (largest[1] > kDominance * largest[0]) leftFlag = 0;
    if (largest[0] > kDominance * largest[1]) rightFlag = 0;
    m_Flags[0][m_FlagPosition] = leftFlag;
    m_Flags[1][m_FlagPosition] = rightFlag;

    // The lowest band alone follows its neighbour unless it clearly carries a side by itself.
    const BOOLEAN ownLowest = (m_LargestLeft[0] == 0 && leadLeft) || (m_LargestRight[0] == 0 && leadRight);
    if (!ownLowest && m_SampleRate <= 96000) {
        m_RawLr[0] = m_RawLr[1];
        m_RawFb[0] = m_RawFb[1];
        for (ULONG s = 0; s < kNeoSpeeds; ++s) {
            m_SpeedLr[s][0] = m_SpeedLr[s][1];
            m_SpeedFb[s][0] = m_SpeedFb[s][1];
        }
    }

    BOOLEAN steady = TRUE;
    for (ULONG i = 0; i < kFlagHistory && steady; ++i) steady = m_Flags[0][i] && m_Flags[1][i];
    if (steady) {
        for (ULONG g = 0; g < kNeoGroups; ++g) {
            m_GroupAlpha[g] = kNeoGroupAlphaSteady;
            m_GroupBeta[g] = 1.0 - kNeoGroupAlphaSteady;
        }
        const BOOLEAN lowLeft = m_LargestLeft[0] < 3 && m_LargestLeft[1] < 3;
        const BOOLEAN lowRight = m_LargestRight[0] < 3 && m_LargestRight[1] < 3;
        if (lowLeft || lowRight) {
            for (ULONG which = 0; which < 2; ++which) {
                m_RawLr[m_LargestLeft[which]] = m_WidebandLr;
                m_RawFb[m_LargestLeft[which]] = m_WidebandFb;
            }
            m_Steady = 1;
        }
    } else {
        for (ULONG g = 0; g < kNeoGroups; ++g) {
            m_GroupAlpha[g] = kNeoGroupAlphaNormal[g];
            m_GroupBeta[g] = 1.0 - kNeoGroupAlphaNormal[g];
        }
        m_Steady = 0;
        const BOOLEAN low =
            m_LargestLeft[0] < 3 && m_LargestLeft[1] < 3 && m_LargestRight[0] < 3 && m_LargestRight[1] < 3;
        if (low && m_LargestLeft[0] == m_LargestRight[0] && m_LargestLeft[1] == m_LargestRight[1]) {
            m_RawLr[m_LargestLeft[1]] = m_RawLr[m_LargestLeft[0]];
            m_RawFb[m_LargestLeft[1]] = m_RawFb[m_LargestLeft[0]];
        }
    }
    m_FlagPosition = (m_FlagPosition + 1) % LONG(kFlagHistory);
}

void CNeoDecoder::SmoothAndChoose(double *ChosenLr, double *ChosenFb) {
    for (ULONG g = 0; g < kNeoGroups; ++g) {
        const double lr = m_RawLr[g], fb = m_RawFb[g];
        for (ULONG s = 0; s < kNeoSpeeds; ++s) {
            m_SpeedLr[s][g] = m_SpeedAlpha[s] * lr + m_SpeedBeta[s] * m_SpeedLr[s][g];
            m_SpeedFb[s][g] = m_SpeedAlpha[s] * fb + m_SpeedBeta[s] * m_SpeedFb[s][g];
            if (m_OutputChannels == 3 && m_SpeedFb[s][g] < 0.0) m_SpeedFb[s][g] = 0.0;
        }
        // The more a group is steered, the faster it follows.
        const double a = fabs(lr), f = fabs(fb);
        ULONG speed = 0;
        if (m_Steady || a >= m_Thresholds[0][g] || f >= m_Thresholds[0][g])
            speed = 3;
        else if (a >= m_Thresholds[1][g] || f >= m_Thresholds[1][g])
            speed = 2;
        else if (a >= m_Thresholds[2][g] || f >= m_Thresholds[2][g])
            speed = 1;
        ChosenLr[g] = m_SpeedLr[speed][g];
        ChosenFb[g] = m_SpeedFb[speed][g];
        for (ULONG s = 0; s < kNeoSpeeds; ++s) {
            m_SpeedLr[s][g] = ChosenLr[g];
            m_SpeedFb[s][g] = ChosenFb[g];
        }
    }
}

void CNeoDecoder::Interpolate(double Lr, double Fb, double *Coefficients) const {
    const double a = fabs(Lr), f = fabs(Fb);
    const ULONG side = Lr >= 0.0 ? 3 : 5;
    ULONG rowCentre = 1, rowSide = Lr >= 0.0 ? 0 : 2;
    if (Fb < 0.0) {
        rowCentre = 7;
        rowSide = Lr >= 0.0 ? 6 : 8;
    }
    for (ULONG i = 0; i < kNeoCoefficients; ++i) {
        const double middle = (1.0 - a) * m_Grid[4][i] + a * m_Grid[side][i];
        const double row = (1.0 - a) * m_Grid[rowCentre][i] + a * m_Grid[rowSide][i];
        Coefficients[i] = (1.0 - f) * middle + f * row;
    }
}

void CNeoDecoder::Synthesize(SynthesisState *State, const double *Subbands, PFLOAT Out, double Scale, double *Raw) {
    m_Transform.Run(Subbands, State->Transforms[m_Newest]);
    double *acc = State->Accumulator;
    // The transform of age 2m meets the window's taps 64m..64m+63: the first half for this step's
    // output, the second for the next step's.
    for (ULONG m = 0; m < kTransforms / 2; ++m) {
        const double *b = State->Transforms[(m_Newest + kTransforms - 2 * m) % kTransforms];
        const float *w = kNeoFilterbankWindow + 64 * m;
        for (ULONG j = 0; j < kNeoStepFrames; ++j) {
            const double x = b[j], y = b[31 - j];
            acc[j] += (x - y) * w[j];
            acc[32 + j] -= (x + y) * w[32 + j];
        }
    }
    for (ULONG j = 0; j < kNeoStepFrames; ++j) {
        Out[j] = float(acc[j] * Scale);
        if (Raw) Raw[j] = acc[j];
        acc[j] = acc[32 + j];
        acc[32 + j] = 0.0;
    }
}

void CNeoDecoder::Exchange(PFLOAT *Outputs, ULONG Offset) {
    if (m_Dimension == 7 || (m_OutputChannels != 5 && m_OutputChannels != 7)) return;
    const BOOLEAN backs = m_OutputChannels == 7;
    PFLOAT l = Outputs[kPlaneL] + Offset, r = Outputs[kPlaneR] + Offset, c = Outputs[kPlaneCentre] + Offset;
    PFLOAT ls = Outputs[kPlaneLs] + Offset, rs = Outputs[kPlaneRs] + Offset;
    PFLOAT lb = backs ? Outputs[kPlaneLb] + Offset : NULL, rb = backs ? Outputs[kPlaneRb] + Offset : NULL;
    const float keep = m_DimensionKeep, move = m_DimensionMove, split = m_DimensionSplit;
    for (ULONG i = 0; i < kNeoStepFrames; ++i) {
        if (m_Dimension < 7) {
            // Towards the rear.
            ls[i] += move * l[i];
            rs[i] += move * r[i];
            l[i] *= keep;
            r[i] *= keep;
            if (backs) {
                lb[i] += split * c[i];
                rb[i] += split * c[i];
            }
            c[i] *= keep;
        } else {
            // Towards the front.
            l[i] += move * ls[i];
            r[i] += move * rs[i];
            ls[i] *= keep;
            rs[i] *= keep;
            if (backs) {
                c[i] += move * (lb[i] + rb[i]);
                lb[i] *= keep;
                rb[i] *= keep;
            }
        }
    }
}
