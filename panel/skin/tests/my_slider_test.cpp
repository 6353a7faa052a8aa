// The image slider as a person uses it: presses, page steps, drags past the ends, the dial's gap,
// what its parent is told, what the desktop shows, and the value tip.
#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <vector>

#include "my_slider.h"
#include "skin_fixture.h"

namespace {

using skintest::SkinTest;

const COLORREF kBack = RGB(20, 40, 120);
const COLORREF kTrack = RGB(128, 128, 128);
const COLORREF kFill = RGB(0, 200, 0);
const COLORREF kThumb = RGB(220, 0, 0);
const POINT kHostAt{100, 100};
const POINT kSliderAt{20, 30};  // in the host's client area

std::unique_ptr<Gdiplus::Bitmap> Solid(int w, int h, COLORREF c) {
    auto image = std::make_unique<Gdiplus::Bitmap>(w, h, PixelFormat32bppARGB);
    Gdiplus::Graphics g(image.get());
    Gdiplus::SolidBrush brush(Gdiplus::Color(255, GetRValue(c), GetGValue(c), GetBValue(c)));
    g.FillRectangle(&brush, 0, 0, w, h);
    return image;
}

struct Posted {
    UINT message;
    WPARAM wParam;
    LPARAM lParam;
    int value;  // the slider's value when the parent read the message
};

// The slider's parent: paints a plain background and writes down what the slider posts.
class CSliderHost : public CWnd {
public:
    CMySlider *slider = nullptr;
    std::vector<Posted> posted;
    int Count(UINT message) const {
        int n = 0;
        for (const Posted &p : posted) n += p.message == message;
        return n;
    }
    std::vector<UINT> Messages() const {
        std::vector<UINT> m;
        for (const Posted &p : posted) m.push_back(p.message);
        return m;
    }

protected:
    LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam) override {
        if (message >= WM_MYSLIDER_CHANGED && message <= WM_MYSLIDER_TIP)
            posted.push_back({message, wParam, lParam, slider ? slider->m_nPos : 0});
        if (message == WM_ERASEBKGND) {
            CRect r;
            GetClientRect(&r);
            CDC::FromHandle(HDC(wParam))->FillSolidRect(&r, kBack);
            return TRUE;
        }
        return CWnd::WindowProc(message, wParam, lParam);
    }
};

class Sliders : public SkinTest {
protected:
    void SetUp() override {
        SkinTest::SetUp();
        LPCTSTR cls = AfxRegisterWndClass(0, ::LoadCursorA(nullptr, IDC_ARROW));
        ASSERT_TRUE(host_.CreateEx(0, cls, "Host", WS_POPUP | WS_VISIBLE, kHostAt.x, kHostAt.y, 300, 200, nullptr,
                                   nullptr));
        // The surface the host paints from: its background colour throughout.
        CClientDC screen(&host_);
        surface_.CreateCompatibleDC(&screen);
        surfaceBitmap_.CreateCompatibleBitmap(&screen, 300, 200);
        oldSurface_ = surface_.SelectObject(&surfaceBitmap_);
        surface_.FillSolidRect(0, 0, 300, 200, kBack);
    }
    void TearDown() override {
        if (slider_.m_hWnd) slider_.DestroyWindow();
        host_.DestroyWindow();
        surface_.SelectObject(oldSurface_);
        surface_.DeleteDC();
        SkinTest::TearDown();
    }
    // Horizontal: a 111-pixel track gives a travel of 101 pixels (thumb 10 wide).
    // Vertical: the same turned. Rotary: an 80 x 80 dial with a 10 x 10 thumb.
    void Make(int style, int min, int max, int value) {
        slider_.m_nStyle = style;
        host_.slider = &slider_;
        ASSERT_TRUE(slider_.Create(nullptr, nullptr, WS_CHILD | WS_VISIBLE, CRect(kSliderAt.x, kSliderAt.y, kSliderAt.x + 5,
                                                                                  kSliderAt.y + 5),
                                   &host_, 2180));
        if (style == CMySlider::STYLE_HORIZONTAL) {
            track_ = Solid(111, 8, kTrack), fill_ = Solid(111, 8, kFill), thumb_ = Solid(10, 16, kThumb);
        } else if (style == CMySlider::STYLE_VERTICAL) {
            track_ = Solid(8, 111, kTrack), fill_ = Solid(8, 111, kFill), thumb_ = Solid(16, 10, kThumb);
        } else {
            track_ = Solid(80, 80, kTrack), fill_ = nullptr, thumb_ = Solid(10, 10, kThumb);
        }
        RECT r{kSliderAt.x, kSliderAt.y, kSliderAt.x + 80, kSliderAt.y + 80};
        ASSERT_TRUE(slider_.SetSkin(track_.get(), fill_.get(), thumb_.get(), surface_.GetSafeHdc(), r));
        slider_.SetRange(min, max, value);
        ASSERT_EQ(slider_.m_nPos, value);
        user::RunUntilIdle();
        host_.posted.clear();
    }
    // A pixel of the slider, from the desktop.
    static COLORREF At(const user::Screenshot &shot, int x, int y) {
        return shot.Pixel(kHostAt.x + kSliderAt.x + x, kHostAt.y + kSliderAt.y + y);
    }
    CPoint ThumbCentre() const { return slider_.m_rcThumb.CenterPoint(); }

    CSliderHost host_;
    CMySlider slider_;
    CDC surface_;
    CBitmap surfaceBitmap_;
    CBitmap *oldSurface_ = nullptr;
    std::unique_ptr<Gdiplus::Bitmap> track_, fill_, thumb_;
};

TEST_F(Sliders, AHorizontalSliderShowsFillUpToTheThumbAndTheTrackBeyond) {
    Make(CMySlider::STYLE_HORIZONTAL, 0, 100, 50);
    CRect window;
    slider_.GetWindowRect(&window);
    EXPECT_EQ(window.Width(), 111);
    EXPECT_EQ(window.Height(), 16) << "as tall as the thumb";
    user::Screenshot shot = Desktop("slider_horizontal_50.png");
    // Travel 5..106 (101 pixels): the thumb's centre for 50 is at 5 + 51 = 56.
    EXPECT_EQ(At(shot, 51, 1), kThumb);
    EXPECT_EQ(At(shot, 60, 14), kThumb);
    EXPECT_EQ(At(shot, 50, 8), kFill);
    EXPECT_EQ(At(shot, 0, 8), kFill);
    EXPECT_EQ(At(shot, 61, 8), kTrack);
    EXPECT_EQ(At(shot, 110, 8), kTrack);
    EXPECT_EQ(At(shot, 30, 1), kBack) << "above the track: the parent's background";
    EXPECT_EQ(At(shot, 30, 13), kBack);
}

TEST_F(Sliders, AVerticalSliderFillsBelowTheThumb) {
    Make(CMySlider::STYLE_VERTICAL, 0, 100, 75);
    user::Screenshot shot = Desktop("slider_vertical_75.png");
    // Travel 5..106: 75 stands at 5 + trunc(0.25 x 101 + 0.5) = 30.
    EXPECT_EQ(At(shot, 1, 25), kThumb);
    EXPECT_EQ(At(shot, 14, 34), kThumb);
    EXPECT_EQ(At(shot, 8, 36), kFill);
    EXPECT_EQ(At(shot, 8, 110), kFill);
    EXPECT_EQ(At(shot, 8, 20), kTrack);
    EXPECT_EQ(At(shot, 1, 60), kBack);
}

TEST_F(Sliders, TheDialRunsFromLowerLeftOverTheTopToLowerRight) {
    Make(CMySlider::STYLE_ROTARY, 0, 100, 0);
    struct Case {
        int value;
        POINT on;       // inside the thumb
        POINT offs[2];  // where the other places are
    };
    const Case cases[] = {
        {0, {15, 64}, {{40, 5}, {64, 64}}},
        {50, {40, 5}, {{15, 64}, {64, 64}}},
        {100, {64, 64}, {{15, 64}, {40, 5}}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.value);
        ASSERT_TRUE(slider_.SetPos(c.value));
        user::Screenshot shot = Desktop("slider_rotary_" + std::to_string(c.value) + ".png");
        EXPECT_EQ(At(shot, c.on.x, c.on.y), kThumb);
        for (POINT p : c.offs) EXPECT_EQ(At(shot, p.x, p.y), kTrack);
    }
}

TEST_F(Sliders, ValuesOutsideTheRangeAreRefusedWithoutChange) {
    Make(CMySlider::STYLE_HORIZONTAL, -10, 10, 3);
    const CRect thumb = slider_.m_rcThumb;
    EXPECT_FALSE(slider_.SetPos(11));
    EXPECT_FALSE(slider_.SetPos(-11));
    slider_.SetRange(5, 5, 5);  // an empty range is not taken
    EXPECT_EQ(slider_.m_nMin, -10);
    EXPECT_EQ(slider_.m_nPos, 3);
    EXPECT_EQ(slider_.m_rcThumb, thumb);
    slider_.SetRange(0, 20, 30);  // taken, but the value lies outside it
    EXPECT_EQ(slider_.m_nMax, 20);
    EXPECT_EQ(slider_.m_nPos, 3);
}

TEST_F(Sliders, AClickBesideTheThumbStepsATenthOfTheRange) {
    struct Case {
        const char *name;
        int style, min, max, value;
        POINT click;
        int expected;
    };
    const Case cases[] = {
        {"LeftOfHorizontal", CMySlider::STYLE_HORIZONTAL, 0, 100, 50, {2, 8}, 40},
        {"RightOfHorizontal", CMySlider::STYLE_HORIZONTAL, 0, 100, 50, {109, 8}, 60},
        {"ATenthBelowOneStepsOne", CMySlider::STYLE_HORIZONTAL, 0, 5, 2, {109, 8}, 3},
        {"ClampedAtTheTop", CMySlider::STYLE_HORIZONTAL, 0, 100, 95, {109, 8}, 100},
        {"ClampedAtTheBottom", CMySlider::STYLE_HORIZONTAL, -50, 50, -45, {2, 8}, -50},
        {"AboveVerticalRaises", CMySlider::STYLE_VERTICAL, 0, 100, 50, {8, 2}, 60},
        {"BelowVerticalLowers", CMySlider::STYLE_VERTICAL, 0, 100, 50, {8, 109}, 40},
        {"LevelWithTheThumbButBeside", CMySlider::STYLE_VERTICAL, 0, 100, 50, {8, 56}, 50},
        {"DialsDoNotStep", CMySlider::STYLE_ROTARY, 0, 100, 50, {40, 40}, 50},
        {"AtTheEndNothingToStep", CMySlider::STYLE_HORIZONTAL, 0, 100, 0, {2, 8}, 0},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        Make(c.style, c.min, c.max, c.value);
        user::Click(slider_.m_hWnd, c.click.x, c.click.y);
        EXPECT_EQ(slider_.m_nPos, c.expected);
        ASSERT_FALSE(host_.posted.empty());
        EXPECT_EQ(host_.posted.front().message, UINT(WM_MYSLIDER_BUTTONDOWN));
        EXPECT_EQ(host_.posted.front().wParam, WPARAM(c.value < 0 ? -c.value : c.value));
        EXPECT_EQ(host_.posted.front().lParam, c.value < 0 ? 1 : 0);
        std::vector<UINT> expected{WM_MYSLIDER_BUTTONDOWN};
        if (c.expected != c.value) expected.push_back(WM_MYSLIDER_CHANGED);
        expected.push_back(WM_MYSLIDER_BUTTONUP);
        EXPECT_EQ(host_.Messages(), expected);
        if (c.expected != c.value) {
            EXPECT_EQ(host_.posted[1].wParam, WPARAM(&slider_));
            EXPECT_EQ(host_.posted[1].value, c.expected);
        }
        EXPECT_EQ(::GetCapture(), nullptr) << "the release lets the mouse go";
        slider_.DestroyWindow();
    }
}

TEST_F(Sliders, DraggingTheThumbPastEitherEndStopsAtTheEndAndTellsEveryMove) {
    struct Case {
        const char *name;
        int style;
        POINT far_low, far_high;  // beyond either end, in slider coordinates
    };
    const Case cases[] = {
        {"Horizontal", CMySlider::STYLE_HORIZONTAL, {-60, 8}, {200, 30}},
        {"Vertical", CMySlider::STYLE_VERTICAL, {8, 300}, {-20, -80}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        Make(c.style, -20, 80, 30);
        CPoint grab = ThumbCentre();
        grab.Offset(2, 2);  // off-centre: the thumb keeps the grab
        user::ButtonDown(slider_.m_hWnd, grab.x, grab.y);
        EXPECT_EQ(host_.Messages(), std::vector<UINT>{WM_MYSLIDER_BUTTONDOWN}) << "a press on the thumb steps nothing";
        EXPECT_EQ(host_.posted[0].wParam, WPARAM(30));
        user::MoveMouse(slider_.m_hWnd, c.far_high.x, c.far_high.y);
        EXPECT_EQ(slider_.m_nPos, 80);
        user::MoveMouse(slider_.m_hWnd, c.far_low.x, c.far_low.y);
        EXPECT_EQ(slider_.m_nPos, -20);
        user::ButtonUp(slider_.m_hWnd, c.far_low.x, c.far_low.y);
        EXPECT_EQ(host_.Messages(), (std::vector<UINT>{WM_MYSLIDER_BUTTONDOWN, WM_MYSLIDER_CHANGED,
                                                        WM_MYSLIDER_CHANGED, WM_MYSLIDER_BUTTONUP}));
        EXPECT_EQ(host_.posted[1].value, 80);
        EXPECT_EQ(host_.posted[2].value, -20);

        // Released, the thumb stands where the value puts it; a press there drags again.
        const CRect atMin = slider_.m_rcThumb;
        ASSERT_TRUE(slider_.SetPos(80));
        ASSERT_TRUE(slider_.SetPos(-20));
        EXPECT_EQ(slider_.m_rcThumb, atMin);
        slider_.DestroyWindow();
    }
}

TEST_F(Sliders, DuringADragTheThumbFollowsThePointerAndSnapsToTheValueOnRelease) {
    // 0..3 over 101 pixels: a value every 33.7 pixels, so the pointer can stand between them.
    Make(CMySlider::STYLE_HORIZONTAL, 0, 3, 0);
    CPoint c = ThumbCentre();
    ASSERT_EQ(c.x, 5);
    user::ButtonDown(slider_.m_hWnd, c.x, c.y);
    user::MoveMouse(slider_.m_hWnd, 30, c.y);
    EXPECT_EQ(slider_.m_nPos, 1) << "25 of 101 pixels round to 1";
    user::Screenshot dragging = Desktop("slider_dragging.png");
    EXPECT_EQ(At(dragging, 26, 8), kThumb) << "the thumb under the pointer";
    user::ButtonUp(slider_.m_hWnd, 30, c.y);
    user::Screenshot released = Desktop("slider_released.png");
    // 1 stands at 5 + trunc(101 / 3 + 0.5) = 39.
    EXPECT_EQ(ThumbCentre().x, 39);
    EXPECT_EQ(At(released, 26, 8), kFill);
    EXPECT_EQ(At(released, 43, 8), kThumb);
}

// The point at that angle on the circle the dial's thumb runs on.
POINT OnDial(double degrees) {
    const double a = degrees * 3.14159265358979323846 / 180.0;
    return POINT{int(40 + 35 * std::cos(a) + 0.5), int(40 - 35 * std::sin(a) + 0.5)};
}

TEST_F(Sliders, ADialDragFollowsTheCircleAndCannotCrossItsBottomGap) {
    Make(CMySlider::STYLE_ROTARY, 0, 100, 50);
    CPoint c = ThumbCentre();
    ASSERT_EQ(c, CPoint(40, 5)) << "the middle stands at the top";
    user::ButtonDown(slider_.m_hWnd, c.x, c.y);

    // Straight to the right edge would jump a third of the range: ignored.
    POINT p = OnDial(0);
    user::MoveMouse(slider_.m_hWnd, p.x, p.y);
    EXPECT_EQ(slider_.m_nPos, 50);
    EXPECT_EQ(host_.Count(WM_MYSLIDER_CHANGED), 0);

    // Step by step clockwise: the value follows.
    int last = 50;
    for (double a : {70.0, 45.0, 20.0, 0.0, -20.0, -40.0}) {
        p = OnDial(a);
        user::MoveMouse(slider_.m_hWnd, p.x, p.y);
        EXPECT_GT(slider_.m_nPos, last) << a;
        last = slider_.m_nPos;
    }
    EXPECT_EQ(host_.Count(WM_MYSLIDER_CHANGED), 6);
    // Into the gap and across it: the thumb stays at the maximum.
    for (double a : {-70.0, -90.0, -110.0, -150.0, 180.0}) {
        p = OnDial(a);
        user::MoveMouse(slider_.m_hWnd, p.x, p.y);
        EXPECT_EQ(slider_.m_nPos, 100) << a;
    }
    user::ButtonUp(slider_.m_hWnd, p.x, p.y);
    user::Screenshot shot = Desktop("slider_rotary_dragged.png");
    EXPECT_EQ(At(shot, 64, 64), kThumb);
    EXPECT_EQ(At(shot, 15, 64), kTrack);

    // And back the other way, past the minimum.
    host_.posted.clear();
    c = ThumbCentre();
    user::ButtonDown(slider_.m_hWnd, c.x, c.y);
    for (double a : {-30.0, -10.0, 10.0, 30.0, 50.0, 70.0, 90.0, 110.0, 130.0, 150.0, 170.0, 190.0, 210.0, 225.0,
                     250.0, 270.0, 300.0}) {
        p = OnDial(a);
        user::MoveMouse(slider_.m_hWnd, p.x, p.y);
    }
    EXPECT_EQ(slider_.m_nPos, 0);
    user::ButtonUp(slider_.m_hWnd, p.x, p.y);
}

TEST_F(Sliders, APressTellsTheAbsoluteValueAndItsSign) {
    Make(CMySlider::STYLE_HORIZONTAL, -10, 10, -3);
    CPoint c = ThumbCentre();
    user::Click(slider_.m_hWnd, c.x, c.y);
    ASSERT_EQ(host_.posted.size(), 2u);
    EXPECT_EQ(host_.posted[0].message, UINT(WM_MYSLIDER_BUTTONDOWN));
    EXPECT_EQ(host_.posted[0].wParam, WPARAM(3));
    EXPECT_EQ(host_.posted[0].lParam, 1);
    EXPECT_EQ(host_.posted[1].message, UINT(WM_MYSLIDER_BUTTONUP));
}

TEST_F(Sliders, ADisabledSliderTellsNothingAndAnInactiveOneIgnoresTheMouse) {
    Make(CMySlider::STYLE_HORIZONTAL, 0, 100, 50);
    slider_.EnableWindow(FALSE);
    user::Click(slider_.m_hWnd, 2, 8);
    EXPECT_TRUE(host_.posted.empty());
    EXPECT_EQ(slider_.m_nPos, 50);

    slider_.EnableWindow(TRUE);
    slider_.EnableDrag(FALSE);
    user::Screenshot shot = Desktop("slider_inactive.png");
    EXPECT_EQ(At(shot, 55, 1), kBack) << "no thumb";
    EXPECT_EQ(At(shot, 20, 8), kTrack) << "no fill";
    user::Drag(slider_.m_hWnd, ThumbCentre(), POINT{100, 8});
    EXPECT_EQ(slider_.m_nPos, 50);
    EXPECT_EQ(host_.Messages(), (std::vector<UINT>{WM_MYSLIDER_BUTTONDOWN, WM_MYSLIDER_BUTTONUP}));
}

// ---- The value tip ---------------------------------------------------------------------------------

class SliderTips : public Sliders {
protected:
    HWND Tip() const { return slider_.m_tip.m_hWnd; }
    RECT TipRect() const {
        RECT r{};
        ::GetWindowRect(Tip(), &r);
        return r;
    }
    // The tip's pixels, as the desktop shows them.
    std::vector<COLORREF> TipPixels(const std::string &png) {
        user::Screenshot shot = Desktop(png);
        RECT r = TipRect();
        std::vector<COLORREF> pixels;
        for (int y = r.top; y < r.bottom; ++y)
            for (int x = r.left; x < r.right; ++x) pixels.push_back(shot.Pixel(x, y));
        return pixels;
    }
};

TEST_F(SliderTips, ALinearSliderShowsThePercentageAtTheFixedAnchor) {
    // -10..10 at 0 is 50 %: the same tip as 50 on 0..100, another than 0 on 0..100.
    Make(CMySlider::STYLE_HORIZONTAL, -10, 10, 0);
    EXPECT_EQ(slider_.GetPercent(), 50);
    slider_.SetShowTip(TRUE);
    CPoint c = ThumbCentre();
    user::ButtonDown(slider_.m_hWnd, c.x, c.y);
    ASSERT_TRUE(::IsWindowVisible(Tip()));
    RECT r = TipRect();
    const int sx = kHostAt.x + kSliderAt.x, sy = kHostAt.y + kSliderAt.y;
    EXPECT_EQ(r.right, sx + 42) << "the tip's right edge stands on the anchor";
    EXPECT_EQ(r.top, sy - 10);
    user::Screenshot shot = Desktop("slider_tip_50.png");
    EXPECT_EQ(shot.Pixel(r.left, r.top), RGB(0, 0, 0)) << "framed in black";
    EXPECT_EQ(shot.Pixel(r.left + 1, r.bottom - 2), RGB(0xFF, 0xFF, 0xC8)) << "light yellow inside";
    std::vector<COLORREF> fifty = TipPixels("slider_tip_50.png");
    EXPECT_EQ(host_.Messages(), (std::vector<UINT>{WM_MYSLIDER_TIP, WM_MYSLIDER_BUTTONDOWN}));
    user::ButtonUp(slider_.m_hWnd, c.x, c.y);
    EXPECT_FALSE(::IsWindowVisible(Tip())) << "the release hides it";
    slider_.DestroyWindow();

    Make(CMySlider::STYLE_HORIZONTAL, 0, 100, 50);
    slider_.SetShowTip(TRUE);
    c = ThumbCentre();
    user::ButtonDown(slider_.m_hWnd, c.x, c.y);
    EXPECT_EQ(TipPixels("slider_tip_50b.png"), fifty);
    user::ButtonUp(slider_.m_hWnd, c.x, c.y);
    ASSERT_TRUE(slider_.SetPos(0));
    user::ButtonDown(slider_.m_hWnd, 5, 8);
    EXPECT_NE(TipPixels("slider_tip_0.png"), fifty);
    user::ButtonUp(slider_.m_hWnd, 5, 8);
}

TEST_F(SliderTips, ADialsTipFollowsTheThumb) {
    Make(CMySlider::STYLE_ROTARY, 0, 100, 50);
    slider_.SetShowTip(TRUE);
    CPoint c = ThumbCentre();
    user::ButtonDown(slider_.m_hWnd, c.x, c.y);
    const int sx = kHostAt.x + kSliderAt.x, sy = kHostAt.y + kSliderAt.y;
    for (double a : {70.0, 45.0, 20.0}) {
        POINT p = OnDial(a);
        user::MoveMouse(slider_.m_hWnd, p.x, p.y);
        RECT r = TipRect();
        EXPECT_EQ(r.right, sx + slider_.m_rcThumb.left - 1) << a;
        EXPECT_EQ(r.top, sy + slider_.m_rcThumb.top - 4) << a;
        EXPECT_TRUE(::IsWindowVisible(Tip()));
    }
    user::ButtonUp(slider_.m_hWnd, c.x, c.y);
    HWND tip = Tip();
    slider_.DestroyWindow();
    EXPECT_FALSE(::IsWindow(tip)) << "the tip goes with its slider";
}

TEST_F(SliderTips, TheTipIsToldOnlyWhenThePercentageChanges) {
    // 0..10 over 101 pixels: most one-pixel moves leave the value, and so the percentage, alone.
    Make(CMySlider::STYLE_HORIZONTAL, 0, 10, 5);
    slider_.SetShowTip(TRUE);
    CPoint c = ThumbCentre();
    user::ButtonDown(slider_.m_hWnd, c.x, c.y);
    for (int x = c.x + 1; x <= c.x + 25; ++x) user::MoveMouse(slider_.m_hWnd, x, c.y);
    user::ButtonUp(slider_.m_hWnd, c.x + 25, c.y);
    EXPECT_EQ(host_.Count(WM_MYSLIDER_CHANGED), 25);
    // After the press's tip, one per new value seen by the parent.
    int tips = 0, changes = 0, shown = 50;
    for (const Posted &p : host_.posted) {
        if (p.message == WM_MYSLIDER_TIP) ++tips;
        if (p.message == WM_MYSLIDER_CHANGED && p.value * 10 != shown) {
            ++changes;
            shown = p.value * 10;
        }
    }
    EXPECT_GE(changes, 2);
    EXPECT_EQ(tips, 1 + changes);
    EXPECT_EQ(slider_.m_nPos, 8) << "76 of 101 pixels";
}

}  // namespace
