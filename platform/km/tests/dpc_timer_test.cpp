// DPCs, timers and work items on the virtual clock.
#include <gtest/gtest.h>
#include <wdm.h>

#include "km/control.h"
#include "machine/scheduler.h"

namespace {

using machine::kMillisecond;

machine::Scheduler &Clock() { return machine::Scheduler::Current(); }

LARGE_INTEGER Relative100ns(LONGLONG units) {
    LARGE_INTEGER t;
    t.QuadPart = -units;
    return t;
}

struct Counter {
    int runs = 0;
    KIRQL irql = PASSIVE_LEVEL;
    ULONGLONG last_time = 0;
};

void CountingDpc(PKDPC, PVOID context, PVOID, PVOID) {
    auto *c = static_cast<Counter *>(context);
    c->runs++;
    c->irql = KeGetCurrentIrql();
    c->last_time = KeQueryInterruptTime();
}

TEST(Timer, PeriodicDpcRunsFiftyTimesInHundredMsAndNeverAfterCancel) {
    KTIMER timer;
    KDPC dpc;
    Counter counter;
    KeInitializeTimerEx(&timer, NotificationTimer);
    KeInitializeDpc(&dpc, CountingDpc, &counter);
    EXPECT_FALSE(KeSetTimerEx(&timer, Relative100ns(20000), 2, &dpc));

    Clock().Advance(100 * kMillisecond);
    EXPECT_EQ(counter.runs, 50);
    EXPECT_EQ(counter.irql, DISPATCH_LEVEL);
    EXPECT_EQ(counter.last_time, 1000000u);  // the last run at 100 ms, in 100 ns units
    EXPECT_TRUE(KeReadStateTimer(&timer));

    EXPECT_TRUE(KeCancelTimer(&timer));
    Clock().Advance(50 * kMillisecond);
    EXPECT_EQ(counter.runs, 50);
    EXPECT_FALSE(KeCancelTimer(&timer));
}

TEST(Timer, DueTimeAtOnceAbsoluteAndResetting) {
    KTIMER timer;
    KDPC dpc;
    Counter counter;
    KeInitializeTimer(&timer);
    KeInitializeDpc(&dpc, CountingDpc, &counter);

    LARGE_INTEGER now;
    now.QuadPart = 0;
    KeSetTimer(&timer, now, &dpc);  // 0: at once
    Clock().RunDue();
    EXPECT_EQ(counter.runs, 1);
    EXPECT_EQ(counter.last_time, 0u);

    LARGE_INTEGER absolute;
    KeQuerySystemTime(&absolute);
    absolute.QuadPart += 30000;  // 3 ms from now
    EXPECT_FALSE(KeSetTimer(&timer, absolute, &dpc));
    EXPECT_FALSE(KeReadStateTimer(&timer));  // setting clears the signal
    // Setting again replaces the due time and reports the timer was set.
    EXPECT_TRUE(KeSetTimer(&timer, Relative100ns(50000), &dpc));
    Clock().Advance(4 * kMillisecond);
    EXPECT_EQ(counter.runs, 1);
    Clock().Advance(1 * kMillisecond);
    EXPECT_EQ(counter.runs, 2);
    EXPECT_EQ(counter.last_time, 50000u);
    // One-shot: nothing further.
    Clock().Advance(20 * kMillisecond);
    EXPECT_EQ(counter.runs, 2);
}

struct CancelOther {
    PKTIMER other;
    BOOLEAN cancelled = FALSE;
};

void CancellingDpc(PKDPC, PVOID context, PVOID, PVOID) {
    auto *c = static_cast<CancelOther *>(context);
    c->cancelled = KeCancelTimer(c->other);
}

// Both timers expire at the same time; the first one's DPC cancels the second after the second
// has queued its DPC. That DPC must not run once KeCancelTimer has returned.
TEST(Timer, CancelWithdrawsTheDpcTheTimerAlreadyQueued) {
    KTIMER first, second;
    KDPC first_dpc, second_dpc;
    Counter second_runs;
    CancelOther cancel{&second};
    KeInitializeTimer(&first);
    KeInitializeTimer(&second);
    KeInitializeDpc(&first_dpc, CancellingDpc, &cancel);
    KeInitializeDpc(&second_dpc, CountingDpc, &second_runs);
    KeSetTimerEx(&first, Relative100ns(10000), 0, &first_dpc);
    KeSetTimerEx(&second, Relative100ns(10000), 1, &second_dpc);

    Clock().Advance(10 * kMillisecond);
    EXPECT_TRUE(cancel.cancelled);
    EXPECT_EQ(second_runs.runs, 0);
    Clock().Advance(10 * kMillisecond);
    EXPECT_EQ(second_runs.runs, 0);
}

TEST(Dpc, QueuedTwiceBeforeItRunsRunsOnce) {
    KDPC dpc;
    Counter counter;
    KeInitializeDpc(&dpc, CountingDpc, &counter);
    EXPECT_TRUE(KeInsertQueueDpc(&dpc, NULL, NULL));
    EXPECT_FALSE(KeInsertQueueDpc(&dpc, NULL, NULL));
    Clock().RunDue();
    EXPECT_EQ(counter.runs, 1);
    EXPECT_EQ(counter.irql, DISPATCH_LEVEL);
    // Once run, it may be queued again.
    EXPECT_TRUE(KeInsertQueueDpc(&dpc, NULL, NULL));
    Clock().RunDue();
    EXPECT_EQ(counter.runs, 2);
}

TEST(Dpc, RemovedDpcDoesNotRunAndFlushRunsTheRest) {
    KDPC removed, kept;
    Counter removed_runs, kept_runs;
    KeInitializeDpc(&removed, CountingDpc, &removed_runs);
    KeInitializeDpc(&kept, CountingDpc, &kept_runs);
    KeInsertQueueDpc(&removed, NULL, NULL);
    KeInsertQueueDpc(&kept, NULL, NULL);
    EXPECT_TRUE(KeRemoveQueueDpc(&removed));
    EXPECT_FALSE(KeRemoveQueueDpc(&removed));
    KeFlushQueuedDpcs();
    EXPECT_EQ(kept_runs.runs, 1);
    EXPECT_EQ(removed_runs.runs, 0);
}

void SetEventDpc(PKDPC, PVOID context, PVOID, PVOID) { KeSetEvent(static_cast<PKEVENT>(context), 0, FALSE); }

struct WorkState {
    KEVENT *event;
    PIO_WORKITEM item;
    KIRQL irql = HIGH_LEVEL;
    NTSTATUS status = STATUS_PENDING;
    ULONGLONG finished_at = 0;
};

void WaitingWorkItem(PDEVICE_OBJECT, PVOID context) {
    auto *s = static_cast<WorkState *>(context);
    s->irql = KeGetCurrentIrql();
    s->status = KeWaitForSingleObject(s->event, Executive, KernelMode, FALSE, NULL);
    s->finished_at = KeQueryInterruptTime();
    IoFreeWorkItem(s->item);  // a routine may free its own item
}

TEST(WorkItem, WaitsOnEventSetByTimerDpcAndCompletesWhenClockAdvances) {
    KEVENT event;
    KTIMER timer;
    KDPC dpc;
    KeInitializeEvent(&event, NotificationEvent, FALSE);
    KeInitializeTimer(&timer);
    KeInitializeDpc(&dpc, SetEventDpc, &event);
    KeSetTimer(&timer, Relative100ns(100000), &dpc);  // 10 ms

    WorkState state{&event, IoAllocateWorkItem(NULL)};
    ASSERT_NE(state.item, nullptr);
    EXPECT_EQ(km::pool::LiveBlocks(km::TagFromName("IoWk")), 1u);
    IoQueueWorkItem(state.item, WaitingWorkItem, DelayedWorkQueue, &state);
    EXPECT_EQ(state.status, STATUS_PENDING);  // queued, not run inline

    Clock().Advance(20 * kMillisecond);
    EXPECT_EQ(state.irql, PASSIVE_LEVEL);
    EXPECT_EQ(state.status, STATUS_SUCCESS);
    EXPECT_EQ(state.finished_at, 100000u);  // woke when the DPC ran at 10 ms
    EXPECT_EQ(Clock().Now(), 20 * kMillisecond);
    EXPECT_EQ(km::pool::LiveBlocks(km::TagFromName("IoWk")), 0u);
}

TEST(Time, StallAndDelayMoveTheClock) {
    ULONGLONG start = KeQueryInterruptTime();
    KeStallExecutionProcessor(50);
    EXPECT_EQ(KeQueryInterruptTime() - start, 500u);

    KTIMER timer;
    KDPC dpc;
    Counter counter;
    KeInitializeTimer(&timer);
    KeInitializeDpc(&dpc, CountingDpc, &counter);
    KeSetTimer(&timer, Relative100ns(100000), &dpc);
    LARGE_INTEGER delay = Relative100ns(200 * 10000);  // 200 ms
    EXPECT_EQ(KeDelayExecutionThread(KernelMode, FALSE, &delay), STATUS_SUCCESS);
    EXPECT_EQ(KeQueryInterruptTime() - start, 500u + 2000000u);
    EXPECT_EQ(counter.runs, 1);  // the machine ran while the thread slept

    // An absolute time long past returns at once.
    LARGE_INTEGER past;
    past.QuadPart = 100000;
    ULONGLONG before = KeQueryInterruptTime();
    KeDelayExecutionThread(KernelMode, FALSE, &past);
    EXPECT_EQ(KeQueryInterruptTime(), before);

    LARGE_INTEGER system, frequency;
    KeQuerySystemTime(&system);
    EXPECT_EQ(system.QuadPart, LONGLONG(133485408000000000ull + KeQueryInterruptTime()));
    LARGE_INTEGER counter_now = KeQueryPerformanceCounter(&frequency);
    EXPECT_EQ(frequency.QuadPart, 10000000);
    EXPECT_EQ(ULONGLONG(counter_now.QuadPart), KeQueryInterruptTime());
}

TEST(Time, TimerResolutionRequestsAreCounted) {
    EXPECT_EQ(ExSetTimerResolution(20000, TRUE), 20000u);
    EXPECT_EQ(ExSetTimerResolution(1000, TRUE), 5000u);
    EXPECT_EQ(km::TimerResolutionRequests(), 2);
    ExSetTimerResolution(0, FALSE);
    ExSetTimerResolution(0, FALSE);
    EXPECT_EQ(km::TimerResolutionRequests(), 0);
    EXPECT_EQ(ExSetTimerResolution(0, FALSE), 156250u);
}

}  // namespace
