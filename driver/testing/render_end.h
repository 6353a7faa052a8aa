// The render end a host hands an effects filter's output stream, as tests and benchmarks stand it
// in: the output stream calls its HasRoom for each block a render period pulls. Free of the test
// framework so benchmarks use it too.
#pragma once
#include <atomic>

#include "stream_node_interfaces.h"

namespace testnodes {

// A render end's neutral answers: counted and deleted by the output stream's last release;
// start, stop and update accepted; the voice-only operations refused. GetPosition reports
// `m_Queued`, the frames the device still holds; Realign keeps the latency target in `m_Latency`.
class DeviceEndBase : public INodeControl {
public:
    STDMETHODIMP QueryInterface(REFIID, void **out) override {
        *out = nullptr;
        return E_NOINTERFACE;
    }
    STDMETHODIMP_(ULONG) AddRef() override { return ++m_Refs; }
    STDMETHODIMP_(ULONG) Release() override {
        const ULONG left = --m_Refs;
        if (left == 0) delete this;
        return left;
    }
    STDMETHODIMP Start() override { return S_OK; }
    STDMETHODIMP Stop() override { return S_OK; }
    STDMETHODIMP Update() override { return S_OK; }
    STDMETHODIMP SetFrequency(ULONG) override { return E_NOTIMPL; }
    STDMETHODIMP SetVolume(PULONG) override { return E_NOTIMPL; }
    STDMETHODIMP GetPosition(PULONG values) override {
        values[0] = m_Queued;
        return S_OK;
    }
    STDMETHODIMP Realign(ULONG frames) override {
        m_Latency = frames;
        return S_OK;
    }
    STDMETHODIMP Attach(INodeControl *) override { return E_NOTIMPL; }
    STDMETHODIMP Detach(INodeControl *) override { return E_NOTIMPL; }

    ULONG m_Queued = 0;
    ULONG m_Latency = 0;

protected:
    virtual ~DeviceEndBase() = default;

private:
    // A render thread may drop the stream's reference while the test thread holds one.
    std::atomic<ULONG> m_Refs{0};
};

// What CreateOutputStream does with the filter's output stream: `make(sink)` builds the render end
// over the stream's block sink, which the stream connects to and keeps.
template <class Make>
NTSTATUS OpenRenderEnd(PUNKNOWN source, PVOID *renderOutput, Make make) {
    PBLOCKSINK sink = nullptr;
    if (source->QueryInterface(IID_IBlockSink, reinterpret_cast<void **>(&sink)) != S_OK) return STATUS_UNSUCCESSFUL;
    sink->Release();  // the stream outlives the render end that renders from it
    INodeControl *end = make(sink);
    sink->Connect(end);
    *renderOutput = end;
    return STATUS_SUCCESS;
}

}  // namespace testnodes
