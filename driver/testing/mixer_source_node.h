// A node feeding a mixer's rate slot through a tap, with the signal the test gives it.
#pragma once
#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <vector>

#include "stream_node_interfaces.h"
#include "test_unknown.h"

namespace testnodes {

// One pull of a source node.
struct Pull {
    int Node;
    int Pairs;  // 1 MixStereo, 2 MixQuad, 3 MixSix, 4 MixEight
    ULONG Frames;
    ULONG Value;
};

// A node feeding a mixer's rate slot: each pull writes the next frames of its signal into every
// pair it is given (copying or adding by the pair's flag), or nothing while silent. Its clock
// advances by the frames asked for whether it writes or not.
class SourceNode final : public CBlockSinkBase {
public:
    using Signal = std::function<float(int pair, int side, uint64_t frame)>;

    explicit SourceNode(Signal signal, int id = 0, std::vector<Pull> *log = nullptr)
        : m_Signal(std::move(signal)), m_Id(id), m_Log(log) {}
    ~SourceNode() { Connect(nullptr); }

    TEST_UNKNOWN_FIXED(IBlockSink, IID_IBlockSink)

    // The tap it keeps as its sink; Start and Stop enable and disable it.
    STDMETHODIMP_(NTSTATUS) Connect(PNODECONTROL node) override {
        if (node) node->AddRef();
        if (m_Sink) m_Sink->Release();
        m_Sink = node;
        return STATUS_SUCCESS;
    }
    HRESULT Start() { return m_Sink ? m_Sink->Start() : E_FAIL; }
    HRESULT Stop() { return m_Sink ? m_Sink->Stop() : E_FAIL; }
    PNODECONTROL Sink() const { return m_Sink; }

    void SetSilent(bool silent) { m_Silent = silent; }
    uint64_t Frames() const { return m_Clock; }
    const std::vector<ULONG> &PullSizes() const { return m_Sizes; }

    STDMETHODIMP_(NTSTATUS) MixStereo(PFLOAT l0, PFLOAT r0, PULONG f0, ULONG frames, ULONG value) override {
        PFLOAT l[] = {l0}, r[] = {r0};
        PULONG f[] = {f0};
        return Write(1, l, r, f, frames, value);
    }
    STDMETHODIMP_(NTSTATUS) MixQuad(PFLOAT l0, PFLOAT r0, PULONG f0, PFLOAT l1, PFLOAT r1, PULONG f1, ULONG frames,
                                    ULONG value) override {
        PFLOAT l[] = {l0, l1}, r[] = {r0, r1};
        PULONG f[] = {f0, f1};
        return Write(2, l, r, f, frames, value);
    }
    STDMETHODIMP_(NTSTATUS) MixSix(PFLOAT l0, PFLOAT r0, PULONG f0, PFLOAT l2, PFLOAT r2, PULONG f2, PFLOAT l1,
                                   PFLOAT r1, PULONG f1, ULONG frames, ULONG value) override {
        PFLOAT l[] = {l0, l1, l2}, r[] = {r0, r1, r2};
        PULONG f[] = {f0, f1, f2};
        return Write(3, l, r, f, frames, value);
    }
    STDMETHODIMP_(NTSTATUS) MixEight(PFLOAT l0, PFLOAT r0, PULONG f0, PFLOAT l2, PFLOAT r2, PULONG f2, PFLOAT l1,
                                     PFLOAT r1, PULONG f1, PFLOAT l3, PFLOAT r3, PULONG f3, ULONG frames,
                                     ULONG value) override {
        PFLOAT l[] = {l0, l1, l2, l3}, r[] = {r0, r1, r2, r3};
        PULONG f[] = {f0, f1, f2, f3};
        return Write(4, l, r, f, frames, value);
    }

private:
    NTSTATUS Write(int pairs, PFLOAT *l, PFLOAT *r, PULONG *f, ULONG frames, ULONG value) {
        EXPECT_EQ(KeGetCurrentIrql(), DISPATCH_LEVEL) << "a mixer pulls its taps on the render path";
        if (m_Log) m_Log->push_back({m_Id, pairs, frames, value});
        m_Sizes.push_back(frames);
        if (!m_Silent) {
            for (int p = 0; p < pairs; ++p) {
                for (ULONG i = 0; i < frames; ++i) {
                    float left = m_Signal(p, 0, m_Clock + i), right = m_Signal(p, 1, m_Clock + i);
                    l[p][i] = *f[p] ? l[p][i] + left : left;
                    r[p][i] = *f[p] ? r[p][i] + right : right;
                }
                *f[p] = 1;
            }
        }
        m_Clock += frames;
        return NTSTATUS(frames);
    }

    Signal m_Signal;
    int m_Id;
    std::vector<Pull> *m_Log;
    PNODECONTROL m_Sink = nullptr;
    bool m_Silent = false;
    uint64_t m_Clock = 0;
    std::vector<ULONG> m_Sizes;
};

}  // namespace testnodes
