// The mixer's 44.1 <-> 48 kHz converter steps as kernels on plain arrays, in one, four or eight
// lanes. Output j of a call uses the table row of phase (Phase + j x step) mod phases over the
// taps input frames that end at frame Position + (Phase + j x step) / phases of Left and Right
// (earlier frames, down to taps - 1 before Position, must be readable, and one frame past the
// last window). Every lane count gives the one-lane result bit for bit: each output sums its
// row's taps in order. Eight lanes only where WideLanesAvailable(). Any IRQL; no allocation.
#pragma once
#include <wdm.h>

void PolyphaseUpTo48k(ULONG Lanes, const float *Left, const float *Right, LONG Position, ULONG Phase, ULONG Count,
                      PFLOAT OutLeft, PFLOAT OutRight);
void PolyphaseDownTo441k(ULONG Lanes, const float *Left, const float *Right, LONG Position, ULONG Phase, ULONG Count,
                         PFLOAT OutLeft, PFLOAT OutRight);
