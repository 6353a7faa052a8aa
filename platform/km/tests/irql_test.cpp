// IRQL rules that a driver verifier would enforce.
#include <gtest/gtest.h>
#include <wdm.h>
#include <thread>

#include "machine/scheduler.h"

namespace {

void PageableRoutine() { PAGED_CODE(); }

TEST(Irql, RaiseAndLowerPerThread) {
    EXPECT_EQ(KeGetCurrentIrql(), PASSIVE_LEVEL);
    KIRQL old;
    KeRaiseIrql(APC_LEVEL, &old);
    EXPECT_EQ(old, PASSIVE_LEVEL);
    PageableRoutine();  // allowed at APC_LEVEL
    EXPECT_EQ(KeRaiseIrqlToDpcLevel(), APC_LEVEL);
    EXPECT_EQ(KeGetCurrentIrql(), DISPATCH_LEVEL);
    KIRQL other_thread = HIGH_LEVEL;
    std::thread([&] { other_thread = KeGetCurrentIrql(); }).join();
    EXPECT_EQ(other_thread, PASSIVE_LEVEL);
    KeLowerIrql(PASSIVE_LEVEL);
    EXPECT_EQ(KeGetCurrentIrql(), PASSIVE_LEVEL);
}

TEST(IrqlDeathTest, PagedCodeUnderASpinLockStops) {
    KSPIN_LOCK lock;
    KeInitializeSpinLock(&lock);
    EXPECT_DEATH(
        {
            KIRQL old;
            KeAcquireSpinLock(&lock, &old);
            PageableRoutine();
        },
        "PAGED_CODE\\(\\) in PageableRoutine \\(.*irql_test.cpp:10\\) reached at DISPATCH_LEVEL");
}

void PagedCodeInDpc(PKDPC, PVOID, PVOID, PVOID) { PageableRoutine(); }

TEST(IrqlDeathTest, PagedCodeInADpcStops) {
    EXPECT_DEATH(
        {
            KDPC dpc;
            KeInitializeDpc(&dpc, PagedCodeInDpc, NULL);
            KeInsertQueueDpc(&dpc, NULL, NULL);
            machine::Scheduler::Current().RunDue();
        },
        "PAGED_CODE\\(\\) in PageableRoutine .* reached at DISPATCH_LEVEL");
}

TEST(IrqlDeathTest, RaisingToALowerLevelStops) {
    EXPECT_DEATH(
        {
            KIRQL old;
            KeRaiseIrql(DISPATCH_LEVEL, &old);
            KeRaiseIrql(APC_LEVEL, &old);
        },
        "KeRaiseIrql to APC_LEVEL .* from the higher DISPATCH_LEVEL");
}

TEST(IrqlDeathTest, SpinLockTakenTwiceByOneThreadStops) {
    KSPIN_LOCK lock;
    KeInitializeSpinLock(&lock);
    EXPECT_DEATH(
        {
            KIRQL old;
            KeAcquireSpinLock(&lock, &old);
            KeAcquireSpinLockAtDpcLevel(&lock);
        },
        "which this thread already holds");
}

}  // namespace
