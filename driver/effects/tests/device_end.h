// The device side of an effects filter's output graph as tests and benchmarks stand it in: the
// render end (driver/testing) and the host that opens it. Free of the test framework so benchmarks
// use it too.
#pragma once
#include "effects_filter_interfaces.h"
#include "render_end.h"

namespace graphtest {

using testnodes::DeviceEndBase;
using testnodes::OpenRenderEnd;

// A host that lives on its caller's stack and takes speaker-configuration news without a word;
// CreateOutputStream is the test's.
class HostBase : public CRenderPumpBase {
public:
    STDMETHODIMP QueryInterface(REFIID, void **out) override {
        *out = nullptr;
        return E_NOINTERFACE;
    }
    STDMETHODIMP_(ULONG) AddRef() override { return 1; }
    STDMETHODIMP_(ULONG) Release() override { return 1; }
    STDMETHODIMP_(NTSTATUS) OnSpeakerConfig(ULONG) override { return STATUS_SUCCESS; }
    STDMETHODIMP_(NTSTATUS) RenderPeriod() override { return STATUS_SUCCESS; }
};

}  // namespace graphtest
