// The converter device as a converter stream's tests stand it in: counted but never freed, no mixer
// configuration, no other interface. A test's manager adds its own formats and units.
#pragma once
#include "converter_interfaces.h"

namespace miniportstest {

class ConverterManagerBase : public IConverterManager {
public:
    STDMETHODIMP QueryInterface(REFIID, void **out) override {
        *out = nullptr;
        return STATUS_INVALID_PARAMETER;
    }
    STDMETHODIMP_(ULONG) AddRef() override { return ULONG(++refs); }
    STDMETHODIMP_(ULONG) Release() override { return ULONG(--refs); }
    NTSTATUS GetMixerConfig(ConverterMixerConfig *) override { return STATUS_NOT_IMPLEMENTED; }

    int refs = 0;
};

}  // namespace miniportstest
