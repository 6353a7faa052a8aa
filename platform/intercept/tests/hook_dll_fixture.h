// Two or more programs of the machine and the tests' hook DLL installed in System32; the window
// manager and user mode reset after each test.
#pragma once
#include <detours.h>
#include <dsound.h>

#include <string>

#include "user/host.h"
#include "win32/tests/user_mode_fixture.h"

class HookDllTest : public UserModeTest {
protected:
    static constexpr const char *kDll = "C:\\Windows\\System32\\testhook.dll";

    void SetUp() override {
        UserModeTest::SetUp();
        auto target = Host(kDll);
        std::filesystem::create_directories(target.parent_path());
        std::filesystem::copy_file(INTERCEPT_TEST_HOOK, target);
        WNDCLASSA wc{};
        wc.lpfnWndProc = DefWindowProcA;
        wc.lpszClassName = "Plain";
        ASSERT_NE(RegisterClassA(&wc), 0);
    }
    void TearDown() override {
        win32::ResetUserMode();
        user::ResetWindowing();
        UserModeTest::TearDown();
    }

    template <typename F>
    static F Export(HMODULE module, const char *name) {
        auto address = reinterpret_cast<void *>(GetProcAddress(module, name));
        EXPECT_NE(address, nullptr) << name;
        return reinterpret_cast<F>(address);
    }
    static int Attaches(HMODULE m) { return Export<int (*)()>(m, "TestHookAttaches")(); }
    static DWORD ProcessOf(HMODULE m) { return Export<DWORD (*)()>(m, "TestHookProcess")(); }
    static int CbtCalls(HMODULE m) { return Export<int (*)()>(m, "TestHookCbtCalls")(); }
    static int DetouredCalls(HMODULE m) { return Export<int (*)()>(m, "TestHookDetouredCalls")(); }
    static int Install(HMODULE m, int times = 1) { return Export<int (*)(int)>(m, "TestHookInstall")(times); }
    static BOOL Remove(HMODULE m) { return Export<BOOL (*)(HHOOK)>(m, "TestHookRemove")(nullptr); }
    static LONG Detour(HMODULE m, bool detach) { return Export<LONG (*)(int)>(m, "TestHookDetour")(detach); }
    static void *SavedCreate(HMODULE m) { return Export<void *(*)()>(m, "TestHookSavedCreate")(); }

    static HWND MakeWindow() {
        return CreateWindowExA(0, "Plain", "", WS_OVERLAPPED, 0, 0, 20, 20, nullptr, nullptr, nullptr, nullptr);
    }
    // DirectSoundCreate as a program calls it: with an outer object, which DirectSound refuses
    // after clearing the output.
    static HRESULT CallCreate() {
        LPDIRECTSOUND ds = reinterpret_cast<LPDIRECTSOUND>(uintptr_t(1));
        HRESULT hr = DirectSoundCreate(nullptr, &ds, reinterpret_cast<LPUNKNOWN>(uintptr_t(8)));
        EXPECT_EQ(ds, nullptr);
        return hr;
    }
    static std::string Line(const char *what, DWORD process) {
        return std::string("testhook ") + what + " " + std::to_string(process) + "\n";
    }
    static size_t Count(const std::string &line) {
        std::string all = win32::DebugOutput();
        size_t n = 0;
        for (size_t at = all.find(line); at != std::string::npos; at = all.find(line, at + 1)) ++n;
        return n;
    }
};
