// The common interface of the effect-parameter objects, the mixer-control objects and the in-house
// processing objects. Control nodes tell their listeners of value changes through SetValues; the
// property items routed to an object arrive through Set and Get. An operation an object does not
// support answers STATUS_NOT_IMPLEMENTED.
#pragma once
#include <portcls.h>

DEFINE_GUID(IID_IDspObject, 0x9471D35C, 0x5CAE, 0x4F67, 0xBC, 0x3A, 0xD3, 0x33, 0x38, 0x09, 0xE0, 0xF2);

class IDspObject : public IUnknown {
public:
    // Request: the property request that carried the value, or NULL for a caller inside the driver.
    virtual NTSTATUS Set(PVOID Value, ULONG Size, PPCPROPERTY_REQUEST Request) = 0;
    // A control node changed: each non-null pointer is the new value of that channel.
    virtual NTSTATUS SetValues(LONG *Left, LONG *Right, ULONG ControlId) = 0;
    // With a request, a successful Get sets Request->ValueSize to the bytes it wrote.
    virtual NTSTATUS Get(PVOID Value, ULONG Size, PPCPROPERTY_REQUEST Request) = 0;
    virtual NTSTATUS Process(PVOID Data, ULONG Frames) = 0;
    virtual NTSTATUS Reset() = 0;
};
typedef IDspObject *PDSPOBJECT;
