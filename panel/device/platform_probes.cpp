#include "platform_probes.h"

#include <stdio.h>
#include <string.h>

namespace {

const char kDriverIni[] = "vtlKesso.ini";

WindowsVersionCode g_eVersionCode = kWindowsUnknown;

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

}  // namespace

WindowsVersionCode GetWindowsVersionCode() {
    if (g_eVersionCode == kWindowsUnknown) g_eVersionCode = ComputeVersionCode();
    return g_eVersionCode;
}

BOOL IsVistaOrLater() { return GetWindowsVersionCode() == kWindowsNT6; }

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
    static int s_nEnabled = -1;
    if (s_nEnabled < 0) {
        char path[MAX_PATH];
        s_nEnabled = GetDriverIniPath(path) ? int(GetPrivateProfileIntA("VT_LOG", "OUTPUT_LOG", 0, path)) : 0;
    }
    return s_nEnabled;
}
