// Tonvale started on the machine with the card: the board it finds decides its title and folders
// (or ends it without a window), the switches are the first argument only, the settings file and
// the per-user folder are resolved, an oversized log is cleared, and the language is loaded.
#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <cstring>
#include <map>
#include <string>
#include <vector>

#include "machine/card/boards.h"
#include "outside.h"
#include "tonvale_machine.h"
#include "win32/user_mode.h"

namespace {

using paneltest::kGenericTitle;
using paneltest::kProgramFolder;
using paneltest::kUserAppData;
using paneltest::MachineOptions;
using paneltest::TonvaleMachineTest;

// The product titles of the board maker's boards, by subsystem device id.
const std::map<uint16_t, std::string> kTitles = {
    {0x8269, "Brenta Kesso Center"},
    {0x82B7, "Brenta Q7R Audio Center"},
    {0x8275, "Brenta K4 Audio Center"},
    {0x8314, "Brenta Kesso Center"},
    {0x834F, "Brenta K2 Audio Center"},
    {0x835E, "Brenta Kesso Center"},
    {0x835C, "Brenta Corvel Trusk Audio Center"},
    {0x835D, "Brenta Corvel Trova Audio Center"},
    {0x838E, "Brenta M3 Audio Center"},
    {0x8428, "Brenta Pavik Audio Center"},
    {0x8467, "Brenta P5 Audio Center"},
    {0x8521, "Brenta P5W Audio Center"},
    {0x8522, "Brenta M3R Audio Center"},
    {0x855E, "Brenta P5 VZ Audio Center"},
};

// "" for a board the program does not serve.
std::string TitleOf(const machine::card::BoardDescription &board) {
    if (board.subsystem_vendor != machine::card::kBoardMakerVendorId) return "";
    auto it = kTitles.find(board.subsystem_device);
    return it == kTitles.end() ? "" : it->second;
}

std::string BoardCaseName(const std::string &name) {
    std::string out;
    for (char c : name) out += std::isalnum(static_cast<unsigned char>(c)) ? c : '_';
    return out;
}

class TonvaleOnBoard : public TonvaleMachineTest, public ::testing::WithParamInterface<machine::card::BoardDescription> {
protected:
    MachineOptions Options() const override {
        MachineOptions options;
        options.board = GetParam().name;
        return options;
    }
};

TEST_P(TonvaleOnBoard, TheCardsSubsystemIdGivesTheTitleAndFoldersOrNoWindowAtAll) {
    const std::string title = TitleOf(GetParam());
    HANDLE tonvale = StartTonvale();
    if (title.empty()) {
        EXPECT_EQ(RunUntilEnded(tonvale), 0u) << "ends without a window or a message";
        EXPECT_FALSE(FileExists(kUserAppData + "ORLANT")) << "no folder is resolved for a board it does not serve";
        EXPECT_EQ(FindWindowA("#32770", NULL), nullptr);
        EXPECT_EQ(outside::VtDeviceObjects(), 0) << "the exit ran and released the device server";
        return;
    }
    HWND main = WaitForMainWindow(title);
    ASSERT_NE(main, nullptr) << title;
    DWORD owner = 0;
    GetWindowThreadProcessId(main, &owner);
    EXPECT_EQ(owner, GetProcessId(tonvale));
    EXPECT_TRUE(FileExists(DataFolder(title) + "Tonvale.dll"));
    EXPECT_EQ(FolderEntries(kUserAppData + "ORLANT"), std::vector<std::string>{title});
    EXPECT_EQ(CloseTonvale(tonvale), 0u);
}

INSTANTIATE_TEST_SUITE_P(CardTable, TonvaleOnBoard, ::testing::ValuesIn(machine::card::Boards()),
                         [](const auto &info) { return BoardCaseName(info.param.name); });

// ---- Switches ------------------------------------------------------------------------------------

struct SwitchCase {
    const char *name;
    const char *arguments;
    bool window;  // a normal start: main window (and, before Vista, the mixer monitor)
};

const SwitchCase kSwitches[] = {
    {"None", "", true},
    {"UninstallWithCapital", "-Uninstall", true},
    {"UninstallAsSecondArgument", "extra -uninstall", true},
    {"HifiModeInLowerCase", "hifimode", true},
    {"UninstallQuoted", "\"-uninstall\"", false},
    {"Uninstall", "-uninstall", false},
    {"HifiMode", "HiFiMode", false},
    {"TrayIconWithoutARunningCopy", "-show_trayicon", true},
};

class TonvaleSwitch : public TonvaleMachineTest, public ::testing::WithParamInterface<SwitchCase> {
protected:
    MachineOptions Options() const override {
        MachineOptions options;
        options.os = machine::OsVersion::kXp;
        return options;
    }
};

TEST_P(TonvaleSwitch, OnlyTheFirstArgumentAsAWholeAndInItsCaseIsASwitch) {
    HANDLE tonvale = StartTonvale(GetParam().arguments);
    if (GetParam().window) {
        EXPECT_NE(WaitForMainWindow(kGenericTitle), nullptr);
        EXPECT_EQ(MonitorStarts().size(), 1u);
        EXPECT_EQ(CloseTonvale(tonvale), 0u);
        return;
    }
    // The switches end the program before the mixer monitor and the single-instance mutex.
    EXPECT_EQ(RunUntilEnded(tonvale), 0u);
    EXPECT_EQ(FindWindowA("#32770", kGenericTitle.c_str()), nullptr);
    EXPECT_TRUE(MonitorStarts().empty());
    HANDLE mutex = CreateMutexA(NULL, FALSE, kGenericTitle.c_str());
    EXPECT_NE(GetLastError(), DWORD(ERROR_ALREADY_EXISTS));
    CloseHandle(mutex);
}

INSTANTIATE_TEST_SUITE_P(Arguments, TonvaleSwitch, ::testing::ValuesIn(kSwitches),
                         [](const auto &info) { return std::string(info.param.name); });

// ---- The settings file -------------------------------------------------------------------------

using TonvaleSettingsFile = TonvaleMachineTest;

TEST_F(TonvaleSettingsFile, IsCopiedFromTheProgramFolderOnceAndMadeWritableAtEveryStart) {
    const std::string settings = DataFolder(kGenericTitle) + "Tonvale.dll";
    WriteFile(kProgramFolder + "Tonvale.dll", "[LANGUAGE]\r\nDEFAULT=3\r\n");
    HANDLE first = StartTonvale();
    ASSERT_NE(WaitForMainWindow(kGenericTitle), nullptr);
    // The copy, and the DDL upmix switch the main window records (off while the file has none).
    EXPECT_EQ(ReadFile(settings), "[LANGUAGE]\r\nDEFAULT=3\r\n[CUSTOMER]\r\nDDL_UPMIX_PROLIIx=0\r\n");
    EXPECT_EQ(CloseTonvale(first), 0u);

    // The user's file stays the user's: not copied again, but its read-only mark goes.
    WriteFile(settings, "[CUSTOMER]\r\nAPP_MODE=2\r\n");
    ASSERT_TRUE(SetFileAttributesA(settings.c_str(), FILE_ATTRIBUTE_READONLY));
    HANDLE second = StartTonvale();
    ASSERT_NE(WaitForMainWindow(kGenericTitle), nullptr);
    // The remembered mode keeps the upmix switch off.
    EXPECT_EQ(ReadFile(settings), "[CUSTOMER]\r\nAPP_MODE=2\r\nDDL_UPMIX_PROLIIx=0\r\n");
    EXPECT_EQ(GetFileAttributesA(settings.c_str()) & FILE_ATTRIBUTE_READONLY, 0u);
    EXPECT_EQ(CloseTonvale(second), 0u);
}

TEST_F(TonvaleSettingsFile, IsMadeEmptyWithoutOneInTheProgramFolder) {
    HANDLE tonvale = StartTonvale();
    ASSERT_NE(WaitForMainWindow(kGenericTitle), nullptr);
    EXPECT_TRUE(FileExists(DataFolder(kGenericTitle) + "Tonvale.dll"));
    // Empty but for the DDL upmix switch the main window records.
    EXPECT_EQ(ReadFile(DataFolder(kGenericTitle) + "Tonvale.dll"), "[CUSTOMER]\r\nDDL_UPMIX_PROLIIx=0\r\n");
    EXPECT_EQ(CloseTonvale(tonvale), 0u);
}

// ---- The per-user data folder ------------------------------------------------------------------

struct AppDataCase {
    const char *name;
    const char *value;  // the "Shell Folders" AppData value; nullptr: no such key
    std::string folder;  // where the settings file goes
};

const AppDataCase kAppData[] = {
    {"AsRecorded", "C:\\Users\\User\\AppData\\Roaming", kUserAppData + "ORLANT\\Brenta Kesso Center\\"},
    {"Elsewhere", "C:\\Data\\Roaming", "C:\\Data\\Roaming\\ORLANT\\Brenta Kesso Center\\"},
    {"Variable", "%USERPROFILE%\\Settings", "C:\\Users\\User\\Settings\\ORLANT\\Brenta Kesso Center\\"},
    {"UnsetVariable", "%NO_SUCH_FOLDER%\\x", kProgramFolder + "ORLANT\\Brenta Kesso Center\\"},
    {"LonePercent", "C:\\Data\\50%", kProgramFolder + "ORLANT\\Brenta Kesso Center\\"},
    {"NoKey", nullptr, kProgramFolder + "ORLANT\\Brenta Kesso Center\\"},
};

class TonvaleDataFolder : public TonvaleMachineTest, public ::testing::WithParamInterface<AppDataCase> {};

TEST_P(TonvaleDataFolder, FollowsTheUsersApplicationDataFolder) {
    const char kShellFolders[] = "Software\\Microsoft\\Windows\\CurrentVersion\\Explorer\\Shell Folders";
    if (GetParam().value) {
        HKEY key;
        ASSERT_EQ(RegCreateKeyExA(HKEY_CURRENT_USER, kShellFolders, 0, NULL, 0, KEY_WRITE, NULL, &key, NULL),
                  ERROR_SUCCESS);
        RegSetValueExA(key, "AppData", 0, REG_SZ, reinterpret_cast<const BYTE *>(GetParam().value),
                       DWORD(strlen(GetParam().value) + 1));
        RegCloseKey(key);
    } else {
        ASSERT_EQ(RegDeleteKeyA(HKEY_CURRENT_USER, kShellFolders), ERROR_SUCCESS);
    }
    HANDLE tonvale = StartTonvale();
    ASSERT_NE(WaitForMainWindow(kGenericTitle), nullptr);
    EXPECT_TRUE(FileExists(GetParam().folder + "Tonvale.dll")) << GetParam().folder;
    EXPECT_EQ(CloseTonvale(tonvale), 0u);
}

INSTANTIATE_TEST_SUITE_P(ShellFolders, TonvaleDataFolder, ::testing::ValuesIn(kAppData),
                         [](const auto &info) { return std::string(info.param.name); });

// ---- The log file ------------------------------------------------------------------------------

struct LogSizeCase {
    const char *name;
    size_t size;
    bool kept;
};

class TonvaleLogFile : public TonvaleMachineTest, public ::testing::WithParamInterface<LogSizeCase> {};

TEST_P(TonvaleLogFile, OneOverAMebibyteIsDeletedAtStartUp) {
    WriteFile(paneltest::kLogFile, std::string(GetParam().size, 'x'));
    HANDLE tonvale = StartTonvale();
    ASSERT_NE(WaitForMainWindow(kGenericTitle), nullptr);
    // The switch is off: the program writes nothing to the log.
    EXPECT_EQ(FileExists(paneltest::kLogFile), GetParam().kept);
    if (GetParam().kept) {
        EXPECT_EQ(ReadFile(paneltest::kLogFile).size(), GetParam().size);
    }
    EXPECT_EQ(CloseTonvale(tonvale), 0u);
}

const LogSizeCase kLogSizes[] = {
    {"ExactlyOneMebibyte", 1048576, true},
    {"OneByteMore", 1048577, false},
};
INSTANTIATE_TEST_SUITE_P(Sizes, TonvaleLogFile, ::testing::ValuesIn(kLogSizes),
                         [](const auto &info) { return std::string(info.param.name); });

// ---- The language step -------------------------------------------------------------------------

struct LanguageStepCase {
    const char *name;
    const char *settings;  // the program folder's settings file, copied for the user
    LCID locale;
    std::vector<std::string> lines;  // what the step logs
};

const LanguageStepCase kLanguageSteps[] = {
    {"SystemLocale", "", 0x0409,
     {"CTonvaleApp::GetResourceString---, priLangID(0x 9), subLangID(0x 1)",
      "ResourcePath=" + kProgramFolder + "TonvaleResEnu.dll"}},
    {"AustrianLocale", "", 0x0C07,
     {"CTonvaleApp::GetResourceString---, priLangID(0x 7), subLangID(0x 3)",
      "ResourcePath=" + kProgramFolder + "TonvaleResDeu.dll"}},
    {"Setting", "[LANGUAGE]\r\nDEFAULT=4\r\n", 0x0409, {"ResourcePath=" + kProgramFolder + "TonvaleResDeu.dll"}},
    {"SettingWithoutItsFile", "[LANGUAGE]\r\nDEFAULT=5\r\n", 0x0409,
     {"ResourcePath=" + kProgramFolder + "TonvaleResEnu.dll"}},
};

class TonvaleLanguageStep : public TonvaleMachineTest, public ::testing::WithParamInterface<LanguageStepCase> {};

TEST_P(TonvaleLanguageStep, LoadsTheChosenLanguageOnceAndLogsOnTheMachinesClock) {
    const LanguageStepCase &c = GetParam();
    EnableDriverIniLog();
    WriteFile(kProgramFolder + "Tonvale.dll", c.settings);
    win32::Config().lcid = c.locale;
    HANDLE tonvale = StartTonvale();
    ASSERT_NE(WaitForMainWindow(kGenericTitle), nullptr);
    RunFor(1500);
    EXPECT_EQ(CloseTonvale(tonvale), 0u);

    std::vector<std::string> lines = LogLines();
    auto exit = std::find(lines.begin(), lines.end(), "CTonvaleApp::ExitInstance -- begin");
    ASSERT_NE(exit, lines.end());
    auto step = std::search(lines.begin(), exit, c.lines.begin(), c.lines.end());
    EXPECT_NE(step, exit) << "the language step runs once, in the start-up";
    EXPECT_EQ(std::count_if(lines.begin(), lines.end(),
                            [](const std::string &line) { return line.rfind("ResourcePath=", 0) == 0; }),
              1);

    // The program's lines carry the machine's clock: the start at once, the exit after the run.
    std::string log = ReadFile(paneltest::kLogFile);
    EXPECT_EQ(log.rfind("0:0ms: ", 0), 0u) << log;
    size_t begin = log.find(": CTonvaleApp::ExitInstance -- begin");
    ASSERT_NE(begin, std::string::npos);
    size_t line = log.rfind('\n', begin) + 1;
    EXPECT_GE(std::stoi(log.substr(line)), 1500) << log.substr(line, begin - line);
}

INSTANTIATE_TEST_SUITE_P(Cases, TonvaleLanguageStep, ::testing::ValuesIn(kLanguageSteps),
                         [](const auto &info) { return std::string(info.param.name); });

}  // namespace
