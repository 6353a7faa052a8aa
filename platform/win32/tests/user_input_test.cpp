#include <algorithm>

#include "user_fixture.h"

namespace {

using UserInputTest = UserTest;

TEST_F(UserInputTest, ClickOnAButtonReachesItsParentAsBnClicked) {
    HWND parent = TopWindow(100, 100, 300, 200);
    HWND button = CreateWindowExA(0, "Button", "OK", WS_CHILD | WS_VISIBLE | BS_PUSHBUTTON, 10, 10, 80, 24, parent,
                                  HMENU(1001), nullptr, nullptr);
    ASSERT_NE(button, nullptr);
    user::RunUntilIdle();

    user::Click(button, 40, 12);
    auto commands = Messages(parent, WM_COMMAND);
    ASSERT_EQ(commands.size(), 1u);
    EXPECT_EQ(commands[0].wparam, MAKEWPARAM(1001, BN_CLICKED));
    EXPECT_EQ(HWND(commands[0].lparam), button);
    EXPECT_EQ(GetFocus(), button);

    // Pressed on the button but released outside it: no click, and the capture is gone.
    user::ButtonDown(button, 40, 12);
    EXPECT_EQ(GetCapture(), button);
    EXPECT_TRUE(SendMessageA(button, BM_GETSTATE, 0, 0) & BST_PUSHED);
    user::MoveMouse(button, 200, 150);
    user::ButtonUp(button, 200, 150);
    EXPECT_EQ(GetCapture(), nullptr);
    EXPECT_EQ(Messages(parent, WM_COMMAND).size(), 1u);

    // A disabled button takes no clicks.
    EnableWindow(button, FALSE);
    user::Click(button, 40, 12);
    EXPECT_EQ(Messages(parent, WM_COMMAND).size(), 1u);
}

TEST_F(UserInputTest, CheckBoxesAndRadioGroupsToggleAsTheUserClicks) {
    HWND parent = TopWindow(0, 0, 300, 200);
    auto make = [&](const char *text, DWORD style, int id, int y) {
        return CreateWindowExA(0, "Button", text, WS_CHILD | WS_VISIBLE | style, 10, y, 120, 20, parent, HMENU(intptr_t(id)),
                               nullptr, nullptr);
    };
    HWND check = make("Mute", BS_AUTOCHECKBOX | WS_GROUP, 10, 10);
    HWND r1 = make("Stereo", BS_AUTORADIOBUTTON | WS_GROUP, 11, 40);
    HWND r2 = make("Quad", BS_AUTORADIOBUTTON, 12, 70);
    HWND r3 = make("5.1", BS_AUTORADIOBUTTON, 13, 100);
    HWND after = make("Other group", BS_AUTORADIOBUTTON | WS_GROUP, 14, 130);
    SendMessageA(after, BM_SETCHECK, BST_CHECKED, 0);
    user::RunUntilIdle();

    user::Click(check, 5, 5);
    EXPECT_EQ(IsDlgButtonChecked(parent, 10), UINT(BST_CHECKED));
    user::Click(check, 5, 5);
    EXPECT_EQ(IsDlgButtonChecked(parent, 10), UINT(BST_UNCHECKED));

    user::Click(r1, 5, 5);
    user::Click(r3, 5, 5);
    EXPECT_EQ(SendMessageA(r1, BM_GETCHECK, 0, 0), BST_UNCHECKED);
    EXPECT_EQ(SendMessageA(r2, BM_GETCHECK, 0, 0), BST_UNCHECKED);
    EXPECT_EQ(SendMessageA(r3, BM_GETCHECK, 0, 0), BST_CHECKED);
    EXPECT_EQ(SendMessageA(after, BM_GETCHECK, 0, 0), BST_CHECKED);  // another group
    EXPECT_EQ(GetNextDlgGroupItem(parent, r3, FALSE), r1);
    EXPECT_EQ(GetNextDlgGroupItem(parent, r1, TRUE), r3);
    EXPECT_EQ(Messages(parent, WM_COMMAND).size(), 4u);
}

TEST_F(UserInputTest, OwnerDrawnButtonIsDrawnByItsParentWithItsPressedState) {
    HWND parent = TopWindow(0, 0, 200, 100);
    HWND button = CreateWindowExA(0, "Button", "", WS_CHILD | WS_VISIBLE | BS_OWNERDRAW, 10, 10, 50, 30, parent,
                                  HMENU(2380), nullptr, nullptr);
    user::RunUntilIdle();
    ASSERT_FALSE(Messages(parent, WM_DRAWITEM).empty());
    user::ButtonDown(button, 5, 5);
    user::RunUntilIdle();
    auto draws = Messages(parent, WM_DRAWITEM);
    ASSERT_GE(draws.size(), 2u);
    // The DRAWITEMSTRUCT lives only during the send; what it said is checked by the state query.
    EXPECT_EQ(draws.back().wparam, 2380u);
    EXPECT_TRUE(SendMessageA(button, BM_GETSTATE, 0, 0) & BST_PUSHED);
    user::ButtonUp(button, 5, 5);
    EXPECT_EQ(Messages(parent, WM_COMMAND).size(), 1u);
}

TEST_F(UserInputTest, DragDeliversDownMovesWithCaptureAndUpInOrder) {
    HWND below = TopWindow(0, 0, 600, 600);
    HWND hwnd = TopWindow(100, 100, 100, 100);
    user::RunUntilIdle();
    {
        std::lock_guard<std::mutex> g(LogLock());
        Log().clear();
    }
    user::Drag(hwnd, POINT{10, 10}, POINT{250, 130}, 4);

    std::vector<Logged> seen;
    {
        std::lock_guard<std::mutex> g(LogLock());
        for (auto &l : Log())
            if (l.message >= WM_MOUSEFIRST && l.message <= WM_MOUSELAST) seen.push_back(l);
    }
    std::vector<UINT> order;
    for (auto &l : seen) order.push_back(l.message);
    // The press is preceded by the move to it; the moves outside the window still reach it.
    std::vector<UINT> expected{WM_MOUSEMOVE, WM_LBUTTONDOWN, WM_MOUSEMOVE, WM_MOUSEMOVE,
                               WM_MOUSEMOVE, WM_MOUSEMOVE, WM_LBUTTONUP};
    EXPECT_EQ(order, expected);
    for (auto &l : seen) EXPECT_EQ(l.hwnd, hwnd);
    EXPECT_EQ(GET_X_LPARAM(seen.back().lparam), 250);  // client coordinates, beyond the window
    EXPECT_EQ(GET_Y_LPARAM(seen.back().lparam), 130);
    EXPECT_TRUE(seen[3].wparam & MK_LBUTTON);
    EXPECT_FALSE(seen.back().wparam & MK_LBUTTON);

    // Without the capture the same move lands on the window below.
    user::MoveMouse(hwnd, 250, 130);
    EXPECT_EQ(Messages(below, WM_MOUSEMOVE).size(), 1u);
    EXPECT_EQ(GET_X_LPARAM(Messages(below, WM_MOUSEMOVE)[0].lparam), 350);
}

TEST_F(UserInputTest, TrackedMouseLeavingAWindowGetsMouseLeave) {
    HWND a = TopWindow(0, 0, 100, 100);
    HWND b = TopWindow(100, 0, 100, 100);
    user::RunUntilIdle();
    user::MoveMouse(a, 50, 50);
    TRACKMOUSEEVENT tme{sizeof tme, TME_LEAVE, a, 0};
    ASSERT_TRUE(TrackMouseEvent(&tme));
    user::MoveMouse(a, 60, 50);
    EXPECT_TRUE(Messages(a, WM_MOUSELEAVE).empty());
    user::MoveMouse(b, 10, 10);
    EXPECT_EQ(Messages(a, WM_MOUSELEAVE).size(), 1u);
    // One leave per request, and none after a cancel.
    user::MoveMouse(a, 50, 50);
    ASSERT_TRUE(TrackMouseEvent(&tme));
    tme.dwFlags = TME_LEAVE | TME_CANCEL;
    ASSERT_TRUE(TrackMouseEvent(&tme));
    user::MoveMouse(b, 10, 10);
    EXPECT_EQ(Messages(a, WM_MOUSELEAVE).size(), 1u);
}

TEST_F(UserInputTest, KeysReachTheFocusWindowAndTranslateToCharacters) {
    HWND hwnd = TopWindow(0, 0, 100, 100);
    user::RunUntilIdle();
    SetForegroundWindow(hwnd);
    SetFocus(hwnd);
    user::TypeText("Ab1.");
    std::string typed;
    for (auto &l : Messages(hwnd, WM_CHAR)) typed += char(l.wparam);
    EXPECT_EQ(typed, "Ab1.");
    EXPECT_EQ(GetKeyState(VK_SHIFT) & 0x8000, 0);
}

TEST_F(UserInputTest, RegionShapedWindowIsHitAndDrawnOnlyInsideItsRegion) {
    HWND back = TopWindow(0, 0, 400, 400, RGB(0, 0, 255));
    HWND shaped = TopWindow(100, 100, 100, 100, RGB(255, 0, 0));
    // An L: the left half and the bottom half of the window.
    HRGN left = CreateRectRgn(0, 0, 50, 100);
    HRGN bottom = CreateRectRgn(0, 50, 100, 100);
    CombineRgn(left, left, bottom, RGN_OR);
    DeleteObject(bottom);
    ASSERT_EQ(SetWindowRgn(shaped, left, TRUE), 1);
    user::RunUntilIdle();

    struct Case {
        POINT screen;
        HWND hit;
        COLORREF color;
    } cases[] = {
        {{110, 110}, shaped, RGB(255, 0, 0)},  // top-left: inside
        {{190, 110}, back, RGB(0, 0, 255)},    // top-right: cut away
        {{190, 190}, shaped, RGB(255, 0, 0)},  // bottom-right: inside
        {{149, 149}, shaped, RGB(255, 0, 0)},
        {{150, 149}, back, RGB(0, 0, 255)},
    };
    user::Screenshot shot = user::CaptureDesktop();
    for (const Case &c : cases) {
        EXPECT_EQ(WindowFromPoint(c.screen), c.hit) << c.screen.x << "," << c.screen.y;
        EXPECT_EQ(shot.Pixel(c.screen.x, c.screen.y), c.color) << c.screen.x << "," << c.screen.y;
    }
    // A click in the cut-away corner goes to the window behind.
    user::ClickScreen(POINT{190, 110});
    EXPECT_EQ(Messages(back, WM_LBUTTONDOWN).size(), 1u);
    EXPECT_TRUE(Messages(shaped, WM_LBUTTONDOWN).empty());
    HRGN copy = CreateRectRgn(0, 0, 0, 0);
    EXPECT_EQ(GetWindowRgn(shaped, copy), COMPLEXREGION);
    DeleteObject(copy);
}

TEST_F(UserInputTest, DesktopShowsAWindowWithItsPaintedChild) {
    HWND parent = TopWindow(50, 60, 200, 150, RGB(0, 0, 255));
    HWND child = CreateWindowExA(0, "Recorder", "", WS_CHILD | WS_VISIBLE, 20, 30, 60, 40, parent, HMENU(5),
                                 nullptr, nullptr);
    SetWindowLongPtrA(child, GWLP_USERDATA, LONG_PTR(RGB(255, 0, 0)));
    InvalidateRect(child, nullptr, TRUE);
    user::RunUntilIdle();
    user::Screenshot shot = user::CaptureDesktop();
    ASSERT_TRUE(shot.SavePng("user_desktop.png"));
    EXPECT_EQ(shot.Pixel(55, 65), RGB(0, 0, 255));     // parent
    EXPECT_EQ(shot.Pixel(71, 91), RGB(255, 0, 0));     // child's top-left pixel
    EXPECT_EQ(shot.Pixel(129, 129), RGB(255, 0, 0));   // child's bottom-right pixel
    EXPECT_EQ(shot.Pixel(130, 130), RGB(0, 0, 255));   // just past the child
    EXPECT_EQ(shot.Pixel(10, 10), GetSysColor(COLOR_BACKGROUND));
    // Hidden, the child leaves its parent's pixels.
    ShowWindow(child, SW_HIDE);
    EXPECT_EQ(user::CaptureDesktop().Pixel(71, 91), RGB(0, 0, 255));
    // Moved, the parent takes its child along.
    MoveWindow(parent, 300, 300, 200, 150, TRUE);
    ShowWindow(child, SW_SHOW);
    user::RunUntilIdle();
    shot = user::CaptureDesktop();
    EXPECT_EQ(shot.Pixel(321, 331), RGB(255, 0, 0));
    EXPECT_EQ(shot.Pixel(71, 91), GetSysColor(COLOR_BACKGROUND));
}

// However the owner comes to the top, its owned windows (and theirs) come along above it.
TEST_F(UserInputTest, OwnedWindowsStayAboveTheirOwnerWhenItIsActivated) {
    HWND owner = TopWindow(100, 100, 300, 200, RGB(255, 0, 0));
    HWND dialog = CreateWindowExA(0, "Recorder", "Dialog", WS_POPUP | WS_VISIBLE, 150, 150, 100, 80, owner, nullptr,
                                  nullptr, nullptr);
    SetWindowLongPtrA(dialog, GWLP_USERDATA, LONG_PTR(RGB(0, 255, 0)));
    HWND tip = CreateWindowExA(0, "Recorder", "Tip", WS_POPUP | WS_VISIBLE, 160, 160, 20, 20, dialog, nullptr, nullptr,
                               nullptr);
    SetWindowLongPtrA(tip, GWLP_USERDATA, LONG_PTR(RGB(255, 255, 0)));
    // Created last, on top of them all: it covers the dialogs but not the owner's corner.
    HWND other = TopWindow(140, 140, 300, 300, RGB(0, 0, 255));
    user::RunUntilIdle();
    EXPECT_EQ(user::CaptureDesktop().Pixel(200, 200), RGB(0, 0, 255));

    auto check = [&](const char *how) {
        user::RunUntilIdle();
        user::Screenshot shot = user::CaptureDesktop();
        EXPECT_EQ(shot.Pixel(110, 110), RGB(255, 0, 0)) << how;  // the owner, uncovered
        EXPECT_EQ(shot.Pixel(200, 200), RGB(0, 255, 0)) << how;  // its dialog over it
        EXPECT_EQ(shot.Pixel(170, 170), RGB(255, 255, 0)) << how;  // the dialog's own popup over both
        EXPECT_EQ(WindowFromPoint(POINT{200, 200}), dialog) << how;
        std::vector<HWND> order;
        for (HWND h = GetTopWindow(nullptr); h; h = GetWindow(h, GW_HWNDNEXT))
            if (h == tip || h == dialog || h == owner || h == other) order.push_back(h);
        EXPECT_EQ(order, (std::vector<HWND>{tip, dialog, owner, other})) << how;
    };
    user::ClickScreen(POINT{110, 110});
    check("a click on the owner");
    SetWindowPos(other, HWND_TOP, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE);
    SetForegroundWindow(owner);
    check("SetForegroundWindow");
    SetWindowPos(other, HWND_TOP, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE);
    SetWindowPos(owner, HWND_TOP, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE);
    check("SetWindowPos");
}

}  // namespace
