#include "vista_karaoake_func.h"

#include <new>
#include <string.h>

#include "dsp_func_sdk.h"
#include "vmix_func.h"
#include "vt_log.h"

namespace {

const int kRecording = 0;
const int kInfoFormFactor = 1;
const int kInfoName = 18;
const int kInfoGuid = 32;
const int kFormMicrophone = 4;
const int kFormUnknown = 10;
// The helper's name buffer.
const int kNameBytes = 260;

CVistaKaraoakeFunc *g_pVistaKaraoakeFunc = NULL;

}  // namespace

CVistaKaraoakeFunc *CVistaKaraoakeFunc::GetInstance() {
    if (g_pVistaKaraoakeFunc == NULL) {
        g_pVistaKaraoakeFunc = new (std::nothrow) CVistaKaraoakeFunc;
        if (g_pVistaKaraoakeFunc != NULL) g_pVistaKaraoakeFunc->LoadEndpoints();
    }
    return g_pVistaKaraoakeFunc;
}

void CVistaKaraoakeFunc::ReleaseInstance() {
    delete g_pVistaKaraoakeFunc;
    g_pVistaKaraoakeFunc = NULL;
}

CVistaKaraoakeFunc::CVistaKaraoakeFunc()
    : m_nMicIndex(-1), m_guidMic(), m_nStereoMixIndex(-1), m_guidStereoMix(), m_nCount(0), m_nMicEchoOn(0) {
    memset(m_hEndpoints, 0, sizeof(m_hEndpoints));
    memset(m_nFormFactors, 0, sizeof(m_nFormFactors));
    memset(m_guidEndpoints, 0, sizeof(m_guidEndpoints));
}

CVistaKaraoakeFunc::~CVistaKaraoakeFunc() { CloseEndpoints(); }

void CVistaKaraoakeFunc::LoadEndpoints() {
    CString hardwareId;
    CDSPFuncSDK::GetHardwareId(&hardwareId);
    int count = 0;
    if (!CVMixFunc::s_VistaGetNumberAudioDevices(kRecording, &count, hardwareId)) return;
    // The helper may know more endpoints than the list holds; the rest are not seen.
    if (count > kMaxEndpoints) count = kMaxEndpoints;
    if (count < 0) count = 0;
    m_nCount = count;
    for (int i = 0; i < count; ++i) {
        DWORD handle = 0;
        CVMixFunc::s_VistaGetAudioDeviceHandleByIndex(&handle, kRecording, i, hardwareId);
        if (handle == 0) continue;
        m_hEndpoints[i] = handle;
        CVMixFunc::s_VistaQueryAudioDeviceInfo(handle, kInfoFormFactor, &m_nFormFactors[i]);
        CVMixFunc::s_VistaQueryAudioDeviceInfo(handle, kInfoGuid, &m_guidEndpoints[i]);
        if (m_nFormFactors[i] == kFormMicrophone) {
            m_nMicIndex = i;
            m_guidMic = m_guidEndpoints[i];
        } else if (m_nFormFactors[i] == kFormUnknown) {
            char name[kNameBytes] = {};
            CVMixFunc::s_VistaQueryAudioDeviceInfo(handle, kInfoName, name);
            name[kNameBytes - 1] = 0;
            CString lower(name);
            lower.MakeLower();
            if (lower.Find("stereo mix") >= 0) {
                m_nStereoMixIndex = i;
                m_guidStereoMix = m_guidEndpoints[i];
            }
        }
    }
}

void CVistaKaraoakeFunc::CloseEndpoints() {
    for (int i = 0; i < kMaxEndpoints; ++i) {
        if (m_hEndpoints[i] != 0) CVMixFunc::s_VistaCloseAudioDeviceHandle(&m_hEndpoints[i]);
        m_hEndpoints[i] = 0;
    }
    m_nCount = 0;
    m_nMicIndex = -1;
    m_nStereoMixIndex = -1;
}

BOOL CVistaKaraoakeFunc::IsMicAvailable() {
    if (m_nMicIndex < 0 || m_hEndpoints[m_nMicIndex] == 0) return FALSE;
    float level = 0.0f;
    BOOL result = CVMixFunc::s_VistaSetMasterVolumeScalar(m_hEndpoints[m_nMicIndex], FALSE, &level);
    VtLogPrintf("VistaSetMasterVolumeScalar(false, %s, %f)\n", "Vista Mic", level);
    return result;
}

BOOL CVistaKaraoakeFunc::SetMicAsDefault() {
    if (m_nMicIndex < 0 || m_hEndpoints[m_nMicIndex] == 0) return FALSE;
    return CVMixFunc::s_VistaSetDefaultAudioDevice(m_hEndpoints[m_nMicIndex]) ? TRUE : FALSE;
}

BOOL CVistaKaraoakeFunc::SetStereoMixAsDefault() {
    if (m_nStereoMixIndex < 0 || m_hEndpoints[m_nStereoMixIndex] == 0) return FALSE;
    return CVMixFunc::s_VistaSetDefaultAudioDevice(m_hEndpoints[m_nStereoMixIndex]) ? TRUE : FALSE;
}

BOOL CVistaKaraoakeFunc::GetDefaultRecordGuid(GUID *guid) {
    DWORD handle = 0;
    if (!CVMixFunc::s_VistaGetDefaultAudioDeviceHandle(&handle, kRecording) || handle == 0) return FALSE;
    BOOL read = CVMixFunc::s_VistaQueryAudioDeviceInfo(handle, kInfoGuid, guid) ? TRUE : FALSE;
    CVMixFunc::s_VistaCloseAudioDeviceHandle(&handle);
    return read;
}

BOOL CVistaKaraoakeFunc::GetDefaultRecordIndex(int *index) {
    GUID current = {};
    if (index == NULL || !GetDefaultRecordGuid(&current)) return FALSE;
    for (int i = 0; i < m_nCount; ++i) {
        if (m_hEndpoints[i] != 0 && IsEqualGUID(current, m_guidEndpoints[i])) {
            *index = i;
            return TRUE;
        }
    }
    return FALSE;
}

BOOL CVistaKaraoakeFunc::SetDefaultRecordByIndex(int index) {
    if (index < 0 || index >= m_nCount || m_hEndpoints[index] == 0) return FALSE;
    return CVMixFunc::s_VistaSetDefaultAudioDevice(m_hEndpoints[index]) ? TRUE : FALSE;
}

BOOL CVistaKaraoakeFunc::IsMicDefault() {
    GUID current = {};
    if (m_nMicIndex < 0 || !GetDefaultRecordGuid(&current)) return FALSE;
    return IsEqualGUID(current, m_guidMic) ? TRUE : FALSE;
}

BOOL CVistaKaraoakeFunc::SetMicEchoOn(int value) {
    m_nMicEchoOn = value;
    return TRUE;
}
