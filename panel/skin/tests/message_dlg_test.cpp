// The skinned message box in a program of its own: the buttons of each style at their places on
// each board's skin, the result of a click, of Escape, Enter and the close cross, the open-dialog
// list while it is open, the body moved right of the warning icon on the Sorva board, and the
// focus going back to the default button on every repaint.
#include <gtest/gtest.h>

#include <atomic>
#include <filesystem>
#include <map>
#include <string>

#include "board_identification.h"
#include "message_dlg.h"
#include "resource.h"
#include "skin_fixture.h"

namespace {

using skintest::SkinTest;

const char kTitle[] = "VT_MessageDlg_Wnd_Title";
// The program's box template; the probes run as programs of their own names.
const AfxDialogTemplate kMessageTemplate{"", WS_POPUP, 0, 0, 186, 103, {}};
int g_programs = 0;
std::string ProbeName() { return "BoxProbe" + std::to_string(++g_programs) + ".exe"; }
// Sent by the test: the box moves its focus to the Cancel button.
const UINT kFocusCancel = WM_APP + 7;

std::atomic<int> g_focusAfterPaint{0};
std::atomic<int> g_openDialogs{-1};

class CProbeMessageDlg : public CMessageDlg {
public:
    CProbeMessageDlg() : CMessageDlg(NULL) {}

protected:
    LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam) override {
        if (message == kFocusCancel) {
            m_btnCancel.SetFocus();
            return 0;
        }
        LRESULT result = CMessageDlg::WindowProc(message, wParam, lParam);
        if (message == WM_PAINT) {
            g_focusAfterPaint = ::GetDlgCtrlID(::GetFocus());
            g_openDialogs = int(theApp.m_arrOpenDialogs.GetSize());
        }
        return result;
    }
};

class MessageBoxes : public SkinTest {
protected:
    void SetUp() override {
        SkinTest::SetUp();
        theApp.m_pTextMap = new CMapStringToString;
        theApp.m_pTextMap->SetAt("IDS_MESSAGEBOX_DEFAULT_CAPTION", "Brenta Audio");
        theApp.m_pTextMap->SetAt("IDS_MESSAGEBOX_DEFAULT_CONTENT", "Something happened.");
        theApp.m_arrOpenDialogs.RemoveAll();
        AfxRegisterDialogTemplate(IDD_MESSAGE_DLG, kMessageTemplate);
        CxSkinButton::LoadSharedImages();
        g_focusAfterPaint = 0;
        g_openDialogs = -1;
    }
    void TearDown() override {
        EndProgram();
        delete theApp.m_pTextMap;
        theApp.m_pTextMap = nullptr;
        SetPCIDeviceType(kBoardUnknown);
        CxSkinButton::ReleaseSharedImages();
        SkinTest::TearDown();
    }

    // A box a failed test left open is closed before the images it draws go.
    void EndProgram() {
        if (!program_ || WaitForSingleObject(program_, 0) == WAIT_OBJECT_0) return;
        if (HWND box = ::FindWindowA("#32770", kTitle)) ::PostMessageA(box, WM_COMMAND, IDNO, 0);
        RunUntilEnded(program_, 30000);
    }
    // Shows a box made by `setup` in a program; its window once on the desktop.
    HWND Open(std::function<void(CMessageDlg &)> setup) {
        EndProgram();
        program_ = StartProgram(ProbeName(), [setup]() {
            CProbeMessageDlg dlg;
            setup(dlg);
            return int(dlg.DoModal());
        });
        return program_ ? WaitForBox() : nullptr;
    }
    // The box once its initialisation made the close cross, its last control.
    static HWND WaitForBox() {
        HWND box = WaitForWindow("#32770", kTitle);
        for (int waited = 0; box && !(::GetDlgItem(box, IDC_MESSAGE_CLOSE) && ::IsWindowVisible(box)) && waited < 5000;
             waited += 10)
            RunFor(10);
        return box;
    }
    // The program's exit code: the box's result.
    DWORD Result() {
        EXPECT_TRUE(RunUntilEnded(program_, 30000));
        DWORD code = 0;
        GetExitCodeProcess(program_, &code);
        return code;
    }
    static RECT ChildRect(HWND box, int id) {
        RECT r{}, w{};
        ::GetWindowRect(::GetDlgItem(box, id), &r);
        ::GetWindowRect(box, &w);
        return RECT{r.left - w.left, r.top - w.top, r.right - w.left, r.bottom - w.top};
    }

    HANDLE program_ = nullptr;
};

// ---- Buttons per style and skin -----------------------------------------------------------------

struct StyleCase {
    const char *name;
    int board;
    int style;
    // The visible result buttons and the left edges they must have.
    std::map<int, int> lefts;
    int width;  // of every result button
    bool mask;
};

// The box is 400 x 220 in every skin of ours: slots at W/3 and 2W/3.
const StyleCase kStyles[] = {
    {"PlainOk", 101, 0, {{IDOK, 200 - 35}}, 70, false},
    {"PlainOkCancel", 101, 1, {{IDOK, 133 - 35}, {IDCANCEL, 133 - 35 + 133}}, 70, false},
    {"PlainStyleTwoIsOk", 101, 2, {{IDOK, 200 - 35}}, 70, false},
    {"PlainUnknownStyleIsOk", 101, 9, {{IDOK, 200 - 35}}, 70, false},
    {"PlainYesNoCancel", 101, 3, {{IDYES, 100 - 35}, {IDNO, 200 - 35}, {IDCANCEL, 300 - 35}}, 70, false},
    {"PlainYesNo", 101, 4, {{IDYES, 133 - 35}, {IDNO, 133 - 35 + 133}}, 70, false},
    {"PlainRetryCancel", 101, 5, {{IDRETRY, 133 - 35}, {IDCANCEL, 133 - 35 + 133}}, 70, false},
    {"SorvaOkCancel", 109, 1, {{IDOK, 133 - 52}, {IDCANCEL, 133 - 52 + 133}}, 105, true},
    {"SorvaYesNoCancel", 109, 3, {{IDYES, 100 - 52}, {IDNO, 200 - 52}, {IDCANCEL, 300 - 52}}, 105, true},
    {"TruskOk", 105, 0, {{IDOK, 200 - 35}}, 70, true},
    {"TruskRetryCancel", 106, 5, {{IDRETRY, 133 - 35}, {IDCANCEL, 133 - 35 + 133}}, 70, true},
};

class MessageBoxStyles : public MessageBoxes, public ::testing::WithParamInterface<StyleCase> {};

TEST_P(MessageBoxStyles, ShowTheStylesButtonsAtTheirPlaces) {
    const StyleCase &c = GetParam();
    SetPCIDeviceType(c.board);
    const int style = c.style;
    HWND box = Open([style](CMessageDlg &dlg) { dlg.SetButtonStyle(style); });
    ASSERT_NE(box, nullptr);
    user::Screenshot shot = Desktop(std::string("message_dlg_") + c.name + ".png");
    RECT w{};
    ::GetWindowRect(box, &w);
    EXPECT_EQ(w.right - w.left, 400);
    EXPECT_EQ(w.bottom - w.top, 220);
    HRGN shape = CreateRectRgn(0, 0, 0, 0);
    EXPECT_EQ(::GetWindowRgn(box, shape) != ERROR, c.mask) << "a mask shapes the Sorva and Trusk boxes";
    DeleteObject(shape);

    for (int id : {IDOK, IDCANCEL, IDRETRY, IDYES, IDNO}) {
        HWND button = ::GetDlgItem(box, id);
        ASSERT_NE(button, nullptr) << id;
        auto it = c.lefts.find(id);
        EXPECT_EQ(::IsWindowVisible(button) != FALSE, it != c.lefts.end()) << id;
        if (it == c.lefts.end()) continue;
        RECT r = ChildRect(box, id);
        EXPECT_EQ(r.left, it->second) << id;
        EXPECT_EQ(r.right - r.left, c.width) << id;
        EXPECT_EQ(r.top, 220 - 40) << id;
        EXPECT_EQ(r.bottom, 220 - 12) << id;
    }
    // The close cross in every style, at the top right.
    RECT close = ChildRect(box, IDC_MESSAGE_CLOSE);
    EXPECT_TRUE(::IsWindowVisible(::GetDlgItem(box, IDC_MESSAGE_CLOSE)));
    EXPECT_EQ(close.left, 400 - 32);
    EXPECT_EQ(close.right, 400 - 5);
    EXPECT_EQ(close.bottom, 27);

    // A visible button's face differs from the dialog's background under it; the face of the skin
    // buttons is the board's own.
    for (const auto &[id, left] : c.lefts) {
        const int x = w.left + left + c.width / 2, y = w.top + 220 - 26;
        const COLORREF face = shot.Pixel(x, y);
        const COLORREF beside = shot.Pixel(x, w.top + 220 - 46);
        EXPECT_FALSE(skintest::Near(face, beside, 4)) << id << " is drawn";
    }
    ::PostMessageA(box, WM_COMMAND, IDCANCEL, 0);
    EXPECT_EQ(Result(), DWORD(IDCANCEL));
}

INSTANTIATE_TEST_SUITE_P(Styles, MessageBoxStyles, ::testing::ValuesIn(kStyles),
                         [](const auto &info) { return std::string(info.param.name); });

// ---- Results --------------------------------------------------------------------------------------

struct ResultCase {
    const char *name;
    int style;
    int click;  // a button id to click, or 0 for a key
    UINT key;
    DWORD result;
};

const ResultCase kResults[] = {
    {"ClickOk", 1, IDOK, 0, IDOK},
    {"ClickCancel", 1, IDCANCEL, 0, IDCANCEL},
    {"ClickYes", 3, IDYES, 0, IDYES},
    {"ClickNo", 4, IDNO, 0, IDNO},
    {"ClickRetry", 5, IDRETRY, 0, IDRETRY},
    {"ClickCloseCross", 4, IDC_MESSAGE_CLOSE, 0, IDCANCEL},
    {"Escape", 3, 0, VK_ESCAPE, IDCANCEL},
    {"Enter", 1, 0, VK_RETURN, IDOK},
};

class MessageBoxResults : public MessageBoxes, public ::testing::WithParamInterface<ResultCase> {};

TEST_P(MessageBoxResults, DoModalAnswersWhatTheUserChose) {
    const ResultCase &c = GetParam();
    SetPCIDeviceType(101);
    const int style = c.style;
    HWND box = Open([style](CMessageDlg &dlg) { dlg.SetButtonStyle(style); });
    ASSERT_NE(box, nullptr);
    RunFor(20);
    if (c.click) {
        HWND button = ::GetDlgItem(box, c.click);
        RECT r{};
        ::GetClientRect(button, &r);
        user::Click(button, r.right / 2, r.bottom / 2);
    } else {
        user::KeyPress(c.key);
    }
    EXPECT_EQ(Result(), c.result);
    EXPECT_FALSE(::IsWindow(box));
}

INSTANTIATE_TEST_SUITE_P(Results, MessageBoxResults, ::testing::ValuesIn(kResults),
                         [](const auto &info) { return std::string(info.param.name); });

// ---- Open-dialog list, focus, icon, background ---------------------------------------------------

TEST_F(MessageBoxes, JoinsTheOpenDialogListWhileOpenUnlessToldNotTo) {
    for (BOOL registered : {TRUE, FALSE}) {
        SCOPED_TRACE(registered ? "registered" : "not registered");
        g_openDialogs = -1;
        HWND box = Open([registered](CMessageDlg &dlg) { dlg.m_bRegisterOpen = registered; });
        ASSERT_NE(box, nullptr);
        RunFor(20);
        EXPECT_EQ(g_openDialogs.load(), registered ? 1 : 0);
        if (registered) {
            ASSERT_EQ(theApp.m_arrOpenDialogs.GetSize(), 1);
            EXPECT_EQ(static_cast<CDialog *>(theApp.m_arrOpenDialogs[0])->m_hWnd, box);
        }
        user::KeyPress(VK_ESCAPE);
        EXPECT_EQ(Result(), DWORD(IDCANCEL));
        EXPECT_EQ(theApp.m_arrOpenDialogs.GetSize(), 0) << "left the list when it closed";
    }
}

TEST_F(MessageBoxes, EveryRepaintFocusesTheDefaultButton) {
    struct Case {
        int style;
        int focus;
    };
    for (const Case &c : {Case{0, IDOK}, Case{1, IDOK}, Case{3, IDYES}, Case{4, IDYES}, Case{5, IDRETRY}}) {
        SCOPED_TRACE(c.style);
        g_focusAfterPaint = 0;
        const int style = c.style;
        HWND box = Open([style](CMessageDlg &dlg) { dlg.SetButtonStyle(style); });
        ASSERT_NE(box, nullptr);
        RunFor(20);
        EXPECT_EQ(g_focusAfterPaint.load(), c.focus);
        ::SendMessageA(box, kFocusCancel, 0, 0);
        g_focusAfterPaint = 0;
        ::InvalidateRect(box, nullptr, TRUE);
        RunFor(20);
        EXPECT_EQ(g_focusAfterPaint.load(), c.focus) << "back on the default button";
        ::PostMessageA(box, WM_COMMAND, IDCANCEL, 0);
        EXPECT_EQ(Result(), DWORD(IDCANCEL));
    }
}

// The body is drawn in pure green, which our skins do not use: the first column with a green
// pixel in a band of rows is where its first letter is.
const COLORREF kBodyColour = RGB(0, 255, 0);
int FirstTextColumn(const user::Screenshot &shot, int left, int top, int right, int bottom) {
    for (int x = left; x < right; ++x)
        for (int y = top; y < bottom; ++y) {
            const COLORREF p = shot.Pixel(x, y);
            if (skintest::G(p) > 160 && skintest::R(p) < 100 && skintest::B(p) < 100) return x;
        }
    return -1;
}

TEST_F(MessageBoxes, TheSorvaWarningShowsItsIconAndMovesTheText) {
    struct Case {
        const char *name;
        int board;
        bool warning;
        int iconWidth;  // -1: no icon, the text at the body's left edge
    };
    const Case cases[] = {
        {"SorvaWarning", 109, true, 40},
        {"SorvaMessage", 109, false, -1},
        {"PlainWarning", 101, true, -1},
        {"TruskWarning", 105, true, -1},
        // An icon that cannot be read counts as 0 wide: the text still moves by 5 and 20.
        {"SorvaWarningWithoutIcon", 109, true, 0},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        SetPCIDeviceType(c.board);
        if (c.iconWidth == 0) std::filesystem::remove(Host(skintest::kSkinRoot + "SorvaUI\\icon_Warning2.png"));
        const bool warning = c.warning;
        program_ = StartProgram(ProbeName(), [warning]() {
            if (warning) {
                CWarningDlg dlg;
                dlg.SetContent("Power cable unplugged");
                dlg.m_crText = kBodyColour;
                return int(dlg.DoModal());
            }
            CMessageDlg dlg;
            dlg.SetContent("Power cable unplugged");
            dlg.m_crText = kBodyColour;
            return int(dlg.DoModal());
        });
        HWND box = WaitForBox();
        ASSERT_NE(box, nullptr);
        RunFor(20);
        user::Screenshot shot = Desktop(std::string("message_dlg_") + c.name + ".png");
        RECT w{};
        ::GetWindowRect(box, &w);
        const int left = c.board == 109 ? 23 : 25;
        const int text = FirstTextColumn(shot, w.left + left, w.top + 48, w.left + 300, w.top + 100);
        ASSERT_GE(text, 0);
        // The first text row: nothing of the body above 48 + 20 when it moved down.
        const int above = FirstTextColumn(shot, w.left + left, w.top + 48, w.left + 300, w.top + 48 + 20);
        if (c.iconWidth >= 0) {
            EXPECT_GE(text - w.left, left + c.iconWidth + 5) << "text right of the icon";
            EXPECT_LT(text - w.left, left + c.iconWidth + 5 + 8);
            EXPECT_EQ(above, -1) << "and 20 pixels down";
        } else {
            EXPECT_LT(text - w.left, left + 8) << "text at the body's left edge";
            EXPECT_GE(above, 0);
        }
        if (c.iconWidth > 0) {
            EXPECT_FALSE(skintest::Near(shot.Pixel(w.left + left + 20, w.top + 48 + 20),
                                        shot.Pixel(w.left + left + 20, w.top + 48 + 60), 8))
                << "the icon is drawn";
        }
        ::PostMessageA(box, WM_COMMAND, IDOK, 0);
        EXPECT_EQ(Result(), DWORD(IDOK));
    }
}

TEST_F(MessageBoxes, IsDraggedByAnyPointButItsButtons) {
    HWND box = Open([](CMessageDlg &dlg) { dlg.SetButtonStyle(1); });
    ASSERT_NE(box, nullptr);
    RunFor(20);
    RECT before{}, after{};
    ::GetWindowRect(box, &before);
    user::Drag(box, POINT{200, 100}, POINT{260, 140});
    RunFor(20);
    ::GetWindowRect(box, &after);
    EXPECT_EQ(after.left - before.left, 60);
    EXPECT_EQ(after.top - before.top, 40);
    EXPECT_TRUE(::IsWindow(box)) << "a drag ends nothing";
    user::KeyPress(VK_RETURN);
    EXPECT_EQ(Result(), DWORD(IDOK));
}

TEST_F(MessageBoxes, ABackgroundOfTheCallersDropsTheSorvaLayoutButKeepsTheTruskMask) {
    struct Case {
        const char *name;
        int board;
        bool mask;
        int buttonWidth;
    };
    for (const Case &c : {Case{"Sorva", 109, false, 70}, Case{"Trusk", 105, true, 70}, Case{"Plain", 101, false, 70}}) {
        SCOPED_TRACE(c.name);
        SetPCIDeviceType(c.board);
        HWND box = Open([](CMessageDlg &dlg) {
            dlg.SetButtonStyle(1);
            dlg.SetBackground(theApp.m_strSkinRoot + "Common\\Dialog3.jpg");
        });
        ASSERT_NE(box, nullptr);
        Desktop(std::string("message_dlg_background_") + c.name + ".png");
        HRGN shape = CreateRectRgn(0, 0, 0, 0);
        EXPECT_EQ(::GetWindowRgn(box, shape) != ERROR, c.mask);
        DeleteObject(shape);
        RECT ok = ChildRect(box, IDOK);
        EXPECT_EQ(ok.right - ok.left, c.buttonWidth);
        ::PostMessageA(box, WM_COMMAND, IDNO, 0);
        EXPECT_EQ(Result(), DWORD(IDNO));
    }
}

}  // namespace
