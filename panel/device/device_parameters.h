// One snapshot of the card's DSP settings, as the parameter files hold it: the archive form that
// Serialize reads and writes (the user's saved settings, the application-mode presets, the
// snapshot file) and an INI text of its main switches.
#pragma once
#include <afx.h>

class CDeviceParameters : public CObject {
public:
    DECLARE_SERIAL(CDeviceParameters)

    // Every number 0, both texts empty.
    CDeviceParameters();
    ~CDeviceParameters() override {}

    // The archive form. Loading an older file keeps, in the groups that it does not hold, what the
    // record held. A short or damaged file leaves the archive in error (the caller checks it).
    void Serialize(CArchive &ar) override;

    // The sixteen main switches and modes, by section and key; every other field is left alone.
    void LoadFromIni(LPCSTR pszFile);
    void SaveToIni(LPCSTR pszFile);
    // 0, leaving the field, when the key is absent or empty; else the text's leading decimal
    // value into the field and 1.
    static int ReadIniInt(LPCSTR pszSection, LPCSTR pszKey, LPCSTR pszFile, int *pField);
    static void WriteIniInt(LPCSTR pszSection, LPCSTR pszKey, LPCSTR pszFile, int nValue);

    static const int kVersion = 15;
    static const int kSpeakers = 8;
    static const int kEqBands = 10;

    // In the order of the file.
    CString m_strDevId;  // never set by this program
    int m_nSpkData;      // speaker configuration code
    int m_nSpdifStatus;  // 16 Dolby Digital Live, 32 DTS, else PCM
    int m_shift_bEnableState;
    float m_fListener[3];                // x, y, z
    float m_fSpeakerPos[kSpeakers][3];   // x, y, z of each virtual speaker
    int m_env_bEnable, m_env_nMode, m_env_iSize;
    int m_eq_bEnable, m_eq_nPreset;
    int m_eq_nBands[kEqBands];  // 16.16 dB
    int m_karaoke_bEnable;
    int m_karaoke_nReserved[4];
    int m_mic_bEnable, m_mic_nType, m_mic_nEchoLevel, m_mic_nVoice;  // type 0 echo, 1 voice changer
    int m_dh_bEnable, m_dh_RoomType;                                  // room type 1-3
    int m_unitA_bEnable, m_unitA_nMode;                               // mode 0-2
    int m_dts_bEnable, m_dts_nMode;
    float m_dts_fCenterGain;  // 0-1
    int m_dts_nDimension;
    int m_prologic_bEnable, m_prologic_dwMode, m_prologic_dwWidth, m_prologic_dwDimension, m_prologic_dwPanorama;
    int m_virtualspeaker_bEnable, m_virtualspeaker_dwMode;  // mode 4-6
    int m_unitB_bEnable, m_unitB_nMode;                     // mode 0-2
    int m_bass_bEnable;
    int m_bass_nReserved;
    int m_nReservedA[8];
    int m_nSpkLevel[kSpeakers];  // whole dB
    int m_nReservedB[9];
    int m_nReservedWord;
    CString m_strText2;
};
