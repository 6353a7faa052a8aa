// The speaker test page on its own, created as its parent page creates it, on the started driver:
// the speakers it shows for each output, clicks that play one speaker on its card channel, the
// automatic pass around the room, and both players (DMA from Vista on, DirectSound before).
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "driver_instance2.h"
#include "machine/card/controller.h"
#include "skin_draw.h"
#include "spk_test_fixture.h"
#include "tonvale_app.h"
#include "user/host.h"
#include "wnd_spk_test.h"
#include "x_skin_button.h"

namespace spktest {
namespace {

const RECT kPageRect = {10, 10, 180, 150};
const char *const kNormalImages[kSpkTestSpeakers] = {
    "L_Normal.png",  "R_Normal.png",      "Ls_Normal.png",  "Rs_Normal.png",      "Lb_Normal.png",
    "Rb_Normal.png", "Center_Normal.png", "Sub_Normal.png", "HP_Left_Normal.png", "HP_Right_Normal.png"};
const char *const kClickImages[kSpkTestSpeakers] = {
    "L_Click.png",  "R_Click.png",      "Ls_Click.png",  "Rs_Click.png",      "Lb_Click.png",
    "Rb_Click.png", "Center_Click.png", "Sub_Click.png", "HP_Left_Click.png", "HP_Right_Click.png"};

class SpkTestPage : public SpkTestMachine {
protected:
    void SetUp() override {
        SpkTestMachine::SetUp();
        if (HasFatalFailure()) return;
        CxSkinButton::LoadSharedImages();
    }
    void TearDown() override {
        DestroyPage();
        CxSkinButton::ReleaseSharedImages();
        SpkTestMachine::TearDown();
    }
    void CreatePage() {
        page_ = std::make_unique<CWndSpkTest>();
        page_->SetSkin(kPageRect, "", "", RECT{0, 0, 0, 0});
        ASSERT_TRUE(page_->Create(NULL, "", WS_CHILD | WS_VISIBLE, kPageRect, &owner_, 3390));
        Run(20);
    }
    void DestroyPage() {
        if (page_ && page_->GetSafeHwnd()) page_->DestroyWindow();
        page_.reset();
    }
    void ClickSpeaker(int index) {
        const RECT r = CWndSpkTest::HotSpot(index);
        user::Click(page_->m_hWnd, (r.left + r.right) / 2, (r.top + r.bottom) / 2);
        user::RunUntilIdle();
    }
    void ClickButton(int id) {
        HWND button = ::GetDlgItem(page_->m_hWnd, id);
        ASSERT_NE(button, nullptr);
        user::Click(button, 18, 9);
        user::RunUntilIdle();
    }
    // The centre pixel of a speaker's place on the desktop, and of an image of the page's folder.
    COLORREF SpeakerPixel(const user::Screenshot &shot, int index) const {
        const RECT r = CWndSpkTest::HotSpot(index);
        POINT p = {r.left + ImageSize(kNormalImages[index]).x / 2, r.top + ImageSize(kNormalImages[index]).y / 2};
        ::ClientToScreen(page_->m_hWnd, &p);
        return shot.Pixel(p.x, p.y);
    }
    static POINT ImageSize(const char *name) {
        std::unique_ptr<Gdiplus::Bitmap> image(LoadImageFile(theApp.m_strSkinRoot + "Dsp\\SpeakerTest\\" + name));
        return image ? POINT{LONG(image->GetWidth()), LONG(image->GetHeight())} : POINT{0, 0};
    }
    static COLORREF ImageCentre(const char *name) {
        std::unique_ptr<Gdiplus::Bitmap> image(LoadImageFile(theApp.m_strSkinRoot + "Dsp\\SpeakerTest\\" + name));
        if (!image) return COLORREF(-1);
        Gdiplus::Color c;
        image->GetPixel(image->GetWidth() / 2, image->GetHeight() / 2, &c);
        return RGB(c.GetR(), c.GetG(), c.GetB());
    }
    user::Screenshot Desktop(const std::string &png) {
        page_->Invalidate(FALSE);
        user::RunUntilIdle();
        user::Screenshot shot = user::CaptureDesktop();
        shot.SavePng(std::string(KLEVRA_BINARY_ROOT) + "/" + png);
        return shot;
    }
    // The card channels heard, in order, in 50 ms slices of what the card played.
    std::vector<int> ChannelsInTurn() {
        const machine::card::PcmCapture out = CardController().AnalogOutput();
        std::vector<int> order;
        const size_t slice = out.rate / 20;
        for (size_t from = 0; slice && from + slice <= out.Frames(); from += slice) {
            int loud = -1;
            double best = 0;
            for (unsigned c = 0; c < out.channels; ++c) {
                double power = 0;
                for (size_t f = from; f < from + slice; ++f) {
                    const double s = out.samples[f * out.channels + c] / 65536.0;
                    power += s * s;
                }
                power /= double(slice);
                if (power > best) best = power, loud = int(c);
            }
            if (best < 1000.0) continue;
            if (order.empty() || order.back() != loud) order.push_back(loud);
        }
        return order;
    }

    std::unique_ptr<CWndSpkTest> page_;
};

bool Near(COLORREF a, COLORREF b) {
    return std::abs(GetRValue(a) - GetRValue(b)) <= 6 && std::abs(GetGValue(a) - GetGValue(b)) <= 6 &&
           std::abs(GetBValue(a) - GetBValue(b)) <= 6;
}

// The speakers drawn for each output: the headphone sides for headphones, then pairs added with
// the width; Dolby Digital Live encoding shows six speakers whatever the analog output.
TEST_F(SpkTestPage, ShowsTheSpeakersOfTheOutput) {
    struct Case {
        int code, spdif;
        std::vector<int> present;
    };
    const Case cases[] = {
        {1, 256, {8, 9}},
        {4, 256, {0, 1}},
        {3, 256, {0, 1, 2, 3}},
        {6, 256, {0, 1, 2, 3, 6, 7}},
        {7, 256, {0, 1, 2, 3, 4, 5, 6, 7}},
        {4, 16, {0, 1, 2, 3, 6, 7}},
    };
    CreatePage();
    for (const Case &c : cases) {
        SCOPED_TRACE("code " + std::to_string(c.code) + " S/PDIF " + std::to_string(c.spdif));
        ASSERT_TRUE(CDriverInstance2::GetInstance()->VTSUP_W_SetSpdifStatus(c.spdif));
        SetSpeakerCode(c.code);
        page_->Refresh();
        const user::Screenshot shot = Desktop("spk_test_page_" + std::to_string(c.code) + "_" +
                                              std::to_string(c.spdif) + ".png");
        for (int i = 0; i < kSpkTestSpeakers; ++i) {
            const bool present = std::find(c.present.begin(), c.present.end(), i) != c.present.end();
            EXPECT_EQ(Near(SpeakerPixel(shot, i), ImageCentre(kNormalImages[i])), present) << "speaker " << i;
        }
    }
}

// Four speakers: the start button plays front left, front right, surround right and surround
// left in turn, each on its card channel, and the pass ends by itself; the speaker playing is
// drawn with its click image. A click on a speaker during the pass changes nothing.
TEST_F(SpkTestPage, TheAutomaticTestGoesRoundFourSpeakersInOrder) {
    ASSERT_TRUE(CDriverInstance2::GetInstance()->VTSUP_W_SetSpdifStatus(256));
    SetSpeakerCode(3);
    CreatePage();
    CardController().ClearCaptures();
    ClickButton(IDC_SPKTEST_START);
    Run(100);
    ClickSpeaker(2);
    const user::Screenshot playing = Desktop("spk_test_page_playing.png");
    EXPECT_TRUE(Near(SpeakerPixel(playing, 0), ImageCentre(kClickImages[0])));
    EXPECT_TRUE(Near(SpeakerPixel(playing, 2), ImageCentre(kNormalImages[2])));
    for (int waited = 0; page_->IsAutoTestRunning() && waited < 12000; waited += 50) Run(50);
    EXPECT_FALSE(page_->IsAutoTestRunning());
    Run(500);
    EXPECT_EQ(ChannelsInTurn(), (std::vector<int>{0, 1, 3, 2}));
    const user::Screenshot after = Desktop("spk_test_page_after.png");
    EXPECT_TRUE(Near(SpeakerPixel(after, 0), ImageCentre(kNormalImages[0])));
}

// Headphones: only the headphone sides answer a click, each in its channel of a stereo stream;
// the stop button ends a sound at once.
TEST_F(SpkTestPage, HeadphoneSidesPlayInTheirChannelsAndStopEndsTheSound) {
    ASSERT_TRUE(CDriverInstance2::GetInstance()->VTSUP_W_SetSpdifStatus(256));
    SetSpeakerCode(1);
    CreatePage();
    CardController().ClearCaptures();
    ClickSpeaker(0);  // where front left would be
    Run(1500);
    EXPECT_TRUE(ChannelsInTurn().empty()) << "nothing there to click";

    for (int side : {8, 9}) {
        CardController().ClearCaptures();
        ClickSpeaker(side);
        Run(2000);
        EXPECT_EQ(ChannelsInTurn(), std::vector<int>{side - 8});
    }
    ClickSpeaker(8);
    Run(300);
    ClickButton(IDC_SPKTEST_STOP);
    Run(100);
    CardController().ClearCaptures();
    Run(1000);
    EXPECT_TRUE(ChannelsInTurn().empty()) << "stopped";
    EXPECT_EQ(page_->GetCurrentSpeaker(), -1);
}

// Before Vista the page plays through DirectSound: the same pass on the same channels.
class SpkTestPageXp : public SpkTestPage {
protected:
    SpkTestPageXp() { os_ = machine::OsVersion::kXp; }
};

TEST_F(SpkTestPageXp, TheAutomaticTestGoesRoundFourSpeakersThroughDirectSound) {
    ASSERT_TRUE(CDriverInstance2::GetInstance()->VTSUP_W_SetSpdifStatus(256));
    SetSpeakerCode(3);
    CreatePage();
    CardController().ClearCaptures();
    ClickButton(IDC_SPKTEST_START);
    for (int waited = 0; page_->IsAutoTestRunning() && waited < 12000; waited += 50) Run(50);
    EXPECT_FALSE(page_->IsAutoTestRunning());
    EXPECT_EQ(ChannelsInTurn(), (std::vector<int>{0, 1, 3, 2}));
}

}  // namespace
}  // namespace spktest
