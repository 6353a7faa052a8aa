// The mixer: one node of the engine's mixing graph. Per rate slot (11025 to 192000 Hz) it holds a
// chain of sub-mixers, one per channel pair, into which voices and feeding nodes add their blocks
// through taps; once per block it plans every slot, converts the slots to its own rate and hands
// its own-rate chain to the node downstream (the output stream, an upmix node, or a tap on another
// mixer).
//
// Control (Init, taps, connecting, destruction) runs at PASSIVE_LEVEL inside the filter's render
// gate; planning and reading run on the render path at DISPATCH_LEVEL without allocation or lock.
#pragma once
#include <wdm.h>
#include <winerror.h>

#include "fx_unknown.h"
#include "mixer_interfaces.h"
#include "sound_buffer_interfaces.h"
#include "sub_mixer.h"

class CEngineParams;

// Mixer kinds.
enum : ULONG {
    kMixerKindMain = 0,
    kMixerKind44k = 1,
    kMixerKindStereo = 2,
    kMixerKindMultichannel = 3,
    kMixerKindHighRate = 4,
    kMixerKindReverbSend = 5,
};

constexpr ULONG kMixerMaxPairs = 4;
// The largest block a plan takes, in frames of 48000 Hz (or of 44100 Hz for the 44.1 kHz family):
// the converters' areas hold what one such block produces beyond what the target takes.
constexpr ULONG kMixerPlanFrames = 128;

class CMixer : public IMixerNode, public CFxUnknown {
public:
    CMixer();
    ~CMixer() override;

    DECLARE_FX_UNKNOWN()
    HRESULT NonDelegatingQueryInterface(REFIID Iid, PVOID *Interface) override;

    // PASSIVE_LEVEL. Params: the filter's engine parameter block (its owner is the mixer's
    // filter). OutputRate: the filter's device rate. Rate: one of the slot rates at or above
    // 44100 Hz. Channels: 1 to 8. Builds every rate slot's chain; E_OUTOFMEMORY when one cannot
    // be allocated (what was built goes with the mixer). On success the creator holds one
    // reference.
    HRESULT Init(CEngineParams *Params, ULONG OutputRate, ULONG Rate, ULONG Channels, ULONG Kind);

    // IBlockSink
    STDMETHODIMP_(NTSTATUS) Reserved3() override { return E_NOTIMPL; }
    STDMETHODIMP_(NTSTATUS) Connect(PNODECONTROL Node) override;
    STDMETHODIMP_(NTSTATUS) Reserved5() override { return E_NOTIMPL; }
    STDMETHODIMP_(NTSTATUS) ReadStereo(PFLOAT Left, PFLOAT Right) override;
    STDMETHODIMP_(NTSTATUS) Reserved7() override { return E_NOTIMPL; }
    STDMETHODIMP_(NTSTATUS) Reserved8() override { return E_NOTIMPL; }
    STDMETHODIMP_(NTSTATUS) MixStereo(PFLOAT Left0, PFLOAT Right0, PULONG HasData0, ULONG Frames, ULONG Value) override;
    STDMETHODIMP_(NTSTATUS) MixQuad(PFLOAT Left0, PFLOAT Right0, PULONG HasData0, PFLOAT Left1, PFLOAT Right1,
                                    PULONG HasData1, ULONG Frames, ULONG Value) override;
    STDMETHODIMP_(NTSTATUS) Reserved11() override { return E_NOTIMPL; }
    STDMETHODIMP_(NTSTATUS) Reserved12() override { return E_NOTIMPL; }
    STDMETHODIMP_(NTSTATUS) Render(PUCHAR, ULONG, PULONG) override { return E_NOTIMPL; }
    STDMETHODIMP_(NTSTATUS) Reserved14() override { return E_NOTIMPL; }
    STDMETHODIMP_(NTSTATUS) Reserved15() override { return E_NOTIMPL; }
    STDMETHODIMP_(NTSTATUS) RenderQuad(PUCHAR, ULONG, PULONG) override { return E_NOTIMPL; }
    STDMETHODIMP_(NTSTATUS) RenderSix(PUCHAR, ULONG, PULONG) override { return E_NOTIMPL; }
    STDMETHODIMP_(NTSTATUS) Reserved18() override { return E_NOTIMPL; }
    STDMETHODIMP_(NTSTATUS) Reserved19() override { return E_NOTIMPL; }
    STDMETHODIMP_(NTSTATUS) MixSix(PFLOAT Left0, PFLOAT Right0, PULONG HasData0, PFLOAT Left2, PFLOAT Right2,
                                   PULONG HasData2, PFLOAT Left1, PFLOAT Right1, PULONG HasData1, ULONG Frames,
                                   ULONG Value) override;
    STDMETHODIMP_(NTSTATUS) MixEight(PFLOAT Left0, PFLOAT Right0, PULONG HasData0, PFLOAT Left2, PFLOAT Right2,
                                     PULONG HasData2, PFLOAT Left1, PFLOAT Right1, PULONG HasData1, PFLOAT Left3,
                                     PFLOAT Right3, PULONG HasData3, ULONG Frames, ULONG Value) override;
    STDMETHODIMP_(NTSTATUS) RenderEight(PUCHAR, ULONG, PULONG) override { return E_NOTIMPL; }
    STDMETHODIMP_(NTSTATUS) Reserved23() override { return E_NOTIMPL; }
    // IMixerNode
    STDMETHODIMP_(NTSTATUS) ReadSix(PFLOAT Left0, PFLOAT Right0, PFLOAT Left1, PFLOAT Right1, PFLOAT Left2,
                                    PFLOAT Right2, ULONG Frames) override;
    STDMETHODIMP_(NTSTATUS) ReadEight(PFLOAT Left0, PFLOAT Right0, PFLOAT Left1, PFLOAT Right1, PFLOAT Left2,
                                      PFLOAT Right2, PFLOAT Left3, PFLOAT Right3, ULONG Frames) override;

    // The sink's Start / Stop; E_OUTOFMEMORY without a sink.
    HRESULT StartSink();
    HRESULT StopSink();
    // The sink's Realign with the latency target in frames.
    HRESULT ForwardToSink(ULONG Frames);
    // The sink's GetPosition (used by voices).
    HRESULT GetSinkPosition(PULONG Values);
    // DISPATCH_LEVEL. Renders Frames through the sink (its HasRoom) and answers HasRoom's result
    // while the sink held less than the latency before it, else 0; 0 without a sink.
    ULONG RenderIfSinkReady(ULONG Frames);

    // PASSIVE_LEVEL. A tap on the head of Rate's slot feeding from Node; E_INVALIDARG when the
    // mixer has no slot for Rate.
    HRESULT AddTapAtRate(PBLOCKSINK Node, ULONG Rate, ULONG FlagA, ULONG FlagB);
    // The filter's active speaker configuration to every slot's head.
    void PropagateSpeakerType(ULONG SpeakerConfig);

    // DISPATCH_LEVEL. The frames the 44.1 kHz family (AdjustBlockFrames) and the 48 kHz family
    // (AdjustBlockFramesFor44k; 0 without a 48000 Hz slot) take in the next plan of N frames.
    ULONG AdjustBlockFrames(ULONG N) const;
    ULONG AdjustBlockFramesFor44k(ULONG N) const;
    // DISPATCH_LEVEL. Stores the block's flags and frames; with a sink, plans the block and, for
    // kMixBlockPullFeeders, tells the sink (Update).
    void SetBlockFrames(ULONG Flags, ULONG N);

    // PASSIVE_LEVEL. A voice for Source mixing Format (16 or 32 bits, a slot rate of this mixer;
    // else 0x8878000A) on this mixer; Voice receives its IVoiceControl (the source holds the
    // voice). E_OUTOFMEMORY when it cannot be made.
    HRESULT CreateMixerVoice(PVOID *Voice, PSAMPLESOURCE Source, const WAVEFORMATEX *Format, PVOID Unused, ULONG Is3D,
                             ULONG SpeakerConfig);

    // The fade ramps of the head of Rate's slot (for the voices); null without that slot.
    const float *GetFadeInRamp(ULONG Rate) const;
    const float *GetFadeOutRamp(ULONG Rate) const;

    ULONG Rate() const { return m_Rate; }
    ULONG Channels() const { return m_Channels; }
    ULONG Kind() const { return m_Kind; }
    ULONG SlotCount() const { return m_SlotCount; }
    BOOLEAN HasSlot(ULONG Rate) const;

private:
    CSubMixer *Head(ULONG Slot) const { return Slot < m_SlotCount ? m_Table[Slot][0] : nullptr; }
    CSubMixer *Entry(ULONG Slot, ULONG Pair) const {
        return Slot < m_SlotCount && Pair < kMixerMaxPairs ? m_Table[Slot][Pair] : nullptr;
    }
    ULONG Pairs() const { return m_Channels < 2 ? 1 : m_Channels / 2; }
    ULONG PendingOf(ULONG Slot) const;
    void PlanBlock(ULONG N);
    void Octave(ULONG TargetSlot, ULONG SourceSlot, ULONG Pair, BOOLEAN Up);
    void ReadPairs(PFLOAT *Lefts, PFLOAT *Rights, ULONG Count, ULONG Frames);

    CEngineParams *m_Params;
    ULONG m_Rate;
    ULONG m_OutputRate;
    ULONG m_OwnSlot;
    ULONG m_Channels;
    ULONG m_Frames;
    PNODECONTROL m_Sink;  // counted
    ULONG m_Flags;
    ULONG m_Kind;
    ULONG m_SlotCount;
    ULONG m_LatencyMs;
    CSubMixer *m_Table[kMixerRateSlots][kMixerMaxPairs];
};
