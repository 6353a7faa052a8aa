// The machine's virtual clock and event scheduler.
//
// Time moves only when a test (or the real-time pump) advances it, or when code running on the
// machine stalls or waits. Due events run in time order; events due at the same time run in the
// order they were scheduled. Events run on the thread that advances the clock, never under the
// scheduler's own lock, so an event may schedule, cancel, stall or pump further events.
#pragma once
#include <cstdint>
#include <functional>
#include <map>
#include <mutex>
#include <thread>

namespace machine {

using Nanoseconds = uint64_t;
constexpr Nanoseconds kMicrosecond = 1000;
constexpr Nanoseconds kMillisecond = 1000 * 1000;
constexpr Nanoseconds kSecond = 1000 * 1000 * 1000;

class Scheduler {
public:
    using EventId = uint64_t;
    using Callback = std::function<void()>;

    Scheduler() = default;
    Scheduler(const Scheduler &) = delete;
    Scheduler &operator=(const Scheduler &) = delete;

    // The scheduler of the machine that runs now (one per machine; tests create one per test).
    static Scheduler &Current();
    static void SetCurrent(Scheduler *scheduler);

    Nanoseconds Now() const;

    // Schedule fn at an absolute time (clamped to now). Returns an id for Cancel.
    EventId At(Nanoseconds when, Callback fn);
    EventId After(Nanoseconds delay, Callback fn) { return At(Now() + delay, std::move(fn)); }
    // True when the event was pending and will not run.
    bool Cancel(EventId id);
    bool IsPending(EventId id) const;

    // Run every event due up to now + delta in order, then leave the clock at now + delta
    // (or later, when an event stalled past it).
    void Advance(Nanoseconds delta);
    void AdvanceTo(Nanoseconds when);

    // Run the earliest event if it is due no later than deadline, moving the clock to its time.
    // Returns false when there is none. Waits use this to let the machine run while they block.
    bool RunNext(Nanoseconds deadline);
    // Run every event already due at the current time.
    void RunDue();

    // Time passes inside running code (bus accesses, KeStallExecutionProcessor): the clock moves,
    // nothing runs until control returns to an Advance or a wait.
    void Stall(Nanoseconds delta);

    // Hook for device models: the cost of one port access on the bus.
    void ChargeBusAccess() { Stall(bus_access_cost_); }
    void SetBusAccessCost(Nanoseconds cost) { bus_access_cost_ = cost; }

    // The earliest pending event's time, or UINT64_MAX.
    Nanoseconds NextEventTime() const;
    size_t PendingCount() const;

    // The thread that advances the clock: waits on it pump the scheduler instead of blocking.
    bool OnSchedulerThread() const;

private:
    struct Key {
        Nanoseconds when;
        uint64_t seq;
        bool operator<(const Key &o) const { return when != o.when ? when < o.when : seq < o.seq; }
    };

    mutable std::recursive_mutex lock_;
    Nanoseconds now_ = 0;
    uint64_t next_seq_ = 1;
    std::map<Key, Callback> queue_;
    std::map<EventId, Key> index_;
    Nanoseconds bus_access_cost_ = kMicrosecond;
    std::thread::id pump_thread_{};
    int pump_depth_ = 0;
};

// Makes a scheduler current for its lifetime (the default one otherwise).
class ScopedScheduler {
public:
    explicit ScopedScheduler(Scheduler &s);
    ~ScopedScheduler();

private:
    Scheduler *previous_;
};

}  // namespace machine
