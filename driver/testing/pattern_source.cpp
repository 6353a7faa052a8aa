#include "pattern_source.h"

namespace testnodes {

STDMETHODIMP_(NTSTATUS) CPatternSource::Connect(PNODECONTROL node) {
    if (node) {
        node->AddRef();
        node->Start();
    }
    if (m_Tap) m_Tap->Release();
    m_Tap = node;
    return STATUS_SUCCESS;
}

STDMETHODIMP_(NTSTATUS) CPatternSource::MixStereo(PFLOAT l0, PFLOAT r0, PULONG f0, ULONG n, ULONG) {
    Fill(l0, r0, f0, n);
    return STATUS_SUCCESS;
}

STDMETHODIMP_(NTSTATUS) CPatternSource::MixQuad(PFLOAT l0, PFLOAT r0, PULONG f0, PFLOAT l1, PFLOAT r1, PULONG f1,
                                                ULONG n, ULONG) {
    Fill(l0, r0, f0, n);
    if (!m_FrontPairOnly) Fill(l1, r1, f1, n);
    return STATUS_SUCCESS;
}

STDMETHODIMP_(NTSTATUS) CPatternSource::MixSix(PFLOAT l0, PFLOAT r0, PULONG f0, PFLOAT l2, PFLOAT r2, PULONG f2,
                                               PFLOAT l1, PFLOAT r1, PULONG f1, ULONG n, ULONG) {
    Fill(l0, r0, f0, n);
    if (m_FrontPairOnly) return STATUS_SUCCESS;
    Fill(l1, r1, f1, n);
    Fill(l2, r2, f2, n);
    return STATUS_SUCCESS;
}

STDMETHODIMP_(NTSTATUS) CPatternSource::MixEight(PFLOAT l0, PFLOAT r0, PULONG f0, PFLOAT l2, PFLOAT r2, PULONG f2,
                                                 PFLOAT l1, PFLOAT r1, PULONG f1, PFLOAT l3, PFLOAT r3, PULONG f3,
                                                 ULONG n, ULONG) {
    Fill(l0, r0, f0, n);
    if (m_FrontPairOnly) return STATUS_SUCCESS;
    Fill(l1, r1, f1, n);
    Fill(l2, r2, f2, n);
    Fill(l3, r3, f3, n);
    return STATUS_SUCCESS;
}

void CPatternSource::Fill(PFLOAT l, PFLOAT r, PULONG f, ULONG n) {
    for (ULONG i = 0; i < n; ++i) {
        l[i] = *f ? l[i] + float(i & 63) : float(i & 63);
        r[i] = *f ? r[i] - float(i & 31) : -float(i & 31);
    }
    *f = 1;
}

}  // namespace testnodes
