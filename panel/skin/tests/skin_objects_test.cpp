// Windowless skin objects: where they lie, what they answer to a hit, and what they draw.
#include <gtest/gtest.h>

#include "base_obj.h"
#include "base_panel.h"
#include "move_obj.h"
#include "skin_fixture.h"

namespace {

using skintest::BmpBytes;
using skintest::CPaintProbe;
using skintest::SkinTest;

const char kBlue[] = "C:\\Images\\blue40x20.bmp";
const char kRed[] = "C:\\Images\\red10x10.bmp";
const char kGreen[] = "C:\\Images\\green40x20.bmp";

class SkinObjects : public SkinTest {
protected:
    void SetUp() override {
        SkinTest::SetUp();
        WriteFile(kBlue, BmpBytes(40, 20, [](int, int) { return RGB(20, 40, 220); }));
        WriteFile(kGreen, BmpBytes(40, 20, [](int, int) { return RGB(20, 200, 40); }));
        WriteFile(kRed, BmpBytes(10, 10, [](int, int) { return RGB(230, 20, 20); }));
    }
    // Draws into a white probe at (100, 100), 200 x 150.
    user::Screenshot Draw(const std::string &png, const std::function<void(CDC *)> &draw) {
        CPaintProbe probe;
        probe.paint = draw;
        EXPECT_TRUE(probe.CreateAt(100, 100, 200, 150));
        user::Screenshot shot = Desktop(png);
        probe.DestroyWindow();
        return shot;
    }
};

TEST_F(SkinObjects, TheRectangleIsTwoPixelsLargerThanTheScaledImageAroundTheCentre) {
    struct Case {
        const char *name;
        double sx, sy;
        int cx, cy;
        RECT rect;
    };
    const Case cases[] = {
        {"Plain", 1.0, 1.0, 100, 50, {80, 40, 122, 62}},
        {"Scaled", 2.0, 0.5, 100, 50, {60, 45, 142, 57}},
        {"OddSizeTruncates", 0.75, 0.75, 10, 10, {-5, 3, 27, 20}},
        {"NegativeCentreTakesHalfTheSize", 1.0, 1.0, -1, -1, {0, 0, 42, 22}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        theApp.m_dScaleX = c.sx;
        theApp.m_dScaleY = c.sy;
        CBaseObj obj("label");
        obj.SetCenter(c.cx, c.cy);
        ASSERT_TRUE(obj.LoadImages(kBlue, "", "NULL", "", "", 0, 0));
        RECT r = obj.GetRect();
        EXPECT_EQ(r.left, c.rect.left);
        EXPECT_EQ(r.top, c.rect.top);
        EXPECT_EQ(r.right, c.rect.right);
        EXPECT_EQ(r.bottom, c.rect.bottom);
    }
}

TEST_F(SkinObjects, HitsNeedAVisibleEnabledObjectAndExcludeTheFarEdges) {
    CBaseObj obj("");
    ASSERT_TRUE(obj.Init(7, 100, 50));
    ASSERT_TRUE(obj.LoadImages(kBlue, "", "", "", "NULL", 0, 0));
    struct Case {
        const char *name;
        BOOL visible;
        int state;
        int x, y;
        BOOL hit;
    };
    const Case cases[] = {
        {"Inside", TRUE, 0, 100, 50, TRUE},     {"TopLeftCorner", TRUE, 0, 80, 40, TRUE},
        {"LastColumn", TRUE, 0, 121, 61, TRUE}, {"RightEdge", TRUE, 0, 122, 50, FALSE},
        {"BottomEdge", TRUE, 0, 100, 62, FALSE}, {"LeftOfIt", TRUE, 0, 79, 50, FALSE},
        {"Disabled", TRUE, 2, 100, 50, FALSE},  {"Pressed", TRUE, 1, 100, 50, TRUE},
        {"Hidden", FALSE, 0, 100, 50, FALSE},
    };
    for (const Case &c : cases) {
        obj.SetVisible(c.visible);
        obj.SetState(c.state);
        EXPECT_EQ(obj.HitTest(c.x, c.y), c.hit) << c.name;
    }
}

TEST_F(SkinObjects, LoadingWithoutAFirstImageChangesNothing) {
    CBaseObj obj("");
    obj.Init(1, 60, 60);
    ASSERT_TRUE(obj.LoadImages(kBlue, "", "", "", "", 0, 0));
    EXPECT_FALSE(obj.LoadImages("NULL", kGreen, "", "", "", 0, 0));
    EXPECT_FALSE(obj.LoadImages("null", kGreen, "", "", "", 0, 0));
    EXPECT_FALSE(obj.LoadImages("", kGreen, "", "", "", 0, 0));
    // An unreadable first image still loads, empty: the object shrinks to its frame.
    EXPECT_TRUE(obj.LoadImages("C:\\Images\\missing.png", "", "", "", "", 0, 0));
    EXPECT_EQ(obj.GetRect().right - obj.GetRect().left, 2);
    // The blue picture is still the one drawn.
    CBaseObj kept("");
    kept.Init(1, 60, 60);
    ASSERT_TRUE(kept.LoadImages(kBlue, "", "", "", "", 0, 0));
    EXPECT_FALSE(kept.LoadImages("NULL", kGreen, "", "", "", 0, 0));
    user::Screenshot shot = Draw("base_obj_kept.png", [&](CDC *dc) { kept.Draw(dc); });
    EXPECT_EQ(shot.Pixel(160, 160), RGB(20, 40, 220));
}

TEST_F(SkinObjects, TheStateImageShowsAndTheOverlayTurnsGreyWhenDisabled) {
    CBaseObj obj("");
    obj.Init(3, 100, 75);
    // No image for state 1: state image 0 stands in.
    ASSERT_TRUE(obj.LoadImages(kBlue, "", kGreen, "", kRed, -1, -1));
    struct Case {
        int state;
        COLORREF body;
        COLORREF overlay;
    };
    // Grey = 0.299 R + 0.587 G + 0.114 B of (230, 20, 20).
    const int grey = int(0.299 * 230 + 0.587 * 20 + 0.114 * 20 + 0.5);
    const Case cases[] = {
        {0, RGB(20, 40, 220), RGB(230, 20, 20)},
        {1, RGB(20, 40, 220), RGB(230, 20, 20)},
        {2, RGB(20, 200, 40), RGB(grey, grey, grey)},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.state);
        obj.SetState(c.state);
        user::Screenshot shot = Draw("base_obj_state" + std::to_string(c.state) + ".png", [&](CDC *dc) { obj.Draw(dc); });
        // The object spans (80, 65)-(122, 87) in the probe; the overlay is centred: (96, 71)-(106, 81).
        EXPECT_TRUE(skintest::Near(shot.Pixel(100 + 84, 100 + 68), c.body, 2));
        EXPECT_TRUE(skintest::Near(shot.Pixel(100 + 100, 100 + 75), c.overlay, 2));
    }
    obj.SetVisible(FALSE);
    user::Screenshot hidden = Draw("base_obj_hidden.png", [&](CDC *dc) { obj.Draw(dc); });
    EXPECT_EQ(hidden.Pixel(200, 175), RGB(255, 255, 255)) << "a hidden object draws nothing";
}

TEST_F(SkinObjects, AMovingObjectDrawsItsDiscWavesAndLabel) {
    const COLORREF yellow = RGB(0xC8, 0xC8, 0x00), white = RGB(255, 255, 255);
    CMoveObj obj("ignored");
    ASSERT_TRUE(obj.LoadImages(kBlue, "", "", "", "", 0, 0));
    obj.SetSize(20, 20);
    obj.SetCenter(100, 75);
    EXPECT_EQ(obj.GetText(), CString()) << "the label comes from SetText";

    // Plain: a grey disc over the picture.
    user::Screenshot plain = Draw("move_obj_plain.png", [&](CDC *dc) { obj.Draw(dc); });
    EXPECT_EQ(plain.Pixel(200, 175), RGB(0xA0, 0xA0, 0xA0));

    // With waves: a yellow disc and pairs of arcs 3, 6 and 9 pixels out on each side.
    obj.SetWavesVisible(TRUE);
    obj.SetWaveCount(3);
    user::Screenshot waves = Draw("move_obj_waves.png", [&](CDC *dc) { obj.Draw(dc); });
    EXPECT_EQ(waves.Pixel(200, 175), yellow);
    const int boxLeft = 100 + 100 - 10, y = 100 + 75;
    for (int k = 1; k <= 3; ++k) {
        SCOPED_TRACE(k);
        EXPECT_EQ(waves.Pixel(boxLeft - 3 * k, y), yellow) << "left arc";
        EXPECT_EQ(waves.Pixel(boxLeft + 20 + 3 * k, y), yellow) << "right arc";
        EXPECT_EQ(waves.Pixel(boxLeft - 3 * k - 1, y), white);
        EXPECT_EQ(waves.Pixel(boxLeft + 20 + 3 * k + 1, y), white);
    }
    EXPECT_EQ(waves.Pixel(boxLeft - 12, y), white) << "no fourth pair";
    // The arcs span 90 degrees: nothing straight above the centre.
    EXPECT_EQ(waves.Pixel(200, y - 10 - 2), white);

    // With a label and no waves: a black disc and the label above the object.
    obj.SetWavesVisible(FALSE);
    obj.SetLabelVisible(TRUE);
    obj.SetText("FL");
    user::Screenshot label = Draw("move_obj_label.png", [&](CDC *dc) { obj.Draw(dc); });
    EXPECT_EQ(label.Pixel(200, 175), RGB(0, 0, 0));
    int ink = 0;
    for (int yy = y - 21; yy < y - 11; ++yy)
        for (int x = 180; x < 222; ++x) ink += label.Pixel(x, yy) != white;
    EXPECT_GT(ink, 5) << "the label's text above the object";
}

class Strip : public CBasePanel {
public:
    void SetVisible(BOOL bVisible) override { m_bVisible = bVisible; }
    BOOL Visible() const { return m_bVisible; }
    CWnd *Parent() const { return m_pParent; }
    RECT Rect() const { return m_rect; }
};

TEST_F(SkinObjects, APanelKeepsItsPlaceAndParent) {
    Strip strip;
    EXPECT_FALSE(strip.Visible());
    EXPECT_EQ(strip.Parent(), nullptr);
    CPaintProbe parent;
    ASSERT_TRUE(parent.CreateAt(0, 0, 50, 50));
    EXPECT_TRUE(strip.Init(1, 2, 3, 4, &parent));
    EXPECT_EQ(strip.Parent(), &parent);
    EXPECT_EQ(strip.Rect().right, 3);
    strip.SetVisible(TRUE);
    EXPECT_TRUE(strip.Visible());
    parent.DestroyWindow();
}

}  // namespace
