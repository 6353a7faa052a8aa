// The converter device as a converter stream's tests stand it in: counted but never freed, the
// mixer configuration a test gives it, no other interface. A test's manager adds its own formats
// and units.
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
    NTSTATUS GetMixerConfig(ConverterMixerConfig *config) override {
        if (config == nullptr) return STATUS_UNSUCCESSFUL;
        *config = mixerConfig;
        return STATUS_SUCCESS;
    }

    int refs = 0;
    ConverterMixerConfig mixerConfig = {};
};

}  // namespace miniportstest
