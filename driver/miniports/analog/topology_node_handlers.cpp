// The analog topology's node property handlers and the record-source change (see the header).
#include "topology_node_handlers.h"
#include "property_access.h"
#include "control_nodes.h"

#include <ksmedia.h>

#include "adapter_parameters.h"
#include "analog_miniport.h"
#include "control_node_list.h"
#include "property_answers.h"
#include "record_stream.h"

namespace {



// Levels are 16.16 fixed-point decibels.
const LONG kOneDb = 0x10000;
const LONG kOneAndAHalfDb = 0x18000;


bool IsVolume(ULONG Id) {
    switch (Id) {
        case 0:
        case 2:
        case 4:
        case 6:
        case 8:
        case 13:
        case 15:
        case 17:
        case 20:
            return true;
        default:
            return (Id >= 24 && Id <= 29) || (Id >= 31 && Id <= 35);
    }
}
bool IsMute(ULONG Id) {
    return Id == 1 || Id == 3 || Id == 5 || Id == 7 || Id == 14 || Id == 16 || Id == 18 || Id == 21;
}
// MicMute, SpdifVaild, SpdifReverse, SpdifInSel2: two channels only on a stereo node.
bool IsStereoAwareSwitch(ULONG Id) {
    return Id == 9 || Id == 64 || Id == 66 || Id == 67;
}
bool IsMonoSwitch(ULONG Id) {
    return Id == 10 || Id == 11;
}
const ULONG kMicSel = 12;
bool IsMonitorSwitch(ULONG Id) {
    return Id >= 42 && Id <= 50;
}

// The control node behind the request's KS node; the lookup's status when there is none.
NTSTATUS RequestNode(PPCPROPERTY_REQUEST Request, CAnalogMiniport **Miniport, CControlNode **Node) {
    *Node = NULL;
    *Miniport = CAnalogMiniport::FromRequest(Request);
    if (*Miniport == NULL || Request->Node == ULONG(-1)) return STATUS_INVALID_PARAMETER;
    return (*Miniport)->FindControlNodeByKsNode(LONG(Request->Node), Node);
}

// The channel a volume or switch request names (the first word of the instance data).
// A volume's range: the node's own description where its first listener gives one, else the
// range of its control id. The wave-out record volume always has its own.
void VolumeRange(CControlNode *Node, LONG *Minimum, LONG *Maximum, LONG *Step) {
    const ULONG id = Node->ControlId;
    ULONG info[kControlNodeInfoSize / sizeof(ULONG)] = {};
    if (id != 31 && NT_SUCCESS(Node->GetInfo(info))) {
        *Maximum = LONG(info[3]);
        *Minimum = LONG(info[4]);
        *Step = LONG(info[5]);
        return;
    }
    *Maximum = 0;
    *Step = kOneAndAHalfDb;
    if (id == 31) {
        *Minimum = -45 * kOneDb;
    } else if (id >= 24) {
        *Minimum = 0;
        *Maximum = id == 27 ? 15 * kOneAndAHalfDb : 4 * kOneAndAHalfDb;
    } else {
        *Minimum = -96 * kOneDb;
        *Step = kOneDb;
    }
}

void SetBoth(CControlNode *Node, LONG Value) {
    Node->SetValue(Value, kChannelLeft);
    Node->SetValue(Value, kChannelRight);
}

// Channel 0, 1 or both.
NTSTATUS SetByChannel(CControlNode *Node, LONG Value, LONG Channel) {
    if (Channel == kAnyChannel) {
        SetBoth(Node, Value);
    } else if (Channel == kChannelLeft || Channel == kChannelRight) {
        Node->SetValue(Value, Channel);
    } else {
        return STATUS_INVALID_PARAMETER;
    }
    return STATUS_SUCCESS;
}

// Channel 0 alone (or -1 for it); channel 1 is refused.
NTSTATUS SetLeftOnly(CControlNode *Node, LONG Value, LONG Channel) {
    if (Channel != kChannelLeft && Channel != kAnyChannel) return STATUS_INVALID_PARAMETER;
    Node->SetValue(Value, kChannelLeft);
    return STATUS_SUCCESS;
}

}  // namespace

// ---- Tables

static const PCPROPERTY_ITEM kVolumeProperties[] = {
    {&KSPROPSETID_Audio, KSPROPERTY_AUDIO_VOLUMELEVEL, kAccessAll, VolumeHandler},
    {&KSPROPSETID_Audio, KSPROPERTY_AUDIO_CPU_RESOURCES, kAccessGetBasic, CpuResourcesHandler},
};
// Clients enable control-change events on the volume, switch and multiplexer nodes; PortCls keeps
// them and fires them when a set changes the node (SignalControlChange).
static const PCEVENT_ITEM kVolumeEvents[] = {
    {&KSEVENTSETID_AudioControlChange, KSEVENT_CONTROL_CHANGE,
     PCEVENT_ITEM_FLAG_ENABLE | PCEVENT_ITEM_FLAG_BASICSUPPORT, NULL},
};
static const PCPROPERTY_ITEM kMuteProperties[] = {
    {&KSPROPSETID_Audio, KSPROPERTY_AUDIO_MUTE, kAccessAll, SwitchHandler},
    {&KSPROPSETID_Audio, KSPROPERTY_AUDIO_CPU_RESOURCES, kAccessGetBasic, CpuResourcesHandler},
};
static const PCPROPERTY_ITEM kSwitchProperties[] = {
    {&KSPROPSETID_Audio, KSPROPERTY_AUDIO_AGC, KSPROPERTY_TYPE_GET | KSPROPERTY_TYPE_SET, SwitchHandler},
    {&KSPROPSETID_Audio, KSPROPERTY_AUDIO_LOUDNESS, KSPROPERTY_TYPE_GET | KSPROPERTY_TYPE_SET, SwitchHandler},
    {&KSPROPSETID_Audio, KSPROPERTY_AUDIO_CPU_RESOURCES, kAccessGetBasic, CpuResourcesHandler},
};
static const PCPROPERTY_ITEM kMuxProperties[] = {
    {&KSPROPSETID_Audio, KSPROPERTY_AUDIO_MUX_SOURCE, KSPROPERTY_TYPE_GET | KSPROPERTY_TYPE_SET, MuxSourceHandler},
    {&KSPROPSETID_Audio, KSPROPERTY_AUDIO_CPU_RESOURCES, kAccessGetBasic, CpuResourcesHandler},
};

DEFINE_PCAUTOMATION_TABLE_PROP_EVENT(kTopologyVolumeAutomationTable, kVolumeProperties, kVolumeEvents);
DEFINE_PCAUTOMATION_TABLE_PROP_EVENT(kTopologyMuteAutomationTable, kMuteProperties, kVolumeEvents);
DEFINE_PCAUTOMATION_TABLE_PROP_EVENT(kTopologySwitchAutomationTable, kSwitchProperties, kVolumeEvents);
DEFINE_PCAUTOMATION_TABLE_PROP_EVENT(kTopologyMuxAutomationTable, kMuxProperties, kVolumeEvents);

// ---- Handlers

NTSTATUS CpuResourcesHandler(PPCPROPERTY_REQUEST Request) {
    PAGED_CODE();
    CAnalogMiniport *miniport;
    CControlNode *node;
    if (!NT_SUCCESS(RequestNode(Request, &miniport, &node))) return STATUS_INVALID_DEVICE_REQUEST;
    return AnswerCpuResources(Request);
}

NTSTATUS VolumeHandler(PPCPROPERTY_REQUEST Request) {
    PAGED_CODE();
    CAnalogMiniport *miniport;
    CControlNode *node;
    NTSTATUS ntStatus = RequestNode(Request, &miniport, &node);
    if (!NT_SUCCESS(ntStatus)) return ntStatus;
    if (Request->PropertyItem == NULL || Request->PropertyItem->Id != KSPROPERTY_AUDIO_VOLUMELEVEL)
        return STATUS_INVALID_PARAMETER;
    const ULONG id = node->ControlId;
    LONG channel = 0;

    if (Request->Verb & KSPROPERTY_TYPE_GET) {
        if (!RequestChannel(Request, &channel) || !ValueFits(Request, sizeof(LONG)) || !IsVolume(id))
            return STATUS_INVALID_PARAMETER;
        if (channel != kChannelLeft && channel != kChannelRight) return STATUS_INVALID_PARAMETER;
        if (channel == kChannelRight && ((id == 8 && node->IsMono()) || id == 13)) return STATUS_INVALID_PARAMETER;
        return AnswerUlong(Request, ULONG(node->GetChannelValue(channel)));
    }
    if (Request->Verb & KSPROPERTY_TYPE_SET) {
        if (!RequestChannel(Request, &channel) || Request->ValueSize != sizeof(LONG) || Request->Value == NULL)
            return STATUS_INVALID_PARAMETER;
        ntStatus = SetVolume(miniport, node, *static_cast<const LONG *>(Request->Value), channel);
        if (NT_SUCCESS(ntStatus)) miniport->SignalControlChange(Request->Node);
        return ntStatus;
    }
    if (Request->Verb & KSPROPERTY_TYPE_BASICSUPPORT) {
        if (!IsVolume(id)) return STATUS_INVALID_PARAMETER;
        LONG minimum, maximum, step;
        VolumeRange(node, &minimum, &maximum, &step);
        return AnswerLevelSupport(Request, kAccessAll, step, minimum, maximum);
    }
    return STATUS_INVALID_PARAMETER;
}

NTSTATUS SwitchHandler(PPCPROPERTY_REQUEST Request) {
    PAGED_CODE();
    CAnalogMiniport *miniport;
    CControlNode *node;
    NTSTATUS ntStatus = RequestNode(Request, &miniport, &node);
    if (!NT_SUCCESS(ntStatus)) return ntStatus;
    const ULONG item = Request->PropertyItem != NULL ? Request->PropertyItem->Id : 0;
    if (item != KSPROPERTY_AUDIO_MUTE && item != KSPROPERTY_AUDIO_AGC && item != KSPROPERTY_AUDIO_LOUDNESS)
        return STATUS_INVALID_PARAMETER;
    const ULONG id = node->ControlId;
    LONG channel = 0;

    if (Request->Verb & KSPROPERTY_TYPE_GET) {
        if (!RequestChannel(Request, &channel) || !ValueFits(Request, sizeof(LONG))) return STATUS_INVALID_PARAMETER;
        if (channel != kChannelLeft && channel != kChannelRight) return STATUS_INVALID_PARAMETER;
        bool answers;
        if (IsMute(id)) {
            answers = channel == kChannelLeft || (!node->IsMono() && node->GetChannelValue(kChannelRight) != -1);
        } else if (id == 9 || id == kMicSel || id == 64 || id == 67) {
            answers = channel == kChannelLeft || !node->IsMono();
        } else if (IsMonoSwitch(id) || IsMonitorSwitch(id)) {
            answers = channel == kChannelLeft;
        } else {
            answers = false;
        }
        if (!answers) return STATUS_INVALID_PARAMETER;
        return AnswerUlong(Request, node->GetChannelValue(channel) != 0 ? 1 : 0);
    }
    if (Request->Verb & KSPROPERTY_TYPE_SET) {
        if (!RequestChannel(Request, &channel) || !ValueFits(Request, sizeof(LONG))) return STATUS_INVALID_PARAMETER;
        ntStatus = SetSwitch(miniport, node, *static_cast<const LONG *>(Request->Value), channel);
        if (NT_SUCCESS(ntStatus)) miniport->SignalControlChange(Request->Node);
        return ntStatus;
    }
    if (Request->Verb & KSPROPERTY_TYPE_BASICSUPPORT) {
        if (!IsMute(id) && id != 9 && id != 64) return STATUS_INVALID_PARAMETER;
        return AnswerPlainSupport(Request, kAccessAll, VT_BOOL, kAccessAll, STATUS_INVALID_PARAMETER);
    }
    return STATUS_INVALID_PARAMETER;
}

NTSTATUS MuxSourceHandler(PPCPROPERTY_REQUEST Request) {
    PAGED_CODE();
    if (Request == NULL || Request->PropertyItem == NULL || Request->PropertyItem->Id != KSPROPERTY_AUDIO_MUX_SOURCE ||
        Request->Node == ULONG(-1) || !ValueFits(Request, sizeof(ULONG)))
        return STATUS_INVALID_DEVICE_REQUEST;
    CAnalogMiniport *miniport;
    CControlNode *node;
    NTSTATUS ntStatus = RequestNode(Request, &miniport, &node);
    if (!NT_SUCCESS(ntStatus)) return ntStatus;
    if (node->ControlId != kNodeRecordSel) return STATUS_INVALID_PARAMETER;

    if (Request->Verb & KSPROPERTY_TYPE_GET) {
        LONG source = 0;
        if (!miniport->GetHeldRecordSource(&source)) source = node->GetChannelValue(kChannelLeft);
        return AnswerUlong(Request, ULONG(source));
    }
    if (Request->Verb & KSPROPERTY_TYPE_SET) {
        // Only the multiplexer's inputs (sources 1 to 11) may be chosen.
        const LONG source = *static_cast<const LONG *>(Request->Value);
        if (source < 1 || source > 11) return STATUS_INVALID_PARAMETER;
        ntStatus = miniport->ChooseRecordSource(source);
        if (NT_SUCCESS(ntStatus)) miniport->SignalControlChange(Request->Node);
        return ntStatus;
    }
    return STATUS_INVALID_PARAMETER;
}

// ---- Operations

NTSTATUS SetVolume(CAnalogMiniport *, CControlNode *Node, LONG Value, LONG Channel) {
    PAGED_CODE();
    const ULONG id = Node->ControlId;
    if (id == 13) return SetLeftOnly(Node, Value, Channel);
    if (id == 31) {
        // The wave-out record volume takes both sides whatever the node says.
        if (Channel != kChannelLeft && Channel != kChannelRight && Channel != kAnyChannel)
            return STATUS_INVALID_PARAMETER;
        if (Channel != kChannelLeft) Node->SetValue(Value, kChannelRight);
        if (Channel != kChannelRight) Node->SetValue(Value, kChannelLeft);
        return STATUS_SUCCESS;
    }
    if (!IsVolume(id)) return STATUS_INVALID_PARAMETER;
    if (Channel == kChannelRight) {
        if (Node->IsMono()) return STATUS_INVALID_PARAMETER;
        Node->SetValue(Value, kChannelRight);
    } else if (Channel == kChannelLeft) {
        Node->SetValue(Value, kChannelLeft);
    } else if (Channel == kAnyChannel) {
        Node->SetValue(Value, kChannelRight);
        Node->SetValue(Value, kChannelLeft);
    } else {
        return STATUS_INVALID_PARAMETER;
    }
    return STATUS_SUCCESS;
}

NTSTATUS SetSwitch(CAnalogMiniport *Miniport, CControlNode *Node, LONG Value, LONG Channel) {
    PAGED_CODE();
    const ULONG id = Node->ControlId;
    const LONG value = Value != 0 ? 1 : 0;
    if (IsMute(id)) return SetByChannel(Node, value, Channel);
    if (IsStereoAwareSwitch(id)) {
        if (!Node->IsMono()) return SetByChannel(Node, value, Channel);
        if (Channel != kChannelLeft && Channel != kAnyChannel) return STATUS_INVALID_PARAMETER;
        SetBoth(Node, value);
        return STATUS_SUCCESS;
    }
    if (id == kMicSel) {
        NTSTATUS ntStatus = SetByChannel(Node, value, Channel);
        if (NT_SUCCESS(ntStatus)) UpdateAnalogInputMonitor(Miniport);
        return ntStatus;
    }
    if (IsMonitorSwitch(id) && !Miniport->IsRecordSourceHeld()) {
        NTSTATUS ntStatus = SetLeftOnly(Node, value, Channel);
        if (!NT_SUCCESS(ntStatus)) return ntStatus;
        CControlNode *select = Miniport->FindControlNode(kNodeRecordSel);
        if (select != NULL && Miniport->MonitorSwitchOf(select->GetChannelValue(kChannelLeft)) == id)
            UpdateAnalogInputMonitor(Miniport);
        return STATUS_SUCCESS;
    }
    if (IsMonoSwitch(id) || IsMonitorSwitch(id)) return SetLeftOnly(Node, value, Channel);
    return STATUS_INVALID_PARAMETER;
}
