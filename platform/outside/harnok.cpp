// The outside hook monitor "Harnok": a program in the Windows "system" folder that shows it runs
// by a hidden window titled "Harnok" and ends when that window is closed. It records each start
// with the command line it was given.
#include <mutex>

#include "machine/machine_root.h"
#include "outside.h"
#include "win32/user_mode.h"

namespace outside {
namespace {

std::mutex g_lock;
std::vector<HarnokStart> g_starts;

LRESULT CALLBACK HarnokProc(HWND hwnd, UINT message, WPARAM wparam, LPARAM lparam) {
    if (message == WM_DESTROY) {
        PostQuitMessage(0);
        return 0;
    }
    return DefWindowProcA(hwnd, message, wparam, lparam);
}

int HarnokMain(HINSTANCE instance, LPSTR command_line, int) {
    {
        std::lock_guard<std::mutex> guard(g_lock);
        g_starts.push_back({GetCurrentProcessId(), GetCommandLineA(), command_line ? command_line : ""});
    }
    WNDCLASSA cls{};
    cls.lpfnWndProc = HarnokProc;
    cls.hInstance = instance;
    cls.lpszClassName = "HarnokMonitor";
    RegisterClassA(&cls);
    if (!CreateWindowExA(0, "HarnokMonitor", "Harnok", WS_POPUP, 0, 0, 10, 10, NULL, NULL, instance, NULL)) return 1;
    MSG msg;
    while (GetMessageA(&msg, NULL, 0, 0) > 0) DispatchMessageA(&msg);
    return 0;
}

}  // namespace

std::string HarnokPath() {
    std::u16string windows = machine::MachineRoot::Current()->WindowsDir();
    return std::string(windows.begin(), windows.end()) + "\\system\\Harnok.exe";
}

void InstallHarnok() {
    {
        std::lock_guard<std::mutex> guard(g_lock);
        g_starts.clear();
    }
    win32::RegisterProgram(HarnokPath(), HarnokMain);
}

std::vector<HarnokStart> HarnokStarts() {
    std::lock_guard<std::mutex> guard(g_lock);
    return g_starts;
}

}  // namespace outside
