// Modules: in-process modules registered by name, and shared libraries on the machine loaded with
// dlopen. Load counts are per process; a library's DllMain (when it exports one) sees the process
// attach on the first load in a process and the detach on the last free.
#include <dlfcn.h>

#include <cstring>
#include <map>

#include "machine/fault_log.h"
#include "win32/internal.h"

namespace win32 {
namespace {

struct Module {
    std::string name;  // file name as registered or found
    std::string windows_path;
    std::map<std::string, void *> exports;  // in-process modules
    void *library = nullptr;                // dlopen'd libraries
    std::map<DWORD, int> loads;             // process id -> count
    bool system = false;                    // a system DLL: loaded in every process
};

std::recursive_mutex g_lock;
std::vector<std::unique_ptr<Module>> g_modules;

using DllMainFn = BOOL (*)(HINSTANCE, DWORD, LPVOID);

std::string WithExtension(std::string name) {
    if (FileNameOf(name).find('.') == std::string::npos) name += ".dll";
    return name;
}

Module *FindByName(const std::string &file) {
    for (auto &m : g_modules)
        if (EqualNoCase(m->name, file) || (!m->windows_path.empty() && EqualNoCase(m->windows_path, file)))
            return m.get();
    return nullptr;
}

// A system DLL named by its file name, by its path in the system folder, or by the name alone:
// present in every process from the start.
Module *SystemModule(const std::string &name) {
    std::string file = FileNameOf(name);
    if (name.find_first_of("\\/") != std::string::npos) {
        std::string folder = name.substr(0, name.find_last_of("\\/"));
        if (!EqualNoCase(FullWindowsPath(folder), WideToAnsi(Root().SystemDir()))) return nullptr;
    }
    std::map<std::string, void *> exports;
    if (!SystemModuleExports(file, &exports)) return nullptr;
    for (auto &m : g_modules)
        if (m->system && EqualNoCase(m->name, file)) return m.get();
    auto m = std::make_unique<Module>();
    m->name = file;
    m->exports = std::move(exports);
    m->system = true;
    g_modules.push_back(std::move(m));
    return g_modules.back().get();
}

Module *FromHandle(HMODULE h) {
    for (auto &m : g_modules)
        if (reinterpret_cast<HMODULE>(m.get()) == h) return m.get();
    return nullptr;
}

void CallDllMain(Module &m, DWORD reason) {
    if (!m.library) return;
    if (auto entry = reinterpret_cast<DllMainFn>(dlsym(m.library, "DllMain")))
        entry(reinterpret_cast<HINSTANCE>(&m), reason, nullptr);
}

// The machine file a library name stands for, by the search order: a path as given; a bare name
// in the program's folder, System32, then the Windows folder.
std::optional<std::pair<std::string, std::filesystem::path>> FindLibraryFile(const std::string &name) {
    std::vector<std::string> tries;
    if (name.find_first_of("\\/") != std::string::npos) {
        tries.push_back(FullWindowsPath(name));
    } else {
        if (auto p = CurrentProcessRecord()) tries.push_back(p->image_path.substr(0, p->image_path.rfind('\\')) + "\\" + name);
        tries.push_back(WideToAnsi(Root().SystemDir()) + "\\" + name);
        tries.push_back(WideToAnsi(Root().WindowsDir()) + "\\" + name);
    }
    for (const auto &t : tries) {
        auto host = HostPathOf(t);
        std::error_code ec;
        if (host && std::filesystem::is_regular_file(*host, ec)) return std::make_pair(t, *host);
    }
    return std::nullopt;
}

DWORD ProcessId() { return machine::CurrentProcess().Id(); }

std::string g_loader_text;  // under g_lock

// The Windows error for the loader's reason: a library it needs that is missing, an import that no
// loaded module exports, or a file that is no library of this machine.
DWORD LoaderError(const char *reason) {
    g_loader_text = reason ? reason : "";
    if (g_loader_text.find("cannot open shared object file") != std::string::npos) return ERROR_MOD_NOT_FOUND;
    if (g_loader_text.find("undefined symbol") != std::string::npos) return ERROR_PROC_NOT_FOUND;
    return ERROR_BAD_EXE_FORMAT;
}

}  // namespace

void RegisterModule(const std::string &file_name, std::map<std::string, void *> exports) {
    std::lock_guard<std::recursive_mutex> g(g_lock);
    auto m = std::make_unique<Module>();
    m->name = WithExtension(file_name);
    m->exports = std::move(exports);
    g_modules.push_back(std::move(m));
}

void UnregisterModule(const std::string &file_name) {
    std::lock_guard<std::recursive_mutex> g(g_lock);
    std::string name = WithExtension(file_name);
    for (auto it = g_modules.begin(); it != g_modules.end(); ++it) {
        if (!(*it)->library && EqualNoCase((*it)->name, name)) {
            g_modules.erase(it);
            return;
        }
    }
}

void ResetModules() {
    std::lock_guard<std::recursive_mutex> g(g_lock);
    for (auto &m : g_modules)
        if (m->library) dlclose(m->library);
    g_modules.clear();
}

bool ModuleIdentity(HMODULE h, void **library, std::string *name) {
    std::lock_guard<std::recursive_mutex> g(g_lock);
    Module *m = FromHandle(h);
    if (!m) return false;
    if (library) *library = m->library;
    if (name) *name = m->name;
    return true;
}

std::string ModulePath(HMODULE h) {
    std::lock_guard<std::recursive_mutex> g(g_lock);
    Module *m = FromHandle(h);
    if (!m) return "";
    return m->windows_path.empty() ? WideToAnsi(Root().SystemDir()) + "\\" + m->name : m->windows_path;
}

}  // namespace win32

using namespace win32;

HMODULE LoadLibraryA(LPCSTR lpLibFileName) {
    if (!lpLibFileName || !*lpLibFileName) {
        SetError(ERROR_INVALID_PARAMETER);
        return NULL;
    }
    std::lock_guard<std::recursive_mutex> g(g_lock);
    std::string name = WithExtension(lpLibFileName);
    Module *m = FindByName(FileNameOf(name));
    if (!m) m = SystemModule(name);
    if (m && !m->library) {
        ++m->loads[ProcessId()];
        return reinterpret_cast<HMODULE>(m);
    }
    auto file = FindLibraryFile(name);
    if (!file) {
        SetError(ERROR_MOD_NOT_FOUND);
        return NULL;
    }
    m = FindByName(file->first);
    if (!m) {
        void *library = dlopen(file->second.c_str(), RTLD_NOW | RTLD_LOCAL);
        if (!library) {
            DWORD error = LoaderError(dlerror());
            OutputDebugStringA(("LDR: LoadLibrary(\"" + file->first + "\") failed with error " +
                                std::to_string(error) + ": " + g_loader_text + "\n").c_str());
            SetError(error);
            return NULL;
        }
        auto module = std::make_unique<Module>();
        module->name = FileNameOf(file->first);
        module->windows_path = file->first;
        module->library = library;
        m = module.get();
        g_modules.push_back(std::move(module));
    }
    if (m->loads[ProcessId()]++ == 0) CallDllMain(*m, DLL_PROCESS_ATTACH);
    return reinterpret_cast<HMODULE>(m);
}

HMODULE LoadLibraryExA(LPCSTR lpLibFileName, HANDLE, DWORD) { return LoadLibraryA(lpLibFileName); }

HMODULE LoadLibraryW(LPCWSTR lpLibFileName) {
    if (!lpLibFileName) return LoadLibraryA(nullptr);
    return LoadLibraryA(WideToAnsi(reinterpret_cast<const char16_t *>(lpLibFileName)).c_str());
}

BOOL FreeLibrary(HMODULE hLibModule) {
    std::lock_guard<std::recursive_mutex> g(g_lock);
    Module *m = FromHandle(hLibModule);
    auto count = m ? m->loads.find(ProcessId()) : decltype(m->loads.end()){};
    if (!m || count == m->loads.end() || count->second == 0) {
        SetError(ERROR_INVALID_HANDLE);
        return FALSE;
    }
    if (--count->second == 0) {
        m->loads.erase(count);
        CallDllMain(*m, DLL_PROCESS_DETACH);
        if (m->library && m->loads.empty()) {
            dlclose(m->library);
            for (auto it = g_modules.begin(); it != g_modules.end(); ++it) {
                if (it->get() == m) {
                    g_modules.erase(it);
                    break;
                }
            }
        }
    }
    return TRUE;
}

FARPROC GetProcAddress(HMODULE hModule, LPCSTR lpProcName) {
    std::lock_guard<std::recursive_mutex> g(g_lock);
    Module *m = FromHandle(hModule);
    if (!m) {
        SetError(ERROR_INVALID_HANDLE);
        return NULL;
    }
    // Exports by ordinal are not kept.
    if (reinterpret_cast<uintptr_t>(lpProcName) <= 0xFFFF) {
        SetError(ERROR_PROC_NOT_FOUND);
        return NULL;
    }
    void *address = nullptr;
    if (m->library) {
        address = dlsym(m->library, lpProcName);
    } else {
        auto it = m->exports.find(lpProcName);
        if (it != m->exports.end()) address = it->second;
    }
    if (!address) {
        SetError(ERROR_PROC_NOT_FOUND);
        return NULL;
    }
    return reinterpret_cast<FARPROC>(address);
}

HMODULE GetModuleHandleA(LPCSTR lpModuleName) {
    if (!lpModuleName) {
        auto p = CurrentProcessRecord();
        return reinterpret_cast<HMODULE>(p.get());
    }
    std::lock_guard<std::recursive_mutex> g(g_lock);
    std::string name = WithExtension(lpModuleName);
    Module *m = FindByName(FileNameOf(name));
    if (!m) m = FindByName(FullWindowsPath(name));
    if (!m) m = SystemModule(name);
    if (!m || (m->library && !m->loads.count(ProcessId()))) {
        SetError(ERROR_MOD_NOT_FOUND);
        return NULL;
    }
    return reinterpret_cast<HMODULE>(m);
}

DWORD GetModuleFileNameA(HMODULE hModule, LPSTR lpFilename, DWORD nSize) {
    std::string path;
    auto p = CurrentProcessRecord();
    if (!hModule || (p && hModule == reinterpret_cast<HMODULE>(p.get()))) {
        if (!p) {
            SetError(ERROR_INVALID_HANDLE);
            return 0;
        }
        path = p->image_path;
    } else {
        path = ModulePath(hModule);
        if (path.empty()) {
            SetError(ERROR_MOD_NOT_FOUND);
            return 0;
        }
    }
    if (!lpFilename || nSize == 0) {
        SetError(ERROR_INSUFFICIENT_BUFFER);
        return 0;
    }
    // Cut short: nSize characters written, the last one the terminator, and nSize returned.
    if (path.size() + 1 > nSize) {
        std::memcpy(lpFilename, path.data(), nSize - 1);
        lpFilename[nSize - 1] = '\0';
        SetError(ERROR_INSUFFICIENT_BUFFER);
        return nSize;
    }
    std::memcpy(lpFilename, path.c_str(), path.size() + 1);
    return DWORD(path.size());
}

DWORD GetModuleFileNameW(HMODULE hModule, LPWSTR lpFilename, DWORD nSize) {
    std::vector<char> narrow(nSize ? nSize : 1);
    DWORD n = GetModuleFileNameA(hModule, narrow.data(), nSize);
    for (DWORD i = 0; i < n && i < nSize; ++i) lpFilename[i] = WCHAR(static_cast<unsigned char>(narrow[i]));
    if (n < nSize) lpFilename[n] = 0;
    return n;
}
