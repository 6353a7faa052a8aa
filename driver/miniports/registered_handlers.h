// CRegisteredHandlers: the property items that effect-parameter objects serve for a miniport
// (RegisterHandler with a non-zero flag). One entry per registration, newest first, so that a later
// registration for the same id wins; the list holds one reference on each object.
#pragma once
#include <portcls.h>

#include "dsp_object.h"

// What a handler object answers about its registration: a Get of three words, the first
// kHandlerIdentityQuery, comes back with the item or node id in the second and the kinds it
// registers as (bits) in the third.
const ULONG kHandlerIdentityQuery = 0xABCDEF;
const ULONG kHandlerServesItem = 0x1;     // RegisterHandler with flag 1: a property item
const ULONG kHandlerListensToNode = 0x2;  // flag 0: a listener of a control node

class CRegisteredHandlers {
public:
    explicit CRegisteredHandlers(ULONG PoolTag) : m_PoolTag(PoolTag), m_First(NULL) {}
    ~CRegisteredHandlers() { Clear(); }
    CRegisteredHandlers(const CRegisteredHandlers &) = delete;
    CRegisteredHandlers &operator=(const CRegisteredHandlers &) = delete;

    // STATUS_INSUFFICIENT_RESOURCES when the entry cannot be allocated.
    NTSTATUS Add(ULONG PropertyId, IDspObject *Object);
    // The object serving PropertyId, no reference taken; NULL when none does.
    IDspObject *Find(ULONG PropertyId) const;
    // A GET or SET of the request's item, passed to its object; STATUS_INVALID_PARAMETER when no
    // object serves the item or the verb is neither.
    NTSTATUS Dispatch(PPCPROPERTY_REQUEST Request) const;
    // Releases every object and frees the entries.
    void Clear();

private:
    struct Entry {
        ULONG PropertyId;
        IDspObject *Object;
        Entry *Next;
    };
    ULONG m_PoolTag;
    Entry *m_First;
};
