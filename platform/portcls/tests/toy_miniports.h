// A toy topology and wave-cyclic miniport pair, the way an adapter driver writes them, with a
// stream that behaves like a card's DMA engine: its position follows the virtual clock and it
// reads (render) or writes (capture) its buffer through the machine's physical memory.
#pragma once
#include <portcls.h>

#include <cstdint>
#include <vector>

namespace toy {

// Objects of the toy driver still alive (miniports and streams).
extern int g_live;

// The last request a toy property handler saw, copied field by field.
struct SeenRequest {
    int calls = 0;
    PUNKNOWN majorTarget = nullptr;
    PUNKNOWN minorTarget = nullptr;
    ULONG node = 0;
    const PCPROPERTY_ITEM *item = nullptr;
    ULONG verb = 0;
    ULONG instanceSize = 0;
    LONG channel = 0;
    ULONG valueSize = 0;
    PVOID value = nullptr;
    PIRP irp = nullptr;
};
extern SeenRequest g_seen;

// Topology filter: pin 0 bridge from the wave filter, pin 1 line out, pin 2 bridge to the wave
// filter's capture pin; node 0 volume (get, set, basic support), node 1 mute (get only).
constexpr ULONG kTopoPinFromWave = 0;
constexpr ULONG kTopoPinLineOut = 1;
constexpr ULONG kTopoPinToCapture = 2;
extern const PCPROPERTY_ITEM kVolumeItems[];
extern const PCPROPERTY_ITEM kMuteItems[];

// Wave filter: pin 0 render (sink, in), pin 1 bridge out, pin 2 capture (sink, out), pin 3 bridge in.
constexpr ULONG kWavePinRender = 0;
constexpr ULONG kWavePinBridgeOut = 1;
constexpr ULONG kWavePinCapture = 2;
constexpr ULONG kWavePinBridgeIn = 3;
constexpr ULONG kDmaBufferBytes = 4800;

class Stream;

// Creates the miniports (one reference each).
NTSTATUS NewTopology(PUNKNOWN *out);
NTSTATUS NewWave(PUNKNOWN *out);

// What the stream sees and does, reachable from the IMiniportWaveCyclicStream the stack holds.
struct StreamRecord {
    std::vector<KSSTATE> states;
    std::vector<BYTE> played;  // what the engine read from the buffer, in order (render)
    uint16_t nextCaptureWord = 0;  // capture writes 16-bit words 0, 1, 2, ... into the buffer
    ULONGLONG capturedBytes = 0;
    bool interruptEveryPeriod = false;
};
StreamRecord *RecordOf(IMiniportWaveCyclicStream *stream);
// The stream the wave miniport made last (no reference).
extern IMiniportWaveCyclicStream *g_lastStream;

}  // namespace toy
