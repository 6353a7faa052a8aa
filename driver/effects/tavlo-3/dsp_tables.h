// Coefficient tables of the sample-rate converter's stages and the volume control's level table,
// made by dsp_tables.py (see there for the design).
#pragma once
#include <wdm.h>

// Halving and doubling: symmetric, sum 1.001; doubling reads it as 2 phases of 33 taps.
constexpr ULONG SRC_X2_TAPS = 66;
extern const float kSrcX2Table[SRC_X2_TAPS];

// Quartering and quadrupling: symmetric, sum 1.001; quadrupling reads it as 4 phases of 33 taps.
constexpr ULONG SRC_X4_TAPS = 132;
extern const float kSrcX4Table[SRC_X4_TAPS];

// Six-fold: 71 taps symmetric about entry 35, entry 71 zero; 6 phases of 12 taps.
constexpr ULONG SRC_X6_TAPS = 72;
extern const float kSrcX6Table[SRC_X6_TAPS];

// 44100 -> 48000 Hz: each output steps 147 / 160 of an input frame; every phase sums to 1.
constexpr ULONG SRC_UP_PHASES = 160;
constexpr ULONG SRC_UP_STEP = 147;
constexpr ULONG SRC_UP_TAPS = 20;
extern const float kSrcUpTo48kTable[SRC_UP_PHASES][SRC_UP_TAPS];

// 48000 -> 44100 Hz: each output steps 160 / 147 of an input frame; every phase sums to 1.
constexpr ULONG SRC_DOWN_PHASES = 147;
constexpr ULONG SRC_DOWN_STEP = 13;  // 160 - 147: the phase advance beyond one whole frame
constexpr ULONG SRC_DOWN_TAPS = 24;
extern const float kSrcDownTo441kTable[SRC_DOWN_PHASES][SRC_DOWN_TAPS];

// Gain of whole decibels 0..99 in 1 / (2^24 - 1) steps; entry 100 is silence.
constexpr ULONG LEVEL_TABLE_ENTRIES = 101;
extern const ULONG kLevelToGainTable[LEVEL_TABLE_ENTRIES];
