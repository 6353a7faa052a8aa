// The status panel on the started card: where it docks and how it slides, what it shows of the
// driver, its link, and the level meter fed from the driver while a tone plays.
#include <gtest/gtest.h>

#include "panels_fixture.h"
#include "win32/user_mode.h"

namespace paneltest {
namespace {

class StatusPanelTest : public PanelsTest {
protected:
    void WriteStatusLayout(const std::string &text) { WriteFile(kSkinRoot + "Status\\Position.ini", text); }
    // Pixels in the box that differ from the panel's background picture there.
    int Drawn(const user::Screenshot &shot, RECT box) const {
        int drawn = 0;
        for (int y = box.top; y < box.bottom; ++y)
            for (int x = box.left; x < box.right; ++x)
                drawn += !Near(PixelOf(shot, StatusWnd(), x, y), SkinPixel("Status\\StatusPanel.jpg", x, y), 24);
        return drawn;
    }
};

// ---- Docking and the slide ------------------------------------------------------------------------

TEST_F(StatusPanelTest, OpenItSitsAboveTheMainWindowFollowsItAndTheToggleSlidesItShut) {
    WriteFile(kSettingsFile, "[CUSTOMER]\r\nSTATUS_PANEL_OPEN=TRUE\r\n");
    Build();
    theApp.m_pMainWnd = main_;
    main_->OnStRestore();
    user::RunUntilIdle();
    ASSERT_NE(StatusWnd(), nullptr);
    EXPECT_TRUE(::IsWindowVisible(StatusWnd()));

    // Open, the panel is slid out above the main window.
    RECT main = WindowRect(hwnd_);
    RECT panel = WindowRect(StatusWnd());
    EXPECT_EQ(panel.left, main.left - 7);
    EXPECT_EQ(panel.top, main.top - 11 - 253);

    // On the desktop: the panel's picture above the main window.
    user::Screenshot shot = Desktop("status_panel_open.png");
    EXPECT_TRUE(Near(PixelOf(shot, StatusWnd(), 300, 20), SkinPixel("Status\\StatusPanel.jpg", 300, 20), 8));

    // The main window moved by the user: the panel keeps its place beside it.
    ::SetWindowPos(hwnd_, NULL, main.left + 40, main.top + 25, 0, 0, SWP_NOSIZE | SWP_NOZORDER);
    user::RunUntilIdle();
    panel = WindowRect(StatusWnd());
    EXPECT_EQ(panel.left, main.left + 40 - 7);
    EXPECT_EQ(panel.top, main.top + 25 - 11 - 253);

    // The toggle slides it in, the main window stays, and the state is kept.
    main = WindowRect(hwnd_);
    const uint64_t start = NowMs();
    ClickControl(StatusWnd(), IDC_STATUS_TOGGLE);
    EXPECT_GE(NowMs() - start, 37u * 3) << "37 steps of 3 ms on the machine's clock";
    EXPECT_FALSE(Status()->IsOpen());
    EXPECT_EQ(WindowRect(StatusWnd()).top, panel.top + 253);
    EXPECT_EQ(WindowRect(hwnd_).top, main.top) << "the slide never drags the main window";
    EXPECT_EQ(Setting("CUSTOMER", "STATUS_PANEL_OPEN"), "false");

    // Dragging the panel itself takes the main window along.
    panel = WindowRect(StatusWnd());
    ::SetWindowPos(StatusWnd(), NULL, panel.left - 30, panel.top - 20, 0, 0, SWP_NOSIZE | SWP_NOZORDER);
    user::RunUntilIdle();
    EXPECT_EQ(WindowRect(hwnd_).left, panel.left - 30 + 7);
    EXPECT_EQ(WindowRect(hwnd_).top, panel.top - 20 + 11);
}

TEST_F(StatusPanelTest, TheDspLockShutsAnOpenPanelAndTheToggleThenDoesNothing) {
    WriteFile(kSettingsFile, "[CUSTOMER]\r\nSTATUS_PANEL_OPEN=true\r\n");
    BuildAndRestore();
    ASSERT_TRUE(Status()->IsOpen());
    theApp.g_bDspLocked = TRUE;
    CDevEventInstance::GetInstance()->NotifyDspLock();
    user::RunUntilIdle();
    EXPECT_FALSE(Status()->IsOpen());
    EXPECT_EQ(Setting("CUSTOMER", "STATUS_PANEL_OPEN"), "false");
    const RECT shut = WindowRect(StatusWnd());
    ::SendMessageA(StatusWnd(), WM_COMMAND, IDC_STATUS_TOGGLE, 0);
    user::RunUntilIdle();
    EXPECT_FALSE(Status()->IsOpen());
    EXPECT_EQ(WindowRect(StatusWnd()).top, shut.top);
}

// ---- What it shows --------------------------------------------------------------------------------

// The layout file places the items: each item's text shows where its key puts it, not at the
// default place.
TEST_F(StatusPanelTest, TheLayoutFilePlacesTheItemsAndTheOutputLinesFollowTheDriver) {
    WriteFile(kSettingsFile, "[CUSTOMER]\r\nSTATUS_PANEL_OPEN=true\r\nAPP_MODE=2\r\n");
    WriteStatusLayout("[POS]\r\nVOLUME_POS=83,90\r\nDSP_MODE_POS=250,70\r\nEQ_EFFECT_POS=250,110\r\n"
                      "OUTPUT_DEVICE_POS=300,150\r\nAPP_MODE_POS=300,200\r\nSPECTRUM_POS=170,48,490,60\r\n");
    ASSERT_TRUE(CDriverInstance2::GetInstance()->VTSUP_W_SetSpkData(4));
    BuildAndRestore();
    Status()->Refresh();
    user::RunUntilIdle();
    user::Screenshot shot = Desktop("status_panel_layout.png");

    EXPECT_EQ(Status()->GetAppModeIndex(), kAppModeGame) << "APP_MODE read at start, driver untouched";
    EXPECT_EQ(Status()->GetOutputLine2(), theApp.GetResString(OutputTitleKeys[2]) + " " +
                                              theApp.GetResString(OutputTitleKeys[3]));
    EXPECT_GT(Drawn(shot, RECT{300, 150, 380, 176}), 20) << "the output lines at their new place";
    EXPECT_EQ(Drawn(shot, RECT{120, 206, 160, 232}), 0) << "nothing at the default place";
    EXPECT_GT(Drawn(shot, RECT{300, 200, 400, 222}), 20) << "the mode grid";
    EXPECT_GT(Drawn(shot, RECT{250, 110, 300, 122}), 5) << "the equaliser's \"Disable\"";

    // The selected mode (GAME, the grid's second row) in the highlight colour.
    int highlighted = 0;
    for (int y = 211; y < 222; ++y)
        for (int x = 300; x < 350; ++x) highlighted += Near(PixelOf(shot, StatusWnd(), x, y), RGB(62, 176, 249), 40);
    EXPECT_GT(highlighted, 5);

    // Headphones: the output line and the Dolby Headphone row follow the driver.
    ASSERT_TRUE(CDriverInstance2::GetInstance()->VTSUP_W_SetSpkData(1));
    ASSERT_TRUE(CDriverInstance2::GetInstance()->VTSUP_W_SetDolbyHeadphoneEnable(1));
    CDevEventInstance::GetInstance()->NotifyChangeDspFunction();
    EXPECT_EQ(Status()->GetOutputLine2(), EllipsizeText(theApp.GetResString(OutputTitleKeys[0]) + " ", 18));
    CStringArray listed;
    Status()->GetListedModes(&listed);
    bool headphone = false;
    for (INT_PTR i = 0; i < listed.GetSize(); ++i) headphone |= listed[i] == "Dolby Headphone";
    EXPECT_TRUE(headphone);
}

// The equaliser line: while an application mode is on (or the user's choice is not to be had) it
// names the driver's equaliser mode, and "Disable" stands for an equaliser that is off.
TEST_F(StatusPanelTest, TheEqualiserLineNamesTheDriversModeUnderAnApplicationMode) {
    WriteFile(kSettingsFile, "[CUSTOMER]\r\nSTATUS_PANEL_OPEN=true\r\nAPP_MODE=2\r\n");
    CDriverInstance2 *driver = CDriverInstance2::GetInstance();
    ASSERT_TRUE(driver->VTSUP_W_SetEqEnable(1));
    ASSERT_TRUE(driver->VTSUP_W_SetEqMode(5));
    BuildAndRestore();
    Status()->Refresh();
    EXPECT_EQ(std::string(Status()->GetEqPresetName()), "ROCK");

    ASSERT_TRUE(driver->VTSUP_W_SetEqEnable(0));
    Status()->Refresh();
    EXPECT_EQ(std::string(Status()->GetEqPresetName()), "") << "shown as \"Disable\"";
}

struct ModeRowCase {
    const char *name;
    int speakers;
    int headphone, virtualSpeaker;
    bool headphoneListed, virtualSpeakerListed;
};

class StatusPanelModeRows : public StatusPanelTest, public ::testing::WithParamInterface<ModeRowCase> {};

// A processing mode is listed only where the speaker configuration lets it work.
TEST_P(StatusPanelModeRows, ListsTheModesThatAreOnAndAvailable) {
    const ModeRowCase &c = GetParam();
    CDriverInstance2 *driver = CDriverInstance2::GetInstance();
    ASSERT_TRUE(driver->VTSUP_W_SetSpkData(c.speakers));
    driver->VTSUP_W_SetDolbyHeadphoneEnable(c.headphone);
    driver->VTSUP_W_SetDolbyVirtualSpeakerEnable(c.virtualSpeaker);
    BuildAndRestore();
    CStringArray listed;
    Status()->GetListedModes(&listed);
    bool headphone = false, virtualSpeaker = false;
    for (INT_PTR i = 0; i < listed.GetSize(); ++i) {
        headphone |= listed[i] == "Dolby Headphone";
        virtualSpeaker |= listed[i] == "Dolby Virtual Speaker";
    }
    EXPECT_EQ(headphone, c.headphoneListed);
    EXPECT_EQ(virtualSpeaker, c.virtualSpeakerListed);
}

const ModeRowCase kModeRows[] = {
    {"HeadphonesBothOn", 1, 1, 1, true, false},
    {"TwoSpeakersBothOn", 4, 1, 1, false, true},
    {"TwoSpeakersBothOff", 4, 0, 0, false, false},
    {"SixSpeakersBothOn", 6, 1, 1, false, false},
};
INSTANTIATE_TEST_SUITE_P(Speakers, StatusPanelModeRows, ::testing::ValuesIn(kModeRows),
                         [](const auto &info) { return std::string(info.param.name); });

// ---- The link ------------------------------------------------------------------------------------

struct LinkCase {
    const char *name;
    const char *website;  // nullptr: no key
    const char *opened;   // nullptr: nothing opened
};

class StatusPanelLink : public StatusPanelTest, public ::testing::WithParamInterface<LinkCase> {};

// The address comes from a file the user can write: only web addresses reach the shell.
TEST_P(StatusPanelLink, OpensOnlyWebAddresses) {
    const LinkCase &c = GetParam();
    std::string settings = "[CUSTOMER]\r\nSTATUS_PANEL_OPEN=true\r\n";
    if (c.website) settings += std::string("[WEB]\r\nWebsite=") + c.website + "\r\n";
    WriteFile(kSettingsFile, settings);
    win32::RegisterProgram("C:\\Windows\\evil.exe", [](HINSTANCE, LPSTR, int) { return 0; });
    BuildAndRestore();
    const size_t before = win32::Starts().size();
    ClickControl(StatusWnd(), IDC_STATUS_LINK);
    const auto starts = win32::Starts();
    if (!c.opened) {
        EXPECT_EQ(starts.size(), before);
        return;
    }
    ASSERT_EQ(starts.size(), before + 1);
    EXPECT_EQ(starts.back().how, "ShellExecute:open");
    EXPECT_EQ(starts.back().file, c.opened);
    EXPECT_EQ(starts.back().process_id, 0u) << "a document, no program";
}

const LinkCase kLinks[] = {
    {"BuiltInAddress", nullptr, "https://www.vantrel-audio.example/"},
    {"SecureAddress", "https://support.example.org/brenta", "https://support.example.org/brenta"},
    {"PlainAddress", "HTTP://brenta.example.net", "HTTP://brenta.example.net"},
    {"Program", "C:\\Windows\\evil.exe", nullptr},
    {"FileUrl", "file:///C:/Windows/evil.exe", nullptr},
    {"Empty", "", nullptr},
};
INSTANTIATE_TEST_SUITE_P(Addresses, StatusPanelLink, ::testing::ValuesIn(kLinks),
                         [](const auto &info) { return std::string(info.param.name); });

// ---- The level meter -----------------------------------------------------------------------------

// The meter's rows on the desktop: per bar, how many of the default rectangle's 23 rows are lit.
TEST_F(StatusPanelTest, TheMeterShowsTheTonesLevelFromTheDriverWhileItPlays) {
    WriteFile(kSettingsFile, "[CUSTOMER]\r\nSTATUS_PANEL_OPEN=true\r\n");
    BuildAndRestore();
    const RECT meter = Status()->GetMeterRect();
    ASSERT_EQ(meter.left, 170);
    ASSERT_EQ(meter.bottom, 235);

    int levels[MeterBarCount] = {};
    user::Screenshot shot;
    const Heard heard = PlayTone([&] {
        user::RunUntilIdle();
        shot = Desktop("status_panel_meter.png");
        ASSERT_TRUE(CDriverInstance2::GetInstance()->GetPeakMeterLevels(levels));
    });
    ASSERT_GT(heard.Level(0), ToneListener::kToneLevel / 4) << "the tone is heard";

    // Ten bands of the spectrum: the 1 kHz tone at 0.1 of full scale peaks at -20 dB in band 6.
    const int peak = levels[5] / 65536;
    EXPECT_GE(peak, -23);
    EXPECT_LE(peak, -17);
    for (int bar = 0; bar < MeterBarCount; ++bar) EXPECT_LE(levels[bar], levels[5]) << bar;
    // The bars at the default rectangle: pitch 30, 22 wide, rows 7 high from the bottom (235);
    // lit is the blue of the scheme, unlit a dark grey.
    // Rows from the sixth up, where the lit blue stands out of the background.
    auto litRows = [&](int bar) {
        int rows = 0;
        for (int row = 5; row < 23; ++row) {
            const COLORREF c = PixelOf(shot, StatusWnd(), meter.left + bar * 30 + 11, meter.bottom - row * 7 - 3);
            rows += GetBValue(c) > GetRValue(c) + 30;
        }
        return rows;
    };
    for (int bar = 0; bar < MeterBarCount; ++bar) {
        int dB = levels[bar] / 65536;
        dB = std::max(-40, std::min(0, dB));
        int expected = 0;
        for (int k = 5; k < 23; ++k) expected += dB > -40 + 2 * k;
        EXPECT_NEAR(litRows(bar), expected, 1) << "bar " << bar << " at " << dB << " dB";
    }
    EXPECT_GE(litRows(5), 4);
}

TEST_F(StatusPanelTest, ASpectrumPositionWithThreeNumbersDrawsNoBars) {
    WriteFile(kSettingsFile, "[CUSTOMER]\r\nSTATUS_PANEL_OPEN=true\r\n");
    WriteStatusLayout("[POS]\r\nSPECTRUM_POS=170,48,490\r\n");
    BuildAndRestore();
    const RECT meter = Status()->GetMeterRect();
    EXPECT_EQ(meter.left, 0);
    EXPECT_EQ(meter.top, 0);
    EXPECT_EQ(meter.right, 0);
    EXPECT_EQ(meter.bottom, 0);
    user::Screenshot shot;
    PlayTone([&] {
        user::RunUntilIdle();
        shot = Desktop("status_panel_no_meter.png");
    });
    EXPECT_EQ(Drawn(shot, RECT{380, 120, 470, 235}), 0) << "no bar where the default meter would be";
}

}  // namespace
}  // namespace paneltest
