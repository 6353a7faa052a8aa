// The configured system, text and path helpers, the environment, memory, text conversion and the
// reset between tests.
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>

#include "machine/fault_log.h"
#include "machine/wide_text.h"
#include "win32/internal.h"

namespace win32 {
namespace {

SystemConfig g_config;

std::mutex g_env_lock;
std::map<std::string, std::string> g_env_changes;  // upper-case name -> value ("" with a flag: removed)
std::map<std::string, bool> g_env_removed;

std::mutex g_debug_lock;
std::string g_debug;

std::string Upper(std::string_view text) {
    std::string s(text);
    for (char &c : s) c = char(std::toupper(static_cast<unsigned char>(c)));
    return s;
}

// The variables every machine has, from its folders.
std::map<std::string, std::string> StandardEnvironment() {
    machine::MachineRoot &root = Root();
    std::string profile = "C:\\Users\\" + root.UserName();
    return {
        {"ALLUSERSPROFILE", "C:\\ProgramData"},
        {"APPDATA", WideToAnsi(root.UserDataDir())},
        {"COMPUTERNAME", Config().computer_name},
        {"LOCALAPPDATA", WideToAnsi(root.LocalDataDir())},
        {"PROGRAMFILES", WideToAnsi(root.ProgramFilesDir())},
        {"SYSTEMDRIVE", "C:"},
        {"SYSTEMROOT", WideToAnsi(root.WindowsDir())},
        {"TEMP", WideToAnsi(root.LocalDataDir()) + "\\Temp"},
        {"TMP", WideToAnsi(root.LocalDataDir()) + "\\Temp"},
        {"USERNAME", root.UserName()},
        {"USERPROFILE", profile},
        {"WINDIR", WideToAnsi(root.WindowsDir())},
    };
}

std::optional<std::string> LookupVariable(const std::string &name) {
    std::string key = Upper(name);
    std::lock_guard<std::mutex> g(g_env_lock);
    if (g_env_removed.count(key)) return std::nullopt;
    auto changed = g_env_changes.find(key);
    if (changed != g_env_changes.end()) return changed->second;
    auto standard = StandardEnvironment();
    auto it = standard.find(key);
    if (it != standard.end()) return it->second;
    return std::nullopt;
}

}  // namespace

SystemConfig &Config() { return g_config; }

machine::MachineRoot &Root() {
    machine::MachineRoot *root = machine::MachineRoot::Current();
    if (!root) {
        std::fprintf(stderr, "win32: no machine root is current (use machine::ScopedMachineRoot)\n");
        std::abort();
    }
    return *root;
}

std::u16string AnsiToWide(std::string_view text) {
    std::u16string out;
    out.reserve(text.size());
    for (char c : text) out.push_back(char16_t(static_cast<unsigned char>(c)));
    return out;
}

std::string WideToAnsi(std::u16string_view text) {
    std::string out;
    out.reserve(text.size());
    for (char16_t c : text) out.push_back(c <= 0xFF ? char(c) : '?');
    return out;
}

bool EqualNoCase(std::string_view a, std::string_view b) { return machine::EqualsNoCase(AnsiToWide(a), AnsiToWide(b)); }

std::string Lower(std::string_view text) { return WideToAnsi(machine::FoldCase(AnsiToWide(text))); }

std::string FileNameOf(std::string_view path) {
    size_t slash = path.find_last_of("\\/");
    return std::string(slash == std::string_view::npos ? path : path.substr(slash + 1));
}

std::string FullWindowsPath(std::string_view name) {
    std::string n(name);
    bool absolute = (n.size() >= 2 && n[1] == ':') || (n.size() >= 2 && n[0] == '\\' && n[1] == '\\') ||
                    (!n.empty() && n[0] == '\\' && n.rfind("\\??\\", 0) == 0);
    if (absolute) return n;
    std::string base = CurrentDirectory();
    if (!n.empty() && (n[0] == '\\' || n[0] == '/')) return base.substr(0, 2) + n;
    return base + "\\" + n;
}

std::optional<std::filesystem::path> HostPathOf(std::string_view windows_name, DWORD *error) {
    machine::MachineRoot::PathStatus status;
    auto host = Root().HostPath(AnsiToWide(FullWindowsPath(windows_name)), &status);
    if (!host && error) {
        switch (status) {
        case machine::MachineRoot::PathStatus::kOutsideRoot: *error = ERROR_ACCESS_DENIED; break;
        case machine::MachineRoot::PathStatus::kUnknownDevice: *error = ERROR_PATH_NOT_FOUND; break;
        default: *error = ERROR_INVALID_NAME; break;
        }
    }
    return host;
}

DWORD CopyOut(const std::string &text, LPSTR buffer, DWORD size) {
    if (!buffer || size < text.size() + 1) return DWORD(text.size() + 1);
    std::memcpy(buffer, text.c_str(), text.size() + 1);
    return DWORD(text.size());
}

std::string DebugOutput() {
    std::lock_guard<std::mutex> g(g_debug_lock);
    return g_debug;
}

void ResetEnvironment() {
    std::lock_guard<std::mutex> g(g_env_lock);
    g_env_changes.clear();
    g_env_removed.clear();
}

void ResetMisc() {
    g_config = SystemConfig{};
    machine::ResetOs();
    std::lock_guard<std::mutex> g(g_debug_lock);
    g_debug.clear();
}

void ResetUserMode() {
    ResetProcesses();
    ResetNamedObjects();
    ResetModules();
    ResetCom();
    ResetShell();
    ResetEnvironment();
    ResetRegistryHandles();
    ResetFiles();
    ResetVersionResources();
    ResetMisc();
}

}  // namespace win32

using win32::SetError;

void OutputDebugStringA(LPCSTR lpOutputString) {
    if (!lpOutputString) return;
    std::lock_guard<std::mutex> g(win32::g_debug_lock);
    win32::g_debug += lpOutputString;
}

DWORD FormatMessageA(DWORD dwFlags, LPCVOID, DWORD dwMessageId, DWORD, LPSTR lpBuffer, DWORD nSize, va_list *) {
    if (!(dwFlags & FORMAT_MESSAGE_FROM_SYSTEM)) {
        SetError(ERROR_INVALID_PARAMETER);
        return 0;
    }
    static const std::map<DWORD, const char *> kTexts = {
        {ERROR_SUCCESS, "The operation completed successfully."},
        {ERROR_FILE_NOT_FOUND, "The system cannot find the file specified."},
        {ERROR_PATH_NOT_FOUND, "The system cannot find the path specified."},
        {ERROR_ACCESS_DENIED, "Access is denied."},
        {ERROR_INVALID_HANDLE, "The handle is invalid."},
        {ERROR_NOT_ENOUGH_MEMORY, "Not enough storage is available to process this command."},
        {ERROR_INVALID_PARAMETER, "The parameter is incorrect."},
        {ERROR_MOD_NOT_FOUND, "The specified module could not be found."},
        {ERROR_PROC_NOT_FOUND, "The specified procedure could not be found."},
        {ERROR_BAD_EXE_FORMAT, "%1 is not a valid Win32 application."},
        {ERROR_ALREADY_EXISTS, "Cannot create a file when that file already exists."},
        {ERROR_HOOK_NEEDS_HMOD, "Cannot set nonlocal hook without a module handle."},
    };
    auto it = kTexts.find(dwMessageId);
    if (it == kTexts.end()) {
        SetError(317);  // ERROR_MR_MID_NOT_FOUND
        return 0;
    }
    std::string text = std::string(it->second) + "\r\n";
    if (dwFlags & FORMAT_MESSAGE_ALLOCATE_BUFFER) {
        auto *out = static_cast<char *>(LocalAlloc(LMEM_FIXED, text.size() + 1));
        std::memcpy(out, text.c_str(), text.size() + 1);
        *reinterpret_cast<LPSTR *>(lpBuffer) = out;
        return DWORD(text.size());
    }
    if (!lpBuffer || nSize < text.size() + 1) {
        SetError(ERROR_INSUFFICIENT_BUFFER);
        return 0;
    }
    std::memcpy(lpBuffer, text.c_str(), text.size() + 1);
    return DWORD(text.size());
}

// ---- Environment ----------------------------------------------------------------------------------

DWORD GetEnvironmentVariableA(LPCSTR lpName, LPSTR lpBuffer, DWORD nSize) {
    auto value = lpName ? win32::LookupVariable(lpName) : std::nullopt;
    if (!value) {
        SetError(ERROR_ENVVAR_NOT_FOUND);
        return 0;
    }
    return win32::CopyOut(*value, lpBuffer, nSize);
}

BOOL SetEnvironmentVariableA(LPCSTR lpName, LPCSTR lpValue) {
    if (!lpName || !*lpName) {
        SetError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    std::string key = win32::Upper(lpName);
    std::lock_guard<std::mutex> g(win32::g_env_lock);
    if (lpValue) {
        win32::g_env_changes[key] = lpValue;
        win32::g_env_removed.erase(key);
    } else {
        win32::g_env_changes.erase(key);
        win32::g_env_removed[key] = true;
    }
    return TRUE;
}

DWORD ExpandEnvironmentStringsA(LPCSTR lpSrc, LPSTR lpDst, DWORD nSize) {
    std::string in = lpSrc ? lpSrc : "", out;
    for (size_t i = 0; i < in.size();) {
        size_t end = in[i] == '%' ? in.find('%', i + 1) : std::string::npos;
        if (end != std::string::npos) {
            if (auto value = win32::LookupVariable(in.substr(i + 1, end - i - 1))) {
                out += *value;
                i = end + 1;
                continue;
            }
        }
        out += in[i++];
    }
    // The size counts the terminator, whether it fits or not.
    if (lpDst && nSize >= out.size() + 1) std::memcpy(lpDst, out.c_str(), out.size() + 1);
    return DWORD(out.size() + 1);
}

// ---- Memory ----------------------------------------------------------------------------------------

HANDLE GetProcessHeap(void) {
    static int heap;
    return &heap;
}

LPVOID HeapAlloc(HANDLE, DWORD dwFlags, SIZE_T dwBytes) {
    return (dwFlags & HEAP_ZERO_MEMORY) ? std::calloc(1, dwBytes ? dwBytes : 1) : std::malloc(dwBytes ? dwBytes : 1);
}

BOOL HeapFree(HANDLE, DWORD, LPVOID lpMem) {
    std::free(lpMem);
    return TRUE;
}

HLOCAL LocalAlloc(UINT uFlags, SIZE_T uBytes) { return HeapAlloc(nullptr, (uFlags & LMEM_ZEROINIT) ? HEAP_ZERO_MEMORY : 0, uBytes); }
HLOCAL LocalFree(HLOCAL hMem) {
    std::free(hMem);
    return NULL;
}
HGLOBAL GlobalAlloc(UINT uFlags, SIZE_T dwBytes) { return LocalAlloc(uFlags, dwBytes); }
HGLOBAL GlobalFree(HGLOBAL hMem) { return LocalFree(hMem); }

// ---- Text --------------------------------------------------------------------------------------------

int MultiByteToWideChar(UINT CodePage, DWORD, LPCSTR lpMultiByteStr, int cbMultiByte, LPWSTR lpWideCharStr,
                        int cchWideChar) {
    if (!lpMultiByteStr || cbMultiByte == 0 || cchWideChar < 0) {
        SetError(ERROR_INVALID_PARAMETER);
        return 0;
    }
    size_t n = cbMultiByte < 0 ? std::strlen(lpMultiByteStr) + 1 : size_t(cbMultiByte);
    std::string_view in(lpMultiByteStr, n);
    std::u16string wide = CodePage == CP_UTF8 ? machine::Utf8ToUtf16(in) : win32::AnsiToWide(in);
    if (cchWideChar == 0) return int(wide.size());
    if (size_t(cchWideChar) < wide.size()) {
        SetError(ERROR_INSUFFICIENT_BUFFER);
        return 0;
    }
    std::memcpy(lpWideCharStr, wide.data(), wide.size() * 2);
    return int(wide.size());
}

int WideCharToMultiByte(UINT CodePage, DWORD, LPCWSTR lpWideCharStr, int cchWideChar, LPSTR lpMultiByteStr,
                        int cbMultiByte, LPCSTR lpDefaultChar, LPBOOL lpUsedDefaultChar) {
    if (!lpWideCharStr || cchWideChar == 0 || cbMultiByte < 0) {
        SetError(ERROR_INVALID_PARAMETER);
        return 0;
    }
    const auto *w = reinterpret_cast<const char16_t *>(lpWideCharStr);
    size_t n = cchWideChar < 0 ? std::char_traits<char16_t>::length(w) + 1 : size_t(cchWideChar);
    std::u16string_view in(w, n);
    std::string out;
    bool used_default = false;
    if (CodePage == CP_UTF8) {
        out = machine::Utf16ToUtf8(in);
    } else {
        for (char16_t c : in) {
            if (c > 0xFF) {
                used_default = true;
                out += lpDefaultChar ? *lpDefaultChar : '?';
            } else {
                out += char(c);
            }
        }
    }
    if (lpUsedDefaultChar) *lpUsedDefaultChar = used_default;
    if (cbMultiByte == 0) return int(out.size());
    if (size_t(cbMultiByte) < out.size()) {
        SetError(ERROR_INSUFFICIENT_BUFFER);
        return 0;
    }
    std::memcpy(lpMultiByteStr, out.data(), out.size());
    return int(out.size());
}

int MulDiv(int nNumber, int nNumerator, int nDenominator) {
    if (nDenominator == 0) return -1;
    int64_t product = int64_t(nNumber) * nNumerator;
    // Rounded half away from zero, as Windows does.
    int64_t half = (nDenominator < 0 ? -int64_t(nDenominator) : nDenominator) / 2;
    int64_t result = ((product < 0) != (nDenominator < 0)) ? (product - ((product < 0) ? half : -half)) / nDenominator
                                                           : (product + ((product < 0) ? -half : half)) / nDenominator;
    if (result > INT32_MAX || result < INT32_MIN) return -1;
    return int(result);
}

int lstrlenA(LPCSTR s) { return s ? int(std::strlen(s)) : 0; }
int lstrlenW(LPCWSTR s) { return s ? int(std::char_traits<char16_t>::length(reinterpret_cast<const char16_t *>(s))) : 0; }
LPSTR lstrcpyA(LPSTR a, LPCSTR b) { return std::strcpy(a, b); }
LPSTR lstrcpynA(LPSTR a, LPCSTR b, int n) {
    if (n <= 0) return a;
    std::strncpy(a, b, size_t(n - 1));
    a[n - 1] = '\0';
    return a;
}
LPSTR lstrcatA(LPSTR a, LPCSTR b) { return std::strcat(a, b); }
int lstrcmpA(LPCSTR a, LPCSTR b) { return std::strcmp(a ? a : "", b ? b : ""); }
int lstrcmpiA(LPCSTR a, LPCSTR b) {
    std::string x = win32::Lower(a ? a : ""), y = win32::Lower(b ? b : "");
    return x < y ? -1 : x > y ? 1 : 0;
}
