// IEffectsFilter: the analog wave miniport's control of the engine. Every operation runs at
// PASSIVE_LEVEL under the miniport's mutex; setters store single 32-bit engine values that the
// render path takes at its next block.
//
// The engine objects of the other creation operations (mix input kNodes, microphone and vocal
// effects) are not in the driver yet: those operations check their arguments and formats as they
// will, then answer E_NOTIMPL.
#include <mmreg.h>

#include "effects_filter.h"
#include "gain_conversions.h"
#include "mic_effect.h"
#include "mix_input_node.h"
#include "output_stream.h"
#include "sound_buffer.h"
#include "vocal_effect.h"
#include "voice_accounting.h"

namespace {

constexpr ULONG kEngineInfoOne = 0x3F800000;  // the bits of 1.0f

BOOLEAN IsSampleWidth(ULONG Bits, BOOLEAN Allow8) {
    return (Allow8 && Bits == 8) || Bits == 16 || Bits == 24 || Bits == 32;
}

HRESULT FreeTable(FxVoiceAccount ***Table) {
    if (*Table != NULL) {
        AlignedPoolFree(*Table);
        *Table = NULL;
    }
    return S_OK;
}

FxVoiceAccount **AllocateTable(ULONG Size) {
    // One spare entry beyond the used ones.
    const SIZE_T bytes = sizeof(FxVoiceAccount *) * (SIZE_T(Size) + 1);
    FxVoiceAccount **table = static_cast<FxVoiceAccount **>(AlignedPoolAlloc(bytes));
    if (table != NULL) RtlZeroMemory(table, bytes);
    return table;
}

}  // namespace

STDMETHODIMP CEffectsFilter::Configure(ULONG Voices2D, ULONG Voices3D, ULONG OptionA, ULONG OptionB, ULONG Value,
                                       ULONG StereoUpmix, ULONG OptionC, ULONG MaxBufferRate, ULONG MaxRate,
                                       ULONG LatencyMs) {
    PAGED_CODE();
    RtlZeroMemory(ConfigBytes, sizeof(ConfigBytes));
    Config.Voices2D = Voices2D;
    Config.Voices3D = Voices3D;
    ULONG options = 0;
    if (OptionA) options |= kFxOptionA;
    if (OptionB) options |= kFxOptionB;
    if (StereoUpmix) options |= kFxOptionStereoUpmix;
    if (OptionC) options |= kFxOptionReuseStopped2D;
    Config.OptionFlags = options;
    Config.Value = Value;
    Config.MaxBufferRate = MaxBufferRate;
    m_MaxBufferRate = MaxBufferRate;
    EnableStereoUpmix(StereoUpmix);
    m_EngineParams->MaxRateCode = MaxRate == 96000 ? 5 : MaxRate == 192000 ? 6 : 4;
    m_EngineParams->LatencyMs = LatencyMs;
    return S_OK;
}

STDMETHODIMP CEffectsFilter::Initialize(ULONG OutputRate, ULONG SpeakerConfig, ULONG ProcessingRate) {
    PAGED_CODE();
    if (!IsValidSpeakerConfig(SpeakerConfig)) return E_INVALIDARG;
    if (ProcessingRate != 0 && ProcessingRate != 96000 && ProcessingRate != 192000) return E_INVALIDARG;
    if (FAILED(SetRates(OutputRate, ProcessingRate))) return E_INVALIDARG;
    m_ReverbRate = 44100;
    m_HostToldOfSpeakers = 1;
    m_Initialized = 1;

    m_VersionMarker = 0;
    m_RequestedSpeakerConfig = SpeakerConfig;
    m_ActiveSpeakerConfig = SpeakerConfig;
    m_EngineParams->SpeakerMode = SpeakerConfig & 0xFF;
    m_VoiceManagementMode = 1;

    // Nothing renders until the first build leaves the gate.
    InterlockedExchange(&m_RenderGate, 0);
    InterlockedIncrement(&m_RenderGate);
    m_GraphHoldsGate = 1;

    m_EnvironmentDeferred = 0;
    m_EngineInfoValue1 = kEngineInfoOne;
    RtlZeroMemory(m_SettingsValue, sizeof(m_SettingsValue));
    m_FilterOption = 0;
    m_VoicesInUse = 0;
    m_Voices2DInUse = 0;
    m_Voices3DInUse = 0;

    m_VoiceTable2DSize = Config.Voices2D;
    m_MaxVoices = Config.Voices2D;
    m_VoiceTable3DSize = Config.Voices3D < Config.Voices2D ? Config.Voices3D : Config.Voices2D;
    m_VoiceTable2D = AllocateTable(m_VoiceTable2DSize);
    m_VoiceTable3D = AllocateTable(m_VoiceTable3DSize);
    if (m_VoiceTable2D == NULL || m_VoiceTable3D == NULL) {
        Shutdown();
        return E_OUTOFMEMORY;
    }

    HRESULT hr = BuildOutputGraph();
    if (FAILED(hr)) {
        Shutdown();
        return hr;
    }
    if (m_UseStoredI3dl2) {
        if (m_EnvironmentListener == NULL) {
            hr = SetReverbModel(REVERB_MODEL_I3DL2);
            if (FAILED(hr)) return hr;
            m_EnvironmentListener->ResetToI3dl2();
        }
        m_EnvironmentListener->SetI3dl2Properties(&m_StoredI3dl2, m_EnvironmentDeferred);
    }
    m_LastListenerRemoved = 0;
    return S_OK;
}

STDMETHODIMP CEffectsFilter::Shutdown() {
    PAGED_CODE();
    TearDownOutputGraph();
    FreeTable(&m_VoiceTable3D);
    FreeTable(&m_VoiceTable2D);
    if (m_EnvironmentListener != NULL) {
        for (PLIST_ENTRY entry = m_BufferList.Flink; entry != &m_BufferList; entry = m_BufferCursor) {
            m_BufferCursor = entry->Flink;
            CSoundBuffer::FromListEntry(entry)->DeleteAttachedObject();
        }
        m_BufferCursor = NULL;
        delete m_EnvironmentListener;
        m_EnvironmentListener = NULL;
    }
    m_Initialized = 0;
    return S_OK;
}

STDMETHODIMP CEffectsFilter::SetChannelGains(LONG Gain0, LONG Gain1, LONG Gain2, LONG Gain3, LONG Gain4, LONG Gain5,
                                             LONG Gain6, LONG Gain7) {
    const LONG gains[kEngineChannels] = {Gain0, Gain1, Gain2, Gain3, Gain4, Gain5, Gain6, Gain7};
    RtlCopyMemory(m_EngineParams->ChannelVolume, gains, sizeof(gains));
    m_EngineParams->MarkChannelVolumesChanged();
    return S_OK;
}

STDMETHODIMP CEffectsFilter::SetChannelMap(const ULONG *Map) {
    for (ULONG i = 0; i < m_MaxOutputChannels && i < kEngineChannels; ++i) m_ChannelMap[i] = Map[i];
    if (m_OutputStream != NULL) m_OutputStream->SetChannelMap(m_ChannelMap);
    return S_OK;
}

STDMETHODIMP CEffectsFilter::SetBassManagement(ULONG Mode, ULONG Second) {
    return m_BassManagement.SetBassManagement(Mode, Second);
}

STDMETHODIMP CEffectsFilter::SetCrossoverFrequency(ULONG Frequency) {
    return m_BassManagement.SetCrossoverFrequency(Frequency);
}

STDMETHODIMP CEffectsFilter::GetOutputPeaks(SHORT *Peaks, ULONG Count) {
    if (m_OutputStream != NULL) return m_OutputStream->GetPeakLevels(Peaks, Count);
    for (ULONG i = 0; i < Count; ++i) Peaks[i] = 0;
    return S_OK;
}

STDMETHODIMP CEffectsFilter::SetMaxChannels(ULONG Channels) {
    PAGED_CODE();
    if (m_Initialized) return E_NOTIMPL;
    if (Channels == m_MaxOutputChannels) return S_OK;
    m_MaxOutputChannels = Channels;
    if (!m_GraphBuilt) return S_OK;
    TearDownOutputGraph();
    return BuildOutputGraph();
}

STDMETHODIMP CEffectsFilter::EnableStereoUpmix(ULONG Enable) {
    if (Enable) {
        Config.OptionFlags |= kFxOptionStereoUpmix;
    } else {
        Config.OptionFlags &= ~kFxOptionStereoUpmix;
    }
    UpmixParam upmix;
    m_EngineParams->GetUpmixParams(&upmix, m_ReaderId);
    upmix.Enable = Enable;
    m_EngineParams->SetUpmixParams(&upmix);
    return S_OK;
}

STDMETHODIMP CEffectsFilter::SetUpmixParams(const UpmixParam *Params) {
    m_EngineParams->SetUpmixParams(Params);
    return S_OK;
}

// Nothing reads the flag; the output stream has no place for it yet.
STDMETHODIMP CEffectsFilter::SetStreamFlag(ULONG Value) {
    m_StreamFlag = Value;
    return S_OK;
}

STDMETHODIMP CEffectsFilter::SetOutputWidth(ULONG WidthCode) {
    return StoreEngineWord(m_EngineParams, &CEngineParams::OutputWidth, WidthCode);
}

STDMETHODIMP CEffectsFilter::EnableMeters(ULONG Enable) {
    return StoreEngineWord(m_EngineParams, &CEngineParams::MetersEnable, Enable);
}

STDMETHODIMP CEffectsFilter::GetChannelMeters(LONG Levels[kEngineMeters]) {
    if (!m_EngineParams->MetersEnable) return E_FAIL;
    if (m_OutputStream == NULL) {
        for (ULONG i = 0; i < kEngineMeters; ++i) m_EngineParams->MeterLevels[i] = kEngineMeterFloor;
    }
    RtlCopyMemory(Levels, m_EngineParams->MeterLevels, sizeof(m_EngineParams->MeterLevels));
    return S_OK;
}

STDMETHODIMP CEffectsFilter::SetMuteSubwoofer(ULONG Value) {
    return StoreEngineWord(m_EngineParams, &CEngineParams::MuteSubwoofer, Value);
}

STDMETHODIMP CEffectsFilter::SetBassBypass(ULONG Value) {
    return StoreEngineWord(m_EngineParams, &CEngineParams::BassBypass, Value);
}

STDMETHODIMP CEffectsFilter::SetDither(ULONG Enable) {
    if (m_Initialized) return E_FAIL;
    m_EngineParams->DitherEnable = Enable;
    return S_OK;
}

STDMETHODIMP CEffectsFilter::GetEngineVersion(EngineVersionRecord *Record) {
    RtlCopyMemory(Record, &m_EngineParams->Version, sizeof(EngineVersionRecord));
    return S_OK;
}

STDMETHODIMP CEffectsFilter::SetDolbyBoost3dB(ULONG Value) {
    return StoreEngineWord(m_EngineParams, &CEngineParams::DolbyBoost3dB, Value);
}

STDMETHODIMP CEffectsFilter::SetFoldDownStyle(ULONG Value) {
    return StoreEngineWord(m_EngineParams, &CEngineParams::FoldDownStyle, Value);
}

STDMETHODIMP CEffectsFilter::SetOptionWord(ULONG Value) {
    return StoreEngineWord(m_EngineParams, &CEngineParams::OptionWord, Value);
}

STDMETHODIMP CEffectsFilter::SetForceHighRate(ULONG Value) {
    return StoreEngineWord(m_EngineParams, &CEngineParams::ForceHighRate, Value);
}

STDMETHODIMP CEffectsFilter::SetRolloffScale(float Scale) {
    return StoreEngineWord(m_EngineParams, &CEngineParams::RolloffScale, Scale);
}

STDMETHODIMP CEffectsFilter::SetMasterAttenuation(LONG Decibels) {
    m_EngineParams->MasterGain = ULONG(DecibelToGain(Decibels)) * 32;
    return S_OK;
}

// ---- Creation --------------------------------------------------------------------------------------

namespace {

// A buffer that cannot get its first voice goes again at once (its Init's reference).
HRESULT NewSoundBuffer(CEffectsFilter *Filter, PVOID *Buffer, PVOID Source, const WAVEFORMATEX *Format, ULONG Is3D,
                       ULONG DeferVoice, PUNKNOWN OuterUnknown, ULONG Kind) {
    CSoundBuffer *buffer = new CSoundBuffer(Filter, OuterUnknown);
    if (buffer == NULL) return E_OUTOFMEMORY;
    const HRESULT hr = buffer->Init(Buffer, static_cast<PENGINESTREAMSOURCE>(Source), Format, Is3D, DeferVoice, Kind);
    if (FAILED(hr)) {
        *Buffer = NULL;
        buffer->GetNonDelegatingUnknown()->Release();
    }
    return hr;
}

HRESULT NewMixInputNode(CEffectsFilter *Filter, PVOID *Node, PVOID Client, const WAVEFORMATEX *Format, ULONG Mode) {
    CMixInputNode *node = new CMixInputNode();
    if (node == NULL) return E_OUTOFMEMORY;
    node->AddRef();
    const HRESULT hr = node->Init(Node, static_cast<PENGINESTREAMSOURCE>(Client), Filter, Mode, Format);
    if (FAILED(hr)) {
        if (*Node != NULL) static_cast<PUNKNOWN>(*Node)->Release();
        *Node = NULL;
        node->Release();
        return hr;
    }
    // A node that replaces an earlier one takes its place in the output stream too; the earlier
    // one lives on with its client, silent.
    CFxOutputStream *stream = Filter->OutputStream();
    if (stream != NULL) {
        Filter->EnterRenderGate();
        if (Mode == kMixInputStereo) {
            stream->DetachStereoInput();
            stream->AttachStereoInput(static_cast<IBlockSink *>(node));
        } else {
            stream->DetachOutputTapInput();
            stream->AttachOutputTapInput(static_cast<IBlockSink *>(node));
        }
        Filter->LeaveRenderGate();
    }
    node->Release();
    return hr;
}

}  // namespace

STDMETHODIMP CEffectsFilter::CreateSoundBuffer(PVOID *Buffer, PVOID Source, const WAVEFORMATEX *Format, ULONG Is3D,
                                               ULONG DeferVoice, PUNKNOWN OuterUnknown) {
    PAGED_CODE();
    *Buffer = NULL;
    if (Format == NULL || !IsSampleWidth(Format->wBitsPerSample, TRUE)) return FX_E_BADFORMAT;
    if (Is3D && (Format->nChannels > 2 || Format->wBitsPerSample > 16)) return FX_E_BADFORMAT;
    return NewSoundBuffer(this, Buffer, Source, Format, Is3D, DeferVoice, OuterUnknown, SOUND_BUFFER_KIND_PLAIN);
}

STDMETHODIMP CEffectsFilter::CreateMultichannelBuffer(PVOID *Buffer, PVOID Source, const WAVEFORMATEX *Format,
                                                      PUNKNOWN OuterUnknown) {
    PAGED_CODE();
    *Buffer = NULL;
    if (Format == NULL || !IsSampleWidth(Format->wBitsPerSample, FALSE) ||
        (Format->nChannels != 6 && Format->nChannels != 8))
        return FX_E_BADFORMAT;
    return NewSoundBuffer(this, Buffer, Source, Format, 0, 0, OuterUnknown, SOUND_BUFFER_KIND_MULTICHANNEL);
}

STDMETHODIMP CEffectsFilter::CreateStereoBuffer(PVOID *Buffer, PVOID Source, const WAVEFORMATEX *Format,
                                                PUNKNOWN OuterUnknown) {
    PAGED_CODE();
    *Buffer = NULL;
    if (Format == NULL || !IsSampleWidth(Format->wBitsPerSample, TRUE) || Format->nChannels > 2) return FX_E_BADFORMAT;
    return NewSoundBuffer(this, Buffer, Source, Format, 0, 0, OuterUnknown, SOUND_BUFFER_KIND_STEREO);
}

// A node that goes while it is the filter's input of its kind leaves the output stream too; an
// earlier one, replaced already, changes nothing.
void CEffectsFilter::SetMixInput(CMixInputNode **Input, void (CFxOutputStream::*Detach)(), CMixInputNode *Node,
                                 BOOLEAN Present) {
    PAGED_CODE();
    if (Present) {
        *Input = Node;
        return;
    }
    if (*Input != Node) return;
    if (m_OutputStream != NULL) {
        EnterRenderGate();
        (m_OutputStream->*Detach)();
        LeaveRenderGate();
    }
    *Input = NULL;
}

void CEffectsFilter::SetStereoInput(CMixInputNode *Node, BOOLEAN Present) {
    SetMixInput(&m_StereoInput, &CFxOutputStream::DetachStereoInput, Node, Present);
}

void CEffectsFilter::SetOutputTap(CMixInputNode *Node, BOOLEAN Present) {
    SetMixInput(&m_OutputTap, &CFxOutputStream::DetachOutputTapInput, Node, Present);
}

STDMETHODIMP CEffectsFilter::CreateStereoInput(PVOID *Node, PVOID Client, const WAVEFORMATEX *Format) {
    PAGED_CODE();
    *Node = NULL;
    if (Format == NULL || Format->wBitsPerSample != 16 || Format->nChannels != 2 ||
        (Format->nSamplesPerSec != 44100 && Format->nSamplesPerSec != 48000))
        return FX_E_BADFORMAT;
    return NewMixInputNode(this, Node, Client, Format, kMixInputStereo);
}

STDMETHODIMP CEffectsFilter::CreateOutputTap(PVOID *Node, PVOID Client, const WAVEFORMATEX *Format) {
    PAGED_CODE();
    *Node = NULL;
    if (Format == NULL || Format->nSamplesPerSec != m_OutputRate || Format->nChannels != 2) return FX_E_BADFORMAT;
    const ULONG width = m_EngineParams->OutputWidth;
    if (Format->wBitsPerSample == 16) {
        if (width != 0) return FX_E_BADFORMAT;
    } else if (Format->wBitsPerSample >= 24) {
        if (width != 2 && width != 4) return FX_E_BADFORMAT;
    } else {
        return FX_E_BADFORMAT;
    }
    return NewMixInputNode(this, Node, Client, Format, kMixInputOutputTap);
}

// The filter keeps no pointer to the microphone effect.
STDMETHODIMP CEffectsFilter::CreateMicEffect(PVOID *MicEffect) {
    PAGED_CODE();
    *MicEffect = NULL;
    CMicEffect *effect = new CMicEffect(this);
    if (effect == NULL) return E_OUTOFMEMORY;
    IMicEffect *out = static_cast<IMicEffect *>(effect);
    out->AddRef();
    *MicEffect = out;
    return S_OK;
}

// The filter keeps the vocal effect's EAX 2.0 interface.
STDMETHODIMP CEffectsFilter::CreateVocalEffect(PVOID *VocalEffect) {
    PAGED_CODE();
    *VocalEffect = NULL;
    CVocalEffect *effect = new CVocalEffect(this);
    if (effect == NULL) return E_OUTOFMEMORY;
    const HRESULT hr = effect->Init();
    if (hr != S_OK) {
        delete effect;
        return hr;
    }
    IVocalEffectControl *out = static_cast<IVocalEffectControl *>(effect);
    out->AddRef();
    *VocalEffect = out;
    if (m_VocalEffect != NULL) {
        m_VocalEffect->Release();
        m_VocalEffect = NULL;
    }
    out->QueryInterface(IID_IVocalEffect, reinterpret_cast<void **>(&m_VocalEffect));
    return S_OK;
}
