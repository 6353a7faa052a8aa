#include "control_channels.h"

#include "analog_miniport.h"
#include "control_router.h"
#include "core_debug.h"
#include "excl_stream_support.h"
#include "hook_support.h"
#include "quor_system.h"

NTSTATUS CreateAnalogControlChannels(CAnalogMiniport *Miniport, PDEVICE_OBJECT DeviceObject) {
    PAGED_CODE();
    PVOID *slot = Miniport->ControlChannelsSlot();
    if (*slot != NULL) return STATUS_UNSUCCESSFUL;
    ControlChannelSet *set = static_cast<ControlChannelSet *>(
        ExAllocatePoolWithTag(NonPagedPool, sizeof(ControlChannelSet), kControlRouterPoolTag));
    if (set == NULL) return STATUS_UNSUCCESSFUL;
    RtlZeroMemory(set, sizeof(*set));
    if (!NT_SUCCESS(CreateControlRouter(&set->Router, DeviceObject))) {
        ExFreePoolWithTag(set, kControlRouterPoolTag);
        return STATUS_UNSUCCESSFUL;
    }
    // A handler that cannot be made leaves its slot free; requests for it then fail.
    NTSTATUS ntStatus = CreateQuorSystem(&set->System, DeviceObject, set->Router);
    if (!NT_SUCCESS(ntStatus)) KLEVRA_TRACE("analog: no system object on channel 0 (0x%08X)", ULONG(ntStatus));
    // "HookSupport" 0 leaves both hook channels free.
    CreateHookSupport(&set->HookSupport1, DeviceObject, set->Router, kHookChannel);
    CreateHookSupport(&set->HookSupport4, DeviceObject, set->Router, kHookSecondChannel);
    // "ExclStreamSupport" 0 leaves channel 5 free.
    CreateExclStreamSupport(&set->Exclusive, DeviceObject, set->Router,
                            Miniport->ControlPropertyHost()->GetControlAdapter());
    *slot = set;
    return STATUS_SUCCESS;
}

void ReleaseAnalogControlChannels(CAnalogMiniport *Miniport) {
    PAGED_CODE();
    PVOID *slot = Miniport->ControlChannelsSlot();
    ControlChannelSet *set = static_cast<ControlChannelSet *>(*slot);
    if (set == NULL) return;
    *slot = NULL;
    IRequestHandler *handlers[] = {set->HookSupport4, set->Exclusive, set->HookSupport1, set->System};
    for (IRequestHandler *handler : handlers) {
        if (handler != NULL) handler->Release();
    }
    if (set->Router != NULL) set->Router->Release();
    ExFreePoolWithTag(set, kControlRouterPoolTag);
}
