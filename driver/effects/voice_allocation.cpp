#include "voice_accounting.h"

#include <mmreg.h>

#include "effects_filter.h"
#include "mixer.h"

// The first rule that fits picks the mixer. Free means: the kind's table has an unused entry; the
// 2-channel and multichannel rules also need the total below the maximum.
HRESULT CEffectsFilter::SelectVoiceMixer(const WAVEFORMATEX *MixFormat, ULONG Is3D, ULONG Multichannel,
                                         ULONG StereoBuffer, CMixer **Mixer, ULONG *VoiceIs3D) {
    *Mixer = NULL;
    *VoiceIs3D = 0;
    UNREFERENCED_PARAMETER(Multichannel);
    const BOOLEAN free2D = m_Voices2DInUse < m_VoiceTable2DSize;
    const BOOLEAN free3D = m_Voices3DInUse < m_VoiceTable3DSize;
    const BOOLEAN belowMax = m_VoicesInUse < m_MaxVoices;
    const ULONG channels = MixFormat->nChannels;

    if (m_HighRateMixer != NULL && ((m_MainMixer != NULL && !Is3D && channels == 2 &&
                                     MixFormat->nSamplesPerSec >= 96000 && free2D && m_EngineParams->ForceHighRate) ||
                                    StereoBuffer)) {
        *Mixer = m_HighRateMixer;
        *VoiceIs3D = Is3D;
        return S_OK;
    }
    if (m_MainMixer != NULL && !Is3D && channels > 2 && belowMax && free2D) {
        *Mixer = m_MultichannelMixer != NULL && channels <= 6 ? m_MultichannelMixer : m_MainMixer;
        return S_OK;
    }
    if (m_StereoMixer != NULL && !Is3D && channels >= 1 && channels <= 2 && belowMax && free2D) {
        *Mixer = m_StereoMixer;
        return S_OK;
    }
    if (m_Mixer44k != NULL && Is3D && belowMax && free3D) {
        *Mixer = m_Mixer44k;
        *VoiceIs3D = 1;
        return S_OK;
    }
    return FX_E_BADFORMAT;
}

HRESULT CEffectsFilter::UpdateVoiceCount(FxVoiceAccount *Buffer, ULONG N, ULONG Add) {
    const ULONG old = Buffer->VoiceCount;
    Buffer->VoiceCount = Add ? old + N : old - N;
    FxVoiceAccount **table = Buffer->Is3D ? m_VoiceTable3D : m_VoiceTable2D;
    const ULONG size = Buffer->Is3D ? m_VoiceTable3DSize : m_VoiceTable2DSize;
    if (table != NULL) {
        if (Buffer->VoiceCount == 0) {
            for (ULONG i = 0; i < size; ++i) {
                if (table[i] == Buffer) table[i] = NULL;
            }
        } else if (old == 0) {
            // A full table leaves the buffer without an entry.
            for (ULONG i = 0; i < size; ++i) {
                if (table[i] == NULL) {
                    table[i] = Buffer;
                    break;
                }
            }
        }
    }
    ULONG &kind = Buffer->Is3D ? m_Voices3DInUse : m_Voices2DInUse;
    kind = Add ? kind + N : kind - N;
    m_VoicesInUse = Add ? m_VoicesInUse + N : m_VoicesInUse - N;
    return S_OK;
}

HRESULT CEffectsFilter::AddMainMixTap(PBLOCKSINK Node, ULONG Rate) {
    if (m_MainMixer == NULL) return E_FAIL;
    return m_MainMixer->AddTapAtRate(Node, Rate, 1, 1);
}

HRESULT CEffectsFilter::AddReverbSendTap(PBLOCKSINK Node, ULONG Rate) {
    if (m_ReverbSendMixer == NULL) return E_FAIL;
    return m_ReverbSendMixer->AddTapAtRate(Node, Rate, 1, 0);
}
