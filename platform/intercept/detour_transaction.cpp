// Detours of one process and the transactions that change them.
#include <detours.h>

#include <atomic>
#include <map>
#include <mutex>
#include <thread>
#include <utility>
#include <vector>

#include "intercept/interceptable.h"
#include "machine/process.h"

namespace intercept {
namespace {

struct Change {
    bool attach;
    PVOID *pointer;
    void *target;
    void *detour;
};

struct Transaction {
    std::thread::id owner;
    std::vector<Change> changes;
    LONG error = NO_ERROR;
};

std::mutex g_lock;
// Every interceptable entry point and its trampoline, both ways.
std::map<void *, void *> &Trampolines() {
    static std::map<void *, void *> table;
    return table;
}
std::map<void *, void *> &Targets() {
    static std::map<void *, void *> table;
    return table;
}
// (process id, entry point) -> detour.
std::map<std::pair<unsigned, void *>, void *> g_detours;
std::map<unsigned, Transaction> g_transactions;
// Detours attached anywhere: entry points skip the look-up while there are none.
std::atomic<size_t> g_attached{0};
thread_local void *t_pass = nullptr;

unsigned ProcessId() { return machine::CurrentProcess().Id(); }

// The calling thread's open transaction (with g_lock held), or nullptr.
Transaction *Open() {
    auto it = g_transactions.find(ProcessId());
    if (it == g_transactions.end() || it->second.owner != std::this_thread::get_id()) return nullptr;
    return &it->second;
}

bool Pending(const Transaction &t, void *target) {
    for (const Change &c : t.changes)
        if (c.target == target) return true;
    return false;
}

LONG Record(Transaction &t, LONG error) {
    if (t.error == NO_ERROR) t.error = error;
    return error;
}

}  // namespace

void RegisterTarget(void *target, void *trampoline) {
    std::lock_guard<std::mutex> g(g_lock);
    Trampolines()[target] = trampoline;
    Targets()[trampoline] = target;
}

void PassNext(void *target) { t_pass = target; }

void *DetourOf(void *target) {
    if (t_pass == target) {
        t_pass = nullptr;
        return nullptr;
    }
    if (g_attached.load(std::memory_order_acquire) == 0) return nullptr;
    std::lock_guard<std::mutex> g(g_lock);
    auto it = g_detours.find({ProcessId(), target});
    return it == g_detours.end() ? nullptr : it->second;
}

void ForgetProcess(unsigned process_id) {
    std::lock_guard<std::mutex> g(g_lock);
    g_transactions.erase(process_id);
    for (auto it = g_detours.begin(); it != g_detours.end();) {
        if (it->first.first == process_id) {
            it = g_detours.erase(it);
            --g_attached;
        } else {
            ++it;
        }
    }
}

void Reset() {
    std::lock_guard<std::mutex> g(g_lock);
    g_transactions.clear();
    g_detours.clear();
    g_attached = 0;
}

int DropDetours(unsigned process_id, const std::function<bool(const void *code)> &inside) {
    std::lock_guard<std::mutex> g(g_lock);
    int dropped = 0;
    for (auto it = g_detours.begin(); it != g_detours.end();) {
        if (it->first.first == process_id && inside(it->second)) {
            it = g_detours.erase(it);
            --g_attached;
            ++dropped;
        } else {
            ++it;
        }
    }
    return dropped;
}

}  // namespace intercept

using namespace intercept;

BOOL WINAPI DetourRestoreAfterWith(VOID) { return FALSE; }

LONG WINAPI DetourTransactionBegin(VOID) {
    std::lock_guard<std::mutex> g(g_lock);
    auto [it, fresh] = g_transactions.try_emplace(ProcessId());
    if (!fresh) return ERROR_INVALID_OPERATION;
    it->second.owner = std::this_thread::get_id();
    return NO_ERROR;
}

LONG WINAPI DetourTransactionAbort(VOID) {
    std::lock_guard<std::mutex> g(g_lock);
    if (!Open()) return ERROR_INVALID_OPERATION;
    g_transactions.erase(ProcessId());
    return NO_ERROR;
}

LONG WINAPI DetourUpdateThread(HANDLE hThread) {
    std::lock_guard<std::mutex> g(g_lock);
    Transaction *t = Open();
    if (!t) return ERROR_INVALID_OPERATION;
    if (t->error != NO_ERROR) return t->error;
    // Threads need no moving: an entry point is never half replaced.
    if (!hThread) return Record(*t, ERROR_INVALID_HANDLE);
    return NO_ERROR;
}

LONG WINAPI DetourAttach(PVOID *ppPointer, PVOID pDetour) {
    std::lock_guard<std::mutex> g(g_lock);
    Transaction *t = Open();
    if (!t) return ERROR_INVALID_OPERATION;
    if (t->error != NO_ERROR) return t->error;
    if (!ppPointer || !*ppPointer || !pDetour) return Record(*t, ERROR_INVALID_HANDLE);
    void *target = *ppPointer;
    // Only interceptable entry points, and one detour each per process.
    if (!Trampolines().count(target) || g_detours.count({ProcessId(), target}) || Pending(*t, target))
        return Record(*t, ERROR_INVALID_BLOCK);
    t->changes.push_back({true, ppPointer, target, pDetour});
    return NO_ERROR;
}

LONG WINAPI DetourDetach(PVOID *ppPointer, PVOID pDetour) {
    std::lock_guard<std::mutex> g(g_lock);
    Transaction *t = Open();
    if (!t) return ERROR_INVALID_OPERATION;
    if (t->error != NO_ERROR) return t->error;
    if (!ppPointer || !*ppPointer || !pDetour) return Record(*t, ERROR_INVALID_HANDLE);
    auto target = Targets().find(*ppPointer);
    if (target == Targets().end() || Pending(*t, target->second)) return Record(*t, ERROR_INVALID_BLOCK);
    auto slot = g_detours.find({ProcessId(), target->second});
    if (slot == g_detours.end() || slot->second != pDetour) return Record(*t, ERROR_INVALID_BLOCK);
    t->changes.push_back({false, ppPointer, target->second, pDetour});
    return NO_ERROR;
}

LONG WINAPI DetourTransactionCommit(VOID) {
    std::lock_guard<std::mutex> g(g_lock);
    Transaction *t = Open();
    if (!t) return ERROR_INVALID_OPERATION;
    const unsigned process = ProcessId();
    LONG error = t->error;
    if (error == NO_ERROR) {
        for (const Change &c : t->changes) {
            if (c.attach) {
                g_detours[{process, c.target}] = c.detour;
                ++g_attached;
                *c.pointer = Trampolines()[c.target];
            } else {
                g_detours.erase({process, c.target});
                --g_attached;
                *c.pointer = c.target;
            }
        }
    }
    g_transactions.erase(process);
    return error;
}
