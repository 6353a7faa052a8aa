// The card's list of user-mode events: programs hand the driver event handles for a (group, kind)
// key, and the driver sets them when something of that kind happens.
#pragma once
#include <wdm.h>

#include "klevra_control.h"
#include "object_list.h"
#include "pool_tags.h"

const ULONG kNotifyEventPoolTag = KlevraPoolTag("EVEN");

class CNotifyEventList {
public:
    // Sets every event registered for (Group, Kind). STATUS_UNSUCCESSFUL without an inner list.
    // PASSIVE_LEVEL.
    NTSTATUS SignalEvents(ULONG Group, ULONG Kind);

    ObjectList *m_List;
    KMUTEX m_Mutex;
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
