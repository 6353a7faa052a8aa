// One row of the DSP-function list as its page meets it: which clicks it reports and with which
// area, how it looks in each state (by pixels of the desktop), its titles, and the shared images
// that the last row releases and the next one loads from the skin then in use.
#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "list_fixture.h"
#include "row_dsp_func.h"
#include "skin_draw.h"
#include "tonvale_app.h"

namespace listtest {
namespace {

const COLORREF kHostBack = RGB(15, 15, 15);

// A window that owns rows the way the list page does: offers its clicks to them and paints them.
class CRowHost : public CWnd {
public:
    std::vector<std::unique_ptr<CRowDspFunc>> rows;
    std::vector<std::pair<WPARAM, LPARAM>> clicks;
    std::vector<BOOL> handled;

protected:
    LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam) override {
        switch (message) {
        case UsrMsg_RowClick: clicks.emplace_back(wParam, lParam); return 0;
        case WM_LBUTTONDOWN: {
            BOOL any = FALSE;
            for (auto &row : rows)
                if (row->OnLButtonDown(UINT(wParam), GET_X_LPARAM(lParam), GET_Y_LPARAM(lParam))) {
                    any = TRUE;
                    break;
                }
            handled.push_back(any);
            return 0;
        }
        case WM_PAINT: {
            CPaintDC dc(this);
            CRect r;
            GetClientRect(&r);
            dc.FillSolidRect(&r, kHostBack);
            for (auto &row : rows) row->Draw(&dc);
            return 0;
        }
        default: return CWnd::WindowProc(message, wParam, lParam);
        }
    }
};

class RowTest : public ListMachine {
protected:
    void SetUp() override {
        ListMachine::SetUp();
        if (HasFatalFailure()) return;
        LPCTSTR cls = AfxRegisterWndClass(0, ::LoadCursorA(nullptr, IDC_ARROW));
        ASSERT_TRUE(host_.CreateEx(0, cls, "Rows", WS_POPUP | WS_VISIBLE, kHostAt.x, kHostAt.y, 260, 120, nullptr,
                                   nullptr));
        owner_.ShowWindow(SW_HIDE);
    }
    void TearDown() override {
        host_.rows.clear();
        if (host_.GetSafeHwnd()) host_.DestroyWindow();
        ListMachine::TearDown();
    }
    CRowDspFunc &AddRow(int top, int id, int kind, int enable = kDspRowEnabled) {
        host_.rows.push_back(std::make_unique<CRowDspFunc>());
        CRowDspFunc &row = *host_.rows.back();
        EXPECT_EQ(row.Init(&host_, 20, top, 220, top + 16, id, kind), 1);
        row.SetEnableState(enable);
        row.SetUsable(TRUE);
        return row;
    }
    static std::unique_ptr<Gdiplus::Bitmap> Skin(const char *name) {
        return std::unique_ptr<Gdiplus::Bitmap>(LoadImageFile(theApp.m_strSkinRoot + "Dsp\\List\\" + name));
    }
    COLORREF At(const user::Screenshot &shot, int x, int y) const {
        POINT p = {x, y};
        ::ClientToScreen(host_.m_hWnd, &p);
        return shot.Pixel(p.x, p.y);
    }
    // The image's pixel composed over a background at an opacity.
    static COLORREF Over(Gdiplus::Bitmap *image, int x, int y, COLORREF under, double opacity = 1.0) {
        Gdiplus::Color c;
        image->GetPixel(x, y, &c);
        const double a = c.GetA() / 255.0 * opacity;
        auto mix = [a](int top, int below) { return int(top * a + below * (1 - a) + 0.5); };
        return RGB(mix(c.GetR(), GetRValue(under)), mix(c.GetG(), GetGValue(under)), mix(c.GetB(), GetBValue(under)));
    }
    static bool Near(COLORREF a, COLORREF b, int tolerance) {
        return std::abs(GetRValue(a) - GetRValue(b)) <= tolerance && std::abs(GetGValue(a) - GetGValue(b)) <= tolerance &&
               std::abs(GetBValue(a) - GetBValue(b)) <= tolerance;
    }
    // Whether any pixel of the box is within the tolerance of the colour.
    bool AnyNear(const user::Screenshot &shot, RECT box, COLORREF colour, int tolerance) const {
        for (int y = box.top; y < box.bottom; ++y)
            for (int x = box.left; x < box.right; ++x)
                if (Near(At(shot, x, y), colour, tolerance)) return true;
        return false;
    }

    static constexpr POINT kHostAt = {120, 300};
    CRowHost host_;
};

TEST_F(RowTest, ClicksAreReportedWithTheirAreaOnlyByAUsableEnabledRow) {
    auto normal = Skin("Title_sub1.png"), selected = Skin("Title_sub2.png");
    ASSERT_TRUE(normal && selected);
    const int top = 20, mid = top + 6;
    struct Case {
        const char *what;
        bool selected, usable;
        int kind, enable;
        int x;
        BOOL handled;
        LPARAM posted;  // -1: nothing
    } cases[] = {
        {"title of an unselected row", false, true, 2, 5, 20 + 5 + 20 + 30, TRUE, 1},
        {"check box of an unselected row", false, true, 2, 5, 20 + 5 + 8, TRUE, 0},
        {"left of an unselected row's strip", false, true, 2, 5, 20 + 2, FALSE, -1},
        {"right of an unselected row's strip", false, true, 2, 5, 20 + 5 + int(normal->GetWidth()) + 1, FALSE, -1},
        {"left edge of a selected row's strip", true, true, 2, 5, 20 + 2, TRUE, 0},
        {"text of a selected row", true, true, 2, 5, 20 + 60, TRUE, -1},
        {"last two pixels of a selected row", true, true, 2, 5, 20 + int(selected->GetWidth()) - 1, TRUE, 1},
        {"first 25 pixels of a selected row", true, true, 2, 5, 20 + 22, TRUE, 0},
        {"an unusable row", false, false, 2, 5, 20 + 5 + 8, FALSE, -1},
        {"the plain disabled speaker-test row", false, true, 0, 0, 20 + 5 + 8, FALSE, -1},
    };
    for (const Case &c : cases) {
        host_.rows.clear();
        host_.clicks.clear();
        host_.handled.clear();
        CRowDspFunc &row = AddRow(top, kDspFuncDtsNeo, c.kind, c.enable);
        row.SetSelected(c.selected);
        row.SetUsable(c.usable);
        user::Click(host_.m_hWnd, c.x, mid);
        Settle();
        ASSERT_EQ(host_.handled.size(), 1u) << c.what;
        EXPECT_EQ(host_.handled[0], c.handled) << c.what;
        if (c.posted < 0) {
            EXPECT_TRUE(host_.clicks.empty()) << c.what;
        } else {
            ASSERT_EQ(host_.clicks.size(), 1u) << c.what;
            EXPECT_EQ(host_.clicks[0], std::make_pair(WPARAM(kDspFuncDtsNeo), c.posted)) << c.what;
        }
    }
}

TEST_F(RowTest, EachStateShowsItsStripCheckBoxAndTextColour) {
    auto normal = Skin("Title_sub1.png"), selected = Skin("Title_sub2.png");
    auto off = Skin("Checkbox_Normal.png"), on = Skin("CheckBox_Checked.png");
    ASSERT_TRUE(normal && selected && off && on);
    // The check images differ where we look, so the checks below tell them apart.
    const int side = int(on->GetWidth());
    const POINT inCheck = {side / 2, side / 2};
    ASSERT_FALSE(Near(Over(on.get(), inCheck.x, inCheck.y, kHostBack), Over(off.get(), inCheck.x, inCheck.y, kHostBack), 20));

    CRowDspFunc &plain = AddRow(0, kDspFuncShifter, kDspRowCheckBox);
    CRowDspFunc &checked = AddRow(20, kDspFuncProLogicIIx, kDspRowCheckBox);
    checked.SetChecked(TRUE);
    CRowDspFunc &chosen = AddRow(40, kDspFuncDolbyHeadphone, kDspRowCheckBox);
    chosen.SetChecked(TRUE);
    chosen.SetSelected(TRUE);
    CRowDspFunc &faded = AddRow(60, kDspFuncDtsNeo, kDspRowCheckBox);
    faded.SetChecked(TRUE);
    faded.SetUsable(FALSE);
    CRowDspFunc &hidden = AddRow(80, kDspFuncSpeakerTest, kDspRowPlain, 0);
    CClientDC dc(&host_);
    EXPECT_EQ(hidden.Draw(&dc), FALSE);
    EXPECT_EQ(plain.Draw(nullptr), FALSE);
    host_.Invalidate();
    const user::Screenshot shot = Desktop("dsp_rows_states.png");

    // Strips: the unselected ones start 5 pixels in, the selected one at the row's left.
    const int sx = 20 + 5 + int(normal->GetWidth()) - 8;
    for (int top : {0, 20, 60}) {
        EXPECT_TRUE(Near(At(shot, sx, top + 1), Over(normal.get(), sx - 25, 1, kHostBack), 3)) << top;
        EXPECT_TRUE(Near(At(shot, 22, top + 8), kHostBack, 2)) << "left of an unselected strip " << top;
    }
    EXPECT_TRUE(Near(At(shot, 22, 40 + 8), Over(selected.get(), 2, 8, kHostBack), 3)) << "selected strip";

    // Check boxes: at x0 + 3 unselected, row left + 5 selected, 3 below the top; faded to a fifth.
    auto checkAt = [&](int left, int top) { return At(shot, left + inCheck.x, top + 3 + inCheck.y); };
    auto stripUnder = [&](Gdiplus::Bitmap *s, int x, int y) { return Over(s, x, y, kHostBack); };
    EXPECT_TRUE(Near(checkAt(28, 0), Over(off.get(), inCheck.x, inCheck.y, stripUnder(normal.get(), 3 + inCheck.x, 3 + inCheck.y)), 4));
    EXPECT_TRUE(Near(checkAt(28, 20), Over(on.get(), inCheck.x, inCheck.y, stripUnder(normal.get(), 3 + inCheck.x, 3 + inCheck.y)), 4));
    EXPECT_TRUE(Near(checkAt(25, 40), Over(on.get(), inCheck.x, inCheck.y, stripUnder(selected.get(), 5 + inCheck.x, 3 + inCheck.y)), 4));
    EXPECT_TRUE(Near(checkAt(28, 60), Over(on.get(), inCheck.x, inCheck.y, stripUnder(normal.get(), 3 + inCheck.x, 3 + inCheck.y), 0.2), 4))
        << "an unusable row's check box at one fifth";

    // Text colours over the text area (right of the check box).
    auto textBox = [](int top) { return RECT{20 + 23, top + 2, 20 + 150, top + 15}; };
    EXPECT_TRUE(AnyNear(shot, textBox(0), RGB(0x1E, 0x1E, 0x1E), 6)) << "usable, unselected";
    EXPECT_TRUE(AnyNear(shot, textBox(40), RGB(0xE6, 0xE6, 0xE6), 6)) << "usable, selected";
    EXPECT_TRUE(AnyNear(shot, textBox(60), RGB(0x50, 0x50, 0x50), 6)) << "unusable";
    EXPECT_FALSE(AnyNear(shot, textBox(60), RGB(0x1E, 0x1E, 0x1E), 6)) << "unusable text is not the usable colour";
    // The speaker-test row drew nothing.
    EXPECT_TRUE(Near(At(shot, 30, 88), kHostBack, 2));
    EXPECT_TRUE(Near(At(shot, 100, 88), kHostBack, 2));
}

TEST_F(RowTest, TitlesComeFromTheLanguageTexts) {
    const struct {
        int id;
        const char *title;
    } cases[] = {{2410, "Dolby Headphone"}, {2411, "Dolby Virtual Speaker"}, {2416, "Dolby Pro Logic IIx"},
                 {2417, "DTS Neo:PC"},     {2412, ""},                      {0, ""}};
    for (const auto &c : cases) {
        CString title = "stale";
        GetDspFunctionTitle(title, c.id);
        EXPECT_EQ(std::string(title), c.title) << c.id;
    }
    CString shifter, test;
    GetDspFunctionTitle(shifter, 2415);
    GetDspFunctionTitle(test, 2425);
    EXPECT_EQ(shifter, theApp.GetResString("IDS_DSP_FUNC_LIST_SHIFTER"));
    EXPECT_FALSE(shifter.IsEmpty());
    EXPECT_EQ(test, theApp.GetResString("IDS_DSP_FUNC_LIST_SPEAKER_TEST"));

    // A row without a title draws its strip and check box but no text.
    CRowDspFunc &row = AddRow(0, 2412, kDspRowCheckBox);
    row.SetSelected(TRUE);
    AddRow(20, kDspFuncDolbyHeadphone, kDspRowCheckBox).SetSelected(TRUE);
    host_.Invalidate();
    const user::Screenshot shot = Desktop("dsp_rows_titles.png");
    const RECT text0 = {20 + 23, 2, 20 + 150, 15}, text1 = {20 + 23, 22, 20 + 150, 35};
    EXPECT_FALSE(AnyNear(shot, text0, RGB(0xE6, 0xE6, 0xE6), 10));
    EXPECT_TRUE(AnyNear(shot, text1, RGB(0xE6, 0xE6, 0xE6), 10));
}

TEST_F(RowTest, TheLastRowReleasesTheImagesAndTheNextLoadsThemFromTheCurrentSkin) {
    // Another skin whose unselected strip is another image of ours, of another size.
    const std::string other = paneltest::kProgramFolder + "OtherSkin\\";
    const std::filesystem::path to = Host(other + "Dsp\\List\\Title_sub1.png");
    std::filesystem::create_directories(to.parent_path());
    std::filesystem::copy_file(Host(paneltest::kProgramFolder + "Skin\\Common\\Btn7_Normal.png"), to);
    auto normal = Skin("Title_sub1.png");
    auto replacement = std::unique_ptr<Gdiplus::Bitmap>(LoadImageFile((other + "Dsp\\List\\Title_sub1.png").c_str()));
    ASSERT_TRUE(normal && replacement);
    const int width = int(normal->GetWidth()), newWidth = int(replacement->GetWidth());
    ASSERT_NE(width, newWidth);

    CRowDspFunc &first = AddRow(0, kDspFuncShifter, kDspRowCheckBox);
    EXPECT_EQ(first.GetTitleRect().right, 20 + 5 + width);
    theApp.m_strSkinRoot = other.c_str();
    CRowDspFunc &second = AddRow(20, kDspFuncDtsNeo, kDspRowCheckBox);
    EXPECT_EQ(second.GetTitleRect().right, 20 + 5 + width) << "a living row keeps the images loaded";

    host_.rows.clear();
    CRowDspFunc &third = AddRow(0, kDspFuncShifter, kDspRowCheckBox);
    EXPECT_EQ(third.GetTitleRect().right, 20 + 5 + newWidth) << "loaded again, from the skin now in use";
    host_.Invalidate();
    const user::Screenshot shot = Desktop("dsp_rows_other_skin.png");
    const int probe = newWidth / 2;
    EXPECT_TRUE(Near(At(shot, 20 + 5 + probe, 10), Over(replacement.get(), probe, 10, kHostBack), 4));
    EXPECT_TRUE(Near(At(shot, 20 + 5 + newWidth + 10, 10), kHostBack, 2)) << "the strip ends with the image";
}

}  // namespace
}  // namespace listtest
