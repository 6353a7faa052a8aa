#include "mixer_support.h"

#include <string.h>

#include "delvaro_app.h"
#include "mixer_api.h"

namespace {

CMixerSupport *g_pMixerSupport = NULL;

// Deletes the model when the program ends.
struct MixerSupportOwner {
    ~MixerSupportOwner() {
        delete g_pMixerSupport;
        g_pMixerSupport = NULL;
    }
} g_owner;

}  // namespace

CMixerSupport *CMixerSupport::GetInstance() {
    if (g_pMixerSupport == NULL) {
        g_pMixerSupport = new CMixerSupport;
        g_pMixerSupport->OpenMixer(NULL);
    }
    return g_pMixerSupport;
}

CMixerSupport::CMixerSupport() : m_nWaveLine(-1), m_hMixer(NULL), m_nPlaybackCount(0) {
    memset(m_dwPlaybackIds, 0, sizeof m_dwPlaybackIds);
}

CMixerSupport::~CMixerSupport() {
    if (m_hMixer) mixerClose(m_hMixer);
}

BOOL CMixerSupport::OpenMixer(HWND window) {
    if (m_hMixer) mixerClose(m_hMixer);
    m_hMixer = NULL;
    if (!CMixerApi::OpenMixerByName(&m_hMixer, window, theApp.m_strMixerName)) return FALSE;
    ReadPlaybackLines();
    return TRUE;
}

void CMixerSupport::ReadPlaybackLines() {
    MIXERLINEA speakers;
    memset(&speakers, 0, sizeof speakers);
    speakers.cbStruct = sizeof speakers;
    speakers.dwComponentType = MIXERLINE_COMPONENTTYPE_DST_SPEAKERS;
    if (mixerGetLineInfoA(reinterpret_cast<HMIXEROBJ>(m_hMixer), &speakers,
                          MIXER_OBJECTF_HMIXER | MIXER_GETLINEINFOF_COMPONENTTYPE) != MMSYSERR_NOERROR)
        return;
    m_nPlaybackCount = speakers.cConnections < DWORD(kMaxLines) ? int(speakers.cConnections) : kMaxLines;
    for (int i = 0; i < m_nPlaybackCount; ++i) {
        MIXERLINEA line;
        memset(&line, 0, sizeof line);
        line.cbStruct = sizeof line;
        line.dwDestination = speakers.dwDestination;
        line.dwSource = DWORD(i);
        if (mixerGetLineInfoA(reinterpret_cast<HMIXEROBJ>(m_hMixer), &line,
                              MIXER_OBJECTF_HMIXER | MIXER_GETLINEINFOF_SOURCE) != MMSYSERR_NOERROR)
            continue;
        m_dwPlaybackIds[i] = line.dwLineID;
        if (m_nWaveLine < 0 && line.dwComponentType == MIXERLINE_COMPONENTTYPE_SRC_WAVEOUT) m_nWaveLine = i;
    }
}

BOOL CMixerSupport::GetWaveLineVolume(int *left, int *right, int *mute) {
    if (m_nWaveLine < 0 || m_nWaveLine >= m_nPlaybackCount) return FALSE;
    const DWORD lineId = m_dwPlaybackIds[m_nWaveLine];
    int volume = 0, balance = 0, muted = 0;
    if (!CMixerApi::GetLineVolumeBalance(m_hMixer, MIXERLINE_COMPONENTTYPE_DST_SPEAKERS, lineId, &volume, &balance))
        return FALSE;
    // A Wave line without a mute switch is never muted; one whose switch cannot be read is not
    // sent at all.
    if (!CMixerApi::GetLineMute(m_hMixer, lineId, &muted) &&
        CMixerApi::HasLineControl(m_hMixer, lineId, MIXERCONTROL_CONTROLTYPE_MUTE))
        return FALSE;
    CMixerApi::VolumeBalanceToChannels(volume, balance, left, right);
    *mute = muted;
    return TRUE;
}
