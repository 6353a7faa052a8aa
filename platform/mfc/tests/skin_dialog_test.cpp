// A skinned dialog program as a Windows developer writes one, run on the machine: its dialog, menu,
// icon, cursor, bitmap, strings and sound come from its resource script (skin_demo/skin_demo.rc);
// its background is a bitmap loaded by Windows path; transparent statics, check and radio buttons
// sit on the skin; an owner-drawn button, a drop-down combo over a push button; the window is
// dragged by its caption. The desktop is written to skin_dialog.png and checked by pixels.
#include <afxcmn.h>
#include <afxwin.h>
#include <gdiplus.h>
#include <setupapi.h>

#include <fstream>
#include <vector>

#include "skin_demo/resource.h"
#include "user_fixture.h"

namespace {

constexpr const char *kSkinProgram = "C:\\Program Files\\Klevra\\SkinDemo\\SkinDemo.exe";
constexpr const char *kSkinPath = "C:\\Program Files\\Klevra\\SkinDemo\\skin.bmp";
constexpr int kSkinW = 400, kSkinH = 300;
constexpr COLORREF kPlayFace = RGB(200, 40, 40);

// The skin's colour at a client point: a gradient no control paints.
COLORREF SkinAt(int x, int y) { return RGB(40 + x * 150 / kSkinW, 90, 60 + y * 150 / kSkinH); }

std::string SkinBmp() {
    std::string rows;
    const int stride = (kSkinW * 3 + 3) / 4 * 4;
    for (int y = kSkinH - 1; y >= 0; --y) {
        std::string row;
        for (int x = 0; x < kSkinW; ++x) {
            COLORREF c = SkinAt(x, y);
            row += char(GetBValue(c));
            row += char(GetGValue(c));
            row += char(GetRValue(c));
        }
        row.resize(size_t(stride), '\0');
        rows += row;
    }
    auto le32 = [](uint32_t v) { return std::string{char(v), char(v >> 8), char(v >> 16), char(v >> 24)}; };
    auto le16 = [](uint16_t v) { return std::string{char(v), char(v >> 8)}; };
    return "BM" + le32(uint32_t(54 + rows.size())) + le32(0) + le32(54) + le32(40) + le32(kSkinW) + le32(kSkinH) +
           le16(1) + le16(24) + le32(0) + le32(uint32_t(rows.size())) + le32(2835) + le32(2835) + le32(0) + le32(0) +
           rows;
}

class CSkinDlg : public CDialog {
public:
    CSkinDlg() : CDialog(IDD_SKIN) {}
    ~CSkinDlg() override {
        if (m_skin) ::DeleteObject(m_skin);
    }

    HBITMAP m_skin = nullptr;
    int m_moving = 0;
    int m_ncButtonUp = 0;
    std::vector<UINT> m_clicked;
    CComboBox m_mode;

protected:
    BOOL OnInitDialog() override {
        CDialog::OnInitDialog();
        m_skin = HBITMAP(::LoadImageA(nullptr, kSkinPath, IMAGE_BITMAP, 0, 0, LR_LOADFROMFILE | LR_CREATEDIBSECTION));
        m_mode.SubclassDlgItem(IDC_MODE, this);
        m_mode.AddString("Stereo");
        m_mode.AddString("Quadraphonic");
        m_mode.AddString("5.1 Surround");
        m_mode.SetCurSel(0);
        CheckDlgButton(IDC_LOUD, BST_CHECKED);
        CheckRadioButton(IDC_STEREO, IDC_QUAD, IDC_QUAD);
        return TRUE;
    }
    afx_msg BOOL OnEraseBkgnd(CDC *pDC) {
        CRect r;
        GetClientRect(&r);
        CDC skin;
        skin.CreateCompatibleDC(pDC);
        HGDIOBJ old = ::SelectObject(skin.m_hDC, m_skin);
        pDC->BitBlt(0, 0, r.Width(), r.Height(), &skin, 0, 0, SRCCOPY);
        ::SelectObject(skin.m_hDC, old);
        skin.DeleteDC();
        return TRUE;
    }
    afx_msg HBRUSH OnCtlColor(CDC *pDC, CWnd *pWnd, UINT nCtlColor) {
        if (nCtlColor == CTLCOLOR_STATIC && pWnd->GetDlgCtrlID() != IDC_MODE) {
            pDC->SetBkMode(TRANSPARENT);
            pDC->SetTextColor(RGB(255, 255, 255));
            return HBRUSH(::GetStockObject(NULL_BRUSH));
        }
        return CDialog::OnCtlColor(pDC, pWnd, nCtlColor);
    }
    afx_msg void OnDrawItem(int, LPDRAWITEMSTRUCT dis) {
        CDC *dc = CDC::FromHandle(dis->hDC);
        dc->FillSolidRect(&dis->rcItem, kPlayFace);
        dc->SetBkMode(TRANSPARENT);
        dc->SetTextColor(RGB(255, 255, 255));
        dc->DrawText("Play", &dis->rcItem, DT_CENTER | DT_VCENTER | DT_SINGLELINE);
    }
    afx_msg void OnMoving(UINT, LPRECT) { ++m_moving; }
    afx_msg void OnBelow() { m_clicked.push_back(IDC_BELOW); }
    LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam) override {
        if (message == WM_NCLBUTTONUP) ++m_ncButtonUp;
        return CDialog::WindowProc(message, wParam, lParam);
    }
    DECLARE_MESSAGE_MAP()
};

BEGIN_MESSAGE_MAP(CSkinDlg, CDialog)
    ON_WM_ERASEBKGND()
    ON_WM_CTLCOLOR()
    ON_WM_DRAWITEM()
    ON_WM_MOVING()
    ON_BN_CLICKED(IDC_BELOW, &CSkinDlg::OnBelow)
END_MESSAGE_MAP()

class SkinDialogTest : public UserModeTest {
protected:
    void SetUp() override {
        UserModeTest::SetUp();
        WriteHost(kSkinPath, SkinBmp());
        context_ = std::make_unique<win32::ProcessContext>(kSkinProgram);
    }
    void TearDown() override {
        context_.reset();
        win32::ResetUserMode();
        user::ResetWindowing();
        UserModeTest::TearDown();
    }

    // A client point of a control of the dialog, in screen coordinates.
    static POINT ScreenOf(HWND dialog, int id, int dx, int dy) {
        RECT r;
        ::GetWindowRect(::GetDlgItem(dialog, id), &r);
        return POINT{r.left + dx, r.top + dy};
    }
    static POINT ClientOrigin(HWND hwnd) {
        POINT p{0, 0};
        ::ClientToScreen(hwnd, &p);
        return p;
    }

    std::unique_ptr<win32::ProcessContext> context_;
};

TEST_F(SkinDialogTest, SkinShowsThroughTransparentControlsComboIsItsFieldAndTheCaptionDragMovesTheWindow) {
    CSkinDlg dlg;
    ASSERT_TRUE(dlg.Create(IDD_SKIN));
    dlg.ShowWindow(SW_SHOW);
    user::RunUntilIdle();
    HWND h = dlg.m_hWnd;
    ASSERT_NE(dlg.m_skin, nullptr) << "the skin loads by its Windows path";

    // The dialog keeps its class: other programs find it by class and title.
    EXPECT_EQ(::FindWindowA("#32770", "Skin Demo"), h);
    char cls[32] = {};
    ::GetClassNameA(h, cls, sizeof cls);
    EXPECT_STREQ(cls, "#32770");

    // The drop-down combo is its field; the template's height is the dropped list's extent.
    RECT field, below, dropped;
    ::GetWindowRect(::GetDlgItem(h, IDC_MODE), &field);
    ::GetWindowRect(::GetDlgItem(h, IDC_BELOW), &below);
    ::SendMessageA(::GetDlgItem(h, IDC_MODE), CB_GETDROPPEDCONTROLRECT, 0, LPARAM(&dropped));
    TEXTMETRICA tm{};
    {
        CClientDC dc(&dlg);
        dc.SelectObject(dlg.GetFont());
        dc.GetTextMetrics(&tm);
    }
    EXPECT_EQ(field.bottom - field.top, tm.tmHeight + 8);
    EXPECT_LT(field.bottom, below.top) << "the field stays above the button under it";
    EXPECT_GT(dropped.bottom, below.bottom) << "the list reaches over the button";

    user::Screenshot shot = user::CaptureDesktop();
    EXPECT_TRUE(shot.SavePng(std::string(KLEVRA_BINARY_ROOT) + "/skin_dialog.png"));
    POINT o = ClientOrigin(h);
    // Beside the text of the static, the check box and the radio button: the skin, exactly.
    struct Spot {
        const char *what;
        int id;
        int dx, dy;
    };
    const Spot spots[] = {{"static", IDC_LABEL, 100, 3}, {"check box", IDC_LOUD, 100, 2}, {"radio", IDC_QUAD, 100, 2}};
    for (const Spot &s : spots) {
        SCOPED_TRACE(s.what);
        POINT p = ScreenOf(h, s.id, s.dx, s.dy);
        RECT r;
        ::GetWindowRect(::GetDlgItem(h, s.id), &r);
        ASSERT_LT(p.x, r.right);
        EXPECT_EQ(shot.Pixel(p.x, p.y), SkinAt(p.x - o.x, p.y - o.y));
    }
    // The owner-drawn button is what the program drew; the button under the combo shows.
    POINT play = ScreenOf(h, IDC_PLAY, 3, 3);
    EXPECT_EQ(shot.Pixel(play.x, play.y), kPlayFace);
    POINT under = ScreenOf(h, IDC_BELOW, 4, 4);
    EXPECT_EQ(shot.Pixel(under.x, under.y), ::GetSysColor(COLOR_BTNFACE));
    // The caption carries the close box.
    RECT wr;
    ::GetWindowRect(h, &wr);
    EXPECT_EQ(::SendMessageA(h, WM_NCHITTEST, 0, MAKELPARAM(wr.right - 12, wr.top + 8)), HTCLOSE);

    // A click under the field reaches the button, not the combo.
    user::ClickScreen(ScreenOf(h, IDC_BELOW, 10, 6));
    EXPECT_EQ(dlg.m_clicked, std::vector<UINT>{IDC_BELOW});
    // Dropped, the list lies over the button; a click in it picks an item.
    user::ClickScreen(ScreenOf(h, IDC_MODE, 10, 5));
    EXPECT_TRUE(dlg.m_mode.GetDroppedState());
    user::Screenshot open = user::CaptureDesktop();
    EXPECT_TRUE(open.SavePng(std::string(KLEVRA_BINARY_ROOT) + "/skin_dialog_dropped.png"));
    EXPECT_NE(open.Pixel(under.x, under.y), ::GetSysColor(COLOR_BTNFACE));
    int row = int(::SendMessageA(::GetDlgItem(h, IDC_MODE), CB_GETITEMHEIGHT, 0, 0));
    user::ClickScreen(POINT{field.left + 10, field.bottom + 2 * row + row / 2});
    EXPECT_FALSE(dlg.m_mode.GetDroppedState());
    EXPECT_EQ(dlg.m_mode.GetCurSel(), 2);
    EXPECT_TRUE(dlg.m_clicked.size() == 1) << "the pick did not reach the button under the list";

    // The caption drag moves the window with the mouse.
    RECT before;
    ::GetWindowRect(h, &before);
    user::Drag(h, POINT{40, -10}, POINT{140, 50});
    RECT after;
    ::GetWindowRect(h, &after);
    EXPECT_EQ(after.left - before.left, 100);
    EXPECT_EQ(after.top - before.top, 60);
    EXPECT_GT(dlg.m_moving, 0);
    EXPECT_EQ(dlg.m_ncButtonUp, 1);
    EXPECT_EQ(::GetCapture(), nullptr);
    user::RunUntilIdle();
    user::Screenshot moved = user::CaptureDesktop();
    EXPECT_TRUE(moved.SavePng(std::string(KLEVRA_BINARY_ROOT) + "/skin_dialog_moved.png"));
    POINT p = ScreenOf(h, IDC_LABEL, 100, 3);
    POINT no = ClientOrigin(h);
    EXPECT_EQ(moved.Pixel(p.x, p.y), SkinAt(p.x - no.x, p.y - no.y));
    dlg.DestroyWindow();
}

TEST_F(SkinDialogTest, WindowDcReadsTheScreenUnderATransparentChild) {
    CSkinDlg dlg;
    ASSERT_TRUE(dlg.Create(IDD_SKIN));
    dlg.ShowWindow(SW_SHOW);
    user::RunUntilIdle();
    HWND label = ::GetDlgItem(dlg.m_hWnd, IDC_LABEL);
    HDC dc = ::GetDC(label);
    RECT r;
    ::GetWindowRect(label, &r);
    POINT o = ClientOrigin(dlg.m_hWnd);
    EXPECT_EQ(::GetPixel(dc, 100, 3), SkinAt(r.left + 100 - o.x, r.top + 3 - o.y));
    ::ReleaseDC(label, dc);
    dlg.DestroyWindow();
}

TEST_F(SkinDialogTest, GdiplusAndLoadImageOpenWindowsPathsOnTheMachine) {
    Gdiplus::GdiplusStartupInput input;
    ULONG_PTR token = 0;
    ASSERT_EQ(Gdiplus::GdiplusStartup(&token, &input, nullptr), Gdiplus::Ok);
    {
        Gdiplus::Bitmap absolute(L"C:\\Program Files\\Klevra\\SkinDemo\\skin.bmp");
        EXPECT_EQ(absolute.GetWidth(), UINT(kSkinW));
        ASSERT_TRUE(::SetCurrentDirectoryA("C:\\Program Files\\Klevra\\SkinDemo"));
        Gdiplus::Bitmap relative(L"SKIN.BMP");
        EXPECT_EQ(relative.GetHeight(), UINT(kSkinH));
        Gdiplus::Bitmap missing(L"C:\\Program Files\\Klevra\\SkinDemo\\none.png");
        EXPECT_EQ(missing.GetWidth(), 0u);
    }
    Gdiplus::GdiplusShutdown(token);
    HANDLE bitmap = ::LoadImageA(nullptr, "skin.bmp", IMAGE_BITMAP, 0, 0, LR_LOADFROMFILE);
    ASSERT_NE(bitmap, nullptr);
    BITMAP bm{};
    ::GetObjectA(bitmap, sizeof bm, &bm);
    EXPECT_EQ(bm.bmWidth, kSkinW);
    ::DeleteObject(bitmap);
    EXPECT_EQ(::LoadImageA(nullptr, "missing.bmp", IMAGE_BITMAP, 0, 0, LR_LOADFROMFILE), nullptr);
    EXPECT_EQ(::GetLastError(), DWORD(ERROR_FILE_NOT_FOUND));
}

TEST_F(SkinDialogTest, EveryResourceKindLoadsByIdFromTheProgramsScript) {
    HINSTANCE instance = AfxGetResourceHandle();
    // Icon and cursor: the image of the system size, the cursor's hot spot from its file.
    ICONINFO info{};
    HICON icon = ::LoadIconA(instance, MAKEINTRESOURCE(IDI_APP));
    ASSERT_NE(icon, nullptr);
    EXPECT_EQ(::LoadIconA(instance, MAKEINTRESOURCE(IDI_APP)), icon) << "a loaded icon is shared";
    ASSERT_TRUE(::GetIconInfo(icon, &info));
    BITMAP bm{};
    ::GetObjectA(info.hbmColor, sizeof bm, &bm);
    EXPECT_EQ(bm.bmWidth, 32);
    HICON small = HICON(::LoadImageA(instance, MAKEINTRESOURCE(IDI_APP), IMAGE_ICON, 16, 16, 0));
    ASSERT_TRUE(::GetIconInfo(small, &info));
    ::GetObjectA(info.hbmColor, sizeof bm, &bm);
    EXPECT_EQ(bm.bmWidth, 16);
    HCURSOR cursor = ::LoadCursorA(instance, MAKEINTRESOURCE(IDR_POINTER));
    ASSERT_TRUE(::GetIconInfo(cursor, &info));
    EXPECT_EQ(info.fIcon, FALSE);
    EXPECT_EQ(info.xHotspot, 5u);
    EXPECT_EQ(info.yHotspot, 2u);
    // Bitmap: the 40 x 20 checker of the file, its first square yellow.
    HBITMAP logo = ::LoadBitmapA(instance, MAKEINTRESOURCE(IDB_LOGO));
    ASSERT_NE(logo, nullptr);
    ::GetObjectA(logo, sizeof bm, &bm);
    EXPECT_EQ(bm.bmWidth, 40);
    EXPECT_EQ(bm.bmHeight, 20);
    HDC mem = ::CreateCompatibleDC(nullptr);
    HGDIOBJ old = ::SelectObject(mem, logo);
    EXPECT_EQ(::GetPixel(mem, 2, 2), RGB(255, 200, 0));
    EXPECT_EQ(::GetPixel(mem, 12, 2), RGB(0, 120, 40));
    ::SelectObject(mem, old);
    ::DeleteDC(mem);
    ::DeleteObject(logo);
    // A user type: the sound file's bytes as they are.
    HRSRC wave = ::FindResourceA(instance, MAKEINTRESOURCE(IDR_CLICK), "WAVE");
    ASSERT_NE(wave, nullptr);
    const char *bytes = static_cast<const char *>(::LockResource(::LoadResource(instance, wave)));
    EXPECT_EQ(std::string(bytes, 4), "RIFF");
    EXPECT_EQ(::SizeofResource(instance, wave), 44u + 800u);
    EXPECT_NE(::FindResourceA(nullptr, MAKEINTRESOURCE(IDR_CLICK), "wave"), nullptr) << "type names ignore case";
    // Strings, through the API, CString and the message box.
    char text[64];
    EXPECT_EQ(::LoadStringA(instance, IDS_HELLO, text, sizeof text), 27);
    EXPECT_STREQ(text, "Hello from the string table");
    EXPECT_EQ(::LoadStringA(instance, IDS_HELLO, text, 6), 5);
    EXPECT_STREQ(text, "Hello");
    CString prompt;
    EXPECT_TRUE(prompt.LoadString(IDS_PROMPT));
    EXPECT_STREQ(prompt, "Really quit?");
    user::ScriptMessageBoxAnswers({IDNO});
    EXPECT_EQ(AfxMessageBox(IDS_PROMPT, MB_YESNO), IDNO);
    ASSERT_EQ(user::MessageBoxes().size(), 1u);
    EXPECT_EQ(user::MessageBoxes()[0].text, "Really quit?");
    // The menu: a bar with a popup; items, separator and state as the script has them.
    HMENU menu = ::LoadMenuA(instance, MAKEINTRESOURCE(IDR_MAINMENU));
    ASSERT_NE(menu, nullptr);
    EXPECT_EQ(::GetMenuItemCount(menu), 2);
    HMENU file = ::GetSubMenu(menu, 0);
    ASSERT_NE(file, nullptr);
    EXPECT_EQ(::GetMenuItemCount(file), 3);
    EXPECT_EQ(::GetMenuItemID(file, 0), UINT(ID_FILE_OPEN));
    char item[64] = {};
    ::GetMenuStringA(file, 0, item, sizeof item, MF_BYPOSITION);
    EXPECT_STREQ(item, "&Open...\tCtrl+O");
    EXPECT_EQ(::GetMenuState(file, 1, MF_BYPOSITION) & MF_SEPARATOR, UINT(MF_SEPARATOR));
    EXPECT_EQ(::GetMenuState(file, ID_FILE_EXIT, MF_BYCOMMAND) & MF_GRAYED, UINT(MF_GRAYED));
    EXPECT_EQ(::GetMenuItemID(menu, 1), UINT(ID_HELP_ABOUT));
    ::DestroyMenu(menu);
    // A dialog from its template: the icon static gets the program's icon, the text its control.
    CDialog about(IDD_ABOUT);
    ASSERT_TRUE(about.Create(IDD_ABOUT));
    char caption[32] = {};
    ::GetWindowTextA(about.m_hWnd, caption, sizeof caption);
    EXPECT_STREQ(caption, "About");
    HWND close = ::GetDlgItem(about.m_hWnd, IDCANCEL);
    ASSERT_NE(close, nullptr);
    ::GetWindowTextA(close, caption, sizeof caption);
    EXPECT_STREQ(caption, "Close");
    RECT r;
    ::GetClientRect(close, &r);
    RECT units{0, 0, 50, 14};
    ::MapDialogRect(about.m_hWnd, &units);
    EXPECT_EQ(r.right, units.right);
    EXPECT_EQ(r.bottom, units.bottom);
    HWND iconStatic = ::GetWindow(about.m_hWnd, GW_CHILD);
    EXPECT_EQ(HICON(::SendMessageA(iconStatic, STM_GETICON, 0, 0)), icon);
    about.DestroyWindow();
}

TEST_F(SkinDialogTest, MissingResourcesFailWithTheWindowsErrors) {
    HINSTANCE instance = AfxGetResourceHandle();
    struct Case {
        const char *what;
        bool (*load)(HINSTANCE);
        DWORD error;
    };
    const Case cases[] = {
        {"icon", [](HINSTANCE i) { return ::LoadIconA(i, MAKEINTRESOURCE(999)) != nullptr; }, ERROR_RESOURCE_NAME_NOT_FOUND},
        {"cursor", [](HINSTANCE i) { return ::LoadCursorA(i, MAKEINTRESOURCE(999)) != nullptr; },
         ERROR_RESOURCE_NAME_NOT_FOUND},
        {"bitmap", [](HINSTANCE i) { return ::LoadBitmapA(i, MAKEINTRESOURCE(999)) != nullptr; },
         ERROR_RESOURCE_NAME_NOT_FOUND},
        {"image", [](HINSTANCE i) { return ::LoadImageA(i, MAKEINTRESOURCE(999), IMAGE_BITMAP, 0, 0, 0) != nullptr; },
         ERROR_RESOURCE_NAME_NOT_FOUND},
        {"menu", [](HINSTANCE i) { return ::LoadMenuA(i, MAKEINTRESOURCE(999)) != nullptr; },
         ERROR_RESOURCE_NAME_NOT_FOUND},
        {"string of a missing block", [](HINSTANCE i) {
             char b[8];
             return ::LoadStringA(i, 5000, b, sizeof b) != 0;
         },
         ERROR_RESOURCE_NAME_NOT_FOUND},
        {"user type", [](HINSTANCE i) { return ::FindResourceA(i, MAKEINTRESOURCE(999), "WAVE") != nullptr; },
         ERROR_RESOURCE_NAME_NOT_FOUND},
        {"unknown type", [](HINSTANCE i) { return ::FindResourceA(i, MAKEINTRESOURCE(IDR_CLICK), "MIDI") != nullptr; },
         ERROR_RESOURCE_TYPE_NOT_FOUND},
        {"module without resources", [](HINSTANCE) {
             return ::FindResourceA(::LoadLibraryA("kernel32.dll"), MAKEINTRESOURCE(1), RT_ICON) != nullptr;
         },
         ERROR_RESOURCE_DATA_NOT_FOUND},
        {"dialog", [](HINSTANCE) {
             CDialog dlg(999);
             return dlg.Create(999) != FALSE;
         },
         ERROR_RESOURCE_NAME_NOT_FOUND},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        ::SetLastError(0);
        EXPECT_FALSE(c.load(instance));
        EXPECT_EQ(::GetLastError(), c.error);
    }
    CString s("kept");
    EXPECT_FALSE(s.LoadString(5000));
    EXPECT_STREQ(s, "kept");
}

TEST_F(SkinDialogTest, TheTaskbarAndItsNotificationAreaAreThereFromTheStart) {
    HWND tray = ::FindWindowA("Shell_TrayWnd", nullptr);
    ASSERT_NE(tray, nullptr);
    EXPECT_NE(::FindWindowExA(tray, nullptr, "TrayNotifyWnd", nullptr), nullptr);
}

TEST_F(SkinDialogTest, SystemModulesAnswerWithThePlatformsFunctions) {
    HMODULE setupapi = ::LoadLibraryA("setupapi.dll");
    ASSERT_NE(setupapi, nullptr);
    EXPECT_EQ(::GetProcAddress(setupapi, "SetupDiGetClassDevsA"), reinterpret_cast<FARPROC>(&SetupDiGetClassDevsA));
    EXPECT_EQ(::GetProcAddress(setupapi, "SetupDiNoSuchCall"), nullptr);
    EXPECT_EQ(::GetLastError(), DWORD(ERROR_PROC_NOT_FOUND));
    EXPECT_EQ(::GetModuleHandleA("SETUPAPI"), setupapi);
    struct Case {
        const char *module;
        const char *function;
    };
    const Case cases[] = {{"kernel32.dll", "IsWow64Process"}, {"Kernel32", "GetProcessHeap"},
                          {"C:\\Windows\\System32\\kernel32.dll", "Process32First"},
                          {"ntdll.dll", "ZwQuerySystemInformation"}, {"user32.dll", "FindWindowA"},
                          {"ole32.dll", "CoCreateInstance"}, {"ole32.dll", "CoCreateInstanceEx"},
                          {"user32.dll", "IsWow64Message"}};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.module);
        HMODULE m = ::LoadLibraryA(c.module);
        ASSERT_NE(m, nullptr);
        EXPECT_NE(::GetProcAddress(m, c.function), nullptr);
        EXPECT_TRUE(::FreeLibrary(m));
    }
    // Bound at run time, as a diagnostic does: a 64-bit program's messages never come from WOW64.
    auto wow64_message = reinterpret_cast<BOOL (*)()>(::GetProcAddress(::GetModuleHandleA("user32"), "IsWow64Message"));
    ASSERT_NE(wow64_message, nullptr);
    EXPECT_FALSE(wow64_message());
    EXPECT_NE(::LoadLibraryA("winmm.dll"), nullptr);
    EXPECT_TRUE(::FreeLibrary(setupapi));
}

}  // namespace
