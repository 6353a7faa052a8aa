#include "effect_params.h"

#include <winerror.h>

#include "settings_store.h"

void CEffectParams::ReadSetting(PCWSTR Name, LONG *Value) {
    PAGED_CODE();
    AccessSettingsValue(m_DeviceObject, kSettingsRead, NULL, Name, REG_BINARY, Value, sizeof(*Value));
}

void CEffectParams::WriteSetting(PCWSTR Name, LONG Value) {
    PAGED_CODE();
    AccessSettingsValue(m_DeviceObject, kSettingsWrite, NULL, Name, REG_BINARY, &Value, sizeof(Value));
}

NTSTATUS CEffectParams::Register(IDspObject *Object, PMINIPORTINTERNAL Miniport, ULONG ItemId, const ULONG *Nodes,
                                 ULONG NodeCount) {
    PAGED_CODE();
    // A node the device does not have is no failure; memory too short to register is.
    NTSTATUS ntStatus = Miniport->RegisterHandler(ItemId, Object, kRegisterPropertyItem);
    if (ntStatus == STATUS_INSUFFICIENT_RESOURCES) return ntStatus;
    for (ULONG i = 0; i < NodeCount; ++i) {
        ntStatus = Miniport->RegisterHandler(Nodes[i], Object, kRegisterNodeListener);
        if (ntStatus == STATUS_INSUFFICIENT_RESOURCES) return ntStatus;
    }
    return STATUS_SUCCESS;
}

namespace {

// The effects filter answers in HRESULTs, which the loads pass on: its E_OUTOFMEMORY is a memory
// shortage as much as the pool's.
bool OutOfMemory(NTSTATUS Status) {
    return Status == STATUS_INSUFFICIENT_RESOURCES || Status == NTSTATUS(E_OUTOFMEMORY);
}

}  // namespace

NTSTATUS CEffectParams::CreateTolerant(CEffectParams *Object, IDspObject **Out, PMINIPORTINTERNAL Miniport,
                                       ULONG ItemId, const ULONG *Nodes, ULONG NodeCount) {
    PAGED_CODE();
    *Out = NULL;
    if (Object == NULL) return STATUS_INSUFFICIENT_RESOURCES;
    Object->NonDelegatingQueryInterface(IID_IDspObject, reinterpret_cast<PVOID *>(Out));
    // Without the filter or its interface the object still answers its item; it pushes nothing.
    // Memory too short to load it is another matter: the object would answer and do nothing.
    NTSTATUS ntStatus = Object->Load(Miniport);
    if (OutOfMemory(ntStatus))
        ntStatus = STATUS_INSUFFICIENT_RESOURCES;
    else
        ntStatus = Register(*Out, Miniport, ItemId, Nodes, NodeCount);
    if (!NT_SUCCESS(ntStatus)) {
        (*Out)->Release();
        *Out = NULL;
    }
    return ntStatus;
}

NTSTATUS CEffectParams::CreateStrict(CEffectParams *Object, IDspObject **Out, PMINIPORTINTERNAL Miniport, ULONG ItemId,
                                     const ULONG *Nodes, ULONG NodeCount) {
    PAGED_CODE();
    *Out = NULL;
    if (Object == NULL) return STATUS_INSUFFICIENT_RESOURCES;
    NTSTATUS ntStatus = Object->Load(Miniport);
    if (!NT_SUCCESS(ntStatus)) {
        delete Object;
        return OutOfMemory(ntStatus) ? STATUS_INSUFFICIENT_RESOURCES : ntStatus;
    }
    Object->NonDelegatingQueryInterface(IID_IDspObject, reinterpret_cast<PVOID *>(Out));
    ntStatus = Register(*Out, Miniport, ItemId, Nodes, NodeCount);
    if (!NT_SUCCESS(ntStatus)) {
        (*Out)->Release();
        *Out = NULL;
    }
    return ntStatus;
}
