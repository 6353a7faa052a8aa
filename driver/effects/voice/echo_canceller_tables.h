// FIR tables of the echo canceller: the 48/16 kHz rate filter (decimators and, by phases, the
// interpolators) and the 16 kHz high-pass in front of the adaptive filter.
#pragma once

constexpr int kAecRateTaps = 71;
constexpr int kAecHighPassTaps = 201;

extern const float kAecRateFilter[kAecRateTaps];
extern const float kAecHighPass[kAecHighPassTaps];
