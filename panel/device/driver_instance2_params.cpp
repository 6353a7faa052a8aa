// CDriverInstance2's parameter transfer: the whole DSP state between the driver, a record and a
// parameter file, and the board controller's firmware version.
#include <afx.h>
#include <windows.h>

#include "device_parameters.h"
#include "driver_instance2.h"
#include "settings_file.h"
#include "vt_log.h"

namespace {

const float kVirtualSpeakerHeight = 0.05f;
const UINT kArchiveBufferSize = 4096;
const char kSnapshotFileName[] = "vtui_dev_cur_params.dat";

// Framed version query of the board controller: opcode 0x21, no data, checksum.
const BYTE kUartVersionQuery[5] = {0xFB, 0xEF, 0x21, 0x00, 0x0B};
const DWORD kUartReplyWaitMs = 200;
const int kUartReplySize = 256;

// The folder part of a path, with its separator; "" when it has none.
CString FolderOf(LPCSTR pszPath) {
    CString path(pszPath);
    int cut = path.ReverseFind('\\');
    int slash = path.ReverseFind('/');
    if (slash > cut) cut = slash;
    return cut < 0 ? CString() : path.Left(cut + 1);
}

}  // namespace

void CDriverInstance2::ReadParams(CDeviceParameters *p) {
    if (p == NULL) return;
    VTSUP_W_GetSpkData(&p->m_nSpkData);
    VTSUP_W_GetSpdifStatus(&p->m_nSpdifStatus);
    VTSUP_W_GetShifterEnable(&p->m_shift_bEnableState);
    VTSUP_W_GetListenerPosition(&p->m_fListener[0], &p->m_fListener[1], &p->m_fListener[2]);
    for (int i = 0; i < CDeviceParameters::kSpeakers; ++i) {
        float *position = p->m_fSpeakerPos[i];
        VTSUP_W_GetVSpeakerPosition(i, &position[0], &position[1], &position[2]);
    }

    VTSUP_W_GetEnvironmentEnable(&p->m_env_bEnable);
    VTSUP_W_GetEnvironmentMode(&p->m_env_nMode);
    VTSUP_W_GetEnvironmentSize(&p->m_env_iSize);
    VTSUP_W_GetEqEnable(&p->m_eq_bEnable);
    VTSUP_W_GetEqMode(&p->m_eq_nPreset);
    VTSUP_W_GetEqBandData(p->m_eq_nBands);

    VTSUP_W_GetKaraokeEnable(&p->m_karaoke_bEnable);
    VTSUP_W_GetKaraokeMicEffectState(&p->m_mic_bEnable);
    VTSUP_W_GetKaraokeMicEffectType(&p->m_mic_nType);
    VTSUP_W_GetKaraokeMicEchoLevel(&p->m_mic_nEchoLevel);
    VTSUP_W_GetKaraokeZindelMode(&p->m_mic_nVoice);

    VTSUP_W_GetDolbyHeadphoneEnable(&p->m_dh_bEnable);
    VTSUP_W_GetDolbyHeadphoneRoomType(&p->m_dh_RoomType);
    VTSUP_W_GetEffectUnitAEnable(&p->m_unitA_bEnable);
    VTSUP_W_GetEffectUnitAMode(&p->m_unitA_nMode);
    VTSUP_W_GetDTSNeoEnable(&p->m_dts_bEnable);
    VTSUP_W_GetDTSNeoMode(&p->m_dts_nMode);
    VTSUP_W_GetDTSNeoMusicCenterGain(&p->m_dts_fCenterGain);
    VTSUP_W_GetDTSNeoDimension(&p->m_dts_nDimension);
    VTSUP_W_GetPrologic2XState(&p->m_prologic_bEnable);
    VTSUP_W_GetPrologic2XMode(&p->m_prologic_dwMode);
    VTSUP_W_GetPrologic2XData(&p->m_prologic_dwWidth, &p->m_prologic_dwDimension, &p->m_prologic_dwPanorama);
    VTSUP_W_GetDolbyVirtualSpeakerEnable(&p->m_virtualspeaker_bEnable);
    GetDolbyVirtualSpeakerMode(&p->m_virtualspeaker_dwMode);
    VTSUP_W_GetEffectUnitBEnable(&p->m_unitB_bEnable);
    VTSUP_W_GetEffectUnitBMode(&p->m_unitB_nMode);
    VTSUP_W_GetDurmondEnable(&p->m_bass_bEnable);

    for (int i = 0; i < CDeviceParameters::kSpeakers; ++i) VTSUP_W_GetSpkLoudness(i, &p->m_nSpkLevel[i]);
}

void CDriverInstance2::ApplyParams(CDeviceParameters *p) {
    if (p == NULL) return;
    // The listener is placed with the shifter in the record's state, which the second switch
    // then confirms.
    VTSUP_W_SetShifterEnable(p->m_shift_bEnableState);
    VTSUP_W_SetListenerPosition(p->m_fListener[0], p->m_fListener[1], p->m_fListener[2]);
    VTSUP_W_SetShifterEnable(p->m_shift_bEnableState);
    if (p->m_shift_bEnableState) {
        for (int i = 0; i < CDeviceParameters::kSpeakers; ++i) {
            float *position = p->m_fSpeakerPos[i];
            position[1] = kVirtualSpeakerHeight;
            VTSUP_W_SetVSpeakerPosition(i, position[0], kVirtualSpeakerHeight, position[2]);
        }
    }

    VTSUP_W_SetEnvironmentEnable(p->m_env_bEnable);
    VTSUP_W_SetEnvironmentMode(p->m_env_nMode);
    VTSUP_W_SetEnvironmentSize(p->m_env_iSize);
    VTSUP_W_SetEqEnable(p->m_eq_bEnable);
    VTSUP_W_SetEqMode(p->m_eq_nPreset);
    VTSUP_W_SetEqBandData(p->m_eq_nBands);

    // The microphone effect is set up before karaoke switches it in.
    VTSUP_W_SetKaraokeMicEffectState(p->m_mic_bEnable);
    VTSUP_W_SetKaraokeMicEffectType(p->m_mic_nType);
    VTSUP_W_SetKaraokeMicEchoLevel(p->m_mic_nEchoLevel);
    VTSUP_W_SetKaraokeZindelMode(p->m_mic_nVoice);
    VTSUP_W_SetKaraokeEnable(p->m_karaoke_bEnable);

    VTSUP_W_SetDolbyHeadphoneEnable(p->m_dh_bEnable);
    VTSUP_W_SetDolbyHeadphoneRoomType(p->m_dh_RoomType);
    VTSUP_W_SetEffectUnitAEnable(p->m_unitA_bEnable);
    VTSUP_W_SetEffectUnitAMode(p->m_unitA_nMode);
    VTSUP_W_SetDTSNeoEnable(p->m_dts_bEnable);
    VTSUP_W_SetDTSNeoMode(p->m_dts_nMode);
    VTSUP_W_SetDTSNeoMusicCenterGain(p->m_dts_fCenterGain);
    VTSUP_W_SetDTSNeoDimension(p->m_dts_nDimension);
    VTSUP_W_SetPrologic2XState(p->m_prologic_bEnable);
    VTSUP_W_SetPrologic2XMode(p->m_prologic_dwMode);
    VTSUP_W_SetPrologic2XData(p->m_prologic_dwWidth, p->m_prologic_dwDimension, p->m_prologic_dwPanorama);
    VTSUP_W_SetDolbyVirtualSpeakerEnable(p->m_virtualspeaker_bEnable);
    VTSUP_W_SetDolbyVirtualSpeakerMode(p->m_virtualspeaker_dwMode);
    VTSUP_W_SetEffectUnitBEnable(p->m_unitB_bEnable);
    VTSUP_W_SetEffectUnitBMode(p->m_unitB_nMode);
}

BOOL CDriverInstance2::LoadParamsFile(LPCSTR pszPath) {
    CFileFind find;
    if (pszPath == NULL || !find.FindFile(pszPath)) return TRUE;
    find.Close();
    CFile file;
    if (!file.Open(pszPath, CFile::modeRead | CFile::shareDenyWrite)) return TRUE;

    CDeviceParameters *pParams = new CDeviceParameters;
    CArchive ar(&file, CArchive::load, kArchiveBufferSize);
    pParams->Serialize(ar);
    const BOOL damaged = ar.IsError();
    ar.Close();
    file.Close();
    // A file that ends early or does not parse is not half applied.
    if (damaged) {
        VtLogPrintf("LoadParamsFile: damaged parameter file (%s), nothing applied\n", pszPath);
    } else {
        ApplyParams(pParams);
    }
    delete pParams;
    return !damaged;
}

BOOL CDriverInstance2::SaveParamsFile(LPCSTR pszPath) {
    if (pszPath == NULL || *pszPath == '\0') return FALSE;
    CString folder = FolderOf(pszPath);
    char temp[MAX_PATH] = {};
    if (GetTempFileNameA(folder.IsEmpty() ? "." : (LPCSTR)folder, "prm", 0, temp) == 0) return FALSE;

    BOOL written = FALSE;
    CFile file;
    if (file.Open(temp, CFile::modeCreate | CFile::modeReadWrite)) {
        CDeviceParameters *pParams = new CDeviceParameters;
        ReadParams(pParams);
        CArchive ar(&file, CArchive::store, kArchiveBufferSize);
        pParams->Serialize(ar);
        ar.Close();
        written = !ar.IsError();
        file.Close();
        delete pParams;
    }
    if (written && !MoveFileExA(temp, pszPath, MOVEFILE_REPLACE_EXISTING)) written = FALSE;
    if (!written) {
        DeleteFileA(temp);
        VtLogPrintf("SaveParamsFile: (%s) not written, the file is left as it was\n", pszPath);
    }
    return written;
}

CString CDriverInstance2::GetCurrentParamsSnapshotPath() {
    CString folder = FolderOf(GetSettingsFile());
    if (folder.IsEmpty()) return CString();
    return folder + kSnapshotFileName;
}

void CDriverInstance2::SaveCurrentParamsSnapshot() {
    CString path = GetCurrentParamsSnapshotPath();
    if (m_pIVtAudio == NULL || path.IsEmpty()) return;
    if (GetFileAttributesA(path) != INVALID_FILE_ATTRIBUTES) return;
    SaveParamsFile(path);
}

void CDriverInstance2::RestoreCurrentParamsSnapshot() {
    CString path = GetCurrentParamsSnapshotPath();
    if (m_pIVtAudio == NULL || path.IsEmpty()) return;
    LoadParamsFile(path);
}

BOOL CDriverInstance2::GetUartVersion(CString *pVersion) {
    if (m_pIVtDeviceInstance == NULL) return FALSE;
    IVtUart *uart = NULL;
    if (FAILED(m_pIVtDeviceInstance->QueryInterface(IID_IVtUart, reinterpret_cast<void **>(&uart))) || uart == NULL)
        return FALSE;

    if (FAILED(uart->Write(kUartVersionQuery, int(sizeof kUartVersionQuery)))) {
        uart->Release();
        return FALSE;
    }
    char sent[sizeof kUartVersionQuery + 1] = {};
    memcpy(sent, kUartVersionQuery, sizeof kUartVersionQuery);
    VtLogPrintf("SetUartData success,  set size(5),data(%s)\n", sent);

    Sleep(kUartReplyWaitMs);

    // One byte more than the server may fill keeps the logged text terminated.
    BYTE reply[kUartReplySize + 1] = {};
    int length = kUartReplySize;
    if (FAILED(uart->Read(reply, &length))) {
        uart->Release();
        return FALSE;
    }
    VtLogPrintf("GetUartData success,  Get size(%d) %s (end)\n", length, reinterpret_cast<const char *>(reply));

    // A server may report more than the buffer holds (or nonsense): only the buffer is read.
    if (length > kUartReplySize) length = kUartReplySize;
    if (length > 0) {
        // The reply ends in the controller's "OK"; a single byte is all there is.
        const int textLength = length > 1 ? length - 2 : length;
        CString text;
        for (int i = 0; i < textLength; ++i)
            if (reply[i] != 0) text += char(reply[i]);
        if (pVersion) *pVersion = text;
        VtLogPrintf("Get Uart Ver Success: (%s) \n", (LPCSTR)text);
    }
    uart->Release();
    return TRUE;
}
