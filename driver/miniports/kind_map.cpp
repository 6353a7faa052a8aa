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
        KindMapEntry *next = entry->next;
        ExFreePoolWithTag(entry, kTopologyPoolTag);
        entry = next;
    }
    ExFreePoolWithTag(Head, HeadTag);
}

NTSTATUS AppendKindMapEntry(KindMapEntry **Head, ULONG Index, ULONG Kind) {
    KindMapEntry *entry =
        static_cast<KindMapEntry *>(ExAllocatePoolWithTag(NonPagedPool, sizeof(KindMapEntry), kTopologyPoolTag));
    if (entry == NULL) return STATUS_INSUFFICIENT_RESOURCES;
    entry->kind = Kind;
    entry->index = Index;
    entry->next = NULL;
    KindMapEntry **tail = Head;
    while (*tail != NULL) tail = &(*tail)->next;
    *tail = entry;
    return STATUS_SUCCESS;
}

LONG FindKindMapIndex(KindMapEntry *const *Head, ULONG Kind) {
    if (Head == NULL) return -1;
    for (const KindMapEntry *entry = *Head; entry != NULL; entry = entry->next) {
        if (entry->kind == Kind) return LONG(entry->index);
    }
    return -1;
}
