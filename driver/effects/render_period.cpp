// One render period: the analog miniport's render object calls it at DISPATCH_LEVEL once per
// device period. It pumps whole blocks through the main mixer into the output stream until the
// device holds the latency; between two blocks it plans the next block of every mixer. No
// allocation, no lock, no wait.
#include "effects_filter.h"
#include "mixer.h"

namespace {

ULONG BlockFramesOf(ULONG OutputRate) {
    switch (OutputRate) {
        case 192000:
            return 512;
        case 96000:
            return 256;
        case 8000:
            return 22;
        default:
            return 128;
    }
}

}  // namespace

STDMETHODIMP CEffectsFilter::RenderPeriod() {
    m_Events->Clear(kFilterEventRenderPeriod);
    // Full barrier: the gate may only be read after the event is seen cleared by a waiter.
    __atomic_thread_fence(__ATOMIC_SEQ_CST);
    if (__atomic_load_n(&m_RenderGate, __ATOMIC_SEQ_CST) != 0) {
        m_Events->Set(kFilterEventRenderPeriod);
        return 0;
    }
    if (m_MainMixer != NULL) {
        const ULONG frames = BlockFramesOf(m_OutputRate);
        while (m_MainMixer->RenderIfSinkReady(frames) != 0) PrepareNextBlock();
    }
    m_Events->Set(kFilterEventRenderPeriod);
    return 0;
}

void CEffectsFilter::PrepareNextBlock() {
    const ULONG a = m_MainMixer->AdjustBlockFrames(kMixerPlanFrames);
    const ULONG b = m_MainMixer->AdjustBlockFramesFor44k(kMixerPlanFrames);
    if (m_Mixer44k != NULL) m_Mixer44k->SetBlockFrames(kMixBlockClear | kMixBlockPullAll, a);
    const ULONG processingFrames = m_ProcessingRate == 44100 ? a : b;
    if (m_StereoMixer != NULL) m_StereoMixer->SetBlockFrames(kMixBlockClear | kMixBlockPullFeeders, processingFrames);
    if (m_MultichannelMixer != NULL)
        m_MultichannelMixer->SetBlockFrames(kMixBlockClear | kMixBlockPullFeeders, processingFrames);
    if (m_HighRateMixer != NULL)
        m_HighRateMixer->SetBlockFrames(kMixBlockClear | kMixBlockPullFeeders, kMixerPlanFrames);
    m_MainMixer->SetBlockFrames(kMixBlockClear | kMixBlockPullVoices, kMixerPlanFrames);
    if (m_ReverbSendMixer != NULL) {
        if (m_EnvironmentListener->Model() == REVERB_MODEL_I3DL2) {
            m_EnvironmentListener->Commit();
        } else if (m_LastListenerRemoved && m_UseStoredI3dl2) {
            // The last 3-D listener is gone: the room returns to the global environment. With the
            // listener in place this is what SelectI3dl2Reverb does, without its PASSIVE checks.
            m_EnvironmentListener->SetModel(REVERB_MODEL_I3DL2);
            m_EnvironmentListener->SetI3dl2Properties(&m_StoredI3dl2, m_EnvironmentDeferred);
            m_EnvironmentListener->Commit();
            m_LastListenerRemoved = 0;
        }
        m_ReverbSendMixer->SetBlockFrames(kMixBlockClear | kMixBlockPullFeeders, a);
    }
    m_MainMixer->SetBlockFrames(kMixBlockPullFeeders, kMixerPlanFrames);
}
