// The card's list of user-mode events: programs hand the driver event handles for a (group, kind)
// key, and the driver sets them when something of that kind happens.
#pragma once
#include <wdm.h>

#include "object_list.h"
#include "pool_tags.h"

const ULONG kNotifyEventPoolTag = KlevraPoolTag("EVEN");

// Keys the driver signals (group, kind).
const ULONG kEventGroupDevice = 1;
const ULONG kEventKindJackState = 3;
const ULONG kEventKindJackSense = 4;
const ULONG kEventKindControllerReply = 5;
const ULONG kEventKindHdmiMessage = 6;
const ULONG kEventKindDmaWork = 10;
const ULONG kEventGroupDirectSound = 2;
const ULONG kEventKindSpeakerChange = 3;

#pragma pack(push, 1)
// The control property value that registers or unregisters an event.
struct EventRegistrationProperty {
    ULONGLONG eventHandle;  // a handle of the calling process
    ULONG registerFlag;     // 1 register, 0 unregister
    ULONG reserved;
    ULONG kind;
    ULONG group;
};
#pragma pack(pop)
static_assert(sizeof(EventRegistrationProperty) == 24, "the property's layout");

class CNotifyEventList {
public:
    // Sets every event registered for (Group, Kind). STATUS_UNSUCCESSFUL without an inner list.
    // PASSIVE_LEVEL.
    NTSTATUS SignalEvents(ULONG Group, ULONG Kind);

    ObjectList *list;
    KMUTEX mutex;
};

// NULL when memory is short. The caller frees the list with ExFreePool after
// DestroyNotifyEventList.
CNotifyEventList *CreateNotifyEventList();
void DestroyNotifyEventList(CNotifyEventList *List);
// The control property's worker: STATUS_UNSUCCESSFUL for a NULL or short value or an unknown flag.
NTSTATUS HandleEventRegistration(CNotifyEventList *List, const void *Value, ULONG Size);
// Handle: an event handle of the calling process, referenced here. A handle registered twice is
// kept (and set) twice.
NTSTATUS RegisterEvent(CNotifyEventList *List, HANDLE Handle, ULONG Group, ULONG Kind);
// Removes the oldest entry with Handle; success also when there is none.
NTSTATUS UnregisterEvent(CNotifyEventList *List, HANDLE Handle);
