// The frequency weighting of the level detectors (the output stream's automatic volume and the
// converter chain's level processor): a symmetric 101-tap FIR per rate family.
#pragma once
#include <wdm.h>

constexpr ULONG kLevelWeightingTaps = 101;

// The 48000 Hz taps when Rate is 48000, else those of the other rates; doubled, and at 48000 Hz
// the first tap is 1.0.
void LoadLevelWeighting(float Taps[kLevelWeightingTaps], ULONG Rate);
