#include "voice_format_adapter.h"

#include "engine_owner.h"
#include "engine_params.h"
#include "mixer.h"

#include "effects_filter_interfaces.h"

namespace {

// Levels that fit the fronts and rears to the processing behind them.
constexpr float kFoldDownFronts = 0.376f;
constexpr float kDecoderRears = 0.70794576f;        // -3 dB
constexpr float kDecoderRearsOption = 0.30016902f;  // about -10.5 dB
constexpr float kOptionPathRears = 0.424f;

void Scale(PFLOAT Samples, ULONG Count, float Gain) {
    for (ULONG i = 0; i < Count; ++i) Samples[i] *= Gain;
}

}  // namespace

CVoiceFormatAdapter::CVoiceFormatAdapter(CEngineParams *Params)
    : CFxUnknown(nullptr),
      m_Params(Params),
      m_Voices{},
      m_Source(nullptr),
      m_Channels(0),
      m_SampleBytes(0),
      m_DelayFrames(0),
      m_BlockFrames(0),
      m_Storage(nullptr),
      m_Block{},
      m_Delay{},
      m_SpeakerConfig(0) {}

CVoiceFormatAdapter::~CVoiceFormatAdapter() {
    for (PVOICECONTROL &voice : m_Voices) {
        if (voice) voice->Release();
        voice = nullptr;
    }
    if (m_Storage) AlignedPoolFree(m_Storage);
}

HRESULT CVoiceFormatAdapter::NonDelegatingQueryInterface(REFIID Iid, PVOID *Interface) {
    if (IsEqualGUID(Iid, IID_ISampleSource)) {
        *Interface = static_cast<ISampleSource *>(this);
    } else if (IsEqualGUID(Iid, IID_IUnknown) || IsEqualGUID(Iid, IID_IVoiceControl)) {
        *Interface = static_cast<IVoiceControl *>(this);
    } else {
        *Interface = nullptr;
        return E_NOINTERFACE;
    }
    AddRef();
    return S_OK;
}

ULONG CVoiceFormatAdapter::Init(PSAMPLESOURCE Source, ULONG Rate, ULONG Channels, ULONG WidthBits,
                                ULONG SpeakerConfig) {
    PAGED_CODE();
    if (!Source || !m_Params || (WidthBits != 16 && WidthBits != 32) || Channels < 3 ||
        Channels > kAdapterMaxChannels || Rate == 0)
        return 0;
    m_Channels = Channels;
    m_SampleBytes = WidthBits / 8;
    m_DelayFrames = Rate * 5 / 1000;
    m_BlockFrames = Rate <= 48000 ? 256 : Rate * 256 / 48000;
    m_SpeakerConfig = SpeakerConfig & 0xFF;

    // Room for every channel the buffer's reader writes (an eight-channel buffer writes eight even
    // when the rear voice takes six); the rear voice gets only its own channels.
    const ULONG area = m_BlockFrames + m_DelayFrames;
    const SIZE_T bytes = SIZE_T(kAdapterMaxChannels) * area * sizeof(float);
    m_Storage = static_cast<PFLOAT>(AlignedPoolAlloc(bytes));
    if (!m_Storage) return 0;
    RtlZeroMemory(m_Storage, bytes);
    for (ULONG c = 0; c < kAdapterMaxChannels; ++c) {
        m_Delay[c] = m_Storage + c * area;
        m_Block[c] = m_Delay[c] + m_DelayFrames;
    }
    m_Source = Source;
    m_Source->Connect(static_cast<IVoiceControl *>(this));
    return 1;
}

HRESULT CVoiceFormatAdapter::ConnectBuffer(CEngineParams *Params, CMixer *RearMixer, CMixer *StereoMixer,
                                           PSAMPLESOURCE Source, const WAVEFORMATEX *MixFormat, ULONG SpeakerConfig) {
    PAGED_CODE();
    if (!RearMixer || !StereoMixer || !Source || !MixFormat) return E_OUTOFMEMORY;
    CVoiceFormatAdapter *adapter = new CVoiceFormatAdapter(Params);
    if (!adapter) return E_OUTOFMEMORY;
    adapter->AddRef();
    HRESULT hr = E_OUTOFMEMORY;
    if (adapter->Init(Source, MixFormat->nSamplesPerSec, MixFormat->nChannels, MixFormat->wBitsPerSample,
                      SpeakerConfig)) {
        PVOID voice = nullptr;
        hr = RearMixer->CreateMixerVoice(&voice, static_cast<ISampleSource *>(adapter), MixFormat, nullptr, 0,
                                         SpeakerConfig);
        if (SUCCEEDED(hr)) {
            WAVEFORMATEX stereo = *MixFormat;
            stereo.nChannels = 2;
            stereo.nBlockAlign = WORD(2 * stereo.wBitsPerSample / 8);
            stereo.nAvgBytesPerSec = stereo.nSamplesPerSec * stereo.nBlockAlign;
            hr = StereoMixer->CreateMixerVoice(&voice, static_cast<ISampleSource *>(adapter), &stereo, nullptr, 0,
                                               SpeakerConfig);
        }
        // The buffer lets go of a half-made adapter, which takes its voices with it.
        if (FAILED(hr)) {
            Source->Connect(nullptr);
            hr = E_OUTOFMEMORY;
        }
    }
    adapter->Release();
    return hr;
}

HRESULT CVoiceFormatAdapter::ConnectForFilter(IEngineOwner *Filter, PSAMPLESOURCE Source, const WAVEFORMATEX *MixFormat,
                                              WAVEFORMATEX *BufferFormat) {
    PAGED_CODE();
    CMixer *rears = Filter->MaxOutputChannels() < 7 ? Filter->MainMixer() : Filter->MultichannelMixer();
    const HRESULT hr = ConnectBuffer(Filter->EngineParams(), rears, Filter->StereoMixer(), Source, MixFormat,
                                     Filter->ActiveSpeakerConfig());
    if (SUCCEEDED(hr)) RtlCopyMemory(BufferFormat, MixFormat, 18);
    return hr;
}

NTSTATUS CVoiceFormatAdapter::ConnectVoice(PVOICECONTROL Voice) {
    if (!Voice) {
        PVOICECONTROL &last = m_Voices[1] ? m_Voices[1] : m_Voices[0];
        if (last) last->Release();
        last = nullptr;
        return STATUS_SUCCESS;
    }
    for (PVOICECONTROL &place : m_Voices) {
        if (!place) {
            Voice->AddRef();
            place = Voice;
            return STATUS_SUCCESS;
        }
    }
    return NTSTATUS(FX_E_BADFORMAT);
}

// ---- The buffer's side -----------------------------------------------------------------------------

STDMETHODIMP CVoiceFormatAdapter::Start() {
    for (PVOICECONTROL voice : m_Voices) {
        if (voice) voice->Start();
    }
    return S_OK;
}

STDMETHODIMP CVoiceFormatAdapter::Stop() {
    for (PVOICECONTROL voice : m_Voices) {
        if (voice) voice->Stop();
    }
    return S_OK;
}

STDMETHODIMP CVoiceFormatAdapter::SetVolume(PULONG Volumes) {
    for (PVOICECONTROL voice : m_Voices) {
        if (voice) voice->SetVolume(Volumes);
    }
    return S_OK;
}

STDMETHODIMP CVoiceFormatAdapter::SetChannelVolume(LONG Index, ULONG Volume) {
    for (PVOICECONTROL voice : m_Voices) {
        if (voice) voice->SetChannelVolume(Index, Volume);
    }
    return S_OK;
}

// ---- Reads (DISPATCH_LEVEL) ------------------------------------------------------------------------

// The stereo voice's read: fetches every channel of the block and hands on the front pair.
NTSTATUS CVoiceFormatAdapter::ReadFrontPair(PFLOAT Mid, PFLOAT Left, PFLOAT Right, ULONG Frames) {
    if (Frames > m_BlockFrames) Frames = m_BlockFrames;
    m_Source->ReadBlock(m_Block, Frames);

    CEngineParams *p = m_Params;
    if (p->HasOption(kEngineOptionMatrixFold) && (m_SpeakerConfig == 4 || m_SpeakerConfig == 1) && !p->IsVirtualizerActive() &&
        !p->IsPl2xActive() && !p->IsNeoActive() && p->Upmix.Enable == 0 && p->FoldDownStyle != 0) {
        Scale(m_Block[0], Frames, kFoldDownFronts);
        Scale(m_Block[1], Frames, kFoldDownFronts);
    }
    RtlCopyMemory(Left, m_Block[0], Frames * sizeof(float));
    RtlCopyMemory(Right, m_Block[1], Frames * sizeof(float));
    RtlZeroMemory(Mid, Frames * sizeof(float));
    return STATUS_SUCCESS;
}

// The rear voice's read: silence on the front pair, the channels from 2 on as the stereo voice's
// read fetched them. The adapter writes only the channels it was made for, which are the rear
// voice's.
NTSTATUS CVoiceFormatAdapter::ReadRearChannels(PFLOAT *Outputs, ULONG Frames) {
    if (Frames > m_BlockFrames) Frames = m_BlockFrames;
    RtlZeroMemory(Outputs[0], Frames * sizeof(float));
    RtlZeroMemory(Outputs[1], Frames * sizeof(float));

    CEngineParams *p = m_Params;
    if (p->IsPl2xActive() && m_SpeakerConfig != 7) {
        // The history in front of each block delays the channel by D frames; only D samples move.
        const ULONG d = m_DelayFrames;
        for (ULONG c = 2; c < m_Channels; ++c) {
            const float gain = (c < 4 && p->HasOption(kEngineOptionMatrixFold)) ? kDecoderRearsOption : kDecoderRears;
            Scale(m_Delay[c], Frames, gain);
            RtlCopyMemory(Outputs[c], m_Delay[c], Frames * sizeof(float));
            RtlMoveMemory(m_Delay[c], m_Delay[c] + Frames, d * sizeof(float));
        }
        return STATUS_SUCCESS;
    }
    if (!p->IsPl2xActive() && p->IsOptionPathActive()) {
        Scale(m_Block[2], Frames, kOptionPathRears);
        Scale(m_Block[3], Frames, kOptionPathRears);
    }
    for (ULONG c = 2; c < m_Channels; ++c) RtlCopyMemory(Outputs[c], m_Block[c], Frames * sizeof(float));
    return STATUS_SUCCESS;
}
