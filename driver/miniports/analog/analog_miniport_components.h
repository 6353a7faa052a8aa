// The pieces of the analog device that CAnalogMiniport reaches through a table: the render pump
// and output node, the PCM and capture streams, the engine start, the record mixer and the control
// router. A test of the miniport alone may leave an entry NULL; the miniport then leaves that step
// out with a debug line, or refuses the request with STATUS_NOT_IMPLEMENTED where the step's
// result is what the caller asked for.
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

    // Streams: PCM render (the render stream) and capture.
    PFN_CREATE_ANALOG_STREAM CreateRenderStream;
    PFN_CREATE_ANALOG_STREAM CreateCaptureStream;
    // Starts the effects engine for a new PCM stream (counts the running streams under the mutex).
    NTSTATUS (*OpenEffectsEngine)(CAnalogMiniport *Miniport);

    // The record mixer (made and initialised; its IRecordMixer as unknown) and its power changes.
    NTSTATUS (*CreateRecordMixer)(CAnalogMiniport *Miniport, PADAPTERCOMMON Adapter, PUNKNOWN *RecordMixer);
    void (*RecordMixerPowerChange)(PUNKNOWN RecordMixer, ULONG State);

    // The control router with its channels, and its release at destruction.
    NTSTATUS (*CreateControlChannels)(CAnalogMiniport *Miniport, PDEVICE_OBJECT DeviceObject);
    void (*ReleaseControlChannels)(CAnalogMiniport *Miniport);
};

// The analog device's table, filled with the driver's own pieces.
extern AnalogMiniportComponents g_AnalogMiniportComponents;
