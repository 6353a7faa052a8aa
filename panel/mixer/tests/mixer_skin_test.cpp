// The mixer page's images: every one our skin draws is loaded, and released exactly once.
#include <gtest/gtest.h>

#include <memory>

#include "card_machine.h"
#include "mixer_skin.h"
#include "skin_install.h"
#include "tonvale_app.h"
#include "win32/user_mode.h"

namespace {

class MixerSkinTest : public paneltest::CardMachineTest {
protected:
    paneltest::MachineOptions Options() const override {
        paneltest::MachineOptions options;
        options.card = false;
        return options;
    }
};

TEST_F(MixerSkinTest, LoadsEveryImageOfOurSkinAndReleasesThemOnce) {
    const std::string folder = "C:\\Program Files\\Vantrel\\Brenta Audio\\";
    win32::ProcessContext program(folder + "Tonvale.exe");
    ULONG_PTR gdiplus = 0;
    Gdiplus::GdiplusStartupInput input;
    ASSERT_EQ(Gdiplus::GdiplusStartup(&gdiplus, &input, nullptr), Gdiplus::Ok);
    ASSERT_TRUE(paneltest::InstallSkin(Host(folder + "Skin")));
    const CString saved = theApp.m_strSkinRoot;
    theApp.m_strSkinRoot = (folder + "Skin\\").c_str();
    {
        CMixerSkin skin;
        EXPECT_EQ(skin.LoadedImageCount(), 0);
        skin.Load();
        EXPECT_EQ(skin.LoadedImageCount(), CMixerSkin::kImageCount);
        EXPECT_NE(skin.m_pTrackVBlack, skin.m_pTrackVBlackRecord) << "two instances of the black track";
        EXPECT_EQ(skin.m_strUnMute, theApp.m_strSkinRoot + "Mixer\\UnMute.png");
        skin.ReleaseImages();
        EXPECT_EQ(skin.LoadedImageCount(), 0);
        skin.Load();
        EXPECT_EQ(skin.LoadedImageCount(), CMixerSkin::kImageCount) << "loaded again, released by the destructor";
    }
    theApp.m_strSkinRoot = saved;
    Gdiplus::GdiplusShutdown(gdiplus);
}

}  // namespace
