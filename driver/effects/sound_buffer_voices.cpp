// The effects filter's side of its sound buffers: the buffer list, the voice a buffer gets
// (voice stealing included) and the mixer its voice goes to. PASSIVE_LEVEL under the miniport's
// mutex.
#include "effects_filter.h"
#include "engine_params.h"
#include "mixer.h"
#include "mixer_voice.h"
#include "sound_buffer.h"
#include "voice_accounting.h"
#include "voice_format_adapter.h"

void CEffectsFilter::AddBuffer(CSoundBuffer *Buffer) {
    InsertHeadList(&m_BufferList, Buffer->ListEntry());
    ++m_BufferCount;
}

void CEffectsFilter::RemoveBuffer(CSoundBuffer *Buffer) {
    PLIST_ENTRY entry = Buffer->ListEntry();
    // A walk that stopped on this buffer goes on from the next one.
    if (m_BufferCursor == entry) m_BufferCursor = entry->Flink;
    RemoveEntryList(entry);
    InitializeListHead(entry);
    --m_BufferCount;
}

HRESULT CEffectsFilter::ConnectBufferToMixer(PSAMPLESOURCE Node, WAVEFORMATEX *MixFormat, ULONG Is3D, PULONG VoiceCount,
                                             ULONG Multichannel, ULONG StereoBuffer) {
    PAGED_CODE();
    *VoiceCount = 0;
    WAVEFORMATEX format;
    RtlCopyMemory(&format, MixFormat, 18);
    format.wBitsPerSample = format.wBitsPerSample > 16 || m_Mix32Bit ? 32 : 16;
    if (format.nChannels > m_MaxOutputChannels) format.nChannels = WORD(m_MaxOutputChannels);
    format.nBlockAlign = WORD(format.wBitsPerSample * format.nChannels / 8);
    format.nAvgBytesPerSec = format.nSamplesPerSec * format.nBlockAlign;

    if (Multichannel && !Is3D && m_MainMixer != NULL && m_StereoMixer != NULL && m_Voices2DInUse < m_VoiceTable2DSize) {
        if (FAILED(CVoiceFormatAdapter::ConnectForFilter(this, Node, &format, MixFormat))) return E_OUTOFMEMORY;
        *VoiceCount = 1;
        return S_OK;
    }

    CMixer *mixer = NULL;
    ULONG voiceIs3D = 0;
    HRESULT hr = SelectVoiceMixer(&format, Is3D, Multichannel, StereoBuffer, &mixer, &voiceIs3D);
    if (FAILED(hr)) return hr;
    hr = CMixerVoice::CreateOnMixer(mixer, Node, &format, voiceIs3D, m_ActiveSpeakerConfig);
    if (FAILED(hr)) return FX_E_BADFORMAT;
    *VoiceCount = 1;
    RtlCopyMemory(MixFormat, &format, 18);
    return S_OK;
}

namespace {

CSoundBuffer *BufferOf(FxVoiceAccount *Account) {
    return Account != NULL ? CSoundBuffer::FromAccount(Account) : NULL;
}

}  // namespace

// Voices are taken and given back inside the render gate: a mixer's taps change only while no
// period renders.
HRESULT CEffectsFilter::AcquireHardwareVoice(CSoundBuffer *Buffer, ULONG Force) {
    PAGED_CODE();
    EnterRenderGate();
    HRESULT hr;
    for (;;) {
        hr = Buffer->Prepare(Force);
        if (SUCCEEDED(hr)) break;
        const ULONG is3D = Buffer->Is3D();
        hr = FX_E_BADFORMAT;
        if (!is3D && !(Config.OptionFlags & kFxOptionReuseStopped2D)) break;

        FxVoiceAccount **table = is3D ? m_VoiceTable3D : m_VoiceTable2D;
        const ULONG size = is3D ? m_VoiceTable3DSize : m_VoiceTable2DSize;
        if (table == NULL) break;
        CSoundBuffer *victim = NULL;
        for (ULONG i = 0; i < size && victim == NULL; ++i) {
            CSoundBuffer *candidate = BufferOf(table[i]);
            if (candidate != NULL && candidate != Buffer && candidate->State() == kFxBufferStopped) victim = candidate;
        }
        if (victim != NULL) {
            victim->ReleaseMixerVoice();
            continue;
        }
        if (!is3D) break;

        if (m_VoiceManagementMode == 1) {
            ULONG weakest = 0;
            for (ULONG i = 0; i < size; ++i) {
                CSoundBuffer *candidate = BufferOf(table[i]);
                if (candidate == NULL || candidate == Buffer || candidate->State() != kFxBufferPlaying) continue;
                const ULONG span = candidate->ScaledMeanSpan();
                if (victim == NULL || span <= weakest) {
                    victim = candidate;
                    weakest = span;
                    if (span == 0) break;
                }
            }
            // In 64 bits: at full volume and gain the threshold passes 2^32.
            if (victim == NULL || Buffer->ScaledMeanSpan() < ULONGLONG(weakest) + weakest / 8) break;
        } else if (m_VoiceManagementMode == 3) {
            ULONG bestPriority = Buffer->Priority();
            ULONG bestSpan = Buffer->ScaledMeanSpan();
            for (ULONG i = 0; i < size; ++i) {
                CSoundBuffer *candidate = BufferOf(table[i]);
                if (candidate == NULL || candidate == Buffer || candidate->State() != kFxBufferPlaying) continue;
                const ULONG priority = candidate->Priority();
                const ULONG span = candidate->ScaledMeanSpan();
                if (priority > bestPriority || (priority == bestPriority && span <= bestSpan)) {
                    victim = candidate;
                    bestPriority = priority;
                    bestSpan = span;
                }
            }
            if (victim == NULL) break;
        } else {
            break;
        }
        victim->MarkStopped();
        victim->ReleaseMixerVoice();
    }
    LeaveRenderGate();
    return hr;
}
