// The output stream: the last node of the effects filter's mixing graph, the one object that
// turns the engine's mixed eight-channel signal into device samples.
//
// The filter's output-graph builder makes one (new CFxOutputStream, then Init) and binds it to the
// main mixer, whose sink it becomes; the device's render object connects itself as the stream's
// downstream node. The main mixer's sink operations pass through the stream to the device end,
// whose HasRoom pulls Render: one block of eight planes from the main mixer, then key shift,
// vocal cancel, stereo input, fold-down or spatial stage, equaliser, rear-to-back copy, bass
// management, LFE mute, rate stage, high-rate tap, automatic volume, dither, and the ring write in
// the device format with the output-tap input added last.
//
// Control operations run at PASSIVE_LEVEL inside the filter's render gate; Render and the
// INodeControl forwards run at DISPATCH_LEVEL and neither allocate nor wait. Settings arrive only
// through the engine parameter block and are taken at the start of a block.
#pragma once
#include <wdm.h>
#include <winerror.h>

#include "engine_params.h"
#include "fx_unknown.h"
#include "mixer_interfaces.h"
#include "output_stage_components.h"

class CEffectsFilter;
class CMixTap;
class CStereoPostFilter;

// The filter's channel map until it is given another: for each output position, the internal
// channel it carries.
extern const ULONG kDefaultOutputChannelMap[kEngineChannels];

class CFxOutputStream : public CBlockSinkBase, public INodeControl, public CFxUnknown {
public:
    CFxOutputStream();
    ~CFxOutputStream() override;

    DECLARE_FX_UNKNOWN()
    HRESULT NonDelegatingQueryInterface(REFIID Iid, PVOID *Interface) override;

    // PASSIVE_LEVEL. Called once, right after construction. SpeakerConfig: its low byte is used
    // (1 to 7, 19, 20). OutputRate: 8000, 44100, 48000, 96000 or 192000. InputChannels: 6 or 8.
    // ChannelMap: the filter's map (null: the default); VectorPath: the filter's vector-path flag.
    // E_OUTOFMEMORY when the buffers or a per-channel rate or dither object cannot be made; the
    // caller then releases it.
    HRESULT Init(CEffectsFilter *Filter, PMIXERNODE MainMixer, ULONG SpeakerConfig, ULONG ProcessingRate,
                 ULONG OutputRate, ULONG InputChannels, const ULONG *ChannelMap = nullptr, ULONG VectorPath = 0);

    // PASSIVE_LEVEL. Eight entries, internal channel numbers; E_INVALIDARG (map unchanged) for an
    // entry above 7 or a map that leaves an output channel without a source.
    HRESULT SetChannelMap(const ULONG *Map);
    // Count must equal the output channel count: front pair, centre and LFE (6 and 8 channels),
    // rear pair, back pair (8 channels).
    HRESULT GetPeakLevels(SHORT *Levels, ULONG Count);
    // Key shift on or off; never allocates (the key shifter is made at Init). E_OUTOFMEMORY for
    // on without a key shifter.
    HRESULT EnableKeyShift(ULONG On);
    void SetKeyShiftLevel(LONG Level);
    // PASSIVE_LEVEL. 1 when a filter-file virtualiser exists (or on is 0), 0 when none can be
    // built (no data set, or the virtualiser fails).
    ULONG EnableVirtualizer(ULONG On);
    void SetVirtualizerRoom(ULONG Value);
    void SetVirtualChannelPosition(ULONG Index, float Azimuth, LONG Gain);
    void SetCalvira(ULONG Value);

    // PASSIVE_LEVEL. Node: the mix input node's IUnknown (the filter owns it). Attach answers
    // E_FAIL when one is attached already.
    HRESULT AttachStereoInput(PUNKNOWN Node);
    void DetachStereoInput();
    HRESULT AttachOutputTapInput(PUNKNOWN Node);
    void DetachOutputTapInput();
    // PASSIVE_LEVEL. A tap through which Mixer (the filter's high-rate mixer) adds its front pair
    // into the staging buffers; the result of the mixer's Connect, or E_OUTOFMEMORY.
    HRESULT CreateHighRateTap(PMIXERNODE Mixer);

    ULONG OutputChannels() const { return m_OutputChannels; }
    ULONG BlockLength() const { return m_BlockLength; }
    ULONG MainSpeakers() const { return m_MainSpeakers; }
    ULONG SpeakerConfig() const { return m_SpeakerConfig; }
    const ULONG *OutputChannelMap() const { return m_OutputChannelMap; }

    // IBlockSink (the operations not listed here answer STATUS_NOT_IMPLEMENTED)
    STDMETHODIMP_(NTSTATUS) Connect(PNODECONTROL Node) override;
    STDMETHODIMP_(NTSTATUS) Render(PUCHAR Ring, ULONG RingSize, PULONG Position) override;
    STDMETHODIMP_(NTSTATUS) RenderQuad(PUCHAR Ring, ULONG RingSize, PULONG Position) override {
        return Render(Ring, RingSize, Position);
    }
    STDMETHODIMP_(NTSTATUS) RenderSix(PUCHAR Ring, ULONG RingSize, PULONG Position) override {
        return Render(Ring, RingSize, Position);
    }
    STDMETHODIMP_(NTSTATUS) RenderEight(PUCHAR Ring, ULONG RingSize, PULONG Position) override {
        return Render(Ring, RingSize, Position);
    }

    // INodeControl: forwarded to the downstream node (the device end).
    STDMETHODIMP Start() override;
    STDMETHODIMP Stop() override;
    STDMETHODIMP Update() override;
    STDMETHODIMP SetFrequency(ULONG) override { return E_NOTIMPL; }
    STDMETHODIMP SetVolume(PULONG) override { return E_NOTIMPL; }
    STDMETHODIMP GetPosition(PULONG Values) override;
    STDMETHODIMP Realign(ULONG Frames) override;
    STDMETHODIMP Attach(INodeControl *) override { return E_NOTIMPL; }
    STDMETHODIMP Detach(INodeControl *) override { return E_NOTIMPL; }
    STDMETHODIMP_(BOOL) HasRoom(ULONG Frames) override;

private:
    HRESULT AllocateBuffers();
    HRESULT CreateChannelObjects();
    void PrepareBlock();
    void UpdateChannelVolumes();
    void FeedStereoInput();
    void FoldAndSpatialise();
    ULONG RateStage();
    void WriteRing(PUCHAR Ring, ULONG RingSize, PULONG Position, ULONG OutputFrames);
    void AddTapSegment(PUCHAR Destination, ULONG Frames);
    HRESULT AttachInput(PBLOCKSINK *Slot, PUNKNOWN Node);
    void DetachInput(PBLOCKSINK *Slot);
    BOOLEAN BuildOutputChannelMap(const ULONG *Map, ULONG *OutputMap) const;

    PMIXERNODE m_MainMixer;       // not counted: the output graph owns the mixer
    PBLOCKSINK m_StereoInput;     // not counted: the filter owns the node
    PBLOCKSINK m_OutputTapInput;  // not counted
    PNODECONTROL m_Downstream;    // counted
    CEffectsFilter *m_Filter;
    CEngineParams *m_Engine;

    ISpeakerShifterStage *m_SpeakerShifter;
    IEqualizerStage *m_Equalizer;
    IKeyShifterStage *m_KeyShifter;
    IPlaneStage *m_BassManager;
    IVirtualizerStage *m_Virtualizer;
    IChannelRateStage *m_Upsampler[kEngineChannels];
    IChannelRateStage *m_Decimator[kEngineChannels];
    IDitherStage *m_Dither[kEngineChannels];
    CMixTap *m_HighRateTap;  // one reference of ours
    IAutoVolumeStage *m_AutoVolume;
    CStereoPostFilter *m_PostFilter;

    ULONG m_ReaderBit;
    ULONG m_SpeakerConfig;
    ULONG m_OutputChannels;
    ULONG m_InputChannels;
    ULONG m_MainSpeakers;
    ULONG m_Lfe;
    ULONG m_BlockLength;
    ULONG m_ProcessingRate;
    ULONG m_OutputRate;
    ULONG m_WidthCode;

    PVOID m_BufferArea;
    PFLOAT m_Channel[kEngineChannels];
    PFLOAT m_Staging[kEngineChannels];
    PLONG m_WorkLeft;
    PLONG m_WorkRight;
    ULONG m_StagingFrames;

    ULONG m_VectorPath;
    ULONG m_ShifterEnabled;
    float m_ChannelGain[kEngineChannels];
    ULONG m_ChannelMap[kEngineChannels];
    ULONG m_OutputChannelMap[kEngineChannels];
    ULONG m_KeyShiftActive;
    ULONG m_VocalCancelActive;
    LONG m_VocalCancelLevel;
    LONG m_KeyShiftLevel;
};
