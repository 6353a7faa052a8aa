// CAnalogMiniport: the card's analog device. One object serves the topology port ("AA_Topology")
// and the wave-cyclic port ("AA_Wave"); it owns the effects filter that renders every PCM stream,
// the device's two service groups, the topology's control kNodes and the effect-parameter objects,
// and offers IMiniportInternal and IMiniportHookControl to the rest of the driver.
//
// The driver's other pieces reach it through its interfaces and the methods below; it makes the
// pieces that live elsewhere (render pump, output node, streams, record mixer, control router) by
// calling them directly.
#pragma once
#include <ksmedia.h>
#include <portcls.h>
#include <stdunk.h>

#include "adapter_interfaces.h"
#include "control_property.h"
#include "driver_interfaces.h"
#include "dsp_object.h"
#include "effects_filter_interfaces.h"
#include "filter_builder.h"
#include "miniport_interfaces.h"
#include "registered_handlers.h"
#include "pool_tags.h"

const ULONG kAnalogMiniportPoolTag = KlevraPoolTag("PcCr");
const ULONG kWavePoolTag = KlevraPoolTag("WAVE");
const ULONG kNewStreamPoolTag = KlevraPoolTag("PcNw");
const ULONG kRenderStreamPoolTag = KlevraPoolTag("NewS");

struct AnalogStreamRequest;
class IStream3D;

// Roles of the wave filter's pins and kNodes (their kind-map kinds).
enum WavePinKind : ULONG {
    kWavePinCapture = 0,
    kWavePinCaptureBridge = 1,
    kWavePinRender = 2,  // the DirectSound render pin
    kWavePinRenderBridge = 3,
    kWavePinSpdifRender = 4,
    kWavePinSpdifBridge = 5,
};
enum WaveNodeKind : ULONG {
    kWaveNodeAdc = 0,
    kWaveNodeStreamVolume = 1,
    kWaveNode3D = 2,
    kWaveNodeSupermix = 3,
    kWaveNodeMixVolume = 4,
    kWaveNodeSrc = 5,
    kWaveNodeSum = 6,
    kWaveNodeDac = 7,
    kWaveNodeSpdif = 8,
};

// The S/PDIF output record as control item 2 returns it.
struct SpdifOutputRecord {
    UCHAR Bytes[12];
};

// The speaker settings record of the control items: 12 bytes.
struct SpeakerSettingsRecord {
    LONG ListenerMode;
    LONG SpeakerConfig;
    UCHAR CentreLfeExchange;
    UCHAR FrontRearExchange;
    UCHAR Reserved;
    UCHAR HeadphonesAsRear;
};
static_assert(sizeof(SpeakerSettingsRecord) == 12, "speaker settings record is 12 bytes");

// The effect-parameter objects the wave Init creates.
enum AnalogParameterObject : ULONG {
    kParamChannelVolume = 0,
    kParamNeo,
    kParamBassManagement,
    kParamMicEffect,
    kParamVocalEffect,
    kParamCalvira,
    kParamEchoCancel,
    kParamObjectCount,
};

class CAnalogMiniport : public IMiniportWaveCyclic,
                        public IMiniportTopology,
                        public IMiniportInternal,
                        public IMiniportHookControl,
                        public IPowerNotify,
                        public CUnknown {
public:
    DECLARE_STD_UNKNOWN();
    explicit CAnalogMiniport(PUNKNOWN UnknownOuter);
    // CreateAnalogMiniport: the object with its render pump.
    static NTSTATUS Create(PUNKNOWN *Unknown, PUNKNOWN UnknownOuter, POOL_TYPE PoolType);
    ~CAnalogMiniport() override;

    // IMiniport, IMiniportTopology (the topology Init in analog_topology.cpp), IMiniportWaveCyclic,
    // IMiniportInternal, IPowerNotify
    DECLARE_WAVE_MINIPORT_METHODS();
    NTSTATUS GetStreamState(ULONG *PcmStreams, ULONG *CaptureOpen, ULONG *HardwareChannel) override;
    NTSTATUS ReapplyRecordSource() override;

    // IMiniportHookControl
    NTSTATUS ReconfigureEngine() override;
    NTSTATUS ReconfigureWithMonitor() override;
    NTSTATUS RestartInputMonitor() override;
    PKMUTEX GetMutex() override;
    NTSTATUS CopyCardCapabilities(CardCapabilities *Capabilities) override;
    NTSTATUS GetParameterObject(ULONG Kind, IDspObject **Object) override;
    NTSTATUS SetRecordOverride(BOOLEAN Enable, PWAVEFORMATEX Format) override;
    NTSTATUS TrackHookStream(BOOLEAN Add, PWAVEFORMATEX Format) override;
    NTSTATUS SetMonitorMode(LONG Mode) override;

    // The wave filter's builder (analog_wave_filter.cpp).
    NTSTATUS BuildWaveDescriptor();
    NTSTATUS BuildWavePins();
    NTSTATUS BuildWaveNodes();
    NTSTATUS BuildWaveConnections();

    // The topology filter's builder (analog_topology.cpp).
    NTSTATUS BuildTopology();

    // The wave filter's node property handlers (analog_wave_properties.cpp), PASSIVE_LEVEL. A
    // request sent to a pin instance carries its stream as MinorTarget; one sent to the filter
    // answers from the miniport's own values.
    static NTSTATUS PropertyHandlerVolume(PPCPROPERTY_REQUEST Request);
    static NTSTATUS PropertyHandlerSamplingRate(PPCPROPERTY_REQUEST Request);
    static NTSTATUS PropertyHandlerSpeakerConfig(PPCPROPERTY_REQUEST Request);
    static NTSTATUS PropertyHandlerNodeEnable(PPCPROPERTY_REQUEST Request);
    static NTSTATUS PropertyHandlerDs3dBuffer(PPCPROPERTY_REQUEST Request);
    static NTSTATUS PropertyHandlerDs3dListener(PPCPROPERTY_REQUEST Request);
    static NTSTATUS PropertyHandlerForwarded(PPCPROPERTY_REQUEST Request);
    static NTSTATUS PropertyHandlerEaxSupport(PPCPROPERTY_REQUEST Request);
    // The analog miniport behind a request to its filters or to the topology's nodes, whose tables
    // only it carries; NULL for any other target.
    static CAnalogMiniport *FromRequest(PPCPROPERTY_REQUEST Request);

    // The effect-parameter object that serves a property id (the latest registered first), NULL
    // when none; no reference added.
    IDspObject *FindHandler(ULONG PropertyId);
    // The control node of an id in the topology's list, NULL when there is none.
    CControlNode *FindControlNode(ULONG ControlId);
    // The device object that names the settings key.
    PDEVICE_OBJECT DeviceObject() const { return m_DeviceObject; }

    // The control items' values and the miniport's side of them (analog_effect_settings.cpp).
    class CControlHost : public IControlPropertyHost {
    public:
        STDMETHODIMP_(NTSTATUS) QueryInterface(REFIID Iid, PVOID *Object) override;
        STDMETHODIMP_(ULONG) AddRef() override;
        STDMETHODIMP_(ULONG) Release() override;
        ControlPropertyState *GetControlState() override;
        IAdapterCommon *GetControlAdapter() override;
        IAdapterBoard *GetControlBoard() override;
        IEffectsFilter *GetControlFilter() override;
        PUNKNOWN GetEffectInterface(REFIID Iid) override;
        IDspObject *FindRegisteredHandler(ULONG Id) override;
        void GetStreamState(ControlStreamState *State) override;
        NTSTATUS ReconfigureEngine() override;
        NTSTATUS ReconfigureWithMonitor() override;
        NTSTATUS RestartInputMonitor() override;
        NTSTATUS GetControlValue(ULONG ControlId, LONG *Value) override;
        NTSTATUS SetControlValue(ULONG ControlId, LONG Value) override;
        void NotifyDigitalOutputOff(BOOLEAN Off) override;
        NTSTATUS SetWaveLineLevels(const ULONG Levels[2], const ULONG Mutes[2]) override;
        NTSTATUS AccessSpeakerSettings(ULONG Operation, SpeakerSettingsItem *Record) override;
        NTSTATUS AccessReverb(ULONG Operation, LONG *Environment, LONG *RoomSize) override;
        NTSTATUS AccessEqualizer(ULONG Operation, ULONG *Record) override;
        NTSTATUS AccessVirtualSpeakers(ULONG Operation, UCHAR *Record) override;
        NTSTATUS AccessKaraoke(ULONG Operation, ULONG *Record) override;
        NTSTATUS AccessMatrixDecoder(ULONG Operation, ULONG *Record) override;
        NTSTATUS AccessHeadphoneVirtualizer(ULONG Operation, UCHAR *Record) override;
        NTSTATUS AccessSpeakerVirtualizer(ULONG Operation, UCHAR *Record) override;
        NTSTATUS AccessBassManagement(ULONG Operation, ULONG *Record) override;
        NTSTATUS GetOutputStatus(OutputStatusRecord *Record) override;

        explicit CControlHost(CAnalogMiniport *Miniport) : m_Miniport(Miniport) {}

    private:
        CAnalogMiniport *m_Miniport;
    };

    NTSTATUS AccessSpeakerSettings(ULONG Operation, SpeakerSettingsItem *Record);
    NTSTATUS AccessReverb(ULONG Operation, LONG *Environment, LONG *RoomSize);
    NTSTATUS AccessEqualizer(ULONG Operation, ULONG *Record);
    NTSTATUS AccessVirtualSpeakers(ULONG Operation, UCHAR *Record);
    NTSTATUS AccessKaraoke(ULONG Operation, ULONG *Record);
    NTSTATUS AccessMatrixDecoder(ULONG Operation, ULONG *Record);
    NTSTATUS AccessHeadphoneVirtualizer(ULONG Operation, UCHAR *Record);
    NTSTATUS AccessSpeakerVirtualizer(ULONG Operation, UCHAR *Record);
    NTSTATUS AccessBassManagement(ULONG Operation, ULONG *Record);
    NTSTATUS GetOutputStatus(OutputStatusRecord *Record);
    // Reads every persisted effect setting and applies it (once, at the wave Init).
    void LoadEffectSettings();
    void LoadVirtualSpeakerSettings();
    void LoadKaraokeSettings();
    // m_GlobalReverb and m_RoomSize to IGlobalReverb, under the mutex.
    void ApplyReverb();
    // The first PCM stream starts the engine; every stream counts (analog_effects_engine.cpp).
    NTSTATUS OpenEffectsEngine();
    // The engine's mix format, and the speaker configuration it is rendered for (SpeakerConfig may
    // be NULL).
    NTSTATUS GetEngineMixFormat(WAVEFORMATEXTENSIBLE *Format, LONG *SpeakerConfig);
    // The hardware (pass-through) stream, on the miniport's single-use counter and silence word.
    static NTSTATUS CreateHardwareStream(CAnalogMiniport *Miniport, const AnalogStreamRequest *Request,
                                         PUNKNOWN *Stream, PDMACHANNEL *DmaChannel);

    // The stream node, render pump and effects filter that the render chain and its streams share;
    // no reference added.
    BOOLEAN IsEngineStarted() const { return m_EngineStarted; }
    ULONG RunningStreamCount() const { return m_RunningStreamCount; }
    PRENDERPUMP RenderPump() const { return m_RenderPump; }
    PEFFECTSFILTER EffectsFilter() const { return m_EffectsFilter; }
    PUNKNOWN StreamNode() const { return m_StreamNode; }
    PUNKNOWN PlaybackTap() const { return m_PlaybackTap; }
    IGlobalReverb *GlobalReverb() const { return m_GlobalReverbInterface; }
    // Written only by the engine output stream.
    BOOLEAN IsOutputStreamOpen() const { return m_OutputStreamOpen; }
    void SetOutputStreamOpen(BOOLEAN Open) { m_OutputStreamOpen = Open; }
    // The wave port's Notify for the PCM render streams. DISPATCH_LEVEL.
    void NotifyRenderStreams() { NotifyPort(m_Filters.RenderServiceGroup); }
    // A render stream comes (Delta 1) or goes (-1), counted as PCM, as other or as both
    // (analog_effects_engine.cpp).
    void CountStream(LONG Delta, BOOLEAN Pcm, BOOLEAN Other);
    // A stream that runs through the engine comes (OpenEffectsEngine counts it, under the mutex)
    // or goes; the last one to go shuts the engine down.
    void CountEngineStream() { ++m_RunningStreamCount; }
    void CloseEngineStream();

    // The topology's control node behind a KS node (analog_topology.cpp); STATUS_INVALID_PARAMETER
    // before the topology is built.
    NTSTATUS FindControlNodeByKsNode(LONG KsNode, CControlNode **Node);
    // Tells the topology port's clients (the Windows mixer) that a node's control changed.
    void SignalControlChange(ULONG KsNode);
    ULONG TopologyNodeCount() const;

    // The record source (analog_record_source.cpp). While a record override holds the
    // multiplexer: TRUE and the choice held back for its end.
    BOOLEAN GetHeldRecordSource(LONG *Source) const;
    // The multiplexer's choice: held back while a record override runs, applied otherwise.
    NTSTATUS ChooseRecordSource(LONG Source);
    // Makes Source the record source (node 23): the playback tap, the echo-cancel switch, the input
    // monitor and the node's listeners follow.
    NTSTATUS SetRecordSource(LONG Source);
    // The monitor switch (control id) of a record source, 0 when the source has none.
    ULONG MonitorSwitchOf(LONG Source);
    // True while a record override holds the multiplexer.
    BOOLEAN IsRecordSourceHeld() const { return m_SavedRecordSource != -1; }

    // The record side (record_mixer.cpp, record_stream.cpp, input_monitor.cpp).
    // The record mixer leaves the playback tap here; one reference passes to the miniport.
    void KeepPlaybackTap(PUNKNOWN Tap) { m_PlaybackTap = Tap; }
    BOOLEAN IsDumpForSource9() const { return m_DumpForSource9; }
    BOOLEAN IsEchoCancelledInput() const { return m_EchoCancelledInput; }
    BOOLEAN IsStereoMixMonitorEnabled() const { return m_StereoMixMonitorEnabled; }
    // The echo canceller's 40-byte parameter record as last read.
    PUCHAR EchoCancelRecord() { return m_EchoCancelRecord; }
    IDspObject *ParameterObject(AnalogParameterObject Which) const { return m_ParameterObjects[Which]; }
    // Node 23's value; -1 without the node.
    LONG RecordSource();
    PUNKNOWN RecordMixer() const { return m_RecordMixer; }
    LONG MonitorMode() const { return m_MonitorMode; }
    // The input monitor's record while it runs.
    PVOID *InputMonitorSlot() { return &m_InputMonitor; }
    // The wave port's Notify for the capture stream. DISPATCH_LEVEL.
    void NotifyCaptureStream() { NotifyPort(m_Filters.CaptureServiceGroup); }
    void CloseCapturePin() { m_CaptureOpen = FALSE; }

    // Where the control router's entries keep what they made (a ControlChannelSet).
    PVOID *ControlChannelsSlot() { return &m_ControlRouter; }
    PVOID *AsioManagerSlot() { return &m_AsioManager; }

    // The miniport as the control property set sees it.
    IControlPropertyHost *ControlPropertyHost() { return &m_ControlHost; }
    // The control items' state.
    const ControlPropertyState *ControlState() const { return &m_Control; }
    // Serves the control items without the ports' Init: the adapter (both faces) and the effects
    // filter with its effect interfaces come from the caller; no reference is taken on Filter.
    void ConnectForControlItems(PADAPTERCOMMON Adapter, PADAPTERBOARD Board, PEFFECTSFILTER Filter);

private:
    void ReleaseWaveInit();
    // The wave filter's node kind of a KS node, -1 when it has none (analog_wave_properties.cpp).
    LONG WaveNodeKindOf(ULONG Node) const;
    // A 3-D node's request passed to the stream's buffer or listener answer; one sent to the
    // filter (no stream) is taken and does nothing.
    static NTSTATUS StreamDs3dRequest(PPCPROPERTY_REQUEST Request,
                                      NTSTATUS (IStream3D::*Answer)(const KSPROPERTY *, const VOID *, PVOID, PULONG));
    NTSTATUS VolumeBasicSupport(PPCPROPERTY_REQUEST Request, LONG Kind);
    NTSTATUS FilterVolume(PPCPROPERTY_REQUEST Request, LONG Kind);
    NTSTATUS SpeakerConfig(PPCPROPERTY_REQUEST Request);
    // Applies a speaker mode through the speaker settings, unless "CutMsSpeaker" holds it back.
    void ApplySpeakerMode(LONG Mode);
    void SignalSpeakerChange();
    NTSTATUS SetupControlChannels(PDEVICE_OBJECT DeviceObject);
    NTSTATUS CreateParameterObjects();
    ULONG StreamTypeFor(const WAVEFORMATEX *Format) const;

    // The topology filter (analog_topology.cpp: its blocks, pin-kind map and control-node list), the
    // wave filter (analog_wave_filter.cpp: its blocks, pin- and node-kind maps), the ports and the
    // service groups (PCM render streams; capture and hardware streams).
    DualPortFilters m_Filters;

    LONG m_SavedRecordSource;  // -1: none saved
    LONG m_BookkeepingWords[2];

    SpdifOutputRecord m_SpdifOutput;
    ULONG m_OutputRate;  // "OutputFormat"
    ULONG m_ReservedItem105;

    PADAPTERBOARD m_AdapterBoard;
    PADAPTERCOMMON m_AdapterCommon;
    PDEVICE_OBJECT m_DeviceObject;

    CRegisteredHandlers m_Handlers{kWavePoolTag};
    BOOLEAN m_CaptureOpen;
    BOOLEAN m_NoSpeakerPosition;
    BOOLEAN m_No3D;
    BOOLEAN m_DirectToDac;
    UCHAR m_EaxSupport;
    LONG m_HookStreamCount;
    WAVEFORMATEX m_HookStreamFormat;
    UCHAR m_DisableWexalSpk;
    UCHAR m_DisableCommSpk;
    KMUTEX m_Mutex;
    ULONG m_PowerState;
    ULONG m_InitStatusCode;
    ULONG m_RunningStreamCount;  // changed under mutex
    LONG m_OsLevel;
    PVOID m_InputMonitor;

    // The render pump: the effects filter's host.
    PRENDERPUMP m_RenderPump;
    PEFFECTSFILTER m_EffectsFilter;
    IGlobalReverb *m_GlobalReverbInterface;
    IFilterOption *m_FilterOption;
    IEqualizer *m_Equalizer;
    IVirtualSpeakerPosition *m_VirtualSpeakerPosition;
    IKaraoke *m_Karaoke;
    IMatrixDecoder *m_MatrixDecoder;
    IHeadphoneVirtualizer *m_HeadphoneVirtualizer;
    ISpeakerVirtualizer *m_SpeakerVirtualizer;
    LONG m_GlobalReverb;
    LONG m_RoomSize;

    SpeakerSettingsRecord m_SpeakerSettings;

    PUNKNOWN m_StreamNode;   // the analog output node's IStreamNode
    PUNKNOWN m_RecordMixer;  // IRecordMixer
    PUNKNOWN m_PlaybackTap;  // left here by the record mixer's initialisation
    CardCapabilities m_CardCaps;

    IDspObject *m_ParameterObjects[kParamObjectCount];
    LONG m_MonitorMode;
    UCHAR m_EchoCancelRecord[40];
    BOOLEAN m_EchoCancelledInput;

    PVOID m_AsioManager;
    PVOID m_ControlRouter;

    volatile LONG m_PcmStreamTypeCount;    // interlocked by the render streams
    volatile LONG m_OtherStreamCount;      // interlocked by the render streams
    volatile LONG m_HardwareChannelInUse;  // interlocked by the hardware streams

    BOOLEAN m_CompressedOutputDisabled;
    BOOLEAN m_DumpForSource9;
    BOOLEAN m_StereoMixMonitorEnabled;
    BOOLEAN m_HideCenterBass;
    ULONG m_HardwareStreamContext;  // silence word of the hardware streams
    BOOLEAN m_EngineStarted;
    BOOLEAN m_OutputStreamOpen;

    ControlPropertyState m_Control;
    CControlHost m_ControlHost;

    // The wave filter's filter-level values: levels (16.16 dB) of the stream-volume and
    // mix-volume nodes per channel, the channel configuration and the speaker geometry.
    LONG m_StreamVolumeLevels[8];
    LONG m_MixVolumeLevels[8];
    ULONG m_ChannelConfig;
    LONG m_SpeakerGeometry;
};

// The driver makes its device with this: the object's non-delegating unknown, one reference.
NTSTATUS CreateAnalogMiniport(PUNKNOWN *Unknown, REFCLSID ClassId, PUNKNOWN UnknownOuter, POOL_TYPE PoolType);
