// Docked panels: the first placement leaves the main window alone, a dragged panel drags the main
// window, the panel follows the main window, Esc goes to the main window, and a double click on a
// panel's frame does nothing. The windows live in a program of their own, with its message loop.
#include <gtest/gtest.h>

#include <atomic>

#include "active_panel.h"
#include "skin_fixture.h"

namespace {

using skintest::BmpBytes;
using skintest::SkinTest;

const UINT kMainTemplate = 7110, kPanelTemplate = 7111;
// Registered by reference: the templates live as long as the tests.
const AfxDialogTemplate kMainDialog{"Main", WS_POPUP, 0, 0, 50, 50, {}};
const AfxDialogTemplate kPanelDialog{"Panel", WS_POPUP, 0, 0, 50, 50, {}};
const char kMainSkin[] = "C:\\Images\\main.bmp";
const char kPanelSkin[] = "C:\\Images\\panel.bmp";

std::atomic<int> g_mainCancels{0};
std::atomic<int> g_mainDoubleClicks{0};
std::atomic<int> g_panelDoubleClicks{0};

class CTestPanel;

class CTestMain : public CSkinDialog {
public:
    CTestMain() : CSkinDialog(kMainTemplate, nullptr) {}
    CTestPanel *panel = nullptr;

protected:
    BOOL OnInitDialog() override {
        CSkinDialog::OnInitDialog();
        SetSkin(kMainSkin, "");
        return TRUE;
    }
    void OnCancel() override { ++g_mainCancels; }
    LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam) override;
};

// Docks at the main window's right edge, tops aligned.
class CTestPanel : public CActivePanel {
public:
    explicit CTestPanel(CWnd *pMain) : CActivePanel(kPanelTemplate, pMain), m_pMain(pMain) {}
    void FollowParent(int, int top, int right, int) override {
        SetWindowPos(nullptr, right, top, 0, 0, SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
    }
    void MoveParentTo(const RECT *pRect) override {
        CRect main;
        m_pMain->GetWindowRect(&main);
        m_pMain->SetWindowPos(nullptr, pRect->left - main.Width(), pRect->top, 0, 0,
                              SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
    }

protected:
    BOOL OnInitDialog() override {
        CActivePanel::OnInitDialog();
        SetSkin(kPanelSkin, "");
        return TRUE;
    }
    LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam) override {
        if (message == WM_NCLBUTTONDBLCLK) ++g_panelDoubleClicks;
        return CActivePanel::WindowProc(message, wParam, lParam);
    }

private:
    CWnd *m_pMain;
};

// The test's way to end the program: the main window's Esc is taken by the panels' test.
const UINT kEndProgram = WM_APP + 1;

LRESULT CTestMain::WindowProc(UINT message, WPARAM wParam, LPARAM lParam) {
    if (message == kEndProgram) {
        DestroyWindow();
        return 0;
    }
    if (message == WM_NCLBUTTONDBLCLK) ++g_mainDoubleClicks;
    LRESULT result = CSkinDialog::WindowProc(message, wParam, lParam);
    // The main window asks its panels to follow it.
    if (message == WM_MOVE && panel && ::IsWindow(panel->m_hWnd)) {
        CRect r;
        GetWindowRect(&r);
        panel->FollowParent(r.left, r.top, r.right, r.bottom);
    }
    return result;
}

class DockedPanels : public SkinTest {
protected:
    void SetUp() override {
        SkinTest::SetUp();
        AfxRegisterDialogTemplate(kMainTemplate, kMainDialog);
        AfxRegisterDialogTemplate(kPanelTemplate, kPanelDialog);
        WriteFile(kMainSkin, BmpBytes(200, 120, [](int x, int y) { return RGB(30 + x / 2, 40, 50 + y); }));
        WriteFile(kPanelSkin, BmpBytes(60, 120, [](int, int y) { return RGB(200, 90, y); }));
        g_mainCancels = 0;
        g_mainDoubleClicks = 0;
        g_panelDoubleClicks = 0;
        SkinFirstMoveFlag = TRUE;  // the program starts
        program_ = StartProgram("PanelProbe.exe", []() {
            CTestMain main;
            if (!main.Create(kMainTemplate)) return 1;
            main.SetWindowPos(nullptr, 200, 150, 0, 0, SWP_NOSIZE | SWP_NOZORDER);
            main.ShowWindow(SW_SHOW);
            CTestPanel panel(&main);
            if (!panel.Create(kPanelTemplate, &main)) return 1;
            panel.ShowWindow(SW_SHOW);
            main.panel = &panel;
            MSG msg;
            while (::IsWindow(main.m_hWnd) && ::GetMessageA(&msg, nullptr, 0, 0) > 0) {
                if (!AfxGetApp()->PreTranslateMessage(&msg)) {
                    ::TranslateMessage(&msg);
                    ::DispatchMessageA(&msg);
                }
            }
            main.panel = nullptr;
            if (::IsWindow(panel.m_hWnd)) panel.DestroyWindow();
            return 0;
        });
        ASSERT_NE(program_, nullptr);
        panel_ = WaitForWindow("#32770", "Panel");
        main_ = WaitForWindow("#32770", "Main");
        ASSERT_NE(panel_, nullptr);
        ASSERT_NE(main_, nullptr);
        RunFor(20);
    }
    void TearDown() override {
        if (main_ && ::IsWindow(main_)) ::PostMessageA(main_, kEndProgram, 0, 0);
        if (program_) {
            EXPECT_TRUE(RunUntilEnded(program_));
        }
        SkinTest::TearDown();
    }
    static RECT Rect(HWND hwnd) {
        RECT r;
        ::GetWindowRect(hwnd, &r);
        return r;
    }

    HANDLE program_ = nullptr;
    HWND main_ = nullptr;
    HWND panel_ = nullptr;
};

TEST_F(DockedPanels, TheFirstPlacementLeavesTheMainWindowAndDragsMoveBoth) {
    // The panel was placed where its template puts it, far from the main window.
    RECT main = Rect(main_), panel = Rect(panel_);
    EXPECT_EQ(main.left, 200) << "the panel's first placement did not move the main window";
    EXPECT_EQ(main.top, 150);
    EXPECT_NE(panel.left, main.right);
    EXPECT_FALSE(SkinFirstMoveFlag);
    const int startX = panel.left, startY = panel.top;
    Desktop("docked_first_placement.png");

    // The user drags the panel: the main window comes along to its left.
    user::Drag(panel_, POINT{20, 20}, POINT{280, 60});
    RunFor(20);
    panel = Rect(panel_);
    main = Rect(main_);
    EXPECT_EQ(panel.left, startX + 260);
    EXPECT_EQ(panel.top, startY + 40);
    EXPECT_EQ(main.right, panel.left);
    EXPECT_EQ(main.top, panel.top);
    Desktop("docked_panel_dragged.png");

    // The user drags the main window: the panel follows to its right edge.
    user::Drag(main_, POINT{50, 50}, POINT{150, 110});
    RunFor(20);
    main = Rect(main_);
    panel = Rect(panel_);
    EXPECT_EQ(main.left, startX + 260 - 200 + 100);
    EXPECT_EQ(main.top, startY + 40 + 60);
    EXPECT_EQ(panel.left, main.right);
    EXPECT_EQ(panel.top, main.top);
    user::Screenshot shot = Desktop("docked_main_dragged.png");
    EXPECT_EQ(shot.Pixel(panel.left + 10, panel.top + 10), RGB(200, 90, 10)) << "the panel's face is where it went";
}

TEST_F(DockedPanels, EscapeGoesToTheMainWindowAndTheFramesDoubleClickIsSwallowed) {
    user::Click(panel_, 30, 30);
    RunFor(20);
    user::KeyPress(VK_ESCAPE);
    RunFor(20);
    EXPECT_EQ(g_mainCancels.load(), 1) << "IDCANCEL sent to the main window";
    EXPECT_TRUE(::IsWindowVisible(panel_)) << "the panel stays open";

    ::PostMessageA(panel_, WM_NCLBUTTONDBLCLK, HTCAPTION, MAKELPARAM(10, 10));
    ::PostMessageA(main_, WM_NCLBUTTONDBLCLK, HTCAPTION, MAKELPARAM(10, 10));
    RunFor(20);
    EXPECT_EQ(g_panelDoubleClicks.load(), 0) << "never reaches the panel";
    EXPECT_EQ(g_mainDoubleClicks.load(), 1) << "another dialog gets it";
}

}  // namespace
