// The neighbours of an output stream under test: the main mixer standing in for the real one
// (planes given by a function, failures on demand), the device end that renders the stream into
// its ring, a mix input node and a source feeding a mixer slot with a constant per pair.
#pragma once
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "at_dispatch.h"
#include "mixer_interfaces.h"
#include "test_unknown.h"

namespace testnodes {

// The main mixer: each read fills the planes from plane(channel, frame, block).
class FakeMixer : public IMixerNode {
public:
    using Plane = std::function<float(int channel, ULONG frame, int block)>;
    explicit FakeMixer(Plane plane) : m_Plane(std::move(plane)) {}

    TEST_UNKNOWN_COUNTED(IMixerNode, IID_IBlockSink)
    TEST_BLOCK_SINK_DEFAULTS
    STDMETHODIMP_(NTSTATUS) Connect(PNODECONTROL node) override {
        m_Sink = node;
        return STATUS_SUCCESS;
    }
    // As the high-rate mixer: adds its front pair, `m_HighRate` in every frame.
    STDMETHODIMP_(NTSTATUS) MixStereo(PFLOAT l, PFLOAT r, PULONG has, ULONG frames, ULONG) override {
        m_MixFrames.push_back(frames);
        for (ULONG i = 0; i < frames; ++i) {
            l[i] = *has ? l[i] + m_HighRate : m_HighRate;
            r[i] = *has ? r[i] + m_HighRate : m_HighRate;
        }
        *has = 1;
        return STATUS_SUCCESS;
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

    ULONG m_Refs = 1;
    PNODECONTROL m_Sink = nullptr;
    NTSTATUS m_Result = STATUS_SUCCESS;
    int m_Reads = 0;
    int m_LastReadChannels = 0;
    float m_HighRate = 0.0f;
    std::vector<ULONG> m_MixFrames;

private:
    NTSTATUS Fill(PFLOAT *planes, int count, ULONG frames, int channels) {
        EXPECT_EQ(KeGetCurrentIrql(), DISPATCH_LEVEL);
        m_LastReadChannels = channels;
        if (m_Result != STATUS_SUCCESS) return m_Result;
        for (int c = 0; c < count; ++c)
            for (ULONG i = 0; i < frames; ++i) planes[c][i] = m_Plane(c, i, m_Reads);
        ++m_Reads;
        return STATUS_SUCCESS;
    }
    Plane m_Plane;
};

// The device end: its HasRoom renders one block of the stream into its ring.
class DeviceEnd : public INodeControl {
public:
    DeviceEnd(PBLOCKSINK source, ULONG ringBytes) : m_Source(source), m_Ring(ringBytes, 0xEE) {}

    TEST_UNKNOWN_COUNTED(INodeControl, IID_INodeControl)
    STDMETHODIMP Start() override {
        m_Calls += "start ";
        return S_OK;
    }
    STDMETHODIMP Stop() override {
        m_Calls += "stop ";
        return S_OK;
    }
    STDMETHODIMP Update() override {
        m_Calls += "update ";
        return S_OK;
    }
    STDMETHODIMP SetFrequency(ULONG) override { return E_NOTIMPL; }
    STDMETHODIMP SetVolume(PULONG) override { return E_NOTIMPL; }
    STDMETHODIMP GetPosition(PULONG values) override {
        values[0] = m_Queued;
        return S_OK;
    }
    STDMETHODIMP Realign(ULONG frames) override {
        m_Calls += "realign " + std::to_string(frames) + " ";
        return S_OK;
    }
    STDMETHODIMP Attach(INodeControl *) override { return E_NOTIMPL; }
    STDMETHODIMP Detach(INodeControl *) override { return E_NOTIMPL; }
    STDMETHODIMP_(BOOL) HasRoom(ULONG) override {
        m_Status = m_Source->Render(m_Ring.data(), ULONG(m_Ring.size()), &m_Position);
        return m_Status == STATUS_SUCCESS;
    }

    // One block at DISPATCH_LEVEL, as the render period pulls it.
    NTSTATUS RenderBlock() {
        AtDispatch dispatch;
        HasRoom(0);
        return m_Status;
    }

private:
    PBLOCKSINK m_Source;

public:
    ULONG m_Refs = 1;
    std::vector<UCHAR> m_Ring;
    ULONG m_Position = 0;
    ULONG m_Queued = 0;
    NTSTATUS m_Status = STATUS_SUCCESS;
    std::string m_Calls;
};

// A mix input node: as the stereo input it adds `m_Stereo` into what it is given and logs the
// operation; as the output tap it fills the work buffers with the 16-bit or 32-bit tap values.
class FakeInputNode : public CBlockSinkBase {
public:
    explicit FakeInputNode(std::vector<std::string> *log = nullptr) : m_Log(log) {}
    TEST_UNKNOWN_COUNTED(IBlockSink, IID_IBlockSink)
    STDMETHODIMP_(NTSTATUS) Connect(PNODECONTROL node) override {
        m_Connected = node;
        ++m_Connects;
        return STATUS_SUCCESS;
    }
    STDMETHODIMP_(NTSTATUS) MixStereo(PFLOAT l, PFLOAT r, PULONG has, ULONG frames, ULONG value) override {
        if (m_AsTap) {
            m_TapFrames.push_back(frames);
            for (ULONG i = 0; i < frames; ++i) {
                if (m_Tap16) {
                    reinterpret_cast<SHORT *>(l)[i] = m_TapLeft16;
                    reinterpret_cast<SHORT *>(r)[i] = m_TapRight16;
                } else {
                    reinterpret_cast<LONG *>(l)[i] = m_TapLeft32;
                    reinterpret_cast<LONG *>(r)[i] = m_TapRight32;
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

    ULONG m_Refs = 1;
    PNODECONTROL m_Connected = nullptr;
    int m_Connects = 0;
    // The planes each argument position received, by address.
    std::vector<PFLOAT> m_LastPlanes;
    float m_Stereo = 0.0f;
    bool m_AsTap = false;
    bool m_Tap16 = true;
    SHORT m_TapLeft16 = 0, m_TapRight16 = 0;
    LONG m_TapLeft32 = 0, m_TapRight32 = 0;
    std::vector<ULONG> m_TapFrames;

private:
    NTSTATUS Add(const char *name, PFLOAT *planes, PULONG *has, int pairs, ULONG frames, ULONG value) {
        if (m_Log) m_Log->push_back(name);
        EXPECT_EQ(value, 0u);
        m_LastPlanes.assign(planes, planes + 2 * pairs);
        for (int p = 0; p < pairs; ++p) {
            EXPECT_EQ(*has[p], 1u) << "each pair goes with a has-data flag holding 1";
            // Pair p (argument position) adds (p + 1) x stereo: the output shows where each went.
            for (ULONG i = 0; i < frames; ++i) {
                planes[2 * p][i] += m_Stereo * float(p + 1);
                planes[2 * p + 1][i] += m_Stereo * float(p + 1);
            }
        }
        return STATUS_SUCCESS;
    }
    std::vector<std::string> *m_Log;
};

// Feeds a mixer slot: pair p, side s carries 100 (p + 1) + 2 s.
class PairSource : public CBlockSinkBase {
public:
    TEST_UNKNOWN_COUNTED(IBlockSink, IID_IBlockSink)
    STDMETHODIMP_(NTSTATUS) Connect(PNODECONTROL node) override {
        if (node) node->AddRef();
        if (m_Tap) m_Tap->Release();
        m_Tap = node;
        return STATUS_SUCCESS;
    }
    STDMETHODIMP_(NTSTATUS) MixStereo(PFLOAT l0, PFLOAT r0, PULONG f0, ULONG n, ULONG) override {
        PFLOAT p[] = {l0, r0};
        PULONG f[] = {f0};
        return Write(p, f, 1, n);
    }
    STDMETHODIMP_(NTSTATUS) MixQuad(PFLOAT l0, PFLOAT r0, PULONG f0, PFLOAT l1, PFLOAT r1, PULONG f1, ULONG n,
                                    ULONG) override {
        PFLOAT p[] = {l0, r0, l1, r1};
        PULONG f[] = {f0, f1};
        return Write(p, f, 2, n);
    }
    STDMETHODIMP_(NTSTATUS) MixSix(PFLOAT l0, PFLOAT r0, PULONG f0, PFLOAT l2, PFLOAT r2, PULONG f2, PFLOAT l1,
                                   PFLOAT r1, PULONG f1, ULONG n, ULONG) override {
        PFLOAT p[] = {l0, r0, l1, r1, l2, r2};
        PULONG f[] = {f0, f1, f2};
        return Write(p, f, 3, n);
    }
    STDMETHODIMP_(NTSTATUS) MixEight(PFLOAT l0, PFLOAT r0, PULONG f0, PFLOAT l2, PFLOAT r2, PULONG f2, PFLOAT l1,
                                     PFLOAT r1, PULONG f1, PFLOAT l3, PFLOAT r3, PULONG f3, ULONG n, ULONG) override {
        PFLOAT p[] = {l0, r0, l1, r1, l2, r2, l3, r3};
        PULONG f[] = {f0, f1, f2, f3};
        return Write(p, f, 4, n);
    }

    ULONG m_Refs = 1;
    PNODECONTROL m_Tap = nullptr;

private:
    NTSTATUS Write(PFLOAT *p, PULONG *f, int pairs, ULONG n) {
        for (int k = 0; k < pairs; ++k) {
            for (ULONG i = 0; i < n; ++i) {
                p[2 * k][i] = float(100 * (k + 1));
                p[2 * k + 1][i] = float(100 * (k + 1) + 2);
            }
            *f[k] = 1;
        }
        return STATUS_SUCCESS;
    }
};

}  // namespace testnodes
