#include "hook_dll_fixture.h"

namespace {

constexpr const char *kLauncher = "C:\\Apps\\launcher.exe";
constexpr const char *kGame = "C:\\Apps\\game.exe";

TEST_F(HookDllTest, DesktopHookLoadsItsDllIntoAProgramThatMakesAWindowWithItsOwnData) {
    win32::ProcessContext launcher(kLauncher);
    HMODULE in_launcher = LoadLibraryA("testhook.dll");
    ASSERT_NE(in_launcher, nullptr);
    ASSERT_EQ(Install(in_launcher), 1);
    DWORD game_id;
    {
        win32::ProcessContext game(kGame);
        game_id = game.Id();
        EXPECT_EQ(GetModuleHandleA("testhook.dll"), nullptr);
        HWND first = MakeWindow();
        ASSERT_NE(first, nullptr);
        HMODULE in_game = GetModuleHandleA("testhook.dll");
        ASSERT_NE(in_game, nullptr);
        EXPECT_NE(in_game, in_launcher);
        // The game's instance: attached once, in the game, and the hook ran there.
        EXPECT_EQ(ProcessOf(in_game), game_id);
        EXPECT_EQ(Attaches(in_game), 1);
        EXPECT_EQ(CbtCalls(in_game), 1);
        EXPECT_EQ(Export<HHOOK (*)()>(in_game, "TestHookHandle")(), nullptr);
        HWND second = MakeWindow();
        ASSERT_NE(second, nullptr);
        EXPECT_EQ(CbtCalls(in_game), 2);
        EXPECT_EQ(Attaches(in_game), 1);
        // The launcher's instance saw none of it.
        EXPECT_EQ(ProcessOf(in_launcher), launcher.Id());
        EXPECT_EQ(CbtCalls(in_launcher), 0);
        EXPECT_EQ(Count(Line("attach", game_id)), 1u);
        EXPECT_EQ(Count(Line("detach", game_id)), 0u);
        DestroyWindow(first);
        DestroyWindow(second);
    }
    // The game ended: its instance saw the detach.
    EXPECT_EQ(Count(Line("detach", game_id)), 1u);
    // The launcher's windows run the hook in its own instance.
    HWND own = MakeWindow();
    ASSERT_NE(own, nullptr);
    EXPECT_EQ(CbtCalls(in_launcher), 1);
    DestroyWindow(own);
    EXPECT_TRUE(Remove(in_launcher));
    EXPECT_EQ(Count(Line("detach", launcher.Id())), 0u);
    EXPECT_TRUE(FreeLibrary(in_launcher));
    EXPECT_EQ(Count(Line("detach", launcher.Id())), 1u);
    EXPECT_EQ(Count(Line("attach", launcher.Id())), 1u);
}

// A hook DLL keeps its hook handle in the process that set it; the chain still goes on in the
// others, where the handle it passes on is null.
TEST_F(HookDllTest, NextHookRunsInAProcessThatDoesNotKnowTheHandle) {
    win32::ProcessContext launcher(kLauncher);
    HMODULE in_launcher = LoadLibraryA("testhook.dll");
    ASSERT_EQ(Install(in_launcher, 2), 1);
    {
        win32::ProcessContext game(kGame);
        HWND w = MakeWindow();
        ASSERT_NE(w, nullptr);
        HMODULE in_game = GetModuleHandleA("testhook.dll");
        ASSERT_NE(in_game, nullptr);
        EXPECT_EQ(CbtCalls(in_game), 2);
        DestroyWindow(w);
        {
            machine::ProcessScope back(launcher.Process());
            EXPECT_TRUE(Remove(in_launcher));  // the newer hook
        }
        w = MakeWindow();
        EXPECT_EQ(CbtCalls(in_game), 3);
        DestroyWindow(w);
    }
}

TEST_F(HookDllTest, RemovedHookLetsGoOfItsDllAtTheNextWindow) {
    win32::ProcessContext launcher(kLauncher);
    HMODULE in_launcher = LoadLibraryA("testhook.dll");
    ASSERT_EQ(Install(in_launcher), 1);
    win32::ProcessContext game(kGame);
    HWND w = MakeWindow();
    ASSERT_NE(GetModuleHandleA("testhook.dll"), nullptr);
    DestroyWindow(w);
    {
        machine::ProcessScope back(launcher.Process());
        EXPECT_TRUE(Remove(in_launcher));
        EXPECT_FALSE(Remove(in_launcher));
        EXPECT_EQ(GetLastError(), DWORD(ERROR_INVALID_HOOK_HANDLE));
    }
    EXPECT_EQ(Count(Line("detach", game.Id())), 0u);
    w = MakeWindow();
    ASSERT_NE(w, nullptr);
    EXPECT_EQ(GetModuleHandleA("testhook.dll"), nullptr);
    EXPECT_EQ(Count(Line("detach", game.Id())), 1u);
    DestroyWindow(w);
}

TEST_F(HookDllTest, HookGoesWhenTheProgramThatSetItEnds) {
    win32::ProcessContext game(kGame);
    {
        win32::ProcessContext launcher(kLauncher);
        ASSERT_EQ(Install(LoadLibraryA("testhook.dll")), 1);
    }
    HWND w = MakeWindow();
    ASSERT_NE(w, nullptr);
    EXPECT_EQ(GetModuleHandleA("testhook.dll"), nullptr);
    DestroyWindow(w);
}

TEST_F(HookDllTest, DesktopHookNeedsAProcedureInALoadedDll) {
    win32::ProcessContext launcher(kLauncher);
    HMODULE dll = LoadLibraryA("testhook.dll");
    ASSERT_NE(dll, nullptr);
    struct Local {
        static LRESULT CALLBACK Proc(int, WPARAM, LPARAM) { return 0; }
    };
    struct Case {
        const char *name;
        HOOKPROC proc;
        HMODULE module;
        DWORD error;
    };
    const Case cases[] = {
        {"no module", &Local::Proc, nullptr, ERROR_HOOK_NEEDS_HMOD},
        {"procedure outside the module", &Local::Proc, dll, ERROR_MOD_NOT_FOUND},
        {"a module that is no DLL of the machine", &Local::Proc, LoadLibraryA("dsound.dll"), ERROR_MOD_NOT_FOUND},
        {"no procedure", nullptr, dll, ERROR_INVALID_FILTER_PROC},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        SetLastError(0);
        EXPECT_EQ(SetWindowsHookExA(WH_CBT, c.proc, c.module, 0), nullptr);
        EXPECT_EQ(GetLastError(), c.error);
    }
    // A thread's own hook needs none.
    HHOOK own = SetWindowsHookExA(WH_CBT, &Local::Proc, nullptr, GetCurrentThreadId());
    ASSERT_NE(own, nullptr);
    EXPECT_TRUE(UnhookWindowsHookEx(own));
    EXPECT_TRUE(FreeLibrary(dll));
}

TEST_F(HookDllTest, DllLoadedByTwoProgramsAttachesOnceInEach) {
    win32::ProcessContext player(kLauncher);
    HMODULE in_player = LoadLibraryA("testhook.dll");
    ASSERT_NE(in_player, nullptr);
    EXPECT_EQ(LoadLibraryA("TESTHOOK"), in_player);
    EXPECT_EQ(Attaches(in_player), 1);
    DWORD game_id;
    {
        win32::ProcessContext game(kGame);
        game_id = game.Id();
        HMODULE in_game = LoadLibraryA("C:\\Windows\\System32\\testhook.dll");
        ASSERT_NE(in_game, nullptr);
        EXPECT_NE(in_game, in_player);
        EXPECT_EQ(Attaches(in_game), 1);
        EXPECT_EQ(Attaches(in_player), 1);
        EXPECT_EQ(ProcessOf(in_game), game_id);
        EXPECT_EQ(ProcessOf(in_player), player.Id());
        EXPECT_TRUE(DisableThreadLibraryCalls(in_game));
        // Another process's module is no module here.
        EXPECT_FALSE(DisableThreadLibraryCalls(in_player));
        EXPECT_EQ(GetLastError(), DWORD(ERROR_INVALID_HANDLE));

        // The game detours DirectSoundCreate: its calls go through the detour to the original;
        // the player's go straight to the original.
        ASSERT_EQ(Detour(in_game, false), NO_ERROR);
        EXPECT_NE(SavedCreate(in_game), reinterpret_cast<void *>(&DirectSoundCreate));
        EXPECT_EQ(CallCreate(), DSERR_NOAGGREGATION);
        EXPECT_EQ(DetouredCalls(in_game), 1);
        {
            machine::ProcessScope back(player.Process());
            EXPECT_EQ(CallCreate(), DSERR_NOAGGREGATION);
        }
        EXPECT_EQ(DetouredCalls(in_game), 1);
        EXPECT_EQ(DetouredCalls(in_player), 0);
        // Detached: the original again.
        ASSERT_EQ(Detour(in_game, true), NO_ERROR);
        EXPECT_EQ(SavedCreate(in_game), reinterpret_cast<void *>(&DirectSoundCreate));
        EXPECT_EQ(CallCreate(), DSERR_NOAGGREGATION);
        EXPECT_EQ(DetouredCalls(in_game), 1);
        // The game ends without freeing the DLL.
    }
    EXPECT_EQ(Count(Line("detach", game_id)), 1u);
    EXPECT_TRUE(FreeLibrary(in_player));
    EXPECT_EQ(Count(Line("detach", player.Id())), 0u);
    EXPECT_TRUE(FreeLibrary(in_player));
    EXPECT_EQ(Count(Line("detach", player.Id())), 1u);
    EXPECT_EQ(Count(Line("attach", player.Id())), 1u);
}

// A DLL freed with its detours attached leaves no detour behind into code that is gone.
TEST_F(HookDllTest, DllFreedWithDetoursAttachedTakesThemAlong) {
    win32::ProcessContext game(kGame);
    HMODULE dll = LoadLibraryA("testhook.dll");
    ASSERT_EQ(Detour(dll, false), NO_ERROR);
    EXPECT_TRUE(FreeLibrary(dll));
    auto faults = machine::FaultLog::Current().Take();
    ASSERT_EQ(faults.size(), 1u);
    EXPECT_NE(faults[0].find("testhook.dll unloaded from process " + std::to_string(game.Id()) +
                             " with 1 detours still attached"),
              std::string::npos);
    EXPECT_EQ(CallCreate(), DSERR_NOAGGREGATION);
}

}  // namespace
