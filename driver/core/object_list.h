// ObjectList: a small singly linked list of item pointers, with an optional mutex around every
// operation and optional reference counting of the items.
#pragma once
#include <wdm.h>

// Flags of an ObjectList.
const ULONG kObjectListLocked = 0x1;   // take the list's mutex around every operation
const ULONG kObjectListCounted = 0x2;  // the items are IUnknown objects: add references, removal releases

// Called with (user data, item) whenever an item leaves the list.
typedef void (*OBJECT_LIST_REMOVE_CALLBACK)(PVOID UserData, PVOID Item);

struct ObjectListNode {
    PVOID Item;
    ObjectListNode *Next;
};

struct ObjectList {
    ObjectListNode *Head;
    KMUTEX Mutex;
    ULONG NodeTag;
    ULONG Flags;
    OBJECT_LIST_REMOVE_CALLBACK RemoveCallback;
    PVOID UserData;
};

// *Owner receives the list (NULL on failure). PASSIVE_LEVEL.
NTSTATUS ObjectListCreate(ObjectList **Owner, ULONG PoolTag, ULONG Flags, OBJECT_LIST_REMOVE_CALLBACK RemoveCallback,
                          PVOID UserData);
// Removes every item (callback, release) and frees the list; clears *Owner.
void ObjectListDestroy(ObjectList **Owner);
// Appends at the tail. STATUS_INVALID_PARAMETER for a NULL item, STATUS_INSUFFICIENT_RESOURCES
// when no node can be allocated.
NTSTATUS ObjectListAdd(ObjectList *List, PVOID Item);
// Unlinks the first node holding Item. STATUS_INVALID_PARAMETER when Item is NULL or absent.
NTSTATUS ObjectListRemove(ObjectList *List, PVOID Item);
PVOID ObjectListFirst(ObjectList *List);
// The item after Item; NULL when Item is last or absent.
PVOID ObjectListNext(ObjectList *List, PVOID Item);
