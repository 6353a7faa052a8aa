// The effects filter's environment reverb: creating the environment listener, switching its reverb
// model and loading the global environment into it. PASSIVE_LEVEL under the miniport's mutex.
#include "effects_filter.h"
#include "sound_buffer.h"

HRESULT CEffectsFilter::SetReverbModel(ULONG Model) {
    PAGED_CODE();
    if (m_MainMixer == NULL) return E_NOTIMPL;

    if (m_EnvironmentListener != NULL) {
        EnterRenderGate();
        for (PLIST_ENTRY entry = m_BufferList.Flink; entry != &m_BufferList; entry = m_BufferCursor) {
            m_BufferCursor = entry->Flink;
            CSoundBuffer::FromListEntry(entry)->ReleaseMixerVoice();
        }
        m_BufferCursor = NULL;
        m_EnvironmentListener->SetModel(Model);
        // A buffer whose source cannot be made still gets its voice back and plays dry: the
        // failure is returned, but rendering goes on.
        const HRESULT hr = SwitchSourceModels(Model);
        for (PLIST_ENTRY entry = m_BufferList.Flink; entry != &m_BufferList; entry = m_BufferCursor) {
            m_BufferCursor = entry->Flink;
            AcquireHardwareVoice(CSoundBuffer::FromListEntry(entry), 0);
        }
        m_BufferCursor = NULL;
        LeaveRenderGate();
        return hr;
    }

    // The first listener brings the reverb-send mixer, so the graph is built again around it.
    TearDownOutputGraph();
    m_EnvironmentListener = new CEnvironmentListener(this);
    if (m_EnvironmentListener == NULL) {
        // Without a listener the previous graph is what keeps the card playing.
        BuildOutputGraph();
        return E_OUTOFMEMORY;
    }
    m_EnvironmentListener->SetModel(Model);
    const HRESULT switched = SwitchSourceModels(Model);
    HRESULT hr = BuildOutputGraph();
    if (FAILED(hr)) {
        TearDownOutputGraph();
        // The sources were made for this listener.
        for (PLIST_ENTRY entry = m_BufferList.Flink; entry != &m_BufferList; entry = entry->Flink)
            CSoundBuffer::FromListEntry(entry)->DeleteAttachedObject();
        delete m_EnvironmentListener;
        m_EnvironmentListener = NULL;
        BuildOutputGraph();
        return hr;
    }
    return switched;
}

// Every buffer's reverb source follows the listener's vocabulary, unless a deferred global
// environment holds the model.
HRESULT CEffectsFilter::SwitchSourceModels(ULONG Model) {
    if (m_EnvironmentDeferred) return S_OK;
    for (PLIST_ENTRY entry = m_BufferList.Flink; entry != &m_BufferList; entry = m_BufferCursor) {
        m_BufferCursor = entry->Flink;
        CSoundBuffer *buffer = CSoundBuffer::FromListEntry(entry);
        HRESULT hr = S_OK;
        if (!buffer->Is3D()) {
            if (Model == REVERB_MODEL_I3DL2) buffer->EnableI3dl2Source();
        } else if (Model == REVERB_MODEL_EAX1) {
            hr = buffer->EnableEax1Source();
        } else if (Model == REVERB_MODEL_DEFAULT || Model == REVERB_MODEL_I3DL2) {
            hr = buffer->EnableI3dl2Source();
        } else if (Model == REVERB_MODEL_EAX2) {
            hr = buffer->EnableEax2Source();
        } else {
            hr = E_NOTIMPL;
        }
        if (FAILED(hr)) {
            m_BufferCursor = NULL;
            return hr;
        }
    }
    m_BufferCursor = NULL;
    return S_OK;
}

HRESULT CEffectsFilter::SelectEax1Reverb() {
    PAGED_CODE();
    if (m_MainMixer == NULL) return E_NOTIMPL;
    if (GetReverbModel() == REVERB_MODEL_EAX1 || m_EnvironmentDeferred) return S_OK;
    HRESULT hr = SetReverbModel(REVERB_MODEL_EAX1);
    if (FAILED(hr)) return hr;
    m_EnvironmentListener->SetEax1Defaults();
    return S_OK;
}

HRESULT CEffectsFilter::SelectEax2Reverb() {
    PAGED_CODE();
    if (m_MainMixer == NULL) return E_NOTIMPL;
    if (GetReverbModel() == REVERB_MODEL_EAX2 || m_EnvironmentDeferred) return S_OK;
    HRESULT hr = SetReverbModel(REVERB_MODEL_EAX2);
    if (FAILED(hr)) return hr;
    m_EnvironmentListener->SetEax2Defaults();
    return S_OK;
}

HRESULT CEffectsFilter::SelectI3dl2Reverb() {
    PAGED_CODE();
    if (m_MainMixer == NULL) return E_NOTIMPL;
    if (m_EnvironmentListener == NULL) {
        HRESULT hr = SetReverbModel(REVERB_MODEL_I3DL2);
        if (FAILED(hr)) return hr;
        m_EnvironmentListener->ResetToI3dl2();
    }
    m_EnvironmentListener->SetI3dl2Properties(&m_StoredI3dl2, m_EnvironmentDeferred);
    return S_OK;
}

CEnvironmentListener *CEffectsFilter::GetReverbListener(ULONG MinimumModel) const {
    if (m_EnvironmentListener == NULL || m_EnvironmentListener->Model() < MinimumModel) return NULL;
    return m_EnvironmentListener;
}

ULONG CEffectsFilter::GetReverbModel() const {
    return m_EnvironmentListener != NULL ? m_EnvironmentListener->Model() : REVERB_MODEL_NONE;
}
