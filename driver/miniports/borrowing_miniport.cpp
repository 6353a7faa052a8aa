// The connection of a borrowing device to the analog miniport (see the header).
#include "borrowing_miniport.h"

#include "device_extension.h"

BOOLEAN ConnectToAnalogMiniport(PDEVICE_OBJECT DeviceObject, PMINIPORTINTERNAL *Main, PKMUTEX *Mutex) {
    PAGED_CODE();
    if (*Main == NULL) {
        DeviceExtensionLayout *record = GetDeviceExtensionLayout(DeviceObject);
        if (record == NULL || record->MiniportInternal[kDeviceSlotAnalog] == NULL) return FALSE;
        *Main = record->MiniportInternal[kDeviceSlotAnalog];
        (*Main)->AddRef();
    }
    if (*Mutex == NULL) {
        PMINIPORTHOOKCONTROL hook = NULL;
        if (!NT_SUCCESS((*Main)->QueryInterface(IID_IMiniportHookControl, reinterpret_cast<PVOID *>(&hook))))
            return FALSE;
        *Mutex = hook->GetMutex();
        hook->Release();
    }
    return TRUE;
}

NTSTATUS RequestedControlNode(PPCPROPERTY_REQUEST Request, FilterBlocks *Topology, CControlNode **Node) {
    *Node = NULL;
    if (Request->Node == ULONG(-1) || Topology->ControlNodes == NULL) return STATUS_INVALID_PARAMETER;
    return Topology->ControlNodes->FindNodeByKsNode(LONG(Request->Node), Node);
}
