// "-uninstall": the running copy is asked to close and waited for, the card's voice-chat list and
// the product's per-user files of every profile go, and nothing outside the profiles is touched.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tonvale_machine.h"
#include "user/host.h"

namespace {

using paneltest::kGenericTitle;
using paneltest::TonvaleMachineTest;

const std::string kProfiles = "C:\\Users\\";
const std::string kProduct = "\\AppData\\Roaming\\ORLANT\\Brenta Kesso Center\\";

class TonvaleUninstall : public TonvaleMachineTest {
protected:
    void Plant(const std::string &profile, const std::string &relative) {
        WriteFile(kProfiles + profile + relative, "kept?");
    }
    // Runs "-uninstall" to its end.
    void Uninstall() {
        HANDLE tonvale = StartTonvale("-uninstall");
        EXPECT_EQ(RunUntilEnded(tonvale), 0u);
    }
};

TEST_F(TonvaleUninstall, DeletesTheProductsFilesOfEveryProfileButTheBuiltInOnes) {
    Plant("User", kProduct + "PARAMS_ORLANT.DAT");
    Plant("User", kProduct + "Presets\\mine.dat");
    Plant("User", "\\AppData\\Roaming\\ORLANT\\Another Product\\a.ini");
    Plant("Other", kProduct + "Tonvale.dll");
    Plant("All Users", kProduct + "shared.dat");
    Plant("Default User", kProduct + "template.dat");
    Plant("Other", "\\Documents\\letter.txt");
    Uninstall();

    // The current user's folder keeps only its sub folder; the maker's folder its other product.
    EXPECT_EQ(FolderEntries(kProfiles + "User" + kProduct), std::vector<std::string>{"Presets"});
    EXPECT_TRUE(FileExists(kProfiles + "User" + kProduct + "Presets\\mine.dat"));
    EXPECT_TRUE(FileExists(kProfiles + "User\\AppData\\Roaming\\ORLANT\\Another Product\\a.ini"));
    // Another profile's product folder and its then empty maker's folder go.
    EXPECT_FALSE(FileExists(kProfiles + "Other\\AppData\\Roaming\\ORLANT"));
    EXPECT_TRUE(FileExists(kProfiles + "Other\\Documents\\letter.txt"));
    // The built-in profiles are left alone.
    EXPECT_TRUE(FileExists(kProfiles + "All Users" + kProduct + "shared.dat"));
    EXPECT_TRUE(FileExists(kProfiles + "Default User" + kProduct + "template.dat"));
}

TEST_F(TonvaleUninstall, WithTheDataFolderOutsideTheProfilesOnlyTheProfilesAreWalked) {
    HKEY key;
    ASSERT_EQ(RegOpenKeyExA(HKEY_CURRENT_USER, "Software\\Microsoft\\Windows\\CurrentVersion\\Explorer\\Shell Folders",
                            0, KEY_WRITE, &key),
              ERROR_SUCCESS);
    const char kElsewhere[] = "C:\\Data\\Roaming";
    RegSetValueExA(key, "AppData", 0, REG_SZ, reinterpret_cast<const BYTE *>(kElsewhere), sizeof kElsewhere);
    RegCloseKey(key);
    // Where a walk from the data folder's own path ("C:\Data\") would reach.
    const std::string outside = "C:\\Data\\Keep" + kProduct + "precious.txt";
    WriteFile(outside, "precious");
    Plant("Other", kProduct + "Tonvale.dll");
    Uninstall();

    EXPECT_EQ(ReadFile(outside), "precious");
    EXPECT_FALSE(FileExists(kProfiles + "Other\\AppData\\Roaming\\ORLANT"));
    EXPECT_TRUE(FileExists("C:\\Data\\Roaming\\ORLANT\\Brenta Kesso Center\\Tonvale.dll"))
        << "the data folder is no profile's";
}

TEST_F(TonvaleUninstall, WithoutTheSystemsProfileListNothingIsDeleted) {
    HKEY key;
    ASSERT_EQ(RegOpenKeyExA(HKEY_LOCAL_MACHINE, "SOFTWARE\\Microsoft\\Windows NT\\CurrentVersion\\ProfileList", 0,
                            KEY_WRITE, &key),
              ERROR_SUCCESS);
    ASSERT_EQ(RegDeleteValueA(key, "ProfilesDirectory"), ERROR_SUCCESS);
    RegCloseKey(key);
    Plant("Other", kProduct + "Tonvale.dll");
    Uninstall();
    EXPECT_TRUE(FileExists(kProfiles + "Other" + kProduct + "Tonvale.dll"));
    EXPECT_TRUE(FileExists(DataFolder(kGenericTitle) + "Tonvale.dll"));
}

TEST_F(TonvaleUninstall, RemovesTheCardsVoiceChatListOnly) {
    const std::string mine = "Software\\Kelpra\\Tarquel\\" + HardwareId().substr(4);
    const std::string other = "Software\\Kelpra\\Tarquel\\VEN_1102&DEV_0011&SUBSYS_00000000";
    for (const std::string &path : {mine, other}) {
        HKEY key;
        ASSERT_EQ(RegCreateKeyExA(HKEY_CURRENT_USER, path.c_str(), 0, NULL, 0, KEY_WRITE, NULL, &key, NULL),
                  ERROR_SUCCESS);
        const char program[] = "C:\\Chat\\chat.exe";
        RegSetValueExA(key, "VOIPList1", 0, REG_SZ, reinterpret_cast<const BYTE *>(program), sizeof program);
        RegCloseKey(key);
    }
    Uninstall();
    HKEY key;
    EXPECT_NE(RegOpenKeyExA(HKEY_CURRENT_USER, mine.c_str(), 0, KEY_READ, &key), ERROR_SUCCESS);
    ASSERT_EQ(RegOpenKeyExA(HKEY_CURRENT_USER, other.c_str(), 0, KEY_READ, &key), ERROR_SUCCESS);
    RegCloseKey(key);
}

// ---- The running copy ----------------------------------------------------------------------------

const char kRunningCopy[] = "C:\\Program Files\\Vantrel\\Brenta Audio\\Running.exe";
const UINT kTrayExit = 32900;

// A running copy's main window that ends its program on the tray's exit command, or one that never
// answers it.
struct RunningCopyProgram {
    static bool &ObeysExit() {
        static bool obeys;
        return obeys;
    }
    static std::vector<WPARAM> &Commands() {
        static std::vector<WPARAM> commands;
        return commands;
    }
    static INT_PTR CALLBACK Proc(HWND hwnd, UINT message, WPARAM wparam, LPARAM) {
        if (message != WM_COMMAND) return FALSE;
        Commands().push_back(wparam);
        if (wparam == kTrayExit && ObeysExit()) {
            DestroyWindow(hwnd);
            PostQuitMessage(0);
        }
        return TRUE;
    }
    static int Main(HINSTANCE, LPSTR, int) {
        HWND window = CreateWindowExA(0, "#32770", kGenericTitle.c_str(), WS_POPUP, 0, 0, 300, 200, NULL, NULL, NULL,
                                      NULL);
        SetWindowLongPtrA(window, DWLP_DLGPROC, LONG_PTR(&Proc));
        MSG msg;
        while (GetMessageA(&msg, NULL, 0, 0) > 0) DispatchMessageA(&msg);
        return 0;
    }
};

struct CloseCase {
    const char *name;
    bool obeys;
    bool failure_box;
};

class TonvaleUninstallClosing : public TonvaleUninstall, public ::testing::WithParamInterface<CloseCase> {};

TEST_P(TonvaleUninstallClosing, AsksTheRunningCopyToExitAndWaitsTwoSecondsForIt) {
    RunningCopyProgram::ObeysExit() = GetParam().obeys;
    RunningCopyProgram::Commands().clear();
    win32::RegisterProgram(kRunningCopy, RunningCopyProgram::Main);
    STARTUPINFOA startup{};
    startup.cb = sizeof startup;
    PROCESS_INFORMATION running{};
    std::string line = std::string("\"") + kRunningCopy + "\"";
    ASSERT_TRUE(CreateProcessA(NULL, line.data(), NULL, NULL, FALSE, 0, NULL, NULL, &startup, &running));
    ASSERT_NE(WaitForWindow("#32770", kGenericTitle.c_str(), 1000), nullptr);
    Plant("Other", kProduct + "Tonvale.dll");

    uint64_t before = NowMs();
    Uninstall();
    uint64_t waited = NowMs() - before;
    if (GetParam().obeys) {
        EXPECT_LT(waited, 2000u);
    } else {
        EXPECT_GE(waited, 2000u);
    }
    EXPECT_EQ(RunningCopyProgram::Commands(), std::vector<WPARAM>{kTrayExit});
    EXPECT_EQ(WaitForSingleObject(running.hProcess, 0) == WAIT_OBJECT_0, GetParam().obeys);
    auto boxes = user::MessageBoxes();
    if (GetParam().failure_box) {
        ASSERT_EQ(boxes.size(), 1u);
        EXPECT_EQ(boxes[0].text, "Failed to close Tonvale.exe!");
        EXPECT_EQ(boxes[0].caption, kGenericTitle);
        EXPECT_EQ(boxes[0].type, UINT(MB_OK));
    } else {
        EXPECT_TRUE(boxes.empty());
    }
    // The clean-up goes on either way.
    EXPECT_FALSE(FileExists(kProfiles + "Other\\AppData\\Roaming\\ORLANT"));

    TerminateProcess(running.hProcess, 0);
    RunUntilExited(running.hProcess, 1000);
    CloseHandle(running.hProcess);
    if (running.hThread) CloseHandle(running.hThread);
}

const CloseCase kCloseCases[] = {
    {"CopyExits", true, false},
    {"CopyStays", false, true},
};
INSTANTIATE_TEST_SUITE_P(RunningCopy, TonvaleUninstallClosing, ::testing::ValuesIn(kCloseCases),
                         [](const auto &info) { return std::string(info.param.name); });

}  // namespace
