// The application panel of boards 101 and 102: docked at the main window's right edge, sliding
// open and shut, and starting the media programs it finds in the registry.
#include <gtest/gtest.h>

#include "outside.h"
#include "panels_fixture.h"
#include "win32/user_mode.h"

namespace paneltest {
namespace {

const std::string kPowerDvd = "C:\\Program Files\\CyberLink\\PowerDVD\\PowerDVD.exe";
const std::string kPowerDvd8 = "C:\\Program Files\\CyberLink\\PowerDVD8\\PowerDVD8.exe";
const std::string kSonar = "C:\\Program Files\\Cakewalk\\SONAR LE\\SONARLE.EXE";
const std::string kLive = "C:\\Program Files\\Ableton\\Live 8\\Program\\Live 8.0.exe";

class ApplicationPanelTest : public PanelsTest, public ::testing::WithParamInterface<int> {
protected:
    Board TheBoard() const override {
        return GetParam() == kBoardQ7R ? Board{"B", kBoardQ7R, true} : Board{"A", kBoardQ7, true};
    }
};

TEST_P(ApplicationPanelTest, DocksAtTheRightEdgeFollowsTheMainWindowAndSlidesShut) {
    WriteFile(kSettingsFile, "[CUSTOMER]\r\nAPPLICATION_PANEL_OPEN=True\r\n");
    BuildAndRestore();
    HWND panel = ApplicationWnd();
    ASSERT_NE(panel, nullptr);
    EXPECT_TRUE(::IsWindowVisible(panel));
    EXPECT_EQ(main_->GetDockedPanelCount(), 2);

    RECT main = WindowRect(hwnd_), r = WindowRect(panel);
    EXPECT_EQ(r.left, main.right);
    EXPECT_EQ(r.bottom, main.bottom - 35);
    EXPECT_EQ(r.right - r.left, 48) << "open: the skin's width";
    for (int id : {IDC_APP_LAUNCH_MAKER, IDC_APP_LAUNCH_DVD, IDC_APP_LAUNCH_SONAR, IDC_APP_LAUNCH_LIVE})
        EXPECT_TRUE(::IsWindowVisible(::GetDlgItem(panel, id))) << id;

    // On the desktop beside the main window: the panel's picture and a launcher's face.
    user::Screenshot shot = Desktop("application_panel_open.png");
    EXPECT_TRUE(Near(PixelOf(shot, panel, 3, 80), SkinPixel("Application\\ApplicationPanel.jpg", 3, 80), 8));
    RECT dvd{};
    ::GetWindowRect(::GetDlgItem(panel, IDC_APP_LAUNCH_DVD), &dvd);
    EXPECT_TRUE(Near(shot.Pixel(dvd.left + 15, dvd.top + 15), SkinPixel("Application\\DVD_normal.png", 15, 15), 12));

    // The main window moved: the panel follows.
    ::SetWindowPos(hwnd_, NULL, main.left - 60, main.top + 45, 0, 0, SWP_NOSIZE | SWP_NOZORDER);
    user::RunUntilIdle();
    main = WindowRect(hwnd_);
    r = WindowRect(panel);
    EXPECT_EQ(r.left, main.right);
    EXPECT_EQ(r.bottom, main.bottom - 35);

    // The handle slides it shut: 15 px wide, launchers hidden, the state kept.
    const uint64_t start = NowMs();
    ClickControl(panel, IDC_APP_TOGGLE);
    EXPECT_GE(NowMs() - start, 5u * 20) << "five steps of 20 ms on the machine's clock";
    r = WindowRect(panel);
    EXPECT_EQ(r.left, main.right);
    EXPECT_EQ(r.right - r.left, 15);
    EXPECT_EQ(Setting("CUSTOMER", "APPLICATION_PANEL_OPEN"), "false");
    EXPECT_FALSE(::IsWindowVisible(::GetDlgItem(panel, IDC_APP_LAUNCH_DVD)));
    RECT toggle{};
    ::GetWindowRect(::GetDlgItem(panel, IDC_APP_TOGGLE), &toggle);
    EXPECT_EQ(toggle.left - r.left, 4);

    // And open again.
    ClickControl(panel, IDC_APP_TOGGLE);
    EXPECT_EQ(WindowRect(panel).right - WindowRect(panel).left, 48);
    EXPECT_EQ(Setting("CUSTOMER", "APPLICATION_PANEL_OPEN"), "true");
    EXPECT_TRUE(::IsWindowVisible(::GetDlgItem(panel, IDC_APP_LAUNCH_DVD)));
}

TEST_P(ApplicationPanelTest, AnyValueButTrueStartsItCollapsed) {
    for (const char *value : {"false", "yes", ""}) {
        SCOPED_TRACE(value);
        WriteFile(kSettingsFile, std::string("[CUSTOMER]\r\nAPPLICATION_PANEL_OPEN=") + value + "\r\n");
        BuildAndRestore();
        HWND panel = ApplicationWnd();
        ASSERT_NE(panel, nullptr);
        EXPECT_EQ(WindowRect(panel).right - WindowRect(panel).left, 15);
        EXPECT_FALSE(::IsWindowVisible(::GetDlgItem(panel, IDC_APP_LAUNCH_MAKER)));
        main_->DestroyWindow();
        main_ = nullptr;
        user::RunUntilIdle();
    }
}

struct LaunchCase {
    const char *name;
    std::function<void()> install;
    int command;
    std::string started;  // empty: the warning box
    const char *how = "CreateProcess";
};

class Launchers : public PanelsTest, public ::testing::WithParamInterface<LaunchCase> {
protected:
    void SetUp() override {
        PanelsTest::SetUp();
        outside::ResetMediaPrograms();
        user::ShowMessageBoxWindows(true);
    }
    // Clicks a launcher; a warning box it raises is answered from a timer of the modal loop.
    bool ClickLauncher(int id) {
        g_warning = nullptr;
        g_warningOwner = nullptr;
        const UINT_PTR timer = ::SetTimer(NULL, 0, 50, [](HWND, UINT, UINT_PTR, DWORD) {
            HWND box = ::FindWindowA("#32770", (LPCSTR)MessageDlgWindowTitle);
            if (!box || !::IsWindowVisible(box)) return;
            g_warning = box;
            g_warningOwner = ::GetParent(box);
            ::PostMessageA(box, WM_COMMAND, IDOK, 0);
        });
        ClickControl(ApplicationWnd(), id);
        ::KillTimer(NULL, timer);
        RunFor(50);
        return g_warning != nullptr;
    }
    static inline HWND g_warning = nullptr;
    static inline HWND g_warningOwner = nullptr;
};

// Each launcher starts the program its registry entry names, by its path, quoted; a program
// that is not there gives the warning box and starts nothing.
TEST_P(Launchers, StartTheProgramTheRegistryNamesOrWarn) {
    const LaunchCase &c = GetParam();
    c.install();
    WriteFile(kSettingsFile, "[CUSTOMER]\r\nAPPLICATION_PANEL_OPEN=true\r\n");
    BuildAndRestore();
    ASSERT_NE(ApplicationWnd(), nullptr);
    const size_t before = win32::Starts().size();
    const bool warned = ClickLauncher(c.command);
    RunFor(100);
    const auto starts = win32::Starts();
    if (c.started.empty()) {
        EXPECT_TRUE(warned);
        EXPECT_EQ(g_warningOwner, hwnd_) << "owned by the main window";
        EXPECT_EQ(starts.size(), before);
        EXPECT_TRUE(outside::MediaProgramStarts().empty());
        return;
    }
    EXPECT_FALSE(warned);
    ASSERT_EQ(starts.size(), before + 1);
    EXPECT_EQ(starts.back().how, c.how);
    EXPECT_EQ(starts.back().file, c.started) << "the path as the program to run";
    if (std::string(c.how) != "CreateProcess") return;
    const auto runs = outside::MediaProgramStarts();
    ASSERT_EQ(runs.size(), 1u);
    EXPECT_EQ(runs[0].command_line, "\"" + c.started + "\"");
}

void InstallPowerDvdKeyOnly() {
    HKEY key = NULL;
    ASSERT_EQ(RegCreateKeyExA(HKEY_LOCAL_MACHINE, "SOFTWARE\\CyberLink\\PowerDVD", 0, NULL, 0, KEY_WRITE, NULL, &key,
                              NULL),
              ERROR_SUCCESS);
    const char folder[] = "C:\\Nowhere";
    RegSetValueExA(key, "InstallPath", 0, REG_SZ, reinterpret_cast<const BYTE *>(folder), sizeof folder);
    RegCloseKey(key);
}

using outside::InstallMediaProgram;
using outside::MediaProgram;
const std::string kMaker = "C:\\Program Files\\Vantrel\\Brenta Music\\BrentaMusic.exe";
const LaunchCase kLaunchCases[] = {
    {"PowerDvd8Only", [] { InstallMediaProgram(MediaProgram::kPowerDvd8, kPowerDvd8); }, IDC_APP_LAUNCH_DVD,
     kPowerDvd8},
    {"BothPowerDvds",
     [] {
         InstallMediaProgram(MediaProgram::kPowerDvd8, kPowerDvd8);
         InstallMediaProgram(MediaProgram::kPowerDvd, kPowerDvd);
     },
     IDC_APP_LAUNCH_DVD, kPowerDvd},
    {"PowerDvdKeyWithoutItsFileThenPowerDvd8",
     [] {
         InstallPowerDvdKeyOnly();
         InstallMediaProgram(MediaProgram::kPowerDvd8, kPowerDvd8);
     },
     IDC_APP_LAUNCH_DVD, kPowerDvd8},
    {"PowerDvdKeyWithoutItsFile", [] { InstallPowerDvdKeyOnly(); }, IDC_APP_LAUNCH_DVD, ""},
    {"NoPowerDvd", [] {}, IDC_APP_LAUNCH_DVD, ""},
    {"SonarIn32BitView", [] { InstallMediaProgram(MediaProgram::kSonarLe, kSonar, "", KEY_WOW64_32KEY); },
     IDC_APP_LAUNCH_SONAR, kSonar},
    {"SonarIn64BitView", [] { InstallMediaProgram(MediaProgram::kSonarLe, kSonar, "", KEY_WOW64_64KEY); },
     IDC_APP_LAUNCH_SONAR, kSonar},
    {"NoSonar", [] {}, IDC_APP_LAUNCH_SONAR, ""},
    {"LiveQuotedWithBlanks", [] { InstallMediaProgram(MediaProgram::kAbletonLive, kLive); }, IDC_APP_LAUNCH_LIVE,
     kLive},
    {"LiveUnquoted",
     [] { InstallMediaProgram(MediaProgram::kAbletonLive, "C:\\Live\\Live.exe", "C:\\Live\\Live.exe %1"); },
     IDC_APP_LAUNCH_LIVE, "C:\\Live\\Live.exe"},
    {"LiveWithoutBlank",
     [] { InstallMediaProgram(MediaProgram::kAbletonLive, "C:\\Live\\Live.exe", "C:\\Live\\Live.exe"); },
     IDC_APP_LAUNCH_LIVE, "C:\\Live\\Live.exe"},
    {"LiveCommandNamingAMissingFile",
     [] { InstallMediaProgram(MediaProgram::kAbletonLive, kLive, "\"C:\\Gone\\Live.exe\" \"%1\""); },
     IDC_APP_LAUNCH_LIVE, ""},
    {"NoLive", [] {}, IDC_APP_LAUNCH_LIVE, ""},
    // The maker's application asks for elevation on Vista and later.
    {"MakerMusic", [] { InstallMediaProgram(MediaProgram::kBrentaMusic, kMaker); }, IDC_APP_LAUNCH_MAKER, kMaker,
     "ShellExecute:runas"},
};

// The launchers follow the DSP lock; the handle does not.
TEST_P(ApplicationPanelTest, TheDspLockDisablesTheLaunchersOnly) {
    WriteFile(kSettingsFile, "[CUSTOMER]\r\nAPPLICATION_PANEL_OPEN=true\r\n");
    BuildAndRestore();
    HWND panel = ApplicationWnd();
    ASSERT_NE(panel, nullptr);
    theApp.g_bDspLocked = TRUE;
    CDevEventInstance::GetInstance()->NotifyDspLock();
    for (int id : {IDC_APP_LAUNCH_MAKER, IDC_APP_LAUNCH_DVD, IDC_APP_LAUNCH_SONAR, IDC_APP_LAUNCH_LIVE})
        EXPECT_FALSE(::IsWindowEnabled(::GetDlgItem(panel, id))) << id;
    EXPECT_TRUE(::IsWindowEnabled(::GetDlgItem(panel, IDC_APP_TOGGLE)));
    theApp.g_bDspLocked = FALSE;
    CDevEventInstance::GetInstance()->NotifyDspLock();
    EXPECT_TRUE(::IsWindowEnabled(::GetDlgItem(panel, IDC_APP_LAUNCH_DVD)));
}

INSTANTIATE_TEST_SUITE_P(Boards, ApplicationPanelTest, ::testing::Values(kBoardQ7, kBoardQ7R),
                         [](const auto &info) { return std::to_string(info.param); });
INSTANTIATE_TEST_SUITE_P(Registry, Launchers, ::testing::ValuesIn(kLaunchCases),
                         [](const auto &info) { return std::string(info.param.name); });

// Other boards have no application panel.
class NoApplicationPanel : public PanelsTest {
protected:
    Board TheBoard() const override { return {"C", kBoardK4, true}; }
};

TEST_F(NoApplicationPanel, OnBoard103OnlyTheStatusPanelDocks) {
    BuildAndRestore();
    EXPECT_EQ(main_->GetDockedPanelCount(), 1);
    EXPECT_EQ(ApplicationWnd(), nullptr);
}

}  // namespace
}  // namespace paneltest
