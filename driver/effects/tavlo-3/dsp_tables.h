// Coefficient tables of the sample-rate converter's stages and the volume control's level table,
// made by dsp_tables.py (see there for the design).
#pragma once
#include <wdm.h>

// Halving and doubling: symmetric, sum 1.001; doubling reads it as 2 phases of 33 taps.
constexpr ULONG kSrcX2Taps = 66;
extern const float kSrcX2Table[kSrcX2Taps];

// Quartering and quadrupling: symmetric, sum 1.001; quadrupling reads it as 4 phases of 33 taps.
constexpr ULONG kSrcX4Taps = 132;
extern const float kSrcX4Table[kSrcX4Taps];

// Six-fold: 71 taps symmetric about entry 35, entry 71 zero; 6 phases of 12 taps.
constexpr ULONG kSrcX6Taps = 72;
extern const float kSrcX6Table[kSrcX6Taps];

// 44100 -> 48000 Hz: each output steps 147 / 160 of an input frame; every phase sums to 1.
constexpr ULONG kSrcUpPhases = 160;
constexpr ULONG kSrcUpStep = 147;
constexpr ULONG kSrcUpTaps = 20;
extern const float kSrcUpTo48kTable[kSrcUpPhases][kSrcUpTaps];

// 48000 -> 44100 Hz: each output steps 160 / 147 of an input frame; every phase sums to 1.
constexpr ULONG kSrcDownPhases = 147;
constexpr ULONG kSrcDownStep = 13;  // 160 - 147: the phase advance beyond one whole frame
constexpr ULONG kSrcDownTaps = 24;
extern const float kSrcDownTo441kTable[kSrcDownPhases][kSrcDownTaps];

// Gain of whole decibels 0..99 in 1 / (2^24 - 1) steps; entry 100 is silence.
constexpr ULONG kLevelTableEntries = 101;
extern const ULONG kLevelToGainTable[kLevelTableEntries];
