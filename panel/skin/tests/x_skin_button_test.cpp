// The skinned button as a person meets it: its face in every state by pixels, hover through the
// mouse-leave request, check boxes and radio groups toggled by clicks and keys, and its tool tip.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "skin_draw.h"
#include "skin_fixture.h"
#include "x_skin_button.h"

namespace {

using skintest::BmpBytes;
using skintest::Near;
using skintest::SkinTest;

const COLORREF kBack = RGB(20, 40, 120);
const POINT kHostAt{100, 100};
const char kOrange[] = "C:\\Images\\orange.bmp";
const char kWhiteIcon[] = "C:\\Images\\white_icon.bmp";

// The buttons' parent: a plain background, and the clicks it is told of.
class CButtonHost : public CWnd {
public:
    std::vector<UINT> clicked;

protected:
    LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam) override {
        if (message == WM_COMMAND && HIWORD(wParam) == BN_CLICKED) clicked.push_back(LOWORD(wParam));
        if (message == WM_ERASEBKGND) {
            CRect r;
            GetClientRect(&r);
            CDC::FromHandle(HDC(wParam))->FillSolidRect(&r, kBack);
            return TRUE;
        }
        return CWnd::WindowProc(message, wParam, lParam);
    }
};

class SkinButtons : public SkinTest {
protected:
    void SetUp() override {
        SkinTest::SetUp();
        CxSkinButton::LoadSharedImages();
        WriteFile(kOrange, BmpBytes(80, 30, [](int, int) { return RGB(240, 120, 0); }));
        WriteFile(kWhiteIcon, BmpBytes(10, 10, [](int, int) { return RGB(255, 255, 255); }));
        LPCTSTR cls = AfxRegisterWndClass(0, ::LoadCursorA(nullptr, IDC_ARROW));
        ASSERT_TRUE(host_.CreateEx(0, cls, "Host", WS_POPUP | WS_VISIBLE, kHostAt.x, kHostAt.y, 400, 200, nullptr,
                                   nullptr));
        CClientDC screen(&host_);
        surface_.CreateCompatibleDC(&screen);
        surfaceBitmap_.CreateCompatibleBitmap(&screen, 400, 200);
        oldSurface_ = surface_.SelectObject(&surfaceBitmap_);
        surface_.FillSolidRect(0, 0, 400, 200, kBack);
    }
    void TearDown() override {
        buttons_.clear();
        host_.DestroyWindow();
        surface_.SelectObject(oldSurface_);
        surface_.DeleteDC();
        CxSkinButton::ReleaseSharedImages();
        SkinTest::TearDown();
    }
    CxSkinButton &Add(DWORD style, RECT r, UINT id, const char *text = "") {
        buttons_.push_back(std::make_unique<CxSkinButton>());
        CxSkinButton &b = *buttons_.back();
        EXPECT_TRUE(b.Create(text, WS_CHILD | WS_VISIBLE | style, r, &host_, id));
        b.UpdateBgDC(&surface_, 0, 0);
        return b;
    }
    // The image of a skin file, read here to know what the desktop must show.
    static std::unique_ptr<Gdiplus::Bitmap> Skin(const std::string &name) {
        return std::unique_ptr<Gdiplus::Bitmap>(LoadImageFile(ResolveSkinFile((skintest::kSkinRoot + name).c_str())));
    }
    // The image's pixel laid over the background, optionally through the grey matrix.
    static COLORREF Over(Gdiplus::Bitmap *image, int x, int y, bool grey = false, double opacity = 1.0) {
        Gdiplus::Color c;
        image->GetPixel(x, y, &c);
        double r = c.GetR(), g = c.GetG(), b = c.GetB();
        if (grey) r = g = b = 0.299 * r + 0.587 * g + 0.114 * b;
        const double a = c.GetA() / 255.0 * opacity;
        auto mix = [a](double top, int under) { return int(top * a + under * (1 - a) + 0.5); };
        return RGB(mix(r, GetRValue(kBack)), mix(g, GetGValue(kBack)), mix(b, GetBValue(kBack)));
    }
    static COLORREF At(const user::Screenshot &shot, const CxSkinButton &b, int x, int y) {
        CRect r;
        b.GetWindowRect(&r);
        return shot.Pixel(r.left + x, r.top + y);
    }

    CButtonHost host_;
    CDC surface_;
    CBitmap surfaceBitmap_;
    CBitmap *oldSurface_ = nullptr;
    std::vector<std::unique_ptr<CxSkinButton>> buttons_;
};

TEST_F(SkinButtons, APushButtonShowsTheSharedImageOfEachState) {
    auto normal = Skin("Common\\Btn1_Normal.png"), over = Skin("Common\\Btn1_Over.png"),
         down = Skin("Common\\Btn1_Down.png"), disable = Skin("Common\\Btn1_Disable.png"),
         power = Skin("Common\\Btn1_Power.png");
    ASSERT_TRUE(normal && over && down && disable && power);
    const int w = int(normal->GetWidth()), h = int(normal->GetHeight());
    CxSkinButton &b = Add(BS_PUSHBUTTON, CRect(20, 20, 20 + w, 20 + h), 1001);
    const POINT probe{w / 2, h / 2 + 4};
    // The five faces differ where we look, so each check tells them apart.
    std::vector<COLORREF> faces;
    for (auto *image : {normal.get(), over.get(), down.get(), disable.get(), power.get()}) {
        COLORREF c = Over(image, probe.x, probe.y);
        for (COLORREF other : faces) ASSERT_FALSE(Near(c, other, 4));
        faces.push_back(c);
    }
    auto expect = [&](const char *png, Gdiplus::Bitmap *image) {
        user::Screenshot shot = Desktop(png);
        EXPECT_TRUE(Near(At(shot, b, probe.x, probe.y), Over(image, probe.x, probe.y), 3)) << png;
        EXPECT_TRUE(Near(At(shot, b, 3, 3), Over(image, 3, 3), 3)) << png << " corner";
    };
    expect("button_normal.png", normal.get());
    user::MoveMouse(b.m_hWnd, 30, 10);
    expect("button_hover.png", over.get());
    user::ButtonDown(b.m_hWnd, 30, 10);
    expect("button_pressed.png", down.get());
    user::ButtonUp(b.m_hWnd, 30, 10);
    EXPECT_EQ(host_.clicked, std::vector<UINT>{1001});
    EXPECT_EQ(b.GetCheck(), 0) << "a push button never checks";
    user::MoveMouse(host_.m_hWnd, 300, 150);
    expect("button_left.png", normal.get());
    b.EnableWindow(FALSE);
    expect("button_disabled.png", disable.get());
    b.EnableWindow(TRUE);

    // Selected: the power face, and hovering changes nothing.
    b.SetChecked(TRUE);
    expect("button_selected.png", power.get());
    user::MoveMouse(b.m_hWnd, 30, 10);
    expect("button_selected_hover.png", power.get());
    user::MoveMouse(host_.m_hWnd, 300, 150);
    b.SetChecked(FALSE);
    expect("button_unselected.png", normal.get());
}

TEST_F(SkinButtons, AHeldButtonDraggedOffLooksReleasedAndClicksNothing) {
    auto normal = Skin("Common\\Btn1_Normal.png"), down = Skin("Common\\Btn1_Down.png");
    const int w = int(normal->GetWidth()), h = int(normal->GetHeight());
    CxSkinButton &b = Add(BS_PUSHBUTTON, CRect(20, 20, 20 + w, 20 + h), 1001);
    const POINT probe{w / 2, h / 2 + 4};
    auto look = [&](const char *png) { return At(Desktop(png), b, probe.x, probe.y); };
    user::ButtonDown(b.m_hWnd, 10, 10);
    EXPECT_TRUE(Near(look("button_held.png"), Over(down.get(), probe.x, probe.y), 3));
    user::MoveMouse(host_.m_hWnd, 300, 150);
    EXPECT_TRUE(Near(look("button_held_off.png"), Over(normal.get(), probe.x, probe.y), 3));
    user::MoveMouse(b.m_hWnd, 12, 10);
    EXPECT_TRUE(Near(look("button_held_back.png"), Over(down.get(), probe.x, probe.y), 3));
    user::MoveMouse(host_.m_hWnd, 300, 150);
    user::ButtonUp(host_.m_hWnd, 300, 150);
    EXPECT_TRUE(host_.clicked.empty());
}

// How many pixels of the button are near that colour.
int CountNear(const user::Screenshot &shot, const CxSkinButton &b, COLORREF colour) {
    CRect r;
    b.GetWindowRect(&r);
    int n = 0;
    for (int y = r.top; y < r.bottom; ++y)
        for (int x = r.left; x < r.right; ++x) n += Near(shot.Pixel(x, y), colour, 30);
    return n;
}

TEST_F(SkinButtons, ASharedStyleGivesItsFacesAndItsActiveCaptionColour) {
    auto normal7 = Skin("Common\\Btn7_Normal.png"), click7 = Skin("Common\\Btn7_Click.png");
    ASSERT_TRUE(normal7 && click7);
    const int w = int(normal7->GetWidth()), h = int(normal7->GetHeight());
    CxSkinButton &b = Add(BS_PUSHBUTTON, CRect(20, 20, 20 + w, 20 + h), 1001);
    b.UseSharedStyle(7);
    b.Invalidate();
    const POINT probe{3, h / 2};
    EXPECT_TRUE(Near(At(Desktop("button_style7.png"), b, probe.x, probe.y), Over(normal7.get(), probe.x, probe.y), 3));
    b.SetChecked(TRUE);
    EXPECT_TRUE(Near(At(Desktop("button_style7_selected.png"), b, probe.x, probe.y), Over(click7.get(), probe.x, probe.y), 3))
        << "its power face";
    b.SetChecked(FALSE);
    b.UseSharedStyle(5);  // other styles change nothing
    EXPECT_TRUE(Near(At(Desktop("button_style5.png"), b, probe.x, probe.y), Over(normal7.get(), probe.x, probe.y), 3));

    // The caption's colours, over a plain face of our own so that only the text can match.
    CxSkinButton &c = Add(BS_PUSHBUTTON, CRect(20, 100, 100, 130), 1002, "MMM");
    c.UseSharedStyle(7);
    c.SetNormalImage(kOrange);
    c.SetPowerImage(kOrange);
    c.m_crText = RGB(250, 250, 250);
    c.Invalidate();
    const COLORREF active = 0xCCC440;
    user::Screenshot plain = Desktop("button_caption.png");
    EXPECT_GT(CountNear(plain, c, RGB(250, 250, 250)), 5) << "the caption in the text colour";
    EXPECT_EQ(CountNear(plain, c, active), 0);
    c.SetChecked(TRUE);
    user::Screenshot selected = Desktop("button_caption_selected.png");
    EXPECT_GT(CountNear(selected, c, active), 5) << "the caption in the active colour";
    EXPECT_EQ(CountNear(selected, c, RGB(250, 250, 250)), 0);
}

TEST_F(SkinButtons, HoverUsesTheHandCursorAndRestoresTheCursorOnLeaving) {
    CxSkinButton &b = Add(BS_PUSHBUTTON, CRect(20, 20, 100, 50), 1001);
    const ULONG_PTR before = ::GetClassLongPtrA(b.m_hWnd, GCLP_HCURSOR);
    user::MoveMouse(host_.m_hWnd, 300, 150);
    user::MoveMouse(b.m_hWnd, 30, 10);
    const ULONG_PTR during = ::GetClassLongPtrA(b.m_hWnd, GCLP_HCURSOR);
    EXPECT_NE(during, before);
    EXPECT_NE(during, 0u) << "the program's pointing hand";
    user::MoveMouse(host_.m_hWnd, 300, 150);
    EXPECT_EQ(::GetClassLongPtrA(b.m_hWnd, GCLP_HCURSOR), before);
}

TEST_F(SkinButtons, OwnImagesWithoutADisabledOneFadeToHalfAndDropTheIcon) {
    CxSkinButton &b = Add(BS_PUSHBUTTON, CRect(20, 20, 100, 50), 1002);
    b.SetImageFiles(kWhiteIcon, kOrange, "NULL", "", "", "", 0, 0, 0);
    user::Screenshot enabled = Desktop("button_own_enabled.png");
    EXPECT_EQ(At(enabled, b, 40, 15), RGB(255, 255, 255)) << "the icon, centred";
    EXPECT_EQ(At(enabled, b, 10, 15), RGB(240, 120, 0));

    // "NULL" as down image: pressed shows the normal face.
    user::ButtonDown(b.m_hWnd, 10, 5);
    user::Screenshot pressed = Desktop("button_own_pressed.png");
    EXPECT_EQ(At(pressed, b, 10, 25), RGB(240, 120, 0));
    user::ButtonUp(b.m_hWnd, 10, 5);

    b.EnableWindow(FALSE);
    user::Screenshot disabled = Desktop("button_own_disabled.png");
    const COLORREF half = RGB((240 + 20 + 1) / 2, (120 + 40) / 2, (0 + 120) / 2);
    EXPECT_TRUE(Near(At(disabled, b, 10, 15), half, 2));
    EXPECT_TRUE(Near(At(disabled, b, 40, 15), half, 2)) << "no icon";
}

TEST_F(SkinButtons, ACheckBoxTogglesOnReleaseInsideAndOnTheSpaceBar) {
    auto unchecked = Skin("Common\\CheckBox_Normal.png"), checked = Skin("Common\\CheckBox_Checked.png");
    ASSERT_TRUE(unchecked && checked);
    CxSkinButton &b = Add(BS_AUTOCHECKBOX, CRect(20, 20, 160, 44), 1003);
    b.SetImageFiles((skintest::kSkinRoot + "Common\\CheckBox_Checked.png").c_str(),
                    (skintest::kSkinRoot + "Common\\CheckBox_Normal.png").c_str(), "", "", "", "", 0, 0, 0);
    const int ih = int(checked->GetHeight());
    const int y0 = (24 - ih + 1) / 2;
    const POINT probe{int(checked->GetWidth()) / 2, ih / 2};
    ASSERT_FALSE(Near(Over(checked.get(), probe.x, probe.y, true), Over(unchecked.get(), probe.x, probe.y, true), 4));
    auto look = [&](const char *png) { return At(Desktop(png), b, 3 + probe.x, y0 + probe.y); };

    EXPECT_TRUE(Near(look("checkbox_off.png"), Over(unchecked.get(), probe.x, probe.y, true), 3));
    user::Click(b.m_hWnd, 60, 12);
    EXPECT_EQ(b.GetCheck(), BST_CHECKED);
    EXPECT_TRUE(Near(look("checkbox_on.png"), Over(checked.get(), probe.x, probe.y, true), 3));

    // Held, dragged off and released outside: no change.
    user::ButtonDown(b.m_hWnd, 60, 12);
    user::MoveMouse(host_.m_hWnd, 300, 150);
    user::ButtonUp(host_.m_hWnd, 300, 150);
    EXPECT_EQ(b.GetCheck(), BST_CHECKED);
    EXPECT_EQ(host_.clicked.size(), 1u) << "and no click";

    b.SetFocus();
    user::KeyPress(VK_SPACE);
    EXPECT_EQ(b.GetCheck(), BST_UNCHECKED);
    EXPECT_TRUE(Near(look("checkbox_space.png"), Over(unchecked.get(), probe.x, probe.y, true), 3));
}

TEST_F(SkinButtons, CheckingARadioButtonUnchecksTheRestOfItsGroup) {
    auto down = Skin("Common\\Btn1_Down.png"), normal = Skin("Common\\Btn1_Normal.png");
    const int w = int(normal->GetWidth()), h = int(normal->GetHeight());
    CxSkinButton &a = Add(BS_AUTORADIOBUTTON | WS_GROUP, CRect(10, 10, 10 + w, 10 + h), 1101);
    CxSkinButton &b = Add(BS_AUTORADIOBUTTON, CRect(10, 50, 10 + w, 50 + h), 1102);
    CxSkinButton &c = Add(BS_AUTORADIOBUTTON, CRect(10, 90, 10 + w, 90 + h), 1103);
    CxSkinButton &other = Add(BS_AUTORADIOBUTTON | WS_GROUP, CRect(200, 10, 200 + w, 10 + h), 1201);
    other.SetCheck(BST_CHECKED);
    user::Click(a.m_hWnd, 5, 5);
    EXPECT_EQ(a.GetCheck(), BST_CHECKED);
    user::Click(b.m_hWnd, 5, 5);
    EXPECT_EQ(b.GetCheck(), BST_CHECKED);
    EXPECT_EQ(a.GetCheck(), BST_UNCHECKED);
    EXPECT_EQ(c.GetCheck(), BST_UNCHECKED);
    EXPECT_EQ(other.GetCheck(), BST_CHECKED) << "another group";

    user::MoveMouse(host_.m_hWnd, 350, 180);
    user::Screenshot shot = Desktop("radio_group.png");
    const POINT probe{w / 2, h / 2 + 4};
    EXPECT_TRUE(Near(At(shot, b, probe.x, probe.y), Over(down.get(), probe.x, probe.y), 3)) << "checked looks pressed";
    EXPECT_TRUE(Near(At(shot, a, probe.x, probe.y), Over(normal.get(), probe.x, probe.y), 3));

    // The space bar sets a radio button too.
    c.SetFocus();
    user::KeyPress(VK_SPACE);
    EXPECT_EQ(c.GetCheck(), BST_CHECKED);
    EXPECT_EQ(b.GetCheck(), BST_UNCHECKED);
}

TEST_F(SkinButtons, TheToolTipShowsItsTextCutTo79Characters) {
    CxSkinButton &b = Add(BS_PUSHBUTTON, CRect(20, 20, 100, 50), 1001);
    std::string text;
    for (int i = 0; i < 100; ++i) text += char('a' + i % 26);
    b.SetTipText(text.c_str());
    user::MoveMouse(b.m_hWnd, 30, 10);
    // What the program's message pump does with every message before dispatching it.
    MSG msg{b.m_hWnd, WM_MOUSEMOVE, 0, MAKELPARAM(30, 10), 0, {130, 130}};
    b.PreTranslateMessage(&msg);
    RunFor(1000);
    HWND tip = ::FindWindowA(TOOLTIPS_CLASS, nullptr);
    ASSERT_NE(tip, nullptr);
    ASSERT_TRUE(::IsWindowVisible(tip));
    char shown[256] = {};
    ::GetWindowTextA(tip, shown, sizeof shown);
    EXPECT_EQ(std::string(shown), text.substr(0, 79));
    Desktop("button_tooltip.png");
}

}  // namespace
