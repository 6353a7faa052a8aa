// FIR and biquad-cascade filters with their history kept in the state between calls, so that
// a signal filtered in one call or in many gives the same samples.
#include <cstring>
#include <new>

#include "dsp_memory.h"
#include "ipps.h"

struct IppsFIRState_32f {
    int len;
    int pos;          // where the next input goes in the history ring
    float* taps;      // reversed: taps[len-1-k] weighs x(n-k), so taps and inputs run forward together
    // The ring is stored twice over, so the last len inputs are always one contiguous run.
    float* history;
};

struct IppsIIRState_64f {
    int sections;
    double* coeffs;   // per section b0, b1, b2, a1, a2, normalised by a0
    double* state;    // per section s1, s2 (transposed direct form II)
};

extern "C" {

IppStatus ippsFIRInitAlloc_32f(IppsFIRState_32f** ppState, const Ipp32f* pTaps, int tapsLen, const Ipp32f* pDlyLine) {
    if (!ppState) return ippStsNullPtrErr;
    *ppState = nullptr;
    if (!pTaps) return ippStsNullPtrErr;
    if (tapsLen < 1) return ippStsFIRLenErr;
    size_t n = static_cast<size_t>(tapsLen);
    // One block: header, taps, doubled ring.
    size_t floats = n + 2 * n;
    void* block = dsp::AllocArray(1, sizeof(IppsFIRState_32f) + floats * sizeof(float));
    if (!block) return ippStsMemAllocErr;
    auto* st = new (block) IppsFIRState_32f{};
    st->len = tapsLen;
    st->taps = reinterpret_cast<float*>(st + 1);
    st->history = st->taps + n;
    for (size_t k = 0; k < n; ++k) st->taps[n - 1 - k] = pTaps[k];
    if (pDlyLine) {
        // Ring slot i holds x(i - len) with pos 0: the oldest input first.
        std::memcpy(st->history, pDlyLine, n * sizeof(float));
        std::memcpy(st->history + n, pDlyLine, n * sizeof(float));
    }
    *ppState = st;
    return ippStsNoErr;
}

IppStatus ippsFIRFree_32f(IppsFIRState_32f* pState) {
    if (!pState) return ippStsNullPtrErr;
    dsp::FreeObject(pState);
    return ippStsNoErr;
}

IppStatus ippsFIR_32f(const Ipp32f* pSrc, Ipp32f* pDst, int numIters, IppsFIRState_32f* pState) {
    if (!pSrc || !pDst || !pState) return ippStsNullPtrErr;
    if (numIters < 1) return ippStsSizeErr;
    const int len = pState->len;
    const float* taps = pState->taps;
    float* ring = pState->history;
    int pos = pState->pos;
    for (int i = 0; i < numIters; ++i) {
        // Read the input before the output slot is written: source and destination may alias.
        float x = pSrc[i];
        ring[pos] = x;
        ring[pos + len] = x;
        pos = pos + 1 == len ? 0 : pos + 1;
        // ring[pos .. pos+len-1] now holds x(n-len+1) .. x(n), oldest first.
        const float* window = ring + pos;
        // Four independent double sums: the compiler keeps them in vector lanes, and the order
        // of additions is fixed, so the output never depends on how the input was split.
        double a0 = 0.0, a1 = 0.0, a2 = 0.0, a3 = 0.0;
        int k = 0;
        for (; k + 4 <= len; k += 4) {
            a0 += double(taps[k]) * double(window[k]);
            a1 += double(taps[k + 1]) * double(window[k + 1]);
            a2 += double(taps[k + 2]) * double(window[k + 2]);
            a3 += double(taps[k + 3]) * double(window[k + 3]);
        }
        for (; k < len; ++k) a0 += double(taps[k]) * double(window[k]);
        double acc = (a0 + a1) + (a2 + a3);
        pDst[i] = static_cast<float>(acc);
    }
    pState->pos = pos;
    return ippStsNoErr;
}

IppStatus ippsIIRInitAlloc_BiQuad_64f(IppsIIRState_64f** ppState, const Ipp64f* pTaps, int numBq, const Ipp64f* pDlyLine) {
    if (!ppState) return ippStsNullPtrErr;
    *ppState = nullptr;
    if (!pTaps) return ippStsNullPtrErr;
    if (numBq < 1) return ippStsIIROrderErr;
    for (int s = 0; s < numBq; ++s)
        if (pTaps[6 * s + 3] == 0.0) return ippStsDivByZeroErr;
    size_t n = static_cast<size_t>(numBq);
    void* block = dsp::AllocArray(1, sizeof(IppsIIRState_64f) + (5 * n + 2 * n) * sizeof(double));
    if (!block) return ippStsMemAllocErr;
    auto* st = new (block) IppsIIRState_64f{};
    st->sections = numBq;
    st->coeffs = reinterpret_cast<double*>(st + 1);
    st->state = st->coeffs + 5 * n;
    for (size_t s = 0; s < n; ++s) {
        const double* t = pTaps + 6 * s;
        double a0 = t[3];
        double* c = st->coeffs + 5 * s;
        c[0] = t[0] / a0;
        c[1] = t[1] / a0;
        c[2] = t[2] / a0;
        c[3] = t[4] / a0;
        c[4] = t[5] / a0;
    }
    if (pDlyLine) std::memcpy(st->state, pDlyLine, 2 * n * sizeof(double));
    *ppState = st;
    return ippStsNoErr;
}

IppStatus ippsIIRFree_64f(IppsIIRState_64f* pState) {
    if (!pState) return ippStsNullPtrErr;
    dsp::FreeObject(pState);
    return ippStsNoErr;
}

IppStatus ippsIIR_64f(const Ipp64f* pSrc, Ipp64f* pDst, int len, IppsIIRState_64f* pState) {
    if (!pSrc || !pDst || !pState) return ippStsNullPtrErr;
    if (len < 1) return ippStsSizeErr;
    const int sections = pState->sections;
    for (int i = 0; i < len; ++i) {
        double v = pSrc[i];
        for (int s = 0; s < sections; ++s) {
            const double* c = pState->coeffs + 5 * s;
            double* z = pState->state + 2 * s;
            double y = c[0] * v + z[0];
            z[0] = c[1] * v - c[3] * y + z[1];
            z[1] = c[2] * v - c[4] * y;
            v = y;
        }
        pDst[i] = v;
    }
    return ippStsNoErr;
}

IppStatus ippsIIR_64f_I(Ipp64f* pSrcDst, int len, IppsIIRState_64f* pState) {
    return ippsIIR_64f(pSrcDst, pSrcDst, len, pState);
}

}  // extern "C"
