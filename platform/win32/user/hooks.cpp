// Window hooks of a thread (SetWindowsHookEx with a thread id). The computer-based-training hook
// sees a window made before its first message, which is how a framework subclasses the windows it
// creates; other hook kinds are kept but not called.
#include <algorithm>

#include "user/wm.h"

namespace user {
namespace {

struct Hook {
    int type;
    HOOKPROC proc;
    DWORD thread;
};

std::mutex g_hooks_lock;
std::vector<std::unique_ptr<Hook>> g_hooks;  // newest first

Hook *NextAfter(const Hook *current, int type, DWORD thread) {
    bool passed = current == nullptr;
    for (auto &h : g_hooks) {
        if (!passed) {
            passed = h.get() == current;
            continue;
        }
        if (h->type == type && h->thread == thread) return h.get();
    }
    return nullptr;
}

LRESULT CallFrom(const Hook *after, int type, int code, WPARAM wparam, LPARAM lparam) {
    HOOKPROC proc = nullptr;
    {
        std::lock_guard<std::mutex> g(g_hooks_lock);
        if (Hook *next = NextAfter(after, type, GetCurrentThreadId())) proc = next->proc;
    }
    return proc ? proc(code, wparam, lparam) : 0;
}

}  // namespace

LRESULT CallCbtHooks(int code, WPARAM wparam, LPARAM lparam) { return CallFrom(nullptr, WH_CBT, code, wparam, lparam); }

void ResetHooks() {
    std::lock_guard<std::mutex> g(g_hooks_lock);
    g_hooks.clear();
}

}  // namespace user

using namespace user;

HHOOK SetWindowsHookExA(int type, HOOKPROC proc, HINSTANCE, DWORD thread) {
    // Hooks of every thread on the desktop need a DLL mapped into each process: not kept here.
    if (!proc || thread == 0) {
        SetLastError(proc ? ERROR_INVALID_PARAMETER : ERROR_INVALID_FILTER_PROC);
        return nullptr;
    }
    std::lock_guard<std::mutex> g(g_hooks_lock);
    g_hooks.insert(g_hooks.begin(), std::make_unique<Hook>(Hook{type, proc, thread}));
    return reinterpret_cast<HHOOK>(g_hooks.front().get());
}

BOOL UnhookWindowsHookEx(HHOOK hook) {
    std::lock_guard<std::mutex> g(g_hooks_lock);
    auto it = std::find_if(g_hooks.begin(), g_hooks.end(),
                           [&](const std::unique_ptr<Hook> &h) { return reinterpret_cast<HHOOK>(h.get()) == hook; });
    if (it == g_hooks.end()) {
        SetLastError(ERROR_INVALID_HOOK_HANDLE);
        return FALSE;
    }
    g_hooks.erase(it);
    return TRUE;
}

LRESULT CallNextHookEx(HHOOK hook, int code, WPARAM wparam, LPARAM lparam) {
    int type = WH_CBT;
    {
        std::lock_guard<std::mutex> g(g_hooks_lock);
        auto it = std::find_if(g_hooks.begin(), g_hooks.end(),
                               [&](const std::unique_ptr<Hook> &h) { return reinterpret_cast<HHOOK>(h.get()) == hook; });
        if (it == g_hooks.end()) return 0;
        type = (*it)->type;
    }
    return CallFrom(reinterpret_cast<const Hook *>(hook), type, code, wparam, lparam);
}
