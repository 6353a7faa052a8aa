// Analysis transform of the AC-3 encoder: the 512-point windowed transform of ATSC A/52's
// encoder description (one long block of 256 coefficients, or two short blocks of 128
// interleaved), computed through a quarter-size complex FFT. Plain arrays, no allocation.
#pragma once

#include <ntdef.h>

namespace ac3 {

constexpr ULONG kBlockSamples = 256;
constexpr ULONG kWindowSamples = 512;

struct Complex {
    double Re;
    double Im;
};

// Twiddle tables, filled once at set-up.
struct TransformTables {
    // The twiddles of the FFT stages of span 4, 8, 16, 32 and 64, one stage after the other.
    double StageTwiddleRe[124];
    double StageTwiddleIm[124];
    UCHAR BitReverse128[128];
    UCHAR BitReverse64[64];
    Complex LongPre[128];  // pre- and post-twiddles of the 256-point DCT-IV
    Complex LongPost[128];
    Complex ShortPre[64];  // the same for the 128-point DCT-IV of a short block
    Complex ShortPost[64];
};

void InitTransformTables(TransformTables *tables);

// x: 512 windowed samples. Long: out[k], k = 0..255. Short: the first half's transform
// (alpha -1) in out[2k], the second half's (alpha +1) in out[2k + 1], k = 0..127. Both are
// scaled twice the standard's -2/N.
void LongTransform(const TransformTables *tables, const double *x, double *out);
void ShortTransforms(const TransformTables *tables, const double *x, double *out);

// One second-order section y = b0 x + b1 x1 + b2 x2 - a1 y1 - a2 y2 (a0 = 1).
struct BiquadCoefficients {
    double B0, B1, B2, A1, A2;
};

struct BiquadState {
    double X1, X2, Y1, Y2;
};

// Runs count samples in place through sections cascaded biquads, state kept between calls.
void BiquadCascade(const BiquadCoefficients *coefficients, BiquadState *state, ULONG sections, double *samples,
                   ULONG count);

// Two cascaded sections on each of channels blocks, side by side: channel k's samples[k] with
// its states[k][0..1]. Each channel gets exactly what BiquadCascade would give it.
void BiquadCascadeChannels(const BiquadCoefficients *coefficients, BiquadState *const *states, double *const *samples,
                           ULONG channels, ULONG count);

}  // namespace ac3
