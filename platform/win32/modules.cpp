// Modules: in-process modules registered by name, and shared libraries on the machine loaded with
// dlopen. Load counts are per process. Each process that loads a library gets an instance of its
// own (its own globals), as on Windows: the first instance of a file is the file itself, further
// ones load from private copies, which the host loader cannot merge with it. A library's DllMain
// (when it exports one) sees the process attach on the first load in a process and the detach on
// the last free or when the process ends.
#include <dlfcn.h>
#include <link.h>
#include <unistd.h>

#include <atomic>
#include <cstring>
#include <map>

#include "intercept/interceptable.h"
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
    // Libraries: one instance per process.
    DWORD owner = 0;
    std::filesystem::path host_file;  // the machine's file
    std::filesystem::path copy;       // the private copy loaded instead, when there is one
};

std::recursive_mutex g_lock;
std::vector<std::unique_ptr<Module>> g_modules;

using DllMainFn = BOOL (*)(HINSTANCE, DWORD, LPVOID);

std::string WithExtension(std::string name) {
    if (FileNameOf(name).find('.') == std::string::npos) name += ".dll";
    return name;
}

DWORD ProcessId() { return machine::CurrentProcess().Id(); }

// A module by name as the calling process sees it: in-process modules, and its own library
// instances only.
Module *FindByName(const std::string &file) {
    const DWORD process = ProcessId();
    for (auto &m : g_modules) {
        if (m->library && m->owner != process) continue;
        if (EqualNoCase(m->name, file) || (!m->windows_path.empty() && EqualNoCase(m->windows_path, file)))
            return m.get();
    }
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

// reserved is non-null for the detach of a process that ends.
void CallDllMain(Module &m, DWORD reason, LPVOID reserved = nullptr) {
    if (!m.library) return;
    if (auto entry = reinterpret_cast<DllMainFn>(dlsym(m.library, "DllMain")))
        entry(reinterpret_cast<HINSTANCE>(&m), reason, reserved);
}

const link_map *LinkMapOf(void *library) {
    link_map *map = nullptr;
    return library && dlinfo(library, RTLD_DI_LINKMAP, &map) == 0 ? map : nullptr;
}

// The library instance that holds code at address.
const link_map *LinkMapAt(const void *address) {
    Dl_info info;
    link_map *map = nullptr;
    if (!dladdr1(address, &info, reinterpret_cast<void **>(&map), RTLD_DL_LINKMAP)) return nullptr;
    return map;
}

// The instance's code goes away: detours of its process into it go with it. A library that does
// not detach its detours first leaves its process calling code that is no longer there.
void DropDetoursInto(Module &m) {
    const link_map *map = LinkMapOf(m.library);
    int dropped = intercept::DropDetours(m.owner, [map](const void *code) { return LinkMapAt(code) == map; });
    if (dropped)
        machine::FaultLog::Current().Record(m.name + " unloaded from process " + std::to_string(m.owner) + " with " +
                                            std::to_string(dropped) + " detours still attached");
}

// Closes a library instance whose last load in its process is gone.
void CloseInstance(Module &m) {
    DropDetoursInto(m);
    dlclose(m.library);
    m.library = nullptr;
    std::error_code ec;
    if (!m.copy.empty()) std::filesystem::remove(m.copy, ec);
}

std::filesystem::path CopyFolder() {
    std::error_code ec;
    return std::filesystem::temp_directory_path(ec) / ("klevra-dll-" + std::to_string(getpid()));
}

// A private copy of a library file for one more instance of it.
std::optional<std::filesystem::path> InstanceCopy(const std::filesystem::path &file) {
    static std::atomic<unsigned> sequence{0};
    std::error_code ec;
    auto folder = CopyFolder();
    std::filesystem::create_directories(folder, ec);
    auto copy = folder / (std::to_string(ProcessId()) + "-" + std::to_string(++sequence) + "-" +
                          file.filename().string());
    if (!std::filesystem::copy_file(file, copy, std::filesystem::copy_options::overwrite_existing, ec))
        return std::nullopt;
    return copy;
}

// The machine file a library name stands for, by the search order: a path as given; a bare name
// in the program's folder, System32, the Windows folder, then the current folder.
std::optional<std::pair<std::string, std::filesystem::path>> FindLibraryFile(const std::string &name) {
    std::vector<std::string> tries;
    if (name.find_first_of("\\/") != std::string::npos) {
        tries.push_back(FullWindowsPath(name));
    } else {
        if (auto p = CurrentProcessRecord()) tries.push_back(p->image_path.substr(0, p->image_path.rfind('\\')) + "\\" + name);
        tries.push_back(WideToAnsi(Root().SystemDir()) + "\\" + name);
        tries.push_back(WideToAnsi(Root().WindowsDir()) + "\\" + name);
        tries.push_back(CurrentDirectory() + "\\" + name);
    }
    for (const auto &t : tries) {
        auto host = HostPathOf(t);
        std::error_code ec;
        if (host && std::filesystem::is_regular_file(*host, ec)) return std::make_pair(t, *host);
    }
    return std::nullopt;
}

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
    intercept::Reset();
    for (auto &m : g_modules) {
        if (!m->library) continue;
        dlclose(m->library);
        std::error_code ec;
        if (!m->copy.empty()) std::filesystem::remove(m->copy, ec);
    }
    g_modules.clear();
    std::error_code ec;
    std::filesystem::remove(CopyFolder(), ec);  // only when empty
}

void UnloadProcessModules(DWORD process) {
    std::lock_guard<std::recursive_mutex> g(g_lock);
    // Libraries detach in the reverse order of their loading.
    for (size_t i = g_modules.size(); i-- > 0;) {
        Module &m = *g_modules[i];
        if (!m.library) {
            m.loads.erase(process);
            continue;
        }
        if (m.owner != process) continue;
        m.loads.clear();
        CallDllMain(m, DLL_PROCESS_DETACH, reinterpret_cast<LPVOID>(1));
        CloseInstance(m);
        g_modules.erase(g_modules.begin() + i);
    }
    intercept::ForgetProcess(process);
}

bool LibraryOffset(HMODULE module, const void *address, std::string *windows_path, uintptr_t *offset) {
    std::lock_guard<std::recursive_mutex> g(g_lock);
    Module *m = FromHandle(module);
    const link_map *map = m ? LinkMapOf(m->library) : nullptr;
    if (!map || LinkMapAt(address) != map) return false;
    *windows_path = m->windows_path;
    *offset = reinterpret_cast<uintptr_t>(address) - map->l_addr;
    return true;
}

void *LibraryAddress(HMODULE module, uintptr_t offset) {
    std::lock_guard<std::recursive_mutex> g(g_lock);
    Module *m = FromHandle(module);
    const link_map *map = m ? LinkMapOf(m->library) : nullptr;
    return map ? reinterpret_cast<void *>(map->l_addr + offset) : nullptr;
}

void *ProcessImageLibrary(DWORD process, const std::string &image_path) {
    std::lock_guard<std::recursive_mutex> g(g_lock);
    for (auto &m : g_modules)
        if (m->library && m->owner == process && EqualNoCase(m->windows_path, image_path)) return m->library;
    return nullptr;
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
        // The file itself serves one instance at a time; the host loader would hand it out again.
        std::filesystem::path copy;
        for (auto &other : g_modules) {
            std::error_code ec;
            if (!other->library || !other->copy.empty() ||
                !std::filesystem::equivalent(other->host_file, file->second, ec))
                continue;
            auto made = InstanceCopy(file->second);
            if (!made) {
                SetError(ERROR_NOT_ENOUGH_MEMORY);
                return NULL;
            }
            copy = *made;
            break;
        }
        void *library = dlopen((copy.empty() ? file->second : copy).c_str(), RTLD_NOW | RTLD_LOCAL);
        if (!library) {
            DWORD error = LoaderError(dlerror());
            OutputDebugStringA(("LDR: LoadLibrary(\"" + file->first + "\") failed with error " +
                                std::to_string(error) + ": " + g_loader_text + "\n").c_str());
            std::error_code ec;
            if (!copy.empty()) std::filesystem::remove(copy, ec);
            SetError(error);
            return NULL;
        }
        auto module = std::make_unique<Module>();
        module->name = FileNameOf(file->first);
        module->windows_path = file->first;
        module->library = library;
        module->owner = ProcessId();
        module->host_file = file->second;
        module->copy = copy;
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
            CloseInstance(*m);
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

// The machine tells DLLs of no thread starting or ending, so there is nothing to turn off; the
// handle must still be a library loaded in this process.
BOOL DisableThreadLibraryCalls(HMODULE hLibModule) {
    std::lock_guard<std::recursive_mutex> g(g_lock);
    Module *m = FromHandle(hLibModule);
    if (!m || !m->library || m->owner != ProcessId()) {
        SetError(ERROR_INVALID_HANDLE);
        return FALSE;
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
