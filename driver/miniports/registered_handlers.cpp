#include "registered_handlers.h"

#include "property_answers.h"

NTSTATUS CRegisteredHandlers::Add(ULONG PropertyId, IDspObject *Object) {
    Entry *entry = static_cast<Entry *>(ExAllocatePoolWithTag(NonPagedPool, sizeof(Entry), m_PoolTag));
    if (entry == NULL) return STATUS_INSUFFICIENT_RESOURCES;
    entry->PropertyId = PropertyId;
    entry->Object = Object;
    Object->AddRef();
    entry->Next = m_First;
    m_First = entry;
    return STATUS_SUCCESS;
}

IDspObject *CRegisteredHandlers::Find(ULONG PropertyId) const {
    for (Entry *entry = m_First; entry != NULL; entry = entry->Next) {
        if (entry->PropertyId == PropertyId) return entry->Object;
    }
    return NULL;
}

NTSTATUS CRegisteredHandlers::Dispatch(PPCPROPERTY_REQUEST Request) const {
    IDspObject *object = Find(ItemId(Request));
    if (object == NULL) return STATUS_INVALID_PARAMETER;
    if (Request->Verb & KSPROPERTY_TYPE_GET) return object->Get(Request->Value, Request->ValueSize, Request);
    if (Request->Verb & KSPROPERTY_TYPE_SET) return object->Set(Request->Value, Request->ValueSize, Request);
    return STATUS_INVALID_PARAMETER;
}

void CRegisteredHandlers::Clear() {
    while (m_First != NULL) {
        Entry *entry = m_First;
        m_First = entry->Next;
        entry->Object->Release();
        ExFreePoolWithTag(entry, m_PoolTag);
    }
}
