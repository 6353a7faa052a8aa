// The flat combo box in a window of a program of its own: drawn flat, raised under the pointer or
// with the focus and flat again 10 ms after the pointer left; a light arrow button when disabled;
// its list opens over the controls below it and is chosen from by click and keys; typing changes
// nothing; Delete removes an entry after the user's yes, with its parameter file, and never a
// file outside the program's data folder.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "flat_combo_box.h"
#include "skin_fixture.h"

namespace {

using skintest::SkinTest;

const char kHostTitle[] = "ComboHost";
const int kComboX = 20, kComboY = 20, kComboW = 150;
const UINT kComboId = 300;
const char kDataFolder[] = "C:\\Users\\User\\AppData\\Roaming\\";
const char kParamFolder[] = "C:\\Users\\User\\AppData\\Roaming\\Vantrel\\Brenta Audio\\";
const COLORREF kFace = RGB(100, 100, 100);

int g_programs = 0;

// The test's way to end the program.
const UINT kEndProgram = WM_APP + 3;

class CComboHost : public CWnd {
public:
    CCJFlatComboBox combo;
    CButton below;
    CString style;

protected:
    LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam) override {
        if (message == kEndProgram) {
            DestroyWindow();
            return 0;
        }
        return CWnd::WindowProc(message, wParam, lParam);
    }
};

class FlatComboBoxes : public SkinTest {
protected:
    void SetUp() override {
        SkinTest::SetUp();
        theApp.m_pTextMap = new CMapStringToString;
        theApp.m_pTextMap->SetAt("IDS_APPMODE_DELETE_PROMPT", "Delete this preset?");
        theApp.m_strDataFolder = kDataFolder;
        theApp.m_strMakerWord = "Vantrel";
        theApp.m_strProductTitle = "Brenta Audio";
    }
    void TearDown() override {
        if (host_) {
            ::PostMessageA(host_, kEndProgram, 0, 0);
            EXPECT_TRUE(RunUntilEnded(program_, 30000));
        }
        delete theApp.m_pTextMap;
        theApp.m_pTextMap = nullptr;
        SkinTest::TearDown();
    }

    // A window at (100, 100) with the box (of that style) and a button under it; the box holds
    // the entries given, the first selected.
    void Start(DWORD comboStyle, std::vector<std::string> entries, bool enabled = true) {
        program_ = StartProgram("ComboProbe" + std::to_string(++g_programs) + ".exe", [comboStyle, entries, enabled]() {
            CComboHost host;
            LPCTSTR cls = AfxRegisterWndClass(0, ::LoadCursorA(nullptr, IDC_ARROW),
                                              HBRUSH(::GetStockObject(WHITE_BRUSH)));
            if (!host.CreateEx(0, cls, kHostTitle, WS_POPUP | WS_VISIBLE, 100, 100, 260, 200, nullptr, nullptr))
                return 1;
            host.combo.Create(WS_CHILD | WS_VISIBLE | WS_VSCROLL | comboStyle,
                              CRect(kComboX, kComboY, kComboX + kComboW, kComboY + 150), &host, kComboId);
            for (const std::string &e : entries) host.combo.AddString(e.c_str());
            host.combo.SetCurSel(0);
            host.combo.EnableWindow(enabled);
            host.below.Create("Covered", WS_CHILD | WS_VISIBLE | BS_PUSHBUTTON,
                              CRect(kComboX, kComboY + 40, kComboX + kComboW, kComboY + 90), &host, 301);
            MSG msg;
            while (::IsWindow(host.m_hWnd) && ::GetMessageA(&msg, nullptr, 0, 0) > 0) {
                if (!AfxGetApp()->PreTranslateMessage(&msg)) {
                    ::TranslateMessage(&msg);
                    ::DispatchMessageA(&msg);
                }
            }
            return 0;
        });
        ASSERT_NE(program_, nullptr);
        host_ = WaitForWindow(nullptr, kHostTitle);
        ASSERT_NE(host_, nullptr);
        // The window shows before its controls are made.
        for (int waited = 0; !::GetDlgItem(host_, 301) && waited < 2000; waited += 10) RunFor(10);
        combo_ = ::GetDlgItem(host_, kComboId);
        ASSERT_NE(combo_, nullptr);
        RunFor(20);
    }
    RECT ComboScreenRect() const {
        RECT r{};
        ::GetWindowRect(combo_, &r);
        return r;
    }
    int Selection() const { return int(::SendMessageA(combo_, CB_GETCURSEL, 0, 0)); }
    int Count() const { return int(::SendMessageA(combo_, CB_GETCOUNT, 0, 0)); }
    void PressDeleteOn(int index) {
        ::SendMessageA(combo_, CB_SETCURSEL, WPARAM(index), 0);
        ::SetForegroundWindow(host_);
        user::Click(combo_, 10, 5);  // focus; the list opens
        user::KeyPress(VK_ESCAPE);    // and closes
        ::SendMessageA(combo_, CB_SETCURSEL, WPARAM(index), 0);
        user::KeyPress(VK_DELETE);
        RunFor(20);
    }

    HANDLE program_ = nullptr;
    HWND host_ = nullptr;
    HWND combo_ = nullptr;
};

// The outer frame's top-left and bottom-right pixels.
struct FramePixels {
    COLORREF topLeft, bottomRight;
};
FramePixels Frame(const user::Screenshot &shot, RECT r) {
    return FramePixels{shot.Pixel(r.left, r.top), shot.Pixel(r.right - 1, r.bottom - 1)};
}

TEST_F(FlatComboBoxes, FlatThenRaisedUnderThePointerAndFlatAgain10msAfterItLeft) {
    Start(CBS_DROPDOWNLIST, {"Studio", "Hall", "Arena"});
    const RECT r = ComboScreenRect();
    const COLORREF shadow = GetSysColor(COLOR_BTNSHADOW), highlight = GetSysColor(COLOR_BTNHIGHLIGHT);
    ASSERT_NE(shadow, kFace);

    FramePixels flat = Frame(Desktop("flat_combo_flat.png"), r);
    EXPECT_EQ(flat.topLeft, kFace);
    EXPECT_EQ(flat.bottomRight, kFace);

    user::MoveMouse(combo_, 30, 5);
    FramePixels raised = Frame(Desktop("flat_combo_raised.png"), r);
    EXPECT_EQ(raised.topLeft, shadow);
    EXPECT_EQ(raised.bottomRight, highlight);

    user::MoveMouseScreen(POINT{600, 500});
    RunFor(10);
    FramePixels left = Frame(Desktop("flat_combo_left.png"), r);
    EXPECT_EQ(left.topLeft, kFace) << "flat within 10 ms of the pointer leaving";
    EXPECT_EQ(left.bottomRight, kFace);
}

TEST_F(FlatComboBoxes, TheFocusKeepsItRaised) {
    Start(CBS_DROPDOWNLIST, {"Studio", "Hall"});
    const RECT r = ComboScreenRect();
    ::SetForegroundWindow(host_);
    user::Click(combo_, 30, 5);
    user::KeyPress(VK_ESCAPE);
    user::MoveMouseScreen(POINT{600, 500});
    RunFor(50);
    FramePixels focused = Frame(Desktop("flat_combo_focused.png"), r);
    EXPECT_EQ(focused.topLeft, GetSysColor(COLOR_BTNSHADOW));
    EXPECT_EQ(focused.bottomRight, GetSysColor(COLOR_BTNHIGHLIGHT));
}

TEST_F(FlatComboBoxes, TheArrowButtonByState) {
    struct Case {
        const char *name;
        bool enabled;
        COLORREF button, arrow;
    };
    for (const Case &c : {Case{"Enabled", true, RGB(100, 100, 100), RGB(50, 50, 50)},
                          Case{"Disabled", false, RGB(200, 200, 200), RGB(120, 120, 120)}}) {
        SCOPED_TRACE(c.name);
        Start(CBS_DROPDOWNLIST, {"Studio"}, c.enabled);
        user::Screenshot shot = Desktop(std::string("flat_combo_arrow_") + c.name + ".png");
        RECT client{};
        ::GetClientRect(combo_, &client);
        const RECT r = ComboScreenRect();
        // The arrow button: the client shrunk by one, its left edge at right - arrow width.
        const int arrowW = GetSystemMetrics(SM_CXHTHUMB);
        const int L = r.left + client.right - 1 - arrowW, T = r.top + 1, B = r.top + client.bottom - 1;
        const int W = arrowW, H = B - T, M = (T + B) / 2;
        EXPECT_EQ(shot.Pixel(L + 1, T + 3), c.button) << "button face near its corner";
        // The triangle's middle, a little below its top edge.
        EXPECT_EQ(shot.Pixel(L + W / 2 - 1, M), c.arrow);
        (void)H;
        ::PostMessageA(host_, kEndProgram, 0, 0);
        EXPECT_TRUE(RunUntilEnded(program_, 30000));
        host_ = nullptr;
    }
}

TEST_F(FlatComboBoxes, TheListOpensOverTheControlsBelowAndTakesAClickOrKeys) {
    Start(CBS_DROPDOWNLIST, {"Studio", "Hall", "Arena", "Cathedral"});
    const COLORREF covered = Desktop("flat_combo_closed.png").Pixel(100 + kComboX + 60, 100 + kComboY + 60);
    ::SetForegroundWindow(host_);
    user::Click(combo_, 30, 5);
    EXPECT_TRUE(::SendMessageA(combo_, CB_GETDROPPEDSTATE, 0, 0));
    user::Screenshot open = Desktop("flat_combo_open.png");
    HWND list = ::FindWindowA("ComboLBox", nullptr);
    ASSERT_NE(list, nullptr);
    RECT lr{};
    ::GetWindowRect(list, &lr);
    EXPECT_LE(lr.top, 100 + kComboY + 40) << "the list reaches over the button below";
    EXPECT_GE(lr.bottom, 100 + kComboY + 60);
    EXPECT_NE(open.Pixel(100 + kComboX + 60, 100 + kComboY + 60), covered);

    // A click on the third entry picks it and closes the list.
    const int itemHeight = int(::SendMessageA(combo_, CB_GETITEMHEIGHT, 0, 0));
    user::Click(list, 20, itemHeight * 2 + itemHeight / 2);
    EXPECT_EQ(Selection(), 2);
    EXPECT_FALSE(::SendMessageA(combo_, CB_GETDROPPEDSTATE, 0, 0));

    // Keys move the selection.
    user::KeyPress(VK_DOWN);
    EXPECT_EQ(Selection(), 3);
    user::KeyPress(VK_UP);
    user::KeyPress(VK_UP);
    EXPECT_EQ(Selection(), 1);
}

TEST_F(FlatComboBoxes, TypingChangesNothing) {
    Start(CBS_DROPDOWN, {"Studio", "Hall"});
    ::SetForegroundWindow(host_);
    user::Click(combo_, 30, 5);
    user::KeyPress(VK_ESCAPE);
    char before[64] = {0};
    ::GetWindowTextA(combo_, before, sizeof before);
    user::TypeText("Hx");
    RunFor(20);
    char after[64] = {0};
    ::GetWindowTextA(combo_, after, sizeof after);
    EXPECT_STREQ(after, before);
    EXPECT_EQ(Selection(), 0);
}

TEST_F(FlatComboBoxes, DeleteRemovesTheEntryAndItsFileAfterYes) {
    WriteFile(std::string(kParamFolder) + "PARAMS_Party.DAT", "party");
    WriteFile(std::string(kParamFolder) + "PARAMS_Night.DAT", "night");
    Start(CBS_DROPDOWNLIST, {"Default", "Party", "Night"});

    // The first entry, or none selected: no question, nothing removed.
    PressDeleteOn(0);
    ::SendMessageA(combo_, CB_SETCURSEL, WPARAM(-1), 0);
    user::KeyPress(VK_DELETE);
    RunFor(20);
    EXPECT_TRUE(user::MessageBoxes().empty());
    EXPECT_EQ(Count(), 3);

    // No keeps both.
    user::ScriptMessageBoxAnswers({IDNO});
    PressDeleteOn(2);
    ASSERT_EQ(user::MessageBoxes().size(), 1u);
    EXPECT_EQ(user::MessageBoxes()[0].text, "Delete this preset?");
    EXPECT_EQ(user::MessageBoxes()[0].type & 0xF, UINT(MB_YESNO));
    EXPECT_EQ(Count(), 3);
    EXPECT_TRUE(std::filesystem::exists(Host(std::string(kParamFolder) + "PARAMS_Night.DAT")));

    // Yes removes the entry and its file, and no other.
    user::ScriptMessageBoxAnswers({IDYES});
    PressDeleteOn(1);
    EXPECT_EQ(Count(), 2);
    char text[64] = {0};
    ::SendMessageA(combo_, CB_GETLBTEXT, 1, LPARAM(text));
    EXPECT_STREQ(text, "Night");
    EXPECT_FALSE(std::filesystem::exists(Host(std::string(kParamFolder) + "PARAMS_Party.DAT")));
    EXPECT_TRUE(std::filesystem::exists(Host(std::string(kParamFolder) + "PARAMS_Night.DAT")));

    // A missing file: the entry goes all the same.
    std::filesystem::remove(Host(std::string(kParamFolder) + "PARAMS_Night.DAT"));
    user::ScriptMessageBoxAnswers({IDYES});
    PressDeleteOn(1);
    EXPECT_EQ(Count(), 1);
}

TEST_F(FlatComboBoxes, AnEntryNamingAPathElsewhereNeverDeletesThatFile) {
    // Each would name a file outside the parameter folder.
    const std::string victims[] = {"C:\\Users\\User\\AppData\\PARAMS_x.DAT", "C:\\Users\\User\\AppData\\Roaming\\"
                                                                               "Vantrel\\PARAMS_y.DAT",
                                   "C:\\Users\\User\\AppData\\Roaming\\Vantrel\\Brenta Audio\\Sub\\PARAMS_z.DAT"};
    for (const std::string &v : victims) WriteFile(v, "keep");
    Start(CBS_DROPDOWNLIST, {"Default", "..\\..\\..\\x", "..\\y", "Sub/z", "C:x", "..x"});
    WriteFile(std::string(kParamFolder) + "PARAMS_..x.DAT", "dots");
    for (int i = 0; i < 5; ++i) {
        user::ScriptMessageBoxAnswers({IDYES});
        PressDeleteOn(1);
    }
    EXPECT_EQ(Count(), 1) << "the entries leave the list";
    for (const std::string &v : victims) EXPECT_TRUE(std::filesystem::exists(Host(v))) << v;
    EXPECT_TRUE(std::filesystem::exists(Host(std::string(kParamFolder) + "PARAMS_..x.DAT")));

    CString path;
    EXPECT_TRUE(AppModeParamFileOfEntry("Party", &path));
    EXPECT_STREQ(path, (std::string(kParamFolder) + "PARAMS_Party.DAT").c_str());
    for (const char *bad : {"..\\..\\..\\x", "a\\b", "a/b", "C:x", "..", ""})
        EXPECT_FALSE(AppModeParamFileOfEntry(bad, &path)) << bad;
}

}  // namespace
