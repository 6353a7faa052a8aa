// A mixer voice: one sound buffer's seat in a sub-mixer.
//
// The voice registers itself with the head sub-mixer of its mixing rate; from then on the sub-mixer
// pulls it once per block: the voice reads one block from its source into its own arrays and adds
// it, with its gains, into the sub-mixer's buses. Two paths: the direct path (2-D buffers: every
// source channel into the bus of the same engine channel) and the delayed path (3-D buffers: the
// mono or mid signal, delayed per ear, into the front and rear buses of each side). Gain changes
// cross-fade over the first half of the next block.
//
// Control (Init, Play, Stop, gains, pan) runs at PASSIVE_LEVEL between blocks; pulls run on the
// render path at DISPATCH_LEVEL without allocation or lock.
#pragma once
#include <wdm.h>
#include <winerror.h>

#include <mmreg.h>

#include "fx_unknown.h"
#include "mixer_interfaces.h"
#include "sound_buffer_interfaces.h"

class CMixer;

constexpr ULONG kVoiceHistory = 64;  // samples of delay-line history in front of the mono array
constexpr ULONG kVoiceMaxChannels = 8;

// Ramp states.
enum : ULONG {
    kVoiceRampSteady = 0,
    kVoiceRampJump = 1,  // the next block starts at the current gains
    kVoiceRampFade = 2,  // the next block cross-fades to the current gains
};

class CMixerVoice : public IVoiceControl, public IVoice3D, public CBlockSinkBase, public CFxUnknown {
public:
    CMixerVoice();
    ~CMixerVoice() override;

    DECLARE_FX_UNKNOWN()
    HRESULT NonDelegatingQueryInterface(REFIID Iid, PVOID *Interface) override;

    // PASSIVE_LEVEL. Result receives the voice's IVoiceControl (not counted: the source keeps
    // its own reference through Connect). Format: the mixing format (16 or 32 bits). Is3D selects
    // the delayed path; the pan applies when PostStageDisable is non-zero too. FadeIn/FadeOut: the
    // 128-entry ramps of the sub-mixer. OutputChannels: the buses the mixer gives the voice.
    HRESULT Init(CMixer *Mixer, PVOID *Result, PSAMPLESOURCE Source, const WAVEFORMATEX *Format, ULONG Is3D,
                 ULONG PostStageDisable, const float *FadeIn, const float *FadeOut, ULONG OutputChannels);

    // INodeControl / IVoiceControl
    STDMETHODIMP Start() override { return Play(); }
    STDMETHODIMP Stop() override;
    STDMETHODIMP Update() override { return S_OK; }
    STDMETHODIMP SetFrequency(ULONG) override { return E_NOTIMPL; }
    STDMETHODIMP SetVolume(PULONG Volumes) override;
    STDMETHODIMP GetPosition(PULONG Values) override;
    STDMETHODIMP Realign(ULONG) override { return E_NOTIMPL; }
    STDMETHODIMP Attach(INodeControl *) override;
    STDMETHODIMP Detach(INodeControl *Node) override;
    STDMETHODIMP_(BOOL) HasRoom(ULONG) override { return TRUE; }
    STDMETHODIMP SetChannelVolume(LONG Index, ULONG Volume) override;

    // IVoice3D
    STDMETHODIMP SetPan3D(LONG Azimuth, LONG Elevation, USHORT LeftDelay, USHORT RightDelay, ULONG LeftVolume,
                          ULONG RightVolume, ULONG FrontGain, ULONG RearGain) override;

    // IBlockSink: the tap on the sub-mixer connects here; the sub-mixer pulls the Mix operations.
    STDMETHODIMP_(NTSTATUS) Connect(PNODECONTROL Node) override;
    STDMETHODIMP_(NTSTATUS) MixStereo(PFLOAT Left0, PFLOAT Right0, PULONG HasData0, ULONG Frames, ULONG Value) override;
    STDMETHODIMP_(NTSTATUS) MixQuad(PFLOAT Left0, PFLOAT Right0, PULONG HasData0, PFLOAT Left1, PFLOAT Right1,
                                    PULONG HasData1, ULONG Frames, ULONG Value) override;
    STDMETHODIMP_(NTSTATUS) MixSix(PFLOAT Left0, PFLOAT Right0, PULONG HasData0, PFLOAT Left2, PFLOAT Right2,
                                   PULONG HasData2, PFLOAT Left1, PFLOAT Right1, PULONG HasData1, ULONG Frames,
                                   ULONG Value) override;
    STDMETHODIMP_(NTSTATUS) MixEight(PFLOAT Left0, PFLOAT Right0, PULONG HasData0, PFLOAT Left2, PFLOAT Right2,
                                     PULONG HasData2, PFLOAT Left1, PFLOAT Right1, PULONG HasData1, PFLOAT Left3,
                                     PFLOAT Right3, PULONG HasData3, ULONG Frames, ULONG Value) override;

    // PASSIVE_LEVEL. A voice for Source on Mixer (CMixer::CreateMixerVoice) held only by Source.
    static HRESULT CreateOnMixer(CMixer *Mixer, PSAMPLESOURCE Source, const WAVEFORMATEX *Format, ULONG Is3D,
                                 ULONG SpeakerConfig);

    // PASSIVE_LEVEL
    HRESULT Play();

    ULONG Channels() const { return m_Channels; }
    ULONG OutputChannels() const { return m_OutputChannels; }
    BOOLEAN IsRunning() const { return m_Running != 0; }

private:
    // The buses of one pull, by engine channel, with the has-data flag of each channel pair.
    struct Buses {
        PFLOAT Bus[kVoiceMaxChannels];
        PULONG PairFlag[kVoiceMaxChannels / 2];
    };
    // One set of delayed-path values.
    struct DelayRecord {
        ULONG LeftDelay;
        ULONG RightDelay;
        float Gain[4];  // front left, front right, rear left, rear right
        ULONG Valid;
    };

    void Commit();
    NTSTATUS Pull(Buses *Out, ULONG Frames, ULONG Selector);
    void MixDirect(const Buses *Out, BOOLEAN *Written);
    void MixDelayed(const Buses *Out, BOOLEAN *Written);
    void MixDelayedRecord(const DelayRecord *Record, ULONG First, ULONG Count, const float *Window, BOOLEAN Store,
                          const Buses *Out, const BOOLEAN *Add);
    const float *SourceOf(ULONG Channel) const;
    ULONG WindowIndex(ULONG Frame) const { return Frame * 128 / m_RampLength; }

    PSAMPLESOURCE m_Source;  // not counted: the buffer holds the voice
    ULONG m_Attached;
    ULONG m_RearBuses;
    ULONG m_Pan;
    ULONG m_Block;     // frames of the current pull
    ULONG m_Capacity;  // frames each array holds
    ULONG m_RampLength;
    ULONG m_Rate;
    ULONG m_Channels;
    ULONG m_OutputChannels;
    ULONG m_Running;
    ULONG m_DelayMode;
    ULONG m_RampState;
    ULONG m_CurrentGain[kVoiceMaxChannels];
    USHORT m_CurrentDelay[2];
    CMixer *m_Mixer;     // not counted
    PNODECONTROL m_Tap;  // counted
    USHORT m_PendingDelay[2];
    ULONG m_PendingGain[kVoiceMaxChannels];
    WAVEFORMATEX m_InputFormat;
    WAVEFORMATEX m_OutputFormat;
    const float *m_FadeIn;
    const float *m_FadeOut;
    DelayRecord m_Records[2];
    DelayRecord *m_ActiveRecord;
    DelayRecord *m_TargetRecord;
    float m_ActiveGain[kVoiceMaxChannels];
    float m_TargetGain[kVoiceMaxChannels];
    PFLOAT m_Storage;  // history, mono array, channel arrays
    PFLOAT m_Mono;
    PFLOAT m_Channel[kVoiceMaxChannels];
};
