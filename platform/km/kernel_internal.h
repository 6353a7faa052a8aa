// Shared state of the kernel stand-in's implementation files.
#pragma once
#include <condition_variable>
#include <cstdint>
#include <mutex>

#include "wdm.h"

struct _KTHREAD {
    const char *name;  // "thread", "DPC", "work item"
};

namespace km {

[[noreturn]] void Fatal(const char *format, ...) __attribute__((format(printf, 1, 2)));

const char *IrqlName(KIRQL irql);

// For the kernel's allocators outside the pool: true when this allocation is to fail (see
// pool::CountOtherAllocations).
bool FailOtherAllocation();
// Forgets injected user-mapping failures (mm::FailUserMappings).
void ResetMappingFaults();
void SetIrql(KIRQL irql);

// The execution context a scheduler event runs in: its IRQL and thread identity, restored after.
class ScopedContext {
public:
    ScopedContext(KIRQL irql, PKTHREAD thread);
    ~ScopedContext();

private:
    KIRQL saved_irql_;
    PKTHREAD saved_thread_;
};
PKTHREAD DpcThread();
PKTHREAD WorkerThread(int depth);

// Dispatcher objects' state, and the condition real threads block on while they wait.
std::mutex &DispatcherLock();
void NotifyWaiters();  // call with the dispatcher lock held

// Incremented by every reset: DPCs and timers queued on an earlier machine are forgotten.
uint64_t Epoch();
void ResetDispatcher();

// Kernel objects that must not be freed while active (queued DPC, set timer, queued work item).
void TrackActive(const void *object, const char *kind);
void UntrackActive(const void *object);
// Stops the program when [block, block + size) holds an active object.
void CheckNoActiveObjects(const void *block, size_t size, uint32_t tag);

void ResetPool();
void ResetDebugOutput();
void ResetTime();

// A wait deadline in virtual nanoseconds from a kernel timeout (NULL is for ever).
constexpr uint64_t kForever = UINT64_MAX;
uint64_t DeadlineFromTimeout(const LARGE_INTEGER *timeout);
uint64_t SystemTimeBase();

}  // namespace km
