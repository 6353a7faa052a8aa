// The game-audio page of this run's settings and its demo picture: defaults, reset, the switches
// that freeze the sliders, the demo sound's button, and the source dragged around the field.
#include "app_mode_install.h"
#include "game_audio_data.h"
#include "game_audio_wnd.h"
#include "karaoke_page_fixture.h"
#include "machine/card/controller.h"
#include "stream_messages.h"

namespace effecttest {
namespace {

class Vorn30Page : public EffectPageTest {
protected:
    void TearDown() override {
        page_ = nullptr;
        EffectPageTest::TearDown();
        CWndVorn30Data::ReleaseInstance();
    }
    CWndVorn30 *Open() {
        page_ = dynamic_cast<CWndVorn30 *>(PlacePage(new CWndVorn30, 11000));
        return page_;
    }
    bool Enabled(int id) const { return ChildEnabled(id); }
    CMySlider *Slider(int id) const { return dynamic_cast<CMySlider *>(CWnd::FromHandlePermanent(Child(id))); }
    CxSkinButton *Button(int id) const { return ChildButton(id); }
    void Click(int id) { ClickChild(id); }
    void Drag(int id, int value) {
        CMySlider *slider = Slider(id);
        ASSERT_NE(slider, nullptr);
        const CPoint from = slider->m_rcThumb.CenterPoint();
        const double f = double(value - slider->m_nMin) / double(slider->m_nMax - slider->m_nMin);
        POINT to{slider->m_rcTravel.left + int(f * slider->m_rcTravel.Width() + 0.5), from.y};
        user::Drag(slider->GetSafeHwnd(), from, to, 6);
        Run();
    }
    static int Step(int parameter) {
        int step = -1;
        EXPECT_TRUE(CWndVorn30Data::GetInstance()->GetValue(parameter, &step));
        return step;
    }
    // A pixel of the demo view at its client point, as the desktop shows it.
    COLORREF DemoPixel(const user::Screenshot &shot, int x, int y) const {
        POINT p{x, y};
        ::ClientToScreen(page_->GetDemo()->GetSafeHwnd(), &p);
        return shot.Pixel(p.x, p.y);
    }

    CWndVorn30 *page_ = nullptr;
};

TEST_F(Vorn30Page, EveryRunStartsFromTheDefaultsAndResetKeepsTheSwitches) {
    ASSERT_NE(Open(), nullptr);
    CWndVorn30Data *data = CWndVorn30Data::GetInstance();
    const char *expected[] = {"X0.6", "X1.5", "60", "+6dB"};
    const int ids[] = {IDC_VORN30_ATTENUATION, IDC_VORN30_DISTANCE, IDC_VORN30_ANGLE, IDC_VORN30_GAIN};
    const int maxima[] = {4, 4, 4, 3};
    for (int p = 0; p < 4; ++p) {
        EXPECT_EQ(data->GetValueText(p, Step(p)), CString(expected[p])) << p;
        EXPECT_EQ(Slider(ids[p])->m_nPos, Step(p)) << p;
        EXPECT_EQ(Slider(ids[p])->m_nMax, maxima[p]) << p;
    }
    for (int s = 0; s < 3; ++s) EXPECT_EQ(data->GetSwitch(s), 1) << s;
    EXPECT_EQ(data->GetValueText(4, 0), CString(""));
    EXPECT_FALSE(data->SetValue(4, 0));
    EXPECT_FALSE(data->SetValue(3, 4)) << "past the gain's last step";

    Drag(IDC_VORN30_ATTENUATION, 4);
    Drag(IDC_VORN30_GAIN, 3);
    EXPECT_EQ(data->GetValueText(0, Step(0)), CString("X0.2"));
    EXPECT_EQ(data->GetValueText(3, Step(3)), CString("+12dB"));
    Click(IDC_VORN30_FENNIC);
    EXPECT_EQ(data->GetSwitch(CWndVorn30Data::kSwitchFennic), 0);
    Click(IDC_VORN30_RESET);
    for (int p = 0; p < 4; ++p) {
        EXPECT_EQ(data->GetValueText(p, Step(p)), CString(expected[p])) << p;
        EXPECT_EQ(Slider(ids[p])->m_nPos, Step(p)) << p;
    }
    EXPECT_EQ(data->GetSwitch(CWndVorn30Data::kSwitchFennic), 0) << "reset keeps the switches";
    EXPECT_FALSE(Button(IDC_VORN30_FENNIC)->m_bSelected);
}

TEST_F(Vorn30Page, SwitchesFreezeTheirSliders) {
    ASSERT_NE(Open(), nullptr);
    Click(IDC_VORN30_FENNIC);
    Drag(IDC_VORN30_DISTANCE, 0);
    EXPECT_EQ(Step(CWndVorn30Data::kDistance), 2) << "Fennic off freezes distance";
    Drag(IDC_VORN30_ANGLE, 4);
    EXPECT_EQ(Step(CWndVorn30Data::kAngle), 4) << "but not the angle";
    Click(IDC_VORN30_FENNIC);

    Click(IDC_VORN30_ON);
    EXPECT_EQ(CWndVorn30Data::GetInstance()->GetSwitch(CWndVorn30Data::kSwitchPage), 0);
    for (int id : {IDC_VORN30_RESET, IDC_VORN30_PLAY, IDC_VORN30_STOP, IDC_VORN30_FENNIC, IDC_VORN30_PIRVANE})
        EXPECT_FALSE(Enabled(id)) << id;
    EXPECT_TRUE(Enabled(IDC_VORN30_ON));
    for (int id : {IDC_VORN30_ATTENUATION, IDC_VORN30_DISTANCE, IDC_VORN30_ANGLE, IDC_VORN30_GAIN}) {
        const int before = Slider(id)->m_nPos;
        Drag(id, before == 0 ? 3 : 0);
        EXPECT_EQ(Slider(id)->m_nPos, before) << id;
    }
    Click(IDC_VORN30_ON);
    EXPECT_TRUE(Enabled(IDC_VORN30_RESET));
}

TEST_F(Vorn30Page, ThePlayButtonStaysCheckedUntilStopOrTheEndOfTheSound) {
    ASSERT_NE(Open(), nullptr);
    Click(IDC_VORN30_PLAY);
    EXPECT_TRUE(Button(IDC_VORN30_PLAY)->m_bSelected);
    Run(100);
    EXPECT_TRUE(Button(IDC_VORN30_PLAY)->m_bSelected);
    Click(IDC_VORN30_STOP);
    EXPECT_FALSE(Button(IDC_VORN30_PLAY)->m_bSelected);
    Click(IDC_VORN30_PLAY);
    ASSERT_TRUE(Button(IDC_VORN30_PLAY)->m_bSelected);
    // The player's word that the sound has ended.
    EXPECT_EQ(::SendMessageA(page_->GetSafeHwnd(), UsrMsg_StreamEnd, 0, 0), 1);
    EXPECT_FALSE(Button(IDC_VORN30_PLAY)->m_bSelected) << "the sound's end unchecks it";
}

// The page's DirectSound player reaches the card's own device (Windows XP, as the player's tests).
class Vorn30PageXp : public Vorn30Page {
protected:
    machine::OsVersion Os() const override { return machine::OsVersion::kXp; }
};

// Play with the installed demo sound: the helicopter (3.5 s, its blade slaps 17 times a second)
// comes out of the card, and its end unchecks the button by itself.
TEST_F(Vorn30PageXp, PlayGivesTheInstalledHelicopterAtTheCardUntilItEnds) {
    const CString folder = theApp.m_strProgramFolder;
    theApp.m_strProgramFolder = kProgramFolder.c_str();
    ASSERT_TRUE(paneltest::InstallGameAudioDemo(Host(kProgramFolder + "Vorn30")));
    ASSERT_NE(Open(), nullptr);
    CardController().ClearCaptures();
    Click(IDC_VORN30_PLAY);
    ASSERT_TRUE(Button(IDC_VORN30_PLAY)->m_bSelected);
    for (int waited = 0; waited < 6000 && Button(IDC_VORN30_PLAY)->m_bSelected; waited += 50) Run(50);
    theApp.m_strProgramFolder = folder;
    EXPECT_FALSE(Button(IDC_VORN30_PLAY)->m_bSelected) << "the sound's end unchecks the button";

    // The loudest channel's level per 10 ms slice.
    const machine::card::PcmCapture out = CardController().AnalogOutput();
    ASSERT_GT(out.channels, 0u);
    const size_t slice = out.rate / 100;
    std::vector<double> level;
    for (size_t from = 0; slice && from + slice <= out.Frames(); from += slice) {
        double best = 0;
        for (unsigned c = 0; c < out.channels; ++c) {
            double power = 0;
            for (size_t f = from; f < from + slice; ++f) {
                const double v = out.samples[f * out.channels + c] / 65536.0;
                power += v * v;
            }
            best = std::max(best, power / double(slice));
        }
        level.push_back(best);
    }
    std::vector<double> sound;
    for (double l : level)
        if (l >= 1000.0) sound.push_back(l);
    EXPECT_NEAR(sound.size() / 100.0, 3.5, 0.1) << "seconds of sound (the built-in noise lasts 2)";
    // The blade slaps: the level rises and falls about 17 times a second (noise would not).
    int rises = 0;
    for (size_t i = 1; i < sound.size(); ++i)
        if (sound[i] > 2.0 * sound[i - 1] && sound[i - 1] > 0) ++rises;
    EXPECT_GT(rises, 40);
    EXPECT_LT(rises, 80);
}

TEST_F(Vorn30Page, TheDemoShowsTheSectorAndTheRingsOfTheSettings) {
    ASSERT_NE(Open(), nullptr);
    CWndVorn30Demo *demo = page_->GetDemo();
    RECT client{};
    ::GetClientRect(demo->GetSafeHwnd(), &client);
    const int W = client.right, H = client.bottom, r = W * 3 / 7, ring = W / 14;
    auto orange = [](COLORREF c) { return GetRValue(c) > 200 && GetGValue(c) > 150 && GetGValue(c) < 230 && GetBValue(c) < 60; };
    auto dark = [](COLORREF c) { return GetRValue(c) < 50 && GetGValue(c) < 50 && GetBValue(c) > 50 && GetBValue(c) < 110; };
    // Straight ahead inside the sector, and 45 degrees off it (outside a 60-degree sector), both
    // between two rings.
    const POINT ahead{W / 2 + 16, H / 2 - int(r * 0.6)};  // beside the source
    const POINT aside{W / 2 + int(r * 0.42), H / 2 - int(r * 0.42)};
    user::Screenshot shot = Desktop("game_audio_demo_default.png");
    EXPECT_TRUE(orange(DemoPixel(shot, ahead.x, ahead.y)));
    EXPECT_FALSE(orange(DemoPixel(shot, aside.x, aside.y)));
    // Rings 2, 3, 4 (the inner three) dark, 0 and 1 grey: their left edges on the middle line.
    for (int i = 0; i < 5; ++i)
        EXPECT_EQ(dark(DemoPixel(shot, (i + 1) * ring, H / 2)), i >= 2) << "ring " << i;

    Drag(IDC_VORN30_ANGLE, 4);  // 120 degrees
    Click(IDC_VORN30_ON);
    shot = Desktop("game_audio_demo_off.png");
    EXPECT_FALSE(orange(DemoPixel(shot, ahead.x, ahead.y))) << "page off: no sector";
    for (int i = 0; i < 5; ++i) EXPECT_FALSE(dark(DemoPixel(shot, (i + 1) * ring, H / 2))) << "ring " << i;
    Click(IDC_VORN30_ON);
    shot = Desktop("game_audio_demo_wide.png");
    EXPECT_TRUE(orange(DemoPixel(shot, aside.x, aside.y))) << "120 degrees reach 45 degrees off";
}

TEST_F(Vorn30Page, DraggingTheSourceMovesItButNotPastTheMargins) {
    ASSERT_NE(Open(), nullptr);
    CWndVorn30Demo *demo = page_->GetDemo();
    HWND view = demo->GetSafeHwnd();
    RECT client{};
    ::GetClientRect(view, &client);
    const POINT start = demo->GetSourceCenter();
    EXPECT_EQ(start.x, client.right / 2);
    EXPECT_EQ(start.y, client.bottom / 4 - 3);
    user::Drag(view, start, POINT{client.right / 3, client.bottom * 2 / 3}, 5);
    Run();
    EXPECT_EQ(demo->GetSourceCenter().x, client.right / 3);
    EXPECT_EQ(demo->GetSourceCenter().y, client.bottom * 2 / 3);
    user::Drag(view, demo->GetSourceCenter(), POINT{-40, client.bottom + 40}, 5);
    Run();
    EXPECT_EQ(demo->GetSourceCenter().x, 10);
    EXPECT_EQ(demo->GetSourceCenter().y, client.bottom - 6);
    // A press beside the source moves nothing.
    user::Drag(view, POINT{client.right - 20, 20}, POINT{client.right / 2, client.bottom / 2}, 5);
    Run();
    EXPECT_EQ(demo->GetSourceCenter().x, 10);
}

}  // namespace
}  // namespace effecttest
