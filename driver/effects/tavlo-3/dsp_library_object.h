// The frame of the in-house processing objects (sample-rate converter, volume control, DC
// canceller): IDspObject on the kernel-streaming CUnknown. Every operation an object does not
// support answers STATUS_NOT_IMPLEMENTED.
#pragma once
#include <portcls.h>
#include <stdunk.h>

#include "dsp_object.h"

// The first 16 bytes of a WAVEFORMATEX: what Set of the processing objects reads.
#pragma pack(push, 1)
struct DspFormatHead {
    USHORT wFormatTag;
    USHORT nChannels;
    ULONG nSamplesPerSec;
    ULONG nAvgBytesPerSec;
    USHORT nBlockAlign;
    USHORT wBitsPerSample;
};
#pragma pack(pop)
static_assert(sizeof(DspFormatHead) == 16, "format head");

inline void CopyFormatHead(DspFormatHead *Head, const WAVEFORMATEX *Format) {
    Head->wFormatTag = Format->wFormatTag;
    Head->nChannels = Format->nChannels;
    Head->nSamplesPerSec = Format->nSamplesPerSec;
    Head->nAvgBytesPerSec = Format->nAvgBytesPerSec;
    Head->nBlockAlign = Format->nBlockAlign;
    Head->wBitsPerSample = Format->wBitsPerSample;
}

class CDspLibraryObject : public IDspObject, public CUnknown {
public:
    DECLARE_STD_UNKNOWN();

    NTSTATUS Set(PVOID, ULONG, PPCPROPERTY_REQUEST) override { return STATUS_NOT_IMPLEMENTED; }
    NTSTATUS SetValues(LONG *, LONG *, ULONG) override { return STATUS_NOT_IMPLEMENTED; }
    NTSTATUS Get(PVOID, ULONG, PPCPROPERTY_REQUEST) override { return STATUS_NOT_IMPLEMENTED; }
    NTSTATUS Process(PVOID, ULONG) override { return STATUS_NOT_IMPLEMENTED; }
    NTSTATUS Reset() override { return STATUS_NOT_IMPLEMENTED; }

    // The factories' last step: *Object gets the object's IDspObject with its first reference;
    // on failure the object is deleted.
    static NTSTATUS QueryNew(CDspLibraryObject *Created, IDspObject **Object);

protected:
    explicit CDspLibraryObject(PUNKNOWN OuterUnknown) : CUnknown(OuterUnknown) {}
    ~CDspLibraryObject() override = default;
};

// IUnknown and IDspObject alike answer the object's IDspObject. A null out pointer is a caller
// error.
inline NTSTATUS CDspLibraryObject::NonDelegatingQueryInterface(REFIID InterfaceId, PVOID *Object) {
    ASSERT(Object);
    if (Object == NULL) return STATUS_INVALID_PARAMETER;
    if (IsEqualGUIDAligned(InterfaceId, IID_IUnknown) || IsEqualGUIDAligned(InterfaceId, IID_IDspObject)) {
        *Object = static_cast<IDspObject *>(this);
        NonDelegatingAddRef();
        return STATUS_SUCCESS;
    }
    *Object = NULL;
    return STATUS_INVALID_PARAMETER;
}

inline NTSTATUS CDspLibraryObject::QueryNew(CDspLibraryObject *Created, IDspObject **Object) {
    NTSTATUS ntStatus = Created->NonDelegatingQueryInterface(IID_IDspObject, reinterpret_cast<PVOID *>(Object));
    if (!NT_SUCCESS(ntStatus)) delete Created;
    return ntStatus;
}

// Sample rounding shared by the objects: half away from zero, then saturated.
inline SHORT RoundToShort(float Value) {
    if (Value >= 32767.0f) return 32767;
    if (Value <= -32768.0f) return -32768;
    double v = Value;
    return SHORT(v >= 0 ? v + 0.5 : v - 0.5);
}

// 32-bit samples stop one short of -2^31 so that both limits have the same magnitude.
inline LONG RoundToLong(float Value) {
    if (Value >= 2147483648.0f) return 2147483647;
    if (Value <= -2147483648.0f) return -2147483647;
    double v = Value;
    double r = v >= 0 ? v + 0.5 : v - 0.5;
    if (r >= 2147483647.0) return 2147483647;
    if (r <= -2147483647.0) return -2147483647;
    return LONG(r);
}
