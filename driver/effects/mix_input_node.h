// The mix input node: lets one client stream add its stereo frames straight into the output
// stream, past the voices of the mixing graph. The stereo input (mode 1) is a 16-bit stereo stream
// at 44100 or 48000 Hz added into the channel planes at the start of each block; the output tap
// (mode 0) is a stereo stream at the device rate and width added into the first two channels of
// the converted output after every effect, scaled by the node's gains and the front volumes.
//
// The client stream holds the node (through the control interface it is handed); the effects
// filter keeps it without a reference until the node tells it that it is gone. Init and
// destruction at PASSIVE_LEVEL; the adds run on the output stream's render path.
#pragma once
#include <wdm.h>
#include <winerror.h>

#include "engine_params.h"
#include "fx_unknown.h"
#include "node_control_refusals.h"
#include "sound_buffer_interfaces.h"
#include "stream_node_interfaces.h"

class CEffectsFilter;

enum : ULONG {
    kMixInputOutputTap = 0,
    kMixInputStereo = 1,
};

class CMixInputNode : public CBlockSinkBase, public IVoiceControl, public CFxUnknown {
public:
    CMixInputNode();
    ~CMixInputNode() override;

    DECLARE_FX_UNKNOWN()
    HRESULT NonDelegatingQueryInterface(REFIID Iid, PVOID *Interface) override;

    // PASSIVE_LEVEL. *Node gets the control interface with one reference; the result is the
    // client's connect result, E_INVALIDARG without a filter or client, E_OUTOFMEMORY without a
    // buffer. Registers the node with the filter as its stereo input or output tap.
    HRESULT Init(PVOID *Node, PENGINESTREAMSOURCE Client, CEffectsFilter *Filter, ULONG Mode,
                 const WAVEFORMATEX *Format);

    ULONG Mode() const { return m_Mode; }
    double Gain(ULONG Index) const { return m_Gain[Index]; }
    ULONG BlockFrames() const { return m_BlockFrames; }

    // IBlockSink
    STDMETHODIMP_(NTSTATUS) Connect(PNODECONTROL Node) override;
    STDMETHODIMP_(NTSTATUS) MixStereo(PFLOAT Left0, PFLOAT Right0, PULONG HasData0, ULONG Frames, ULONG) override;
    STDMETHODIMP_(NTSTATUS) MixQuad(PFLOAT Left0, PFLOAT Right0, PULONG, PFLOAT Left1, PFLOAT Right1, PULONG,
                                    ULONG Frames, ULONG) override;
    STDMETHODIMP_(NTSTATUS) MixSix(PFLOAT Left0, PFLOAT Right0, PULONG, PFLOAT Left2, PFLOAT Right2, PULONG,
                                   PFLOAT Centre, PFLOAT Lfe, PULONG, ULONG Frames, ULONG) override;
    STDMETHODIMP_(NTSTATUS) MixEight(PFLOAT Left0, PFLOAT Right0, PULONG, PFLOAT Left2, PFLOAT Right2, PULONG,
                                     PFLOAT Centre, PFLOAT Lfe, PULONG, PFLOAT Left3, PFLOAT Right3, PULONG,
                                     ULONG Frames, ULONG) override;

    // The control interface: Start, Stop and HasRoom do nothing; the rest is not carried.
    STDMETHODIMP Start() override { return S_OK; }
    STDMETHODIMP Stop() override { return S_OK; }
    STDMETHODIMP Update() override { return E_NOTIMPL; }
    DECLARE_NODE_CONTROL_REFUSALS()
    STDMETHODIMP_(BOOL) HasRoom(ULONG) override { return 0; }
    // Index 0 (left) or 1 (right), -1 both; Volume 0..65535 -> gain Volume / 65535.
    STDMETHODIMP SetChannelVolume(LONG Index, ULONG Volume) override;

private:
    // Reads Frames (at most one buffer) of the client's frames into the block buffer.
    void ReadClient(ULONG Frames);
    // Mode 1: adds the buffered frames into the planes (null planes are skipped).
    void AddStereo(PFLOAT FrontLeft, PFLOAT FrontRight, PFLOAT RearLeft, PFLOAT RearRight, PFLOAT Centre,
                   PFLOAT BackLeft, PFLOAT BackRight, ULONG Frames);
    // Mode 0: the tap's samples in the device's integer form into the work buffers.
    void WriteTap(PVOID Left, PVOID Right, ULONG Offset, ULONG Frames);

    CEffectsFilter *m_Filter;
    CEngineParams *m_Engine;
    PNODECONTROL m_Connected;  // not counted
    PENGINESTREAMSOURCE m_Client;
    PVOID m_BufferRaw;
    PUCHAR m_Buffer;  // 8-byte aligned
    ULONG m_BlockFrames;
    USHORT m_ClientBits;
    ULONG m_Mode;
    double m_Gain[2];
};
