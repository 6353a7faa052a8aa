#include "object_list.h"

#include <unknwn.h>

namespace {

class ListGuard {
public:
    explicit ListGuard(ObjectList *List) : m_List(List) {
        if (m_List->Flags & kObjectListLocked)
            KeWaitForSingleObject(&m_List->Mutex, Executive, KernelMode, FALSE, NULL);
    }
    ~ListGuard() {
        if (m_List->Flags & kObjectListLocked) KeReleaseMutex(&m_List->Mutex, FALSE);
    }
    ListGuard(const ListGuard &) = delete;
    ListGuard &operator=(const ListGuard &) = delete;

private:
    ObjectList *m_List;
};

void ItemLeaves(ObjectList *List, PVOID Item) {
    if (List->RemoveCallback != NULL) List->RemoveCallback(List->UserData, Item);
    if (List->Flags & kObjectListCounted) static_cast<PUNKNOWN>(Item)->Release();
}

}  // namespace

NTSTATUS ObjectListCreate(ObjectList **Owner, ULONG PoolTag, ULONG Flags, OBJECT_LIST_REMOVE_CALLBACK RemoveCallback,
                          PVOID UserData) {
    PAGED_CODE();
    if (Owner == NULL) return STATUS_INVALID_PARAMETER;
    *Owner = NULL;
    ObjectList *list = static_cast<ObjectList *>(ExAllocatePoolWithTag(NonPagedPool, sizeof(ObjectList), PoolTag));
    if (list == NULL) return STATUS_INSUFFICIENT_RESOURCES;
    list->Head = NULL;
    KeInitializeMutex(&list->Mutex, 0);
    list->NodeTag = PoolTag;
    list->Flags = Flags;
    list->RemoveCallback = RemoveCallback;
    list->UserData = UserData;
    *Owner = list;
    return STATUS_SUCCESS;
}

void ObjectListDestroy(ObjectList **Owner) {
    PAGED_CODE();
    if (Owner == NULL || *Owner == NULL) return;
    ObjectList *list = *Owner;
    {
        ListGuard guard(list);
        while (list->Head != NULL) {
            ObjectListNode *node = list->Head;
            list->Head = node->Next;
            ItemLeaves(list, node->Item);
            ExFreePoolWithTag(node, list->NodeTag);
        }
    }
    ExFreePoolWithTag(list, list->NodeTag);
    *Owner = NULL;
}

NTSTATUS ObjectListAdd(ObjectList *List, PVOID Item) {
    if (Item == NULL) return STATUS_INVALID_PARAMETER;
    ListGuard guard(List);
    ObjectListNode *node =
        static_cast<ObjectListNode *>(ExAllocatePoolWithTag(NonPagedPool, sizeof(ObjectListNode), List->NodeTag));
    if (node == NULL) return STATUS_INSUFFICIENT_RESOURCES;
    node->Item = Item;
    node->Next = NULL;
    ObjectListNode **tail = &List->Head;
    while (*tail != NULL) tail = &(*tail)->Next;
    *tail = node;
    if (List->Flags & kObjectListCounted) static_cast<PUNKNOWN>(Item)->AddRef();
    return STATUS_SUCCESS;
}

NTSTATUS ObjectListRemove(ObjectList *List, PVOID Item) {
    if (Item == NULL) return STATUS_INVALID_PARAMETER;
    ListGuard guard(List);
    for (ObjectListNode **link = &List->Head; *link != NULL; link = &(*link)->Next) {
        ObjectListNode *node = *link;
        if (node->Item != Item) continue;
        *link = node->Next;
        ItemLeaves(List, Item);
        ExFreePoolWithTag(node, List->NodeTag);
        return STATUS_SUCCESS;
    }
    return STATUS_INVALID_PARAMETER;
}

PVOID ObjectListFirst(ObjectList *List) {
    ListGuard guard(List);
    return List->Head != NULL ? List->Head->Item : NULL;
}

PVOID ObjectListNext(ObjectList *List, PVOID Item) {
    ListGuard guard(List);
    for (ObjectListNode *node = List->Head; node != NULL; node = node->Next)
        if (node->Item == Item) return node->Next != NULL ? node->Next->Item : NULL;
    return NULL;
}
