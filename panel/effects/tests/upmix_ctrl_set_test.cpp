// The upmix control set on the main settings page with the started card: the DTS Neo mode
// buttons and the Pro Logic IIx pad reach the driver's upmix records, the pad's sliders only in
// music mode, an unchanged slider writes nothing and broadcasts nothing, reset, and the rear
// outputs that a stereo tone reaches once an upmixer is on.
#include "dsp_func_sdk.h"
#include "machine/card/controller.h"
#include "main_setting_fixture.h"
#include "tone_listener.h"
#include "upmix_ctrl_set.h"

namespace effecttest {
namespace {

TEST(UpmixPadPosition, RoundsToTheNearestStepWithHalvesGoingUp) {
    const struct {
        float value;
        int steps, position;
    } cases[] = {{0.5f, 7, 4}, {0.42857143f, 7, 3}, {0.5f, 14, 7}, {1.0f / 28, 14, 1}, {0.0f, 14, 0},
                 {1.0f, 7, 7},  {0.49f, 14, 7},      {0.46f, 14, 6}, {0.5f, 9, 5}};
    for (const auto &c : cases)
        EXPECT_EQ(UpmixPadPosition(c.value, c.steps), c.position) << c.value << " of " << c.steps;
}

class UpmixSet : public MainSettingTest {
protected:
    FunctionSwitches Switches() const override { return {0, pl2_, neo_, 0, 0}; }
    void Arrange() override {
        MainSettingTest::Arrange();
        // Windows mixes to stereo: the upmixers have a stereo mix to spread.
        int channels = 2;
        ASSERT_TRUE(CDSPFuncSDK::s_VistaSetSpeakerChannel(TRUE, &channels));
        if (pl2Mode_) {
            ASSERT_TRUE(CDSPFuncSDK::SetPrologicIIxMode(&pl2Mode_, TRUE));
        }
    }
    // The text of the tooltip that shows once the pointer rests on the button.
    std::string TipOf(int id) {
        CxSkinButton *b = ButtonOf(id);
        if (!b) return "<no button>";
        user::MoveMouse(b->m_hWnd, 5, 5);
        // What the program's message pump does with every message before dispatching it.
        MSG msg{b->m_hWnd, WM_MOUSEMOVE, 0, MAKELPARAM(5, 5), 0, {0, 0}};
        b->PreTranslateMessage(&msg);
        RunFor(1000);
        HWND tip = ::FindWindowA(TOOLTIPS_CLASS, nullptr);
        if (!tip || !::IsWindowVisible(tip)) return "<no tip>";
        char shown[256] = {};
        ::GetWindowTextA(tip, shown, sizeof shown);
        user::MoveMouse(page_->GetSafeHwnd(), 1, 1);
        Run();
        return shown;
    }

    int pl2_ = 0, neo_ = 0, pl2Mode_ = 0;
};

TEST_F(UpmixSet, NeoModeButtonsWriteMusicAndCinemaAndThePadFollowsTheMode) {
    neo_ = 1;
    ASSERT_NE(Open(), nullptr);
    Select(kDspFuncDtsNeo);
    CCtrlSet2x *set = page_->Get2xSet();
    EXPECT_TRUE(set->IsShown());
    EXPECT_EQ(set->GetFunction(), kDspFuncDtsNeo);
    ASSERT_TRUE(Visible(IDC_2X_MUSIC));
    ASSERT_TRUE(Visible(IDC_2X_MOVIE));
    EXPECT_TRUE(Enabled(IDC_2X_MOVIE));
    EXPECT_EQ(TipOf(IDC_2X_MOVIE), "Cinema") << "DTS Neo calls its second mode cinema";

    const struct {
        int button;
        ULONG mode;
        bool pad;
    } steps[] = {{IDC_2X_MOVIE, 1, false}, {IDC_2X_MUSIC, 2, true}, {IDC_2X_MOVIE, 1, false}};
    int broadcasts = counter_->count;
    for (const auto &s : steps) {
        ClickControl(s.button);
        EXPECT_EQ(DriverNeo().Mode, s.mode) << s.button;
        EXPECT_EQ(Pressed(IDC_2X_MUSIC), s.mode == 2);
        EXPECT_EQ(Pressed(IDC_2X_MOVIE), s.mode == 1);
        for (int id : {IDC_2X_WIDTH, IDC_2X_DIMENSION, IDC_2X_RESET}) EXPECT_EQ(Visible(id), s.pad) << id;
        EXPECT_EQ(counter_->count, ++broadcasts) << "one broadcast per command";
    }
}

TEST_F(UpmixSet, WithNeoOffItsModeButtonsAreDisabledAndNonePressed) {
    ASSERT_NE(Open(), nullptr);
    Select(kDspFuncDtsNeo);
    ASSERT_TRUE(Visible(IDC_2X_MUSIC));
    EXPECT_FALSE(Enabled(IDC_2X_MUSIC));
    EXPECT_FALSE(Enabled(IDC_2X_MOVIE));
    EXPECT_FALSE(Pressed(IDC_2X_MUSIC));
    EXPECT_FALSE(Pressed(IDC_2X_MOVIE));
    EXPECT_FALSE(Visible(IDC_2X_WIDTH));
}

TEST_F(UpmixSet, ProLogicShowsNoModeButtonsAndItsPadOnlyInMusicMode) {
    pl2_ = 1;
    pl2Mode_ = 3;
    ASSERT_NE(Open(), nullptr);
    Select(kDspFuncProLogicIIx);
    EXPECT_EQ(page_->Get2xSet()->GetFunction(), kDspFuncProLogicIIx);
    for (int id : {IDC_2X_MUSIC, IDC_2X_MOVIE, IDC_2X_WIDTH, IDC_2X_DIMENSION, IDC_2X_RESET})
        EXPECT_FALSE(Visible(id)) << id << " in movie mode";

    // Another program puts it in music mode; the row's state change reaches the page.
    int music = 2;
    ASSERT_TRUE(CDSPFuncSDK::SetPrologicIIxMode(&music, TRUE));
    ::SendMessageA(page_->GetSafeHwnd(), UsrMsg_DspRefresh, kDspRefreshFunctionState, kDspFuncProLogicIIx);
    Run();
    for (int id : {IDC_2X_WIDTH, IDC_2X_DIMENSION, IDC_2X_RESET}) EXPECT_TRUE(Visible(id)) << id;
    EXPECT_FALSE(Visible(IDC_2X_MUSIC));
    EXPECT_FALSE(Visible(IDC_2X_MOVIE));
}

TEST_F(UpmixSet, SlidersWriteThePadResetCentresItAndAnUnchangedSliderWritesNothing) {
    pl2_ = 1;
    pl2Mode_ = 2;
    ASSERT_NE(Open(), nullptr);
    Select(kDspFuncProLogicIIx);
    CCtrlSet2x *set = page_->Get2xSet();
    const int max = set->GetDimensionMax();
    ASSERT_EQ(max, 14) << "the driver gives no maximum here";
    ASSERT_TRUE(Visible(IDC_2X_WIDTH));

    int broadcasts = counter_->count;
    DragSliderTo(IDC_2X_WIDTH, 6);
    EXPECT_EQ(SliderOf(IDC_2X_WIDTH)->m_nPos, 6);
    EXPECT_EQ(DriverPl2().CentreWidth, 6u);
    EXPECT_GT(counter_->count, broadcasts);
    DragSliderTo(IDC_2X_DIMENSION, 11);
    EXPECT_EQ(SliderOf(IDC_2X_DIMENSION)->m_nPos, 11);
    EXPECT_EQ(DriverPl2().Dimension, 11u);

    // A notification with both positions where the driver has them.
    broadcasts = counter_->count;
    ::SendMessageA(page_->GetSafeHwnd(), WM_MYSLIDER_CHANGED, WPARAM(SliderOf(IDC_2X_WIDTH)), 0);
    Run();
    EXPECT_EQ(counter_->count, broadcasts) << "nothing changed, nothing broadcast";
    EXPECT_EQ(DriverPl2().CentreWidth, 6u);
    EXPECT_EQ(DriverPl2().Dimension, 11u);
    // The driver's pad moved behind the page's back: the same notification now writes the sliders'.
    ASSERT_TRUE(CDriverInstance2::GetInstance()->VTSUP_W_SetPrologic2XData(2, 4, 0));
    ::SendMessageA(page_->GetSafeHwnd(), WM_MYSLIDER_CHANGED, WPARAM(SliderOf(IDC_2X_WIDTH)), 0);
    Run();
    EXPECT_EQ(counter_->count, broadcasts + 1);
    EXPECT_EQ(DriverPl2().CentreWidth, 6u);
    EXPECT_EQ(DriverPl2().Dimension, 11u);

    broadcasts = counter_->count;
    ClickControl(IDC_2X_RESET);
    EXPECT_EQ(DriverPl2().Dimension, 7u) << "half of 14";
    EXPECT_EQ(DriverPl2().CentreWidth, 3u);
    EXPECT_EQ(SliderOf(IDC_2X_DIMENSION)->m_nPos, 7);
    EXPECT_EQ(SliderOf(IDC_2X_WIDTH)->m_nPos, 3);
    EXPECT_EQ(counter_->count, broadcasts + 1);
}

// The card's outputs in the driver's order: front pair, centre, LFE, then the surround pair.
const unsigned kCentre = 2, kRearLeft = 4, kRearRight = 5;

class UpmixTone : public UpmixSet {
protected:
    paneltest::Heard Listen(bool antiPhase) {
        return paneltest::ToneListener::Listen(CardController(), [this](DWORD ms) { RunFor(ms); },
                                               paneltest::ToneListener::AnalogDevice(), false,
                                               paneltest::ToneListener::kToneHz, antiPhase);
    }
};

TEST_F(UpmixTone, AnUpmixerSwitchedOnAtItsRowSpreadsAStereoToneOverTheRearOutputs) {
    ASSERT_NE(Open(), nullptr);
    const paneltest::Heard plain = Listen(true);
    ASSERT_GE(plain.channels, 6u);
    const double front = plain.Level(0);
    ASSERT_GT(front, 0.02) << "the tone plays on the front pair";
    EXPECT_LT(plain.Loudest(2), 0.05 * front) << "plain stereo stays in front";

    const struct {
        int function;
        int other;
    } upmixers[] = {{kDspFuncDtsNeo, kDspFuncProLogicIIx}, {kDspFuncProLogicIIx, kDspFuncDtsNeo}};
    for (const auto &u : upmixers) {
        SCOPED_TRACE(u.function);
        // Switched on at its row (the list switches the other one off), music mode through the set's
        // button where it has one, through the driver where it has not.
        Toggle(u.function);
        Select(u.function);
        if (u.function == kDspFuncDtsNeo) {
            ClickControl(IDC_2X_MUSIC);
            ASSERT_EQ(DriverNeo().Switch, 1u);
            ASSERT_EQ(DriverNeo().Mode, 2u);
            ASSERT_EQ(DriverPl2().Enable, 0u);
        } else {
            int music = 2;
            ASSERT_TRUE(CDSPFuncSDK::SetPrologicIIxMode(&music, TRUE));
            ASSERT_EQ(DriverPl2().Enable, 1u);
            ASSERT_EQ(DriverNeo().Switch, 0u);
        }
        const paneltest::Heard surround = Listen(true);
        EXPECT_GT(surround.Level(kRearLeft), 0.1 * front) << "the anti-phase tone is steered back";
        EXPECT_GT(surround.Level(kRearRight), 0.1 * front);
        const paneltest::Heard centre = Listen(false);
        EXPECT_GT(centre.Level(kCentre), 0.1 * front) << "the in-phase one to the centre";
        EXPECT_LT(centre.Level(kRearLeft), centre.Level(kCentre));
        Toggle(u.function);
    }
}

}  // namespace
}  // namespace effecttest
