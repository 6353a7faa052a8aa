#include "trace.h"

namespace machine::card {

void TraceRing::Push(const TraceEntry &entry) {
    std::lock_guard<std::mutex> g(lock_);
    if (entries_.size() < capacity_) {
        entries_.push_back(entry);
    } else {
        entries_[next_] = entry;
        next_ = (next_ + 1) % capacity_;
    }
}

std::vector<TraceEntry> TraceRing::Snapshot() const {
    std::lock_guard<std::mutex> g(lock_);
    std::vector<TraceEntry> out(entries_.begin() + std::ptrdiff_t(next_), entries_.end());
    out.insert(out.end(), entries_.begin(), entries_.begin() + std::ptrdiff_t(next_));
    return out;
}

void TraceRing::Clear() {
    std::lock_guard<std::mutex> g(lock_);
    entries_.clear();
    next_ = 0;
}

}  // namespace machine::card
