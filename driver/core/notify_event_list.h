// The card's list of user-mode events: programs hand the driver event handles for a (group, kind)
// key, and the driver sets them when something of that kind happens.
#pragma once
#include <wdm.h>

#include "klevra_control.h"
#include "object_list.h"
#include "pool_tags.h"

const ULONG kNotifyEventPoolTag = KlevraPoolTag("EVEN");

// Registrations a card keeps: per process, and in all. A client needs a handful (the ASIO driver
// three, the device server two).
const ULONG kMaxEventRegistrationsPerProcess = 32;
const ULONG kMaxEventRegistrations = 256;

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
// Client: the file object the request came through (NULL for a caller inside the driver).
NTSTATUS HandleEventRegistration(CNotifyEventList *List, const void *Value, ULONG Size, PVOID Client = NULL);
// Handle: an event handle of the calling process, referenced here; the registration belongs to
// that process. A handle registered twice is kept (and set) twice. STATUS_INSUFFICIENT_RESOURCES
// past the per-process or the card's bound.
NTSTATUS RegisterEvent(CNotifyEventList *List, HANDLE Handle, ULONG Group, ULONG Kind, PVOID Client = NULL);
// Removes the calling process's oldest entry with Handle; success also when there is none.
NTSTATUS UnregisterEvent(CNotifyEventList *List, HANDLE Handle);
// The client's handle is cleaned up (also when its process ends): its registrations go.
void ReleaseEventRegistrations(CNotifyEventList *List, PVOID Client);
