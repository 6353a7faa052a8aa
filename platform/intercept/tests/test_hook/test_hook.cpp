// A hook DLL for the tests: its globals are per process instance. It counts its attaches and the
// calls its CBT hook and its DirectSoundCreate detour see, and reports attach and detach with the
// process id in the debug output, which outlives the instance.
#include <windows.h>

#include <detours.h>
#include <dsound.h>

#include <cstdio>

namespace {

using CreateFn = HRESULT(WINAPI *)(LPCGUID, LPDIRECTSOUND *, LPUNKNOWN);

HINSTANCE g_module;
int g_attaches;
DWORD g_process;
HHOOK g_hook;  // only in the process that set it
int g_cbt_calls;
int g_detoured_calls;
CreateFn g_real_create;

void Report(const char *what) {
    char line[96];
    std::snprintf(line, sizeof line, "testhook %s %lu\n", what, static_cast<unsigned long>(GetCurrentProcessId()));
    OutputDebugStringA(line);
}

LRESULT CALLBACK CbtProc(int code, WPARAM wparam, LPARAM lparam) {
    ++g_cbt_calls;
    return CallNextHookEx(g_hook, code, wparam, lparam);
}

HRESULT WINAPI CountingCreate(LPCGUID device, LPDIRECTSOUND *out, LPUNKNOWN outer) {
    ++g_detoured_calls;
    return g_real_create(device, out, outer);
}

}  // namespace

extern "C" {

__attribute__((visibility("default"))) BOOL DllMain(HINSTANCE module, DWORD reason, LPVOID) {
    if (reason == DLL_PROCESS_ATTACH) {
        g_module = module;
        ++g_attaches;
        g_process = GetCurrentProcessId();
        Report("attach");
    } else if (reason == DLL_PROCESS_DETACH) {
        Report("detach");
    }
    return TRUE;
}

__attribute__((visibility("default"))) int TestHookInstall(int times) {
    for (int i = 0; i < times; ++i) {
        g_hook = SetWindowsHookExA(WH_CBT, CbtProc, g_module, 0);
        if (!g_hook) return 0;
    }
    return 1;
}

__attribute__((visibility("default"))) BOOL TestHookRemove(HHOOK hook) {
    return UnhookWindowsHookEx(hook ? hook : g_hook);
}
__attribute__((visibility("default"))) HHOOK TestHookHandle() { return g_hook; }
__attribute__((visibility("default"))) int TestHookAttaches() { return g_attaches; }
__attribute__((visibility("default"))) DWORD TestHookProcess() { return g_process; }
__attribute__((visibility("default"))) int TestHookCbtCalls() { return g_cbt_calls; }
__attribute__((visibility("default"))) int TestHookDetouredCalls() { return g_detoured_calls; }

// Attaches (or detaches) the DirectSoundCreate detour in the calling process; the commit's result.
__attribute__((visibility("default"))) LONG TestHookDetour(int detach) {
    if (!g_real_create)
        g_real_create = reinterpret_cast<CreateFn>(
            reinterpret_cast<void *>(GetProcAddress(GetModuleHandleA("dsound.dll"), "DirectSoundCreate")));
    DetourTransactionBegin();
    DetourUpdateThread(GetCurrentThread());
    if (detach)
        DetourDetach(reinterpret_cast<PVOID *>(&g_real_create), reinterpret_cast<PVOID>(&CountingCreate));
    else
        DetourAttach(reinterpret_cast<PVOID *>(&g_real_create), reinterpret_cast<PVOID>(&CountingCreate));
    return DetourTransactionCommit();
}

__attribute__((visibility("default"))) void *TestHookSavedCreate() { return reinterpret_cast<void *>(g_real_create); }
}
