// The small answers every property handler of the miniports' filters gives alike: whether the
// caller's value buffer holds an answer, a 4-byte answer, a basic-support description, and the
// channel a request names.
#pragma once
#include <portcls.h>

inline bool ValueFits(PPCPROPERTY_REQUEST Request, ULONG Size) {
    return Request->ValueSize >= Size && Request->Value != NULL;
}

inline NTSTATUS AnswerUlong(PPCPROPERTY_REQUEST Request, ULONG Value) {
    *static_cast<ULONG *>(Request->Value) = Value;
    Request->ValueSize = sizeof(ULONG);
    return STATUS_SUCCESS;
}

inline void Describe(KSPROPERTY_DESCRIPTION *Description, ULONG Access, ULONG Size, ULONG Type, ULONG Lists) {
    RtlZeroMemory(Description, sizeof(*Description));
    Description->AccessFlags = Access;
    Description->DescriptionSize = Size;
    Description->PropTypeSet.Set = KSPROPTYPESETID_General;
    Description->PropTypeSet.Id = Type;
    Description->MembersListCount = Lists;
}

// The channel of a request: the first LONG of its instance data (-1 names every channel).
inline bool RequestChannel(PPCPROPERTY_REQUEST Request, LONG *Channel) {
    if (Request->InstanceSize < sizeof(LONG) || Request->Instance == NULL) return false;
    *Channel = *static_cast<const LONG *>(Request->Instance);
    return true;
}

inline ULONG ItemId(PPCPROPERTY_REQUEST Request) {
    return Request->PropertyItem != NULL ? Request->PropertyItem->Id : 0;
}
