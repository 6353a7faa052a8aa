// How CAnalogMiniport makes the pieces of the analog device that live in other files: a stream's
// creation request and the makers of streams and effect-parameter objects.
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
