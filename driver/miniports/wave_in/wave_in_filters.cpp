// The wave-in device's two fixed filters, built at the ports' Inits: a wave filter with one capture
// pin, its bridge and an ADC node, and a topology filter with one input, the recording level, its
// mute and a record-source multiplexer. The topology carries the wave-in property set: identity
// record, identity texts, client-named values and items served by registered handler objects.
#include <ksmedia.h>

#include "klevra_control.h"
#include "property_access.h"
#include "control_nodes.h"
#include "property_answers.h"
#include "settings_store.h"
#include "wave_in_miniport.h"
#include "borrowing_miniport.h"

namespace {

const KSDATARANGE_AUDIO kCaptureRanges[] = {
    {{sizeof(KSDATARANGE_AUDIO), 0, 0, 0, KSDATAFORMAT_TYPE_AUDIO, KSDATAFORMAT_SUBTYPE_PCM,
      KSDATAFORMAT_SPECIFIER_WAVEFORMATEX},
     2,
     16,
     32,
     44100,
     192000},
    {{sizeof(KSDATARANGE_AUDIO), 0, 0, 0, KSDATAFORMAT_TYPE_AUDIO, KSDATAFORMAT_SUBTYPE_PCM,
      KSDATAFORMAT_SPECIFIER_DSOUND},
     2,
     16,
     32,
     44100,
     192000},
};
const PKSDATARANGE kCaptureSet[] = {PKSDATARANGE(&kCaptureRanges[0]), PKSDATARANGE(&kCaptureRanges[1])};

// The recording level: 1.5 dB steps from -45 dB to 0 (16.16 fixed-point decibels).
const LONG kLevelStep = 0x18000;
const LONG kLevelMinimum = LONG(0xFFD30000);

// The wave-in set's identity texts (feature bits of the feature byte).
const IdentityText kIdentityTexts[] = {
    {1, 0, "7.12.8.1794"},  {2, 0x08, "1.1.2"},
    {3, 0x04, "1.1.2"},     {4, 0x01, "1.0.2"},
    {5, 0x02, "1.1.2"},     {6, 0x10, "1.1.2"},
    {7, 0x40, "1.0.1"},     {8, 0x20, "1.00.22"},
    {9, 0, "VTPRELTP.SYS"}, {10, 0, "Vantrel Audio WDM Driver"},
};

// Switch controls the topology's handlers answer on both channels, and on the left one only.
bool IsStereoSwitch(ULONG Id) {
    return Id == 1 || Id == 3 || Id == 9 || Id == 10 || Id == 21 || Id == kNodeWaveInMute;
}
bool IsLeftOnlySwitch(ULONG Id) {
    return Id >= 42 && Id <= 47;
}

}  // namespace

// ---- Tables

static const PCPROPERTY_ITEM kVolumeProperties[] = {
    {&KSPROPSETID_Audio, KSPROPERTY_AUDIO_VOLUMELEVEL, kAccessAll, CWaveInMiniport::NodeVolumeHandler},
    {&KSPROPSETID_Audio, KSPROPERTY_AUDIO_CPU_RESOURCES, kAccessGetBasic, CWaveInMiniport::NodeCpuResourcesHandler},
};
static const PCEVENT_ITEM kVolumeEvents[] = {
    {&KSEVENTSETID_AudioControlChange, KSEVENT_CONTROL_CHANGE,
     PCEVENT_ITEM_FLAG_ENABLE | PCEVENT_ITEM_FLAG_BASICSUPPORT, NULL},
};
static const PCPROPERTY_ITEM kMuteProperties[] = {
    {&KSPROPSETID_Audio, KSPROPERTY_AUDIO_MUTE, kAccessAll, CWaveInMiniport::NodeSwitchHandler},
    {&KSPROPSETID_Audio, KSPROPERTY_AUDIO_CPU_RESOURCES, kAccessGetBasic, CWaveInMiniport::NodeCpuResourcesHandler},
};
static const PCPROPERTY_ITEM kMuxProperties[] = {
    {&KSPROPSETID_Audio, KSPROPERTY_AUDIO_MUX_SOURCE, kGetSet, CWaveInMiniport::NodeMuxSourceHandler},
    {&KSPROPSETID_Audio, KSPROPERTY_AUDIO_CPU_RESOURCES, kAccessGetBasic, CWaveInMiniport::NodeCpuResourcesHandler},
};
DEFINE_PCAUTOMATION_TABLE_PROP_EVENT(kWaveInVolumeTable, kVolumeProperties, kVolumeEvents);
DEFINE_PCAUTOMATION_TABLE_PROP(kWaveInMuteTable, kMuteProperties);
DEFINE_PCAUTOMATION_TABLE_PROP(kWaveInMuxTable, kMuxProperties);

static const PCPROPERTY_ITEM kWaveInSetItems[] = {
    {&WaveInControlPropertySet, ControlItem::CardIdentifyProperty, kGetSet, CWaveInMiniport::IdentityRecordHandler},
    {&WaveInControlPropertySet, ControlItem::Pl2xProperty, kGetSet, CWaveInMiniport::RegisteredItemHandler},
    {&WaveInControlPropertySet, ControlItem::DolbyHeadphoneProperty, kGetSet, CWaveInMiniport::RegisteredItemHandler},
    {&WaveInControlPropertySet, ControlItem::DolbyVirtualSpeakerProperty, kGetSet,
     CWaveInMiniport::RegisteredItemHandler},
    {&WaveInControlPropertySet, ControlItem::NamedSettingProperty, kGetSet, CWaveInMiniport::ClientNamedValueHandler},
    {&WaveInControlPropertySet, ControlItem::ComponentVersionProperty, kGetSet, CWaveInMiniport::IdentityTextHandler},
    {&WaveInControlPropertySet, ControlItem::CalviraProperty, kGetSet, CWaveInMiniport::RegisteredItemHandler},
    {&WaveInControlPropertySet, ControlItem::WideNamedSettingProperty, kGetSet,
     CWaveInMiniport::ClientNamedValueHandler},
};
static_assert(ARRAYSIZE(kWaveInSetItems) == 8, "the wave-in set has eight items");
DEFINE_PCAUTOMATION_TABLE_PROP(kWaveInSetTable, kWaveInSetItems);

// ---- Builds

NTSTATUS CWaveInMiniport::BuildWaveFilter() {
    PAGED_CODE();
    CFilterBuilder builder(&m_Filters.Wave, kWaveInWavePoolTag, kWaveFilter);
    builder.Begin(NULL);
    builder.BeginPins(NULL);
    builder.AddPin(Pin(kWaveInPinCapture, &PINNAME_CAPTURE, &KSAUDFNAME_RECORDING_CONTROL, KSPIN_DATAFLOW_OUT,
                       ARRAYSIZE(kCaptureSet), kCaptureSet, KSPIN_COMMUNICATION_SINK, 1));
    builder.AddPin(Pin(kWaveInPinCaptureBridge, &KSCATEGORY_AUDIO, NULL, KSPIN_DATAFLOW_IN, 1, kBridgeSet,
                       KSPIN_COMMUNICATION_NONE, 0));
    builder.EndPins();
    builder.BeginNodes(NULL, 0);
    builder.AddNode({kWaveInNodeAdc, &KSNODETYPE_ADC, NULL, NULL, 0}, NULL);
    builder.EndNodes();
    // capture bridge -> ADC -> capture pin
    builder.BeginConnections();
    builder.Connect({FilterPin(kWaveInPinCaptureBridge), NodeIn(kWaveInNodeAdc)});
    builder.Connect({NodeOut(kWaveInNodeAdc), FilterPin(kWaveInPinCapture)});
    builder.EndConnections();
    return builder.Finish();
}

NTSTATUS CWaveInMiniport::BuildTopologyFilter() {
    PAGED_CODE();
    CFilterBuilder builder(&m_Filters.Topology, kWaveInTopologyPoolTag, kTopologyFilter);
    builder.Begin(&kWaveInSetTable);
    builder.BeginPins(kBridgeSet);
    builder.AddPin(Pin(kPinKindCaptureBridge, &KSCATEGORY_AUDIO, NULL, KSPIN_DATAFLOW_OUT, 1, kBridgeSet,
                       KSPIN_COMMUNICATION_NONE, 0));
    builder.AddPin(Pin(kPinKindWaveInAnalog, &KSNODETYPE_ANALOG_CONNECTOR, &kSumNodeName, KSPIN_DATAFLOW_IN, 1,
                       kBridgeSet, KSPIN_COMMUNICATION_NONE, 0));
    builder.EndPins();
    builder.BeginNodes(m_DeviceObject, kControlNodeDeviceWaveIn);
    builder.AddNode({kNodeInputWaveOutVol, &KSNODETYPE_VOLUME, &KSAUDFNAME_WAVE_IN_VOLUME, &kWaveInVolumeTable, 0},
                    NULL);
    builder.AddNode({kNodeWaveInMute, &KSNODETYPE_MUTE, NULL, &kWaveInMuteTable, 0}, NULL);
    builder.AddNode({kNodeRecordSel, &KSNODETYPE_MUX, &KSAUDFNAME_RECORDING_SOURCE, &kWaveInMuxTable, 1}, NULL);
    builder.EndNodes();
    // input -> level -> mute -> record select -> capture bridge
    builder.BeginConnections();
    builder.Connect({FilterPin(kPinKindWaveInAnalog), NodeIn(kNodeInputWaveOutVol)});
    builder.Connect({NodeOut(kNodeInputWaveOutVol), NodeIn(kNodeWaveInMute)});
    builder.Connect({NodeOut(kNodeWaveInMute), NodeIn(kNodeRecordSel)});
    builder.Connect({NodeOut(kNodeRecordSel), FilterPin(kPinKindCaptureBridge)});
    builder.EndConnections();
    return builder.Finish();
}

STDMETHODIMP_(NTSTATUS) CWaveInMiniport::Init(PUNKNOWN, PRESOURCELIST, PPORTTOPOLOGY Port) {
    PAGED_CODE();
    if (m_Filters.TopologyReady || Port == NULL) return STATUS_UNSUCCESSFUL;
    m_Filters.OpenTopology(Port);
    m_UserValueNameSize = kUserValueNameBytes;
    m_UserValueName =
        static_cast<PCHAR>(ExAllocatePoolWithTag(NonPagedPool, m_UserValueNameSize, kWaveInTopologyPoolTag));
    NTSTATUS ntStatus = m_UserValueName != NULL ? STATUS_SUCCESS : STATUS_UNSUCCESSFUL;
    if (NT_SUCCESS(ntStatus)) {
        RtlZeroMemory(m_UserValueName, m_UserValueNameSize);
        ntStatus = BuildTopologyFilter();
        m_Filters.TopologyReady = TRUE;
    }
    if (!NT_SUCCESS(ntStatus)) {
        m_Filters.TopologyReady = FALSE;
        m_Filters.CloseTopology();
        if (m_UserValueName != NULL) ExFreePoolWithTag(m_UserValueName, kWaveInTopologyPoolTag);
        m_UserValueName = NULL;
    }
    return ntStatus;
}

// ---- Node property handlers

CWaveInMiniport *CWaveInMiniport::FromRequest(PPCPROPERTY_REQUEST Request) {
    // Only the wave-in topology carries these tables.
    return MiniportOfRequest<CWaveInMiniport, IMiniportInternal>(Request, IID_IMiniportInternal);
}

NTSTATUS CWaveInMiniport::NodeCpuResourcesHandler(PPCPROPERTY_REQUEST Request) {
    PAGED_CODE();
    CWaveInMiniport *miniport = FromRequest(Request);
    CControlNode *node;
    if (miniport == NULL || !NT_SUCCESS(RequestedControlNode(Request, &miniport->m_Filters.Topology, &node)))
        return STATUS_INVALID_DEVICE_REQUEST;
    return AnswerCpuResources(Request);
}

NTSTATUS CWaveInMiniport::NodeVolumeHandler(PPCPROPERTY_REQUEST Request) {
    PAGED_CODE();
    CWaveInMiniport *miniport = FromRequest(Request);
    if (miniport == NULL) return STATUS_INVALID_PARAMETER;
    CControlNode *node;
    NTSTATUS ntStatus = RequestedControlNode(Request, &miniport->m_Filters.Topology, &node);
    if (!NT_SUCCESS(ntStatus)) return ntStatus;
    if (ItemId(Request) != KSPROPERTY_AUDIO_VOLUMELEVEL || node->ControlId != kNodeInputWaveOutVol)
        return STATUS_INVALID_PARAMETER;
    if (Request->Verb & KSPROPERTY_TYPE_GET) return AnswerNodeChannel(Request, node, FALSE);
    LONG channel = 0;
    if (Request->Verb & KSPROPERTY_TYPE_SET) {
        if (!RequestChannel(Request, &channel) || Request->ValueSize != sizeof(LONG) || Request->Value == NULL)
            return STATUS_INVALID_PARAMETER;
        const LONG value = *static_cast<const LONG *>(Request->Value);
        if (channel == kAnyChannel) {
            node->SetValue(value, kChannelRight);
            node->SetValue(value, kChannelLeft);
        } else if (channel == kChannelLeft || channel == kChannelRight) {
            node->SetValue(value, channel);
        } else {
            return STATUS_INVALID_PARAMETER;
        }
        return STATUS_SUCCESS;
    }
    if (Request->Verb & KSPROPERTY_TYPE_BASICSUPPORT) {
        return AnswerLevelSupport(Request, kAccessAll, kLevelStep, kLevelMinimum, 0);
    }
    return STATUS_INVALID_PARAMETER;
}

NTSTATUS CWaveInMiniport::NodeSwitchHandler(PPCPROPERTY_REQUEST Request) {
    PAGED_CODE();
    CWaveInMiniport *miniport = FromRequest(Request);
    if (miniport == NULL) return STATUS_INVALID_PARAMETER;
    CControlNode *node;
    NTSTATUS ntStatus = RequestedControlNode(Request, &miniport->m_Filters.Topology, &node);
    if (!NT_SUCCESS(ntStatus)) return ntStatus;
    if (ItemId(Request) != KSPROPERTY_AUDIO_MUTE && ItemId(Request) != KSPROPERTY_AUDIO_AGC)
        return STATUS_INVALID_PARAMETER;
    const ULONG id = node->ControlId;
    LONG channel = 0;
    if (Request->Verb & (KSPROPERTY_TYPE_GET | KSPROPERTY_TYPE_SET)) {
        if (!RequestChannel(Request, &channel) || !ValueFits(Request, sizeof(LONG))) return STATUS_INVALID_PARAMETER;
        const bool stereo = IsStereoSwitch(id);
        const bool leftOnly = IsLeftOnlySwitch(id);
        const bool get = (Request->Verb & KSPROPERTY_TYPE_GET) != 0;
        bool answers = (stereo && (channel == kChannelLeft || channel == kChannelRight)) ||
                       (leftOnly && channel == kChannelLeft) ||
                       (!get && (stereo || leftOnly) && channel == kAnyChannel);
        if (!answers) return STATUS_INVALID_PARAMETER;
        if (get) return AnswerUlong(Request, node->GetChannelValue(channel) != 0 ? 1 : 0);
        const LONG value = *static_cast<const LONG *>(Request->Value) != 0 ? 1 : 0;
        if (channel != kChannelLeft && stereo) node->SetValue(value, kChannelRight);
        if (channel != kChannelRight) node->SetValue(value, kChannelLeft);
        return STATUS_SUCCESS;
    }
    if (Request->Verb & KSPROPERTY_TYPE_BASICSUPPORT) {
        if (id != 1 && id != 3 && id != 9 && id != 21 && id != kNodeWaveInMute) return STATUS_INVALID_PARAMETER;
        return AnswerPlainSupport(Request, kAccessAll, VT_BOOL, kAccessAll, STATUS_INVALID_PARAMETER);
    }
    return STATUS_INVALID_PARAMETER;
}

NTSTATUS CWaveInMiniport::NodeMuxSourceHandler(PPCPROPERTY_REQUEST Request) {
    PAGED_CODE();
    if (ItemId(Request) != KSPROPERTY_AUDIO_MUX_SOURCE || !ValueFits(Request, sizeof(ULONG)))
        return STATUS_INVALID_DEVICE_REQUEST;
    CWaveInMiniport *miniport = FromRequest(Request);
    if (miniport == NULL) return STATUS_INVALID_DEVICE_REQUEST;
    CControlNode *node;
    NTSTATUS ntStatus = RequestedControlNode(Request, &miniport->m_Filters.Topology, &node);
    if (!NT_SUCCESS(ntStatus)) return ntStatus;
    if (node->ControlId != kNodeRecordSel) return STATUS_INVALID_PARAMETER;
    if (Request->Verb & KSPROPERTY_TYPE_GET) return AnswerUlong(Request, ULONG(node->GetChannelValue(kChannelLeft)));
    if (Request->Verb & KSPROPERTY_TYPE_SET) {
        node->SetValue(*static_cast<const LONG *>(Request->Value), kChannelLeft);
        return STATUS_SUCCESS;
    }
    return STATUS_INVALID_PARAMETER;
}

// ---- The wave-in property set

PrivateSetFields CWaveInMiniport::SetFields() {
    return {m_Identity, m_UserValueName, m_UserValueNameSize, m_DeviceObject};
}

NTSTATUS HandleIdentityText(PPCPROPERTY_REQUEST Request, ULONG *Selector, ULONG Features, const IdentityText *Texts,
                            ULONG Count) {
    if (ItemId(Request) != ControlItem::ComponentVersionProperty || !ValueFits(Request, sizeof(ComponentVersionRecord)))
        return STATUS_INVALID_PARAMETER;
    Request->ValueSize = 0;
    ComponentVersionRecord *record = static_cast<ComponentVersionRecord *>(Request->Value);
    if (Request->Verb == kVerbSet) {
        *Selector = record->Selector;
        return STATUS_SUCCESS;
    }
    if (Request->Verb != kVerbGet) return STATUS_INVALID_PARAMETER;
    for (ULONG n = 0; n < Count; ++n) {
        const IdentityText &entry = Texts[n];
        if (entry.Selector != *Selector) continue;
        if (entry.Feature != 0 && (Features & entry.Feature) == 0) return STATUS_INVALID_PARAMETER;
        // The whole record is the answer: the selector it answers for, then the text.
        record->Selector = *Selector;
        RtlZeroMemory(record->Text, sizeof(record->Text));
        for (ULONG i = 0; entry.Text[i] != 0 && i + 1 < sizeof(record->Text); ++i) record->Text[i] = entry.Text[i];
        Request->ValueSize = sizeof(ComponentVersionRecord);
        return STATUS_SUCCESS;
    }
    return STATUS_INVALID_PARAMETER;
}

NTSTATUS HandleIdentityRecord(PPCPROPERTY_REQUEST Request, const PrivateSetFields &Fields) {
    PAGED_CODE();
    if (ItemId(Request) != ControlItem::CardIdentifyProperty || !ValueFits(Request, 3 * sizeof(ULONG)))
        return STATUS_INVALID_PARAMETER;
    Request->ValueSize = 0;
    if (Request->Verb != kVerbGet) return STATUS_INVALID_PARAMETER;
    RtlCopyMemory(Request->Value, Fields.Identity, 3 * sizeof(ULONG));
    Request->ValueSize = 3 * sizeof(ULONG);
    return STATUS_SUCCESS;
}

NTSTATUS HandleClientNamedValue(PPCPROPERTY_REQUEST Request, const PrivateSetFields &Fields) {
    PAGED_CODE();
    const ULONG item = ItemId(Request);
    if (!ValueFits(Request, sizeof(NamedSettingRecord)) || Fields.UserValueName == NULL)
        return STATUS_INVALID_PARAMETER;
    Request->ValueSize = 0;
    NamedSettingRecord *record = static_cast<NamedSettingRecord *>(Request->Value);
    WCHAR wide[kUserValueNameBytes];
    if (Request->Verb == kVerbSet) {
        ULONG length = 0;
        while (length < sizeof(record->Name) && record->Name[length] != 0) ++length;
        if (length == 0 || length >= sizeof(record->Name)) return STATUS_INVALID_PARAMETER;
        RtlZeroMemory(Fields.UserValueName, Fields.UserValueNameSize);
        RtlCopyMemory(Fields.UserValueName, "User_", 5);
        RtlCopyMemory(Fields.UserValueName + 5, record->Name, length);
        if (item == ControlItem::NamedSettingProperty) return STATUS_SUCCESS;
        ULONG i = 0;
        for (; Fields.UserValueName[i] != 0; ++i) wide[i] = WCHAR(UCHAR(Fields.UserValueName[i]));
        wide[i] = 0;
        if (record->Value != -1) {
            LONG value = record->Value;
            AccessSettingsBinary(Fields.SettingsDevice, kSettingsWrite, &value, sizeof(value), wide);
        }
        return STATUS_SUCCESS;
    }
    if (Request->Verb == kVerbGet) {
        if (Fields.UserValueName[0] == 0) return STATUS_INVALID_PARAMETER;
        ULONG i = 0;
        for (; Fields.UserValueName[i] != 0; ++i) wide[i] = WCHAR(UCHAR(Fields.UserValueName[i]));
        wide[i] = 0;
        LONG value = 0;
        const NTSTATUS ntStatus =
            AccessSettingsBinary(Fields.SettingsDevice, kSettingsRead, &value, sizeof(value), wide);
        if (NT_SUCCESS(ntStatus)) {
            // Every byte reported is the driver's: the name field goes back empty, as the analog
            // device answers it.
            RtlZeroMemory(record->Name, sizeof(record->Name));
            record->Value = value;
            Request->ValueSize = sizeof(NamedSettingRecord);
        }
        return ntStatus;
    }
    return STATUS_INVALID_PARAMETER;
}

NTSTATUS CWaveInMiniport::IdentityRecordHandler(PPCPROPERTY_REQUEST Request) {
    CWaveInMiniport *miniport = FromRequest(Request);
    if (miniport == NULL) return STATUS_INVALID_PARAMETER;
    return HandleIdentityRecord(Request, miniport->SetFields());
}

NTSTATUS CWaveInMiniport::ClientNamedValueHandler(PPCPROPERTY_REQUEST Request) {
    CWaveInMiniport *miniport = FromRequest(Request);
    if (miniport == NULL) return STATUS_INVALID_PARAMETER;
    return HandleClientNamedValue(Request, miniport->SetFields());
}

NTSTATUS CWaveInMiniport::IdentityTextHandler(PPCPROPERTY_REQUEST Request) {
    PAGED_CODE();
    CWaveInMiniport *miniport = FromRequest(Request);
    if (miniport == NULL) return STATUS_INVALID_PARAMETER;
    return HandleIdentityText(Request, &miniport->m_IdentitySelector, miniport->m_FeatureByte, kIdentityTexts,
                              ARRAYSIZE(kIdentityTexts));
}

NTSTATUS CWaveInMiniport::RegisteredItemHandler(PPCPROPERTY_REQUEST Request) {
    PAGED_CODE();
    CWaveInMiniport *miniport = FromRequest(Request);
    if (miniport == NULL) return STATUS_INVALID_PARAMETER;
    return miniport->m_Handlers.Dispatch(Request);
}
