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
        for (PLIST_ENTRY entry = m_BufferList.Flink; entry != &m_BufferList; entry = m_BufferCursor) {
            m_BufferCursor = entry->Flink;
            AcquireHardwareVoice(CSoundBuffer::FromListEntry(entry), 0);
        }
        m_BufferCursor = NULL;
        LeaveRenderGate();
        return S_OK;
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
    HRESULT hr = BuildOutputGraph();
    if (FAILED(hr)) {
        TearDownOutputGraph();
        delete m_EnvironmentListener;
        m_EnvironmentListener = NULL;
        BuildOutputGraph();
    }
    return hr;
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
