// Per-thread IRQL and thread identity, the loud failure of verifier-style checks, and the reset
// between tests.
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <thread>

#include "control.h"
#include "kernel_internal.h"

namespace km {
namespace {

thread_local KIRQL t_irql = PASSIVE_LEVEL;
thread_local _KTHREAD t_thread{"thread"};
thread_local PKTHREAD t_current = nullptr;  // the context running on this real thread, if not its own

_KTHREAD g_dpc_thread{"DPC"};
constexpr int kMaxWorkerDepth = 64;
_KTHREAD g_workers[kMaxWorkerDepth];

std::mutex g_machine_thread_lock;
std::thread::id g_machine_thread = std::this_thread::get_id();  // the main thread until told

}  // namespace

void Fatal(const char *format, ...) {
    char message[2048];
    va_list args;
    va_start(args, format);
    vsnprintf(message, sizeof message, format, args);
    va_end(args);
    fprintf(stderr, "KERNEL STOP: %s\n", message);
    fflush(stderr);
    abort();
}

const char *IrqlName(KIRQL irql) {
    switch (irql) {
    case PASSIVE_LEVEL: return "PASSIVE_LEVEL";
    case APC_LEVEL: return "APC_LEVEL";
    case DISPATCH_LEVEL: return "DISPATCH_LEVEL";
    default: return irql >= HIGH_LEVEL ? "HIGH_LEVEL" : "device IRQL";
    }
}

void SetIrql(KIRQL irql) { t_irql = irql; }

ScopedContext::ScopedContext(KIRQL irql, PKTHREAD thread) : saved_irql_(t_irql), saved_thread_(t_current) {
    t_irql = irql;
    t_current = thread;
}

ScopedContext::~ScopedContext() {
    t_irql = saved_irql_;
    t_current = saved_thread_;
}

PKTHREAD DpcThread() { return &g_dpc_thread; }

PKTHREAD WorkerThread(int depth) {
    if (depth >= kMaxWorkerDepth) Fatal("work items nested %d deep in waits", depth);
    g_workers[depth].name = "work item";
    return &g_workers[depth];
}

void SetMachineThread() {
    std::lock_guard<std::mutex> g(g_machine_thread_lock);
    g_machine_thread = std::this_thread::get_id();
}

bool IsMachineThread() {
    std::lock_guard<std::mutex> g(g_machine_thread_lock);
    return g_machine_thread == std::this_thread::get_id();
}

std::string TagName(uint32_t tag) {
    std::string name;
    for (int i = 0; i < 4; ++i) {
        char c = char((tag >> (8 * i)) & 0xFF);
        name += (c >= 0x20 && c < 0x7F) ? c : '.';
    }
    return name;
}

uint32_t TagFromName(const char name[4]) {
    return uint32_t(uint8_t(name[0])) | uint32_t(uint8_t(name[1])) << 8 | uint32_t(uint8_t(name[2])) << 16 |
           uint32_t(uint8_t(name[3])) << 24;
}

void ResetKernelState() {
    t_irql = PASSIVE_LEVEL;
    t_current = nullptr;
    SetMachineThread();
    ResetDispatcher();
    ResetPool();
    ResetMappingFaults();
    ResetDebugOutput();
    ResetTime();
}

}  // namespace km

using km::Fatal;

KIRQL KeGetCurrentIrql(void) { return km::t_irql; }

void KeRaiseIrql(KIRQL NewIrql, PKIRQL OldIrql) {
    KIRQL current = km::t_irql;
    if (NewIrql < current)
        Fatal("KeRaiseIrql to %s (%u) from the higher %s (%u)", km::IrqlName(NewIrql), NewIrql,
              km::IrqlName(current), current);
    *OldIrql = current;
    km::t_irql = NewIrql;
}

void KeLowerIrql(KIRQL NewIrql) {
    KIRQL current = km::t_irql;
    if (NewIrql > current)
        Fatal("KeLowerIrql to %s (%u) from the lower %s (%u)", km::IrqlName(NewIrql), NewIrql,
              km::IrqlName(current), current);
    km::t_irql = NewIrql;
}

KIRQL KeRaiseIrqlToDpcLevel(void) {
    KIRQL old;
    KeRaiseIrql(DISPATCH_LEVEL, &old);
    return old;
}

void KmCheckPagedCode(const char *function, const char *file, int line) {
    KIRQL irql = km::t_irql;
    if (irql > APC_LEVEL)
        Fatal("PAGED_CODE() in %s (%s:%d) reached at %s (IRQL %u): pageable code must run below DISPATCH_LEVEL",
              function, file, line, km::IrqlName(irql), irql);
}

void KmAssertFailed(const char *expression, const char *file, int line) {
    Fatal("ASSERT(%s) failed at %s:%d (IRQL %u)", expression, file, line, km::t_irql);
}

void KeBugCheckEx(ULONG BugCheckCode, ULONG_PTR P1, ULONG_PTR P2, ULONG_PTR P3, ULONG_PTR P4) {
    Fatal("KeBugCheckEx(0x%08X, 0x%llX, 0x%llX, 0x%llX, 0x%llX)", BugCheckCode, (unsigned long long)P1,
          (unsigned long long)P2, (unsigned long long)P3, (unsigned long long)P4);
}

PKTHREAD KeGetCurrentThread(void) { return km::t_current ? km::t_current : &km::t_thread; }
PETHREAD PsGetCurrentThread(void) { return reinterpret_cast<PETHREAD>(KeGetCurrentThread()); }
ULONG KeGetCurrentProcessorNumber(void) { return 0; }

void KeEnterCriticalRegion(void) {
    if (km::t_irql > APC_LEVEL) Fatal("KeEnterCriticalRegion at %s", km::IrqlName(km::t_irql));
}

void KeLeaveCriticalRegion(void) {
    if (km::t_irql > APC_LEVEL) Fatal("KeLeaveCriticalRegion at %s", km::IrqlName(km::t_irql));
}
