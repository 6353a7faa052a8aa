// shell32: ShellExecute (programs start, documents and URLs are recorded), the notification-area
// icons, the special folders; imagehlp's MakeSureDirectoryPathExists.
#include <shlobj.h>
#include <imagehlp.h>

#include <cstring>

#include "win32/internal.h"

namespace win32 {

DWORD StartFromShell(const std::string &how, const std::string &file, const std::string &parameters, int show);
void RecordStart(const std::string &how, const std::string &file, const std::string &line);

namespace {
std::mutex g_shell_lock;
std::vector<NotifyIcon> g_icons;
}  // namespace

std::vector<NotifyIcon> NotifyIcons() {
    std::lock_guard<std::mutex> g(g_shell_lock);
    return g_icons;
}

void ResetShell() {
    std::lock_guard<std::mutex> g(g_shell_lock);
    g_icons.clear();
}

}  // namespace win32

using namespace win32;

HINSTANCE ShellExecuteA(HWND, LPCSTR lpOperation, LPCSTR lpFile, LPCSTR lpParameters, LPCSTR, INT nShowCmd) {
    if (!lpFile || !*lpFile) return reinterpret_cast<HINSTANCE>(intptr_t(SE_ERR_FNF));
    std::string verb = lpOperation ? lpOperation : "open";
    std::string how = "ShellExecute:" + verb;
    std::string file = lpFile, params = lpParameters ? lpParameters : "";
    std::string extension = Lower(FileNameOf(file).substr(std::min(FileNameOf(file).size(), FileNameOf(file).rfind('.'))));
    bool url = file.find("://") != std::string::npos;
    if (!url && extension == ".exe") {
        if (!StartFromShell(how, file, params, nShowCmd)) return reinterpret_cast<HINSTANCE>(intptr_t(SE_ERR_FNF));
        return reinterpret_cast<HINSTANCE>(intptr_t(42));
    }
    // Documents and URLs: the association's program is outside the machine; the request is kept.
    RecordStart(how, file, params);
    return reinterpret_cast<HINSTANCE>(intptr_t(42));
}

BOOL Shell_NotifyIconA(DWORD dwMessage, PNOTIFYICONDATAA lpData) {
    if (!lpData || lpData->cbSize < sizeof(NOTIFYICONDATAA)) return FALSE;
    std::lock_guard<std::mutex> g(g_shell_lock);
    auto it = g_icons.begin();
    while (it != g_icons.end() && !(it->window == lpData->hWnd && it->id == lpData->uID)) ++it;
    switch (dwMessage) {
    case NIM_ADD:
        if (it != g_icons.end()) return FALSE;
        g_icons.push_back({lpData->hWnd, lpData->uID, 0, NULL, ""});
        it = g_icons.end() - 1;
        break;
    case NIM_MODIFY:
        if (it == g_icons.end()) return FALSE;
        break;
    case NIM_DELETE:
        if (it == g_icons.end()) return FALSE;
        g_icons.erase(it);
        return TRUE;
    default: return FALSE;
    }
    if (lpData->uFlags & NIF_MESSAGE) it->callback_message = lpData->uCallbackMessage;
    if (lpData->uFlags & NIF_ICON) it->icon = lpData->hIcon;
    if (lpData->uFlags & NIF_TIP) it->tip.assign(lpData->szTip, strnlen(lpData->szTip, sizeof lpData->szTip));
    return TRUE;
}

HRESULT SHGetFolderPathA(HWND, int csidl, HANDLE, DWORD, LPSTR pszPath) {
    machine::MachineRoot &root = Root();
    std::string path;
    switch (csidl & 0xFF) {
    case CSIDL_APPDATA: path = WideToAnsi(root.UserDataDir()); break;
    case CSIDL_LOCAL_APPDATA: path = WideToAnsi(root.LocalDataDir()); break;
    case CSIDL_COMMON_APPDATA: path = "C:\\ProgramData"; break;
    case CSIDL_WINDOWS: path = WideToAnsi(root.WindowsDir()); break;
    case CSIDL_SYSTEM: path = WideToAnsi(root.SystemDir()); break;
    case CSIDL_SYSTEMX86: path = WideToAnsi(root.WindowsDir()) + "\\SysWOW64"; break;
    case CSIDL_PROGRAM_FILES: path = WideToAnsi(root.ProgramFilesDir()); break;
    case CSIDL_PROGRAM_FILESX86: path = WideToAnsi(root.ProgramFilesDir()) + " (x86)"; break;
    case CSIDL_PERSONAL: path = "C:\\Users\\" + root.UserName() + "\\Documents"; break;
    case CSIDL_DESKTOP: path = "C:\\Users\\" + root.UserName() + "\\Desktop"; break;
    default: return E_INVALIDARG;
    }
    if (csidl & CSIDL_FLAG_CREATE) {
        if (auto host = HostPathOf(path)) {
            std::error_code ec;
            std::filesystem::create_directories(*host, ec);
        }
    }
    std::strncpy(pszPath, path.c_str(), MAX_PATH - 1);
    pszPath[MAX_PATH - 1] = '\0';
    return S_OK;
}

BOOL SHGetSpecialFolderPathA(HWND hwnd, LPSTR pszPath, int csidl, BOOL fCreate) {
    return SUCCEEDED(SHGetFolderPathA(hwnd, csidl | (fCreate ? CSIDL_FLAG_CREATE : 0), NULL, 0, pszPath));
}

BOOL MakeSureDirectoryPathExists(LPCSTR DirPath) {
    if (!DirPath) return FALSE;
    std::string path = DirPath;
    size_t slash = path.find_last_of('\\');
    if (slash == std::string::npos) return TRUE;
    DWORD error = ERROR_SUCCESS;
    auto host = HostPathOf(path.substr(0, slash + 1), &error);
    if (!host) {
        SetError(error);
        return FALSE;
    }
    std::error_code ec;
    std::filesystem::create_directories(*host, ec);
    return std::filesystem::is_directory(*host, ec);
}
