// The main window built on the machine with each kind of board, with and without the driver's
// hook channel: hidden until shown, its wheel, buttons and tabs at their places with the board's
// images, the balance control before Vista only, the timers its Windows version and card call
// for, the application mode from the settings file on the DDL upmix switch, and its tear-down.
#include <gtest/gtest.h>
#include <objbase.h>

#include <algorithm>
#include <fstream>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "app_mode_settings.h"
#include "board_identification.h"
#include "card_machine.h"
#include "driver_instance2.h"
#include "dsp_func_sdk.h"
#include "master_volume_ctrl_set.h"
#include "outside.h"
#include "program_state.h"
#include "setting_container.h"
#include "settings_file.h"
#include "skin_draw.h"
#include "skin_install.h"
#include "tonvale_app.h"
#include "tonvale_dlg.h"
#include "user/host.h"
#include "vt_log.h"
#include "main_window_fixture.h"
#include "x_skin_button.h"

namespace {

using paneltest::CardMachineTest;
using paneltest::MachineOptions;
using paneltest::MainWindowTest;
using paneltest::Board;
using paneltest::CaseName;
using paneltest::Near;

// ---- The layout on each kind of board ------------------------------------------------------------------

class MainWindowOnBoard : public MainWindowTest, public ::testing::WithParamInterface<Board> {
protected:
    Board TheBoard() const override { return GetParam(); }
};

TEST_P(MainWindowOnBoard, IsHiddenUntilShownThenCarriesWheelButtonsAndTabsAtTheirPlaces) {
    const Board board = GetParam();
    const bool styled = board.code == kBoardCorvelTrusk || board.code == kBoardPavik;
    const bool sorva = board.code == kBoardPavik;
    const bool hifiOnly = board.code == kBoardM3;
    Build();
    EXPECT_FALSE(::IsWindowVisible(hwnd_)) << "hidden after its initialisation";
    char title[128] = {};
    ::GetWindowTextA(hwnd_, title, sizeof title);
    EXPECT_EQ(std::string(title), std::string(theApp.m_strProductTitle));
    EXPECT_EQ(::FindWindowA("#32770", title), hwnd_) << "a second start finds it";
    RECT client{};
    ::GetClientRect(hwnd_, &client);
    EXPECT_EQ(client.right, 600) << "sized to the skin";
    EXPECT_EQ(client.bottom, 300);

    // The window icon: the badge's accent, amber on the styled boards, else cyan.
    HICON icon = HICON(::SendMessageA(hwnd_, WM_GETICON, 1, 0));
    ASSERT_NE(icon, nullptr);
    {
        CClientDC screen(nullptr);
        CDC dc;
        dc.CreateCompatibleDC(&screen);
        CBitmap bitmap;
        bitmap.CreateCompatibleBitmap(&screen, 32, 32);
        HGDIOBJ old = ::SelectObject(dc.GetSafeHdc(), bitmap.GetSafeHandle());
        dc.FillSolidRect(0, 0, 32, 32, RGB(0, 0, 0));
        ::DrawIcon(dc.GetSafeHdc(), 0, 0, icon);
        const COLORREF dot = dc.GetPixel(12, 20);
        ::SelectObject(dc.GetSafeHdc(), old);
        EXPECT_EQ(GetRValue(dot) > GetBValue(dot), styled) << std::hex << dot;
    }

    user::Screenshot shot = Shown("main_window_" + CaseName(board) + ".png");
    ASSERT_TRUE(::IsWindowVisible(hwnd_));

    // The wheel and, on Windows 7, no balance control.
    const RECT wheel = ChildRect(IDC_MAIN_VOLUME_WHEEL);
    EXPECT_EQ(wheel.left, 495);
    EXPECT_EQ(wheel.top, styled ? 64 : 72);
    EXPECT_EQ(wheel.right, 567);
    EXPECT_EQ(wheel.bottom, styled ? 136 : 144);
    EXPECT_EQ(::GetDlgItem(hwnd_, IDC_MAIN_BALANCE), nullptr);

    // Automatic volume and mute, 6 pixels higher with the hook row.
    const int up = board.hook ? 6 : 0;
    const RECT calvira = ChildRect(IDC_MAIN_CALVIRA), mute = ChildRect(IDC_MAIN_MUTE);
    EXPECT_EQ((std::vector<LONG>{calvira.left, calvira.top, calvira.right, calvira.bottom}),
              (std::vector<LONG>{480, 175 - up, 526, 201 - up}));
    EXPECT_EQ((std::vector<LONG>{mute.left, mute.top, mute.right, mute.bottom}),
              (std::vector<LONG>{536, 175 - up, 582, 201 - up}));
    EXPECT_TRUE(ChildVisible(IDC_MAIN_MUTE));

    // The mode buttons: a diamond, or with the hook button Hi-Fi and hook on the bottom row.
    const int w = sorva ? 31 : 28, h = w / 2;
    const POINT base{sorva ? 518 : 520, 220 - (board.hook ? 8 : 0)};
    struct Expected {
        int id;
        POINT offset;
        bool visible;
        const char *image;
    };
    std::vector<Expected> expected = {
        {IDC_MAIN_MODE_MUSIC, {0, 0}, !hifiOnly, sorva ? "SorvaUI\\Mode\\FPSBtn_Normal.png" : "Common\\BtnMusic_Normal.png"},
        {IDC_MAIN_MODE_GAME, board.hook ? POINT{-w - 2, h - 2} : POINT{-w, h + 2}, !hifiOnly,
         sorva ? "SorvaUI\\Mode\\RaceBtn_Normal.png" : "Common\\BtnGame_Normal.png"},
        {IDC_MAIN_MODE_MOVIE,
         hifiOnly ? (board.hook ? POINT{2 * w / 3, h + 2} : POINT{0, h + 2})
                  : (board.hook ? POINT{w + 2, h - 2} : POINT{w, h + 2}),
         !hifiOnly, sorva ? "SorvaUI\\Mode\\MovieBtn_Normal.png" : "Common\\BtnMovie_Normal.png"},
        {IDC_MAIN_MODE_HIFI, board.hook ? POINT{-1 - h, w + 10} : POINT{0, w + 4}, true,
         sorva ? "SorvaUI\\Mode\\HFBtn_Normal.png" : "Common\\BtnHIFI_Normal.png"},
    };
    // The driver's hook switch starts on: the hook button shows its selected look.
    if (board.hook)
        expected.push_back({IDC_MAIN_HOOK, {h, w + 10}, true,
                            sorva ? "SorvaUI\\Mode\\VORNBtn_Down.png" : "Common\\BtnVorn_Click.png"});
    else
        EXPECT_EQ(::GetDlgItem(hwnd_, IDC_MAIN_HOOK), nullptr) << "no hook button without the hook channel";
    for (const Expected &e : expected) {
        SCOPED_TRACE(e.id);
        const RECT r = ChildRect(e.id);
        EXPECT_EQ(r.left, base.x + e.offset.x);
        EXPECT_EQ(r.top, base.y + e.offset.y);
        EXPECT_EQ(r.right - r.left, w);
        EXPECT_EQ(r.bottom - r.top, w);
        EXPECT_EQ(ChildVisible(e.id), e.visible);
        const COLORREF centre = At(shot, (r.left + r.right) / 2, (r.top + r.bottom) / 2);
        if (e.visible)
            EXPECT_TRUE(Near(centre, ImageCentre(e.image), 8)) << "the board's image " << e.image;
        else
            EXPECT_FALSE(Near(centre, ImageCentre(e.image), 8)) << "nothing drawn for a hidden button";
    }

    // The tab strip of the settings container, inside its rectangle.
    const RECT tab = ChildRect(IDC_TAB_FIRST);
    EXPECT_TRUE(ChildVisible(IDC_TAB_FIRST));
    EXPECT_GE(tab.left, 27);
    EXPECT_LE(tab.bottom, 300);
    EXPECT_GT(tab.top, 54);

    // The board's background, and its mask's shape: the cut-out corner shows the desktop.
    const std::string background = sorva ? "SorvaUI\\main.jpg" : (styled ? "Trusk\\main.jpg" : "main.jpg");
    std::unique_ptr<Gdiplus::Bitmap> expectedBg(LoadImageFile((kSkinRoot + background).c_str()));
    std::unique_ptr<Gdiplus::Bitmap> otherBg(LoadImageFile((kSkinRoot + (styled ? "main.jpg" : "SorvaUI\\main.jpg")).c_str()));
    ASSERT_TRUE(expectedBg && otherBg);
    int differing = 0;
    for (int x = 20; x < 240; x += 4) {
        Gdiplus::Color want, other;
        expectedBg->GetPixel(x, 30, &want);
        otherBg->GetPixel(x, 30, &other);
        EXPECT_TRUE(Near(At(shot, x, 30), RGB(want.GetR(), want.GetG(), want.GetB()), 3)) << x;
        differing += !Near(RGB(want.GetR(), want.GetG(), want.GetB()), RGB(other.GetR(), other.GetG(), other.GetB()), 3);
    }
    EXPECT_GT(differing, 0) << "the sampled row tells the styles apart";
    EXPECT_EQ(At(shot, 1, 1), At(shot, -5, -5)) << "the corner is cut out of the window";

    // The wheel's thumb: the light image on the styled boards, else the grey one. Its centre is
    // the brightest point of the wheel.
    const COLORREF thumb = ImageCentre(styled ? "Common\\btnWheel_light.png" : "Common\\btnWheel_gray.png");
    COLORREF brightest = 0;
    for (int y = wheel.top; y < wheel.bottom; ++y)
        for (int x = wheel.left; x < wheel.right; ++x) {
            const COLORREF c = At(shot, x, y);
            if (GetRValue(c) + GetGValue(c) + GetBValue(c) > GetRValue(brightest) + GetGValue(brightest) + GetBValue(brightest))
                brightest = c;
        }
    EXPECT_TRUE(Near(brightest, thumb, 6)) << std::hex << brightest << " " << thumb;

    // The caption of the application modes under the Hi-Fi row, in the text colour.
    const RECT caption = main_->GetAppModeCaptionRect();
    const RECT hifi = ChildRect(IDC_MAIN_MODE_HIFI);
    EXPECT_EQ(caption.left, 506);
    EXPECT_EQ(caption.right, 566);
    EXPECT_EQ(caption.top, sorva ? hifi.bottom - 2 : hifi.bottom + 2);
    EXPECT_EQ(caption.bottom, 300);
    int text = 0;
    for (int y = caption.top; y < std::min<LONG>(caption.top + 16, caption.bottom); ++y)
        for (int x = caption.left; x < caption.right; ++x) text += Near(At(shot, x, y), theApp.m_crText, 40);
    EXPECT_GT(text, 5) << "the mode caption";
    // The status panel on every board, the application panel beside it on boards 101 and 102;
    // both hidden until the window is restored.
    const bool launchers = board.code == kBoardQ7 || board.code == kBoardQ7R;
    EXPECT_EQ(main_->GetDockedPanelCount(), launchers ? 2 : 1);

    // The Hi-Fi-only boards ask the driver for jack events.
    const std::vector<std::string> lines = LogLines();
    EXPECT_EQ(std::count(lines.begin(), lines.end(), "[Jack] call query VtJack"), hifiOnly ? 1 : 0);
    EXPECT_EQ(std::count(lines.begin(), lines.end(),
                         std::string("SetHookEnable get(") + (board.hook ? "1), return (1)" : "0), return (0)")),
              1);
}

const Board kBoards[] = {
    {"A", kBoardQ7, true},          {"A", kBoardQ7, false},          {"F", kBoardCorvelTrusk, true},
    {"F", kBoardCorvelTrusk, false}, {"J", kBoardPavik, true},        {"J", kBoardPavik, false},
    {"H", kBoardM3, true},          {"H", kBoardM3, false},
};

INSTANTIATE_TEST_SUITE_P(Boards, MainWindowOnBoard, ::testing::ValuesIn(kBoards),
                         [](const auto &info) { return CaseName(info.param); });

// ---- Painting ----------------------------------------------------------------------------------------------

TEST_F(MainWindowTest, TheFirstPaintDrawsNoTextsTheNextOneDoes) {
    Build();
    ::ShowWindow(hwnd_, SW_SHOW);
    const RECT caption = main_->GetAppModeCaptionRect();
    auto texts = [&](const user::Screenshot &shot) {
        int n = 0;
        for (int y = caption.top; y < caption.top + 16; ++y)
            for (int x = caption.left; x < caption.right; ++x) n += Near(At(shot, x, y), theApp.m_crText, 40);
        return n;
    };
    EXPECT_EQ(texts(Desktop("main_window_first_paint.png")), 0);
    ::InvalidateRect(hwnd_, nullptr, TRUE);
    EXPECT_GT(texts(Desktop("main_window_second_paint.png")), 5);
}

// ---- Windows versions: balance control and timers -----------------------------------------------------------

class MainWindowOnOs : public MainWindowTest, public ::testing::WithParamInterface<machine::OsVersion> {
protected:
    machine::OsVersion Os() const override { return GetParam(); }
};

TEST_P(MainWindowOnOs, TheBalanceControlExistsBeforeVistaAndTheTimersOnNt6) {
    const bool nt6 = GetParam() != machine::OsVersion::kXp;
    Build();
    user::Screenshot shot = Shown(std::string("main_window_os_") + (nt6 ? "nt6" : "xp") + ".png");
    EXPECT_EQ(HasTimer(ID_TIMER_ShowMainWnd), nt6);
    EXPECT_EQ(HasTimer(ID_TIMER_VistaVolChangeMonitor), nt6);
    EXPECT_FALSE(HasTimer(ID_TIMER_PCIePower)) << "the card has no auxiliary power connector";
    EXPECT_FALSE(HasTimer(ID_TIMER_HdmiCheck)) << "board A has no HDMI indicator";

    const RECT balance = ChildRect(IDC_MAIN_BALANCE);
    if (!nt6) {
        // Centred under the wheel, 75 pixels below its top.
        EXPECT_EQ(balance.left, 511);
        EXPECT_EQ(balance.top, 72 + 75);
        EXPECT_EQ(balance.right, 551);
        EXPECT_TRUE(ChildVisible(IDC_MAIN_BALANCE));
        // The "L" mark left of the slot, in its grey.
        int grey = 0;
        for (int y = balance.top; y < balance.top + 14; ++y)
            for (int x = 509; x < 516; ++x) grey += Near(At(shot, x, y), RGB(120, 120, 120), 30);
        EXPECT_GT(grey, 2) << "the L mark";
    } else {
        EXPECT_EQ(::GetDlgItem(hwnd_, IDC_MAIN_BALANCE), nullptr);
    }
}

INSTANTIATE_TEST_SUITE_P(Versions, MainWindowOnOs, ::testing::Values(machine::OsVersion::kXp, machine::OsVersion::kSeven),
                         [](const auto &info) { return info.param == machine::OsVersion::kXp ? "Xp" : "Seven"; });

TEST_P(MainWindowOnOs, TheBalanceSetActsBeforeVistaOnlyAndNeedsAParent) {
    const bool nt6 = GetParam() != machine::OsVersion::kXp;
    Build();
    ::ShowWindow(hwnd_, SW_SHOW);
    const int kId = 2999;
    CMasterVolumeCtrlSet orphan;
    EXPECT_EQ(orphan.Create(RECT{300, 8, 340, 28}, nullptr, main_->GetSkinDC(), kId), 0);
    CMasterVolumeCtrlSet set;
    EXPECT_EQ(set.Create(RECT{300, 8, 340, 28}, main_, main_->GetSkinDC(), kId), nt6 ? 0 : 1);
    HWND slider = ::GetDlgItem(hwnd_, kId);
    if (nt6) {
        EXPECT_EQ(slider, nullptr);
        set.SetBalancePos(100);
        set.EnableWindow(FALSE);
        EXPECT_EQ(::GetDlgItem(hwnd_, kId), nullptr) << "nothing is made later either";
        return;
    }
    ASSERT_NE(slider, nullptr);
    RECT r = ChildRect(kId);
    EXPECT_EQ(r.left, 300);
    EXPECT_EQ(r.top, 8);
    // In the header, clear of other controls; the thumb follows the position: left at 0, right
    // at 100.
    const COLORREF thumb = ImageCentre("Mixer\\Slider\\master_balance_thumb.png");
    auto thumbX = [&](const user::Screenshot &shot) {
        int sum = 0, n = 0;
        for (int y = r.top; y < r.bottom; ++y)
            for (int x = r.left; x < r.right; ++x)
                if (Near(At(shot, x, y), thumb, 6)) sum += x, ++n;
        return n ? sum / n : -1;
    };
    set.SetBalancePos(0);
    const int left = thumbX(Desktop("balance_left.png"));
    set.SetBalancePos(100);
    const int right = thumbX(Desktop("balance_right.png"));
    ASSERT_GE(left, 0);
    EXPECT_GT(right, left + 20);
    EXPECT_TRUE(::IsWindowEnabled(slider));
    set.EnableWindow(FALSE);
    EXPECT_FALSE(::IsWindowEnabled(slider));
}

class MainWindowWithPowerConnector : public MainWindowTest {
protected:
    void SetUp() override {
        outside::SetVtAuxiliaryPower(outside::AuxiliaryPower::kPlugged);
        MainWindowTest::SetUp();
    }
};

TEST_F(MainWindowWithPowerConnector, ACardWhosePowerStateReadsGetsThePowerTimer) {
    Build();
    EXPECT_TRUE(HasTimer(ID_TIMER_PCIePower));
}

// ---- Application mode, DDL upmix switch and tear-down -----------------------------------------------------

class MainWindowWithMode : public MainWindowTest {
protected:
    void SetUp() override {
        settings_ = "[CUSTOMER]\r\nAPP_MODE=1\r\nDDL_UPMIX_PROLIIx=1\r\n";
        MainWindowTest::SetUp();
    }
};

TEST_F(MainWindowWithMode, ARememberedModeSwitchesTheUpmixOffAndShowsItsButtonChecked) {
    Build();
    int upmix = -1;
    ASSERT_TRUE(CDSPFuncSDK::GetDdlUpmixProLogicIIx(&upmix));
    EXPECT_EQ(upmix, 0) << "a mode at start-up turns the upmix off";
    EXPECT_EQ(main_->GetAppModeIndex(), kAppModeMusic);
    user::Screenshot shot = Shown("main_window_music_mode.png");
    const RECT music = ChildRect(IDC_MAIN_MODE_MUSIC);
    const RECT game = ChildRect(IDC_MAIN_MODE_GAME);
    EXPECT_TRUE(Near(At(shot, (music.left + music.right) / 2, (music.top + music.bottom) / 2),
                               ImageCentre("Common\\BtnMusic_Click.png"), 8));
    EXPECT_TRUE(Near(At(shot, (game.left + game.right) / 2, (game.top + game.bottom) / 2),
                               ImageCentre("Common\\BtnGame_Normal.png"), 8));

    // Leaving the mode puts the remembered switch back.
    main_->OnAppModeChanged(kAppModeMusic, kAppModeNone);
    ASSERT_TRUE(CDSPFuncSDK::GetDdlUpmixProLogicIIx(&upmix));
    EXPECT_EQ(upmix, 1);
    main_->OnAppModeChanged(kAppModeNone, kAppModeGame);
    EXPECT_EQ(Setting("CUSTOMER", "DDL_UPMIX_PROLIIx"), "0");
}

TEST_F(MainWindowTest, WithoutAModeTheUpmixStaysAndDestructionWritesItBackInOrder) {
    WriteFile(kSettingsFile, "[CUSTOMER]\r\nDDL_UPMIX_PROLIIx=1\r\n");
    Build();
    int upmix = -1;
    ASSERT_TRUE(CDSPFuncSDK::GetDdlUpmixProLogicIIx(&upmix));
    EXPECT_EQ(upmix, 1);
    EXPECT_EQ(main_->GetAppModeIndex(), kAppModeNone);
    // Changed elsewhere while the window lives, without writing the file.
    CDSPFuncSDK::SetDdlUpmixProLogicIIx(0);
    WriteFile(kSettingsFile, "[CUSTOMER]\r\nDDL_UPMIX_PROLIIx=1\r\n");
    const size_t before = LogLines().size();
    main_->DestroyWindow();
    main_ = nullptr;
    EXPECT_FALSE(::IsWindow(hwnd_));
    EXPECT_EQ(Setting("CUSTOMER", "DDL_UPMIX_PROLIIx"), "0") << "the current value written back";
    std::vector<std::string> lines = LogLines();
    lines.erase(lines.begin(), lines.begin() + std::min(before, lines.size()));
    std::vector<std::string> wanted = {"CTonvaleDlg::OnDestroy() begin", "call s_VistaDeleteAudioCallback",
                                       "CTonvaleDlg::OnDestroy() finish"};
    std::vector<std::string> seen;
    for (const std::string &line : lines)
        if (std::find(wanted.begin(), wanted.end(), line) != wanted.end()) seen.push_back(line);
    EXPECT_EQ(seen, wanted);
}

}  // namespace
