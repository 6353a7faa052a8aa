// The effects filter: the kernel-mode audio engine object of the analog device. One per card,
// created by the analog wave miniport (CreateEffectsFilter) and kept until the device goes.
//
// The filter owns the engine parameter block, its three events, the effects data file's blocks,
// the mixing graph with the output stream, the voice tables, the 3-D listeners and the
// environment listener, and the stereo-input and output-tap nodes. It answers IEffectsFilter and
// sixteen effect interfaces; each effect interface is a small member object whose IUnknown goes
// to the filter's outer unknown.
//
// Control work (creation, configuration, graph changes) runs at PASSIVE_LEVEL under the miniport's
// mutex; RenderPeriod runs at DISPATCH_LEVEL. A graph change enters the render gate and waits for
// event 0; RenderPeriod clears event 0 on entry, renders only while the gate is 0 and sets event 0
// on every exit.
#pragma once
#include <wdm.h>

#include "effects_filter_interfaces.h"
#include "engine_params.h"
#include "filter_data.h"
#include "fx_unknown.h"

class CEffectsFilter;
class CMixer;
class CUpmixNode;
class CFxOutputStream;
class CReverbSendNode;
class CEnvironmentListener;
class CReverbProcessor;
class CMixInputNode;
class CMixerVoice;

// The filter's kernel events, all notification events created signalled.
enum : ULONG {
    FILTER_EVENT_RENDER_PERIOD = 0,  // a render period is running (graph changes wait for it)
    FILTER_EVENT_OUTPUT_BLOCK = 1,   // an output block is being rendered
    FILTER_EVENT_EFFECT_PROCESS = 2, // a microphone or vocal effect is processing
    FILTER_EVENT_COUNT = 3,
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
    PKEVENT m_Events[FILTER_EVENT_COUNT];
};

// The IUnknown entries of an effect interface that lives inside the filter.
template <class Interface>
class CFilterInterface : public Interface {
public:
    explicit CFilterInterface(CEffectsFilter *Filter) : m_Filter(Filter) {}
    STDMETHODIMP QueryInterface(REFIID Iid, void **Object) override;
    STDMETHODIMP_(ULONG) AddRef() override;
    STDMETHODIMP_(ULONG) Release() override;

protected:
    CEffectsFilter *m_Filter;
};

class CFilterSettings : public CFilterInterface<IEffectsFilterSettings> {
public:
    using CFilterInterface::CFilterInterface;
    STDMETHODIMP SetValue0(ULONG Value) override;
    STDMETHODIMP SetValue1(ULONG Value) override;
    STDMETHODIMP SetValue2(ULONG Value) override;
};

class CFilterGlobalReverb : public CFilterInterface<IGlobalReverb> {
public:
    using CFilterInterface::CFilterInterface;
    STDMETHODIMP SetEnvironment(const I3dl2ListenerBlock *Block, ULONG Flags) override;
    STDMETHODIMP SetReturnLevels(LONG Front, LONG Rear) override;
};

class CFilterOption : public CFilterInterface<IFilterOption> {
public:
    using CFilterInterface::CFilterInterface;
    STDMETHODIMP SetOption(ULONG Value) override;
};

class CFilterSpeakerPosition : public CFilterInterface<IVirtualSpeakerPosition> {
public:
    using CFilterInterface::CFilterInterface;
    STDMETHODIMP Enable(ULONG Enable) override;
    STDMETHODIMP SetSpeakerPosition(ULONG Index, float X, float Y, float Z) override;
    STDMETHODIMP SetReferenceDistance(float Distance) override;
    STDMETHODIMP GetSpeakerGain(ULONG Index, LONG *Gain) override;
    STDMETHODIMP NoOperation1() override { return S_OK; }
    STDMETHODIMP NoOperation2() override { return S_OK; }
};

class CFilterEqualizer : public CFilterInterface<IEqualizer> {
public:
    using CFilterInterface::CFilterInterface;
    STDMETHODIMP Enable(ULONG Enable) override;
    STDMETHODIMP SetAllChannels(ULONG Band, LONG Gain) override;
    STDMETHODIMP SetBand(ULONG Channel, ULONG Band, LONG Gain) override;
};

class CFilterKaraoke : public CFilterInterface<IKaraoke> {
public:
    using CFilterInterface::CFilterInterface;
    STDMETHODIMP EnableKaraoke(ULONG Enable) override;
    STDMETHODIMP EnableKeyShift(ULONG Enable) override;
    STDMETHODIMP SetKeyShiftLevel(ULONG Level) override;
    STDMETHODIMP EnableVocalCancel(ULONG Enable) override;
    STDMETHODIMP SetVocalCancelLevel(ULONG Level) override;
};

class CFilterMatrixDecoder : public CFilterInterface<IMatrixDecoder> {
public:
    using CFilterInterface::CFilterInterface;
    STDMETHODIMP SetParams(Pl2xParam *Params) override;
    STDMETHODIMP GetParams(Pl2xParam *Params) override;
    STDMETHODIMP NoOperation() override { return S_OK; }
};

class CFilterHeadphoneVirtualizer : public CFilterInterface<IHeadphoneVirtualizer> {
public:
    using CFilterInterface::CFilterInterface;
    STDMETHODIMP Enable(ULONG Enable) override;
    STDMETHODIMP SetRoom(ULONG Room) override;
};

class CFilterSpeakerVirtualizer : public CFilterInterface<ISpeakerVirtualizer> {
public:
    using CFilterInterface::CFilterInterface;
    STDMETHODIMP Enable(ULONG Enable) override;
    STDMETHODIMP SetMode(ULONG Mode) override;
};

class CFilterNeoDecoder : public CFilterInterface<INeoDecoder> {
public:
    using CFilterInterface::CFilterInterface;
    STDMETHODIMP SetParams(const NeoParam *Params) override;
    STDMETHODIMP SetMode(ULONG Mode) override;
};

class CFilterBassManagement : public CFilterInterface<IBassManagement> {
public:
    using CFilterInterface::CFilterInterface;
    STDMETHODIMP SetBassManagement(ULONG Mode, ULONG Second) override;
    STDMETHODIMP SetCrossoverFrequency(ULONG Frequency) override;
    STDMETHODIMP SetSpeakerSize(ULONG Channel, ULONG Size) override;
    STDMETHODIMP SetSpeakerCompensation(ULONG Value) override;
    STDMETHODIMP SetChannelPair(ULONG Index, float First, float Second) override;
    STDMETHODIMP SetDelays(ULONG Centre, ULONG Side, ULONG Back) override;
};

class CFilterCalvira : public CFilterInterface<ICalvira> {
public:
    using CFilterInterface::CFilterInterface;
    STDMETHODIMP SetCalvira(ULONG Value) override;
    STDMETHODIMP SetMasterLevel(LONG Level) override;
};

class CFilterAuxProcessorA : public CFilterInterface<IAuxProcessorA> {
public:
    using CFilterInterface::CFilterInterface;
    STDMETHODIMP Enable(ULONG Enable) override;
    STDMETHODIMP SetCentreEnable(LONG Enable) override;
    STDMETHODIMP SetCentreAmount(float Amount) override;
    STDMETHODIMP SetBassEnable(LONG Enable) override;
    STDMETHODIMP SetBassLevel(float Level) override;
};

class CFilterAuxProcessorB : public CFilterInterface<IAuxProcessorB> {
public:
    using CFilterInterface::CFilterInterface;
    STDMETHODIMP Enable(ULONG Enable) override;
    STDMETHODIMP SetSpread(float Spread) override;
    STDMETHODIMP SetCentreEnable(LONG Enable) override;
    STDMETHODIMP SetCentreAmount(float Amount) override;
    STDMETHODIMP SetBassEnable(LONG Enable) override;
    STDMETHODIMP SetBassLevel(float Level) override;
};

class CFilterAuxProcessorC : public CFilterInterface<IAuxProcessorC> {
public:
    using CFilterInterface::CFilterInterface;
    STDMETHODIMP SetPostFilterSet(LONG Set) override;
    STDMETHODIMP SetValue(LONG Value) override;
};

// The request record of the engine-information version items.
constexpr ULONG VERSION_RECORD_SIZE = 84;
// The value a version set request carries at byte 12 to unlock the version record.
constexpr ULONG VERSION_UNLOCK_VALUE = 0x4B6C7652;

class CEffectsFilter : public IEffectsFilter, public CFxUnknown {
public:
    explicit CEffectsFilter(PUNKNOWN OuterUnknown);
    ~CEffectsFilter() override;

    DECLARE_FX_UNKNOWN()
    HRESULT NonDelegatingQueryInterface(REFIID Iid, PVOID *Interface) override;

    // PASSIVE_LEVEL. Keeps the host, makes the parameter block, the events and the data-file set
    // (without it when the file cannot be loaded) and hands out the filter's IUnknown.
    HRESULT Init(PUNKNOWN *Unknown, ULONG_PTR Unused, PANALOGENGINEHOST Host);

    // The host's render output: kinds 1 and 129 go to the host; E_NOTIMPL for any other kind.
    // STATUS_INSUFFICIENT_RESOURCES from the host becomes FX_E_BADFORMAT, any other failure E_FAIL.
    HRESULT OnHostRequest(ULONG Kind, PVOID *RenderOutput, PUNKNOWN Source, const void *FormatRecord,
                          ULONG_PTR Context);

    // The engine-information version items: an 84-byte request record carrying the unlock value
    // at byte 12 unlocks the version record, anything else locks it.
    void SetVersionUnlock(const void *Request);
    void GetVersionInfo(void *Record);

    // IEffectsFilter. Operations of the graph, the voices and the engine objects arrive with
    // those; until then they answer E_NOTIMPL.
    STDMETHODIMP Initialize(ULONG, ULONG, ULONG) override { return E_NOTIMPL; }
    STDMETHODIMP Shutdown() override { return E_NOTIMPL; }
    STDMETHODIMP Configure(ULONG, ULONG, ULONG, ULONG, ULONG, ULONG, ULONG, ULONG, ULONG, ULONG) override {
        return E_NOTIMPL;
    }
    STDMETHODIMP CreateSoundBuffer(PVOID *, PVOID, const WAVEFORMATEX *, ULONG, ULONG, PUNKNOWN) override {
        return E_NOTIMPL;
    }
    STDMETHODIMP RenderPeriod() override { return E_NOTIMPL; }
    STDMETHODIMP SetSpeakerConfig(ULONG) override { return E_NOTIMPL; }
    STDMETHODIMP SetOutputRate(ULONG, ULONG) override { return E_NOTIMPL; }
    STDMETHODIMP SetChannelGains(LONG, LONG, LONG, LONG, LONG, LONG, LONG, LONG) override { return E_NOTIMPL; }
    STDMETHODIMP SetChannelMap(const ULONG *) override { return E_NOTIMPL; }
    STDMETHODIMP NoOperation() override { return S_OK; }
    STDMETHODIMP SetBassManagement(ULONG, ULONG) override { return E_NOTIMPL; }
    STDMETHODIMP SetCrossoverFrequency(ULONG) override { return E_NOTIMPL; }
    STDMETHODIMP SetEnableLP(ULONG) override { return E_NOTIMPL; }
    STDMETHODIMP CreateStereoInput(PVOID *, PVOID, const WAVEFORMATEX *) override { return E_NOTIMPL; }
    STDMETHODIMP GetOutputPeaks(SHORT *, ULONG) override { return E_NOTIMPL; }
    STDMETHODIMP SetMaxChannels(ULONG) override { return E_NOTIMPL; }
    STDMETHODIMP CreateMicEffect(PVOID *) override { return E_NOTIMPL; }
    STDMETHODIMP EnableStereoUpmix(ULONG) override { return E_NOTIMPL; }
    STDMETHODIMP SetUpmixParams(const UpmixParam *) override { return E_NOTIMPL; }
    STDMETHODIMP SetStreamFlag(ULONG) override { return E_NOTIMPL; }
    STDMETHODIMP SetOutputWidth(ULONG) override { return E_NOTIMPL; }
    STDMETHODIMP EnableMeters(ULONG) override { return E_NOTIMPL; }
    STDMETHODIMP GetChannelMeters(LONG *) override { return E_NOTIMPL; }
    STDMETHODIMP SetMuteSubwoofer(ULONG) override { return E_NOTIMPL; }
    STDMETHODIMP SetBassBypass(ULONG) override { return E_NOTIMPL; }
    STDMETHODIMP CreateMultichannelBuffer(PVOID *, PVOID, const WAVEFORMATEX *, PUNKNOWN) override {
        return E_NOTIMPL;
    }
    STDMETHODIMP SetDither(ULONG) override { return E_NOTIMPL; }
    STDMETHODIMP GetEngineVersion(EngineVersionRecord *) override { return E_NOTIMPL; }
    STDMETHODIMP SetDolbyBoost3dB(ULONG) override { return E_NOTIMPL; }
    STDMETHODIMP SetFoldDownStyle(ULONG) override { return E_NOTIMPL; }
    STDMETHODIMP SetOptionWord(ULONG) override { return E_NOTIMPL; }
    STDMETHODIMP SetForceHighRate(ULONG) override { return E_NOTIMPL; }
    STDMETHODIMP SetRolloffScale(float) override { return E_NOTIMPL; }
    STDMETHODIMP CreateStereoBuffer(PVOID *, PVOID, const WAVEFORMATEX *, PUNKNOWN) override { return E_NOTIMPL; }
    STDMETHODIMP CreateOutputTap(PVOID *, PVOID, const WAVEFORMATEX *) override { return E_NOTIMPL; }
    STDMETHODIMP CreateVocalEffect(PVOID *) override { return E_NOTIMPL; }
    STDMETHODIMP SetMasterAttenuation(LONG) override { return E_NOTIMPL; }

    // Graph changes (PASSIVE_LEVEL): keep the render path out, wait for a running period to end.
    // Sound-buffer play and stop use the same gate.
    void EnterRenderGate();
    void LeaveRenderGate();

    CEngineParams *EngineParams() const { return m_EngineParams; }
    CFilterData *FilterData() const { return m_FilterData; }
    CFilterEvents *Events() const { return m_Events; }

private:
    friend class CFilterSettings;
    friend class CFilterGlobalReverb;
    friend class CFilterOption;
    friend class CFilterSpeakerPosition;
    friend class CFilterEqualizer;
    friend class CFilterKaraoke;
    friend class CFilterMatrixDecoder;
    friend class CFilterHeadphoneVirtualizer;
    friend class CFilterSpeakerVirtualizer;
    friend class CFilterNeoDecoder;
    friend class CFilterBassManagement;
    friend class CFilterCalvira;
    friend class CFilterAuxProcessorA;
    friend class CFilterAuxProcessorB;
    friend class CFilterAuxProcessorC;

    static constexpr ULONG kConfigurationBytes = 80;

    PUNKNOWN m_VocalEffect;  // the vocal-effect processor's IVocalEffect (counted)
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
        } m_Config;
        UCHAR m_ConfigBytes[kConfigurationBytes];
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

    I3dl2ListenerBlock m_StoredI3dl2;
    I3dl2ListenerBlock m_SecondEnvironment;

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

    CMixerVoice **m_VoiceTable3D;
    CMixerVoice **m_VoiceTable2D;

    CMixInputNode *m_StereoInput;
    CMixInputNode *m_OutputTap;

    ULONG m_GraphBuilt;
    ULONG m_HostToldOfSpeakers;
    ULONG m_Initialized;
    ULONG m_MaxBufferRate;
    PANALOGENGINEHOST m_Host;  // not counted
    ULONG m_ChannelMap[ENGINE_CHANNELS];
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

template <class Interface>
STDMETHODIMP CFilterInterface<Interface>::QueryInterface(REFIID Iid, void **Object) {
    return m_Filter->GetOuterUnknown()->QueryInterface(Iid, Object);
}

template <class Interface>
STDMETHODIMP_(ULONG) CFilterInterface<Interface>::AddRef() {
    return m_Filter->GetOuterUnknown()->AddRef();
}

template <class Interface>
STDMETHODIMP_(ULONG) CFilterInterface<Interface>::Release() {
    return m_Filter->GetOuterUnknown()->Release();
}
