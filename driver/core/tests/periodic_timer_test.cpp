#include <gtest/gtest.h>

#include <portcls.h>

#include <vector>

#include "machine/scheduler.h"
#include "periodic_timer.h"

namespace {

using machine::kMillisecond;

class PeriodicTimerTest : public ::testing::Test {
protected:
    PeriodicTimerTest() : scope_(scheduler_) {
        PUNKNOWN unknown = nullptr;
        EXPECT_EQ(CreatePeriodicTimer(&unknown), STATUS_SUCCESS);
        EXPECT_EQ(unknown->QueryInterface(IID_IPeriodicTimer, reinterpret_cast<PVOID *>(&timer_)), STATUS_SUCCESS);
        unknown->Release();
    }
    ~PeriodicTimerTest() override {
        if (timer_ != nullptr) timer_->Release();
    }

    struct Slot {
        PeriodicTimerTest *test;
        int calls = 0;
        std::vector<machine::Nanoseconds> when;
        ULONG index = ~0u;
        bool removeSelf = false;
    };
    static NTSTATUS Tick(PVOID context, PVOID a1, PVOID a2) {
        Slot *slot = static_cast<Slot *>(context);
        EXPECT_EQ(KeGetCurrentIrql(), DISPATCH_LEVEL);
        EXPECT_EQ(a1, nullptr);
        EXPECT_EQ(a2, nullptr);
        slot->calls++;
        slot->when.push_back(slot->test->scheduler_.Now());
        if (slot->removeSelf) {
            EXPECT_EQ(slot->test->timer_->UnregisterCallback(slot->index), STATUS_SUCCESS);
        }
        return STATUS_SUCCESS;
    }
    NTSTATUS Register(Slot &slot) {
        slot.test = this;
        PeriodicTimerEntry entry = {0x1234, &slot, Tick};
        return timer_->RegisterCallback(&entry, &slot.index);
    }

    machine::Scheduler scheduler_;
    machine::ScopedScheduler scope_;
    IPeriodicTimer *timer_ = nullptr;
};

TEST_F(PeriodicTimerTest, SixSlotsAreCalledEveryTwoMillisecondsAndASeventhIsRefused) {
    Slot slots[7];
    for (int i = 0; i < 6; ++i) {
        ASSERT_EQ(Register(slots[i]), STATUS_SUCCESS);
        EXPECT_EQ(slots[i].index, ULONG(i));
    }
    EXPECT_EQ(Register(slots[6]), STATUS_INVALID_PARAMETER);

    scheduler_.Advance(20 * kMillisecond);
    for (int i = 0; i < 6; ++i) {
        // At once, then every 2 ms: 0, 2, ..., 20.
        ASSERT_EQ(slots[i].calls, 11) << "slot " << i;
        for (size_t k = 0; k < slots[i].when.size(); ++k) EXPECT_EQ(slots[i].when[k], k * 2 * kMillisecond);
    }
    EXPECT_EQ(slots[6].calls, 0);

    // A freed slot is the next registration's.
    ASSERT_EQ(timer_->UnregisterCallback(3), STATUS_SUCCESS);
    ASSERT_EQ(Register(slots[6]), STATUS_SUCCESS);
    EXPECT_EQ(slots[6].index, 3u);
}

TEST_F(PeriodicTimerTest, NoCallAfterUnregisterReturnsAndTheTimerStopsWithTheLastSlot) {
    Slot a, b;
    ASSERT_EQ(Register(a), STATUS_SUCCESS);
    ASSERT_EQ(Register(b), STATUS_SUCCESS);
    scheduler_.Advance(3 * kMillisecond);
    ASSERT_EQ(a.calls, 2);
    ASSERT_EQ(timer_->UnregisterCallback(a.index), STATUS_SUCCESS);
    scheduler_.Advance(10 * kMillisecond);
    EXPECT_EQ(a.calls, 2);
    EXPECT_EQ(b.calls, 7);

    // Bad indexes and free slots.
    EXPECT_EQ(timer_->UnregisterCallback(a.index), STATUS_INVALID_PARAMETER);
    EXPECT_EQ(timer_->UnregisterCallback(6), STATUS_INVALID_PARAMETER);

    ASSERT_EQ(timer_->UnregisterCallback(b.index), STATUS_SUCCESS);
    const int before = b.calls;
    scheduler_.Advance(10 * kMillisecond);
    EXPECT_EQ(b.calls, before);
    // Nothing of the timer is left on the machine's clock.
    EXPECT_FALSE(scheduler_.RunNext(scheduler_.Now() + 100 * kMillisecond));
}

TEST_F(PeriodicTimerTest, ACallbackCanRemoveItselfAndLaterSlotsOfTheSameTickStillRun) {
    Slot self, other;
    self.removeSelf = true;
    ASSERT_EQ(Register(self), STATUS_SUCCESS);
    ASSERT_EQ(Register(other), STATUS_SUCCESS);
    scheduler_.Advance(6 * kMillisecond);
    EXPECT_EQ(self.calls, 1);
    EXPECT_EQ(other.calls, 4);
}

TEST_F(PeriodicTimerTest, RemovalFromAnotherSlotStopsItWithinTheSameTick) {
    // Slot 0 removes slot 1 during a tick: slot 1 must not be called in that tick.
    struct Remover {
        IPeriodicTimer *timer;
        ULONG victim;
        bool armed;
    } remover{timer_, 1, false};
    PeriodicTimerEntry first = {0, &remover, [](PVOID context, PVOID, PVOID) -> NTSTATUS {
                                    auto *r = static_cast<Remover *>(context);
                                    if (r->armed) r->timer->UnregisterCallback(r->victim);
                                    r->armed = false;
                                    return STATUS_SUCCESS;
                                }};
    ULONG index = 0;
    ASSERT_EQ(timer_->RegisterCallback(&first, &index), STATUS_SUCCESS);
    Slot victim;
    ASSERT_EQ(Register(victim), STATUS_SUCCESS);
    ASSERT_EQ(victim.index, 1u);
    scheduler_.Advance(1 * kMillisecond);
    ASSERT_EQ(victim.calls, 1);
    remover.armed = true;
    scheduler_.Advance(10 * kMillisecond);
    EXPECT_EQ(victim.calls, 1);
}

}  // namespace
