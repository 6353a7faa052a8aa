// Process attach and detach of the hook DLL, the desktop hook and the detour transaction.
#include "hook_attach.h"

#include <detours.h>
#include <stdio.h>
#include <string.h>
#include <winver.h>

#include "detour_table.h"
#include "direct_sound.h"
#include "hook_log.h"
#include "process_policy.h"
#include "wave_hooks.h"

namespace {

HINSTANCE g_Module;
bool g_DetoursAttached;

// Each process keeps its own copy: only the process that installed the hook can remove it.
__attribute__((section(".HOOKDAT"))) HHOOK g_Hook = NULL;

typedef BOOL(WINAPI *IsWow64ProcessFn)(HANDLE, PBOOL);
typedef BOOL(WINAPI *IsWow64MessageFn)(void);

void LogSystem() {
    OSVERSIONINFOA version = {};
    version.dwOSVersionInfoSize = sizeof(version);
    if (GetVersionExA(&version)) {
        HookLogPrint("[HKD] Windows version %lu.%lu", static_cast<unsigned long>(version.dwMajorVersion),
                     static_cast<unsigned long>(version.dwMinorVersion));
    }

    char dsound[MAX_PATH] = {};
    GetSystemDirectoryA(dsound, sizeof(dsound));
    strncat(dsound, "\\dsound.dll", sizeof(dsound) - strlen(dsound) - 1);
    DWORD unused = 0;
    const DWORD size = GetFileVersionInfoSizeA(dsound, &unused);
    BYTE block[4096];
    VS_FIXEDFILEINFO *info = NULL;
    UINT length = 0;
    if (size != 0 && size <= sizeof(block) && GetFileVersionInfoA(dsound, 0, sizeof(block), block) &&
        VerQueryValueA(block, "\\", reinterpret_cast<LPVOID *>(&info), &length) && info != NULL) {
        HookLogPrint("[HKD] dsound.dll FileOS = 0x%lX", static_cast<unsigned long>(info->dwFileOS));
    } else {
        HookLogPrint("[HKD] dsound.dll has no version resource");
    }

    HMODULE kernel = GetModuleHandleA("kernel32.dll");
    IsWow64ProcessFn isWow64Process =
        kernel != NULL ? reinterpret_cast<IsWow64ProcessFn>(GetProcAddress(kernel, "IsWow64Process")) : NULL;
    if (isWow64Process != NULL) {
        BOOL wow64 = FALSE;
        isWow64Process(GetCurrentProcess(), &wow64);
        HookLogPrint("[HKD] IsWow64Process = %d", wow64 ? 1 : 0);
    } else {
        HookLogPrint("[HKD] IsWow64Process not found");
    }
    HMODULE user = GetModuleHandleA("user32.dll");
    IsWow64MessageFn isWow64Message =
        user != NULL ? reinterpret_cast<IsWow64MessageFn>(GetProcAddress(user, "IsWow64Message")) : NULL;
    if (isWow64Message != NULL) {
        HookLogPrint("[HKD] IsWow64Message = %d", isWow64Message() ? 1 : 0);
    } else {
        HookLogPrint("[HKD] IsWow64Message not found");
    }
}

bool ForegroundIsThisProcess() {
    HWND foreground = GetForegroundWindow();
    if (foreground == NULL) return false;
    DWORD process = 0;
    GetWindowThreadProcessId(foreground, &process);
    return process == GetCurrentProcessId();
}

}  // namespace

LONG AttachDetours(bool detach) {
    ULONG count = 0;
    const DetourEntry *table = InterceptedFunctions(&count);
    DetourTransactionBegin();
    DetourUpdateThread(GetCurrentThread());
    for (ULONG i = 0; i < count; ++i) {
        if (detach) {
            DetourDetach(table[i].real, table[i].replacement);
        } else {
            DetourAttach(table[i].real, table[i].replacement);
        }
    }
    return DetourTransactionCommit();
}

void HookProcessAttach(HINSTANCE module) {
    g_Module = module;
    g_DetoursAttached = false;
    g_QuorDevicePath.size = kQuorDevicePathRecordSize;
    g_QuorDevicePath.path[0] = 0;
    LoadHookSettings();

    ProcessPolicy &policy = g_ProcessPolicy;
    if (policy.logToFile) {
        char fileName[MAX_PATH + 256];
        HookLogFileName(fileName, sizeof(fileName));
        remove(fileName);
        HookLogPrint("[HKD] Log file name [%s]", fileName);
    }
    LogSystem();
    HookLogPrint("[HKD] Module name: [%s] EnableHook = %d VoIPApp = %d", policy.processName, policy.enable ? 1 : 0,
                 policy.isVoipApp ? 1 : 0);

    if (!policy.isMeasurementProgram && !policy.isRightMark3D && !policy.enable) return;
    HookLogPrint("[HKD] DLL attach (%s)", policy.processName);
    policy.hasFocus = ForegroundIsThisProcess();
    HookLogPrint("[FOC] DLL attach (%s) with focus=%d (VoIP=%d)", policy.processName, policy.hasFocus ? 1 : 0,
                 policy.isVoipApp ? 1 : 0);
    DetourRestoreAfterWith();
    const LONG result = AttachDetours(false);
    g_DetoursAttached = result == NO_ERROR;
    if (!g_DetoursAttached) HookLogPrint("[HKD] AttachDetours() failed (%ld)", static_cast<long>(result));
}

void HookProcessDetach() {
    if (!g_DetoursAttached) return;
    HookLogPrint("[HKD] DLL detach (%s)", g_ProcessPolicy.processName);
    ForceStopAllDirectSound();
    AttachDetours(true);
    g_DetoursAttached = false;
    ReleaseAllWaveRecords();
}

bool HookDetoursAttached() { return g_DetoursAttached; }

LRESULT CALLBACK CbtHookProc(int code, WPARAM wParam, LPARAM lParam) {
    return CallNextHookEx(g_Hook, code, wParam, lParam);
}

int InstallCbtHook() {
    g_Hook = SetWindowsHookExA(WH_CBT, CbtHookProc, g_Module, 0);
    if (g_Hook != NULL) return 1;
    char *text = NULL;
    FormatMessageA(FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS, NULL,
                   GetLastError(), MAKELANGID(LANG_NEUTRAL, SUBLANG_DEFAULT), reinterpret_cast<LPSTR>(&text), 0, NULL);
    MessageBoxA(NULL, text != NULL ? text : "", "Error", MB_ICONINFORMATION);
    if (text != NULL) LocalFree(text);
    return 0;
}

int RemoveCbtHook() {
    UnhookWindowsHookEx(g_Hook);
    return 1;
}
