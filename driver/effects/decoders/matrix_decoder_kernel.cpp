// The decoding kernel: configuration, the 8-sample decode and the steering update. Runs in
// double precision on the planes of its process block; neither allocates nor locks.
#include "matrix_decoder.h"

#include <math.h>

namespace {

constexpr double kInputGainReset = 0.707106781;
constexpr double kSteeringReset = 0.0707106781;
constexpr double kSaturation = 0.999969;
constexpr double kLogFloor = 1.0 / 65536.0;
constexpr double kEnvelopeOffset = 1.5556349182e-5;
// EXP(-0.24): the steering gain of an unsteered signal.
constexpr double kNeutralGain = 0.06961370028;
constexpr double kTrimFloor = 0.546576867;
constexpr double kFrontSteered = 0.87515;
constexpr double kTrimDeadZone = 0.00084;
constexpr double kMode4Gain = 0.79;
constexpr double kCentreFold = 0.707106781;

constexpr USHORT kCentreSlotBit = 0x4000;

enum : SHORT {
    kSurroundFilterNone = 0,
    kSurroundFilterShelf = 1,
    kSurroundFilterLowpass = 2,
};

// A frame's slots are the kernel's planes; slot 5 is never produced.
using MatrixLayout::kPlaneLeftBack;
using MatrixLayout::kPlaneLeftSurround;
using MatrixLayout::kPlaneRightBack;
using MatrixLayout::kPlaneRightSurround;
constexpr ULONG kSlotUnused = 5;

inline double Clamp(double X, double Low, double High) {
    return X < Low ? Low : (X > High ? High : X);
}

inline double Max(double A, double B) {
    return A > B ? A : B;
}
inline double Min(double A, double B) {
    return A < B ? A : B;
}

// Expands the middle of the range and compresses the ends of a steering measurement.
double GainLaw(double X) {
    if (fabs(X) < 0.240714) return 2.871432 * X;
    double y = 0.406707 * fabs(X) + 0.593293;
    return X < 0 ? -y : y;
}

void ResetSignal(MatrixKernelState *K) {
    K->LeftRight = 0.0;
    K->CentreSurround = 0.0;
    K->EnvelopeL = K->EnvelopeR = K->EnvelopeC = K->EnvelopeS = 0.0;
    RtlZeroMemory(K->DetectState, sizeof(K->DetectState));
    RtlZeroMemory(K->SurroundState, sizeof(K->SurroundState));
    RtlZeroMemory(K->ShelfState, sizeof(K->ShelfState));
    RtlZeroMemory(K->K, sizeof(K->K));
    RtlZeroMemory(K->Steps, sizeof(K->Steps));
    K->BackSteering = 0.0;
    K->SideGain = 0.0;
    K->BackGain = 0.0;
    K->TrimHold = 0;
    RtlZeroMemory(K->Lookahead, sizeof(K->Lookahead));
    K->LookaheadPosition = 0;
    K->GainL = K->GainR = K->GainC = K->GainS = kSteeringReset;
    K->InputGainLeft = K->InputGainRight = kInputGainReset;
}

}  // namespace

double MatrixLog(double X) {
    if (X >= kSaturation) return 0.0;
    if (X <= kLogFloor) return -1.0;
    int k = 0;
    while (X < 0.5) {
        X *= 2.0;
        ++k;
    }
    return 0.25 * (-0.6654749 + 0.99642469 * X - 0.3309498 * X * X) - 0.0625 * k;
}

double MatrixExp(double Y) {
    if (Y <= -1.0) return kLogFloor;
    if (Y >= 0.0) return kSaturation;
    double t = 16.0 * Y;
    int n = int(-t);
    if (n + t >= 0.0) --n;
    double r = n + t;
    double p = kSaturation + 0.6715729 * r + 0.1715729 * r * r;
    for (int i = 0; i < n; ++i) p *= 0.5;
    return p;
}

void MatrixBiquad(double *Samples, ULONG Stride, const double *Coefficients, double *State) {
    const double a1 = Coefficients[0], a2 = Coefficients[1];
    const double b0 = Coefficients[2], b1 = Coefficients[3], b2 = Coefficients[4];
    double x1 = State[0], x2 = State[1], y1 = State[2], y2 = State[3];
    for (ULONG i = 0; i < kMatrixSubBlock; ++i) {
        double x = Samples[i * Stride];
        double y = b0 * x + b1 * x1 + b2 * x2 - a1 * y1 - a2 * y2;
        x2 = x1;
        x1 = x;
        y2 = y1;
        y1 = y;
        Samples[i * Stride] = y;
    }
    State[0] = x1;
    State[1] = x2;
    State[2] = y1;
    State[3] = y2;
}

void MatrixShelf(double *Samples, const double *Coefficients, double *State) {
    const double a1 = Coefficients[0], b0 = Coefficients[1], b1 = Coefficients[2];
    double x1 = State[0], y1 = State[1];
    for (ULONG i = 0; i < kMatrixSubBlock; ++i) {
        double x = Samples[i * kMatrixChannels];
        double y = b0 * x + b1 * x1 - a1 * y1;
        x1 = x;
        y1 = y;
        Samples[i * kMatrixChannels] = y;
    }
    State[0] = x1;
    State[1] = y1;
}

void CMatrixDecoder::Command(MatrixKernelState *Kernel, MatrixCommandRecord *Record) {
    switch (Record->Command) {
        case kMatrixCommandReset:
            Kernel->Initialised = 0;
            Record->Result[0] = kMatrixStatusReset;
            break;
        case kMatrixCommandProcess:
            Configure(Kernel, Record->Block);
            for (SHORT i = 0; i < Record->Block->SubBlocks; ++i) {
                DecodeSubBlock(Kernel);
                UpdateSteering(Kernel);
            }
            Record->Result[0] = kMatrixStatusProcessed;
            break;
        default:
            Record->Result[0] = kMatrixStatusUnknown;
            break;
    }
}

void CMatrixDecoder::Configure(MatrixKernelState *K, const MatrixProcessBlock *Block) {
    if (K->Initialised != kMatrixInitialised) {
        K->Initialised = kMatrixInitialised;
        ResetSignal(K);
    }

    for (ULONG c = 0; c < kMatrixChannels; ++c) {
        K->Inputs[c] = Block->Inputs[c];
        K->InputStrides[c] = Block->InputStrides[c];
        K->Outputs[c] = Block->Outputs[c];
        K->OutputStrides[c] = Block->OutputStrides[c];
    }

    const USHORT word1 = USHORT(Block->Word1);
    const USHORT word2 = USHORT(Block->Word2);
    K->OutputConfig = SHORT(word1 & 15);
    K->Mode = SHORT((word1 >> 5) & 15);
    K->RateIndex = SHORT((word1 >> 12) & 7);
    K->OutputGain = Block->OutputGain;

    K->Dimension = 7;
    K->DimensionIndex = 3;
    K->Polarity = 0;
    K->Panorama = 0;
    K->CentreWidth = 0;
    K->InvertedMatrix = 0;

    const SHORT trimBit = SHORT(word2 & 1);
    const SHORT filterBit = SHORT((word2 >> 1) & 1);
    bool takeAll = false;
    // Modes 6 and 11..15 keep the trim, filter and set of the previous configure.
    switch (K->Mode) {
        case 0:
            K->TrimOff = 0;
            K->SurroundFilter = kSurroundFilterLowpass;
            K->CoefficientSet = 0;
            break;
        case 1:
            K->TrimOff = 0;
            K->SurroundFilter = kSurroundFilterNone;
            K->CoefficientSet = 1;
            break;
        case 2:
            K->TrimOff = 1;
            K->SurroundFilter = filterBit;
            K->CoefficientSet = 1;
            takeAll = true;
            break;
        case 3:
            K->TrimOff = trimBit;
            K->SurroundFilter = kSurroundFilterNone;
            K->CoefficientSet = 1;
            K->Polarity = SHORT((word2 >> 2) & 1);
            K->InvertedMatrix = SHORT((word2 >> 12) & 1);
            break;
        case 4:
            K->TrimOff = 1;
            K->SurroundFilter = kSurroundFilterShelf;
            K->CoefficientSet = 1;
            K->OutputGain *= kMode4Gain;
            break;
        case 5:
            K->TrimOff = 1;
            K->SurroundFilter = kSurroundFilterNone;
            K->CoefficientSet = 1;
            K->OutputConfig = 3;
            break;
        case 7:
            K->TrimOff = trimBit;
            K->SurroundFilter = filterBit;
            K->CoefficientSet = 1;
            takeAll = true;
            break;
        case 8:
            K->CoefficientSet = 3;
            K->OutputConfig = 3;
            K->InvertedMatrix = 1;
            break;
        case 9:
            K->TrimOff = 1;
            K->SurroundFilter = kSurroundFilterNone;
            K->CoefficientSet = 1;
            K->OutputConfig = 6;
            break;
        case 10:
            K->CoefficientSet = 3;
            K->OutputConfig = 7;
            K->InvertedMatrix = 1;
            break;
        default:
            break;
    }
    if (takeAll) {
        K->Polarity = SHORT((word2 >> 2) & 1);
        K->Panorama = SHORT((word2 >> 3) & 1);
        K->CentreWidth = SHORT((word2 >> 4) & 7);
        K->Dimension = SHORT((word2 >> 8) & 15);
        K->InvertedMatrix = SHORT((word2 >> 12) & 1);
    }

    if (K->InvertedMatrix) {
        K->CoefficientSet = 3;
        K->Panorama = 0;
        K->Dimension = 7;
    }

    const SHORT d = K->Dimension;
    if (d <= 3) {
        K->SurroundFilter = kSurroundFilterNone;
        K->DimensionIndex = SHORT(3 - d);
        K->Fade = 0.25 * d;
    } else if (d <= 10) {
        K->DimensionIndex = SHORT(d - 4);
    } else {
        K->DimensionIndex = SHORT(17 - d);
        K->Fade = 0.25 * (d - 10);
    }

    K->WidthW1 = kMatrixCentreWidth[K->CentreWidth];
    K->WidthW2 = kMatrixCentreWidth[7 - K->CentreWidth];

    K->OutputKind = K->OutputConfig == 8 ? 7 : (K->OutputConfig == 9 ? 8 : 6);

    if (K->TrimOff) K->InputGainLeft = K->InputGainRight = kInputGainReset;
    if (K->SurroundFilter != kSurroundFilterShelf) RtlZeroMemory(K->ShelfState, sizeof(K->ShelfState));
    if (K->SurroundFilter != kSurroundFilterLowpass) RtlZeroMemory(K->SurroundState, sizeof(K->SurroundState));

    if (K->Panorama) K->CoefficientSet = 2;

    for (ULONG r = 0; r < kMatrixCoefficientRows; ++r) K->Rows[r] = MatrixCoefficientSet[K->CoefficientSet][r];
    K->Rate = MatrixRateTable[K->RateIndex];
    K->OutputMask = MatrixOutputMaskTable[K->OutputConfig];
}

void CMatrixDecoder::DecodeSubBlock(MatrixKernelState *K) {
    double *work = K->Work;

    for (ULONG i = 0; i < kMatrixSubBlock; ++i) {
        work[2 * i] = *K->Inputs[0] * K->InputGainLeft;
        work[2 * i + 1] = *K->Inputs[2] * K->InputGainRight;
        K->Inputs[0] += K->InputStrides[0];
        K->Inputs[2] += K->InputStrides[2];
    }

    if (K->DimensionIndex != 3) {
        const double m = kMatrixDimensionM[K->DimensionIndex];
        const double p = kMatrixDimensionP[K->DimensionIndex];
        for (ULONG i = 0; i < kMatrixSubBlock; ++i) {
            double l = work[2 * i], r = work[2 * i + 1];
            work[2 * i] = m * l + p * r;
            work[2 * i + 1] = p * l + m * r;
        }
    }
    for (ULONG i = 0; i < kMatrixSubBlock; ++i) {
        K->DetectLeft[i] = work[2 * i];
        K->DetectRight[i] = work[2 * i + 1];
    }

    MatrixBiquad(K->DetectLeft, 1, K->Rate.DetectLowpass, K->DetectState[0]);
    MatrixBiquad(K->DetectLeft, 1, K->Rate.DetectWeighting, K->DetectState[1]);
    MatrixBiquad(K->DetectRight, 1, K->Rate.DetectLowpass, K->DetectState[2]);
    MatrixBiquad(K->DetectRight, 1, K->Rate.DetectWeighting, K->DetectState[3]);

    // The residuals of the steering loop: what the current gains do not explain.
    const double w = K->Rate.EnvelopeAttack, v = K->Rate.EnvelopeDecay;
    for (ULONG i = 0; i < kMatrixSubBlock; ++i) {
        double l = K->DetectLeft[i], r = K->DetectRight[i];
        double s = (l + r) * 0.5, dd = (r - l) * 0.5;
        K->EnvelopeL = v * K->EnvelopeL + w * fabs(l * (1.0 - K->GainL));
        K->EnvelopeR = v * K->EnvelopeR + w * fabs(r * (1.0 - K->GainR));
        K->EnvelopeC = v * K->EnvelopeC + w * fabs(s * (1.0 - K->GainC));
        K->EnvelopeS = v * K->EnvelopeS + w * fabs(dd * (1.0 - K->GainS));
    }

    // The matrix hears the input 5 ms late, so the steering has already seen what it decodes.
    const ULONG delay = ULONG(K->Rate.Lookahead);
    ULONG pos = ULONG(K->LookaheadPosition);
    for (ULONG j = 0; j < 2 * kMatrixSubBlock; ++j) {
        K->Lookahead[(pos + delay) % kMatrixLookaheadLength] = work[j];
        work[j] = K->Lookahead[pos];
        pos = (pos + 1) % kMatrixLookaheadLength;
    }
    K->LookaheadPosition = SHORT(pos);

    const bool invertRight = K->Polarity != 0;
    const bool steerBacks = K->BackSteering > 0.0;
    double *k = K->K;
    for (ULONG i = 0; i < kMatrixSubBlock; ++i) {
        const double l = work[2 * i], r = work[2 * i + 1];
        double *out = &K->Frames[i * kMatrixChannels];
        out[0] = 2.0 * (k[0] * l + k[1] * r);
        out[1] = 2.0 * (k[2] * l + k[3] * r);
        out[2] = 2.0 * (k[4] * l + k[5] * r);
        double s1 = k[6] * l + k[7] * r;
        double s2 = k[8] * l + k[9] * r;

        if (K->OutputKind == 6) {
            out[kPlaneLeftSurround] = 2.0 * s1;
            out[kPlaneRightSurround] = invertRight ? -2.0 * s2 : 2.0 * s2;
            out[kSlotUnused] = out[kPlaneLeftBack] = out[kPlaneRightBack] = 0.0;
        } else {
            double back1, back2;
            if (K->OutputKind == 7) {
                back1 = 0.51582216507231 * (s1 - s2);
                back2 = 0.0;
                if (invertRight) s2 = -s2;
            } else {
                if (invertRight) s2 = -s2;
                back1 = 0.74989420933246 * s1;
                back2 = 0.74989420933246 * s2;
                s1 *= 0.81752303794365;
                s2 *= 0.81752303794365;
            }
            if (steerBacks) {
                s1 *= K->SideGain;
                s2 *= K->SideGain;
                back1 *= K->BackGain;
                back2 *= K->BackGain;
            }
            out[kPlaneLeftSurround] = 2.0 * s1;
            out[kPlaneRightSurround] = 2.0 * s2;
            out[kSlotUnused] = 0.0;
            out[kPlaneLeftBack] = 2.0 * back1;
            out[kPlaneRightBack] = 2.0 * back2;
        }

        for (ULONG j = 0; j < kMatrixCoefficients; ++j) k[j] += K->Steps[j];
    }

    if (K->SurroundFilter == kSurroundFilterLowpass) {
        MatrixBiquad(&K->Frames[kPlaneLeftSurround], kMatrixChannels, K->Rate.SurroundLowpass, K->SurroundState);
        for (ULONG i = 0; i < kMatrixSubBlock; ++i) {
            double *out = &K->Frames[i * kMatrixChannels];
            out[kPlaneRightSurround] = out[kPlaneLeftSurround];
            if (K->OutputKind != 6) out[kPlaneLeftBack] = 0.0;
            if (K->OutputKind == 8) out[kPlaneRightBack] = 0.0;
        }
    } else if (K->SurroundFilter == kSurroundFilterShelf && K->Dimension != 14 && !K->Panorama) {
        MatrixShelf(&K->Frames[kPlaneLeftSurround], K->Rate.Shelf, K->ShelfState[0]);
        MatrixShelf(&K->Frames[kPlaneRightSurround], K->Rate.Shelf, K->ShelfState[1]);
        MatrixShelf(&K->Frames[kPlaneLeftBack], K->Rate.Shelf, K->ShelfState[2]);
        MatrixShelf(&K->Frames[kPlaneRightBack], K->Rate.Shelf, K->ShelfState[3]);
    }

    for (ULONG i = 0; i < kMatrixSubBlock; ++i) {
        const double *out = &K->Frames[i * kMatrixChannels];
        for (ULONG slot = 0; slot < kMatrixChannels; ++slot) {
            if (!(K->OutputMask & (0x8000 >> slot))) continue;
            *K->Outputs[slot] = K->OutputGain * out[slot];
            K->Outputs[slot] += K->OutputStrides[slot];
        }
    }
}

void CMatrixDecoder::UpdateSteering(MatrixKernelState *K) {
    const bool inverted = K->InvertedMatrix != 0;
    const bool fixedMatrix = K->Mode == 4;
    const SHORT d = K->Dimension;
    const double f = K->Fade;

    double a =
        128.0 * 0.795683 * (MatrixLog(K->EnvelopeL + kEnvelopeOffset) - MatrixLog(K->EnvelopeR + kEnvelopeOffset));
    double b =
        128.0 * 0.795683 * (MatrixLog(K->EnvelopeC + kEnvelopeOffset) - MatrixLog(K->EnvelopeS + kEnvelopeOffset));
    a = GainLaw(Clamp(a, -1.0, kSaturation));
    b = GainLaw(Clamp(b, -1.0, kSaturation));

    const double ka = K->Rate.SmoothAttack, kd = K->Rate.SmoothDecay;
    const double lr = K->LeftRight = kd * K->LeftRight + ka * a;
    const double cs = K->CentreSurround = kd * K->CentreSurround + ka * b;

    double gL = MatrixExp(0.2375 * lr - 0.24);
    double gR = MatrixExp(-0.2375 * lr - 0.24);
    double gC = MatrixExp(0.2375 * cs - 0.24);
    double gS = MatrixExp(-0.2375 * cs - 0.24);

    double h = 0.0;
    if (cs < 0.0 && K->Mode != 0) h = Max(0.0, -cs - fabs(0.75 * lr));
    K->BackSteering = h;
    K->SideGain = 0.27321725755621 * h * h - 0.87511008700272 * h + 1.0;
    K->BackGain = 0.02977700638048 * h * h + 0.22914840541369 * h + 1.0;

    const double m = inverted ? -0.79 * cs : 0.79 * cs;
    const double oE = Min(0.0, 0.7255 * Max(m, -lr));
    const double oG = Min(0.0, 0.7255 * Max(lr, m));
    double gE = 1.21927 * (MatrixExp(-0.3083 * oE - 0.15415) - 0.1798371156511683);
    double gG = 1.21927 * (MatrixExp(-0.3083 * oG - 0.15415) - 0.1798371156511683);
    if (K->Panorama) gE = gG = 0.0;
    if (fixedMatrix) gL = gR = gC = gS = gE = gG = 0.0;

    // The residuals of the next sub-block use the gains as they stand here.
    K->GainL = gL;
    K->GainR = gR;
    K->GainC = gC;
    K->GainS = gS;

    if (d < 4) {
        gC *= f * f;
        gS *= f * f;
        gE *= f;
        gG *= f;
    } else if (d > 10) {
        gS *= 1.0 - f;
        gE *= 1.0 - f;
        gG *= 1.0 - f;
    }

    const bool threeFront = K->OutputConfig == 3;
    double unlimited = 0.0;
    if (threeFront) {
        double &limited = inverted ? gC : gS;
        unlimited = limited;
        if (limited > kNeutralGain) limited = kNeutralGain;
        gE = gG = 0.0;
    }
    K->GainE = gE;
    K->GainG = gG;

    double t[kMatrixCoefficients];
    const double gains[kMatrixCoefficientRows] = {1.0, gL, gR, gC, gS, gE, gG};
    for (ULONG j = 0; j < kMatrixCoefficients; ++j) {
        double sum = 0.0;
        for (ULONG row = 0; row < kMatrixCoefficientRows; ++row) sum += gains[row] * K->Rows[row][j];
        t[j] = sum;
    }

    if (threeFront) {
        double j = unlimited - 0.20884110084;
        if (j > 0.0) {
            t[0] += 0.185 * j;
            t[5] += 0.185 * j;
        }
    }

    if (!(K->OutputMask & kCentreSlotBit)) {
        t[0] += kCentreFold * t[2];
        t[1] += kCentreFold * t[3];
        if (inverted) {
            t[4] -= kCentreFold * t[2];
            t[5] -= kCentreFold * t[3];
        } else {
            t[4] += kCentreFold * t[2];
            t[5] += kCentreFold * t[3];
        }
        t[2] = t[3] = 0.0;
    }

    if (K->CentreWidth != 0 || d < 4 || d > 10) {
        const double w1 = K->WidthW1, w2 = K->WidthW2;
        if (inverted && K->OutputConfig == 6) {
            t[0] += w1 * t[6];
            t[1] += w1 * t[7];
            t[4] += w1 * t[8];
            t[5] += w1 * t[9];
            for (ULONG j = 6; j < 10; ++j) t[j] *= w2;
        } else {
            if (d < 4) {
                t[6] += 0.941559724 * t[0] - 0.871668312 * t[2];
                t[9] += 0.941559724 * t[5] - 0.871668312 * t[3];
                t[7] *= f;
                t[8] *= f;
            }
            const double q = 0.271240572 * w1 * (gC - kNeutralGain);
            t[0] += q;
            t[1] += q;
            t[4] += q;
            t[5] += q;
            t[2] *= w2;
            t[3] *= w2;
            if (d < 4) {
                t[0] *= f * f;
                t[5] *= f * f;
                t[1] *= f;
                t[4] *= f;
                t[2] *= (2.0 - f) * f;
                t[3] *= (2.0 - f) * f;
            } else if (d > 10) {
                t[0] += f * t[6] / 3.0;
                t[1] += f * t[7] / 3.0;
                t[4] += f * t[8] / 3.0;
                t[5] += f * t[9] / 3.0;
                for (ULONG j = 6; j < 10; ++j) t[j] *= 1.0 - f * f;
            }
        }
    }

    if (threeFront) t[6] = t[7] = t[8] = t[9] = 0.0;

    for (ULONG j = 0; j < kMatrixCoefficients; ++j) K->Steps[j] = (t[j] - K->K[j]) / kMatrixSubBlock;

    // Input trim: a lasting left/right offset of a front-steered signal is slowly trimmed out.
    if (K->TrimOff) return;
    const double step = K->Rate.TrimStep;
    if (cs >= kFrontSteered) {
        if (lr > kTrimDeadZone && K->InputGainLeft > kTrimFloor) {
            K->InputGainLeft -= step;
            K->InputGainRight += step;
        } else if (lr < -kTrimDeadZone && K->InputGainRight > kTrimFloor) {
            K->InputGainRight -= step;
            K->InputGainLeft += step;
        }
        K->TrimHold = K->Rate.TrimHold;
    } else if (K->TrimHold > 0) {
        --K->TrimHold;
    } else if (K->InputGainLeft != K->InputGainRight) {
        // Back toward each other, meeting rather than passing.
        double gap = K->InputGainLeft - K->InputGainRight;
        if (fabs(gap) <= 2.0 * step) {
            double mean = (K->InputGainLeft + K->InputGainRight) * 0.5;
            K->InputGainLeft = K->InputGainRight = mean;
        } else if (gap > 0.0) {
            K->InputGainLeft -= step;
            K->InputGainRight += step;
        } else {
            K->InputGainLeft += step;
            K->InputGainRight -= step;
        }
    }
}
