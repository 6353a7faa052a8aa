// The probes of the system on each of the machine's Windows versions: the version code and the
// NT 6 and 6.1 tests, the shared driver INI and its log switch, WOW64 for the 32-bit program, and
// the version text of a file.
#include <gtest/gtest.h>
#include <windows.h>

#include <cstring>
#include <string>

#include "card_machine.h"
#include "platform_probes.h"
#include "vt_log.h"
#include "win32/user_mode.h"

namespace {

// A function as a module export (the loader hands out addresses without their type).
template <typename Fn>
void *Export(Fn *fn) {
    void *address;
    static_assert(sizeof address == sizeof fn);
    std::memcpy(&address, &fn, sizeof address);
    return address;
}

using paneltest::CardMachineTest;
using paneltest::MachineOptions;

const char kSystemIni[] = "C:\\Windows\\system\\vtlKesso.ini";
const char kImiIni[] = "C:\\Windows\\vtlKesso.ini.imi";
const char kTonvale[] = "C:\\Program Files\\Vantrel\\Brenta Audio\\Tonvale.exe";

struct VersionCase {
    const char *name;
    machine::OsVersion os;
    WindowsVersionCode code;
    BOOL vista;
    BOOL win7;
    bool imi_used;  // the ".imi" form is taken when it exists
};

const VersionCase kVersions[] = {
    {"Xp", machine::OsVersion::kXp, kWindowsXP, FALSE, FALSE, false},
    {"Vista", machine::OsVersion::kVista, kWindowsNT6, TRUE, FALSE, true},
    {"Seven", machine::OsVersion::kSeven, kWindowsNT6, TRUE, TRUE, true},
};

class ProbesOnVersion : public CardMachineTest, public ::testing::WithParamInterface<VersionCase> {
protected:
    MachineOptions Options() const override {
        MachineOptions options;
        options.card = false;
        options.os = GetParam().os;
        return options;
    }
};

TEST_P(ProbesOnVersion, TheVersionCodeAndTheNt6Tests) {
    EXPECT_EQ(GetWindowsVersionCode(), GetParam().code);
    EXPECT_EQ(IsVistaOrLater(), GetParam().vista);
    EXPECT_EQ(IsWin7OrLater(), GetParam().win7);
}

TEST_P(ProbesOnVersion, TheDriverIniIsTheImiFormOnlyFromNt6OnAndOnlyWhenItExists) {
    char path[MAX_PATH] = {};
    ASSERT_EQ(GetDriverIniPath(path), 1);
    EXPECT_STREQ(path, kSystemIni) << "no .imi file";
    EXPECT_EQ(GetDriverIniPath(nullptr), 0);

    WriteFile(kImiIni, "[VT_LOG]\r\nOUTPUT_LOG=1\r\n");
    WriteFile(kSystemIni, "[VT_LOG]\r\nOUTPUT_LOG=0\r\n");
    ASSERT_EQ(GetDriverIniPath(path), 1);
    EXPECT_STREQ(path, GetParam().imi_used ? kImiIni : kSystemIni);
    // The log switch is read from that file.
    EXPECT_EQ(IsLogEnabled(), GetParam().imi_used ? 1 : 0);
}

INSTANTIATE_TEST_SUITE_P(Windows, ProbesOnVersion, ::testing::ValuesIn(kVersions),
                         [](const auto &info) { return std::string(info.param.name); });

class ProbesTest : public CardMachineTest {
protected:
    MachineOptions Options() const override {
        MachineOptions options;
        options.card = false;
        return options;
    }
};

TEST_F(ProbesTest, TheLogSwitchIsReadOnceAndIsOffWithoutTheKey) {
    EXPECT_EQ(IsLogEnabled(), 0) << "no INI";
    WriteFile(kSystemIni, "[VT_LOG]\r\nOUTPUT_LOG=1\r\n");
    EXPECT_EQ(IsLogEnabled(), 0) << "read on the first call only";
    ResetPlatformProbesForNewProcess();
    EXPECT_EQ(IsLogEnabled(), 1) << "a new process reads it";
    ResetPlatformProbesForNewProcess();
    WriteFile(kSystemIni, "[VT_LOG]\r\nOTHER=1\r\n");
    EXPECT_EQ(IsLogEnabled(), 0);
}

// The WOW64 probe asks the kernel32 of the system folder about the calling process.
TEST_F(ProbesTest, Wow64IsTheSystemsAnswerForTheCallingProcess) {
    struct Case {
        const char *name;
        bool program_32bit;
        bool system_64bit;
        bool has_is_wow64;  // kernel32 exports IsWow64Process
        BOOL wow64;
    };
    const Case kCases[] = {
        {"32-bit program on the 64-bit system", true, true, true, TRUE},
        {"64-bit program", false, true, true, FALSE},
        {"32-bit system", true, false, true, FALSE},
        {"kernel32 without IsWow64Process", true, true, false, FALSE},
    };
    for (const Case &c : kCases) {
        win32::Config().is_64bit = c.system_64bit;
        if (!c.has_is_wow64)
            win32::RegisterModule("kernel32.dll", {{"GetProcessHeap", Export(&GetProcessHeap)}});
        {
            win32::ProcessContext program(kTonvale, "", {1, c.program_32bit});
            EXPECT_EQ(IsWow64(), c.wow64) << c.name;
        }
        win32::UnregisterModule("kernel32.dll");
    }
}

TEST_F(ProbesTest, TheVersionTextWritesTheLastNumberWithAtLeastTwoDigits) {
    struct Case {
        uint16_t version[4];
        const char *text;
    };
    const Case kCases[] = {
        {{1, 2, 3, 4}, "1.2.3.04"},
        {{1, 2, 3, 10}, "1.2.3.10"},
        {{6, 0, 6000, 0}, "6.0.6000.00"},
        {{10, 20, 30, 65535}, "10.20.30.65535"},
    };
    EnableDriverIniLog();
    char temp[MAX_PATH];
    GetTempPathA(MAX_PATH, temp);  // the folder is made
    ASSERT_EQ(VtLog::GetInstance()->Open("C:\\Users\\User\\AppData\\Local\\Temp\\probes.log"), 1);
    for (const Case &c : kCases) {
        win32::VersionResource resource;
        std::copy(std::begin(c.version), std::end(c.version), resource.file_version);
        win32::RegisterVersionResource("C:\\Windows\\system32\\Brisko.dll", resource);
        CString text = "untouched";
        EXPECT_EQ(GetFileVersionString("C:\\Windows\\system32\\Brisko.dll", &text), 1);
        EXPECT_EQ(std::string(text), c.text);
    }
    std::string log = ReadFile("C:\\Users\\User\\AppData\\Local\\Temp\\probes.log");
    EXPECT_NE(log.find("not bOriginal, call VerQueryValue \n"), std::string::npos) << log;
    EXPECT_NE(log.find("VerQueryValue success, format sVersion(1.2.3.04) \n"), std::string::npos) << log;

    // A file without a version resource, and no file at all.
    WriteFile("C:\\Windows\\system32\\plain.dll", "MZ");
    CString text = "untouched";
    EXPECT_EQ(GetFileVersionString("C:\\Windows\\system32\\plain.dll", &text), 0);
    EXPECT_EQ(GetFileVersionString("C:\\Windows\\system32\\missing.dll", &text), 0);
    EXPECT_EQ(std::string(text), "untouched");
}

}  // namespace
