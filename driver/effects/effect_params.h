// The frame of the effect-parameter objects: each owns one effect's settings in the device's
// "Settings" key, pushes them into the effects filter, answers one item of the private control
// property set (Set and Get of IDspObject) and may follow control nodes (SetValues).
//
// The objects are never aggregated: their outer unknown is their own. They take no lock of their
// own: property requests and control-node changes reach them at PASSIVE_LEVEL, serialised by the
// analog miniport.
#pragma once
#include <portcls.h>
#include <stdunk.h>

#include "driver_interfaces.h"
#include "dsp_object.h"

// The default IDspObject operations: an implementer overrides only what it supports.
class CDspObjectBase : public IDspObject {
public:
    NTSTATUS Set(PVOID, ULONG, PPCPROPERTY_REQUEST) override { return STATUS_NOT_IMPLEMENTED; }
    NTSTATUS SetValues(LONG *, LONG *, ULONG) override { return STATUS_NOT_IMPLEMENTED; }
    NTSTATUS Get(PVOID, ULONG, PPCPROPERTY_REQUEST) override { return STATUS_NOT_IMPLEMENTED; }
    NTSTATUS Process(PVOID, ULONG) override { return STATUS_NOT_IMPLEMENTED; }
    NTSTATUS Reset() override { return STATUS_NOT_IMPLEMENTED; }

protected:
    ~CDspObjectBase() = default;
};

// Registration flags of IMiniportInternal::RegisterHandler.
enum : ULONG {
    kRegisterNodeListener = 0,  // listener of the control node with the id
    kRegisterPropertyItem = 1,  // handler of the private property item with the id
};

// Every virtual member is inline, so that objects defined elsewhere (with or without type
// information) can derive from the frame.
class CEffectParams : public CDspObjectBase, public CUnknown {
public:
    DECLARE_STD_UNKNOWN();

    // Allocation failure aside, an object made this way always exists: a failing load leaves it
    // without its engine interfaces. Registers the object as handler of ItemId, then as listener
    // of each node in order. *Out gets one reference. STATUS_INSUFFICIENT_RESOURCES when Object is
    // null (its allocation failed) or a registration found no memory; *Out stays empty then.
    static NTSTATUS CreateTolerant(CEffectParams *Object, IDspObject **Out, PMINIPORTINTERNAL Miniport, ULONG ItemId,
                                   const ULONG *Nodes, ULONG NodeCount);
    // The object exists only when its load succeeds: otherwise it is destroyed, nothing is
    // registered and the load's status returned. STATUS_INSUFFICIENT_RESOURCES when Object is null
    // or a registration found no memory.
    static NTSTATUS CreateStrict(CEffectParams *Object, IDspObject **Out, PMINIPORTINTERNAL Miniport, ULONG ItemId,
                                 const ULONG *Nodes, ULONG NodeCount);

protected:
    explicit CEffectParams(PDEVICE_OBJECT DeviceObject) : CUnknown(NULL), m_DeviceObject(DeviceObject) {}
    ~CEffectParams() override = default;

    // Takes the effects filter's interfaces, sets the defaults, reads "Settings" and pushes the
    // values into the engine.
    virtual NTSTATUS Load(PMINIPORTINTERNAL Miniport) = 0;

    // 4-byte REG_BINARY values of "Settings". A missing or unreadable value leaves *Value as it
    // was; a write that fails is not reported.
    void ReadSetting(PCWSTR Name, LONG *Value);
    void WriteSetting(PCWSTR Name, LONG Value);

    PDEVICE_OBJECT m_DeviceObject;

private:
    static NTSTATUS Register(IDspObject *Object, PMINIPORTINTERNAL Miniport, ULONG ItemId, const ULONG *Nodes,
                             ULONG NodeCount);
};

// IUnknown and IDspObject alike answer the object's IDspObject.
inline NTSTATUS CEffectParams::NonDelegatingQueryInterface(REFIID InterfaceId, PVOID *Interface) {
    if (Interface == NULL) return STATUS_INVALID_PARAMETER;
    if (IsEqualGUIDAligned(InterfaceId, IID_IUnknown) || IsEqualGUIDAligned(InterfaceId, IID_IDspObject)) {
        *Interface = QICAST(IDspObject *);
        AddRef();
        return STATUS_SUCCESS;
    }
    *Interface = NULL;
    return STATUS_INVALID_PARAMETER;
}
