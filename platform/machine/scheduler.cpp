#include "scheduler.h"

#include <cassert>
#include <climits>

namespace machine {

namespace {
Scheduler g_default;
Scheduler *g_current = &g_default;
}  // namespace

Scheduler &Scheduler::Current() { return *g_current; }
void Scheduler::SetCurrent(Scheduler *scheduler) { g_current = scheduler ? scheduler : &g_default; }

ScopedScheduler::ScopedScheduler(Scheduler &s) : previous_(&Scheduler::Current()) { Scheduler::SetCurrent(&s); }
ScopedScheduler::~ScopedScheduler() { Scheduler::SetCurrent(previous_); }

Nanoseconds Scheduler::Now() const {
    std::lock_guard<std::recursive_mutex> g(lock_);
    return now_;
}

Scheduler::EventId Scheduler::At(Nanoseconds when, Callback fn) {
    std::lock_guard<std::recursive_mutex> g(lock_);
    Key key{when < now_ ? now_ : when, next_seq_++};
    queue_.emplace(key, std::move(fn));
    index_.emplace(key.seq, key);
    return key.seq;
}

bool Scheduler::Cancel(EventId id) {
    std::lock_guard<std::recursive_mutex> g(lock_);
    auto it = index_.find(id);
    if (it == index_.end()) return false;
    queue_.erase(it->second);
    index_.erase(it);
    return true;
}

bool Scheduler::IsPending(EventId id) const {
    std::lock_guard<std::recursive_mutex> g(lock_);
    return index_.count(id) != 0;
}

bool Scheduler::RunNext(Nanoseconds deadline) {
    Callback fn;
    {
        std::lock_guard<std::recursive_mutex> g(lock_);
        if (queue_.empty()) return false;
        auto it = queue_.begin();
        if (it->first.when > deadline) return false;
        if (it->first.when > now_) now_ = it->first.when;
        fn = std::move(it->second);
        index_.erase(it->first.seq);
        queue_.erase(it);
        if (pump_depth_++ == 0) pump_thread_ = std::this_thread::get_id();
    }
    fn();
    {
        std::lock_guard<std::recursive_mutex> g(lock_);
        if (--pump_depth_ == 0) pump_thread_ = std::thread::id{};
    }
    return true;
}

void Scheduler::AdvanceTo(Nanoseconds when) {
    {
        std::lock_guard<std::recursive_mutex> g(lock_);
        if (pump_depth_++ == 0) pump_thread_ = std::this_thread::get_id();
    }
    while (RunNext(when)) {
    }
    {
        std::lock_guard<std::recursive_mutex> g(lock_);
        if (now_ < when) now_ = when;
        if (--pump_depth_ == 0) pump_thread_ = std::thread::id{};
    }
}

void Scheduler::Advance(Nanoseconds delta) { AdvanceTo(Now() + delta); }

void Scheduler::RunDue() { AdvanceTo(Now()); }

void Scheduler::Stall(Nanoseconds delta) {
    std::lock_guard<std::recursive_mutex> g(lock_);
    now_ += delta;
}

Nanoseconds Scheduler::NextEventTime() const {
    std::lock_guard<std::recursive_mutex> g(lock_);
    return queue_.empty() ? UINT64_MAX : queue_.begin()->first.when;
}

size_t Scheduler::PendingCount() const {
    std::lock_guard<std::recursive_mutex> g(lock_);
    return queue_.size();
}

bool Scheduler::OnSchedulerThread() const {
    std::lock_guard<std::recursive_mutex> g(lock_);
    return pump_depth_ > 0 && pump_thread_ == std::this_thread::get_id();
}

}  // namespace machine
