// The debug log on the machine's virtual clock: each line begins with the time since the log was
// opened and the time since the previous line, written only while the shared driver INI's switch
// is on, one newline per line, at any length.
#include <gtest/gtest.h>
#include <windows.h>

#include <string>
#include <vector>

#include "card_machine.h"
#include "platform_probes.h"
#include "vt_log.h"

namespace {

using paneltest::CardMachineTest;
using paneltest::MachineOptions;

const std::string kLog = "C:\\Users\\User\\AppData\\Local\\Temp\\BrentaKesso.log.txt";

// The user's temporary folder, made as an installed machine has it.
std::string TempFolder() {
    char temp[MAX_PATH] = {};
    GetTempPathA(MAX_PATH, temp);
    return temp;
}

class VtLogTest : public CardMachineTest {
protected:
    // The clock runs for hours here: the machine alone, without the card's timers.
    MachineOptions Options() const override {
        MachineOptions options;
        options.card = false;
        return options;
    }
    VtLog *OpenLog() {
        EXPECT_EQ(TempFolder() + "BrentaKesso.log.txt", kLog);
        VtLog *log = VtLog::GetInstance();
        EXPECT_NE(log, nullptr);
        if (log) {
            EXPECT_EQ(log->Open(kLog.c_str()), 1);
        }
        return log;
    }
    std::vector<std::string> Lines(const std::string &windows_name = kLog) const {
        std::vector<std::string> lines;
        std::string text = ReadFile(windows_name);
        for (size_t at = 0; at < text.size();) {
            size_t end = text.find('\n', at);
            if (end == std::string::npos) end = text.size();
            lines.push_back(text.substr(at, end - at));
            at = end + 1;
        }
        return lines;
    }
};

TEST_F(VtLogTest, EachLineTellsTheTimeSinceOpeningAndSinceThePreviousLine) {
    EnableDriverIniLog();
    VtLog *log = OpenLog();
    ASSERT_NE(log, nullptr);
    struct Step {
        uint64_t after_ms;  // since the previous step
        const char *prefix;
    };
    const Step kSteps[] = {
        {1520, "1520:1520ms: "},
        {12, "1532:12ms: "},
        {18467, "19999:18467ms: "},  // the last millisecond shown as milliseconds
        {5001, "25s:5001ms: "},
        {3, "25s:3ms: "},
        {1174997, "20m:1174s: "},         // 20 minutes since opening
        {70800000, "20h:1180m: "},        // 20 hours since opening
        {72000000, "40h:20h: "},
    };
    for (const Step &step : kSteps) {
        AdvanceClock(step.after_ms);
        log->Printf("line %s", step.prefix);
    }
    std::vector<std::string> lines = Lines();
    ASSERT_EQ(lines.size(), std::size(kSteps)) << ReadFile(kLog);
    for (size_t i = 0; i < std::size(kSteps); ++i)
        EXPECT_EQ(lines[i], std::string(kSteps[i].prefix) + "line " + kSteps[i].prefix);
    EXPECT_EQ(ReadFile(kLog).back(), '\n');
}

TEST_F(VtLogTest, ALineEndsWithExactlyOneNewlineAndAnyLengthIsWrittenWhole) {
    EnableDriverIniLog();
    VtLog *log = OpenLog();
    ASSERT_NE(log, nullptr);
    const std::string kLong(5000, 'k');
    log->Printf("ends with one\n");
    log->Printf("ends without");
    log->Printf("");
    log->Printf("two\nlines\n");
    log->Printf("[%s]", kLong.c_str());
    // The platform's printf rules: "%ld" takes a 32-bit value.
    log->Printf("%ld %u", LONG(-5), 7u);
    EXPECT_EQ(ReadFile(kLog), "0:0ms: ends with one\n"
                              "0:0ms: ends without\n"
                              "0:0ms: \n"
                              "0:0ms: two\nlines\n"
                              "0:0ms: [" + kLong + "]\n"
                              "0:0ms: -5 7\n");
}

TEST_F(VtLogTest, WithTheSwitchOffNothingIsWritten) {
    // OUTPUT_LOG absent, then 0: the switch is read once, so each case is a process of its own.
    for (const char *ini : {"", "[VT_LOG]\r\nOUTPUT_LOG=0\r\n"}) {
        if (*ini) WriteFile("C:\\Windows\\system\\vtlKesso.ini", ini);
        VtLog *log = OpenLog();
        ASSERT_NE(log, nullptr);
        log->Printf("not written");
        VtLogPrintf("nor this");
        EXPECT_EQ(ReadFile(kLog), "") << ini;
        ResetVtLogForNewProcess();
        ResetPlatformProbesForNewProcess();
    }
}

TEST_F(VtLogTest, AfterTheLogIsDeletedNoneIsMadeAgainAndCallSitesDoNothing) {
    EnableDriverIniLog();
    VtLog *log = OpenLog();
    ASSERT_NE(log, nullptr);
    VtLogPrintf("before %d", 1);
    delete log;
    EXPECT_EQ(VtLog::GetInstance(), nullptr);
    EXPECT_EQ(VtLog::GetInstance(), nullptr) << "never recreated";
    VtLogPrintf("after %d", 2);
    EXPECT_EQ(ReadFile(kLog), "0:0ms: before 1\n");
}

TEST_F(VtLogTest, OpenReplacesTheFileAndAFailedOpenLeavesNone) {
    EnableDriverIniLog();
    VtLog *log = OpenLog();
    ASSERT_NE(log, nullptr);
    AdvanceClock(40);
    log->Printf("first file");
    // A folder that does not exist: no file, the lines are formatted and dropped.
    EXPECT_EQ(log->Open("C:\\No Such Folder\\log.txt"), 0);
    log->Printf("nowhere");
    EXPECT_FALSE(FileExists("C:\\No Such Folder\\log.txt"));
    // A new file starts its own clock.
    AdvanceClock(100);
    const std::string kSecond = "C:\\Users\\User\\AppData\\Local\\Temp\\second.txt";
    ASSERT_EQ(log->Open(kSecond.c_str()), 1);
    AdvanceClock(7);
    log->Printf("second file");
    EXPECT_EQ(ReadFile(kLog), "40:40ms: first file\n");
    EXPECT_EQ(ReadFile(kSecond), "7:7ms: second file\n");
}

}  // namespace
