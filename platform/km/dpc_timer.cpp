// DPCs and timers as events on the machine's scheduler.
#include <atomic>

#include "control.h"
#include "kernel_internal.h"
#include "machine/scheduler.h"

namespace km {
namespace {

std::atomic<int64_t> g_queued_dpcs{0};

bool Current(const KDPC *dpc) { return dpc->Queued && dpc->Epoch == Epoch(); }
bool Current(const KTIMER *timer) { return timer->Inserted && timer->Epoch == Epoch(); }

void RunDpc(PKDPC dpc, uint64_t epoch) {
    PKDEFERRED_ROUTINE routine;
    PVOID context, argument1, argument2;
    {
        std::lock_guard<std::mutex> g(DispatcherLock());
        if (!dpc->Queued || dpc->Epoch != epoch) return;
        dpc->Queued = 0;
        dpc->QueuedBy = NULL;
        routine = dpc->DeferredRoutine;
        context = dpc->DeferredContext;
        argument1 = dpc->SystemArgument1;
        argument2 = dpc->SystemArgument2;
        g_queued_dpcs--;
        UntrackActive(dpc);
        NotifyWaiters();
    }
    ScopedContext as_dpc(DISPATCH_LEVEL, DpcThread());
    routine(dpc, context, argument1, argument2);
    KIRQL irql = KeGetCurrentIrql();
    if (irql != DISPATCH_LEVEL)
        Fatal("DPC routine %p returned at %s (IRQL %u) instead of DISPATCH_LEVEL", (void *)routine, IrqlName(irql),
              irql);
}

// With the dispatcher lock held.
BOOLEAN InsertDpc(PKDPC dpc, PVOID argument1, PVOID argument2, PVOID queued_by) {
    if (Current(dpc)) return FALSE;
    machine::Scheduler &sched = machine::Scheduler::Current();
    uint64_t epoch = Epoch();
    dpc->Queued = 1;
    dpc->Epoch = epoch;
    dpc->QueuedBy = queued_by;
    dpc->SystemArgument1 = argument1;
    dpc->SystemArgument2 = argument2;
    dpc->EventId = sched.At(sched.Now(), [dpc, epoch] { RunDpc(dpc, epoch); });
    g_queued_dpcs++;
    TrackActive(dpc, "queued DPC");
    return TRUE;
}

// With the dispatcher lock held.
BOOLEAN RemoveDpc(PKDPC dpc) {
    if (!Current(dpc)) return FALSE;
    machine::Scheduler::Current().Cancel(dpc->EventId);
    dpc->Queued = 0;
    dpc->QueuedBy = NULL;
    g_queued_dpcs--;
    UntrackActive(dpc);
    NotifyWaiters();
    return TRUE;
}

void Expire(PKTIMER timer, uint64_t when, uint64_t epoch);

// With the dispatcher lock held.
void ScheduleExpiry(PKTIMER timer, uint64_t when) {
    uint64_t epoch = Epoch();
    timer->DueTime.QuadPart = when / 100;
    timer->EventId = machine::Scheduler::Current().At(when, [timer, when, epoch] { Expire(timer, when, epoch); });
}

void Expire(PKTIMER timer, uint64_t when, uint64_t epoch) {
    std::lock_guard<std::mutex> g(DispatcherLock());
    if (!timer->Inserted || timer->Epoch != epoch) return;
    timer->Header.SignalState = 1;
    NotifyWaiters();
    if (timer->Period > 0) {
        // Periods count from the due time, not from when the expiry ran: no drift.
        ScheduleExpiry(timer, when + uint64_t(timer->Period) * machine::kMillisecond);
    } else {
        timer->Inserted = 0;
        UntrackActive(timer);
    }
    if (timer->Dpc) {
        ULARGE_INTEGER now;
        now.QuadPart = machine::Scheduler::Current().Now() / 100;
        InsertDpc(timer->Dpc, reinterpret_cast<PVOID>(ULONG_PTR(now.LowPart)),
                  reinterpret_cast<PVOID>(ULONG_PTR(now.HighPart)), timer);
    }
}

}  // namespace
}  // namespace km

using km::Fatal;

void KeInitializeDpc(PRKDPC Dpc, PKDEFERRED_ROUTINE DeferredRoutine, PVOID DeferredContext) {
    memset(Dpc, 0, sizeof *Dpc);
    Dpc->Type = 19;
    Dpc->DeferredRoutine = DeferredRoutine;
    Dpc->DeferredContext = DeferredContext;
}

BOOLEAN KeInsertQueueDpc(PRKDPC Dpc, PVOID SystemArgument1, PVOID SystemArgument2) {
    if (!Dpc->DeferredRoutine) Fatal("KeInsertQueueDpc of DPC %p, which has no routine", (void *)Dpc);
    std::lock_guard<std::mutex> g(km::DispatcherLock());
    return km::InsertDpc(Dpc, SystemArgument1, SystemArgument2, NULL);
}

BOOLEAN KeRemoveQueueDpc(PRKDPC Dpc) {
    std::lock_guard<std::mutex> g(km::DispatcherLock());
    return km::RemoveDpc(Dpc);
}

void KeFlushQueuedDpcs(void) {
    KIRQL irql = KeGetCurrentIrql();
    if (irql != PASSIVE_LEVEL) Fatal("KeFlushQueuedDpcs at %s (IRQL %u)", km::IrqlName(irql), irql);
    machine::Scheduler &sched = machine::Scheduler::Current();
    if (sched.OnSchedulerThread() || km::IsMachineThread()) {
        // Queued DPCs are due now; run what is due until none is left.
        while (km::g_queued_dpcs > 0 && sched.RunNext(sched.Now())) {
        }
        return;
    }
    KEVENT never;  // waits on the dispatcher's condition through an event nobody sets
    KeInitializeEvent(&never, NotificationEvent, FALSE);
    while (km::g_queued_dpcs > 0) {
        LARGE_INTEGER step;
        step.QuadPart = -10;  // re-check after every microsecond of machine time
        KeWaitForSingleObject(&never, Executive, KernelMode, FALSE, &step);
    }
}

void KeInitializeTimer(PKTIMER Timer) { KeInitializeTimerEx(Timer, NotificationTimer); }

void KeInitializeTimerEx(PKTIMER Timer, TIMER_TYPE Type) {
    memset(Timer, 0, sizeof *Timer);
    Timer->Header.Type = Type == NotificationTimer ? 8 : 9;
    Timer->Header.SignalState = 0;
}

BOOLEAN KeSetTimer(PKTIMER Timer, LARGE_INTEGER DueTime, PKDPC Dpc) { return KeSetTimerEx(Timer, DueTime, 0, Dpc); }

BOOLEAN KeSetTimerEx(PKTIMER Timer, LARGE_INTEGER DueTime, LONG Period, PKDPC Dpc) {
    KIRQL irql = KeGetCurrentIrql();
    if (irql > DISPATCH_LEVEL) Fatal("KeSetTimerEx at %s (IRQL %u)", km::IrqlName(irql), irql);
    if (Timer->Header.Type != 8 && Timer->Header.Type != 9)
        Fatal("KeSetTimerEx of %p, which is not an initialised timer", (void *)Timer);
    if (Period < 0) Fatal("KeSetTimerEx with a negative period (%d ms)", Period);
    uint64_t when = km::DeadlineFromTimeout(&DueTime);
    std::lock_guard<std::mutex> g(km::DispatcherLock());
    BOOLEAN was_set = km::Current(Timer);
    if (was_set) machine::Scheduler::Current().Cancel(Timer->EventId);
    Timer->Header.SignalState = 0;
    Timer->Period = Period;
    Timer->Dpc = Dpc;
    Timer->Inserted = 1;
    Timer->Epoch = km::Epoch();
    km::ScheduleExpiry(Timer, when);
    km::TrackActive(Timer, "set timer");
    return was_set;
}

BOOLEAN KeCancelTimer(PKTIMER Timer) {
    std::lock_guard<std::mutex> g(km::DispatcherLock());
    BOOLEAN was_set = km::Current(Timer);
    if (was_set) {
        machine::Scheduler::Current().Cancel(Timer->EventId);
        Timer->Inserted = 0;
        km::UntrackActive(Timer);
    }
    if (Timer->Dpc && km::Current(Timer->Dpc) && Timer->Dpc->QueuedBy == Timer) km::RemoveDpc(Timer->Dpc);
    return was_set;
}

BOOLEAN KeReadStateTimer(PKTIMER Timer) {
    std::lock_guard<std::mutex> g(km::DispatcherLock());
    return Timer->Header.SignalState > 0;
}
