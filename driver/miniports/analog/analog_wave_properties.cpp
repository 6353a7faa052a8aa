// The analog wave filter's node properties: the tables, then one handler per item family, then the
// miniport members that do the work. Every handler first finds the node's kind in the wave
// filter's node-kind map. What concerns one DirectSound buffer goes to the stream object behind
// the pin instance (IStreamVolume, IStream3D); the miniport answers the rest from its own values.
#include "analog_wave_properties.h"

#include <ksmedia.h>

#include "analog_miniport.h"
#include "buffer_property_handler.h"
#include "cyclic_stream.h"
#include "device_extension.h"
#include "engine_params.h"
#include "notify_event_list.h"
#include "property_access.h"
#include "property_answers.h"
#include "topology_node_handlers.h"

namespace {

const ULONG G = KSPROPERTY_TYPE_GET;
const ULONG S = KSPROPERTY_TYPE_SET;
const ULONG B = KSPROPERTY_TYPE_BASICSUPPORT;

const ULONG kWaveChannels = 8;
const ULONG kLevelScaleUnity = 0x10000;
// Filter-level volumes: -64 dB to 0 dB in whole decibels (16.16).
const LONG kVolumeMinimum = LONG(0xFFC00000);
const LONG kVolumeMaximum = 0;
const LONG kVolumeStep = 0x10000;
const ULONG kWholeDecibels = 0xFFFF0000;

const ULONG kOneRangePerChannel = 2;
const ULONG kEaxProbeAnswer = 3;  // get and set supported

// The user events of a DirectSound speaker change.
const ULONG kSpeakerEventGroup = 2;
const ULONG kSpeakerEventKind = 3;
const LONG kHeadphoneGeometry = -1;

// The basic-support answer of a volume node: the description, then one stepped range per channel.
struct VolumeDescription {
    KSPROPERTY_DESCRIPTION Description;
    KSPROPERTY_MEMBERSHEADER Members;
    KSPROPERTY_STEPPING_LONG Ranges[kWaveChannels];
};
static_assert(sizeof(VolumeDescription) == 184, "the volume description is 184 bytes");

// ---- Tables

const PCPROPERTY_ITEM kWaveVolumeItems[] = {
    {&KSPROPSETID_Audio, KSPROPERTY_AUDIO_VOLUMELEVEL, G | S | B, CAnalogMiniport::PropertyHandlerVolume},
    {&KSPROPSETID_Audio, KSPROPERTY_AUDIO_CPU_RESOURCES, G, CpuResourcesHandler},
};
const PCPROPERTY_ITEM kWaveSrcItems[] = {
    {&KSPROPSETID_Audio, KSPROPERTY_AUDIO_SAMPLING_RATE, G | S, CAnalogMiniport::PropertyHandlerSamplingRate},
    {&KSPROPSETID_Audio, KSPROPERTY_AUDIO_CPU_RESOURCES, G, CpuResourcesHandler},
};
const PCPROPERTY_ITEM kWaveDacItems[] = {
    {&KSPROPSETID_Audio, KSPROPERTY_AUDIO_CHANNEL_CONFIG, G | S, CAnalogMiniport::PropertyHandlerSpeakerConfig},
    {&KSPROPSETID_Audio, KSPROPERTY_AUDIO_STEREO_SPEAKER_GEOMETRY, G | S,
     CAnalogMiniport::PropertyHandlerSpeakerConfig},
};

// The 3-D node's items as runs of consecutive ids; a run marked deferred repeats its ids with the
// deferred bit, which EAX 2.0 uses for a change that is stored and applied later.
struct ItemRun {
    const GUID *Set;
    ULONG FirstId;
    ULONG Count;
    ULONG Flags;
    PCPFNPROPERTY_HANDLER Handler;
    bool DeferredToo;
};
constexpr ItemRun kWave3dRuns[] = {
    {&KSPROPSETID_DirectSound3DBuffer, 0, 9, G | S, CAnalogMiniport::PropertyHandlerDs3dBuffer, false},
    {&KSPROPSETID_DirectSound3DListener, 0, 9, G | S, CAnalogMiniport::PropertyHandlerDs3dListener, false},
    {&KSPROPSETID_Audio, KSPROPERTY_AUDIO_CPU_RESOURCES, 1, G, CpuResourcesHandler, false},
    {&KSPROPSETID_Audio, KSPROPERTY_AUDIO_CHANNEL_CONFIG, 1, G | S, CAnalogMiniport::PropertyHandlerSpeakerConfig,
     false},
    {&KSPROPSETID_Audio, KSPROPERTY_AUDIO_STEREO_SPEAKER_GEOMETRY, 1, G | S,
     CAnalogMiniport::PropertyHandlerSpeakerConfig, false},
    {&KSPROPSETID_TopologyNode, KSPROPERTY_TOPOLOGYNODE_ENABLE, 1, G | S, CAnalogMiniport::PropertyHandlerNodeEnable,
     false},
    {&EngineInfoPropertySet, 0, 2, G | S | B, CAnalogMiniport::PropertyHandlerForwarded, false},
    {&EngineInfoPropertySet, 2, 1, S | B, CAnalogMiniport::PropertyHandlerForwarded, false},
    {&EngineInfoPropertySet, 3, 2, G | B, CAnalogMiniport::PropertyHandlerForwarded, false},
    {&EngineInfoPropertySet, 5, 1, G | S | B, CAnalogMiniport::PropertyHandlerForwarded, false},
    {&EngineInfoPropertySet, 6, 1, S | B, CAnalogMiniport::PropertyHandlerForwarded, false},
    {&PROPSETID_VoiceManager, 0, 2, G | S | B, CAnalogMiniport::PropertyHandlerForwarded, false},
    {&PROPSETID_VoiceManager, 2, 1, G | B, CAnalogMiniport::PropertyHandlerForwarded, false},
    {&DSPROPSETID_EAX_ReverbProperties, 0, 5, G | S | B, CAnalogMiniport::PropertyHandlerForwarded, false},
    {&DSPROPSETID_EAXBUFFER_ReverbProperties, 0, 2, G | S | B, CAnalogMiniport::PropertyHandlerForwarded, false},
    {&DSPROPSETID_EAX20_ListenerProperties, 0, 16, G | S | B, CAnalogMiniport::PropertyHandlerForwarded, true},
    {&DSPROPSETID_EAX20_BufferProperties, 0, 15, G | S | B, CAnalogMiniport::PropertyHandlerForwarded, true},
    {&I3dl2ListenerPropertySet, 0, 13, G | S | B, CAnalogMiniport::PropertyHandlerForwarded, false},
    {&I3dl2BufferPropertySet, 0, 12, G | S | B, CAnalogMiniport::PropertyHandlerForwarded, false},
    {&ZoomFxPropertySet, 0, 4, G | S | B, CAnalogMiniport::PropertyHandlerForwarded, false},
    {&EaxProbePropertySetA, 1, 1, B, CAnalogMiniport::PropertyHandlerEaxSupport, false},
    {&EaxProbePropertySetB, 1, 1, B, CAnalogMiniport::PropertyHandlerEaxSupport, false},
};

struct Wave3dItems {
    PCPROPERTY_ITEM Items[kWave3dItemCount];
};

constexpr ULONG CountItems() {
    ULONG count = 0;
    for (const ItemRun &run : kWave3dRuns) count += run.DeferredToo ? 2 * run.Count : run.Count;
    return count;
}
static_assert(CountItems() == kWave3dItemCount, "the 3-D node has 132 items");

constexpr Wave3dItems BuildWave3dItems() {
    Wave3dItems table = {};
    ULONG at = 0;
    for (const ItemRun &run : kWave3dRuns) {
        for (ULONG i = 0; i < run.Count; ++i) table.Items[at++] = {run.Set, run.FirstId + i, run.Flags, run.Handler};
        if (!run.DeferredToo) continue;
        for (ULONG i = 0; i < run.Count; ++i) {
            table.Items[at++] = {run.Set, (run.FirstId + i) | kEaxDeferred, run.Flags, run.Handler};
        }
    }
    return table;
}
constexpr Wave3dItems kWave3dItems = BuildWave3dItems();

// ---- Helpers

// The channel of a volume request: the first signed 32-bit word of the instance data.
template <class Itf>
Itf *StreamAs(PPCPROPERTY_REQUEST Request, REFIID Iid) {
    Itf *out = NULL;
    if (Request->MinorTarget == NULL ||
        !NT_SUCCESS(Request->MinorTarget->QueryInterface(Iid, reinterpret_cast<PVOID *>(&out)))) {
        return NULL;
    }
    return out;
}

// The request as the stream's IStream3D takes it: the item's set and id with the verb.
KSPROPERTY KsRequestOf(PPCPROPERTY_REQUEST Request) {
    KSPROPERTY property;
    property.Set = *Request->PropertyItem->Set;
    property.Id = Request->PropertyItem->Id;
    property.Flags = Request->Verb;
    return property;
}

const VOID *InstanceOf(PPCPROPERTY_REQUEST Request) {
    return Request->InstanceSize >= sizeof(ULONG) ? Request->Instance : NULL;
}

LONG SpeakerModeOf(ULONG ChannelMask, UCHAR DisableWexalSpk) {
    switch (ChannelMask) {
        case KSAUDIO_SPEAKER_STEREO:
            return (DisableWexalSpk & 0x02) != 0 && (DisableWexalSpk & 0x10) == 0 ? kSpeakerModeStereoAlt
                                                                                  : kSpeakerModeStereo;
        case KSAUDIO_SPEAKER_MONO:
            return kSpeakerModeMono;
        case KSAUDIO_SPEAKER_QUAD:
            return (DisableWexalSpk & 0x04) != 0 && (DisableWexalSpk & 0x20) == 0 ? kSpeakerModeQuadAlt
                                                                                  : kSpeakerModeQuad;
        case KSAUDIO_SPEAKER_5POINT1:
        case KSAUDIO_SPEAKER_5POINT1_SURROUND:
            return kSpeakerMode51;
        case KSAUDIO_SPEAKER_7POINT1:
        case KSAUDIO_SPEAKER_7POINT1_SURROUND:
            return kSpeakerMode71;
        case KSAUDIO_SPEAKER_SURROUND:
            return kSpeakerModeLcrs;
        default:
            return kSpeakerModeStereo;
    }
}

}  // namespace

CAnalogMiniport *CAnalogMiniport::FromRequest(PPCPROPERTY_REQUEST Request) {
    return MiniportOfRequest<CAnalogMiniport, IMiniportHookControl>(Request, IID_IMiniportHookControl);
}

const PCAUTOMATION_TABLE WaveVolumeAutomation = {
    sizeof(PCPROPERTY_ITEM), ARRAYSIZE(kWaveVolumeItems), kWaveVolumeItems, 0, 0, NULL, 0, 0, NULL};
const PCAUTOMATION_TABLE WaveSrcAutomation = {
    sizeof(PCPROPERTY_ITEM), ARRAYSIZE(kWaveSrcItems), kWaveSrcItems, 0, 0, NULL, 0, 0, NULL};
const PCAUTOMATION_TABLE WaveDacAutomation = {
    sizeof(PCPROPERTY_ITEM), ARRAYSIZE(kWaveDacItems), kWaveDacItems, 0, 0, NULL, 0, 0, NULL};
const PCAUTOMATION_TABLE Wave3dAutomation = {
    sizeof(PCPROPERTY_ITEM), kWave3dItemCount, kWave3dItems.Items, 0, 0, NULL, 0, 0, NULL};

// ---- Handlers

NTSTATUS CAnalogMiniport::PropertyHandlerVolume(PPCPROPERTY_REQUEST Request) {
    PAGED_CODE();
    CAnalogMiniport *miniport = CAnalogMiniport::FromRequest(Request);
    if (miniport == NULL || Request->Node == ULONG(-1) || Request->PropertyItem->Id != KSPROPERTY_AUDIO_VOLUMELEVEL) {
        return STATUS_INVALID_PARAMETER;
    }
    const LONG kind = miniport->WaveNodeKindOf(Request->Node);
    if (Request->Verb & KSPROPERTY_TYPE_BASICSUPPORT) {
        if (kind != kWaveNodeStreamVolume && kind != kWaveNodeMixVolume) return STATUS_INVALID_PARAMETER;
        return miniport->VolumeBasicSupport(Request, kind);
    }
    const bool get = (Request->Verb & KSPROPERTY_TYPE_GET) != 0;
    const bool set = (Request->Verb & KSPROPERTY_TYPE_SET) != 0;
    LONG channel = 0;
    if ((!get && !set) || !ValueFits(Request, sizeof(LONG)) || !RequestChannel(Request, &channel)) {
        return STATUS_INVALID_PARAMETER;
    }
    if (get) Request->ValueSize = sizeof(LONG);
    if (Request->MinorTarget == NULL) return miniport->FilterVolume(Request, kind);

    IStreamVolume *volume = StreamAs<IStreamVolume>(Request, IID_IStreamVolume);
    if (volume == NULL) return STATUS_INVALID_PARAMETER;
    const ULONG op = get ? kStreamOpGet : kStreamOpSet;
    PLONG level = static_cast<PLONG>(Request->Value);
    NTSTATUS ntStatus = STATUS_INVALID_PARAMETER;
    if (kind == kWaveNodeStreamVolume) {
        ntStatus = volume->StreamLevel(op, channel, level, kLevelScaleUnity);
    } else if (kind == kWaveNodeMixVolume) {
        ntStatus = volume->MixLevel(op, channel, level);
    }
    volume->Release();
    // A set is taken whatever the stream made of it.
    if (set && (kind == kWaveNodeStreamVolume || kind == kWaveNodeMixVolume)) return STATUS_SUCCESS;
    return ntStatus;
}

NTSTATUS CAnalogMiniport::PropertyHandlerSamplingRate(PPCPROPERTY_REQUEST Request) {
    PAGED_CODE();
    CAnalogMiniport *miniport = CAnalogMiniport::FromRequest(Request);
    if (miniport == NULL || Request->MinorTarget == NULL || miniport->WaveNodeKindOf(Request->Node) != kWaveNodeSrc ||
        !ValueFits(Request, sizeof(ULONG))) {
        return STATUS_INVALID_PARAMETER;
    }
    ULONG op;
    if (Request->Verb & KSPROPERTY_TYPE_GET) {
        op = kStreamOpGet;
    } else if (Request->Verb & KSPROPERTY_TYPE_SET) {
        op = kStreamOpSet;
    } else {
        return STATUS_INVALID_PARAMETER;
    }
    IStreamVolume *volume = StreamAs<IStreamVolume>(Request, IID_IStreamVolume);
    if (volume == NULL) return STATUS_INVALID_PARAMETER;
    const NTSTATUS ntStatus = volume->Frequency(op, static_cast<PULONG>(Request->Value));
    volume->Release();
    if (NT_SUCCESS(ntStatus) && op == kStreamOpGet) Request->ValueSize = sizeof(ULONG);
    return ntStatus;
}

NTSTATUS CAnalogMiniport::PropertyHandlerSpeakerConfig(PPCPROPERTY_REQUEST Request) {
    PAGED_CODE();
    CAnalogMiniport *miniport = CAnalogMiniport::FromRequest(Request);
    if (miniport == NULL) return STATUS_INVALID_PARAMETER;
    return miniport->SpeakerConfig(Request);
}

NTSTATUS CAnalogMiniport::PropertyHandlerNodeEnable(PPCPROPERTY_REQUEST Request) {
    PAGED_CODE();
    CAnalogMiniport *miniport = CAnalogMiniport::FromRequest(Request);
    if (miniport == NULL || miniport->m_Filters.Wave.NodeKinds == NULL || *miniport->m_Filters.Wave.NodeKinds == NULL ||
        miniport->WaveNodeKindOf(Request->Node) != kWaveNode3D) {
        return STATUS_NOT_IMPLEMENTED;
    }
    if (Request->PropertyItem->Id == KSPROPERTY_TOPOLOGYNODE_ENABLE &&
        (Request->Verb & (KSPROPERTY_TYPE_GET | KSPROPERTY_TYPE_SET)) != 0) {
        return STATUS_SUCCESS;
    }
    return STATUS_INVALID_PARAMETER;
}

NTSTATUS CAnalogMiniport::StreamDs3dRequest(PPCPROPERTY_REQUEST Request,
                                            NTSTATUS (IStream3D::*Answer)(const KSPROPERTY *, const VOID *, PVOID,
                                                                          PULONG)) {
    PAGED_CODE();
    CAnalogMiniport *miniport = CAnalogMiniport::FromRequest(Request);
    if (miniport == NULL || Request->MinorTarget == NULL) return STATUS_SUCCESS;
    if (miniport->WaveNodeKindOf(Request->Node) != kWaveNode3D) return STATUS_UNSUCCESSFUL;
    IStream3D *stream = StreamAs<IStream3D>(Request, IID_IStream3D);
    if (stream == NULL) return STATUS_UNSUCCESSFUL;
    const KSPROPERTY property = KsRequestOf(Request);
    const NTSTATUS ntStatus = (stream->*Answer)(&property, InstanceOf(Request), Request->Value, &Request->ValueSize);
    stream->Release();
    return ntStatus;
}

NTSTATUS CAnalogMiniport::PropertyHandlerDs3dBuffer(PPCPROPERTY_REQUEST Request) {
    return StreamDs3dRequest(Request, &IStream3D::BufferRequest);
}

NTSTATUS CAnalogMiniport::PropertyHandlerDs3dListener(PPCPROPERTY_REQUEST Request) {
    return StreamDs3dRequest(Request, &IStream3D::ListenerRequest);
}

// EAX, I3DL2, ZoomFX, voice-manager and engine-information requests: only a buffer answers them.
NTSTATUS CAnalogMiniport::PropertyHandlerForwarded(PPCPROPERTY_REQUEST Request) {
    PAGED_CODE();
    CAnalogMiniport *miniport = CAnalogMiniport::FromRequest(Request);
    if (miniport == NULL || Request->MinorTarget == NULL) return STATUS_UNSUCCESSFUL;
    IStream3D *stream = NULL;
    NTSTATUS ntStatus = Request->MinorTarget->QueryInterface(IID_IStream3D, reinterpret_cast<PVOID *>(&stream));
    if (!NT_SUCCESS(ntStatus)) return ntStatus;
    if (miniport->WaveNodeKindOf(Request->Node) != kWaveNode3D) {
        ntStatus = STATUS_UNSUCCESSFUL;
    } else {
        const KSPROPERTY property = KsRequestOf(Request);
        if (Request->Verb & (KSPROPERTY_TYPE_GET | KSPROPERTY_TYPE_SET)) {
            ntStatus = stream->OtherRequest(&property, InstanceOf(Request), Request->Value, &Request->ValueSize);
        } else if (Request->Verb & KSPROPERTY_TYPE_BASICSUPPORT) {
            ntStatus = stream->BasicSupport(&property, InstanceOf(Request), Request->Value, &Request->ValueSize);
        } else {
            ntStatus = STATUS_SUCCESS;
        }
    }
    stream->Release();
    return ntStatus;
}

// The answer is written before the switch is looked at: a game that reads it after a failure sees
// get and set offered all the same.
NTSTATUS CAnalogMiniport::PropertyHandlerEaxSupport(PPCPROPERTY_REQUEST Request) {
    PAGED_CODE();
    CAnalogMiniport *miniport = CAnalogMiniport::FromRequest(Request);
    if (miniport == NULL || !(Request->Verb & KSPROPERTY_TYPE_BASICSUPPORT) || !ValueFits(Request, sizeof(ULONG))) {
        return STATUS_UNSUCCESSFUL;
    }
    *static_cast<PULONG>(Request->Value) = kEaxProbeAnswer;
    Request->ValueSize = sizeof(ULONG);
    return miniport->m_EaxSupport != 0 ? STATUS_SUCCESS : STATUS_UNSUCCESSFUL;
}

// ---- The work

LONG CAnalogMiniport::WaveNodeKindOf(ULONG Node) const {
    if (m_Filters.Wave.NodeKinds == NULL || Node == ULONG(-1)) return -1;
    for (const KindMapEntry *entry = *m_Filters.Wave.NodeKinds; entry != NULL; entry = entry->Next) {
        if (entry->Index == Node) return LONG(entry->Kind);
    }
    return -1;
}

NTSTATUS CAnalogMiniport::VolumeBasicSupport(PPCPROPERTY_REQUEST Request, LONG Kind) {
    PAGED_CODE();
    if ((Kind != kWaveNodeStreamVolume && Kind != kWaveNodeMixVolume) || !ValueFits(Request, sizeof(ULONG))) {
        return STATUS_INVALID_DEVICE_REQUEST;
    }
    if (Request->ValueSize < sizeof(KSPROPERTY_DESCRIPTION)) {
        *static_cast<PULONG>(Request->Value) = kAccessAll;
        Request->ValueSize = sizeof(ULONG);
        return STATUS_SUCCESS;
    }
    VolumeDescription *answer = static_cast<VolumeDescription *>(Request->Value);
    Describe(&answer->Description, kAccessAll, sizeof(VolumeDescription), VT_I4, 1);
    if (Request->ValueSize < sizeof(VolumeDescription)) {
        Request->ValueSize = sizeof(KSPROPERTY_DESCRIPTION);
        return STATUS_SUCCESS;
    }
    answer->Members.MembersFlags = KSPROPERTY_MEMBER_STEPPEDRANGES;
    answer->Members.MembersSize = sizeof(KSPROPERTY_STEPPING_LONG);
    answer->Members.MembersCount = kWaveChannels;
    answer->Members.Flags = kOneRangePerChannel;
    for (KSPROPERTY_STEPPING_LONG &range : answer->Ranges) {
        range.SteppingDelta = kVolumeStep;
        range.Reserved = 0;
        range.Bounds.SignedMinimum = kVolumeMinimum;
        range.Bounds.SignedMaximum = kVolumeMaximum;
    }
    Request->ValueSize = sizeof(VolumeDescription);
    return STATUS_SUCCESS;
}

// A filter-level volume is kept and read back; it changes no stream. The channel is taken unsigned
// so that a negative one is refused with the channels past the last, not written before the array.
NTSTATUS CAnalogMiniport::FilterVolume(PPCPROPERTY_REQUEST Request, LONG Kind) {
    PAGED_CODE();
    const ULONG channel = *static_cast<const ULONG *>(Request->Instance);
    LONG *levels = Kind == kWaveNodeStreamVolume ? m_StreamVolumeLevels
                   : Kind == kWaveNodeMixVolume  ? m_MixVolumeLevels
                                                : NULL;
    if (levels == NULL || channel >= kWaveChannels) return STATUS_INVALID_PARAMETER;
    PLONG value = static_cast<PLONG>(Request->Value);
    if (Request->Verb & KSPROPERTY_TYPE_GET) {
        *value = levels[channel];
        return STATUS_SUCCESS;
    }
    LONG level = *value;
    if (level < kVolumeMinimum) level = kVolumeMinimum;
    if (level > kVolumeMaximum) level = kVolumeMaximum;
    level = LONG(ULONG(level) & kWholeDecibels);
    *value = level;
    levels[channel] = level;
    return STATUS_SUCCESS;
}

NTSTATUS CAnalogMiniport::SpeakerConfig(PPCPROPERTY_REQUEST Request) {
    PAGED_CODE();
    const ULONG id = Request->PropertyItem->Id;
    if (id != KSPROPERTY_AUDIO_CHANNEL_CONFIG && id != KSPROPERTY_AUDIO_STEREO_SPEAKER_GEOMETRY) {
        return STATUS_INVALID_PARAMETER;
    }
    if (!ValueFits(Request, sizeof(ULONG))) return STATUS_INVALID_PARAMETER;
    PLONG value = static_cast<PLONG>(Request->Value);
    if (Request->Verb & KSPROPERTY_TYPE_GET) {
        *value = id == KSPROPERTY_AUDIO_CHANNEL_CONFIG ? LONG(m_ChannelConfig) : m_SpeakerGeometry;
        Request->ValueSize = sizeof(LONG);
        return STATUS_SUCCESS;
    }
    if (!(Request->Verb & KSPROPERTY_TYPE_SET)) return STATUS_INVALID_PARAMETER;
    if (id == KSPROPERTY_AUDIO_CHANNEL_CONFIG) {
        m_ChannelConfig = ULONG(*value);
        ApplySpeakerMode(SpeakerModeOf(m_ChannelConfig, m_DisableWexalSpk));
    } else {
        m_SpeakerGeometry = *value;
        if (m_SpeakerGeometry != kHeadphoneGeometry) return STATUS_SUCCESS;
        ApplySpeakerMode(kSpeakerModeHeadphones);
    }
    SignalSpeakerChange();
    return STATUS_SUCCESS;
}

void CAnalogMiniport::ApplySpeakerMode(LONG Mode) {
    PAGED_CODE();
    if (m_Control.CutMsSpeaker != 0) return;
    SpeakerSettingsItem record;
    AccessSpeakerSettings(kAccessGet, &record);
    record.SpeakerConfig = Mode;
    AccessSpeakerSettings(kAccessSet, &record);
}

void CAnalogMiniport::SignalSpeakerChange() {
    PAGED_CODE();
    DeviceExtensionLayout *record = GetDeviceExtensionLayout(m_DeviceObject);
    if (record != NULL && record->EventList != NULL) {
        record->EventList->SignalEvents(kSpeakerEventGroup, kSpeakerEventKind);
    }
}
