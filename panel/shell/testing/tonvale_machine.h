// The control panel installed on the machine with the card: the program Tonvale (its image, one
// instance per process) in its folder with its language files and its skin, the mixer monitor
// stand-in beside it, and what tests do with them: start copies with arguments, find their
// windows, read their settings and log, and end them at the end of the test.
#pragma once
#include <windows.h>

#include <string>
#include <vector>

#include "card_machine.h"
#include "delvaro_stand_in.h"

namespace paneltest {

// The program folder has blanks, as an installed one does.
inline const std::string kProgramFolder = "C:\\Program Files\\Vantrel\\Brenta Audio\\";
inline const std::string kTonvalePath = kProgramFolder + "Tonvale.exe";
inline const std::string kDelvaroPath = kProgramFolder + "Delvaro.exe";
inline const std::string kUserAppData = "C:\\Users\\User\\AppData\\Roaming\\";
inline const std::string kLogFile = "C:\\Users\\User\\AppData\\Local\\Temp\\BrentaKesso.log.txt";
inline const std::string kGenericTitle = "Brenta Kesso Center";
// The tray menu's commands.
const UINT kTrayRestoreCommand = 32887;
const UINT kTrayExitCommand = 32888;

class TonvaleMachineTest : public CardMachineTest {
protected:
    void SetUp() override;
    // Ends the copies still running by closing their windows, then the machine.
    void TearDown() override;

    // Starts Tonvale as the shell does (its quoted path, then the arguments); the process handle,
    // which the fixture closes.
    HANDLE StartTonvale(const std::string &arguments = "");
    // Runs until the copy has ended; its exit code, STILL_ACTIVE when it did not end in time.
    DWORD RunUntilEnded(HANDLE process, DWORD ms = 10000);
    // The main window of a running copy (class "#32770", the product title).
    HWND WaitForMainWindow(const std::string &title, DWORD ms = 10000);
    // Ends the copy as a user does: Exit from its tray icon's menu, or, before it has an icon,
    // WM_CLOSE to its windows; runs until it has ended; its exit code.
    DWORD CloseTonvale(HANDLE process);

    // The per-user data folder of a product title, and a key of its settings file (the default
    // when missing).
    static std::string DataFolder(const std::string &title);
    std::string Setting(const std::string &title, const char *section, const char *key,
                        const char *missing = "<missing>");
    // The log's lines, without their time prefixes.
    std::vector<std::string> LogLines() const;

    // The language files of the program (assets/language) into its folder, as the installer puts
    // them; SetUp does it.
    void InstallLanguageFiles();
    // The Windows path of a language file in the program folder ("Enu": "...\TonvaleResEnu.dll").
    static std::string LanguageFile(const std::string &code);

private:
    std::vector<HANDLE> started_;
};

}  // namespace paneltest
