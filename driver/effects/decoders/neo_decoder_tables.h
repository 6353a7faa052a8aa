// The Neo decoder's constant tables: the filterbank window, the coefficient grid, the dimension
// gains, the band-group layouts, smoothing constants and speed-selection thresholds.
#pragma once
#include <ntdef.h>

#include "dts_tables.h"

constexpr ULONG kNeoWindowTaps = 512;
constexpr ULONG kNeoSubbands = 32;
constexpr ULONG kNeoGroups = 13;
constexpr ULONG kNeoGridNodes = 9;
// The (left-input, right-input) pairs of L, centre, R, Ls, back, Rs.
constexpr ULONG kNeoCoefficients = 12;
constexpr ULONG kNeoSpeeds = 4;

// Prototype of the 32-band filterbank, sign-folded per 64 taps; analysis and synthesis both use it.
// It is the 32-band QMF prototype of the DTS core (non-perfect reconstruction), which returns the
// input at 1/64 of its level 480 samples later.
static_assert(kNeoWindowTaps == dts::kQmfTaps, "the DTS core's 512-tap prototype");
inline const float (&kNeoFilterbankWindow)[kNeoWindowTaps] = dts::kQmfPrototype;

// Grid nodes by (lr, fb): 0 (+1, +1), 1 (0, +1), 2 (-1, +1), 3 (+1, 0), 4 (0, 0), 5 (-1, 0),
// 6 (+1, -1), 7 (0, -1), 8 (-1, -1). The set of 6 and 7 output channels in modes 1 and 2.
extern const double NeoCoefficientGrid[kNeoGridNodes][kNeoCoefficients];
// (sqrt(k/7), sqrt(1 - k/7)) for k = 0..7.
extern const float NeoDimensionTable[8][2];

// Sub-bands per group, lowest first: up to 48000 Hz, and from 64000 Hz on.
extern const ULONG kNeoGroupSizes[2][kNeoGroups];
// Second-stage smoothing of the group levels: normal set per group, and the steady set.
extern const double kNeoGroupAlphaNormal[kNeoGroups];
constexpr double kNeoGroupAlphaSteady = 0.005;
// Steering speeds 1 to 4 at 48000 Hz, slowest first.
extern const double kNeoSpeedAlpha[kNeoSpeeds];
constexpr double kNeoSpeed4Mode2 = 0.0125;
// Speed selection: T1 (fastest), T2, T3.
extern const double kNeoThresholds[3][kNeoGroups];
