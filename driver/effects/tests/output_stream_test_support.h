// Around an output stream under test: the effects filter it belongs to, a main mixer standing in
// for the real one (planes given by a function, failures on demand), the device end that renders
// the stream into its ring, mix input nodes, and stage objects that log their calls.
#pragma once
#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "effects_filter.h"
#include "mixer_interfaces.h"
#include "output_stream.h"

namespace outtest {

// Plain IUnknown of a test object the test owns.
#define OUTTEST_UNKNOWN(Interface, Iid)                                            \
    STDMETHODIMP QueryInterface(REFIID iid, void **out) override {                 \
        if (IsEqualGUID(iid, IID_IUnknown) || IsEqualGUID(iid, Iid)) {             \
            *out = static_cast<Interface *>(this);                                 \
            AddRef();                                                              \
            return S_OK;                                                           \
        }                                                                          \
        *out = nullptr;                                                            \
        return E_NOINTERFACE;                                                      \
    }                                                                              \
    STDMETHODIMP_(ULONG) AddRef() override { return ++refs; }                      \
    STDMETHODIMP_(ULONG) Release() override { return --refs; }

#define OUTTEST_SINK_DEFAULTS                                                                                      \
    STDMETHODIMP_(NTSTATUS) Reserved3() override { return STATUS_NOT_IMPLEMENTED; }                                \
    STDMETHODIMP_(NTSTATUS) Reserved5() override { return STATUS_NOT_IMPLEMENTED; }                                \
    STDMETHODIMP_(NTSTATUS) ReadStereo(PFLOAT, PFLOAT) override { return STATUS_NOT_IMPLEMENTED; }                 \
    STDMETHODIMP_(NTSTATUS) Reserved7() override { return STATUS_NOT_IMPLEMENTED; }                                \
    STDMETHODIMP_(NTSTATUS) Reserved8() override { return STATUS_NOT_IMPLEMENTED; }                                \
    STDMETHODIMP_(NTSTATUS) Reserved11() override { return STATUS_NOT_IMPLEMENTED; }                               \
    STDMETHODIMP_(NTSTATUS) Reserved12() override { return STATUS_NOT_IMPLEMENTED; }                               \
    STDMETHODIMP_(NTSTATUS) Render(PUCHAR, ULONG, PULONG) override { return STATUS_NOT_IMPLEMENTED; }              \
    STDMETHODIMP_(NTSTATUS) Reserved14() override { return STATUS_NOT_IMPLEMENTED; }                               \
    STDMETHODIMP_(NTSTATUS) Reserved15() override { return STATUS_NOT_IMPLEMENTED; }                               \
    STDMETHODIMP_(NTSTATUS) RenderQuad(PUCHAR, ULONG, PULONG) override { return STATUS_NOT_IMPLEMENTED; }          \
    STDMETHODIMP_(NTSTATUS) RenderSix(PUCHAR, ULONG, PULONG) override { return STATUS_NOT_IMPLEMENTED; }           \
    STDMETHODIMP_(NTSTATUS) Reserved18() override { return STATUS_NOT_IMPLEMENTED; }                               \
    STDMETHODIMP_(NTSTATUS) Reserved19() override { return STATUS_NOT_IMPLEMENTED; }                               \
    STDMETHODIMP_(NTSTATUS) RenderEight(PUCHAR, ULONG, PULONG) override { return STATUS_NOT_IMPLEMENTED; }         \
    STDMETHODIMP_(NTSTATUS) Reserved23() override { return STATUS_NOT_IMPLEMENTED; }

class AtDispatch {
public:
    AtDispatch() { KeRaiseIrql(DISPATCH_LEVEL, &old_); }
    ~AtDispatch() { KeLowerIrql(old_); }

private:
    KIRQL old_;
};

class NullHost : public CRenderPumpBase {
public:
    STDMETHODIMP QueryInterface(REFIID, void **out) override {
        *out = nullptr;
        return E_NOINTERFACE;
    }
    STDMETHODIMP_(ULONG) AddRef() override { return 1; }
    STDMETHODIMP_(ULONG) Release() override { return 1; }
    STDMETHODIMP_(NTSTATUS) CreateOutputStream(ULONG, PVOID *, PUNKNOWN, PVOID, ULONG_PTR) override {
        return STATUS_NOT_IMPLEMENTED;
    }
    STDMETHODIMP_(NTSTATUS) OnSpeakerConfig(ULONG) override { return STATUS_SUCCESS; }
    STDMETHODIMP_(NTSTATUS) RenderPeriod() override { return STATUS_SUCCESS; }
};

// The main mixer: each read fills the planes from plane(channel, frame, block).
class FakeMixer : public IMixerNode {
public:
    using Plane = std::function<float(int channel, ULONG frame, int block)>;
    explicit FakeMixer(Plane plane) : plane_(std::move(plane)) {}

    OUTTEST_UNKNOWN(IMixerNode, IID_IBlockSink)
    OUTTEST_SINK_DEFAULTS
    STDMETHODIMP_(NTSTATUS) Connect(PNODECONTROL node) override {
        sink = node;
        return STATUS_SUCCESS;
    }
    // As the high-rate mixer: adds its front pair, `highRate` in every frame.
    STDMETHODIMP_(NTSTATUS) MixStereo(PFLOAT l, PFLOAT r, PULONG has, ULONG frames, ULONG) override {
        mixFrames.push_back(frames);
        for (ULONG i = 0; i < frames; ++i) {
            l[i] = *has ? l[i] + highRate : highRate;
            r[i] = *has ? r[i] + highRate : highRate;
        }
        *has = 1;
        return STATUS_SUCCESS;
    }
    STDMETHODIMP_(NTSTATUS) MixQuad(PFLOAT, PFLOAT, PULONG, PFLOAT, PFLOAT, PULONG, ULONG, ULONG) override {
        return STATUS_NOT_IMPLEMENTED;
    }
    STDMETHODIMP_(NTSTATUS) MixSix(PFLOAT, PFLOAT, PULONG, PFLOAT, PFLOAT, PULONG, PFLOAT, PFLOAT, PULONG, ULONG,
                                   ULONG) override {
        return STATUS_NOT_IMPLEMENTED;
    }
    STDMETHODIMP_(NTSTATUS) MixEight(PFLOAT, PFLOAT, PULONG, PFLOAT, PFLOAT, PULONG, PFLOAT, PFLOAT, PULONG, PFLOAT,
                                     PFLOAT, PULONG, ULONG, ULONG) override {
        return STATUS_NOT_IMPLEMENTED;
    }
    STDMETHODIMP_(NTSTATUS) ReadSix(PFLOAT l0, PFLOAT r0, PFLOAT l1, PFLOAT r1, PFLOAT l2, PFLOAT r2,
                                    ULONG frames) override {
        PFLOAT p[] = {l0, r0, l1, r1, l2, r2};
        return Fill(p, 6, frames, 6);
    }
    STDMETHODIMP_(NTSTATUS) ReadEight(PFLOAT l0, PFLOAT r0, PFLOAT l1, PFLOAT r1, PFLOAT l2, PFLOAT r2, PFLOAT l3,
                                      PFLOAT r3, ULONG frames) override {
        PFLOAT p[] = {l0, r0, l1, r1, l2, r2, l3, r3};
        return Fill(p, 8, frames, 8);
    }

    ULONG refs = 1;
    PNODECONTROL sink = nullptr;
    NTSTATUS result = STATUS_SUCCESS;
    int reads = 0;
    int lastReadChannels = 0;
    float highRate = 0.0f;
    std::vector<ULONG> mixFrames;

private:
    NTSTATUS Fill(PFLOAT *planes, int count, ULONG frames, int channels) {
        EXPECT_EQ(KeGetCurrentIrql(), DISPATCH_LEVEL);
        lastReadChannels = channels;
        if (result != STATUS_SUCCESS) return result;
        for (int c = 0; c < count; ++c)
            for (ULONG i = 0; i < frames; ++i) planes[c][i] = plane_(c, i, reads);
        ++reads;
        return STATUS_SUCCESS;
    }
    Plane plane_;
};

// The device end: its HasRoom renders one block of the stream into its ring.
class DeviceEnd : public INodeControl {
public:
    DeviceEnd(PBLOCKSINK source, ULONG ringBytes) : source_(source), ring(ringBytes, 0xEE) {}

    OUTTEST_UNKNOWN(INodeControl, IID_INodeControl)
    STDMETHODIMP Start() override {
        calls += "start ";
        return S_OK;
    }
    STDMETHODIMP Stop() override {
        calls += "stop ";
        return S_OK;
    }
    STDMETHODIMP Update() override {
        calls += "update ";
        return S_OK;
    }
    STDMETHODIMP SetFrequency(ULONG) override { return E_NOTIMPL; }
    STDMETHODIMP SetVolume(PULONG) override { return E_NOTIMPL; }
    STDMETHODIMP GetPosition(PULONG values) override {
        values[0] = queued;
        return S_OK;
    }
    STDMETHODIMP Realign(ULONG frames) override {
        calls += "realign " + std::to_string(frames) + " ";
        return S_OK;
    }
    STDMETHODIMP Attach(INodeControl *) override { return E_NOTIMPL; }
    STDMETHODIMP Detach(INodeControl *) override { return E_NOTIMPL; }
    STDMETHODIMP_(BOOL) HasRoom(ULONG) override {
        status = source_->Render(ring.data(), ULONG(ring.size()), &position);
        return status == STATUS_SUCCESS;
    }

    // One block at DISPATCH_LEVEL, as the render period pulls it.
    NTSTATUS RenderBlock() {
        AtDispatch dispatch;
        HasRoom(0);
        return status;
    }

private:
    PBLOCKSINK source_;

public:
    ULONG refs = 1;
    std::vector<UCHAR> ring;
    ULONG position = 0;
    ULONG queued = 0;
    NTSTATUS status = STATUS_SUCCESS;
    std::string calls;
};

// A mix input node: as the stereo input it adds `stereo` into what it is given and logs the
// operation; as the output tap it fills the work buffers with `tap16` or `tap32`.
class FakeInputNode : public IBlockSink {
public:
    explicit FakeInputNode(std::vector<std::string> *log = nullptr) : log_(log) {}
    OUTTEST_UNKNOWN(IBlockSink, IID_IBlockSink)
    OUTTEST_SINK_DEFAULTS
    STDMETHODIMP_(NTSTATUS) Connect(PNODECONTROL node) override {
        connected = node;
        ++connects;
        return STATUS_SUCCESS;
    }
    STDMETHODIMP_(NTSTATUS) MixStereo(PFLOAT l, PFLOAT r, PULONG has, ULONG frames, ULONG value) override {
        if (asTap) {
            tapFrames.push_back(frames);
            for (ULONG i = 0; i < frames; ++i) {
                if (tap16) {
                    reinterpret_cast<SHORT *>(l)[i] = tapLeft16;
                    reinterpret_cast<SHORT *>(r)[i] = tapRight16;
                } else {
                    reinterpret_cast<LONG *>(l)[i] = tapLeft32;
                    reinterpret_cast<LONG *>(r)[i] = tapRight32;
                }
            }
            return STATUS_SUCCESS;
        }
        PFLOAT p[] = {l, r};
        PULONG h[] = {has};
        return Add("MixStereo", p, h, 1, frames, value);
    }
    STDMETHODIMP_(NTSTATUS) MixQuad(PFLOAT l0, PFLOAT r0, PULONG h0, PFLOAT l1, PFLOAT r1, PULONG h1, ULONG frames,
                                    ULONG value) override {
        PFLOAT p[] = {l0, r0, l1, r1};
        PULONG h[] = {h0, h1};
        return Add("MixQuad", p, h, 2, frames, value);
    }
    STDMETHODIMP_(NTSTATUS) MixSix(PFLOAT l0, PFLOAT r0, PULONG h0, PFLOAT l1, PFLOAT r1, PULONG h1, PFLOAT l2,
                                   PFLOAT r2, PULONG h2, ULONG frames, ULONG value) override {
        PFLOAT p[] = {l0, r0, l1, r1, l2, r2};
        PULONG h[] = {h0, h1, h2};
        return Add("MixSix", p, h, 3, frames, value);
    }
    STDMETHODIMP_(NTSTATUS) MixEight(PFLOAT l0, PFLOAT r0, PULONG h0, PFLOAT l1, PFLOAT r1, PULONG h1, PFLOAT l2,
                                     PFLOAT r2, PULONG h2, PFLOAT l3, PFLOAT r3, PULONG h3, ULONG frames,
                                     ULONG value) override {
        PFLOAT p[] = {l0, r0, l1, r1, l2, r2, l3, r3};
        PULONG h[] = {h0, h1, h2, h3};
        return Add("MixEight", p, h, 4, frames, value);
    }

    ULONG refs = 1;
    PNODECONTROL connected = nullptr;
    int connects = 0;
    // The planes each argument position received, by address.
    std::vector<PFLOAT> lastPlanes;
    float stereo = 0.0f;
    bool asTap = false;
    bool tap16 = true;
    SHORT tapLeft16 = 0, tapRight16 = 0;
    LONG tapLeft32 = 0, tapRight32 = 0;
    std::vector<ULONG> tapFrames;

private:
    NTSTATUS Add(const char *name, PFLOAT *planes, PULONG *has, int pairs, ULONG frames, ULONG value) {
        if (log_) log_->push_back(name);
        EXPECT_EQ(value, 0u);
        lastPlanes.assign(planes, planes + 2 * pairs);
        for (int p = 0; p < pairs; ++p) {
            EXPECT_EQ(*has[p], 1u) << "each pair goes with a has-data flag holding 1";
            // Pair p (argument position) adds (p + 1) x stereo: the output shows where each went.
            for (ULONG i = 0; i < frames; ++i) {
                planes[2 * p][i] += stereo * float(p + 1);
                planes[2 * p + 1][i] += stereo * float(p + 1);
            }
        }
        return STATUS_SUCCESS;
    }
    std::vector<std::string> *log_;
};

}  // namespace outtest
