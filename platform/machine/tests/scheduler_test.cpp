#include "machine/scheduler.h"

#include <gtest/gtest.h>

#include <vector>

using machine::Scheduler;
using machine::kMillisecond;

TEST(Scheduler, RunsEventsInTimeThenSchedulingOrder) {
    Scheduler s;
    std::vector<int> order;
    s.At(3 * kMillisecond, [&] { order.push_back(3); });
    s.At(1 * kMillisecond, [&] { order.push_back(1); });
    s.At(1 * kMillisecond, [&] { order.push_back(2); });
    s.At(5 * kMillisecond, [&] { order.push_back(5); });
    s.Advance(4 * kMillisecond);
    EXPECT_EQ(order, (std::vector<int>{1, 2, 3}));
    EXPECT_EQ(s.Now(), 4 * kMillisecond);
    s.Advance(kMillisecond);
    EXPECT_EQ(order.back(), 5);
}

TEST(Scheduler, EventSeesItsOwnTimeAndMayRescheduleItself) {
    Scheduler s;
    std::vector<machine::Nanoseconds> seen;
    std::function<void()> tick = [&] {
        seen.push_back(s.Now());
        s.After(2 * kMillisecond, tick);
    };
    s.After(2 * kMillisecond, tick);
    s.Advance(10 * kMillisecond);
    ASSERT_EQ(seen.size(), 5u);
    for (size_t i = 0; i < seen.size(); ++i) EXPECT_EQ(seen[i], (i + 1) * 2 * kMillisecond);
}

TEST(Scheduler, CancelledEventNeverRuns) {
    Scheduler s;
    bool ran = false;
    auto id = s.After(kMillisecond, [&] { ran = true; });
    EXPECT_TRUE(s.Cancel(id));
    EXPECT_FALSE(s.Cancel(id));
    s.Advance(2 * kMillisecond);
    EXPECT_FALSE(ran);
}

TEST(Scheduler, StallMovesTimeWithoutRunningEvents) {
    Scheduler s;
    bool ran = false;
    s.After(kMillisecond, [&] { ran = true; });
    s.Stall(2 * kMillisecond);
    EXPECT_FALSE(ran);
    EXPECT_EQ(s.Now(), 2 * kMillisecond);
    s.RunDue();
    EXPECT_TRUE(ran);
}

TEST(Scheduler, RunNextLetsAWaiterPumpTheMachine) {
    Scheduler s;
    bool signalled = false;
    s.After(5 * kMillisecond, [&] { signalled = true; });
    while (!signalled && s.RunNext(10 * kMillisecond)) {
    }
    EXPECT_TRUE(signalled);
    EXPECT_EQ(s.Now(), 5 * kMillisecond);
}
