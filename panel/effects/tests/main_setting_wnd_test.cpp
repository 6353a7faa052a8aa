// The main settings page on the started card: what each selected function shows, the broadcast
// after every command of its control sets (a second one from the room when the layout moved), the
// refresh paths and the broadcast that does not refresh it, the shifter's auto-rotation with its
// radio group and the cases that stop it, and the layout with and without the HDMI tab.
#include <cmath>
#include <functional>

#include "dev_event_instance.h"
#include "dsp_func_sdk.h"
#include "main_setting_fixture.h"
#include "shifter_room.h"
#include "wnd_spk_test.h"

namespace effecttest {
namespace {

struct Layout {
    float x[8], z[8];
    bool operator==(const Layout &o) const {
        for (int i = 0; i < 8; ++i)
            if (std::fabs(x[i] - o.x[i]) > 1e-4f || std::fabs(z[i] - o.z[i]) > 1e-4f) return false;
        return true;
    }
};

Layout DriverLayout() {
    Layout l{};
    for (int i = 0; i < 8; ++i) {
        float y = 0;
        EXPECT_TRUE(CDSPFuncSDK::SetXSpeakerPosition(FALSE, i, &l.x[i], &y, &l.z[i])) << i;
    }
    return l;
}

class MainSetting : public StereoMusicMainSettingTest {
protected:
    bool RotationPressed(int id) const {
        for (int b = IDC_DSP_SHIFTER_BTN_ROTATE_LEFT; b <= IDC_DSP_SHIFTER_BTN_ROTATE_FREEHAND; ++b)
            if (Pressed(b) != (b == id)) return false;
        return true;
    }
    bool TimerRuns() const { return ::KillTimer(page_->GetSafeHwnd(), ID_TIMER_AUTO_ROTATE) != FALSE; }
};

TEST_F(MainSetting, EachSelectedFunctionShowsItsOwnGroup) {
    ASSERT_NE(Open(), nullptr);
    CShifterRoom *shifter = page_->GetShifterRoom();
    CShifterRoom *upmix = page_->GetUpmixRoom();
    ASSERT_NE(shifter, nullptr);
    ASSERT_NE(upmix, nullptr);
    const struct {
        int id;
        bool shifterRoom, upmixRoom, shifterSet, set2x;
        int upmixMode;
        const char *png;
    } cases[] = {
        {kDspFuncShifter, true, false, true, false, 0, "main_setting_shifter.png"},
        {kDspFuncProLogicIIx, false, true, false, true, CShifterRoom::MODE_PROLOGIC, "main_setting_prologic.png"},
        {kDspFuncDtsNeo, false, true, false, true, CShifterRoom::MODE_NEO, "main_setting_neo.png"},
        {kDspFuncShifter, true, false, true, false, 0, "main_setting_shifter_again.png"},
    };
    for (const auto &c : cases) {
        Select(c.id);
        EXPECT_EQ(shifter->IsVisible() != FALSE, c.shifterRoom) << c.id;
        EXPECT_EQ(upmix->IsVisible() != FALSE, c.upmixRoom) << c.id;
        if (c.upmixRoom) {
            EXPECT_EQ(upmix->GetMode(), c.upmixMode) << c.id;
        }
        EXPECT_EQ(page_->GetShifterSet()->IsShown() != FALSE, c.shifterSet) << c.id;
        EXPECT_EQ(Visible(IDC_DSP_SHIFTER_BTN_RESET), c.shifterSet) << c.id;
        EXPECT_EQ(page_->Get2xSet()->IsShown() != FALSE, c.set2x) << c.id;
        if (c.set2x) {
            EXPECT_EQ(page_->Get2xSet()->GetFunction(), c.id);
        }
        EXPECT_FALSE(page_->GetHeadphoneSet()->IsShown()) << c.id;
        EXPECT_FALSE(page_->GetLevelPanel()->IsVisible());
        EXPECT_FALSE(::IsWindowVisible(page_->GetTestPage()->GetSafeHwnd())) << c.id;
        ShownPage(c.png);
    }

    // The speaker test: everything else goes; a second selection of it changes nothing.
    ASSERT_NE(Control(IDC_MAIN_LIST_PAGE), HWND(NULL));
    List()->OnSpeakerTestButton();
    Run();
    ASSERT_EQ(List()->GetCurFuncId(), kDspFuncSpeakerTest);
    EXPECT_TRUE(::IsWindowVisible(page_->GetTestPage()->GetSafeHwnd()));
    EXPECT_FALSE(shifter->IsVisible());
    EXPECT_FALSE(upmix->IsVisible());
    EXPECT_FALSE(page_->GetShifterSet()->IsShown());
    EXPECT_FALSE(page_->Get2xSet()->IsShown());
    ShownPage("main_setting_speaker_test.png");
    page_->GetShifterSet()->Show(TRUE);
    ::SendMessageA(page_->GetSafeHwnd(), UsrMsg_DspRefresh, kDspRefreshSelection, 0);
    EXPECT_TRUE(page_->GetShifterSet()->IsShown()) << "an already visible test page leaves the page as it is";
}

TEST_F(MainSetting, EveryCommandBroadcastsOnceAndTheRoomASecondTimeWhenTheLayoutMoved) {
    ASSERT_NE(Open(), nullptr);
    Select(kDspFuncShifter);
    const int ids[] = {IDC_2X_RESET,
                       IDC_2X_MUSIC,
                       IDC_2X_MOVIE,
                       IDC_DSP_SHIFTER_BTN_PLUS,
                       IDC_DSP_SHIFTER_BTN_MINUS,
                       IDC_DSP_SHIFTER_BTN_RESET,
                       IDC_DSP_SHIFTER_BTN_ROTATE_LEFT,
                       IDC_DSP_SHIFTER_BTN_ROTATE_RIGHT,
                       IDC_DSP_SHIFTER_BTN_ROTATE_CIRCLE,
                       IDC_DSP_SHIFTER_BTN_ROTATE_FREEHAND,
                       IDC_DH_ROOM_1,
                       IDC_DH_ROOM_2,
                       IDC_DH_ROOM_3,
                       IDC_DVS_MODE_1,
                       IDC_DVS_MODE_2,
                       IDC_DSP_SHIFTER_BTN_PLUS};
    int moved = 0;
    for (int id : ids) {
        const Layout before = DriverLayout();
        const int count = counter_->count;
        Command(id);
        page_->StopRotation();
        const bool layoutMoved = !(DriverLayout() == before);
        const bool fromRoom = id == IDC_DSP_SHIFTER_BTN_RESET ||
                              ((id == IDC_DSP_SHIFTER_BTN_PLUS || id == IDC_DSP_SHIFTER_BTN_MINUS) && layoutMoved);
        moved += layoutMoved;
        EXPECT_EQ(counter_->count - count, fromRoom ? 2 : 1) << "command " << id;
    }
    EXPECT_GE(moved, 2) << "the level steps moved the layout";
    const int count = counter_->count;
    Command(4711);
    EXPECT_EQ(counter_->count, count) << "a command of no set";
}

TEST_F(MainSetting, ABroadcastFromAnotherPageDoesNotRefreshItButTheRefreshEventDoes) {
    ASSERT_NE(Open(), nullptr);
    Select(kDspFuncProLogicIIx);
    ASSERT_TRUE(Visible(IDC_2X_WIDTH));
    const int width = SliderOf(IDC_2X_WIDTH)->m_nPos;
    const int changed = width == 6 ? 1 : 6;
    ASSERT_TRUE(CDriverInstance2::GetInstance()->VTSUP_W_SetPrologic2XData(changed, 5, 0));
    CDevEventInstance::GetInstance()->NotifyDspSettingChanged(NULL, -1, "");
    Run();
    EXPECT_EQ(SliderOf(IDC_2X_WIDTH)->m_nPos, width);
    page_->OnRefresh(0);
    Run();
    EXPECT_EQ(SliderOf(IDC_2X_WIDTH)->m_nPos, changed);
    EXPECT_EQ(SliderOf(IDC_2X_DIMENSION)->m_nPos, 5);
}

TEST_F(MainSetting, AutoRotationTurnsTheLayoutAndTheSecondClickStopsIt) {
    ASSERT_NE(Open(), nullptr);
    Select(kDspFuncShifter);
    EXPECT_TRUE(RotationPressed(IDC_DSP_SHIFTER_BTN_ROTATE_FREEHAND)) << "freehand at first";
    const Layout start = DriverLayout();

    ClickControl(IDC_DSP_SHIFTER_BTN_ROTATE_LEFT);
    EXPECT_TRUE(page_->IsAutoRotating());
    EXPECT_EQ(page_->GetRotateDirection(), 0);
    EXPECT_TRUE(RotationPressed(IDC_DSP_SHIFTER_BTN_ROTATE_LEFT));
    EXPECT_TRUE(page_->GetShifterRoom()->IsRotating());
    RunFor(1000);
    const Layout turned = DriverLayout();
    EXPECT_FALSE(turned == start) << "the ticks turned the layout";
    // Front left turns counter-clockwise: towards the left, away from the front.
    const double a0 = std::atan2(start.z[0], start.x[0]), a1 = std::atan2(turned.z[0], turned.x[0]);
    EXPECT_GT(a1, a0);
    EXPECT_NEAR(a1 - a0, 5 * 0.08726646, 0.1) << "about five ticks of five degrees";

    ClickControl(IDC_DSP_SHIFTER_BTN_ROTATE_LEFT);
    EXPECT_FALSE(page_->IsAutoRotating());
    EXPECT_FALSE(TimerRuns());
    EXPECT_TRUE(RotationPressed(IDC_DSP_SHIFTER_BTN_ROTATE_FREEHAND));
    EXPECT_FALSE(page_->GetShifterRoom()->IsRotating());
    const Layout stopped = DriverLayout();
    RunFor(600);
    EXPECT_TRUE(DriverLayout() == stopped) << "no tick after the stop";
}

TEST_F(MainSetting, AutoRotationStopsOnEachOfItsStopCases) {
    ASSERT_NE(Open(), nullptr);
    Select(kDspFuncShifter);
    const struct {
        const char *name;
        std::function<void()> stop;
        int pressed;
    } cases[] = {
        {"reset", [this] { ClickControl(IDC_DSP_SHIFTER_BTN_RESET); }, IDC_DSP_SHIFTER_BTN_ROTATE_FREEHAND},
        {"circle", [this] { ClickControl(IDC_DSP_SHIFTER_BTN_ROTATE_CIRCLE); }, IDC_DSP_SHIFTER_BTN_ROTATE_CIRCLE},
        {"freehand", [this] { ClickControl(IDC_DSP_SHIFTER_BTN_ROTATE_FREEHAND); },
         IDC_DSP_SHIFTER_BTN_ROTATE_FREEHAND},
        {"application mode", [] { CDevEventInstance::GetInstance()->NotifyAppModeChanged(); },
         IDC_DSP_SHIFTER_BTN_ROTATE_FREEHAND},
        {"shifter state change",
         [this] {
             ::SendMessageA(page_->GetSafeHwnd(), UsrMsg_DspRefresh, kDspRefreshFunctionState, kDspFuncShifter);
         },
         IDC_DSP_SHIFTER_BTN_ROTATE_FREEHAND},
        {"shifter off at a tick",
         [this] {
             int off = 0;
             ASSERT_TRUE(CDSPFuncSDK::SetShifterState(TRUE, &off));
             RunFor(250);
         },
         IDC_DSP_SHIFTER_BTN_ROTATE_FREEHAND},
    };
    for (const auto &c : cases) {
        int on = 1;
        ASSERT_TRUE(CDSPFuncSDK::SetShifterState(TRUE, &on));
        page_->Refresh();
        Run();
        ClickControl(IDC_DSP_SHIFTER_BTN_ROTATE_RIGHT);
        ASSERT_TRUE(page_->IsAutoRotating()) << c.name;
        EXPECT_EQ(page_->GetRotateDirection(), 1);
        EXPECT_TRUE(RotationPressed(IDC_DSP_SHIFTER_BTN_ROTATE_RIGHT)) << c.name;
        c.stop();
        Run();
        EXPECT_FALSE(page_->IsAutoRotating()) << c.name;
        EXPECT_FALSE(page_->GetShifterRoom()->IsRotating()) << c.name;
        EXPECT_TRUE(RotationPressed(c.pressed)) << c.name;
        EXPECT_EQ(page_->GetShifterRoom()->IsCircleMode() != FALSE, c.pressed == IDC_DSP_SHIFTER_BTN_ROTATE_CIRCLE)
            << c.name;
        page_->StopRotation();
    }
}

TEST_F(MainSetting, AMouseDownOnASpeakerBroadcastsAndTheDragThatFollowsDoesNot) {
    ASSERT_NE(Open(), nullptr);
    Select(kDspFuncShifter);
    CShifterRoom *room = page_->GetShifterRoom();
    const Layout before = DriverLayout();
    // Front left, dragged towards the room's centre through the page's mouse input.
    const POINT from = room->GetObjectCenter(0);
    const RECT inner = room->GetInnerRect(), place = room->GetRect();  // the inner one within the room
    const POINT to = {place.left + (inner.left + inner.right) / 2 - 12, place.top + (inner.top + inner.bottom) / 2 - 12};
    const int count = counter_->count;
    user::Drag(page_->GetSafeHwnd(), from, to, 6);
    Run();
    EXPECT_EQ(counter_->count, count + 1) << "the mouse-down only";
    const Layout after = DriverLayout();
    EXPECT_FALSE(after == before) << "the drag moved the speaker at the driver";
    EXPECT_LT(after.x[0] * after.x[0] + after.z[0] * after.z[0], before.x[0] * before.x[0] + before.z[0] * before.z[0])
        << "closer to the listener";

    // While auto-rotation runs the room takes no mouse input.
    ClickControl(IDC_DSP_SHIFTER_BTN_ROTATE_LEFT);
    ASSERT_TRUE(page_->IsAutoRotating());
    const int rotating = counter_->count;
    const POINT icon = room->GetObjectCenter(1);
    user::Drag(page_->GetSafeHwnd(), icon, to, 6);
    Run();
    EXPECT_EQ(counter_->count, rotating);
}

TEST_F(MainSetting, DestroyingThePageStopsRotationAndReleasesItsChildren) {
    ASSERT_NE(Open(), nullptr);
    Select(kDspFuncShifter);
    ClickControl(IDC_DSP_SHIFTER_BTN_ROTATE_RIGHT);
    ASSERT_TRUE(page_->IsAutoRotating());
    const HWND list = Control(IDC_MAIN_LIST_PAGE), test = Control(IDC_MAIN_TEST_PAGE);
    ASSERT_TRUE(::IsWindow(list));
    page_->DestroyWindow();
    Run();
    EXPECT_FALSE(page_->IsAutoRotating());
    EXPECT_EQ(page_->GetShifterRoom(), nullptr);
    EXPECT_EQ(page_->GetUpmixRoom(), nullptr);
    EXPECT_EQ(page_->GetListPage(), nullptr);
    EXPECT_EQ(page_->GetTestPage(), nullptr);
    EXPECT_FALSE(::IsWindow(list));
    EXPECT_FALSE(::IsWindow(test));
    const Layout stopped = DriverLayout();
    RunFor(600);
    EXPECT_TRUE(DriverLayout() == stopped) << "no tick after the page went";
}

TEST_F(MainSetting, WithoutAnHdmiSwitchTheListStartsAtTheLeftEdge) {
    ASSERT_NE(Open(), nullptr);
    EXPECT_FALSE(page_->HasHdmiTab());
    const RECT list = ControlRect(IDC_MAIN_LIST_PAGE);
    EXPECT_EQ(list.left, 0);
    EXPECT_EQ(list.right, 210);
    EXPECT_EQ(page_->GetContentRect().left, 225) << "15 pixels right of the list";
    EXPECT_EQ(page_->GetContentRect().top, 6);
    EXPECT_EQ(page_->GetContentRect().right, 445);
}

class MainSettingHdmi : public MainSetting {
protected:
    paneltest::Board TheBoard() const override { return {"D", kBoardKesso, true}; }
};

TEST_F(MainSettingHdmi, TheTabSitsLeftOfTheListAndFollowsTheMainWindowsReport) {
    ASSERT_NE(Open(), nullptr);
    ASSERT_TRUE(page_->HasHdmiTab());
    const RECT list = ControlRect(IDC_MAIN_LIST_PAGE);
    EXPECT_EQ(list.left, 40);
    EXPECT_EQ(page_->GetContentRect().left, 250) << "no gap with the tab";
    const int before = page_->GetHdmiTab()->GetHdmiSelected();
    ASSERT_TRUE(CDriverInstance2::GetInstance()->VTSUP_W_SetHDMICtrlEnable(before ? 0 : 1));
    EXPECT_EQ(page_->GetHdmiTab()->GetHdmiSelected(), before) << "not followed by itself";
    ::SendMessageA(page_->GetSafeHwnd(), kMsgMainPageOutputTab, 0, 0);
    Run();
    EXPECT_EQ(page_->GetHdmiTab()->GetHdmiSelected(), before ? 0 : 1);
    ShownPage("main_setting_hdmi.png");
}

}  // namespace
}  // namespace effecttest
