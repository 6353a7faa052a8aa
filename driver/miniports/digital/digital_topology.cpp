// The digital device's filters and its topology's node properties. The topology is a short fixed
// graph: wave-out through wave volume, wave mute, sum, master volume and master mute to the speaker
// pin, the S/PDIF path, and a record-source multiplexer; its handlers keep the float gains that the
// device's PCM streams apply. The wave filter has one render pin (PCM and compressed) and one
// capture pin.
#include <ksmedia.h>

#include "adapter_interfaces.h"
#include "property_access.h"
#include "control_nodes.h"
#include "control_node_list.h"
#include "digital_miniport.h"
#include "klevra_ids.h"
#include "property_answers.h"
#include "render_stream_gain.h"

namespace {

// The S/PDIF output's private name (the analog topology's S/PDIF output carries the same).
const GUID kNameSpdifOut = {0x2C42DDBD, 0x85D3, 0x4DAE, {0x94, 0x73, 0x82, 0xFB, 0xAF, 0x51, 0xBC, 0x5B}};

const ULONG kSum = 19;
const ULONG kSpdifOutMux = 71;
const LONG kRecordSelInitial = 4;


// ---- Ranges

const KSDATARANGE kSpdifRange = {sizeof(KSDATARANGE),
                                 0,
                                 0,
                                 0,
                                 KSDATAFORMAT_TYPE_AUDIO,
                                 KSDATAFORMAT_SUBTYPE_DOLBY_AC3_SPDIF,
                                 KSDATAFORMAT_SPECIFIER_WAVEFORMATEX};
const PKSDATARANGE kSpdifRanges[] = {PKSDATARANGE(&kSpdifRange)};

#define DIGITAL_RANGE(sub, channels, minBits, maxBits, minRate, maxRate)                                         \
    {                                                                                                            \
        {sizeof(KSDATARANGE_AUDIO), 0, 0, 0, KSDATAFORMAT_TYPE_AUDIO, sub, KSDATAFORMAT_SPECIFIER_WAVEFORMATEX}, \
            channels, minBits, maxBits, minRate, maxRate                                                         \
    }
const KSDATARANGE_AUDIO kRenderRanges[] = {
    DIGITAL_RANGE(KSDATAFORMAT_SUBTYPE_PCM, 2, 16, 24, 44100, 44100),
    DIGITAL_RANGE(KSDATAFORMAT_SUBTYPE_PCM, 2, 16, 24, 48000, 48000),
    DIGITAL_RANGE(KSDATAFORMAT_SUBTYPE_PCM, 2, 16, 24, 96000, 96000),
    DIGITAL_RANGE(KSDATAFORMAT_SUBTYPE_PCM, 2, 16, 24, 192000, 192000),
    DIGITAL_RANGE(KSDATAFORMAT_SUBTYPE_WMA_SPDIF, 2, 16, 16, 44100, 48000),
    DIGITAL_RANGE(KSDATAFORMAT_SUBTYPE_DOLBY_AC3_SPDIF, 2, 16, 16, 48000, 48000),
};
const PKSDATARANGE kRenderRangeSet[] = {
    PKSDATARANGE(&kRenderRanges[0]), PKSDATARANGE(&kRenderRanges[1]), PKSDATARANGE(&kRenderRanges[2]),
    PKSDATARANGE(&kRenderRanges[3]), PKSDATARANGE(&kRenderRanges[4]), PKSDATARANGE(&kRenderRanges[5]),
};
const KSDATARANGE_AUDIO kCaptureRange = DIGITAL_RANGE(KSDATAFORMAT_SUBTYPE_PCM, 2, 16, 16, 44100, 48000);
const PKSDATARANGE kCaptureRangeSet[] = {PKSDATARANGE(&kCaptureRange)};

// ---- Node tables

const PCPROPERTY_ITEM kVolumeProperties[] = {
    {&KSPROPSETID_Audio, KSPROPERTY_AUDIO_VOLUMELEVEL, kAccessAll, CDigitalMiniport::PropertyHandlerVolume},
    {&KSPROPSETID_Audio, KSPROPERTY_AUDIO_CPU_RESOURCES, kAccessGetBasic,
     CDigitalMiniport::PropertyHandlerCpuResources},
};
const PCEVENT_ITEM kVolumeEvents[] = {
    {&KSEVENTSETID_AudioControlChange, KSEVENT_CONTROL_CHANGE,
     PCEVENT_ITEM_FLAG_ENABLE | PCEVENT_ITEM_FLAG_BASICSUPPORT, NULL},
};
const PCPROPERTY_ITEM kMuteProperties[] = {
    {&KSPROPSETID_Audio, KSPROPERTY_AUDIO_MUTE, kAccessAll, CDigitalMiniport::PropertyHandlerMute},
    {&KSPROPSETID_Audio, KSPROPERTY_AUDIO_CPU_RESOURCES, kAccessGetBasic,
     CDigitalMiniport::PropertyHandlerCpuResources},
};
const PCPROPERTY_ITEM kMuxProperties[] = {
    {&KSPROPSETID_Audio, KSPROPERTY_AUDIO_MUX_SOURCE, KSPROPERTY_TYPE_GET | KSPROPERTY_TYPE_SET,
     CDigitalMiniport::PropertyHandlerMux},
    {&KSPROPSETID_Audio, KSPROPERTY_AUDIO_CPU_RESOURCES, kAccessGetBasic,
     CDigitalMiniport::PropertyHandlerCpuResources},
};
DEFINE_PCAUTOMATION_TABLE_PROP_EVENT(kVolumeTable, kVolumeProperties, kVolumeEvents);
DEFINE_PCAUTOMATION_TABLE_PROP(kMuteTable, kMuteProperties);
DEFINE_PCAUTOMATION_TABLE_PROP(kMuxTable, kMuxProperties);


// ---- Handler helpers


bool IsTopologyMute(ULONG Id) {
    return Id == 1 || Id == 3 || Id == 9 || Id == 10 || Id == 70;
}
bool IsMonitorSwitch(ULONG Id) {
    return Id >= 42 && Id <= 47;
}
bool IsRecordVolume(ULONG Id) {
    return (Id >= 24 && Id <= 29) || Id == 31 || Id == 32 || Id == 35;
}
bool IsPlaybackVolume(ULONG Id) {
    return Id == 0 || Id == 2 || Id == 8;
}

// Channel 0 or 1 alone, or both for -1 (right first); other channels change nothing.
NTSTATUS SetChannels(CControlNode *Node, LONG Value, LONG Channel) {
    if (Channel == kAnyChannel) {
        Node->SetValue(Value, kChannelRight);
        Node->SetValue(Value, kChannelLeft);
    } else if (Channel == kChannelLeft || Channel == kChannelRight) {
        Node->SetValue(Value, Channel);
    } else {
        return STATUS_INVALID_PARAMETER;
    }
    return STATUS_SUCCESS;
}

CDigitalMiniport *MiniportOf(PPCPROPERTY_REQUEST Request) {
    return MiniportOfRequest<CDigitalMiniport, IDigitalOutputSwitch>(Request, IID_IDigitalOutputSwitch);
}

}  // namespace

// ---- Builds

NTSTATUS CDigitalMiniport::BuildTopology() {
    PAGED_CODE();
    const bool spdifOut = m_AdapterBoard->IsInputAvailable(1, kJackSpdifOut) != FALSE;
    CFilterBuilder builder(&m_Filters.Topology, kTopologyPoolTag, kTopologyFilter);
    builder.Begin(NULL);

    builder.BeginPins(kBridgeSet);
    builder.AddPin(Pin(kPinKindWaveOutBridge, &KSCATEGORY_AUDIO, NULL, KSPIN_DATAFLOW_IN, 1, kBridgeSet,
                       KSPIN_COMMUNICATION_NONE, 0));
    builder.AddPin(Pin(kPinKindLineOut, &KSNODETYPE_SPEAKER, &KSAUDFNAME_VOLUME_CONTROL, KSPIN_DATAFLOW_OUT, 1,
                       kBridgeSet, KSPIN_COMMUNICATION_NONE, 0));
    builder.AddPin(Pin(kPinKindCaptureBridge, &KSCATEGORY_AUDIO, NULL, KSPIN_DATAFLOW_OUT, 1, kBridgeSet,
                       KSPIN_COMMUNICATION_NONE, 0));
    if (spdifOut) {
        builder.AddPin(Pin(kPinKindSpdifRenderBridge, &KSCATEGORY_AUDIO, NULL, KSPIN_DATAFLOW_IN, 1, kSpdifRanges,
                           KSPIN_COMMUNICATION_NONE, 0));
        builder.AddPin(Pin(kPinKindSpdifOut, &KSNODETYPE_SPDIF_INTERFACE, &kNameSpdifOut, KSPIN_DATAFLOW_OUT, 1,
                           kSpdifRanges, KSPIN_COMMUNICATION_NONE, 0));
    }
    builder.EndPins();

    // The record selector has two channels when the card has the front-panel codec's controls. It
    // does not drive them: the digital device has no input, and the front-panel codec records for
    // the analog device, whose own selector owns its record source.
    MixerControlRecord record = {};
    NodeBinding recordBinding = {NULL, 0};
    if (NT_SUCCESS(m_AdapterBoard->GetMixerControl(1, kNodeRecordSel, &record)) && record.Object != NULL) {
        recordBinding.Stereo = record.Stereo;
    }
    builder.BeginNodes(m_DeviceObject, kControlNodeDeviceDigital);
    builder.AddNode({kNodeWaveOutVol, &KSNODETYPE_VOLUME, &KSAUDFNAME_WAVE_VOLUME, &kVolumeTable, 0}, NULL);
    builder.AddNode({kNodeWaveOutMute, &KSNODETYPE_MUTE, &KSAUDFNAME_WAVE_MUTE, &kMuteTable, 0}, NULL);
    builder.AddNode({kSum, &KSNODETYPE_SUM, NULL, NULL, 0}, NULL);
    builder.AddNode({kNodeMasterVol, &KSNODETYPE_VOLUME, &KSAUDFNAME_MASTER_VOLUME, &kVolumeTable, 0}, NULL);
    builder.AddNode({kNodeMasterMute, &KSNODETYPE_MUTE, &KSAUDFNAME_MASTER_MUTE, &kMuteTable, 0}, NULL);
    builder.AddNode({kNodeRecordSel, &KSNODETYPE_MUX, &KSAUDFNAME_RECORDING_SOURCE, &kMuxTable, kRecordSelInitial},
                    &recordBinding);
    if (spdifOut) {
        builder.AddNode({kNodeSpdifOutMute, &KSNODETYPE_MUTE, NULL, &kMuteTable, 0}, NULL);
        if (m_OsLevel != 1) builder.AddNode({kSpdifOutMux, &KSNODETYPE_MUX, NULL, NULL, 0}, NULL);
    }
    builder.EndNodes();
    builder.AddControlOnlyNode(36, NULL, 0);
    builder.AddControlOnlyNode(37, NULL, 0);
    builder.AddControlOnlyNode(38, NULL, 0);

    // wave-out -> WaveOutVol -> WaveOutMute -> sum -> MasterVol -> MasterMute -> speaker
    // S/PDIF bridge -> node 70 [-> node 71] -> S/PDIF out; RecordSel -> capture bridge
    builder.BeginConnections();
    builder.Connect({FilterPin(kPinKindWaveOutBridge), NodeIn(kNodeWaveOutVol)});
    builder.Connect({NodeOut(kNodeWaveOutVol), NodeIn(kNodeWaveOutMute)});
    builder.Connect({NodeOut(kNodeWaveOutMute), NodeIn(kSum, 1)});
    if (spdifOut) {
        builder.Connect({FilterPin(kPinKindSpdifRenderBridge), NodeIn(kNodeSpdifOutMute)});
        if (m_OsLevel == 1) {
            builder.Connect({NodeOut(kNodeSpdifOutMute), FilterPin(kPinKindSpdifOut)});
        } else {
            builder.Connect({NodeOut(kNodeSpdifOutMute), NodeIn(kSpdifOutMux)});
            builder.Connect({NodeOut(kSpdifOutMux), FilterPin(kPinKindSpdifOut)});
        }
    }
    builder.Connect({NodeOut(kSum), NodeIn(kNodeMasterVol)});
    builder.Connect({NodeOut(kNodeMasterVol), NodeIn(kNodeMasterMute)});
    builder.Connect({NodeOut(kNodeMasterMute), FilterPin(kPinKindLineOut)});
    builder.Connect({NodeOut(kNodeRecordSel), FilterPin(kPinKindCaptureBridge)});
    builder.EndConnections();
    NTSTATUS ntStatus = builder.Finish();
    if (NT_SUCCESS(ntStatus)) {
        CControlNode *mute = NULL;
        if (NT_SUCCESS(m_Filters.Topology.ControlNodes->FindNode(kNodeSpdifOutMute, &mute))) {
            m_SpdifOutMute = ULONG(mute->GetChannelValue(kChannelLeft));
            UpdateSilenceWord();
        }
    }
    return ntStatus;
}

NTSTATUS CDigitalMiniport::BuildWave() {
    PAGED_CODE();
    CFilterBuilder builder(&m_Filters.Wave, kDigitalWavePoolTag, kWaveFilter);
    builder.Begin(NULL);
    builder.BeginPins(NULL);
    builder.AddPin(Pin(kDigitalPinCapture, &PINNAME_CAPTURE, &KSAUDFNAME_RECORDING_CONTROL, KSPIN_DATAFLOW_OUT, 1,
                       kCaptureRangeSet, KSPIN_COMMUNICATION_SINK, 1));
    builder.AddPin(Pin(kDigitalPinCaptureBridge, &KSCATEGORY_AUDIO, NULL, KSPIN_DATAFLOW_IN, 1, kBridgeSet,
                       KSPIN_COMMUNICATION_NONE, 0));
    builder.AddPin(Pin(kDigitalPinRender, &KSCATEGORY_AUDIO, NULL, KSPIN_DATAFLOW_IN, ARRAYSIZE(kRenderRangeSet),
                       kRenderRangeSet, KSPIN_COMMUNICATION_SINK, 1));
    builder.AddPin(Pin(kDigitalPinRenderBridge, &KSCATEGORY_AUDIO, NULL, KSPIN_DATAFLOW_OUT, 1, kBridgeSet,
                       KSPIN_COMMUNICATION_NONE, 0));
    builder.EndPins();
    builder.BeginNodes(NULL, 0);
    builder.AddNode({kDigitalNodeAdc, &KSNODETYPE_ADC, NULL, NULL, 0}, NULL);
    builder.AddNode({kDigitalNodeSpdif, &KSNODETYPE_SPDIF_INTERFACE, NULL, NULL, 0}, NULL);
    builder.EndNodes();
    builder.BeginConnections();
    builder.Connect({FilterPin(kDigitalPinCaptureBridge), NodeIn(kDigitalNodeAdc)});
    builder.Connect({NodeOut(kDigitalNodeAdc), FilterPin(kDigitalPinCapture)});
    builder.Connect({FilterPin(kDigitalPinRender), NodeIn(kDigitalNodeSpdif)});
    builder.Connect({NodeOut(kDigitalNodeSpdif), FilterPin(kDigitalPinRenderBridge)});
    builder.EndConnections();
    return builder.Finish();
}

// ---- Gains

void CDigitalMiniport::ComputeOutputGains() {
    PAGED_CODE();
    CControlNodeList *list = m_Filters.Topology.ControlNodes;
    CControlNode *mute = NULL, *master = NULL, *wave = NULL;
    if (list == NULL || !NT_SUCCESS(list->FindNode(kNodeMasterMute, &mute)) ||
        !NT_SUCCESS(list->FindNode(kNodeMasterVol, &master)) || !NT_SUCCESS(list->FindNode(kNodeWaveOutVol, &wave))) {
        return;
    }
    for (LONG channel = kChannelLeft; channel <= kChannelRight; ++channel) {
        if (mute->GetChannelValue(channel) != 0) {
            m_OutputGains[channel] = 0.0f;
            continue;
        }
        LONG level = master->GetChannelValue(channel);
        if (level > 0) level = 0;
        m_OutputGains[channel] = DbToLinearFloat(level + wave->GetChannelValue(channel));
    }
}

void CDigitalMiniport::ComputeRecordGains(ULONG ControlId, LONG Channel) {
    PAGED_CODE();
    CControlNodeList *list = m_Filters.Topology.ControlNodes;
    CControlNode *select = NULL;
    if (list == NULL || !NT_SUCCESS(list->FindNode(kNodeRecordSel, &select))) return;
    // Record source -> its record volume.
    static const struct {
        LONG Source;
        ULONG Volume;
    } kVolumes[] = {{1, 24}, {2, 25}, {3, 26},  {4, 27},  {5, 28}, {6, 29},
                    {8, 31}, {9, 32}, {10, 33}, {11, 34}, {12, 35}};
    const LONG source = select->GetChannelValue(kChannelLeft);
    ULONG volumeId = 0;
    for (const auto &entry : kVolumes) {
        if (entry.Source == source) volumeId = entry.Volume;
    }
    CControlNode *volume = NULL;
    if (volumeId == 0 || (ControlId != volumeId && ControlId != kNodeRecordSel) ||
        !NT_SUCCESS(list->FindNode(volumeId, &volume))) {
        return;
    }
    if (Channel == kChannelRight || Channel == kAnyChannel)
        m_RecordGains[1] = DbToLinearFloat(volume->GetChannelValue(kChannelRight));
    if (Channel == kChannelLeft || Channel == kAnyChannel)
        m_RecordGains[0] = DbToLinearFloat(volume->GetChannelValue(kChannelLeft));
}

// ---- Node property handlers

NTSTATUS CDigitalMiniport::RequestNode(PPCPROPERTY_REQUEST Request, CControlNode **Node) {
    *Node = NULL;
    if (Request->Node == ULONG(-1) || m_Filters.Topology.ControlNodes == NULL) return STATUS_INVALID_PARAMETER;
    return m_Filters.Topology.ControlNodes->FindNodeByKsNode(LONG(Request->Node), Node);
}

NTSTATUS CDigitalMiniport::PropertyHandlerCpuResources(PPCPROPERTY_REQUEST Request) {
    PAGED_CODE();
    CDigitalMiniport *miniport = MiniportOf(Request);
    CControlNode *node = NULL;
    if (miniport == NULL || !NT_SUCCESS(miniport->RequestNode(Request, &node))) return STATUS_INVALID_DEVICE_REQUEST;
    if (Request->Verb == KSPROPERTY_TYPE_GET) {
        if (!ValueFits(Request, sizeof(ULONG))) return STATUS_BUFFER_TOO_SMALL;
        return AnswerUlong(Request, KSAUDIO_CPU_RESOURCES_NOT_HOST_CPU);
    }
    if (Request->Verb == KSPROPERTY_TYPE_BASICSUPPORT)
        return AnswerPlainSupport(Request, kAccessGetBasic, VT_I4, kAccessAll, STATUS_INVALID_DEVICE_REQUEST);
    return STATUS_INVALID_DEVICE_REQUEST;
}

NTSTATUS CDigitalMiniport::PropertyHandlerMute(PPCPROPERTY_REQUEST Request) {
    PAGED_CODE();
    CDigitalMiniport *miniport = MiniportOf(Request);
    if (miniport == NULL) return STATUS_INVALID_PARAMETER;
    return miniport->HandleMute(Request);
}

NTSTATUS CDigitalMiniport::HandleMute(PPCPROPERTY_REQUEST Request) {
    if (Request->PropertyItem == NULL ||
        (Request->PropertyItem->Id != KSPROPERTY_AUDIO_MUTE && Request->PropertyItem->Id != KSPROPERTY_AUDIO_AGC)) {
        return STATUS_INVALID_PARAMETER;
    }
    CControlNode *node = NULL;
    NTSTATUS ntStatus = RequestNode(Request, &node);
    if (!NT_SUCCESS(ntStatus)) return ntStatus;
    const ULONG id = node->ControlId;
    LONG channel = 0;

    if (Request->Verb == KSPROPERTY_TYPE_GET) {
        if (!RequestChannel(Request, &channel) || !ValueFits(Request, sizeof(ULONG))) return STATUS_INVALID_PARAMETER;
        if (channel != kChannelLeft && channel != kChannelRight) return STATUS_INVALID_PARAMETER;
        if (IsTopologyMute(id) || id == kNodeMasterMute || (IsMonitorSwitch(id) && channel == kChannelLeft)) {
            return AnswerUlong(Request, node->GetChannelValue(channel) != 0 ? 1 : 0);
        }
        return STATUS_INVALID_PARAMETER;
    }
    if (Request->Verb == KSPROPERTY_TYPE_SET) {
        if (!RequestChannel(Request, &channel) || !ValueFits(Request, sizeof(ULONG))) return STATUS_INVALID_PARAMETER;
        const LONG value = *static_cast<const LONG *>(Request->Value);
        if (IsTopologyMute(id)) {
            ntStatus = SetChannels(node, value, channel);
            if (NT_SUCCESS(ntStatus) && id == kNodeSpdifOutMute) {
                m_SpdifOutMute = ULONG(value);
                UpdateSilenceWord();
            }
            return ntStatus;
        }
        if (id == kNodeMasterMute) {
            ntStatus = SetChannels(node, value, channel);
            if (NT_SUCCESS(ntStatus)) ComputeOutputGains();
            return ntStatus;
        }
        if (IsMonitorSwitch(id) && (channel == kChannelLeft || channel == kAnyChannel)) {
            node->SetValue(value, kChannelLeft);
            return STATUS_SUCCESS;
        }
        return STATUS_INVALID_PARAMETER;
    }
    if (Request->Verb == KSPROPERTY_TYPE_BASICSUPPORT && (id == 1 || id == 3 || id == 9 || id == 21 || id == 70))
        return AnswerPlainSupport(Request, kAccessAll, VT_BOOL, kAccessAll, STATUS_INVALID_PARAMETER);
    return STATUS_INVALID_PARAMETER;
}

NTSTATUS CDigitalMiniport::PropertyHandlerVolume(PPCPROPERTY_REQUEST Request) {
    PAGED_CODE();
    CDigitalMiniport *miniport = MiniportOf(Request);
    if (miniport == NULL) return STATUS_INVALID_PARAMETER;
    return miniport->HandleVolume(Request);
}

NTSTATUS CDigitalMiniport::HandleVolume(PPCPROPERTY_REQUEST Request) {
    if (Request->PropertyItem == NULL || Request->PropertyItem->Id != KSPROPERTY_AUDIO_VOLUMELEVEL) {
        return STATUS_INVALID_PARAMETER;
    }
    CControlNode *node = NULL;
    NTSTATUS ntStatus = RequestNode(Request, &node);
    if (!NT_SUCCESS(ntStatus)) return ntStatus;
    const ULONG id = node->ControlId;
    const bool readable = IsPlaybackVolume(id) || id == kNodeMasterVol || IsRecordVolume(id);
    LONG channel = 0;

    if (Request->Verb == KSPROPERTY_TYPE_GET) {
        if (!readable) return STATUS_INVALID_PARAMETER;
        return AnswerNodeChannel(Request, node, FALSE);
    }
    if (Request->Verb == KSPROPERTY_TYPE_SET) {
        if (!readable || !RequestChannel(Request, &channel) || Request->ValueSize != sizeof(LONG) ||
            Request->Value == NULL) {
            return STATUS_INVALID_PARAMETER;
        }
        ntStatus = SetChannels(node, *static_cast<const LONG *>(Request->Value), channel);
        if (!NT_SUCCESS(ntStatus)) return ntStatus;
        if (id == kNodeWaveOutVol || id == kNodeMasterVol) ComputeOutputGains();
        if (IsRecordVolume(id)) ComputeRecordGains(id, channel);
        return STATUS_SUCCESS;
    }
    if (Request->Verb == KSPROPERTY_TYPE_BASICSUPPORT && (readable || id == 4 || id == 6)) {
        LONG minimum = 0, maximum = 0, step = 0x18000;
        if (id <= 8 || id == kNodeMasterVol) {
            minimum = LONG(0xFFD30000);  // -45 dB
            step = 0x30000;
        } else {
            maximum = id == 27 ? 0x168000 : 0x60000;
        }
        return AnswerLevelSupport(Request, kAccessAll, step, minimum, maximum);
    }
    return STATUS_INVALID_PARAMETER;
}

NTSTATUS CDigitalMiniport::PropertyHandlerMux(PPCPROPERTY_REQUEST Request) {
    PAGED_CODE();
    CDigitalMiniport *miniport = MiniportOf(Request);
    if (miniport == NULL) return STATUS_INVALID_DEVICE_REQUEST;
    return miniport->HandleMux(Request);
}

NTSTATUS CDigitalMiniport::HandleMux(PPCPROPERTY_REQUEST Request) {
    if (Request->PropertyItem == NULL || Request->PropertyItem->Id != KSPROPERTY_AUDIO_MUX_SOURCE ||
        Request->Node == ULONG(-1) || !ValueFits(Request, sizeof(ULONG))) {
        return STATUS_INVALID_DEVICE_REQUEST;
    }
    CControlNode *node = NULL;
    NTSTATUS ntStatus = RequestNode(Request, &node);
    if (!NT_SUCCESS(ntStatus)) return ntStatus;
    if (node->ControlId != kNodeRecordSel) return STATUS_INVALID_PARAMETER;
    if (Request->Verb == KSPROPERTY_TYPE_GET) return AnswerUlong(Request, ULONG(node->GetChannelValue(kChannelLeft)));
    if (Request->Verb == KSPROPERTY_TYPE_SET) {
        node->SetValue(*static_cast<const LONG *>(Request->Value), kChannelLeft);
        ComputeRecordGains(kNodeRecordSel, kAnyChannel);
        return STATUS_SUCCESS;
    }
    return STATUS_INVALID_PARAMETER;
}
