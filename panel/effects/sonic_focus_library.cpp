#include "sonic_focus_library.h"

#include <cstdio>
#include <cstring>

#include "vt_log.h"

namespace {

const char kLibraryName[] = "SFFXComm.dll";

typedef int (*NoArgEntry)();
typedef int (*IntArgEntry)(int);

HMODULE g_module = NULL;
NoArgEntry g_init = NULL, g_getNumPresets = NULL, g_getPreset = NULL, g_getPower = NULL, g_getDeepBass = NULL;
IntArgEntry g_setPreset = NULL, g_setPower = NULL, g_setDeepBass = NULL;

// The log takes the line as formatted here.
void Log(const char *format, int a, int b = 0) {
    char line[128];
    std::snprintf(line, sizeof line, format, a, b);
    VtLogPrintf("%s", line);
}

BOOL FileExists(const char *path) { return ::GetFileAttributesA(path) != INVALID_FILE_ATTRIBUTES; }

// The library by its full path in the program's folder, else in the system folder: a bare name
// would also find a copy planted in whatever folder is current.
HMODULE LoadFromTrustedFolders() {
    char folder[MAX_PATH] = {};
    char path[MAX_PATH + sizeof kLibraryName] = {};
    const DWORD n = ::GetModuleFileNameA(NULL, folder, MAX_PATH);
    if (n > 0 && n < MAX_PATH) {
        char *slash = std::strrchr(folder, '\\');
        if (slash) {
            slash[1] = 0;
            std::snprintf(path, sizeof path, "%s%s", folder, kLibraryName);
            if (FileExists(path)) return ::LoadLibraryA(path);
        }
    }
    const UINT m = ::GetSystemDirectoryA(folder, MAX_PATH);
    if (m > 0 && m < MAX_PATH) {
        std::snprintf(path, sizeof path, "%s\\%s", folder, kLibraryName);
        if (FileExists(path)) return ::LoadLibraryA(path);
    }
    return NULL;
}

template <class Entry>
Entry Bind(const char *name) {
    return g_module ? reinterpret_cast<Entry>(::GetProcAddress(g_module, name)) : NULL;
}

}  // namespace

void SffxLoadLibrary() {
    g_module = LoadFromTrustedFolders();
    g_init = Bind<NoArgEntry>("sffxInit");
    g_getNumPresets = Bind<NoArgEntry>("sffxGetNumPresets");
    g_getPreset = Bind<NoArgEntry>("sffxGetPreset");
    g_setPreset = Bind<IntArgEntry>("sffxSetPreset");
    g_getPower = Bind<NoArgEntry>("sffxGetPower");
    g_setPower = Bind<IntArgEntry>("sffxSetPower");
    g_getDeepBass = Bind<NoArgEntry>("sffxGetDeepBass");
    g_setDeepBass = Bind<IntArgEntry>("sffxSetDeepBass");
    char line[64];
    std::snprintf(line, sizeof line, "Started! 0x%p\n", static_cast<void *>(g_module));
    VtLogPrintf("%s", line);
}

HMODULE SffxGetModule() {
    if (!g_module) SffxLoadLibrary();
    return g_module;
}

BOOL s_psffxInit() {
    if (!SffxGetModule()) return FALSE;
    const int result = g_init ? g_init() : kSffxCallFailed;
    Log("psffxInit,return(%x)\n", result);
    return result == 0;
}

int s_psffxGetNumPresets() {
    if (!SffxGetModule()) return -1;
    const int result = g_getNumPresets ? g_getNumPresets() : -1;
    Log("psffxGetNumPresets(%d)\n", result);
    return result;
}

int s_psffxGetPreset() {
    if (!SffxGetModule()) return kSffxCallFailed;
    const int result = g_getPreset ? g_getPreset() : kSffxCallFailed;
    Log("psffxGetPreset(%d)\n", result);
    return result;
}

BOOL s_psffxSetPreset(int n) {
    if (!SffxGetModule()) return FALSE;
    const int result = g_setPreset ? g_setPreset(n) : kSffxCallFailed;
    Log("psffxSetPreset(%d),return(%x)\n", n, result);
    return result == 0;
}

int s_psffxSetPower(int on) {
    if (!SffxGetModule()) return kSffxCallFailed;
    const int result = g_setPower ? g_setPower(on) : kSffxCallFailed;
    Log("psffxSetPower(%d), return(%x)\n", on, result);
    return result;
}

int s_psffxGetPower() {
    if (!SffxGetModule()) return kSffxCallFailed;
    const int result = g_getPower ? g_getPower() : kSffxCallFailed;
    Log("psffxGetPower(%d), return(%x)\n", result, result);
    return result;
}

int s_psffxSetDeepBass(int value) {
    if (!SffxGetModule()) return kSffxCallFailed;
    const int result = g_setDeepBass ? g_setDeepBass(value) : kSffxCallFailed;
    Log("psffxSetDeepBass(%d), return(%x)\n", value, result);
    return result;
}

int s_psffxGetDeepBass() {
    if (!SffxGetModule()) return kSffxCallFailed;
    const int result = g_getDeepBass ? g_getDeepBass() : kSffxCallFailed;
    Log("psffxGetDeepBass(%d), return(%x)\n", result, result);
    return result;
}
