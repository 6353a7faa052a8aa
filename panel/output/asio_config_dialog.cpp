#include "asio_config_dialog.h"

#include <asiodrivers.h>
#include <combaseapi.h>
#include <stdio.h>
#include <string.h>
#include <tchar.h>

#include "board_identification.h"
#include "vt_log.h"

namespace {

CAsioConfigDialog *g_pAsioConfigDialog = NULL;

// The host interface fetches names into buffers of this size, this many at most.
const int kNameBytes = 32;
const int kMaxDrivers = 20;
// The board's drivers are listed under names that begin with the product-line word.
const char kProductLineWord[] = "Brenta";

// The class ids of the board's ASIO driver: one for the HDMI boards, one for the rest.
const CLSID kHdmiBoardAsioClsid = {0xDE476C9B, 0xEE12, 0x4015, {0x81, 0x59, 0x8B, 0xCD, 0x5F, 0x38, 0x28, 0x13}};
const CLSID kBoardAsioClsid = {0x71E563BB, 0x2BEB, 0x4AF6, {0x9F, 0x4B, 0x26, 0x29, 0xAC, 0x49, 0x31, 0x4F}};

void HostTrace(const char *line) { VtLogPrintf("%s", line); }

// The first name that sorts after the product-line word (every name that begins with it and
// goes on qualifies); the first name when none does.
const char *TargetName(char **names, LONG count) {
    for (LONG i = 0; i < count; ++i)
        if (_tcsnicmp(names[i], kProductLineWord, kNameBytes) > 0) return names[i];
    return count > 0 ? names[0] : "";
}

}  // namespace

BEGIN_MESSAGE_MAP(CAsioConfigDialog, CDialog)
    ON_WM_DESTROY()
    ON_MESSAGE(CAsioConfigDialog::kOpenDriverPanel, &CAsioConfigDialog::OnOpenDriverPanel)
END_MESSAGE_MAP()

CAsioConfigDialog::CAsioConfigDialog(CWnd *mainWindow) : CDialog(IDD, mainWindow) {}

CAsioConfigDialog *CAsioConfigDialog::GetInstance(CWnd *mainWindow) {
    if (g_pAsioConfigDialog == NULL) g_pAsioConfigDialog = new CAsioConfigDialog(mainWindow);
    return g_pAsioConfigDialog;
}

CAsioConfigDialog *CAsioConfigDialog::GetExistingInstance() { return g_pAsioConfigDialog; }

BOOL CAsioConfigDialog::Create() { return CDialog::Create(IDD, m_pParentWnd); }

void CAsioConfigDialog::ShowDriverPanel() {
    asioSetHostTrace(HostTrace);
    asioDrivers = new AsioDrivers;
    char *names[kMaxDrivers];
    for (int i = 0; i < kMaxDrivers; ++i) names[i] = new char[kNameBytes];
    LONG count = asioDrivers->asioGetNumDev();
    if (count > kMaxDrivers) count = kMaxDrivers;
    count = asioDrivers->getDriverNames(names, count);
    char target[kNameBytes];
    strncpy(target, TargetName(names, count), kNameBytes - 1);
    target[kNameBytes - 1] = '\0';
    asioDrivers->loadDriver(target);

    // The driver makes its per-user settings when it is initialised: the first opening has it do
    // so, later ones find them.
    if (!IsBitDepthSupportRegExist()) {
        ASIODriverInfo info;
        memset(&info, 0, sizeof info);
        info.asioVersion = 2;
        info.sysRef = GetSafeHwnd();
        if (ASIOInit(&info) == ASE_OK) ASIOExit();
        delete asioDrivers;
        asioDrivers = new AsioDrivers;
        asioDrivers->loadDriver(target);
    }
    for (int i = 0; i < kMaxDrivers; ++i) delete[] names[i];
    PostMessage(kOpenDriverPanel, 0, 0);
}

LRESULT CAsioConfigDialog::OnOpenDriverPanel(WPARAM, LPARAM) {
    ASIOControlPanel();
    g_pAsioConfigDialog = NULL;
    DestroyWindow();
    return 0;
}

int CAsioConfigDialog::IsBitDepthSupportRegExist() {
    VtLogPrintf("CAsioConfigDialog::IsBitDepthSupportRegExist() \n");
    const int board = GetPCIDeviceType();
    const CLSID &clsid = board == kBoardKesso || board == kBoardKessoNurel ? kHdmiBoardAsioClsid : kBoardAsioClsid;
    LPOLESTR wide = NULL;
    if (FAILED(StringFromCLSID(clsid, &wide)) || wide == NULL) return 0;
    char text[64];
    memset(text, 0, sizeof text);
    const int converted = WideCharToMultiByte(CP_ACP, 0, wide, -1, text, sizeof text, NULL, NULL);
    CoTaskMemFree(wide);
    if (converted == 0) {
        VtLogPrintf("CAsioConfigDialog::IsBitDepthSupportRegExist() failed to call WideCharToMultiByte\n");
        return 0;
    }
    char path[MAX_PATH];
    snprintf(path, sizeof path, "SOFTWARE\\VANTREL\\%s\\%s", text, "Params");
    HKEY key = NULL;
    if (RegOpenKeyExA(HKEY_CURRENT_USER, path, 0, KEY_READ, &key) != ERROR_SUCCESS) return 0;
    DWORD value = 0, size = sizeof value, type = 0;
    const LONG result = RegQueryValueExA(key, "BitDepthSupport", NULL, &type, reinterpret_cast<LPBYTE>(&value), &size);
    RegCloseKey(key);
    return result == ERROR_SUCCESS ? 1 : 0;
}

void CAsioConfigDialog::OnOK() { DestroyWindow(); }

void CAsioConfigDialog::OnCancel() { DestroyWindow(); }

void CAsioConfigDialog::OnDestroy() {
    CDialog::OnDestroy();
    // Deleting the list closes the driver it holds.
    delete asioDrivers;
    asioDrivers = NULL;
}

void CAsioConfigDialog::PostNcDestroy() { delete this; }
