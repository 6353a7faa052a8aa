// CAnalogMiniport and its effects engine: the first PCM stream starts it on the mix format, every
// render stream is counted, and the last stream that runs through it shuts it down.
#include "analog_miniport.h"

NTSTATUS CAnalogMiniport::OpenEffectsEngine() {
    PAGED_CODE();
    NTSTATUS status = STATUS_SUCCESS;
    KeWaitForSingleObject(&m_Mutex, Executive, KernelMode, FALSE, NULL);
    if (m_RunningStreamCount == 0 && !m_EngineStarted && m_EffectsFilter != NULL) {
        WAVEFORMATEX mix;
        LONG speakerConfig = m_Control.Speaker.SpeakerConfig;
        GetMixFormat(&m_ControlHost, &mix, &speakerConfig);
        m_EffectsFilter->SetOutputWidth(mix.wBitsPerSample >= 24 ? 2 : 0);
        status = NTSTATUS(m_EffectsFilter->Initialize(mix.nSamplesPerSec, ULONG(speakerConfig), 0));
        if (NT_SUCCESS(status)) {
            m_EngineStarted = TRUE;
            if (m_FilterOption == NULL) {
                m_EffectsFilter->QueryInterface(IID_IFilterOption, reinterpret_cast<PVOID *>(&m_FilterOption));
            }
            if (m_FilterOption != NULL) m_FilterOption->SetOption(1);
        }
    }
    CountEngineStream();
    KeReleaseMutex(&m_Mutex, FALSE);
    return status;
}

NTSTATUS CAnalogMiniport::GetEngineMixFormat(WAVEFORMATEXTENSIBLE *Format, LONG *SpeakerConfig) {
    RtlZeroMemory(Format, sizeof(*Format));
    return GetMixFormat(&m_ControlHost, &Format->Format, SpeakerConfig);
}

void CAnalogMiniport::CountStream(LONG Delta, BOOLEAN Pcm, BOOLEAN Other) {
    if (Pcm) InterlockedExchangeAdd(&m_PcmStreamTypeCount, Delta);
    if (Other) InterlockedExchangeAdd(&m_OtherStreamCount, Delta);
}

void CAnalogMiniport::CloseEngineStream() {
    PAGED_CODE();
    if (m_RunningStreamCount != 0) --m_RunningStreamCount;
    if (m_RunningStreamCount == 0 && m_EngineStarted) {
        m_EngineStarted = FALSE;
        if (m_FilterOption != NULL) {
            m_FilterOption->Release();
            m_FilterOption = NULL;
        }
        if (m_EffectsFilter != NULL) m_EffectsFilter->Shutdown();
    }
}
