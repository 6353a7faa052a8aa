#include "kind_map.h"

NTSTATUS NewKindMap(KindMapEntry ***Head, ULONG HeadTag) {
    *Head = static_cast<KindMapEntry **>(ExAllocatePoolWithTag(NonPagedPool, sizeof(KindMapEntry *), HeadTag));
    if (*Head == NULL) return STATUS_INSUFFICIENT_RESOURCES;
    **Head = NULL;
    return STATUS_SUCCESS;
}

void FreeKindMap(KindMapEntry **Head, ULONG HeadTag) {
    if (Head == NULL) return;
    KindMapEntry *entry = *Head;
    while (entry != NULL) {
        KindMapEntry *next = entry->Next;
        ExFreePoolWithTag(entry, kTopologyPoolTag);
        entry = next;
    }
    ExFreePoolWithTag(Head, HeadTag);
}

NTSTATUS AppendKindMapEntry(KindMapEntry **Head, ULONG Index, ULONG Kind) {
    KindMapEntry *entry =
        static_cast<KindMapEntry *>(ExAllocatePoolWithTag(NonPagedPool, sizeof(KindMapEntry), kTopologyPoolTag));
    if (entry == NULL) return STATUS_INSUFFICIENT_RESOURCES;
    entry->Kind = Kind;
    entry->Index = Index;
    entry->Next = NULL;
    KindMapEntry **tail = Head;
    while (*tail != NULL) tail = &(*tail)->Next;
    *tail = entry;
    return STATUS_SUCCESS;
}

LONG FindKindMapIndex(KindMapEntry *const *Head, ULONG Kind) {
    if (Head == NULL) return -1;
    for (const KindMapEntry *entry = *Head; entry != NULL; entry = entry->Next) {
        if (entry->Kind == Kind) return LONG(entry->Index);
    }
    return -1;
}
