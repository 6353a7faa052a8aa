// Spin locks, mutexes, events and waits: on the machine thread (which pumps) and on other threads.
#include <gtest/gtest.h>
#include <wdm.h>

#include <atomic>
#include <thread>

#include "machine/scheduler.h"

namespace {

using machine::kMillisecond;

machine::Scheduler &Clock() { return machine::Scheduler::Current(); }

LARGE_INTEGER Relative100ns(LONGLONG units) {
    LARGE_INTEGER t;
    t.QuadPart = -units;
    return t;
}

TEST(SpinLock, ExcludesOtherThreadsAndRaisesToDispatch) {
    KSPIN_LOCK lock;
    KeInitializeSpinLock(&lock);
    long counter = 0;  // not atomic: only the lock protects it
    auto work = [&] {
        for (int i = 0; i < 20000; ++i) {
            KIRQL old;
            KeAcquireSpinLock(&lock, &old);
            EXPECT_EQ(KeGetCurrentIrql(), DISPATCH_LEVEL);
            long v = counter;
            counter = v + 1;
            KeReleaseSpinLock(&lock, old);
        }
    };
    std::thread a(work), b(work), c(work);
    a.join();
    b.join();
    c.join();
    EXPECT_EQ(counter, 60000);
    EXPECT_EQ(KeGetCurrentIrql(), PASSIVE_LEVEL);
}

TEST(Mutex, OwnerAcquiresAgainAndOtherThreadsTryAtDispatchTimesOut) {
    KMUTEX mutex;
    KeInitializeMutex(&mutex, 0);
    LARGE_INTEGER zero;
    zero.QuadPart = 0;
    EXPECT_EQ(KeWaitForSingleObject(&mutex, Executive, KernelMode, FALSE, NULL), STATUS_SUCCESS);
    EXPECT_EQ(KeWaitForSingleObject(&mutex, Executive, KernelMode, FALSE, NULL), STATUS_SUCCESS);

    auto try_at_dispatch = [&] {
        NTSTATUS status = STATUS_PENDING;
        std::thread([&] {
            KIRQL old;
            KeRaiseIrql(DISPATCH_LEVEL, &old);
            status = KeWaitForSingleObject(&mutex, Executive, KernelMode, FALSE, &zero);
            if (status == STATUS_SUCCESS) KeReleaseMutex(&mutex, FALSE);
            KeLowerIrql(old);
        }).join();
        return status;
    };
    EXPECT_EQ(try_at_dispatch(), STATUS_TIMEOUT);
    EXPECT_EQ(KeReleaseMutex(&mutex, FALSE), -1);
    EXPECT_EQ(try_at_dispatch(), STATUS_TIMEOUT);  // still held once
    EXPECT_EQ(KeReleaseMutex(&mutex, FALSE), 0);
    EXPECT_EQ(KeReadStateMutex(&mutex), 1);
    EXPECT_EQ(try_at_dispatch(), STATUS_SUCCESS);
}

struct TryState {
    KMUTEX *mutex;
    NTSTATUS status = STATUS_PENDING;
};

void TryMutexDpc(PKDPC, PVOID context, PVOID, PVOID) {
    auto *s = static_cast<TryState *>(context);
    LARGE_INTEGER zero;
    zero.QuadPart = 0;
    s->status = KeWaitForSingleObject(s->mutex, Executive, KernelMode, FALSE, &zero);
    if (s->status == STATUS_SUCCESS) KeReleaseMutex(s->mutex, FALSE);
}

// A DPC that runs while the owner waits is not the owner, though it runs on the same real thread.
TEST(Mutex, DpcRunningWhileTheOwnerWaitsIsNotTheOwner) {
    KMUTEX mutex;
    KeInitializeMutex(&mutex, 0);
    TryState state{&mutex};
    KTIMER timer;
    KDPC dpc;
    KeInitializeTimer(&timer);
    KeInitializeDpc(&dpc, TryMutexDpc, &state);
    KeSetTimer(&timer, Relative100ns(10000), &dpc);

    KeWaitForSingleObject(&mutex, Executive, KernelMode, FALSE, NULL);
    LARGE_INTEGER delay = Relative100ns(50000);
    KeDelayExecutionThread(KernelMode, FALSE, &delay);
    EXPECT_EQ(state.status, STATUS_TIMEOUT);
    KeReleaseMutex(&mutex, FALSE);
}

TEST(Event, NotificationStaysSetSynchronizationWakesOne) {
    KEVENT notification, synchronization;
    KeInitializeEvent(&notification, NotificationEvent, FALSE);
    KeInitializeEvent(&synchronization, SynchronizationEvent, FALSE);
    LARGE_INTEGER zero;
    zero.QuadPart = 0;

    EXPECT_EQ(KeSetEvent(&notification, 0, FALSE), 0);
    EXPECT_EQ(KeSetEvent(&notification, 0, FALSE), 1);
    EXPECT_EQ(KeWaitForSingleObject(&notification, Executive, KernelMode, FALSE, &zero), STATUS_SUCCESS);
    EXPECT_EQ(KeWaitForSingleObject(&notification, Executive, KernelMode, FALSE, &zero), STATUS_SUCCESS);
    EXPECT_EQ(KeResetEvent(&notification), 1);
    EXPECT_EQ(KeReadStateEvent(&notification), 0);

    KeSetEvent(&synchronization, 0, FALSE);
    EXPECT_EQ(KeWaitForSingleObject(&synchronization, Executive, KernelMode, FALSE, &zero), STATUS_SUCCESS);
    EXPECT_EQ(KeWaitForSingleObject(&synchronization, Executive, KernelMode, FALSE, &zero), STATUS_TIMEOUT);
    KeSetEvent(&synchronization, 0, FALSE);
    KeClearEvent(&synchronization);
    EXPECT_EQ(KeReadStateEvent(&synchronization), 0);
}

TEST(Wait, TimeoutsLeaveTheClockAtTheDeadline) {
    KEVENT event;
    KeInitializeEvent(&event, NotificationEvent, FALSE);
    LARGE_INTEGER relative = Relative100ns(30000);  // 3 ms
    EXPECT_EQ(KeWaitForSingleObject(&event, Executive, KernelMode, FALSE, &relative), STATUS_TIMEOUT);
    EXPECT_EQ(Clock().Now(), 3 * kMillisecond);

    LARGE_INTEGER absolute;
    KeQuerySystemTime(&absolute);
    absolute.QuadPart += 20000;  // 2 ms from now
    EXPECT_EQ(KeWaitForSingleObject(&event, Executive, KernelMode, FALSE, &absolute), STATUS_TIMEOUT);
    EXPECT_EQ(Clock().Now(), 5 * kMillisecond);
}

void SetEventDpc(PKDPC, PVOID context, PVOID, PVOID) { KeSetEvent(static_cast<PKEVENT>(context), 0, FALSE); }

TEST(Wait, MultipleObjectsAnyAndAll) {
    KEVENT a, b;
    KeInitializeEvent(&a, NotificationEvent, FALSE);
    KeInitializeEvent(&b, NotificationEvent, FALSE);
    PVOID objects[] = {&a, &b};
    KTIMER timer_a, timer_b;
    KDPC dpc_a, dpc_b;
    KeInitializeTimer(&timer_a);
    KeInitializeTimer(&timer_b);
    KeInitializeDpc(&dpc_a, SetEventDpc, &a);
    KeInitializeDpc(&dpc_b, SetEventDpc, &b);
    KeSetTimer(&timer_b, Relative100ns(10000), &dpc_b);  // b at 1 ms
    KeSetTimer(&timer_a, Relative100ns(40000), &dpc_a);  // a at 4 ms

    EXPECT_EQ(KeWaitForMultipleObjects(2, objects, WaitAny, Executive, KernelMode, FALSE, NULL, NULL),
              STATUS_WAIT_0 + 1);
    EXPECT_EQ(Clock().Now(), 1 * kMillisecond);
    EXPECT_EQ(KeWaitForMultipleObjects(2, objects, WaitAll, Executive, KernelMode, FALSE, NULL, NULL), STATUS_WAIT_0);
    EXPECT_EQ(Clock().Now(), 4 * kMillisecond);
}

TEST(Wait, OtherThreadWakesWhenTheMachineThreadSetsTheEvent) {
    KEVENT event;
    KeInitializeEvent(&event, SynchronizationEvent, FALSE);
    std::atomic<NTSTATUS> status{STATUS_PENDING};
    std::atomic<bool> started{false};
    std::thread worker([&] {
        started = true;
        status = KeWaitForSingleObject(&event, Executive, UserMode, FALSE, NULL);
    });
    while (!started) std::this_thread::yield();
    EXPECT_EQ(status.load(), STATUS_PENDING);
    KeSetEvent(&event, 0, FALSE);
    worker.join();
    EXPECT_EQ(status.load(), STATUS_SUCCESS);
}

TEST(Wait, OtherThreadTimesOutWhenTheMachineClockPassesItsDeadline) {
    KEVENT event;
    KeInitializeEvent(&event, NotificationEvent, FALSE);
    std::atomic<NTSTATUS> status{STATUS_PENDING};
    std::thread worker([&] {
        LARGE_INTEGER timeout = Relative100ns(50000);  // 5 ms of machine time
        status = KeWaitForSingleObject(&event, Executive, UserMode, FALSE, &timeout);
    });
    // The worker's deadline shows as a pending scheduler event once it waits.
    while (Clock().PendingCount() == 0) std::this_thread::yield();
    Clock().Advance(4 * kMillisecond);
    EXPECT_EQ(status.load(), STATUS_PENDING);
    Clock().Advance(1 * kMillisecond);
    worker.join();
    EXPECT_EQ(status.load(), STATUS_TIMEOUT);
}

TEST(FastMutex, ExcludesAndRaisesToApc) {
    FAST_MUTEX mutex;
    ExInitializeFastMutex(&mutex);
    ExAcquireFastMutex(&mutex);
    EXPECT_EQ(KeGetCurrentIrql(), APC_LEVEL);
    BOOLEAN other = TRUE;
    std::thread([&] { other = ExTryToAcquireFastMutex(&mutex); }).join();
    EXPECT_FALSE(other);
    ExReleaseFastMutex(&mutex);
    EXPECT_EQ(KeGetCurrentIrql(), PASSIVE_LEVEL);
    std::thread([&] {
        other = ExTryToAcquireFastMutex(&mutex);
        if (other) ExReleaseFastMutex(&mutex);
    }).join();
    EXPECT_TRUE(other);
}

TEST(Interlocked, ReturnValuesFollowTheKernel) {
    LONG v = 5;
    EXPECT_EQ(InterlockedIncrement(&v), 6);
    EXPECT_EQ(InterlockedDecrement(&v), 5);
    EXPECT_EQ(InterlockedExchange(&v, 9), 5);
    EXPECT_EQ(InterlockedExchangeAdd(&v, 3), 9);
    EXPECT_EQ(InterlockedCompareExchange(&v, 1, 7), 12);  // no match: unchanged
    EXPECT_EQ(InterlockedCompareExchange(&v, 1, 12), 12);
    EXPECT_EQ(v, 1);
    int a = 0, b = 0;
    PVOID p = &a;
    EXPECT_EQ(InterlockedExchangePointer(&p, &b), &a);
    EXPECT_EQ(InterlockedCompareExchangePointer(&p, &a, &a), &b);
    EXPECT_EQ(p, &b);
}

TEST(WaitDeathTest, NonZeroTimeoutAtDispatchStops) {
    EXPECT_DEATH(
        {
            KEVENT event;
            KeInitializeEvent(&event, NotificationEvent, FALSE);
            KIRQL old;
            KeRaiseIrql(DISPATCH_LEVEL, &old);
            LARGE_INTEGER t = Relative100ns(10);
            KeWaitForSingleObject(&event, Executive, KernelMode, FALSE, &t);
        },
        "KeWaitForSingleObject at DISPATCH_LEVEL with a non-zero timeout");
}

TEST(WaitDeathTest, WaitThatNothingCanEndReportsADeadlock) {
    EXPECT_DEATH(
        {
            KEVENT event;
            KeInitializeEvent(&event, NotificationEvent, FALSE);
            KeWaitForSingleObject(&event, Executive, KernelMode, FALSE, NULL);
        },
        "KeWaitForSingleObject deadlock: waiting without a timeout for notification event");
}

TEST(MutexDeathTest, ReleaseByANonOwnerStops) {
    KMUTEX mutex;
    KeInitializeMutex(&mutex, 0);
    EXPECT_DEATH(KeReleaseMutex(&mutex, FALSE), "KeReleaseMutex of mutex .* does not own it \\(it is free\\)");
}

}  // namespace
