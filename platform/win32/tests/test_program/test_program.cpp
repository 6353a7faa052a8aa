// A program image for the program tests: a global that counts the starts its instance has seen,
// its own string resource, and its arguments in the exit code.
#include <windows.h>
#include <stdlib.h>
#include <string.h>

namespace {
int g_starts = 0;
}  // namespace

extern "C" __attribute__((visibility("default"))) int WinMain(HINSTANCE, HINSTANCE, LPSTR lpCmdLine, int) {
    ++g_starts;
    // Both copies of a test run at once: each waits for the test's go.
    HANDLE go = OpenEventA(SYNCHRONIZE, FALSE, "TestProgramGo");
    if (go) {
        WaitForSingleObject(go, 10000);
        CloseHandle(go);
    }
    char text[32] = {};
    LoadStringA(GetModuleHandleA(NULL), 1, text, sizeof(text));
    return g_starts * 1000 + atoi(lpCmdLine) * 10 + (strcmp(text, "the image's own") == 0 ? 1 : 0);
}
