// The sound buffer's part in the environment reverb: its reverb source, kept in the vocabulary of
// the environment listener's model, and the mono block it feeds into its reverb send after every
// read.
#include "aligned_pool.h"
#include "engine_owner.h"
#include "environment_listener.h"
#include "reverb_send.h"
#include "reverb_source.h"
#include "sound_buffer.h"

namespace {

constexpr ULONG kScratchFrames = 128;  // one block at 44100 Hz, the highest send rate

}  // namespace

CEnvironmentListener *CSoundBuffer::EnvironmentListener() const {
    IListenerHost *host = m_Owner->ListenerHost();
    return host != NULL ? host->EnvironmentListener() : NULL;
}

// PASSIVE_LEVEL
HRESULT CSoundBuffer::EnableSource(ULONG Model) {
    if (m_ReverbSource != NULL) {
        const ULONG current = m_ReverbSource->Model();
        if (Model == REVERB_MODEL_EAX2 && current > 7) return S_OK;
        if (Model == REVERB_MODEL_DEFAULT && current > 1) return S_OK;
        if (Model == REVERB_MODEL_EAX1 && current != 0) return S_OK;
    } else {
        CEnvironmentListener *listener = EnvironmentListener();
        if (listener == NULL) return E_NOTIMPL;
        m_ReverbSource = new CReverbSource(listener);
        if (m_ReverbSource == NULL) return E_OUTOFMEMORY;
        if (m_ReverbSend != NULL) m_ReverbSource->AttachSend(m_ReverbSend);
    }
    if (Model == REVERB_MODEL_EAX2) {
        m_ReverbSource->SetEax2Defaults();
    } else if (Model == REVERB_MODEL_DEFAULT) {
        m_ReverbSource->ResetToDefault();
    } else {
        m_ReverbSource->SetEax1Defaults();
    }
    return S_OK;
}

HRESULT CSoundBuffer::EnableEax2Source() {
    PAGED_CODE();
    return EnableSource(REVERB_MODEL_EAX2);
}

HRESULT CSoundBuffer::EnableI3dl2Source() {
    PAGED_CODE();
    return EnableSource(REVERB_MODEL_DEFAULT);
}

HRESULT CSoundBuffer::EnableEax1Source() {
    PAGED_CODE();
    return EnableSource(REVERB_MODEL_EAX1);
}

ULONG CSoundBuffer::AllocateReverbScratch() {
    if (m_Format.Format.nChannels <= 2 || m_ReverbScratch != NULL) return 1;
    m_ReverbScratch = static_cast<PFLOAT>(AlignedPoolAlloc(kScratchFrames * sizeof(float)));
    if (m_ReverbScratch == NULL) return 0;
    RtlZeroMemory(m_ReverbScratch, kScratchFrames * sizeof(float));
    return 1;
}

// PASSIVE_LEVEL, from the mixing set-up once the voice exists: the source in the listener's
// vocabulary, then the send on the reverb-send mixer.
HRESULT CSoundBuffer::ConnectReverbSend() {
    HRESULT hr = S_OK;
    if (m_ReverbSource == NULL) {
        CEnvironmentListener *listener = EnvironmentListener();
        switch (listener != NULL ? listener->Model() : REVERB_MODEL_NONE) {
            case REVERB_MODEL_EAX1:
                hr = EnableEax1Source();
                break;
            case REVERB_MODEL_EAX2:
                hr = EnableEax2Source();
                break;
            case REVERB_MODEL_DEFAULT:
            case REVERB_MODEL_I3DL2:
                hr = EnableI3dl2Source();
                break;
            default:
                hr = E_NOTIMPL;
                break;
        }
        if (FAILED(hr)) return hr;
    }
    if (m_ReverbSend != NULL) return S_OK;

    CReverbSend *send = new CReverbSend();
    if (send == NULL) return E_OUTOFMEMORY;
    send->Reset();  // the buffer's reference
    const ULONG mixRate = m_MixFormat.Format.nSamplesPerSec;
    const ULONG rate = mixRate == 48000 ? 44100 : mixRate;
    if (!send->Init(rate, rate * 128 / 44100, 1)) {
        // Without its buffers the send cannot feed anything: the buffer plays dry.
        send->Release();
        return S_OK;
    }
    m_ReverbSend = send;
    m_ReverbSource->AttachSend(send);
    return m_Owner->AddReverbSendTap(send, rate);
}

// DISPATCH_LEVEL
void CSoundBuffer::DownmixForReverbSend(PFLOAT *Channels, ULONG Frames) {
    if (Frames > kScratchFrames) Frames = kScratchFrames;
    PFLOAT out = m_ReverbScratch;
    switch (m_Format.Format.nChannels) {
        case 4:
            for (ULONG i = 0; i < Frames; ++i)
                out[i] = 0.5f * (Channels[0][i] + Channels[1][i] + Channels[2][i] + Channels[3][i]);
            break;
        case 6:
            for (ULONG i = 0; i < Frames; ++i)
                out[i] = 0.25f * (Channels[0][i] + Channels[1][i] + Channels[2][i] + Channels[3][i] + Channels[4][i]);
            break;
        case 7:
            // The seventh channel lies on both back channels; it is taken once.
            for (ULONG i = 0; i < Frames; ++i)
                out[i] = 0.25f * (Channels[0][i] + Channels[1][i] + Channels[2][i] + Channels[3][i] + Channels[4][i] +
                                  Channels[6][i]);
            break;
        case 8:
            for (ULONG i = 0; i < Frames; ++i)
                out[i] = 0.25f * (Channels[0][i] + Channels[1][i] + Channels[2][i] + Channels[3][i] + Channels[4][i] +
                                  Channels[6][i] + Channels[7][i]);
            break;
        default:
            break;
    }
}

// DISPATCH_LEVEL
void CSoundBuffer::FeedReverbSend(PVOID Output) {
    if (m_ReverbSource != NULL) m_ReverbSource->UpdateAndPush();
    PFLOAT input;
    if (m_Format.Format.nChannels == 1 || (m_LayoutNative && m_Format.Format.nChannels == 2)) {
        input = static_cast<PFLOAT>(Output);
    } else {
        if (m_ReverbScratch == NULL) return;
        DownmixForReverbSend(static_cast<PFLOAT *>(Output), m_FramesRequested);
        input = m_ReverbScratch;
    }
    m_ReverbSend->PushBlock(input, input, m_FramesRequested);
}
