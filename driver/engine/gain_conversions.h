// Level and sample conversions shared by the engine's stages.
#pragma once
#include <ntdef.h>

// 16.16 fixed-point decibels to a linear gain with 1024 = 0 dB: 0 at or below -100 dB, 14464 at
// or above +23 dB, linear between whole decibels in steps of 1/256 dB.
USHORT DecibelToGain(LONG Decibels);

// A float on the 16-bit scale to a 16-bit sample: rounded half away from zero, saturated.
SHORT FloatToSample16(float Value);
