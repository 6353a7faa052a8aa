// Ending the video agent by its executable name: its windows are asked to close, a program that
// stays is terminated after five seconds, and only a process of the caller's own session is ever
// touched. Both ways of listing the processes are used: the tool-help snapshot and, on a system
// whose kernel32 lacks it, the native process list.
#include <gtest/gtest.h>
#include <windows.h>
#include <winternl.h>

#include <atomic>
#include <map>
#include <mutex>
#include <cstring>
#include <string>
#include <vector>

#include "card_machine.h"
#include "kill_process.h"
#include "win32/user_mode.h"

namespace {

// A function as a module export (the loader hands out addresses without their type).
template <typename Fn>
void *Export(Fn *fn) {
    void *address;
    static_assert(sizeof address == sizeof fn);
    std::memcpy(&address, &fn, sizeof address);
    return address;
}

using paneltest::CardMachineTest;
using paneltest::MachineOptions;

const char kAgentPath[] = "C:\\Program Files\\Vantrel\\Lumar\\LumarAgent.exe";
const char kStubbornPath[] = "C:\\Program Files\\Vantrel\\Lumar\\Stubborn.exe";
const char kBystanderPath[] = "C:\\Program Files\\Other\\Bystander.exe";
const DWORD kOwnExitCode = 3;

// WM_CLOSE messages each process's window received.
std::mutex g_lock;
std::map<DWORD, int> g_closes;

void RecordClose() {
    std::lock_guard<std::mutex> guard(g_lock);
    ++g_closes[GetCurrentProcessId()];
}

int ClosesOf(DWORD process) {
    std::lock_guard<std::mutex> guard(g_lock);
    auto it = g_closes.find(process);
    return it == g_closes.end() ? 0 : it->second;
}

LRESULT CALLBACK CooperativeProc(HWND hwnd, UINT message, WPARAM wparam, LPARAM lparam) {
    if (message == WM_CLOSE) {
        RecordClose();
        DestroyWindow(hwnd);
        PostQuitMessage(int(kOwnExitCode));
        return 0;
    }
    return DefWindowProcA(hwnd, message, wparam, lparam);
}

LRESULT CALLBACK StubbornProc(HWND hwnd, UINT message, WPARAM wparam, LPARAM lparam) {
    if (message == WM_CLOSE) {
        RecordClose();
        return 0;  // stays
    }
    return DefWindowProcA(hwnd, message, wparam, lparam);
}

int WindowProgram(WNDPROC proc) {
    WNDCLASSA wc{};
    wc.lpfnWndProc = proc;
    wc.lpszClassName = "AgentWindow";
    RegisterClassA(&wc);
    CreateWindowExA(0, "AgentWindow", "Agent", WS_POPUP, 0, 0, 50, 50, NULL, NULL, NULL, NULL);
    MSG msg;
    while (GetMessageA(&msg, NULL, 0, 0) > 0) DispatchMessageA(&msg);
    return int(msg.wParam);
}

// The native query's hooks: a kernel32 without tool help, whose heap can fail, and an ntdll that
// answers as a test says.
std::vector<ULONG> g_query_sizes;
NTSTATUS g_query_error = STATUS_SUCCESS;  // answered instead of the list when set
ULONG g_query_needs = 0;                  // a buffer smaller than this is too small
bool g_heap_fails = false;

NTSTATUS NTAPI RecordingQuery(SYSTEM_INFORMATION_CLASS cls, PVOID buffer, ULONG size, PULONG needed) {
    g_query_sizes.push_back(size);
    if (g_query_error != STATUS_SUCCESS) return g_query_error;
    if (size < g_query_needs) return STATUS_INFO_LENGTH_MISMATCH;
    return ZwQuerySystemInformation(cls, buffer, size, needed);
}

LPVOID WINAPI FailingHeapAlloc(HANDLE heap, DWORD flags, SIZE_T size) {
    return g_heap_fails ? NULL : HeapAlloc(heap, flags, size);
}

enum class Listing { kSnapshot, kSystemQuery };

class KillProcessTest : public CardMachineTest, public ::testing::WithParamInterface<Listing> {
protected:
    MachineOptions Options() const override {
        MachineOptions options;
        options.card = false;
        return options;
    }
    void SetUp() override {
        CardMachineTest::SetUp();
        {
            std::lock_guard<std::mutex> guard(g_lock);
            g_closes.clear();
        }
        g_query_sizes.clear();
        g_query_error = STATUS_SUCCESS;
        g_query_needs = 0;
        g_heap_fails = false;
        win32::RegisterProgram(kAgentPath, [](HINSTANCE, LPSTR, int) { return WindowProgram(CooperativeProc); }, true);
        win32::RegisterProgram(kStubbornPath, [](HINSTANCE, LPSTR, int) { return WindowProgram(StubbornProc); }, true);
        win32::RegisterProgram(kBystanderPath, [](HINSTANCE, LPSTR, int) { return WindowProgram(CooperativeProc); });
        if (GetParam() == Listing::kSystemQuery) {
            // A kernel32 as old systems have it: no tool help.
            win32::RegisterModule("kernel32.dll",
                                  {{"GetProcessHeap", Export(&GetProcessHeap)},
                                   {"HeapAlloc", Export(&FailingHeapAlloc)},
                                   {"HeapFree", Export(&HeapFree)}});
            win32::RegisterModule("ntdll.dll",
                                  {{"ZwQuerySystemInformation", Export(&RecordingQuery)}});
        }
    }

    // Starts a program from the test's process (the user's session) and lets it make its window.
    HANDLE Start(const char *path) {
        std::string line = std::string("\"") + path + "\"";
        STARTUPINFOA si{};
        si.cb = sizeof si;
        PROCESS_INFORMATION pi{};
        if (!CreateProcessA(NULL, line.data(), NULL, NULL, FALSE, 0, NULL, NULL, &si, &pi)) {
            ADD_FAILURE() << path << " did not start";
            return NULL;
        }
        CloseHandle(pi.hThread);
        RunFor(10);
        return pi.hProcess;
    }
    // The same program started by another user logged on beside this one.
    HANDLE StartInOtherSession(const char *path, DWORD *pid) {
        {
            win32::ProcessContext other_user("C:\\Windows\\explorer.exe", "", {2, false});
            HANDLE process = Start(path);
            *pid = GetProcessId(process);
            CloseHandle(process);
        }
        // A handle of the test's own process.
        return OpenProcess(SYNCHRONIZE | PROCESS_QUERY_INFORMATION | PROCESS_TERMINATE, FALSE, *pid);
    }
    static bool Running(HANDLE process) { return WaitForSingleObject(process, 0) == WAIT_TIMEOUT; }
    static DWORD ExitCode(HANDLE process) {
        DWORD code = 0;
        GetExitCodeProcess(process, &code);
        return code;
    }
};

TEST_P(KillProcessTest, AProgramThatClosesItsWindowEndsByItself) {
    HANDLE agent = Start(kAgentPath);
    HANDLE bystander = Start(kBystanderPath);
    uint64_t before = NowMs();
    EXPECT_TRUE(CKillProcess::GetInstance()->KillProcessByName("lumaragent.EXE")) << "names compare without case";
    EXPECT_LT(NowMs() - before, 5000u);
    EXPECT_FALSE(Running(agent));
    EXPECT_EQ(ExitCode(agent), kOwnExitCode) << "it ended by itself";
    EXPECT_EQ(ClosesOf(GetProcessId(agent)), 1);
    EXPECT_TRUE(Running(bystander));
    EXPECT_EQ(ClosesOf(GetProcessId(bystander)), 0);
    CloseHandle(agent);
    CloseHandle(bystander);
}

TEST_P(KillProcessTest, AProgramThatStaysIsTerminatedAfterFiveSeconds) {
    HANDLE stubborn = Start(kStubbornPath);
    uint64_t before = NowMs();
    EXPECT_TRUE(CKillProcess::GetInstance()->KillProcessByName("Stubborn.exe"));
    EXPECT_GE(NowMs() - before, 5000u);
    RunFor(10);
    EXPECT_FALSE(Running(stubborn));
    EXPECT_EQ(ExitCode(stubborn), 0u) << "terminated with exit code 0";
    EXPECT_EQ(ClosesOf(GetProcessId(stubborn)), 1);
    CloseHandle(stubborn);
}

TEST_P(KillProcessTest, ANameNoProcessHasEndsNothingAndPostsNothing) {
    HANDLE bystander = Start(kBystanderPath);
    HANDLE agent = Start(kAgentPath);
    for (const char *name : {"Lumar.exe", "LumarAgent", "Lumar\\LumarAgent.exe", ""}) {
        EXPECT_FALSE(CKillProcess::GetInstance()->KillProcessByName(name)) << name;
        int pid = -1;
        EXPECT_EQ(CKillProcess::GetInstance()->OpenProcessByName(name, &pid), nullptr) << name;
        EXPECT_EQ(pid, -1) << name;
    }
    RunFor(10);
    EXPECT_TRUE(Running(bystander));
    EXPECT_TRUE(Running(agent));
    EXPECT_EQ(ClosesOf(GetProcessId(bystander)), 0);
    EXPECT_EQ(ClosesOf(GetProcessId(agent)), 0);
    CloseHandle(agent);
    CloseHandle(bystander);
}

TEST_P(KillProcessTest, AProcessOfAnotherSessionIsLeftAlone) {
    // Only another user's agent runs: nothing is ended.
    DWORD theirs_id = 0;
    HANDLE theirs = StartInOtherSession(kStubbornPath, &theirs_id);
    ASSERT_NE(theirs, nullptr);
    int pid = -1;
    EXPECT_EQ(CKillProcess::GetInstance()->OpenProcessByName("Stubborn.exe", &pid), nullptr);
    EXPECT_FALSE(CKillProcess::GetInstance()->KillProcessByName("Stubborn.exe"));
    RunFor(10);
    EXPECT_TRUE(Running(theirs));
    EXPECT_EQ(ClosesOf(theirs_id), 0);

    // With the user's own agent started after it, that one is the one ended.
    HANDLE mine = Start(kStubbornPath);
    EXPECT_TRUE(CKillProcess::GetInstance()->KillProcessByName("Stubborn.exe"));
    RunFor(10);
    EXPECT_FALSE(Running(mine));
    EXPECT_EQ(ClosesOf(GetProcessId(mine)), 1);
    EXPECT_TRUE(Running(theirs));
    EXPECT_EQ(ClosesOf(theirs_id), 0);
    TerminateProcess(theirs, 0);
    CloseHandle(theirs);
    CloseHandle(mine);
}

TEST_P(KillProcessTest, TheOpenedHandleMayOnlyWaitAndTerminate) {
    HANDLE agent = Start(kAgentPath);
    int pid = -1;
    HANDLE opened = CKillProcess::GetInstance()->OpenProcessByName("LumarAgent.exe", &pid);
    ASSERT_NE(opened, nullptr);
    EXPECT_EQ(DWORD(pid), GetProcessId(agent));
    EXPECT_EQ(WaitForSingleObject(opened, 0), DWORD(WAIT_TIMEOUT));
    DWORD code = 0;
    EXPECT_FALSE(GetExitCodeProcess(opened, &code));
    EXPECT_EQ(GetLastError(), DWORD(ERROR_ACCESS_DENIED));
    EXPECT_TRUE(TerminateProcess(opened, 9));
    EXPECT_EQ(WaitForSingleObject(opened, 1000), DWORD(WAIT_OBJECT_0));
    CloseHandle(opened);
    CloseHandle(agent);
}

INSTANTIATE_TEST_SUITE_P(Listings, KillProcessTest, ::testing::Values(Listing::kSnapshot, Listing::kSystemQuery),
                         [](const auto &info) {
                             return std::string(info.param == Listing::kSnapshot ? "Snapshot" : "SystemQuery");
                         });

// The native list: a buffer that doubles from 32 KiB while the answer is too long for it, and the
// failures that end the search.
class KillProcessQuery : public KillProcessTest {};

TEST_P(KillProcessQuery, TheListBufferDoublesUntilTheListFits) {
    HANDLE agent = Start(kAgentPath);
    g_query_needs = 100000;
    int pid = -1;
    HANDLE opened = CKillProcess::GetInstance()->OpenProcessByName("LumarAgent.exe", &pid);
    ASSERT_NE(opened, nullptr);
    EXPECT_EQ(DWORD(pid), GetProcessId(agent));
    EXPECT_EQ(g_query_sizes, (std::vector<ULONG>{32768, 65536, 131072}));
    CloseHandle(opened);
    CloseHandle(agent);
}

TEST_P(KillProcessQuery, AFailedQueryOrAllocationEndsTheSearchWithItsError) {
    HANDLE agent = Start(kAgentPath);
    g_query_error = STATUS_ACCESS_DENIED;
    SetLastError(0);
    EXPECT_EQ(CKillProcess::GetInstance()->OpenProcessByName("LumarAgent.exe", nullptr), nullptr);
    EXPECT_EQ(GetLastError(), DWORD(STATUS_ACCESS_DENIED));
    EXPECT_EQ(g_query_sizes.size(), 1u);

    g_query_error = STATUS_SUCCESS;
    g_heap_fails = true;
    SetLastError(0);
    EXPECT_FALSE(CKillProcess::GetInstance()->KillProcessByName("LumarAgent.exe"));
    EXPECT_EQ(GetLastError(), DWORD(ERROR_NOT_ENOUGH_MEMORY));
    EXPECT_TRUE(Running(agent));
    EXPECT_EQ(ClosesOf(GetProcessId(agent)), 0);
    CloseHandle(agent);
}

INSTANTIATE_TEST_SUITE_P(Native, KillProcessQuery, ::testing::Values(Listing::kSystemQuery),
                         [](const auto &) { return std::string("SystemQuery"); });

}  // namespace
