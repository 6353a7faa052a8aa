// The analog topology filter ("AA_Topology"), built at the topology port's Init: every pin and node
// exists only when the adapter reports the input, hardware control or capability behind it. Every
// node is a control node whose values persist in "Settings".
#include "analog_miniport.h"
#include "control_nodes.h"
#include "control_property.h"
#include "device_extension.h"
#include "klevra_ids.h"
#include "settings_store.h"
#include "topology_node_handlers.h"

namespace {

// Private names; their display strings come with the driver's installation.
const GUID kNameLineIn1 = {0x3A8FE731, 0xDA60, 0x4BD7, {0xAD, 0x6F, 0x7E, 0x16, 0xE4, 0x0C, 0x8A, 0x84}};
const GUID kNameAuxIn = {0xAF24C5CC, 0xA32D, 0x479F, {0x9F, 0xFB, 0xBF, 0xD0, 0x0E, 0x13, 0x5B, 0xA9}};
const GUID kNameTvTuner = {0x32E06BEE, 0xBD20, 0x48B8, {0x95, 0x52, 0xE5, 0x24, 0x0E, 0xAF, 0x05, 0xBC}};
const GUID kNameFrontMic = {0xE9E1310D, 0x3D9E, 0x4B83, {0xAA, 0x92, 0xB6, 0xA2, 0xEC, 0x20, 0x8B, 0x8C}};
const GUID kNameAltIn = {0xF35C2296, 0x20FF, 0x46E8, {0xBD, 0xAF, 0x56, 0xB5, 0xDD, 0xFC, 0x9C, 0xFB}};
const GUID kNamePcBeepIn = {0x51C53816, 0x3407, 0x4BA0, {0x8B, 0x4D, 0xB4, 0xFC, 0xAD, 0xC6, 0x5A, 0x54}};
const GUID kNameStereoMixIn = {0x3EC8502B, 0x5D89, 0x4D2D, {0xA7, 0x8A, 0xFF, 0x45, 0xCA, 0x18, 0xA3, 0xB7}};
const GUID kNameSpdifIn = {0x5AEA5794, 0xAA8A, 0x4AAF, {0xAB, 0x8B, 0x48, 0x54, 0xC9, 0x7B, 0x5D, 0x90}};
const GUID kNameSpdifOut = {0x2C42DDBD, 0x85D3, 0x4DAE, {0x94, 0x73, 0x82, 0xFB, 0xAF, 0x51, 0xBC, 0x5B}};
const GUID kNameInputMonitor = {0xE23E291E, 0x1B5B, 0x4657, {0xB0, 0x46, 0x01, 0x90, 0x38, 0x3A, 0xBC, 0xA1}};
const GUID kNameSpdifValid = {0xD0DF1519, 0x7207, 0x4135, {0x9E, 0xFD, 0x93, 0x40, 0x61, 0x11, 0x3F, 0xFA}};
const GUID kNameSpdifInSelect = {0x80755448, 0x5BF6, 0x49D1, {0xA6, 0x3A, 0x9D, 0xB6, 0xD0, 0xB8, 0xA7, 0x4F}};
const GUID kNameMasterLoudness = {0x914CD0FD, 0x98D9, 0x4C69, {0xA0, 0x21, 0xA5, 0x26, 0x1D, 0xE8, 0x5C, 0x17}};
const GUID kNamePhoneVolume = {0x0A8C1A87, 0x42B0, 0x11D2, {0x95, 0xD2, 0x00, 0xC0, 0x4F, 0xB9, 0x25, 0xD3}};
const GUID kNamePhoneMute = {0x0A8C1A88, 0x42B0, 0x11D2, {0x95, 0xD2, 0x00, 0xC0, 0x4F, 0xB9, 0x25, 0xD3}};

// Adapter inputs (IsInputAvailable) and hardware controls (IsOutputAvailable).
enum Input : ULONG {
    kInLine = kJackLineIn,
    kInAux = kJackAux,
    kInCd = kJackCd,
    kInMic = kJackMic,
    kInPcBeep = kJackPcBeep,
    kInVideo = kJackVideo,
    kInStereoMix = kJackStereoMix,
    kInMonoMix = kJackMonoMix,
    kInPhone = kJackPhone,
    kInSpdifOut = kJackSpdifOut,
    kInSpdifIn = kJackSpdifIn,
    kInMic2 = kJackMic2,
    kInAlt = kJackAlt,
    kInFrontMic = kJackFrontMic,
};
enum Control : ULONG {
    kCtlMicBoost = kControlMicBoost,
    kCtlFrontMicBoost = kControlFrontMicBoost,
    kCtlSpdifInMonitor = kControlSpdifInMonitor,
    kCtlSpdifInSelect = kControlSpdifInSelect,
    kCtlLoudness = kControlLoudness,
    kCtlAltRecord = kControlAltRecord,
    kCtlFrontMicRecord = kControlFrontMicRecord,
};

// An input with a playback chain into the sum and a record chain into the multiplexer.
struct MixedInput {
    ULONG Input;
    ULONG PinKind;
    ULONG PlaybackControl;
    ULONG Volume, Mute;
    const GUID *VolumeName, *MuteName;
    ULONG SumInput;
    ULONG Monitor;
    ULONG RecordControl;
    ULONG RecordVolume, Placeholder;
    ULONG MuxInput;
};
const MixedInput kMixedInputs[] = {
    {kInLine, kPinKindLineIn, kControlLineInPlayback, 2, 3, &KSAUDFNAME_LINE_IN_VOLUME, &KSAUDFNAME_LINE_MUTE, 1, 42,
     kControlLineInRecord, 24, 51, 1},
    {kInAux, kPinKindAuxIn, kControlAuxPlayback, 4, 5, &KSAUDFNAME_AUX_VOLUME, &KSAUDFNAME_AUX_MUTE, 2, 43,
     kControlAuxRecord, 25, 52, 2},
    {kInCd, kPinKindCdIn, kControlCdPlayback, 6, 7, &KSAUDFNAME_CD_VOLUME, &KSAUDFNAME_CD_MUTE, 3, 44, kControlCdRecord,
     26, 53, 3},
    {kInMic, kPinKindMicrophone, kControlMicPlayback, 8, 9, &KSAUDFNAME_MIC_VOLUME, &KSAUDFNAME_MIC_MUTE, 4, 45,
     kControlMicRecord, 27, 54, 4},
    {kInVideo, kPinKindVideoIn, kControlVideoPlayback, 15, 16, &KSAUDFNAME_VIDEO_VOLUME, &KSAUDFNAME_VIDEO_MUTE, 5, 46,
     kControlVideoRecord, 28, 55, 5},
    {kInPhone, kPinKindPhoneLine, kControlPhonePlayback, 17, 18, &kNamePhoneVolume, &kNamePhoneMute, 6, 47,
     kControlPhoneRecord, 29, 56, 6},
};
const ULONG kMicRow = 3;

const ULONG kSum = 19;

class CTopologyBuild {
public:
    // What the build reads of the miniport; the blocks go to Topology.
    struct Inputs {
        FilterBlocks *Topology;
        PADAPTERBOARD Board;
        PDEVICE_OBJECT DeviceObject;
        const CardCapabilities *Caps;
        BOOLEAN StereoMixMonitor;
        LONG OsLevel;
    };
    explicit CTopologyBuild(const Inputs &From)
        : m_Board(From.Board),
          m_DeviceObject(From.DeviceObject),
          m_StereoMixMonitor(From.StereoMixMonitor),
          m_OsLevel(From.OsLevel),
          m_Builder(From.Topology, kTopologyPoolTag, kTopologyFilter) {
        m_Records = (From.Caps->Field[kCardCapDeviceMask] & kCardDeviceRecording) != 0;
    }
    NTSTATUS Run();

private:
    bool In(ULONG Input) { return m_Board->IsInputAvailable(0, Input) != FALSE; }
    bool Ctl(ULONG Control) { return m_Board->IsOutputAvailable(0, Control) != FALSE; }
    ULONG Setting(PCWSTR Name, ULONG Default) {
        AccessSettingsBinary(m_DeviceObject, kSettingsRead, &Default, sizeof(Default), Name);
        return Default;
    }
    void AddPin(ULONG Kind, const GUID *Category, const GUID *Name, KSPIN_DATAFLOW Flow) {
        m_Builder.AddPin({Kind, Category, Name, Flow, 1, kBridgeSet, KSPIN_COMMUNICATION_NONE, 0, 0, 0, NULL});
    }
    // Binding: -1 none, else the stereo flag preset before the mixer control is asked.
    void AddNode(ULONG Id, const GUID *Type, const GUID *Name, LONG Table, LONG Binding, LONG Initial = 0);
    void BindingFor(LONG Preset, NodeBinding *Binding, IDspObject **Held);
    void Link(ConnectionEnd From, ConnectionEnd To) { m_Builder.Connect({From, To}); }
    bool Has(ULONG Id) { return m_Builder.NodeId(Id) >= 0; }
    // A node the board may lack on the way: when the topology has it, From runs into it and the
    // way goes on from its output.
    void Through(ConnectionEnd *From, ULONG Id) {
        if (!Has(Id)) return;
        Link(*From, NodeIn(Id));
        *From = NodeOut(Id);
    }

    void Pins();
    void Nodes();
    void Connections();

    PADAPTERBOARD m_Board;
    PDEVICE_OBJECT m_DeviceObject;
    BOOLEAN m_StereoMixMonitor;
    LONG m_OsLevel;
    CFilterBuilder m_Builder;
    bool m_Records;
};

// The node tables by kind.
enum : LONG { kNoTable = -1, kVol, kMute, kSwitch, kMux };
const PCAUTOMATION_TABLE *const kNodeTables[] = {&kTopologyVolumeAutomationTable, &kTopologyMuteAutomationTable,
                                                 &kTopologySwitchAutomationTable, &kTopologyMuxAutomationTable};

void CTopologyBuild::BindingFor(LONG Preset, NodeBinding *Binding, IDspObject **Held) {
    MixerControlRecord record = {};
    Binding->Object = NULL;
    Binding->Stereo = ULONG(Preset);
    *Held = NULL;
    if (NT_SUCCESS(m_Board->GetMixerControl(0, 0, &record)) && record.Object != NULL) {
        if (NT_SUCCESS(record.Object->QueryInterface(IID_IDspObject, reinterpret_cast<PVOID *>(Held)))) {
            Binding->Object = *Held;
            Binding->Stereo = record.Stereo;
        }
    }
}

void CTopologyBuild::AddNode(ULONG Id, const GUID *Type, const GUID *Name, LONG Table, LONG Binding, LONG Initial) {
    const PCAUTOMATION_TABLE *table = Table == kNoTable ? NULL : kNodeTables[Table];
    if (Binding < 0) {
        m_Builder.AddNode({Id, Type, Name, table, Initial}, NULL);
        return;
    }
    NodeBinding binding;
    IDspObject *held;
    BindingFor(Binding, &binding, &held);
    m_Builder.AddNode({Id, Type, Name, table, Initial}, &binding);
    if (held != NULL) held->Release();
}

void CTopologyBuild::Pins() {
    m_Builder.BeginPins(kBridgeSet);
    AddPin(kPinKindWaveOutBridge, &KSCATEGORY_AUDIO, NULL, KSPIN_DATAFLOW_IN);
    if (In(kInLine)) AddPin(kPinKindLineIn, &KSNODETYPE_LINE_CONNECTOR, &KSAUDFNAME_LINE_IN, KSPIN_DATAFLOW_IN);
    if (In(kInAux)) {
        const GUID *name = Setting(L"AuxLineIn1NameAux", 0) != 0 ? &kNameLineIn1 : &kNameAuxIn;
        AddPin(kPinKindAuxIn, &KSNODETYPE_ANALOG_CONNECTOR, name, KSPIN_DATAFLOW_IN);
    }
    if (In(kInCd)) {
        const bool tvTuner = Setting(L"TvTunerNameCD", 0) != 0;
        const bool auxIn = Setting(L"AuxInNameCD", 0) != 0;
        const GUID *category = tvTuner || auxIn ? &KSNODETYPE_TV_TUNER_AUDIO : &KSNODETYPE_CD_PLAYER;
        const GUID *name = tvTuner ? &kNameTvTuner : auxIn ? &kNameAuxIn : NULL;
        AddPin(kPinKindCdIn, category, name, KSPIN_DATAFLOW_IN);
    }
    if (In(kInFrontMic)) AddPin(kPinKindFrontMicrophone, &KSNODETYPE_MICROPHONE, &kNameFrontMic, KSPIN_DATAFLOW_IN);
    if (In(kInMic)) AddPin(kPinKindMicrophone, &KSNODETYPE_MICROPHONE, NULL, KSPIN_DATAFLOW_IN);
    if (In(kInAlt)) AddPin(kPinKindAltIn, &KSNODETYPE_ANALOG_CONNECTOR, &kNameAltIn, KSPIN_DATAFLOW_IN);
    if (In(kInPcBeep)) AddPin(kPinKindPcBeep, &KSNODETYPE_LINE_CONNECTOR, &kNamePcBeepIn, KSPIN_DATAFLOW_IN);
    if (In(kInVideo)) {
        const GUID *name = Setting(L"VideoLinein1", 1) != 0 ? &kNameLineIn1 : &kNameTvTuner;
        AddPin(kPinKindVideoIn, &KSNODETYPE_ANALOG_CONNECTOR, name, KSPIN_DATAFLOW_IN);
    }
    if (In(kInStereoMix)) AddPin(kPinKindStereoMix, &KSNODETYPE_ANALOG_CONNECTOR, &kNameStereoMixIn, KSPIN_DATAFLOW_IN);
    if (In(kInMonoMix)) AddPin(kPinKindMonoMix, &KSNODETYPE_ANALOG_CONNECTOR, &KSAUDFNAME_MONO_MIX, KSPIN_DATAFLOW_IN);
    if (In(kInPhone)) AddPin(kPinKindPhoneLine, &KSNODETYPE_PHONE_LINE, NULL, KSPIN_DATAFLOW_IN);
    if (In(kInSpdifIn)) AddPin(kPinKindSpdifIn, &KSNODETYPE_SPDIF_INTERFACE, &kNameSpdifIn, KSPIN_DATAFLOW_IN);
    AddPin(kPinKindLineOut, &KSNODETYPE_SPEAKER, &KSAUDFNAME_VOLUME_CONTROL, KSPIN_DATAFLOW_OUT);
    if (m_Records) AddPin(kPinKindCaptureBridge, &KSCATEGORY_AUDIO, NULL, KSPIN_DATAFLOW_OUT);
    if (In(kInSpdifOut)) {
        AddPin(kPinKindSpdifRenderBridge, &KSCATEGORY_AUDIO, NULL, KSPIN_DATAFLOW_IN);
        AddPin(kPinKindSpdifOut, &KSNODETYPE_SPDIF_INTERFACE, &kNameSpdifOut, KSPIN_DATAFLOW_OUT);
    }
    m_Builder.EndPins();
}

void CTopologyBuild::Nodes() {
    m_Builder.BeginNodes(m_DeviceObject, kControlNodeDeviceAnalog);
    AddNode(0, &KSNODETYPE_VOLUME, &KSAUDFNAME_WAVE_VOLUME, kVol, -1);
    AddNode(1, &KSNODETYPE_MUTE, &KSAUDFNAME_WAVE_MUTE, kMute, -1);
    if (m_Records) AddNode(31, &KSNODETYPE_VOLUME, &KSAUDFNAME_WAVE_VOLUME, kVol, -1);

    // One input's playback pair, monitor switch and record volume (or its placeholder).
    auto mixed = [&](const MixedInput &row, bool withPlaybackPair) {
        const bool playback = Ctl(row.PlaybackControl);
        if (withPlaybackPair && playback) {
            const LONG stereo = row.Input == kInMic ? 0 : 1;
            AddNode(row.Volume, &KSNODETYPE_VOLUME, row.VolumeName, kVol, stereo);
            AddNode(row.Mute, &KSNODETYPE_MUTE, row.MuteName, kMute, stereo);
        }
        if (!playback && m_Records) AddNode(row.Monitor, &KSNODETYPE_AGC, &kNameInputMonitor, kSwitch, 0);
        if (m_Records) {
            if (Ctl(row.RecordControl)) {
                AddNode(row.RecordVolume, &KSNODETYPE_VOLUME, row.VolumeName, kVol, 1);
            } else {
                AddNode(row.Placeholder, &KSNODETYPE_MUTE, NULL, kNoTable, -1);
            }
        }
    };
    if (In(kInLine)) mixed(kMixedInputs[0], true);
    if (In(kInAux)) mixed(kMixedInputs[1], true);
    if (In(kInAlt) && m_Records && Ctl(kCtlAltRecord)) AddNode(33, &KSNODETYPE_VOLUME, &kNameAltIn, kVol, 1);
    if (In(kInFrontMic) && m_Records && Ctl(kCtlFrontMicRecord)) {
        AddNode(50, &KSNODETYPE_AGC, &kNameInputMonitor, kSwitch, 0);
        AddNode(34, &KSNODETYPE_VOLUME, &kNameFrontMic, kVol, 1);
        if (Ctl(kCtlFrontMicBoost)) {
            const LONG boost = LONG(Setting(L"FrontMicBoostL", 0) & 0xFF);
            AddNode(11, &KSNODETYPE_AGC, &KSAUDFNAME_MICROPHONE_BOOST, kSwitch, 0, boost);
        }
    }
    if (In(kInCd)) mixed(kMixedInputs[2], true);
    if (In(kInMic)) {
        if (In(kInMic2)) AddNode(12, &KSNODETYPE_LOUDNESS, &kNameFrontMic, kSwitch, 0);
        if (Ctl(kCtlMicBoost)) AddNode(10, &KSNODETYPE_AGC, &KSAUDFNAME_MICROPHONE_BOOST, kSwitch, 0);
        mixed(kMixedInputs[kMicRow], true);
    }
    if (In(kInPcBeep)) {
        AddNode(13, &KSNODETYPE_VOLUME, &KSAUDFNAME_PC_SPEAKER_VOLUME, kVol, 0);
        AddNode(14, &KSNODETYPE_MUTE, &KSAUDFNAME_PC_SPEAKER_MUTE, kMute, 0);
    }
    if (In(kInVideo)) mixed(kMixedInputs[4], true);
    if (In(kInPhone)) mixed(kMixedInputs[5], true);
    if (m_Records && In(kInSpdifIn)) {
        AddNode(69, &KSNODETYPE_MUTE, NULL, kMute, -1);
        AddNode(64, &KSNODETYPE_AGC, &kNameSpdifValid, kSwitch, 0, 1);
        if (Ctl(kCtlSpdifInSelect)) AddNode(67, &KSNODETYPE_AGC, &kNameSpdifInSelect, kSwitch, 0);
        if (Ctl(kCtlSpdifInMonitor)) AddNode(48, &KSNODETYPE_AGC, &kNameInputMonitor, kSwitch, 0);
    }
    if (m_Records && In(kInStereoMix)) {
        AddNode(32, &KSNODETYPE_VOLUME, &KSAUDFNAME_STEREO_MIX_VOLUME, kVol, 1);
        if (m_StereoMixMonitor) AddNode(49, &KSNODETYPE_AGC, &kNameInputMonitor, kSwitch, 0);
    }
    if (m_Records && In(kInMonoMix)) AddNode(35, &KSNODETYPE_VOLUME, &KSAUDFNAME_MONO_MIX_VOLUME, kVol, 0);
    if (m_Records) {
        AddNode(kNodeRecordSel, &KSNODETYPE_MUX, &KSAUDFNAME_RECORDING_SOURCE, kMux, 0, LONG(Setting(L"RecordSelL", 1)));
    }
    AddNode(kSum, &KSNODETYPE_SUM, NULL, kNoTable, -1);
    AddNode(20, &KSNODETYPE_VOLUME, &KSAUDFNAME_MASTER_VOLUME, kVol, 1);
    AddNode(21, &KSNODETYPE_MUTE, &KSAUDFNAME_MASTER_MUTE, kMute, 1);
    if (Ctl(kCtlLoudness)) AddNode(22, &KSNODETYPE_LOUDNESS, &kNameMasterLoudness, kSwitch, 1);
    if (In(kInSpdifOut)) {
        AddNode(70, &KSNODETYPE_MUTE, NULL, kMute, -1);
        if (m_OsLevel != 1) AddNode(71, &KSNODETYPE_MUX, NULL, kNoTable, -1);
    }
    m_Builder.EndNodes();
    if (In(kInSpdifOut)) {
        NodeBinding binding;
        IDspObject *held;
        BindingFor(0, &binding, &held);
        m_Builder.AddControlOnlyNode(58, &binding, 0);
        m_Builder.AddControlOnlyNode(62, &binding, 0);
        if (held != NULL) held->Release();
    }
}

void CTopologyBuild::Connections() {
    m_Builder.BeginConnections();
    Link(FilterPin(kPinKindWaveOutBridge), NodeIn(kSum, 1));
    for (const MixedInput &row : kMixedInputs) {
        if (!In(row.Input)) continue;
        ConnectionEnd from = FilterPin(row.PinKind);
        if (row.Input == kInMic) {
            // pin [-> MicSel] [-> MicBoost] -> MicVol -> MicMute -> sum
            Through(&from, 12);
            Through(&from, 10);
        }
        if (!Ctl(row.PlaybackControl)) continue;
        Link(from, NodeIn(row.Volume));
        Link(NodeOut(row.Volume), NodeIn(row.Mute));
        Link(NodeOut(row.Mute), NodeIn(kSum, row.SumInput));
    }
    if (In(kInPcBeep)) {
        Link(FilterPin(kPinKindPcBeep), NodeIn(13));
        Link(NodeOut(13), NodeIn(14));
        Link(NodeOut(14), NodeIn(kSum, 13));
    }
    if (In(kInSpdifOut)) {
        Link(FilterPin(kPinKindSpdifRenderBridge), NodeIn(70));
        if (Has(71)) {
            Link(NodeOut(70), NodeIn(71));
            Link(NodeOut(71), FilterPin(kPinKindSpdifOut));
        } else {
            Link(NodeOut(70), FilterPin(kPinKindSpdifOut));
        }
    }
    // sum -> master volume -> master mute [-> loudness] -> line out
    Link(NodeOut(kSum), NodeIn(20));
    Link(NodeOut(20), NodeIn(21));
    if (Has(22)) {
        Link(NodeOut(21), NodeIn(22));
        Link(NodeOut(22), FilterPin(kPinKindLineOut));
    } else {
        Link(NodeOut(21), FilterPin(kPinKindLineOut));
    }
    if (!m_Records) {
        m_Builder.EndConnections();
        return;
    }

    Link(FilterPin(kPinKindWaveOutBridge), NodeIn(31));
    Link(NodeOut(31), NodeIn(kNodeRecordSel, 8));
    for (const MixedInput &row : kMixedInputs) {
        if (!In(row.Input)) continue;
        const bool playback = Ctl(row.PlaybackControl);
        const bool mic = row.Input == kInMic;
        if (mic && !playback && !Ctl(row.RecordControl)) continue;
        const ULONG record = Has(row.RecordVolume) ? row.RecordVolume : row.Placeholder;
        if (!Has(record)) continue;
        // The microphone's record chain starts at its boost (MicSel is not part of it).
        const ConnectionEnd source = mic && Has(10) ? NodeOut(10) : FilterPin(row.PinKind);
        if (playback) {
            // With a playback chain the record volume taps the input; the placeholder the volume.
            Link(record == row.RecordVolume ? source : NodeOut(row.Volume), NodeIn(record));
        } else {
            Link(source, NodeIn(row.Monitor));
            Link(NodeOut(row.Monitor), NodeIn(record));
        }
        Link(NodeOut(record), NodeIn(kNodeRecordSel, row.MuxInput));
    }
    if (Has(33)) {
        Link(FilterPin(kPinKindAltIn), NodeIn(33));
        Link(NodeOut(33), NodeIn(kNodeRecordSel, 10));
    }
    if (Has(50)) {
        ConnectionEnd from = FilterPin(kPinKindFrontMicrophone);
        Through(&from, 11);
        Link(from, NodeIn(50));
        Link(NodeOut(50), NodeIn(34));
        Link(NodeOut(34), NodeIn(kNodeRecordSel, 11));
    }
    if (Has(69)) {
        Link(FilterPin(kPinKindSpdifIn), NodeIn(69));
        Link(NodeOut(69), NodeIn(64));
        ConnectionEnd from = NodeOut(64);
        Through(&from, 67);
        Through(&from, 48);
        Link(from, NodeIn(kNodeRecordSel, 7));
    }
    if (Has(32)) {
        Link(FilterPin(kPinKindStereoMix), NodeIn(32));
        Link(NodeOut(32), NodeIn(kNodeRecordSel, 9));
    }
    if (Has(35)) {
        Link(FilterPin(kPinKindMonoMix), NodeIn(35));
        Link(NodeOut(35), NodeIn(kNodeRecordSel, 12));
    }
    Link(NodeOut(kNodeRecordSel), FilterPin(kPinKindCaptureBridge));
    m_Builder.EndConnections();
}

NTSTATUS CTopologyBuild::Run() {
    m_Builder.Begin(&kControlPropertyAutomationTable);
    Pins();
    Nodes();
    Connections();
    return m_Builder.Finish();
}

}  // namespace

NTSTATUS CAnalogMiniport::BuildTopology() {
    PAGED_CODE();
    const CTopologyBuild::Inputs inputs = {
        &m_Filters.Topology, m_AdapterBoard, m_DeviceObject, &m_CardCaps, m_StereoMixMonitorEnabled, m_OsLevel};
    CTopologyBuild build(inputs);
    return build.Run();
}

STDMETHODIMP_(NTSTATUS) CAnalogMiniport::Init(PUNKNOWN UnknownAdapter, PRESOURCELIST, PPORTTOPOLOGY Port) {
    PAGED_CODE();
    NTSTATUS ntStatus = STATUS_SUCCESS;
    if (UnknownAdapter == NULL || Port == NULL) return STATUS_INVALID_PARAMETER;

    m_Filters.OpenTopology(Port);
    m_SavedRecordSource = -1;
    m_MonitorMode = 2;

    ntStatus = TakeAdapterFaces(UnknownAdapter, &m_AdapterCommon, &m_AdapterBoard);
    if (!NT_SUCCESS(ntStatus)) goto Done;
    m_DeviceObject = m_AdapterCommon->GetDeviceObject();

    {
        ULONG stereoMix = 0;
        AccessSettingsBinary(m_DeviceObject, kSettingsRead, &stereoMix, sizeof(stereoMix), L"ZindelSupportStereoMix");
        m_StereoMixMonitorEnabled = stereoMix != 0;
    }
    m_AdapterBoard->GetCardCapabilities(0, &m_CardCaps);
    m_OsLevel = GetOsVersionLevel();

    ntStatus = BuildTopology();
    if (!NT_SUCCESS(ntStatus)) goto Done;

    {
        ULONG hide = 0;
        AccessSettingsBinary(m_DeviceObject, kSettingsRead, &hide, sizeof(hide), L"HideCenterBass");
        m_HideCenterBass = hide != 0;
    }
    m_BookkeepingWords[0] = -1;
    m_BookkeepingWords[1] = -1;
    m_Filters.TopologyReady = TRUE;

Done:
    if (!NT_SUCCESS(ntStatus)) {
        DropAdapterFaces(&m_AdapterCommon, &m_AdapterBoard);
        m_Filters.CloseTopology();
    }
    return ntStatus;
}

void CAnalogMiniport::SignalControlChange(ULONG KsNode) {
    PAGED_CODE();
    if (m_Filters.TopologyPort == NULL) return;
    // A PortCls that predates port events has no IPortEvents: its clients poll.
    PPORTEVENTS events = NULL;
    if (!NT_SUCCESS(m_Filters.TopologyPort->QueryInterface(IID_IPortEvents, reinterpret_cast<PVOID *>(&events))) ||
        events == NULL)
        return;
    events->GenerateEventList(const_cast<GUID *>(&KSEVENTSETID_AudioControlChange), KSEVENT_CONTROL_CHANGE, FALSE, 0,
                              TRUE, KsNode);
    events->Release();
}

NTSTATUS CAnalogMiniport::FindControlNodeByKsNode(LONG KsNode, CControlNode **Node) {
    *Node = NULL;
    if (m_Filters.Topology.ControlNodes == NULL) return STATUS_INVALID_PARAMETER;
    return m_Filters.Topology.ControlNodes->FindNodeByKsNode(KsNode, Node);
}

ULONG CAnalogMiniport::TopologyNodeCount() const {
    return m_Filters.Topology.Descriptor != NULL ? m_Filters.Topology.Descriptor->NodeCount : 0;
}
