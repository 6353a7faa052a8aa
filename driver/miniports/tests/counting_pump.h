// A render pump that counts the periods asked of it; its other slots answer as the driver's pump.
#pragma once
#include "render_pump_interfaces.h"

namespace miniportstest {

class CountingPump : public IRenderPump {
public:
    virtual ~CountingPump() = default;
    STDMETHODIMP_(NTSTATUS) QueryInterface(REFIID, PVOID *out) override {
        *out = nullptr;
        return STATUS_INVALID_PARAMETER;
    }
    STDMETHODIMP_(ULONG) AddRef() override { return 1; }
    STDMETHODIMP_(ULONG) Release() override { return 1; }
    STDMETHODIMP_(NTSTATUS) CreateOutputStream(ULONG, PVOID *, PUNKNOWN, PVOID, ULONG_PTR) override {
        return STATUS_NOT_IMPLEMENTED;
    }
    STDMETHODIMP_(NTSTATUS) OnSpeakerConfig(ULONG) override { return STATUS_SUCCESS; }
    STDMETHODIMP_(NTSTATUS) RenderPeriod() override {
        ++periods;
        return STATUS_SUCCESS;
    }
    DECLARE_RENDER_PUMP_RESERVED_SLOTS()
    ULONG periods = 0;
};

}  // namespace miniportstest
