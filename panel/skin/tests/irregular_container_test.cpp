// Shaped clickable items in an owner window: hits follow each item's region, the topmost item of
// an overlap takes hover and clicks, hover and leave change the look and the owner's cursor, a
// release over an item clicks it wherever the press was, and a disabled item only looks different.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <memory>
#include <vector>

#include "irregular_container.h"
#include "skin_draw.h"
#include "skin_fixture.h"

namespace {

using skintest::BmpBytes;
using skintest::SkinTest;

const POINT kOwnerAt{100, 100};
const COLORREF kWhite = RGB(255, 255, 255);
const COLORREF kBlue = RGB(20, 40, 220), kGreen = RGB(20, 200, 40), kRed = RGB(230, 20, 20);
const COLORREF kGrey = RGB(128, 128, 128), kYellow = RGB(240, 220, 0);
const char kBlueFile[] = "C:\\Images\\blue.bmp";
const char kGreenFile[] = "C:\\Images\\green.bmp";
const char kRedFile[] = "C:\\Images\\red.bmp";
const char kGreyFile[] = "C:\\Images\\grey.bmp";
const char kYellowFile[] = "C:\\Images\\yellow.bmp";

// The owner: forwards its mouse and paint to the container as the main window does, on white.
class COwner : public CWnd {
public:
    CIrregularContainer container;
    std::vector<UINT> commands;

protected:
    LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam) override {
        const int x = short(LOWORD(lParam)), y = short(HIWORD(lParam));
        switch (message) {
        case WM_COMMAND: commands.push_back(UINT(wParam)); return 0;
        case WM_LBUTTONDOWN:
            if (container.HitTest(x, y)) container.OnLButtonDown(UINT(wParam), x, y);
            return 0;
        case WM_LBUTTONUP:
            if (container.HitTest(x, y)) container.OnLButtonUp(UINT(wParam), x, y);
            return 0;
        case WM_MOUSEMOVE: container.OnMouseMove(UINT(wParam), x, y); return 0;
        case WM_MOUSELEAVE: return container.OnMouseLeave();
        case WM_ERASEBKGND: return TRUE;
        case WM_PAINT: {
            CPaintDC dc(this);
            CRect r;
            GetClientRect(&r);
            dc.FillSolidRect(&r, kWhite);
            Gdiplus::Graphics g(dc.GetSafeHdc());
            container.DrawItems(&dc, &g);
            return 0;
        }
        default: break;
        }
        return CWnd::WindowProc(message, wParam, lParam);
    }
};

class IrregularContainer : public SkinTest {
protected:
    void SetUp() override {
        SkinTest::SetUp();
        for (auto [file, colour] : {std::pair{kBlueFile, kBlue}, {kGreenFile, kGreen}, {kRedFile, kRed},
                                    {kGreyFile, kGrey}, {kYellowFile, kYellow}})
            WriteFile(file, BmpBytes(8, 8, [colour = colour](int, int) { return colour; }));
        LPCTSTR cls = AfxRegisterWndClass(0, ::LoadCursorA(nullptr, IDC_ARROW));
        ASSERT_TRUE(owner_.CreateEx(0, cls, "Owner", WS_POPUP | WS_VISIBLE, kOwnerAt.x, kOwnerAt.y, 300, 200, nullptr,
                                    nullptr));
        arrow_ = ::GetClassLongPtrA(owner_.m_hWnd, GCLP_HCURSOR);
        // Something else on the desktop to move the pointer to.
        LPCTSTR other = AfxRegisterWndClass(CS_DBLCLKS, ::LoadCursorA(nullptr, IDC_ARROW));
        ASSERT_TRUE(away_.CreateEx(0, other, "Away", WS_POPUP | WS_VISIBLE, 500, 100, 100, 100, nullptr, nullptr));
    }
    void TearDown() override {
        owner_.DestroyWindow();
        away_.DestroyWindow();
        SkinTest::TearDown();
    }

    // A round item in the box (diameter = box width), blue, green on hover, red pressed, grey
    // disabled.
    CIrregularItem *Round(int id, RECT box) {
        CIrregularItem *item = Item(id, box);
        // A disc built from one-pixel rows, as a shape cut from a mask is.
        const double r = (box.right - box.left) / 2.0, cx = box.left + r, cy = box.top + r;
        item->m_rgn.CreateRectRgn(0, 0, 0, 0);
        for (int y = box.top; y < box.bottom; ++y) {
            const double dy = y + 0.5 - cy, half = std::sqrt(std::max(0.0, r * r - dy * dy));
            CRgn row;
            row.CreateRectRgn(int(std::lround(cx - half)), y, int(std::lround(cx + half)), y + 1);
            item->m_rgn.CombineRgn(&item->m_rgn, &row, RGN_OR);
        }
        return item;
    }
    CIrregularItem *Square(int id, RECT box) {
        CIrregularItem *item = Item(id, box);
        item->m_rgn.CreateRectRgn(box.left, box.top, box.right, box.bottom);
        return item;
    }
    CIrregularItem *Item(int id, RECT box) {
        auto *item = new CIrregularItem(&owner_);
        item->m_nCommandId = id;
        item->m_rcItem = box;
        item->m_pNormalBg = LoadImageFile(kBlueFile);
        item->m_pHoverBg = LoadImageFile(kGreenFile);
        item->m_pPressedBg = LoadImageFile(kRedFile);
        item->m_pDisabledBg = LoadImageFile(kGreyFile);
        owner_.container.AddItem(item);
        return item;
    }
    COLORREF At(const user::Screenshot &shot, int x, int y) const {
        return shot.Pixel(kOwnerAt.x + x, kOwnerAt.y + y);
    }
    ULONG_PTR Cursor() const { return ::GetClassLongPtrA(owner_.m_hWnd, GCLP_HCURSOR); }
    void MoveAway() { user::MoveMouse(away_.m_hWnd, 50, 50); }

    COwner owner_;
    CWnd away_;
    ULONG_PTR arrow_ = 0;
};

TEST_F(IrregularContainer, ClicksAndHoverFollowTheShapeNotTheBox) {
    Round(501, {20, 20, 100, 100});  // centre (60, 60), radius 40
    struct Case {
        const char *name;
        POINT at;
        bool inside;
    } cases[] = {
        {"Centre", {60, 60}, true},
        {"JustInsideTheEdge", {60, 22}, true},
        {"BoxCornerOutsideTheCircle", {24, 24}, false},
        {"OtherBoxCorner", {96, 96}, false},
        {"OutsideTheBox", {150, 60}, false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        owner_.commands.clear();
        EXPECT_EQ(owner_.container.HitTest(c.at.x, c.at.y) != FALSE, c.inside);
        user::MoveMouse(owner_.m_hWnd, c.at.x, c.at.y);
        EXPECT_EQ(Cursor() != arrow_, c.inside) << "the hand only over the shape";
        user::Click(owner_.m_hWnd, c.at.x, c.at.y);
        EXPECT_EQ(owner_.commands, c.inside ? std::vector<UINT>{501} : std::vector<UINT>{});
        MoveAway();
        EXPECT_EQ(Cursor(), arrow_);
    }
}

TEST_F(IrregularContainer, HoverPressAndLeaveChangeTheLookAndTheCursor) {
    Round(501, {20, 20, 100, 100});
    EXPECT_EQ(At(Desktop("irregular_normal.png"), 60, 60), kBlue);

    user::MoveMouse(owner_.m_hWnd, 60, 60);
    EXPECT_EQ(At(Desktop("irregular_hover.png"), 60, 60), kGreen);
    const ULONG_PTR hand = Cursor();
    EXPECT_NE(hand, arrow_);
    EXPECT_NE(hand, 0u) << "the program's pointing hand";

    user::ButtonDown(owner_.m_hWnd, 60, 60);
    EXPECT_EQ(At(Desktop("irregular_pressed.png"), 60, 60), kRed);
    user::ButtonUp(owner_.m_hWnd, 60, 60);
    EXPECT_EQ(owner_.commands, std::vector<UINT>{501});
    EXPECT_EQ(At(Desktop("irregular_released.png"), 60, 60), kGreen) << "back to hover after the click";

    // Pressed, then the pointer leaves the owner: the look and the cursor go back.
    user::ButtonDown(owner_.m_hWnd, 60, 60);
    MoveAway();
    EXPECT_EQ(At(Desktop("irregular_left.png"), 60, 60), kBlue);
    EXPECT_EQ(Cursor(), arrow_);
}

TEST_F(IrregularContainer, TheLaterOfTwoOverlappingItemsTakesTheOverlap) {
    Square(601, {20, 20, 100, 100});
    Square(602, {80, 20, 160, 100});
    user::MoveMouse(owner_.m_hWnd, 90, 60);
    user::Screenshot shot = Desktop("irregular_overlap_hover.png");
    EXPECT_EQ(At(shot, 90, 60), kGreen) << "the later item, drawn on top, shows hover";
    EXPECT_EQ(At(shot, 40, 60), kBlue) << "the one under it does not";
    user::Click(owner_.m_hWnd, 90, 60);
    EXPECT_EQ(owner_.commands, std::vector<UINT>{602});

    // From one item straight onto its neighbour: the hand stays.
    user::MoveMouse(owner_.m_hWnd, 140, 60);
    user::MoveMouse(owner_.m_hWnd, 40, 60);
    EXPECT_NE(Cursor(), arrow_);
    shot = Desktop("irregular_overlap_moved.png");
    EXPECT_EQ(At(shot, 40, 60), kGreen);
    EXPECT_EQ(At(shot, 140, 60), kBlue);
}

TEST_F(IrregularContainer, AReleaseOverAnItemClicksItWhereverThePressWas) {
    Round(501, {20, 20, 100, 100});
    Round(502, {150, 20, 230, 100});
    user::Drag(owner_.m_hWnd, {260, 150}, {60, 60});
    EXPECT_EQ(owner_.commands, std::vector<UINT>{501});
    owner_.commands.clear();
    user::Drag(owner_.m_hWnd, {190, 60}, {60, 60});
    EXPECT_EQ(owner_.commands, std::vector<UINT>{501}) << "pressed on one, released over the other";
    owner_.commands.clear();
    user::Drag(owner_.m_hWnd, {60, 60}, {260, 150});
    EXPECT_TRUE(owner_.commands.empty()) << "a release outside every item clicks none";
}

TEST_F(IrregularContainer, ADisabledItemDrawsGreyButStillHoversAndClicks) {
    CIrregularItem *item = Square(701, {20, 20, 100, 100});
    item->m_pIcon = LoadImageFile(kYellowFile);
    item->m_strCaption = "CAPTION";
    item->m_crCaption = RGB(255, 0, 255);
    user::Screenshot enabled = Desktop("irregular_icon.png");
    EXPECT_EQ(At(enabled, 60, 60), kYellow) << "the icon, inside the item";
    EXPECT_EQ(At(enabled, 21, 60), kBlue) << "the background shows around the 2-pixel inset";
    int magenta = 0;
    for (int y = 20; y < 100; ++y)
        for (int x = 20; x < 100; ++x) magenta += skintest::Near(At(enabled, x, y), RGB(255, 0, 255), 60);
    EXPECT_EQ(magenta, 0) << "an icon leaves the caption out";

    item->m_bDisabled = TRUE;
    owner_.Invalidate();
    user::Screenshot disabled = Desktop("irregular_disabled.png");
    EXPECT_EQ(At(disabled, 21, 60), kGrey) << "the disabled background";
    const int luma = int(0.299 * 240 + 0.587 * 220 + 0.114 * 0);
    EXPECT_TRUE(skintest::Near(At(disabled, 60, 60), RGB(luma, luma, luma), 2)) << "the icon in grey";

    user::MoveMouse(owner_.m_hWnd, 60, 60);
    EXPECT_NE(Cursor(), arrow_) << "hover still reaches a disabled item";
    EXPECT_EQ(At(Desktop("irregular_disabled_hover.png"), 21, 60), kGrey) << "its look stays disabled";
    user::Click(owner_.m_hWnd, 60, 60);
    EXPECT_EQ(owner_.commands, std::vector<UINT>{701});
}

TEST_F(IrregularContainer, ACaptionWithoutAnIconIsDrawnCentredInItsColour) {
    CIrregularItem *item = Square(801, {20, 20, 180, 60});
    item->m_strCaption = "OK";
    item->m_crCaption = RGB(255, 0, 255);
    user::Screenshot shot = Desktop("irregular_caption.png");
    int left = 1000, right = -1, count = 0;
    for (int y = 20; y < 60; ++y)
        for (int x = 20; x < 180; ++x)
            if (skintest::Near(At(shot, x, y), RGB(255, 0, 255), 60)) {
                left = std::min(left, x);
                right = std::max(right, x);
                ++count;
            }
    ASSERT_GT(count, 5);
    EXPECT_NEAR((left + right) / 2, 100, 3) << "centred";
}

}  // namespace
