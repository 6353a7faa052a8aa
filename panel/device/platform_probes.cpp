#include "platform_probes.h"

#include <stdio.h>
#include <string.h>
#include <winver.h>

#include "vt_log.h"

namespace {

const char kDriverIni[] = "vtlKesso.ini";

WindowsVersionCode g_eVersionCode = kWindowsUnknown;
int g_nLogEnabled = -1;  // not read yet

WindowsVersionCode ComputeVersionCode() {
    OSVERSIONINFOA info;
    memset(&info, 0, sizeof(info));
    info.dwOSVersionInfoSize = sizeof(info);
    if (!GetVersionExA(&info)) return kWindowsUnknown;
    if (info.dwPlatformId == VER_PLATFORM_WIN32_WINDOWS && info.dwMajorVersion == 4) {
        switch (info.dwMinorVersion) {
        case 0: return kWindows95;
        case 10: return info.szCSDVersion[1] == 'A' ? kWindows98SE : kWindows98;
        case 90: return kWindowsMe;
        default: return kWindowsUnknown;
        }
    }
    if (info.dwPlatformId == VER_PLATFORM_WIN32_NT) {
        if (info.dwMajorVersion == 6) return kWindowsNT6;
        if (info.dwMajorVersion == 5) return info.dwMinorVersion == 0 ? kWindows2000 : kWindowsXP;
        if (info.dwMajorVersion <= 4) return kWindowsNT4;
    }
    return kWindowsUnknown;
}

typedef BOOL(WINAPI *IsWow64ProcessFn)(HANDLE, PBOOL);

}  // namespace

WindowsVersionCode GetWindowsVersionCode() {
    if (g_eVersionCode == kWindowsUnknown) g_eVersionCode = ComputeVersionCode();
    return g_eVersionCode;
}

BOOL IsVistaOrLater() { return GetWindowsVersionCode() == kWindowsNT6; }

BOOL IsWin7OrLater() {
    if (!IsVistaOrLater()) return FALSE;
    OSVERSIONINFOA info;
    memset(&info, 0, sizeof(info));
    info.dwOSVersionInfoSize = sizeof(info);
    if (!GetVersionExA(&info)) return FALSE;
    return info.dwPlatformId == VER_PLATFORM_WIN32_NT && info.dwMajorVersion == 6 && info.dwMinorVersion >= 1;
}

BOOL IsWow64() {
    // From the system folder by its full path, so that no kernel32.dll beside the program is taken.
    char system[MAX_PATH] = {};
    char path[MAX_PATH] = "kernel32.dll";
    UINT n = GetSystemDirectoryA(system, MAX_PATH);
    if (n > 0 && n < MAX_PATH) snprintf(path, sizeof(path), "%s\\kernel32.dll", system);
    HMODULE kernel32 = LoadLibraryA(path);
    if (kernel32 == NULL) kernel32 = LoadLibraryA("kernel32.dll");
    if (kernel32 == NULL) return FALSE;
    BOOL wow64 = FALSE;
    IsWow64ProcessFn isWow64Process = reinterpret_cast<IsWow64ProcessFn>(GetProcAddress(kernel32, "IsWow64Process"));
    if (isWow64Process == NULL || !isWow64Process(GetCurrentProcess(), &wow64)) wow64 = FALSE;
    FreeLibrary(kernel32);
    return wow64;
}

int GetDriverIniPath(char *buffer) {
    if (buffer == NULL) return 0;
    char windows[MAX_PATH] = {};
    UINT n = GetWindowsDirectoryA(windows, MAX_PATH);
    if (n == 0 || n >= MAX_PATH) return 0;
    if (IsVistaOrLater()) {
        char imi[MAX_PATH];
        snprintf(imi, sizeof(imi), "%s\\%s.imi", windows, kDriverIni);
        if (GetFileAttributesA(imi) != INVALID_FILE_ATTRIBUTES) {
            snprintf(buffer, MAX_PATH, "%s", imi);
            return 1;
        }
    }
    snprintf(buffer, MAX_PATH, "%s\\system\\%s", windows, kDriverIni);
    return 1;
}

int IsLogEnabled() {
    if (g_nLogEnabled < 0) {
        char path[MAX_PATH];
        g_nLogEnabled = GetDriverIniPath(path) ? int(GetPrivateProfileIntA("VT_LOG", "OUTPUT_LOG", 0, path)) : 0;
    }
    return g_nLogEnabled;
}

int GetFileVersionString(LPCSTR pszFile, CString *pVersion) {
    DWORD handle = 0;
    DWORD size = GetFileVersionInfoSizeA(pszFile, &handle);
    if (size == 0) return 0;
    BYTE *block = new BYTE[size];
    int result = 0;
    if (GetFileVersionInfoA(pszFile, handle, size, block)) {
        VtLogPrintf("not bOriginal, call VerQueryValue \n");
        VS_FIXEDFILEINFO *fixed = NULL;
        UINT length = 0;
        if (VerQueryValueA(block, "\\", reinterpret_cast<LPVOID *>(&fixed), &length) && fixed &&
            length >= sizeof(VS_FIXEDFILEINFO)) {
            int last = LOWORD(fixed->dwFileVersionLS);
            pVersion->Format("%d.%d.%d.%s%d", HIWORD(fixed->dwFileVersionMS), LOWORD(fixed->dwFileVersionMS),
                             HIWORD(fixed->dwFileVersionLS), last < 10 ? "0" : "", last);
            VtLogPrintf("VerQueryValue success, format sVersion(%s) \n", (LPCSTR)*pVersion);
            result = 1;
        }
    }
    delete[] block;
    return result;
}

void ResetPlatformProbesForNewProcess() {
    g_eVersionCode = kWindowsUnknown;
    g_nLogEnabled = -1;
}
