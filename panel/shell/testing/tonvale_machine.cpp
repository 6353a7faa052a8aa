#include "tonvale_machine.h"

#include <filesystem>
#include <sstream>

#include "app_mode_install.h"
#include "skin_install.h"
#include "user/host.h"

namespace paneltest {
namespace {

struct WindowsOf {
    DWORD process;
    std::vector<HWND> windows;
};

BOOL CALLBACK CollectWindow(HWND hwnd, LPARAM context) {
    auto *of = reinterpret_cast<WindowsOf *>(context);
    DWORD process = 0;
    GetWindowThreadProcessId(hwnd, &process);
    if (process == of->process) of->windows.push_back(hwnd);
    return TRUE;
}

}  // namespace

void TonvaleMachineTest::SetUp() {
    CardMachineTest::SetUp();
    if (HasFatalFailure()) return;
    // The control panel is a 32-bit program.
    ASSERT_TRUE(win32::InstallProgramImage(kTonvalePath, TONVALE_IMAGE, true)) << TONVALE_IMAGE;
    InstallLanguageFiles();
    // The mixer monitor is a 32-bit program too.
    ASSERT_TRUE(win32::InstallProgramImage(kDelvaroPath, DELVARO_IMAGE, true)) << DELVARO_IMAGE;
    ASSERT_TRUE(InstallSkin(Host(kProgramFolder + "Skin")));
    ASSERT_TRUE(InstallAppModePresets(Host(kProgramFolder + "AppMode")));
    ASSERT_TRUE(InstallGameAudioDemo(Host(kProgramFolder + "Vorn30")));
}

void TonvaleMachineTest::InstallLanguageFiles() {
    std::error_code ec;
    for (const auto &entry : std::filesystem::directory_iterator(TONVALE_LANGUAGE_FILES, ec)) {
        const std::string name = entry.path().filename().string();
        if (name.rfind("TonvaleRes", 0) != 0) continue;
        auto to = Host(kProgramFolder + name);
        std::filesystem::create_directories(to.parent_path());
        ASSERT_TRUE(std::filesystem::copy_file(entry.path(), to, std::filesystem::copy_options::overwrite_existing, ec))
            << name;
    }
    ASSERT_FALSE(ec) << ec.message();
}

std::string TonvaleMachineTest::LanguageFile(const std::string &code) {
    return kProgramFolder + "TonvaleRes" + code + ".dll";
}

void TonvaleMachineTest::TearDown() {
    for (HANDLE process : started_) {
        if (WaitForSingleObject(process, 0) != WAIT_OBJECT_0) CloseTonvale(process);
        CloseHandle(process);
    }
    started_.clear();
    CardMachineTest::TearDown();
}

HANDLE TonvaleMachineTest::StartTonvale(const std::string &arguments) {
    std::string line = "\"" + kTonvalePath + "\"" + (arguments.empty() ? "" : " " + arguments);
    STARTUPINFOA startup{};
    startup.cb = sizeof startup;
    PROCESS_INFORMATION info{};
    if (!CreateProcessA(NULL, line.data(), NULL, NULL, FALSE, 0, NULL, NULL, &startup, &info)) {
        ADD_FAILURE() << "Tonvale did not start: " << GetLastError();
        return NULL;
    }
    if (info.hThread) CloseHandle(info.hThread);
    started_.push_back(info.hProcess);
    return info.hProcess;
}

DWORD TonvaleMachineTest::RunUntilEnded(HANDLE process, DWORD ms) {
    DWORD code = STILL_ACTIVE;
    if (process && RunUntilExited(process, ms)) GetExitCodeProcess(process, &code);
    return code;
}

HWND TonvaleMachineTest::WaitForMainWindow(const std::string &title, DWORD ms) {
    return WaitForWindow("#32770", title.c_str(), ms);
}

DWORD TonvaleMachineTest::CloseTonvale(HANDLE process) {
    const DWORD id = GetProcessId(process);
    for (const win32::NotifyIcon &icon : win32::NotifyIcons()) {
        DWORD owner = 0;
        GetWindowThreadProcessId(icon.window, &owner);
        if (owner != id) continue;
        user::ScriptMenuChoices({kTrayExitCommand});
        user::NotifyIconEvent(icon.window, icon.id, WM_RBUTTONUP);
        return RunUntilEnded(process);
    }
    WindowsOf of{id, {}};
    EnumWindows(CollectWindow, LPARAM(&of));
    for (HWND hwnd : of.windows) PostMessageA(hwnd, WM_CLOSE, 0, 0);
    return RunUntilEnded(process);
}

std::vector<DWORD> TonvaleMachineTest::MonitorStarts() {
    std::vector<DWORD> processes;
    for (const win32::StartRecord &start : win32::Starts())
        if (start.process_id != 0 && start.command_line.find("Delvaro.exe") != std::string::npos)
            processes.push_back(start.process_id);
    return processes;
}

std::string TonvaleMachineTest::DataFolder(const std::string &title) { return kUserAppData + "ORLANT\\" + title + "\\"; }

std::string TonvaleMachineTest::Setting(const std::string &title, const char *section, const char *key,
                                        const char *missing) {
    char value[260] = {};
    GetPrivateProfileStringA(section, key, missing, value, sizeof value, (DataFolder(title) + "Tonvale.dll").c_str());
    return value;
}

std::vector<std::string> TonvaleMachineTest::LogLines() const {
    std::vector<std::string> lines;
    std::istringstream text(ReadFile(kLogFile));
    for (std::string line; std::getline(text, line);) {
        // "<total>:<delta>: text"
        size_t first = line.find(':');
        size_t second = first == std::string::npos ? first : line.find(": ", first + 1);
        lines.push_back(second == std::string::npos ? line : line.substr(second + 2));
    }
    return lines;
}

}  // namespace paneltest
