// The DMA objects of hook sessions. A hooked playback buffer (CHookStreamBase) renders through an
// internal engine stream of its session's miniport whose buffer is the client's ring; a hooked
// DirectSound 3-D buffer (CHookBufferStream) also forwards its 3-D, listener and EAX parameters to
// the engine; a hooked recording (CHookStream) is a consumer of the record mixer that writes what
// the card records into its own ring.
#pragma once
#include <portcls.h>

#include "driver_interfaces.h"
#include "pool_tags.h"
#include "request_interfaces.h"

const ULONG kHookRenderStreamPoolTag = KlevraPoolTag("HukR");
const ULONG kHookBufferStreamPoolTag = KlevraPoolTag("Huk3");
const ULONG kHookCaptureStreamPoolTag = KlevraPoolTag("HukC");

DEFINE_GUID(IID_IHookStreamControl, 0xDE2DE670, 0xF3CB, 0x41DA, 0x94, 0x3C, 0x7D, 0xF9, 0x8A, 0x92, 0xA5, 0x7B);
DEFINE_GUID(IID_IHook3DBuffer, 0xDE2DE671, 0xF3CB, 0x41DA, 0x94, 0x3C, 0x7D, 0xF9, 0x8A, 0x92, 0xA5, 0x7B);

// Volume modes: the buffer's own level, or the Windows mixer's Wave line.
enum HookVolumeMode : ULONG { kHookVolumeBuffer = 0, kHookVolumeLine = 1 };
// The Wave line's full level (no attenuation).
const ULONG kLineFull = 0xFFFF;

// The level and the sampling rate of a hooked playback buffer. Read: the value goes out.
class IHookStreamControl : public IUnknown {
public:
    virtual NTSTATUS Frequency(PULONG Value, BOOLEAN Read) = 0;
    // Buffer mode: one LONG in hundredths of a decibel. Line mode: two ULONGs, left and right,
    // 0 to 0xFFFF.
    virtual NTSTATUS Volume(PVOID Values, BOOLEAN Read, ULONG Mode) = 0;
    virtual NTSTATUS Pan(PLONG Value, BOOLEAN Read) = 0;
    // Line mode only: two ULONGs, left and right.
    virtual NTSTATUS LineMute(PULONG Values, BOOLEAN Read, ULONG Mode) = 0;
};
typedef IHookStreamControl *PHOOKSTREAMCONTROL;

// The 3-D side of a hooked DirectSound buffer, as the session's messages reach it.
class IHook3DBuffer : public IUnknown {
public:
    virtual NTSTATUS BufferProperty(ULONG Id, ULONG Op, PUCHAR Data, ULONG Length) = 0;
    virtual NTSTATUS ListenerProperty(ULONG Id, ULONG Op, PUCHAR Data, ULONG Length) = 0;
    virtual NTSTATUS EaxProperty(ULONG Id, ULONG Op, PUCHAR Data, ULONG Length) = 0;
    // A primary's list of the secondary buffers that commit with it; no reference is kept.
    virtual NTSTATUS AddSecondary(IHook3DBuffer *Stream) = 0;
    virtual NTSTATUS RemoveSecondary(IHook3DBuffer *Stream) = 0;
    virtual NTSTATUS CommitDeferred() = 0;
};
typedef IHook3DBuffer *PHOOK3DBUFFER;

// PASSIVE_LEVEL. Each makes its stream, runs its ring's creation and hands out its IRequestDma
// (one reference). Levels and Mutes: two ULONGs each, or null for the defaults. PrimarySession: the
// session of the primary buffer a secondary 3-D buffer follows, or null. Nothing is kept on
// failure.
NTSTATUS CreateHookRenderStream(PREQUESTDMA *Dma, const DmaFormatRecord *Format, ULONG Frames,
                                PMINIPORTINTERNAL Miniport, const HookInitRecord *Init, const ULONG *Levels,
                                const ULONG *Mutes);
NTSTATUS CreateHookBufferStream(PREQUESTDMA *Dma, const DmaFormatRecord *Format, ULONG Frames,
                                PMINIPORTINTERNAL Miniport, const HookInitRecord *Init, const ULONG *Levels,
                                const ULONG *Mutes, PUNKNOWN PrimarySession);
NTSTATUS CreateHookCaptureStream(PREQUESTDMA *Dma, const DmaFormatRecord *Format, ULONG Frames,
                                 PMINIPORTINTERNAL Miniport, const HookInitRecord *Init);

// The 82-byte kernel-streaming format of a client's ring format, as the engine validates it.
void BuildHookDataFormat(const DmaFormatRecord *Format, KSDATAFORMAT_WAVEFORMATEX *DataFormat);
