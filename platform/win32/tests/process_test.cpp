#include <tlhelp32.h>
#include <winternl.h>

#include <atomic>
#include <cstring>
#include <string>
#include <vector>

#include "machine/scheduler.h"
#include "user_mode_fixture.h"

namespace {

using ProcessTest = UserModeTest;

uint64_t NowMs() { return machine::Scheduler::Current().Now() / machine::kMillisecond; }

TEST_F(ProcessTest, SecondInstanceFindsTheNamedMutexTaken) {
    std::atomic<int> second_saw{-1};
    HANDLE first_mutex;
    {
        win32::ProcessContext first("C:\\Program Files\\Vantrel\\Delvaro.exe");
        first_mutex = CreateMutexA(NULL, FALSE, "Q7_DELVARO");
        ASSERT_NE(first_mutex, nullptr);
        EXPECT_EQ(GetLastError(), DWORD(ERROR_SUCCESS));

        // A second instance, started by name, checks the mutex as its first act.
        win32::RegisterProgram("C:\\Program Files\\Vantrel\\Delvaro.exe", [&](HINSTANCE, LPSTR, int) {
            HANDLE m = CreateMutexA(NULL, FALSE, "Q7_DELVARO");
            second_saw = int(GetLastError());
            CloseHandle(m);
            return second_saw == ERROR_ALREADY_EXISTS ? 1 : 0;
        });
        PROCESS_INFORMATION pi{};
        STARTUPINFOA si{};
        si.cb = sizeof si;
        char line[] = "Delvaro.exe /tray";
        ASSERT_TRUE(CreateProcessA(NULL, line, NULL, NULL, FALSE, 0, NULL, NULL, &si, &pi));
        EXPECT_NE(pi.dwProcessId, first.Id());
        ASSERT_EQ(WaitForSingleObject(pi.hProcess, 5000), WAIT_OBJECT_0);
        DWORD code = 0;
        ASSERT_TRUE(GetExitCodeProcess(pi.hProcess, &code));
        EXPECT_EQ(code, 1u);
        EXPECT_EQ(second_saw.load(), int(ERROR_ALREADY_EXISTS));
        CloseHandle(pi.hProcess);
        CloseHandle(pi.hThread);
        // Handles are per process: the first instance's handle means nothing in the test's own.
        EXPECT_TRUE(CloseHandle(first_mutex));
    }
    // With every handle closed the name is free again.
    win32::ProcessContext third("C:\\Program Files\\Vantrel\\Delvaro.exe");
    HANDLE again = CreateMutexA(NULL, FALSE, "Q7_DELVARO");
    EXPECT_EQ(GetLastError(), DWORD(ERROR_SUCCESS));
    CloseHandle(again);
}

TEST_F(ProcessTest, ProgramStartedByNameExitsAndIsWaitedOnWithAVirtualTimeOut) {
    std::string seen_line;
    win32::RegisterProgram("C:\\Program Files\\Vantrel\\Harnok.exe", [&](HINSTANCE, LPSTR line, int show) {
        seen_line = line;
        EXPECT_EQ(show, 0);  // SW_HIDE
        Sleep(3000);  // virtual: the test's waits move the clock
        return 7;
    });
    ASSERT_GT(WinExec("\"C:\\Program Files\\Vantrel\\Harnok.exe\" -silent", 0), 31u);
    auto starts = win32::Starts();
    ASSERT_EQ(starts.size(), 1u);
    EXPECT_EQ(starts[0].how, "WinExec");
    HANDLE process = OpenProcess(PROCESS_ALL_ACCESS, FALSE, starts[0].process_id);
    ASSERT_NE(process, nullptr);

    // The first wait runs out at 2000 ms of virtual time with the program still asleep.
    uint64_t start = NowMs();
    EXPECT_EQ(WaitForSingleObject(process, 2000), WAIT_TIMEOUT);
    EXPECT_EQ(NowMs() - start, 2000u);
    DWORD code = 0;
    GetExitCodeProcess(process, &code);
    EXPECT_EQ(code, STILL_ACTIVE);
    // The second ends when the program does, at 3000 ms, not at its own deadline.
    EXPECT_EQ(WaitForSingleObject(process, 5000), WAIT_OBJECT_0);
    EXPECT_EQ(NowMs() - start, 3000u);
    GetExitCodeProcess(process, &code);
    EXPECT_EQ(code, 7u);
    EXPECT_EQ(seen_line, "\"C:\\Program Files\\Vantrel\\Harnok.exe\" -silent");
    CloseHandle(process);
}

TEST_F(ProcessTest, TerminateStopsAProgramAtItsNextWaitAndUnknownProgramsFail) {
    std::atomic<bool> unwound{false};
    struct Guard {
        std::atomic<bool> *flag;
        ~Guard() { *flag = true; }
    };
    win32::RegisterProgram("C:\\Windows\\System32\\Looper.exe", [&](HINSTANCE, LPSTR, int) {
        Guard g{&unwound};
        for (;;) Sleep(100);
        return 0;
    });
    PROCESS_INFORMATION pi{};
    STARTUPINFOA si{};
    si.cb = sizeof si;
    char line[] = "looper";
    ASSERT_TRUE(CreateProcessA(NULL, line, NULL, NULL, FALSE, 0, NULL, NULL, &si, &pi));
    EXPECT_EQ(WaitForSingleObject(pi.hProcess, 1000), WAIT_TIMEOUT);
    ASSERT_TRUE(TerminateProcess(pi.hProcess, 0x55));
    EXPECT_EQ(WaitForSingleObject(pi.hProcess, 5000), WAIT_OBJECT_0);
    EXPECT_TRUE(unwound.load());
    DWORD code = 0;
    GetExitCodeProcess(pi.hProcess, &code);
    EXPECT_EQ(code, 0x55u);
    EXPECT_FALSE(TerminateProcess(pi.hProcess, 1));
    CloseHandle(pi.hProcess);
    CloseHandle(pi.hThread);

    EXPECT_EQ(WinExec("C:\\Nowhere\\player.exe", 1), UINT(ERROR_FILE_NOT_FOUND));
    EXPECT_EQ(OpenProcess(PROCESS_ALL_ACCESS, FALSE, 999999), nullptr);
    EXPECT_EQ(GetLastError(), DWORD(ERROR_INVALID_PARAMETER));
}

TEST_F(ProcessTest, UnregisteredProgramOnTheMachineStartsIdleAndIsListed) {
    WriteHost("C:\\Program Files\\Player\\player.exe", "MZ");
    ASSERT_GT(WinExec("\"C:\\Program Files\\Player\\player.exe\" song.wav", 1), 31u);
    DWORD pid = win32::Starts().at(0).process_id;

    // Tool help and the native query both list it by its image name.
    HANDLE snap = CreateToolhelp32Snapshot(TH32CS_SNAPPROCESS, 0);
    ASSERT_NE(snap, INVALID_HANDLE_VALUE);
    PROCESSENTRY32 entry{};
    entry.dwSize = sizeof entry;
    bool found = false;
    for (BOOL ok = Process32First(snap, &entry); ok; ok = Process32Next(snap, &entry))
        found |= entry.th32ProcessID == pid && std::strcmp(entry.szExeFile, "player.exe") == 0;
    EXPECT_TRUE(found);
    EXPECT_EQ(GetLastError(), DWORD(ERROR_NO_MORE_FILES));
    CloseHandle(snap);

    ULONG needed = 0;
    EXPECT_EQ(ZwQuerySystemInformation(SystemProcessInformation, nullptr, 0, &needed), STATUS_INFO_LENGTH_MISMATCH);
    std::vector<uint8_t> buffer(needed);
    ASSERT_EQ(ZwQuerySystemInformation(SystemProcessInformation, buffer.data(), needed, &needed), STATUS_SUCCESS);
    found = false;
    for (size_t offset = 0;;) {
        auto *e = reinterpret_cast<SYSTEM_PROCESS_INFORMATION *>(buffer.data() + offset);
        if (uintptr_t(e->UniqueProcessId) == pid) {
            std::u16string name(reinterpret_cast<char16_t *>(e->ImageName.Buffer), e->ImageName.Length / 2);
            found = name == u"player.exe";
        }
        if (!e->NextEntryOffset) break;
        offset += e->NextEntryOffset;
    }
    EXPECT_TRUE(found);

    HANDLE process = OpenProcess(PROCESS_ALL_ACCESS, FALSE, pid);
    EXPECT_EQ(WaitForSingleObject(process, 0), WAIT_TIMEOUT);
    ASSERT_TRUE(TerminateProcess(process, 0));
    EXPECT_EQ(WaitForSingleObject(process, 0), WAIT_OBJECT_0);
    CloseHandle(process);
}

TEST_F(ProcessTest, ThreadsEventsAndSleepRunOnTheVirtualClock) {
    win32::ProcessContext program("C:\\Program Files\\Pelvox\\host.exe");
    HANDLE tick = CreateEventA(NULL, FALSE, FALSE, NULL);
    struct Ctx {
        HANDLE tick;
        std::vector<uint64_t> times;
    } ctx{tick, {}};
    HANDLE thread = CreateThread(
        NULL, 0,
        [](LPVOID p) -> DWORD {
            auto *c = static_cast<Ctx *>(p);
            for (int i = 0; i < 3; ++i) {
                Sleep(50);
                c->times.push_back(GetTickCount());
                SetEvent(c->tick);
            }
            return 3;
        },
        &ctx, 0, NULL);
    ASSERT_NE(thread, nullptr);
    for (int i = 0; i < 3; ++i) EXPECT_EQ(WaitForSingleObject(tick, 1000), WAIT_OBJECT_0) << i;
    EXPECT_EQ(WaitForSingleObject(thread, INFINITE), WAIT_OBJECT_0);
    EXPECT_EQ(ctx.times, (std::vector<uint64_t>{50, 100, 150}));
    DWORD code = 0;
    GetExitCodeThread(thread, &code);
    EXPECT_EQ(code, 3u);
    // An auto-reset event was consumed by each wait.
    EXPECT_EQ(WaitForSingleObject(tick, 0), WAIT_TIMEOUT);
    CloseHandle(thread);
    CloseHandle(tick);
}

// A program that waits until it is ended.
int Idle(HINSTANCE, LPSTR, int) {
    for (;;) Sleep(1000);
}

DWORD StartIdle(const char *line, HANDLE *process) {
    PROCESS_INFORMATION pi{};
    STARTUPINFOA si{};
    si.cb = sizeof si;
    std::string copy = line;
    if (!CreateProcessA(NULL, copy.data(), NULL, NULL, FALSE, 0, NULL, NULL, &si, &pi)) return 0;
    if (pi.hThread) CloseHandle(pi.hThread);
    *process = pi.hProcess;
    return pi.dwProcessId;
}

DWORD NativeSessionOf(DWORD pid) {
    ULONG needed = 0;
    ZwQuerySystemInformation(SystemProcessInformation, nullptr, 0, &needed);
    std::vector<uint8_t> buffer(needed);
    if (ZwQuerySystemInformation(SystemProcessInformation, buffer.data(), needed, &needed) != STATUS_SUCCESS) return ~0u;
    for (size_t offset = 0;;) {
        auto *e = reinterpret_cast<SYSTEM_PROCESS_INFORMATION *>(buffer.data() + offset);
        if (uintptr_t(e->UniqueProcessId) == pid) return e->SessionId;
        if (!e->NextEntryOffset) return ~0u;
        offset += e->NextEntryOffset;
    }
}

TEST_F(ProcessTest, ProgramsRunInTheSessionOfWhoStartsThem) {
    win32::RegisterProgram("C:\\Program Files\\Agent\\agent.exe", Idle);
    HANDLE mine = NULL, theirs = NULL;
    DWORD mine_id = 0, theirs_id = 0;
    {
        win32::ProcessContext user("C:\\Windows\\explorer.exe");
        mine_id = StartIdle("agent.exe", &mine);
    }
    {
        // Another user's logon, as fast user switching gives.
        win32::ProcessContext other("C:\\Windows\\explorer.exe", "", {2, false});
        theirs_id = StartIdle("agent.exe", &theirs);
        // Handles are per process: end it from here.
        DWORD session = 0;
        ASSERT_TRUE(ProcessIdToSessionId(GetCurrentProcessId(), &session));
        EXPECT_EQ(session, 2u);
        ASSERT_TRUE(TerminateProcess(theirs, 0));
        CloseHandle(theirs);
    }
    ASSERT_NE(mine_id, 0u);
    ASSERT_NE(theirs_id, 0u);
    DWORD session = 99;
    ASSERT_TRUE(ProcessIdToSessionId(mine_id, &session));
    EXPECT_EQ(session, 1u);
    EXPECT_EQ(NativeSessionOf(mine_id), 1u);
    EXPECT_TRUE(ProcessIdToSessionId(4, &session));
    EXPECT_EQ(session, 0u) << "System";
    EXPECT_EQ(NativeSessionOf(4), 0u);
    EXPECT_FALSE(ProcessIdToSessionId(999999, &session));
    EXPECT_EQ(GetLastError(), DWORD(ERROR_INVALID_PARAMETER));
    TerminateProcess(mine, 0);
    CloseHandle(mine);
}

TEST_F(ProcessTest, A32BitProgramRunsUnderWow64OnlyOnThe64BitSystem) {
    struct Case {
        bool program_32bit;
        bool system_64bit;
        BOOL wow64;
    };
    for (const Case &c : {Case{true, true, TRUE}, Case{false, true, FALSE}, Case{true, false, FALSE}}) {
        win32::Config().is_64bit = c.system_64bit;
        win32::ProcessContext program("C:\\Program Files\\Vantrel\\Tonvale.exe", "", {1, c.program_32bit});
        BOOL wow64 = 2;
        ASSERT_TRUE(IsWow64Process(GetCurrentProcess(), &wow64));
        EXPECT_EQ(wow64, c.wow64) << c.program_32bit << c.system_64bit;
    }
    // A registered 32-bit program, seen from another process through its handle.
    win32::Config().is_64bit = true;
    win32::RegisterProgram("C:\\Program Files\\Vantrel\\Delvaro.exe", Idle, true);
    HANDLE process = NULL;
    ASSERT_NE(StartIdle("Delvaro.exe", &process), 0u);
    BOOL wow64 = FALSE;
    ASSERT_TRUE(IsWow64Process(process, &wow64));
    EXPECT_TRUE(wow64);
    TerminateProcess(process, 0);
    CloseHandle(process);
}

TEST_F(ProcessTest, AProcessHandleAllowsOnlyWhatItWasOpenedFor) {
    win32::RegisterProgram("C:\\Program Files\\Agent\\agent.exe", Idle);
    HANDLE full = NULL;
    DWORD pid = StartIdle("agent.exe", &full);
    ASSERT_NE(pid, 0u);

    HANDLE wait_only = OpenProcess(SYNCHRONIZE, FALSE, pid);
    EXPECT_EQ(WaitForSingleObject(wait_only, 0), DWORD(WAIT_TIMEOUT));
    EXPECT_FALSE(TerminateProcess(wait_only, 0));
    EXPECT_EQ(GetLastError(), DWORD(ERROR_ACCESS_DENIED));
    DWORD code = 0;
    EXPECT_FALSE(GetExitCodeProcess(wait_only, &code));
    EXPECT_EQ(GetLastError(), DWORD(ERROR_ACCESS_DENIED));

    HANDLE end_only = OpenProcess(PROCESS_TERMINATE, FALSE, pid);
    EXPECT_EQ(WaitForSingleObject(end_only, 0), DWORD(WAIT_FAILED));
    EXPECT_EQ(GetLastError(), DWORD(ERROR_ACCESS_DENIED));
    EXPECT_TRUE(TerminateProcess(end_only, 7));

    EXPECT_EQ(WaitForSingleObject(wait_only, 1000), DWORD(WAIT_OBJECT_0));
    HANDLE query = OpenProcess(PROCESS_QUERY_LIMITED_INFORMATION, FALSE, pid);
    ASSERT_TRUE(GetExitCodeProcess(query, &code));
    EXPECT_EQ(code, 7u);
    for (HANDLE h : {full, wait_only, end_only, query}) CloseHandle(h);
}

TEST_F(ProcessTest, LocaleIsTheConfiguredOne) {
    win32::Config().lcid = 0x0404;  // Chinese (Taiwan)
    EXPECT_EQ(PRIMARYLANGID(GetSystemDefaultLCID()), LANG_CHINESE);
    EXPECT_EQ(SUBLANGID(GetSystemDefaultLCID()), SUBLANG_CHINESE_TRADITIONAL);
}

}  // namespace
