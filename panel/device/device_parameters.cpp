#include "device_parameters.h"

#include <stdlib.h>

#include "vt_log.h"

IMPLEMENT_SERIAL(CDeviceParameters, CObject, 1)

namespace {

// Versions from which a file holds a group.
const int kVersionUnits = 11;
const int kVersionLevels = 12;
const int kVersionBands = 14;
const int kVersionTail = 14;
const int kVersionMicEffect = 15;

const char kIniVersionSection[] = "Brenta APP Mode";
const DWORD kIniTextSize = 260;

template <size_t N>
void Store(CArchive &ar, const int (&values)[N]) {
    for (int value : values) ar << value;
}
template <size_t N>
void Load(CArchive &ar, int (&values)[N]) {
    for (int &value : values) ar >> value;
}

}  // namespace

CDeviceParameters::CDeviceParameters()
    : m_nSpkData(0), m_nSpdifStatus(0), m_shift_bEnableState(0), m_fListener{}, m_fSpeakerPos{}, m_env_bEnable(0),
      m_env_nMode(0), m_env_iSize(0), m_eq_bEnable(0), m_eq_nPreset(0), m_eq_nBands{}, m_karaoke_bEnable(0),
      m_karaoke_nReserved{}, m_mic_bEnable(0), m_mic_nType(0), m_mic_nEchoLevel(0), m_mic_nVoice(0), m_dh_bEnable(0),
      m_dh_RoomType(0), m_unitA_bEnable(0), m_unitA_nMode(0), m_dts_bEnable(0), m_dts_nMode(0), m_dts_fCenterGain(0),
      m_dts_nDimension(0), m_prologic_bEnable(0), m_prologic_dwMode(0), m_prologic_dwWidth(0),
      m_prologic_dwDimension(0), m_prologic_dwPanorama(0), m_virtualspeaker_bEnable(0), m_virtualspeaker_dwMode(0),
      m_unitB_bEnable(0), m_unitB_nMode(0), m_bass_bEnable(0), m_bass_nReserved(0), m_nReservedA{}, m_nSpkLevel{},
      m_nReservedB{}, m_nReservedWord(0) {}

void CDeviceParameters::Serialize(CArchive &ar) {
    if (ar.IsStoring()) {
        VtLogPrintf("CDeviceParameters::Serialize m_strDevId=%s", (LPCSTR)m_strDevId);
        ar << int(kVersion);
        ar << m_strDevId;
        ar << m_nSpkData << m_nSpdifStatus << m_shift_bEnableState;
        for (float f : m_fListener) ar << f;
        for (const auto &position : m_fSpeakerPos)
            for (float f : position) ar << f;
        ar << m_env_bEnable << m_env_nMode << m_env_iSize << m_eq_bEnable << m_eq_nPreset;
        Store(ar, m_eq_nBands);
        ar << m_karaoke_bEnable;
        Store(ar, m_karaoke_nReserved);
        ar << m_mic_bEnable << m_mic_nType << m_mic_nEchoLevel << m_mic_nVoice;
        ar << m_dh_bEnable << m_dh_RoomType;
        ar << m_unitA_bEnable << m_unitA_nMode;
        ar << m_dts_bEnable << m_dts_nMode << m_dts_fCenterGain << m_dts_nDimension;
        ar << m_prologic_bEnable << m_prologic_dwMode << m_prologic_dwWidth << m_prologic_dwDimension
           << m_prologic_dwPanorama;
        ar << m_virtualspeaker_bEnable << m_virtualspeaker_dwMode;
        ar << m_unitB_bEnable << m_unitB_nMode;
        ar << m_bass_bEnable << m_bass_nReserved;
        Store(ar, m_nReservedA);
        Store(ar, m_nSpkLevel);
        Store(ar, m_nReservedB);
        ar << m_nReservedWord << m_strText2;
        return;
    }

    // A newer file is read as the newest this program knows: every condition below holds for it.
    int version = 0;
    ar >> version;
    ar >> m_strDevId;
    ar >> m_nSpkData >> m_nSpdifStatus >> m_shift_bEnableState;
    for (float &f : m_fListener) ar >> f;
    for (auto &position : m_fSpeakerPos)
        for (float &f : position) ar >> f;
    ar >> m_env_bEnable >> m_env_nMode >> m_env_iSize >> m_eq_bEnable >> m_eq_nPreset;
    if (m_env_iSize < 0) m_env_iSize = 1;
    if (version >= kVersionBands) Load(ar, m_eq_nBands);
    ar >> m_karaoke_bEnable;
    Load(ar, m_karaoke_nReserved);
    if (version >= kVersionMicEffect) ar >> m_mic_bEnable >> m_mic_nType >> m_mic_nEchoLevel >> m_mic_nVoice;
    ar >> m_dh_bEnable >> m_dh_RoomType;
    if (m_dh_RoomType < 1 || m_dh_RoomType > 3) m_dh_RoomType = 3;
    // The unit and speaker-mode corrections hold for the values kept from before as well: what the
    // record ends with is always a mode the driver takes.
    if (version >= kVersionUnits) ar >> m_unitA_bEnable >> m_unitA_nMode;
    if (m_unitA_nMode < 0 || m_unitA_nMode > 2) m_unitA_nMode = 0;
    ar >> m_dts_bEnable >> m_dts_nMode >> m_dts_fCenterGain >> m_dts_nDimension;
    ar >> m_prologic_bEnable >> m_prologic_dwMode >> m_prologic_dwWidth >> m_prologic_dwDimension >>
        m_prologic_dwPanorama;
    ar >> m_virtualspeaker_bEnable >> m_virtualspeaker_dwMode;
    if (m_virtualspeaker_dwMode < 4 || m_virtualspeaker_dwMode > 6) m_virtualspeaker_dwMode = 5;
    if (version >= kVersionUnits) ar >> m_unitB_bEnable >> m_unitB_nMode;
    if (UINT(m_unitB_nMode) > 2) m_unitB_nMode = 0;
    ar >> m_bass_bEnable >> m_bass_nReserved;
    Load(ar, m_nReservedA);
    if (version >= kVersionLevels) Load(ar, m_nSpkLevel);
    Load(ar, m_nReservedB);
    if (version >= kVersionTail) ar >> m_nReservedWord >> m_strText2;
}

// ---- The INI form ----

namespace {

struct IniKey {
    const char *section;
    const char *key;
    int CDeviceParameters::*field;
};

const IniKey kIniKeys[] = {
    {"Shifter", "m_shift_bEnableState", &CDeviceParameters::m_shift_bEnableState},
    {"Environment", "m_env_bEnable", &CDeviceParameters::m_env_bEnable},
    {"Environment", "m_env_nMode", &CDeviceParameters::m_env_nMode},
    {"Environment", "m_env_iSize", &CDeviceParameters::m_env_iSize},
    {"EQ", "m_eq_bEnable", &CDeviceParameters::m_eq_bEnable},
    {"Karaoke", "m_karaoke_bEnable", &CDeviceParameters::m_karaoke_bEnable},
    {"Dolby_Headphone", "m_dh_bEnable", &CDeviceParameters::m_dh_bEnable},
    {"Dolby_Headphone", "m_dh_RoomType", &CDeviceParameters::m_dh_RoomType},
    {"Dolby Virtual Speaker", "m_virtualspeaker_bEnable", &CDeviceParameters::m_virtualspeaker_bEnable},
    {"Dolby Virtual Speaker", "m_virtualspeaker_dwMode", &CDeviceParameters::m_virtualspeaker_dwMode},
    {"DTS", "m_dts_bEnable", &CDeviceParameters::m_dts_bEnable},
    {"Prologic", "m_prologic_bEnable", &CDeviceParameters::m_prologic_bEnable},
    {"Prologic", "m_prologic_dwMode", &CDeviceParameters::m_prologic_dwMode},
    {"Prologic", "m_prologic_dwWidth", &CDeviceParameters::m_prologic_dwWidth},
    {"Prologic", "m_prologic_dwDimension", &CDeviceParameters::m_prologic_dwDimension},
    {"Prologic", "m_prologic_dwPanorama", &CDeviceParameters::m_prologic_dwPanorama},
};
static_assert(sizeof(kIniKeys) / sizeof(kIniKeys[0]) == 16, "the INI form holds sixteen values");

}  // namespace

int CDeviceParameters::ReadIniInt(LPCSTR pszSection, LPCSTR pszKey, LPCSTR pszFile, int *pField) {
    char text[kIniTextSize] = {};
    GetPrivateProfileStringA(pszSection, pszKey, "", text, kIniTextSize, pszFile);
    if (text[0] == '\0') return 0;
    *pField = atoi(text);
    return 1;
}

void CDeviceParameters::WriteIniInt(LPCSTR pszSection, LPCSTR pszKey, LPCSTR pszFile, int nValue) {
    CString text;
    text.Format("%d", nValue);
    WritePrivateProfileStringA(pszSection, pszKey, text, pszFile);
}

void CDeviceParameters::LoadFromIni(LPCSTR pszFile) {
    for (const IniKey &k : kIniKeys) ReadIniInt(k.section, k.key, pszFile, &(this->*k.field));
}

void CDeviceParameters::SaveToIni(LPCSTR pszFile) {
    CString version;
    version.Format("version %d", kVersion);
    WritePrivateProfileStringA(kIniVersionSection, "Version", version, pszFile);
    for (const IniKey &k : kIniKeys) WriteIniInt(k.section, k.key, pszFile, this->*k.field);
}
