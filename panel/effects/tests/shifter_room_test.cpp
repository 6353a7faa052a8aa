// The shifter room on the started driver: speakers dragged, turned and stepped by the user reach
// the driver as the room's coordinates (with the subwoofer's and the plane's clamps), and the
// card's outputs follow; the room's pictures for every output and mode.
#include <cmath>

#include <vtdevice.h>

#include <algorithm>

#include "dsp_func_sdk.h"
#include "outside.h"
#include "shifter_host_fixture.h"

namespace effecttest {
namespace {

constexpr float kA = 0.4286f;

class ShifterRoomTest : public ShifterHostTest {
protected:
    POINT Icon(int index) const { return Room()->GetObjectCenter(index); }
    void ExpectDriverAt(int index, float x, float z, float tolerance = 2e-3f) {
        const auto [dx, dz] = DriverPosition(index);
        EXPECT_NEAR(dx, x, tolerance) << "speaker " << index;
        EXPECT_NEAR(dz, z, tolerance) << "speaker " << index;
    }
    // The room's mapping of a page point, as the room writes it.
    std::pair<float, float> RoomOf(POINT page) const {
        float x = 0, z = 0;
        const RECT r = Room()->GetRect();
        Room()->ScreenToRoom(page.x - r.left, page.y - r.top, &x, &z);
        return {x, z};
    }
};

TEST_F(ShifterRoomTest, MapsBetweenTheDriverPlaneAndThePage) {
    ASSERT_NE(OpenHost(), nullptr);
    const RECT room = Room()->GetRect();
    EXPECT_EQ(room.left, CShifterHostPage::kRoom.left);
    EXPECT_EQ(room.right - room.left, 158) << "the background's width";
    EXPECT_EQ(room.bottom - room.top, 157);
    const RECT inner = Room()->GetInnerRect();
    EXPECT_EQ(inner.left, 16);
    EXPECT_EQ(inner.right, 142);
    EXPECT_EQ(inner.bottom, 141);
    const int R = 126, cx = 79, cy = 78;
    struct Case {
        float x, z;
        POINT expected;
    } cases[] = {
        {0, 0, {cx, cy}},
        {1, 0, {cx + R / 2, cy}},                                     // linear from r = 1 on
        {0, 0.25f, {cx, int(-0.25 * 1.5 * R / 2 + cy + 0.5)}},         // the gain of the fourth root
        {-0.5f, -0.5f, {int(-0.5 * (2 - std::pow(0.5, 0.25)) * R / 2 + cx + 0.5),
                        int(0.5 * (2 - std::pow(0.5, 0.25)) * R / 2 + cy + 0.5)}},
    };
    for (const Case &k : cases) {
        const POINT p = Room()->RoomToScreen(k.x, k.z);
        EXPECT_EQ(p.x, k.expected.x) << k.x << "," << k.z;
        EXPECT_EQ(p.y, k.expected.y) << k.x << "," << k.z;
        float x = 0, z = 0;
        Room()->ScreenToRoom(p.x, p.y, &x, &z);
        EXPECT_NEAR(x, k.x, 0.04) << "nearly the way back";
        EXPECT_NEAR(z, k.z, 0.04);
    }
    const int s = int((2 - std::pow(2 * kA * kA, 0.25)) * kA * R + 8);
    const RECT ring = Room()->GetRingRect();
    EXPECT_EQ(ring.right - ring.left, s);
    EXPECT_EQ(ring.left, cx - s / 2);
    EXPECT_EQ(ring.top, cy - s / 2);
}

TEST_F(ShifterRoomTest, ResetWritesTheRingAndTheListenerAndBroadcasts) {
    int on = 1;
    ASSERT_TRUE(CDSPFuncSDK::SetShifterState(TRUE, &on)) << "the driver takes positions only then";
    PutSpeaker(2, 0.9f, -0.9f);
    ASSERT_TRUE(CDriverInstance2::GetInstance()->VTSUP_W_SetListenerPosition(0.3f, 0, 0.2f));
    ASSERT_NE(OpenHost(), nullptr);
    EXPECT_EQ(Icon(2).x, PagePoint(0.9f, -0.9f).x) << "the room shows the driver's places";
    EXPECT_EQ(Icon(CShifterRoom::HEAD_INDEX).y, PagePoint(0.3f, 0.2f).y);
    broadcasts_->count = 0;
    ClickChild(IDC_DSP_SHIFTER_BTN_RESET);
    for (int i = 0; i < 8; ++i) {
        float x, z;
        CShifterRoom::DefaultPosition(i, &x, &z);
        ExpectDriverAt(i, x, z);
        EXPECT_EQ(Icon(i).x, PagePoint(x, z).x) << i;
        EXPECT_EQ(Icon(i).y, PagePoint(x, z).y) << i;
        EXPECT_EQ(Room()->GetObjectCenter(i, TRUE).x, Icon(i).x) << "the icon is back on its marker";
    }
    ExpectDriverAt(CShifterRoom::HEAD_INDEX, 0, 0);
    ExpectDriverAt(2, 0, kA);
    ExpectDriverAt(6, -0.259f * kA, -0.966f * kA);
    EXPECT_EQ(broadcasts_->count, 1);
    EXPECT_EQ(host_->m_refreshes, (std::vector<std::pair<WPARAM, LPARAM>>{{101, 8}}));
}

TEST_F(ShifterRoomTest, FailedReadsKeepTheIconsAndCentreTheHead) {
    ASSERT_NE(OpenHost(), nullptr);
    ClickChild(IDC_DSP_SHIFTER_BTN_RESET);
    const POINT centre = PagePoint(0, 0);
    PutSpeaker(1, 0.8f, 0.1f);
    ASSERT_TRUE(CDriverInstance2::GetInstance()->VTSUP_W_SetListenerPosition(0.2f, 0, -0.3f));
    const POINT before = Icon(1);
    outside::SetVtMethodFailure(IID_IVtShifter, 5, E_FAIL);  // speaker positions
    outside::SetVtMethodFailure(IID_IVtShifter, 7, E_FAIL);  // the listener
    outside::SetVtMethodFailure(IID_IVtShifter, 3, E_FAIL);  // the switch
    int off = 0;
    ASSERT_TRUE(CDSPFuncSDK::SetShifterState(TRUE, &off));
    Room()->Reload(TRUE);
    EXPECT_EQ(Icon(1).x, before.x) << "an unreadable speaker stays";
    EXPECT_EQ(Icon(CShifterRoom::HEAD_INDEX).x, centre.x) << "an unreadable listener is in the middle";
    EXPECT_EQ(Icon(CShifterRoom::HEAD_INDEX).y, centre.y);
    EXPECT_EQ(Room()->GetObjectState(1), 0) << "an unreadable switch keeps the states";
    for (int slot : {3, 5, 7}) outside::SetVtMethodFailure(IID_IVtShifter, slot, S_OK);
    Room()->Reload(TRUE);
    EXPECT_EQ(Room()->GetObjectState(1), 2);
    EXPECT_EQ(Icon(1).x, PagePoint(0.8f, 0.1f).x);
    EXPECT_EQ(Icon(CShifterRoom::HEAD_INDEX).y, PagePoint(0.2f, -0.3f).y);
}

// Dragging the front-left speaker to the right of the listener writes where it was dropped, and a
// tone on the left channel moves to the right output; only the press broadcasts.
struct OutputCase {
    const char *name;
    int index;  // analog output
};
class ShifterDrag : public ShifterRoomTest, public ::testing::WithParamInterface<OutputCase> {
protected:
    // The engine's virtual speakers switched on in the driver's settings, as a seeded card has them.
    paneltest::MachineOptions Options() const override {
        paneltest::MachineOptions options = ShifterRoomTest::Options();
        options.settings.push_back({u"EnableWexal3D", 1});
        return options;
    }
};

TEST_P(ShifterDrag, TheLeftChannelFollowsItsSpeakerToTheRight) {
    ASSERT_TRUE(CDspFuncSupport::setAnalogOutput(GetParam().index));
    ASSERT_NE(OpenHost(), nullptr);
    ClickChild(IDC_DSP_SHIFTER_BTN_RESET);
    const paneltest::Heard before = ListenLeft();
    ASSERT_GT(before.Level(0), 0.02) << "the front-left speaker plays the left channel";
    EXPECT_LT(before.Level(1), 0.3 * before.Level(0));

    broadcasts_->count = 0;
    host_->m_refreshes.clear();
    // On the ring, at the listener's right: as loud as before.
    const POINT to = PagePoint(kA, 0.0f);
    DragOnPage(Icon(0), to, 5);
    const auto [x, z] = RoomOf(to);
    ExpectDriverAt(0, x, z, 1e-4f);
    EXPECT_NEAR(x, kA, 0.05);
    EXPECT_EQ(Icon(0).x, to.x);
    EXPECT_EQ(broadcasts_->count, 1) << "the press broadcasts, the moves do not";
    ASSERT_FALSE(host_->m_refreshes.empty());
    for (const auto &r : host_->m_refreshes) EXPECT_EQ(r, (std::pair<WPARAM, LPARAM>{101, 0}));

    const paneltest::Heard after = ListenLeft();
    EXPECT_LT(after.Level(0), 0.2 * before.Level(0)) << "the front-left output lost it";
    double right = 0;
    for (unsigned c = 1; c < after.channels; c += 2) right += after.Level(c) * after.Level(c);
    right = std::sqrt(right);
    std::string levels;
    for (unsigned c = 0; c < after.channels; ++c) levels += " " + std::to_string(after.Level(c));
    EXPECT_GT(right, 0.5 * before.Level(0)) << "the right-hand outputs carry it:" << levels;
}

INSTANTIATE_TEST_SUITE_P(Outputs, ShifterDrag,
                         ::testing::Values(OutputCase{"TwoSpeakers", 1}, OutputCase{"EightSpeakers", 4}),
                         [](const auto &info) { return std::string(info.param.name); });

// Nine steps to the right bring the front-left speaker straight ahead (between the front pair,
// or onto the centre); three steps closer make it 3 dB louder.
TEST_P(ShifterDrag, TurningAndSteppingAreHeardAtTheCard) {
    ASSERT_TRUE(CDspFuncSupport::setAnalogOutput(GetParam().index));
    ASSERT_NE(OpenHost(), nullptr);
    ClickChild(IDC_DSP_SHIFTER_BTN_RESET);
    const paneltest::Heard before = ListenLeft();
    ASSERT_GT(before.Level(0), 0.02);
    for (int i = 0; i < 9; ++i) ClickChild(IDC_DSP_SHIFTER_BTN_ROTATE_RIGHT);
    const auto [x, z] = DriverPosition(0);
    EXPECT_NEAR(x, 0.0f, 2e-3);
    EXPECT_NEAR(z, kA, 2e-3);
    const paneltest::Heard ahead = ListenLeft();
    unsigned loudest = 0;
    if (GetParam().index == 1) {
        EXPECT_NEAR(ahead.Level(0), ahead.Level(1), 0.1 * before.Level(0)) << "ahead: both front outputs";
        EXPECT_GT(ahead.Level(1), 0.5 * before.Level(0));
    } else {
        loudest = 2;
        EXPECT_GT(ahead.Level(2), 0.8 * before.Level(0)) << "ahead: the centre output";
        EXPECT_LT(ahead.Level(0), 0.2 * before.Level(0));
    }

    auto gain = [] {
        int raw = 0;
        EXPECT_TRUE(CDriverInstance2::GetInstance()->VTSUP_W_GetVSpeakerVolume(0, &raw));
        return raw / 65536.0;
    };
    const double from = gain();
    for (int i = 0; i < 3; ++i) ClickChild(IDC_DSP_SHIFTER_BTN_PLUS);
    const double louder = gain() - from;
    EXPECT_NEAR(louder, 3.0, 0.05) << "each step closer is 1 dB of the driver's distance law";
    const paneltest::Heard closer = ListenLeft();
    ASSERT_GT(ahead.Level(loudest), 0.0);
    EXPECT_NEAR(closer.Level(loudest) / ahead.Level(loudest), paneltest::DbToRatio(louder), 0.1);
}

TEST_F(ShifterRoomTest, TheSubwooferStaysRightOfTheListenerAndSmallMovesWriteNothing) {
    ASSERT_NE(OpenHost(), nullptr);
    ClickChild(IDC_DSP_SHIFTER_BTN_RESET);
    const RECT room = Room()->GetRect();
    const int cy = room.top + 78, cx = room.left + 79;
    // Dragged up and far to the left: it lands 10 pixels right of the listener on his line.
    DragOnPage(Icon(3), POINT{room.left + 20, room.top + 30});
    EXPECT_EQ(Icon(3).x, cx + 10);
    EXPECT_EQ(Icon(3).y, cy);
    const auto [x, z] = RoomOf(POINT{cx + 10, cy});
    ExpectDriverAt(3, x, z, 1e-4f);
    EXPECT_GT(x, 0.0f);
    EXPECT_FLOAT_EQ(DriverPosition(3).second, 0.0f);

    // A front speaker nudged by two pixels stays where it is in the driver.
    const auto before = DriverPosition(1);
    const int small = CountLog("move offset is too small ");
    const POINT from = Icon(1);
    DragOnPage(from, POINT{from.x + 2, from.y - 2}, 1);
    EXPECT_EQ(DriverPosition(1), before);
    EXPECT_EQ(Icon(1).x, from.x);
    EXPECT_EQ(CountLog("move offset is too small "), small + 1);
    DragOnPage(from, POINT{from.x + 3, from.y}, 1);
    EXPECT_NE(DriverPosition(1), before) << "three pixels do move it";
}

TEST_F(ShifterRoomTest, TheHeadIsDraggedAndIconsAreKeptInsideTheRoom) {
    ASSERT_NE(OpenHost(), nullptr);
    ClickChild(IDC_DSP_SHIFTER_BTN_RESET);
    const RECT room = Room()->GetRect();
    // The head sits under no speaker: it is picked up at the centre.
    const POINT to{room.left + 70, room.top + 120};
    DragOnPage(Icon(CShifterRoom::HEAD_INDEX), to);
    const auto [hx, hz] = RoomOf(to);
    ExpectDriverAt(CShifterRoom::HEAD_INDEX, hx, hz, 1e-4f);
    EXPECT_LT(hx, 0.0f);
    EXPECT_LT(hz, 0.0f);
    // Dragged out past the left edge: it stops on the inner rectangle's edge.
    DragOnPage(Icon(4), POINT{room.left - 40, Icon(4).y});
    EXPECT_EQ(Icon(4).x, room.left + 16);
    const auto [x, z] = DriverPosition(4);
    EXPECT_NEAR(x, RoomOf(POINT{room.left + 16, Icon(4).y}).first, 1e-4);
    EXPECT_GE(x, -1.0f);
    (void)z;

    // A hidden room takes no mouse input.
    Room()->Show(FALSE, 0);
    const auto front = DriverPosition(0);
    const POINT from = Icon(0);
    EXPECT_FALSE(Room()->OnLButtonDown(from));
    DragOnPage(from, POINT{from.x + 20, from.y + 20});
    EXPECT_EQ(DriverPosition(0), front);
    Room()->Show(TRUE, 0);
    EXPECT_EQ(Room()->GetMode(), CShifterRoom::MODE_SHIFTER) << "mode 0 keeps the mode";
    // Nor does a room that the page is turning.
    Room()->SetRotating(TRUE);
    EXPECT_FALSE(Room()->OnLButtonDown(from));
    DragOnPage(from, POINT{from.x + 20, from.y + 20});
    EXPECT_EQ(DriverPosition(0), front);
    Room()->SetRotating(FALSE);
    EXPECT_TRUE(Room()->OnLButtonDown(from));
    Room()->OnLButtonUp(from);
    DragOnPage(from, POINT{from.x + 20, from.y + 20});
    EXPECT_NE(DriverPosition(0), front);
}

TEST_F(ShifterRoomTest, WithTheShifterOffNothingCanBePickedUp) {
    ASSERT_NE(OpenHost(CShifterRoom::MODE_SHIFTER, false), nullptr);
    for (int i : {0, 3, 7, int(CShifterRoom::HEAD_INDEX)}) EXPECT_EQ(Room()->GetObjectState(i), 2) << i;
    const POINT from = Icon(0);
    DragOnPage(from, POINT{from.x + 30, from.y + 20});
    EXPECT_EQ(Icon(0).x, from.x);
    EXPECT_EQ(broadcasts_->count, 0);
    EXPECT_TRUE(host_->m_refreshes.empty());
    int on = 1;
    ASSERT_TRUE(CDSPFuncSDK::SetShifterState(TRUE, &on));
    Room()->Reload(FALSE);
    EXPECT_EQ(Room()->GetObjectState(0), 0);
    EXPECT_EQ(Room()->GetObjectState(CShifterRoom::HEAD_INDEX), 0);
}

// One step of the left and right rotation buttons turns every speaker but the subwoofer by five
// degrees; the plane's edge clamps each axis.
TEST_F(ShifterRoomTest, RotationTurnsSevenSpeakersAndClampsEachAxis) {
    ASSERT_NE(OpenHost(), nullptr);
    ClickChild(IDC_DSP_SHIFTER_BTN_RESET);
    PutSpeaker(3, 0.7f, 0.0f);
    PutSpeaker(0, 0.95f, 0.95f);
    struct Case {
        int button;
        double degrees;
    } cases[] = {{IDC_DSP_SHIFTER_BTN_ROTATE_LEFT, 5}, {IDC_DSP_SHIFTER_BTN_ROTATE_RIGHT, -5}};
    for (const Case &k : cases) {
        std::pair<float, float> before[8];
        for (int i = 0; i < 8; ++i) before[i] = DriverPosition(i);
        host_->m_refreshes.clear();
        broadcasts_->count = 0;
        ClickChild(k.button);
        for (int i = 0; i < 8; ++i) {
            const auto [x, z] = before[i];
            if (i == 3) {
                ExpectDriverAt(3, 0.7f, 0.0f);
                continue;
            }
            const double r = std::hypot(x, z), t = std::atan2(z, x) + k.degrees * M_PI / 180;
            ExpectDriverAt(i, std::clamp(float(std::cos(t) * r), -1.0f, 1.0f), std::clamp(float(std::sin(t) * r), -1.0f, 1.0f));
        }
        EXPECT_EQ(host_->m_refreshes, (std::vector<std::pair<WPARAM, LPARAM>>{{101, 8}}));
        EXPECT_EQ(broadcasts_->count, 0) << "turning is not broadcast";
        if (k.degrees > 0) ExpectDriverAt(0, 0.8636f, 1.0f, 1e-3f);
    }
}

TEST_F(ShifterRoomTest, AFailingWriteIsTriedThreeTimesPerSpeaker) {
    ASSERT_NE(OpenHost(), nullptr);
    ClickChild(IDC_DSP_SHIFTER_BTN_RESET);
    const auto before = DriverPosition(5);
    outside::SetVtMethodFailure(IID_IVtShifter, 6, E_FAIL);
    ClickChild(IDC_DSP_SHIFTER_BTN_ROTATE_LEFT);
    outside::SetVtMethodFailure(IID_IVtShifter, 6, S_OK);
    EXPECT_EQ(DriverPosition(5), before);
    for (int attempt = 1; attempt <= 3; ++attempt) {
        const std::string line = "CDSPFuncSDK::SetXSpeakerPosition(TRUE, 5, ";
        int n = 0;
        for (const std::string &l : LogLines())
            if (l.find(line) != std::string::npos && l.find("try " + std::to_string(attempt) + " time. ") != std::string::npos) ++n;
        EXPECT_EQ(n, 1) << "attempt " << attempt;
    }
    EXPECT_EQ(CountLog("fail, try 4 time"), 0);
    EXPECT_EQ(CountLog(", try 1 time. "), 7) << "every speaker but the subwoofer";
}

TEST_F(ShifterRoomTest, CircleModeTurnsTheLayoutWithTheDraggedSpeaker) {
    ASSERT_NE(OpenHost(), nullptr);
    ClickChild(IDC_DSP_SHIFTER_BTN_RESET);
    ClickChild(IDC_DSP_SHIFTER_BTN_ROTATE_CIRCLE);
    const auto sub = DriverPosition(3);
    const auto c = DriverPosition(2);
    // The centre speaker is pulled to the right of the listener: about a quarter turn clockwise.
    DragOnPage(Icon(2), PagePoint(kA, 0), 8);
    const auto [cx, cz] = DriverPosition(2);
    EXPECT_NEAR(std::atan2(cz, cx), 0.0, 0.08) << "the centre followed the pointer's angle";
    EXPECT_NEAR(std::hypot(cx, cz), std::hypot(c.first, c.second), 1e-3) << "at its distance";
    const auto [lx, lz] = DriverPosition(0);
    EXPECT_NEAR(std::atan2(lz, lx), M_PI / 4, 0.08) << "front left turned a quarter with it";
    EXPECT_EQ(DriverPosition(3), sub) << "the subwoofer stays";
    const auto head = DriverPosition(CShifterRoom::HEAD_INDEX);
    DragOnPage(Icon(CShifterRoom::HEAD_INDEX), PagePoint(-0.3f, -0.3f));
    EXPECT_EQ(DriverPosition(CShifterRoom::HEAD_INDEX), head) << "the head is not dragged in circle mode";
}

// Level plus moves every speaker 0.5 dB closer, minus farther; either is all or nothing.
TEST_F(ShifterRoomTest, LevelStepsAreAllOrNothing) {
    struct Case {
        const char *what;
        int button;
        int speaker;  // placed before the step (-1: the default ring)
        float x, z;
        bool head;  // the listener moved away to (-0.5, 0)
        bool written;
        const char *log;
    } cases[] = {
        {"plus on the ring", IDC_DSP_SHIFTER_BTN_PLUS, -1, 0, 0, false, true, nullptr},
        {"minus on the ring", IDC_DSP_SHIFTER_BTN_MINUS, -1, 0, 0, false, true, nullptr},
        {"plus with a speaker above 6.5 dB", IDC_DSP_SHIFTER_BTN_PLUS, 5, 0.2f, -0.18f, false, false, nullptr},
        {"plus past the smallest radius", IDC_DSP_SHIFTER_BTN_PLUS, 4, 0.2f, 0.0f, true, false,
         "(too close to center, volume is too high)"},
        {"minus past the plane's edge", IDC_DSP_SHIFTER_BTN_MINUS, 7, 0.3f, -0.96f, false, false,
         "CShifterFunc::DoStepSpeakerVolume -- overide i:7, fNX:"},
        {"minus close to the listener", IDC_DSP_SHIFTER_BTN_MINUS, 6, 0.05f, 0.05f, false, true, nullptr},
    };
    ASSERT_NE(OpenHost(), nullptr);
    for (const Case &k : cases) {
        SCOPED_TRACE(k.what);
        ClickChild(IDC_DSP_SHIFTER_BTN_RESET);
        if (k.speaker >= 0) PutSpeaker(k.speaker, k.x, k.z);
        if (k.head) {
            ASSERT_TRUE(CDriverInstance2::GetInstance()->VTSUP_W_SetListenerPosition(-0.5f, 0, 0));
        }
        if (k.speaker == 5) {
            ASSERT_GT(Level(5), 6) << "the case needs a loud speaker";
        }
        if (k.speaker == 4) {
            ASSERT_LE(Level(4), 6) << "the case needs a quiet speaker";
        }
        std::pair<float, float> before[8];
        for (int i = 0; i < 8; ++i) before[i] = DriverPosition(i);
        const int logged = k.log ? CountLog(k.log) : 0;
        host_->m_refreshes.clear();
        broadcasts_->count = 0;
        ClickChild(k.button);
        const float f = k.button == IDC_DSP_SHIFTER_BTN_PLUS ? 0.9440642f : 1.05925f;
        for (int i = 0; i < 8; ++i) {
            if (k.written) {
                ExpectDriverAt(i, before[i].first * f, before[i].second * f, 1e-5f);
                EXPECT_EQ(Icon(i).x, PagePoint(before[i].first * f, before[i].second * f).x) << i;
            } else {
                EXPECT_EQ(DriverPosition(i), before[i]) << i;
            }
        }
        EXPECT_EQ(broadcasts_->count, k.written ? 1 : 0);
        EXPECT_EQ(host_->m_refreshes.size(), k.written ? 1u : 0u);
        if (k.log) {
            EXPECT_EQ(CountLog(k.log), logged + 1);
        }
        if (k.head) {
            ASSERT_TRUE(CDriverInstance2::GetInstance()->VTSUP_W_SetListenerPosition(0, 0, 0));
        }
    }
}

TEST_F(ShifterRoomTest, TheLevelPanelReadsTheLevelsAfterAStep) {
    ASSERT_NE(OpenHost(), nullptr);
    ClickChild(IDC_DSP_SHIFTER_BTN_RESET);
    for (int i = 0; i < 8; ++i) EXPECT_EQ(host_->m_panel.GetLevel(i), Level(i)) << i;
    const int before = Level(0);
    ClickChild(IDC_DSP_SHIFTER_BTN_PLUS);
    ClickChild(IDC_DSP_SHIFTER_BTN_PLUS);
    EXPECT_GT(Level(0), before) << "closer is louder";
    for (int i = 0; i < 8; ++i) EXPECT_EQ(host_->m_panel.GetLevel(i), Level(i)) << i;
}

}  // namespace
}  // namespace effecttest
