// What the shifter's pictures show: the control set's buttons and their states, the room on the
// desktop for every output and for both upmix pads, the pad's colour band and width pie, and a
// head image of the user's own.
#include <vtdevice.h>

#include <cmath>
#include <memory>

#include "dsp_func_sdk.h"
#include "outside.h"
#include "shifter_host_fixture.h"
#include "skin_draw.h"

namespace effecttest {
namespace {

using Gdiplus::ARGB;

class ShifterScreenTest : public ShifterHostTest {
protected:
    POINT Icon(int index) const { return Room()->GetObjectCenter(index); }
    static bool Enabled(HWND w) { return ::IsWindowEnabled(w) != FALSE; }
};

TEST_F(ShifterScreenTest, TheControlSetStartsInFreehandAndFollowsTheShifterSwitch) {
    ASSERT_NE(OpenHost(CShifterRoom::MODE_SHIFTER, false), nullptr);
    const RECT s = CShifterHostPage::kSet;
    struct Case {
        int id;
        RECT rect;
        bool pressed;
    } cases[] = {
        {2460, {s.left + 118, s.top - 15, s.left + 156, s.top}, false},
        {2461, {s.left + 162, s.top + 21, s.left + 177, s.top + 37}, false},
        {2462, {s.left + 162, s.top + 40, s.left + 177, s.top + 56}, false},
        {2463, {s.left + 160, s.top + 59, s.left + 183, s.top + 82}, false},
        {2464, {s.left + 160, s.top + 82, s.left + 183, s.top + 105}, false},
        {2465, {s.left + 160, s.top + 105, s.left + 183, s.top + 128}, false},
        {2466, {s.left + 160, s.top + 128, s.left + 183, s.top + 151}, true},
    };
    for (const Case &k : cases) {
        HWND b = Child(k.id);
        ASSERT_NE(b, HWND(NULL)) << k.id;
        RECT r{};
        ::GetWindowRect(b, &r);
        POINT a{r.left, r.top};
        ::ScreenToClient(HostWnd(), &a);
        EXPECT_EQ(a.x, k.rect.left) << k.id;
        EXPECT_EQ(a.y, k.rect.top) << k.id;
        EXPECT_EQ(r.right - r.left, k.rect.right - k.rect.left) << k.id;
        EXPECT_EQ(r.bottom - r.top, k.rect.bottom - k.rect.top) << k.id;
        EXPECT_EQ(ChildButton(k.id)->m_bPressedLook != FALSE, k.pressed) << k.id;
        EXPECT_FALSE(Enabled(b)) << "shifter off: " << k.id;
    }
    EXPECT_EQ(CString(theApp.GetResString("IDS_DSP_SHIFTER_BTN_RESET")), CString("Reset"));
    char caption[32] = {};
    ::GetWindowTextA(Child(2460), caption, sizeof caption);
    EXPECT_STREQ(caption, "Reset");

    int on = 1;
    ASSERT_TRUE(CDSPFuncSDK::SetShifterState(TRUE, &on));
    // A switch that cannot be read changes nothing.
    outside::SetVtMethodFailure(IID_IVtShifter, 3, E_FAIL);
    host_->m_set.Refresh();
    outside::SetVtMethodFailure(IID_IVtShifter, 3, S_OK);
    for (const Case &k : cases) EXPECT_FALSE(Enabled(Child(k.id))) << k.id;
    host_->m_set.Refresh();
    for (const Case &k : cases) EXPECT_TRUE(Enabled(Child(k.id))) << k.id;

    host_->m_set.Show(FALSE);
    for (const Case &k : cases) EXPECT_FALSE(::IsWindowVisible(Child(k.id))) << k.id;
    on = 0;
    ASSERT_TRUE(CDSPFuncSDK::SetShifterState(TRUE, &on));
    host_->m_set.Refresh();
    EXPECT_TRUE(Enabled(Child(2463))) << "a hidden set is not refreshed";
}

// The room on the desktop for every analog output: each speaker on its place of the ring and
// the listener in the middle, in colour while the shifter is on and greyed while it is off.
struct OutputShot {
    const char *name;
    int index;
};
class ShifterRoomShot : public ShifterScreenTest, public ::testing::WithParamInterface<OutputShot> {};

TEST_P(ShifterRoomShot, EverySpeakerShowsOnItsPlace) {
    ASSERT_TRUE(CDspFuncSupport::setAnalogOutput(GetParam().index));
    ASSERT_NE(OpenHost(), nullptr);
    ClickChild(IDC_DSP_SHIFTER_BTN_RESET);
    const user::Screenshot on = HostShot(std::string("shifter_room_") + GetParam().name + ".png");
    int off = 0;
    ASSERT_TRUE(CDSPFuncSDK::SetShifterState(TRUE, &off));
    Room()->Reload(TRUE);
    const user::Screenshot grey = HostShot(std::string("shifter_room_") + GetParam().name + "_off.png");
    const char *labels[8] = {"L", "R", "C", "Sub", "Ls", "Rs", "Lb", "Rb"};
    for (int i = 0; i < 8; ++i) {
        const std::string base = std::string("DSP\\Shifter\\speaker\\speaker_") + labels[i];
        const COLORREF normal = ImageCentre(base + "_normal.png"), disabled = ImageCentre(base + "_disable.png");
        ASSERT_FALSE(paneltest::Near(normal, disabled, 30)) << "the two looks differ";
        float x, z;
        CShifterRoom::DefaultPosition(i, &x, &z);
        POINT p = Room()->RoomToScreen(x, z);
        p.x += CShifterHostPage::kRoom.left;
        p.y += CShifterHostPage::kRoom.top;
        EXPECT_TRUE(paneltest::Near(HostPixel(on, p), normal, 40)) << labels[i];
        EXPECT_TRUE(paneltest::Near(HostPixel(grey, p), disabled, 40)) << labels[i];
    }
    const POINT head = Icon(CShifterRoom::HEAD_INDEX);
    EXPECT_EQ(head.x, CShifterHostPage::kRoom.left + 79);
    EXPECT_EQ(head.y, CShifterHostPage::kRoom.top + 78);
    EXPECT_TRUE(paneltest::Near(HostPixel(on, head), ImageCentre("DSP\\Shifter\\speaker\\Head_1.png"), 40));
}

INSTANTIATE_TEST_SUITE_P(Outputs, ShifterRoomShot,
                         ::testing::Values(OutputShot{"Headphones", 0}, OutputShot{"TwoSpeakers", 1},
                                           OutputShot{"FourSpeakers", 2}, OutputShot{"SixSpeakers", 3},
                                           OutputShot{"EightSpeakers", 4}),
                         [](const auto &info) { return std::string(info.param.name); });

// The upmix pads: the mode's background, and while the upmixer is on the width pie pointing up.
struct PadCase {
    const char *name;
    int mode;
    BOOL (*state)(BOOL, int *);
};
class ShifterPadShot : public ShifterScreenTest, public ::testing::WithParamInterface<PadCase> {};

TEST_P(ShifterPadShot, ThePieShowsOnlyWhileTheUpmixerIsOn) {
    const PadCase &k = GetParam();
    ASSERT_TRUE(CDspFuncSupport::setAnalogOutput(1));
    int on = 1;
    ASSERT_TRUE(k.state(TRUE, &on));
    if (k.mode == CShifterRoom::MODE_PROLOGIC) {
        int music = 2;
        ASSERT_TRUE(CDSPFuncSDK::SetPrologicIIxMode(&music, TRUE));
    }
    ASSERT_NE(OpenHost(k.mode), nullptr);
    const RECT room = Room()->GetRect();
    const POINT up{room.left + 78, room.top + 43}, side{room.left + 114, room.top + 78};
    const user::Screenshot shown = HostShot(std::string("shifter_pad_") + k.name + ".png");
    int off = 0;
    ASSERT_TRUE(k.state(TRUE, &off));
    Room()->Reload(FALSE);
    const user::Screenshot hidden = HostShot(std::string("shifter_pad_") + k.name + "_off.png");
    EXPECT_FALSE(paneltest::Near(HostPixel(shown, up), HostPixel(hidden, up), 25)) << "the pie points up";
    EXPECT_FALSE(paneltest::Near(HostPixel(shown, up), HostPixel(shown, side), 25)) << "and not to the side";
    EXPECT_TRUE(paneltest::Near(HostPixel(hidden, up), HostPixel(hidden, side), 60)) << "no pad while off";

    // The pad shows no speakers, and none can be dragged there: not even where one would lie.
    int shifter = 1;
    ASSERT_TRUE(CDSPFuncSDK::SetShifterState(TRUE, &shifter));
    Room()->Reload(TRUE);
    float x0 = 0, y0 = 0, z0 = 0;
    ASSERT_TRUE(CDriverInstance2::GetInstance()->VTSUP_W_GetVSpeakerPosition(0, &x0, &y0, &z0));
    broadcasts_->count = 0;
    const POINT at = Room()->GetObjectCenter(0);
    EXPECT_FALSE(Room()->OnLButtonDown(at));
    user::Drag(HostWnd(), at, POINT{at.x + 40, at.y + 30}, 4);
    Run();
    float x1 = 0, y1 = 0, z1 = 0;
    ASSERT_TRUE(CDriverInstance2::GetInstance()->VTSUP_W_GetVSpeakerPosition(0, &x1, &y1, &z1));
    EXPECT_EQ(x1, x0);
    EXPECT_EQ(z1, z0);
    EXPECT_EQ(broadcasts_->count, 0);
    EXPECT_TRUE(host_->m_refreshes.empty());
}

INSTANTIATE_TEST_SUITE_P(Modes, ShifterPadShot,
                         ::testing::Values(PadCase{"ProLogicIIx", CShifterRoom::MODE_PROLOGIC,
                                                   &CDSPFuncSDK::SetPrologicIIxState},
                                           PadCase{"DtsNeo", CShifterRoom::MODE_NEO, &CDSPFuncSDK::SetDTSNeoState}),
                         [](const auto &info) { return std::string(info.param.name); });

// A 100-pixel pie over an empty composite: half-angle 2 degrees for 0, 45 for 1.
TEST(ShifterPie, OpensFromFourToNinetyDegrees) {
    Gdiplus::GdiplusStartupInput input;
    ULONG_PTR token = 0;
    ASSERT_EQ(Gdiplus::GdiplusStartup(&token, &input, nullptr), Gdiplus::Ok);
    theApp.m_dScaleX = theApp.m_dScaleY = 1.0;
    {
        Gdiplus::Bitmap composite(100, 100);
        struct Case {
            float value;
            double degrees;  // off the vertical
            bool inside;
        } cases[] = {{0, 0, true},  {0, 10, false}, {0, 60, false},
                     {1, 0, true},  {1, 30, true},  {1, 60, false}, {0.5f, 15, true}, {0.5f, 30, false}};
        for (const Case &k : cases) {
            Gdiplus::Bitmap canvas(100, 100);
            {
                Gdiplus::Graphics g(&canvas);
                DrawUpmixPie(&g, RECT{1, 0, 101, 100}, 1, &composite, 0.5f, k.value);
            }
            const double r = 35, a = k.degrees * M_PI / 180;
            Gdiplus::Color c;
            ASSERT_EQ(canvas.GetPixel(int(50 + r * std::sin(a)), int(50 - r * std::cos(a)), &c), Gdiplus::Ok);
            EXPECT_EQ(c.GetA() > 100, k.inside) << k.value << " at " << k.degrees;
            if (k.inside) {
                EXPECT_EQ(c.GetR(), 0xFF);
            }
        }
    }
    Gdiplus::GdiplusShutdown(token);
}

// The colour band slides through the fixed mask: the dimension reads the colours that much lower,
// and below the colour image everything is opaque black.
TEST(ShifterMask, TheDimensionSlidesTheColourBand) {
    Gdiplus::GdiplusStartupInput input;
    ULONG_PTR token = 0;
    ASSERT_EQ(Gdiplus::GdiplusStartup(&token, &input, nullptr), Gdiplus::Ok);
    {
        Gdiplus::Bitmap mask(4, 4), colours(4, 6), target(4, 4);
        for (int x = 0; x < 4; ++x) {
            for (int y = 0; y < 4; ++y) mask.SetPixel(x, y, Gdiplus::Color(x < 2 ? 0xFF : 0x80, 255, 255, 255));
            for (int y = 0; y < 6; ++y) colours.SetPixel(x, y, Gdiplus::Color(0xFF, BYTE(40 * y), 10, 200));
        }
        struct Case {
            float f;
            int firstRow;  // colour row shown at y = 0
        } cases[] = {{0, 0}, {0.5f, 2}, {1, 4}, {1.7f, 4}, {-0.3f, 0}, {0.3f, 1}};
        for (const Case &k : cases) {
            ComposeUpmixMask(k.f, &mask, &colours, &target);
            for (int x = 0; x < 4; ++x) {
                for (int y = 0; y < 4; ++y) {
                    Gdiplus::Color c;
                    target.GetPixel(x, y, &c);
                    EXPECT_EQ(c.GetA(), x < 2 ? 0xFF : 0x80) << "the mask's alpha";
                    if (x >= 2) continue;
                    const int row = y + k.firstRow;
                    if (row < 6) {
                        EXPECT_EQ(c.GetR(), 40 * row) << k.f << " " << y;
                        EXPECT_EQ(c.GetB(), 200);
                    } else {
                        EXPECT_EQ(c.GetValue(), 0xFF000000u) << "below the colours " << k.f << " " << y;
                    }
                }
            }
        }
    }
    Gdiplus::GdiplusShutdown(token);
}

// The level read-out in its four-column form: a dark band with each speaker's label and level,
// drawn here beside the room where this small page has room for it.
TEST_F(ShifterScreenTest, TheLevelPanelShowsEachSpeakersLevel) {
    ASSERT_NE(OpenHost(), nullptr);
    ClickChild(IDC_DSP_SHIFTER_BTN_RESET);
    ClickChild(IDC_DSP_SHIFTER_BTN_MINUS);
    CShifterVolumePanel panel;
    panel.Create(RECT{230, 30, 388, 70}, host_, 1);
    const user::Screenshot hidden = HostShot("shifter_levels_hidden.png");
    {
        CClientDC dc(host_);
        panel.Draw(&dc);
    }
    const user::Screenshot none = Desktop("shifter_levels_none.png");
    {
        CClientDC dc(host_);
        panel.SetVisible(TRUE);
        panel.Draw(&dc);
    }
    const user::Screenshot shown = Desktop("shifter_levels.png");
    for (int x = 230; x < 388; x += 3)
        for (int y = 30; y < 70; y += 3)
            ASSERT_EQ(HostPixel(none, POINT{x, y}), HostPixel(hidden, POINT{x, y})) << "a hidden panel draws nothing";
    for (int i = 0; i < 8; ++i) {
        EXPECT_EQ(panel.GetLevel(i), Level(i)) << i;
        EXPECT_LT(panel.GetLevel(i), 0) << "farther is softer";
        const RECT cell = panel.GetCellRect(i);
        EXPECT_EQ(cell.left, 230 + 3 + (i % 4) * 38);
        EXPECT_EQ(cell.top, 30 + 5 + (i / 4) * 16);
        int changed = 0, values = 0;
        for (int x = cell.left; x < cell.right; ++x) {
            for (int y = cell.top; y < cell.bottom; ++y) {
                const COLORREF c = HostPixel(shown, POINT{x, y});
                if (!paneltest::Near(c, HostPixel(hidden, POINT{x, y}), 20)) ++changed;
                if (paneltest::Near(c, RGB(0x00, 0xFA, 0xFF), 90)) ++values;  // a negative level's colour
            }
        }
        EXPECT_GT(changed, 20) << "texts in cell " << i;
        EXPECT_GT(values, 3) << "the level in its colour in cell " << i;
    }
}

// Head images of the user's own come first; the first the file system lists is the one shown.
TEST_F(ShifterScreenTest, AHeadOfTheUsersOwnReplacesTheSkinsHead) {
    theApp.m_strProgramFolder = kProgramFolder.c_str();
    const std::string custom = kProgramFolder + "custom\\head\\";
    ASSERT_TRUE(::CreateDirectoryA((kProgramFolder + "custom").c_str(), nullptr));
    ASSERT_TRUE(::CreateDirectoryA(custom.c_str(), nullptr));
    const std::string speakers = kSkinRoot + "DSP\\Shifter\\speaker\\";
    ASSERT_TRUE(::CopyFileA((speakers + "speaker_L_normal.png").c_str(), (custom + "Head_mine_a.png").c_str(), FALSE));
    ASSERT_TRUE(::CopyFileA((speakers + "speaker_C_normal.png").c_str(), (custom + "Head_mine_b.png").c_str(), FALSE));
    ASSERT_FALSE(paneltest::Near(ImageCentre("DSP\\Shifter\\speaker\\speaker_L_normal.png"),
                                 ImageCentre("DSP\\Shifter\\speaker\\Head_1.png"), 30));
    ASSERT_FALSE(paneltest::Near(ImageCentre("DSP\\Shifter\\speaker\\speaker_C_normal.png"),
                                 ImageCentre("DSP\\Shifter\\speaker\\Head_1.png"), 30));
    ASSERT_TRUE(::CopyFileA((speakers + "speaker_C_normal.png").c_str(), (custom + "Head_mine.jpg").c_str(), FALSE));
    ASSERT_NE(OpenHost(), nullptr);
    ClickChild(IDC_DSP_SHIFTER_BTN_RESET);
    const CStringArray &list = Room()->GetHead()->GetImageList();
    ASSERT_EQ(list.GetSize(), 3);
    EXPECT_EQ(CString(list[0]).Left(int(custom.size())).CompareNoCase(custom.c_str()), 0);
    EXPECT_EQ(CString(list[1]).Left(int(custom.size())).CompareNoCase(custom.c_str()), 0);
    EXPECT_EQ(CString(list[2]).CompareNoCase((speakers + "Head_1.png").c_str()), 0) << "the skin's last";
    const bool firstIsA = CString(list[0]).Right(6) == "_a.png";
    const COLORREF expected =
        ImageCentre(std::string("DSP\\Shifter\\speaker\\speaker_") + (firstIsA ? "L" : "C") + "_normal.png");
    const user::Screenshot shot = HostShot("shifter_room_custom_head.png");
    EXPECT_TRUE(paneltest::Near(HostPixel(shot, Icon(CShifterRoom::HEAD_INDEX)), expected, 40));
}

}  // namespace
}  // namespace effecttest
