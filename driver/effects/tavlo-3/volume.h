// The volume control of the processing library: scales interleaved 16- or 32-bit stereo frames
// in place by a left and a right gain given as 16.16 fixed-point decibels (SetValues), with
// saturation, and reports the loudest of the last 50 blocks (Get: two i16, both that peak).
#pragma once
#include "dsp_library_object.h"

constexpr ULONG kVolumeControlTag = 0x554C4F56;  // "VOLU"
constexpr ULONG kVolumePeakBlocks = 50;

// Linear gain of a 16.16 dB level: levels above 0 dB count as 0 dB, -100 dB and below give 0;
// interpolated in 1/256 dB between whole decibels.
float LevelToGain(LONG Level);

NTSTATUS CreateVolumeControl(IDspObject **Object, ULONG BitsPerSample, PUNKNOWN OuterUnknown);
