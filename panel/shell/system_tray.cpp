#include "system_tray.h"

#include <cstdio>
#include <cstring>

#include "platform_probes.h"
#include "resource.h"
#include "tonvale_app.h"

namespace {

BOOL LoadTrayMenu(CMenu *pMenu, UINT id) {
    HMENU menu = ::LoadMenuA(AfxGetResourceHandle(), MAKEINTRESOURCEA(id));
    return menu && pMenu->Attach(menu);
}

}  // namespace

CSystemTray::CSystemTray()
    : m_bEnabled(FALSE),
      m_uIDTimer(0),
      m_nCurrentIcon(0),
      m_hSavedIcon(NULL),
      m_nAnimationPeriod(0),
      m_StartTime(0),
      m_DefaultMenuItemID(0),
      m_DefaultMenuItemByPos(TRUE) {
    std::memset(&m_tnd, 0, sizeof m_tnd);
}

CSystemTray::~CSystemTray() {
    RemoveIcon();
    m_IconList.RemoveAll();
    DestroyWindow();
}

BOOL CSystemTray::Create(CWnd *pParent, UINT uCallbackMessage, LPCTSTR szTip, HICON icon, UINT uID) {
    if (LOBYTE(LOWORD(::GetVersion())) < 4) return FALSE;
    LPCTSTR cls = AfxRegisterWndClass(0);
    if (!CreateEx(0, cls, "", WS_POPUP, 0, 0, 10, 10, NULL, 0)) return FALSE;

    m_tnd.cbSize = sizeof m_tnd;
    m_tnd.hWnd = pParent ? pParent->GetSafeHwnd() : m_hWnd;
    m_tnd.uID = uID;
    m_tnd.uFlags = NIF_MESSAGE | NIF_ICON | NIF_TIP;
    m_tnd.uCallbackMessage = uCallbackMessage;
    m_tnd.hIcon = icon;
    // The field holds 63 characters; a longer tip is cut rather than run past it.
    std::snprintf(m_tnd.szTip, sizeof m_tnd.szTip, "%s", szTip ? szTip : "");
    m_bEnabled = ::Shell_NotifyIcon(NIM_ADD, &m_tnd);
    return m_bEnabled;
}

BOOL CSystemTray::SetIcon(HICON hIcon) {
    if (!m_bEnabled) return FALSE;
    m_tnd.uFlags = NIF_ICON;
    m_tnd.hIcon = hIcon;
    return ::Shell_NotifyIcon(NIM_MODIFY, &m_tnd);
}

void CSystemTray::RemoveIcon() {
    if (!m_bEnabled) return;
    m_tnd.uFlags = 0;
    ::Shell_NotifyIcon(NIM_DELETE, &m_tnd);
    m_bEnabled = FALSE;
}

LRESULT CSystemTray::WindowProc(UINT message, WPARAM wParam, LPARAM lParam) {
    if (m_tnd.uCallbackMessage != 0 && message == m_tnd.uCallbackMessage) return OnTrayNotification(wParam, lParam);
    return CWnd::WindowProc(message, wParam, lParam);
}

LRESULT CSystemTray::OnTrayNotification(WPARAM wParam, LPARAM lParam) {
    if (wParam != m_tnd.uID) return 0;
    CWnd *pTarget = AfxGetMainWnd();
    if (!pTarget) return 0;

    if (LOWORD(lParam) == WM_RBUTTONUP) {
        CMenu menu;
        if (!LoadTrayMenu(&menu, m_tnd.uID)) return 0;
        CMenu *pSubMenu = menu.GetSubMenu(0);
        if (!pSubMenu) return 0;
        static const struct {
            UINT id;
            const char *key;
        } kItems[] = {{ID_TRAY_RESTORE, "IDS_MENU_RESTORE"},
                      {ID_TRAY_ASIO, "IDS_MENU_ASIO"},
                      {ID_APP_ABOUT, "IDS_ABOUTBOX"},
                      {ID_TRAY_EXIT, "IDS_MENU_EXIT"}};
        for (const auto &item : kItems)
            pSubMenu->ModifyMenu(item.id, MF_BYCOMMAND | MF_STRING, item.id, theApp.GetResString(item.key));
        ::SetMenuDefaultItem(pSubMenu->m_hMenu, m_DefaultMenuItemID, m_DefaultMenuItemByPos);
        CPoint pos;
        ::GetCursorPos(&pos);
        pTarget->SetForegroundWindow();
        ::TrackPopupMenu(pSubMenu->m_hMenu, TPM_LEFTBUTTON, pos.x, pos.y, 0, pTarget->GetSafeHwnd(), NULL);
        pTarget->PostMessage(WM_NULL, 0, 0);
        menu.DestroyMenu();
    } else if (LOWORD(lParam) == WM_LBUTTONDBLCLK) {
        pTarget->SetForegroundWindow();
        UINT uItem = m_DefaultMenuItemID;
        if (m_DefaultMenuItemByPos) {
            CMenu menu;
            if (!LoadTrayMenu(&menu, m_tnd.uID)) return 0;
            CMenu *pSubMenu = menu.GetSubMenu(0);
            if (!pSubMenu) return 0;
            uItem = pSubMenu->GetMenuItemID(m_DefaultMenuItemID);
            menu.DestroyMenu();
        }
        pTarget->SendMessage(WM_COMMAND, uItem, 0);
    }
    return 1;
}

void StartHookMonitorIfMissing() {
    if (::FindWindowA(NULL, "Harnok")) return;
    char windows[MAX_PATH] = {};
    const UINT length = ::GetWindowsDirectoryA(windows, 255);
    if (length == 0 || length >= 255) return;
    char path[MAX_PATH] = {};
    const int written = std::snprintf(path, sizeof path, "%s\\system\\Harnok.exe", windows);
    if (written < 0 || size_t(written) >= sizeof path) return;
    // The quoted command line keeps a Windows folder with blanks from naming another program.
    char line[MAX_PATH + 2] = {};
    if (size_t(std::snprintf(line, sizeof line, "\"%s\"", path)) >= sizeof line) return;
    STARTUPINFOA startup = {};
    startup.cb = sizeof startup;
    startup.dwFlags = STARTF_USESHOWWINDOW;
    startup.wShowWindow = SW_HIDE;
    PROCESS_INFORMATION info = {};
    if (!::CreateProcessA(path, line, NULL, NULL, FALSE, 0, NULL, NULL, &startup, &info)) return;
    if (info.hThread) ::CloseHandle(info.hThread);
    if (info.hProcess) ::CloseHandle(info.hProcess);
}

BOOL IsDriverVersionFromInf() {
    char ini[MAX_PATH] = {};
    if (!GetDriverIniPath(ini)) return TRUE;
    return ::GetPrivateProfileIntA("driver", "VerFromInf", 1, ini);
}
