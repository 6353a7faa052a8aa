// The converter device's two filters, built at the ports' Inits: a wave filter with one PCM render
// pin, its bridge and (before Vista) the per-stream volume, rate and DAC nodes; a topology filter
// with the wave and master volume and mute controls and the converter's property set, whose
// effect items are served by the handler objects the converter device registers.
#include <ksmedia.h>

#include "converter_miniport.h"
#include "borrowing_miniport.h"
#include "property_access.h"
#include "control_nodes.h"
#include "cyclic_stream.h"
#include "klevra_control.h"
#include "property_answers.h"
#include "wave_in_miniport.h"

namespace {

const KSDATARANGE_AUDIO kRenderRanges[] = {
    {{sizeof(KSDATARANGE_AUDIO), 0, 0, 0, KSDATAFORMAT_TYPE_AUDIO, KSDATAFORMAT_SUBTYPE_PCM,
      KSDATAFORMAT_SPECIFIER_WAVEFORMATEX},
     2,
     16,
     24,
     44100,
     192000},
    {{sizeof(KSDATARANGE_AUDIO), 0, 0, 0, KSDATAFORMAT_TYPE_AUDIO, KSDATAFORMAT_SUBTYPE_PCM,
      KSDATAFORMAT_SPECIFIER_DSOUND},
     2,
     16,
     24,
     44100,
     192000},
};
const PKSDATARANGE kRenderSet[] = {PKSDATARANGE(&kRenderRanges[0]), PKSDATARANGE(&kRenderRanges[1])};

const ULONG kWindowsVistaLevel = 1;

// Per-stream levels: 1 dB steps from -64 dB to 0; the topology's: 3 dB steps from -45 dB to 0
// (16.16 fixed-point decibels).
const LONG kStreamLevelStep = 0x10000;
const LONG kStreamLevelMinimum = LONG(0xFFC00000);
const LONG kNodeLevelStep = 0x30000;
const LONG kNodeLevelMinimum = LONG(0xFFD30000);

// The converter set's identity texts (feature bits of the mixer configuration's feature word).
const IdentityText kIdentityTexts[] = {
    {1, 0, "7.12.8.1794"},  {2, 0x08, "1.1.2"},
    {3, 0x04, "1.1.2"},     {4, 0x01, "1.0.2"},
    {5, 0x02, "1.1.2"},     {6, 0x10, "1.1.2"},
    {7, 0x40, "1.0.1"},     {8, 0x20, "1.00.22"},
    {9, 0, "VTPRELTP.SYS"}, {10, 0, "Vantrel Talvine HD Converter Audio"},
};
const ULONG kFeatureWord = 6;

// The stream behind a wave-node request, referenced.
PSTREAMVOLUME RequestStream(PPCPROPERTY_REQUEST Request) {
    PSTREAMVOLUME volume = NULL;
    if (Request->MinorTarget == NULL ||
        !NT_SUCCESS(Request->MinorTarget->QueryInterface(IID_IStreamVolume, reinterpret_cast<PVOID *>(&volume))))
        return NULL;
    return volume;
}

}  // namespace

// ---- Tables

static const PCPROPERTY_ITEM kWaveVolumeProperties[] = {
    {&KSPROPSETID_Audio, KSPROPERTY_AUDIO_VOLUMELEVEL, kAccessAll, CConverterMiniport::WaveVolumeHandler},
    {&KSPROPSETID_Audio, KSPROPERTY_AUDIO_CPU_RESOURCES, KSPROPERTY_TYPE_GET,
     CConverterMiniport::WaveCpuResourcesHandler},
};
static const PCPROPERTY_ITEM kWaveSrcProperties[] = {
    {&KSPROPSETID_Audio, KSPROPERTY_AUDIO_SAMPLING_RATE, kGetSet, CConverterMiniport::WaveSamplingRateHandler},
    {&KSPROPSETID_Audio, KSPROPERTY_AUDIO_CPU_RESOURCES, KSPROPERTY_TYPE_GET,
     CConverterMiniport::WaveCpuResourcesHandler},
};
static const PCPROPERTY_ITEM kWaveDacProperties[] = {
    {&KSPROPSETID_Audio, KSPROPERTY_AUDIO_CHANNEL_CONFIG, KSPROPERTY_TYPE_SET, CConverterMiniport::WaveSpeakerHandler},
    {&KSPROPSETID_Audio, KSPROPERTY_AUDIO_STEREO_SPEAKER_GEOMETRY, KSPROPERTY_TYPE_SET,
     CConverterMiniport::WaveSpeakerHandler},
};
DEFINE_PCAUTOMATION_TABLE_PROP(kConverterWaveVolumeTable, kWaveVolumeProperties);
DEFINE_PCAUTOMATION_TABLE_PROP(kConverterWaveSrcTable, kWaveSrcProperties);
DEFINE_PCAUTOMATION_TABLE_PROP(kConverterWaveDacTable, kWaveDacProperties);

static const PCPROPERTY_ITEM kVolumeProperties[] = {
    {&KSPROPSETID_Audio, KSPROPERTY_AUDIO_VOLUMELEVEL, kAccessAll, CConverterMiniport::NodeVolumeHandler},
    {&KSPROPSETID_Audio, KSPROPERTY_AUDIO_CPU_RESOURCES, kAccessGetBasic, CConverterMiniport::NodeCpuResourcesHandler},
};
static const PCEVENT_ITEM kVolumeEvents[] = {
    {&KSEVENTSETID_AudioControlChange, KSEVENT_CONTROL_CHANGE,
     PCEVENT_ITEM_FLAG_ENABLE | PCEVENT_ITEM_FLAG_BASICSUPPORT, NULL},
};
static const PCPROPERTY_ITEM kMuteProperties[] = {
    {&KSPROPSETID_Audio, KSPROPERTY_AUDIO_MUTE, kAccessAll, CConverterMiniport::NodeMuteHandler},
    {&KSPROPSETID_Audio, KSPROPERTY_AUDIO_CPU_RESOURCES, kAccessGetBasic, CConverterMiniport::NodeCpuResourcesHandler},
};
DEFINE_PCAUTOMATION_TABLE_PROP_EVENT(kConverterVolumeTable, kVolumeProperties, kVolumeEvents);
DEFINE_PCAUTOMATION_TABLE_PROP(kConverterMuteTable, kMuteProperties);

static const PCPROPERTY_ITEM kConverterSetItems[] = {
    {&ConverterControlPropertySet, ControlItem::CardIdentifyProperty, KSPROPERTY_TYPE_GET,
     CConverterMiniport::IdentityRecordHandler},
    {&ConverterControlPropertySet, ControlItem::Pl2xProperty, kGetSet, CConverterMiniport::RegisteredItemHandler},
    {&ConverterControlPropertySet, ControlItem::DolbyHeadphoneProperty, kGetSet,
     CConverterMiniport::RegisteredItemHandler},
    {&ConverterControlPropertySet, ControlItem::DolbyVirtualSpeakerProperty, kGetSet,
     CConverterMiniport::RegisteredItemHandler},
    {&ConverterControlPropertySet, ControlItem::CalviraProperty, kGetSet, CConverterMiniport::RegisteredItemHandler},
    {&ConverterControlPropertySet, ControlItem::ComponentVersionProperty, kGetSet,
     CConverterMiniport::IdentityTextHandler},
    {&ConverterControlPropertySet, ControlItem::NamedSettingProperty, kGetSet,
     CConverterMiniport::ClientNamedValueHandler},
    {&ConverterControlPropertySet, ControlItem::WideNamedSettingProperty, kGetSet,
     CConverterMiniport::ClientNamedValueHandler},
};
static_assert(ARRAYSIZE(kConverterSetItems) == 8, "the converter set has eight items");
DEFINE_PCAUTOMATION_TABLE_PROP(kConverterSetTable, kConverterSetItems);

// ---- Builds

NTSTATUS CConverterMiniport::BuildWaveFilter() {
    PAGED_CODE();
    const ULONG instances = m_SimpleTopology ? 1 : 8;
    CFilterBuilder builder(&m_Filters.Wave, kConverterWavePoolTag, kWaveFilter);
    builder.Begin(NULL);
    builder.BeginPins(NULL);
    builder.AddPin(Pin(kConverterPinRender, &KSCATEGORY_AUDIO, NULL, KSPIN_DATAFLOW_IN, ARRAYSIZE(kRenderSet),
                       kRenderSet, KSPIN_COMMUNICATION_SINK, instances));
    builder.AddPin(Pin(kConverterPinBridge, &KSCATEGORY_AUDIO, NULL, KSPIN_DATAFLOW_OUT, 1, kBridgeSet,
                       KSPIN_COMMUNICATION_NONE, 0));
    builder.EndPins();
    builder.BeginNodes(NULL, 0);
    if (!m_SimpleTopology) {
        builder.AddNode({kConverterNodeStreamVolume, &KSNODETYPE_VOLUME, NULL, &kConverterWaveVolumeTable, 0}, NULL);
        builder.AddNode({kConverterNodeSupermix, &KSNODETYPE_SUPERMIX, NULL, NULL, 0}, NULL);
        builder.AddNode({kConverterNodeMixVolume, &KSNODETYPE_VOLUME, NULL, &kConverterWaveVolumeTable, 0}, NULL);
        builder.AddNode({kConverterNodeSrc, &KSNODETYPE_SRC, NULL, &kConverterWaveSrcTable, 0}, NULL);
        builder.AddNode({kConverterNodeSum, &KSNODETYPE_SUM, &kSumNodeName, NULL, 0}, NULL);
    }
    builder.AddNode({kConverterNodeDac, &KSNODETYPE_DAC, NULL, &kConverterWaveDacTable, 0}, NULL);
    builder.EndNodes();
    // render pin -> [stream volume -> supermix -> mix volume -> rate -> sum ->] DAC -> bridge
    builder.BeginConnections();
    if (m_SimpleTopology) {
        builder.Connect({FilterPin(kConverterPinRender), NodeIn(kConverterNodeDac)});
    } else {
        builder.Connect({FilterPin(kConverterPinRender), NodeIn(kConverterNodeStreamVolume)});
        builder.Connect({NodeOut(kConverterNodeStreamVolume), NodeIn(kConverterNodeSupermix)});
        builder.Connect({NodeOut(kConverterNodeSupermix), NodeIn(kConverterNodeMixVolume)});
        builder.Connect({NodeOut(kConverterNodeMixVolume), NodeIn(kConverterNodeSrc)});
        builder.Connect({NodeOut(kConverterNodeSrc), NodeIn(kConverterNodeSum)});
        builder.Connect({NodeOut(kConverterNodeSum), NodeIn(kConverterNodeDac)});
    }
    builder.Connect({NodeOut(kConverterNodeDac), FilterPin(kConverterPinBridge)});
    builder.EndConnections();
    return builder.Finish();
}

NTSTATUS CConverterMiniport::BuildTopologyFilter() {
    PAGED_CODE();
    const bool waveControls = m_OsLevel != LONG(kWindowsVistaLevel);
    CFilterBuilder builder(&m_Filters.Topology, kConverterTopologyPoolTag, kTopologyFilter);
    builder.Begin(&kConverterSetTable);
    builder.BeginPins(kBridgeSet);
    builder.AddPin(Pin(kPinKindWaveOutBridge, &KSCATEGORY_AUDIO, NULL, KSPIN_DATAFLOW_IN, 1, kBridgeSet,
                       KSPIN_COMMUNICATION_NONE, 0));
    builder.AddPin(Pin(kPinKindLineOut, &KSNODETYPE_SPEAKER, &KSAUDFNAME_VOLUME_CONTROL, KSPIN_DATAFLOW_OUT, 1,
                       kBridgeSet, KSPIN_COMMUNICATION_NONE, 0));
    builder.EndPins();
    builder.BeginNodes(m_DeviceObject, m_DeviceIndex);
    if (waveControls) {
        builder.AddNode({kNodeWaveOutVol, &KSNODETYPE_VOLUME, &KSAUDFNAME_WAVE_VOLUME, &kConverterVolumeTable, 0},
                        NULL);
        builder.AddNode({kNodeWaveOutMute, &KSNODETYPE_MUTE, &KSAUDFNAME_WAVE_MUTE, &kConverterMuteTable, 0}, NULL);
    }
    builder.AddNode({kNodeSum, &KSNODETYPE_SUM, NULL, NULL, 0}, NULL);
    builder.AddNode({kNodeMasterVol, &KSNODETYPE_VOLUME, &KSAUDFNAME_MASTER_VOLUME, &kConverterVolumeTable, 0}, NULL);
    builder.AddNode({kNodeMasterMute, &KSNODETYPE_MUTE, &KSAUDFNAME_MASTER_MUTE, &kConverterMuteTable, 0}, NULL);
    builder.EndNodes();
    // wave bridge -> [wave volume -> wave mute ->] sum -> master volume -> master mute -> speaker
    builder.BeginConnections();
    if (waveControls) {
        builder.Connect({FilterPin(kPinKindWaveOutBridge), NodeIn(kNodeWaveOutVol)});
        builder.Connect({NodeOut(kNodeWaveOutVol), NodeIn(kNodeWaveOutMute)});
        builder.Connect({NodeOut(kNodeWaveOutMute), NodeIn(kNodeSum)});
    } else {
        builder.Connect({FilterPin(kPinKindWaveOutBridge), NodeIn(kNodeSum)});
    }
    builder.Connect({NodeOut(kNodeSum), NodeIn(kNodeMasterVol)});
    builder.Connect({NodeOut(kNodeMasterVol), NodeIn(kNodeMasterMute)});
    builder.Connect({NodeOut(kNodeMasterMute), FilterPin(kPinKindLineOut)});
    builder.EndConnections();
    return builder.Finish();
}

STDMETHODIMP_(NTSTATUS) CConverterMiniport::Init(PUNKNOWN, PRESOURCELIST, PPORTTOPOLOGY Port) {
    PAGED_CODE();
    if (m_Filters.TopologyReady || Port == NULL) return STATUS_UNSUCCESSFUL;
    m_Filters.OpenTopology(Port);
    m_NameBufferSize = kUserValueNameBytes;
    m_NameBuffer = static_cast<PCHAR>(ExAllocatePoolWithTag(NonPagedPool, m_NameBufferSize, kConverterTopologyPoolTag));
    NTSTATUS ntStatus = m_NameBuffer != NULL ? STATUS_SUCCESS : STATUS_INSUFFICIENT_RESOURCES;
    if (NT_SUCCESS(ntStatus)) {
        RtlZeroMemory(m_NameBuffer, m_NameBufferSize);
        ntStatus = BuildTopologyFilter();
    }
    if (!NT_SUCCESS(ntStatus)) {
        m_Filters.CloseTopology();
        if (m_NameBuffer != NULL) ExFreePoolWithTag(m_NameBuffer, kConverterTopologyPoolTag);
        m_NameBuffer = NULL;
        m_NameBufferSize = 0;
        return ntStatus;
    }
    m_Filters.TopologyReady = TRUE;
    return STATUS_SUCCESS;
}

// ---- Requests

CConverterMiniport *CConverterMiniport::FromRequest(PPCPROPERTY_REQUEST Request) {
    // Only the converter's filters carry these tables.
    return MiniportOfRequest<CConverterMiniport, IMiniportInternal>(Request, IID_IMiniportInternal);
}

LONG CConverterMiniport::WaveNodeKind(ULONG NodeId) const {
    if (m_Filters.Wave.NodeKinds == NULL) return -1;
    for (const KindMapEntry *entry = *m_Filters.Wave.NodeKinds; entry != NULL; entry = entry->Next) {
        if (entry->Index == NodeId) return LONG(entry->Kind);
    }
    return -1;
}

// ---- Wave-node handlers

NTSTATUS CConverterMiniport::WaveVolumeHandler(PPCPROPERTY_REQUEST Request) {
    PAGED_CODE();
    CConverterMiniport *miniport = FromRequest(Request);
    if (miniport == NULL || Request->Node == ULONG(-1)) return STATUS_INVALID_PARAMETER;
    const LONG kind = miniport->WaveNodeKind(Request->Node);
    if (kind != LONG(kConverterNodeStreamVolume) && kind != LONG(kConverterNodeMixVolume))
        return STATUS_INVALID_PARAMETER;
    if (Request->Verb & (KSPROPERTY_TYPE_GET | KSPROPERTY_TYPE_SET)) {
        LONG channel = 0;
        if (ItemId(Request) != KSPROPERTY_AUDIO_VOLUMELEVEL || !RequestChannel(Request, &channel) ||
            !ValueFits(Request, sizeof(LONG)))
            return STATUS_INVALID_PARAMETER;
        PSTREAMVOLUME stream = RequestStream(Request);
        if (stream == NULL) return STATUS_INVALID_PARAMETER;
        const ULONG op = (Request->Verb & KSPROPERTY_TYPE_GET) ? kStreamOpGet : kStreamOpSet;
        PLONG value = static_cast<PLONG>(Request->Value);
        const NTSTATUS ntStatus = kind == LONG(kConverterNodeStreamVolume)
                                      ? stream->StreamLevel(op, channel, value, 0x10000)
                                      : stream->MixLevel(op, channel, value);
        stream->Release();
        if (NT_SUCCESS(ntStatus) && op == kStreamOpGet) Request->ValueSize = sizeof(LONG);
        return ntStatus;
    }
    return AnswerLevelSupport(Request, kAccessAll, kStreamLevelStep, kStreamLevelMinimum, 0);
}

NTSTATUS CConverterMiniport::WaveSamplingRateHandler(PPCPROPERTY_REQUEST Request) {
    PAGED_CODE();
    CConverterMiniport *miniport = FromRequest(Request);
    if (miniport == NULL || Request->Node == ULONG(-1) ||
        miniport->WaveNodeKind(Request->Node) != LONG(kConverterNodeSrc) ||
        ItemId(Request) != KSPROPERTY_AUDIO_SAMPLING_RATE || !ValueFits(Request, sizeof(ULONG)))
        return STATUS_INVALID_PARAMETER;
    const ULONG op = (Request->Verb & KSPROPERTY_TYPE_GET)   ? kStreamOpGet
                     : (Request->Verb & KSPROPERTY_TYPE_SET) ? kStreamOpSet
                                                             : 0;
    if (op == 0) return STATUS_INVALID_PARAMETER;
    PSTREAMVOLUME stream = RequestStream(Request);
    if (stream == NULL) return STATUS_INVALID_PARAMETER;
    const NTSTATUS ntStatus = stream->Frequency(op, static_cast<PULONG>(Request->Value));
    stream->Release();
    if (NT_SUCCESS(ntStatus) && op == kStreamOpGet) Request->ValueSize = sizeof(ULONG);
    return ntStatus;
}

NTSTATUS CConverterMiniport::WaveSpeakerHandler(PPCPROPERTY_REQUEST Request) {
    PAGED_CODE();
    CConverterMiniport *miniport = FromRequest(Request);
    if (miniport == NULL || !(Request->Verb & KSPROPERTY_TYPE_SET) || !ValueFits(Request, sizeof(ULONG)))
        return STATUS_INVALID_PARAMETER;
    const ULONG value = *static_cast<const ULONG *>(Request->Value);
    if (ItemId(Request) == KSPROPERTY_AUDIO_CHANNEL_CONFIG) {
        miniport->m_ChannelConfig = value;
    } else if (ItemId(Request) == KSPROPERTY_AUDIO_STEREO_SPEAKER_GEOMETRY) {
        miniport->m_SpeakerGeometry = value;
    } else {
        return STATUS_INVALID_PARAMETER;
    }
    return STATUS_SUCCESS;
}

NTSTATUS CConverterMiniport::WaveCpuResourcesHandler(PPCPROPERTY_REQUEST Request) {
    PAGED_CODE();
    if (Request == NULL || Request->Node == ULONG(-1) || !(Request->Verb & KSPROPERTY_TYPE_GET) ||
        ItemId(Request) != KSPROPERTY_AUDIO_CPU_RESOURCES || !ValueFits(Request, sizeof(ULONG)))
        return STATUS_INVALID_PARAMETER;
    return AnswerUlong(Request, KSAUDIO_CPU_RESOURCES_NOT_HOST_CPU);
}

// ---- Topology-node handlers

namespace {

// The node of a volume or mute request (Item), which must be the wave or the master node of its kind.
NTSTATUS RequestLevelNode(PPCPROPERTY_REQUEST Request, FilterBlocks *Topology, ULONG Item, ULONG WaveId, ULONG MasterId,
                          CControlNode **Node) {
    const NTSTATUS ntStatus = RequestedControlNode(Request, Topology, Node);
    if (!NT_SUCCESS(ntStatus)) return ntStatus;
    if (ItemId(Request) != Item || ((*Node)->ControlId != WaveId && (*Node)->ControlId != MasterId))
        return STATUS_INVALID_PARAMETER;
    return STATUS_SUCCESS;
}

// A SET of a volume or mute node names the left or the right channel, or any channel, which sets both.
NTSTATUS SetNodeChannel(PPCPROPERTY_REQUEST Request, CControlNode *Node) {
    LONG channel = 0;
    if (!RequestChannel(Request, &channel) || Request->ValueSize != sizeof(LONG) || Request->Value == NULL)
        return STATUS_INVALID_PARAMETER;
    const LONG value = *static_cast<const LONG *>(Request->Value);
    if (channel == kAnyChannel) {
        Node->SetValue(value, kChannelLeft);
        Node->SetValue(value, kChannelRight);
    } else if (channel == kChannelLeft || channel == kChannelRight) {
        Node->SetValue(value, channel);
    } else {
        return STATUS_INVALID_PARAMETER;
    }
    return STATUS_SUCCESS;
}

}  // namespace

NTSTATUS CConverterMiniport::NodeVolumeHandler(PPCPROPERTY_REQUEST Request) {
    PAGED_CODE();
    CConverterMiniport *miniport = FromRequest(Request);
    if (miniport == NULL) return STATUS_INVALID_PARAMETER;
    CControlNode *node;
    const NTSTATUS ntStatus = RequestLevelNode(Request, &miniport->m_Filters.Topology, KSPROPERTY_AUDIO_VOLUMELEVEL,
                                               kNodeWaveOutVol, kNodeMasterVol, &node);
    if (!NT_SUCCESS(ntStatus)) return ntStatus;
    if (Request->Verb & KSPROPERTY_TYPE_GET) return AnswerNodeChannel(Request, node, FALSE);
    if (Request->Verb & KSPROPERTY_TYPE_SET) return SetNodeChannel(Request, node);
    return AnswerLevelSupport(Request, kAccessAll, kNodeLevelStep, kNodeLevelMinimum, 0);
}

NTSTATUS CConverterMiniport::NodeMuteHandler(PPCPROPERTY_REQUEST Request) {
    PAGED_CODE();
    CConverterMiniport *miniport = FromRequest(Request);
    if (miniport == NULL) return STATUS_INVALID_PARAMETER;
    CControlNode *node;
    const NTSTATUS ntStatus = RequestLevelNode(Request, &miniport->m_Filters.Topology, KSPROPERTY_AUDIO_MUTE,
                                               kNodeWaveOutMute, kNodeMasterMute, &node);
    if (!NT_SUCCESS(ntStatus)) return ntStatus;
    if (Request->Verb & KSPROPERTY_TYPE_GET) return AnswerNodeChannel(Request, node, TRUE);
    if (Request->Verb & KSPROPERTY_TYPE_SET) return SetNodeChannel(Request, node);
    return AnswerPlainSupport(Request, kAccessAll, VT_BOOL, kAccessAll, STATUS_INVALID_DEVICE_REQUEST);
}

NTSTATUS CConverterMiniport::NodeCpuResourcesHandler(PPCPROPERTY_REQUEST Request) {
    PAGED_CODE();
    CConverterMiniport *miniport = FromRequest(Request);
    if (miniport == NULL) return STATUS_INVALID_PARAMETER;
    CControlNode *node;
    NTSTATUS ntStatus = RequestedControlNode(Request, &miniport->m_Filters.Topology, &node);
    if (!NT_SUCCESS(ntStatus)) return ntStatus;
    if (ItemId(Request) != KSPROPERTY_AUDIO_CPU_RESOURCES) return STATUS_INVALID_PARAMETER;
    return AnswerCpuResources(Request, kAccessAll);
}

// ---- The converter property set

NTSTATUS CConverterMiniport::IdentityRecordHandler(PPCPROPERTY_REQUEST Request) {
    CConverterMiniport *miniport = FromRequest(Request);
    if (miniport == NULL) return STATUS_INVALID_PARAMETER;
    const PrivateSetFields fields = {miniport->m_Identity, miniport->m_NameBuffer, miniport->m_NameBufferSize,
                                     miniport->m_DeviceObject};
    return HandleIdentityRecord(Request, fields);
}

NTSTATUS CConverterMiniport::ClientNamedValueHandler(PPCPROPERTY_REQUEST Request) {
    CConverterMiniport *miniport = FromRequest(Request);
    if (miniport == NULL) return STATUS_INVALID_PARAMETER;
    const PrivateSetFields fields = {miniport->m_Identity, miniport->m_NameBuffer, miniport->m_NameBufferSize,
                                     miniport->m_DeviceObject};
    return HandleClientNamedValue(Request, fields);
}

NTSTATUS CConverterMiniport::IdentityTextHandler(PPCPROPERTY_REQUEST Request) {
    PAGED_CODE();
    CConverterMiniport *miniport = FromRequest(Request);
    if (miniport == NULL) return STATUS_INVALID_PARAMETER;
    return HandleIdentityText(Request, &miniport->m_IdentitySelector, miniport->m_MixerConfig.Word[kFeatureWord],
                              kIdentityTexts, ARRAYSIZE(kIdentityTexts));
}

NTSTATUS CConverterMiniport::RegisteredItemHandler(PPCPROPERTY_REQUEST Request) {
    PAGED_CODE();
    CConverterMiniport *miniport = FromRequest(Request);
    if (miniport == NULL) return STATUS_INVALID_PARAMETER;
    return miniport->m_Handlers.Dispatch(Request);
}
