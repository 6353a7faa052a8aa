// The game-audio page of this run's settings and its demo picture: defaults, reset, the switches
// that freeze the sliders, the demo sound's button, and the source dragged around the field.
#include "game_audio_data.h"
#include "game_audio_wnd.h"
#include "karaoke_page_fixture.h"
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
