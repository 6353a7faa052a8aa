#include "delvaro_stand_in.h"

#include <mutex>

#include "win32/user_mode.h"

namespace paneltest {
namespace {

std::mutex g_lock;
std::vector<DelvaroStart> g_starts;
std::vector<DelvaroClose> g_closes;

INT_PTR CALLBACK MonitorProc(HWND hwnd, UINT message, WPARAM wparam, LPARAM lparam) {
    if (message != WM_CLOSE) return FALSE;
    {
        std::lock_guard<std::mutex> guard(g_lock);
        g_closes.push_back({GetCurrentProcessId(), wparam, lparam});
    }
    DestroyWindow(hwnd);
    PostQuitMessage(0);
    return TRUE;
}

int DelvaroMain(HINSTANCE, LPSTR, int) {
    HANDLE mutex = CreateMutexA(NULL, FALSE, "Q7_DELVARO");
    bool first = GetLastError() != ERROR_ALREADY_EXISTS;
    {
        std::lock_guard<std::mutex> guard(g_lock);
        g_starts.push_back({GetCurrentProcessId(), first});
    }
    if (!first) {
        CloseHandle(mutex);
        return 1;
    }
    HWND window = CreateWindowExA(0, "#32770", "Delvaro", WS_POPUP, 0, 0, 120, 80, NULL, NULL, NULL, NULL);
    SetWindowLongPtrA(window, DWLP_DLGPROC, LONG_PTR(&MonitorProc));
    MSG msg;
    while (GetMessageA(&msg, NULL, 0, 0) > 0) {
        TranslateMessage(&msg);
        DispatchMessageA(&msg);
    }
    CloseHandle(mutex);
    return 0;
}

}  // namespace

void InstallDelvaroStandIn(const std::string &windows_path) {
    {
        std::lock_guard<std::mutex> guard(g_lock);
        g_starts.clear();
        g_closes.clear();
    }
    win32::RegisterProgram(windows_path, DelvaroMain);
}

std::vector<DelvaroStart> DelvaroStarts() {
    std::lock_guard<std::mutex> guard(g_lock);
    return g_starts;
}

std::vector<DelvaroClose> DelvaroCloses() {
    std::lock_guard<std::mutex> guard(g_lock);
    return g_closes;
}

}  // namespace paneltest
