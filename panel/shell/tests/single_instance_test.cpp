// One Tonvale per product title: a second start hands over to the running copy through its window
// and ends; before Vista each start runs the mixer monitor first, and only the copy that holds the
// instance closes it at its exit.
#include <gtest/gtest.h>

#include <algorithm>
#include <mutex>
#include <string>
#include <vector>

#include "outside.h"
#include "tonvale_machine.h"

namespace {

using paneltest::DelvaroCloses;
using paneltest::DelvaroStarts;
using paneltest::kDelvaroPath;
using paneltest::kGenericTitle;
using paneltest::MachineOptions;
using paneltest::TonvaleMachineTest;

int CountWindows(const char *cls, const std::string &title) {
    int count = 0;
    for (HWND h = FindWindowExA(NULL, NULL, cls, title.c_str()); h; h = FindWindowExA(NULL, h, cls, title.c_str()))
        ++count;
    return count;
}

TEST_F(TonvaleMachineTest, ASecondStartBringsTheRunningCopyToTheFrontAndEnds) {
    HANDLE first = StartTonvale();
    HWND main = WaitForMainWindow(kGenericTitle);
    ASSERT_NE(main, nullptr);
    // Another program comes to the front meanwhile.
    HWND other = CreateWindowExA(0, "Static", "Editor", WS_POPUP | WS_VISIBLE, 0, 0, 200, 100, NULL, NULL, NULL, NULL);
    SetForegroundWindow(other);
    RunFor(10);
    ASSERT_EQ(GetForegroundWindow(), other);

    HANDLE second = StartTonvale();
    EXPECT_EQ(RunUntilEnded(second), 0u);
    EXPECT_EQ(CountWindows("#32770", kGenericTitle), 1);
    EXPECT_EQ(GetForegroundWindow(), main);
    EXPECT_EQ(GetWindowLongA(main, GWL_EXSTYLE) & WS_EX_TOPMOST, 0) << "in front, not kept above the others";
    // The running copy takes the request: its window is shown and the request cleared.
    EXPECT_TRUE(IsWindowVisible(main));
    EXPECT_EQ(Setting(kGenericTitle, "AppMain", "ShowMainDlg"), "0");
    EXPECT_EQ(WaitForSingleObject(first, 0), DWORD(WAIT_TIMEOUT)) << "the running copy goes on";
    EXPECT_EQ(CloseTonvale(first), 0u);
    DestroyWindow(other);
}

// ---- A running copy seen from a second start ---------------------------------------------------

// The running copy's side, played by the test: the instance mutex and the main window, which
// records the messages of the hand-over.
class RunningCopy {
public:
    explicit RunningCopy(bool window) {
        mutex_ = CreateMutexA(NULL, FALSE, kGenericTitle.c_str());
        Received().clear();
        if (window) {
            window_ = CreateWindowExA(0, "#32770", kGenericTitle.c_str(), WS_POPUP | WS_VISIBLE, 100, 100, 300, 200,
                                      NULL, NULL, NULL, NULL);
            SetWindowLongPtrA(window_, DWLP_DLGPROC, LONG_PTR(&Proc));
        }
    }
    ~RunningCopy() {
        if (window_) DestroyWindow(window_);
        CloseHandle(mutex_);
    }
    static std::vector<MSG> &Received() {
        static std::vector<MSG> received;
        return received;
    }
    static UINT HandOver() { return RegisterWindowMessageA("VT App Monitor Main Wnd"); }

private:
    static INT_PTR CALLBACK Proc(HWND hwnd, UINT message, WPARAM wparam, LPARAM lparam) {
        if (message == HandOver() || message == WM_COMMAND) Received().push_back({hwnd, message, wparam, lparam, 0, {}});
        return FALSE;
    }
    HANDLE mutex_ = NULL;
    HWND window_ = NULL;
};

struct HandOverCase {
    const char *name;
    const char *arguments;
    bool window;                       // the running copy has its main window
    outside::AuxiliaryPower power;
    bool handed_over;                  // the registered message reached the running copy
    const char *exe_called;            // [AppMain] ExeCalled afterwards
};

const HandOverCase kHandOvers[] = {
    {"Plain", "", true, outside::AuxiliaryPower::kPlugged, true, "<missing>"},
    {"WithoutAPowerConnector", "", true, outside::AuxiliaryPower::kNoConnector, true, "<missing>"},
    {"TrayIconSwitch", "-show_trayicon", true, outside::AuxiliaryPower::kPlugged, false, "<missing>"},
    {"PowerUnplugged", "", true, outside::AuxiliaryPower::kUnplugged, false, "1"},
    {"NoWindowToShow", "", false, outside::AuxiliaryPower::kPlugged, false, "<missing>"},
};

class TonvaleHandOver : public TonvaleMachineTest, public ::testing::WithParamInterface<HandOverCase> {};

TEST_P(TonvaleHandOver, ASecondStartFindsTheRunningCopyByItsWindowUnlessItHasNothingToShow) {
    const HandOverCase &c = GetParam();
    outside::SetVtAuxiliaryPower(c.power);
    RunningCopy running(c.window);
    HANDLE second = StartTonvale(c.arguments);
    EXPECT_EQ(RunUntilEnded(second), 0u);

    std::vector<MSG> received = RunningCopy::Received();
    if (c.handed_over) {
        ASSERT_EQ(received.size(), 1u);
        EXPECT_EQ(received[0].message, RunningCopy::HandOver());
        EXPECT_EQ(received[0].wParam, 0u);
        EXPECT_EQ(received[0].lParam, 0);
        EXPECT_EQ(Setting(kGenericTitle, "AppMain", "ShowMainDlg"), "1");
    } else {
        EXPECT_TRUE(received.empty());
        EXPECT_EQ(Setting(kGenericTitle, "AppMain", "ShowMainDlg"), "<missing>");
    }
    EXPECT_EQ(Setting(kGenericTitle, "AppMain", "ExeCalled"), c.exe_called);
    EXPECT_EQ(CountWindows("#32770", kGenericTitle), c.window ? 1 : 0) << "the second start made no window";
}

INSTANTIATE_TEST_SUITE_P(Cases, TonvaleHandOver, ::testing::ValuesIn(kHandOvers),
                         [](const auto &info) { return std::string(info.param.name); });

// ---- The mixer monitor before Vista -------------------------------------------------------------

class TonvaleOnXp : public TonvaleMachineTest {
protected:
    MachineOptions Options() const override {
        MachineOptions options;
        options.os = machine::OsVersion::kXp;
        return options;
    }
};

TEST_F(TonvaleOnXp, EveryStartRunsTheMonitorButOnlyTheRunningCopyClosesIt) {
    EnableDriverIniLog();
    HANDLE first = StartTonvale();
    ASSERT_NE(WaitForMainWindow(kGenericTitle), nullptr);
    ASSERT_NE(WaitForWindow("#32770", "Delvaro", 1000), nullptr);

    // The second start runs the monitor before it finds the instance taken; the monitor keeps
    // itself to one instance, and the second start's exit leaves the running one alone.
    HANDLE second = StartTonvale();
    EXPECT_EQ(RunUntilEnded(second), 0u);
    auto starts = DelvaroStarts();
    ASSERT_EQ(starts.size(), 2u);
    EXPECT_TRUE(starts[0].first);
    EXPECT_FALSE(starts[1].first);
    EXPECT_TRUE(DelvaroCloses().empty());
    EXPECT_NE(FindWindowA("#32770", "Delvaro"), nullptr);

    EXPECT_EQ(CloseTonvale(first), 0u);
    RunFor(10);
    auto closes = DelvaroCloses();
    ASSERT_EQ(closes.size(), 1u);
    EXPECT_EQ(closes[0].process_id, starts[0].process_id);
    EXPECT_EQ(closes[0].wparam, 1u);
    EXPECT_EQ(closes[0].lparam, 1);
    EXPECT_EQ(FindWindowA("#32770", "Delvaro"), nullptr);

    // Both copies logged their start and exit; the second handed over before its exit ran.
    std::vector<std::string> lines = LogLines();
    auto at = [&](const std::string &line, size_t from) {
        return size_t(std::find(lines.begin() + long(from), lines.end(), line) - lines.begin());
    };
    std::string run = "xp InvokeQ7Delvaro, run(\"" + kDelvaroPath + "\")";
    size_t firstRun = at(run, 0), secondRun = at(run, firstRun + 1);
    size_t taken = at("app already run, look for Main wnd, and show it!", secondRun);
    size_t found = at("found wnd (Brenta Kesso Center)", taken);
    size_t secondExit = at("CTonvaleApp::ExitInstance -- begin", found);
    size_t firstExit = at("CTonvaleApp::ExitInstance -- begin", secondExit + 1);
    EXPECT_LT(firstRun, secondRun);
    EXPECT_LT(secondRun, taken);
    EXPECT_LT(taken, found);
    EXPECT_LT(found, secondExit);
    EXPECT_LT(firstExit, lines.size());
}

TEST_F(TonvaleOnXp, TheMonitorIsStartedByItsQuotedPath) {
    // A program where an unquoted path would stop at the first blank.
    bool planted_started = false;
    win32::RegisterProgram("C:\\Program.exe", [&](HINSTANCE, LPSTR, int) {
        planted_started = true;
        return 0;
    });
    HANDLE tonvale = StartTonvale();
    ASSERT_NE(WaitForMainWindow(kGenericTitle), nullptr);
    auto starts = win32::Starts();
    auto monitor = std::find_if(starts.begin(), starts.end(), [](const auto &s) { return s.how == "WinExec"; });
    ASSERT_NE(monitor, starts.end());
    EXPECT_EQ(monitor->command_line, "\"" + kDelvaroPath + "\"");
    EXPECT_EQ(DelvaroStarts().size(), 1u);
    EXPECT_FALSE(planted_started);
    EXPECT_EQ(CloseTonvale(tonvale), 0u);
}

TEST_F(TonvaleMachineTest, FromVistaOnTheMonitorIsNotStarted) {
    HANDLE tonvale = StartTonvale();
    ASSERT_NE(WaitForMainWindow(kGenericTitle), nullptr);
    EXPECT_TRUE(DelvaroStarts().empty());
    EXPECT_EQ(CloseTonvale(tonvale), 0u);
}

}  // namespace
