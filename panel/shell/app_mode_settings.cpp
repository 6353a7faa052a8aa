#include "app_mode_settings.h"

#include <stdlib.h>
#include <string.h>

#include "board_identification.h"
#include "driver_instance2.h"
#include "platform_probes.h"
#include "vista_karaoake_func.h"
#include "tonvale_app.h"

namespace {

const char kCustomer[] = "CUSTOMER";
const char kAppMain[] = "AppMain";

int ReadInt(const char *section, const char *key, int missing) {
    return int(GetPrivateProfileIntA(section, key, missing, theApp.m_strSettingsFile));
}

void WriteFlag(const char *section, const char *key, BOOL on) {
    WritePrivateProfileStringA(section, key, on ? "1" : "0", theApp.m_strSettingsFile);
}

}  // namespace

BOOL IsValidAppMode(int mode) { return mode >= kAppModeMovie && mode <= kAppModeHifi; }

int ReadAppModeSetting() {
    char value[260] = {};
    // A key that is there reads through atoi, whatever it holds.
    const char kMissing[] = "\x01";
    GetPrivateProfileStringA(kCustomer, "APP_MODE", kMissing, value, sizeof(value), theApp.m_strSettingsFile);
    if (strcmp(value, kMissing) == 0) return kAppModeNone;
    return atoi(value);
}

void WriteAppModeSetting(int mode) {
    CString value;
    value.Format("%d", mode);
    WritePrivateProfileStringA(kCustomer, "APP_MODE", value, theApp.m_strSettingsFile);
}

CString GetAppModeName(int mode) {
    bool pavik = GetPCIDeviceType() == kBoardPavik;
    switch (mode) {
    case kAppModeMovie: return "MOVIE";
    case kAppModeMusic: return pavik ? "FPS" : "MUSIC";
    case kAppModeGame: return pavik ? "RACING" : "GAME";
    case kAppModeHifi: return "Hi-Fi";
    default: return "";
    }
}

BOOL ReadShowMainDlg() { return ReadInt(kAppMain, "ShowMainDlg", 0); }
void WriteShowMainDlg(BOOL show) { WriteFlag(kAppMain, "ShowMainDlg", show); }
BOOL ReadExeCalled() { return ReadInt(kAppMain, "ExeCalled", 0); }
void WriteExeCalled(BOOL called) { WriteFlag(kAppMain, "ExeCalled", called); }

int g_nSavedAppMode = kAppModeNone;

void ToggleHifiMode() {
    CDriverInstance2 *driver = CDriverInstance2::GetInstance();
    const CString userFile = theApp.m_strDataFolder + "PARAMS_" + "ORLANT" + ".DAT";
    const int mode = ReadAppModeSetting();
    const BOOL wasOn = mode == kAppModeHifi;
    if (wasOn) {
        WriteAppModeSetting(g_nSavedAppMode);
        driver->LoadParamsFile(userFile);
    } else {
        g_nSavedAppMode = mode;
        driver->SaveParamsFile(userFile);
        CString program = theApp.m_strProgramFolder;
        program.TrimRight('\\');
        CString preset;
        preset.Format("%s\\AppMode\\Hifi.dat", (LPCSTR)program);
        driver->LoadParamsFile(preset);
        WriteAppModeSetting(kAppModeHifi);
    }
    const int on = wasOn ? 0 : 1;
    if (!IsVistaOrLater())
        ::PostMessageA(HWND_BROADCAST, ::RegisterWindowMessageA("Vantrel HiFi Led Message"), WPARAM(on), 0);
    driver->SetHifiModeEnable(on);
    // Loading a parameter file lists the recording endpoints; the switch's process ends without
    // the main window that otherwise releases that list.
    CVistaKaraoakeFunc::ReleaseInstance();
}
