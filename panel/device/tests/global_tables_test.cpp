// The program's registered window messages: one identifier per name on the whole machine, so a
// message the program sends by its identifier reaches another program that registered the name.
#include <gtest/gtest.h>
#include <windows.h>

#include <atomic>
#include <set>
#include <string>

#include "card_machine.h"
#include "global_tables.h"
#include "win32/user_mode.h"

namespace {

using paneltest::CardMachineTest;
using paneltest::MachineOptions;

const char kListenerPath[] = "C:\\Program Files\\Vantrel\\Listener.exe";

std::atomic<UINT> g_listener_id{0};
std::atomic<int> g_heard{-1};

LRESULT CALLBACK ListenerProc(HWND hwnd, UINT message, WPARAM wparam, LPARAM lparam) {
    if (message != 0 && message == g_listener_id.load()) {
        g_heard = int(wparam);
        return 1;
    }
    if (message == WM_CLOSE) PostQuitMessage(0);
    return DefWindowProcA(hwnd, message, wparam, lparam);
}

// Another program of the machine: it registers the message by name, spelled in its own case.
int ListenerMain(HINSTANCE, LPSTR, int) {
    g_listener_id = RegisterWindowMessageA("vantrel usb dh message");
    WNDCLASSA wc{};
    wc.lpfnWndProc = ListenerProc;
    wc.lpszClassName = "Listener";
    RegisterClassA(&wc);
    CreateWindowExA(0, "Listener", "Listener", WS_POPUP, 0, 0, 20, 20, NULL, NULL, NULL, NULL);
    MSG msg;
    while (GetMessageA(&msg, NULL, 0, 0) > 0) DispatchMessageA(&msg);
    return 0;
}

class GlobalTablesTest : public CardMachineTest {
protected:
    MachineOptions Options() const override {
        MachineOptions options;
        options.card = false;
        return options;
    }
};

TEST_F(GlobalTablesTest, EachRegisteredMessageHasOneIdentifierAcrossTheMachinesProcesses) {
    const struct {
        const char *name;
        UINT id;
    } kMessages[] = {
        {"VT App Monitor Main Wnd", g_uAppMonitorMainWndMessage},
        {"Vantrel HiFi Message", g_uHiFiMessage},
        {"Vantrel HiFi Led Message", g_uHiFiLedMessage},
        {"Vantrel USB DH Message", g_uUsbDhMessage},
        {"Vantrel USB DH Message to ui", g_uUsbDhToUiMessage},
    };
    std::set<UINT> ids;
    for (const auto &m : kMessages) {
        EXPECT_GE(m.id, 0xC000u) << m.name << ": a registered message's range";
        ids.insert(m.id);
    }
    EXPECT_EQ(ids.size(), std::size(kMessages)) << "one identifier per name";
    {
        win32::ProcessContext other("C:\\Program Files\\Other\\other.exe");
        for (const auto &m : kMessages) EXPECT_EQ(RegisterWindowMessageA(m.name), m.id) << m.name;
    }

    // A program that registered the name hears the program's broadcast.
    g_listener_id = 0;
    g_heard = -1;
    win32::RegisterProgram(kListenerPath, ListenerMain);
    STARTUPINFOA si{};
    si.cb = sizeof si;
    PROCESS_INFORMATION pi{};
    std::string line = std::string("\"") + kListenerPath + "\"";
    ASSERT_TRUE(CreateProcessA(NULL, line.data(), NULL, NULL, FALSE, 0, NULL, NULL, &si, &pi));
    HWND listener = WaitForWindow("Listener", "Listener", 1000);
    ASSERT_NE(listener, nullptr);
    EXPECT_EQ(g_listener_id.load(), g_uUsbDhMessage);
    SendMessageA(HWND_BROADCAST, g_uUsbDhMessage, 1, 0);
    EXPECT_EQ(g_heard.load(), 1);
    PostMessageA(listener, WM_CLOSE, 0, 0);
    EXPECT_TRUE(RunUntilExited(pi.hProcess, 1000));
    CloseHandle(pi.hProcess);
    if (pi.hThread) CloseHandle(pi.hThread);
}

}  // namespace
