// CCyclicStream: the analog device's PCM render stream. It is its own DMA channel: PortCls writes
// the client's PCM into a cyclic buffer in non-paged pool and the effects engine pulls it out
// (IEngineStreamSource::ReadFrames) when it renders. On its first start the stream becomes a voice
// of the effects filter; it carries the per-stream levels and sampling rate of the wave filter's
// nodes and forwards the 3-D node's requests to its sound buffer.
#pragma once
#include <ks.h>
#include <ksmedia.h>
#include <portcls.h>

#include "engine_property_sets.h"
#include "effects_filter_interfaces.h"
#include "pool_tags.h"
#include "render_pump_interfaces.h"
#include "sound_buffer_interfaces.h"

// {1A0F1178-D969-4222-A360-D6379339B37D}
DEFINE_GUID(IID_IStreamVolume, 0x1A0F1178, 0xD969, 0x4222, 0xA3, 0x60, 0xD6, 0x37, 0x93, 0x39, 0xB3, 0x7D);
// {1A0F1179-D969-4222-A360-D6379339B37D}
DEFINE_GUID(IID_IStream3D, 0x1A0F1179, 0xD969, 0x4222, 0xA3, 0x60, 0xD6, 0x37, 0x93, 0x39, 0xB3, 0x7D);
const ULONG kCyclicStreamPoolTag = KlevraPoolTag("NewS");
const ULONG kInternalStreamPoolTag = KlevraPoolTag("PcNw");
const ULONG kStreamBufferPoolTag = KlevraPoolTag("CHAN");

// Who made the stream and so which voice the effects filter gives it.
enum RenderStreamKind : ULONG {
    kRenderStreamPcm = 1,           // a PCM render pin instance
    kRenderStreamMultichannel = 2,  // the first 8-channel stream before Vista
    kRenderStreamMonitor = 3,       // input monitor, most record sources
    kRenderStreamStereoInput = 5,   // input monitor, record sources 4 and 11
    kRenderStreamHook = 7,          // hook buffer stream
    kRenderStreamMeasurement = 8,   // hook buffer stream of a measurement program
};

// Operations of IStreamVolume and IStream3D::VoiceFlags.
const ULONG kStreamOpGet = 1;
const ULONG kStreamOpSet = 2;

// Per-stream levels (16.16 fixed-point dB, 0 full level) and sampling rate.
class IStreamVolume : public IUnknown {
public:
    // Channel < 0: every channel (set) or channel 0 (get). Scale: 16.16 linear factor.
    virtual NTSTATUS StreamLevel(ULONG Op, LONG Channel, PLONG Level, ULONG Scale) = 0;
    virtual NTSTATUS MixLevel(ULONG Op, LONG Channel, PLONG Level) = 0;
    virtual NTSTATUS Frequency(ULONG Op, PULONG Value) = 0;
};
typedef IStreamVolume *PSTREAMVOLUME;

// The 3-D node's requests for one pin instance. Each takes the request's KSPROPERTY, its
// instance data (at least one 32-bit word, or null), the value buffer and its length (in; out:
// the bytes answered).
class IStream3D : public IUnknown {
public:
    virtual NTSTATUS VoiceFlags(ULONG Op, PULONG Value) = 0;
    virtual NTSTATUS BufferRequest(const KSPROPERTY *Request, const VOID *Instance, PVOID Value, PULONG Length) = 0;
    virtual NTSTATUS ListenerRequest(const KSPROPERTY *Request, const VOID *Instance, PVOID Value, PULONG Length) = 0;
    virtual NTSTATUS OtherRequest(const KSPROPERTY *Request, const VOID *Instance, PVOID Value, PULONG Length) = 0;
    virtual NTSTATUS BasicSupport(const KSPROPERTY *Request, const VOID *Instance, PVOID Value, PULONG Length) = 0;
};
typedef IStream3D *PSTREAM3D;

// What a render stream uses of the analog miniport. The stream is handed the owner with one
// reference and gives it back as the last step of its destruction.
class IRenderStreamOwner {
public:
    virtual void ReleaseStreamOwner() = 0;
    virtual NTSTATUS ValidateFormat(PKSDATAFORMAT Format, PWAVEFORMATEX *WaveFormat) = 0;
    // The effects filter and its global reverb, no reference; null when there is none.
    virtual IEffectsFilter *GetEffectsFilter() = 0;
    virtual IGlobalReverb *GetGlobalReverb() = 0;
    virtual PDEVICE_OBJECT GetDeviceObject() = 0;
    // Interlocked counts of PCM render streams and of every stream but the input monitor's.
    virtual void CountStream(LONG Delta, BOOLEAN Pcm, BOOLEAN Other) = 0;
    // PASSIVE_LEVEL. One counted stream goes: the running count drops, and the last one shuts the
    // engine down. Under the miniport's mutex.
    virtual void CloseEngineStream() = 0;
    virtual PKMUTEX GetMutex() = 0;
    virtual NTSTATUS TrackHookStream(BOOLEAN Add, PWAVEFORMATEX Format) = 0;
    // DISPATCH_LEVEL: the engine runs and the pump that renders a period on demand (no reference).
    virtual BOOLEAN IsEngineStarted() = 0;
    virtual PRENDERPUMP GetRenderPump() = 0;

protected:
    ~IRenderStreamOwner() = default;
};
typedef IRenderStreamOwner *PRENDERSTREAMOWNER;

struct CyclicStreamRequest {
    PUNKNOWN OuterUnknown;
    POOL_TYPE PoolType;
    ULONG Tag;
    PWAVEFORMATEX Format;
    LONG PinKind;  // -1: the driver's own stream
    BOOLEAN FirstStream;
    ULONG Kind;  // RenderStreamKind
};

// PASSIVE_LEVEL. A stream of Owner, initialised, with its DMA channel; one reference each.
// *Unknown is the stream's non-delegating unknown. The stream takes Owner's reference whatever the
// result. The running count the creator raises with the engine start once the stream stands is
// given back when the stream goes.
NTSTATUS NewCyclicStream(PUNKNOWN *Unknown, PDMACHANNEL *DmaChannel, PRENDERSTREAMOWNER Owner,
                         const CyclicStreamRequest *Request);
