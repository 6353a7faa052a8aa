// Tonvale in the taskbar's notification area, as a user meets it: the icon with the product title
// as tip, its menu in the language file's texts, Restore, a double-click, Exit in its order; the
// card's removal and its unplugged auxiliary power seen from the running program.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "outside.h"
#include "tonvale_machine.h"
#include "user/host.h"

namespace {

using paneltest::kGenericTitle;
using paneltest::kTrayExitCommand;
using paneltest::kTrayRestoreCommand;
using paneltest::TonvaleMachineTest;

const UINT kTrayIconId = 485;

class TonvaleTray : public TonvaleMachineTest {
protected:
    // The running copy's icon; its window is zero when there is none.
    win32::NotifyIcon IconOf(HANDLE process) const {
        for (const win32::NotifyIcon &icon : win32::NotifyIcons()) {
            DWORD owner = 0;
            GetWindowThreadProcessId(icon.window, &owner);
            if (owner == GetProcessId(process)) return icon;
        }
        return win32::NotifyIcon{};
    }
    // A right click on the icon with the menu answered by that command (0 dismisses it); the
    // menu as it was shown.
    user::PopupMenuRecord RightClick(const win32::NotifyIcon &icon, UINT command) {
        const size_t before = user::PopupMenus().size();
        user::ScriptMenuChoices({command});
        EXPECT_TRUE(user::NotifyIconEvent(icon.window, icon.id, WM_RBUTTONUP));
        RunFor(20);
        const std::vector<user::PopupMenuRecord> menus = user::PopupMenus();
        EXPECT_EQ(menus.size(), before + 1);
        return menus.empty() ? user::PopupMenuRecord{} : menus.back();
    }
    bool InLog(const std::string &line) const {
        const std::vector<std::string> lines = LogLines();
        return std::find(lines.begin(), lines.end(), line) != lines.end();
    }
};

TEST_F(TonvaleTray, TheIconShowsTheTitleAndItsMenuRestoresTheWindowAndExits) {
    EnableDriverIniLog();
    HANDLE tonvale = StartTonvale();
    HWND main = WaitForMainWindow(kGenericTitle);
    ASSERT_NE(main, nullptr);
    EXPECT_FALSE(IsWindowVisible(main)) << "it starts in the tray";
    const win32::NotifyIcon icon = IconOf(tonvale);
    ASSERT_NE(icon.window, nullptr);
    EXPECT_EQ(icon.id, kTrayIconId);
    EXPECT_EQ(icon.tip, kGenericTitle);
    EXPECT_EQ(icon.callback_message, RegisterWindowMessageA("Tonvale tray notification"));
    EXPECT_NE(icon.icon, nullptr);
    EXPECT_NE(icon.window, main) << "the tray's own window takes the icon's messages";

    // The menu, in the language file's texts, owned by the main window; dismissed, nothing.
    user::PopupMenuRecord menu = RightClick(icon, 0);
    EXPECT_EQ(menu.owner, main);
    EXPECT_EQ(menu.items, (std::vector<std::string>{"Restore", "ASIO settings", "-", "About...", "Exit"}));
    EXPECT_FALSE(IsWindowVisible(main));

    RightClick(icon, kTrayRestoreCommand);
    EXPECT_TRUE(IsWindowVisible(main));
    // Escape hides it to the tray again; a double-click on the icon brings it back.
    PostMessageA(main, WM_COMMAND, IDCANCEL, 0);
    RunFor(20);
    EXPECT_FALSE(IsWindowVisible(main));
    ASSERT_TRUE(user::NotifyIconEvent(icon.window, icon.id, WM_LBUTTONDBLCLK));
    RunFor(20);
    EXPECT_TRUE(IsWindowVisible(main));
    // Other mouse messages do nothing.
    const size_t menus = user::PopupMenus().size();
    ASSERT_TRUE(user::NotifyIconEvent(icon.window, icon.id, WM_MOUSEMOVE));
    EXPECT_EQ(user::PopupMenus().size(), menus);

    // Exit: the window goes first, then the application's own exit; the icon is gone.
    RightClick(icon, kTrayExitCommand);
    EXPECT_EQ(RunUntilEnded(tonvale), 0u);
    const std::vector<std::string> lines = LogLines();
    auto exit = std::find(lines.begin(), lines.end(), "CTonvaleDlg::OnStExit");
    auto destroy = std::find(lines.begin(), lines.end(), "CTonvaleDlg::OnDestroy() begin");
    auto app = std::find(lines.begin(), lines.end(), "CTonvaleApp::ExitInstance -- begin");
    ASSERT_NE(exit, lines.end());
    EXPECT_LT(exit, destroy);
    EXPECT_LT(destroy, app);
    EXPECT_EQ(IconOf(tonvale).window, nullptr);
    EXPECT_EQ(Setting(kGenericTitle, "CUSTOMER", "CallTrayIconMenuExit"), "1");
}

TEST_F(TonvaleTray, ACallbackForAnotherIconIsIgnored) {
    HANDLE tonvale = StartTonvale();
    ASSERT_NE(WaitForMainWindow(kGenericTitle), nullptr);
    const win32::NotifyIcon icon = IconOf(tonvale);
    ASSERT_NE(icon.window, nullptr);
    const size_t before = user::PopupMenus().size();
    PostMessageA(icon.window, icon.callback_message, kTrayIconId + 1, WM_RBUTTONUP);
    PostMessageA(icon.window, icon.callback_message, kTrayIconId + 1, WM_LBUTTONDBLCLK);
    RunFor(20);
    EXPECT_EQ(user::PopupMenus().size(), before) << "no menu";
    EXPECT_FALSE(IsWindowVisible(WaitForMainWindow(kGenericTitle))) << "no restore";
}

TEST_F(TonvaleTray, TheMenuTextsComeFromTheLanguageFileAndAMissingKeyLeavesAnEmptyItem) {
    // The English file with another Restore text and without the Asio text.
    std::string text = ReadFile(LanguageFile("Enu"));
    auto replaceLine = [&](const std::string &key, const std::string &line) {
        const size_t at = text.find(key + "=");
        ASSERT_NE(at, std::string::npos) << key;
        const size_t end = text.find('\n', at);
        text.replace(at, end == std::string::npos ? std::string::npos : end + 1 - at, line);
    };
    replaceLine("IDS_MENU_RESTORE", "IDS_MENU_RESTORE=Open the panel\r\n");
    replaceLine("IDS_MENU_ASIO", "");
    WriteFile(LanguageFile("Enu"), text);

    HANDLE tonvale = StartTonvale();
    ASSERT_NE(WaitForMainWindow(kGenericTitle), nullptr);
    const user::PopupMenuRecord menu = RightClick(IconOf(tonvale), 0);
    EXPECT_EQ(menu.items, (std::vector<std::string>{"Open the panel", "", "-", "About...", "Exit"}));
}

TEST_F(TonvaleTray, TheRemovalOfTheCardEndsTheProgram) {
    EnableDriverIniLog();
    HANDLE tonvale = StartTonvale();
    ASSERT_NE(WaitForMainWindow(kGenericTitle), nullptr);
    ASSERT_NE(IconOf(tonvale).window, nullptr);
    RemoveCard();
    EXPECT_EQ(RunUntilEnded(tonvale), 0u);
    EXPECT_TRUE(InLog("Driver removed, orlant Q7 exit !!!!"));
    EXPECT_TRUE(InLog("CTonvaleDlg::OnStExit"));
    EXPECT_EQ(IconOf(tonvale).window, nullptr);
}

TEST_F(TonvaleTray, UnpluggedAuxiliaryPowerHidesTheWindowAndShowsOneNotice) {
    outside::SetVtAuxiliaryPower(outside::AuxiliaryPower::kPlugged);
    EnableDriverIniLog();
    HANDLE tonvale = StartTonvale();
    HWND main = WaitForMainWindow(kGenericTitle);
    ASSERT_NE(main, nullptr);
    const win32::NotifyIcon icon = IconOf(tonvale);
    RightClick(icon, kTrayRestoreCommand);
    ASSERT_TRUE(IsWindowVisible(main));

    // The driver reports the cable pulled: the window goes to the tray and the notice opens.
    outside::SetVtAuxiliaryPower(outside::AuxiliaryPower::kUnplugged);
    HWND notice = WaitForWindow("#32770", "VT_MessageDlg_Wnd_Title", 1000);
    ASSERT_NE(notice, nullptr);
    EXPECT_FALSE(IsWindowVisible(main));
    // Restore while it is unplugged brings the open notice forward instead of the window.
    RightClick(icon, kTrayRestoreCommand);
    RunFor(20);
    EXPECT_FALSE(IsWindowVisible(main));
    EXPECT_TRUE(InLog("found wnd (VT_MessageDlg_Wnd_Title)"));
    EXPECT_EQ(GetForegroundWindow(), notice);
    // The power timer keeps finding it unplugged: still one notice.
    RunFor(4100);
    int notices = 0;
    for (HWND w = FindWindowExA(NULL, NULL, "#32770", "VT_MessageDlg_Wnd_Title"); w;
         w = FindWindowExA(NULL, w, "#32770", "VT_MessageDlg_Wnd_Title"))
        ++notices;
    EXPECT_EQ(notices, 1);
    outside::SetVtAuxiliaryPower(outside::AuxiliaryPower::kNoConnector);
}

}  // namespace
