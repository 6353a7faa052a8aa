// Tonvale's exit: the steps in their order, as the log tells them, and what each lets go.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "outside.h"
#include "tonvale_machine.h"

namespace {

using paneltest::DelvaroCloses;
using paneltest::kGenericTitle;
using paneltest::MachineOptions;
using paneltest::TonvaleMachineTest;

struct ExitCase {
    const char *name;
    machine::OsVersion os;
    bool monitor;
};

class TonvaleExit : public TonvaleMachineTest, public ::testing::WithParamInterface<ExitCase> {
protected:
    MachineOptions Options() const override {
        MachineOptions options;
        options.os = GetParam().os;
        return options;
    }
};

TEST_P(TonvaleExit, RunsItsStepsInOrderAndLetsEverythingGo) {
    // A monitor that records the messages its window gets and holds nothing of the server.
    paneltest::InstallDelvaroStandIn(paneltest::kDelvaroPath);
    EnableDriverIniLog();
    HANDLE tonvale = StartTonvale();
    ASSERT_NE(WaitForMainWindow(kGenericTitle), nullptr);
    EXPECT_GT(outside::VtDeviceObjects(), 0);
    EXPECT_EQ(CloseTonvale(tonvale), 0u);

    std::vector<std::string> lines = LogLines();
    auto begin = std::find(lines.begin(), lines.end(), "CTonvaleApp::ExitInstance -- begin");
    ASSERT_NE(begin, lines.end());
    const std::vector<std::string> kSteps = {
        "CTonvaleApp::ExitInstance -- begin",
        "SetDriverRemoveComplete(), ",
        "CTonvaleApp::ExitInstance -- CDevEventInstance::Release",
        "CTonvaleApp::ExitInstance -- CDriverInstance2::Release",
        "CTonvaleApp::ExitInstance -- CVMixFunc::Release",
        "CVMixFunc::Release()\tbegin  ",
        "CVMixFunc::Release()\t-- FreeLibrary   ",
        "CVMixFunc::Release()\tend  ",
        "CTonvaleApp::ExitInstance -- CLayeredButton::ReleaseDefaultSkin",
        "CTonvaleApp::ExitInstance -- GdiplusShutdown",
        "CTonvaleApp::ExitInstance -- CoUninitialize",
        "CTonvaleApp::ExitInstance -- delete pLog",
    };
    EXPECT_EQ(std::vector<std::string>(begin, lines.end()), kSteps) << "the log ends with the exit";

    // The device server's objects are all released, and the monitor was asked to close.
    EXPECT_EQ(outside::VtDeviceObjects(), 0);
    RunFor(10);
    auto closes = DelvaroCloses();
    ASSERT_EQ(closes.size(), GetParam().monitor ? 1u : 0u);
    if (GetParam().monitor) {
        EXPECT_EQ(closes[0].wparam, 1u);
        EXPECT_EQ(closes[0].lparam, 1);
    }
}

const ExitCase kExits[] = {
    {"Xp", machine::OsVersion::kXp, true},
    {"Seven", machine::OsVersion::kSeven, false},
};
INSTANTIATE_TEST_SUITE_P(Windows, TonvaleExit, ::testing::ValuesIn(kExits),
                         [](const auto &info) { return std::string(info.param.name); });

TEST_F(TonvaleMachineTest, AnEarlyEndRunsTheExitToo) {
    // The second copy ends at its instance check, before any window.
    HANDLE first = StartTonvale();
    ASSERT_NE(WaitForMainWindow(kGenericTitle), nullptr);
    int held = outside::VtDeviceObjects();
    EnableDriverIniLog();
    HANDLE second = StartTonvale();
    EXPECT_EQ(RunUntilEnded(second), 0u);
    EXPECT_EQ(outside::VtDeviceObjects(), held) << "the second copy released its client";
    std::vector<std::string> lines = LogLines();
    EXPECT_NE(std::find(lines.begin(), lines.end(), "CTonvaleApp::ExitInstance -- delete pLog"), lines.end());
    EXPECT_EQ(CloseTonvale(first), 0u);
}

}  // namespace
