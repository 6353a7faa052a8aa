// Programs built as images: each started process runs an instance of its own, with its own
// globals and resources, and gets the arguments after the program's name.
#include <gtest/gtest.h>

#include <string>

#include "user_mode_fixture.h"

namespace {

using ProgramImageTest = UserModeTest;

const char kProgram[] = "C:\\Program Files\\Test Apps\\Test Program.exe";

HANDLE Start(const std::string &line) {
    STARTUPINFOA startup{};
    startup.cb = sizeof startup;
    PROCESS_INFORMATION info{};
    std::string command = line;
    if (!CreateProcessA(NULL, command.data(), NULL, NULL, FALSE, 0, NULL, NULL, &startup, &info)) return NULL;
    if (info.hThread) CloseHandle(info.hThread);
    return info.hProcess;
}

DWORD ExitCode(HANDLE process) {
    DWORD code = STILL_ACTIVE;
    EXPECT_EQ(WaitForSingleObject(process, 20000), WAIT_OBJECT_0);
    GetExitCodeProcess(process, &code);
    CloseHandle(process);
    return code;
}

TEST_F(ProgramImageTest, TwoCopiesAtOnceEachHaveTheirOwnGlobalsAndResources) {
    win32::ProcessContext shell("C:\\Windows\\explorer.exe");
    ASSERT_TRUE(win32::InstallProgramImage(kProgram, WIN32_TEST_PROGRAM));
    EXPECT_TRUE(std::filesystem::exists(Host(kProgram)));
    HANDLE go = CreateEventA(NULL, TRUE, FALSE, "TestProgramGo");
    HANDLE first = Start(std::string("\"") + kProgram + "\" 3");
    HANDLE second = Start(std::string("\"") + kProgram + "\"   4 more");
    ASSERT_NE(first, nullptr);
    ASSERT_NE(second, nullptr);
    // Both have counted their start before either ends.
    ASSERT_TRUE(win32::Settle());
    SetEvent(go);
    EXPECT_EQ(ExitCode(first), 1031u);
    EXPECT_EQ(ExitCode(second), 1041u);

    // A later start loads a fresh instance.
    ResetEvent(go);
    HANDLE third = Start("\"" + std::string(kProgram) + "\"");
    SetEvent(go);
    EXPECT_EQ(ExitCode(third), 1001u);
    CloseHandle(go);
}

TEST_F(ProgramImageTest, AMissingImageIsNotInstalled) {
    EXPECT_FALSE(win32::InstallProgramImage(kProgram, "/nonexistent/Test Program.exe"));
    EXPECT_EQ(WinExec(kProgram, SW_SHOW), UINT(ERROR_FILE_NOT_FOUND));
}

}  // namespace
