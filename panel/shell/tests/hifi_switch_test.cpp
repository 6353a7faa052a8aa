// The "HiFiMode" switch: a copy of the program started with it toggles the Hi-Fi application mode
// in a process of its own and ends, whether or not another copy runs.
#include <gtest/gtest.h>
#include <objbase.h>

#include <memory>

#include "driver_instance2.h"
#include "program_state.h"
#include "tonvale_machine.h"
#include "user/host.h"

namespace paneltest {
namespace {

class HifiSwitch : public TonvaleMachineTest, public ::testing::WithParamInterface<machine::OsVersion> {
protected:
    MachineOptions Options() const override {
        MachineOptions options;
        options.os = GetParam();
        return options;
    }
    void SetUp() override {
        TonvaleMachineTest::SetUp();
        if (HasFatalFailure()) return;
        // The test's own client of the driver, in a process of its own.
        probe_ = std::make_unique<win32::ProcessContext>("C:\\Tools\\probe.exe");
        CoInitialize(NULL);
        ASSERT_NE(Driver()->CheckConnection(), nullptr);
        // Another program hears the LED message as a top-level window does.
        WNDCLASSA cls{};
        cls.lpfnWndProc = [](HWND h, UINT m, WPARAM w, LPARAM l) -> LRESULT {
            if (m == ::RegisterWindowMessageA("Vantrel HiFi Led Message")) g_led.push_back(int(w));
            return DefWindowProcA(h, m, w, l);
        };
        cls.lpszClassName = "LedListener";
        RegisterClassA(&cls);
        listener_ = CreateWindowExA(0, "LedListener", "LED", WS_POPUP, 0, 0, 1, 1, NULL, NULL, NULL, NULL);
        g_led.clear();
    }
    void TearDown() override {
        if (listener_) DestroyWindow(listener_);
        ResetProgramStateForNewProcess();
        CoUninitialize();
        probe_.reset();
        TonvaleMachineTest::TearDown();
    }
    static CDriverInstance2 *Driver() { return CDriverInstance2::GetInstance(); }
    void RunSwitch() {
        HANDLE tonvale = StartTonvale("HiFiMode");
        EXPECT_EQ(RunUntilEnded(tonvale), 0u);
        user::RunUntilIdle();
    }
    std::vector<int> Bands() {
        int bands[10] = {};
        EXPECT_TRUE(Driver()->VTSUP_W_GetEqBandData(bands));
        return std::vector<int>(bands, bands + 10);
    }
    int EqEnable() {
        int on = -1;
        EXPECT_TRUE(Driver()->VTSUP_W_GetEqEnable(&on));
        return on;
    }
    std::string UserFile() const { return DataFolder(kGenericTitle) + "PARAMS_ORLANT.DAT"; }

    static inline std::vector<int> g_led;
    std::unique_ptr<win32::ProcessContext> probe_;
    HWND listener_ = nullptr;
};

TEST_P(HifiSwitch, OnSavesTheUsersSettingsAndAppliesHifiOffRestoresThemInAFreshProcess) {
    const bool xp = GetParam() == machine::OsVersion::kXp;
    WriteFile(DataFolder(kGenericTitle) + "Tonvale.dll", "[CUSTOMER]\r\nAPP_MODE=2\r\n");
    int boosted[10] = {};
    boosted[5] = 12 * 65536;
    ASSERT_TRUE(Driver()->VTSUP_W_SetEqEnable(1));
    ASSERT_TRUE(Driver()->VTSUP_W_SetEqBandData(boosted));
    const std::vector<int> user = Bands();

    // On: the user's settings to their file, then "AppMode\Hifi.dat" (everything off).
    RunSwitch();
    EXPECT_EQ(Setting(kGenericTitle, "CUSTOMER", "APP_MODE"), "3");
    EXPECT_TRUE(FileExists(UserFile()));
    EXPECT_EQ(EqEnable(), 0);
    EXPECT_EQ(Bands(), std::vector<int>(10, 0));
    EXPECT_EQ(g_led, xp ? std::vector<int>{1} : std::vector<int>{}) << "the LED message only before Vista";

    // Off, in a new process: the mode it replaced is not known there (-1), the user's file is
    // loaded back.
    RunSwitch();
    EXPECT_EQ(Setting(kGenericTitle, "CUSTOMER", "APP_MODE"), "-1");
    EXPECT_EQ(EqEnable(), 1);
    EXPECT_EQ(Bands(), user);
    EXPECT_EQ(g_led, xp ? (std::vector<int>{1, 0}) : std::vector<int>{});
    EXPECT_EQ(FindWindowA("#32770", kGenericTitle.c_str()), nullptr) << "no window in either run";
}

INSTANTIATE_TEST_SUITE_P(Versions, HifiSwitch, ::testing::Values(machine::OsVersion::kXp, machine::OsVersion::kSeven),
                         [](const auto &info) { return info.param == machine::OsVersion::kXp ? "Xp" : "Seven"; });

}  // namespace
}  // namespace paneltest
