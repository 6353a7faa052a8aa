#include "tonvale_app.h"

#include <gdiplus.h>
#include <imagehlp.h>
#include <objbase.h>
#include <stdlib.h>

#include "app_mode_settings.h"
#include "board_identification.h"
#include "dev_event_instance.h"
#include "driver_instance2.h"
#include "driver_monitor.h"
#include "dsp_func_sdk.h"
#include "global_tables.h"
#include "kesso_connect.h"
#include "layered_button.h"
#include "platform_probes.h"
#include "settings_file.h"
#include "tarquel_app_list.h"
#include "tonvale_dlg.h"
#include "vmix_func.h"
#include "vt_log.h"
#include "x_skin_button.h"

CTonvaleApp theApp;

namespace {

const char kSettingsFileName[] = "Tonvale.dll";
const char kLogFileName[] = "BrentaKesso.log.txt";
const DWORD kLogSizeLimit = 1048576;
const char kMainWindowClass[] = "#32770";
const char kDelvaroTitle[] = "Delvaro";
const UINT kTrayExitCommand = 32900;
const DWORD kCloseRunningTimeout = 2000;

// The first argument of a command line, quotes removed; only it is compared with the switches.
CString FirstArgument(LPCSTR commandLine) {
    CString line = commandLine ? commandLine : "";
    line.TrimLeft();
    if (line.IsEmpty()) return CString();
    if (line[0] == '"') {
        int close = line.Find('"', 1);
        return close < 0 ? line.Mid(1) : line.Mid(1, close - 1);
    }
    int blank = line.FindOneOf(" \t");
    return blank < 0 ? line : line.Left(blank);
}

void CopyWide(WCHAR *to, size_t size, const char *from) {
    size_t i = 0;
    for (; from[i] && i + 1 < size; ++i) to[i] = WCHAR(static_cast<unsigned char>(from[i]));
    to[i] = 0;
}

// Where the profiles live, from the system's profile list; empty when the system does not say.
CString ProfilesRoot() {
    HKEY key = NULL;
    if (RegOpenKeyExA(HKEY_LOCAL_MACHINE, "SOFTWARE\\Microsoft\\Windows NT\\CurrentVersion\\ProfileList", 0, KEY_READ,
                      &key) != ERROR_SUCCESS)
        return CString();
    char value[MAX_PATH] = {};
    DWORD size = sizeof(value) - 1;
    DWORD type = 0;
    LONG result = RegQueryValueExA(key, "ProfilesDirectory", NULL, &type, reinterpret_cast<LPBYTE>(value), &size);
    RegCloseKey(key);
    if (result != ERROR_SUCCESS || (type != REG_SZ && type != REG_EXPAND_SZ) || value[0] == 0) return CString();
    char expanded[MAX_PATH] = {};
    DWORD n = ExpandEnvironmentStringsA(value, expanded, MAX_PATH);
    if (n == 0 || n > MAX_PATH || expanded[0] == 0) return CString();
    CString root = expanded;
    if (root.Right(1) != "\\") root += "\\";
    return root;
}

bool IsBuiltInProfile(const CString &path) {
    static const char *const kSkipped[] = {"All Users", "Default User", "LocalService", "NetworkService", "\\."};
    for (const char *name : kSkipped) {
        int at = path.Find(name);
        if (at > 0) return true;
    }
    return false;
}

}  // namespace

CTonvaleApp::CTonvaleApp()
    : m_strFaceName("Tahoma"),
      m_strSymbolFaceName("standard 07_57"),
      m_nDefaultFontSize(90),
      m_crText(0xC0C0C0),
      m_crTextActive(0xFFFFFF),
      m_crTextDisabled(0x808080),
      m_strMixerDeviceName("Vantrel Audio"),
      m_strMakerWord("ORLANT"),
      m_strProductTitle("Brenta Kesso Center"),
      m_dScaleX(1.0),
      m_dScaleY(1.0),
      m_nDpi(96),
      m_wPrimaryLanguage(0),
      m_nLanguageIndex(-1),
      m_pTextMap(NULL),
      g_bDspLocked(FALSE),
      m_bUserDataMode(TRUE),
      m_hInstanceMutex(NULL),
      m_bHoldsInstanceMutex(FALSE),
      m_gdiplusToken(0),
      m_bGdiplusStarted(FALSE) {
    CopyWide(m_szFaceNameW, 255, m_strFaceName);
    CopyWide(m_szSymbolFaceNameW, 255, m_strSymbolFaceName);
}

// ---- Start-up ----------------------------------------------------------------------------------

BOOL CTonvaleApp::InitInstance() {
    CString argument = FirstArgument(m_lpCmdLine);
    if (argument == "-uninstall") VtLogPrintf("Tonvale UNSTAINLL !");
    CoInitialize(NULL);

    if (CDriverInstance2::GetInstance()->CheckConnection() == NULL) {
        VtLogPrintf("Please install the PCI5161 driver and register VtDevice.dll!");
        ShowDeviceMissingMessage();
        return FALSE;
    }
    if (!IdentifyBoard()) return FALSE;

    InitFolders();
    InitSettingsFile();
    InitLog();

    if (argument == "-uninstall") {
        Uninstall();
        return FALSE;
    }
    if (argument == "HiFiMode") {
        ToggleHifiMode();
        return TRUE;
    }

    InvokeQ7Delvaro();

    int plugged = 1;
    BOOL powerUnplugged = CDSPFuncSDK::IsPCIePowerPlugged(&plugged) && !plugged;
    if (powerUnplugged) WriteExeCalled(TRUE);

    // Held for the life of the process.
    m_hInstanceMutex = CreateMutexA(NULL, FALSE, m_strProductTitle);
    if (GetLastError() == ERROR_ALREADY_EXISTS) {
        VtLogPrintf("app already run, look for Main wnd, and show it!");
        if (!powerUnplugged && argument != "-show_trayicon") ShowRunningInstance();
        return FALSE;
    }
    m_bHoldsInstanceMutex = TRUE;

    AfxEnableControlContainer();

    char mixerName[260];
    strncpy(mixerName, m_strMixerDeviceName, sizeof(mixerName) - 1);
    mixerName[sizeof(mixerName) - 1] = 0;
    if (CDriverInstance2::GetInstance()->VTSUP_W_GetMixerDeviceName(mixerName)) m_strMixerDeviceName = mixerName;

    Gdiplus::GdiplusStartupInput gdiplusInput;
    m_bGdiplusStarted = Gdiplus::GdiplusStartup(&m_gdiplusToken, &gdiplusInput, NULL) == Gdiplus::Ok;

    CLayeredButton::LoadDefaultSkin();
    if (!LoadLanguageSetting()) {
        AfxMessageBox("Failed to find resource file!");
        return FALSE;
    }
    CxSkinButton::LoadSharedImages();
    RegisterSymbolFont(TRUE);

    m_pMainWnd = new CTonvaleDlg;
    return TRUE;
}

// The running copy's main window to the front; it shows itself on the registered message.
void CTonvaleApp::ShowRunningInstance() {
    HWND running = FindWindowA(kMainWindowClass, m_strProductTitle);
    if (running == NULL) {
        VtLogPrintf("not found wnd (%s), so , do nothing and app exit!", (LPCSTR)m_strProductTitle);
        return;
    }
    VtLogPrintf("found wnd (%s)", (LPCSTR)m_strProductTitle);
    WriteShowMainDlg(TRUE);
    SendMessageA(running, g_uAppMonitorMainWndMessage, 0, 0);
    SetForegroundWindow(running);
    // Topmost and back at once: in front of every window without staying above them.
    SetWindowPos(running, HWND_TOPMOST, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE);
    SetWindowPos(running, HWND_NOTOPMOST, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE);
}

BOOL CTonvaleApp::LoadLanguageSetting() {
    char value[260] = {};
    GetPrivateProfileStringA("LANGUAGE", "DEFAULT", "", value, sizeof(value), m_strSettingsFile);
    int index = value[0] ? atoi(value) : -1;
    return LoadLanguage(index);
}

void CTonvaleApp::ShowDeviceMissingMessage() {
    InitFolders();
    InitSettingsFile();
    if (!LoadLanguageSetting()) {
        AfxMessageBox("Failed to find resource file!");
        return;
    }
    CString caption = m_strProductTitle;
    char ini[MAX_PATH];
    if (GetDriverIniPath(ini)) {
        // A key that is there, even empty, names the product.
        const char kMissing[] = "\x01";
        char name[260] = {};
        GetPrivateProfileStringA("PRODUCT", "NAME", kMissing, name, sizeof(name), ini);
        if (strcmp(name, kMissing) != 0) caption = name;
    }
    CString text = GetResString("IDS_PLUGIN_DEVICE_MSG");
    // The same mutex as the running program's: a second copy started while the box is up shows
    // nothing.
    m_hInstanceMutex = CreateMutexA(NULL, FALSE, m_strProductTitle);
    if (GetLastError() != ERROR_ALREADY_EXISTS) MessageBoxA(NULL, text, caption, MB_ICONEXCLAMATION);
}

BOOL CTonvaleApp::IdentifyBoard() {
    char instanceId[260] = {};
    CDriverInstance2::GetInstance()->GetHardwareInstanceId(instanceId);
    VtLogPrintf("hardware id is (%s)", instanceId);
    int code = kBoardUnknown;
    if (!MatchBoardSubsysId(instanceId, BoardMakerSubsysVendor(), &code)) return FALSE;
    SetPCIDeviceType(code);
    return TRUE;
}

CString CTonvaleApp::GetProductTitle() { return ProductTitleOfBoard(GetPCIDeviceType()); }

// ---- Folders, settings file and log -----------------------------------------------------------------

void CTonvaleApp::InitFolders() {
    m_strProductTitle = GetProductTitle();
    char path[MAX_PATH] = {};
    GetModuleFileNameA(NULL, path, MAX_PATH);
    m_strModulePath = path;
    m_strProgramFolder = m_strModulePath.Left(m_strModulePath.ReverseFind('\\') + 1);
    // The skin and the text colours are fixed before any settings file is known.
    m_strDefaultSkinRoot = m_strProgramFolder + "Skin\\";
    m_strSkinRoot = m_strDefaultSkinRoot;
    m_strHelpFolder = m_strProgramFolder + "Help\\";
    m_crText = 0xC0C0C0;
    m_crTextActive = 0xFFFFFF;
    m_crTextDisabled = 0x808080;
}

CString CTonvaleApp::GetUserAppDataFolder() {
    HKEY key = NULL;
    if (RegOpenKeyExA(HKEY_CURRENT_USER, "Software\\Microsoft\\Windows\\CurrentVersion\\Explorer\\Shell Folders", 0,
                      KEY_READ, &key) != ERROR_SUCCESS)
        return m_strProgramFolder;
    char value[MAX_PATH] = {};
    DWORD size = sizeof(value) - 1;
    LONG result = RegQueryValueExA(key, "AppData", NULL, NULL, reinterpret_cast<LPBYTE>(value), &size);
    RegCloseKey(key);
    if (result != ERROR_SUCCESS) return m_strProgramFolder;
    CString folder = value;
    int open = folder.Find('%');
    if (open >= 0) {
        int close = folder.Find('%', open + 1);
        if (close < 0) return m_strProgramFolder;
        char variable[MAX_PATH] = {};
        DWORD n = GetEnvironmentVariableA(folder.Mid(open + 1, close - open - 1), variable, MAX_PATH);
        if (n == 0 || n >= MAX_PATH) return m_strProgramFolder;
        folder = CString(variable) + folder.Mid(close + 1);
    }
    return folder + "\\";
}

void CTonvaleApp::InitSettingsFile() {
    m_strDataFolder = GetUserAppDataFolder() + m_strMakerWord + "\\" + m_strProductTitle + "\\";
    MakeSureDirectoryPathExists(m_strDataFolder);
    m_strSettingsFile = m_strDataFolder + kSettingsFileName;
    SetSettingsFile(m_strSettingsFile);
    DWORD attributes = GetFileAttributesA(m_strSettingsFile);
    if (attributes != INVALID_FILE_ATTRIBUTES) {
        if (attributes & FILE_ATTRIBUTE_READONLY)
            SetFileAttributesA(m_strSettingsFile, attributes & ~DWORD(FILE_ATTRIBUTE_READONLY));
        return;
    }
    CopyFileA(m_strProgramFolder + kSettingsFileName, m_strSettingsFile, FALSE);
    if (GetFileAttributesA(m_strSettingsFile) == INVALID_FILE_ATTRIBUTES) {
        CFile file;
        if (file.Open(m_strSettingsFile, CFile::modeCreate | CFile::modeReadWrite)) file.Close();
    }
}

void CTonvaleApp::InitLog() {
    char temp[MAX_PATH] = {};
    GetTempPathA(MAX_PATH, temp);
    CString path = CString(temp) + kLogFileName;
    WIN32_FILE_ATTRIBUTE_DATA data;
    if (GetFileAttributesExA(path, GetFileExInfoStandard, &data) &&
        (data.nFileSizeHigh != 0 || data.nFileSizeLow > kLogSizeLimit))
        DeleteFileA(path);
    if (IsLogEnabled()) {
        if (VtLog *log = VtLog::GetInstance()) log->Open(path);
    }
}

// ---- The mixer monitor ---------------------------------------------------------------------------

void CTonvaleApp::InvokeQ7Delvaro() {
    if (IsVistaOrLater()) return;
    // Quoted: the program folder has blanks, and an unquoted line would start "C:\Program.exe".
    CString command = "\"" + m_strProgramFolder + "Delvaro.exe\"";
    WinExec(command, SW_SHOW);
    VtLogPrintf("xp InvokeQ7Delvaro, run(%s)", (LPCSTR)command);
}

void CTonvaleApp::CloseDelvaroWindow() {
    HWND monitor = FindWindowA(kMainWindowClass, kDelvaroTitle);
    if (monitor) PostMessageA(monitor, WM_CLOSE, 1, 1);
}

// ---- "-uninstall" ---------------------------------------------------------------------------------

void CTonvaleApp::Uninstall() {
    VtLogPrintf("Tonvale UNSTAINLL !");
    CloseRunningInstance();
    DeleteTarquelAppListKey();
    CKesso_Connect::GetInstance()->KillAgent();
    VtLogPrintf("IN USERDATA PATH");
    DeleteUserDataFolders();
}

void CTonvaleApp::CloseRunningInstance() {
    HWND running = FindWindowA(kMainWindowClass, m_strProductTitle);
    if (running == NULL) return;
    DWORD processId = 0;
    GetWindowThreadProcessId(running, &processId);
    // Waiting is all this needs of the running copy.
    HANDLE process = OpenProcess(SYNCHRONIZE, FALSE, processId);
    PostMessageA(running, WM_COMMAND, kTrayExitCommand, 0);
    if (process == NULL) return;
    if (WaitForSingleObject(process, kCloseRunningTimeout) == WAIT_TIMEOUT)
        MessageBoxA(NULL, "Failed to close Tonvale.exe!", m_strProductTitle, MB_OK);
    CloseHandle(process);
}

void CTonvaleApp::DeleteUserDataFolders() {
    // The profiles come from the system's profile list, never from cutting the data folder's own
    // path: with the data folder elsewhere, that would walk a folder that holds no profiles.
    CString root = ProfilesRoot();
    VtLogPrintf("strAppDataPath=%s", (LPCSTR)root);
    if (root.IsEmpty()) return;
    CString appData = IsVistaOrLater() ? "\\AppData\\Roaming\\" : "\\Application Data\\";
    WIN32_FIND_DATAA found;
    HANDLE find = FindFirstFileA(root + "*.*", &found);
    if (find == INVALID_HANDLE_VALUE) return;
    do {
        if (!(found.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY)) continue;
        CString entry = root + found.cFileName;
        if (IsBuiltInProfile(entry)) continue;
        CString makerFolder = entry + appData + m_strMakerWord;
        CString folder = makerFolder + "\\" + m_strProductTitle + "\\";
        DeleteUnusedFiles(folder);
        RemoveDirectoryA(folder);
        RemoveDirectoryA(makerFolder);
    } while (FindNextFileA(find, &found));
    FindClose(find);
}

void CTonvaleApp::DeleteUnusedFiles(const CString &folder) {
    VtLogPrintf("DeleteUnusedFiles(%s) ", (LPCSTR)folder);
    WIN32_FIND_DATAA found;
    HANDLE find = FindFirstFileA(folder + "*.*", &found);
    if (find == INVALID_HANDLE_VALUE) return;
    do {
        if (found.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) continue;
        CString file = folder + found.cFileName;
        BOOL deleted = DeleteFileA(file);
        VtLogPrintf("DeleteFile(%s),return(%d)", (LPCSTR)file, deleted);
    } while (FindNextFileA(find, &found));
    FindClose(find);
}

// ---- Open dialogs and the application mode ----------------------------------------------------------

CTonvaleDlg *CTonvaleApp::MainDialog() { return static_cast<CTonvaleDlg *>(m_pMainWnd); }

void CTonvaleApp::AddOpenDialog(CDialog *pDialog) {
    m_arrOpenDialogs.Add(pDialog);
    if (CTonvaleDlg *main = MainDialog()) main->EnablePanels(FALSE);
}

void CTonvaleApp::RemoveOpenDialog(CDialog *pDialog) {
    for (INT_PTR i = 0; i < m_arrOpenDialogs.GetSize(); ++i) {
        if (m_arrOpenDialogs[i] == pDialog) {
            m_arrOpenDialogs.RemoveAt(i);
            break;
        }
    }
    if (m_arrOpenDialogs.GetSize() == 0) {
        if (CTonvaleDlg *main = MainDialog()) main->EnablePanels(TRUE);
    }
}

CDialog *CTonvaleApp::GetTopOpenDialog() {
    INT_PTR n = m_arrOpenDialogs.GetSize();
    return n ? static_cast<CDialog *>(m_arrOpenDialogs[n - 1]) : NULL;
}

void CTonvaleApp::CloseOpenDialogs() {
    // Closing a dialog takes it off the list: walk a copy.
    CPtrArray dialogs;
    dialogs.Copy(m_arrOpenDialogs);
    for (INT_PTR i = dialogs.GetSize() - 1; i >= 0; --i) {
        CDialog *dialog = static_cast<CDialog *>(dialogs[i]);
        if (dialog && ::IsWindow(dialog->GetSafeHwnd())) dialog->SendMessage(WM_CLOSE);
    }
}

int CTonvaleApp::GetAppMode() {
    if (CTonvaleDlg *main = MainDialog()) {
        int mode = main->GetAppModeIndex();
        return IsValidAppMode(mode) ? mode : kAppModeNone;
    }
    return ReadAppModeSetting();
}

BOOL CTonvaleApp::SetAppMode(int mode) {
    if (CTonvaleDlg *main = MainDialog())
        main->SelectAppMode(mode);
    else
        WriteAppModeSetting(mode);
    return TRUE;
}

BOOL CTonvaleApp::GetCurrentEqName(CString *pName) {
    CTonvaleDlg *main = MainDialog();
    return main ? main->GetCurrentEqName(pName) : FALSE;
}

// ---- Exit -------------------------------------------------------------------------------------------

int CTonvaleApp::ExitInstance() {
    if (m_pMainWnd) {
        delete m_pMainWnd;
        m_pMainWnd = NULL;
    }
    if (m_bHoldsInstanceMutex) CloseDelvaroWindow();
    VtLogPrintf("CTonvaleApp::ExitInstance -- begin");
    CDriverMonitor::GetInstance()->SetDriverRemoveComplete();
    VtLogPrintf("CTonvaleApp::ExitInstance -- CDevEventInstance::Release");
    CDevEventInstance::Release();
    VtLogPrintf("CTonvaleApp::ExitInstance -- CDriverInstance2::Release");
    CDriverInstance2::Release();
    VtLogPrintf("CTonvaleApp::ExitInstance -- CVMixFunc::Release");
    CVMixFunc::Release();
    VtLogPrintf("CTonvaleApp::ExitInstance -- CLayeredButton::ReleaseDefaultSkin");
    CLayeredButton::ReleaseDefaultSkin();
    // GDI+ images must go before GDI+ does; the program may be unloaded without a process end.
    CxSkinButton::ReleaseSharedImages();
    VtLogPrintf("CTonvaleApp::ExitInstance -- GdiplusShutdown");
    if (m_bGdiplusStarted) Gdiplus::GdiplusShutdown(m_gdiplusToken);
    m_bGdiplusStarted = FALSE;
    VtLogPrintf("CTonvaleApp::ExitInstance -- CoUninitialize");
    CoUninitialize();
    VtLogPrintf("CTonvaleApp::ExitInstance -- delete pLog");
    delete VtLog::GetInstance();
    if (m_pTextMap) {
        m_pTextMap->RemoveAll();
        delete m_pTextMap;
        m_pTextMap = NULL;
    }
    return CWinApp::ExitInstance();
}
