// What the effect tab shows on the desktop: the equaliser page's decibel scale and the size
// picture of the environment page's room size.
#include <gtest/gtest.h>

#include "effect_tab_fixture.h"

namespace effecttest {
namespace {

class EffectTabScreenTest : public EffectTabTest {};

TEST_F(EffectTabScreenTest, TheScaleLinesAndTheRoomSizePicture) {
    ASSERT_TRUE(Driver()->VTSUP_W_SetEnvironmentSize(0));
    OpenTab();
    ASSERT_NE(Env(), nullptr);
    const CRect picture = Env()->GetPictureRect();
    ASSERT_GT(picture.Width(), 20);
    ASSERT_GT(picture.Height(), 20);
    // Inside the large room's floor, outside the small one's.
    ASSERT_FALSE(paneltest::Near(SkinPixel("SoundEffect\\EnvSize_1.bmp", 12, 35), SkinPixel("SoundEffect\\EnvSize_3.bmp", 12, 35), 24));

    user::Screenshot shot = Desktop("effect_tab_small.png");
    // The 0 dB line runs at y 41 from x 18 to 212 behind the sliders, in the disabled-text colour.
    for (int x : {41, 101, 201})  // between the sliders
        EXPECT_TRUE(paneltest::Near(PixelOf(shot, EqWnd(), x, 41), theApp.m_crTextDisabled, 24)) << "x " << x;
    EXPECT_TRUE(paneltest::Near(PixelOf(shot, EnvWnd(), picture.left + 12, picture.top + 35),
                                SkinPixel("SoundEffect\\EnvSize_1.bmp", 12, 35), 24));

    Click(EnvWnd(), IDC_ENV_SIZE_LARGE);
    ::RedrawWindow(EnvWnd(), nullptr, nullptr, RDW_INVALIDATE | RDW_ERASE | RDW_ALLCHILDREN);
    shot = Desktop("effect_tab_large.png");
    EXPECT_TRUE(paneltest::Near(PixelOf(shot, EnvWnd(), picture.left + 12, picture.top + 35),
                                SkinPixel("SoundEffect\\EnvSize_3.bmp", 12, 35), 24));
    EXPECT_TRUE(Checked(EnvWnd(), IDC_ENV_SIZE_LARGE));
}

}  // namespace
}  // namespace effecttest
