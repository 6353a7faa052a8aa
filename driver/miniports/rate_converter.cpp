// Making and swapping a capture path's rate converter (see the header).
#include "rate_converter.h"

NTSTATUS NewRateConverter(SrcOutputDescriptor *Output, const DspFormatHead &Input, IDspObject **Converter) {
    PAGED_CODE();
    *Converter = NULL;
    IDspObject *converter = NULL;
    NTSTATUS ntStatus = CreateSampleRateConverter(&converter, NULL);
    if (!NT_SUCCESS(ntStatus)) return ntStatus;
    if (converter == NULL) return STATUS_UNSUCCESSFUL;
    SrcConfigRecord config;
    config.Output = Output;
    config.Input = Input;
    ntStatus = converter->Set(&config, sizeof(config), NULL);
    if (!NT_SUCCESS(ntStatus)) {
        converter->Release();
        return ntStatus;
    }
    *Converter = converter;
    return STATUS_SUCCESS;
}

void ExchangeRateConverter(IDspObject *volatile *Slot, IDspObject *Converter) {
    IDspObject *old =
        static_cast<IDspObject *>(InterlockedExchangePointer(reinterpret_cast<PVOID volatile *>(Slot), Converter));
    if (old != NULL) old->Release();
}
