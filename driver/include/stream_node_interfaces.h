// The node interfaces of the output chains, one declaration each.
//
// INodeControl and IBlockSink are the mixing graph's: a node paces its downstream through
// INodeControl and is fed (or rendered from) through IBlockSink. The analog device's output chain
// (the engine output stream, optional S/PDIF encoder stages, the analog output node) and a pin
// stream's output chain use the same two, and chain their nodes with the stream-node interfaces:
// IStreamNode sets a node up and attaches its upstream's IBlockSink, ISourceLink and
// IStreamDataSource carry data by pointer (pull path), IStreamBufferInfo reports a node's buffer
// and byte position.
//
// The slots without a name in the tables below are ones no node implements; they keep the
// vtable layout and answer STATUS_NOT_IMPLEMENTED (IBlockSink, through CBlockSinkBase) or
// E_NOTIMPL (INodeControl).
#pragma once

#include <ntdef.h>
#include <ntstatus.h>
#include <unknwn.h>

#include <mmreg.h>

// {F0D71141-33B5-11D3-8120-0050046069C0}
DEFINE_GUID(IID_IRenderPump, 0xF0D71141, 0x33B5, 0x11D3, 0x81, 0x20, 0x00, 0x50, 0x04, 0x60, 0x69, 0xC0);
// {B9FF62A2-C1BC-11D2-8E38-00A0C99CFEB4}
DEFINE_GUID(IID_INodeControl, 0xB9FF62A2, 0xC1BC, 0x11D2, 0x8E, 0x38, 0x00, 0xA0, 0xC9, 0x9C, 0xFE, 0xB4);
// {08806A00-5E38-11D4-AF01-0050044F07BE}
DEFINE_GUID(IID_IBlockSink, 0x08806A00, 0x5E38, 0x11D4, 0xAF, 0x01, 0x00, 0x50, 0x04, 0x4F, 0x07, 0xBE);
// {8E37B365-9801-487D-824A-45A64ECA04BE}
DEFINE_GUID(IID_IStreamNode, 0x8E37B365, 0x9801, 0x487D, 0x82, 0x4A, 0x45, 0xA6, 0x4E, 0xCA, 0x04, 0xBE);
// {57F44E55-E64A-475D-BDDC-C58A29CCE72F}
DEFINE_GUID(IID_ISourceLink, 0x57F44E55, 0xE64A, 0x475D, 0xBD, 0xDC, 0xC5, 0x8A, 0x29, 0xCC, 0xE7, 0x2F);
// {6F80FF3E-6A30-4409-8456-E46C2CB4BEDD}
DEFINE_GUID(IID_IStreamDataSource, 0x6F80FF3E, 0x6A30, 0x4409, 0x84, 0x56, 0xE4, 0x6C, 0x2C, 0xB4, 0xBE, 0xDD);
// {4896880A-4973-409C-8D63-9FCCBD9683B5}
DEFINE_GUID(IID_IStreamBufferInfo, 0x4896880A, 0x4973, 0x409C, 0x8D, 0x63, 0x9F, 0xCC, 0xBD, 0x96, 0x83, 0xB5);

// Starting, stopping and pacing a node. A pass-through node forwards these to its downstream.
DECLARE_INTERFACE_(INodeControl, IUnknown) {
    STDMETHOD(Start)(THIS) PURE;
    STDMETHOD(Stop)(THIS) PURE;
    // The upstream changed its block plan; the device end moves what its source has ready
    // towards the device.
    STDMETHOD(Update)(THIS) PURE;
    STDMETHOD(SetFrequency)(THIS_ ULONG Frequency) PURE;
    // Left and right linear volumes, 0..0xFFFF.
    STDMETHOD(SetVolume)(THIS_ PULONG Volumes) PURE;
    // Writes the frames queued downstream (written but not yet played) into Values[0].
    STDMETHOD(GetPosition)(THIS_ PULONG Values) PURE;
    // The latency target in frames, passed down the chain after a build: the device end places
    // its write position that many frames ahead of the play position.
    STDMETHOD(Realign)(THIS_ ULONG Frames) PURE;
    // Voice-only operations.
    STDMETHOD(Attach)(THIS_ INodeControl * Node) PURE;
    STDMETHOD(Detach)(THIS_ INodeControl * Node) PURE;
    // Takes Frames more frames (the device end renders them): non-zero, or 0 when it cannot.
    STDMETHOD_(BOOL, HasRoom)(THIS_ ULONG Frames) PURE;
};
typedef INodeControl *PNODECONTROL;

// Moving blocks between nodes. A pair is a left and a right float buffer and a has-data flag: a
// writer copies when the flag is 0, adds when it is 1, and sets it to 1.
DECLARE_INTERFACE_(IBlockSink, IUnknown) {
    STDMETHOD_(NTSTATUS, Reserved3)(THIS) PURE;
    // The downstream node (counted), or null to release it.
    STDMETHOD_(NTSTATUS, Connect)(THIS_ PNODECONTROL Node) PURE;
    STDMETHOD_(NTSTATUS, Reserved5)(THIS) PURE;
    STDMETHOD_(NTSTATUS, ReadStereo)(THIS_ PFLOAT Left, PFLOAT Right) PURE;
    STDMETHOD_(NTSTATUS, Reserved7)(THIS) PURE;
    STDMETHOD_(NTSTATUS, Reserved8)(THIS) PURE;
    STDMETHOD_(NTSTATUS, MixStereo)(THIS_ PFLOAT Left0, PFLOAT Right0, PULONG HasData0, ULONG Frames, ULONG Value) PURE;
    STDMETHOD_(NTSTATUS, MixQuad)(THIS_ PFLOAT Left0, PFLOAT Right0, PULONG HasData0, PFLOAT Left1, PFLOAT Right1,
                                  PULONG HasData1, ULONG Frames, ULONG Value) PURE;
    STDMETHOD_(NTSTATUS, Reserved11)(THIS) PURE;
    STDMETHOD_(NTSTATUS, Reserved12)(THIS) PURE;
    // Renders interleaved 16-bit frames into a cyclic byte buffer from *Position on, advancing
    // *Position (modulo BufferSize) by the bytes written.
    STDMETHOD_(NTSTATUS, Render)(THIS_ PUCHAR Buffer, ULONG BufferSize, PULONG Position) PURE;
    STDMETHOD_(NTSTATUS, Reserved14)(THIS) PURE;
    STDMETHOD_(NTSTATUS, Reserved15)(THIS) PURE;
    STDMETHOD_(NTSTATUS, RenderQuad)(THIS_ PUCHAR Buffer, ULONG BufferSize, PULONG Position) PURE;
    STDMETHOD_(NTSTATUS, RenderSix)(THIS_ PUCHAR Buffer, ULONG BufferSize, PULONG Position) PURE;
    STDMETHOD_(NTSTATUS, Reserved18)(THIS) PURE;
    STDMETHOD_(NTSTATUS, Reserved19)(THIS) PURE;
    // Pairs in the order pair 0, pair 2, pair 1 (and pair 3).
    STDMETHOD_(NTSTATUS, MixSix)(THIS_ PFLOAT Left0, PFLOAT Right0, PULONG HasData0, PFLOAT Left2, PFLOAT Right2,
                                 PULONG HasData2, PFLOAT Left1, PFLOAT Right1, PULONG HasData1, ULONG Frames,
                                 ULONG Value) PURE;
    STDMETHOD_(NTSTATUS, MixEight)(THIS_ PFLOAT Left0, PFLOAT Right0, PULONG HasData0, PFLOAT Left2, PFLOAT Right2,
                                   PULONG HasData2, PFLOAT Left1, PFLOAT Right1, PULONG HasData1, PFLOAT Left3,
                                   PFLOAT Right3, PULONG HasData3, ULONG Frames, ULONG Value) PURE;
    STDMETHOD_(NTSTATUS, RenderEight)(THIS_ PUCHAR Buffer, ULONG BufferSize, PULONG Position) PURE;
    STDMETHOD_(NTSTATUS, Reserved23)(THIS) PURE;
};
typedef IBlockSink *PBLOCKSINK;

// The unnamed slots and every operation a node does not carry answer STATUS_NOT_IMPLEMENTED; a
// node derives from this and overrides Connect and the operations it implements.
class CBlockSinkBase : public IBlockSink {
public:
    STDMETHODIMP_(NTSTATUS) Reserved3() override { return STATUS_NOT_IMPLEMENTED; }
    STDMETHODIMP_(NTSTATUS) Reserved5() override { return STATUS_NOT_IMPLEMENTED; }
    STDMETHODIMP_(NTSTATUS) ReadStereo(PFLOAT, PFLOAT) override { return STATUS_NOT_IMPLEMENTED; }
    STDMETHODIMP_(NTSTATUS) Reserved7() override { return STATUS_NOT_IMPLEMENTED; }
    STDMETHODIMP_(NTSTATUS) Reserved8() override { return STATUS_NOT_IMPLEMENTED; }
    STDMETHODIMP_(NTSTATUS) MixStereo(PFLOAT, PFLOAT, PULONG, ULONG, ULONG) override { return STATUS_NOT_IMPLEMENTED; }
    STDMETHODIMP_(NTSTATUS) MixQuad(PFLOAT, PFLOAT, PULONG, PFLOAT, PFLOAT, PULONG, ULONG, ULONG) override {
        return STATUS_NOT_IMPLEMENTED;
    }
    STDMETHODIMP_(NTSTATUS) Reserved11() override { return STATUS_NOT_IMPLEMENTED; }
    STDMETHODIMP_(NTSTATUS) Reserved12() override { return STATUS_NOT_IMPLEMENTED; }
    STDMETHODIMP_(NTSTATUS) Render(PUCHAR, ULONG, PULONG) override { return STATUS_NOT_IMPLEMENTED; }
    STDMETHODIMP_(NTSTATUS) Reserved14() override { return STATUS_NOT_IMPLEMENTED; }
    STDMETHODIMP_(NTSTATUS) Reserved15() override { return STATUS_NOT_IMPLEMENTED; }
    STDMETHODIMP_(NTSTATUS) RenderQuad(PUCHAR, ULONG, PULONG) override { return STATUS_NOT_IMPLEMENTED; }
    STDMETHODIMP_(NTSTATUS) RenderSix(PUCHAR, ULONG, PULONG) override { return STATUS_NOT_IMPLEMENTED; }
    STDMETHODIMP_(NTSTATUS) Reserved18() override { return STATUS_NOT_IMPLEMENTED; }
    STDMETHODIMP_(NTSTATUS) Reserved19() override { return STATUS_NOT_IMPLEMENTED; }
    STDMETHODIMP_(NTSTATUS) MixSix(PFLOAT, PFLOAT, PULONG, PFLOAT, PFLOAT, PULONG, PFLOAT, PFLOAT, PULONG, ULONG,
                                   ULONG) override {
        return STATUS_NOT_IMPLEMENTED;
    }
    STDMETHODIMP_(NTSTATUS) MixEight(PFLOAT, PFLOAT, PULONG, PFLOAT, PFLOAT, PULONG, PFLOAT, PFLOAT, PULONG, PFLOAT,
                                     PFLOAT, PULONG, ULONG, ULONG) override {
        return STATUS_NOT_IMPLEMENTED;
    }
    STDMETHODIMP_(NTSTATUS) RenderEight(PUCHAR, ULONG, PULONG) override { return STATUS_NOT_IMPLEMENTED; }
    STDMETHODIMP_(NTSTATUS) Reserved23() override { return STATUS_NOT_IMPLEMENTED; }
};

// One node of an output chain.
DECLARE_INTERFACE_(IStreamNode, IUnknown) {
    // The node's input format (an 18-byte WAVEFORMATEX).
    STDMETHOD_(NTSTATUS, Open)(THIS_ PWAVEFORMATEX Format) PURE;
    STDMETHOD_(NTSTATUS, Close)(THIS) PURE;
    // Iid must be IID_IBlockSink; Node is the upstream's block sink, or null to detach.
    STDMETHOD_(NTSTATUS, Attach)(THIS_ REFIID Iid, PBLOCKSINK Node) PURE;
    // Event 1 is a device power change; State points to the new device state (1 working .. 4).
    STDMETHOD_(NTSTATUS, PowerChange)(THIS_ ULONG Event, PULONG State) PURE;
};
typedef IStreamNode *PSTREAMNODE;

// Hands out the bytes a node has ready, as up to two spans (the second null with length 0 when
// the data does not wrap), and counts them as consumed.
DECLARE_INTERFACE_(IStreamDataSource, IUnknown) {
    STDMETHOD_(NTSTATUS, GetData)(THIS_ PUCHAR * Data1, PULONG Length1, PUCHAR * Data2, PULONG Length2) PURE;
};
typedef IStreamDataSource *PSTREAMDATASOURCE;

// Registers the one data source of a node (no reference), or clears it with null.
DECLARE_INTERFACE_(ISourceLink, IUnknown) {
    STDMETHOD_(NTSTATUS, SetSource)(THIS_ PSTREAMDATASOURCE Source) PURE;
};
typedef ISourceLink *PSOURCELINK;

DECLARE_INTERFACE_(IStreamBufferInfo, IUnknown) {
    // The node's buffer: system address, size in bytes and its 18-byte format.
    STDMETHOD_(NTSTATUS, GetBufferInfo)(THIS_ PVOID * Address, PULONG Size, PWAVEFORMATEX Format) PURE;
    // The node's current buffer position in bytes.
    STDMETHOD_(NTSTATUS, GetPosition)(THIS_ PULONG Position) PURE;
};
typedef IStreamBufferInfo *PSTREAMBUFFERINFO;

// INodeControl and IStreamBufferInfo both name an operation GetPosition with the same signature;
// a node that answers both derives from these to give each its own implementation.
struct CNodeControlSlots : public INodeControl {
    STDMETHODIMP GetPosition(PULONG Values) final { return QueuedFrames(Values); }
    virtual NTSTATUS QueuedFrames(PULONG Values) = 0;
};

struct CBufferInfoSlots : public IStreamBufferInfo {
    STDMETHODIMP_(NTSTATUS) GetPosition(PULONG Position) final { return BufferPosition(Position); }
    virtual NTSTATUS BufferPosition(PULONG Position) = 0;
};

// The analog device's render pump, the effects filter's host. The filter calls
// CreateOutputStream (kind 1, the out control, the filter's output node, a 24-byte PCM
// WAVEFORMATEX record, a pass-through value) when it builds its output and OnSpeakerConfig before
// it rebuilds it; the output node's tick calls RenderPeriod.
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

// A pump that carries only the three named operations: the unnamed slots answer
// STATUS_NOT_IMPLEMENTED.
class CRenderPumpBase : public IRenderPump {
public:
    NTSTATUS Reserved6() override { return STATUS_NOT_IMPLEMENTED; }
    NTSTATUS Reserved7() override { return STATUS_NOT_IMPLEMENTED; }
    NTSTATUS Reserved8() override { return STATUS_NOT_IMPLEMENTED; }
    NTSTATUS Reserved9() override { return STATUS_NOT_IMPLEMENTED; }
    NTSTATUS Reserved10() override { return STATUS_NOT_IMPLEMENTED; }
    NTSTATUS Reserved11() override { return STATUS_NOT_IMPLEMENTED; }
    NTSTATUS Reserved12() override { return STATUS_NOT_IMPLEMENTED; }
    NTSTATUS Reserved13() override { return STATUS_NOT_IMPLEMENTED; }
};
