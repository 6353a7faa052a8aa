#include "codec_chip_base.h"

// Every codec answers IUnknown only.
STDMETHODIMP_(NTSTATUS) CCodecChip::NonDelegatingQueryInterface(REFIID InterfaceId, PVOID *Interface) {
    if (Interface == NULL) return STATUS_INVALID_PARAMETER;
    *Interface = NULL;
    if (!IsEqualGUIDAligned(InterfaceId, IID_IUnknown)) return STATUS_INVALID_PARAMETER;
    *Interface = PVOID(PUNKNOWN(static_cast<ICodecChip *>(this)));
    static_cast<PUNKNOWN>(*Interface)->AddRef();
    return STATUS_SUCCESS;
}
