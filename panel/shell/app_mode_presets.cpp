// The application-mode presets of the status panel: choosing a mode saves the user's settings
// once and applies the preset of the mode and speaker configuration; choosing it again restores
// the user's settings.
#include "app_mode_settings.h"
#include "board_identification.h"
#include "dev_event_instance.h"
#include "driver_instance2.h"
#include "setting_container.h"
#include "status_panel.h"
#include "tonvale_app.h"
#include "tonvale_dlg.h"

namespace {

// Equaliser bands in whole dB, band 1 first.
const int kPavikFpsBands[10] = {7, 9, 3, -2, -3, -12, -2, 10, 14, 16};
const int kPavikRacingBands[10] = {7, 18, 13, 8, -2, -3, 8, 16, 9, -2};

void SetBands(CDriverInstance2 *driver, const int (&db)[10]) {
    int bands[10];
    for (int i = 0; i < 10; ++i) bands[i] = db[i] * 65536;
    driver->VTSUP_W_SetEqBandData(bands);
}

// The preset's file name for a speaker code and mode; NULL where there is none.
const char *PresetName(int speakerCode, int mode) {
    if (mode == kAppModeHifi) return "Hifi.dat";
    static const char *const kNames[5][3] = {{"DVDHeadphone.dat", "MusicHeadphone.dat", "GameHeadphone.dat"},
                                             {"DVD2CH.dat", "Music2CH.dat", "Game2CH.dat"},
                                             {"DVD4CH.dat", "Music4CH.dat", "Game4CH.dat"},
                                             {"DVD6CH.dat", "Music6CH.dat", "Game6CH.dat"},
                                             {"DVD8CH.dat", "Music8CH.dat", "Game8CH.dat"}};
    int row = -1;
    switch (speakerCode) {
    case 1: row = 0; break;
    case 4:
    case 0x140004: row = 1; break;
    case 3:
    case 5: row = 2; break;
    case 6: row = 3; break;
    case 7: row = 4; break;
    default: return NULL;
    }
    return mode >= 0 && mode < 3 ? kNames[row][mode] : NULL;
}

}  // namespace

void CStatusPanel::SetAppMode(int mode, BOOL force) {
    const int old = m_nAppMode;
    if (mode != old || force) {
        m_nAppMode = mode;
        for (INT_PTR i = 0; i < m_arrAppModes.GetSize(); ++i)
            m_arrAppModes[i]->m_bSelected = m_arrAppModes[i]->m_nId == mode;
        ApplyAppModePreset(old == kAppModeNone);
    } else {
        RestoreUserParams();
        if (old >= 0 && old < m_arrAppModes.GetSize()) m_arrAppModes[old]->m_bSelected = FALSE;
        m_nAppMode = kAppModeNone;
    }
    WriteAppMode(m_nAppMode);
    InvalidateContent(TRUE);
}

void CStatusPanel::ApplyAppModePreset(BOOL saveUserFirst) {
    if (m_nAppMode < 0) return;
    CDriverInstance2 *driver = CDriverInstance2::GetInstance();
    if (saveUserFirst) {
        CDevEventInstance::GetInstance()->NotifyAppModeChanged();
        SaveUserParams();
    }
    int code = -1;
    if (!driver->VTSUP_W_GetSpkData(&code)) code = -1;
    CString program = theApp.m_strProgramFolder;
    program.TrimRight('\\');
    CString folder;
    folder.Format("%s\\AppMode\\", (LPCSTR)program);

    const BOOL pavik = GetPCIDeviceType() == kBoardPavik;
    if (pavik && m_nAppMode == kAppModeMusic) {
        driver->VTSUP_W_SetEnvironmentMode(20);
        driver->VTSUP_W_SetEnvironmentSize(2);
        driver->VTSUP_W_SetEqEnable(1);
        SetBands(driver, kPavikFpsBands);
    } else if (pavik && m_nAppMode == kAppModeGame) {
        driver->VTSUP_W_SetDolbyHeadphoneEnable(1);
        driver->VTSUP_W_SetEnvironmentMode(12);
        driver->VTSUP_W_SetEnvironmentSize(2);
        driver->VTSUP_W_SetEqEnable(1);
        SetBands(driver, kPavikRacingBands);
        if (code == 4 || code == 0x140004) {
            driver->VTSUP_W_SetDolbyVirtualSpeakerEnable(1);
            driver->VTSUP_W_SetDolbyVirtualSpeakerMode(6);
        }
    } else {
        const char *name = PresetName(code, m_nAppMode);
        if (!name) return;
        driver->LoadParamsFile(folder + name);
    }
    ReloadMainPage();
    Refresh();
}

CString CStatusPanel::UserParamsFile() const { return theApp.m_strDataFolder + "PARAMS_" + "ORLANT" + ".DAT"; }

void CStatusPanel::SaveUserParams() { CDriverInstance2::GetInstance()->SaveParamsFile(UserParamsFile()); }

void CStatusPanel::RestoreUserParams() {
    CDriverInstance2::GetInstance()->LoadParamsFile(UserParamsFile());
    ReloadMainPage();
    Refresh();
    CDevEventInstance::GetInstance()->NotifyParamsRestored();
}

void CStatusPanel::WriteAppMode(int mode) { WriteAppModeSetting(mode); }

void CStatusPanel::ReloadMainPage() {
    CTonvaleDlg *main = MainDialog();
    if (main && main->GetSettingContainer()) main->GetSettingContainer()->RefreshCurrentPage();
}
