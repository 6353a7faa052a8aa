// The interfaces of the analog device's output chain: the effects filter renders into the engine
// output stream, which hands the data through an optional S/PDIF encoder stage to the analog
// output node that owns the controller's playback channel. Each node finds its data source
// through ISourceLink and pulls from it.
//
// The effects host declares the same interfaces (same IIDs, same slot order) under its own names
// in stream_stage.h and effects_filter_interfaces.h; objects cross between the two only as COM
// interfaces found by IID, never by a C++ conversion. Slots without a name here are ones no node
// of this chain calls; they keep the table layout.
#pragma once
#include <mmreg.h>
#include <portcls.h>

// {8E37B365-9801-487D-824A-45A64ECA04BE}
DEFINE_GUID(IID_IStreamNode, 0x8E37B365, 0x9801, 0x487D, 0x82, 0x4A, 0x45, 0xA6, 0x4E, 0xCA, 0x04, 0xBE);
// {B9FF62A2-C1BC-11D2-8E38-00A0C99CFEB4}
DEFINE_GUID(IID_IStreamNodeControl, 0xB9FF62A2, 0xC1BC, 0x11D2, 0x8E, 0x38, 0x00, 0xA0, 0xC9, 0x9C, 0xFE, 0xB4);
// {08806A00-5E38-11D4-AF01-0050044F07BE}
DEFINE_GUID(IID_IRenderNode, 0x08806A00, 0x5E38, 0x11D4, 0xAF, 0x01, 0x00, 0x50, 0x04, 0x4F, 0x07, 0xBE);
// {4896880A-4973-409C-8D63-9FCCBD9683B5}
DEFINE_GUID(IID_IStreamBufferInfo, 0x4896880A, 0x4973, 0x409C, 0x8D, 0x63, 0x9F, 0xCC, 0xBD, 0x96, 0x83, 0xB5);
// {6F80FF3E-6A30-4409-8456-E46C2CB4BEDD}
DEFINE_GUID(IID_IStreamDataSource, 0x6F80FF3E, 0x6A30, 0x4409, 0x84, 0x56, 0xE4, 0x6C, 0x2C, 0xB4, 0xBE, 0xDD);
// {57F44E55-E64A-475D-BDDC-C58A29CCE72F}
DEFINE_GUID(IID_ISourceLink, 0x57F44E55, 0xE64A, 0x475D, 0xBD, 0xDC, 0xC5, 0x8A, 0x29, 0xCC, 0xE7, 0x2F);
// {F0D71141-33B5-11D3-8120-0050046069C0}
DEFINE_GUID(IID_IRenderPump, 0xF0D71141, 0x33B5, 0x11D3, 0x81, 0x20, 0x00, 0x50, 0x04, 0x60, 0x69, 0xC0);
// {93D3E7DF-E6EB-471C-801B-EABEB0714B70}
DEFINE_GUID(IID_IRenderMonitor, 0x93D3E7DF, 0xE6EB, 0x471C, 0x80, 0x1B, 0xEA, 0xBE, 0xB0, 0x71, 0x4B, 0x70);

class IEffectsFilter;
class IPlaybackTap;
class IRenderNode;
class IStreamDataSource;

// Format tag a render monitor is told when the engine output stream goes away.
const USHORT kFormatTagNoOutputStream = 0x7778;

class IStreamNode : public IUnknown {
public:
    virtual NTSTATUS Open(PWAVEFORMATEX Format) = 0;
    virtual NTSTATUS Close() = 0;
    // Iid must be IID_IRenderNode; Node is the upstream's render node, or null to detach.
    virtual NTSTATUS Attach(REFIID Iid, IRenderNode *Node) = 0;
    // Event 1 is a device power change; State points to the new device state (1 working .. 4).
    virtual NTSTATUS PowerChange(ULONG Event, PULONG State) = 0;
};
typedef IStreamNode *PSTREAMNODE;

class IStreamNodeControl : public IUnknown {
public:
    virtual NTSTATUS Start() = 0;
    virtual NTSTATUS Stop() = 0;
    // Moves what the source has ready towards the device.
    virtual NTSTATUS Pump() = 0;
    virtual NTSTATUS Reserved6(ULONG) = 0;
    virtual NTSTATUS Reserved7(PULONG) = 0;
    // Frames written but not yet played.
    virtual NTSTATUS GetQueuedFrames(PULONG Frames) = 0;
    // Places the write position Frames ahead of the play position.
    virtual NTSTATUS SetWriteAhead(ULONG Frames) = 0;
    virtual NTSTATUS Reserved10(IStreamNodeControl *) = 0;
    virtual NTSTATUS Reserved11(IStreamNodeControl *) = 0;
    // Non-zero when Frames more frames fit before the play position.
    virtual BOOL HasRoom(ULONG Frames) = 0;
};
typedef IStreamNodeControl *PSTREAMNODECONTROL;

class IRenderNode : public IUnknown {
public:
    virtual NTSTATUS Reserved3() = 0;
    // A consumer's control (referenced while kept), or null to forget it.
    virtual NTSTATUS AttachControl(IStreamNodeControl *Control) = 0;
    virtual NTSTATUS Reserved5() = 0;
    virtual NTSTATUS Reserved6(PFLOAT, PFLOAT) = 0;
    virtual NTSTATUS Reserved7() = 0;
    virtual NTSTATUS Reserved8() = 0;
    virtual NTSTATUS Reserved9(PFLOAT, PFLOAT, PULONG, ULONG, ULONG) = 0;
    virtual NTSTATUS Reserved10(PFLOAT, PFLOAT, PULONG, PFLOAT, PFLOAT, PULONG, ULONG, ULONG) = 0;
    virtual NTSTATUS Reserved11() = 0;
    virtual NTSTATUS Reserved12() = 0;
    // Renders interleaved frames into the cyclic Ring from *Position on and advances *Position
    // (modulo RingSize) by the bytes written.
    virtual NTSTATUS RenderIntoRing(PUCHAR Ring, ULONG RingSize, PULONG Position) = 0;
};
typedef IRenderNode *PRENDERNODE;

class IStreamBufferInfo : public IUnknown {
public:
    // The node's buffer: system address, size in bytes and its 18-byte format.
    virtual NTSTATUS GetBufferInfo(PVOID *Address, PULONG Size, PWAVEFORMATEX Format) = 0;
    // The node's write position in bytes.
    virtual NTSTATUS GetPosition(PULONG Position) = 0;
};
typedef IStreamBufferInfo *PSTREAMBUFFERINFO;

// Hands out what the node has ready as up to two spans (the second empty when nothing wrapped).
class IStreamDataSource : public IUnknown {
public:
    virtual NTSTATUS GetData(PUCHAR *Data1, PULONG Length1, PUCHAR *Data2, PULONG Length2) = 0;
};
typedef IStreamDataSource *PSTREAMDATASOURCE;

// The one data source of a node (not referenced), or null to clear it.
class ISourceLink : public IUnknown {
public:
    virtual NTSTATUS SetSource(IStreamDataSource *Source) = 0;
};
typedef ISourceLink *PSOURCELINK;

// The effects filter's output device. The filter calls the first three slots as its host
// interface: CreateOutputStream (kind 1, the out control, the filter's output stream, a 24-byte
// PCM WAVEFORMATEX record, a pass-through value) when it builds its output, OnSpeakerConfig
// before it rebuilds it; the output node's tick calls RenderPeriod.
class IRenderPump : public IUnknown {
public:
    virtual NTSTATUS CreateOutputStream(ULONG Kind, PVOID *Control, PUNKNOWN Source, PVOID Format,
                                        ULONG_PTR Context) = 0;
    virtual NTSTATUS OnSpeakerConfig(ULONG SpeakerConfig) = 0;
    virtual NTSTATUS RenderPeriod() = 0;
    virtual NTSTATUS Reserved6() = 0;
    virtual NTSTATUS Reserved7() = 0;
    virtual NTSTATUS Reserved8() = 0;
    virtual NTSTATUS Reserved9() = 0;
    virtual NTSTATUS Reserved10() = 0;
    virtual NTSTATUS Reserved11() = 0;
    virtual NTSTATUS Reserved12() = 0;
    virtual NTSTATUS Reserved13() = 0;
};
typedef IRenderPump *PRENDERPUMP;

// The wave-in device's loopback buffer: told the engine's output format and handed every block.
class IRenderMonitor : public IUnknown {
public:
    virtual NTSTATUS WriteData(PVOID Data, ULONG Bytes) = 0;
    virtual NTSTATUS SetFormat(PWAVEFORMATEX Format) = 0;
};
typedef IRenderMonitor *PRENDERMONITOR;

// What the output chain's objects use of the analog miniport, which implements this beside its
// COM interfaces and outlives every object of the chain.
class IAnalogRenderOwner {
public:
    // The engine runs (the miniport's engineStarted byte).
    virtual BOOLEAN IsEngineStarted() = 0;
    // The miniport's configuration mutex, taken at PASSIVE_LEVEL and tried at DISPATCH_LEVEL.
    virtual PKMUTEX GetMutex() = 0;
    // The output node (streamNode), no reference.
    virtual PSTREAMNODE GetStreamNode() = 0;
    virtual PRENDERPUMP GetRenderPump() = 0;
    // The outputStreamOpen byte, written only by the engine output stream.
    virtual BOOLEAN IsOutputStreamOpen() = 0;
    virtual void SetOutputStreamOpen(BOOLEAN Open) = 0;
    // The format the effects engine renders to.
    virtual NTSTATUS GetMixFormat(PWAVEFORMATEX Format) = 0;
    // The wave port's Notify with serviceGroup1. DISPATCH_LEVEL.
    virtual void NotifyPort() = 0;
    // The effects filter, no reference; null before the miniport made it.
    virtual IEffectsFilter *GetEffectsFilter() = 0;
    // The device whose record holds the adapter, the timer and the wave-in device's miniport.
    virtual PDEVICE_OBJECT GetDeviceObject() = 0;
    // Called once by the pump or node it was handed to, as the last step of its destruction.
    virtual void ReleaseRenderOwner() {}
    // The playback tap the record mixer left with the miniport, no reference; null when none.
    virtual IPlaybackTap *GetPlaybackTap() { return NULL; }

protected:
    ~IAnalogRenderOwner() = default;
};
typedef IAnalogRenderOwner *PANALOGRENDEROWNER;
