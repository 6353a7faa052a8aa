// FIR tables of the echo canceller: the 48/16 kHz rate filter (decimators and, by phases, the
// interpolators) and the 16 kHz high-pass in front of the adaptive filter.
#pragma once

constexpr int AEC_RATE_TAPS = 71;
constexpr int AEC_HIGH_PASS_TAPS = 201;

extern const float AecRateFilter[AEC_RATE_TAPS];
extern const float AecHighPass[AEC_HIGH_PASS_TAPS];
