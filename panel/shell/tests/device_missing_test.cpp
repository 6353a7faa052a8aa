// Tonvale without the device server: the missing-driver message shows once, as a box on the
// desktop, titled before the board is known; the program ends when it is dismissed.
#include <gtest/gtest.h>

#include <string>

#include "tonvale_machine.h"
#include "user/host.h"

namespace {

using paneltest::kGenericTitle;
using paneltest::kUserAppData;
using paneltest::MachineOptions;
using paneltest::TonvaleMachineTest;

class TonvaleWithoutServer : public TonvaleMachineTest {
protected:
    MachineOptions Options() const override {
        MachineOptions options;
        options.board = "B";  // its own title would be "Brenta Q7R Audio Center"
        options.device_server = false;
        return options;
    }
    void SetUp() override {
        TonvaleMachineTest::SetUp();
        user::ShowMessageBoxWindows(true);
    }
    HWND BoxButton(HWND box) { return FindWindowExA(box, NULL, "Button", "OK"); }
};

TEST_F(TonvaleWithoutServer, TheMessageShowsOnceAndTheProgramEndsWhenItIsDismissed) {
    HANDLE first = StartTonvale();
    HWND box = WaitForWindow("#32770", kGenericTitle.c_str(), 5000);
    ASSERT_NE(box, nullptr);
    ASSERT_TRUE(IsWindowVisible(box));

    // On the desktop: the box's face inside its rectangle, the desktop around it.
    RECT r;
    GetWindowRect(box, &r);
    user::Screenshot desktop = user::CaptureDesktop();
    desktop.SavePng(::testing::TempDir() + "tonvale_device_missing.png");
    COLORREF face = GetSysColor(COLOR_BTNFACE);
    COLORREF background = desktop.Pixel(5, 5);
    EXPECT_EQ(desktop.Pixel(r.left + 6, r.bottom - 6), face);
    EXPECT_EQ(desktop.Pixel((r.left + r.right) / 2, r.bottom - 4), face);
    EXPECT_EQ(desktop.Pixel(r.left - 3, (r.top + r.bottom) / 2), background);
    EXPECT_EQ(desktop.Pixel(r.right + 3, (r.top + r.bottom) / 2), background);
    EXPECT_NE(desktop.Pixel((r.left + r.right) / 2, r.top + 8), background) << "the caption bar";

    // A second copy started meanwhile shows nothing and ends.
    HANDLE second = StartTonvale();
    EXPECT_EQ(RunUntilEnded(second), 0u);
    int boxes = 0;
    for (HWND h = FindWindowExA(NULL, NULL, "#32770", NULL); h; h = FindWindowExA(NULL, h, "#32770", NULL)) ++boxes;
    EXPECT_EQ(boxes, 1);
    EXPECT_TRUE(user::MessageBoxes().empty()) << "the first box is still up";

    // The user dismisses it.
    HWND ok = BoxButton(box);
    ASSERT_NE(ok, nullptr);
    user::Click(ok, 5, 5);
    EXPECT_EQ(RunUntilEnded(first), 0u);
    auto shown = user::MessageBoxes();
    ASSERT_EQ(shown.size(), 1u);
    EXPECT_EQ(shown[0].caption, kGenericTitle);
    EXPECT_EQ(shown[0].type & MB_ICONMASK, UINT(MB_ICONEXCLAMATION));
    EXPECT_EQ(shown[0].owner, nullptr);
    EXPECT_EQ(shown[0].process_id, GetProcessId(first));

    // The folders were resolved for the unknown board, and no other.
    EXPECT_TRUE(FileExists(DataFolder(kGenericTitle) + "Tonvale.dll"));
    EXPECT_FALSE(FileExists(DataFolder("Brenta Q7R Audio Center")));
}

TEST_F(TonvaleWithoutServer, TheSharedDriverIniNamesTheProduct) {
    WriteFile("C:\\Windows\\system\\vtlKesso.ini", "[PRODUCT]\r\nNAME=Brenta Studio\r\n");
    HANDLE tonvale = StartTonvale();
    HWND box = WaitForWindow("#32770", "Brenta Studio", 5000);
    ASSERT_NE(box, nullptr);
    user::Click(BoxButton(box), 5, 5);
    EXPECT_EQ(RunUntilEnded(tonvale), 0u);
    ASSERT_EQ(user::MessageBoxes().size(), 1u);
    EXPECT_EQ(user::MessageBoxes()[0].caption, "Brenta Studio");
}

TEST_F(TonvaleWithoutServer, UninstallShowsTheMessageAndCleansNothing) {
    const std::string kept = kUserAppData + "ORLANT\\Brenta Q7R Audio Center\\Tonvale.dll";
    WriteFile(kept, "[CUSTOMER]\r\nAPP_MODE=1\r\n");
    HANDLE tonvale = StartTonvale("-uninstall");
    HWND box = WaitForWindow("#32770", kGenericTitle.c_str(), 5000);
    ASSERT_NE(box, nullptr);
    user::Click(BoxButton(box), 5, 5);
    EXPECT_EQ(RunUntilEnded(tonvale), 0u);
    EXPECT_EQ(ReadFile(kept), "[CUSTOMER]\r\nAPP_MODE=1\r\n");
    EXPECT_TRUE(FileExists(DataFolder(kGenericTitle) + "Tonvale.dll"));
}

}  // namespace
