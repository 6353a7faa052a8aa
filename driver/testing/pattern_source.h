// A source for benchmarks: feeds the tap it is connected to (counted, started on connect) with a
// fixed pattern, every pair it is given or only the front pair. Lives on the benchmark's stack.
#pragma once
#include <winerror.h>

#include "stream_node_interfaces.h"

namespace testnodes {

class CPatternSource final : public CBlockSinkBase {
public:
    explicit CPatternSource(bool frontPairOnly = false) : m_FrontPairOnly(frontPairOnly) {}
    ~CPatternSource() { Connect(nullptr); }
    CPatternSource(const CPatternSource &other) : CPatternSource(other.m_FrontPairOnly) {}
    CPatternSource &operator=(const CPatternSource &) = delete;

    STDMETHODIMP QueryInterface(REFIID, void **out) override {
        *out = nullptr;
        return E_NOINTERFACE;
    }
    STDMETHODIMP_(ULONG) AddRef() override { return 2; }
    STDMETHODIMP_(ULONG) Release() override { return 1; }
    STDMETHODIMP_(NTSTATUS) Connect(PNODECONTROL node) override;
    STDMETHODIMP_(NTSTATUS) MixStereo(PFLOAT l0, PFLOAT r0, PULONG f0, ULONG n, ULONG) override;
    STDMETHODIMP_(NTSTATUS) MixQuad(PFLOAT l0, PFLOAT r0, PULONG f0, PFLOAT l1, PFLOAT r1, PULONG f1, ULONG n,
                                    ULONG) override;
    STDMETHODIMP_(NTSTATUS) MixSix(PFLOAT l0, PFLOAT r0, PULONG f0, PFLOAT l2, PFLOAT r2, PULONG f2, PFLOAT l1,
                                   PFLOAT r1, PULONG f1, ULONG n, ULONG) override;
    STDMETHODIMP_(NTSTATUS) MixEight(PFLOAT l0, PFLOAT r0, PULONG f0, PFLOAT l2, PFLOAT r2, PULONG f2, PFLOAT l1,
                                     PFLOAT r1, PULONG f1, PFLOAT l3, PFLOAT r3, PULONG f3, ULONG n, ULONG) override;

private:
    void Fill(PFLOAT l, PFLOAT r, PULONG f, ULONG n);

    bool m_FrontPairOnly;
    PNODECONTROL m_Tap = nullptr;
};

}  // namespace testnodes
