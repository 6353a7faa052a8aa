#include "output_stages.h"

namespace {

constexpr float kMinus3dB = 0.70795f;
constexpr float kNearSide = 0.87096f;
constexpr float kFarSide = 0.48978f;
constexpr float kBackNear = 0.871f;
constexpr float kBackFar = 0.49f;
constexpr float kStereoMixCentre = 0.707107f;
constexpr float kRearToBack = 0.707f;
// Keeps the recursive stages behind vocal cancel out of denormals.
constexpr float kDenormalGuard = 1e-12f;

// The first half of a symmetric 36-tap half-band filter whose taps sum to 1; c0 is the outermost.
constexpr float kInterpolator[18] = {
    -6.45986029e-06f, 4.39219912e-05f, -0.000144555204f, 0.000363999192f, -0.000784948352f, 0.00152267446f,
    -0.00273014139f,  0.00460334076f,  -0.00738883438f,  0.0113980426f,   -0.0170379393f,   0.0248792991f,
    -0.0358130336f,   0.0514326319f,   -0.0750921518f,   0.115522794f,    -0.204926863f,    0.634159148f,
};

BOOLEAN IsTwoSpeakerConfig(ULONG Config) {
    return Config == 1 || Config == 4;
}

void CancelPair(PFLOAT A, PFLOAT B, ULONG Frames, LONG Level, float K) {
    if (Level != 0) {
        const float keep = 1.0f - 2.0f * K;
        for (ULONG n = 0; n < Frames; ++n) {
            const float a = A[n], b = B[n];
            A[n] = a * keep + b * K;
            B[n] = b - a * K;
        }
    }
    A[0] += kDenormalGuard;
    B[0] += kDenormalGuard;
}

// RL += BL, RR += BR.
void BackIntoSides(PFLOAT *P, ULONG Frames) {
    for (ULONG n = 0; n < Frames; ++n) {
        P[kOutRearLeft][n] += P[kOutBackLeft][n];
        P[kOutRearRight][n] += P[kOutBackRight][n];
    }
}

void ZeroPlane(PFLOAT Plane, ULONG Frames) {
    for (ULONG n = 0; n < Frames; ++n) Plane[n] = 0.0f;
}

}  // namespace

void VocalCancel(PFLOAT *Planes, ULONG Frames, ULONG OutputChannels, LONG LevelPercent) {
    if (Frames == 0) return;
    const float k = float(LevelPercent) / 100.0f;
    if (OutputChannels == 8) CancelPair(Planes[kOutBackLeft], Planes[kOutBackRight], Frames, LevelPercent, k);
    if (OutputChannels >= 4) CancelPair(Planes[kOutRearLeft], Planes[kOutRearRight], Frames, LevelPercent, k);
    CancelPair(Planes[kOutFrontLeft], Planes[kOutFrontRight], Frames, LevelPercent, k);
    PFLOAT centre = Planes[kOutCentre];
    const float keep = 1.0f - k;
    for (ULONG n = 0; n < Frames; ++n) centre[n] *= keep;
    centre[0] += kDenormalGuard;
    Planes[kOutLfe][0] += kDenormalGuard;
}

void FoldDown(PFLOAT *P, ULONG Frames, ULONG Config, ULONG InputChannels, BOOLEAN VirtualizerActive) {
    PFLOAT L = P[kOutFrontLeft], R = P[kOutFrontRight], RL = P[kOutRearLeft], RR = P[kOutRearRight];
    PFLOAT C = P[kOutCentre], LFE = P[kOutLfe], BL = P[kOutBackLeft], BR = P[kOutBackRight];
    const BOOLEAN eight = InputChannels == 8;
    if (IsTwoSpeakerConfig(Config) && !VirtualizerActive) {
        for (ULONG n = 0; n < Frames; ++n) {
            const float c = kMinus3dB * (C[n] + LFE[n]);
            L[n] += c + RL[n] + (eight ? BL[n] : 0.0f);
            R[n] += c + RR[n] + (eight ? BR[n] : 0.0f);
        }
        return;
    }
    switch (Config) {
        case 3:
        case 5:
            for (ULONG n = 0; n < Frames; ++n) {
                const float c = kMinus3dB * (C[n] + LFE[n]);
                L[n] += c;
                R[n] += c;
            }
            if (eight) BackIntoSides(P, Frames);
            return;
        case 19:
            for (ULONG n = 0; n < Frames; ++n) {
                const float c = kMinus3dB * C[n];
                L[n] += c;
                R[n] += c;
                C[n] = 0.0f;
            }
            if (eight) BackIntoSides(P, Frames);
            return;
        case 20:
            for (ULONG n = 0; n < Frames; ++n) {
                const float c = kMinus3dB * C[n];
                L[n] += c + RL[n] + (eight ? BL[n] : 0.0f);
                R[n] += c + RR[n] + (eight ? BR[n] : 0.0f);
            }
            ZeroPlane(RL, Frames);
            ZeroPlane(RR, Frames);
            ZeroPlane(C, Frames);
            return;
        default:
            if ((Config == 6 || VirtualizerActive) && eight) BackIntoSides(P, Frames);
            return;
    }
}

void FoldDownWeighted(PFLOAT *P, ULONG Frames, ULONG Config, ULONG InputChannels, BOOLEAN VirtualizerActive) {
    PFLOAT L = P[kOutFrontLeft], R = P[kOutFrontRight], RL = P[kOutRearLeft], RR = P[kOutRearRight];
    PFLOAT C = P[kOutCentre], LFE = P[kOutLfe], BL = P[kOutBackLeft], BR = P[kOutBackRight];
    const BOOLEAN eight = InputChannels == 8;
    if (IsTwoSpeakerConfig(Config) && !VirtualizerActive) {
        for (ULONG n = 0; n < Frames; ++n) {
            const float c = kMinus3dB * (C[n] + LFE[n]);
            const float left = RL[n] + (eight ? BL[n] : 0.0f);
            const float right = RR[n] + (eight ? BR[n] : 0.0f);
            L[n] += kNearSide * left + kFarSide * right + c;
            R[n] += kFarSide * left + kNearSide * right + c;
        }
        return;
    }
    switch (Config) {
        case 3:
        case 5:
        case 19:
            FoldDown(P, Frames, Config, InputChannels, VirtualizerActive);
            return;
        case 20:
            for (ULONG n = 0; n < Frames; ++n) {
                const float left = RL[n] + (eight ? BL[n] : 0.0f);
                const float right = RR[n] + (eight ? BR[n] : 0.0f);
                L[n] += kMinus3dB * (C[n] + left);
                R[n] += kMinus3dB * (C[n] + right);
            }
            ZeroPlane(RL, Frames);
            ZeroPlane(RR, Frames);
            ZeroPlane(C, Frames);
            return;
        default:
            if ((Config == 6 || VirtualizerActive) && eight) {
                for (ULONG n = 0; n < Frames; ++n) {
                    const float bl = BL[n], br = BR[n];
                    RL[n] += kNearSide * bl + kFarSide * br;
                    RR[n] += kNearSide * br + kFarSide * bl;
                }
            }
            return;
    }
}

void MatrixFoldDown(PFLOAT *P, ULONG Frames, ULONG Config, BOOLEAN VirtualizerActive) {
    PFLOAT L = P[kOutFrontLeft], R = P[kOutFrontRight], RL = P[kOutRearLeft], RR = P[kOutRearRight];
    PFLOAT C = P[kOutCentre], LFE = P[kOutLfe], BL = P[kOutBackLeft], BR = P[kOutBackRight];
    if (IsTwoSpeakerConfig(Config) && !VirtualizerActive) {
        for (ULONG n = 0; n < Frames; ++n) {
            const float l = L[n], r = R[n], rl = RL[n], rr = RR[n], c = C[n], bl = BL[n], br = BR[n];
            L[n] =
                0.376f * l - 0.1388583f * rl - 0.07811776f * rr + 0.265832f * c - 0.15922329f * bl - 0.13608114f * br;
            R[n] =
                0.376f * r + 0.07811776f * rl + 0.1388583f * rr + 0.265832f * c + 0.13608114f * bl + 0.15922329f * br;
        }
        return;
    }
    if (Config == 3 || Config == 5) {
        for (ULONG n = 0; n < Frames; ++n) {
            const float c = 0.414302f * C[n], rl = RL[n], rr = RR[n], bl = BL[n], br = BR[n];
            L[n] = 0.586f * L[n] + c;
            R[n] = 0.586f * R[n] + c;
            RL[n] = 0.248464f * rl + 0.21641214f * bl + 0.12174736f * br;
            RR[n] = 0.248464f * rr + 0.21641214f * br + 0.12174736f * bl;
            LFE[n] = 0.586f * LFE[n];
        }
        return;
    }
    if (Config == 6 || VirtualizerActive) {
        for (ULONG n = 0; n < Frames; ++n) {
            const float rl = RL[n], rr = RR[n], bl = BL[n], br = BR[n];
            RL[n] = 0.424f * rl + 0.369304f * bl + 0.20776f * br;
            RR[n] = 0.424f * rr + 0.369304f * br + 0.20776f * bl;
        }
    }
}

void FoldSidesForVirtualizer(PFLOAT *P, ULONG Frames, ULONG Config, ULONG InputChannels, BOOLEAN VirtualizerActive) {
    if (Config != 1 && Config != 4 && Config != 20) return;
    PFLOAT L = P[kOutFrontLeft], R = P[kOutFrontRight], RL = P[kOutRearLeft], RR = P[kOutRearRight];
    PFLOAT C = P[kOutCentre], LFE = P[kOutLfe], BL = P[kOutBackLeft], BR = P[kOutBackRight];
    const BOOLEAN eight = InputChannels == 8;
    if (VirtualizerActive) {
        if (!eight) return;
        for (ULONG n = 0; n < Frames; ++n) {
            const float bl = BL[n], br = BR[n];
            RL[n] += kBackNear * bl + kBackFar * br;
            RR[n] += kBackNear * br + kBackFar * bl;
        }
        return;
    }
    for (ULONG n = 0; n < Frames; ++n) {
        const float common = kStereoMixCentre * C[n] + LFE[n];
        const float backLeft = eight ? kBackNear * BL[n] + kBackFar * BR[n] : 0.0f;
        const float backRight = eight ? kBackNear * BR[n] + kBackFar * BL[n] : 0.0f;
        L[n] = 0.5f * (L[n] + RL[n] + common + backLeft);
        R[n] = 0.5f * (R[n] + RR[n] + common + backRight);
    }
}

void RearToBackCopy(PFLOAT *P, ULONG Frames) {
    PFLOAT RL = P[kOutRearLeft], RR = P[kOutRearRight], BL = P[kOutBackLeft], BR = P[kOutBackRight];
    for (ULONG n = 0; n < Frames; ++n) {
        RL[n] *= kRearToBack;
        BL[n] = RL[n];
        RR[n] *= kRearToBack;
        BR[n] = RR[n];
    }
}

void Upsample2x(PFLOAT Plane, PFLOAT Output, ULONG Frames) {
    for (ULONG n = 0; n < Frames; ++n) {
        const float *x = Plane + n;  // x[-36] is the oldest history sample
        float even = 0.0f;
        for (int k = 0; k < 18; ++k) even += kInterpolator[k] * (x[k - 35] + x[-k]);
        Output[2 * n] = even;
        Output[2 * n + 1] = x[-17];
    }
    for (ULONG i = 0; i < kOutputPlaneHistory; ++i)
        Plane[int(i) - int(kOutputPlaneHistory)] = Plane[Frames - kOutputPlaneHistory + i];
}
