#include "fft512.h"

void Fft512(Ipp32fc *Data) {
    for (ULONG p = 0; p < kFft512ReversalPairs; ++p) {
        const Ipp32fc t = Data[g_Fft512Reversal[p][0]];
        Data[g_Fft512Reversal[p][0]] = Data[g_Fft512Reversal[p][1]];
        Data[g_Fft512Reversal[p][1]] = t;
    }
    // Stage of half size h: groups of 2h, the pair (i, i + h) of each turned by twiddle i * 256 / h.
    for (ULONG h = 1; h < kFft512Points; h <<= 1) {
        const ULONG step = (kFft512Points / 2) / h;
        for (ULONG i = 0; i < h; ++i) {
            const float tr = g_Fft512Twiddle[i * step][0], ti = g_Fft512Twiddle[i * step][1];
            for (ULONG a = i; a < kFft512Points; a += 2 * h) {
                Ipp32fc &x = Data[a];
                Ipp32fc &y = Data[a + h];
                const float br = tr * y.re - ti * y.im;
                const float bi = tr * y.im + ti * y.re;
                y.re = x.re - br;
                y.im = x.im - bi;
                x.re += br;
                x.im += bi;
            }
        }
    }
}
