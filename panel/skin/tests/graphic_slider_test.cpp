// The windowless level bar, the shared slider images of the effect pages and the layered
// button's default skin, all read from our skin.
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "graphic_slider.h"
#include "layered_button.h"
#include "skin_draw.h"
#include "skin_fixture.h"
#include "sld_dsp_skin.h"

namespace {

using skintest::CPaintProbe;
using skintest::Near;
using skintest::SkinTest;

std::unique_ptr<Gdiplus::Bitmap> Skin(const std::string &name) {
    return std::unique_ptr<Gdiplus::Bitmap>(LoadImageFile((skintest::kSkinRoot + name).c_str()));
}

// The pixel of the top image laid over the lower one over white, the top's alpha scaled.
COLORREF Layered(Gdiplus::Bitmap *top, Gdiplus::Bitmap *lower, int x, int y, double topOpacity) {
    Gdiplus::Color t, l;
    top->GetPixel(x, y, &t);
    lower->GetPixel(x, y, &l);
    auto channel = [&](int tc, int lc) {
        const double la = l.GetA() / 255.0, ta = t.GetA() / 255.0 * topOpacity;
        const double under = lc * la + 255 * (1 - la);
        return int(tc * ta + under * (1 - ta) + 0.5);
    };
    return RGB(channel(t.GetR(), l.GetR()), channel(t.GetG(), l.GetG()), channel(t.GetB(), l.GetB()));
}

class LevelBars : public SkinTest {};

TEST_F(LevelBars, TheLevelGrowsFromTheLeftOrTheBottomUpToTheValue) {
    struct Case {
        const char *name;
        int style;
        const char *folder;
        int min, max, value;
        POINT lit, unlit;  // in the bar image
    };
    const Case cases[] = {
        {"Horizontal", CGraphicSlider::STYLE_HORIZONTAL, "DSP\\Shifter\\", -20, 0, -10, {30, 6}, {90, 6}},
        {"Vertical", CGraphicSlider::STYLE_VERTICAL, "DSP\\Shifter\\vert\\", 0, 100, 75, {6, 60}, {6, 10}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        auto bar = Skin(std::string(c.folder) + "slidebar_dB_1.png");
        auto level = Skin(std::string(c.folder) + "slidebar_dB_2.png");
        ASSERT_TRUE(bar && level);
        ASSERT_FALSE(Near(Layered(level.get(), bar.get(), c.lit.x, c.lit.y, 1.0),
                          Layered(bar.get(), bar.get(), c.lit.x, c.lit.y, 1.0), 10));

        CGraphicSlider slider;
        CPaintProbe probe;
        probe.paint = [&](CDC *dc) { slider.Draw(dc); };
        ASSERT_TRUE(probe.CreateAt(100, 100, 200, 200));
        EXPECT_EQ(slider.Create(&probe, 10, 10, 150, 150, 7, c.style, ""), 0);
        slider.SetRange(c.max, c.min);  // either order
        ASSERT_TRUE(slider.SetPos(c.value, TRUE));
        const int ox = 100 + 10 + slider.m_nBarX, oy = 100 + 10 + slider.m_nBarY;
        user::Screenshot shot = Desktop(std::string("level_bar_") + c.name + ".png");
        EXPECT_TRUE(Near(shot.Pixel(ox + c.lit.x, oy + c.lit.y), Layered(level.get(), bar.get(), c.lit.x, c.lit.y, 1.0), 3));
        EXPECT_TRUE(Near(shot.Pixel(ox + c.unlit.x, oy + c.unlit.y),
                         Layered(bar.get(), bar.get(), c.unlit.x, c.unlit.y, 0.0), 3));

        // The same value again: refused, nothing repainted.
        const int paints = probe.paints;
        EXPECT_FALSE(slider.SetPos(c.value, TRUE));
        EXPECT_FALSE(slider.SetPos(c.max + 1, TRUE));
        user::RunUntilIdle();
        EXPECT_EQ(probe.paints, paints);

        // Disabled, the level shows at a fifth of its strength.
        slider.m_bEnabled = FALSE;
        probe.Invalidate();
        shot = Desktop(std::string("level_bar_disabled_") + c.name + ".png");
        EXPECT_TRUE(Near(shot.Pixel(ox + c.lit.x, oy + c.lit.y), Layered(level.get(), bar.get(), c.lit.x, c.lit.y, 0.2), 3));
        probe.DestroyWindow();
    }
}

TEST_F(LevelBars, TheSharedSliderAndButtonImagesComeFromTheSkin) {
    CSldDspSkin skin;
    skin.LoadImages();
    const struct {
        int slot;
        const char *file;
    } slots[] = {
        {CSldDspSkin::TRACK_H, "sliderTrack_H.png"},           {CSldDspSkin::TRACK_H2, "sliderTrack_H.png"},
        {CSldDspSkin::THUMB_H_OVER, "SliderThumbBtn_H_Over.png"}, {CSldDspSkin::THUMB_H_NORMAL, "SliderThumbBtn_H_Normal.png"},
        {CSldDspSkin::TRACK_V, "sliderTrack_V.png"},           {CSldDspSkin::THUMB_V_NORMAL, "SliderThumbBtn_V_Normal.png"},
        {CSldDspSkin::ICON_0, "Icon_00.png"},                  {CSldDspSkin::ICON_3, "Icon_03.png"},
    };
    for (const auto &s : slots) {
        SCOPED_TRACE(s.file);
        auto expected = Skin(std::string("DSP\\2xFunc\\") + s.file);
        ASSERT_TRUE(expected && skin.m_pImages[s.slot]);
        EXPECT_EQ(skin.m_pImages[s.slot]->GetWidth(), expected->GetWidth());
        EXPECT_EQ(skin.m_pImages[s.slot]->GetHeight(), expected->GetHeight());
    }
    EXPECT_NE(skin.m_pImages[CSldDspSkin::TRACK_H], skin.m_pImages[CSldDspSkin::TRACK_H2]) << "two copies";
    skin.LoadImages();  // again: the first set is released, not leaked
    skin.ReleaseImages();
    EXPECT_EQ(skin.m_pImages[CSldDspSkin::TRACK_H], nullptr);

    CLayeredButton::LoadDefaultSkin();
    auto power = Skin("Common\\Btn1_Power.png");
    ASSERT_NE(CLayeredButton::DefaultImage(CLayeredButton::IMAGE_POWER), nullptr);
    EXPECT_EQ(CLayeredButton::DefaultImage(CLayeredButton::IMAGE_POWER)->GetWidth(), power->GetWidth());
    CLayeredButton::ReleaseDefaultSkin();
    EXPECT_EQ(CLayeredButton::DefaultImage(CLayeredButton::IMAGE_NORMAL), nullptr);
}

}  // namespace
