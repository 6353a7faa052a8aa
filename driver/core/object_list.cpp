#include "object_list.h"

#include <unknwn.h>

namespace {

class ListGuard {
public:
    explicit ListGuard(ObjectList *List) : list(List) {
        if (list->flags & kObjectListLocked) KeWaitForSingleObject(&list->mutex, Executive, KernelMode, FALSE, NULL);
    }
    ~ListGuard() {
        if (list->flags & kObjectListLocked) KeReleaseMutex(&list->mutex, FALSE);
    }
    ListGuard(const ListGuard &) = delete;
    ListGuard &operator=(const ListGuard &) = delete;

private:
    ObjectList *list;
};

void ItemLeaves(ObjectList *List, PVOID Item) {
    if (List->removeCallback != NULL) List->removeCallback(List->userData, Item);
    if (List->flags & kObjectListCounted) static_cast<PUNKNOWN>(Item)->Release();
}

}  // namespace

NTSTATUS ObjectListCreate(ObjectList **Owner, ULONG PoolTag, ULONG Flags, OBJECT_LIST_REMOVE_CALLBACK RemoveCallback,
                          PVOID UserData) {
    PAGED_CODE();
    if (Owner == NULL) return STATUS_INVALID_PARAMETER;
    *Owner = NULL;
    ObjectList *list = static_cast<ObjectList *>(ExAllocatePoolWithTag(NonPagedPool, sizeof(ObjectList), PoolTag));
    if (list == NULL) return STATUS_INSUFFICIENT_RESOURCES;
    list->head = NULL;
    KeInitializeMutex(&list->mutex, 0);
    list->nodeTag = PoolTag;
    list->flags = Flags;
    list->removeCallback = RemoveCallback;
    list->userData = UserData;
    *Owner = list;
    return STATUS_SUCCESS;
}

void ObjectListDestroy(ObjectList **Owner) {
    PAGED_CODE();
    if (Owner == NULL || *Owner == NULL) return;
    ObjectList *list = *Owner;
    {
        ListGuard guard(list);
        while (list->head != NULL) {
            ObjectListNode *node = list->head;
            list->head = node->next;
            ItemLeaves(list, node->item);
            ExFreePoolWithTag(node, list->nodeTag);
        }
    }
    ExFreePoolWithTag(list, list->nodeTag);
    *Owner = NULL;
}

NTSTATUS ObjectListAdd(ObjectList *List, PVOID Item) {
    if (Item == NULL) return STATUS_INVALID_PARAMETER;
    ListGuard guard(List);
    ObjectListNode *node =
        static_cast<ObjectListNode *>(ExAllocatePoolWithTag(NonPagedPool, sizeof(ObjectListNode), List->nodeTag));
    if (node == NULL) return STATUS_INSUFFICIENT_RESOURCES;
    node->item = Item;
    node->next = NULL;
    ObjectListNode **tail = &List->head;
    while (*tail != NULL) tail = &(*tail)->next;
    *tail = node;
    if (List->flags & kObjectListCounted) static_cast<PUNKNOWN>(Item)->AddRef();
    return STATUS_SUCCESS;
}

NTSTATUS ObjectListRemove(ObjectList *List, PVOID Item) {
    if (Item == NULL) return STATUS_INVALID_PARAMETER;
    ListGuard guard(List);
    for (ObjectListNode **link = &List->head; *link != NULL; link = &(*link)->next) {
        ObjectListNode *node = *link;
        if (node->item != Item) continue;
        *link = node->next;
        ItemLeaves(List, Item);
        ExFreePoolWithTag(node, List->nodeTag);
        return STATUS_SUCCESS;
    }
    return STATUS_INVALID_PARAMETER;
}

PVOID ObjectListFirst(ObjectList *List) {
    ListGuard guard(List);
    return List->head != NULL ? List->head->item : NULL;
}

PVOID ObjectListNext(ObjectList *List, PVOID Item) {
    ListGuard guard(List);
    for (ObjectListNode *node = List->head; node != NULL; node = node->next)
        if (node->item == Item) return node->next != NULL ? node->next->item : NULL;
    return NULL;
}
