// The list box and the scroll bars of a dialog template from the skin demo program's resource
// script (IDD_LEVELS), created by an MFC dialog and driven by clicks, keys and messages, checked by
// the notifications the dialog gets and by the pixels of the desktop.
#include <afxwin.h>

#include <string>
#include <vector>

#include "skin_demo/resource.h"
#include "user_fixture.h"

namespace {

constexpr const char *kDemoProgram = "C:\\Program Files\\Klevra\\SkinDemo\\SkinDemo.exe";

struct Heard {
    UINT message;
    WORD code;
    WORD pos;     // WM_COMMAND: the control id
    LPARAM from;  // the control
};

// The dialog as a program writes it: it logs what its controls tell it and moves a scroll bar's
// thumb where the user asked (a line is 1, a page 10).
class CLevelsDlg : public CDialog {
public:
    CLevelsDlg() : CDialog(IDD_LEVELS) {}
    std::vector<Heard> m_heard;

protected:
    BOOL OnCommand(WPARAM wParam, LPARAM lParam) override {
        m_heard.push_back({WM_COMMAND, HIWORD(wParam), LOWORD(wParam), lParam});
        return CDialog::OnCommand(wParam, lParam);
    }
    afx_msg void OnHScroll(UINT nSBCode, UINT nPos, CScrollBar *pScrollBar) { Scrolled(WM_HSCROLL, nSBCode, nPos, pScrollBar); }
    afx_msg void OnVScroll(UINT nSBCode, UINT nPos, CScrollBar *pScrollBar) { Scrolled(WM_VSCROLL, nSBCode, nPos, pScrollBar); }
    void Scrolled(UINT message, UINT code, UINT pos, CScrollBar *bar) {
        m_heard.push_back({message, WORD(code), WORD(pos), LPARAM(bar->GetSafeHwnd())});
        int to = bar->GetScrollPos();
        switch (code) {
        case SB_LINEUP: to -= 1; break;
        case SB_LINEDOWN: to += 1; break;
        case SB_PAGEUP: to -= 10; break;
        case SB_PAGEDOWN: to += 10; break;
        case SB_THUMBPOSITION: to = int(pos); break;
        default: return;
        }
        bar->SetScrollPos(to);
    }
    DECLARE_MESSAGE_MAP()
};

BEGIN_MESSAGE_MAP(CLevelsDlg, CDialog)
    ON_WM_HSCROLL()
    ON_WM_VSCROLL()
END_MESSAGE_MAP()

class ListScrollTest : public UserModeTest {
protected:
    void SetUp() override {
        UserModeTest::SetUp();
        context_ = std::make_unique<win32::ProcessContext>(kDemoProgram);
        dlg_ = std::make_unique<CLevelsDlg>();
        ASSERT_TRUE(dlg_->Create(IDD_LEVELS)) << "the template with a list box and scroll bars creates";
        dlg_->ShowWindow(SW_SHOW);
        dialog_ = dlg_->m_hWnd;
        list_ = ::GetDlgItem(dialog_, IDC_OUTPUTS);
        balance_ = ::GetDlgItem(dialog_, IDC_BALANCE);
        level_ = ::GetDlgItem(dialog_, IDC_LEVEL);
        user::RunUntilIdle();
    }
    void TearDown() override {
        if (dlg_ && dlg_->m_hWnd) dlg_->DestroyWindow();
        dlg_.reset();
        context_.reset();
        win32::ResetUserMode();
        user::ResetWindowing();
        UserModeTest::TearDown();
    }

    std::vector<Heard> &HeardLog() { return dlg_->m_heard; }
    static std::string Text(HWND list, int index) {
        char text[64] = {};
        return SendMessageA(list, LB_GETTEXT, WPARAM(index), LPARAM(text)) == LB_ERR ? "<none>" : text;
    }
    std::vector<WORD> Commands(WORD id) {
        std::vector<WORD> codes;
        for (const Heard &h : HeardLog())
            if (h.message == WM_COMMAND && h.pos == id) codes.push_back(h.code);
        return codes;
    }
    std::vector<WORD> ScrollCodes(HWND bar) {
        std::vector<WORD> codes;
        for (const Heard &h : HeardLog())
            if ((h.message == WM_HSCROLL || h.message == WM_VSCROLL) && HWND(h.from) == bar) codes.push_back(h.code);
        return codes;
    }
    static POINT Screen(HWND hwnd, int x, int y) {
        POINT p{x, y};
        ClientToScreen(hwnd, &p);
        return p;
    }

    std::unique_ptr<win32::ProcessContext> context_;
    std::unique_ptr<CLevelsDlg> dlg_;
    HWND dialog_ = nullptr, list_ = nullptr, balance_ = nullptr, level_ = nullptr;
};

TEST_F(ListScrollTest, TemplateControlsHaveTheirClasses) {
    const struct {
        HWND *control;
        const char *cls;
    } cases[] = {{&list_, "ListBox"}, {&balance_, "ScrollBar"}, {&level_, "ScrollBar"}};
    for (const auto &c : cases) {
        SCOPED_TRACE(c.cls);
        ASSERT_NE(*c.control, nullptr);
        char cls[32] = {};
        GetClassNameA(*c.control, cls, sizeof cls);
        EXPECT_STREQ(cls, c.cls);
        EXPECT_TRUE(IsWindowVisible(*c.control));
    }
    EXPECT_TRUE(GetWindowLongA(level_, GWL_STYLE) & SBS_VERT);
}

TEST_F(ListScrollTest, ListBoxKeepsSortedItemsAndSelection) {
    for (const char *s : {"Speakers", "Headphones", "Line Out", "Digital"}) SendMessageA(list_, LB_ADDSTRING, 0, LPARAM(s));
    EXPECT_EQ(SendMessageA(list_, LB_GETCOUNT, 0, 0), 4);
    EXPECT_EQ(Text(list_, 0), "Digital");
    EXPECT_EQ(Text(list_, 3), "Speakers");
    EXPECT_EQ(Text(list_, 4), "<none>");
    EXPECT_EQ(SendMessageA(list_, LB_GETTEXTLEN, 1, 0), 10);
    EXPECT_EQ(SendMessageA(list_, LB_GETCURSEL, 0, 0), LB_ERR);
    EXPECT_EQ(SendMessageA(list_, LB_SETCURSEL, 2, 0), 2);
    EXPECT_EQ(SendMessageA(list_, LB_GETCURSEL, 0, 0), 2);
    EXPECT_EQ(SendMessageA(list_, LB_FINDSTRINGEXACT, WPARAM(-1), LPARAM("headphones")), 1);
    EXPECT_EQ(SendMessageA(list_, LB_FINDSTRING, 1, LPARAM("Sp")), 3);
    SendMessageA(list_, LB_SETITEMDATA, 3, 51);
    EXPECT_EQ(SendMessageA(list_, LB_GETITEMDATA, 3, 0), 51);
    // Deleting an item above the selection keeps the same item selected.
    EXPECT_EQ(SendMessageA(list_, LB_DELETESTRING, 0, 0), 3);
    EXPECT_EQ(SendMessageA(list_, LB_GETCURSEL, 0, 0), 1);
    EXPECT_EQ(Text(list_, 1), "Line Out");
    EXPECT_EQ(SendMessageA(list_, LB_GETITEMDATA, 2, 0), 51);
    EXPECT_EQ(SendMessageA(list_, LB_SETCURSEL, 7, 0), LB_ERR);
    EXPECT_EQ(SendMessageA(list_, LB_GETCURSEL, 0, 0), LB_ERR) << "a bad index clears the selection";
    EXPECT_EQ(SendMessageA(list_, LB_RESETCONTENT, 0, 0), LB_OKAY);
    EXPECT_EQ(SendMessageA(list_, LB_GETCOUNT, 0, 0), 0);
    for (WORD code : Commands(IDC_OUTPUTS)) EXPECT_NE(code, LBN_SELCHANGE) << "the program's own changes are not notified";
}

TEST_F(ListScrollTest, ListBoxClicksAndKeysSelectAndNotify) {
    for (const char *s : {"Analog", "Digital", "Headphones"}) SendMessageA(list_, LB_ADDSTRING, 0, LPARAM(s));
    int row = int(SendMessageA(list_, LB_GETITEMHEIGHT, 0, 0));
    ASSERT_GT(row, 0);
    RECT item;
    ASSERT_EQ(SendMessageA(list_, LB_GETITEMRECT, 2, LPARAM(&item)), LB_OKAY);
    EXPECT_EQ(item.top, 2 * row);

    // The dialog gave the list, its first tab stop, the focus.
    EXPECT_EQ(GetFocus(), list_);
    EXPECT_EQ(Commands(IDC_OUTPUTS), std::vector<WORD>{LBN_SETFOCUS});
    user::Click(list_, 10, row + row / 2);
    EXPECT_EQ(SendMessageA(list_, LB_GETCURSEL, 0, 0), 1);
    EXPECT_EQ(GetFocus(), list_);
    user::Click(list_, 10, row + row / 2);  // the same item again: no change
    user::KeyPress(VK_DOWN);
    EXPECT_EQ(SendMessageA(list_, LB_GETCURSEL, 0, 0), 2);
    user::KeyPress(VK_DOWN);  // already the last
    user::DoubleClick(list_, 10, row / 2);
    EXPECT_EQ(SendMessageA(list_, LB_GETCURSEL, 0, 0), 0);
    user::Click(list_, 10, 4 * row + 2);  // below the last item
    EXPECT_EQ(SendMessageA(list_, LB_GETCURSEL, 0, 0), 0);
    EXPECT_EQ(Commands(IDC_OUTPUTS), (std::vector<WORD>{LBN_SETFOCUS, LBN_SELCHANGE, LBN_SELCHANGE, LBN_SELCHANGE,
                                                         LBN_DBLCLK}));

    // Drawn: the selected row in the highlight colour, text in the others, the rest the window's.
    user::RunUntilIdle();
    user::Screenshot shot = user::CaptureDesktop();
    EXPECT_TRUE(shot.SavePng(std::string(KLEVRA_BINARY_ROOT) + "/list_scroll.png"));
    RECT client;
    GetClientRect(list_, &client);
    auto pixel = [&](int x, int y) {
        POINT p = Screen(list_, x, y);
        return shot.Pixel(p.x, p.y);
    };
    EXPECT_EQ(pixel(client.right - 3, row / 2), GetSysColor(COLOR_HIGHLIGHT));
    EXPECT_EQ(pixel(client.right - 3, row + row / 2), GetSysColor(COLOR_WINDOW));
    EXPECT_EQ(pixel(10, client.bottom - 2), GetSysColor(COLOR_WINDOW));
    int inked = 0;
    for (int x = 2; x < 60; ++x)
        for (int y = row; y < 2 * row; ++y) inked += pixel(x, y) != GetSysColor(COLOR_WINDOW);
    EXPECT_GT(inked, 10) << "the text of \"Digital\" shows";
}

TEST_F(ListScrollTest, ScrollBarRangeAndPosition) {
    EXPECT_EQ(SendMessageA(balance_, SBM_GETPOS, 0, 0), 0);
    SendMessageA(balance_, SBM_SETRANGE, 0, 100);
    EXPECT_EQ(SendMessageA(balance_, SBM_SETPOS, 50, TRUE), 0);
    EXPECT_EQ(SendMessageA(balance_, SBM_SETPOS, 150, TRUE), 50) << "the previous position";
    EXPECT_EQ(SendMessageA(balance_, SBM_GETPOS, 0, 0), 100) << "kept within the range";
    EXPECT_EQ(SendMessageA(balance_, SBM_SETRANGE, 0, 40), 100) << "a narrower range moves the thumb";
    EXPECT_EQ(SendMessageA(balance_, SBM_GETPOS, 0, 0), 40);
    int lo = -1, hi = -1;
    SendMessageA(balance_, SBM_GETRANGE, WPARAM(&lo), LPARAM(&hi));
    EXPECT_EQ(lo, 0);
    EXPECT_EQ(hi, 40);
    // With a page, the last position is the one that shows the last page.
    SCROLLINFO si{sizeof si, SIF_ALL, 0, 99, 10, 95, 0};
    EXPECT_EQ(SendMessageA(balance_, SBM_SETSCROLLINFO, TRUE, LPARAM(&si)), 90);
    SCROLLINFO got{sizeof got, SIF_ALL, 0, 0, 0, 0, 0};
    EXPECT_TRUE(SendMessageA(balance_, SBM_GETSCROLLINFO, 0, LPARAM(&got)));
    EXPECT_EQ(got.nMax, 99);
    EXPECT_EQ(got.nPage, 10u);
    EXPECT_EQ(got.nPos, 90);
    EXPECT_TRUE(ScrollCodes(balance_).empty());
}

TEST_F(ListScrollTest, ScrollBarClicksAskTheParent) {
    RECT h, v;
    GetClientRect(balance_, &h);
    GetClientRect(level_, &v);
    SendMessageA(balance_, SBM_SETRANGE, 0, 100);
    SendMessageA(balance_, SBM_SETPOS, 50, TRUE);
    SendMessageA(level_, SBM_SETRANGE, 0, 100);
    SendMessageA(level_, SBM_SETPOS, 50, TRUE);
    const struct Case {
        const char *what;
        HWND *bar;
        POINT at;
        UINT message;
        WORD code;
        int pos_after;  // the dialog moves the thumb
    } cases[] = {
        {"left arrow", &balance_, {3, h.bottom / 2}, WM_HSCROLL, SB_LINELEFT, 49},
        {"right arrow", &balance_, {h.right - 3, h.bottom / 2}, WM_HSCROLL, SB_LINERIGHT, 51},
        {"trough before the thumb", &balance_, {h.bottom + 3, h.bottom / 2}, WM_HSCROLL, SB_PAGELEFT, 40},
        {"trough after the thumb", &balance_, {h.right - h.bottom - 3, h.bottom / 2}, WM_HSCROLL, SB_PAGERIGHT, 60},
        {"down arrow", &level_, {v.right / 2, v.bottom - 3}, WM_VSCROLL, SB_LINEDOWN, 51},
        {"up arrow", &level_, {v.right / 2, 3}, WM_VSCROLL, SB_LINEUP, 49},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        SendMessageA(*c.bar, SBM_SETPOS, 50, TRUE);
        HeardLog().clear();
        user::Click(*c.bar, c.at.x, c.at.y);
        ASSERT_EQ(ScrollCodes(*c.bar), (std::vector<WORD>{c.code, SB_ENDSCROLL}));
        for (const Heard &e : HeardLog()) {
            if (e.message != WM_COMMAND) {
                EXPECT_EQ(e.message, c.message);
            }
        }
        EXPECT_EQ(SendMessageA(*c.bar, SBM_GETPOS, 0, 0), c.pos_after);
        EXPECT_EQ(GetCapture(), nullptr);
    }
}

TEST_F(ListScrollTest, ScrollBarThumbDragsAndDraws) {
    RECT h;
    GetClientRect(balance_, &h);
    SendMessageA(balance_, SBM_SETRANGE, 0, 100);
    SendMessageA(balance_, SBM_SETPOS, 0, TRUE);
    int arrow = h.bottom;  // the arrows are square
    int thumb = h.bottom;
    int travel = h.right - 2 * arrow - thumb;
    user::RunUntilIdle();
    user::Screenshot before = user::CaptureDesktop();
    POINT at_start = Screen(balance_, arrow + thumb / 2, h.bottom / 2);
    POINT at_end = Screen(balance_, h.right - arrow - thumb / 2, h.bottom / 2);
    POINT arrow_tip = Screen(balance_, arrow / 2, h.bottom / 2);
    EXPECT_EQ(before.Pixel(at_start.x, at_start.y), GetSysColor(COLOR_BTNFACE)) << "the thumb at the start";
    EXPECT_EQ(before.Pixel(at_end.x, at_end.y), GetSysColor(COLOR_SCROLLBAR)) << "the trough";
    EXPECT_EQ(before.Pixel(arrow_tip.x, arrow_tip.y), GetSysColor(COLOR_BTNTEXT)) << "the arrow's glyph";

    // Dragged all the way: tracking positions on the way, the final one on release.
    user::Drag(balance_, POINT{arrow + thumb / 2, h.bottom / 2}, POINT{arrow + thumb / 2 + travel + 20, h.bottom / 2});
    std::vector<WORD> codes = ScrollCodes(balance_);
    ASSERT_GE(codes.size(), 3u);
    EXPECT_EQ(codes.front(), SB_THUMBTRACK);
    EXPECT_EQ(codes[codes.size() - 2], SB_THUMBPOSITION);
    EXPECT_EQ(codes.back(), SB_ENDSCROLL);
    std::vector<Heard> scrolls;
    for (const Heard &e : HeardLog())
        if (e.message == WM_HSCROLL) scrolls.push_back(e);
    int last_track = -1;
    for (const Heard &e : scrolls)
        if (e.code == SB_THUMBTRACK) {
            EXPECT_GT(int(e.pos), last_track);
            last_track = e.pos;
        }
    EXPECT_EQ(scrolls[scrolls.size() - 2].pos, 100);
    EXPECT_EQ(SendMessageA(balance_, SBM_GETPOS, 0, 0), 100);

    user::RunUntilIdle();
    user::Screenshot after = user::CaptureDesktop();
    EXPECT_TRUE(after.SavePng(std::string(KLEVRA_BINARY_ROOT) + "/list_scroll_dragged.png"));
    EXPECT_EQ(after.Pixel(at_end.x, at_end.y), GetSysColor(COLOR_BTNFACE)) << "the thumb at the end";
    EXPECT_EQ(after.Pixel(at_start.x, at_start.y), GetSysColor(COLOR_SCROLLBAR));
}

}  // namespace
