// The whole NonDelegatingQueryInterface of an object whose one face besides IUnknown is Face.
#pragma once
#include <portcls.h>

template <class Face>
NTSTATUS AnswerSingleInterface(Face *Object, REFIID FaceId, REFIID InterfaceId, PVOID *Interface) {
    if (Interface == NULL) return STATUS_INVALID_PARAMETER;
    *Interface = NULL;
    if (IsEqualGUIDAligned(InterfaceId, IID_IUnknown)) {
        *Interface = PVOID(PUNKNOWN(Object));
    } else if (IsEqualGUIDAligned(InterfaceId, FaceId)) {
        *Interface = PVOID(Object);
    } else {
        return STATUS_INVALID_PARAMETER;
    }
    static_cast<PUNKNOWN>(*Interface)->AddRef();
    return STATUS_SUCCESS;
}
