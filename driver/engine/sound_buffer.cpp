#include "sound_buffer.h"

#include "effects_filter_interfaces.h"
#include "engine_owner.h"
#include "debug_trace.h"
#include "engine_params.h"
#include "environment_listener.h"
#include "reverb_math.h"
#include "reverb_send.h"
#include "reverb_source.h"

namespace {

constexpr ULONG kReferenceRate = 44100;  // GetPosition's sink rate

void ReleaseInterface(PUNKNOWN Unknown) {
    if (Unknown != NULL) Unknown->Release();
}

C3DListener *HeadRelativeListener(IEngineOwner *Owner) {
    IListenerHost *host = Owner->ListenerHost();
    return host != NULL ? host->DefaultListener() : NULL;
}

// A Doppler factor (16.16) held so that the shifted rate stays between about 100 and 100000 Hz.
// The product is formed in 64 bits; a divisor of 0 (below 16 Hz) counts as 1.
ULONG ClampDoppler(ULONG Doppler, ULONG Frequency) {
    const ULONGLONG product = ULONGLONG(Doppler / 4) * ULONGLONG(Frequency / 4);
    if (product > 409600000ull) {
        const ULONG divisor = Frequency / 16 != 0 ? Frequency / 16 : 1;
        return 409600000u / divisor;
    }
    if (product < 409600ull && Frequency != 0) return 6553600u / Frequency;
    return Doppler;
}

}  // namespace

// Far-ear delay in samples by |quantised azimuth| / 3, per 3-D mixing rate.
const SHORT InterauralDelayTable[kInterauralRates][kInterauralEntries] = {
    {0, 1, 0, 0, 2, 2, 1, 1, 3, 3, 2, 2, 4, 4, 3, 3, 5, 5, 4, 4, 6, 6, 5, 5, 7, 7, 7, 6, 6, 8, 8, 6,
     6, 6, 7, 7, 7, 5, 5, 6, 6, 6, 4, 4, 5, 5, 3, 3, 4, 4, 2, 2, 3, 3, 1, 2, 2, 0, 0, 1, 0, 0, 0, 0},
    {0,  0,  2,  1,  3,  2,  4,  3,  5,  4,  6,  5,  7,  6,  8,  7,  9,  8, 10, 9, 11, 10, 12, 11, 13, 12, 12, 13, 13, 15, 15, 13,
     13, 14, 12, 13, 13, 11, 12, 10, 10, 11, 9, 10, 8,  9,  7,  8,  6,  7, 5, 6, 4,  5,  3,  2,  3,  1,  2,  0,  0,  0,  0,  0},
    {0,  2,  3,  4,  5,  6,  7,  8,  9,  10, 10, 11, 12, 13, 14, 15, 16, 17, 18, 19, 20, 21, 22, 24, 25, 26, 25, 28, 27, 29, 29, 27,
     28, 27, 25, 24, 25, 24, 22, 21, 22, 21, 20, 19, 18, 17, 16, 15, 13, 12, 12, 11, 10, 9,  8,  5,  4,  3,  3,  2,  0,  0,  0,  0},
};

// ---- Base and source node ---------------------------------------------------------------------------

CSoundBufferBase::CSoundBufferBase(IEngineOwner *Owner, PUNKNOWN OuterUnknown)
    : CFxUnknown(OuterUnknown), m_Owner(Owner), m_SourceNode(static_cast<CSoundBuffer *>(this)) {}

CSoundBufferBase::~CSoundBufferBase() {}

STDMETHODIMP CSoundBufferBase::CSourceNode::QueryInterface(REFIID Iid, void **Interface) {
    if (Interface == NULL) return E_POINTER;
    if (IsEqualGUID(Iid, IID_IUnknown)) {
        *Interface = static_cast<ISampleSource *>(this);
        AddRef();
        return S_OK;
    }
    *Interface = NULL;
    return E_NOINTERFACE;
}

STDMETHODIMP_(ULONG) CSoundBufferBase::CSourceNode::AddRef() {
    return m_Owner->GetNonDelegatingUnknown()->AddRef();
}

STDMETHODIMP_(ULONG) CSoundBufferBase::CSourceNode::Release() {
    return m_Owner->GetNonDelegatingUnknown()->Release();
}

STDMETHODIMP_(NTSTATUS) CSoundBufferBase::CSourceNode::ReadBlock(PVOID Output, ULONG Frames) {
    return m_Owner->ReadBlock(Output, Frames);
}

STDMETHODIMP_(NTSTATUS) CSoundBufferBase::CSourceNode::Connect(PVOICECONTROL Voice) {
    return m_Owner->Connect(Voice);
}

STDMETHODIMP_(NTSTATUS) CSoundBufferBase::CSourceNode::ReadStereo(PFLOAT Mid, PFLOAT Left, PFLOAT Right, ULONG Frames) {
    return m_Owner->ReadStereo(Mid, Left, Right, Frames);
}

// ---- Construction and teardown ----------------------------------------------------------------------

CSoundBuffer::CSoundBuffer(IEngineOwner *Owner, PUNKNOWN OuterUnknown)
    : CSoundBufferBase(Owner, OuterUnknown),
      m_Link{},
      m_WorkBuffer(NULL),
      m_WorkBytes(0),
      m_FramesHeld(0),
      m_ReverbSendFlag(0),
      m_LayoutNative(0),
      m_Format{},
      m_MixFormat{},
      m_FramesRequested(0),
      m_BlockFrames(0),
      m_Fraction(0),
      m_Step(SOUND_BUFFER_STEP_UNITY),
      m_Frequency(0),
      m_Doppler(SOUND_BUFFER_STEP_UNITY),
      m_StepDirty(1),
      m_SpeakerConfig(0),
      m_ChannelVolumes{},
      m_Applied3DGain(kVoiceVolumeUnity),
      m_VolumeChanged(0),
      m_ChannelMap{0, 1, 4, 5, 2, 3},
      m_Source(NULL),
      m_DeferVoice(0),
      m_HasVoice(0),
      m_Multichannel(0),
      m_StereoBuffer(0),
      m_SlotCount(0),
      m_StopReason(STOP_REASON_STOPPED),
      m_Priority(0),
      m_ListenerKey(0),
      m_Listener(NULL),
      m_Voice(NULL),
      m_Voice3D(NULL),
      m_ChannelVoice(NULL),
      m_InList(0),
      m_ReverbSource(NULL),
      m_ReverbSend(NULL),
      m_ReverbScratch(NULL),
      m_Calculator(this, Owner->EngineParams(), HeadRelativeListener(Owner)),
      m_PropertyHandler(GetNonDelegatingUnknown(), Owner) {
    m_Link.Buffer = this;
    m_PropertyHandler.BindBuffer(this);
    InitializeListHead(&m_Link.Entry);
}

CSoundBuffer::~CSoundBuffer() {
    if (m_InList) m_Owner->RemoveBuffer(this);
    ReleaseVoiceInGate();
    DeleteAttachedObject();
    // A voice refused before it was accounted leaves only the work buffer.
    AlignedPoolFree(m_WorkBuffer);
    m_WorkBuffer = NULL;
    AlignedPoolFree(m_ReverbScratch);
    m_ReverbScratch = NULL;
}

HRESULT CSoundBuffer::NonDelegatingQueryInterface(REFIID Iid, PVOID *Interface) {
    if (Interface == NULL) return E_POINTER;
    *Interface = NULL;
    if (IsEqualGUID(Iid, IID_IUnknown) || IsEqualGUID(Iid, IID_INodeControl) || IsEqualGUID(Iid, IID_IVoiceControl)) {
        *Interface = static_cast<IVoiceControl *>(this);
    } else if (IsEqualGUID(Iid, IID_IBufferRebind)) {
        *Interface = static_cast<IBufferRebind *>(this);
    } else if (IsEqualGUID(Iid, IID_IBufferPropertySet) && Is3D()) {
        *Interface = static_cast<IBufferPropertySet *>(&m_PropertyHandler);
    } else {
        return E_NOINTERFACE;
    }
    static_cast<PUNKNOWN>(*Interface)->AddRef();
    return S_OK;
}

HRESULT CSoundBuffer::Init(PVOID *Result, PENGINESTREAMSOURCE Source, const WAVEFORMATEX *Format, ULONG Is3D,
                           ULONG DeferVoice, ULONG Kind) {
    PAGED_CODE();
    *Result = NULL;
    m_Source = Source;
    m_Link.Account.Is3D = Is3D ? 1 : 0;
    m_DeferVoice = DeferVoice;
    m_Multichannel = Kind == SOUND_BUFFER_KIND_MULTICHANNEL;
    m_StereoBuffer = Kind == SOUND_BUFFER_KIND_STEREO;

    RtlZeroMemory(&m_Format, sizeof(m_Format));
    RtlCopyMemory(&m_Format, Format, Format->wFormatTag == WAVE_FORMAT_EXTENSIBLE ? sizeof(WAVEFORMATEXTENSIBLE) : 18);
    m_Frequency = m_Format.Format.nSamplesPerSec;

    // The reference *Result carries.
    m_SourceNode.AddRef();

    m_StopReason = STOP_REASON_STOPPED;
    m_Priority = 0;
    m_ListenerKey = 0;
    m_Listener = NULL;
    m_HasVoice = 0;
    m_Link.Account.VoiceCount = 0;
    m_Link.Account.State = SOUND_BUFFER_CREATED;
    for (ULONG i = 0; i < SOUND_BUFFER_CHANNEL_VOLUMES; ++i) m_ChannelVolumes[i] = kVoiceVolumeUnity;
    m_VolumeChanged = 1;

    m_Owner->AddBuffer(this);
    m_InList = 1;

    const HRESULT hr = m_Owner->AcquireHardwareVoice(this, 0);
    if (SUCCEEDED(hr)) {
        *Result = static_cast<IVoiceControl *>(this);
        if (m_Source != NULL) m_Source->ConnectEngineBuffer(static_cast<IVoiceControl *>(this));
    }
    return hr;
}

void CSoundBuffer::DeleteAttachedObject() {
    delete m_ReverbSource;
    m_ReverbSource = NULL;
}

ULONG CSoundBuffer::Kind() const {
    return m_Multichannel   ? SOUND_BUFFER_KIND_MULTICHANNEL
           : m_StereoBuffer ? SOUND_BUFFER_KIND_STEREO
                            : SOUND_BUFFER_KIND_PLAIN;
}

// ---- Mixing set-up ----------------------------------------------------------------------------------

ULONG CSoundBuffer::MixingRateFor(ULONG Rate, ULONG Is3DOrReverb, ULONG MaxRateCode) {
    if (Rate <= 11025) return 11025;
    if (Rate <= 22050) return 22050;
    if (Rate <= 44100 || Is3DOrReverb) return 44100;
    if (Rate > 48000 && MaxRateCode >= 5) return Rate > 96000 && MaxRateCode >= 6 ? 192000 : 96000;
    return 48000;
}

BOOLEAN CSoundBuffer::IsLayoutNative(const WAVEFORMATEXTENSIBLE &Format) {
    const BOOLEAN pcm = Format.Format.wFormatTag == WAVE_FORMAT_PCM;
    const ULONG mask = Format.Format.wFormatTag == WAVE_FORMAT_EXTENSIBLE ? Format.dwChannelMask : 0;
    switch (Format.Format.nChannels) {
        case 1:
            return TRUE;
        case 2:
            return pcm || mask == 0 || mask == 0x3;
        case 4:
            return pcm || mask == 0 || mask == 0x33 || mask == 0x603;
        case 6:
        case 7:
        case 8:
            return TRUE;
        default:
            return FALSE;
    }
}

HRESULT CSoundBuffer::SetupMixing(ULONG Force) {
    m_Fraction = 0;
    m_Doppler = SOUND_BUFFER_STEP_UNITY;
    m_StepDirty = 1;

    if (State() != SOUND_BUFFER_PLAYING && !Force) {
        if (m_Owner->OptionFlags() & kFxOptionReuseStopped2D) return S_OK;
        if (Is3D() && (m_DeferVoice || m_Owner->VoiceManagementMode() != 0)) return S_OK;
    }

    const CEngineParams *params = m_Owner->EngineParams();
    m_MixFormat = m_Format;
    m_MixFormat.Format.nSamplesPerSec =
        MixingRateFor(m_Format.Format.nSamplesPerSec, Is3D() || m_ReverbSendFlag, params->MaxRateCode);
    m_LayoutNative = IsLayoutNative(m_Format);
    if (!m_LayoutNative) {
        m_MixFormat.Format.nChannels = 6;
        BuildChannelMap();
    } else if (m_Format.Format.nChannels == 7) {
        m_MixFormat.Format.nChannels = 8;
    }
    if (m_ReverbSendFlag && !AllocateReverbScratch()) m_ReverbSendFlag = 0;

    ULONG slots = 0;
    HRESULT hr = m_Owner->ConnectBufferToMixer(&m_SourceNode, &m_MixFormat.Format, Is3D(), &slots, m_Multichannel,
                                               m_StereoBuffer);
    if (FAILED(hr)) return hr;
    m_SlotCount = slots;
    m_Owner->UpdateVoiceCount(&m_Link.Account, slots, 1);

    if (m_WorkBuffer == NULL) {
        const ULONG mixRate = m_MixFormat.Format.nSamplesPerSec;
        m_BlockFrames = SoundBufferBlockFrames(mixRate);
        const ULONG maxRate = m_Owner->MaxBufferRate();
        const ULONG cap = mixRate <= 44100 ? maxRate * 128 / 44100 : maxRate * 256 / 48000;
        const ULONG tenBlocks = 10 * m_BlockFrames;
        const ULONG capacity = (tenBlocks < cap ? tenBlocks : cap) + SOUND_BUFFER_SPARE_FRAMES;
        const ULONG bytes = capacity * BytesPerHeldFrame();
        m_WorkBuffer = static_cast<PUCHAR>(AlignedPoolAlloc(bytes ? bytes : 16));
        if (m_WorkBuffer == NULL) return E_OUTOFMEMORY;
        m_WorkBytes = bytes;
        m_FramesHeld = 0;
    }
    if (m_ReverbSendFlag) return ConnectReverbSend();
    return S_OK;
}

ULONG CSoundBuffer::BytesPerHeldFrame() const {
    const ULONG bits = m_Format.Format.wBitsPerSample;
    const ULONG channels = m_Format.Format.nChannels;
    return bits == 8 ? channels : bits == 16 ? channels * 2 : channels * 4;
}

HRESULT CSoundBuffer::Prepare(ULONG Force) {
    m_ReverbSendFlag = 0;
    if (m_Owner->HasReverbProcessor()) {
        CEnvironmentListener *listener = EnvironmentListener();
        const ULONG model = listener != NULL ? listener->Model() : REVERB_MODEL_NONE;
        if (model == REVERB_MODEL_EAX1 || model == REVERB_MODEL_DEFAULT || model == REVERB_MODEL_EAX2)
            m_ReverbSendFlag = Is3D();
        else if (model == REVERB_MODEL_I3DL2)
            m_ReverbSendFlag = !Is3D();
    }
    if (m_StereoBuffer) m_ReverbSendFlag = 0;
    if (!Is3D() && m_Format.Format.nChannels == 2 && m_Format.Format.nSamplesPerSec > 48000 &&
        m_Owner->EngineParams()->ForceHighRate)
        m_ReverbSendFlag = 0;
    m_SpeakerConfig = UCHAR(m_Owner->ActiveSpeakerConfig() & 0xFF);

    HRESULT hr = SetupMixing(Force);
    if (FAILED(hr)) return hr;

    if (m_ChannelVoice != NULL) {
        const ULONG channels = m_Format.Format.nChannels < SOUND_BUFFER_CHANNEL_VOLUMES ? m_Format.Format.nChannels
                                                                                        : SOUND_BUFFER_CHANNEL_VOLUMES;
        for (ULONG i = 0; i < channels; ++i) SetChannelVolume(LONG(i), m_ChannelVolumes[i]);
    } else {
        ULONG pair[2] = {m_ChannelVolumes[0], m_ChannelVolumes[1]};
        SetVolume(pair);
    }

    if (State() == SOUND_BUFFER_PLAYING) {
        m_Link.Account.State = SOUND_BUFFER_STOPPED;
        Play();
    }
    return S_OK;
}

// ---- Voice connection -------------------------------------------------------------------------------

NTSTATUS CSoundBuffer::Connect(PVOICECONTROL Voice) {
    if (Voice == NULL) {
        // Whatever the voice handed out goes back with it, or the voice would never be freed.
        ReleaseInterface(m_Voice3D);
        m_Voice3D = NULL;
        ReleaseInterface(m_ChannelVoice);
        m_ChannelVoice = NULL;
        ReleaseInterface(m_Voice);
        m_Voice = NULL;
        return STATUS_SUCCESS;
    }
    Voice->AddRef();
    m_Voice = Voice;
    HRESULT hr = S_OK;
    if (Is3D()) hr = Voice->QueryInterface(IID_IVoice3D, reinterpret_cast<void **>(&m_Voice3D));
    if (FAILED(Voice->QueryInterface(IID_IVoiceControl, reinterpret_cast<void **>(&m_ChannelVoice))))
        m_ChannelVoice = NULL;
    return hr;
}

ULONG CSoundBuffer::HasVoice() {
    m_HasVoice = m_Voice != NULL ? 1 : 0;
    return m_HasVoice;
}

void CSoundBuffer::ReleaseMixerVoice() {
    if (m_Voice == NULL) return;
    m_Voice->Stop();
    ReleaseInterface(m_Voice3D);
    m_Voice3D = NULL;
    ReleaseInterface(m_ChannelVoice);
    m_ChannelVoice = NULL;
    PVOICECONTROL voice = m_Voice;
    m_Voice = NULL;
    voice->Release();
    m_Owner->UpdateVoiceCount(&m_Link.Account, m_SlotCount, 0);
    m_SlotCount = 0;
    if (m_ReverbSend != NULL) {
        m_ReverbSend->Disconnect();
        if (m_ReverbSource != NULL) m_ReverbSource->AttachSend(NULL);
        m_ReverbSend->Release();
        m_ReverbSend = NULL;
    }
    AlignedPoolFree(m_WorkBuffer);
    m_WorkBuffer = NULL;
    m_FramesHeld = 0;
}

// The voice leaves its sub-mixer: no period may be rendering it.
void CSoundBuffer::ReleaseVoiceInGate() {
    if (m_Voice == NULL) return;
    m_Owner->EnterRenderGate();
    ReleaseMixerVoice();
    m_Owner->LeaveRenderGate();
}

// ---- Play state ---------------------------------------------------------------------------------------

HRESULT CSoundBuffer::Play() {
    PAGED_CODE();
    if (State() == SOUND_BUFFER_PLAYING) return S_OK;
    if (m_Voice == NULL) {
        const HRESULT hr = m_Owner->AcquireHardwareVoice(this, 1);
        if (FAILED(hr) || m_Voice == NULL) {
            if (!Is3D()) return E_FAIL;
            m_StopReason = STOP_REASON_NO_VOICE;
            return FAILED(hr) ? hr : FX_E_BADFORMAT;
        }
    }
    m_FramesHeld = 0;
    Apply3D();
    m_Owner->EnterRenderGate();
    m_Voice->Start();
    if (m_ReverbSend != NULL) m_ReverbSend->Connect();
    m_Owner->LeaveRenderGate();
    m_StopReason = STOP_REASON_PLAYING;
    m_Link.Account.State = SOUND_BUFFER_PLAYING;
    return S_OK;
}

STDMETHODIMP CSoundBuffer::Stop() {
    PAGED_CODE();
    if (State() == SOUND_BUFFER_STOPPED) return S_OK;
    m_Owner->EnterRenderGate();
    if (m_Voice != NULL) m_Voice->Stop();
    if (m_ReverbSend != NULL) m_ReverbSend->Disconnect();
    m_Owner->LeaveRenderGate();
    m_StopReason = STOP_REASON_STOPPED;
    m_Link.Account.State = SOUND_BUFFER_STOPPED;
    return S_OK;
}

void CSoundBuffer::MarkStopped() {
    m_StopReason = STOP_REASON_STOLEN;
    m_Link.Account.State = SOUND_BUFFER_STOPPED;
    if (m_Voice != NULL) m_Voice->Stop();
    if (m_ReverbSend != NULL) m_ReverbSend->Disconnect();
}

HRESULT CSoundBuffer::ForwardToVoice() {
    if (m_Voice != NULL) m_Voice->Update();
    return S_OK;
}

STDMETHODIMP CSoundBuffer::Rebind(const WAVEFORMATEX *Format) {
    PAGED_CODE();
    if (Format == NULL) return E_INVALIDARG;
    if (State() == SOUND_BUFFER_PLAYING) return FX_E_PLAYING;
    ReleaseVoiceInGate();
    RtlCopyMemory(&m_Format, Format, 18);
    m_Frequency = m_Format.Format.nSamplesPerSec;
    // Without a voice now, Play asks for one again.
    m_Owner->AcquireHardwareVoice(this, 0);
    return S_OK;
}

// ---- Frequency and volumes ------------------------------------------------------------------------------

STDMETHODIMP CSoundBuffer::SetFrequency(ULONG Frequency) {
    if (Frequency == m_Frequency) return S_OK;
    m_Frequency = Frequency;
    m_StepDirty = 1;
    if (State() == SOUND_BUFFER_PLAYING) Apply3D();
    return S_OK;
}

STDMETHODIMP CSoundBuffer::SetVolume(PULONG Volumes) {
    if (Volumes == NULL) return E_INVALIDARG;
    m_ChannelVolumes[0] = Volumes[0];
    m_ChannelVolumes[1] = Volumes[1];
    m_VolumeChanged = 1;
    if (m_Voice != NULL && !Is3D()) return m_Voice->SetVolume(Volumes);
    if (State() == SOUND_BUFFER_PLAYING) Apply3D();
    return S_OK;
}

STDMETHODIMP CSoundBuffer::SetChannelVolume(LONG Index, ULONG Volume) {
    // An index past the eight channel volumes would write beyond them.
    if (Index < -1 || Index >= LONG(SOUND_BUFFER_CHANNEL_VOLUMES)) return E_INVALIDARG;
    if (Volume == 0) Volume = 1;
    if (Index == -1) {
        const ULONG channels = m_Format.Format.nChannels < SOUND_BUFFER_CHANNEL_VOLUMES ? m_Format.Format.nChannels
                                                                                        : SOUND_BUFFER_CHANNEL_VOLUMES;
        for (ULONG i = 0; i < channels; ++i) m_ChannelVolumes[i] = Volume;
    } else {
        m_ChannelVolumes[Index] = Volume;
    }
    m_VolumeChanged = 1;
    if (!Is3D()) {
        if (m_ReverbSource != NULL)
            m_ReverbSource->SetSendLevels(LONG(m_ChannelVolumes[0] / 2), LONG(m_ChannelVolumes[1] / 2));
        if (m_ChannelVoice != NULL) {
            if (!m_LayoutNative && Index >= 0 && Index < LONG(SOUND_BUFFER_MAP_ENTRIES)) {
                // A remapped source channel plays on the engine channel its map gives (-1: both
                // rear channels), so its volume goes there; by index it would leave that channel
                // at the voice's initial silence.
                const LONG engine = m_ChannelMap[Index];
                if (engine >= 0) return m_ChannelVoice->SetChannelVolume(engine, Volume);
                m_ChannelVoice->SetChannelVolume(2, Volume);
                return m_ChannelVoice->SetChannelVolume(3, Volume);
            }
            if (m_Format.Format.nChannels != 7 || Index < 4) return m_ChannelVoice->SetChannelVolume(Index, Volume);
            // A 7-channel source mixes as eight: volumes 4 and 5 go to 6 and 7, volume 6 to both
            // 4 and 5.
            if (Index == 4 || Index == 5) return m_ChannelVoice->SetChannelVolume(Index + 2, Volume);
            m_ChannelVoice->SetChannelVolume(4, Volume);
            return m_ChannelVoice->SetChannelVolume(5, Volume);
        }
        return S_OK;
    }
    if (State() == SOUND_BUFFER_PLAYING) Apply3D();
    return S_OK;
}

STDMETHODIMP CSoundBuffer::GetPosition(PULONG Position) {
    if (Position == NULL) return E_INVALIDARG;
    if (m_StopReason == STOP_REASON_STOLEN) {
        *Position = m_WorkBytes;
        return E_NOTIMPL;
    }
    ULONG value = 0;
    if (m_Voice != NULL) m_Voice->GetPosition(&value);
    *Position =
        (m_Format.Format.wBitsPerSample / 8) * m_Format.Format.nChannels * (m_Frequency * value / kReferenceRate);
    return S_OK;
}

ULONG CSoundBuffer::ScaledMeanSpan() const {
    return (m_ChannelVolumes[0] + m_ChannelVolumes[1]) / 2 * m_Applied3DGain + 1;
}

void CSoundBuffer::Apply3D() {
    if (m_Voice3D == NULL) return;
    const C3DCalculator &c = m_Calculator;
    if (m_Frequency == 8000) DebugTrace("frequency is 8000.");
    if (c.Applied().Mode == DS3D_MODE_DISABLED) {
        m_Doppler = ClampDoppler(SOUND_BUFFER_STEP_UNITY, m_Frequency);
        DebugTrace("DS3DMODE_DISABLE.");
        m_Voice3D->SetPan3D(0, 0, 0, 0, m_ChannelVolumes[0], m_ChannelVolumes[1], 0x10000, 0x10000);
        m_StepDirty = 1;
        return;
    }
    m_Applied3DGain = c.Gain();
    m_Doppler = ClampDoppler(ULONG(c.DopplerFactor()), m_Frequency);
    if (m_Frequency == 8000) DebugTrace("dwDoppler is %d.", LONG(m_Doppler));

    const ULONG volume = m_ChannelVolumes[0] > m_ChannelVolumes[1] ? m_ChannelVolumes[0] : m_ChannelVolumes[1];
    const ULONG rate = MixingRate();
    const SHORT *delays = InterauralDelayTable[rate <= 11025 ? 0 : rate <= 22050 ? 1 : 2];
    const LONG azimuth = c.QuantizedAzimuth();
    const ULONG index = ULONG(azimuth > 0 ? azimuth : -azimuth) / 3;
    const USHORT delay = index < kInterauralEntries ? USHORT(delays[index]) : 0;
    const USHORT left = azimuth > 0 ? delay : 0;
    const USHORT right = azimuth > 0 ? 0 : delay;
    const ULONG front = c.Gain() * c.FrontWeight() >> 16;
    const ULONG rear = c.Gain() * c.RearWeight() >> 16;
    m_Voice3D->SetPan3D(azimuth, c.QuantizedElevation(), left, right, volume, volume, front, rear);
    if (m_ReverbSource != NULL)
        m_ReverbSource->SetSendLevels(LONG(m_ChannelVolumes[0] / 4), LONG(m_ChannelVolumes[1] / 4));
    m_StepDirty = 1;
}

BOOLEAN CSoundBuffer::Calculate(C3DListener *Listener) {
    const BOOLEAN changed = m_Calculator.CalculateBase(Listener);
    if (m_ReverbSend == NULL || m_ReverbSource == NULL) return changed;
    C3DCalculator &c = m_Calculator;
    const ULONG bits = c.ChangeBits();
    if (bits & CHANGE_RELATIVE_POSITION) m_ReverbSource->SetDistance(float(c.Distance()));
    if ((bits & CHANGE_DIRECTION) && m_ReverbSource->Model() == REVERB_MODEL_EAX2) {
        const Ds3dVector &p = c.ProjectedDirection();
        const BOOLEAN atListener = c.Distance() == 0.0;
        const float direction[3] = {atListener ? 0.0f : p.X * 0.5f, 0.0f, atListener ? 0.0f : p.Z * 0.5f};
        m_ReverbSource->SetPosition(direction);
    }
    if ((bits & (CHANGE_CONE_MEASURE | CHANGE_CONE_ATTENUATION | CHANGE_GAIN)) &&
        m_ReverbSource->Model() > 7) {
        const float inside = float(c.Applied().InsideConeAngle);
        const float outside = float(c.Applied().OutsideConeAngle);
        const float measure = c.ConeMeasure();
        float fraction;
        if (measure <= inside) {
            fraction = 0.0f;
        } else if (measure >= outside) {
            fraction = 1.0f;
        } else {
            fraction = (measure - inside) / (outside - inside);
        }
        m_ReverbSource->SetConeFraction(fraction);
    }
    if (!(bits & CHANGE_GAIN) && m_ReverbSource->LevelMask() == 0) return changed;
    m_ReverbSource->UpdateAndPush();
    const LONG direct = m_ReverbSource->Direct();
    const double g = direct < -9999 ? 0.0 : LinearOf(direct);
    const double scaled = double(c.LinearGain()) * 65535.0 * g;
    LONG gain = scaled > 0.0 ? LONG(scaled + 0.5) : 0;
    if (gain > 0xFFFF) gain = 0xFFFF;
    c.SetGain(ULONG(gain));
    return TRUE;
}

void CSoundBuffer::UpdateFromListener(LONG Key) {
    if (m_ListenerKey == 0) {
        IListenerHost *host = m_Owner->ListenerHost();
        C3DListener *listener = host != NULL ? host->FindListener(Key) : NULL;
        if (listener == NULL) return;
        m_Listener = listener;
        m_ListenerKey = Key;
    }
    if (m_Listener == NULL) return;
    if (m_Calculator.Calculate(m_Listener) && State() == SOUND_BUFFER_PLAYING) Apply3D();
}

void CSoundBuffer::ForgetListener(const C3DListener *Listener) {
    if (m_Listener != Listener) return;
    m_Listener = NULL;
    m_ListenerKey = 0;
}

// ---- Step -----------------------------------------------------------------------------------------------

void CSoundBuffer::UpdateStep() {
    const ULONG mixRate = m_MixFormat.Format.nSamplesPerSec;
    const ULONG maxRate = m_Owner->MaxBufferRate();
    if (mixRate == 0) {
        m_Step = 0;
        m_StepDirty = 0;
        return;
    }
    // 64-bit so that a frequency past 2^20 Hz clamps instead of wrapping.
    ULONGLONG step = ((ULONGLONG(m_Doppler >> 4) * m_Frequency / mixRate) << 4);
    if ((step >> 4) * mixRate > ULONGLONG(maxRate) * 4096) step = (ULONGLONG(maxRate) * 4096 / mixRate) << 4;
    if (step > SOUND_BUFFER_STEP_LIMIT) step = SOUND_BUFFER_STEP_LIMIT;
    m_Step = ULONG(step);
    m_StepDirty = 0;
}
