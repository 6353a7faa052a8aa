#include "notify_event_list.h"

#include <wdm_io.h>

namespace {

struct EventEntry {
    ULONGLONG Handle;   // in the owner's handle table
    PKEVENT Event;      // referenced
    ULONGLONG Key;      // (group << 32) | kind
    HANDLE ProcessId;   // the owner
    PVOID Client;       // the file object it came through, NULL from inside the driver
};

ULONGLONG EventKey(ULONG Group, ULONG Kind) {
    return (ULONGLONG(Group) << 32) | Kind;
}

void FreeEntry(PVOID, PVOID Item) {
    EventEntry *entry = static_cast<EventEntry *>(Item);
    if (entry->Event != NULL) ObDereferenceObject(entry->Event);
    ExFreePoolWithTag(entry, kNotifyEventPoolTag);
}

class MutexGuard {
public:
    explicit MutexGuard(PKMUTEX Mutex) : m_Mutex(Mutex) {
        KeWaitForSingleObject(m_Mutex, Executive, KernelMode, FALSE, NULL);
    }
    ~MutexGuard() { KeReleaseMutex(m_Mutex, FALSE); }
    MutexGuard(const MutexGuard &) = delete;
    MutexGuard &operator=(const MutexGuard &) = delete;

private:
    PKMUTEX m_Mutex;
};

}  // namespace

CNotifyEventList *CreateNotifyEventList() {
    PAGED_CODE();
    CNotifyEventList *list = static_cast<CNotifyEventList *>(
        ExAllocatePoolWithTag(NonPagedPool, sizeof(CNotifyEventList), kNotifyEventPoolTag));
    if (list == NULL) return NULL;
    KeInitializeMutex(&list->m_Mutex, 0);
    if (!NT_SUCCESS(ObjectListCreate(&list->m_List, kNotifyEventPoolTag, 0, FreeEntry, NULL))) list->m_List = NULL;
    return list;
}

void DestroyNotifyEventList(CNotifyEventList *List) {
    PAGED_CODE();
    if (List == NULL) return;
    MutexGuard guard(&List->m_Mutex);
    ObjectListDestroy(&List->m_List);
}

NTSTATUS HandleEventRegistration(CNotifyEventList *List, const void *Value, ULONG Size, PVOID Client) {
    PAGED_CODE();
    if (List == NULL || Value == NULL || Size < sizeof(EventRegistrationProperty)) return STATUS_UNSUCCESSFUL;
    EventRegistrationProperty property;
    RtlCopyMemory(&property, Value, sizeof(property));
    const HANDLE handle = reinterpret_cast<HANDLE>(ULONG_PTR(property.EventHandle));
    if (property.RegisterFlag == 0) return UnregisterEvent(List, handle);
    if (property.RegisterFlag == 1) return RegisterEvent(List, handle, property.Group, property.Kind, Client);
    return STATUS_UNSUCCESSFUL;
}

NTSTATUS RegisterEvent(CNotifyEventList *List, HANDLE Handle, ULONG Group, ULONG Kind, PVOID Client) {
    PAGED_CODE();
    if (List == NULL) return STATUS_UNSUCCESSFUL;
    MutexGuard guard(&List->m_Mutex);
    if (Handle == NULL || List->m_List == NULL) return STATUS_UNSUCCESSFUL;
    const HANDLE process = PsGetCurrentProcessId();
    ULONG total = 0;
    ULONG owned = 0;
    for (PVOID item = ObjectListFirst(List->m_List); item != NULL; item = ObjectListNext(List->m_List, item)) {
        ++total;
        if (static_cast<EventEntry *>(item)->ProcessId == process) ++owned;
    }
    if (total >= kMaxEventRegistrations || owned >= kMaxEventRegistrationsPerProcess)
        return STATUS_INSUFFICIENT_RESOURCES;
    EventEntry *entry =
        static_cast<EventEntry *>(ExAllocatePoolWithTag(NonPagedPool, sizeof(EventEntry), kNotifyEventPoolTag));
    if (entry == NULL) return STATUS_INSUFFICIENT_RESOURCES;
    entry->Handle = ULONGLONG(ULONG_PTR(Handle));
    entry->Event = NULL;
    entry->Key = EventKey(Group, Kind);
    entry->ProcessId = process;
    entry->Client = Client;
    PVOID object = NULL;
    // User-mode access: the handle must be an event of the calling process.
    NTSTATUS ntStatus =
        ObReferenceObjectByHandle(Handle, EVENT_MODIFY_STATE, *ExEventObjectType, UserMode, &object, NULL);
    if (NT_SUCCESS(ntStatus)) {
        entry->Event = static_cast<PKEVENT>(object);
        ntStatus = ObjectListAdd(List->m_List, entry);
    }
    if (!NT_SUCCESS(ntStatus)) FreeEntry(NULL, entry);
    return ntStatus;
}

NTSTATUS UnregisterEvent(CNotifyEventList *List, HANDLE Handle) {
    PAGED_CODE();
    if (List == NULL) return STATUS_UNSUCCESSFUL;
    MutexGuard guard(&List->m_Mutex);
    if (Handle == NULL || List->m_List == NULL) return STATUS_UNSUCCESSFUL;
    // A handle value means something only in its own process: another process's entry is not it.
    const HANDLE process = PsGetCurrentProcessId();
    for (PVOID item = ObjectListFirst(List->m_List); item != NULL; item = ObjectListNext(List->m_List, item)) {
        const EventEntry *entry = static_cast<EventEntry *>(item);
        if (entry->Handle == ULONGLONG(ULONG_PTR(Handle)) && entry->ProcessId == process) {
            ObjectListRemove(List->m_List, item);
            break;
        }
    }
    return STATUS_SUCCESS;
}

void ReleaseEventRegistrations(CNotifyEventList *List, PVOID Client) {
    PAGED_CODE();
    if (List == NULL || Client == NULL) return;
    MutexGuard guard(&List->m_Mutex);
    if (List->m_List == NULL) return;
    PVOID item = ObjectListFirst(List->m_List);
    while (item != NULL) {
        PVOID next = ObjectListNext(List->m_List, item);
        if (static_cast<EventEntry *>(item)->Client == Client) ObjectListRemove(List->m_List, item);
        item = next;
    }
}

NTSTATUS CNotifyEventList::SignalEvents(ULONG Group, ULONG Kind) {
    PAGED_CODE();
    MutexGuard guard(&m_Mutex);
    if (m_List == NULL) return STATUS_UNSUCCESSFUL;
    const ULONGLONG key = EventKey(Group, Kind);
    for (PVOID item = ObjectListFirst(m_List); item != NULL; item = ObjectListNext(m_List, item)) {
        EventEntry *entry = static_cast<EventEntry *>(item);
        if (entry->Key == key) KeSetEvent(entry->Event, 0, FALSE);
    }
    return STATUS_SUCCESS;
}
