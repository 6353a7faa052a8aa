// The main window at run time on the started driver: driver notifications and endpoint callbacks
// turned into broadcasts, the volume wheel, balance and mute acting on the card through the
// device server before NT 6 and through the endpoint DLL from NT 6 on, the mode, automatic-volume
// and hook buttons, the hook monitor, registered messages, power and session messages, device
// removals, and hiding while a modal dialog is open.
#include <gtest/gtest.h>
#include <ks.h>

#include <cmath>
#include <string>
#include <vector>

#include "card_endpoints.h"
#include "dev_event_instance.h"
#include "dev_event_notify.h"
#include "driver_monitor.h"
#include "global_tables.h"
#include "main_window_fixture.h"
#include "mmaudio/audio_service.h"
#include "my_slider.h"
#include "system_tray.h"
#include "tone_listener.h"
#include "vmix_func.h"

namespace {

using paneltest::Board;
using paneltest::Heard;
using paneltest::MachineOptions;
using paneltest::MainWindowTest;
using paneltest::ToneListener;

// What the pages and panels would hear: each broadcast by name.
class BroadcastLog : public CDevEventNotify {
public:
    void OnChangSpk() override { seen.push_back("ChangSpk"); }
    void OnChangeInput() override { seen.push_back("ChangeInput"); }
    int OnCallbackVistaMixer(int message, int, int, int, int) override {
        char text[32];
        std::snprintf(text, sizeof text, "VistaMixer %x", message);
        seen.push_back(text);
        return 0;
    }
    void OnMixerChange() override { seen.push_back("MixerChange"); }
    void OnChangeHookEnable(int value) override { seen.push_back("HookEnable " + std::to_string(value)); }
    void OnChangeJackDetect(int, int) override { seen.push_back("JackDetect"); }
    void OnChangeRecordSource(int) override { seen.push_back("RecordSource"); }
    void OnAppEndSession() override { seen.push_back("AppEndSession"); }
    void OnDspLock() override { seen.push_back(theApp.g_bDspLocked ? "DspLock locked" : "DspLock unlocked"); }
    std::vector<std::string> Take() {
        std::vector<std::string> taken;
        taken.swap(seen);
        return taken;
    }
    std::vector<std::string> seen;
};

class Routing : public MainWindowTest {
protected:
    void SetUp() override {
        MainWindowTest::SetUp();
        if (HasFatalFailure()) return;
        outside::InstallKessoVmix(paneltest::ProgramFolder());
        outside::InstallHarnok();
        mmaudio::RefreshEndpoints();
        // As start-up takes it: the card's mixer by the name the server gives.
        char mixer[MAX_PATH] = {};
        if (CDriverInstance2::GetInstance()->VTSUP_W_GetMixerDeviceName(mixer)) theApp.m_strMixerDeviceName = mixer;
    }
    void TearDown() override {
        log_.reset();
        MainWindowTest::TearDown();
    }
    void BuildAsMain() {
        Build();
        theApp.m_pMainWnd = main_;
        log_ = std::make_unique<BroadcastLog>();
    }
    void Post(UINT message, WPARAM wParam, LPARAM lParam = 0) {
        ::PostMessageA(hwnd_, message, wParam, lParam);
        user::RunUntilIdle();
    }
    void ClickChild(int id) {
        HWND child = ::GetDlgItem(hwnd_, id);
        ASSERT_NE(child, nullptr) << id;
        RECT r{};
        ::GetClientRect(child, &r);
        user::Click(child, r.right / 2, r.bottom / 2);
        user::RunUntilIdle();
    }
    CMySlider *Wheel() const {
        return static_cast<CMySlider *>(CWnd::FromHandlePermanent(::GetDlgItem(hwnd_, IDC_MAIN_VOLUME_WHEEL)));
    }
    Heard Listen() {
        return ToneListener::Listen(CardController(), [this](DWORD ms) { RunFor(ms); }, ToneListener::AnalogDevice());
    }
    std::unique_ptr<BroadcastLog> log_;
};

// ---- Driver notifications --------------------------------------------------------------------------

struct NotifyCase {
    const char *name;
    Board board;
    WPARAM code;
    std::vector<std::string> broadcasts;
    bool locked;  // the DSP-lock flag afterwards
};

class RoutingNotify : public Routing, public ::testing::WithParamInterface<NotifyCase> {
protected:
    Board TheBoard() const override { return GetParam().board; }
};

TEST_P(RoutingNotify, EachCodeGivesItsBroadcasts) {
    const NotifyCase &c = GetParam();
    BuildAsMain();
    if (c.code == 0x102) theApp.g_bDspLocked = TRUE;
    Post(WM_VTL_NOTIFY, c.code);
    EXPECT_EQ(log_->Take(), c.broadcasts);
    EXPECT_EQ(theApp.g_bDspLocked, BOOL(c.locked));
    const std::vector<std::string> lines = LogLines();
    char line[64];
    std::snprintf(line, sizeof line, "WM_VTL_NOTIFY %4x %4x", unsigned(c.code), 0u);
    EXPECT_NE(std::find(lines.begin(), lines.end(), line), lines.end()) << line;
}

const Board kBoardA{"A", kBoardQ7, true};
const Board kBoardF{"F", kBoardCorvelTrusk, true};
const Board kBoardH{"H", kBoardM3, true};

const NotifyCase kNotifyCases[] = {
    {"InputChange", kBoardA, 0x100, {"ChangeInput"}, false},
    {"DspLocked", kBoardA, 0x101, {"DspLock locked"}, true},
    {"DspUnlocked", kBoardA, 0x102, {"DspLock unlocked"}, false},
    {"SpeakerChange", kBoardA, 0x119, {"ChangSpk"}, false},
    {"PowerWithoutConnector", kBoardA, 0x121, {}, false},
    {"HdmiOnBoardA", kBoardA, 0x126, {}, false},
    {"JackOnBoardA", kBoardA, 0x127, {}, false},
    {"JackOnBoardF", kBoardF, 0x127, {}, false},
    {"JackOnBoardH", kBoardH, 0x127, {"JackDetect"}, false},
    {"Unknown", kBoardA, 0x130, {}, false},
};
INSTANTIATE_TEST_SUITE_P(Codes, RoutingNotify, ::testing::ValuesIn(kNotifyCases),
                         [](const auto &info) { return std::string(info.param.name); });

TEST_F(Routing, ASpeakerChangeThroughTheServerReachesTheListeners) {
    BuildAsMain();
    int code = 0;
    ASSERT_TRUE(CDSPFuncSDK::GetSpkData(&code));
    ASSERT_TRUE(CDSPFuncSDK::SetSpkData(code == 6 ? 4 : 6));
    user::RunUntilIdle();
    EXPECT_EQ(log_->Take(), std::vector<std::string>{"ChangSpk"});
}

TEST_F(Routing, AfterTheDriverIsGoneNotificationsAndCallbacksAreIgnored) {
    BuildAsMain();
    CDriverMonitor::GetInstance()->SetDriverRemoveComplete();
    Post(WM_VTL_NOTIFY, 0x100);
    Post(WM_CALLBACK_MSG, 0x1002);
    Post(g_uHiFiMessage, 0);
    Post(g_uAppMonitorMainWndMessage, 0);
    EXPECT_TRUE(log_->Take().empty());
    EXPECT_EQ(main_->GetAppModeIndex(), kAppModeNone);
    EXPECT_FALSE(::IsWindowVisible(hwnd_));
    const std::vector<std::string> lines = LogLines();
    for (const char *line : {"WM_VTL_NOTIFY, DriverRemoveComplete", "VMixCallback, DriverRemoveComplete",
                             "HiFi_NotifyMsg, DriverRemoveComplete", "UsrMsg_MainWndShow, DriverRemoveComplete"})
        EXPECT_NE(std::find(lines.begin(), lines.end(), line), lines.end()) << line;
}

// ---- Endpoint callbacks ------------------------------------------------------------------------------

TEST_F(Routing, AVolumeCallbackBurstGivesOneReplayOnTheTimer) {
    BuildAsMain();
    RunFor(300);
    log_->Take();
    // Three within 50 ms of the first: all held back.
    for (int i = 0; i < 3; ++i) {
        Post(WM_CALLBACK_MSG, 0x1001);
        if (i < 2) AdvanceClock(20);
    }
    EXPECT_TRUE(log_->Take().empty());
    RunFor(200);
    EXPECT_EQ(log_->Take(), std::vector<std::string>{"VistaMixer 1001"}) << "one replay on the timer";
    RunFor(400);
    EXPECT_TRUE(log_->Take().empty()) << "and no more";
    // The first one later than 50 ms after the burst's start goes out at once and ends the burst.
    Post(WM_CALLBACK_MSG, 0x1001);
    EXPECT_EQ(log_->Take(), std::vector<std::string>{"VistaMixer 1001"});
    // The next one starts a new burst.
    Post(WM_CALLBACK_MSG, 0x1001);
    EXPECT_TRUE(log_->Take().empty());
    RunFor(200);
    EXPECT_EQ(log_->Take(), std::vector<std::string>{"VistaMixer 1001"});
}

TEST_F(Routing, OtherCallbacksAreBroadcastAndTheRemovalCallbackEndsThem) {
    BuildAsMain();
    Post(WM_CALLBACK_MSG, 0x1002);
    EXPECT_EQ(log_->Take(), std::vector<std::string>{"VistaMixer 1002"});
    // An input change for another endpoint's GUID.
    DWORD other[4] = {1, 2, 3, 4};
    Post(WM_CALLBACK_MSG, 1, LPARAM(other));
    EXPECT_TRUE(log_->Take().empty());
    const std::vector<std::string> lines = LogLines();
    EXPECT_NE(std::find(lines.begin(), lines.end(), "input change not for Dev5161Main"), lines.end());
    // The card's own main endpoint.
    DWORD mine[8] = {};
    ASSERT_TRUE(CVMixFunc::s_VistaQueryAudioDeviceInfo(CVMixFunc::GetMainDeviceHandle(), 32, mine));
    Post(WM_CALLBACK_MSG, 1, LPARAM(mine));
    EXPECT_EQ(log_->Take(), std::vector<std::string>{"ChangeInput"});

    Post(WM_CALLBACK_MSG, 3);
    EXPECT_TRUE(CDriverMonitor::GetInstance()->IsDriverRemoveComplete());
    Post(WM_CALLBACK_MSG, 0x1002);
    EXPECT_TRUE(log_->Take().empty());
}

// ---- Volume wheel, balance and mute -------------------------------------------------------------------

class RoutingOnOs : public Routing, public ::testing::WithParamInterface<machine::OsVersion> {
protected:
    machine::OsVersion Os() const override { return GetParam(); }
    bool Nt6() const { return GetParam() != machine::OsVersion::kXp; }
    // The master volume and mute as the path of this Windows version reads them.
    int Volume() {
        int volume = -1, balance = 0;
        if (Nt6())
            EXPECT_TRUE(CDSPFuncSDK::SetVistaMasterVolume(FALSE, &volume));
        else
            EXPECT_TRUE(CDriverInstance2::GetInstance()->GetMasterVolume(&volume, &balance));
        return volume;
    }
    int Mute() {
        int mute = -1;
        if (Nt6())
            EXPECT_TRUE(CDSPFuncSDK::SetVistaMasterMute(FALSE, &mute));
        else
            EXPECT_TRUE(CDriverInstance2::GetInstance()->GetMasterMute(&mute));
        return mute;
    }
};

TEST_P(RoutingOnOs, MuteActsOnTheCardsOutputThroughThePathOfTheVersion) {
    BuildAsMain();
    ::ShowWindow(hwnd_, SW_SHOW);
    user::RunUntilIdle();
    ASSERT_EQ(Mute(), 0);
    outside::StartVtCallRecord();
    const Heard before = Listen();
    ASSERT_GT(before.Level(0), ToneListener::kToneLevel / 4);

    ClickChild(IDC_MAIN_MUTE);
    EXPECT_EQ(Mute(), 1);
    // Before NT 6 through the device server's master-volume interface, from NT 6 on not at all.
    bool viaServer = false;
    for (const outside::VtCall &call : outside::VtCalls())
        viaServer |= IsEqualGUID(call.iid, IID_IVtMasterVolume) && call.slot == 8;
    EXPECT_EQ(viaServer, !Nt6());
    const Heard muted = Listen();
    EXPECT_LT(muted.Level(0), before.Level(0) / 100) << "the card falls silent";

    ClickChild(IDC_MAIN_MUTE);
    EXPECT_EQ(Mute(), 0);
    EXPECT_NEAR(Listen().Level(0), before.Level(0), before.Level(0) * 0.05);
}

TEST_P(RoutingOnOs, TheWheelSetsTheMasterVolumeAndTheCardFollows) {
    BuildAsMain();
    ::ShowWindow(hwnd_, SW_SHOW);
    user::RunUntilIdle();
    const int full = Nt6() ? 100 : 65535;
    ASSERT_EQ(Volume(), full);
    CMySlider *wheel = Wheel();
    ASSERT_NE(wheel, nullptr);
    ASSERT_EQ(wheel->m_nPos, full);
    const Heard before = Listen();

    // The thumb sits at the end of the dial (bottom right at full volume); a quarter turn back
    // along the dial, in small steps as a hand turns it.
    RECT r{};
    ::GetClientRect(::GetDlgItem(hwnd_, IDC_MAIN_VOLUME_WHEEL), &r);
    const double cx = r.right / 2.0, cy = r.bottom / 2.0;
    const double radius = r.right / 2.0 - 12;
    auto at = [&](double angle) {
        return POINT{LONG(std::lround(cx + std::cos(angle) * radius)), LONG(std::lround(cy - std::sin(angle) * radius))};
    };
    const double end = 3.9269908169872414 - 4.71238898038469;  // the full-volume end
    HWND wheelWindow = ::GetDlgItem(hwnd_, IDC_MAIN_VOLUME_WHEEL);
    POINT from = at(end);
    user::Drag(wheelWindow, from, at(end + 4.71238898038469 / 3), 24);
    user::RunUntilIdle();

    const int position = wheel->m_nPos;
    EXPECT_NEAR(position, full * 2 / 3, full / 20) << "a third of the dial back";
    EXPECT_EQ(Volume(), position) << "the driver holds what the wheel shows";
    const Heard after = Listen();
    EXPECT_LT(after.Level(0), before.Level(0) * 0.95) << "the card's output is lower";
    EXPECT_GT(after.Level(0), 0.0);
}

INSTANTIATE_TEST_SUITE_P(Versions, RoutingOnOs, ::testing::Values(machine::OsVersion::kXp, machine::OsVersion::kSeven),
                         [](const auto &info) { return info.param == machine::OsVersion::kXp ? "Xp" : "Seven"; });

class RoutingOnXp : public Routing {
protected:
    machine::OsVersion Os() const override { return machine::OsVersion::kXp; }
};

TEST_F(RoutingOnXp, TheBalanceSliderMovesTheSoundAndTheMixerChangeIsReadBack) {
    BuildAsMain();
    ::ShowWindow(hwnd_, SW_SHOW);
    user::RunUntilIdle();
    const Heard centred = Listen();
    ASSERT_NEAR(centred.Level(0), centred.Level(1), centred.Level(0) * 0.02);
    // A click right of the thumb moves the balance a tenth to the right.
    HWND balance = ::GetDlgItem(hwnd_, IDC_MAIN_BALANCE);
    ASSERT_NE(balance, nullptr);
    RECT r{};
    ::GetClientRect(balance, &r);
    user::Click(balance, r.right - 1, r.bottom / 2);
    user::RunUntilIdle();
    int volume = 0, devBalance = 0;
    ASSERT_TRUE(CDriverInstance2::GetInstance()->GetMasterVolume(&volume, &devBalance));
    EXPECT_EQ(devBalance, 20) << "position 60 of 0..100 is 20 of the server's -100..100";
    EXPECT_EQ(volume, 65535);
    const Heard right = Listen();
    EXPECT_LT(right.Level(0), right.Level(1) / 2) << "the left side is turned down";
    EXPECT_NEAR(right.Level(1), centred.Level(1), centred.Level(1) * 0.05) << "the right side stays";

    // Another program changes the master volume: the wheel follows through the mixer's message.
    log_->Take();
    ASSERT_TRUE(CDriverInstance2::GetInstance()->SetMasterVolume(30000, 0));
    RunFor(50);
    EXPECT_EQ(Wheel()->m_nPos, 30000);
    const std::vector<std::string> heard = log_->Take();
    EXPECT_NE(std::find(heard.begin(), heard.end(), "MixerChange"), heard.end());
}

// ---- Buttons ----------------------------------------------------------------------------------------------

TEST_F(Routing, AModeButtonSwitchesTheModeAndPressedAgainRestoresTheUpmix) {
    WriteFile(kSettingsFile, "[CUSTOMER]\r\nDDL_UPMIX_PROLIIx=1\r\n");
    BuildAsMain();
    ::ShowWindow(hwnd_, SW_SHOW);
    user::RunUntilIdle();
    int upmix = -1;
    ClickChild(IDC_MAIN_MODE_GAME);
    EXPECT_EQ(main_->GetAppModeIndex(), kAppModeGame);
    ASSERT_TRUE(CDSPFuncSDK::GetDdlUpmixProLogicIIx(&upmix));
    EXPECT_EQ(upmix, 0) << "a mode turns the driver's upmix off";
    EXPECT_EQ(log_->Take(), std::vector<std::string>{"RecordSource"});
    ClickChild(IDC_MAIN_MODE_MOVIE);
    EXPECT_EQ(main_->GetAppModeIndex(), kAppModeMovie);
    ClickChild(IDC_MAIN_MODE_MOVIE);
    EXPECT_EQ(main_->GetAppModeIndex(), kAppModeNone);
    ASSERT_TRUE(CDSPFuncSDK::GetDdlUpmixProLogicIIx(&upmix));
    EXPECT_EQ(upmix, 1) << "the value from before the first mode";

    // A DSP change made on a page ends the mode.
    ClickChild(IDC_MAIN_MODE_MUSIC);
    ASSERT_EQ(main_->GetAppModeIndex(), kAppModeMusic);
    CDevEventInstance::GetInstance()->NotifyDspSettingChanged(NULL, 1, "");
    EXPECT_EQ(main_->GetAppModeIndex(), kAppModeNone);
    ASSERT_TRUE(CDSPFuncSDK::GetDdlUpmixProLogicIIx(&upmix));
    EXPECT_EQ(upmix, 1);

    // Another program's Hi-Fi message presses the Hi-Fi button.
    Post(g_uHiFiMessage, 0);
    EXPECT_EQ(main_->GetAppModeIndex(), kAppModeHifi);
}

TEST_F(Routing, TheAutomaticVolumeButtonTogglesTheDriversSwitch) {
    BuildAsMain();
    ::ShowWindow(hwnd_, SW_SHOW);
    user::RunUntilIdle();
    int before = -1, after = -1;
    ASSERT_TRUE(CDriverInstance2::GetInstance()->VTSUP_W_GetCalviraEnable(&before));
    ClickChild(IDC_MAIN_CALVIRA);
    ASSERT_TRUE(CDriverInstance2::GetInstance()->VTSUP_W_GetCalviraEnable(&after));
    EXPECT_EQ(after, before ? 0 : 1);
    ClickChild(IDC_MAIN_CALVIRA);
    ASSERT_TRUE(CDriverInstance2::GetInstance()->VTSUP_W_GetCalviraEnable(&after));
    EXPECT_EQ(after, before);
}

TEST_F(Routing, TheHookButtonSwitchesTheDriverAndStartsTheMonitorOnlyWhenItIsMissing) {
    BuildAsMain();
    ::ShowWindow(hwnd_, SW_SHOW);
    user::RunUntilIdle();
    auto hsSwitch = [&] {
        const std::vector<int32_t> words = DriverSettingWords(u"HsSwitch");
        return words.empty() ? -1 : words[0];
    };
    // The switch starts on: the first press turns it off without the monitor.
    ClickChild(IDC_MAIN_HOOK);
    EXPECT_EQ(hsSwitch(), 0);
    EXPECT_EQ(log_->Take(), std::vector<std::string>{"HookEnable 0"});
    EXPECT_TRUE(outside::HarnokStarts().empty());

    ClickChild(IDC_MAIN_HOOK);
    EXPECT_EQ(hsSwitch(), 1);
    EXPECT_EQ(log_->Take(), std::vector<std::string>{"HookEnable 1"});
    RunFor(20);
    std::vector<outside::HarnokStart> starts = outside::HarnokStarts();
    ASSERT_EQ(starts.size(), 1u);
    EXPECT_EQ(starts[0].command_line, "\"" + outside::HarnokPath() + "\"") << "started by its quoted path";
    ASSERT_NE(::FindWindowA(NULL, "Harnok"), nullptr);

    // Running already: off and on again leave it be.
    ClickChild(IDC_MAIN_HOOK);
    ClickChild(IDC_MAIN_HOOK);
    RunFor(20);
    EXPECT_EQ(hsSwitch(), 1);
    EXPECT_EQ(outside::HarnokStarts().size(), 1u);
    ::PostMessageA(::FindWindowA(NULL, "Harnok"), WM_CLOSE, 0, 0);
    RunFor(20);
}

// ---- Registered, power and session messages -------------------------------------------------------------

TEST_F(Routing, ASecondCopysMessageShowsTheWindowAndClearsTheRequest) {
    BuildAsMain();
    ::WritePrivateProfileStringA("AppMain", "ShowMainDlg", "1", kSettingsFile.c_str());
    EXPECT_EQ(::SendMessageA(hwnd_, g_uAppMonitorMainWndMessage, 0, 0), 1);
    user::RunUntilIdle();
    EXPECT_TRUE(::IsWindowVisible(hwnd_));
    EXPECT_EQ(Setting("AppMain", "ShowMainDlg"), "0");
}

TEST_F(Routing, TheShowRequestOfTheSettingsFileIsTakenOnTheTimer) {
    BuildAsMain();
    ::WritePrivateProfileStringA("AppMain", "ShowMainDlg", "1", kSettingsFile.c_str());
    RunFor(2900);
    EXPECT_FALSE(::IsWindowVisible(hwnd_));
    RunFor(200);
    EXPECT_TRUE(::IsWindowVisible(hwnd_));
    EXPECT_EQ(Setting("AppMain", "ShowMainDlg"), "0");
}

TEST_F(Routing, SuspendAndTheEndOfTheSessionSaveTheHeadphoneFlag) {
    BuildAsMain();
    const struct {
        UINT message;
        WPARAM wParam;
        const char *line;
        bool saves;
    } cases[] = {
        {WM_POWERBROADCAST, PBT_APMSUSPEND, "WM_POWERBROADCAST  suspend, wParam(0x   4)", true},
        {WM_POWERBROADCAST, PBT_APMRESUMESUSPEND, "WM_POWERBROADCAST  wake up, wParam(0x   7)", false},
        {WM_QUERYENDSESSION, 0, nullptr, true},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.message);
        ::WritePrivateProfileStringA("CUSTOMER", "JACK_HP_PLUGIN", NULL, kSettingsFile.c_str());
        const LRESULT answer = ::SendMessageA(hwnd_, c.message, c.wParam, 0);
        EXPECT_EQ(Setting("CUSTOMER", "JACK_HP_PLUGIN") != "<missing>", c.saves);
        if (c.line) {
            const std::vector<std::string> lines = LogLines();
            EXPECT_NE(std::find(lines.begin(), lines.end(), c.line), lines.end()) << c.line;
        } else {
            EXPECT_EQ(answer, TRUE) << "the session may end";
            EXPECT_EQ(log_->Take(), std::vector<std::string>{"AppEndSession"});
        }
    }
}

TEST_F(Routing, RemovingAnotherAudioDeviceDoesNothing) {
    BuildAsMain();
    user::DeviceInterfaceEvent(DBT_DEVICEREMOVECOMPLETE, KSCATEGORY_AUDIO,
                               "\\\\?\\PCI#VEN_1234&DEV_5678&SUBSYS_00011234&REV_01#4&1&0#{6994ad04-93ef-11d0-a3cc-00a0c9223196}\\wave");
    EXPECT_TRUE(::IsWindow(hwnd_));
    EXPECT_FALSE(CDriverMonitor::GetInstance()->IsDriverRemoveComplete());
    const std::vector<std::string> lines = LogLines();
    EXPECT_NE(std::find(lines.begin(), lines.end(), "Remove other driver, orlant ui not exit !"), lines.end());
}

// ---- Hiding while a modal dialog is open --------------------------------------------------------------

TEST_F(Routing, HideAndMinimiseAreRefusedWhileAModalDialogIsOpen) {
    BuildAsMain();
    ::ShowWindow(hwnd_, SW_SHOW);
    user::RunUntilIdle();
    CDialog open;
    theApp.AddOpenDialog(&open);
    Post(WM_COMMAND, IDC_MAIN_CLOSE);
    Post(WM_COMMAND, IDCANCEL);
    Post(WM_COMMAND, IDC_MAIN_MINIMIZE);
    EXPECT_TRUE(::IsWindowVisible(hwnd_));
    EXPECT_FALSE(::IsIconic(hwnd_));
    theApp.RemoveOpenDialog(&open);

    // Cancel (Escape), as the close button, hides it to the tray; OK (Enter) does nothing.
    Post(WM_COMMAND, IDOK);
    EXPECT_TRUE(::IsWindowVisible(hwnd_));
    Post(WM_COMMAND, IDCANCEL);
    EXPECT_FALSE(::IsWindowVisible(hwnd_));
    EXPECT_TRUE(::IsWindow(hwnd_));
}

TEST_F(Routing, ALockedDspDisablesTheControlsAndDisabledDspControlsTheTabsToo) {
    BuildAsMain();
    const int controls[] = {IDC_MAIN_MODE_MOVIE, IDC_MAIN_MODE_MUSIC, IDC_MAIN_MODE_GAME, IDC_MAIN_MODE_HIFI,
                            IDC_MAIN_HOOK,       IDC_MAIN_CALVIRA,    IDC_MAIN_MUTE,      IDC_MAIN_VOLUME_WHEEL};
    auto enabled = [&](int id) { return ::IsWindowEnabled(::GetDlgItem(hwnd_, id)) != FALSE; };
    Post(WM_VTL_NOTIFY, 0x101);
    for (int id : controls) EXPECT_FALSE(enabled(id)) << id;
    Post(WM_VTL_NOTIFY, 0x102);
    for (int id : controls) EXPECT_TRUE(enabled(id)) << id;

    // Disabled by a page: the mode, hook and automatic-volume buttons and the tabs; the wheel
    // only while automatic volume is on (it is off here), mute never.
    int calvira = -1;
    ASSERT_TRUE(CDriverInstance2::GetInstance()->VTSUP_W_GetCalviraEnable(&calvira));
    ASSERT_EQ(calvira, 0);
    CDevEventInstance::GetInstance()->NotifyDisableDspControls(1);
    for (int id : {IDC_MAIN_MODE_MOVIE, IDC_MAIN_MODE_HIFI, IDC_MAIN_HOOK, IDC_MAIN_CALVIRA})
        EXPECT_FALSE(enabled(id)) << id;
    EXPECT_TRUE(enabled(IDC_MAIN_VOLUME_WHEEL));
    EXPECT_TRUE(enabled(IDC_MAIN_MUTE));
    EXPECT_FALSE(enabled(IDC_TAB_FIRST));
    CDevEventInstance::GetInstance()->NotifyDisableDspControls(0);
    for (int id : {IDC_MAIN_MODE_MOVIE, IDC_MAIN_HOOK, IDC_MAIN_CALVIRA}) EXPECT_TRUE(enabled(id)) << id;
    EXPECT_TRUE(enabled(IDC_TAB_FIRST));
}

TEST_F(Routing, TheDriverVersionSourceIsTheSharedIniSwitch) {
    const struct {
        const char *ini;  // nullptr: the set-up's INI, without the switch
        BOOL fromInf;
    } cases[] = {{nullptr, TRUE}, {"[driver]\r\nVerFromInf=0\r\n", FALSE}, {"[driver]\r\nVerFromInf=1\r\n", TRUE}};
    for (const auto &c : cases) {
        SCOPED_TRACE(c.ini ? c.ini : "without the switch");
        if (c.ini) WriteFile("C:\\Windows\\system\\vtlKesso.ini", c.ini);
        EXPECT_EQ(IsDriverVersionFromInf(), c.fromInf);
    }
}

TEST_F(Routing, TheOutputMenuShowsItsImagesOrElseItsTexts) {
    BuildAsMain();
    auto shown = [&] {
        Post(WM_COMMAND, IDC_MAIN_OUTPUT_MENU);
        const std::vector<user::PopupMenuRecord> menus = user::PopupMenus();
        EXPECT_FALSE(menus.empty());
        if (!menus.empty()) {
            EXPECT_EQ(menus.back().owner, hwnd_);
        }
        return menus.empty() ? std::vector<std::string>{} : menus.back().items;
    };
    EXPECT_EQ(shown(), (std::vector<std::string>{"", ""})) << "two image items";
    std::filesystem::remove(Host(kSkinRoot + "HDMI\\Menu_AudioCard.jpg"));
    EXPECT_EQ(shown(), (std::vector<std::string>{"", "AudioCard"}));
}

// ---- Exit and the tray icon's object -------------------------------------------------------------------

TEST_F(Routing, TheUninstallersExitEndsTheWindowAndMarksTheDriverGone) {
    BuildAsMain();
    ::WritePrivateProfileStringA("CUSTOMER", "CallTrayIconMenuExit", "1", kSettingsFile.c_str());
    ASSERT_EQ(win32::NotifyIcons().size(), 1u);
    Post(WM_COMMAND, 32900);
    EXPECT_FALSE(::IsWindow(hwnd_));
    main_ = nullptr;
    EXPECT_EQ(Setting("CUSTOMER", "CallTrayIconMenuExit"), "0");
    EXPECT_TRUE(CDriverMonitor::GetInstance()->IsDriverRemoveComplete());
    EXPECT_TRUE(win32::NotifyIcons().empty()) << "the icon goes with the window";
    const std::vector<std::string> lines = LogLines();
    EXPECT_EQ(std::count(lines.begin(), lines.end(), "CTonvaleDlg::OnStExit"), 1);
}

TEST_F(Routing, ALongTipIsCutToTheIconsField) {
    const std::string tip(80, 'x');
    {
        CSystemTray tray;
        ASSERT_TRUE(tray.Create(NULL, 0x8001, tip.c_str(), NULL, 7));
        ASSERT_EQ(win32::NotifyIcons().size(), 1u);
        EXPECT_EQ(win32::NotifyIcons()[0].tip, tip.substr(0, 63));
        EXPECT_TRUE(tray.SetIcon(NULL));
    }
    EXPECT_TRUE(win32::NotifyIcons().empty());
    // A tray whose icon was never added changes nothing.
    CSystemTray idle;
    EXPECT_FALSE(idle.SetIcon(NULL));
    idle.RemoveIcon();
}

}  // namespace
