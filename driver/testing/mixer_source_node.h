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
    int node;
    int pairs;  // 1 MixStereo, 2 MixQuad, 3 MixSix, 4 MixEight
    ULONG frames;
    ULONG value;
};

// A node feeding a mixer's rate slot: each pull writes the next frames of its signal into every
// pair it is given (copying or adding by the pair's flag), or nothing while silent. Its clock
// advances by the frames asked for whether it writes or not.
class SourceNode final : public CBlockSinkBase {
public:
    using Signal = std::function<float(int pair, int side, uint64_t frame)>;

    explicit SourceNode(Signal signal, int id = 0, std::vector<Pull> *log = nullptr)
        : signal_(std::move(signal)), id_(id), log_(log) {}
    ~SourceNode() { Connect(nullptr); }

    TEST_UNKNOWN_FIXED(IBlockSink, IID_IBlockSink)

    // The tap it keeps as its sink; Start and Stop enable and disable it.
    STDMETHODIMP_(NTSTATUS) Connect(PNODECONTROL node) override {
        if (node) node->AddRef();
        if (sink_) sink_->Release();
        sink_ = node;
        return STATUS_SUCCESS;
    }
    HRESULT Start() { return sink_ ? sink_->Start() : E_FAIL; }
    HRESULT Stop() { return sink_ ? sink_->Stop() : E_FAIL; }
    PNODECONTROL sink() const { return sink_; }

    void set_silent(bool silent) { silent_ = silent; }
    uint64_t frames() const { return clock_; }
    const std::vector<ULONG> &pull_sizes() const { return sizes_; }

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
        if (log_) log_->push_back({id_, pairs, frames, value});
        sizes_.push_back(frames);
        if (!silent_) {
            for (int p = 0; p < pairs; ++p) {
                for (ULONG i = 0; i < frames; ++i) {
                    float left = signal_(p, 0, clock_ + i), right = signal_(p, 1, clock_ + i);
                    l[p][i] = *f[p] ? l[p][i] + left : left;
                    r[p][i] = *f[p] ? r[p][i] + right : right;
                }
                *f[p] = 1;
            }
        }
        clock_ += frames;
        return NTSTATUS(frames);
    }

    Signal signal_;
    int id_;
    std::vector<Pull> *log_;
    PNODECONTROL sink_ = nullptr;
    bool silent_ = false;
    uint64_t clock_ = 0;
    std::vector<ULONG> sizes_;
};

}  // namespace testnodes
