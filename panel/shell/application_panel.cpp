#include "application_panel.h"

#include "board_identification.h"
#include "message_dlg.h"
#include "platform_probes.h"
#include "resource.h"
#include "settings_file.h"
#include "skin_draw.h"
#include "tonvale_app.h"
#include "tonvale_dlg.h"
#include "vt_log.h"

namespace {

const int kLauncherSize = 31;
const int kLauncherPitch = 37;  // the button's height and a gap of 6
const int kSlideSteps = 5;
const DWORD kSlideStepMs = 20;
// The panel's bottom stays this far above the main window's bottom.
const int kBottomInset = 35;

struct Launcher {
    UINT id;
    const char *image;  // prefix of the four state images
    const char *tip;
};
const Launcher kLaunchers[4] = {{IDC_APP_LAUNCH_MAKER, "Brenta", "Brenta Music"},
                                {IDC_APP_LAUNCH_DVD, "DVD", "Power DVD"},
                                {IDC_APP_LAUNCH_SONAR, "Music", "SONAR LE"},
                                {IDC_APP_LAUNCH_LIVE, "Midi", "Ableton Live"}};

// A string value read in two calls (size, then data), up to its first NUL.
CString ReadKeyString(HKEY root, LPCSTR subKey, REGSAM view, LPCSTR valueName, BOOL *pOpened = NULL) {
    if (pOpened) *pOpened = FALSE;
    HKEY key = NULL;
    if (RegOpenKeyExA(root, subKey, 0, KEY_READ | view, &key) != ERROR_SUCCESS) return CString();
    if (pOpened) *pOpened = TRUE;
    CString text;
    DWORD type = 0, size = 0;
    if (RegQueryValueExA(key, valueName, NULL, &type, NULL, &size) == ERROR_SUCCESS && size > 0) {
        char *data = new char[size + 1];
        if (RegQueryValueExA(key, valueName, NULL, &type, reinterpret_cast<LPBYTE>(data), &size) == ERROR_SUCCESS) {
            data[size] = '\0';
            text = data;
        }
        delete[] data;
    }
    RegCloseKey(key);
    return text;
}

BOOL FileExists(const CString &path) {
    CFileFind find;
    const BOOL found = find.FindFile(path);
    find.Close();
    return found;
}

// The install folder of a key's value joined with the program's file name, kept only when that
// file is there.
CString InstalledProgram(HKEY root, LPCSTR subKey, REGSAM view, LPCSTR valueName, LPCSTR fileName) {
    CString folder = ReadKeyString(root, subKey, view, valueName);
    if (folder.IsEmpty()) return CString();
    folder.TrimRight('\\');
    CString path;
    path.Format("%s\\%s", (LPCSTR)folder, fileName);
    return FileExists(path) ? path : CString();
}

}  // namespace

CString FindPowerDvdPath() {
    return InstalledProgram(HKEY_LOCAL_MACHINE, "SOFTWARE\\CyberLink\\PowerDVD", 0, "InstallPath", "PowerDVD.exe");
}

CString FindPowerDvd8Path() {
    return InstalledProgram(HKEY_LOCAL_MACHINE, "SOFTWARE\\CyberLink\\PowerDVD8", 0, "InstallPath", "PowerDVD8.exe");
}

// The workstation registers in whichever view its installer ran in; a key is opened in one view
// at a time.
CString FindSonarLePath() {
    const REGSAM kViews[] = {KEY_WOW64_32KEY, KEY_WOW64_64KEY};
    for (REGSAM view : kViews) {
        const CString path = InstalledProgram(HKEY_LOCAL_MACHINE, "SOFTWARE\\Cakewalk Music Software\\SONAR LE\\6.0",
                                              view, "InstallDirectory", "SONARLE.EXE");
        if (!path.IsEmpty()) return path;
    }
    return CString();
}

// The program of the open command is its first token: quoted, it may hold blanks.
CString FindMidiPath() {
    VtLogPrintf("FindMidiPath");
    BOOL opened = FALSE;
    const CString command = ReadKeyString(HKEY_CLASSES_ROOT, ".als\\Shell\\open\\command", 0, NULL, &opened);
    VtLogPrintf(opened ? "Found Ableton Live Registry Entry" : "Failed To Found Ableton Live Registry Entry");
    if (!opened) return CString();
    CString text = command;
    text.TrimLeft();
    CString path;
    if (!text.IsEmpty() && text[0] == '"') {
        const int close = text.Find('"', 1);
        if (close > 1) path = text.Mid(1, close - 1);
    } else {
        const int blank = text.Find(' ');
        path = blank < 0 ? text : text.Left(blank);
    }
    VtLogPrintf("Ableton Live Path=%s", (LPCSTR)path);
    if (path.IsEmpty() || !FileExists(path)) return CString();
    return path;
}

// The board maker's music application; boards 103 and 104 ship its second edition.
CString FindMakerMusicPath() {
    const int board = GetPCIDeviceType();
    const BOOL second = board == kBoardK4 || board == kBoardK2;
    return InstalledProgram(HKEY_LOCAL_MACHINE, second ? "SOFTWARE\\Vantrel\\Brenta Music 2" : "SOFTWARE\\Vantrel\\Brenta Music",
                            0, "InstallPath", "BrentaMusic.exe");
}

BEGIN_MESSAGE_MAP(CApplicationPanel, CActivePanel)
    ON_WM_ERASEBKGND()
    ON_WM_PAINT()
    ON_COMMAND(IDC_APP_TOGGLE, &CApplicationPanel::OnToggleOpen)
    ON_COMMAND(IDC_APP_LAUNCH_MAKER, &CApplicationPanel::OnLaunchMaker)
    ON_COMMAND(IDC_APP_LAUNCH_DVD, &CApplicationPanel::OnLaunchPowerDvd)
    ON_COMMAND(IDC_APP_LAUNCH_SONAR, &CApplicationPanel::OnLaunchSonarLe)
    ON_COMMAND(IDC_APP_LAUNCH_LIVE, &CApplicationPanel::OnLaunchAbletonLive)
END_MESSAGE_MAP()

CApplicationPanel::CApplicationPanel(CWnd *pParent)
    : CActivePanel(IDD_APPLICATION_PANEL, pParent), m_bOpen(TRUE), m_nDrawOffset(0), m_hOldSnapshotBitmap(NULL) {}

CApplicationPanel::~CApplicationPanel() {
    if (m_dcSnapshot.GetSafeHdc()) {
        if (m_hOldSnapshotBitmap) ::SelectObject(m_dcSnapshot.GetSafeHdc(), m_hOldSnapshotBitmap);
        m_dcSnapshot.DeleteDC();
    }
}

CWnd *CApplicationPanel::MainWindow() const { return GetParent(); }

BOOL CApplicationPanel::OnInitDialog() {
    CActivePanel::OnInitDialog();
    const CString folder = theApp.m_strSkinRoot + "Application\\";
    SetSkin(ResolveSkinFile(folder + "ApplicationPanel.jpg"), ResolveSkinFile(folder + "ApplicationPanel_Mask.bmp"));
    BuildCollapsedRegion();

    char open[16] = {};
    GetPrivateProfileStringA("CUSTOMER", "APPLICATION_PANEL_OPEN", "", open, sizeof open, theApp.m_strSettingsFile);
    m_bOpen = CString(open).CompareNoCase("true") == 0;

    if (CWnd *main = MainWindow()) {
        CRect window;
        main->GetWindowRect(&window);
        FollowParent(window.left, window.top, window.right, window.bottom);
    }

    m_dcSnapshot.CreateCompatibleDC(&m_dcSkin);
    m_bmpSnapshot.CreateCompatibleBitmap(&m_dcSkin, m_nSkinWidth, m_nSkinHeight);
    m_hOldSnapshotBitmap = ::SelectObject(m_dcSnapshot.GetSafeHdc(), m_bmpSnapshot.GetSafeHandle());

    CRect rect;
    rect.left = (m_nSkinWidth - kLauncherSize) / 2 - 2;
    rect.top = 7;
    rect.right = rect.left + kLauncherSize;
    rect.bottom = rect.top + kLauncherSize;
    Gdiplus::Graphics snapshot(m_dcSnapshot.GetSafeHdc());
    for (int i = 0; i < 4; ++i) {
        const Launcher &l = kLaunchers[i];
        const CString prefix = folder + l.image;
        CxSkinButton &button = m_btnLaunch[i];
        button.Create("", WS_CHILD | WS_VISIBLE | BS_PUSHBUTTON, rect, this, l.id);
        button.SetImageFiles("", ResolveSkinFile(prefix + "_normal.png"), ResolveSkinFile(prefix + "_click.png"),
                             ResolveSkinFile(prefix + "_over.png"), ResolveSkinFile(prefix + "_disable.png"), "", 1,
                             0, 0);
        button.SetTipText(l.tip);
        button.UpdateBgDC(&m_dcSkin, 0, 0);
        if (Gdiplus::Bitmap *normal = LoadImageFile(ResolveSkinFile(prefix + "_normal.png"))) {
            snapshot.DrawImage(normal, rect.left, rect.top, int(normal->GetWidth()), int(normal->GetHeight()));
            delete normal;
        }
        rect.OffsetRect(0, kLauncherPitch);
    }
    ShowLaunchButtons(m_bOpen);

    CRect toggle(m_nSkinWidth - 11, m_nSkinHeight / 2 - 5, m_nSkinWidth - 2, m_nSkinHeight / 2 - 5 + 11);
    if (!m_bOpen) {
        toggle.OffsetRect(-(m_nSkinWidth - kAppPanelHandleWidth), 0);
        m_nDrawOffset = m_nSkinWidth - kAppPanelHandleWidth;
        ApplyPanelRegion(FALSE);
    }
    m_btnToggle.Create("", WS_CHILD | WS_VISIBLE | BS_PUSHBUTTON, toggle, this, IDC_APP_TOGGLE);
    m_btnToggle.SetImageFiles("", ResolveSkinFile(folder + (m_bOpen ? "icon_collapse.png" : "icon_expand.png")),
                              "NULL", "NULL", "", "", 1, 0, 0);
    m_btnToggle.UpdateBgDC(&m_dcSkin, 0, 0);
    Invalidate(TRUE);
    return TRUE;
}

// The collapsed shape is the right-most strip of the skin shape, moved to x 0.
void CApplicationPanel::BuildCollapsedRegion() {
    CRect box;
    m_rgnWindow.GetRgnBox(&box);
    const int left = box.left + m_nSkinWidth - kAppPanelHandleWidth;
    CRgn strip;
    strip.CreateRectRgn(left, box.top, box.right, box.bottom);
    m_rgnCollapsed.DeleteObject();
    m_rgnCollapsed.CreateRectRgn(0, 0, 0, 0);
    m_rgnCollapsed.CombineRgn(&m_rgnWindow, &strip, RGN_AND);
    m_rgnCollapsed.OffsetRgn(-left, 0);
}

void CApplicationPanel::FollowParent(int left, int top, int right, int bottom) {
    (void)left;
    (void)top;
    CRect window;
    GetWindowRect(&window);
    const int width = m_bOpen ? m_nSkinWidth : kAppPanelHandleWidth;
    const int height = window.Height();
    SetWindowPos(NULL, right, bottom - kBottomInset - height, width, height, SWP_NOZORDER | SWP_NOACTIVATE);
    Invalidate(TRUE);
}

void CApplicationPanel::MoveParentTo(const RECT *pRect) {
    CWnd *main = MainWindow();
    if (!main || !pRect) return;
    CRect window;
    main->GetWindowRect(&window);
    const int x = pRect->left - window.Width();
    const int y = pRect->bottom + kBottomInset - window.Height();
    main->SetWindowPos(NULL, x, y, 0, 0, SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
}

void CApplicationPanel::OnDspLock() {
    for (CxSkinButton &button : m_btnLaunch)
        if (button.GetSafeHwnd()) button.EnableWindow(!theApp.g_bDspLocked);
}

BOOL CApplicationPanel::OnEraseBkgnd(CDC *pDC) {
    DrawBackground(pDC);
    return TRUE;
}

// The picture comes with the erase; painting only validates.
void CApplicationPanel::OnPaint() { CPaintDC dc(this); }

void CApplicationPanel::DrawBackground(CDC *pDC) {
    CDC *source = m_bFollowMoveDisabled ? &m_dcSnapshot : &m_dcSkin;
    pDC->BitBlt(0, 0, m_nSkinWidth - m_nDrawOffset, m_nSkinHeight, source, m_nDrawOffset, 0, SRCCOPY);
}

void CApplicationPanel::ShowLaunchButtons(BOOL show) {
    for (CxSkinButton &button : m_btnLaunch)
        if (button.GetSafeHwnd()) button.ShowWindow(show ? SW_SHOWNORMAL : SW_HIDE);
}

void CApplicationPanel::ApplyPanelRegion(BOOL open) {
    CRgn region;
    region.CreateRectRgn(0, 0, 0, 0);
    region.CopyRgn(open ? &m_rgnWindow : &m_rgnCollapsed);
    m_nDrawOffset = open ? 0 : m_nSkinWidth - kAppPanelHandleWidth;
    // The window owns the region from here on.
    SetWindowRgn(HRGN(region.Detach()), TRUE);
    InvalidateRect(NULL, FALSE);
}

void CApplicationPanel::OnToggleOpen() {
    m_bOpen = !m_bOpen;
    WriteSettingsString("CUSTOMER", "APPLICATION_PANEL_OPEN", m_bOpen ? "true" : "false");
    if (!m_bOpen) ShowLaunchButtons(FALSE);
    const int delta = m_bOpen ? m_nSkinWidth - kAppPanelHandleWidth : kAppPanelHandleWidth - m_nSkinWidth;
    SetFollowMoveDisabled(TRUE);
    CRect r;
    GetWindowRect(&r);
    // While sliding the picture comes from the snapshot, shifted so that the launchers keep
    // their places relative to the window's right edge.
    int shown = m_nDrawOffset;
    for (int i = 1; i <= kSlideSteps; ++i) {
        const int h = int(i * (delta * 0.125) + 0.5);
        shown -= h;
        m_nDrawOffset = shown < 0 ? 0 : (shown > m_nSkinWidth ? m_nSkinWidth : shown);
        SetWindowPos(NULL, r.left, r.top, r.Width() + h, r.Height(), SWP_NOZORDER | SWP_NOACTIVATE);
        RedrawWindow(NULL, NULL, RDW_INVALIDATE | RDW_ERASE | RDW_UPDATENOW);
        ::Sleep(kSlideStepMs);
    }
    r.right += delta;
    const CString folder = theApp.m_strSkinRoot + "Application\\";
    m_btnToggle.SetNormalImage(ResolveSkinFile(folder + (m_bOpen ? "icon_collapse.png" : "icon_expand.png")));
    CRect toggle;
    m_btnToggle.GetWindowRect(&toggle);
    ScreenToClient(&toggle);
    toggle.OffsetRect(delta, 0);
    m_btnToggle.MoveWindow(&toggle);
    SetFollowMoveDisabled(FALSE);
    ApplyPanelRegion(m_bOpen);
    SetWindowPos(NULL, r.left, r.top, r.Width(), r.Height(), SWP_NOZORDER | SWP_NOACTIVATE);
    RedrawWindow(NULL, NULL, RDW_INVALIDATE | RDW_ERASE | RDW_UPDATENOW);
    if (m_bOpen) ShowLaunchButtons(TRUE);
}

void CApplicationPanel::OnLaunchMaker() { Launch(FindMakerMusicPath(), "Brenta Music", IsVistaOrLater()); }

void CApplicationPanel::OnLaunchPowerDvd() {
    CString path = FindPowerDvdPath();
    if (path.IsEmpty()) path = FindPowerDvd8Path();
    Launch(path, "Power DVD", FALSE);
}

void CApplicationPanel::OnLaunchSonarLe() { Launch(FindSonarLePath(), "SONAR LE", FALSE); }

void CApplicationPanel::OnLaunchAbletonLive() { Launch(FindMidiPath(), "Ableton Live", FALSE); }

// The path names the program itself, so a folder with blanks cannot make another program run.
void CApplicationPanel::Launch(const CString &path, const char *name, BOOL elevated) {
    if (path.IsEmpty()) {
        CWarningDlg dialog(MainWindow());
        CString text = theApp.GetResString("IDS_APPLICATION_FAILEDTOFOUND");
        text += " ";
        text += name;
        text += ".";
        dialog.SetContent(text);
        dialog.DoModal();
        return;
    }
    if (elevated) {
        ::ShellExecuteA(m_hWnd, "runas", path, NULL, NULL, SW_SHOWNORMAL);
        return;
    }
    CString line = "\"" + path + "\"";
    STARTUPINFOA startup = {};
    startup.cb = sizeof startup;
    startup.dwFlags = STARTF_USESHOWWINDOW;
    startup.wShowWindow = SW_SHOW;
    PROCESS_INFORMATION info = {};
    if (::CreateProcessA(path, line.GetBuffer(), NULL, NULL, FALSE, 0, NULL, NULL, &startup, &info)) {
        ::CloseHandle(info.hThread);
        ::CloseHandle(info.hProcess);
    }
    line.ReleaseBuffer();
}
