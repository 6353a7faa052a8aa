// Signal-processing library: FFT, FIR and biquad filters, vector operations.
//
// Objects (FFT specifications, filter states) are created at set-up through the memory
// callbacks of ippdefs.h and freed with their Free call; the processing calls neither allocate
// nor lock, so they may run on a render path.
#pragma once
#include "ippdefs.h"

typedef struct IppsFFTSpec_C_32fc IppsFFTSpec_C_32fc;
typedef struct IppsFFTSpec_C_64fc IppsFFTSpec_C_64fc;
typedef struct IppsFIRState_32f IppsFIRState_32f;
typedef struct IppsIIRState_64f IppsIIRState_64f;

// FFT normalisation flags: which direction's result is divided, and by what.
enum {
    IPP_FFT_DIV_FWD_BY_N = 1,   // forward / N, inverse unscaled
    IPP_FFT_DIV_INV_BY_N = 2,   // forward unscaled, inverse / N
    IPP_FFT_DIV_BY_SQRTN = 4,   // both / sqrt(N)
    IPP_FFT_NODIV_BY_ANY = 8,   // neither
};

#ifdef __cplusplus
extern "C" {
#endif

// Complex FFT of N = 2^order points (order 0..16). Forward: X(k) = sum x(n) e^(-2 pi i k n / N);
// inverse: x(n) = sum X(k) e^(+2 pi i k n / N); each times the factor the flag gives. Source and
// destination may be the same array (in place) or different ones; any arrays of N points.
// The work buffer is not needed and may be null.
IppStatus ippsFFTInitAlloc_C_32fc(IppsFFTSpec_C_32fc** ppSpec, int order, int flag, IppHintAlgorithm hint);
IppStatus ippsFFTFree_C_32fc(IppsFFTSpec_C_32fc* pSpec);
IppStatus ippsFFTFwd_CToC_32fc(const Ipp32fc* pSrc, Ipp32fc* pDst, const IppsFFTSpec_C_32fc* pSpec, Ipp8u* pBuffer);
IppStatus ippsFFTInv_CToC_32fc(const Ipp32fc* pSrc, Ipp32fc* pDst, const IppsFFTSpec_C_32fc* pSpec, Ipp8u* pBuffer);

IppStatus ippsFFTInitAlloc_C_64fc(IppsFFTSpec_C_64fc** ppSpec, int order, int flag, IppHintAlgorithm hint);
IppStatus ippsFFTFree_C_64fc(IppsFFTSpec_C_64fc* pSpec);
IppStatus ippsFFTFwd_CToC_64fc(const Ipp64fc* pSrc, Ipp64fc* pDst, const IppsFFTSpec_C_64fc* pSpec, Ipp8u* pBuffer);
IppStatus ippsFFTInv_CToC_64fc(const Ipp64fc* pSrc, Ipp64fc* pDst, const IppsFFTSpec_C_64fc* pSpec, Ipp8u* pBuffer);

// FIR filter y(n) = sum_{k=0}^{tapsLen-1} taps[k] x(n-k), history kept in the state across
// calls. pDlyLine (tapsLen floats, may be null for silence) gives the inputs before the first
// call, oldest first: pDlyLine[tapsLen-1] is x(-1). Source and destination may be the same.
IppStatus ippsFIRInitAlloc_32f(IppsFIRState_32f** ppState, const Ipp32f* pTaps, int tapsLen, const Ipp32f* pDlyLine);
IppStatus ippsFIRFree_32f(IppsFIRState_32f* pState);
IppStatus ippsFIR_32f(const Ipp32f* pSrc, Ipp32f* pDst, int numIters, IppsFIRState_32f* pState);

// Cascade of numBq biquads. pTaps holds six values per section: b0, b1, b2, a0, a1, a2
// (a0 != 0; every section is normalised by its a0):
// y(n) = (b0 x(n) + b1 x(n-1) + b2 x(n-2) - a1 y(n-1) - a2 y(n-2)) / a0.
// pDlyLine (2 values per section, transposed direct form II; may be null for rest) is the
// starting state; the state is kept across calls.
IppStatus ippsIIRInitAlloc_BiQuad_64f(IppsIIRState_64f** ppState, const Ipp64f* pTaps, int numBq, const Ipp64f* pDlyLine);
IppStatus ippsIIRFree_64f(IppsIIRState_64f* pState);
IppStatus ippsIIR_64f(const Ipp64f* pSrc, Ipp64f* pDst, int len, IppsIIRState_64f* pState);
IppStatus ippsIIR_64f_I(Ipp64f* pSrcDst, int len, IppsIIRState_64f* pState);

// Vector operations (len >= 1).
IppStatus ippsDotProd_64f(const Ipp64f* pSrc1, const Ipp64f* pSrc2, int len, Ipp64f* pDp);
IppStatus ippsAbs_64f(const Ipp64f* pSrc, Ipp64f* pDst, int len);
IppStatus ippsAbs_64f_I(Ipp64f* pSrcDst, int len);
IppStatus ippsMax_64f(const Ipp64f* pSrc, int len, Ipp64f* pMax);
IppStatus ippsSqrt_32f_I(Ipp32f* pSrcDst, int len);
// Single-precision sine, accurate to the last bit or so of a float.
IppStatus ippsSin_32f_A24(const Ipp32f* pSrc, Ipp32f* pDst, Ipp32s len);

#ifdef __cplusplus
}
#endif
