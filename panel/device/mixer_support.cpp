#include "mixer_support.h"

#include <stdlib.h>
#include <string.h>

#include <new>

#include "dsp_func_sdk.h"
#include "mixer_api.h"
#include "platform_probes.h"
#include "vista_karaoake_func.h"
#include "vmix_func.h"
#include "vt_log.h"

namespace {

const int kPlaybackKind = 1;
const int kRecordKind = 0;
const int kInfoFormFactor = 1;
const int kInfoName = 18;
const int kInfoGuid = 32;
// The endpoint helper's name buffer.
const int kNameBytes = 260;
const DWORD kVolumeFull = 65535;
// A line id no line has: the recording source as read when nothing is selected.
const DWORD kNoLine = 0xFFFFFFFF;

CMixerSupport *g_pMixerSupport = NULL;
bool g_bExitRegistered = false;

void DeleteMixerSupport() { CMixerSupport::ReleaseInstance(); }

}  // namespace

CMixerSupport *CMixerSupport::GetInstance() {
    if (g_pMixerSupport != NULL) return g_pMixerSupport;
    g_pMixerSupport = new (std::nothrow) CMixerSupport;
    if (g_pMixerSupport == NULL) return NULL;
    if (IsVistaOrLater())
        g_pMixerSupport->LoadEndpoints();
    else
        g_pMixerSupport->LoadMixerLines();
    if (!g_bExitRegistered) {
        g_bExitRegistered = true;
        atexit(DeleteMixerSupport);
    }
    return g_pMixerSupport;
}

void CMixerSupport::ReleaseInstance() {
    delete g_pMixerSupport;
    g_pMixerSupport = NULL;
}

CMixerSupport::CMixerSupport()
    : m_nMicLine(-1),
      m_nStereoMixLine(-1),
      m_hMixer(NULL),
      m_nPlaybackCount(0),
      m_nWaveOutLine(-1),
      m_nRecordCount(0),
      m_nPlaybackEndpoints(0),
      m_nSpeakersEndpoint(-1),
      m_nRecordEndpoints(0),
      m_nSavedRecordSource(-1) {
    memset(m_bMonitorPresent, 0, sizeof m_bMonitorPresent);
    memset(m_nMonitorStates, 0, sizeof m_nMonitorStates);
    memset(m_dwPlaybackIds, 0, sizeof m_dwPlaybackIds);
    memset(m_dwPlaybackTypes, 0, sizeof m_dwPlaybackTypes);
    memset(m_dwRecordIds, 0, sizeof m_dwRecordIds);
    memset(m_dwRecordTypes, 0, sizeof m_dwRecordTypes);
    memset(m_hPlaybackEndpoints, 0, sizeof m_hPlaybackEndpoints);
    memset(m_nPlaybackFormFactors, 0, sizeof m_nPlaybackFormFactors);
    memset(m_guidPlaybackEndpoints, 0, sizeof m_guidPlaybackEndpoints);
    memset(m_hRecordEndpoints, 0, sizeof m_hRecordEndpoints);
    memset(m_nRecordFormFactors, 0, sizeof m_nRecordFormFactors);
    memset(m_guidRecordEndpoints, 0, sizeof m_guidRecordEndpoints);
}

CMixerSupport::~CMixerSupport() { CMixerApi::CloseMixer(&m_hMixer); }

// ---- Loading the Windows mixer's lines

BOOL CMixerSupport::LoadMixerLines() {
    CMixerApi::CloseMixer(&m_hMixer);
    if (!CMixerApi::OpenMixerByName(&m_hMixer, NULL, NULL)) return FALSE;
    const BOOL playback = CreateMixerControlPlayback();
    const BOOL record = CreateMixerControlRecord();
    return playback && record;
}

BOOL CMixerSupport::CreateMixerControlPlayback() {
    int count = 0;
    if (!CMixerApi::GetLineControlCount(m_hMixer, MIXERLINE_COMPONENTTYPE_DST_SPEAKERS, &count)) {
        VtLogPrintf(" CMixerPage::CreateMixerControlPlayback() -- GetLineControlCount(...) fail,  count:%d\n", count);
        return FALSE;
    }
    if (count > kMaxLines) count = kMaxLines;
    CString names[kMaxLines];
    DWORD ids[kMaxLines] = {0};
    DWORD types[kMaxLines] = {0};
    if (!CMixerApi::GetLineControlInfo(m_hMixer, MIXERLINE_COMPONENTTYPE_DST_SPEAKERS, count, names, ids, types))
        VtLogPrintf(" CMixerPage::CreateMixerControlPlayback() -- GetLineControlInfo(...) fail,  count:%d\n", count);
    VtLogPrintf("total Playback line count: %d\n", count);
    int kept = 0;
    for (int i = 0; i < count; ++i) {
        m_dwPlaybackIds[kept] = ids[i];
        m_dwPlaybackTypes[kept] = types[i];
        m_strPlaybackSys[kept] = names[i];
        if (!CMixerFunc::IsAnalogLineWanted(types[i], names[i])) continue;
        if (types[i] == MIXERLINE_COMPONENTTYPE_SRC_WAVEOUT) m_nWaveOutLine = kept;
        CMixerFunc::getLineNameByType(&m_strPlaybackNames[kept], ids[i], types[i], names[i], 0);
        ++kept;
    }
    m_nPlaybackCount = kept;
    VtLogPrintf("valiable Playback line count: %d\n", kept);
    return TRUE;
}

BOOL CMixerSupport::CreateMixerControlRecord() {
    int count = 0;
    if (!CMixerApi::GetLineControlCount(m_hMixer, MIXERLINE_COMPONENTTYPE_DST_WAVEIN, &count)) {
        VtLogPrintf(" CMixerPage::CreateMixerControlRecord() -- GetLineControlCount(...) fail,  count:%d\n", count);
        return FALSE;
    }
    if (count > kMaxLines) count = kMaxLines;
    CString names[kMaxLines];
    DWORD ids[kMaxLines] = {0};
    DWORD types[kMaxLines] = {0};
    if (!CMixerApi::GetLineControlInfo(m_hMixer, MIXERLINE_COMPONENTTYPE_DST_WAVEIN, count, names, ids, types))
        VtLogPrintf(" CMixerPage::CreateMixerControlRecord() -- GetLineControlInfo(...) fail,  count:%d\n", count);
    VtLogPrintf("total record line count: %d\n", count);
    int kept = 0;
    for (int i = 0; i < count; ++i) {
        m_dwRecordIds[kept] = ids[i];
        m_dwRecordTypes[kept] = types[i];
        m_strRecordSys[kept] = names[i];
        if (!CMixerFunc::IsAnalogLineWanted(types[i], names[i])) continue;
        CMixerFunc::getLineNameByType(&m_strRecordNames[kept], ids[i], types[i], names[i], 0);
        if (types[i] == MIXERLINE_COMPONENTTYPE_SRC_MICROPHONE) m_nMicLine = kept;
        if (types[i] == MIXERLINE_COMPONENTTYPE_SRC_ANALOG && names[i].Find("Stereo") >= 0) m_nStereoMixLine = kept;
        int state = 0;
        MIXERLINEA line;
        memset(&line, 0, sizeof line);
        if (CMixerApi::GetSourceLineInfo(m_hMixer, MIXERLINE_COMPONENTTYPE_DST_WAVEIN, ids[i], &line) &&
            CMixerApi::SetMonitoring(m_hMixer, line, 0, &state)) {
            m_bMonitorPresent[kept] = 1;
            m_nMonitorStates[kept] = state;
        } else {
            m_bMonitorPresent[kept] = 0;
        }
        ++kept;
    }
    m_nRecordCount = kept;
    VtLogPrintf("valiable record line count: %d\n", kept);
    return TRUE;
}

// ---- Loading the endpoints

BOOL CMixerSupport::LoadEndpoints() {
    CString hardwareId;
    CDSPFuncSDK::GetHardwareId(&hardwareId);
    const BOOL playback = LoadPlaybackEndpoints(hardwareId);
    const BOOL record = LoadRecordEndpoints(hardwareId);
    return playback && record;
}

// Endpoints past the lists' size are not seen.
BOOL CMixerSupport::LoadPlaybackEndpoints(const char *hardwareId) {
    int count = 0;
    const int result = CVMixFunc::s_VistaGetNumberAudioDevices(kPlaybackKind, &count, hardwareId);
    VtLogPrintf("call CVMixFunc::s_VistaGetNumberAudioDevices(%d, %d, %s), return (%d)\n", kPlaybackKind, count,
                hardwareId, result);
    if (!result) return FALSE;
    if (count > kMaxLines) count = kMaxLines;
    if (count < 0) count = 0;
    m_nPlaybackEndpoints = count;
    for (int i = 0; i < count; ++i) {
        DWORD handle = 0;
        CVMixFunc::s_VistaGetAudioDeviceHandleByIndex(&handle, kPlaybackKind, i, hardwareId);
        if (handle == 0) continue;
        m_hPlaybackEndpoints[i] = handle;
        CVMixFunc::s_VistaQueryAudioDeviceInfo(handle, kInfoFormFactor, &m_nPlaybackFormFactors[i]);
        if (m_nPlaybackFormFactors[i] == CMixerFunc::kSpeakers) m_nSpeakersEndpoint = i;
        CVMixFunc::s_VistaQueryAudioDeviceInfo(handle, kInfoGuid, &m_guidPlaybackEndpoints[i]);
    }
    return TRUE;
}

BOOL CMixerSupport::LoadRecordEndpoints(const char *hardwareId) {
    int count = 0;
    const int result = CVMixFunc::s_VistaGetNumberAudioDevices(kRecordKind, &count, hardwareId);
    VtLogPrintf("call CVMixFunc::s_VistaGetNumberAudioDevices(%d, %d, %s), return (%d)\n", kRecordKind, count,
                hardwareId, result);
    if (!result) return FALSE;
    if (count > kMaxLines) count = kMaxLines;
    if (count < 0) count = 0;
    m_nRecordEndpoints = count;
    for (int i = 0; i < count; ++i) {
        DWORD handle = 0;
        CVMixFunc::s_VistaGetAudioDeviceHandleByIndex(&handle, kRecordKind, i, hardwareId);
        if (handle == 0) continue;
        m_hRecordEndpoints[i] = handle;
        CVMixFunc::s_VistaQueryAudioDeviceInfo(handle, kInfoFormFactor, &m_nRecordFormFactors[i]);
        CVMixFunc::s_VistaQueryAudioDeviceInfo(handle, kInfoGuid, &m_guidRecordEndpoints[i]);
        if (m_nRecordFormFactors[i] == CMixerFunc::kMicrophone) {
            m_nMicLine = i;
        } else if (m_nRecordFormFactors[i] == CMixerFunc::kUnknownFormFactor) {
            char name[kNameBytes] = {};
            CVMixFunc::s_VistaQueryAudioDeviceInfo(handle, kInfoName, name);
            name[kNameBytes - 1] = 0;
            VtLogPrintf("Name(%s)\n", name);
            if (strstr(name, "Stereo") != NULL) m_nStereoMixLine = i;
        }
        int state = 0;
        if (CVMixFunc::s_VistaSetAudioMonitor(handle, 0, &state)) {
            m_bMonitorPresent[i] = 1;
            m_nMonitorStates[i] = state;
        } else {
            m_bMonitorPresent[i] = 0;
        }
    }
    return TRUE;
}

// ---- Monitoring switches

int CMixerSupport::RecordCount() const { return IsVistaOrLater() ? m_nRecordEndpoints : m_nRecordCount; }

BOOL CMixerSupport::MonitorSwitch(int index, BOOL set, int *value) {
    if (IsVistaOrLater()) return CVMixFunc::s_VistaSetAudioMonitor(m_hRecordEndpoints[index], set, value) ? TRUE : FALSE;
    MIXERLINEA line;
    memset(&line, 0, sizeof line);
    if (!CMixerApi::GetSourceLineInfo(m_hMixer, MIXERLINE_COMPONENTTYPE_DST_WAVEIN, m_dwRecordIds[index], &line))
        return FALSE;
    return CMixerApi::SetMonitoring(m_hMixer, line, set, value);
}

BOOL CMixerSupport::RefreshMonitorStates() {
    BOOL anyOn = 0;
    const int count = RecordCount();
    for (int i = 0; i < count; ++i) {
        if (!m_bMonitorPresent[i]) continue;
        int state = 0;
        if (!MonitorSwitch(i, 0, &state)) continue;
        m_nMonitorStates[i] = state;
        if (state != 0) anyOn = 1;
    }
    return anyOn;
}

int CMixerSupport::SetMonitorStates(BOOL set, int values[]) {
    const int count = RecordCount();
    if (values == NULL) return count;
    for (int i = 0; i < count; ++i) {
        if (!set) {
            values[i] = m_nMonitorStates[i];
            continue;
        }
        if (!m_bMonitorPresent[i]) continue;
        int value = values[i];
        if (MonitorSwitch(i, 1, &value)) m_nMonitorStates[i] = values[i];
    }
    return count;
}

// ---- Microphone and recording source

BOOL CMixerSupport::SelectMicLine(BOOL set, int *selected) {
    if (IsVistaOrLater() || m_nMicLine < 0 || m_nMicLine >= m_nRecordCount) return 0;
    DWORD lineId = m_dwRecordIds[m_nMicLine];
    if (set) return CMixerApi::SetRecordSource(m_hMixer, 1, &lineId);
    if (selected == NULL) return 0;
    DWORD current = kNoLine;
    if (!CMixerApi::SetRecordSource(m_hMixer, 0, &current)) return 0;
    *selected = current == lineId ? 1 : 0;
    return 1;
}

BOOL CMixerSupport::SelectMicAsRecordSource() { return SelectMicLine(1, NULL); }

BOOL CMixerSupport::SetMicVolume(BOOL set, int *volume) {
    if (volume == NULL || m_nMicLine < 0) return 0;
    if (IsVistaOrLater()) {
        if (m_nMicLine >= m_nRecordEndpoints) return 0;
        const DWORD handle = m_hRecordEndpoints[m_nMicLine];
        float scalar = 0.0f;
        const int read = CVMixFunc::s_VistaSetMasterVolumeScalar(handle, 0, &scalar);
        const int percent = int(double(scalar) * 100.0);
        if (set) {
            if (read && percent == *volume) return 1;
            float wanted = float(*volume) / 100.0f;
            return CVMixFunc::s_VistaSetMasterVolumeScalar(handle, 1, &wanted) ? 1 : 0;
        }
        if (!read) return 0;
        *volume = percent;
        return 1;
    }
    if (m_nMicLine >= m_nRecordCount) return 0;
    const DWORD lineId = m_dwRecordIds[m_nMicLine];
    DWORD level = 0;
    int balance = CMixerApi::kBalanceCentre;
    const BOOL read =
        CMixerApi::SetLineControlVolume(m_hMixer, MIXERLINE_COMPONENTTYPE_DST_WAVEIN, 0, lineId, &level, &balance);
    if (set) {
        DWORD wanted = DWORD(static_cast<long long>(*volume) * kVolumeFull / 100);
        return CMixerApi::SetLineControlVolume(m_hMixer, MIXERLINE_COMPONENTTYPE_DST_WAVEIN, 1, lineId, &wanted, &balance);
    }
    if (!read) return 0;
    *volume = int(static_cast<long long>(level) * 100 / kVolumeFull);
    return 1;
}

BOOL CMixerSupport::GetRecordSourceIndex(int *index) {
    if (IsVistaOrLater() || index == NULL || m_hMixer == NULL) return 0;
    DWORD current = kNoLine;
    if (!CMixerApi::SetRecordSource(m_hMixer, 0, &current)) return 0;
    for (int i = 0; i < m_nRecordCount; ++i) {
        if (m_dwRecordIds[i] == current) {
            *index = i;
            return 1;
        }
    }
    return 0;
}

BOOL CMixerSupport::SetRecordSourceIndex(int index) {
    if (IsVistaOrLater() || index < 0 || index >= m_nRecordCount) return 0;
    DWORD lineId = m_dwRecordIds[index];
    return CMixerApi::SetRecordSource(m_hMixer, 1, &lineId);
}

BOOL CMixerSupport::SetSavedRecordSource(int *index, BOOL set) {
    if (index == NULL) return 0;
    if (set)
        m_nSavedRecordSource = *index;
    else
        *index = m_nSavedRecordSource;
    return 1;
}

BOOL CMixerSupport::IsStereoMixSelected() {
    int index = -1;
    if (IsVistaOrLater()) {
        CVistaKaraoakeFunc *karaoke = CVistaKaraoakeFunc::GetInstance();
        if (karaoke == NULL || !karaoke->GetDefaultRecordIndex(&index)) return 0;
    } else if (!GetRecordSourceIndex(&index)) {
        return 0;
    }
    return index == m_nStereoMixLine ? 1 : 0;
}

BOOL CMixerSupport::IsMicSelected() {
    if (IsVistaOrLater()) {
        CVistaKaraoakeFunc *karaoke = CVistaKaraoakeFunc::GetInstance();
        return karaoke != NULL && karaoke->IsMicDefault() ? 1 : 0;
    }
    int selected = 0;
    if (!SelectMicLine(0, &selected)) return 0;
    return selected;
}
