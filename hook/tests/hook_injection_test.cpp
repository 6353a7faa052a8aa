// The hook DLL as a launcher installs it: its desktop CBT hook maps it into another program when
// that program makes a window, and its process attach classifies the program there.
#include "hook_machine.h"

namespace hooktest {
namespace {

using InstallFn = int (*)();

class HookInjectionTest : public HookMachineTest {
protected:
    void SetUp() override {
        HookMachineTest::SetUp();
        WNDCLASSA wc{};
        wc.lpfnWndProc = DefWindowProcA;
        wc.lpszClassName = "GameWindow";
        ASSERT_NE(RegisterClassA(&wc), 0);
    }
    static HWND MakeWindow() {
        return CreateWindowExA(0, "GameWindow", "", WS_OVERLAPPED, 0, 0, 20, 20, nullptr, nullptr, nullptr, nullptr);
    }
    static InstallFn Export(HMODULE dll, const char *name) {
        return reinterpret_cast<InstallFn>(GetProcAddress(dll, name));
    }
};

TEST_F(HookInjectionTest, DesktopHookLoadsTheDllIntoAProgramThatMakesAWindow) {
    LogTags("[HKD][FOC]");
    win32::ProcessContext launcher("C:\\Tools\\Launcher.exe");
    HMODULE dll = LoadLibraryA(kBriskoPath.c_str());
    ASSERT_NE(dll, nullptr);
    ASSERT_NE(Export(dll, "installCOMHook"), nullptr);
    ASSERT_NE(Export(dll, "removeCOMHook"), nullptr);
    ASSERT_NE(Export(dll, "installCOMHook")(), 0);

    struct Case {
        const char *exe;
        const char *name;
        bool hooked;
    };
    const Case cases[] = {
        {"C:\\Games\\Racer.exe", "racer", true},
        {"C:\\Windows\\regedit.exe", "regedit", false},
        {"C:\\Bench\\RMAA.EXE", "rmaa", true},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.exe);
        {
            win32::ProcessContext program(c.exe);
            EXPECT_EQ(GetModuleHandleA("Brisko.dll"), nullptr);
            HWND window = MakeWindow();
            ASSERT_NE(window, nullptr);
            EXPECT_NE(GetModuleHandleA("Brisko.dll"), nullptr) << "mapped by the window's creation";
            const std::string log = LogOf(c.name);
            EXPECT_NE(log.find(std::string("[HKD] Module name: [") + c.name + "] EnableHook = " +
                               (c.hooked ? "1" : "0") + " VoIPApp = 0\n"),
                      std::string::npos)
                << log;
            EXPECT_EQ(log.find(std::string("[HKD] DLL attach (") + c.name + ")\n") != std::string::npos, c.hooked)
                << log;
            EXPECT_EQ(log.find(std::string("[FOC] DLL attach (") + c.name + ") with focus=") != std::string::npos,
                      c.hooked)
                << log;
            DestroyWindow(window);
        }
        // The program ended: its instance detached what it attached.
        const std::string log = LogOf(c.name);
        EXPECT_EQ(log.find(std::string("[HKD] DLL detach (") + c.name + ")\n") != std::string::npos, c.hooked) << log;
    }

    // Removed, the hook maps the DLL into no further program.
    EXPECT_EQ(Export(dll, "removeCOMHook")(), 1);
    {
        win32::ProcessContext late("C:\\Games\\Late.exe");
        HWND window = MakeWindow();
        ASSERT_NE(window, nullptr);
        EXPECT_EQ(GetModuleHandleA("Brisko.dll"), nullptr);
        DestroyWindow(window);
    }
    EXPECT_EQ(LogOf("late"), "");
    EXPECT_TRUE(FreeLibrary(dll));
}

}  // namespace
}  // namespace hooktest
