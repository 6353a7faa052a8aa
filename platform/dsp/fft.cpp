// Complex FFTs on FFTW. Plans are made when an FFT set-up is created, under one lock (FFTW's
// planner is not re-entrant), and executed on the caller's arrays with FFTW's new-array
// execute, which is re-entrant and neither allocates nor plans.
#include <fftw3.h>

#include <cmath>
#include <mutex>
#include <new>

#include "dsp_memory.h"
#include "ipps.h"

namespace {

constexpr int kMaxOrder = 16;

std::mutex& PlannerLock() {
    static std::mutex lock;
    return lock;
}

// What the two precisions share; FFTW's API differs only in prefix and element type.
struct FftwFloat {
    using Real = float;
    using Complex = fftwf_complex;
    using Plan = fftwf_plan;
    using Ipp = Ipp32fc;
    static void* Malloc(size_t bytes) { return fftwf_malloc(bytes); }
    static void FreeArray(void* p) { fftwf_free(p); }
    static Plan Make(int n, Complex* in, Complex* out, int sign, unsigned flags) {
        return fftwf_plan_dft_1d(n, in, out, sign, flags);
    }
    static void Destroy(Plan p) { fftwf_destroy_plan(p); }
    static void Execute(Plan p, Complex* in, Complex* out) { fftwf_execute_dft(p, in, out); }
};

struct FftwDouble {
    using Real = double;
    using Complex = fftw_complex;
    using Plan = fftw_plan;
    using Ipp = Ipp64fc;
    static void* Malloc(size_t bytes) { return fftw_malloc(bytes); }
    static void FreeArray(void* p) { fftw_free(p); }
    static Plan Make(int n, Complex* in, Complex* out, int sign, unsigned flags) {
        return fftw_plan_dft_1d(n, in, out, sign, flags);
    }
    static void Destroy(Plan p) { fftw_destroy_plan(p); }
    static void Execute(Plan p, Complex* in, Complex* out) { fftw_execute_dft(p, in, out); }
};

template <class F>
struct FftSetup {
    int len;
    typename F::Real fwdScale;
    typename F::Real invScale;
    // FFTW's new-array execute keeps the in-place/out-of-place choice of the plan, so both kinds
    // are made; FFTW_UNALIGNED lets any caller array through.
    typename F::Plan fwdOut, fwdIn, invOut, invIn;
};

template <class F>
void DestroyPlans(const FftSetup<F>* fftSetup) {
    std::lock_guard<std::mutex> hold(PlannerLock());
    for (auto plan : {fftSetup->fwdOut, fftSetup->fwdIn, fftSetup->invOut, fftSetup->invIn})
        if (plan) F::Destroy(plan);
}

template <class F, class S>
IppStatus InitAlloc(S** ppSpec, int order, int flag) {
    if (!ppSpec) return ippStsNullPtrErr;
    *ppSpec = nullptr;
    if (order < 0 || order > kMaxOrder) return ippStsFftOrderErr;
    using Real = typename F::Real;
    int n = 1 << order;
    Real fwd = 1, inv = 1;
    switch (flag) {
        case IPP_FFT_DIV_FWD_BY_N: fwd = Real(1) / n; break;
        case IPP_FFT_DIV_INV_BY_N: inv = Real(1) / n; break;
        case IPP_FFT_DIV_BY_SQRTN: fwd = inv = Real(1 / std::sqrt(double(n))); break;
        case IPP_FFT_NODIV_BY_ANY: break;
        default: return ippStsFftFlagErr;
    }
    void* block = dsp::AllocObject(sizeof(S));
    if (!block) return ippStsMemAllocErr;
    S* fftSetup = new (block) S{};
    fftSetup->len = n;
    fftSetup->fwdScale = fwd;
    fftSetup->invScale = inv;

    IppStatus status = ippStsNoErr;
    {
        std::lock_guard<std::mutex> hold(PlannerLock());
        // FFTW_ESTIMATE plans without touching the arrays and gives the same plan every run.
        auto* a = static_cast<typename F::Complex*>(F::Malloc(sizeof(typename F::Complex) * n));
        auto* b = static_cast<typename F::Complex*>(F::Malloc(sizeof(typename F::Complex) * n));
        if (a && b) {
            unsigned flags = FFTW_ESTIMATE | FFTW_UNALIGNED;
            fftSetup->fwdOut = F::Make(n, a, b, FFTW_FORWARD, flags | FFTW_PRESERVE_INPUT);
            fftSetup->fwdIn = F::Make(n, a, a, FFTW_FORWARD, flags);
            fftSetup->invOut = F::Make(n, a, b, FFTW_BACKWARD, flags | FFTW_PRESERVE_INPUT);
            fftSetup->invIn = F::Make(n, a, a, FFTW_BACKWARD, flags);
        }
        if (!fftSetup->fwdOut || !fftSetup->fwdIn || !fftSetup->invOut || !fftSetup->invIn) status = ippStsMemAllocErr;
        F::FreeArray(a);
        F::FreeArray(b);
    }
    if (status != ippStsNoErr) {
        DestroyPlans<F>(fftSetup);
        dsp::FreeObject(fftSetup);
        return status;
    }
    *ppSpec = fftSetup;
    return ippStsNoErr;
}

template <class F, class S>
IppStatus Free(S* fftSetup) {
    if (!fftSetup) return ippStsNullPtrErr;
    DestroyPlans<F>(fftSetup);
    dsp::FreeObject(fftSetup);
    return ippStsNoErr;
}

template <class F>
IppStatus Transform(const typename F::Ipp* pSrc, typename F::Ipp* pDst, const FftSetup<F>* fftSetup, bool forward) {
    if (!pSrc || !pDst || !fftSetup) return ippStsNullPtrErr;
    // The element layouts agree ({re, im} pairs); FFTW's execute takes non-const input but the
    // out-of-place plans preserve it.
    auto* in = reinterpret_cast<typename F::Complex*>(const_cast<typename F::Ipp*>(pSrc));
    auto* out = reinterpret_cast<typename F::Complex*>(pDst);
    bool inPlace = static_cast<const void*>(pSrc) == static_cast<const void*>(pDst);
    typename F::Plan plan = forward ? (inPlace ? fftSetup->fwdIn : fftSetup->fwdOut) : (inPlace ? fftSetup->invIn : fftSetup->invOut);
    F::Execute(plan, in, out);
    typename F::Real scale = forward ? fftSetup->fwdScale : fftSetup->invScale;
    if (scale != 1) {
        for (int i = 0; i < fftSetup->len; ++i) {
            pDst[i].re *= scale;
            pDst[i].im *= scale;
        }
    }
    return ippStsNoErr;
}

static_assert(sizeof(Ipp32fc) == sizeof(fftwf_complex));
static_assert(sizeof(Ipp64fc) == sizeof(fftw_complex));

}  // namespace

struct IppsFFTSpec_C_32fc : FftSetup<FftwFloat> {};
struct IppsFFTSpec_C_64fc : FftSetup<FftwDouble> {};

extern "C" {

IppStatus ippsFFTInitAlloc_C_32fc(IppsFFTSpec_C_32fc** ppSpec, int order, int flag, IppHintAlgorithm) {
    return InitAlloc<FftwFloat>(ppSpec, order, flag);
}
IppStatus ippsFFTFree_C_32fc(IppsFFTSpec_C_32fc* pSpec) { return Free<FftwFloat>(pSpec); }
IppStatus ippsFFTFwd_CToC_32fc(const Ipp32fc* pSrc, Ipp32fc* pDst, const IppsFFTSpec_C_32fc* pSpec, Ipp8u*) {
    return Transform<FftwFloat>(pSrc, pDst, pSpec, true);
}
IppStatus ippsFFTInv_CToC_32fc(const Ipp32fc* pSrc, Ipp32fc* pDst, const IppsFFTSpec_C_32fc* pSpec, Ipp8u*) {
    return Transform<FftwFloat>(pSrc, pDst, pSpec, false);
}

IppStatus ippsFFTInitAlloc_C_64fc(IppsFFTSpec_C_64fc** ppSpec, int order, int flag, IppHintAlgorithm) {
    return InitAlloc<FftwDouble>(ppSpec, order, flag);
}
IppStatus ippsFFTFree_C_64fc(IppsFFTSpec_C_64fc* pSpec) { return Free<FftwDouble>(pSpec); }
IppStatus ippsFFTFwd_CToC_64fc(const Ipp64fc* pSrc, Ipp64fc* pDst, const IppsFFTSpec_C_64fc* pSpec, Ipp8u*) {
    return Transform<FftwDouble>(pSrc, pDst, pSpec, true);
}
IppStatus ippsFFTInv_CToC_64fc(const Ipp64fc* pSrc, Ipp64fc* pDst, const IppsFFTSpec_C_64fc* pSpec, Ipp8u*) {
    return Transform<FftwDouble>(pSrc, pDst, pSpec, false);
}

}  // extern "C"
