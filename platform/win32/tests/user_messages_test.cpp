#include <atomic>
#include <cstring>
#include <string>

#include "user_fixture.h"

namespace {

using UserMessagesTest = UserTest;

uint64_t NowMs() { return machine::Scheduler::Current().Now() / machine::kMillisecond; }

std::atomic<int> g_timer_proc_calls{0};
void CALLBACK CountTimer(HWND, UINT, UINT_PTR, DWORD) { ++g_timer_proc_calls; }

TEST_F(UserMessagesTest, TimersFireAtTheirPeriodOfVirtualTime) {
    HWND hwnd = TopWindow(0, 0, 50, 50);
    uint64_t start = NowMs();
    ASSERT_EQ(SetTimer(hwnd, 2008, 200, nullptr), 2008u);
    g_timer_proc_calls = 0;
    UINT_PTR thread_timer = SetTimer(nullptr, 0, 100, CountTimer);
    ASSERT_NE(thread_timer, 0u);

    user::RunFor(1000 * machine::kMillisecond);
    auto ticks = Messages(hwnd, WM_TIMER);
    ASSERT_EQ(ticks.size(), 5u);
    for (size_t i = 0; i < ticks.size(); ++i) {
        EXPECT_EQ(ticks[i].wparam, 2008u);
        EXPECT_EQ(ticks[i].at_ms - start, 200 * (i + 1));
    }
    EXPECT_EQ(g_timer_proc_calls.load(), 10);

    // Setting the same id again restarts it; killing it stops it.
    user::RunFor(50 * machine::kMillisecond);
    SetTimer(hwnd, 2008, 500, nullptr);
    user::RunFor(600 * machine::kMillisecond);
    ticks = Messages(hwnd, WM_TIMER);
    ASSERT_EQ(ticks.size(), 6u);
    EXPECT_EQ(ticks.back().at_ms - start, 1550u);
    EXPECT_TRUE(KillTimer(hwnd, 2008));
    EXPECT_TRUE(KillTimer(nullptr, thread_timer));
    EXPECT_FALSE(KillTimer(hwnd, 2008));
    user::RunFor(2000 * machine::kMillisecond);
    EXPECT_EQ(Messages(hwnd, WM_TIMER).size(), 6u);
    EXPECT_EQ(g_timer_proc_calls.load(), 16);
}

// A second program: a top-level window of its own class whose procedure records what it gets,
// and a message loop until WM_QUIT.
struct Peer {
    static inline std::atomic<UINT> got{0};
    static inline std::atomic<WPARAM> got_wparam{0};
    static inline std::atomic<DWORD> handler_thread{0};
    static inline std::string copied;
    static inline std::atomic<bool> copy_was_moved{false};
    static inline const void *sender_block = nullptr;

    static LRESULT CALLBACK Proc(HWND hwnd, UINT message, WPARAM wparam, LPARAM lparam) {
        static UINT registered = RegisterWindowMessageA("WM_LUMAR_ZOVOVOVUDA");
        if (message == registered) {
            got = message;
            got_wparam = wparam;
            return 0;
        }
        switch (message) {
        case WM_COPYDATA: {
            auto *cds = reinterpret_cast<const COPYDATASTRUCT *>(lparam);
            copied.assign(static_cast<const char *>(cds->lpData), cds->cbData);
            copy_was_moved = cds->lpData != sender_block;
            handler_thread = GetCurrentThreadId();
            return LRESULT(cds->dwData + 1);
        }
        case WM_USER + 1: handler_thread = GetCurrentThreadId(); return LRESULT(wparam * 2);
        case WM_USER + 2: Sleep(5000); return 9;  // a busy receiver
        case WM_CLOSE: DestroyWindow(hwnd); return 0;
        case WM_DESTROY: PostQuitMessage(3); return 0;
        default: return DefWindowProcA(hwnd, message, wparam, lparam);
        }
    }
    static int Main() {
        WNDCLASSA wc{};
        wc.lpfnWndProc = Proc;
        wc.lpszClassName = "PeerClass";
        RegisterClassA(&wc);
        CreateWindowExA(0, "PeerClass", "Peer", WS_POPUP, 0, 0, 10, 10, nullptr, nullptr, nullptr, nullptr);
        MSG msg;
        while (GetMessageA(&msg, nullptr, 0, 0) > 0) {
            TranslateMessage(&msg);
            DispatchMessageA(&msg);
        }
        return int(msg.wParam);
    }
};

HANDLE StartPeer() {
    win32::RegisterProgram("C:\\Program Files\\Vantrel\\Delvaro.exe", [](HINSTANCE, LPSTR, int) { return Peer::Main(); });
    PROCESS_INFORMATION pi{};
    STARTUPINFOA si{};
    si.cb = sizeof si;
    char line[] = "Delvaro.exe";
    if (!CreateProcessA(nullptr, line, nullptr, nullptr, FALSE, 0, nullptr, nullptr, &si, &pi)) return nullptr;
    CloseHandle(pi.hThread);
    user::RunUntilIdle();  // the peer creates its window and waits for messages
    return pi.hProcess;
}

TEST_F(UserMessagesTest, RegisteredBroadcastReachesTopLevelWindowsOfTwoProcesses) {
    Peer::got = 0;
    HANDLE peer = StartPeer();
    ASSERT_NE(peer, nullptr);
    HWND peer_window = FindWindowA("PeerClass", "Peer");
    ASSERT_NE(peer_window, nullptr);
    DWORD peer_pid = 0;
    GetWindowThreadProcessId(peer_window, &peer_pid);
    EXPECT_EQ(peer_pid, GetProcessId(peer));
    EXPECT_NE(peer_pid, GetCurrentProcessId());

    HWND mine = TopWindow(0, 0, 10, 10, 0, WS_POPUP);  // hidden windows get broadcasts too
    UINT id = RegisterWindowMessageA("WM_LUMAR_ZOVOVOVUDA");
    EXPECT_GE(id, 0xC000u);
    EXPECT_EQ(RegisterWindowMessageA("wm_lumar_zovovovuda"), id);
    EXPECT_NE(RegisterWindowMessageA("Another"), id);

    ASSERT_TRUE(PostMessageA(HWND_BROADCAST, id, 42, 0));
    user::RunUntilIdle();
    EXPECT_EQ(Peer::got.load(), id);
    EXPECT_EQ(Peer::got_wparam.load(), 42u);
    auto here = Messages(mine, id);
    ASSERT_EQ(here.size(), 1u);
    EXPECT_EQ(here[0].wparam, 42u);

    // Closing the peer's window ends its loop and its process.
    PostMessageA(peer_window, WM_CLOSE, 0, 0);
    ASSERT_EQ(WaitForSingleObject(peer, 5000), WAIT_OBJECT_0);
    DWORD code = 0;
    GetExitCodeProcess(peer, &code);
    EXPECT_EQ(code, 3u);
    EXPECT_EQ(FindWindowA("PeerClass", nullptr), nullptr);
    CloseHandle(peer);
}

TEST_F(UserMessagesTest, CopyDataAndSendsAcrossProcessesRunOnTheReceiversThread) {
    HANDLE peer = StartPeer();
    ASSERT_NE(peer, nullptr);
    HWND peer_window = FindWindowA("PeerClass", "Peer");
    DWORD peer_thread = GetWindowThreadProcessId(peer_window, nullptr);
    ASSERT_NE(peer_thread, GetCurrentThreadId());

    EXPECT_EQ(SendMessageA(peer_window, WM_USER + 1, 21, 0), 42);
    EXPECT_EQ(Peer::handler_thread.load(), peer_thread);

    char block[268];
    for (size_t i = 0; i < sizeof block; ++i) block[i] = char('a' + i % 26);
    COPYDATASTRUCT cds{0xC123, sizeof block, block};
    Peer::sender_block = block;
    HWND mine = TopWindow(0, 0, 10, 10);
    EXPECT_EQ(SendMessageA(peer_window, WM_COPYDATA, WPARAM(mine), LPARAM(&cds)), 0xC124);
    EXPECT_EQ(Peer::copied, std::string(block, sizeof block));
    EXPECT_TRUE(Peer::copy_was_moved.load());
    // Only a send can carry the block.
    EXPECT_FALSE(PostMessageA(peer_window, WM_COPYDATA, WPARAM(mine), LPARAM(&cds)));
    EXPECT_EQ(GetLastError(), DWORD(ERROR_MESSAGE_SYNC_ONLY));

    // A busy receiver: the timed send gives up after its second of virtual time.
    uint64_t start = NowMs();
    DWORD_PTR result = 123;
    EXPECT_EQ(SendMessageTimeoutA(peer_window, WM_USER + 2, 0, 0, SMTO_BLOCK, 1000, &result), 0);
    EXPECT_EQ(NowMs() - start, 1000u);
    EXPECT_EQ(GetLastError(), DWORD(ERROR_TIMEOUT));
    user::RunFor(5000 * machine::kMillisecond);
    // The receiver is free again and answers at once.
    EXPECT_EQ(SendMessageTimeoutA(peer_window, WM_USER + 1, 5, 0, SMTO_BLOCK, 1000, &result), 1);
    EXPECT_EQ(result, 10u);

    PostMessageA(peer_window, WM_CLOSE, 0, 0);
    EXPECT_EQ(WaitForSingleObject(peer, 5000), WAIT_OBJECT_0);
    // A send to a window whose thread is gone fails instead of waiting.
    EXPECT_EQ(SendMessageA(peer_window, WM_USER + 1, 1, 0), 0);
    CloseHandle(peer);
}

TEST_F(UserMessagesTest, SendToAnotherThreadOfTheSameProcessWaitsForItsAnswer) {
    static std::atomic<HWND> worker_window{nullptr};
    static std::atomic<DWORD> worker_id{0};
    worker_window = nullptr;
    HANDLE thread = CreateThread(
        nullptr, 0,
        [](LPVOID) -> DWORD {
            worker_id = GetCurrentThreadId();
            worker_window = CreateWindowExA(0, "Recorder", "Worker", WS_POPUP, 0, 0, 10, 10, nullptr, nullptr,
                                            nullptr, nullptr);
            MSG msg;
            while (GetMessageA(&msg, nullptr, 0, 0) > 0) DispatchMessageA(&msg);
            return 0;
        },
        nullptr, 0, nullptr);
    ASSERT_NE(thread, nullptr);
    user::RunUntilIdle();
    ASSERT_NE(worker_window.load(), nullptr);
    SendMessageA(worker_window, WM_USER + 7, 1, 2);
    auto got = Messages(worker_window, WM_USER + 7);
    ASSERT_EQ(got.size(), 1u);
    EXPECT_EQ(got[0].thread, worker_id.load());
    EXPECT_NE(got[0].thread, GetCurrentThreadId());
    // Another thread may not destroy the window; its own thread may.
    EXPECT_FALSE(DestroyWindow(worker_window));
    PostThreadMessageA(worker_id, WM_QUIT, 0, 0);
    EXPECT_EQ(WaitForSingleObject(thread, 1000), WAIT_OBJECT_0);
    CloseHandle(thread);
}

TEST_F(UserMessagesTest, MessageBoxesAreAnsweredByTheScriptAndRecorded) {
    HWND owner = TopWindow(0, 0, 10, 10);
    user::ScriptMessageBoxAnswers({IDNO});
    EXPECT_EQ(MessageBoxA(owner, "Save the settings?", "Tonvale", MB_YESNO | MB_ICONEXCLAMATION), IDNO);
    // Unscripted: the default button.
    EXPECT_EQ(MessageBoxA(owner, "Done", "Tonvale", MB_OK), IDOK);
    EXPECT_EQ(MessageBoxA(nullptr, "Retry?", nullptr, MB_RETRYCANCEL | MB_DEFBUTTON2), IDCANCEL);
    // An answer the box has no button for is a fault of the script.
    user::ScriptMessageBoxAnswers({IDYES});
    EXPECT_EQ(MessageBoxA(owner, "Stop", "Tonvale", MB_OKCANCEL), IDOK);
    EXPECT_EQ(machine::FaultLog::Current().Take().size(), 1u);

    auto boxes = user::MessageBoxes();
    ASSERT_EQ(boxes.size(), 4u);
    EXPECT_EQ(boxes[0].owner, owner);
    EXPECT_EQ(boxes[0].text, "Save the settings?");
    EXPECT_EQ(boxes[0].caption, "Tonvale");
    EXPECT_EQ(boxes[0].type, UINT(MB_YESNO | MB_ICONEXCLAMATION));
    EXPECT_EQ(boxes[0].answer, IDNO);
    EXPECT_EQ(boxes[0].process_id, GetCurrentProcessId());
    EXPECT_EQ(boxes[2].caption, "Error");
}

TEST_F(UserMessagesTest, PopupMenuTakesTheScriptedChoice) {
    HWND owner = TopWindow(0, 0, 10, 10);
    HMENU menu = CreatePopupMenu();
    HMENU output = CreatePopupMenu();
    AppendMenuA(output, MF_STRING, 2810, "Analog");
    AppendMenuA(output, MF_STRING | MF_CHECKED, 2811, "Digital");
    AppendMenuA(menu, MF_STRING, 1001, "&Open");
    AppendMenuA(menu, MF_POPUP, UINT_PTR(output), "Output");
    AppendMenuA(menu, MF_SEPARATOR, 0, nullptr);
    AppendMenuA(menu, MF_STRING | MF_GRAYED, 1002, "Gray");
    AppendMenuA(menu, MF_STRING, 1003, "E&xit");
    SetMenuDefaultItem(menu, 0, TRUE);

    user::ScriptMenuChoiceByText("Exit");
    EXPECT_TRUE(TrackPopupMenu(menu, TPM_LEFTBUTTON, 500, 600, 0, owner, nullptr));
    user::RunUntilIdle();
    auto commands = Messages(owner, WM_COMMAND);
    ASSERT_EQ(commands.size(), 1u);
    EXPECT_EQ(commands[0].wparam, 1003u);

    // Returned instead of posted; from a submenu.
    user::ScriptMenuChoices({2810});
    EXPECT_EQ(TrackPopupMenu(menu, TPM_RETURNCMD, 0, 0, 0, owner, nullptr), 2810);
    // A grayed item cannot be chosen; no script dismisses.
    user::ScriptMenuChoices({1002});
    EXPECT_EQ(TrackPopupMenu(menu, TPM_RETURNCMD, 0, 0, 0, owner, nullptr), 0);
    EXPECT_EQ(machine::FaultLog::Current().Take().size(), 1u);
    EXPECT_FALSE(TrackPopupMenu(menu, 0, 0, 0, 0, owner, nullptr));
    user::RunUntilIdle();
    EXPECT_EQ(Messages(owner, WM_COMMAND).size(), 1u);

    auto shown = user::PopupMenus();
    ASSERT_EQ(shown.size(), 4u);
    std::vector<std::string> items{"Open", "Output >", "  Analog", "  Digital", "-", "Gray", "Exit"};
    EXPECT_EQ(shown[0].items, items);
    EXPECT_EQ(shown[0].at.x, 500);
    EXPECT_EQ(shown[0].chosen, 1003u);
    EXPECT_EQ(GetMenuDefaultItem(menu, FALSE, 0), 1001u);
    EXPECT_EQ(GetMenuState(menu, 2811, MF_BYCOMMAND) & MF_CHECKED, UINT(MF_CHECKED));
    EXPECT_TRUE(DestroyMenu(menu));
    EXPECT_FALSE(IsMenu(output));
}

}  // namespace
