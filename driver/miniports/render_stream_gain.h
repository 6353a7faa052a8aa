// Level-to-gain conversions of the render streams, also used by the topology, converter and
// wave-in code, and the ANSI-to-UTF-16 helper of the INI import, endpoint writer and hook support.
// Levels are 16.16 fixed-point decibels, 0 full level; -100 dB and below is silence.
#pragma once
#include <wdm.h>

// Entry i (0..99): the linear gain of -i dB with 1.0 = 0xFFFFFF; entry 100 is 0.
extern const ULONG DbGainTable[101];

// The 16-bit linear gain (0..0xFFFF) of the sum of two levels.
ULONG DbToLinearGain16(LONG LevelA, LONG LevelB);
// The linear gain (0.0..1.0) of one level.
float DbToLinearFloat(LONG Level);
// Stores each byte of Text as one UTF-16 unit in the zero-filled Buffer (BufferBytes bytes);
// STATUS_UNSUCCESSFUL for a null text or buffer or one too small for the text and terminator.
NTSTATUS WidenAnsiString(PCSTR Text, PWSTR Buffer, ULONG BufferBytes);
