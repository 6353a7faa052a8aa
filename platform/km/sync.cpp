// Spin locks, events, mutexes, fast mutexes and the waits on them.
#include <sched.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <map>
#include <string>

#include "control.h"
#include "kernel_internal.h"
#include "machine/scheduler.h"

namespace km {
namespace {

enum ObjectType : LONG {
    kNotificationEvent = 0,
    kSynchronizationEvent = 1,
    kMutant = 2,
    kNotificationTimer = 8,
    kSynchronizationTimer = 9,
};

std::mutex g_dispatcher;
std::condition_variable g_waiters;
std::atomic<uint64_t> g_epoch{1};

std::mutex g_active_lock;
std::map<uintptr_t, const char *> g_active;

// How long the machine thread, with nothing left to run, lets other real threads signal what it
// waits for before it reports a deadlock. Only a failing program ever waits this long.
constexpr auto kDeadlockGrace = std::chrono::seconds(1);

const char *TypeName(LONG type) {
    switch (type) {
    case kNotificationEvent: return "notification event";
    case kSynchronizationEvent: return "synchronization event";
    case kMutant: return "mutex";
    case kNotificationTimer: return "notification timer";
    case kSynchronizationTimer: return "synchronization timer";
    default: return "object";
    }
}

DISPATCHER_HEADER *HeaderOf(PVOID object, const char *caller) {
    auto *header = static_cast<DISPATCHER_HEADER *>(object);
    if (!header) Fatal("%s on a NULL object", caller);
    switch (header->Type) {
    case kNotificationEvent:
    case kSynchronizationEvent:
    case kMutant:
    case kNotificationTimer:
    case kSynchronizationTimer: return header;
    default: Fatal("%s on %p, which is not an initialised dispatcher object (type %d)", caller, object, header->Type);
    }
}

bool Signalled(DISPATCHER_HEADER *h, PKTHREAD me) {
    if (h->Type == kMutant) return h->SignalState > 0 || reinterpret_cast<PKMUTANT>(h)->OwnerThread == me;
    return h->SignalState > 0;
}

void Satisfy(DISPATCHER_HEADER *h, PKTHREAD me) {
    switch (h->Type) {
    case kSynchronizationEvent:
    case kSynchronizationTimer: h->SignalState = 0; break;
    case kMutant:
        h->SignalState--;
        reinterpret_cast<PKMUTANT>(h)->OwnerThread = me;
        break;
    default: break;
    }
}

// With the dispatcher lock held: the index satisfied, or -1. commit=false only looks.
int TrySatisfy(ULONG count, DISPATCHER_HEADER **objects, WAIT_TYPE type, PKTHREAD me, bool commit) {
    if (type == WaitAny) {
        for (ULONG i = 0; i < count; ++i) {
            if (Signalled(objects[i], me)) {
                if (commit) Satisfy(objects[i], me);
                return int(i);
            }
        }
        return -1;
    }
    for (ULONG i = 0; i < count; ++i)
        if (!Signalled(objects[i], me)) return -1;
    if (commit)
        for (ULONG i = 0; i < count; ++i) Satisfy(objects[i], me);
    return 0;
}

std::string Describe(ULONG count, DISPATCHER_HEADER **objects) {
    std::string text;
    for (ULONG i = 0; i < count; ++i) {
        char item[128];
        snprintf(item, sizeof item, "%s%s %p (state %d)", i ? ", " : "", TypeName(objects[i]->Type),
                 static_cast<void *>(objects[i]), objects[i]->SignalState);
        text += item;
    }
    return text;
}

void NotifyAtDeadline() {
    std::lock_guard<std::mutex> g(g_dispatcher);
    g_waiters.notify_all();
}

NTSTATUS Wait(ULONG count, DISPATCHER_HEADER **objects, WAIT_TYPE type, PLARGE_INTEGER timeout, const char *caller) {
    KIRQL irql = KeGetCurrentIrql();
    bool try_only = timeout && timeout->QuadPart == 0;
    if (irql > DISPATCH_LEVEL) Fatal("%s at %s (IRQL %u)", caller, IrqlName(irql), irql);
    if (irql == DISPATCH_LEVEL && !try_only)
        Fatal("%s at DISPATCH_LEVEL with %s: only a zero timeout may be used there", caller,
              timeout ? "a non-zero timeout" : "no timeout");
    PKTHREAD me = KeGetCurrentThread();
    machine::Scheduler &sched = machine::Scheduler::Current();
    uint64_t deadline = DeadlineFromTimeout(timeout);
    bool pump = sched.OnSchedulerThread() || IsMachineThread();

    for (;;) {
        {
            std::lock_guard<std::mutex> g(g_dispatcher);
            int index = TrySatisfy(count, objects, type, me, true);
            if (index >= 0) return STATUS_WAIT_0 + index;
        }
        if (try_only) return STATUS_TIMEOUT;
        if (!pump) break;
        if (sched.Now() >= deadline) return STATUS_TIMEOUT;
        if (sched.RunNext(deadline)) continue;
        if (deadline != kForever) {
            sched.AdvanceTo(deadline);
            continue;
        }
        // Nothing left on the machine can signal it; another real thread still might.
        std::unique_lock<std::mutex> l(g_dispatcher);
        auto give_up = std::chrono::steady_clock::now() + kDeadlockGrace;
        while (TrySatisfy(count, objects, type, me, false) < 0 && sched.PendingCount() == 0) {
            if (g_waiters.wait_until(l, give_up) == std::cv_status::timeout &&
                TrySatisfy(count, objects, type, me, false) < 0 && sched.PendingCount() == 0)
                Fatal("%s deadlock: waiting without a timeout for %s at virtual time %llu ns, and no scheduler "
                      "event is pending to signal it",
                      caller, Describe(count, objects).c_str(), (unsigned long long)sched.Now());
        }
    }

    // Another real thread: block until signalled or until the machine's clock passes the deadline.
    machine::Scheduler::EventId wake = 0;
    if (deadline != kForever) wake = sched.At(deadline, NotifyAtDeadline);
    NTSTATUS status;
    {
        std::unique_lock<std::mutex> l(g_dispatcher);
        for (;;) {
            int index = TrySatisfy(count, objects, type, me, true);
            if (index >= 0) {
                status = STATUS_WAIT_0 + index;
                break;
            }
            if (sched.Now() >= deadline) {
                status = STATUS_TIMEOUT;
                break;
            }
            g_waiters.wait(l);
        }
    }
    if (wake) sched.Cancel(wake);
    return status;
}

void SpinAcquire(PKSPIN_LOCK lock, const char *caller) {
    ULONG_PTR me = reinterpret_cast<ULONG_PTR>(KeGetCurrentThread());
    ULONG_PTR expected = 0;
    while (!__atomic_compare_exchange_n(lock, &expected, me, false, __ATOMIC_ACQUIRE, __ATOMIC_RELAXED)) {
        if (expected == me) Fatal("%s of spin lock %p, which this thread already holds", caller, (void *)lock);
        expected = 0;
        sched_yield();
    }
}

void SpinRelease(PKSPIN_LOCK lock, const char *caller) {
    ULONG_PTR me = reinterpret_cast<ULONG_PTR>(KeGetCurrentThread());
    ULONG_PTR owner = __atomic_load_n(lock, __ATOMIC_RELAXED);
    if (owner != me)
        Fatal("%s of spin lock %p, which this thread does not hold (%s)", caller, (void *)lock,
              owner ? "another thread holds it" : "nobody holds it");
    __atomic_store_n(lock, ULONG_PTR(0), __ATOMIC_RELEASE);
}

}  // namespace

std::mutex &DispatcherLock() { return g_dispatcher; }
void NotifyWaiters() { g_waiters.notify_all(); }
uint64_t Epoch() { return g_epoch.load(); }

void ResetDispatcher() {
    g_epoch++;
    std::lock_guard<std::mutex> g(g_active_lock);
    g_active.clear();
}

void TrackActive(const void *object, const char *kind) {
    std::lock_guard<std::mutex> g(g_active_lock);
    g_active[reinterpret_cast<uintptr_t>(object)] = kind;
}

void UntrackActive(const void *object) {
    std::lock_guard<std::mutex> g(g_active_lock);
    g_active.erase(reinterpret_cast<uintptr_t>(object));
}

void CheckNoActiveObjects(const void *block, size_t size, uint32_t tag) {
    std::lock_guard<std::mutex> g(g_active_lock);
    auto start = reinterpret_cast<uintptr_t>(block);
    auto it = g_active.lower_bound(start);
    if (it != g_active.end() && it->first < start + size)
        Fatal("pool block %p of tag \"%s\" freed while it holds a %s at offset %zu", block, TagName(tag).c_str(),
              it->second, size_t(it->first - start));
}

}  // namespace km

using km::Fatal;

// ---- Spin locks ---------------------------------------------------------------------------------

void KeInitializeSpinLock(PKSPIN_LOCK SpinLock) { *SpinLock = 0; }

void KeAcquireSpinLock(PKSPIN_LOCK SpinLock, PKIRQL OldIrql) {
    KIRQL irql = KeGetCurrentIrql();
    if (irql > DISPATCH_LEVEL) Fatal("KeAcquireSpinLock at %s (IRQL %u)", km::IrqlName(irql), irql);
    KeRaiseIrql(DISPATCH_LEVEL, OldIrql);
    km::SpinAcquire(SpinLock, "KeAcquireSpinLock");
}

void KeReleaseSpinLock(PKSPIN_LOCK SpinLock, KIRQL NewIrql) {
    KIRQL irql = KeGetCurrentIrql();
    if (irql != DISPATCH_LEVEL) Fatal("KeReleaseSpinLock at %s (IRQL %u)", km::IrqlName(irql), irql);
    km::SpinRelease(SpinLock, "KeReleaseSpinLock");
    KeLowerIrql(NewIrql);
}

void KeAcquireSpinLockAtDpcLevel(PKSPIN_LOCK SpinLock) {
    KIRQL irql = KeGetCurrentIrql();
    if (irql < DISPATCH_LEVEL) Fatal("KeAcquireSpinLockAtDpcLevel at %s (IRQL %u)", km::IrqlName(irql), irql);
    km::SpinAcquire(SpinLock, "KeAcquireSpinLockAtDpcLevel");
}

void KeReleaseSpinLockFromDpcLevel(PKSPIN_LOCK SpinLock) {
    KIRQL irql = KeGetCurrentIrql();
    if (irql < DISPATCH_LEVEL) Fatal("KeReleaseSpinLockFromDpcLevel at %s (IRQL %u)", km::IrqlName(irql), irql);
    km::SpinRelease(SpinLock, "KeReleaseSpinLockFromDpcLevel");
}

// ---- Events -------------------------------------------------------------------------------------

void KeInitializeEvent(PRKEVENT Event, EVENT_TYPE Type, BOOLEAN State) {
    Event->Header.Type = Type == NotificationEvent ? km::kNotificationEvent : km::kSynchronizationEvent;
    Event->Header.SignalState = State ? 1 : 0;
}

LONG KeSetEvent(PRKEVENT Event, KPRIORITY, BOOLEAN) {
    KIRQL irql = KeGetCurrentIrql();
    if (irql > DISPATCH_LEVEL) Fatal("KeSetEvent at %s (IRQL %u)", km::IrqlName(irql), irql);
    km::HeaderOf(Event, "KeSetEvent");
    std::lock_guard<std::mutex> g(km::g_dispatcher);
    LONG previous = Event->Header.SignalState;
    Event->Header.SignalState = 1;
    km::g_waiters.notify_all();
    return previous;
}

LONG KeResetEvent(PRKEVENT Event) {
    km::HeaderOf(Event, "KeResetEvent");
    std::lock_guard<std::mutex> g(km::g_dispatcher);
    LONG previous = Event->Header.SignalState;
    Event->Header.SignalState = 0;
    return previous;
}

void KeClearEvent(PRKEVENT Event) { KeResetEvent(Event); }

LONG KeReadStateEvent(PRKEVENT Event) {
    km::HeaderOf(Event, "KeReadStateEvent");
    std::lock_guard<std::mutex> g(km::g_dispatcher);
    return Event->Header.SignalState;
}

// ---- Mutexes ------------------------------------------------------------------------------------

void KeInitializeMutex(PRKMUTEX Mutex, ULONG) {
    Mutex->Header.Type = km::kMutant;
    Mutex->Header.SignalState = 1;
    Mutex->OwnerThread = NULL;
}

LONG KeReleaseMutex(PRKMUTEX Mutex, BOOLEAN) {
    KIRQL irql = KeGetCurrentIrql();
    if (irql > DISPATCH_LEVEL) Fatal("KeReleaseMutex at %s (IRQL %u)", km::IrqlName(irql), irql);
    km::HeaderOf(Mutex, "KeReleaseMutex");
    std::lock_guard<std::mutex> g(km::g_dispatcher);
    PKTHREAD me = KeGetCurrentThread();
    if (Mutex->Header.SignalState > 0 || Mutex->OwnerThread != me)
        Fatal("KeReleaseMutex of mutex %p by a thread that does not own it (%s)", (void *)Mutex,
              Mutex->Header.SignalState > 0 ? "it is free" : "another thread owns it");
    LONG previous = Mutex->Header.SignalState;
    if (++Mutex->Header.SignalState == 1) {
        Mutex->OwnerThread = NULL;
        km::g_waiters.notify_all();
    }
    return previous;
}

LONG KeReadStateMutex(PRKMUTEX Mutex) {
    km::HeaderOf(Mutex, "KeReadStateMutex");
    std::lock_guard<std::mutex> g(km::g_dispatcher);
    return Mutex->Header.SignalState;
}

// ---- Waits --------------------------------------------------------------------------------------

NTSTATUS KeWaitForSingleObject(PVOID Object, KWAIT_REASON, KPROCESSOR_MODE, BOOLEAN, PLARGE_INTEGER Timeout) {
    DISPATCHER_HEADER *header = km::HeaderOf(Object, "KeWaitForSingleObject");
    return km::Wait(1, &header, WaitAny, Timeout, "KeWaitForSingleObject");
}

NTSTATUS KeWaitForMultipleObjects(ULONG Count, PVOID Object[], WAIT_TYPE WaitType, KWAIT_REASON, KPROCESSOR_MODE,
                                  BOOLEAN, PLARGE_INTEGER Timeout, PKWAIT_BLOCK WaitBlockArray) {
    if (Count == 0 || Count > MAXIMUM_WAIT_OBJECTS)
        Fatal("KeWaitForMultipleObjects with %u objects (1 to %d)", Count, MAXIMUM_WAIT_OBJECTS);
    if (Count > THREAD_WAIT_OBJECTS && !WaitBlockArray)
        Fatal("KeWaitForMultipleObjects with %u objects and no wait block array", Count);
    DISPATCHER_HEADER *headers[MAXIMUM_WAIT_OBJECTS];
    for (ULONG i = 0; i < Count; ++i) headers[i] = km::HeaderOf(Object[i], "KeWaitForMultipleObjects");
    return km::Wait(Count, headers, WaitType, Timeout, "KeWaitForMultipleObjects");
}

// ---- Fast mutexes -------------------------------------------------------------------------------

void ExInitializeFastMutex(PFAST_MUTEX FastMutex) {
    FastMutex->Count = 1;
    FastMutex->Owner = NULL;
    FastMutex->Contention = 0;
    FastMutex->OldIrql = PASSIVE_LEVEL;
    KeInitializeEvent(&FastMutex->Event, SynchronizationEvent, TRUE);
}

void ExAcquireFastMutex(PFAST_MUTEX FastMutex) {
    KIRQL irql = KeGetCurrentIrql();
    if (irql > APC_LEVEL) Fatal("ExAcquireFastMutex at %s (IRQL %u)", km::IrqlName(irql), irql);
    if (FastMutex->Owner == KeGetCurrentThread())
        Fatal("ExAcquireFastMutex of fast mutex %p, which this thread already holds", (void *)FastMutex);
    KeWaitForSingleObject(&FastMutex->Event, Executive, KernelMode, FALSE, NULL);
    KIRQL old;
    KeRaiseIrql(APC_LEVEL, &old);
    FastMutex->OldIrql = old;
    FastMutex->Owner = KeGetCurrentThread();
    FastMutex->Count = 0;
}

BOOLEAN ExTryToAcquireFastMutex(PFAST_MUTEX FastMutex) {
    KIRQL irql = KeGetCurrentIrql();
    if (irql > APC_LEVEL) Fatal("ExTryToAcquireFastMutex at %s (IRQL %u)", km::IrqlName(irql), irql);
    LARGE_INTEGER zero;
    zero.QuadPart = 0;
    if (KeWaitForSingleObject(&FastMutex->Event, Executive, KernelMode, FALSE, &zero) != STATUS_SUCCESS)
        return FALSE;
    KIRQL old;
    KeRaiseIrql(APC_LEVEL, &old);
    FastMutex->OldIrql = old;
    FastMutex->Owner = KeGetCurrentThread();
    FastMutex->Count = 0;
    return TRUE;
}

void ExReleaseFastMutex(PFAST_MUTEX FastMutex) {
    if (FastMutex->Owner != KeGetCurrentThread())
        Fatal("ExReleaseFastMutex of fast mutex %p by a thread that does not hold it", (void *)FastMutex);
    KIRQL old = KIRQL(FastMutex->OldIrql);
    FastMutex->Owner = NULL;
    FastMutex->Count = 1;
    KeSetEvent(&FastMutex->Event, 0, FALSE);
    KeLowerIrql(old);
}
