// Tagged pool: fill, alignment, accounting, leak reports and fault injection.
#include <gtest/gtest.h>
#include <gtest/gtest-spi.h>
#include <wdm.h>

#include "km/control.h"
#include "testing/kernel_listener.h"

namespace {

const ULONG kTime = km::TagFromName("TIME");
const ULONG kEven = km::TagFromName("EVEN");

TEST(Pool, BlocksAreFilledNotZeroedAndCacheAlignedOnRequest) {
    auto *p = static_cast<UCHAR *>(ExAllocatePoolWithTag(NonPagedPool, 40, kTime));
    ASSERT_NE(p, nullptr);
    int zeros = 0;
    for (int i = 0; i < 40; ++i) zeros += p[i] == 0;
    EXPECT_EQ(zeros, 0);
    for (int i = 0; i < 8; ++i) {
        void *aligned = ExAllocatePoolWithTag(NonPagedPoolCacheAligned, 24 + i, kTime);
        ASSERT_NE(aligned, nullptr);
        EXPECT_EQ(reinterpret_cast<uintptr_t>(aligned) % 64, 0u);
        ExFreePoolWithTag(aligned, kTime);
    }
    ExFreePoolWithTag(p, kTime);
}

TEST(Pool, CountsLiveBlocksAndBytesPerTag) {
    void *a = ExAllocatePoolWithTag(NonPagedPool, 100, kTime);
    void *b = ExAllocatePoolWithTag(PagedPool, 28, kTime);
    void *c = ExAllocatePoolWithTag(NonPagedPool, 8, kEven);
    EXPECT_EQ(km::pool::LiveBlocks(kTime), 2u);
    EXPECT_EQ(km::pool::LiveBytes(kTime), 128u);
    EXPECT_EQ(km::pool::LiveBlocks(kEven), 1u);
    ExFreePool(a);
    ExFreePoolWithTag(b, kTime);
    ExFreePool(c);
    EXPECT_EQ(km::pool::LiveBlocks(kTime), 0u);
    EXPECT_EQ(km::pool::LiveBytes(kTime), 0u);
    EXPECT_EQ(km::pool::LiveBlocks(kEven), 0u);
}

TEST(Pool, LeakCheckFailsNamingEachTagAndCount) {
    uint64_t mark = km::pool::Mark();
    void *a = ExAllocatePoolWithTag(NonPagedPool, 16, kTime);
    void *b = ExAllocatePoolWithTag(NonPagedPool, 16, kTime);
    void *c = ExAllocatePoolWithTag(NonPagedPool, 4, kEven);

    ::testing::AssertionResult result = kmtest::NoPoolLeaksSince(mark);
    EXPECT_FALSE(result);
    std::string message = result.message();
    EXPECT_NE(message.find("2 block(s) of tag \"TIME\" (32 bytes)"), std::string::npos) << message;
    EXPECT_NE(message.find("1 block(s) of tag \"EVEN\" (4 bytes)"), std::string::npos) << message;

    ExFreePool(a);
    ExFreePool(b);
    ExFreePool(c);
    EXPECT_TRUE(kmtest::NoPoolLeaksSince(mark));
}

struct Probe {
    Probe() { constructed = true; }
    static inline bool constructed = false;
};

// The listener's end-of-test check itself reports the leak as a test failure.
kmtest::KernelListener *g_listener;
void *g_leaked;
void LeakAndCheck() {
    g_leaked = ExAllocatePoolWithTag(NonPagedPool, 12, km::TagFromName("Lk01"));
    g_listener->CheckTestEnd();
}

TEST(Pool, ListenerFailsTheTestThatLeaves) {
    kmtest::KernelListener listener;
    listener.OnTestStart(*::testing::UnitTest::GetInstance()->current_test_info());
    g_listener = &listener;
    EXPECT_NONFATAL_FAILURE(LeakAndCheck(), "1 block(s) of tag \"Lk01\"");
    ExFreePool(g_leaked);
}

TEST(Pool, InjectedFailuresReturnNull) {
    km::pool::FailNthAllocation(2);
    void *first = ExAllocatePoolWithTag(NonPagedPool, 8, kTime);
    void *second = ExAllocatePoolWithTag(NonPagedPool, 8, kTime);
    void *third = ExAllocatePoolWithTag(NonPagedPool, 8, kTime);
    EXPECT_NE(first, nullptr);
    EXPECT_EQ(second, nullptr);
    EXPECT_NE(third, nullptr);  // once only
    ExFreePool(first);
    ExFreePool(third);

    km::pool::FailTag(kEven);
    EXPECT_EQ(ExAllocatePoolWithTag(NonPagedPool, 8, kEven), nullptr);
    EXPECT_EQ(ExAllocatePoolWithTag(PagedPool, 8, kEven), nullptr);
    // The kernel-streaming operator gives NULL too, and no constructor runs on it.
    EXPECT_EQ(new (NonPagedPool, kEven) Probe, nullptr);
    EXPECT_FALSE(Probe::constructed);
    void *other = ExAllocatePoolWithTag(NonPagedPool, 8, kTime);
    EXPECT_NE(other, nullptr);
    ExFreePool(other);
    EXPECT_EQ(km::pool::InjectedFailures() >= 4, true);

    km::pool::ClearFaults();
    void *after = ExAllocatePoolWithTag(NonPagedPool, 8, kEven);
    EXPECT_NE(after, nullptr);
    ExFreePool(after);
}

// Contiguous memory and MDLs take their turn in the count only while asked to.
TEST(Pool, OtherAllocationsCountAndFailOnlyWhenAsked) {
    PHYSICAL_ADDRESS highest;
    highest.QuadPart = -1;
    const uint64_t before = km::pool::AllocationCount();
    km::pool::FailNthAllocation(1);
    PVOID uncounted = MmAllocateContiguousMemory(4096, highest);
    PMDL uncountedMdl = IoAllocateMdl(uncounted, 4096, FALSE, FALSE, NULL);
    EXPECT_NE(uncounted, nullptr);
    EXPECT_NE(uncountedMdl, nullptr);
    EXPECT_EQ(km::pool::AllocationCount(), before);
    km::pool::ClearFaults();

    km::pool::CountOtherAllocations(true);
    const uint64_t injected = km::pool::InjectedFailures();
    // The pool block is the first, the DMA memory the second, the MDL the fourth.
    for (uint64_t n : {2u, 4u}) {
        km::pool::FailNthAllocation(n);
        void *block = ExAllocatePoolWithTag(NonPagedPool, 8, kTime);
        PVOID memory = MmAllocateContiguousMemory(4096, highest);
        PVOID memory2 = MmAllocateContiguousMemory(4096, highest);
        PMDL mdl = IoAllocateMdl(uncounted, 4096, FALSE, FALSE, NULL);
        EXPECT_NE(block, nullptr);
        EXPECT_EQ(memory == nullptr, n == 2) << n;
        EXPECT_NE(memory2, nullptr) << n;
        EXPECT_EQ(mdl == nullptr, n == 4) << n;
        ExFreePool(block);
        MmFreeContiguousMemory(memory);
        MmFreeContiguousMemory(memory2);
        if (mdl != nullptr) IoFreeMdl(mdl);
    }
    EXPECT_EQ(km::pool::InjectedFailures(), injected + 2);
    EXPECT_EQ(km::pool::AllocationCount(), before + 8);
    km::pool::CountOtherAllocations(false);
    const uint64_t afterOff = km::pool::AllocationCount();
    PMDL again = IoAllocateMdl(uncounted, 4096, FALSE, FALSE, NULL);
    EXPECT_EQ(km::pool::AllocationCount(), afterOff);
    IoFreeMdl(again);
    IoFreeMdl(uncountedMdl);
    MmFreeContiguousMemory(uncounted);
}

TEST(Pool, KernelStreamingNewZeroesAndDeleteReturnsToPool) {
    struct Record {
        ULONG a[16];
    };
    Record *r = new (NonPagedPool, kTime) Record;
    ASSERT_NE(r, nullptr);
    for (ULONG v : r->a) EXPECT_EQ(v, 0u);
    EXPECT_EQ(km::pool::LiveBlocks(kTime), 1u);
    delete r;
    EXPECT_EQ(km::pool::LiveBlocks(kTime), 0u);
}

TEST(PoolDeathTest, FreeWithTheWrongTagStops) {
    void *p = ExAllocatePoolWithTag(NonPagedPool, 8, kTime);
    EXPECT_DEATH(ExFreePoolWithTag(p, kEven), "ExFreePoolWithTag.*\"EVEN\".*allocated with tag \"TIME\"");
    ExFreePool(p);
}

TEST(PoolDeathTest, FreeingABlockThatHoldsASetTimerStops) {
    auto *timer = static_cast<PKTIMER>(ExAllocatePoolWithTag(NonPagedPool, sizeof(KTIMER), kTime));
    KeInitializeTimer(timer);
    LARGE_INTEGER due;
    due.QuadPart = -10000;
    KeSetTimer(timer, due, NULL);
    EXPECT_DEATH(ExFreePool(timer), "freed while it holds a set timer");
    KeCancelTimer(timer);
    ExFreePool(timer);
}

TEST(PoolDeathTest, PagedPoolAtDispatchLevelStops) {
    EXPECT_DEATH(
        {
            KIRQL old;
            KeRaiseIrql(DISPATCH_LEVEL, &old);
            ExAllocatePoolWithTag(PagedPool, 8, km::TagFromName("Page"));
        },
        "ExAllocatePoolWithTag\\(PagedPool, 8, \"Page\"\\) at DISPATCH_LEVEL");
}

}  // namespace
