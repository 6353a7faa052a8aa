// Element-wise vector operations.
#include <cmath>

#include "ipps.h"

extern "C" {

IppStatus ippsDotProd_64f(const Ipp64f* pSrc1, const Ipp64f* pSrc2, int len, Ipp64f* pDp) {
    if (!pSrc1 || !pSrc2 || !pDp) return ippStsNullPtrErr;
    if (len < 1) return ippStsSizeErr;
    double sum = 0.0;
    for (int i = 0; i < len; ++i) sum += pSrc1[i] * pSrc2[i];
    *pDp = sum;
    return ippStsNoErr;
}

IppStatus ippsAbs_64f(const Ipp64f* pSrc, Ipp64f* pDst, int len) {
    if (!pSrc || !pDst) return ippStsNullPtrErr;
    if (len < 1) return ippStsSizeErr;
    for (int i = 0; i < len; ++i) pDst[i] = std::fabs(pSrc[i]);
    return ippStsNoErr;
}

IppStatus ippsAbs_64f_I(Ipp64f* pSrcDst, int len) { return ippsAbs_64f(pSrcDst, pSrcDst, len); }

IppStatus ippsMax_64f(const Ipp64f* pSrc, int len, Ipp64f* pMax) {
    if (!pSrc || !pMax) return ippStsNullPtrErr;
    if (len < 1) return ippStsSizeErr;
    double m = pSrc[0];
    for (int i = 1; i < len; ++i)
        if (pSrc[i] > m) m = pSrc[i];
    *pMax = m;
    return ippStsNoErr;
}

IppStatus ippsSqrt_32f_I(Ipp32f* pSrcDst, int len) {
    if (!pSrcDst) return ippStsNullPtrErr;
    if (len < 1) return ippStsSizeErr;
    IppStatus status = ippStsNoErr;
    for (int i = 0; i < len; ++i) {
        if (pSrcDst[i] < 0.0f) status = ippStsSqrtNegArg;
        pSrcDst[i] = std::sqrt(pSrcDst[i]);
    }
    return status;
}

IppStatus ippsSin_32f_A24(const Ipp32f* pSrc, Ipp32f* pDst, Ipp32s len) {
    if (!pSrc || !pDst) return ippStsNullPtrErr;
    if (len < 1) return ippStsSizeErr;
    for (int i = 0; i < len; ++i) pDst[i] = std::sin(pSrc[i]);
    return ippStsNoErr;
}

}  // extern "C"
