// The upmix node: turns a mixer's output into the loudspeaker layout and feeds it to the main
// mixer through a tap.
//
// The stereo node sits behind the stereo mixer and spreads the stereo mix over the output
// channels: through the matrix decoder or the Neo decoder when their engine records are on (and a
// decoder can be had), else through the simple upmix gains of the upmix record, else as plain
// stereo. The multichannel node (outputs of more than six channels) sits behind the multichannel
// mixer: on 7.1 it decodes the surround pair with the matrix decoder or derives the backs from the
// sides.
//
// The upstream mixer paces the node through INodeControl (Update renders one block); the main
// mixer's tap reads the block back through IBlockSink (MixSix / MixEight). Init, destruction and
// the decoders' switches run at PASSIVE_LEVEL inside the filter's render gate; everything else on
// the render path at DISPATCH_LEVEL, which allocates nothing.
#pragma once
#include <wdm.h>
#include <winerror.h>

#include "engine_params.h"
#include "fx_unknown.h"
#include "mixer_interfaces.h"
#include "node_control_refusals.h"

class IEngineOwner;
class IUpmixMatrixDecoderStage;
class INeoDecoderStage;

// The node's channel order.
enum : ULONG {
    kUpmixL = 0,
    kUpmixR = 1,
    kUpmixLs = 2,
    kUpmixRs = 3,
    kUpmixCentre = 4,
    kUpmixLfe = 5,
    kUpmixLb = 6,
    kUpmixRb = 7,
    kUpmixChannels = 8,
};

class CUpmixNode : public CBlockSinkBase, public INodeControl, public CFxUnknown {
public:
    CUpmixNode();
    ~CUpmixNode() override;

    DECLARE_FX_UNKNOWN()
    HRESULT NonDelegatingQueryInterface(REFIID Iid, PVOID *Interface) override;

    // PASSIVE_LEVEL. Binds the node behind Upstream (whose sink it becomes) for the speaker
    // configuration, the processing rate, the filter's maximum channel count (6 or 8) and the
    // variant (0 stereo, 1 multichannel). The upstream's query error, or E_OUTOFMEMORY.
    HRESULT Init(IEngineOwner *Filter, PUNKNOWN Upstream, ULONG SpeakerConfig, ULONG Rate, ULONG Channels,
                 ULONG Multichannel);
    // PASSIVE_LEVEL, rendering kept out (Init does it too): makes the matrix decoder while the
    // engine's matrix-decoder record is on and frees it when it is off. The next block hands the
    // record's settings to a new decoder; one that cannot be made leaves the block to the Neo
    // decoder, the simple upmix or plain stereo.
    void SwitchMatrixDecoder();
    // The same for the stereo node's Neo decoder and the engine's Neo record (5 outputs for a
    // six-channel filter, 7 for eight); the multichannel node has none.
    void SwitchNeoDecoder();

    // IBlockSink (the operations not listed here answer STATUS_NOT_IMPLEMENTED)
    // The downstream node (the main mixer's tap).
    STDMETHODIMP_(NTSTATUS) Connect(PNODECONTROL Node) override { return SetSink(Node); }
    // The node's block into (L, R), (centre, LFE), (Ls, Rs) [and (Lb, Rb)]: added into a pair
    // whose flag is set, copied into one whose flag is clear; every flag is set on return.
    STDMETHODIMP_(NTSTATUS) MixSix(PFLOAT Left, PFLOAT Right, PULONG HasFront, PFLOAT Centre, PFLOAT Lfe,
                                   PULONG HasCentre, PFLOAT LeftSurround, PFLOAT RightSurround, PULONG HasSurround,
                                   ULONG Frames, ULONG Value) override {
        return ReadSixChannels(Left, Right, HasFront, Centre, Lfe, HasCentre, LeftSurround, RightSurround, HasSurround,
                               Frames, Value);
    }
    STDMETHODIMP_(NTSTATUS) MixEight(PFLOAT Left, PFLOAT Right, PULONG HasFront, PFLOAT Centre, PFLOAT Lfe,
                                     PULONG HasCentre, PFLOAT LeftSurround, PFLOAT RightSurround, PULONG HasSurround,
                                     PFLOAT LeftBack, PFLOAT RightBack, PULONG HasBack, ULONG Frames,
                                     ULONG Value) override {
        return ReadEightChannels(Left, Right, HasFront, Centre, Lfe, HasCentre, LeftSurround, RightSurround,
                                 HasSurround, LeftBack, RightBack, HasBack, Frames, Value);
    }

    // INodeControl: Start and Stop go on to the downstream node; Update renders one block.
    STDMETHODIMP Start() override { return m_Downstream ? m_Downstream->Start() : E_FAIL; }
    STDMETHODIMP Stop() override { return m_Downstream ? m_Downstream->Stop() : E_FAIL; }
    STDMETHODIMP Update() override { return RenderBlock(); }
    DECLARE_NODE_CONTROL_REFUSALS()
    STDMETHODIMP_(BOOL) HasRoom(ULONG) override { return 0; }

    // Keeps (counted) or, with null, releases the downstream node. Returns 0.
    NTSTATUS SetSink(PNODECONTROL Node);
    NTSTATUS ReadSixChannels(PFLOAT Left, PFLOAT Right, PULONG HasFront, PFLOAT Centre, PFLOAT Lfe, PULONG HasCentre,
                             PFLOAT LeftSurround, PFLOAT RightSurround, PULONG HasSurround, ULONG Frames, ULONG Value);
    NTSTATUS ReadEightChannels(PFLOAT Left, PFLOAT Right, PULONG HasFront, PFLOAT Centre, PFLOAT Lfe, PULONG HasCentre,
                               PFLOAT LeftSurround, PFLOAT RightSurround, PULONG HasSurround, PFLOAT LeftBack,
                               PFLOAT RightBack, PULONG HasBack, ULONG Frames, ULONG Value);
    // DISPATCH_LEVEL. One block: take the changed engine records, pull, process, tell the
    // downstream node. Returns 0.
    HRESULT RenderBlock();

    ULONG BlockLength() const { return m_BlockLength; }
    ULONG DelayFrames() const { return m_Delay; }
    BOOLEAN HasMatrixDecoder() const { return m_MatrixDecoder != nullptr; }
    BOOLEAN HasNeoDecoder() const { return m_NeoDecoder != nullptr; }

private:
    void ComputeUpmixGains();
    void ApplyPl2xParams();
    void ApplyNeoParams();
    BOOLEAN CreateMatrixDecoder();
    void FreeMatrixDecoder();
    void FreeNeoDecoder();
    void RunMatrixDecoder();
    void RunSimpleUpmix();
    void UpmixQuad();
    void UpmixFive();
    void UpmixSeven();
    void UpmixExtendBack();
    void SurroundBoost();
    void GuardDenormals();
    void ClearChannel(ULONG Channel);
    BOOLEAN DecoderDelayActive() const;

    PBLOCKSINK m_Upstream;      // not counted: the upstream mixer holds the node
    PNODECONTROL m_Downstream;  // counted
    IEngineOwner *m_Filter;
    CEngineParams *m_Params;
    IUpmixMatrixDecoderStage *m_MatrixDecoder;
    Pl2xParam m_Pl2x;
    INeoDecoderStage *m_NeoDecoder;
    NeoParam m_Neo;
    UpmixParam m_Upmix;
    ULONG m_SpeakerConfig;
    ULONG m_OutputSpeakers;
    ULONG m_Channels;
    ULONG m_Multichannel;
    ULONG m_BlockLength;
    ULONG m_Delay;
    ULONG m_Rate;
    PFLOAT m_Current[kUpmixChannels];
    PFLOAT m_Delayed[kUpmixChannels];
    PVOID m_Buffer;
    ULONG m_HasData[4];  // (L, R), (centre, LFE), (Ls, Rs), (Lb, Rb)
    float m_QuadFront, m_QuadRear;
    float m_FiveFront, m_FiveCentre, m_FiveRear;
    float m_SevenFront, m_SevenCentre, m_SevenSide;
    ULONG m_ReaderBit;
};
