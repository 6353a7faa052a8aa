// The converter chain's own 512-point complex transform: table-driven radix 2, in place, so that
// its virtualiser needs no platform FFT object.
#pragma once
#include <wdm.h>

#include <ipps.h>

constexpr ULONG kFft512Points = 512;
constexpr ULONG kFft512ReversalPairs = 240;

// Every (i, j) with j the 9-bit reversal of i and i < j.
extern const USHORT g_Fft512Reversal[kFft512ReversalPairs][2];
// e^(-2 pi i k / 512) for k = 0..255, as (cosine, -sine).
extern const float g_Fft512Twiddle[kFft512Points / 2][2];

// X(k) = sum x(n) e^(-2 pi i k n / 512), unscaled, in place. Any IRQL; no allocation.
void Fft512(Ipp32fc *Data);
