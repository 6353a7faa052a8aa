// The pieces of the analog device that CAnalogMiniport calls but that are built elsewhere: the
// render pump and output node, the streams, the record mixer and input monitor, the engine
// configuration, the record-source handler, the control router, the ASIO buffer manager and the
// effect-parameter factories. An entry stays NULL until its piece is built into the driver; the
// miniport then leaves that step out with a "klevra: ... not built in" debug line, or refuses the
// request with STATUS_NOT_IMPLEMENTED where the step's result is what the caller asked for.
#pragma once
#include <portcls.h>

#include "adapter_interfaces.h"
#include "dsp_object.h"
#include "effects_filter_interfaces.h"

class CAnalogMiniport;

// A stream's creation: the stream is allocated from PoolType with Tag and aggregated by
// OuterUnknown (may be NULL), initialised, and returned with its DMA channel, one reference each.
// Allocation failure: STATUS_INSUFFICIENT_RESOURCES; an initialisation failure is returned as it
// is with nothing left allocated.
struct AnalogStreamRequest {
    PUNKNOWN OuterUnknown;
    POOL_TYPE PoolType;
    ULONG Tag;
    PWAVEFORMATEX Format;  // the caller's format, valid for the call
    LONG PinKind;          // wave pin kind, -1 for the driver's own streams
    BOOLEAN FirstStream;   // render: no other PCM stream runs through the engine
    ULONG StreamType;      // render: 1, 2 (first 8-channel stream before Vista), 7, 8 ...
    ULONG ChannelKind;     // hardware stream
    ULONG_PTR Option;      // hardware stream
};

typedef NTSTATUS (*PFN_CREATE_ANALOG_STREAM)(CAnalogMiniport *Miniport, const AnalogStreamRequest *Request,
                                             PUNKNOWN *Stream, PDMACHANNEL *DmaChannel);

// An effect-parameter factory: creates the object, loads and applies its settings and registers it
// with Miniport. Argument: field 1 of the card capabilities (channel volume), the sample rate
// (echo canceller), 0 otherwise.
typedef NTSTATUS (*PFN_CREATE_PARAMETER_OBJECT)(IDspObject **Object, PMINIPORTINTERNAL Miniport,
                                                PDEVICE_OBJECT DeviceObject, ULONG Argument);

struct AnalogMiniportComponents {
    // The render pump, made by the constructor; it is the effects filter's host. NULL: the device
    // has no pump, the filter is made without a host and IRenderPump queries fail.
    NTSTATUS (*CreateRenderPump)(CAnalogMiniport *Miniport, PRENDERPUMP *RenderPump);
    // The analog output node (its IStreamNode as unknown) and its power changes (state in/out).
    NTSTATUS (*CreateOutputNode)(CAnalogMiniport *Miniport, PADAPTERCOMMON Adapter, PUNKNOWN *StreamNode);
    void (*OutputNodePowerChange)(PUNKNOWN StreamNode, ULONG *State);

    // Streams: PCM render (the render stream), capture, hardware (S/PDIF) render.
    PFN_CREATE_ANALOG_STREAM CreateRenderStream;
    PFN_CREATE_ANALOG_STREAM CreateCaptureStream;
    PFN_CREATE_ANALOG_STREAM CreateHardwareStream;
    // Starts the effects engine for a new PCM stream (counts the running streams under the mutex).
    NTSTATUS (*OpenEffectsEngine)(CAnalogMiniport *Miniport);
    // Loads and applies the persisted effect settings at the end of the wave Init.
    NTSTATUS (*LoadEffectSettings)(CAnalogMiniport *Miniport);
    // The engine's mix format for ReconfigureEngine, and the speaker configuration it is rendered
    // for (SpeakerConfig may be NULL).
    NTSTATUS (*GetMixFormat)(CAnalogMiniport *Miniport, WAVEFORMATEXTENSIBLE *Format, LONG *SpeakerConfig);

    // The record mixer (made and initialised; its IRecordMixer as unknown) and its power changes.
    NTSTATUS (*CreateRecordMixer)(CAnalogMiniport *Miniport, PADAPTERCOMMON Adapter, PUNKNOWN *RecordMixer);
    void (*RecordMixerPowerChange)(PUNKNOWN RecordMixer, ULONG State);
    // Switches the playback tap that the record mixer left in the miniport.
    void (*SetPlaybackTapActive)(PUNKNOWN PlaybackTap, BOOLEAN Active);
    // Applies a record source (node 23's value) to the hardware, the record mixer and the monitor.
    NTSTATUS (*SetRecordSource)(CAnalogMiniport *Miniport, LONG Source);
    // Brings the input monitor in line with the monitor kNodes; stops and frees it at destruction.
    NTSTATUS (*UpdateInputMonitor)(CAnalogMiniport *Miniport);
    void (*DestroyInputMonitor)(CAnalogMiniport *Miniport);

    // The control router with its channels, and its release at destruction.
    NTSTATUS (*CreateControlChannels)(CAnalogMiniport *Miniport, PDEVICE_OBJECT DeviceObject);
    void (*ReleaseControlChannels)(CAnalogMiniport *Miniport);
    // The ASIO buffer manager, and its release at destruction.
    NTSTATUS (*CreateAsioManager)(CAnalogMiniport *Miniport, PDEVICE_OBJECT DeviceObject, PUNKNOWN UnknownAdapter);
    void (*ReleaseAsioManager)(CAnalogMiniport *Miniport);

    // Effect-parameter factories, by AnalogParameterObject.
    PFN_CREATE_PARAMETER_OBJECT CreateParameterObject[7];

    // Automation tables of the filters: the topology's own (the private control property set),
    // its node tables (volume, mute, switch, multiplexer) and the wave filter's node tables
    // (volume, 3-D, sample rate, DAC). NULL: the filter or node answers no property.
    const PCAUTOMATION_TABLE *ControlPropertyTable;
    const PCAUTOMATION_TABLE *TopologyNodeTables[4];
    const PCAUTOMATION_TABLE *WaveNodeTables[4];
};

enum TopologyNodeTable : ULONG { kTopologyVolumeTable, kTopologyMuteTable, kTopologySwitchTable, kTopologyMuxTable };
enum WaveNodeTable : ULONG { kWaveVolumeTable, kWave3DTable, kWaveSrcTable, kWaveDacTable };

// The analog device's table; the pieces fill their entries as they are built in.
extern AnalogMiniportComponents g_AnalogMiniportComponents;
