// Window hooks: of one thread (SetWindowsHookEx with a thread id), or of every thread on the
// desktop (thread 0), whose procedure lives in a DLL. The computer-based-training hook sees a
// window made before its first message, which is how a framework subclasses the windows it
// creates; other hook kinds are kept but not called. A desktop hook runs in the process that makes
// the window, in that process's own instance of the hook's DLL: the first window a process makes
// loads the DLL there, and the DLL stays until the hook is removed (it goes at the next window the
// process makes) or the process ends.
#include <algorithm>
#include <atomic>

#include "user/wm.h"

namespace user {
namespace {

struct Hook {
    uint64_t id = 0;
    int type = 0;
    HOOKPROC proc = nullptr;  // thread hooks
    DWORD thread = 0;         // 0: every thread on the desktop
    // Desktop hooks: the DLL and the procedure's place in it, and the process that set it.
    std::string module_path;
    uintptr_t offset = 0;
    DWORD owner = 0;
};

std::mutex g_hooks_lock;
std::vector<std::unique_ptr<Hook>> g_hooks;  // newest first
std::atomic<uint64_t> g_next_id{1};
// The hook DLLs loaded into processes: (process, hook id) -> the module there.
std::map<std::pair<DWORD, uint64_t>, HMODULE> g_loaded;
// The hooks running on this thread, innermost last: CallNextHookEx goes on from there.
thread_local std::vector<uint64_t> t_running;

DWORD ProcessId() { return machine::CurrentProcess().Id(); }

Hook *ById(uint64_t id) {
    for (auto &h : g_hooks)
        if (h->id == id) return h.get();
    return nullptr;
}

Hook *ByHandle(HHOOK handle) {
    for (auto &h : g_hooks)
        if (reinterpret_cast<HHOOK>(h.get()) == handle) return h.get();
    return nullptr;
}

// The chain of a thread: its own hooks, then the desktop's, each newest first.
std::vector<Hook *> Chain(int type, DWORD thread) {
    std::vector<Hook *> chain;
    for (auto &h : g_hooks)
        if (h->type == type && h->thread == thread && thread != 0) chain.push_back(h.get());
    for (auto &h : g_hooks)
        if (h->type == type && h->thread == 0) chain.push_back(h.get());
    return chain;
}

// Frees, in the calling process, the hook DLLs whose hooks are gone.
void FreeRemovedHookDlls() {
    std::vector<HMODULE> free;
    {
        std::lock_guard<std::mutex> g(g_hooks_lock);
        const DWORD process = ProcessId();
        for (auto it = g_loaded.begin(); it != g_loaded.end();) {
            if (it->first.first == process && !ById(it->first.second)) {
                free.push_back(it->second);
                it = g_loaded.erase(it);
            } else {
                ++it;
            }
        }
    }
    for (HMODULE m : free) FreeLibrary(m);
}

// The procedure of a desktop hook in the calling process, its DLL loaded here when it is not yet;
// nullptr when the hook is gone or its DLL does not load.
HOOKPROC DesktopProc(uint64_t id, const std::string &path, uintptr_t offset) {
    const DWORD process = ProcessId();
    HMODULE module = nullptr;
    {
        std::lock_guard<std::mutex> g(g_hooks_lock);
        if (!ById(id)) return nullptr;
        auto it = g_loaded.find({process, id});
        if (it != g_loaded.end()) module = it->second;
    }
    if (!module) {
        // Outside the hooks' lock: the DLL's attach may set or remove hooks.
        module = LoadLibraryA(path.c_str());
        if (!module) return nullptr;
        bool extra;
        {
            std::lock_guard<std::mutex> g(g_hooks_lock);
            // The hook went meanwhile, or another thread of this process loaded it first.
            extra = !ById(id) || g_loaded.count({process, id});
            if (!extra) g_loaded[{process, id}] = module;
        }
        if (extra) {
            FreeLibrary(module);
            return DesktopProc(id, path, offset);
        }
    }
    return reinterpret_cast<HOOKPROC>(win32::LibraryAddress(module, offset));
}

// Calls the hooks of the chain after the one with id `after` (0: from the start) until one runs.
LRESULT CallFrom(uint64_t after, int type, int code, WPARAM wparam, LPARAM lparam) {
    const DWORD thread = GetCurrentThreadId();
    for (;;) {
        uint64_t id = 0;
        HOOKPROC proc = nullptr;
        std::string path;
        uintptr_t offset = 0;
        {
            std::lock_guard<std::mutex> g(g_hooks_lock);
            auto chain = Chain(type, thread);
            auto next = chain.begin();
            if (after != 0) {
                next = std::find_if(chain.begin(), chain.end(), [&](Hook *h) { return h->id == after; });
                if (next != chain.end()) ++next;
            }
            if (next == chain.end()) return 0;
            id = (*next)->id;
            proc = (*next)->proc;
            path = (*next)->module_path;
            offset = (*next)->offset;
        }
        if (!proc) proc = DesktopProc(id, path, offset);
        if (!proc) {
            after = id;  // its DLL does not load here: the chain goes on without it
            continue;
        }
        t_running.push_back(id);
        LRESULT result = proc(code, wparam, lparam);
        t_running.pop_back();
        return result;
    }
}

}  // namespace

LRESULT CallCbtHooks(int code, WPARAM wparam, LPARAM lparam) {
    FreeRemovedHookDlls();
    return CallFrom(0, WH_CBT, code, wparam, lparam);
}

void ResetHooks() {
    std::lock_guard<std::mutex> g(g_hooks_lock);
    g_hooks.clear();
    g_loaded.clear();  // the modules themselves go with the machine's processes
}

}  // namespace user

namespace win32 {

void RemoveHooksOfProcess(DWORD process) {
    std::lock_guard<std::mutex> g(user::g_hooks_lock);
    std::erase_if(user::g_hooks,
                  [&](const std::unique_ptr<user::Hook> &h) { return h->thread == 0 && h->owner == process; });
    // Its instances of hook DLLs went with it.
    std::erase_if(user::g_loaded, [&](const auto &entry) { return entry.first.first == process; });
}

}  // namespace win32

using namespace user;

HHOOK SetWindowsHookExA(int type, HOOKPROC proc, HINSTANCE module, DWORD thread) {
    if (!proc) {
        SetLastError(ERROR_INVALID_FILTER_PROC);
        return nullptr;
    }
    auto hook = std::make_unique<Hook>();
    hook->id = g_next_id++;
    hook->type = type;
    hook->proc = proc;
    hook->thread = thread;
    if (thread == 0) {
        // Every process on the desktop runs the procedure: it must lie in a DLL they can load.
        if (!module) {
            SetLastError(ERROR_HOOK_NEEDS_HMOD);
            return nullptr;
        }
        if (!win32::LibraryOffset(reinterpret_cast<HMODULE>(module), reinterpret_cast<const void *>(proc),
                                  &hook->module_path, &hook->offset)) {
            SetLastError(ERROR_MOD_NOT_FOUND);
            return nullptr;
        }
        hook->proc = nullptr;
        hook->owner = ProcessId();
    }
    std::lock_guard<std::mutex> g(g_hooks_lock);
    g_hooks.insert(g_hooks.begin(), std::move(hook));
    return reinterpret_cast<HHOOK>(g_hooks.front().get());
}

BOOL UnhookWindowsHookEx(HHOOK hook) {
    {
        std::lock_guard<std::mutex> g(g_hooks_lock);
        auto it = std::find_if(g_hooks.begin(), g_hooks.end(),
                               [&](const std::unique_ptr<Hook> &h) { return reinterpret_cast<HHOOK>(h.get()) == hook; });
        if (it == g_hooks.end()) {
            SetLastError(ERROR_INVALID_HOOK_HANDLE);
            return FALSE;
        }
        g_hooks.erase(it);
    }
    // The calling process lets go of the DLL now; the others at their next window.
    FreeRemovedHookDlls();
    return TRUE;
}

// The hook handle is not needed: the chain goes on after the hook running on this thread. (A hook
// DLL keeps its handle in the process that set the hook; other processes pass what they have.)
LRESULT CallNextHookEx(HHOOK hook, int code, WPARAM wparam, LPARAM lparam) {
    uint64_t after = 0;
    int type = WH_CBT;
    {
        std::lock_guard<std::mutex> g(g_hooks_lock);
        if (!t_running.empty()) {
            after = t_running.back();
            if (Hook *h = ById(after)) type = h->type;
        } else if (Hook *h = ByHandle(hook)) {
            after = h->id;
            type = h->type;
        } else {
            return 0;
        }
    }
    return CallFrom(after, type, code, wparam, lparam);
}
