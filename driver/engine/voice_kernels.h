// The voice's per-sample loops as kernels on plain arrays, in four lanes or, where
// WideLanesAvailable(), eight (Lanes 8). Every lane does what the one-sample loop does on its own
// element, so both give the same result bit for bit. Any IRQL; no allocation.
#pragma once
#include <wdm.h>

// Out[i] := the 16-bit samples Held[k] and Held[k + 1] interpolated at 16.16 position
// Position + i x Step (k its integer part, f its fraction): (f Held[k + 1] + (65536 - f) Held[k])
// / 65536, toward zero. Returns the position after the last output. Held must be readable
// kLerpMono16ReadAhead samples on from the frame of every output (the lanes read a window).
constexpr ULONG kLerpMono16ReadAhead = 16;
ULONG LerpMono16(ULONG Lanes, const SHORT *Held, ULONG Position, ULONG Step, ULONG Count, PFLOAT Out);

// Over frames First .. First + Count - 1: Front[i] and Rear[i] := or += their gain x Source[i]
// (AddFront, AddRear: add to what is there). A null bus is skipped.
void MixToBusPair(ULONG Lanes, const float *Source, float FrontGain, float RearGain, ULONG First, ULONG Count,
                  PFLOAT Front, BOOLEAN AddFront, PFLOAT Rear, BOOLEAN AddRear);
