// The reverb send node: the mixing-graph node that runs the reverb processor. It pulls the stereo
// reverb input (every sound buffer's reverb send, mixed by the reverb-send mixer), gathers it into
// whole processor blocks and hands the four reverb channels to the mixer that pulls it, scaled by
// the engine's reverb return levels. In standalone mode (a private chain) it writes them as 32-bit
// integers, without gains.
//
// Init and destruction at PASSIVE_LEVEL; Process at DISPATCH_LEVEL, without allocation. The node
// adds half a block of latency.
#pragma once
#include <wdm.h>
#include <winerror.h>

#include "fx_unknown.h"
#include "mixer_interfaces.h"
#include "node_control_refusals.h"

class CEngineParams;
class CReverbProcessorBase;
class IEngineOwner;

class CReverbSendNode : public CBlockSinkBase, public INodeControl, public CFxUnknown {
public:
    CReverbSendNode();
    ~CReverbSendNode() override;

    DECLARE_FX_UNKNOWN()
    HRESULT NonDelegatingQueryInterface(REFIID Iid, PVOID *Interface) override;

    // S_OK, E_OUTOFMEMORY, E_FAIL (the processor's Init failed) or the main mixer's refusal. The
    // processor stays the caller's; the node frees its buffers when it goes.
    HRESULT Init(IEngineOwner *Filter, CReverbProcessorBase *Processor, PBLOCKSINK Source, ULONG Rate,
                 ULONG Standalone);

    // INodeControl
    STDMETHODIMP Start() override;
    STDMETHODIMP Stop() override;
    STDMETHODIMP Update() override { return E_NOTIMPL; }
    DECLARE_NODE_CONTROL_REFUSALS()
    STDMETHODIMP_(BOOL) HasRoom(ULONG) override { return FALSE; }

    // IBlockSink: the downstream node (counted), and the pulls of the mixer the node feeds. The
    // longer forms take the front pair and the rear pair.
    STDMETHODIMP_(NTSTATUS) Connect(PNODECONTROL Node) override { return SetSink(Node); }
    STDMETHODIMP_(NTSTATUS) MixQuad(PFLOAT FrontLeft, PFLOAT FrontRight, PULONG HasFront, PFLOAT RearLeft,
                                    PFLOAT RearRight, PULONG HasRear, ULONG Frames, ULONG Skip) override {
        return Process(FrontLeft, FrontRight, HasFront, RearLeft, RearRight, HasRear, Frames, Skip);
    }
    STDMETHODIMP_(NTSTATUS) MixSix(PFLOAT Left0, PFLOAT Right0, PULONG HasData0, PFLOAT, PFLOAT, PULONG, PFLOAT Left1,
                                   PFLOAT Right1, PULONG HasData1, ULONG Frames, ULONG Skip) override {
        return Process(Left0, Right0, HasData0, Left1, Right1, HasData1, Frames, Skip);
    }
    STDMETHODIMP_(NTSTATUS) MixEight(PFLOAT Left0, PFLOAT Right0, PULONG HasData0, PFLOAT, PFLOAT, PULONG, PFLOAT Left1,
                                     PFLOAT Right1, PULONG HasData1, PFLOAT, PFLOAT, PULONG, ULONG Frames,
                                     ULONG Skip) override {
        return Process(Left0, Right0, HasData0, Left1, Right1, HasData1, Frames, Skip);
    }

    NTSTATUS SetSink(PNODECONTROL Node);
    // DISPATCH_LEVEL. Frames may be any count the FIFOs (1.5 blocks) hold.
    NTSTATUS Process(PFLOAT FrontLeft, PFLOAT FrontRight, PULONG HasFront, PFLOAT RearLeft, PFLOAT RearRight,
                     PULONG HasRear, ULONG Frames, ULONG Skip);

    ULONG BlockFrames() const { return m_Block; }
    BOOLEAN IsStarted() const { return m_Started != 0; }
    BOOLEAN IsTailActive() const { return m_TailActive != 0; }
    float FrontGain() const { return m_FrontGain; }
    float RearGain() const { return m_RearGain; }

private:
    enum : ULONG { kInputLeft, kInputRight, kOutput0, kFifoCount = kOutput0 + 4 };

    PBLOCKSINK m_Source;        // not counted: the source holds the node as its sink
    PNODECONTROL m_Downstream;  // counted
    ULONG m_Block;
    PFLOAT m_FifoMemory;
    PFLOAT m_Fifo[kFifoCount];  // 1.5 blocks each
    ULONG m_InputFill;
    ULONG m_OutputFill;
    ULONG m_Started;
    ULONG m_TailActive;
    ULONG m_Standalone;
    CReverbProcessorBase *m_Processor;
    float m_FrontGain;
    float m_RearGain;
    IEngineOwner *m_Filter;
    CEngineParams *m_Params;
};
