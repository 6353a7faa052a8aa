// The analog miniport's render pump: the effects filter's output device. The filter asks it for
// its output stream (the engine output stream, which keeps a ring of rendered PCM and hands it
// to the output node, through an AC-3 or DTS stage in the S/PDIF bitstream modes), and the
// output node's tick asks it for one render period of the filter.
#pragma once
#include "pool_tags.h"
#include "render_pump_interfaces.h"

const ULONG kRenderPumpPoolTag = KlevraPoolTag("WAVE");
const ULONG kEngineOutputStreamPoolTag = KlevraPoolTag("REND");
const ULONG kEngineOutputRingPoolTag = KlevraPoolTag("VRND");

// 512 frames per 11025 Hz of Rate (at least one step): the size of the engine output stream's
// ring and of the output node's DMA buffer.
inline ULONG RenderRingBytes(ULONG FrameBytes, ULONG Rate) {
    const ULONG steps = Rate / 11025;
    return FrameBytes * 512 * (steps == 0 ? 1 : steps);
}

// PASSIVE_LEVEL. The pump of Owner (not referenced; it outlives the pump, which calls its
// ReleaseRenderOwner when it goes; a failed creation leaves Owner to the caller): its IRenderPump with
// one reference. The effects filter takes it as its host interface by IID (IID_IRenderPump).
NTSTATUS NewRenderPump(PRENDERPUMP *Pump, PANALOGRENDEROWNER Owner);
