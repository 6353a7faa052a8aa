// CRegisteredHandlers: the property items that effect-parameter objects serve for a miniport
// (RegisterHandler with a non-zero flag). One entry per registration, newest first, so that a later
// registration for the same id wins; the list holds one reference on each object.
#pragma once
#include <portcls.h>

#include "dsp_object.h"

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
