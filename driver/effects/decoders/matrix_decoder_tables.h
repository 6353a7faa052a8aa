// Constant tables of the matrix surround decoder's kernel.
#pragma once
#include <wdm.h>

constexpr ULONG kMatrixRates = 8;
constexpr ULONG kMatrixCoefficientSets = 4;
constexpr ULONG kMatrixCoefficientRows = 7;  // base, then the rows of gL, gR, gC, gS, gE, gG
constexpr ULONG kMatrixCoefficients = 10;    // K0..K9: (left, right) pairs of slots 0..4
constexpr ULONG kMatrixOutputConfigs = 16;
constexpr ULONG kMatrixDimensions = 7;
constexpr ULONG kMatrixCentreWidths = 8;

// Filters: a1, a2, b0, b1, b2 for y[n] = b0 x[n] + b1 x[n-1] + b2 x[n-2] - a1 y[n-1] - a2 y[n-2];
// the shelf a1, b0, b1 for y[n] = b0 x[n] + b1 x[n-1] - a1 y[n-1].
struct MatrixRateRow {
    double SurroundLowpass[5];
    double DetectLowpass[5];
    double DetectWeighting[5];
    double Shelf[3];
    double EnvelopeAttack;  // w
    double EnvelopeDecay;   // v
    double SmoothAttack;    // ka
    double SmoothDecay;     // kd
    double TrimStep;
    LONG TrimHold;    // in updates
    SHORT Lookahead;  // interleaved entries (twice the delay in frames)
};

// Rows for 32000, 44100, 48000, 64000, 88200, 96000, 176400 and 192000 Hz.
extern const MatrixRateRow MatrixRateTable[kMatrixRates];
extern const ULONG kMatrixRateHz[kMatrixRates];
extern const double MatrixCoefficientSet[kMatrixCoefficientSets][kMatrixCoefficientRows][kMatrixCoefficients];
// Bit 15 = slot 0 ... bit 8 = slot 7; a slot is written only when its bit is set.
extern const USHORT MatrixOutputMaskTable[kMatrixOutputConfigs];
// Dimension matrix: M multiplies a channel's own input, P the other one.
extern const double kMatrixDimensionM[kMatrixDimensions];
extern const double kMatrixDimensionP[kMatrixDimensions];
extern const double kMatrixCentreWidth[kMatrixCentreWidths];
