// CAnalogMiniport: the card's analog device. One object serves the topology port ("AA_Topology")
// and the wave-cyclic port ("AA_Wave"); it owns the effects filter that renders every PCM stream,
// the device's two service groups, the topology's control nodes and the effect-parameter objects,
// and offers IMiniportInternal and IMiniportHookControl to the rest of the driver.
//
// The class is visible to the driver's pieces that work on its fields (property handlers, render
// pump, streams, record mixer); everything else goes through the interfaces. Pieces that live
// elsewhere are reached through g_AnalogMiniportComponents (analog_miniport_components.h).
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
#include "pool_tags.h"

const ULONG kAnalogMiniportPoolTag = KlevraPoolTag("PcCr");
const ULONG kWavePoolTag = KlevraPoolTag("WAVE");
const ULONG kNewStreamPoolTag = KlevraPoolTag("PcNw");
const ULONG kRenderStreamPoolTag = KlevraPoolTag("NewS");

DEFINE_GUID(IID_IMiniportHookControl, 0x5BF4BE97, 0xF569, 0x4D4F, 0x80, 0x45, 0xFD, 0x2C, 0xE2, 0xCC, 0x8E, 0x55);

// What the hook support, the effect-parameter objects and the converter path ask of the analog
// device, in slot order.
class IMiniportHookControl : public IUnknown {
public:
    // Applies the current mix format to a started engine, under the miniport's mutex.
    virtual NTSTATUS ReconfigureEngine() = 0;
    // The same, with the input monitor of the record source switched off around it.
    virtual NTSTATUS ReconfigureWithMonitor() = 0;
    virtual NTSTATUS RestartInputMonitor() = 0;
    // The mutex that serialises engine configuration; the other miniports take it too.
    virtual PKMUTEX GetMutex() = 0;
    virtual NTSTATUS CopyCardCapabilities(CardCapabilities *Capabilities) = 0;
    // Kind 1: the vocal-effect parameter object, referenced.
    virtual NTSTATUS GetParameterObject(ULONG Kind, IDspObject **Object) = 0;
    virtual NTSTATUS SetRecordOverride(BOOLEAN Enable, PWAVEFORMATEX Format) = 0;
    virtual NTSTATUS TrackHookStream(BOOLEAN Add, PWAVEFORMATEX Format) = 0;
    virtual NTSTATUS SetMonitorMode(LONG Mode) = 0;
};
typedef IMiniportHookControl *PMINIPORTHOOKCONTROL;

// Roles of the wave filter's pins and nodes (their kind-map kinds).
enum WavePinKind : ULONG {
    WavePinCapture = 0,
    WavePinCaptureBridge = 1,
    WavePinRender = 2,        // the DirectSound render pin
    WavePinRenderBridge = 3,
    WavePinSpdifRender = 4,
    WavePinSpdifBridge = 5,
};
enum WaveNodeKind : ULONG {
    WaveNodeAdc = 0,
    WaveNodeStreamVolume = 1,
    WaveNode3D = 2,
    WaveNodeSupermix = 3,
    WaveNodeMixVolume = 4,
    WaveNodeSrc = 5,
    WaveNodeSum = 6,
    WaveNodeDac = 7,
    WaveNodeSpdif = 8,
};

// One property id routed to an effect-parameter object (RegisterHandler with a non-zero flag).
struct HandlerEntry {
    ULONG propertyId;
    IDspObject *object;  // one reference held
    HandlerEntry *next;
};

// The S/PDIF output record as control item 2 returns it.
struct SpdifOutputRecord {
    UCHAR bytes[12];
};

// The speaker settings record of the control items: 12 bytes.
struct SpeakerSettingsRecord {
    LONG listenerMode;
    LONG speakerConfig;
    UCHAR centreLfeExchange;
    UCHAR frontRearExchange;
    UCHAR reserved;
    UCHAR headphonesAsRear;
};
static_assert(sizeof(SpeakerSettingsRecord) == 12, "speaker settings record is 12 bytes");

// The effect-parameter objects the wave Init creates.
enum AnalogParameterObject : ULONG {
    ParamChannelVolume = 0,
    ParamNeo,
    ParamBassManagement,
    ParamMicEffect,
    ParamVocalEffect,
    ParamCalvira,
    ParamEchoCancel,
    ParamObjectCount,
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
    ~CAnalogMiniport() override;

    // IMiniport (both ports)
    NTSTATUS GetDescription(PPCFILTER_DESCRIPTOR *Description) override;
    NTSTATUS DataRangeIntersection(ULONG PinId, PKSDATARANGE ClientRange, PKSDATARANGE MyRange,
                                   ULONG OutputBufferLength, PVOID ResultantFormat,
                                   PULONG ResultantFormatLength) override;
    // IMiniportTopology (analog_topology.cpp)
    NTSTATUS Init(PUNKNOWN UnknownAdapter, PRESOURCELIST ResourceList, PPORTTOPOLOGY Port) override;
    // IMiniportWaveCyclic
    NTSTATUS Init(PUNKNOWN UnknownAdapter, PRESOURCELIST ResourceList, PPORTWAVECYCLIC Port) override;
    NTSTATUS NewStream(PMINIPORTWAVECYCLICSTREAM *Stream, PUNKNOWN OuterUnknown, POOL_TYPE PoolType, ULONG Pin,
                       BOOLEAN Capture, PKSDATAFORMAT DataFormat, PDMACHANNEL *DmaChannel,
                       PSERVICEGROUP *ServiceGroup) override;

    // IMiniportInternal
    NTSTATUS GetPinConnections(LONG *WaveRender, LONG *WaveCapture, LONG *WaveSecondOutput,
                               LONG *TopologyFromRender, LONG *TopologyToCapture,
                               LONG *TopologyFromSecondOutput) override;
    NTSTATUS RegisterHandler(ULONG Id, IDspObject *Object, ULONG Flag) override;
    NTSTATUS GetEffectsFilter(IEffectsFilter **Filter) override;
    NTSTATUS ValidateFormat(BOOLEAN Capture, PKSDATAFORMAT Format, PWAVEFORMATEX *WaveFormat) override;
    NTSTATUS PostStart() override;
    NTSTATUS NewInternalStream(PUNKNOWN *Stream, PDMACHANNEL *DmaChannel, PSERVICEGROUP *ServiceGroup,
                               PWAVEFORMATEX Format, BOOLEAN Capture, ULONG_PTR A, ULONG_PTR B) override;
    NTSTATUS NotifyPort(PSERVICEGROUP ServiceGroup) override;
    NTSTATUS GetSubdeviceNames(PWSTR WaveName, PWSTR TopologyName) override;
    NTSTATUS GetStreamState(ULONG *PcmStreams, ULONG *CaptureOpen, ULONG *HardwareChannel) override;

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

    // IPowerNotify
    void PowerChangeNotify(POWER_STATE PowerState) override;

    // The wave filter's builder (analog_wave_filter.cpp).
    NTSTATUS BuildWaveDescriptor();
    NTSTATUS BuildWavePins();
    NTSTATUS BuildWaveNodes();
    NTSTATUS BuildWaveConnections();

    // The topology filter's builder (analog_topology.cpp).
    NTSTATUS BuildTopology();

    // The effect-parameter object that serves a property id (the latest registered first), NULL
    // when none; no reference added.
    IDspObject *FindHandler(ULONG PropertyId);
    // The control node of an id in the topology's list, NULL when there is none.
    CControlNode *FindControlNode(ULONG ControlId);
    // The device object that names the settings key.
    PDEVICE_OBJECT DeviceObject() const { return deviceObject; }

    // ---- Fields. Other pieces of the analog device read and change them as their owners say.

    // Topology (analog_topology.cpp).
    PPORTTOPOLOGY topologyPort;
    FilterBlocks topology;  // descriptor, blocks, pin-kind map, control-node list
    LONG savedRecordSource;  // -1: none saved
    LONG bookkeepingWords[2];

    SpdifOutputRecord spdifOutput;
    ULONG outputRate;        // "OutputFormat"
    ULONG reservedItem105;

    PADAPTERBOARD adapterBoard;
    PADAPTERCOMMON adapterCommon;
    PPORTWAVECYCLIC port;
    PDEVICE_OBJECT deviceObject;

    // Wave filter (analog_wave_filter.cpp): descriptor, arrays, pin- and node-kind maps.
    FilterBlocks wave;

    HandlerEntry *handlerList;
    BOOLEAN captureOpen;
    BOOLEAN noSpeakerPosition;
    BOOLEAN no3D;
    BOOLEAN directToDac;
    UCHAR eaxSupport;
    LONG hookStreamCount;
    WAVEFORMATEX hookStreamFormat;
    UCHAR disableWexalSpk;
    UCHAR disableCommSpk;
    KMUTEX mutex;
    ULONG powerState;
    ULONG initStatusCode;
    ULONG runningStreamCount;  // changed under mutex
    LONG osLevel;
    PUNKNOWN inputMonitor;

    // The render pump: the effects filter's host; NULL while that piece is not built in.
    PRENDERPUMP renderPump;
    PEFFECTSFILTER effectsFilter;
    IGlobalReverb *globalReverbInterface;
    IFilterOption *filterOption;
    IEqualizer *equalizer;
    IVirtualSpeakerPosition *virtualSpeakerPosition;
    IKaraoke *karaoke;
    IMatrixDecoder *matrixDecoder;
    IHeadphoneVirtualizer *headphoneVirtualizer;
    ISpeakerVirtualizer *speakerVirtualizer;
    LONG globalReverb;
    LONG roomSize;

    PSERVICEGROUP serviceGroup1;  // PCM render streams
    PSERVICEGROUP serviceGroup2;  // capture and hardware streams

    SpeakerSettingsRecord speakerSettings;

    PUNKNOWN streamNode;   // the analog output node's IStreamNode
    PUNKNOWN recordMixer;  // IRecordMixer
    PUNKNOWN playbackTap;  // left here by the record mixer's initialisation
    CardCapabilities cardCaps;

    IDspObject *parameterObjects[ParamObjectCount];
    LONG monitorMode;
    UCHAR echoCancelRecord[40];
    BOOLEAN echoCancelledInput;

    PVOID asioManager;
    PVOID controlRouter;

    volatile LONG pcmStreamTypeCount;   // interlocked by the render streams
    volatile LONG otherStreamCount;     // interlocked by the render streams
    ULONG hardwareChannelInUse;

    BOOLEAN compressedOutputDisabled;
    BOOLEAN waveReady;
    BOOLEAN waveDescriptorGiven;
    BOOLEAN topologyReady;
    BOOLEAN topologyDescriptorGiven;
    BOOLEAN dumpForSource9;
    BOOLEAN stereoMixMonitorEnabled;
    BOOLEAN hideCenterBass;
    ULONG hardwareStreamContext;  // silence flag of the hardware streams; nothing sets it
    BOOLEAN engineStarted;
    BOOLEAN outputStreamOpen;

    // ---- Accessors of the private control property set (added by that piece).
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

        CAnalogMiniport *miniport;
    };
    ControlPropertyState control;
    CControlHost controlHost;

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
    // globalReverb and roomSize to IGlobalReverb, under the mutex.
    void ApplyReverb();
    // The first PCM stream starts the engine; every stream counts.
    NTSTATUS OpenEffectsEngine();
    // Entries of g_AnalogMiniportComponents.
    static NTSTATUS LoadEffectSettingsEntry(CAnalogMiniport *Miniport);
    static NTSTATUS OpenEffectsEngineEntry(CAnalogMiniport *Miniport);
    static NTSTATUS GetMixFormatEntry(CAnalogMiniport *Miniport, WAVEFORMATEXTENSIBLE *Format);
    // ---- End of the accessors.

private:
    void ReleaseWaveInit();
    NTSTATUS SetupControlChannels(PDEVICE_OBJECT DeviceObject);
    void CreateParameterObjects();
    ULONG StreamTypeFor(const WAVEFORMATEX *Format) const;
};

// The create function of g_DriverComponents: the object's non-delegating unknown, one reference.
NTSTATUS CreateAnalogMiniport(PUNKNOWN *Unknown, REFCLSID ClassId, PUNKNOWN UnknownOuter, POOL_TYPE PoolType);
