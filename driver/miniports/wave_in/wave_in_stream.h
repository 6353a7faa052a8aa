// The wave-in device's data path: the loopback buffer (CTimedCopyBuffer, loopback_buffer.cpp) that
// the analog engine's output stream feeds through IRenderMonitor and that produces 48 kHz silence
// on the periodic timer while nothing plays; the capture stream (CWaveInStream) that consumes it
// with the wave-in recording level; and the node-value objects that carry that level from the
// wave-in topology's control nodes into the miniport's level record (wave_in_stream.cpp).
#pragma once
#include <mmreg.h>
#include <portcls.h>

#include "driver_interfaces.h"
#include "dsp_object.h"
#include "pool_tags.h"
#include "render_pump_interfaces.h"

const ULONG kTimedCopyBufferPoolTag = KlevraPoolTag("SkAg");
const ULONG kWaveInStreamPoolTag = KlevraPoolTag("PcNw");
const ULONG kWaveInStreamBufferPoolTag = KlevraPoolTag("WiSt");
const ULONG kWaveInNodeValuePoolTag = KlevraPoolTag("WiWg");

// The loopback buffer's staging block (one block after the reduction to two channels), its
// silence ring and its consumer slots.
const ULONG kTimedCopyStagingBytes = 0x10000;
const ULONG kTimedCopySilenceBytes = 8192;
const ULONG kTimedCopyConsumerSlots = 32;

// Control ids of the wave-in recording level and mute.

// The recording level the wave-in topology sets and every wave-in stream applies.
struct WaveInLevelRecord {
    float Gain[2];
    ULONG Mute[2];
};

// The loopback buffer, initialised, as its IRenderMonitor (one reference). Mutex: the analog
// miniport's configuration mutex, which the buffer shares with the render path.
NTSTATUS CreateTimedCopyBuffer(PRENDERMONITOR *Monitor, PDEVICE_OBJECT DeviceObject, PKMUTEX Mutex);

// What the wave-in miniport hands its new capture stream.
struct WaveInStreamRequest {
    IMiniportInternal *Miniport;
    PPORTWAVECYCLIC Port;
    PSERVICEGROUP ServiceGroup;
    BOOLEAN Capture;
    PKSDATAFORMAT DataFormat;
    PDEVICE_OBJECT DeviceObject;
    PKMUTEX Mutex;
    PRENDERMONITOR Loopback;
    WaveInLevelRecord *Levels;
    PUCHAR CaptureTaken;
    PUNKNOWN OuterUnknown;
    POOL_TYPE PoolType;
};

// The stream, initialised and registered with the loopback buffer, and its DMA channel (each one
// reference). A failed Init leaves nothing behind and *CaptureTaken clear.
NTSTATUS CreateWaveInStream(const WaveInStreamRequest *Request, PMINIPORTWAVECYCLICSTREAM *Stream,
                            PDMACHANNEL *DmaChannel);

// A listener of control node 31 (Target: the two gains) or 57 (Target: the two mute flags).
NTSTATUS CreateNodeValueObject(IDspObject **Object, ULONG ControlId, PVOID Target);
