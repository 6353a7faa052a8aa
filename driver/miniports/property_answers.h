// The small answers every property handler of the miniports' filters gives alike: whether the
// caller's value buffer holds an answer, a 4-byte answer, a basic-support description, and the
// channel a request names.
#pragma once
#include <ksmedia.h>
#include <portcls.h>

#include "control_node_list.h"
#include "property_access.h"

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

// The basic support of an item without a range: with room its description (Access, values of
// Type); with room for only 4 bytes the access flags ShortAccess; without either, Refused.
inline NTSTATUS AnswerPlainSupport(PPCPROPERTY_REQUEST Request, ULONG Access, ULONG Type, ULONG ShortAccess,
                                   NTSTATUS Refused) {
    if (ValueFits(Request, sizeof(KSPROPERTY_DESCRIPTION))) {
        Describe(static_cast<KSPROPERTY_DESCRIPTION *>(Request->Value), Access, sizeof(KSPROPERTY_DESCRIPTION), Type,
                 0);
        Request->ValueSize = sizeof(KSPROPERTY_DESCRIPTION);
        return STATUS_SUCCESS;
    }
    if (ValueFits(Request, sizeof(ULONG))) return AnswerUlong(Request, ShortAccess);
    return Refused;
}

// The channel of a request: the first LONG of its instance data (-1 names every channel).
inline bool RequestChannel(PPCPROPERTY_REQUEST Request, LONG *Channel) {
    if (Request->InstanceSize < sizeof(LONG) || Request->Instance == NULL) return false;
    *Channel = *static_cast<const LONG *>(Request->Instance);
    return true;
}

// A GET of a volume or mute node's value: the request names the left or the right channel, any
// other is refused. A mute node's (AsFlag) answers 1 for any value but 0.
inline NTSTATUS AnswerNodeChannel(PPCPROPERTY_REQUEST Request, const CControlNode *Node, BOOLEAN AsFlag) {
    LONG channel = 0;
    if (!RequestChannel(Request, &channel) || !ValueFits(Request, sizeof(LONG))) return STATUS_INVALID_PARAMETER;
    if (channel != kChannelLeft && channel != kChannelRight) return STATUS_INVALID_PARAMETER;
    const LONG value = Node->GetChannelValue(channel);
    return AnswerUlong(Request, AsFlag ? (value != 0 ? 1 : 0) : ULONG(value));
}

inline ULONG ItemId(PPCPROPERTY_REQUEST Request) {
    return Request->PropertyItem != NULL ? Request->PropertyItem->Id : 0;
}

// The basic-support answer of a volume: the description and one stepped range.
struct VolumeBasicSupport {
    KSPROPERTY_DESCRIPTION Description;
    KSPROPERTY_MEMBERSHEADER Members;
    KSPROPERTY_STEPPING_LONG Range;
};
static_assert(sizeof(VolumeBasicSupport) == 72, "volume basic support is 72 bytes");

// The basic support of a level item: the access flags (Access), with room the description, and with
// room for all of it the range from Minimum to Maximum in steps of Step (16.16 fixed-point decibels).
inline NTSTATUS AnswerLevelSupport(PPCPROPERTY_REQUEST Request, ULONG Access, LONG Step, LONG Minimum, LONG Maximum) {
    if (!ValueFits(Request, sizeof(ULONG))) return STATUS_INVALID_DEVICE_REQUEST;
    if (!ValueFits(Request, sizeof(KSPROPERTY_DESCRIPTION))) return AnswerUlong(Request, Access);
    VolumeBasicSupport *answer = static_cast<VolumeBasicSupport *>(Request->Value);
    Describe(&answer->Description, Access, sizeof(VolumeBasicSupport), VT_I4, 1);
    if (!ValueFits(Request, sizeof(VolumeBasicSupport))) {
        Request->ValueSize = sizeof(KSPROPERTY_DESCRIPTION);
        return STATUS_SUCCESS;
    }
    answer->Members.MembersFlags = KSPROPERTY_MEMBER_STEPPEDRANGES;
    answer->Members.MembersSize = sizeof(KSPROPERTY_STEPPING_LONG);
    answer->Members.MembersCount = 1;
    answer->Members.Flags = 0;
    answer->Range.SteppingDelta = ULONG(Step);
    answer->Range.Reserved = 0;
    answer->Range.Bounds.SignedMinimum = Minimum;
    answer->Range.Bounds.SignedMaximum = Maximum;
    Request->ValueSize = sizeof(VolumeBasicSupport);
    return STATUS_SUCCESS;
}

// A node's CPU-resources item: a GET answers that the node does not run on the host CPU, a basic
// support the item's description (get and basic support) or, with room for only that, the access
// flags ShortAccess.
inline NTSTATUS AnswerCpuResources(PPCPROPERTY_REQUEST Request, ULONG ShortAccess = kAccessGetBasic) {
    if (Request->Verb & KSPROPERTY_TYPE_GET) {
        if (!ValueFits(Request, sizeof(ULONG))) return STATUS_BUFFER_TOO_SMALL;
        return AnswerUlong(Request, KSAUDIO_CPU_RESOURCES_NOT_HOST_CPU);
    }
    if (Request->Verb & KSPROPERTY_TYPE_BASICSUPPORT)
        return AnswerPlainSupport(Request, kAccessGetBasic, VT_I4, ShortAccess, STATUS_INVALID_DEVICE_REQUEST);
    return STATUS_INVALID_DEVICE_REQUEST;
}
