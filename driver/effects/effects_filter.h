// The effects filter: the kernel-mode audio engine object of the analog device. One per card,
// created by the analog wave miniport (CreateEffectsFilter) and kept until the device goes.
//
// The filter owns the engine parameter block, its three events, the effects data file's blocks,
// the mixing graph with the output stream, the voice tables, the 3-D listeners and the
// environment listener, and the stereo-input and output-tap kNodes. It answers IEffectsFilter and
// sixteen effect interfaces; each effect interface is a small member object whose IUnknown goes
// to the filter's outer unknown.
//
// Control work (creation, configuration, graph changes) runs at PASSIVE_LEVEL under the miniport's
// mutex; RenderPeriod runs at DISPATCH_LEVEL. A graph change enters the render gate and waits for
// event 0; RenderPeriod clears event 0 on entry, renders only while the gate is 0 and sets event 0
// on every exit.
#pragma once
#include <wdm.h>

#include "effect_interfaces.h"
#include "effects_filter_interfaces.h"
#include "engine_owner.h"
#include "engine_params.h"
#include "environment_listener.h"
#include "filter_data.h"
#include "fx_unknown.h"
#include "listener_3d.h"
#include "stream_node_interfaces.h"
#include "sound_buffer_interfaces.h"

class CEffectsFilter;
class CMixer;
class CUpmixNode;
class CFxOutputStream;
class CReverbSendNode;
class CReverbProcessor;
class CMixInputNode;
class CMixerVoice;
class CSoundBuffer;
struct FxVoiceAccount;

// The filter's kernel events, all notification events created signalled.
enum : ULONG {
    kFilterEventRenderPeriod = 0,   // a render period is running (graph changes wait for it)
    kFilterEventOutputBlock = 1,    // an output block is being rendered
    kFilterEventEffectProcess = 2,  // a microphone or vocal effect is processing
    kFilterEventCount = 3,
};

class CFilterEvents {
public:
    CFilterEvents() : m_Events{} {}
    ~CFilterEvents() { Free(); }
    CFilterEvents(const CFilterEvents &) = delete;
    CFilterEvents &operator=(const CFilterEvents &) = delete;
    static void *operator new(size_t Size) noexcept { return AlignedPoolAlloc(Size); }
    static void operator delete(void *Block) noexcept { AlignedPoolFree(Block); }

    // 1 when every event exists; 0 as soon as one cannot be allocated (the earlier ones stay
    // until Free).
    ULONG Create();
    void Free();
    void Set(ULONG Index);    // any IRQL up to DISPATCH_LEVEL
    void Clear(ULONG Index);  // any IRQL up to DISPATCH_LEVEL
    void Wait(ULONG Index);   // PASSIVE_LEVEL; no time-out

private:
    PKEVENT m_Events[kFilterEventCount];
};

// The request record of the engine-information version items.
constexpr ULONG kVersionRecordSize = 84;
// The value a version set request carries at byte 12 to unlock the version record.
constexpr ULONG kVersionUnlockValue = 0x4B6C7652;

class CEffectsFilter : public IEffectsFilter,
                       public CFxUnknown,
                       public IEngineOwner,
                       public IEffectInterfaceHost,
                       public IEnvironmentOwner,
                       public IListenerHost,
                       public IListenerOwner {
public:
    explicit CEffectsFilter(PUNKNOWN OuterUnknown);
    ~CEffectsFilter() override;

    DECLARE_FX_UNKNOWN()
    HRESULT NonDelegatingQueryInterface(REFIID Iid, PVOID *Interface) override;

    // PASSIVE_LEVEL. Keeps the host, makes the parameter block, the events and the data-file set
    // (without it when the file cannot be loaded) and hands out the filter's IUnknown.
    HRESULT Init(PUNKNOWN *Unknown, ULONG_PTR Unused, PRENDERPUMP Host);

    // The host's render output: kinds 1 and 129 go to the host; E_NOTIMPL for any other kind.
    // STATUS_INSUFFICIENT_RESOURCES from the host becomes FX_E_BADFORMAT, any other failure E_FAIL.
    HRESULT OnHostRequest(ULONG Kind, PVOID *RenderOutput, PUNKNOWN Source, const void *FormatRecord,
                          ULONG_PTR Context);

    // The engine-information version items: an 84-byte request record carrying the unlock value
    // at byte 12 unlocks the version record, anything else locks it.
    void SetVersionUnlock(const void *Request) override;
    void GetVersionInfo(void *Record) override;

    // IEffectsFilter (control_interface.cpp). PASSIVE_LEVEL under the miniport's mutex, except
    // RenderPeriod (DISPATCH_LEVEL, render_period.cpp).
    STDMETHODIMP Initialize(ULONG OutputRate, ULONG SpeakerConfig, ULONG ProcessingRate) override;
    STDMETHODIMP Shutdown() override;
    STDMETHODIMP Configure(ULONG Voices2D, ULONG Voices3D, ULONG OptionA, ULONG OptionB, ULONG Value, ULONG StereoUpmix,
                           ULONG OptionC, ULONG MaxBufferRate, ULONG MaxRate, ULONG LatencyMs) override;
    STDMETHODIMP CreateSoundBuffer(PVOID *Buffer, PVOID Source, const WAVEFORMATEX *Format, ULONG Is3D,
                                   ULONG DeferVoice, PUNKNOWN OuterUnknown) override;
    STDMETHODIMP RenderPeriod() override;
    STDMETHODIMP SetSpeakerConfig(ULONG SpeakerConfig) override;
    STDMETHODIMP SetOutputRate(ULONG SpeakerConfig, ULONG OutputRate) override;
    STDMETHODIMP SetChannelGains(LONG Gain0, LONG Gain1, LONG Gain2, LONG Gain3, LONG Gain4, LONG Gain5, LONG Gain6,
                                 LONG Gain7) override;
    STDMETHODIMP SetChannelMap(const ULONG *Map) override;
    STDMETHODIMP NoOperation() override { return S_OK; }
    STDMETHODIMP SetBassManagement(ULONG Mode, ULONG Second) override;
    STDMETHODIMP SetCrossoverFrequency(ULONG Frequency) override;
    STDMETHODIMP SetEnableLP(ULONG) override { return S_OK; }
    STDMETHODIMP CreateStereoInput(PVOID *Node, PVOID Client, const WAVEFORMATEX *Format) override;
    STDMETHODIMP GetOutputPeaks(SHORT *Peaks, ULONG Count) override;
    STDMETHODIMP SetMaxChannels(ULONG Channels) override;
    STDMETHODIMP CreateMicEffect(PVOID *MicEffect) override;
    STDMETHODIMP EnableStereoUpmix(ULONG Enable) override;
    STDMETHODIMP SetUpmixParams(const UpmixParam *Params) override;
    STDMETHODIMP SetStreamFlag(ULONG Value) override;
    STDMETHODIMP SetOutputWidth(ULONG WidthCode) override;
    STDMETHODIMP EnableMeters(ULONG Enable) override;
    STDMETHODIMP GetChannelMeters(LONG Levels[kEngineMeters]) override;
    STDMETHODIMP SetMuteSubwoofer(ULONG Value) override;
    STDMETHODIMP SetBassBypass(ULONG Value) override;
    STDMETHODIMP CreateMultichannelBuffer(PVOID *Buffer, PVOID Source, const WAVEFORMATEX *Format,
                                          PUNKNOWN OuterUnknown) override;
    STDMETHODIMP SetDither(ULONG Enable) override;
    STDMETHODIMP GetEngineVersion(EngineVersionRecord *Record) override;
    STDMETHODIMP SetDolbyBoost3dB(ULONG Value) override;
    STDMETHODIMP SetFoldDownStyle(ULONG Value) override;
    STDMETHODIMP SetOptionWord(ULONG Value) override;
    STDMETHODIMP SetForceHighRate(ULONG Value) override;
    STDMETHODIMP SetRolloffScale(float Scale) override;
    STDMETHODIMP CreateStereoBuffer(PVOID *Buffer, PVOID Source, const WAVEFORMATEX *Format,
                                    PUNKNOWN OuterUnknown) override;
    STDMETHODIMP CreateOutputTap(PVOID *Node, PVOID Client, const WAVEFORMATEX *Format) override;
    STDMETHODIMP CreateVocalEffect(PVOID *VocalEffect) override;
    STDMETHODIMP SetMasterAttenuation(LONG Decibels) override;

    // The output graph (output_graph.cpp). PASSIVE_LEVEL. Build leaves the render gate on success
    // and keeps it entered on failure; TearDown enters it (once, however often it runs before the
    // next successful build) and waits for a running period.
    HRESULT BuildOutputGraph();
    void TearDownOutputGraph();
    HRESULT SetRates(ULONG OutputRate, ULONG ProcessingRate);
    HRESULT ApplySpeakerConfig();
    // DISPATCH_LEVEL, between two blocks of a period.
    void PrepareNextBlock();
    // Device channel count of a speaker configuration (its low byte).
    static ULONG DeviceChannelsOf(ULONG SpeakerConfig);
    static BOOLEAN IsValidSpeakerConfig(ULONG SpeakerConfig);

    // Voices (voice_allocation.cpp). The mixer a new voice of the given mixing format goes to by
    // the filter's limits, or FX_E_BADFORMAT when none may take it; *VoiceIs3D tells the flag the
    // voice is created with.
    HRESULT SelectVoiceMixer(const WAVEFORMATEX *MixFormat, ULONG Is3D, ULONG Multichannel, ULONG StereoBuffer,
                             CMixer **Mixer, ULONG *VoiceIs3D);
    // A buffer's voices change by N; its table entry follows its count going to or from 0.
    HRESULT UpdateVoiceCount(FxVoiceAccount *Buffer, ULONG N, ULONG Add) override;
    HRESULT AddMainMixTap(PBLOCKSINK Node, ULONG Rate) override;

    // Sound buffers (sound_buffer_voices.cpp). PASSIVE_LEVEL.
    // The buffer list: new buffers go to the head.
    void AddBuffer(CSoundBuffer *Buffer) override;
    void RemoveBuffer(CSoundBuffer *Buffer) override;
    // Repeats the buffer's Prepare until it connects, freeing stopped voices and, for 3-D
    // buffers, stealing playing ones by the voice-management mode. S_OK, FX_E_BADFORMAT or the
    // preparation's failure.
    HRESULT AcquireHardwareVoice(CSoundBuffer *Buffer, ULONG Force) override;
    // Makes the buffer's voice on the mixer the format and flags choose; MixFormat (18 bytes) is
    // written back with the mixing width and block alignment, *VoiceCount is the voice slots used.
    HRESULT ConnectBufferToMixer(PSAMPLESOURCE Node, WAVEFORMATEX *MixFormat, ULONG Is3D, PULONG VoiceCount,
                                 ULONG Multichannel, ULONG StereoBuffer) override;
    ULONG VoiceManagementMode() const override { return m_VoiceManagementMode; }
    void SetVoiceManagementMode(ULONG Mode) override { m_VoiceManagementMode = Mode; }
    // A reverb processor runs (an environment listener exists).
    BOOLEAN HasReverbProcessor() const override { return m_ReverbProcessor != NULL; }
    ULONG BufferCount() const { return m_BufferCount; }
    // The largest client rate (Hz) the sound buffers size their work buffers for.
    ULONG MaxBufferRate() const override { return m_MaxBufferRate; }
    HRESULT AddReverbSendTap(PBLOCKSINK Node, ULONG Rate) override;

    // The environment reverb (reverb_model.cpp). PASSIVE_LEVEL under the miniport's mutex.
    // Model 1, 2, 4 or 8. The first switch creates the environment listener and rebuilds the
    // graph with the reverb-send mixer. A switch that fails leaves the previous model and a
    // rendering graph.
    HRESULT SetReverbModel(ULONG Model);
    HRESULT SwitchSourceModels(ULONG Model);
    HRESULT MakeReverbChain();
    HRESULT SelectEax1Reverb() override;
    HRESULT SelectEax2Reverb() override;
    HRESULT SelectI3dl2Reverb() override;
    // The environment listener when its model is at least MinimumModel, else null.
    CEnvironmentListener *GetReverbListener(ULONG MinimumModel) const;
    // The environment listener's model; 0 without one.
    ULONG GetReverbModel() const;
    BOOLEAN GetI3dl2Enabled() const { return m_UseStoredI3dl2 != 0; }
    CEnvironmentListener *EnvironmentListener() const override { return m_EnvironmentListener; }
    IVocalEffect *ListenerMirror() const override { return m_VocalEffect; }
    CMixer *ReverbSendMixer() const { return m_ReverbSendMixer; }
    CReverbSendNode *ReverbSendNode() const { return m_ReverbSendNode; }
    CReverbProcessor *ReverbProcessor() const { return m_ReverbProcessor; }
    // What the listener last applied, in I3DL2 terms.
    void OnCurrentI3dl2(const I3dl2ListenerBlock *Block) override { m_CurrentI3dl2 = *Block; }
    const I3dl2ListenerBlock &CurrentI3dl2() const { return m_CurrentI3dl2; }
    // The listener of head-relative 3-D buffers.
    C3DListener *DefaultListener() override { return &m_DefaultListener; }

    // The DirectSound 3-D listeners (listener_list.cpp). PASSIVE_LEVEL under the miniport's mutex.
    IListenerHost *ListenerHost() override { return this; }
    C3DListener *FindListener(LONG Key) override;
    ULONG CreateListener(LONG Key) override;
    // The last listener's removal gives every buffer a new voice and the environment listener
    // the stored global environment.
    ULONG DestroyListener(LONG Key) override;
    void UpdateBuffersForListener(LONG Key) override;
    ULONG ListenerCount() const { return m_ListenerCount; }
    LONG Current3DListenerKey() const { return LONG(m_Current3DListenerKey); }
    BOOLEAN LastListenerRemoved() const { return m_LastListenerRemoved != 0; }
    HRESULT ApplySpeakerConfig(ULONG SpeakerConfig) override { return SetSpeakerConfig(SpeakerConfig); }
    ULONG EngineInfoValue() const override { return m_EngineInfoValue1; }
    void SetEngineInfoValue(ULONG Value) override { m_EngineInfoValue1 = Value; }

    ULONG ProcessingRate() const { return m_ProcessingRate; }
    ULONG OutputRate() const { return m_OutputRate; }
    ULONG ActiveSpeakerConfig() const override { return m_ActiveSpeakerConfig; }
    ULONG RequestedSpeakerConfig() const { return m_RequestedSpeakerConfig; }
    ULONG MaxOutputChannels() const override { return m_MaxOutputChannels; }
    ULONG OptionFlags() const override { return Config.OptionFlags; }
    BOOLEAN IsGraphBuilt() const { return m_GraphBuilt != 0; }
    BOOLEAN IsInitialized() const { return m_Initialized != 0; }
    CMixer *MainMixer() const override { return m_MainMixer; }
    CMixer *Mixer44k() const { return m_Mixer44k; }
    CMixer *StereoMixer() const override { return m_StereoMixer; }
    CMixer *MultichannelMixer() const override { return m_MultichannelMixer; }
    CMixer *HighRateMixer() const { return m_HighRateMixer; }
    CFxOutputStream *OutputStream() const override { return m_OutputStream; }
    // PASSIVE_LEVEL. The mix input kNodes register themselves (Present) and tell the filter when
    // they go; a node that goes is detached from the output stream first, inside the render gate.
    void SetStereoInput(CMixInputNode *Node, BOOLEAN Present);
    void SetOutputTap(CMixInputNode *Node, BOOLEAN Present);
    CMixInputNode *StereoInputNode() const { return m_StereoInput; }
    CMixInputNode *OutputTapNode() const { return m_OutputTap; }
    ULONG VoicesInUse() const { return m_VoicesInUse; }
    ULONG Voices2DInUse() const { return m_Voices2DInUse; }
    ULONG Voices3DInUse() const { return m_Voices3DInUse; }

    // Graph changes (PASSIVE_LEVEL): keep the render path out, wait for a running period to end.
    // Sound-buffer play and stop use the same gate.
    void EnterRenderGate() override;
    void LeaveRenderGate() override;
    // The upmix node's decoders, made through the output-stage table.
    IUpmixMatrixDecoderStage *CreateUpmixMatrixDecoder(ULONG OutputConfig, ULONG Multichannel, ULONG Rate) override;
    INeoDecoderStage *CreateNeoDecoder(ULONG OutputChannels, ULONG Rate) override;
    void SwitchUpmixMatrixDecoders() override;
    void SwitchUpmixNeoDecoder() override;
    CUpmixNode *StereoUpmix() const { return m_StereoUpmix; }
    CUpmixNode *MultichannelUpmix() const { return m_MultichannelUpmix; }

    CEngineParams *EngineParams() const override { return m_EngineParams; }
    // What the settings, option and global-reverb interfaces keep in the filter itself.
    void StoreSettingsValue(ULONG Index, ULONG Value) override;
    void StoreFilterOption(ULONG Value) override { m_FilterOption = Value; }
    void StoreGlobalEnvironment(const I3dl2ListenerBlock *Block, ULONG UseBlock, ULONG Deferred) override;
    ULONG SettingsValue(ULONG Index) const { return Index < 3 ? m_SettingsValue[Index] : 0; }
    ULONG FilterOption() const { return m_FilterOption; }
    const I3dl2ListenerBlock &StoredI3dl2() const { return m_StoredI3dl2; }
    BOOLEAN IsEnvironmentDeferred() const { return m_EnvironmentDeferred != 0; }
    BOOLEAN UsesStoredI3dl2() const { return m_UseStoredI3dl2 != 0; }
    CFilterData *FilterData() const { return m_FilterData; }
    CFilterEvents *Events() const { return m_Events; }
    // The vocal effect's EAX 2.0 interface, once the vocal effect was made (not referenced).
    PUNKNOWN VocalEffect() const { return m_VocalEffect; }

private:
    static constexpr ULONG kConfigurationBytes = 80;

    void SetMixInput(CMixInputNode **Input, void (CFxOutputStream::*Detach)(), CMixInputNode *Node, BOOLEAN Present);

    PVOCALEFFECT m_VocalEffect;  // the vocal-effect processor's IVocalEffect (counted)
    CFilterEvents *m_Events;
    ULONG m_Current3DListenerKey;

    // The mixing graph.
    CMixer *m_MainMixer;
    CMixer *m_Mixer44k;
    CMixer *m_StereoMixer;
    CMixer *m_MultichannelMixer;
    CMixer *m_HighRateMixer;
    CUpmixNode *m_StereoUpmix;
    CUpmixNode *m_MultichannelUpmix;

    CFilterData *m_FilterData;  // null when the data file did not load
    CEngineParams *m_EngineParams;
    ULONG m_ReaderId;
    ULONG m_VersionMarker;

    // Configuration block: cleared by Init and by Configure.
    union {
        struct {
            ULONG Voices2D;
            ULONG Voices3D;
            ULONG OptionFlags;
            ULONG Value;
            ULONG MaxBufferRate;
        } Config;
        UCHAR ConfigBytes[kConfigurationBytes];
    };

    ULONG m_RequestedSpeakerConfig;
    ULONG m_ActiveSpeakerConfig;
    ULONG m_VoiceManagementMode;
    ULONG m_ProcessingRate;
    ULONG m_ReverbRate;
    ULONG m_OutputRate;

    CMixer *m_ReverbSendMixer;
    CReverbSendNode *m_ReverbSendNode;
    CEnvironmentListener *m_EnvironmentListener;
    CReverbProcessor *m_ReverbProcessor;
    ULONG m_EnvironmentDeferred;
    ULONG m_UseStoredI3dl2;

    LONG volatile m_RenderGate;
    ULONG m_GraphHoldsGate;  // the torn-down graph holds one entry of the render gate

    I3dl2ListenerBlock m_StoredI3dl2;
    I3dl2ListenerBlock m_SecondEnvironment;
    I3dl2ListenerBlock m_CurrentI3dl2;

    ULONG m_EngineInfoValue1;
    ULONG m_SettingsValue[3];
    ULONG m_FilterOption;

    // Voice accounting.
    ULONG m_MaxVoices;
    ULONG m_VoiceTable2DSize;
    ULONG m_VoiceTable3DSize;
    ULONG m_VoicesInUse;
    ULONG m_Voices2DInUse;
    ULONG m_Voices3DInUse;

    ULONG m_Mix32Bit;    // every buffer mixes in 32-bit containers
    ULONG m_VectorPath;  // taken over by the output stream

    // 3-D listeners and sound buffers: head, iteration cursor, count.
    LIST_ENTRY m_ListenerList;
    PLIST_ENTRY m_ListenerCursor;
    ULONG m_ListenerCount;
    LIST_ENTRY m_BufferList;
    PLIST_ENTRY m_BufferCursor;
    ULONG m_BufferCount;
    C3DListener m_DefaultListener;

    FxVoiceAccount **m_VoiceTable3D;
    FxVoiceAccount **m_VoiceTable2D;

    CMixInputNode *m_StereoInput;
    CMixInputNode *m_OutputTap;

    ULONG m_GraphBuilt;
    ULONG m_HostToldOfSpeakers;
    ULONG m_Initialized;
    ULONG m_MaxBufferRate;
    PRENDERPUMP m_Host;  // not counted
    ULONG m_ChannelMap[kEngineChannels];
    CFxOutputStream *m_OutputStream;
    ULONG m_I3dl2DefaultsInUse;
    ULONG m_MaxOutputChannels;
    ULONG m_StreamFlag;
    ULONG m_LastListenerRemoved;

    CFilterSettings m_Settings;
    CFilterGlobalReverb m_GlobalReverb;
    CFilterOption m_Option;
    CFilterSpeakerPosition m_SpeakerPosition;
    CFilterEqualizer m_Equalizer;
    CFilterKaraoke m_Karaoke;
    CFilterMatrixDecoder m_MatrixDecoder;
    CFilterHeadphoneVirtualizer m_HeadphoneVirtualizer;
    CFilterSpeakerVirtualizer m_SpeakerVirtualizer;
    CFilterNeoDecoder m_NeoDecoder;
    CFilterBassManagement m_BassManagement;
    CFilterCalvira m_Calvira;
    CFilterAuxProcessorA m_AuxProcessorA;
    CFilterAuxProcessorB m_AuxProcessorB;
    CFilterAuxProcessorC m_AuxProcessorC;
};
